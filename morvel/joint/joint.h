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

// The plain step whose bottom (or face) the head rests on.
struct JointSeat {
    JointStep step;
};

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

// The bolt's master row (0: none fits) and its columns A, E, C, D, F.
struct JointBolt {
    int row = 0;
    double d = 0;
    double length = 0;
    double headWidth = 0;
    double headHeight = 0;
    double threadLength = 0;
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

// The item a reference names; null for a reference outside the DB's lists.
const HoleItem* ItemAt(const HoleLayer* db, int n, const HoleItemRef& ref);

}  // namespace morvel
