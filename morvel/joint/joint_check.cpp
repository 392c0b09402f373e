// The joint check's rules and the ISO 273 clearance table.
#include "morvel/joint/joint_check.h"

#include <cmath>

#include "morvel/geometry/drawing_rules.h"
#include "morvel/geometry/number_text.h"

namespace morvel {
namespace {

// ISO 273:1979 "Fasteners - Clearance holes for bolts and screws", fine / medium / coarse series,
// M1.6 to M39 (the sizes of the preferred and second-choice series); cross-checked against the
// metric clearance-hole table of ASME B18.2.8 (close / normal / loose fit), which repeats them.
const std::vector<ClearanceRow> kIso273 = {
    {1.6, 1.7, 1.8, 2.0},  {2, 2.2, 2.4, 2.6},     {2.5, 2.7, 2.9, 3.1}, {3, 3.2, 3.4, 3.6},  {3.5, 3.7, 3.9, 4.2},
    {4, 4.3, 4.5, 4.8},    {5, 5.3, 5.5, 5.8},     {6, 6.4, 6.6, 7.0},   {8, 8.4, 9.0, 10.0}, {10, 10.5, 11, 12},
    {12, 13, 13.5, 14.5},  {14, 15, 15.5, 16.5},   {16, 17, 17.5, 18.5}, {18, 19, 20, 21},    {20, 21, 22, 24},
    {22, 23, 24, 26},      {24, 25, 26, 28},       {27, 28, 30, 32},     {30, 31, 33, 35},    {33, 34, 36, 38},
    {36, 37, 39, 42},      {39, 40, 42, 45},
};

std::wstring Num(double value) { return FormatNumber(value, 0, 2); }

bool Greater(double a, double b) { return a > b + kJointTolerance; }
bool Less(double a, double b) { return a < b - kJointTolerance; }

Finding Make(const char* code, int plate, std::vector<FindingValue> values, std::wstring text) {
    return Finding{code, plate, std::move(values), std::move(text) + L" (판 " + std::to_wstring(plate) + L")", ""};
}

const wchar_t* ReasonText(NoBoltReason reason) {
    return reason == NoBoltReason::Blocked ? L"막힌 구멍" : L"머리 자리 없음";
}

// A tapped step that got no bolt: why the search found none, or no master row for it.
void CheckNoBolt(const Joint& j, std::vector<Finding>& out) {
    const int plate = j.tap.step.ref.plate;
    const std::wstring tap = L"탭 M" + Num(j.tap.nominal);
    if (!j.placed) {
        Finding f = Make("no-bolt", plate, {{"D", j.tap.nominal}}, tap + L"에 볼트 없음: " + ReasonText(j.reason));
        f.reason = j.reason == NoBoltReason::Blocked ? "blocked" : "no-seat";
        out.push_back(std::move(f));
    } else if (j.bolt.row == 0) {
        Finding f = Make("no-bolt", plate, {{"D", j.tap.nominal}}, tap + L"에 볼트 없음: 마스터에 맞는 길이 없음");
        f.reason = "no-master-row";
        out.push_back(std::move(f));
    }
}

// The head must fit its seat: wider than the bore it cannot go in, nor can a tool reach it.
void CheckHeadWidth(const Joint& j, std::vector<Finding>& out) {
    const JointStep& seat = j.seat.step;
    // A head on the face around a through clearance rests on the plate, not in a bore.
    if (seat.ref.list == HoleItemListKind::Thru) return;
    if (!Greater(j.bolt.headWidth, seat.diameter)) return;
    out.push_back(Make("head-wider-than-seat", seat.ref.plate, {{"C", j.bolt.headWidth}, {"seat", seat.diameter}},
                       L"볼트 머리 폭 " + Num(j.bolt.headWidth) + L" > 자리파기 Ø" + Num(seat.diameter)));
}

// A head in a counterbore that is shallower than the head stands out of the plate's face; a plain
// face or a spot face is meant to carry the head above it.
void CheckHeadProud(const Joint& j, std::vector<Finding>& out) {
    const JointStep& seat = j.seat.step;
    if (Less(seat.depth, kSpotFaceDepth) || !Less(seat.depth, j.bolt.headHeight)) return;
    out.push_back(Make("head-proud", seat.ref.plate, {{"k", j.bolt.headHeight}, {"depth", seat.depth}},
                       L"볼트 머리 높이 " + Num(j.bolt.headHeight) + L" > 자리파기 깊이 " + Num(seat.depth)));
}

// The shank goes through every step between the head and the tap: each must be at least d wide,
// and a clearance should lie within ISO 273's fine .. coarse series.
void CheckPassedSteps(const Joint& j, std::vector<Finding>& out) {
    const double d = j.bolt.d;
    const ClearanceRow* row = FindClearanceRow(d);
    for (const JointStep& s : j.passed) {
        const int plate = s.ref.plate;
        if (Less(s.diameter, d)) {
            out.push_back(Make("shank-blocked", plate, {{"d", d}, {"step", s.diameter}},
                               L"볼트 M" + Num(d) + L"가 지나는 구멍 Ø" + Num(s.diameter) + L" < " + Num(d)));
            continue;
        }
        if (row == nullptr || HoleFamilyOf(s.type).boltRole == BoltRole::Thread) continue;
        if (Less(s.diameter, row->fine)) {
            out.push_back(Make("clearance-tight", plate, {{"d", d}, {"step", s.diameter}, {"fine", row->fine}},
                               L"볼트 구멍 Ø" + Num(s.diameter) + L" < ISO 273 정밀 Ø" + Num(row->fine) + L" (M" +
                                   Num(d) + L")"));
        } else if (Greater(s.diameter, row->coarse)) {
            out.push_back(Make("clearance-loose", plate, {{"d", d}, {"step", s.diameter}, {"coarse", row->coarse}},
                               L"볼트 구멍 Ø" + Num(s.diameter) + L" > ISO 273 거친 Ø" + Num(row->coarse) + L" (M" +
                                   Num(d) + L")"));
        }
    }
}

// In a blind tapped step the bolt's end must stay within the full thread: past it, it runs into the
// run-out or the tap drill, and at the drill's bottom it stops before the joint is tight. A through
// tapped step lets the bolt stand out of the far face.
void CheckBoltEnd(const Joint& j, std::vector<Finding>& out) {
    if (j.tap.step.through) return;
    const int plate = j.tap.step.ref.plate;
    const double end = j.bolt.length - j.tap.tFace;   // the bolt's end, measured from the tap's face
    if (Greater(end, j.tap.fullThreadDepth)) {
        out.push_back(Make("tip-past-thread", plate,
                           {{"end", end}, {"thread", j.tap.fullThreadDepth}, {"past", end - j.tap.fullThreadDepth}},
                           L"볼트 끝 " + Num(end) + L"이 완전 나사 깊이 " + Num(j.tap.fullThreadDepth) + L"보다 " +
                               Num(end - j.tap.fullThreadDepth) + L" 깊음"));
    }
    if (!Less(end, j.tap.tapDrillDepth)) {
        out.push_back(Make("bottoming", plate, {{"end", end}, {"drill", j.tap.tapDrillDepth}},
                           L"볼트 끝 " + Num(end) + L"이 기초 구멍 바닥 " + Num(j.tap.tapDrillDepth) + L"에 닿음"));
    }
}

// Too little engaged thread strips before the bolt reaches its load; the factor depends on the
// tapped material.
void CheckEngagement(const Joint& j, double factor, std::vector<Finding>& out) {
    const double least = factor * j.bolt.d;
    if (!Less(j.engaged, least)) return;
    out.push_back(Make("short-engagement", j.tap.step.ref.plate,
                       {{"engaged", j.engaged}, {"least", least}, {"factor", factor}},
                       L"나사 물림 " + Num(j.engaged) + L" < " + Num(least) + L" (" + FormatNumber(factor, 1, 2) +
                           L" x d)"));
}

// The unthreaded shank cannot enter the thread: the bolt would stop there before it is tight.
void CheckShankInThread(const Joint& j, std::vector<Finding>& out) {
    const double shankEnd = j.bolt.length - j.bolt.threadLength;
    const double entry = std::max(j.tap.tFace, 0.0);
    if (!Greater(shankEnd, entry)) return;
    out.push_back(Make("shank-in-thread", j.tap.step.ref.plate, {{"shank", shankEnd}, {"entry", entry}},
                       L"볼트 나사 없는 부분이 탭에 " + Num(shankEnd - entry) + L" 들어감"));
}

}  // namespace

const std::vector<ClearanceRow>& ClearanceTable() { return kIso273; }

const ClearanceRow* FindClearanceRow(double d) {
    for (const ClearanceRow& row : kIso273)
        if (std::fabs(row.d - d) <= kJointTolerance) return &row;
    return nullptr;
}

std::vector<Finding> CheckJoint(const Joint& joint, double factor) {
    std::vector<Finding> findings;
    CheckNoBolt(joint, findings);
    if (!joint.placed || joint.bolt.row == 0) return findings;
    CheckHeadWidth(joint, findings);
    CheckHeadProud(joint, findings);
    CheckPassedSteps(joint, findings);
    // A through-bolted joint's thread is the nut's: the tapped step's rules do not apply.
    if (joint.throughBolted) return findings;
    CheckBoltEnd(joint, findings);
    CheckEngagement(joint, factor, findings);
    CheckShankInThread(joint, findings);
    return findings;
}

}  // namespace morvel
