// The side-view table: boxes of the picked outlines, the orientation and the plate order.
#include "workflow_fixture.h"

namespace morvel::test {
namespace {

// Corners are given as lower left, then upper right, in the order of the fields of Box.
Box MakeBox(double x0, double y0, double x1, double y1) {
    return Box{x0, y0, x1, y1};
}

// Compares side by side, so a failure names the side that is off, with a tolerance of 1e-6 for
// values that went through arcs or the host.
void ExpectBox(const Box& got, const Box& want) {
    EXPECT_NEAR(got.minX, want.minX, 1e-6);
    EXPECT_NEAR(got.minY, want.minY, 1e-6);
    EXPECT_NEAR(got.maxX, want.maxX, 1e-6);
    EXPECT_NEAR(got.maxY, want.maxY, 1e-6);
}

// Leaves the figure reference at its default; the sort tests tell rows apart by their layer
// number.
SideViewPlate Row(int layer, double x0, double y0, double x1, double y1) {
    SideViewPlate p;
    p.layer = layer;
    p.box = Box{x0, y0, x1, y1};
    return p;
}

TEST(OrientAndSort, FirstTestThatHoldsWinsWithStrictComparisons) {
    // Hole 1 at (50, 50).
    struct Case { const char* name; Box box; int expected; };
    // The tests run in the order right, below, left, and what passes none of them is above. For a
    // box from x 50 to 90 and y -40 to 40, 50 > 50 fails, so it is not right; 40 < 50 holds, so it
    // is below. A box around the hole, 0 to 100 by 0 to 90, fails the three and ends as above.
    const Case cases[] = {
        {"wholly right", MakeBox(60, 0, 90, 100), Right},
        {"wholly below", MakeBox(0, -40, 100, 40), Below},
        {"wholly left", MakeBox(-50, 0, 40, 100), Left},
        {"straddling x, wholly above", MakeBox(0, 60, 100, 90), Above},
        {"straddling x, above and below", MakeBox(0, 0, 100, 90), Above},
        {"right and below: right is tested first", MakeBox(60, -40, 90, 40), Right},
        {"below and left: below is tested before left", MakeBox(-50, -40, 40, 40), Below},
        {"touching x at its left edge is not right", MakeBox(50, -40, 90, 40), Below},
        {"touching y at its top is not below", MakeBox(-50, 0, 40, 50), Left},
        {"touching x at its right edge is not left", MakeBox(0, 60, 50, 90), Above},
        {"empty box (no plate)", Box{}, Above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These tests have no fixture that resets the globals, so each case sets the hole row and
        // the plate count itself. A count of 0 leaves nothing to sort.
        HoleTable[1] = HoleEntry{1, 50, 50};
        SideViewCount = 0;
        OrientAndSort(c.box);
        EXPECT_EQ(CurrentViewOrientation, c.expected);
    }
}

TEST(OrientAndSort, SortsFromThePlanViewOutwardsByTheOrientationsKey) {
    struct Case { const char* name; Box box; std::vector<SideViewPlate> rows; std::vector<int> order; };
    // The box chooses the orientation and with it the sort key; the layer numbers merely name the
    // rows. For right, the minX values 120, 60, 90 give the order 2, 3, 1. For left, the maxX
    // values -150, -100, -10 give 3, 2, 1.
    const Case cases[] = {
        {"right: minX ascending", MakeBox(60, 0, 200, 100),
         {Row(1, 120, 0, 130, 100), Row(2, 60, 0, 90, 100), Row(3, 90, 0, 120, 100)}, {2, 3, 1}},
        {"below: maxY descending", MakeBox(0, -100, 100, -10),
         {Row(1, 0, -100, 100, -60), Row(2, 0, -30, 100, -10), Row(3, 0, -60, 100, -30)}, {2, 3, 1}},
        {"left: maxX descending", MakeBox(-200, 0, -10, 100),
         {Row(1, -200, 0, -150, 100), Row(2, -150, 0, -100, 100), Row(3, -50, 0, -10, 100)}, {3, 2, 1}},
        {"above: minY ascending", MakeBox(0, 60, 100, 200),
         {Row(1, 0, 150, 100, 200), Row(2, 0, 60, 100, 100), Row(3, 0, 100, 100, 150)}, {2, 3, 1}},
        // Equal keys are never swapped with each other.
        {"above: equal keys keep their pick order", MakeBox(0, 60, 100, 200),
         {Row(1, 0, 60, 40, 100), Row(2, 60, 60, 100, 100), Row(3, 0, 100, 100, 150)}, {1, 2, 3}},
        // The exchange sort is not stable: a later swap carries row 3 past the equal row 2.
        {"above: a swap carries a row past an equal one", MakeBox(0, 50, 100, 200),
         {Row(1, 0, 100, 100, 150), Row(2, 0, 60, 40, 100), Row(3, 60, 60, 100, 100), Row(4, 0, 50, 100, 60)},
         {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoleTable[1] = HoleEntry{1, 50, 50};
        SideViewCount = static_cast<int>(c.rows.size());
        // The table counts from 1, the case's vector from 0.
        for (int i = 0; i < SideViewCount; ++i) SideViewTable[i + 1] = c.rows[static_cast<std::size_t>(i)];
        // In the last case the keys are 100, 60, 60, 50. Row 1 swaps with row 2, then row 2 with
        // row 4, which puts row 2 behind row 3. Moving row 1 to the end gives 4, 3, 2, 1. Code
        // that relies on the pick order of plates with equal keys would break here.
        OrientAndSort(c.box);
        std::vector<int> order;
        for (int i = 1; i <= SideViewCount; ++i) order.push_back(SideViewTable[i].layer);
        EXPECT_EQ(order, c.order);
    }
}

using GrowBoxTest = WorkflowTest;

TEST_F(GrowBoxTest, GrowsByEachKindOfFigure) {
    DrawingBuilder b;
    using Options = DrawingBuilder::SegmentOptions;
    struct Case { const char* name; int segment; Box expected; };
    // Arc angles are in degrees, and the expected sides use atan(1), an eighth of a turn. An arc
    // from 30 to 60 degrees is bounded by its end points, x and y from 5 to about 8.66. One from
    // -45 to 45 crosses 0 degrees, so maxX is the full radius of 10. Where the walk stops early,
    // later figures do not count: the circle of radius 3 at (10, 10) ends at 13 without attribute
    // 0 and grows to the point at 50 with it.
    std::vector<Case> cases = {
        {"outline of lines", b.Plate(1, -5, 2, 30, 12), MakeBox(-5, 2, 30, 12)},
        {"attribute 5 stops after the first line", b.Segment(1, {LineFig(0, 0, 10, 0), LineFig(10, 0, 10, 20)},
                                                             Options{true, 0, {5}, false}),
         MakeBox(0, 0, 10, 0)},
        {"circle without attribute 0 stops the walk", b.Segment(1, {CircleFig(10, 10, 3), PointFig(50, 50)}),
         MakeBox(7, 7, 13, 13)},
        {"circle with attribute 0 goes on", b.Segment(1, {CircleFig(10, 10, 3), PointFig(50, 50)},
                                                      Options{true, 0, {0}, false}),
         MakeBox(7, 7, 50, 50)},
        {"arc reaching no axis extreme", b.Segment(1, {ArcFig(0, 0, 10, 30, 60)}),
         MakeBox(10 * std::cos(std::atan(1.0) * 4 / 3), 10 * std::sin(std::atan(1.0) * 4 / 6),
                 10 * std::cos(std::atan(1.0) * 4 / 6), 10 * std::sin(std::atan(1.0) * 4 / 3))},
        {"arc across +x reaches maxX", b.Segment(1, {ArcFig(0, 0, 10, -45, 45)}),
         MakeBox(10 * std::cos(std::atan(1.0)), -10 * std::sin(std::atan(1.0)), 10, 10 * std::sin(std::atan(1.0)))},
        {"arc over the top reaches maxY", b.Segment(1, {ArcFig(0, 0, 10, 45, 135)}),
         MakeBox(-10 * std::cos(std::atan(1.0)), 10 * std::sin(std::atan(1.0)), 10 * std::cos(std::atan(1.0)), 10)},
        {"half arc reaches left, bottom and right", b.Segment(1, {ArcFig(0, 0, 10, 180, 360)}),
         MakeBox(-10, -10, 10, 0)},
        {"point", b.Segment(1, {PointFig(3, -4)}), MakeBox(3, -4, 3, -4)},
        {"segment of another type is left out", b.Segment(1, {PointFig(3, -4)}, Options{true, 4, {}, false}),
         Box{}},
    };
    b.Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for each case, since GrowBox widens the box it is given and would carry the
        // sides of the previous case along.
        Box box;
        GrowBox(FigureRef{1, c.segment}, box);
        ExpectBox(box, c.expected);
    }
}

using SideViewTableTest = WorkflowTest;

// Holes at (50, 100) and plates below: drives the side-view pick.
struct PlatesBelow {
    DrawingBuilder b;
    int holeSegment = -1;
    std::vector<int> plates;
    // Stacks the plates without gaps from y 0 downwards, each 10 high: plate 0 spans -10 to 0,
    // plate 2 spans -30 to -20. Layers run from 100 upwards, so the layer tells the position.
    explicit PlatesBelow(int count, bool fixedLast = false) {
        b.HoleAt(50, 100, {Step(301, 1, 10, true)}, &holeSegment);
        for (int i = 0; i < count; ++i) {
            const double top = -10.0 * i;
            plates.push_back(b.Plate(100 + i, 0, top - 10, 100, top));
            // Makes the host refuse a new projection for the last plate. It has to be set before
            // Load passes the drawing on.
            if (fixedLast && i == count - 1) b.drawing.segments.back().fixedProjection = true;
        }
        b.Load();
    }
    // Runs both picks in the order a user would. If the hole pick does not lead on to the side
    // view, -1 comes back, which differs from the 0 the tests expect, so a broken setup is not
    // mistaken for a result.
    int PickHolesThenPlates(const std::vector<int>& picked) {
        PromptHoles();
        qev::PickSpec holes;
        holes.segments = {holeSegment};
        if (qev::CompletePick(holes) != 2) return -1;
        qev::PickSpec side;
        side.segments = picked;
        return qev::CompletePick(side);
    }
};

TEST_F(SideViewTableTest, PlatesMoveToPlaneSixAndAreBoxed) {
    PlatesBelow d(3);
    // Picked out of order on purpose: without the sort the layers would come out as 102, 100, 101.
    const std::vector<int> picked = {d.plates[2], d.plates[0], d.plates[1]};
    EXPECT_EQ(d.PickHolesThenPlates(picked), 0);
    ASSERT_EQ(SideViewCount, 3);
    EXPECT_EQ(CurrentViewOrientation, Below);
    // Taken after the pick, because the change of projection is made in the host's drawing and not
    // in the builder's copy.
    const qev::Drawing after = qev::SnapshotDrawing();
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SideViewTable[i].layer, 99 + i);        // sorted from the top down
        EXPECT_NEAR(SideViewTable[i].box.maxY, -10.0 * (i - 1), 1e-6);
        EXPECT_NEAR(SideViewTable[i].box.minX, 0, 1e-6);
        EXPECT_NEAR(SideViewTable[i].box.maxX, 100, 1e-6);
        // Starts as false, so a table row whose segment is not in the drawing fails the test as
        // well.
        bool onPlaneSix = false;
        for (const qev::Segment& s : after.segments) {
            if (s.id == SideViewTable[i].ref.id) onPlaneSix = s.projection == 6;
        }
        EXPECT_TRUE(onPlaneSix);
    }
}

TEST_F(SideViewTableTest, EmptySelectionFallsThroughToAboveAndDrawsNothing) {
    PlatesBelow d(2);
    // Drawing is switched on so that an unchanged number of segments is due to the empty selection
    // and not to the settings.
    SectionSettings.IsSectionDraw = true;
    SectionSettings.IsCenterLine = true;
    const std::size_t before = qev::SnapshotDrawing().segments.size();
    EXPECT_EQ(d.PickHolesThenPlates({}), 0);
    EXPECT_EQ(SideViewCount, 0);
    // The plates in the drawing lie below the hole, so Above can only come from the empty box
    // failing the other tests.
    EXPECT_EQ(CurrentViewOrientation, Above);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(qev::SnapshotDrawing().segments.size(), before);
}

TEST_F(SideViewTableTest, RefusedProjectionChangeIsReportedOnTheErrorLine) {
    PlatesBelow d(2, true);
    const std::size_t before = qev::SnapshotDrawing().segments.size();
    // The pick returns 0 here just as it does on success, so the result alone says nothing; the
    // text on the error line and the unchanged segment count do.
    EXPECT_EQ(d.PickHolesThenPlates({d.plates[0], d.plates[1]}), 0);
    EXPECT_EQ(Texts("error"), std::vector<std::string>{"투영면을 변경할 수 없습니다."});
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(qev::SnapshotDrawing().segments.size(), before) << "nothing generated";
}

TEST_F(SideViewTableTest, MoreOutlinesThanTheTableHoldsAreRefusedNotTruncated) {
    // One plate more than the table holds. The last one is the outline that finds no row.
    PlatesBelow d(101);
    const std::size_t before = qev::SnapshotDrawing().segments.size();
    EXPECT_EQ(d.PickHolesThenPlates(d.plates), 0);
    EXPECT_EQ(SideViewCount, kSideViewCapacity);
    // The text is the one LoadHoleLayers gives for Below, matching plates that lie under the hole.
    // It must appear once, although both the side-view table and the smaller HoleLayer DB are too
    // small for this pick.
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"HoleLayer DB의 메모리용량을 초과하였습니다.(2)"});
    const qev::Drawing after = qev::SnapshotDrawing();
    EXPECT_EQ(after.segments.size(), before) << "nothing generated";
    bool lastUntouched = false;
    for (const qev::Segment& s : after.segments) {
        // Projection 0 is the value the plate was loaded with; plates that are taken into the
        // table move to 6.
        if (s.id == d.plates.back()) lastUntouched = s.projection == 0;
    }
    EXPECT_TRUE(lastUntouched) << "the outline past the table's capacity keeps its projection";
}

}  // namespace
}  // namespace morvel::test
