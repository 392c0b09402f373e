// The joint model from the bolt search, the HoleLayer items and the master rows.
#include "morvel/joint/joint.h"

#include <algorithm>
#include <cmath>

#include "morvel/geometry/drawing_rules.h"
#include "morvel/joint/joint_check.h"
#include "morvel/master/master.h"
#include "morvel/settings/extension_settings.h"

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
    tap.tapDrillDepth = TapDrillCylinderDepth(item.depth, item.diameter, item.pitch);
    return tap;
}

// How far under the seat's entry face the head sits (the face a bolt coming from its side meets
// first: P1 for a HoleUp step, P2 for a HoleDown one).
double SinkOf(const HoleItem& seat, const HoleItemRef& ref, const Point& O) {
    const Point& face = ref.list == HoleItemListKind::Down ? seat.P2 : seat.P1;
    return std::hypot(O.x - face.x, O.y - face.y);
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

bool IsTapped(const HoleItem& item) { return HoleFamilyOf(item.type).boltRole == BoltRole::Thread; }

bool HasTappedItem(const HoleLayer& plate) {
    for (HoleItemListKind which : {HoleItemListKind::Up, HoleItemListKind::Down, HoleItemListKind::Thru}) {
        const HoleItemList& list = ListOf(plate, which);
        for (int j = 1; j <= std::min(list.count, kHoleItemCapacity); ++j)
            if (IsTapped(list.items[j])) return true;
    }
    return false;
}

// The plate's through clearance: its first HoleThru item with the through flag; 0 for none.
int ThroughClearance(const HoleLayer& plate) {
    for (int j = 1; j <= std::min(plate.thru.count, kHoleItemCapacity); ++j)
        if (plate.thru.items[j].through != 0) return j;
    return 0;
}

// The largest thread size whose ISO 273 clearances, fine to coarse, take the diameter; 0 for none.
double BoltSizeForClearance(double diameter) {
    double d = 0;
    for (const ClearanceRow& row : ClearanceTable())
        if (row.fine <= diameter + kTolerance && diameter <= row.coarse + kTolerance) d = std::max(d, row.d);
    return d;
}

double CoarsePitch(double d) {
    for (int k = 1; k <= std::min(TapRowCount, kTapCapacity); ++k)
        if (TapMaster[k].diameter == d) return TapMaster[k].pitch;
    return 0;
}

// The head's seat on the near plate: the deepest plain HoleUp step (a counterbore or spot face),
// else the plate's face at the clearance.
void SeatOnNearPlate(const HoleLayer* db, int near, int clearance, Joint& joint) {
    const HoleLayer& plate = db[near];
    const HoleItem& bore = plate.thru.items[clearance];
    for (int j = std::min(plate.up.count, kHoleItemCapacity); j >= 1; --j) {
        const HoleItem& q = plate.up.items[j];
        if (HoleFamilyOf(q.type).boltRole != BoltRole::HeadSeat || q.through != 0) continue;
        const HoleItemRef ref{near, HoleItemListKind::Up, j};
        joint.O = StepAlong(q.P1, joint.theta, q.depth);
        joint.seat.step = StepOf(q, ref);
        joint.seat.sink = q.depth;
        return;
    }
    joint.O = bore.P1;
    joint.seat.step = StepOf(bore, HoleItemRef{near, HoleItemListKind::Thru, clearance});
    joint.seat.sink = 0;
}

// Whether the segment a..b runs into a plate's box (Liang-Barsky clipping): a nut, a washer or a
// head there would sit in that plate.
bool SegmentEntersPlate(const HoleLayer* db, int n, const Point& a, const Point& b) {
    for (int k = 1; k <= n; ++k) {
        const Box& box = db[k].box;
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x - box.minX, box.maxX - a.x, a.y - box.minY, box.maxY - a.y};
        bool outside = false;
        for (int i = 0; i < 4 && !outside; ++i) {
            if (std::fabs(p[i]) < 1e-12) {
                outside = q[i] <= kTolerance;   // parallel to this side and not strictly inside
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
        }
        if (!outside && t1 - t0 > kTolerance) return true;
    }
    return false;
}

// Whether the parts beyond the joint's faces have room: the washer, the nut and the bolt's end past
// the far face, and the head behind the near face when it rests on that face.
bool PartsHaveRoom(const HoleLayer* db, int n, const Joint& joint) {
    const Point farFace = StepAlong(joint.O, joint.theta, joint.tap.tFace);
    const double past = std::max(joint.bolt.length - joint.tap.tFace, joint.nutWasher.h + joint.nut.m);
    if (SegmentEntersPlate(db, n, farFace, StepAlong(farFace, joint.theta, past))) return false;
    if (joint.seat.sink > 0) return true;
    const Point face = StepAlong(joint.O, joint.theta, joint.headWasher.h);
    return !SegmentEntersPlate(db, n, face, StepAlong(face, joint.theta, -(joint.bolt.headHeight + joint.headWasher.h)));
}

}  // namespace

bool BuildThroughJoint(int holeRow, int n, const HoleLayer* db, Joint& joint) {
    n = std::clamp(n, 0, kHoleLayerCapacity);
    if (db == nullptr) return false;
    int near = 0, far = 0, nearBore = 0, farBore = 0;
    double narrowest = 1e300;
    for (int k = 1; k <= n; ++k) {
        if (db[k].crossed == 0) continue;
        if (HasTappedItem(db[k])) return false;
        const int bore = ThroughClearance(db[k]);
        if (bore == 0) return false;
        if (near == 0) near = k, nearBore = bore;
        far = k;
        farBore = bore;
        narrowest = std::min(narrowest, db[k].thru.items[bore].diameter);
    }
    if (near == 0) return false;
    const double d = BoltSizeForClearance(narrowest);
    if (d == 0) return false;
    const HoleItem& first = db[near].thru.items[nearBore];
    const HoleItem& last = db[far].thru.items[farBore];
    joint = Joint{};
    joint.holeRow = holeRow;
    joint.holeId = holeRow >= 1 && holeRow <= kHoleCapacity ? HoleTable[holeRow].holeId : -1;
    joint.placed = true;
    joint.throughBolted = true;
    joint.theta = Coincide(first.P1, first.P2) ? 0 : DirectionAngle(first.P1, first.P2);
    SeatOnNearPlate(db, near, nearBore, joint);
    joint.tap.nominal = d;
    joint.tap.pitch = CoarsePitch(d);
    joint.tap.tFace = AlongAxis(joint.O, joint.theta, last.P2);
    joint.passed = PassedSteps(db, n, joint, joint.tap.tFace + kTolerance * 2);
    joint.tap.step = StepOf(last, HoleItemRef{far, HoleItemListKind::Thru, farBore});
    // A plate behind the far face (or the near face a head rests on) leaves the parts no room.
    return ChooseThroughFastener(joint) && PartsHaveRoom(db, n, joint);
}

double EngagedThread(const JointTap& tap, const JointBolt& bolt) {
    const EngagedSpan span = EngagedSpanOf(tap, bolt);
    return std::max(0.0, span.to - span.from);
}

JointBolt HexagonBoltOf(int row) {
    JointBolt bolt;
    if (row < 1 || row > std::min(BoltRowCount, kBoltCapacity)) return bolt;
    const BoltMasterRow& r = BoltMaster[row];
    bolt.row = row;
    bolt.d = r.col[0];
    bolt.headWidth = r.col[2];
    bolt.headHeight = r.col[3];
    bolt.length = r.col[4];
    bolt.threadLength = r.col[5];
    return bolt;
}

JointBolt SocketHeadScrewOf(int row) {
    JointBolt bolt;
    if (row < 1 || row > std::min(ShcsRowCount, kShcsCapacity)) return bolt;
    const ShcsMasterRow& r = ShcsMaster[row];
    bolt.kind = FastenerKind::SocketHeadCapScrew;
    bolt.row = row;
    bolt.d = r.d;
    bolt.headWidth = r.dk;
    bolt.headHeight = r.k;
    bolt.length = r.l;
    bolt.threadLength = r.b;
    bolt.socketWidth = r.s;
    bolt.socketDepth = r.t;
    return bolt;
}

double TapDrillCylinderDepth(double depth, double nominal, double pitch) {
    const double runOut = pitch / (std::tan(Radians(kThreadRunOutAngleDeg)) * 2);
    return depth + runOut + TapDrillOverrun(nominal);
}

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
            joint.seat.sink = SinkOf(*seatItem, p.seat, p.O);
            joint.tap = TapOf(*tapItem, result.tap, p.O, p.theta);
            joint.bolt = HexagonBoltOf(FindBoltRow(p.diameter, p.maxLength));
            if (ExtensionSettings.IsFastenerChoice)
                ChooseFastener(joint, p.maxLength, ExtensionSettings.mJointEngagementFactor);
            joint.passed = PassedSteps(db, n, joint, std::max(joint.tap.tFace, 0.0));
            if (joint.bolt.row != 0) joint.engaged = EngagedThread(joint.tap, joint.bolt);
            joints.push_back(joint);
        }
    }
    // With the fastener choice on, a hole without any tapped step may be bolted through.
    Joint through;
    if (ExtensionSettings.IsFastenerChoice && joints.empty() && BuildThroughJoint(holeRow, n, db, through))
        joints.push_back(through);
    return joints;
}

}  // namespace morvel
