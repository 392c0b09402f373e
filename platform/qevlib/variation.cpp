// The variation mode's answers, from one deterministic sequence so that a failing run repeats.
#include "platform/qevlib/variation.h"

#include "platform/qevlib/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qev {

namespace {

// Must not be zero: the shifts and XORs in Next would turn a zero state into zero forever.
constexpr std::uint32_t kSeed = 0x9E3779B9u;

// Only the exact text "1" counts; unset, empty or "true" leaves the mode off.
bool FromEnvironment() {
    const char* value = std::getenv("QEVLIB_VARIATION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

void Variation::Set(bool on) {
    on_ = on;
    // Restarted even if the mode was already on, so equal calls after Set draw equal values.
    state_ = kSeed;
}

std::uint32_t Variation::Next() {
    // xorshift32: cheap, and the same sequence on every platform.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

void Variation::Garbage(void* bytes, std::size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    // One draw per byte, keeping its top eight bits; the size filled therefore shifts all later
    // answers.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(Next() >> 24);
}

// The remainder is 0 to 6, so the sum is 1 to 7; when off, nothing is drawn.
int Variation::Success() { return on_ ? 1 + static_cast<int>(Next() % 7) : 0; }

int Variation::Yes() { return on_ ? 2 + static_cast<int>(Next() % 8) : 1; }

int Variation::IdGap() { return on_ ? 1 + static_cast<int>(Next() % 12) : 0; }

void Variation::VaryOwnRecord(FigureRecord& record) {
    if (!on_) return;
    // Filled before the kind changes, since the count of named values is looked up by kind.
    FillUnnamed(record);
    if (record.kind == QEV_FIG_LINE) record.kind = QEV_FIG_LINE_OWN;
    else if (record.kind == QEV_FIG_ARC) record.kind = QEV_FIG_ARC_OWN;
}

void Variation::FillUnnamed(FigureRecord& record) {
    if (!on_) return;
    Garbage(&record.reserved, sizeof record.reserved);
    const std::size_t named = static_cast<std::size_t>(shapes::NamedValues(record.kind));
    // With 4 named values, raw[4] to raw[9] are overwritten, 48 bytes. A count above 10 would wrap
    // the unsigned size.
    Garbage(record.u.raw + named, (10 - named) * sizeof(double));
}

void Variation::FillUnnamed(HoleData& header) {
    if (!on_) return;
    Garbage(header.reserved0, sizeof header.reserved0);
    Garbage(header.reserved1, sizeof header.reserved1);
}

// Writes beyond the struct, so the caller must own kLongerHeader more bytes behind it.
void Variation::FillLongerHeader(HoleData* header) {
    if (!on_) return;
    Garbage(reinterpret_cast<unsigned char*>(header) + sizeof(HoleData), kLongerHeader);
}

void Variation::FillUnnamed(HoleStep& step) {
    if (!on_) return;
    // The shift leaves 0 to 127, and the set top bit makes it 128 to 255: a true flag never
    // becomes zero, and a zero one stays zero.
    if (step.through != 0) step.through = static_cast<unsigned char>(0x80u | (Next() >> 25));
    Garbage(step.reserved0, sizeof step.reserved0);
    Garbage(step.reserved1, sizeof step.reserved1);
    Garbage(step.reserved2, sizeof step.reserved2);
}

void Variation::Poison(std::vector<QevIntersection>& points) {
    if (!on_) return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Overwritten in place with the size kept, so a pointer held from the earlier answer reads
    // NaN.
    for (QevIntersection& p : points) p = QevIntersection{nan, nan, nan};
}

void Variation::VaryOrder(std::vector<QevIntersection>& points) {
    if (!on_) return;
    std::reverse(points.begin(), points.end());
    for (QevIntersection& p : points) Garbage(&p.reserved, sizeof p.reserved);
}

Variation& HostVariation() {
    // Allocated once and never deleted, so it outlives static destructors that may still use it.
    static Variation* variation = [] {
        auto* v = new Variation;
        v->Set(FromEnvironment());
        return v;
    }();
    return *variation;
}

}  // namespace qev
