// The joint model from the bolt search, the HoleLayer items and the master rows.
#include "morvel/joint/joint.h"

#include <algorithm>
#include <cmath>

#include "morvel/geometry/drawing_rules.h"
#include "morvel/master/master.h"

namespace morvel {
namespace {

constexpr double kTolerance = 1e-6;

const HoleItemList& ListOf(const HoleLayer& plate, HoleItemListKind which) {
    if (which == HoleItemListKind::Up) return plate.up;
    if (which == HoleItemListKind::Down) return plate.down;
    return plate.thru;
}

JointStep StepOf(const HoleItem& item, const HoleItemRef& ref) {
    return JointStep{ref, item.type, item.diameter, item.depth, item.through != 0};
}

// t and the distance across the bolt's axis of a point.
double AlongAxis(const Point& O, double theta, const Point& p) {
    return (p.x - O.x) * std::cos(theta) + (p.y - O.y) * std::sin(theta);
}
double AcrossAxis(const Point& O, double theta, const Point& p) {
    return -(p.x - O.x) * std::sin(theta) + (p.y - O.y) * std::cos(theta);
}

// The axial span of an item along the bolt: a through item between its faces, a blind one from
// its entry face by its depth.
void SpanOf(const HoleItem& item, HoleItemListKind list, const Point& O, double theta, double& t0, double& t1) {
    const double a = AlongAxis(O, theta, item.P1);
    const double b = AlongAxis(O, theta, item.P2);
    if (list == HoleItemListKind::Thru) {
        t0 = std::min(a, b);
        t1 = std::max(a, b);
        return;
    }
    const double face = list == HoleItemListKind::Up ? a : b;
    const double inward = list == HoleItemListKind::Up ? (b >= a ? 1 : -1) : (a >= b ? 1 : -1);
    t0 = std::min(face, face + inward * item.depth);
    t1 = std::max(face, face + inward * item.depth);
}

// The tapped step's thread and tap drill as the tapped section draws them.
JointTap TapOf(const HoleItem& item, const HoleItemRef& ref, const Point& O, double theta) {
    JointTap tap;
    tap.step = StepOf(item, ref);
    tap.nominal = item.diameter;
    tap.pitch = item.pitch;
    const double a = AlongAxis(O, theta, item.P1);
    const double b = AlongAxis(O, theta, item.P2);
    if (ref.list == HoleItemListKind::Thru) {
        tap.entersAtP1 = a <= b;
        tap.tFace = std::min(a, b);
        tap.fullThreadDepth = std::fabs(b - a);
        tap.tapDrillDepth = tap.fullThreadDepth;
        return tap;
    }
    tap.entersAtP1 = ref.list == HoleItemListKind::Up;
    tap.tFace = tap.entersAtP1 ? a : b;
    tap.fullThreadDepth = item.depth;
    const double runOut = item.pitch / (std::tan(Radians(kThreadRunOutAngleDeg)) * 2);
    tap.tapDrillDepth = item.depth + runOut + TapDrillOverrun(item.diameter);
    return tap;
}

JointBolt BoltOf(double diameter, double maxLength) {
    JointBolt bolt;
    bolt.row = FindBoltRow(diameter, maxLength);
    if (bolt.row == 0) return bolt;
    const BoltMasterRow& r = BoltMaster[bolt.row];
    bolt.d = r.col[0];
    bolt.headWidth = r.col[2];
    bolt.headHeight = r.col[3];
    bolt.length = r.col[4];
    bolt.threadLength = r.col[5];
    return bolt;
}

// The steps between the head and the tap's entry: every item but the seat and the tap whose span
// overlaps the shank there, on the bolt's axis.
std::vector<JointStep> PassedSteps(const HoleLayer* db, int n, const Joint& joint, double tEntry) {
    std::vector<JointStep> passed;
    if (tEntry <= kTolerance) return passed;   // the head sits on the tap's own face: nothing between
    for (int k = 1; k <= n; ++k) {
        for (HoleItemListKind which : {HoleItemListKind::Up, HoleItemListKind::Down, HoleItemListKind::Thru}) {
            const HoleItemList& list = ListOf(db[k], which);
            for (int j = 1; j <= std::min(list.count, kHoleItemCapacity); ++j) {
                const HoleItemRef ref{k, which, j};
                const auto same = [&ref](const HoleItemRef& r) {
                    return r.plate == ref.plate && r.list == ref.list && r.item == ref.item;
                };
                if (same(joint.seat.step.ref) || same(joint.tap.step.ref)) continue;
                const HoleItem& item = list.items[j];
                if (std::fabs(AcrossAxis(joint.O, joint.theta, item.P1)) > kTolerance) continue;
                double t0 = 0, t1 = 0;
                SpanOf(item, which, joint.O, joint.theta, t0, t1);
                if (t1 > kTolerance && t0 < tEntry - kTolerance) passed.push_back(StepOf(item, ref));
            }
        }
    }
    return passed;
}

double EngagedLength(const JointTap& tap, const JointBolt& bolt) {
    const EngagedSpan span = EngagedSpanOf(tap, bolt);
    return std::max(0.0, span.to - span.from);
}

}  // namespace

EngagedSpan EngagedSpanOf(const JointTap& tap, const JointBolt& bolt) {
    return EngagedSpan{std::max({bolt.length - bolt.threadLength, 0.0, tap.tFace}),
                       std::min(bolt.length, tap.tFace + tap.fullThreadDepth)};
}

const HoleItem* ItemAt(const HoleLayer* db, int n, const HoleItemRef& ref) {
    if (db == nullptr || ref.plate < 1 || ref.plate > std::min(n, kHoleLayerCapacity)) return nullptr;
    const HoleItemList& list = ListOf(db[ref.plate], ref.list);
    if (ref.item < 1 || ref.item > std::min(list.count, kHoleItemCapacity)) return nullptr;
    return &list.items[ref.item];
}

std::vector<Joint> BuildJoints(int holeRow, int n, const HoleLayer* db) {
    std::vector<Joint> joints;
    n = std::clamp(n, 0, kHoleLayerCapacity);
    const int holeId = holeRow >= 1 && holeRow <= kHoleCapacity ? HoleTable[holeRow].holeId : -1;
    for (const BoltSearchResult& result : SearchBolts(n, db, [](const BoltPlacement&) {})) {
        const HoleItem* tapItem = ItemAt(db, n, result.tap);
        if (tapItem == nullptr) continue;
        if (result.bolts.empty()) {
            Joint joint;
            joint.holeRow = holeRow;
            joint.holeId = holeId;
            joint.O = tapItem->P1;
            joint.theta = Coincide(tapItem->P1, tapItem->P2) ? 0 : DirectionAngle(tapItem->P1, tapItem->P2);
            joint.tap = TapOf(*tapItem, result.tap, joint.O, joint.theta);
            joint.reason = result.reason;
            joints.push_back(joint);
            continue;
        }
        for (const BoltPlacement& p : result.bolts) {
            const HoleItem* seatItem = ItemAt(db, n, p.seat);
            if (seatItem == nullptr) continue;
            Joint joint;
            joint.holeRow = holeRow;
            joint.holeId = holeId;
            joint.placed = true;
            joint.O = p.O;
            joint.theta = p.theta;
            joint.seat.step = StepOf(*seatItem, p.seat);
            joint.tap = TapOf(*tapItem, result.tap, p.O, p.theta);
            joint.bolt = BoltOf(p.diameter, p.maxLength);
            joint.passed = PassedSteps(db, n, joint, std::max(joint.tap.tFace, 0.0));
            if (joint.bolt.row != 0) joint.engaged = EngagedLength(joint.tap, joint.bolt);
            joints.push_back(joint);
        }
    }
    return joints;
}

}  // namespace morvel
