// The drafting rules the section figures and bolts follow, each number named once with its reason.
#pragma once

namespace morvel {

// ---- drilled bores (hole types 101 to 199) ----

// A twist drill's point angle.
constexpr double kDrillPointAngleDeg = 118;
// The drill point's flanks lean this far off the bore's bottom line: 90 - 118/2.
constexpr double kDrillFlankAngleDeg = 90 - kDrillPointAngleDeg / 2;
static_assert(kDrillFlankAngleDeg == 31.0, "the drill flank angle is exactly 31 degrees");

// ---- tapped bores (hole types 401 to 499) ----

// The thread runs out from its nominal to its core diameter at this angle to the axis.
constexpr double kThreadRunOutAngleDeg = 30;
// The tap drill goes on past the thread's run-out by half the nominal diameter.
inline double TapDrillOverrun(double nominalDiameter) { return nominalDiameter * 0.5; }

// ---- hole type codes ----

constexpr int kDrilledTypeFirst = 101;
constexpr int kDrilledTypeLast = 199;
constexpr int kTappedTypeFirst = 401;
constexpr int kTappedTypeLast = 499;
inline bool IsDrilledType(int type) { return kDrilledTypeFirst <= type && type <= kDrilledTypeLast; }
inline bool IsTappedType(int type) { return kTappedTypeFirst <= type && type <= kTappedTypeLast; }

// ---- bolts ----

// A bolt screws into its tapped step by twice its nominal diameter; every length limit starts so.
inline double BoltEngagement(double nominalDiameter) { return 2 * nominalDiameter; }
// A master length fits a bolt's length limit within the project's 1e-6 tolerance: a limit is a
// distance between faces, and one the host measures a hair short of a round length (34.99...9
// for 35) must still take the bolt of that length, not the next shorter one.
constexpr double kBoltLengthTolerance = 1.0 / 1000000.0;
inline bool FitsLengthLimit(double length, double limit) { return length <= limit + kBoltLengthTolerance; }
// A hexagon seen on a flat: each face spans this angle on either side of the view direction.
constexpr double kHexagonHalfFaceAngleDeg = 30;

}  // namespace morvel
