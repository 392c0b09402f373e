// Variants and the dispatch driver: argument packing, result conversion, the empty-driver rule.
#include "platform/automation/dispatch.h"

#include "platform/automation/automation_server.h"

#include <cmath>
#include <limits>

// Builds the tagged values that automation calls exchange, and runs those calls through a driver
// holding at most one object. Each factory sets the type tag and the one field that belongs to it,
// and readers choose the field by that tag. A call goes through InvokeHelper, which passes the
// arguments to the held object and then has Convert turn the answer into the type the caller asked
// for. Creating an object or calling through the driver rewrites lastError_, which LastCallBusy
// reads, so ask about a failure before the next call.
Variant Variant::I2(std::int16_t value) { Variant v; v.type = VariantType::I2; v.integer = value; return v; }
Variant Variant::I4(std::int32_t value) { Variant v; v.type = VariantType::I4; v.integer = value; return v; }
Variant Variant::Bool(bool value) { Variant v; v.type = VariantType::Bool; v.integer = value ? 1 : 0; return v; }
Variant Variant::Text(const std::wstring& value) { Variant v; v.type = VariantType::Text; v.text = value; return v; }
Variant Variant::Dispatch(DispatchPtr value) {
    Variant v; v.type = VariantType::Dispatch; v.dispatch = std::move(value); return v;
}
Variant Variant::Error(std::uint32_t code) { Variant v; v.type = VariantType::Error; v.integer = code; return v; }
Variant Variant::R8(double value) { Variant v; v.type = VariantType::R8; v.real = value; return v; }
// The cells move into a shared const block, so copying the variant copies a pointer and not the
// cells.
Variant Variant::Array(VariantArray value) {
    Variant v;
    v.type = VariantType::Array;
    v.array = std::make_shared<const VariantArray>(std::move(value));
    return v;
}

const Variant* VariantArray::At(int row, int column) const {
    if (row < 1 || row > rows || column < 1 || column > columns) return nullptr;
    // With 3 columns, row 2 column 1 gives 1 * 3 + 0 = 3, the fourth cell.
    const std::size_t at = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
                           static_cast<std::size_t>(column - 1);
    // rows and columns are plain fields set apart from cells, so the vector may be shorter than
    // they promise.
    return at < cells.size() ? &cells[at] : nullptr;
}

double Variant::AsDouble() const {
    switch (type) {
    case VariantType::I2: case VariantType::I4: case VariantType::Bool: return static_cast<double>(integer);
    case VariantType::R8: return real;
    // An Error variant also gives 0, although its code sits in integer.
    default: return 0;
    }
}

Variant Omitted() { return Variant::Error(kParamNotFound); }

namespace {

bool IsNumeric(VariantType t) {
    return t == VariantType::I2 || t == VariantType::I4 || t == VariantType::Bool || t == VariantType::R8;
}

// Integer conversions round half to even, as the automation runtime does, and refuse overflow.
bool ToInteger(const Variant& from, long long low, long long high, long long& out) {
    // Empty counts as 0, but text is refused even when it spells a number.
    if (!IsNumeric(from.type) && from.type != VariantType::Empty) return false;
    const double value = std::nearbyint(from.AsDouble());
    // The range is tested after rounding: for I2, 32767.4 becomes 32767 and passes, while 32767.5
    // becomes 32768 and is refused. NaN needs the isfinite test, because both comparisons are
    // false for it.
    if (!std::isfinite(value) || value < static_cast<double>(low) || value > static_cast<double>(high)) return false;
    out = static_cast<long long>(value);
    return true;
}

// Writes out only on success. The answer is moved, not copied: it is the callee's fresh result.
bool Convert(Variant&& from, VariantType to, Variant& out) {
    long long n = 0;
    switch (to) {
    case VariantType::Any: out = std::move(from); return true;
    case VariantType::Empty: out = Variant(); return true;
    case VariantType::I2:
        if (!ToInteger(from, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), n)) return false;
        out = Variant::I2(static_cast<std::int16_t>(n)); return true;
    case VariantType::I4:
        if (!ToInteger(from, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), n)) return false;
        out = Variant::I4(static_cast<std::int32_t>(n)); return true;
    case VariantType::Bool:
        if (!IsNumeric(from.type) && from.type != VariantType::Empty) return false;
        // No rounding here: 0.5 is true, though as I4 it would become 0.
        out = Variant::Bool(from.AsDouble() != 0); return true;
    case VariantType::R8:
        if (!IsNumeric(from.type) && from.type != VariantType::Empty) return false;
        out = Variant::R8(from.AsDouble()); return true;
    case VariantType::Text:
    case VariantType::Dispatch:
    case VariantType::Error:
    case VariantType::Array:
        // These types are never converted into: a number or an empty answer requested as Text
        // fails.
        if (from.type != to) return false;
        out = std::move(from); return true;
    }
    return false;
}

}  // namespace

DispatchDriver::~DispatchDriver() { ReleaseDispatch(); }

// rfind from position 0 can match only at the start, so this is a prefix test and any detail after
// the prefix is ignored.
bool DispatchDriver::LastCallBusy() const { return lastError_.rfind(kApplicationBusy, 0) == 0; }

bool DispatchDriver::CreateDispatch(const std::wstring& progId) {
    // The old object goes first, so a failed creation leaves the driver empty.
    ReleaseDispatch();
    std::wstring error;
    dispatch_ = automation::CreateServerObject(progId, error);
    lastError_ = dispatch_ ? std::wstring() : error;
    return dispatch_ != nullptr;
}

// Replaces any object held before and leaves lastError_ as it was.
void DispatchDriver::AttachDispatch(DispatchPtr dispatch) { dispatch_ = std::move(dispatch); }

void DispatchDriver::ReleaseDispatch() {
    // Moved out first: the object's release may call back into anything, never into a half-reset driver.
    DispatchPtr released = std::move(dispatch_);
    dispatch_ = nullptr;
    released.reset();
}

bool DispatchDriver::InvokeHelper(DispId dispid, InvokeKind kind, VariantType resultType, Variant* result,
                                  const std::vector<Variant>& args) {
    if (!dispatch_) {
        lastError_ = L"no dispatch object";
        return false;
    }
    DispatchPtr target = dispatch_;   // kept alive even if the call releases this driver's reference
    Variant answer;
    std::wstring error;
    if (!target->Invoke(dispid, kind, args, answer, error)) {
        lastError_ = error.empty() ? L"the call failed" : error;
        return false;
    }
    if (resultType == VariantType::Empty || result == nullptr) {
        lastError_.clear();
        return true;
    }
    // The call has already been carried out here, so false for a mismatch does not mean that
    // nothing happened.
    if (!Convert(std::move(answer), resultType, *result)) {
        lastError_ = L"type mismatch in the result";
        return false;
    }
    lastError_.clear();
    return true;
}
