// The fastener a drafter would choose for a joint: the head its seat takes, and the length the
// thread that is there allows.
#include "morvel/joint/joint.h"

#include <algorithm>

#include "morvel/bolt/bolt.h"
#include "morvel/geometry/drawing_rules.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"

namespace morvel {
namespace {

constexpr double kTolerance = 1e-6;

// A counterbore takes a socket head when the head fits its bore and sinks into it whole; a spot
// face, a plain face or a narrower bore keeps the hexagon bolt.
bool SeatTakesSocketHead(const JointSeat& seat, const JointBolt& screw) {
    return screw.headWidth <= seat.step.diameter + kTolerance && screw.headHeight <= seat.sink + kTolerance;
}

// The bolt's end stays in the full thread, clear of the run-out and the tap drill's bottom; its
// engagement reaches factor x d, and its unthreaded shank stays out of the thread.
bool FitsThread(const JointTap& tap, const JointBolt& bolt, double factor) {
    const double end = bolt.length - tap.tFace;
    if (end > tap.fullThreadDepth + kTolerance) return false;
    if (!tap.step.through && end >= tap.tapDrillDepth - kTolerance) return false;
    if (EngagedThread(tap, bolt) < factor * bolt.d - kTolerance) return false;
    return bolt.length - bolt.threadLength <= std::max(tap.tFace, 0.0) + kTolerance;
}

using RowOf = JointBolt (*)(int);

// The longest row of diameter d in a table that passes ok (the last of equal lengths); 0 when none.
template <typename Ok>
int LongestRow(RowOf rowOf, int rows, double d, Ok ok) {
    int best = 0;
    double bestLength = -1;
    for (int k = 1; k <= rows; ++k) {
        const JointBolt bolt = rowOf(k);
        if (bolt.d == d && bolt.length >= bestLength && ok(bolt)) {
            best = k;
            bestLength = bolt.length;
        }
    }
    return best;
}

// The length from the thread; failing that, the longest within the placement's limit, which the
// joint check then reports on.
JointBolt ChooseLength(RowOf rowOf, int rows, const JointTap& tap, double maxLength, double factor) {
    const double d = tap.nominal;
    int row = LongestRow(rowOf, rows, d, [&](const JointBolt& b) { return FitsThread(tap, b, factor); });
    if (row == 0) row = LongestRow(rowOf, rows, d, [&](const JointBolt& b) { return FitsLengthLimit(b.length, maxLength); });
    return rowOf(row);
}

// Any row of the screw's diameter: the head's sizes do not depend on the length.
JointBolt AnySocketHeadScrew(double d) {
    return SocketHeadScrewOf(LongestRow(SocketHeadScrewOf, std::min(ShcsRowCount, kShcsCapacity), d,
                                        [](const JointBolt&) { return true; }));
}

// The last row of size d in a master table of rows 1 .. count; 0 when none.
template <typename Row>
int LastRowOfSize(const Row* table, int count, int capacity, double d) {
    int found = 0;
    for (int k = 1; k <= std::min(count, capacity); ++k)
        if (table[k].d == d) found = k;
    return found;
}

JointWasher WasherOf(double d) {
    const int k = LastRowOfSize(WasherMaster, WasherRowCount, kWasherCapacity, d);
    if (k == 0) return JointWasher{};
    return JointWasher{k, WasherMaster[k].d1, WasherMaster[k].d2, WasherMaster[k].h};
}

JointNut NutOf(double d) {
    const int k = LastRowOfSize(NutMaster, NutRowCount, kNutCapacity, d);
    if (k == 0) return JointNut{};
    return JointNut{k, NutMaster[k].m, NutMaster[k].s, NutMaster[k].e};
}

// A washer under a hexagon head raises it by its thickness: the bolt then starts on the washer's
// top, and every t of the joint grows by it.
void PutWasherUnderHead(Joint& joint) {
    joint.headWasher = WasherOf(joint.tap.nominal);
    if (joint.headWasher.row == 0) return;
    joint.O = StepAlong(joint.O, joint.theta, -joint.headWasher.h);
    joint.tap.tFace += joint.headWasher.h;
}

bool TakesSocketHead(const Joint& joint) {
    const JointBolt screw = AnySocketHeadScrew(joint.tap.nominal);
    return screw.row != 0 && SeatTakesSocketHead(joint.seat, screw);
}

// The shortest row of diameter d at least need long (the last of equal lengths); 0 when none.
int ShortestRow(RowOf rowOf, int rows, double d, double need) {
    int best = 0;
    double bestLength = 0;
    for (int k = 1; k <= rows; ++k) {
        const JointBolt bolt = rowOf(k);
        if (bolt.d != d || bolt.length < need - kTolerance) continue;
        if (best == 0 || bolt.length <= bestLength) {
            best = k;
            bestLength = bolt.length;
        }
    }
    return best;
}

}  // namespace

void ChooseFastener(Joint& joint, double maxLength, double factor) {
    if (TakesSocketHead(joint)) {
        joint.bolt = ChooseLength(SocketHeadScrewOf, std::min(ShcsRowCount, kShcsCapacity), joint.tap, maxLength, factor);
        return;
    }
    // The placement's limit counts from the seat; with a washer the bolt starts h higher.
    if (ExtensionSettings.IsFastenerWasher) PutWasherUnderHead(joint);
    joint.bolt = ChooseLength(HexagonBoltOf, std::min(BoltRowCount, kBoltCapacity), joint.tap,
                              maxLength + joint.headWasher.h, factor);
}

bool ChooseThroughFastener(Joint& joint) {
    const double d = joint.tap.nominal;
    joint.nut = NutOf(d);
    if (joint.nut.row == 0) return false;
    joint.nutWasher = WasherOf(d);
    const bool socket = TakesSocketHead(joint);
    if (!socket && ExtensionSettings.IsFastenerWasher) PutWasherUnderHead(joint);
    const double need = joint.tap.tFace + joint.nutWasher.h + joint.nut.m + kNutProtrusionPitches * joint.tap.pitch;
    if (socket) joint.bolt = SocketHeadScrewOf(ShortestRow(SocketHeadScrewOf, std::min(ShcsRowCount, kShcsCapacity), d, need));
    else joint.bolt = HexagonBoltOf(ShortestRow(HexagonBoltOf, std::min(BoltRowCount, kBoltCapacity), d, need));
    return true;
}

void DrawFasteners(const std::vector<Joint>& joints) {
    for (const Joint& joint : joints) {
        if (!joint.placed) continue;
        if (joint.bolt.row == 0) {
            ReportMissingBolt(joint.tap.nominal);
            continue;
        }
        if (joint.bolt.kind == FastenerKind::SocketHeadCapScrew)
            DrawSocketHeadScrew(joint.O, joint.theta, ShcsMaster[joint.bolt.row], ThreadInset(joint.tap.pitch));
        else
            DrawBoltRow(joint.O, joint.theta, joint.bolt.row);
        if (joint.headWasher.row != 0) DrawWasher(joint.O, joint.theta, 0, WasherMaster[joint.headWasher.row]);
        if (!joint.throughBolted) continue;
        double t = joint.tap.tFace;
        if (joint.nutWasher.row != 0) {
            DrawWasher(joint.O, joint.theta, t, WasherMaster[joint.nutWasher.row]);
            t += joint.nutWasher.h;
        }
        DrawNut(joint.O, joint.theta, t, NutMaster[joint.nut.row]);
    }
}

}  // namespace morvel
