// The drafting rules the section figures and bolts follow, each number named once with its reason.
#pragma once

#include <climits>

namespace morvel {

// ---- drilled bores (SectionFigure::Drill) ----

// A twist drill's point angle.
constexpr double kDrillPointAngleDeg = 118;
// The drill point's flanks lean this far off the bore's bottom line: 90 - 118/2.
constexpr double kDrillFlankAngleDeg = 90 - kDrillPointAngleDeg / 2;
static_assert(kDrillFlankAngleDeg == 31.0, "the drill flank angle is exactly 31 degrees");

// ---- tapped bores (SectionFigure::Tap) ----

// The thread runs out from its nominal to its core diameter at this angle to the axis.
constexpr double kThreadRunOutAngleDeg = 30;
// The tap drill goes on past the thread's run-out by half the nominal diameter.
inline double TapDrillOverrun(double nominalDiameter) { return nominalDiameter * 0.5; }

// ---- hole type families ----

// The section figure that draws a step of the family.
enum class SectionFigure { Drill, Tap, Plain };
// What a step of the family is to a bolt: the tapped step it screws into, a drilled bore it
// passes through, or a step whose bottom may seat its head.
enum class BoltRole { Thread, PassThrough, HeadSeat };

struct HoleFamily {
    int firstCode;
    int lastCode;
    SectionFigure figure;
    BoltRole boltRole;
};

constexpr HoleFamily kHoleFamilies[] = {
    {101, 199, SectionFigure::Drill, BoltRole::PassThrough},
    {401, 499, SectionFigure::Tap, BoltRole::Thread},
};
// Every code of no family above: a flat-bottomed figure, and a seat for a bolt's head.
constexpr HoleFamily kOtherHoleFamily = {INT_MIN, INT_MAX, SectionFigure::Plain, BoltRole::HeadSeat};

constexpr const HoleFamily& HoleFamilyOf(int typeCode) {
    for (const HoleFamily& family : kHoleFamilies)
        if (family.firstCode <= typeCode && typeCode <= family.lastCode) return family;
    return kOtherHoleFamily;
}

// ---- bolts ----

// A bolt screws into its tapped step by twice its nominal diameter; every length limit starts so.
inline double BoltEngagement(double nominalDiameter) { return 2 * nominalDiameter; }
// A master length fits a bolt's length limit within the project's 1e-6 tolerance: a limit is a
// distance between faces, and one the host measures a hair short of a round length (34.99...9
// for 35) must still take the bolt of that length, not the next shorter one.
constexpr double kBoltLengthTolerance = 1.0 / 1000000.0;
inline bool FitsLengthLimit(double length, double limit) { return length <= limit + kBoltLengthTolerance; }
// A thread's root lines lie this far inside its nominal diameter on each side, together: d minus
// the basic minor diameter d3 of ISO 68-1 (ISO 724), 1.226869 P.
inline double ThreadInset(double pitch) { return 1.226869 * pitch; }
// A through bolt stands out of its nut by at least this many pitches, so that the nut carries
// every turn of its thread.
constexpr double kNutProtrusionPitches = 2;
// A hexagon seen on a flat: each face spans this angle on either side of the view direction.
constexpr double kHexagonHalfFaceAngleDeg = 30;
// A tapped through hole gets no bolt from the far side when the walk from the plan view's side
// met a tap behind this many through clearances: that way is taken by a bolt of its own.
constexpr int kClearancesBeforeATakenTap = 3;
// The size note's character size: width and height; the third value of the host's record is 0.
constexpr double kBoltNoteCharSize = 3.0;

}  // namespace morvel
