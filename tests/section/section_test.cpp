// Section figures and centre line drawn into the host stand-in and read back through QevLib.
#include "morvel/section/section.h"

#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"
#include "tests/support/host_fixture.h"
#include "tests/support/section_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvel {
namespace {

// Recomputed here from the standard library, so the expected coordinates rest on the test's own
// arithmetic and not on constants shared with the drawing code.
const double kPi = 4 * std::atan(1.0);
// Rise of the drill point per unit of radius: a radius of 4 gives a tip 4 * 0.6009, about 2.403,
// beyond the flat end.
const double kTan31 = std::tan(kPi * 31 / 180);
// Slope of the thread run-out, used in M8() to turn a pitch into the length over which the thread
// line moves in to the core radius.
const double kTan30 = std::tan(kPi * 30 / 180);
constexpr double kTol = 1e-6;

using Chain = std::vector<Point>;
using FigureFn = bool (*)(HoleItem&, SegmentIdList&);

// One host segment as read back: its chain points and the attribute triple of every element.
struct DrawnSegment {
    Chain points;
    std::vector<QevAttr> attrs;
    std::vector<int> elementIds;
};

// Rebuilds one chain from the host by reading the segment twice: once as figure records for the
// geometry, once element by element for attributes and ids. Both passes run in host order, so
// index i in attrs and elementIds belongs to the line from points[i] to points[i + 1].
DrawnSegment ReadSegment(int segment) {
    DrawnSegment drawn;
    const int* instance = QevSgmGetInstance(segment);
    // A missing segment is reported and read as an empty chain, so the caller's comparison fails
    // as well and the null pointer is not dereferenced below.
    if (instance == nullptr) {
        ADD_FAILURE() << "segment " << segment << " does not exist";
        return drawn;
    }
    const FigureRef ref{*instance, segment};
    // The longest chain expected in these tests has six points, hence five lines, so 16 records
    // leave room. The array size and the limit passed to the call must change together.
    FigureRecord records[16];
    const int count = QevFigGetFigure2(&ref, records, 16);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(records[i].kind, QEV_FIG_LINE);
        const Point start = records[i].u.line.start;
        // Only the first line contributes its start point. Each line then adds its end, so n lines
        // give n + 1 points.
        if (i == 0) {
            drawn.points.push_back(start);
        } else {
            // The lines of one segment form one connected chain.
            EXPECT_EQ(start.x, drawn.points.back().x);
            // Compared exactly: neighbouring lines must share the very same coordinates, not
            // merely come within kTol of each other.
            EXPECT_EQ(start.y, drawn.points.back().y);
        }
        drawn.points.push_back(records[i].u.line.end);
    }
    for (int e = QevSgmGetHeadElementId(segment); e != -1; e = QevElmGetNextElementId(e)) {
        // The expected triples in these tests hold no negative numbers, so an attribute left at -1
        // cannot pass for a real one.
        QevAttr attr{-1, -1, -1};
        QevFigGetLineType(e, &attr);
        drawn.attrs.push_back(attr);
        drawn.elementIds.push_back(e);
    }
    return drawn;
}

// Keeps the order of the id list, which is the order in which the figure recorded its segments.
// The expected chains below depend on that order.
std::vector<DrawnSegment> ReadCreated(const SegmentIdList& created) {
    std::vector<DrawnSegment> segments;
    for (std::uint32_t id : created) segments.push_back(ReadSegment(static_cast<int>(id)));
    return segments;
}

// A tolerance of 0 turns this into an exact comparison, which the tests for untouched axis points
// use.
void ExpectPoint(const Point& actual, const Point& expected, double tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

void ExpectChains(const std::vector<DrawnSegment>& actual, const std::vector<Chain>& expected,
                  double tol = kTol) {
    // The size assertions protect the indexing below. They leave only this helper, so the calling
    // test carries on with its next check after a mismatch.
    ASSERT_EQ(actual.size(), expected.size()) << "segment count";
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        ASSERT_EQ(actual[i].points.size(), expected[i].size()) << "points in the chain";
        for (size_t k = 0; k < expected[i].size(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            ExpectPoint(actual[i].points[k], expected[i][k], tol);
        }
    }
}

bool SameAttr(const QevAttr& a, const QevAttr& b) {
    return a.colour == b.colour && a.lineType == b.lineType && a.third == b.third;
}

// Counts what the whole host drawing holds, independent of any id list, so it also notices a
// segment that was drawn but not recorded.
size_t DrawingSegmentCount() { return qev::SnapshotDrawing().segments.size(); }

// A plate whose faces lie at y = 20 (towards the plan view) and y = 5; the axis points down.
HoleItem Blind(double D, double depth, int entry, double c1 = 0, double c2 = 0) {
    HoleItem item;
    item.diameter = D;
    item.depth = depth;
    // 0 enters at P1 (y = 20) and works downwards, 1 enters at P2 (y = 5) and works upwards. Only
    // the chamfer of the entry face shows in a blind figure.
    item.entry = entry;
    item.chamfer1 = c1;
    item.chamfer2 = c2;
    // The plate is 15 thick, so a depth of 6 ends at y = 14 from P1 and at y = 11 from P2.
    item.P1 = {10, 20};
    item.P2 = {10, 5};
    // The two triples share no value with each other or with the settings' triples, so a line
    // drawn with the wrong one is recognised.
    item.native1 = {21, 22, 23};
    item.native2 = {31, 32, 33};
    return item;
}

// Depth stays 0 on purpose: a through figure runs from face to face, so its expected walls cover
// the full 15 regardless of depth.
HoleItem Through(double D, double c1 = 0, double c2 = 0) {
    HoleItem item = Blind(D, 0, 0, c1, c2);
    item.through = 1;
    return item;
}

class SectionTest : public test_support::HostTest {
protected:
    void SetUp() override {
        // The base set-up goes first so that the values below are the ones in force when a test
        // body starts.
        HostTest::SetUp();
        test_support::UseSectionColours();
        SectionSettings.m_ColorCenterLine = 7;
        SectionSettings.mLTypeNameCenterLine = 9;
        SectionSettings.mCLineThruLen = 2.0;
        // Three rows, with M8 in the middle at index 1. The lookup tests rely on that position and
        // on 7, 8.6 and 12 having no row.
        test_support::SetTapRows({{6, 1.0}, {8, 1.25}, {10, 1.5}});
    }
};

// ---- the segment protocol ----

TEST_F(SectionTest, ChainIsRecordedAndBuiltFromItsLastLineBackwards) {
    // Starts with an id already in the list, to show that DrawChain appends and does not clear
    // what earlier figures recorded.
    SegmentIdList created{99};
    const Point points[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const QevAttr attr{4, 5, 6};
    const int segment = DrawChain(points, 4, attr, created);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0], 99u) << "earlier ids stay";
    EXPECT_EQ(created[1], static_cast<std::uint32_t>(segment));
    const DrawnSegment drawn = ReadSegment(segment);
    // The chain still reads in point order although it was built backwards: the element created
    // last is the head of the segment, and the walk starts there.
    ExpectChains({drawn}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    ASSERT_EQ(drawn.elementIds.size(), 3u);
    // The last line is created first, so ids fall along the chain.
    EXPECT_GT(drawn.elementIds[0], drawn.elementIds[1]);
    EXPECT_GT(drawn.elementIds[1], drawn.elementIds[2]);
    for (const QevAttr& a : drawn.attrs) EXPECT_TRUE(SameAttr(a, attr));
}

TEST_F(SectionTest, ChainOfFewerThanTwoPointsDrawsNothing) {
    SegmentIdList created;
    const Point one[] = {{0, 0}};
    EXPECT_EQ(DrawChain(one, 1, QevAttr{1, 1, 0}, created), -1);
    // The null pointer comes with a valid count, so this case passes only if the pointer is
    // checked separately from the count.
    EXPECT_EQ(DrawChain(nullptr, 3, QevAttr{1, 1, 0}, created), -1);
    EXPECT_TRUE(created.empty());
    // The refusal must come before a host segment is created, otherwise an empty one would remain
    // in the drawing.
    EXPECT_EQ(DrawingSegmentCount(), 0u);
}

// ---- worked figures ----

struct FigureCase {
    const char* name;
    FigureFn draw;
    HoleItem item;
    // Expected chains in drawing order. Both the order of the segments and the direction of each
    // chain are part of the expectation.
    std::vector<Chain> chains;
    // The axis ends the figure writes back into the item. The centre line later takes its extent
    // from them for blind items.
    Point axisStart, axisEnd;
};

void RunFigureCases(const std::vector<FigureCase>& cases) {
    for (const FigureCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Every row starts from an empty drawing, otherwise the segment count below would include
        // the figures of earlier rows.
        qev::ResetHost();
        // The figure functions take the item by reference and write axis points and pitch into it,
        // so they work on a copy and the table row stays as declared.
        HoleItem item = row.item;
        SegmentIdList created;
        EXPECT_TRUE(row.draw(item, created));
        ExpectChains(ReadCreated(created), row.chains);
        EXPECT_EQ(DrawingSegmentCount(), created.size()) << "every segment is recorded";
        ExpectPoint(item.axisStart, row.axisStart);
        ExpectPoint(item.axisEnd, row.axisEnd);
    }
}

TEST_F(SectionTest, DrilledBlindItems) {
    // Entry at y = 20 less depth 6 puts the flat end at 14. The tip lies a further radius * tan 31
    // along the axis, so depth counts to the shoulder and not to the tip.
    const double tipDown = 14 - 4 * kTan31;     // about 11.597
    const double tipUp = 11 + 4 * kTan31;       // about 13.403
    // Order is walls, chamfer edge if there is one, drill point last. A chamfer of 1 at P1 widens
    // the mouth from x = 14 to 15 and starts the straight wall at y = 19. The chamfered wall chain
    // starts on the x = 14 side for either entry face, whereas the plain one starts at x = 6 for
    // P1 and at x = 14 for P2.
    RunFigureCases({
        {"entry at P1, axis down", DrawDrillSection, Blind(8, 6, 0),
         {{{6, 20}, {6, 14}, {14, 14}, {14, 20}}, {{6, 14}, {10, tipDown}, {14, 14}}},
         {10, 20}, {10, tipDown}},
        {"entry at P2, axis up", DrawDrillSection, Blind(8, 6, 1),
         {{{14, 5}, {14, 11}, {6, 11}, {6, 5}}, {{14, 11}, {10, tipUp}, {6, 11}}},
         {10, 5}, {10, tipUp}},
        {"chamfer at the far face has no effect", DrawDrillSection, Blind(8, 6, 0, 0, 2),
         {{{6, 20}, {6, 14}, {14, 14}, {14, 20}}, {{6, 14}, {10, tipDown}, {14, 14}}},
         {10, 20}, {10, tipDown}},
        {"chamfered entry at P1", DrawDrillSection, Blind(8, 6, 0, 1, 3),
         {{{15, 20}, {14, 19}, {14, 14}, {6, 14}, {6, 19}, {5, 20}},
          {{14, 19}, {6, 19}},
          {{6, 14}, {10, tipDown}, {14, 14}}},
         {10, 20}, {10, tipDown}},
        {"chamfered entry at P2", DrawDrillSection, Blind(8, 6, 1, 3, 1),
         {{{15, 5}, {14, 6}, {14, 11}, {6, 11}, {6, 6}, {5, 5}},
          {{6, 6}, {14, 6}},
          {{14, 11}, {10, tipUp}, {6, 11}}},
         {10, 5}, {10, tipUp}},
    });
}

TEST_F(SectionTest, PlainBlindItems) {
    // With no drill point, the axis ends on the flat bottom at y = 14 or 11. The unchamfered chain
    // for P1 starts at x = 14, the opposite side from the drilled figure.
    RunFigureCases({
        {"entry at P1 runs from the left wall", DrawPlainSection, Blind(8, 6, 0),
         {{{14, 20}, {14, 14}, {6, 14}, {6, 20}}}, {10, 20}, {10, 14}},
        {"entry at P2", DrawPlainSection, Blind(8, 6, 1),
         {{{6, 5}, {6, 11}, {14, 11}, {14, 5}}}, {10, 5}, {10, 11}},
        {"chamfered entry at P1", DrawPlainSection, Blind(8, 6, 0, 1, 3),
         {{{15, 20}, {14, 19}, {14, 14}, {6, 14}, {6, 19}, {5, 20}}, {{14, 19}, {6, 19}}},
         {10, 20}, {10, 14}},
        {"chamfered entry at P2", DrawPlainSection, Blind(8, 6, 1, 3, 1),
         {{{15, 5}, {14, 6}, {14, 11}, {6, 11}, {6, 6}, {5, 5}}, {{6, 6}, {14, 6}}},
         {10, 5}, {10, 11}},
    });
}

TEST_F(SectionTest, ThroughItemsAreTheSameForDrilledAndPlainTypes) {
    for (FigureFn draw : {DrawDrillSection, DrawPlainSection}) {
        SCOPED_TRACE(draw == DrawDrillSection ? "drilled" : "plain");
        // The walls are two separate segments here, each running from P1's face to P2's, followed
        // by the chamfer edges. With a chamfer of 2 at P2 the wall leaves x = 14 at y = 5 + 2 = 7
        // and reaches the face at x = 14 + 2 = 16.
        RunFigureCases({
            {"no chamfer: two walls from P1's face to P2's", draw, Through(8),
             {{{14, 20}, {14, 5}}, {{6, 20}, {6, 5}}}, {10, 20}, {10, 5}},
            {"chamfer at P1", draw, Through(8, 1, 0),
             {{{15, 20}, {14, 19}, {14, 5}}, {{5, 20}, {6, 19}, {6, 5}}, {{6, 19}, {14, 19}}},
             {10, 20}, {10, 5}},
            {"chamfer at P2", draw, Through(8, 0, 1),
             {{{14, 20}, {14, 6}, {15, 5}}, {{6, 20}, {6, 6}, {5, 5}}, {{6, 6}, {14, 6}}},
             {10, 20}, {10, 5}},
            {"both chamfers: the edge at P2 first", draw, Through(8, 1, 2),
             {{{15, 20}, {14, 19}, {14, 7}, {16, 5}},
              {{5, 20}, {6, 19}, {6, 7}, {4, 5}},
              {{6, 7}, {14, 7}},
              {{6, 19}, {14, 19}}},
             {10, 20}, {10, 5}},
        });
    }
}

TEST_F(SectionTest, DegenerateItemsAreDrawnAsComputed) {
    HoleItem samePoints = Blind(8, 6, 0);
    samePoints.P2 = samePoints.P1;    // direction 0: the axis runs along +x
    // Nothing is dropped for being zero: a zero diameter puts both walls on x = 10 with a
    // zero-length chamfer edge, and a zero depth keeps its zero-length walls. With P1 equal to P2,
    // depth 6 along +x ends at x = 16 and the radius of 4 gives y = 24 and 16.
    RunFigureCases({
        {"zero diameter keeps the chamfers on their own sides", DrawDrillSection,
         Through(0, 1, 0),
         {{{11, 20}, {10, 19}, {10, 5}}, {{9, 20}, {10, 19}, {10, 5}}, {{10, 19}, {10, 19}}},
         {10, 20}, {10, 5}},
        {"zero depth", DrawPlainSection, Blind(8, 0, 0),
         {{{14, 20}, {14, 20}, {6, 20}, {6, 20}}}, {10, 20}, {10, 20}},
        {"P1 equal to P2", DrawPlainSection, samePoints,
         {{{10, 24}, {16, 24}, {16, 16}, {10, 16}}}, {10, 20}, {16, 20}},
    });
}

// The far face's points come from P2, so they lie exactly on that face even when the axis is
// not axis-parallel.
TEST_F(SectionTest, ThroughWallsEndExactlyOnTheFarFace) {
    HoleItem item = Through(8, 0, 1);
    // An oblique axis makes rounding visible: points reached by stepping the full length from P1
    // could differ from P2's in the last bits.
    item.P1 = {0.3, 0.7};
    item.P2 = {17.9, -11.1};
    SegmentIdList created;
    DrawDrillSection(item, created);
    const std::vector<DrawnSegment> drawn = ReadCreated(created);
    ASSERT_EQ(drawn.size(), 3u);
    const double theta = DirectionAngle(item.P1, item.P2);
    // Left wall point on P2's face: a quarter turn left of the axis, one radius of 4 away.
    const Point face = StepAlong(item.P2, theta + kPi * 0.5, 4);
    // Exact equality holds only if the figure takes the same steps in the same order, radius 4
    // first and then chamfer 1. A single step of 5 may round differently.
    EXPECT_EQ(drawn[0].points.back().x, StepAlong(face, theta + kPi * 0.5, 1).x);
    EXPECT_EQ(drawn[0].points.back().y, StepAlong(face, theta + kPi * 0.5, 1).y);
    // The point before the chamfer lies 1 back from the far face. The direction is taken from P2
    // to P1 afresh, because theta plus pi need not give the same bits.
    EXPECT_EQ(drawn[0].points[1].x, StepAlong(face, DirectionAngle(item.P2, item.P1), 1).x);
    EXPECT_EQ(drawn[0].points[1].y, StepAlong(face, DirectionAngle(item.P2, item.P1), 1).y);
    EXPECT_EQ(item.axisEnd.x, item.P2.x);
    EXPECT_EQ(item.axisEnd.y, item.P2.y);
}

// ---- tapped items ----

struct TapLengths {
    // R is the nominal radius, r the core radius, e the run-out length, dd the bore depth from the
    // entry face to its shoulder, and hr the height of the drill point beyond it.
    double R, r, e, dd, hr;
};
// Mirrors the blind tap arithmetic for D = 8 and pitch 1.25: r = 4 - 0.625 = 3.375 and e = 0.625 /
// tan 30 = 1.0825. The bore goes half a diameter past the run-out, so dd = 1.0825 + 6 + 4 =
// 11.0825.
TapLengths M8(double depth) {
    const double D = 8, p = 1.25;
    const double e = p / (kTan30 * 2);
    return {D * 0.5, D * 0.5 - p * 0.5, e, (e + depth) + D * 0.5, kTan31 * ((D - p) * 0.5)};
}

TEST_F(SectionTest, M8BlindTapMatchesTheWorkedNumbers) {
    const TapLengths m = M8(6);
    // The helper is first checked against literal numbers, since the other blind tap tests take
    // their expectations from it.
    EXPECT_NEAR(m.r, 3.375, 1e-12);
    EXPECT_NEAR(6 + m.e, 7.0825, 1e-4);
    EXPECT_NEAR(m.dd, 11.0825, 1e-4);
    EXPECT_NEAR(m.dd + m.hr, 13.1104, 1e-4);

    // For this item the run-out ends at y = 12.9175, the bore shoulder is at 8.9175 and the tip at
    // about 6.8896.
    const double yRun = 20 - (6 + m.e), yBore = 20 - m.dd, yTip = 20 - (m.dd + m.hr);
    // Left is meant as seen along the axis. With the axis pointing down that is +x, so xL = 13.375
    // and xR = 6.625.
    const double xL = 10 + m.r, xR = 10 - m.r;
    HoleItem item = Blind(8, 6, 0);
    item.type = 401;
    SegmentIdList created;
    ASSERT_TRUE(DrawTapSection(item, created));
    EXPECT_EQ(item.pitch, 1.25);
    // Two thread lines with their run-outs, the thread end at full depth, the bore, then the drill
    // point. The thread lines move in by 0.625 over 1.0825, which is the 30 degree slope.
    ExpectChains(ReadCreated(created), {
        {{14, 20}, {14, 14}, {xL, yRun}},
        {{6, 20}, {6, 14}, {xR, yRun}},
        {{14, 14}, {6, 14}},
        {{xL, 20}, {xL, yBore}, {xR, yBore}, {xR, 20}},
        {{xL, yBore}, {10, yTip}, {xR, yBore}},
    });
    ExpectPoint(item.axisStart, {10, 20});
    ExpectPoint(item.axisEnd, {10, yTip});
    // The looser tolerance matches a literal that is rounded to four decimals.
    ExpectPoint(item.axisEnd, {10, 20 - 13.1104}, 1e-4);
}

// The trimming cuts only what a figure recorded as its drill point: the blind drilled and tapped
// figures' tips, and nothing of a flat-bottomed or a through figure.
TEST_F(SectionTest, EachFigureRecordsItsDrillPoint) {
    // Unlike Through(), this keeps depth 6, so the row shows that the through flag alone
    // suppresses the drill point.
    HoleItem through = Blind(8, 6, 0);
    through.through = 1;
    struct Row {
        const char* name;
        FigureFn draw;
        int type;
        HoleItem item;
        bool tip;
    };
    const Row rows[] = {
        {"drilled blind", DrawDrillSection, 101, Blind(8, 6, 0), true},
        {"drilled blind, chamfered", DrawDrillSection, 101, Blind(8, 6, 0, 1, 3), true},
        {"tapped blind", DrawTapSection, 401, Blind(8, 6, 1), true},
        {"tapped blind, chamfered", DrawTapSection, 401, Blind(8, 6, 0, 1, 0), true},
        {"flat-bottomed blind", DrawPlainSection, 301, Blind(8, 6, 0), false},
        {"drilled through", DrawDrillSection, 101, through, false},
        {"tapped through", DrawTapSection, 401, through, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        HoleItem item = row.item;
        item.type = row.type;
        SegmentIdList created;
        ASSERT_TRUE(row.draw(item, created));
        // The drill point is the last segment a blind figure draws, so its id must be the last one
        // recorded.
        const SegmentIdList::value_type last = created.back();
        // Compares the whole list, so a second entry, or any entry for a figure without a tip,
        // fails too.
        EXPECT_EQ(created.drillPoints, row.tip ? std::vector<std::uint32_t>{last} : std::vector<std::uint32_t>{});
    }
}

TEST_F(SectionTest, BlindTapWithChamferAddsTheEdgeAfterTheThreadEnd) {
    const TapLengths m = M8(6);
    const double yRun = 20 - (6 + m.e), yBore = 20 - m.dd, yTip = 20 - (m.dd + m.hr);
    const double xL = 10 + m.r, xR = 10 - m.r;
    // Entry at P1 uses the chamfer of 0.5 and ignores the 2 at the far face: the mouth is at x =
    // 14.5 and the wall starts at y = 19.5. The bore lines still start on the face at y = 20.
    HoleItem item = Blind(8, 6, 0, 0.5, 2);
    SegmentIdList created;
    ASSERT_TRUE(DrawTapSection(item, created));
    ExpectChains(ReadCreated(created), {
        {{14.5, 20}, {14, 19.5}, {14, 14}, {xL, yRun}},
        {{5.5, 20}, {6, 19.5}, {6, 14}, {xR, yRun}},
        {{14, 14}, {6, 14}},
        {{14, 19.5}, {6, 19.5}},
        {{xL, 20}, {xL, yBore}, {xR, yBore}, {xR, 20}},
        {{xL, yBore}, {10, yTip}, {xR, yBore}},
    });
}

TEST_F(SectionTest, BlindTapEnteringAtP2GivesTheSameFigureFromTheOtherFace) {
    const TapLengths m = M8(6);
    // Same lengths as from P1, but added to y = 5 because the axis now points up.
    const double yRun = 5 + (6 + m.e), yBore = 5 + m.dd, yTip = 5 + (m.dd + m.hr);
    // Seen from P2 looking up, the left side is -x.
    const double xL = 10 - m.r, xR = 10 + m.r;
    // The chamfers are swapped against the P1 case, so 0.5 again belongs to the entry face and 2
    // must have no effect.
    HoleItem item = Blind(8, 6, 1, 2, 0.5);
    SegmentIdList created;
    ASSERT_TRUE(DrawTapSection(item, created));
    ExpectChains(ReadCreated(created), {
        {{5.5, 5}, {6, 5.5}, {6, 11}, {xL, yRun}},
        {{14.5, 5}, {14, 5.5}, {14, 11}, {xR, yRun}},
        {{6, 11}, {14, 11}},
        {{6, 5.5}, {14, 5.5}},
        {{xL, 5}, {xL, yBore}, {xR, yBore}, {xR, 5}},
        {{xL, yBore}, {10, yTip}, {xR, yBore}},
    });
    ExpectPoint(item.axisStart, {10, 5});
    ExpectPoint(item.axisEnd, {10, yTip});
}

TEST_F(SectionTest, ThroughTapItems) {
    const double xL = 10 + 3.375, xR = 10 - 3.375;
    struct Row {
        const char* name;
        double c1, c2;
        std::vector<Chain> chains;
    };
    // Thread walls come first, then the chamfer edges with P2's before P1's, then the two core
    // lines. The core lines run straight from face to face and ignore the chamfers.
    const Row rows[] = {
        {"no chamfer: tap lines first", 0, 0,
         {{{14, 20}, {14, 5}}, {{6, 20}, {6, 5}}, {{xL, 20}, {xL, 5}}, {{xR, 20}, {xR, 5}}}},
        {"chamfer at P1", 1, 0,
         {{{15, 20}, {14, 19}, {14, 5}}, {{5, 20}, {6, 19}, {6, 5}}, {{6, 19}, {14, 19}},
          {{xL, 20}, {xL, 5}}, {{xR, 20}, {xR, 5}}}},
        {"chamfer at P2", 0, 1,
         {{{14, 20}, {14, 6}, {15, 5}}, {{6, 20}, {6, 6}, {5, 5}}, {{6, 6}, {14, 6}},
          {{xL, 20}, {xL, 5}}, {{xR, 20}, {xR, 5}}}},
        {"both chamfers", 1, 2,
         {{{15, 20}, {14, 19}, {14, 7}, {16, 5}}, {{5, 20}, {6, 19}, {6, 7}, {4, 5}},
          {{6, 7}, {14, 7}}, {{6, 19}, {14, 19}}, {{xL, 20}, {xL, 5}}, {{xR, 20}, {xR, 5}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        HoleItem item = Through(8, row.c1, row.c2);
        SegmentIdList created;
        ASSERT_TRUE(DrawTapSection(item, created));
        ExpectChains(ReadCreated(created), row.chains);
        EXPECT_EQ(item.pitch, 1.25);
        ExpectPoint(item.axisStart, {10, 20});
        ExpectPoint(item.axisEnd, {10, 5});
    }
}

TEST_F(SectionTest, TapLookupIsExactAndTheFirstEqualRowWins) {
    struct Row {
        const char* name;
        double diameter;
        bool found;
        double pitch;
        const char* message;
    };
    // The message prints the diameter rounded to a whole number, so 8.0000001 is reported as M8
    // although an M8 row exists, and 8.6 is reported as M9.
    const Row rows[] = {
        {"exact row", 10, true, 1.5, ""},
        {"just above M8 finds nothing, printed as M8", 8.0000001, false, 0,
         "Morvel.xls파일에서 M8 Tap의 마스터 정보를 찾을 수 없습니다."},
        {"no decimals, rounded", 8.6, false, 0,
         "Morvel.xls파일에서 M9 Tap의 마스터 정보를 찾을 수 없습니다."},
        {"a row past the count is not read", 12, false, 0,
         "Morvel.xls파일에서 M12 Tap의 마스터 정보를 찾을 수 없습니다."},
    };
    TapMaster[4] = {12, 1.75};   // beyond TapRowCount
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        // Each row expects its own messages alone, so those of the row before must go first.
        events.clear();
        HoleItem item = Blind(row.diameter, 6, 0);
        // Marker values that no figure here would compute. They must survive a failed lookup,
        // which shows that the item's axis is written only after the row is found.
        item.axisStart = {-1, -2};
        item.axisEnd = {-3, -4};
        SegmentIdList created;
        EXPECT_EQ(DrawTapSection(item, created), row.found);
        EXPECT_EQ(item.pitch, row.pitch);
        if (row.found) {
            EXPECT_TRUE(MessageBoxes().empty());
            EXPECT_EQ(created.size(), 5u);
        } else {
            EXPECT_EQ(MessageBoxes(), std::vector<std::string>{row.message});
            EXPECT_TRUE(created.empty());
            EXPECT_EQ(DrawingSegmentCount(), 0u);
            ExpectPoint(item.axisStart, {-1, -2}, 0);
            ExpectPoint(item.axisEnd, {-3, -4}, 0);
        }
    }
}

TEST_F(SectionTest, TapLookupTakesTheFirstOfTwoEqualRows) {
    TapMaster[1] = {8, 1.25};
    // Had this second row been used, the core radius would be 4 - 0.5 = 3.5 and the core line
    // would sit at x = 13.5, not 13.375.
    TapMaster[2] = {8, 1.0};
    HoleItem item = Through(8);
    SegmentIdList created;
    ASSERT_TRUE(DrawTapSection(item, created));
    EXPECT_EQ(item.pitch, 1.25);
    EXPECT_EQ(FindTapRow(8), 1);
    const std::vector<DrawnSegment> drawn = ReadCreated(created);
    // Without chamfers there are two thread walls and two core lines, so index 2 is the first core
    // line.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_NEAR(drawn[2].points[0].x, 10 + 3.375, kTol) << "core radius from the first row's pitch";
}

TEST_F(SectionTest, EmptyOrOverfullTapMaster) {
    struct Row { const char* name; int rowCount; double diameter; bool found; };
    // A negative count acts as an empty table, and a count above kTapCapacity is limited to the
    // table. Diameter 7 matches no row and therefore forces the scan to its end.
    const Row rows[] = {
        {"no rows", 0, 8, false},
        {"negative count", -5, 8, false},
        {"count beyond the capacity: found inside the table", kTapCapacity + 1000, 8, true},
        {"count beyond the capacity: the scan stops at the table's end", kTapCapacity + 1000, 7,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        TapRowCount = row.rowCount;
        HoleItem item = Blind(row.diameter, 6, 0);
        SegmentIdList created;
        EXPECT_EQ(DrawTapSection(item, created), row.found);
        EXPECT_EQ(MessageBoxes().size(), row.found ? 0u : 1u);
    }
}

// ---- switches and attributes ----

TEST_F(SectionTest, WithSectionDrawOffNothingIsDrawnButTheItemIsWritten) {
    SectionSettings.IsSectionDraw = false;
    struct Row { const char* name; FigureFn draw; HoleItem item; Point axisEnd; double pitch; };
    const TapLengths m = M8(6);
    // A chamfer does not move the axis, and the axis ends and the pitch are the same as with
    // drawing on. The centre line needs those ends even when the section lines are switched off.
    const Row rows[] = {
        {"drilled blind", DrawDrillSection, Blind(8, 6, 0, 1), {10, 14 - 4 * kTan31}, 0},
        {"drilled through", DrawDrillSection, Through(8, 1, 1), {10, 5}, 0},
        {"plain blind", DrawPlainSection, Blind(8, 6, 0, 1), {10, 14}, 0},
        {"tapped blind", DrawTapSection, Blind(8, 6, 0, 1), {10, 20 - (m.dd + m.hr)}, 1.25},
        {"tapped through", DrawTapSection, Through(8, 1, 1), {10, 5}, 1.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HoleItem item = row.item;
        SegmentIdList created;
        EXPECT_TRUE(row.draw(item, created));
        EXPECT_TRUE(created.empty());
        EXPECT_EQ(DrawingSegmentCount(), 0u);
        ExpectPoint(item.axisStart, {10, 20});
        ExpectPoint(item.axisEnd, row.axisEnd);
        EXPECT_EQ(item.pitch, row.pitch);
    }
}

TEST_F(SectionTest, SectionLinesTakeTheSettingsOrTheItemsOwnTriple) {
    struct Row { const char* name; bool native; FigureFn draw; HoleItem item; QevAttr expected; };
    const Row rows[] = {
        {"drilled, settings", false, DrawDrillSection, Blind(8, 6, 0, 1), {3, 2, 0}},
        {"drilled, native incl. the third value", true, DrawDrillSection, Blind(8, 6, 0, 1),
         {21, 22, 23}},
        {"drilled through, native", true, DrawDrillSection, Through(8, 1, 1), {21, 22, 23}},
        {"plain, settings", false, DrawPlainSection, Through(8, 1, 1), {3, 2, 0}},
        {"plain, native", true, DrawPlainSection, Blind(8, 6, 1, 0, 1), {21, 22, 23}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for every row, because the settings object is shared and would otherwise keep the
        // previous row's choice.
        SectionSettings.IsNativeColorType = row.native;
        HoleItem item = row.item;
        SegmentIdList created;
        row.draw(item, created);
        const std::vector<DrawnSegment> drawn = ReadCreated(created);
        // An empty list would let the loop below pass without comparing a single attribute.
        ASSERT_FALSE(drawn.empty());
        for (const DrawnSegment& segment : drawn) {
            // One triple per line: a chain of six points must carry five.
            ASSERT_EQ(segment.attrs.size(), segment.points.size() - 1);
            for (const QevAttr& a : segment.attrs) EXPECT_TRUE(SameAttr(a, row.expected));
        }
    }
}

TEST_F(SectionTest, TapAndLowerTapLinesTakeTheirOwnTriples) {
    struct Row {
        const char* name;
        bool native;
        HoleItem item;
        size_t tapSegments;     // the first ones; all later segments are lower-tap lines
        size_t segments;
    };
    // Both shapes have six segments: blind adds thread end, chamfer edge, bore and drill point to
    // its two walls, and through adds two chamfer edges and two core lines.
    const Row rows[] = {
        {"blind with chamfer, settings", false, Blind(8, 6, 0, 1), 2, 6},
        {"blind with chamfer, native", true, Blind(8, 6, 0, 1), 2, 6},
        {"through with chamfers, settings", false, Through(8, 1, 1), 2, 6},
        {"through with chamfers, native", true, Through(8, 1, 1), 2, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SectionSettings.IsNativeColorType = row.native;
        // Thread walls use native1 and the remaining lines native2. With the settings in force,
        // the third value is 0 for both.
        const QevAttr tap = row.native ? QevAttr{21, 22, 23} : QevAttr{5, 1, 0};
        const QevAttr lower = row.native ? QevAttr{31, 32, 33} : QevAttr{6, 4, 0};
        HoleItem item = row.item;
        SegmentIdList created;
        ASSERT_TRUE(DrawTapSection(item, created));
        const std::vector<DrawnSegment> drawn = ReadCreated(created);
        ASSERT_EQ(drawn.size(), row.segments);
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            const QevAttr& expected = i < row.tapSegments ? tap : lower;
            for (const QevAttr& a : drawn[i].attrs) EXPECT_TRUE(SameAttr(a, expected));
        }
    }
}

// ---- the same item in the four axis directions ----

Point Rotate(const Point& p, int quarterTurns) {
    Point q = p;
    // A quarter turn counterclockwise about the origin, for example (10, 20) to (-20, 10).
    // Swapping and negating is exact, so the expected points gain no rounding error.
    for (int i = 0; i < quarterTurns; ++i) q = Point{-q.y, q.x};
    return q;
}

// Only the two face points turn. Diameter, depth and chamfers are lengths and stay as they are.
HoleItem RotateItem(HoleItem item, int quarterTurns) {
    item.P1 = Rotate(item.P1, quarterTurns);
    item.P2 = Rotate(item.P2, quarterTurns);
    return item;
}

TEST_F(SectionTest, FourAxisDirectionsGiveTheSameFigureRotated) {
    struct Row { const char* name; FigureFn draw; HoleItem item; };
    const Row rows[] = {
        {"drilled blind at P1", DrawDrillSection, Blind(8, 6, 0, 1, 2)},
        {"drilled blind at P2", DrawDrillSection, Blind(8, 6, 1, 2, 1)},
        {"drilled through", DrawDrillSection, Through(8, 1, 2)},
        {"plain blind at P1", DrawPlainSection, Blind(9, 4, 0)},
        {"plain blind at P2", DrawPlainSection, Blind(9, 4, 1, 0, 1.5)},
        {"tapped blind at P1", DrawTapSection, Blind(10, 7, 0, 0.5)},
        {"tapped blind at P2", DrawTapSection, Blind(6, 5, 1)},
        {"tapped through", DrawTapSection, Through(8, 0.5, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        // This copy receives the axis points of the unrotated figure, which are turned and
        // compared further down.
        HoleItem base = row.item;
        SegmentIdList baseCreated;
        ASSERT_TRUE(row.draw(base, baseCreated));
        const std::vector<DrawnSegment> baseDrawn = ReadCreated(baseCreated);
        for (int turns = 1; turns <= 3; ++turns) {
            SCOPED_TRACE("quarter turns " + std::to_string(turns));
            // The host is not reset between turns. That does no harm, because each figure is read
            // back through its own id list.
            HoleItem item = RotateItem(row.item, turns);
            SegmentIdList created;
            ASSERT_TRUE(row.draw(item, created));
            std::vector<Chain> expected;
            // The expectation is the unrotated drawing itself, so this test checks that directions
            // agree with each other, while the worked figures above check the shape.
            for (const DrawnSegment& segment : baseDrawn) {
                Chain chain;
                for (const Point& p : segment.points) chain.push_back(Rotate(p, turns));
                expected.push_back(chain);
            }
            ExpectChains(ReadCreated(created), expected);
            ExpectPoint(item.axisStart, Rotate(base.axisStart, turns));
            ExpectPoint(item.axisEnd, Rotate(base.axisEnd, turns));
        }
    }
}

// ---- centre line ----

HoleItem Axis(Point start, Point end) {
    HoleItem item = Blind(8, 0, 0);
    item.axisStart = start;
    item.axisEnd = end;
    item.native1 = {40, 41, 42};
    return item;
}

// The lists count from 1: the first item goes into items[1], and count is the index of the last
// one.
void Add(HoleItemList& list, const HoleItem& item) { list.items[++list.count] = item; }

TEST_F(SectionTest, CentreLineCoversTheChosenItemsWithTheOverrun) {
    struct Row {
        const char* name;
        HoleLayer plate;
        double overrun;
        bool drawn;
        Point from, to;
    };
    std::vector<Row> rows;
    {
        // The through item wins over the shorter one beside it. Its axis points are not set, so
        // the line must come from P1 and P2: 20 + 2 = 22 and 5 - 2 = 3.
        Row row{"through item: P1 to P2", {}, 2.0, true, {10, 22}, {10, 3}};
        Add(row.plate.thru, Through(8));
        Add(row.plate.up, Axis({10, 20}, {10, 10}));
        rows.push_back(row);
    }
    {
        // Neither item spans the plate, as they end at y = 14 and y = 8, yet together they give
        // one line from face to face.
        Row row{"HoleUp and HoleDown: the full plate", {}, 2.0, true, {10, 22}, {10, 3}};
        Add(row.plate.up, Axis({10, 20}, {10, 14}));
        Add(row.plate.down, Axis({10, 5}, {10, 8}));
        rows.push_back(row);
    }
    {
        // The lengths are 2, 4 and 6 with the longest last, so picking the first item would fail.
        // The end is 14 - 2 = 12.
        Row row{"three HoleUp items: the longest axis", {}, 2.0, true, {10, 22}, {10, 12}};
        Add(row.plate.up, Axis({10, 20}, {10, 18}));
        Add(row.plate.up, Axis({10, 20}, {10, 16}));
        Add(row.plate.up, Axis({10, 20}, {10, 14}));
        rows.push_back(row);
    }
    {
        // Both axes are 4 long and differ only in x, so a later item must be strictly longer to
        // replace the one chosen.
        Row row{"equal axis lengths: the first item", {}, 2.0, true, {11, 22}, {11, 14}};
        Add(row.plate.up, Axis({11, 20}, {11, 16}));
        Add(row.plate.up, Axis({12, 20}, {12, 16}));
        rows.push_back(row);
    }
    {
        // The line follows the item's own direction, upwards from the lower face: from 5 - 2 = 3
        // to 9 + 2 = 11.
        Row row{"HoleDown items only", {}, 2.0, true, {10, 3}, {10, 11}};
        Add(row.plate.down, Axis({10, 5}, {10, 8}));
        Add(row.plate.down, Axis({10, 5}, {10, 9}));
        rows.push_back(row);
    }
    {
        Row row{"overrun 0: exactly S to E", {}, 0.0, true, {10, 20}, {10, 5}};
        Add(row.plate.thru, Through(8));
        rows.push_back(row);
    }
    {
        // The overrun is applied with its sign: 20 - 1.5 = 18.5 and 5 + 1.5 = 6.5.
        Row row{"negative overrun shortens both ends", {}, -1.5, true, {10, 18.5}, {10, 6.5}};
        Add(row.plate.thru, Through(8));
        rows.push_back(row);
    }
    {
        // Shows that the overrun follows the axis: x goes from 0 to -2 and from 30 to 32, while y
        // stays 4.
        Row row{"horizontal axis", {}, 2.0, true, {-2, 4}, {32, 4}};
        HoleItem item = Through(8);
        item.P1 = {0, 4};
        item.P2 = {30, 4};
        Add(row.plate.thru, item);
        rows.push_back(row);
    }
    rows.push_back(Row{"no items: nothing", {}, 2.0, false, {0, 0}, {0, 0}});

    SectionSettings.IsNativeColorType = true;   // never applies to the centre line
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qev::ResetHost();
        SectionSettings.mCLineThruLen = row.overrun;
        DrawCentreLine(row.plate);
        // DrawCentreLine is given no id list, so the segment is looked up in the host drawing.
        // That is why each row needs the reset above.
        const qev::Drawing drawing = qev::SnapshotDrawing();
        if (!row.drawn) {
            EXPECT_TRUE(drawing.segments.empty());
            continue;
        }
        ASSERT_EQ(drawing.segments.size(), 1u);
        const DrawnSegment line = ReadSegment(drawing.segments[0].id);
        ExpectChains({line}, {{row.from, row.to}});
        ASSERT_EQ(line.attrs.size(), 1u);
        // Colour 7 and line type 9 come from SetUp and the third value is 0. Neither the item's
        // native triple nor the section line settings may appear here.
        EXPECT_TRUE(SameAttr(line.attrs[0], QevAttr{7, 9, 0}));
    }
}

}  // namespace
}  // namespace morvel
