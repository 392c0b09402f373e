// The joint model: what one bolted joint of a hole is made of, computed after bolt placement from
// the HoleLayer records, the placed bolts and the master rows, and read by the joint check.
#pragma once

#include <vector>

#include "morvel/bolt/bolt.h"
#include "morvel/geometry/geometry.h"
#include "morvel/tables/tables.h"

namespace morvel {

// ---- data types ----

// Lengths along a bolt are its t: 0 under the head, growing towards the bolt's end.

// One step of the hole, as its HoleLayer item gives it.
struct JointStep {
    HoleItemRef ref;
    int type = 0;
    double diameter = 0;
    double depth = 0;
    bool through = false;
};

// The plain step whose bottom (or face) the head rests on; sink is how far below the step's
// entry face the head sits: its depth in a counterbore, 0 on a face.
struct JointSeat {
    JointStep step;
    double sink = 0;
};

// Which fastener the joint takes: one of the bolt master's hexagon bolts, or, with the fastener
// choice on, a socket head cap screw of the SHCS sheet in a counterbore that takes its head.
enum class FastenerKind { HexagonBolt, SocketHeadCapScrew };

// The tapped step the bolt screws into. tFace is the t of its entry face (the face the bolt
// reaches first); the full thread reaches fullThreadDepth past it, the tap drill's cylinder
// tapDrillDepth (blind steps only).
struct JointTap {
    JointStep step;
    double nominal = 0;          // D
    double pitch = 0;
    double fullThreadDepth = 0;  // blind: the step's depth; through: the plate's thickness
    double tapDrillDepth = 0;    // blind: depth + run-out + overrun; through: as the full thread
    bool entersAtP1 = true;      // the entry face is P1's (towards the plan view), else P2's
    double tFace = 0;
};

// The bolt's master row (0: none fits) in its kind's table and its sizes: d, length, head width
// (C, or dk) and height (D, or k), thread length (F, or b); the socket's width and depth.
struct JointBolt {
    int row = 0;
    double d = 0;
    double length = 0;
    double headWidth = 0;
    double headHeight = 0;
    double threadLength = 0;
    double socketWidth = 0;
    double socketDepth = 0;
    FastenerKind kind = FastenerKind::HexagonBolt;
};

// A nut (ISO 4032) or a washer (ISO 7089) of the joint; row 0: none.
struct JointNut {
    int row = 0;
    double m = 0, s = 0, e = 0;
};
struct JointWasher {
    int row = 0;
    double d1 = 0, d2 = 0, h = 0;
};

// One bolted joint: a tapped step, its bolt (when the search placed one) and what lies between.
struct Joint {
    int holeRow = 0;             // row in the hole table
    int holeId = -1;             // the host's hole id
    JointTap tap;
    NoBoltReason reason = NoBoltReason::None;   // placed: None
    bool placed = false;
    Point O{0, 0};
    double theta = 0;
    JointSeat seat;
    std::vector<JointStep> passed;   // steps the shank passes between the head and the tap
    JointBolt bolt;
    double engaged = 0;          // bolt thread inside the full thread
    // A through-bolted joint has no tapped step: tap stands for the far plate's clearance, its
    // nominal and pitch the bolt's, tFace the t of the far face the nut's washer rests on.
    bool throughBolted = false;
    JointWasher headWasher;      // under a hexagon head: O is then on its top face
    JointWasher nutWasher;
    JointNut nut;
};

// The t interval where the bolt's thread engages: its thread [max(L - F, 0), L] against the tap's
// full thread [max(tFace, 0), tFace + depth]; empty when to <= from.
struct EngagedSpan {
    double from = 0;
    double to = 0;
};

// ---- free functions ----

EngagedSpan EngagedSpanOf(const JointTap& tap, const JointBolt& bolt);

// Every joint of the hole in hole-table row holeRow, whose items db[1 .. n] hold: one per bolt the
// search places, one per tapped step whose search placed none. Draws nothing.
std::vector<Joint> BuildJoints(int holeRow, int n, const HoleLayer* db);

// How deep the tap drill's cylinder reaches below a blind tapped step's face, without the point:
// the thread's depth, its run-out and the drill's overrun, as the tapped section draws them.
double TapDrillCylinderDepth(double depth, double nominal, double pitch);

// Bolt thread [max(L - F, 0), L] against the tap's full thread [max(tFace, 0), tFace + depth].
double EngagedThread(const JointTap& tap, const JointBolt& bolt);

// With the fastener choice on: the head type its seat takes and the longest stocked length that
// stays inside the full thread with enough engagement; when none does, the length the placement's
// limit gives. factor is the least engagement as a multiple of d.
void ChooseFastener(Joint& joint, double maxLength, double factor);

// A hole whose steps are clearances through every plate it crosses and none tapped: its joint
// with the fastener choice's bolt, washer and nut. False for any other hole, or when the NUT
// sheet holds no nut of the bolt's size.
bool BuildThroughJoint(int holeRow, int n, const HoleLayer* db, Joint& joint);
// The through-bolted joint's fastener: head from its seat, washers, nut, and the length that takes
// them all with two pitches past the nut.
bool ChooseThroughFastener(Joint& joint);

// The bolt row of the hexagon bolt master as JointBolt.
JointBolt HexagonBoltOf(int row);
JointBolt SocketHeadScrewOf(int row);

// Draws each placed joint's chosen fastener; a joint without a master row gets the bolt
// drawing's missing-row message.
void DrawFasteners(const std::vector<Joint>& joints);

// The item a reference names; null for a reference outside the DB's lists.
const HoleItem* ItemAt(const HoleLayer* db, int n, const HoleItemRef& ref);

}  // namespace morvel
