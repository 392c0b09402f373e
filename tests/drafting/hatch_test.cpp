// Hatch lines against the material as this test measures it: a point is material when it lies in
// the plate's box and outside every step's void (measured by its distance from the hole's axis
// and the void's radius at its depth) and outside every bolt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "morvel/drafting/drafting.h"

namespace morvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlank = 0.60086061902756041;   // tan 31°: a 118° drill point
constexpr double kRunOut = 0.86602540378443865;  // 1 / (2 tan 30°)

enum class Kind { DrillBlind, TapBlind, PlainBlind, DrillThrough, TapThrough };

struct Case {
    Kind kind;
    double D, depth, chamfer;
    int entry;   // blind: 0 from P1
};

// The void's half width at depth t from the entry face; negative where there is none.
double VoidRadius(const Case& c, double pitch, double L, double t) {
    const double R = c.D / 2;
    const double chamferAt = [&] {
        if (t < c.chamfer) return R + c.chamfer - t;
        const bool through = c.kind == Kind::DrillThrough || c.kind == Kind::TapThrough;
        if (through && L - t < c.chamfer) return R + c.chamfer - (L - t);
        return 0.0;
    }();
    double wall = -1;
    switch (c.kind) {
    case Kind::DrillThrough: wall = R; break;
    case Kind::TapThrough: wall = R - pitch / 2; break;
    case Kind::PlainBlind: wall = t <= c.depth ? R : -1; break;
    case Kind::DrillBlind: wall = t <= c.depth ? R : R - (t - c.depth) / kFlank; break;
    case Kind::TapBlind: {
        const double r = R - pitch / 2;
        const double drilled = c.depth + pitch * kRunOut + c.D / 2;
        wall = t <= drilled ? r : r - (t - drilled) / kFlank;
        break;
    }
    }
    return std::max(wall, chamferAt);
}

int TypeOf(Kind kind) {
    switch (kind) {
    case Kind::DrillBlind: case Kind::DrillThrough: return 101;
    case Kind::TapBlind: case Kind::TapThrough: return 401;
    case Kind::PlainBlind: break;
    }
    return 301;
}

bool IsThrough(Kind kind) { return kind == Kind::DrillThrough || kind == Kind::TapThrough; }

struct Bolt {
    Point O;
    double theta, d, L, C, k;
};

// One plate with its holes' steps, laid out for one of the four side views.
struct Plate {
    Box box;
    ViewOrientation view;
    std::vector<std::pair<double, Case>> steps;   // position along the plate, step
    std::vector<Bolt> bolts;
};

// P1 on the face towards the plan view, as the HoleLayer DB fills it.
void Faces(const Plate& plate, double at, Point& P1, Point& P2) {
    const Box& b = plate.box;
    switch (plate.view) {
    case Below: P1 = {at, b.maxY}; P2 = {at, b.minY}; break;
    case Above: P1 = {at, b.minY}; P2 = {at, b.maxY}; break;
    case Right: P1 = {b.minX, at}; P2 = {b.maxX, at}; break;
    case Left: P1 = {b.maxX, at}; P2 = {b.minX, at}; break;
    }
}

constexpr double kPitch = 1.25;

HoleItem ItemOf(const Plate& plate, double at, const Case& c) {
    HoleItem item;
    item.type = TypeOf(c.kind);
    item.diameter = c.D;
    item.depth = c.depth;
    item.through = IsThrough(c.kind) ? 1 : 0;
    item.entry = c.entry;
    item.chamfer1 = c.entry == 0 || IsThrough(c.kind) ? c.chamfer : 0;
    item.chamfer2 = c.entry != 0 || IsThrough(c.kind) ? c.chamfer : 0;
    item.pitch = kPitch;
    Faces(plate, at, item.P1, item.P2);
    return item;
}

bool InVoid(const Plate& plate, const Point& q, double margin) {
    for (const auto& [at, c] : plate.steps) {
        Point P1, P2;
        Faces(plate, at, P1, P2);
        Point E = c.entry == 0 ? P1 : P2, F = c.entry == 0 ? P2 : P1;
        const double L = std::hypot(F.x - E.x, F.y - E.y);
        const double ux = (F.x - E.x) / L, uy = (F.y - E.y) / L;
        const double t = (q.x - E.x) * ux + (q.y - E.y) * uy;
        const double s = std::fabs(-(q.x - E.x) * uy + (q.y - E.y) * ux);
        if (t < -margin) continue;
        if (s < VoidRadius(c, kPitch, L, std::max(t, 0.0)) + margin) return true;
    }
    for (const Bolt& b : plate.bolts) {
        const double ux = std::cos(b.theta), uy = std::sin(b.theta);
        const double t = (q.x - b.O.x) * ux + (q.y - b.O.y) * uy;
        const double s = std::fabs(-(q.x - b.O.x) * uy + (q.y - b.O.y) * ux);
        if (t > -margin && t < b.L + margin && s < b.d / 2 + margin) return true;
        if (t > -b.k - margin && t < margin && s < b.C / 2 + margin) return true;
    }
    return false;
}

// Material by a margin: > 0 asks for a point clearly inside, < 0 lets the boundary count.
bool InMaterial(const Plate& plate, const Point& q, double margin) {
    const Box& b = plate.box;
    if (q.x < b.minX + margin || q.x > b.maxX - margin || q.y < b.minY + margin || q.y > b.maxY - margin)
        return false;
    return !InVoid(plate, q, margin);
}

PlateCut CutOf(const Plate& plate) {
    PlateCut cut;
    cut.outline = BoxOutline(plate.box);
    for (const auto& [at, c] : plate.steps) cut.cuts.push_back(StepVoid(ItemOf(plate, at, c)));
    for (const Bolt& b : plate.bolts) {
        Joint joint;
        joint.placed = true;
        joint.O = b.O;
        joint.theta = b.theta;
        joint.bolt = JointBolt{1, b.d, b.L, b.C, b.k, b.L};
        cut.cuts.push_back(BoltOutline(joint));
    }
    return cut;
}

double DistanceToLine(const Point& q, const HatchLine& line) {
    const double dx = line.end.x - line.start.x, dy = line.end.y - line.start.y;
    const double len2 = dx * dx + dy * dy;
    const double u = std::clamp(((q.x - line.start.x) * dx + (q.y - line.start.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(q.x - (line.start.x + u * dx), q.y - (line.start.y + u * dy));
}

// Every line inside material along its whole length, and every point of material within one
// spacing of a line.
void ExpectHatchOfMaterial(const Plate& plate, const HatchPattern& pattern) {
    const std::vector<HatchLine> lines = HatchLines(CutOf(plate), pattern);
    ASSERT_FALSE(lines.empty());
    const double angle = pattern.angleDeg * kPi / 180;
    for (const HatchLine& line : lines) {
        const double length = std::hypot(line.end.x - line.start.x, line.end.y - line.start.y);
        const double cross = (line.end.x - line.start.x) * std::sin(angle) - (line.end.y - line.start.y) * std::cos(angle);
        EXPECT_NEAR(cross / length, 0, 1e-9) << "a line off the pattern's angle";
        const int samples = std::max(2, static_cast<int>(length / 0.05));
        for (int i = 1; i < samples; ++i) {
            const double u = static_cast<double>(i) / samples;
            const Point q{line.start.x + u * (line.end.x - line.start.x), line.start.y + u * (line.end.y - line.start.y)};
            ASSERT_TRUE(InMaterial(plate, q, -1e-6)) << "hatch outside material at " << q.x << ", " << q.y;
        }
        // Each piece ends on the material's boundary: a little further on is no material.
        const Point past{line.end.x + 1e-3 * std::cos(angle), line.end.y + 1e-3 * std::sin(angle)};
        const Point before{line.start.x - 1e-3 * std::cos(angle), line.start.y - 1e-3 * std::sin(angle)};
        EXPECT_FALSE(InMaterial(plate, past, 1e-4) && InMaterial(plate, before, 1e-4)) << "a piece stops short";
    }
    // One piece per run of material: no piece ends where another of its line starts.
    for (const HatchLine& a : lines)
        for (const HatchLine& c : lines)
            ASSERT_GT(std::hypot(a.end.x - c.start.x, a.end.y - c.start.y), 1e-6) << "a piece cut in two at " << a.end.x << ", " << a.end.y;
    const Box& b = plate.box;
    for (double x = b.minX + 0.3; x < b.maxX; x += 1.1) {
        for (double y = b.minY + 0.3; y < b.maxY; y += 1.1) {
            const Point q{x, y};
            if (!InMaterial(plate, q, 1e-3)) continue;
            double nearest = HUGE_VAL;
            for (const HatchLine& line : lines) {
                if (std::min(line.start.x, line.end.x) > x + pattern.spacing || std::max(line.start.x, line.end.x) < x - pattern.spacing) continue;
                nearest = std::min(nearest, DistanceToLine(q, line));
            }
            ASSERT_LE(nearest, pattern.spacing) << "material without hatch at " << x << ", " << y;
        }
    }
}

const Case kCases[] = {
    {Kind::DrillBlind, 9, 12, 1, 0},    {Kind::TapBlind, 8, 10, 0.5, 0}, {Kind::DrillThrough, 6.6, 0, 0.5, 0},
    {Kind::PlainBlind, 14, 5, 0, 1},    {Kind::TapThrough, 10, 0, 1, 0}, {Kind::TapBlind, 6, 7, 0, 1},
    {Kind::DrillBlind, 5, 6, 0, 1},     {Kind::PlainBlind, 20, 3, 0.5, 0},
};

// A plate 30 thick with count holes 14 apart, step kinds in turn; along x in the views below and
// above the plan, along y in the views to its right and left.
Plate PlateWithHoles(ViewOrientation view, int count) {
    Plate plate;
    plate.view = view;
    const double length = 14.0 * count + 12;
    const bool across = view == Right || view == Left;
    plate.box = across ? Box{-40, -5, -10, -5 + length} : Box{-5, -40, -5 + length, -10};
    for (int k = 0; k < count; ++k) plate.steps.push_back({2.0 + 14.0 * (k + 0.5), kCases[k % 8]});
    return plate;
}

TEST(Hatch, LinesLieInMaterialAndCoverItInAllFourViews) {
    for (const ViewOrientation view : {Below, Right, Above, Left}) {
        for (const int count : {1, 2, 7, 20, 50}) {
            SCOPED_TRACE(testing::Message() << "view " << view << ", " << count << " holes");
            ExpectHatchOfMaterial(PlateWithHoles(view, count), HatchPattern{45, 2.5});
        }
    }
}

// 0° and 90° lines run parallel to one border of the tiles a plate of many holes is hatched in.
TEST(Hatch, AnyAngleAndSpacingKeepTheInvariants) {
    for (const HatchPattern pattern : {HatchPattern{135, 2.5}, HatchPattern{30, 1}, HatchPattern{0, 3}, HatchPattern{90, 0.7}}) {
        SCOPED_TRACE(testing::Message() << pattern.angleDeg << "°, " << pattern.spacing);
        ExpectHatchOfMaterial(PlateWithHoles(Below, 5), pattern);
        ExpectHatchOfMaterial(PlateWithHoles(Right, 50), pattern);
    }
}

// A bolt screwed into the tapped step: its shank covers the thread, its head stands proud; the
// hatch crosses neither.
TEST(Hatch, NoLineCrossesABolt) {
    Plate plate = PlateWithHoles(Below, 2);
    const double x = plate.steps[1].first;   // the M8 tapped 10 deep from P1
    plate.bolts.push_back(Bolt{Point{x, -10}, -kPi / 2, 8, 8, 13, 5.3});
    ExpectHatchOfMaterial(plate, HatchPattern{45, 2.5});
    Plate unbolted = PlateWithHoles(Below, 2);
    // Without the bolt some line crosses where the shank is: the bolt is what keeps them out.
    bool crosses = false;
    for (const HatchLine& line : HatchLines(CutOf(unbolted), HatchPattern{45, 2.5}))
        crosses = crosses || (std::min(line.start.x, line.end.x) < x + 3.9 && std::max(line.start.x, line.end.x) > x + 3.5 &&
                              std::max(line.start.y, line.end.y) > -17);
    EXPECT_TRUE(crosses);
}

TEST(Hatch, AdjacentPlatesMirrorTheAngle) {
    EXPECT_EQ(PatternOfPlate(1, 45, 2.5).angleDeg, 45);
    EXPECT_EQ(PatternOfPlate(2, 45, 2.5).angleDeg, 135);
    EXPECT_EQ(PatternOfPlate(3, 45, 2.5).angleDeg, 45);
    EXPECT_EQ(PatternOfPlate(2, 45, 2.5).spacing, 2.5);
}

// A plate whose box was never measured (the host's empty box) gets no hatch, not one over the
// whole empty box's inside-out square.
TEST(Hatch, AnUnmeasuredPlateGetsNone) {
    HoleLayer db[3];
    db[1].box = Box{};
    db[2].box = Box{0, 0, 10, 5};
    const std::vector<PlateCut> plates = StartPlateCuts(2, db);
    ASSERT_EQ(plates.size(), 3u);
    EXPECT_TRUE(HatchLines(plates[1], HatchPattern{45, 2.5}).empty());
    EXPECT_FALSE(HatchLines(plates[2], HatchPattern{45, 2.5}).empty());
}

TEST(Hatch, APlateWithoutHolesIsHatchedWhole) {
    Plate plate;
    plate.view = Below;
    plate.box = Box{0, 0, 50, 20};
    ExpectHatchOfMaterial(plate, HatchPattern{45, 2.5});
}

}  // namespace
}  // namespace morvel
