// Direction and rounding: the worked values, compared bit for bit where the figures rely on it.
#include "morvel/geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace morvel {
namespace {

// Expected angles are built from this value in steps such as kPi * 0.5 + kPi, because another form
// of the same sum may round to a different last bit and fail an exact comparison.
const double kPi = 4 * std::atan(1.0);

TEST(DirectionAngle, AxisDirectionsAreExact) {
    struct Row { const char* name; Point p, q; double expected; };
    const Row rows[] = {
        {"equal points", {3, 4}, {3, 4}, 0},
        {"up", {0, 0}, {0, 5}, kPi * 0.5},
        {"down", {0, 5}, {0, 0}, kPi * 0.5 + kPi},
        {"left", {0, 0}, {-1, 0}, kPi},
        {"right", {0, 0}, {1, 0}, 0},
        {"down-right", {0, 0}, {1, -1}, std::atan(-1.0) + kPi * 2},
    };
    // The angle lies in [0, 2 pi): down-right has the arctangent -pi/4 and is lifted by a full
    // turn to 7 pi/4. Equal points have no direction and give 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DirectionAngle(row.p, row.q), row.expected);
    }
}

TEST(DirectionAngle, StaysInRange) {
    for (int deg = 0; deg < 360; deg += 15) {
        const double a = deg * kPi / 180;
        const double d = DirectionAngle({1, 2}, {1 + 3 * std::cos(a), 2 + 3 * std::sin(a)});
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 2 * kPi);
        // The remainder folds the difference into -pi to pi, so angles just either side of the 0 /
        // 2 pi seam count as close together.
        EXPECT_NEAR(std::remainder(d - a, 2 * kPi), 0, 1e-9) << deg;
    }
}

TEST(RoundDecimal, HalfAwayFromZero) {
    struct Row { const char* name; double value; int n; double expected; };
    const Row rows[] = {
        {"2.5", 2.5, 0, 3}, {"-2.5", -2.5, 0, -3}, {"zero", 0, 3, 0},
        {"tens", 1234.5, -2, 1200}, {"1.005 just below", 1.005, 2, 1.0},
        {"one decimal", 25.06, 1, 25.1}, {"one decimal down", 25.04, 1, 25.0},
        {"negative n rounds to tens", 15, -1, 20},
    };
    // n counts decimals, and a negative n counts places before the point: 15 with n = -1 is a tie
    // and goes up to 20. The double nearest to 1.005 lies slightly below it, so two decimals give
    // 1.0 and not 1.01.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RoundDecimal(row.value, row.n), row.expected);
    }
}

// 1e17 would still fit a 64-bit integer, but doubles of that size have no fraction left to round.
// NaN equals nothing, itself included, hence the isnan test.
TEST(RoundDecimal, ValuesBeyondTheIntegerRangeComeBackUnchanged) {
    EXPECT_EQ(RoundDecimal(1e300, 1), 1e300);
    EXPECT_EQ(RoundDecimal(-1e300, 1), -1e300);
    EXPECT_TRUE(std::isnan(RoundDecimal(std::nan(""), 2)));
    EXPECT_EQ(RoundDecimal(1e17, 0), 1e17);
}

TEST(RoundDecimal, PowersPastTheDoubleRange) {
    struct Row { const char* name; double value; int n; double expected; };
    const Row rows[] = {
        {"10^400 overflows: rounds to 0", 5, -400, 0},
        {"negative value, 10^309", -7.5, -309, 0},
        {"largest finite power", 5, -308, 0},
        {"decimals past the range leave the value", 5, 400, 5},
    };
    // 10^309 is already infinite as a double while 10^308 is finite, so the rows stand on both
    // sides of that limit. The comparison takes -0.0 as equal to 0, so the sign of a zero result
    // is not tested.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RoundDecimal(row.value, row.n), row.expected);
    }
}

TEST(StepAlong, UsesCosineAndSineOfTheAngle) {
    const Point p = StepAlong({10, 20}, kPi * 0.5 + kPi, 6);
    // The cosine here is about -1.8e-16, not 0, and six times that is enough to shift 10 by its
    // last bit. So x is compared with the formula, while y comes out as exactly 14.
    EXPECT_EQ(p.x, 10 + 6 * std::cos(kPi * 0.5 + kPi));
    EXPECT_EQ(p.y, 14);
}

// A Direction is worked out once and stepped along many times; the points must be the ones its
// angle gives, bit for bit, or the trimming's exact comparisons would change.
TEST(StepAlong, ADirectionStepsToTheSameBitsAsItsAngle) {
    const Point from{-12.345678, 98.7654321};
    const double angles[] = {0, kPi * 0.5, kPi, kPi * 0.5 + kPi, kPi * 2, 0.1, -0.7, 1.0e-9, 3.0, 5.999,
                             DirectionAngle({0, 0}, {3, -7}) + kPi * 0.5, DirectionAngle({1, 1}, {-2, 5}) - kPi * 0.5};
    for (double phi : angles) {
        SCOPED_TRACE(phi);
        const Direction d = DirectionOf(phi);
        // The angle is kept as given, not brought into one turn: -0.7 and 2 pi must come back
        // unchanged.
        EXPECT_EQ(d.angle, phi);
        // Covers no step at all, a step backwards and a long one; below, both overloads of
        // StepAlong must reach the same point.
        for (double k : {0.0, 1.0, -4.5, 1234.5678}) {
            const Point expected{from.x + k * std::cos(phi), from.y + k * std::sin(phi)};
            const Point stepped = StepAlong(from, d, k);
            EXPECT_EQ(stepped.x, expected.x);
            EXPECT_EQ(stepped.y, expected.y);
            EXPECT_EQ(StepAlong(from, phi, k).x, expected.x);
            EXPECT_EQ(StepAlong(from, phi, k).y, expected.y);
        }
    }
}

// An element's own record as the host may hand it out: the kind given, every byte garbage.
FigureRecord GarbageRecord(int kind) {
    FigureRecord record;
    // The pattern is non-zero in every byte, so a member that PlainFigure fails to set or clear
    // shows up. The kind has to be written afterwards or it would be overwritten.
    std::memset(&record, 0xA5, sizeof record);
    record.kind = kind;
    return record;
}

TEST(PlainFigure, ReadsOwnKindsAsTheLineOrArcTheyAre) {
    struct Row { const char* name; int own; int plain; int named; };
    const Row rows[] = {
        {"line", QEV_FIG_LINE, QEV_FIG_LINE, 4},
        {"line as its own kind", QEV_FIG_LINE_OWN, QEV_FIG_LINE, 4},
        {"arc", QEV_FIG_ARC, QEV_FIG_ARC, 7},
        {"arc as its own kind", QEV_FIG_ARC_OWN, QEV_FIG_ARC, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FigureRecord own = GarbageRecord(row.own);
        // Gives the members in use the distinct values 1.5, 2.5, 3.5 and so on, so a swapped or
        // shifted copy is noticed. A line uses four numbers, an arc seven.
        for (int i = 0; i < row.named; ++i) own.u.raw[i] = i + 1.5;
        const FigureRecord plain = PlainFigure(own);
        EXPECT_EQ(plain.kind, row.plain);
        EXPECT_EQ(plain.reserved, 0);
        // The slots past those in use must be 0: for a line, raw[4] to raw[9] may not carry the
        // garbage over.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(plain.u.raw[i], i < row.named ? i + 1.5 : 0.0) << i;
    }
}

TEST(PlainFigure, LeavesOtherKindsAsTheyAre) {
    for (int kind : {int{QEV_FIG_CIRCLE}, int{QEV_FIG_POINT}, int{QEV_FIG_THREE_POINT}, 0, 42}) {
        SCOPED_TRACE(kind);
        const FigureRecord own = GarbageRecord(kind);
        const FigureRecord plain = PlainFigure(own);
        // Compares all bytes, so for these kinds even the garbage in reserved and in unused slots
        // has to come through untouched.
        EXPECT_EQ(std::memcmp(&plain, &own, sizeof own), 0);
    }
}

}  // namespace
}  // namespace morvel
