// The host drawing library stand-in: geometry answers, chain edits, holes, picks and snapshots.
#include "morvel/host/qevlib.h"
#include "platform/qevlib/host_control.h"
#include "platform/qevlib/variation.h"
#include "tests/support/same_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives the drawing host through the Qev calls a plug-in makes and through the qev functions that
// load, snapshot and steer it, and compares the answers with figures worked out by hand. The
// builders below make figure records, MakeSegment puts them into the live drawing, and Figures and
// ChainIds read them back. The live drawing, the callbacks and the transcript sink are shared by
// the whole process, so the fixtures reset the host around each test. Picks also resets the log
// its callbacks write to, and Varied switches the variation mode on before loading and off at the
// end.
constexpr double kTol = 1e-6;
const double kPi = 4 * std::atan(1.0);

// The record starts zeroed because ExpectSameFigure and the memcmp checks also look at values that
// a line does not name, and these have to be 0.
FigureRecord Line(double x0, double y0, double x1, double y1) {
    FigureRecord f{};
    f.kind = QEV_FIG_LINE;
    f.u.line.start = {x0, y0};
    f.u.line.end = {x1, y1};
    return f;
}

// Angles are in degrees and the arc runs counter-clockwise from start to end: Arc(10, 5, 5, -90,
// 90) starts at (10, 0), passes (15, 5) and ends at (10, 10). The ends come from cos and sin and
// carry their rounding, so a test that compares them bit for bit must repeat the same expression.
FigureRecord Arc(double cx, double cy, double r, double fromDeg, double toDeg) {
    FigureRecord f{};
    f.kind = QEV_FIG_ARC;
    f.u.arc.centre = {cx, cy};
    f.u.arc.start = {cx + r * std::cos(fromDeg * kPi / 180), cy + r * std::sin(fromDeg * kPi / 180)};
    f.u.arc.end = {cx + r * std::cos(toDeg * kPi / 180), cy + r * std::sin(toDeg * kPi / 180)};
    f.u.arc.radius = r;
    return f;
}

FigureRecord Circle(double cx, double cy, double r) {
    FigureRecord f{};
    f.kind = QEV_FIG_CIRCLE;
    f.u.circle.centre = {cx, cy};
    f.u.circle.radius = r;
    return f;
}

FigureRecord Point(double x, double y) {
    FigureRecord f{};
    f.kind = QEV_FIG_POINT;
    f.u.point = {x, y};
    return f;
}

// Makes a figure segment (first argument 0) on the current layer. The results of the figure calls
// are dropped, so a refused record shows later as a chain that is too short.
int MakeSegment(const std::vector<FigureRecord>& figures) {
    const int s = QevSgmCreateSegment(0, 0);
    for (const FigureRecord& f : figures) QevFigCreateFigure(s, &f);
    return s;
}

// A refused read comes back as an empty list. The instance has to be the segment's own, and 1 is
// what a newly created segment gets. Room is made for 100 records and the host fills no more than
// the room given, so a longer chain would be read in part.
std::vector<FigureRecord> Figures(int segment, int instance = 1) {
    FigureRef ref{instance, segment};
    std::vector<FigureRecord> out(100);
    const int n = QevFigGetFigure2(&ref, out.data(), 100);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

std::vector<int> ChainIds(int segment) {
    std::vector<int> ids;
    // The walk stops at -1, which the host answers after the last element and also for an id it
    // does not know.
    for (int e = QevSgmGetHeadElementId(segment); e != -1; e = QevElmGetNextElementId(e)) ids.push_back(e);
    return ids;
}

void ExpectPoint(QevPoint p, double x, double y) {
    EXPECT_NEAR(p.x, x, kTol);
    EXPECT_NEAR(p.y, y, kTol);
}

void ExpectSameFigure(const FigureRecord& a, const FigureRecord& b) {
    EXPECT_EQ(a.kind, b.kind);
    // Seven values cover the largest figure, an arc: centre, start and end make six and the radius
    // is the seventh. Lines name four and circles three, so for these the comparison also expects
    // the remaining values to agree.
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(a.u.raw[i], b.u.raw[i], kTol) << "value " << i;
}

class Host : public ::testing::Test {
protected:
    void SetUp() override { qev::ResetHost(); }
    void TearDown() override {
        // The sink goes first. Tests install lambdas that capture their local vectors by
        // reference, and those vectors are gone once the test body has returned, so an event sent
        // after that would write to dead memory.
        qev::SetTranscriptSink({});
        qev::ResetHost();
    }
};

// ---- geometry -------------------------------------------------------------------------------

using Intersections = Host;

TEST_F(Intersections, PointsOfTwoSegments) {
    struct Row {
        const char* name;
        std::vector<FigureRecord> a, b;
        std::vector<QevPoint> expected;   // in the order answered
    };
    // The order of the answers is part of what is tested. The line y = 3 cuts the circle of radius
    // 5 at x = -4 and 4, as 25 - 9 = 16, and the line runs from left to right. Two such circles 8
    // apart meet at x = 4, y = 3 and -3, and the point left of the direction from a to b comes
    // first.
    const Row rows[] = {
        {"crossing lines", {Line(0, 0, 10, 10)}, {Line(0, 10, 10, 0)}, {{5, 5}}},
        {"end point touching the other line", {Line(0, 0, 5, 0)}, {Line(5, -5, 5, 5)}, {{5, 0}}},
        {"end to end", {Line(0, 0, 5, 0)}, {Line(5, 0, 5, 5)}, {{5, 0}}},
        {"vertex shared by two elements counts once",
         {Line(0, 0, 5, 5), Line(5, 5, 10, 0)}, {Line(5, 0, 5, 10)}, {{5, 5}}},
        {"parallel lines", {Line(0, 0, 10, 0)}, {Line(0, 1, 10, 1)}, {}},
        {"lines that would meet beyond their ends", {Line(0, 0, 1, 0)}, {Line(5, -1, 5, 1)}, {}},
        {"near miss by more than the tolerance", {Line(0, 0, 4.99999, 0)}, {Line(5, -5, 5, 5)}, {}},
        {"collinear overlap gives its end points, a's first",
         {Line(0, 0, 10, 0)}, {Line(4, 0, 15, 0)}, {{10, 0}, {4, 0}}},
        {"collinear lines apart", {Line(0, 0, 3, 0)}, {Line(4, 0, 15, 0)}, {}},
        {"arc and line, crossings in line direction", {Arc(0, 0, 5, 0, 180)}, {Line(-10, 3, 10, 3)},
         {{-4, 3}, {4, 3}}},
        {"line missing the arc's sweep", {Arc(0, 0, 5, 0, 180)}, {Line(-10, -3, 10, -3)}, {}},
        {"line ending on an arc", {Line(0, 0, 0, 5)}, {Arc(0, 0, 5, 0, 180)}, {{0, 5}}},
        {"tangent line and circle", {Circle(0, 0, 5)}, {Line(-10, 5, 10, 5)}, {{0, 5}}},
        {"two circles, the point left of a's centre to b's first", {Circle(0, 0, 5)}, {Circle(8, 0, 5)},
         {{4, 3}, {4, -3}}},
        {"arcs of one circle overlap at their ends", {Arc(0, 0, 5, 0, 90)}, {Arc(0, 0, 5, 45, 180)},
         {{0, 5}, {5 * std::cos(kPi / 4), 5 * std::sin(kPi / 4)}}},
        {"equal circles have no single point", {Circle(0, 0, 5)}, {Circle(0, 0, 5)}, {}},
        {"point element on a line", {Point(3, 0)}, {Line(0, 0, 10, 0)}, {{3, 0}}},
        {"points of several pairs in a's chain order",
         {Line(0, 0, 0, 10), Line(0, 10, 10, 10)}, {Line(-1, 8, 11, 8), Line(5, 9, 5, 11)},
         {{0, 8}, {5, 10}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        const int a = MakeSegment(row.a);
        const int b = MakeSegment(row.b);
        // The host answers with a pointer into its own memory. The caller does not free it, and
        // must copy out what it wants to keep before asking again, since a later call may spoil
        // the earlier answer.
        const QevIntersection* points = nullptr;
        const int n = QevAriItsSgmSgm(3, a, b, &points);
        ASSERT_EQ(n, static_cast<int>(row.expected.size()));
        for (int i = 0; i < n; ++i) ExpectPoint({points[i].x, points[i].y}, row.expected[i].x, row.expected[i].y);
    }
}

TEST_F(Intersections, RefusesUnknownSegmentsAndOtherModes) {
    const int a = MakeSegment({Line(0, 0, 10, 10)});
    // The pointer starts as null so that the check below can tell whether a refused call wrote to
    // it.
    const QevIntersection* points = nullptr;
    EXPECT_EQ(QevAriItsSgmSgm(3, a, 999, &points), -1);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(QevAriItsSgmSgm(1, a, a, &points), -1);
    EXPECT_EQ(QevAriItsSgmSgm(3, a, a, nullptr), -1);
}

// A crossing within the tolerance of an element's end point comes back as exactly that end point:
// the same corner met through two elements compares equal, bit for bit.
TEST_F(Intersections, CrossingsNearAnEndPointAreThatEndPoint) {
    const double y = -6.1339745962155614;   // a corner that interpolation misses by an ulp or so
    // The offset is 4e-7 against a tolerance of 1e-6, large enough to tell the snapped end point
    // from the computed crossing.
    const double off = 4e-7;                // inside the tolerance
    struct Row {
        const char* name;
        std::vector<FigureRecord> a, b;
        QevPoint exact;                     // the one point answered, bit for bit
    };
    // When several end points are close enough, a's come before b's, and a start before an end. On
    // the short line the crossing lies 2e-7 from both ends of a, and the start (5, 0) wins. In the
    // row for a's end the crossing is near (10, 4e-7), but the answer is the end itself, 4e-7
    // further right.
    const Row rows[] = {
        {"b's start, met by an oblique line through it", {Line(37.5, 0, 37.5, -20)},
         {Line(37.5, y, 40, -4.632)}, {37.5, y}},
        {"b's end", {Line(37.5, 0, 37.5, -20)}, {Line(40, -4.632, 37.5 + off, y)}, {37.5 + off, y}},
        {"a's end", {Line(0, 0, 10 + off, off)}, {Line(10, -5, 10, 5)}, {10 + off, off}},
        {"a's end wins over b's start when both are that close", {Line(0, 0, 10 + off, 0)},
         {Line(10, 0, 10, 5)}, {10 + off, 0}},
        {"a's start before a's end on a line shorter than the tolerance",
         {Line(5, 0, 5 + off, 0)}, {Line(5 + off / 2, -5, 5 + off / 2, 5)}, {5, 0}},
        {"an arc's end", {Arc(0, 0, 5, 0, 90)}, {Line(-1, 5 + off, 1, 5 + off)},
         {5 * std::cos(90 * kPi / 180), 5 * std::sin(90 * kPi / 180)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        const int a = MakeSegment(row.a);
        const int b = MakeSegment(row.b);
        const QevIntersection* points = nullptr;
        const int n = QevAriItsSgmSgm(3, a, b, &points);
        ASSERT_GE(n, 1);
        // Exact comparison is the point here. ExpectPoint allows 1e-6 and would accept a crossing
        // that had not been snapped, as the two differ by 4e-7 or less.
        EXPECT_EQ(points[0].x, row.exact.x);
        EXPECT_EQ(points[0].y, row.exact.y);
    }
}

// The corner of a collinear overlap and the start of the next element, found in two calls, are
// the same double pair: a tie between them is a tie.
TEST_F(Intersections, OneCornerThroughTwoSegmentsComparesEqual) {
    const double y = -6.1339745962155614;
    const int wall = MakeSegment({Line(37.5, 0, 37.5, -20)});
    const int core = MakeSegment({Line(37.5, -20, 37.5, y), Line(37.5, y, 42.5, y)});
    const int point = MakeSegment({Line(37.5, y, 40, -4.632), Line(40, -4.632, 42.5, y)});
    const QevIntersection* points = nullptr;
    QevPoint viaCore{}, viaPoint{};
    // The wall and the first core line overlap from y = -20 to the corner. The wall's end (37.5,
    // -20) is answered first and the corner second, so the corner is points[1]. The second core
    // line starts at the same corner and adds nothing, hence 2 points and not 3.
    ASSERT_EQ(QevAriItsSgmSgm(3, wall, core, &points), 2);
    // Copied before the next call, because the pointer is reused below and the host may overwrite
    // the earlier answer.
    viaCore = {points[1].x, points[1].y};
    ASSERT_EQ(QevAriItsSgmSgm(3, wall, point, &points), 1);
    viaPoint = {points[0].x, points[0].y};
    EXPECT_EQ(viaCore.x, viaPoint.x);
    EXPECT_EQ(viaCore.y, viaPoint.y);
}

// Large answers are de-duplicated through a grid: the same points, in the same order, as the
// direct comparison gives, the first found kept.
TEST_F(Intersections, ManyPointsKeepTheFirstOfEachCluster) {
    // A comb of 200 vertical teeth against one horizontal line through all of them; every tooth
    // is drawn twice, the copy shifted by less than the tolerance, and every seventh tooth has a
    // third one just over the tolerance away, which stays a point of its own.
    std::vector<FigureRecord> teeth;
    std::vector<double> expected;
    // The second tooth of each pair lies 3e-7 from the first, so its crossing falls together with
    // the first one and is dropped. Only x itself goes into the expected list.
    for (int i = 0; i < 200; ++i) {
        const double x = i * 0.5;
        teeth.push_back(Line(x, -1, x, 1));
        teeth.push_back(Line(x + 3e-7, -1, x + 3e-7, 1));
        expected.push_back(x);
    }
    // These 29 teeth (0, 7, up to 196) come last in the chain, so their points follow the first
    // 200 and 229 are expected. Each lies 1.1e-6 from the kept point but just 8e-7 from the
    // dropped copy. It stays because new points are compared with kept points, not with dropped
    // ones; comparing with both would lose all 29.
    for (int i = 0; i < 200; i += 7) {
        teeth.push_back(Line(i * 0.5 + 1.1e-6, -1, i * 0.5 + 1.1e-6, 1));
        expected.push_back(i * 0.5 + 1.1e-6);
    }
    const int across = MakeSegment({Line(-1, 0, 101, 0)});
    const int comb = MakeSegment(teeth);
    const QevIntersection* points = nullptr;
    const int n = QevAriItsSgmSgm(3, across, comb, &points);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // The bound of 1e-9 is far below the 3e-7 shift, so keeping the copy in place of the first
        // point would fail here.
        EXPECT_NEAR(points[i].x, expected[static_cast<std::size_t>(i)], 1e-9);
        EXPECT_NEAR(points[i].y, 0.0, 1e-9);
    }
}

TEST(InfiniteLines, MeetOrParallel) {
    struct Row { const char* name; QevLine a, b; int expected; QevPoint at; };
    // Lines are taken as endless, so the third-quadrant rule of segment ends does not apply: y = 0
    // and x = 5 meet at (5, 0) although neither piece reaches it. The answer is 1 with a point, or
    // 0 when there is no single point, which covers parallel lines, the same line twice and a line
    // whose two points coincide.
    const Row rows[] = {
        {"crossing", {{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, 1, {1, 1}},
        {"meeting beyond both ends", {{0, 0}, {1, 0}}, {{5, 3}, {5, 2}}, 1, {5, 0}},
        {"parallel", {{0, 0}, {1, 0}}, {{0, 1}, {3, 1}}, 0, {}},
        {"the same line", {{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, 0, {}},
        {"degenerate line", {{1, 1}, {1, 1}}, {{0, 0}, {0, 3}}, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QevPoint p{};
        ASSERT_EQ(QevAriItsLinLin(0, &row.a, &row.b, &p), row.expected);
        if (row.expected == 1) ExpectPoint(p, row.at.x, row.at.y);
    }
}

// Near the tolerances the answers are decided exactly, whichever shortcut decides them.
TEST_F(Intersections, AnEndNearTheOtherLineIsOnItWithinTheToleranceOnly) {
    struct Row { const char* name; double dx, dy; int expected; };
    // The distance counts, not each axis alone. A gap of 0.7e-6 both ways is about 0.99e-6 long
    // and is accepted, while 0.72e-6 both ways is about 1.02e-6 and is not, although each part is
    // below 1e-6.
    const Row rows[] = {
        {"well inside", 0.3e-6, 0.3e-6, 1},
        {"just inside, diagonally", 0.7e-6, 0.7e-6, 1},
        {"just outside, diagonally", 0.72e-6, 0.72e-6, 0},
        {"outside along one axis", 0, 1.01e-6, 0},
    };
    const int a = MakeSegment({Line(0, 0, 10, 0)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // b starts dx beyond a's end and dy above it: the gap between the two is their hypot.
        const int b = MakeSegment({Line(10 + row.dx, row.dy, 10 + row.dx, 10)});
        const QevIntersection* points = nullptr;
        ASSERT_EQ(QevAriItsSgmSgm(3, a, b, &points), row.expected);
        if (row.expected == 1) {
            EXPECT_EQ(points[0].x, 10);   // snapped to a's end
            EXPECT_EQ(points[0].y, 0);
        }
    }
}

TEST(InfiniteLines, AlmostParallelOnEitherSideOfTheBound) {
    struct Row { const char* name; double rise; int expected; };
    // The line through (0, 1) that climbs by rise meets y = 0 at x = -1 / rise, so 1e-9 gives
    // -1e9. The smaller the rise, the farther off the point, until the lines count as parallel
    // somewhere between 2e-12 and 5e-13.
    const Row rows[] = {
        {"clearly crossing", 1e-9, 1},
        {"just above the parallel bound", 2e-12, 1},
        {"below it", 5e-13, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QevLine a{{0, 0}, {1, 0}}, b{{0, 1}, {1, 1 + row.rise}};
        QevPoint p{};
        EXPECT_EQ(QevAriItsLinLin(0, &a, &b, &p), row.expected);
        if (row.expected == 1) {
            // The allowed error grows with the result, one part in a thousand. Storing 1 + 2e-12
            // rounds by up to about 1.1e-16, which already changes the rise by some 5 parts in
            // 100,000, so a fixed tolerance would not do.
            EXPECT_NEAR(p.x, -1 / row.rise, 1e-3 / row.rise);   // 1 + rise is itself rounded
        }
    }
    // The squared lengths are out of reach of a double: 1e-300 squared becomes 0 and 1e300 squared
    // becomes infinity. A test built on squares alone would take these perpendicular lines for a
    // degenerate pair, yet they have to meet at the origin.
    const QevLine tiny{{0, 0}, {1e-300, 0}}, huge{{0, 0}, {0, 1e300}};
    QevPoint p{};
    EXPECT_EQ(QevAriItsLinLin(0, &tiny, &huge, &p), 1);   // outside the shortcut's range
    EXPECT_NEAR(p.x, 0, kTol);
}

TEST(OnArc, RadiusAndCounterClockwiseSweep) {
    struct Row { const char* name; FigureRecord arc; QevPoint p; int expected; };
    // A point on the arc is answered with 2, not 1, and any other with 0. The sweep runs
    // counter-clockwise, so 270 to 90 passes through angle 0 and contains (5, 0) but not (-5, 0).
    // The point 5.0000005 below the centre is near enough to the radius in both rows, so the sweep
    // alone decides between them.
    const Row rows[] = {
        {"inside the sweep", Arc(0, 0, 5, 0, 90), {5 * std::cos(0.5), 5 * std::sin(0.5)}, 2},
        {"at the start", Arc(0, 0, 5, 0, 90), {5, 0}, 2},
        {"at the end", Arc(0, 0, 5, 0, 90), {0, 5}, 2},
        {"on the circle outside the sweep", Arc(0, 0, 5, 0, 90), {-5, 0}, 0},
        {"off the radius", Arc(0, 0, 5, 0, 90), {3, 3}, 0},
        {"sweep across angle 0", Arc(0, 0, 5, 270, 90), {5, 0}, 2},
        {"clockwise side of a sweep across 0", Arc(0, 0, 5, 270, 90), {-5, 0}, 0},
        {"within the tolerance of the radius", Arc(0, 0, 5, 0, 90), {0, -5.0000005}, 0},
        {"within the tolerance, inside", Arc(0, 0, 5, 180, 360), {0, -5.0000005}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QevAriOnchkArc(&row.arc, &row.p), row.expected);
    }
    const QevPoint p{0, 0}, q{3, 4};
    EXPECT_DOUBLE_EQ(QevAriLen2Pnts(&p, &q), 5.0);
}

// ---- chains ---------------------------------------------------------------------------------

using Chains = Host;

TEST_F(Chains, CreateAppendsAndInsertGoesBefore) {
    const int s = QevSgmCreateSegment(0, 0);
    const FigureRecord a = Line(0, 0, 1, 0), b = Line(1, 0, 2, 0), c = Line(5, 5, 6, 6), d = Line(7, 7, 8, 8);
    const int ea = QevFigCreateFigure(s, &a);
    const int eb = QevFigCreateFigure(s, &b);
    // Inserting names the element to go in front of, not the segment. Putting d before the head ea
    // must also move the segment's head, which the checks below confirm.
    const int ec = QevFigInsertFigure(eb, &c);   // a c b
    const int ed = QevFigInsertFigure(ea, &d);   // d a c b
    ASSERT_NE(ec, -1);
    ASSERT_NE(ed, -1);
    EXPECT_EQ(ChainIds(s), (std::vector<int>{ed, ea, ec, eb}));
    EXPECT_EQ(QevSgmGetHeadElementId(s), ed);
    EXPECT_EQ(QevSgmGetTailElementId(s), eb);
    EXPECT_EQ(QevSgmGetElementCount(s), 4);
    // Orders count from 1 at the head, so the last of four elements answers 4.
    EXPECT_EQ(QevElmGetElementOrder(ed), 1);
    EXPECT_EQ(QevElmGetElementOrder(eb), 4);
    EXPECT_EQ(QevElmGetSegment(ec), s);

    const std::vector<FigureRecord> read = Figures(s);
    ASSERT_EQ(read.size(), 4u);
    ExpectSameFigure(read[0], d);
    ExpectSameFigure(read[1], a);
    ExpectSameFigure(read[2], c);
    ExpectSameFigure(read[3], b);

    // With room for two, the call fills the first two of the four and answers 2, the number
    // written and not the length of the chain.
    FigureRecord two[2];
    FigureRef ref{1, s};
    EXPECT_EQ(QevFigGetFigure2(&ref, two, 2), 2);
    ExpectSameFigure(two[1], a);

    // Filled with 9 so that the zeros read back must have been written by the host: a new element
    // starts with colour 0 and line type 0.
    QevAttr attr{9, 9, 9};
    ASSERT_EQ(QevFigGetLineType(ec, &attr), 0);
    EXPECT_EQ(attr.colour, 0);
    EXPECT_EQ(attr.lineType, 0);
    const QevAttr set{3, 2, 0};
    QevFigSetLineType(ec, &set);
    QevFigGetLineType(ec, &attr);
    EXPECT_EQ(attr.colour, 3);
    EXPECT_EQ(attr.lineType, 2);
}

// A segment takes its layer when it is created, so the layer has to be set first. Segments and
// elements draw their ids from one rising sequence: the new segment's id lies above the deleted
// element's, and its own head lies above the segment. A plug-in that still holds a deleted id
// therefore gets a refusal and not some other object.
TEST_F(Chains, NewSegmentsTakeTheCurrentLayerAndIdsAreNeverReused) {
    QevLyrSetCurrentLayer(12);
    const int s = MakeSegment({Line(0, 0, 1, 0)});
    EXPECT_EQ(QevSgmGetLayer(s), 12);
    EXPECT_EQ(*QevSgmGetInstance(s), 1);
    EXPECT_EQ(QevLyrGetCurrentLayer(), 12);
    const int head = QevSgmGetHeadElementId(s);
    ASSERT_EQ(QevSgmDeleteSegment2(s), 0);
    EXPECT_EQ(QevSgmGetInstance(s), nullptr);
    EXPECT_EQ(QevElmGetSegment(head), -1);
    const int t = MakeSegment({Line(0, 0, 1, 0)});
    EXPECT_GT(t, head);
    EXPECT_GT(QevSgmGetHeadElementId(t), t);
}

// Ids stay found in constant time through many creations and deletions in a mixed order.
TEST_F(Chains, LookupsSurviveManyDeletions) {
    std::vector<int> segments, heads;
    for (int i = 0; i < 3000; ++i) {
        // Layers run from 1 to 9 in turn, so a lookup that landed on a neighbouring segment would
        // answer the wrong layer.
        QevLyrSetCurrentLayer(1 + i % 9);
        segments.push_back(MakeSegment({Line(i, 0, i, 1), Line(i, 1, i + 1, 1)}));
        heads.push_back(QevSgmGetHeadElementId(segments.back()));
    }
    // 7919 is not a multiple of 3, so the product is one just when i is: every third segment goes,
    // 1000 in all, and 2000 stay. The loop below must use the same condition to know which answers
    // should be -1.
    for (int i = 0; i < 3000; ++i)
        if ((i * 7919) % 3 == 0) {
            ASSERT_EQ(QevSgmDeleteSegment2(segments[static_cast<std::size_t>(i)]), 0);
        }
    for (int i = 0; i < 3000; ++i) {
        const int s = segments[static_cast<std::size_t>(i)];
        const bool gone = (i * 7919) % 3 == 0;
        SCOPED_TRACE(s);
        EXPECT_EQ(QevSgmGetLayer(s), gone ? -1 : 1 + i % 9);
        EXPECT_EQ(QevElmGetSegment(heads[static_cast<std::size_t>(i)]), gone ? -1 : s);
        EXPECT_EQ(QevSgmGetElementCount(s), gone ? -1 : 2);
    }
    EXPECT_EQ(qev::SnapshotDrawing().segments.size(), 2000u);
    const int t = MakeSegment({Line(0, 0, 1, 0)});
    EXPECT_GT(t, segments.back()) << "ids are never reused";
}

TEST_F(Chains, BadInputIsRefusedAndChangesNothing) {
    // The segment starts with one element and must still have exactly one after all the refused
    // calls.
    const int s = MakeSegment({Line(0, 0, 1, 0)});
    // A first argument of 2 makes an annotation segment, which takes notes and refuses figures.
    // The value 1 makes no segment at all and is refused further down.
    const int annotation = QevSgmCreateSegment(2, 0);
    FigureRecord bad = Line(0, 0, 1, 0);
    bad.kind = 4;
    // A coordinate that is not a number is refused when it is one the kind names. The same bytes
    // in a place that a line does not name are ignored, as a later test shows.
    FigureRecord nan = Line(0, 0, std::nan(""), 0);
    const FigureRecord good = Line(0, 0, 1, 0);
    EXPECT_EQ(QevFigCreateFigure(s, &bad), -1);
    EXPECT_EQ(QevFigCreateFigure(s, &nan), -1);
    EXPECT_EQ(QevFigCreateFigure(999, &good), -1);
    EXPECT_EQ(QevFigCreateFigure(annotation, &good), -1);
    EXPECT_EQ(QevFigInsertFigure(999, &good), -1);
    EXPECT_EQ(QevFigCreateFigure(s, nullptr), -1);
    EXPECT_EQ(QevSgmCreateSegment(1, 0), -1);
    EXPECT_EQ(QevSgmGetElementCount(s), 1);
    EXPECT_EQ(QevSgmGetLayer(999), -1);
    EXPECT_EQ(QevSgmHasAttribute(999, 0), -1);
    EXPECT_EQ(QevFigIsClosed(999), -1);
    EXPECT_EQ(QevElmGetElementOrder(999), -1);
    EXPECT_EQ(QevSgmDeleteSegment2(999), -1);
}

TEST_F(Chains, InstanceMismatchIsRefused) {
    qev::Drawing d;
    qev::Segment seg;
    seg.id = 10;
    // A reference is a pair of instance and id, and both have to match. Elements have no instance
    // of their own and are reached with that of their segment, so element 11 answers to 3 and not
    // to 1.
    seg.instance = 3;
    seg.elements = {{11, Line(0, 0, 1, 0), {0, 0, 0}}};
    d.segments = {seg};
    // The fields of a hole are its id, its exclusion value, the ids of its segments and its steps.
    d.holes = {{7, 0, {10}, {}}};
    qev::LoadDrawing(d);
    FigureRecord rec[4];
    const FigureRef wrongSegment{1, 10}, rightSegment{3, 10}, wrongElement{1, 11}, rightElement{3, 11};
    EXPECT_EQ(QevFigGetFigure2(&wrongSegment, rec, 4), -1);
    EXPECT_EQ(QevFigGetFigure2(&rightSegment, rec, 4), 1);
    EXPECT_EQ(QevFigGetFigure(&wrongElement, rec), -1);
    EXPECT_EQ(QevFigGetFigure(&rightElement, rec), 0);
    EXPECT_EQ(QevHolGetHoleId(&wrongSegment), -1);
    EXPECT_EQ(QevHolGetHoleId(&rightSegment), 7);
}

// ---- division -------------------------------------------------------------------------------

class Division : public Host {
protected:
    // Segment 10 between 5 and 30 in drawing order: a line, a half circle, a line back.
    void SetUp() override {
        // The chain runs from (0, 0) to (10, 0), round by (15, 5) to (10, 10) and back to (0, 10).
        // Colours 1, 3 and 5 tell which element a piece came from. The neighbours show where the
        // two parts land in drawing order, and as 30 is the largest id loaded, anything new lies
        // above it.
        Host::SetUp();
        qev::Drawing d;
        qev::Segment before, chain, after;
        before.id = 5;
        after.id = 30;
        chain.id = 10;
        chain.instance = 4;
        chain.layer = 7;
        chain.type = 0;
        chain.closed = true;
        chain.attributes = {5};
        chain.elements = {{11, Line(0, 0, 10, 0), {1, 2, 0}},
                          {12, Arc(10, 5, 5, -90, 90), {3, 4, 0}},
                          {13, Line(10, 10, 0, 10), {5, 6, 0}}};
        d.segments = {before, chain, after};
        qev::LoadDrawing(d);
    }
};

TEST_F(Division, CutsInsideAnElementOrAtAVertex) {
    struct Row {
        const char* name;
        QevPoint p;
        std::vector<FigureRecord> first, second;
        std::vector<int> keptFirst, keptSecond;   // element ids that survive, 0 for a new piece
        std::vector<int> colours1, colours2;
    };
    // A cut inside an element replaces that element by two new ones, which take over its colour;
    // the others keep their ids. Cutting the arc at (15, 5), its angle 0, leaves 11 and a new arc
    // from -90 to 0 in the first part, and a new arc from 0 to 90 and 13 in the second. At a
    // vertex no element is replaced.
    const Row rows[] = {
        {"inside the first line", {4, 0},
         {Line(0, 0, 4, 0)}, {Line(4, 0, 10, 0), Arc(10, 5, 5, -90, 90), Line(10, 10, 0, 10)},
         {0}, {0, 12, 13}, {1}, {1, 3, 5}},
        {"inside the arc", {15, 5},
         {Line(0, 0, 10, 0), Arc(10, 5, 5, -90, 0)}, {Arc(10, 5, 5, 0, 90), Line(10, 10, 0, 10)},
         {11, 0}, {0, 13}, {1, 3}, {3, 5}},
        {"at the vertex between line and arc", {10, 0},
         {Line(0, 0, 10, 0)}, {Arc(10, 5, 5, -90, 90), Line(10, 10, 0, 10)},
         {11}, {12, 13}, {1}, {3, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Loads the drawing again for each row, since a division removes segment 10. The reset
        // brings the ids back too, so the rows do not depend on each other.
        SetUp();
        int parts[2] = {-1, -1};
        ASSERT_EQ(QevFigDivide(10, &row.p, parts), 0);
        EXPECT_EQ(QevSgmGetInstance(10), nullptr);
        const int* ids[2] = {&parts[0], &parts[1]};
        const std::vector<FigureRecord>* expected[2] = {&row.first, &row.second};
        const std::vector<int>* kept[2] = {&row.keptFirst, &row.keptSecond};
        const std::vector<int>* colours[2] = {&row.colours1, &row.colours2};
        for (int k = 0; k < 2; ++k) {
            const int part = *ids[k];
            // Both parts inherit the instance, layer and attributes of the divided segment.
            // Reading the figures below also depends on this, because a wrong instance would give
            // an empty list.
            EXPECT_EQ(*QevSgmGetInstance(part), 4);
            EXPECT_EQ(QevSgmGetLayer(part), 7);
            EXPECT_EQ(QevSgmHasAttribute(part, 5), 1);
            const std::vector<FigureRecord> got = Figures(part, 4);
            ASSERT_EQ(got.size(), expected[k]->size());
            const std::vector<int> chain = ChainIds(part);
            for (std::size_t i = 0; i < got.size(); ++i) {
                ExpectSameFigure(got[i], (*expected[k])[i]);
                if ((*kept[k])[i] != 0) EXPECT_EQ(chain[i], (*kept[k])[i]);
                else EXPECT_GT(chain[i], 30);
                QevAttr attr{};
                QevFigGetLineType(chain[i], &attr);
                EXPECT_EQ(attr.colour, (*colours[k])[i]);
                EXPECT_EQ(QevElmGetSegment(chain[i]), part);
            }
        }
        const qev::Drawing after = qev::SnapshotDrawing();
        // The two parts take the place of the old segment, between 5 and 30, and are not appended
        // at the end. With one segment replaced by two, three become four.
        ASSERT_EQ(after.segments.size(), 4u);
        EXPECT_EQ(after.segments[0].id, 5);
        EXPECT_EQ(after.segments[1].id, parts[0]);
        EXPECT_EQ(after.segments[2].id, parts[1]);
        EXPECT_EQ(after.segments[3].id, 30);
    }
}

TEST_F(Division, RefusesEndsAndPointsOffTheChain) {
    struct Row { const char* name; QevPoint p; };
    // The point (5, 5.001) lies on the arc's circle to within about 1e-7, but at its left side,
    // outside the sweep from -90 to 90, so the radius alone must not decide. The last row is 1e-5
    // off the line, ten times the tolerance.
    const Row rows[] = {
        {"the chain's start", {0, 0}},
        {"the chain's end", {0, 10}},
        {"off the chain", {5, 5}},
        {"on the arc's circle outside its sweep", {5, 5 + 1e-3}},
        {"just off the first line", {4, 1e-5}},
    };
    const qev::Drawing before = qev::SnapshotDrawing();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The value -7 is neither an id nor an error code, so finding it again shows that a
        // refused division leaves the caller's array alone.
        int parts[2] = {-7, -7};
        EXPECT_EQ(QevFigDivide(10, &row.p, parts), -1);
        EXPECT_EQ(parts[0], -7);
        EXPECT_EQ(ChainIds(10), (std::vector<int>{11, 12, 13}));
        EXPECT_EQ(qev::SnapshotDrawing().segments.size(), before.segments.size());
    }
    const QevPoint p{4, 0};
    int parts[2];
    EXPECT_EQ(QevFigDivide(999, &p, parts), -1);
    EXPECT_EQ(QevFigDivide(10, &p, nullptr), -1);
    // Nothing was allocated by the refusals: the next id is the first after the loaded ones.
    EXPECT_EQ(QevSgmCreateSegment(0, 0), 31);
}

// ---- projection -----------------------------------------------------------------------------

using Projection = Host;

// Changing the projection gives the segment a new id and retires the old one, so a caller must go
// on with the id it gets back. The elements keep their ids, and the layer, the place in drawing
// order and the hole's segment list carry over. A segment with a fixed projection is refused and
// keeps its id and projection.
TEST_F(Projection, NewIdOldGoneFixedRefused) {
    qev::Drawing d;
    qev::Segment a, b, c;
    a.id = 10;
    a.layer = 3;
    a.elements = {{11, Line(0, 0, 1, 0), {0, 0, 0}}, {12, Line(1, 0, 1, 1), {0, 0, 0}}};
    b.id = 20;
    b.fixedProjection = true;
    b.elements = {{21, Line(0, 0, 1, 0), {0, 0, 0}}};
    c.id = 30;
    d.segments = {a, b, c};
    d.holes = {{7, 0, {10}, {}}};
    qev::LoadDrawing(d);

    const int moved = QevSgmChangeProjection(10, 6);
    ASSERT_GT(moved, 30);
    EXPECT_EQ(QevSgmGetLayer(10), -1);
    EXPECT_EQ(QevSgmGetInstance(10), nullptr);
    EXPECT_EQ(QevSgmGetLayer(moved), 3);
    EXPECT_EQ(ChainIds(moved), (std::vector<int>{11, 12}));   // elements keep their ids
    EXPECT_EQ(QevElmGetSegment(11), moved);
    const FigureRef ref{1, moved};
    EXPECT_EQ(QevHolGetHoleId(&ref), 7);

    EXPECT_EQ(QevSgmChangeProjection(20, 6), -1);
    // The same call worked a moment ago; it fails now because id 10 no longer exists after the
    // change.
    EXPECT_EQ(QevSgmChangeProjection(10, 6), -1);
    EXPECT_EQ(QevSgmChangeProjection(999, 6), -1);

    const qev::Drawing after = qev::SnapshotDrawing();
    ASSERT_EQ(after.segments.size(), 3u);
    EXPECT_EQ(after.segments[0].id, moved);
    EXPECT_EQ(after.segments[0].projection, 6);
    EXPECT_EQ(after.segments[1].id, 20);
    EXPECT_EQ(after.segments[1].projection, 0);
    EXPECT_EQ(after.holes[0].segments, (std::vector<int>{moved}));
}

// ---- holes ----------------------------------------------------------------------------------

class Holes : public Host {
protected:
    // Hole 7 has two segments in different instances, so each reference must carry its own. Its
    // steps use different fields: the first has a diameter and a depth, the second is through and
    // has chamfers and an entry. Hole 8 has neither segments nor steps, and segment 25 belongs to
    // no hole.
    void SetUp() override {
        Host::SetUp();
        qev::Drawing d;
        qev::Segment a, b, plain;
        a.id = 20;
        a.elements = {{22, Circle(3, 4, 2), {0, 0, 0}}};
        b.id = 21;
        b.instance = 2;
        plain.id = 25;
        d.segments = {a, b, plain};
        qev::HoleStepValue s1;
        s1.type = 301;
        s1.layer = 1;
        s1.diameter = 14;
        s1.depth = 8.6;
        s1.attr2 = {2, 1, 0};
        qev::HoleStepValue s2;
        s2.type = 101;
        s2.through = true;
        s2.chamfer1 = 0.5;
        s2.chamfer2 = 0.25;
        s2.entry = 1;
        d.holes = {{7, 1, {20, 21}, {s1, s2}}, {8, 0, {}, {}}};
        qev::LoadDrawing(d);
    }
};

TEST_F(Holes, ReadAndRelease) {
    const FigureRef a{1, 20}, b{2, 21}, plain{1, 25};
    EXPECT_EQ(QevHolGetHoleId(&a), 7);
    EXPECT_EQ(QevHolGetHoleId(&b), 7);
    EXPECT_EQ(QevHolGetHoleId(&plain), -1);

    HoleData data;
    // Filling the record with 0xAB first means that a field the host forgot to write would not
    // pass for a 0 or a null.
    std::memset(&data, 0xAB, sizeof data);
    ASSERT_EQ(QevHolGetHoleData(7, &data), 0);
    EXPECT_EQ(data.id, 7);
    EXPECT_EQ(data.exclusion, 1);
    ASSERT_EQ(data.stepCount, 2);
    ASSERT_NE(data.steps, nullptr);
    EXPECT_EQ(data.steps[0].type, 301);
    EXPECT_EQ(data.steps[0].diameter, 14);
    EXPECT_EQ(data.steps[0].depth, 8.6);
    EXPECT_EQ(data.steps[0].through, 0);
    EXPECT_EQ(data.steps[0].attr2.colour, 2);
    EXPECT_EQ(data.steps[1].through, 1);
    EXPECT_EQ(data.steps[1].chamfer1, 0.5);
    EXPECT_EQ(data.steps[1].chamfer2, 0.25);
    EXPECT_EQ(data.steps[1].entry, 1);
    // The step array belongs to the host but is lent to the caller until QevHoleFreeHoleData gets
    // it back. The counter tells how many are out, and returning to 0 is how the tests show that
    // nothing leaked.
    EXPECT_EQ(qev::UnreleasedHoleData(), 1);
    EXPECT_EQ(QevHoleFreeHoleData(&data), 0);
    EXPECT_EQ(data.steps, nullptr);
    EXPECT_EQ(QevHoleFreeHoleData(&data), 0);   // twice is harmless
    EXPECT_EQ(qev::UnreleasedHoleData(), 0);

    HoleData header;
    // The short read gives the real step count but a null steps pointer, so stepCount alone is no
    // licence to index the steps. As no array is handed out, there is nothing to give back.
    ASSERT_EQ(QevHolGetHoleData2(7, &header), 0);
    EXPECT_EQ(header.stepCount, 2);
    EXPECT_EQ(header.steps, nullptr);
    EXPECT_EQ(qev::UnreleasedHoleData(), 0);

    FigureRef refs[2];
    EXPECT_EQ(QevHolGetHoleSegmentId(7, refs, 2), 2);
    EXPECT_EQ(refs[1].id, 21);
    EXPECT_EQ(refs[1].instance, 2);
    // The answer is the number of references written, cut to the room given. A hole without
    // segments answers 0, which is not an error, while an unknown hole answers -1.
    EXPECT_EQ(QevHolGetHoleSegmentId(7, refs, 1), 1);
    EXPECT_EQ(QevHolGetHoleSegmentId(8, refs, 2), 0);
    EXPECT_EQ(QevHolGetHoleSegmentId(99, refs, 2), -1);
}

TEST_F(Holes, FailedOrForeignRecordsAreSafeToFree) {
    HoleData data;
    std::memset(&data, 0xAB, sizeof data);   // as an uninitialised local would be
    // A failed read still sets steps to null. Without that the pointer would keep its 0xAB bytes,
    // and a caller that frees the record whatever the result would hand the host a meaningless
    // address.
    EXPECT_EQ(QevHolGetHoleData(99, &data), -1);
    EXPECT_EQ(data.steps, nullptr);
    EXPECT_EQ(QevHoleFreeHoleData(&data), 0);

    HoleData none;
    ASSERT_EQ(QevHolGetHoleData(8, &none), 0);   // a hole without steps allocates nothing
    EXPECT_EQ(none.steps, nullptr);
    EXPECT_EQ(qev::UnreleasedHoleData(), 0);

    // This array was not lent out by the host, so the host has to recognise that and refuse it.
    // Freeing memory it does not own would corrupt the heap, and here it even lies on the stack.
    HoleStep foreign[1];
    HoleData other{};
    other.steps = foreign;
    EXPECT_EQ(QevHoleFreeHoleData(&other), -1);
    EXPECT_EQ(QevHoleFreeHoleData(nullptr), -1);
    EXPECT_EQ(QevHolGetHoleData2(99, &data), -1);
}

TEST_F(Holes, ReleasedStepArraysServeLaterReadsOnlyOnceGivenBack) {
    HoleData first, second;
    ASSERT_EQ(QevHolGetHoleData(7, &first), 0);
    ASSERT_EQ(QevHolGetHoleData(7, &second), 0);
    EXPECT_NE(first.steps, second.steps);   // both out at once: two arrays
    EXPECT_EQ(qev::UnreleasedHoleData(), 2);
    // The copy keeps the pointer after the release has set first.steps to null. The host must
    // therefore know from its own records that the array is already back; the null check that
    // makes a repeated release of one record harmless does not help here.
    HoleData copy = first;
    EXPECT_EQ(QevHoleFreeHoleData(&first), 0);
    EXPECT_EQ(QevHoleFreeHoleData(&copy), -1);   // the same array given back twice
    EXPECT_EQ(qev::UnreleasedHoleData(), 1);

    HoleData again;
    ASSERT_EQ(QevHolGetHoleData(7, &again), 0);   // a given-back array, filled afresh
    // Overwrites the array that is still out. If the new read had been given the same memory, the
    // values checked next would be 0xCD bytes.
    std::memset(second.steps, 0xCD, 2 * sizeof(HoleStep));
    EXPECT_EQ(again.steps[0].type, 301);
    EXPECT_EQ(again.steps[1].chamfer2, 0.25);
    EXPECT_EQ(again.steps[0].reserved0[0], 0);
    EXPECT_EQ(QevHoleFreeHoleData(&second), 0);
    EXPECT_EQ(QevHoleFreeHoleData(&again), 0);
    EXPECT_EQ(qev::UnreleasedHoleData(), 0);
}

TEST_F(Host, HoleSegmentListsFollowDivisionAndDeletion) {
    qev::Drawing d;
    qev::Segment a, b;
    a.id = 20;
    a.elements = {{22, Line(0, 0, 10, 0), {}}};
    b.id = 21;
    d.segments = {a, b};
    // Both lists have to follow an edit, not just the owner's. Dividing 20 puts its two parts in
    // its place in each list, and deleting 21 then takes it out of hole 7's, so both end with the
    // same two ids.
    d.holes = {{7, 0, {20, 21}, {}}, {9, 0, {20}, {}}};   // 20 listed by two holes: 7 owns it
    qev::LoadDrawing(d);
    const FigureRef ref{1, 20};
    EXPECT_EQ(QevHolGetHoleId(&ref), 7);
    const QevPoint p{4, 0};
    int parts[2];
    ASSERT_EQ(QevFigDivide(20, &p, parts), 0);
    const FigureRef part{1, parts[1]};
    EXPECT_EQ(QevHolGetHoleId(&part), 7);
    ASSERT_EQ(QevSgmDeleteSegment2(21), 0);
    const qev::Drawing after = qev::SnapshotDrawing();
    EXPECT_EQ(after.holes[0].segments, (std::vector<int>{parts[0], parts[1]}));
    EXPECT_EQ(after.holes[1].segments, (std::vector<int>{parts[0], parts[1]}));
}

// ---- picks, selections and callbacks --------------------------------------------------------

struct PluginLog {
    std::vector<int> events;
    std::vector<PickEntry> selection;
    std::vector<int> offered;
    std::vector<int> rejected;   // element ids the filter turns down
    int result = 0;
    int readyCalls = 0;
    int entryCalls = 0;
};
// The callbacks are plain functions without a context argument, so what they see and what they
// should answer has to sit in a global. Picks::SetUp replaces it with a fresh one, or a result or
// rejection would leak into the next test.
PluginLog g_plugin;

int TestEntry() { ++g_plugin.entryCalls; return 0; }
int TestReady() { ++g_plugin.readyCalls; return 0; }
// Notes each element before deciding, so offered also holds those turned down. It answers 0 to
// reject and 1 to accept.
int TestFilter(int element, int) {
    g_plugin.offered.push_back(element);
    for (int r : g_plugin.rejected)
        if (r == element) return 0;
    return 1;
}
int TestExecute(int event, void* s1, void* s2, void* s3) {
    g_plugin.events.push_back(event);
    // Cleared before opening, because a failed open leaves the list as it is and the entries of
    // the last event would look like the current selection.
    g_plugin.selection.clear();
    // The selection is reached through a handle made from the three values passed with the event.
    // The entries are copied out while it is open, and the walk ends at -1, as it does for element
    // chains.
    const int handle = QevIddOpenSelIdData(1, s1, s2, s3);
    if (handle != -1) {
        PickEntry e;
        for (int r = QevIddGetHeadSelIdData(handle, &e); r != -1; r = QevIddGetNextSelIdData(handle, &e))
            g_plugin.selection.push_back(e);
        QevIddCloseSelIdData(handle);
    }
    return g_plugin.result;
}

class Picks : public Host {
protected:
    // Outline A (3 elements, instance 2), outline B (2 elements), circle C far away.
    void SetUp() override {
        Host::SetUp();
        g_plugin = PluginLog{};
        qev::Drawing d;
        qev::Segment a, b, c;
        a.id = 10;
        a.instance = 2;
        a.elements = {{11, Line(0, 0, 10, 0), {}}, {12, Line(10, 0, 10, 10), {}}, {13, Line(10, 10, 0, 0), {}}};
        b.id = 20;
        b.elements = {{21, Line(20, 0, 30, 0), {}}, {22, Line(30, 0, 20, 0), {}}};
        c.id = 30;
        c.elements = {{31, Circle(100, 100, 5), {}}};
        d.segments = {a, b, c};
        qev::LoadDrawing(d);
        // Registration answers 1 on success, not 0. The ASSERT stops a test whose plug-in was not
        // taken, since the callbacks set next are what the pick tests observe.
        ASSERT_EQ(QevCtlRegisterQevLib2(TestEntry, nullptr, nullptr, nullptr), 1);
        QevCtlSetExecuteFunc(TestExecute, L"");
        QevEvtSetCompareFunction(TestFilter);
    }
    std::vector<int> Selected() const {
        std::vector<int> ids;
        for (const PickEntry& e : g_plugin.selection) ids.push_back(e.segment);
        return ids;
    }
};

TEST_F(Picks, FilterAndSelectionOrder) {
    struct Row {
        const char* name;
        qev::PickSpec pick;
        std::vector<int> rejected;
        // The elements the filter saw, in order, and the segments the plug-in then got, in order.
        // The two differ because a selection has one entry for an outline however many of its
        // elements are accepted.
        std::vector<int> offered, selected;
    };
    qev::PickSpec segments;
    segments.segments = {20, 10};
    qev::PickSpec elements;
    elements.elements = {12, 21, 11, 13};
    qev::PickSpec window;
    // Sorted, this box runs from 15 to 35 across and from -1 to 1 up. Elements 21 and 22 lie
    // between x = 20 and 30 at y = 0, so both are wholly inside, and no element of outline A is.
    window.window = qev::Box{35, -1, 15, 1};   // given in either corner order
    qev::PickSpec all;
    all.all = true;
    qev::PickSpec everything;
    everything.segments = {20, 10, 20};
    everything.elements = {12, 31};
    everything.all = true;
    qev::PickSpec unknown;
    unknown.segments = {999};
    unknown.elements = {998, 31};
    // An outline takes its place in the selection from its first accepted element. For 12, 21, 11,
    // 13 that gives 10, 20; with 12 rejected, 21 is accepted first and 10 follows through 11, so
    // the order becomes 20, 10. When sources are mixed, listed segments are offered first, then
    // listed elements, then the rest of the drawing, and one already offered is skipped. That
    // memory ends with the pick, as the last row shows.
    const Row rows[] = {
        {"listed segments, chain order", segments, {}, {21, 22, 11, 12, 13}, {20, 10}},
        {"several elements of one outline select it once", elements, {}, {12, 21, 11, 13}, {10, 20}},
        {"a rejected first element moves the outline back", elements, {12}, {12, 21, 11, 13}, {20, 10}},
        {"an outline with every element rejected is left out", segments, {11, 12, 13}, {21, 22, 11, 12, 13}, {20}},
        {"window takes elements wholly inside", window, {}, {21, 22}, {20}},
        {"all elements in drawing order", all, {}, {11, 12, 13, 21, 22, 31}, {10, 20, 30}},
        {"unknown ids are skipped", unknown, {}, {31}, {30}},
        {"every source at once offers each element once", everything, {}, {21, 22, 11, 12, 13, 31}, {20, 10, 30}},
        {"the next pick offers them again", everything, {21}, {21, 22, 11, 12, 13, 31}, {20, 10, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log grows across picks, so it is emptied for each row; the selection needs no such
        // step because TestExecute clears it.
        g_plugin.offered.clear();
        g_plugin.rejected = row.rejected;
        EXPECT_EQ(qev::CompletePick(row.pick), 0);
        EXPECT_EQ(g_plugin.offered, row.offered);
        EXPECT_EQ(Selected(), row.selected);
    }
    qev::CompletePick(segments);
    ASSERT_EQ(g_plugin.selection.size(), 2u);
    EXPECT_EQ(g_plugin.selection[1].instance, 2);
}

TEST_F(Picks, ReadyAfterTwoAndOtherEvents) {
    std::vector<qev::TranscriptEvent> transcript;
    qev::SetTranscriptSink([&](const qev::TranscriptEvent& e) { transcript.push_back(e); });
    QevCtlSetReadyFunc(TestReady, L"");
    qev::PickSpec pick;
    pick.segments = {10};

    g_plugin.result = 0;
    EXPECT_EQ(qev::CompletePick(pick), 0);
    EXPECT_EQ(g_plugin.readyCalls, 0);

    g_plugin.result = 2;
    EXPECT_EQ(qev::CompletePick(pick), 2);
    EXPECT_EQ(g_plugin.readyCalls, 1);
    // Three results for two picks: 0 from the first, 2 from the second, and then the 0 that the
    // ready function answered. Only an answer of 2 makes the host call that function.
    ASSERT_EQ(transcript.size(), 3u);
    EXPECT_EQ(transcript[1].kind, "result");
    EXPECT_EQ(transcript[1].value, 2);
    EXPECT_EQ(transcript[2].value, 0);

    g_plugin.result = 3;
    EXPECT_EQ(qev::SendEvent(7), 3);
    EXPECT_EQ(g_plugin.events.back(), 7);
    // An event sent without a pick still carries the last selection. It stays until the plug-in
    // clears it, which the next call does.
    EXPECT_EQ(Selected(), (std::vector<int>{10}));   // the selection stays

    QevIddClearSysIdData();
    qev::SendEvent(4);
    EXPECT_TRUE(g_plugin.selection.empty());

    EXPECT_EQ(qev::StartCommand(), 0);
    EXPECT_EQ(g_plugin.entryCalls, 1);
    EXPECT_TRUE(qev::IsRegistered());
}

TEST_F(Picks, StaleOrForeignSelectionValuesAreRefused) {
    // The address of a local variable stands for a selection value the host did not hand out. It
    // is refused instead of being followed, and made-up handles are refused the same way.
    int stale = 0;
    EXPECT_EQ(QevIddOpenSelIdData(1, &stale, nullptr, nullptr), -1);
    PickEntry e;
    EXPECT_EQ(QevIddGetHeadSelIdData(12345, &e), -1);
    EXPECT_EQ(QevIddCloseSelIdData(12345), -1);
    QevCtlSetExecuteFunc(nullptr, L"");
    // With no execute function there is nobody to receive the pick, so the answer is -1 and not
    // one of the plug-in's results.
    EXPECT_EQ(qev::CompletePick({}), -1);
    EXPECT_EQ(QevCtlRegisterQevLib2(nullptr, nullptr, nullptr, nullptr), -1);
    qev::ResetHost();
    EXPECT_FALSE(qev::IsRegistered());
    EXPECT_EQ(qev::StartCommand(), -1);
}

TEST_F(Picks, PickSettingsAreRecorded) {
    int object[4] = {16, 2, 0, 0};
    QevEvtSetEventMask(32);
    QevEvtSetObject(object);
    const qev::PickSettings p = qev::CurrentPickSettings();
    EXPECT_EQ(p.eventMask, 32);
    EXPECT_EQ(p.object[0], 16);
    EXPECT_EQ(p.object[1], 2);
    // The filter was set in SetUp, so it must still be in place after the mask and the object are
    // changed.
    EXPECT_TRUE(p.hasCompareFunction);
}

// ---- messages, annotations, layers ----------------------------------------------------------

using Transcript = Host;

TEST_F(Transcript, MessagesGoOutAsUtf8) {
    std::vector<qev::TranscriptEvent> got;
    qev::SetTranscriptSink([&](const qev::TranscriptEvent& e) { got.push_back(e); });
    QevMsgPutCursorMessage(L"HOLE");
    QevMsgPutMessage(L"측면도 범위지시: ");
    QevMsgPutErrorMessage(L"투영면을 변경할 수 없습니다.");
    QevDlgMessageBox(L"선택된 구멍이 없습니다.");
    // A null message is refused and sends nothing on, which the count of four events below
    // confirms.
    EXPECT_EQ(QevMsgPutMessage(nullptr), -1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, "cursor");
    EXPECT_EQ(got[1].kind, "prompt");
    // The expected bytes are spelled out so that the check does not depend on how the compiler
    // reads this source. Each Korean syllable takes three bytes; the spaces and the colon take
    // one.
    EXPECT_EQ(got[1].text, "\xec\xb8\xa1\xeb\xa9\xb4\xeb\x8f\x84 \xeb\xb2\x94\xec\x9c\x84\xec\xa7\x80\xec\x8b\x9c: ");
    EXPECT_EQ(got[2].kind, "error");
    EXPECT_EQ(got[3].kind, "messageBox");
}

TEST_F(Transcript, AnnotationsAndLayers) {
    QevLyrCreateLayer(88);
    QevLyrSetCurrentLayer(88);
    const int seg = QevSgmCreateSegment(2, 0);
    QevAnnotation rec{};
    rec.kind = 32;
    rec.anchorX = 20;
    rec.anchorY = -12.5;
    rec.text = L"M8X25.0";
    rec.angle = 270;
    const int note = QevCmtCreateNormal(seg, &rec);
    ASSERT_NE(note, -1);
    const double sizes[3] = {3.0, 3.5, 0.0};
    EXPECT_EQ(QevCmtSetCharSize(note, sizes), 0);
    EXPECT_EQ(QevCmtSetCharSize(999, sizes), -1);
    const int figure = QevSgmCreateSegment(0, 0);
    // Notes go into annotation segments only, the counterpart of figures being refused there.
    EXPECT_EQ(QevCmtCreateNormal(figure, &rec), -1);
    // A negative layer is refused, and the snapshot below shows that the current layer is still
    // 88.
    EXPECT_EQ(QevLyrSetCurrentLayer(-1), -1);

    const qev::Drawing d = qev::SnapshotDrawing();
    EXPECT_EQ(d.currentLayer, 88);
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[0].kind, qev::SegmentKind::Annotation);
    EXPECT_EQ(d.segments[0].layer, 88);
    ASSERT_EQ(d.segments[0].notes.size(), 1u);
    const qev::Note& n = d.segments[0].notes[0];
    EXPECT_EQ(n.id, note);
    EXPECT_EQ(n.text, "M8X25.0");
    EXPECT_EQ(n.anchor.y, -12.5);
    EXPECT_EQ(n.angle, 270);
    EXPECT_EQ(n.charSize[1], 3.5);
}

// ---- load and snapshot ----------------------------------------------------------------------

using Snapshot = Host;

qev::Drawing SampleDrawing() {
    qev::Drawing d;
    d.currentLayer = 1;
    d.layerNames = {{1, "COVER"}, {88, "BOLTS"}};
    d.views.side = qev::Box{-100, -200, 300, -20};
    qev::Segment a;
    a.id = 40;
    a.instance = 2;
    a.layer = 1;
    a.projection = 6;
    a.type = 1;
    a.closed = true;
    a.attributes = {0, 5};
    a.fixedProjection = true;
    // One element of each drawable kind, with ids 100 to 103. As 103 is the largest id in the
    // drawing, the next one created is 104.
    a.elements = {{100, Line(0, 0, 80, 0), {1, 2, 0}}, {101, Circle(20, 40, 4.5), {0, 0, 0}},
                  {102, Arc(0, 0, 5, 0, 90), {0, 3, 0}}, {103, Point(3, 4), {0, 0, 0}}};
    qev::Segment notes;
    notes.id = 90;
    notes.layer = 88;
    notes.kind = qev::SegmentKind::Annotation;
    notes.notes = {{91, "M8X25.0", {20, -12.5}, 270.0, {3.0, 3.0, 0.0}}};
    // The annotation segment goes first although its id is higher, so a round trip shows that
    // drawing order is kept and not sorted by id. The tests below rely on it: segments[1] is the
    // one with the figures.
    d.segments = {notes, a};
    qev::HoleStepValue step;
    step.type = 301;
    step.diameter = 14;
    step.attr2 = {2, 1, 0};
    d.holes = {{7, 0, {40}, {step}}};
    return d;
}

using test_support::ExpectSameDrawing;

TEST_F(Snapshot, RoundTripKeepsIdsAndNewIdsGoAbove) {
    const qev::Drawing d = SampleDrawing();
    qev::LoadDrawing(d);
    ExpectSameDrawing(qev::SnapshotDrawing(), d);
    EXPECT_EQ(QevLyrGetCurrentLayer(), 1);
    EXPECT_EQ(QevSgmHasAttribute(40, 5), 1);
    EXPECT_EQ(QevSgmHasAttribute(40, 3), 0);
    EXPECT_EQ(QevSgmGetType(40), 1);
    EXPECT_EQ(QevFigIsClosed(40), 1);
    EXPECT_EQ(QevSgmCreateSegment(0, 0), 104);
}

TEST_F(Snapshot, BadDrawingIsRefusedAndTheLiveOneStays) {
    qev::LoadDrawing(SampleDrawing());
    struct Row { const char* name; qev::Drawing drawing; };
    // Each row spoils one thing in a valid sample: the second segment takes the id 90 of the
    // first, element 101 becomes a second 100, the hole names segment 41, which does not exist,
    // and the last gets a kind that cannot be drawn.
    qev::Drawing duplicateSegment = SampleDrawing();
    duplicateSegment.segments[1].id = 90;
    qev::Drawing duplicateElement = SampleDrawing();
    duplicateElement.segments[1].elements[1].id = 100;
    qev::Drawing danglingHole = SampleDrawing();
    danglingHole.holes[0].segments = {41};
    qev::Drawing badKind = SampleDrawing();
    badKind.segments[1].elements[0].figure.kind = 6;
    const Row rows[] = {{"duplicate segment id", duplicateSegment},
                        {"duplicate element id", duplicateElement},
                        {"hole naming a missing segment", danglingHole},
                        {"element of no drawable kind", badKind}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(qev::LoadDrawing(row.drawing), std::invalid_argument);
        // Checked after each throw, so a loader that replaced the live drawing step by step and
        // failed midway would be caught.
        ExpectSameDrawing(qev::SnapshotDrawing(), SampleDrawing());
    }
}

TEST_F(Snapshot, MissingIdsAreAssignedAboveTheLargest) {
    qev::Drawing d;
    qev::Segment s;
    // The element without an id comes before the one with 50. The loader must therefore look at
    // all the ids before it hands out new ones, or it could give out a number that turns up later.
    s.elements = {{-1, Line(0, 0, 1, 0), {}}, {50, Line(1, 0, 2, 0), {}}};
    d.segments = {s};
    qev::LoadDrawing(d);
    const qev::Drawing got = qev::SnapshotDrawing();
    ASSERT_EQ(got.segments.size(), 1u);
    EXPECT_GT(got.segments[0].id, 50);
    EXPECT_GT(got.segments[0].elements[0].id, 50);
    EXPECT_NE(got.segments[0].id, got.segments[0].elements[0].id);
}

// The parts qevhost writes a large result from, without a copy of the whole: they add up to
// the snapshot, also after the command's edits (a division and a deletion reorder the chains).
TEST_F(Snapshot, HeaderAndSegmentWalkGiveTheSnapshot) {
    qev::LoadDrawing(SampleDrawing());
    const int chain = MakeSegment({Line(0, 0, 5, 0), Line(5, 0, 5, 5)});
    const QevPoint corner{5, 0};
    int parts[2];
    // The cut is at a vertex, so the two parts keep the existing elements. The ids and the order
    // of segments change, which a walk over stale data would miss.
    ASSERT_GE(QevFigDivide(chain, &corner, parts), 0);
    ASSERT_GE(QevSgmDeleteSegment2(90), 0);
    const qev::Drawing whole = qev::SnapshotDrawing();
    qev::Drawing rebuilt = qev::SnapshotDrawingHeader();
    EXPECT_TRUE(rebuilt.segments.empty());
    // The walk must visit the segments in the snapshot's order, because they are appended here as
    // they come and then compared with the whole.
    qev::VisitLiveSegments([&](const qev::Segment& s) { rebuilt.segments.push_back(s); });
    EXPECT_EQ(qev::LiveSegmentCount(), whole.segments.size());
    ExpectSameDrawing(rebuilt, whole);
}

// Loading a drawing the caller hands over gives back its elements and notes as they go in, and
// loads the same drawing; a refused one leaves the live drawing as it was.
TEST_F(Snapshot, LoadingAHandedOverDrawingTakesItsFiguresAndLoadsTheSame) {
    qev::Drawing given = SampleDrawing();
    qev::LoadDrawing(std::move(given));
    ExpectSameDrawing(qev::SnapshotDrawing(), SampleDrawing());
    // Reading the drawing after std::move is deliberate. This overload takes the elements and
    // notes out of each segment but leaves the segments in the list.
    ASSERT_EQ(given.segments.size(), 2u);   // the segments themselves stay
    for (const qev::Segment& s : given.segments) {
        // A capacity of 0 shows that the memory was given up, not just that the list was cleared.
        // This keeps a large drawing from being held twice while it loads.
        EXPECT_TRUE(s.elements.empty() && s.elements.capacity() == 0);
        EXPECT_TRUE(s.notes.empty() && s.notes.capacity() == 0);
    }
    qev::Drawing bad = SampleDrawing();
    bad.segments[1].id = 90;
    EXPECT_THROW(qev::LoadDrawing(std::move(bad)), std::invalid_argument);
    ExpectSameDrawing(qev::SnapshotDrawing(), SampleDrawing());
}

TEST_F(Snapshot, ReleasedDrawingIsEmptyAndThePlugInStaysRegistered) {
    qev::LoadDrawing(SampleDrawing());
    const bool registered = qev::IsRegistered();
    // Drops the drawing alone, whereas ResetHost also forgets the registered plug-in.
    qev::ReleaseDrawing();
    EXPECT_TRUE(qev::SnapshotDrawing().segments.empty());
    EXPECT_EQ(qev::LiveSegmentCount(), 0u);
    EXPECT_EQ(QevSgmGetInstance(40), nullptr);
    EXPECT_EQ(qev::IsRegistered(), registered);
}

// Real drawings hold circles and arcs of radius 0: they load, read back and meet other figures
// at their centre, instead of the whole drawing being refused.
TEST_F(Snapshot, DegenerateRoundFiguresOfRadiusZeroLoadAndReadBack) {
    qev::Drawing d;
    qev::Segment s;
    // With radius 0 the arc's start, end and centre are all (7, 4). Code that divides by the
    // radius or looks for an angle has nothing to work with here.
    s.elements = {{-1, Circle(3, 4, 0), {}}, {-1, Arc(7, 4, 0, 0, 90), {}}};
    d.segments = {s};
    qev::LoadDrawing(d);
    const qev::Drawing got = qev::SnapshotDrawing();
    ASSERT_EQ(got.segments.size(), 1u);
    ASSERT_EQ(got.segments[0].elements.size(), 2u);
    EXPECT_EQ(0, std::memcmp(&got.segments[0].elements[0].figure, &d.segments[0].elements[0].figure, sizeof(FigureRecord)));
    EXPECT_EQ(0, std::memcmp(&got.segments[0].elements[1].figure, &d.segments[0].elements[1].figure, sizeof(FigureRecord)));

    const int line = MakeSegment({Line(0, 4, 10, 4)});
    const QevIntersection* points = nullptr;
    // The line y = 4 passes through both centres, and each figure then counts as a single point:
    // (3, 4) for the circle and (7, 4) for the arc, in chain order.
    ASSERT_EQ(QevAriItsSgmSgm(3, got.segments[0].id, line, &points), 2);
    ExpectPoint({points[0].x, points[0].y}, 3, 4);
    ExpectPoint({points[1].x, points[1].y}, 7, 4);
}

// A record the plug-in hands back may carry anything in the bytes its kind does not name (the
// host's own garbage, copied); it is taken, and kept without them.
TEST_F(Chains, UnnamedBytesOfAGivenRecordAreIgnored) {
    FigureRecord line = Line(0, 0, 5, 0);
    std::memset(&line.reserved, 0xFF, sizeof line.reserved);
    // A record has room for ten values and a line names four, so six are filled. All bits set make
    // a double that is not a number, which would be refused if the host checked more than the kind
    // names. The memcmp below shows that they are stored as zeros.
    std::memset(line.u.raw + 4, 0xFF, 6 * sizeof(double));   // NaN where a line names nothing
    const int s = QevSgmCreateSegment(0, 0);
    ASSERT_GT(QevFigCreateFigure(s, &line), 0);
    const std::vector<FigureRecord> back = Figures(s);
    ASSERT_EQ(back.size(), 1u);
    const FigureRecord clean = Line(0, 0, 5, 0);
    EXPECT_EQ(0, std::memcmp(&back[0], &clean, sizeof clean));
}

// ---- the variation mode ---------------------------------------------------------------------

bool AllZero(const void* bytes, std::size_t size) {
    // Looks at raw bytes because the garbage may not form valid values of the fields it lies in.
    // The tests use it both ways: false shows that the host wrote something, true that it left a
    // stretch alone.
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

class Varied : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        // Switched on after the reset and before the load, so that the loaded drawing is also
        // subject to it.
        qev::SetHostVariation(true);
        qev::LoadDrawing(SampleDrawing());
    }
    void TearDown() override {
        Host::TearDown();
        // The mode outlives the test unless it is switched off, and tests that expect exactly 0 or
        // 1 would then fail.
        qev::SetHostVariation(false);
    }
    // What the mode adds to instance numbers as a plug-in sees them: the sample's instance 2
    // becomes 42 and a new segment's 1 becomes 41.
    static constexpr int kShift = 40;
};

TEST_F(Varied, SuccessAndTrueAreNeitherZeroNorOne) {
    const int s = MakeSegment({Line(0, 0, 5, 0), Line(5, 0, 5, 5)});
    QevAttr attr{1, 2, 0};
    const int head = QevSgmGetHeadElementId(s);
    int object[4] = {16, 2, 0, 0};
    // In this mode a success is some positive number, and not the same one for all calls. Code
    // that tests for 0 or 1 breaks, while code that tests for -1 works, since failure keeps its
    // value. So do a plain "no", still 0, and the message box answer, still 1.
    const int successes[] = {QevFigSetLineType(head, &attr), QevFigGetLineType(head, &attr),
                             QevFigSetClosed(s, 1), QevLyrSetCurrentLayer(3), QevLyrCreateLayer(4),
                             QevEvtSetEventMask(32), QevEvtSetObject(object), QevIddClearSysIdData(),
                             QevMsgPutMessage(L"x"), QevSgmDeleteSegment2(MakeSegment({Line(0, 0, 1, 0)}))};
    for (int r : successes) EXPECT_GT(r, 0);
    EXPECT_NE(std::set<int>(std::begin(successes), std::end(successes)).size(), 1u);   // not one value
    EXPECT_EQ(object[0], 16);
    EXPECT_EQ(object[1], 2);
    EXPECT_GT(QevFigIsClosed(s), 1);
    EXPECT_GT(QevSgmHasAttribute(40, 5), 1);
    // The values the interface names keep their meaning.
    EXPECT_EQ(QevSgmHasAttribute(40, 3), 0);
    EXPECT_EQ(QevFigIsClosed(MakeSegment({})), 0);
    EXPECT_EQ(QevFigSetLineType(999999, &attr), -1);
    EXPECT_EQ(QevSgmDeleteSegment2(999999), -1);
    EXPECT_EQ(QevDlgMessageBox(L"x"), 1);
    const QevPoint off{50, 50};
    int parts[2];
    EXPECT_EQ(QevFigDivide(s, &off, parts), -1);
    const QevPoint corner{5, 0};
    EXPECT_GT(QevFigDivide(s, &corner, parts), 0);
}

TEST_F(Varied, IdsLeaveGapsAndInstancesAreShiftedInsideTheHostOnly) {
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(QevSgmCreateSegment(0, 0));
    // One skipped number among the twenty is enough. The ids must still rise, because only the
    // assumption that they follow one after another is to be broken.
    bool gap = false;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_GT(ids[i], ids[i - 1]);
        gap = gap || ids[i] > ids[i - 1] + 1;
    }
    EXPECT_TRUE(gap);
    EXPECT_GT(ids.front(), 103);

    ASSERT_NE(QevSgmGetInstance(40), nullptr);
    EXPECT_EQ(*QevSgmGetInstance(40), 2 + kShift);
    EXPECT_EQ(*QevSgmGetInstance(ids.front()), 1 + kShift);
    // The plain number from the file is refused here. A plug-in has to ask the host for the
    // instance and cannot assume it.
    const FigureRef plain{2, 40}, shifted{2 + kShift, 40};
    EXPECT_EQ(QevHolGetHoleId(&plain), -1);
    EXPECT_EQ(QevHolGetHoleId(&shifted), 7);
    // The drawing file keeps the plain numbers.
    const qev::Drawing got = qev::SnapshotDrawing();
    EXPECT_EQ(got.segments[1].instance, 2);
    EXPECT_EQ(got.segments.back().instance, 1);
}

TEST_F(Varied, RecordsComeWithOwnKindsAndGarbageInTheirUnnamedBytes) {
    const FigureRef line{2 + kShift, 100}, circle{2 + kShift, 101}, arc{2 + kShift, 102};
    struct Row { const char* name; FigureRef ref; int kind; int named; FigureRecord plain; };
    // The named count says how many leading values belong to the figure. These must be exact, and
    // among the rest, six for a line and three for an arc, at least one byte must not be zero.
    const Row rows[] = {
        {"line as kind 8", line, QEV_FIG_LINE_OWN, 4, Line(0, 0, 80, 0)},
        {"circle as it is", circle, QEV_FIG_CIRCLE, 3, Circle(20, 40, 4.5)},
        {"arc as kind 7", arc, QEV_FIG_ARC_OWN, 7, Arc(0, 0, 5, 0, 90)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FigureRecord own;
        ASSERT_GT(QevFigGetFigure(&row.ref, &own), 0);
        EXPECT_EQ(own.kind, row.kind);
        for (int i = 0; i < row.named; ++i) EXPECT_EQ(own.u.raw[i], row.plain.u.raw[i]) << i;
        EXPECT_FALSE(AllZero(own.u.raw + row.named, (10 - row.named) * sizeof(double)));
    }
    // The whole segment's records keep the plain kinds, with garbage beside their values.
    const std::vector<FigureRecord> figures = Figures(40, 2 + kShift);
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[0].kind, QEV_FIG_LINE);
    EXPECT_EQ(figures[2].kind, QEV_FIG_ARC);
    EXPECT_FALSE(AllZero(figures[0].u.raw + 4, 6 * sizeof(double)));
    // Handed back as they came, they are taken.
    const int copy = QevSgmCreateSegment(0, 0);
    // A plug-in may read a record and pass it straight back, so garbage beside the named values
    // must not cause a refusal.
    for (const FigureRecord& f : figures) EXPECT_GT(QevFigCreateFigure(copy, &f), 0);
}

TEST_F(Varied, HoleDataHasALongerHeaderAndGarbageWhereNothingIsNamed) {
    // In this mode the host writes kLongerHeader bytes past the end of HoleData, so a bare
    // HoleData would be overrun. The byte arrays follow it directly: longer receives the excess,
    // and beyond must stay zero, which shows where the writing stops.
    struct Room {
        HoleData data;
        unsigned char longer[qev::Variation::kLongerHeader];
        unsigned char beyond[64];
    } room;
    std::memset(&room, 0, sizeof room);
    ASSERT_GT(QevHolGetHoleData(7, &room.data), 0);
    EXPECT_EQ(room.data.exclusion, 0);
    ASSERT_EQ(room.data.stepCount, 1);
    ASSERT_NE(room.data.steps, nullptr);
    EXPECT_EQ(room.data.steps[0].diameter, 14);
    EXPECT_EQ(room.data.steps[0].attr2.colour, 2);
    EXPECT_FALSE(AllZero(room.data.reserved1, sizeof room.data.reserved1));
    EXPECT_FALSE(AllZero(room.data.steps[0].reserved1, sizeof room.data.steps[0].reserved1));
    EXPECT_FALSE(AllZero(room.longer, sizeof room.longer));
    EXPECT_TRUE(AllZero(room.beyond, sizeof room.beyond));
    EXPECT_GT(QevHoleFreeHoleData(&room.data), 0);
    EXPECT_EQ(qev::UnreleasedHoleData(), 0);

    // Cleared again so that the garbage found afterwards comes from the short read, which writes
    // the longer header as well.
    std::memset(&room, 0, sizeof room);
    ASSERT_GT(QevHolGetHoleData2(7, &room.data), 0);
    EXPECT_EQ(room.data.steps, nullptr);
    EXPECT_FALSE(AllZero(room.longer, sizeof room.longer));
    EXPECT_TRUE(AllZero(room.beyond, sizeof room.beyond));
}

TEST_F(Varied, ThroughStepsSayNonZeroOtherThanOne) {
    qev::Drawing d;
    qev::Segment s;
    s.id = 20;
    d.segments = {s};
    qev::HoleStepValue through;
    through.through = true;
    d.holes = {{7, 0, {20}, {through}}};
    qev::LoadDrawing(d);
    // The extra bytes are needed here too, although the test does not look at them: the read would
    // otherwise write past the record.
    struct Room { HoleData data; unsigned char longer[qev::Variation::kLongerHeader]; } room{};
    ASSERT_GT(QevHolGetHoleData(7, &room.data), 0);
    EXPECT_NE(room.data.steps[0].through, 0);
    EXPECT_NE(room.data.steps[0].through, 1);
    QevHoleFreeHoleData(&room.data);
}

TEST_F(Varied, IntersectionsComeInAnotherOrderAndTheLastAnswerIsSpoilt) {
    const int a = MakeSegment({Line(0, 0, 10, 0)});
    const int b = MakeSegment({Line(2, -1, 2, 1), Line(2, 1, 6, 1), Line(6, 1, 6, -1)});
    const QevIntersection* points = nullptr;
    // The line y = 0 is met by the two upright lines of b at x = 2 and x = 6; the one between them
    // runs at y = 1 and misses it.
    ASSERT_EQ(QevAriItsSgmSgm(3, a, b, &points), 2);
    ExpectPoint({points[0].x, points[0].y}, 6, 0);   // by default (2, 0) comes first
    ExpectPoint({points[1].x, points[1].y}, 2, 0);
    const QevIntersection* earlier = points;
    ASSERT_EQ(QevAriItsSgmSgm(3, b, a, &points), 2);
    EXPECT_NE(points, earlier);
    // The earlier answer still lies in readable memory but is filled with values that are not
    // numbers, so a plug-in that keeps the pointer across calls gets an obvious wrong result and
    // not an old point that happens to fit.
    EXPECT_TRUE(std::isnan(earlier[0].x) && std::isnan(earlier[1].y));
    ExpectPoint({points[0].x, points[0].y}, 6, 0);
}

}  // namespace
