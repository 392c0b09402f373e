// The HoleLayer DB: plates copied from the side-view table, the hole's steps matched to them.
#include "workflow_fixture.h"

namespace morvel::test {
namespace {

using HoleLayers = WorkflowTest;

// Fills the layer and the box; the other fields keep the defaults of HoleLayer. The corners are
// passed as min x, min y, max x, max y, so the side nearer the plan view depends on the
// orientation a test sets.
HoleLayer Record(int layer, double x0, double y0, double x1, double y1) {
    HoleLayer r;
    r.layer = layer;
    r.box = Box{x0, y0, x1, y1};
    return r;
}

// Loads a drawing with one hole of these steps and makes it row 1 of the hole table at (hx, hy).
int LoadHole(const std::vector<qev::HoleStepValue>& steps, double hx, double hy) {
    // The builder dies at the return, so tests work on what Load handed over and on the returned
    // hole id. Call this after ResetAll, not before it, where a test resets between rows.
    DrawingBuilder b;
    const int hole = b.HoleAt(hx, hy, steps);
    b.Load();
    HoleCount = 1;
    // Rows of the hole table count from 1, and FillHoleLayers(1, ...) refers to this row. The
    // centre is written by hand, so no pick and no centre search is involved.
    HoleTable[1] = HoleEntry{hole, hx, hy};
    return hole;
}

TEST_F(HoleLayers, TwentyPlatesFitAndTheTwentyFirstGivesTheOrientationsMessage) {
    struct Row { const char* name; int orientation; const char* message; };
    const Row rows[] = {
        {"right", Right, "HoleLayer DB의 메모리용량을 초과하였습니다.(1)"},
        {"below", Below, "HoleLayer DB의 메모리용량을 초과하였습니다.(2)"},
        {"left", Left, "HoleLayer DB의 메모리용량을 초과하였습니다.(3)"},
        {"above", Above, "HoleLayer DB의 메모리용량을 초과하였습니다.(4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        // No side-view pick runs here, so the orientation is set directly. It chooses the number
        // in brackets at the end of the message, 1 to 4.
        CurrentViewOrientation = row.orientation;
        SideViewCount = 20;
        // Row 21 is filled from the start although the count says 20. Raising the count is then
        // the sole difference between the call that fits and the one that is refused.
        for (int k = 1; k <= 21; ++k) {
            SideViewTable[k].layer = k;
            // The two values differ for every row, so a shifted row or a mixed-up side would show:
            // row 20 must arrive with minX 20 and maxY 40.
            SideViewTable[k].box.minX = k;
            SideViewTable[k].box.maxY = 2.0 * k;
        }
        EXPECT_EQ(LoadHoleLayers(HoleLayerDB), 20);
        EXPECT_EQ(HoleLayerDB[20].layer, 20);
        EXPECT_EQ(HoleLayerDB[20].box.minX, 20);
        EXPECT_EQ(HoleLayerDB[20].box.maxY, 40);
        // Checked before the count is raised, which pins the message found below to the second
        // call.
        EXPECT_TRUE(MessageBoxes().empty());
        SideViewCount = 21;
        // A refusal returns -1 and not the number of rows that would have fitted, so a caller can
        // tell it from a count.
        EXPECT_EQ(LoadHoleLayers(HoleLayerDB), -1);
        EXPECT_EQ(MessageBoxes(), std::vector<std::string>{row.message});
    }
}

TEST_F(HoleLayers, StepGoesToTheFirstPlateOfItsLayerAcrossTheHole) {
    // Side view below the plan; hole 1 at x 50. Record 4 shares layer 20 but lies beside the hole.
    const HoleLayer plates[] = {Record(10, 0, -20, 100, -10), Record(10, 0, -30, 100, -20),
                                Record(20, 0, -40, 100, -30), Record(20, 200, -50, 300, -40)};
    struct Row {
        const char* name;
        std::vector<int> stepLayers;
        std::vector<int> items;     // HoleThru count per record
        std::vector<int> crossed;
    };
    // With the view below, the hole's x of 50 decides what lies across it: records 1 to 3 span 0
    // to 100, record 4 spans 200 to 300. A step of layer 20 lands in record 3, and records 1 and 2
    // count as crossed because they lie between it and the plan view. For layer 10 the walk ends
    // at record 1, so nothing further out is marked.
    const Row rows[] = {
        {"layer on two plates: the nearer one", {10}, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"the plate across the hole, not the one beside it", {20}, {0, 0, 1, 0}, {1, 1, 1, 0}},
        {"no plate of the layer: skipped, every plate across is crossed", {99}, {0, 0, 0, 0}, {1, 1, 1, 0}},
        {"no step at all", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The hole and layer tables are globals, so without the reset a row would see the items of
        // the row before it.
        ResetAll();
        std::vector<qev::HoleStepValue> steps;
        // Step takes type, layer, diameter and the through flag. Being through steps, these must
        // land in the thru list, hence the check below that up and down stay empty.
        for (int layer : row.stepLayers) steps.push_back(Step(301, layer, 9, true));
        LoadHole(steps, 50, 500);
        CurrentViewOrientation = Below;
        // The DB counts its records from 1, the local array from 0.
        for (int k = 1; k <= 4; ++k) HoleLayerDB[k] = plates[k - 1];
        HoleLayerDB[4].crossed = 1;     // a stale flag is cleared first
        ASSERT_TRUE(FillHoleLayers(1, 4, HoleLayerDB));
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(HoleLayerDB[k].thru.count, row.items[static_cast<std::size_t>(k - 1)]);
            EXPECT_EQ(HoleLayerDB[k].up.count + HoleLayerDB[k].down.count, 0);
            EXPECT_EQ(HoleLayerDB[k].crossed, row.crossed[static_cast<std::size_t>(k - 1)]);
        }
        // A step whose layer has no plate is passed over silently: the fill still succeeds and
        // shows no message.
        EXPECT_TRUE(MessageBoxes().empty());
    }
}

TEST_F(HoleLayers, AxisRunsFromTheFaceTowardsThePlanView) {
    struct Row { const char* name; int orientation; QevPoint p1, p2; };
    // P1 lies on the box edge nearest the plan view and P2 on the opposite one. For Below that is
    // y -10 to y -20 at the hole's x of 50; for Right it is x 0 to x 100 at the hole's y of -15.
    const Row rows[] = {
        {"below", Below, {50, -10}, {50, -20}},
        {"right", Right, {0, -15}, {100, -15}},
        {"above", Above, {50, -20}, {50, -10}},
        {"left", Left, {100, -15}, {0, -15}},
    };
    // One hole serves the four orientations because (50, -15) lies inside the plate's box: Below
    // and Above use its x, Right and Left its y.
    LoadHole({Step(301, 10, 9, true)}, 50, -15);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurrentViewOrientation = row.orientation;
        // Written anew for each orientation, so the single item asserted below comes from this
        // call and not from an earlier one.
        HoleLayerDB[1] = Record(10, 0, -20, 100, -10);
        ASSERT_TRUE(FillHoleLayers(1, 1, HoleLayerDB));
        ASSERT_EQ(HoleLayerDB[1].thru.count, 1);
        const HoleItem& item = HoleLayerDB[1].thru.items[1];
        EXPECT_NEAR(item.P1.x, row.p1.x, 1e-6);
        EXPECT_NEAR(item.P1.y, row.p1.y, 1e-6);
        EXPECT_NEAR(item.P2.x, row.p2.x, 1e-6);
        EXPECT_NEAR(item.P2.y, row.p2.y, 1e-6);
    }
}

TEST_F(HoleLayers, BlindStepsSortByDepthThroughStepsKeepHostOrder) {
    qev::HoleStepValue counterbore = Step(301, 10, 14, false, 8);
    counterbore.chamfer1 = 0.5;
    counterbore.chamfer2 = 0.25;
    counterbore.attr1 = {3, 4, 5};
    counterbore.attr2 = {6, 7, 8};
    // Non-through steps with entry 0 go to up and those with entry 1 to down, while through steps
    // go to thru. The up depths arrive as 8, 3, 8 and must come out as 3, 8, 8; the down depths 5,
    // 2 become 2, 5. Types 303 and 305 stay in the order given.
    LoadHole({counterbore, Step(101, 10, 9, false, 3), Step(302, 10, 12, false, 5, 1), Step(303, 10, 6, true),
              Step(304, 10, 11, false, 2, 1), Step(305, 10, 4, true), Step(306, 10, 13, false, 8)},
             50, 500);
    CurrentViewOrientation = Below;
    HoleLayerDB[1] = Record(10, 0, -20, 100, -10);
    ASSERT_TRUE(FillHoleLayers(1, 1, HoleLayerDB));
    const HoleLayer& plate = HoleLayerDB[1];
    ASSERT_EQ(plate.up.count, 3);
    ASSERT_EQ(plate.down.count, 2);
    ASSERT_EQ(plate.thru.count, 2);
    EXPECT_EQ(plate.up.items[1].type, 101);
    EXPECT_EQ(plate.up.items[1].depth, 3);
    EXPECT_EQ(plate.up.items[2].depth, 8);     // 301 and 306 share depth 8: either order
    EXPECT_EQ(plate.up.items[3].depth, 8);
    EXPECT_EQ(plate.down.items[1].type, 304);
    EXPECT_EQ(plate.down.items[2].type, 302);
    EXPECT_EQ(plate.thru.items[1].type, 303);
    EXPECT_EQ(plate.thru.items[2].type, 305);

    // Two steps share depth 8, so the counterbore is found by its type before its fields are
    // compared.
    const HoleItem& cb = plate.up.items[2].type == 301 ? plate.up.items[2] : plate.up.items[3];
    EXPECT_EQ(cb.layer, 10);
    EXPECT_EQ(cb.diameter, 14);
    EXPECT_EQ(cb.through, 0);
    EXPECT_EQ(cb.chamfer1, 0.5);
    EXPECT_EQ(cb.chamfer2, 0.25);
    EXPECT_EQ(cb.entry, 0);
    // The three numbers of attr1 and attr2 are colour, line type and a third value. Checking 3 and
    // 5 from the first set and 7 from the second shows that the sets are not exchanged.
    EXPECT_EQ(cb.native1.colour, 3);
    EXPECT_EQ(cb.native1.third, 5);
    EXPECT_EQ(cb.native2.lineType, 7);
    // The computed axis goes to P1 and P2; axisStart, axisEnd and pitch stay zero for a filled
    // step.
    EXPECT_EQ(cb.axisStart.x, 0);
    EXPECT_EQ(cb.axisEnd.y, 0);
    EXPECT_EQ(cb.pitch, 0);
}

TEST_F(HoleLayers, TwentyItemsFitInAListAndTheTwentyFirstIsRefused) {
    struct Row { const char* name; bool through; int entry; const char* message; };
    const Row rows[] = {
        {"HoleUp", false, 0, "DB(HoleUp)의 메모리용량을 초과하였습니다."},
        {"HoleDown", false, 1, "DB(HoleDown)의 메모리용량을 초과하였습니다."},
        {"HoleThru", true, 0, "DB(HoleThru)의 메모리용량을 초과하였습니다."},
    };
    for (const Row& row : rows) {
        for (int count : {20, 21}) {
            SCOPED_TRACE(std::string(row.name) + " x" + std::to_string(count));
            ResetAll();
            // Identical copies of one step send everything to the same list, so that list alone
            // reaches its limit.
            LoadHole(std::vector<qev::HoleStepValue>(static_cast<std::size_t>(count),
                                                     Step(301, 10, 9, row.through, 4, row.entry)),
                     50, 500);
            CurrentViewOrientation = Below;
            HoleLayerDB[1] = Record(10, 0, -20, 100, -10);
            const bool filled = FillHoleLayers(1, 1, HoleLayerDB);
            // The through flag is looked at before the entry side, since the HoleThru row has the
            // same entry 0 as the HoleUp row.
            const HoleItemList& list = row.through ? HoleLayerDB[1].thru
                                       : row.entry ? HoleLayerDB[1].down : HoleLayerDB[1].up;
            // Holds for both counts: the refused step leaves the 20 items already stored in place.
            EXPECT_EQ(list.count, 20);
            if (count == 20) {
                EXPECT_TRUE(filled);
                EXPECT_TRUE(MessageBoxes().empty());
            } else {
                EXPECT_FALSE(filled);
                EXPECT_EQ(MessageBoxes(), std::vector<std::string>{row.message});
            }
        }
    }
}

TEST_F(HoleLayers, UnreadableHoleNamesItsRow) {
    LoadHole({Step(301, 10, 9, true)}, 50, 500);
    HoleCount = 2;
    // Row 1 is readable and row 2 carries an id that no hole has. The message must quote the row
    // number 2, not the id 999999.
    HoleTable[2] = HoleEntry{999999, 50, 500};
    HoleLayerDB[1] = Record(10, 0, -20, 100, -10);
    EXPECT_FALSE(FillHoleLayers(2, 1, HoleLayerDB));
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"구멍데이터[2]를 참조할수 없습니다."});
}

}  // namespace
}  // namespace morvel::test
