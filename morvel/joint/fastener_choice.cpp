// The fastener a drafter would choose for a joint: the head its seat takes, and the length the
// thread that is there allows.
#include "morvel/joint/joint.h"

#include <algorithm>

#include "morvel/bolt/bolt.h"
#include "morvel/geometry/drawing_rules.h"
#include "morvel/master/master.h"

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

}  // namespace

void ChooseFastener(Joint& joint, double maxLength, double factor) {
    const JointBolt screw = AnySocketHeadScrew(joint.tap.nominal);
    if (screw.row != 0 && SeatTakesSocketHead(joint.seat, screw)) {
        joint.bolt = ChooseLength(SocketHeadScrewOf, std::min(ShcsRowCount, kShcsCapacity), joint.tap, maxLength, factor);
        return;
    }
    joint.bolt = ChooseLength(HexagonBoltOf, std::min(BoltRowCount, kBoltCapacity), joint.tap, maxLength, factor);
}

void DrawFasteners(const std::vector<Joint>& joints) {
    for (const Joint& joint : joints) {
        if (!joint.placed) continue;
        if (joint.bolt.row == 0) {
            ReportMissingBolt(joint.tap.nominal);
        } else if (joint.bolt.kind == FastenerKind::SocketHeadCapScrew) {
            DrawSocketHeadScrew(joint.O, joint.theta, ShcsMaster[joint.bolt.row], ThreadInset(joint.tap.pitch));
        } else {
            DrawBoltRow(joint.O, joint.theta, joint.bolt.row);
        }
    }
}

}  // namespace morvel
