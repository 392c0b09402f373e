// Bolt placement over the HoleLayer records of one hole: where heads rest, how long bolts may be,
// which plates a search passes, skips or stops at. Side view below the plan: plate 1 on top.
#include "morvel/bolt/bolt.h"

#include "bolt_fixture.h"

#include <functional>

namespace morvel {
namespace {

// Builds small stacks of plates with their hole steps, runs the bolt search over them and compares
// the bolts it asks for with positions and lengths worked out by hand. In the table tests Reset
// empties the plates, a build lambda fills them through the helpers, Place runs the search with a
// callback that records a Draw instead of drawing, and ExpectDraws compares the records in order.
// The plates and the recorded draws are fixture state shared by these steps, so plate and item
// numbers follow from the order of the helper calls. A few tests call PlaceBolts or SearchBolts
// directly to check the real drawing, odd arguments and the reported seats.
struct Draw {
    Point O;
    // Lmax is an upper limit, not the length drawn: the search hands it over and the drawing step
    // picks a bolt that fits under it.
    double theta, M, Lmax;
};

constexpr double kHoleX = 10;
// The type decides how the search treats an item: a counterbore can seat a head, a drilled item is
// passed over as a seat, and a tapped one either starts a search or stops one.
constexpr int kCounterbore = 301;
constexpr int kDrill = 101;
constexpr int kTap = 401;

class PlaceBoltsTest : public BoltHostTest {
public:
    // Public: the case tables build plates through a reference to the fixture.
    void SetUp() override {
        BoltHostTest::SetUp();
        // Set anew for each test, because LevelCoordinateFollowsTheViewOrientation switches it to
        // Right.
        CurrentViewOrientation = Below;
        Reset();
    }

    // Clears every slot, so items of one table row cannot show up in the next. The view
    // orientation is left as it is.
    void Reset() {
        for (HoleLayer& plate : db) plate = HoleLayer{};
        n = 0;
        draws.clear();
        drawResult = true;
    }

    // Plate n + 1 spanning y = minY .. maxY; the hole crosses it unless said otherwise.
    HoleLayer& AddPlate(double minY, double maxY, double minX = 0, double maxX = 20) {
        // Plates count from 1: the increment comes first, slot 0 stays empty, and the layer number
        // equals the index in db.
        HoleLayer& plate = db[++n];
        plate.layer = n;
        plate.box = Box{minX, minY, maxX, maxY};
        plate.crossed = 1;
        return plate;
    }
    // Plates k = 1 .. count, 10 thick, plate 1 from y = 40 to 50.
    void AddStack(int count) {
        // Neighbouring plates share a face, so the gap between them is zero: plate 2 spans 30 to
        // 40, plate 3 spans 20 to 30.
        for (int k = 0; k < count; ++k) AddPlate(40.0 - 10 * k, 50.0 - 10 * k);
    }

    // Puts P1 on the upper face and P2 on the lower one, which fits a vertical hole. Entry 0 means
    // the depth counts down from P1, entry 1 that it counts up from P2; a counterbore 6 deep in a
    // plate from 40 to 50 ends at y = 44 or at y = 46.
    static HoleItem Item(const HoleLayer& plate, int type, double D, double depth, int entry, bool through) {
        HoleItem item;
        item.type = type;
        item.layer = plate.layer;
        item.diameter = D;
        item.depth = depth;
        item.entry = entry;
        item.through = through ? 1 : 0;
        item.P1 = {kHoleX, plate.box.maxY};
        item.P2 = {kHoleX, plate.box.minY};
        return item;
    }
    // Items count from 1 as well, in the order they are added; tests that patch items[2] or expect
    // seat item 2 rely on this.
    static void Add(HoleItemList& list, const HoleItem& item) { list.items[++list.count] = item; }

    // Blind steps from P1 (HoleUp) or from P2 (HoleDown), through steps (HoleThru).
    void Up(int k, int type, double D, double depth) { Add(db[k].up, Item(db[k], type, D, depth, 0, false)); }
    void Down(int k, int type, double D, double depth) { Add(db[k].down, Item(db[k], type, D, depth, 1, false)); }
    // The through flag is what lets a walk pass the plate; the depth of 0 plays no part in that.
    void Clearance(int k, double D = 9) { Add(db[k].thru, Item(db[k], kDrill, D, 0, 0, true)); }

    // Tapped steps with the axis their section figure writes back.
    void TapUp(int k, double D, double depth) {
        HoleItem tap = Item(db[k], kTap, D, depth, 0, false);
        tap.axisStart = tap.P1;
        // The direction of a bolt comes from axisStart to axisEnd, here straight down. The extra 3
        // lengthens the axis only and does not enter any expected Lmax.
        tap.axisEnd = {kHoleX, tap.P1.y - depth - 3};
        Add(db[k].up, tap);
    }
    void TapDown(int k, double D, double depth) {
        HoleItem tap = Item(db[k], kTap, D, depth, 1, false);
        tap.axisStart = tap.P2;
        // The axis runs up from the lower face, so a bolt for this tap points up and its search
        // walks to the plates below.
        tap.axisEnd = {kHoleX, tap.P2.y + depth + 3};
        Add(db[k].down, tap);
    }
    void TapThru(int k, double D) {
        HoleItem tap = Item(db[k], kTap, D, 0, 0, true);
        // The axis runs from the upper to the lower face, so a bolt from the plan view's side gets
        // kDown and one from the far side gets half a turn more.
        tap.axisStart = tap.P1;
        tap.axisEnd = tap.P2;
        Add(db[k].thru, tap);
    }

    // The callback takes the place of the drawing, so no bolt table is needed. Its return value
    // says whether a bolt could be drawn; a test sets drawResult to false to play a size without a
    // master row.
    void Place() {
        PlaceBoltsWith(n, db, [this](const Point& O, double theta, double M, double Lmax) {
            draws.push_back(Draw{O, theta, M, Lmax});
            return drawResult;
        });
    }

    void ExpectDraws(const std::vector<Draw>& expected) {
        // The order of the bolts is part of the check. A wrong count leaves this function before
        // the loop can index past the shorter list, and RunCases still goes on to the next row.
        ASSERT_EQ(draws.size(), expected.size()) << "bolts drawn";
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("bolt " + std::to_string(i + 1));
            ExpectPoint(draws[i].O, expected[i].O);
            EXPECT_NEAR(draws[i].theta, expected[i].theta, 1e-12);
            EXPECT_EQ(draws[i].M, expected[i].M);
            EXPECT_NEAR(draws[i].Lmax, expected[i].Lmax, kTol);
        }
    }

    struct Case {
        const char* name;
        std::function<void(PlaceBoltsTest&)> build;
        std::vector<Draw> draws;
    };
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& row : cases) {
            SCOPED_TRACE(row.name);
            // All rows run on one fixture object, so each must start from empty plates and an
            // empty list of draws.
            Reset();
            row.build(*this);
            Place();
            ExpectDraws(row.draws);
        }
    }

    // One slot more than the capacity, because slot 0 is not used.
    HoleLayer db[kHoleLayerCapacity + 1];
    int n = 0;
    std::vector<Draw> draws;
    bool drawResult = true;
};

// With head and tap in one plate Lmax is 2·D whatever the recess depth. In the second case the
// recesses end at y = 49 and y = 44 and only the deeper one gets a bolt; the drilled item would
// end at y = 40 but does not count as a seat.
TEST_F(PlaceBoltsTest, HeadInTheTappedPlateRestsOnTheDeepestPlainItem) {
    RunCases({
        {"counterbore above the tap: one bolt of length 2·D at its bottom",
         [](PlaceBoltsTest& t) {
             t.AddStack(1);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(1, 8, 12);
         },
         {{{10, 44}, kDown, 8, 16}}},
        {"spot face and counterbore: only the deeper one; drilled items are passed over",
         [](PlaceBoltsTest& t) {
             t.AddStack(1);
             t.Up(1, kCounterbore, 20, 1);
             t.Up(1, kCounterbore, 14, 6);
             t.Up(1, kDrill, 9, 10);
             t.TapUp(1, 8, 16);
         },
         {{{10, 44}, kDown, 8, 16}}},
        {"tap from the far face: counterbore in the HoleDown list",
         [](PlaceBoltsTest& t) {
             t.AddStack(1);
             t.Down(1, kCounterbore, 14, 6);
             t.TapDown(1, 8, 12);
         },
         {{{10, 46}, kUp, 8, 16}}},
    });
}

// For a head in a plate in front, Lmax is 2·D plus the distance from the tap's start to the face
// the recess is sunk from, less the recess depth: 16 + 10 - 6 = 20 and 16 + 10 - 1 = 25 in the
// second case. A recess on the face towards the tap works differently: the head rests at that
// face, the depth is not taken off, and only the gap is added, 16 + 1.5 = 17.5.
TEST_F(PlaceBoltsTest, WalkTowardsThePlanViewFindsTheHeadInAPlateInFront) {
    RunCases({
        {"through clearance passed, counterbore further up",
         [](PlaceBoltsTest& t) {
             t.AddStack(3);
             t.Up(1, kCounterbore, 14, 6);
             t.Clearance(1);
             t.Clearance(2);
             t.TapUp(3, 8, 12);
         },
         // 2·8 + |(10, 30) - (10, 50)| - 6
         {{{10, 44}, kDown, 8, 30}}},
        {"two plain items in a plate reached by the walk: two bolts, deepest first",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Up(1, kCounterbore, 20, 1);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(2, 8, 12);
         },
         {{{10, 44}, kDown, 8, 20}, {{10, 49}, kDown, 8, 25}}},
        {"recess on the face towards the tap, plates touching: length 2·D",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Down(1, kCounterbore, 14, 3);
             t.TapUp(2, 8, 12);
         },
         {{{10, 40}, kDown, 8, 16}}},
        {"recess on the face towards the tap, a gap of 1.5 to it",
         [](PlaceBoltsTest& t) {
             t.AddPlate(41.5, 50);
             t.AddPlate(30, 40);
             t.Down(1, kCounterbore, 14, 3);
             t.TapUp(2, 8, 12);
         },
         {{{10, 41.5}, kDown, 8, 17.5}}},
        {"tapped item ends the list of the plate in front",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(1, 6, 12);
             t.TapUp(2, 8, 12);
         },
         // Only plate 1's own tap gets its bolt; plate 2's search stops at that tapped item.
         {{{10, 44}, kDown, 6, 12}}},
    });
}

TEST_F(PlaceBoltsTest, FacesWithinTheCoincidenceToleranceGiveExactlyTwiceTheDiameter) {
    // The faces are 0.0000005 apart, which counts as touching. Adding that gap would give
    // 16.0000005, so the length is compared exactly and not within a tolerance.
    AddPlate(40.0000005, 50);
    AddPlate(30, 40);
    Down(1, kCounterbore, 14, 3);
    TapUp(2, 8, 12);
    Place();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Lmax, 16.0);
}

// To reach a head further on, the walk needs a through, untapped item in each plate between. In
// the first case the counterbore in plate 1 is there but is not reached, because plate 2 holds no
// items.
TEST_F(PlaceBoltsTest, PlateThatIsNotPassedEndsTheSearch) {
    RunCases({
        {"plate in between without a HoleThru item",
         [](PlaceBoltsTest& t) {
             t.AddStack(3);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(3, 8, 12);
         },
         {}},
        {"plate in between whose first HoleThru item is tapped",
         [](PlaceBoltsTest& t) {
             t.AddStack(3);
             t.Up(1, kCounterbore, 14, 6);
             // Added before the clearance so that it is the first item of the list; the clearance
             // behind it does not open the plate for plate 3's search.
             t.TapThru(2, 10);
             t.Clearance(2);
             t.TapUp(3, 8, 12);
         },
         // The bolt is plate 2's own through tap's (2·10 + 10 - 6); plate 3's search stops at plate 2.
         {{{10, 44}, kDown, 10, 24}}},
        {"HoleThru item in between without the through flag",
         [](PlaceBoltsTest& t) {
             t.AddStack(3);
             t.Up(1, kCounterbore, 14, 6);
             // Built by hand because Clearance sets the through flag.
             t.Add(t.db[2].thru, Item(t.db[2], kDrill, 9, 0, 0, false));
             t.TapUp(3, 8, 12);
         },
         {}},
        {"nothing in front of plate 1",
         [](PlaceBoltsTest& t) {
             t.AddStack(1);
             t.Clearance(1);
             t.TapUp(1, 8, 12);
         },
         {}},
    });
}

// Skipping differs from stopping: a skipped plate needs no clearance and the walk goes on behind
// it. The first case is the build that gives no bolt in PlateThatIsNotPassedEndsTheSearch, with
// only the crossed flag of plate 2 cleared, and now the head in plate 1 is found at 16 + 20 - 6 =
// 30.
TEST_F(PlaceBoltsTest, PlatesTheHoleDoesNotCrossOrThatLieLevelAreSkipped) {
    RunCases({
        {"crossed flag clear",
         [](PlaceBoltsTest& t) {
             t.AddStack(3);
             t.db[2].crossed = 0;
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(3, 8, 12);
         },
         {{{10, 44}, kDown, 8, 30}}},
        {"level with the tap's plate (side by side with it)",
         [](PlaceBoltsTest& t) {
             t.AddPlate(40, 50);
             t.AddPlate(20, 30, 30, 50);
             t.AddPlate(20, 30);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(3, 8, 12);
         },
         {{{10, 44}, kDown, 8, 30}}},
        {"level with the last plate taken, not with the tap's",
         [](PlaceBoltsTest& t) {
             t.AddPlate(40, 50);
             // Shares its upper side, y = 40, with plate 3. The walk from plate 4 takes plate 3
             // first and then passes over this plate, although it has no clearance.
             t.AddPlate(30, 40, 30, 50);
             t.AddPlate(30, 40);
             t.AddPlate(20, 30);
             t.Up(1, kCounterbore, 14, 6);
             t.Clearance(3);
             t.TapUp(4, 8, 12);
         },
         {{{10, 44}, kDown, 8, 30}}},
        {"HoleDown walk: level coordinate is the lower side when below the plan",
         [](PlaceBoltsTest& t) {
             t.AddPlate(40, 50);
             t.AddPlate(40, 45, 30, 50);   // its minY equals the tap plate's
             t.AddPlate(30, 40);
             t.TapDown(1, 8, 12);
             t.Up(3, kCounterbore, 14, 6);
         },
         {{{10, 40}, kUp, 8, 16}}},
    });
}

TEST_F(PlaceBoltsTest, LevelCoordinateFollowsTheViewOrientation) {
    // Side view right of the plan: plates stacked along x, plate 1 nearest to the plan. Plate 2
    // lies beside plate 3 (same minX) and is skipped once plate 3 is taken; by maxY, as below
    // the plan, plate 3 would be skipped instead and the empty plate 2 would stop the walk.
    CurrentViewOrientation = Right;
    // The arguments are minY, maxY, minX, maxX, so the plates follow one another from x = 0 to x =
    // 30.
    AddPlate(0, 20, 0, 10);
    AddPlate(30, 50, 10, 20);
    AddPlate(0, 20, 10, 20);
    AddPlate(0, 20, 20, 30);
    HoleItem cb = Item(db[1], kCounterbore, 14, 6, 0, false);
    // Item places its points for a vertical hole at x = 10. This hole runs along y = 10, so the
    // points of the counterbore and the tap are set by hand.
    cb.P1 = {0, 10};
    cb.P2 = {10, 10};
    Add(db[1].up, cb);
    Add(db[3].thru, Item(db[3], kDrill, 9, 0, 0, true));
    HoleItem tap = Item(db[4], kTap, 8, 12, 0, false);
    tap.P1 = {20, 10};
    tap.P2 = {30, 10};
    tap.axisStart = tap.P1;
    tap.axisEnd = {35, 10};
    Add(db[4].up, tap);
    Place();
    // 2·8 + |(20, 10) - (0, 10)| - 6
    ExpectDraws({{{6, 10}, 0, 8, 30}});
}

// Three tapped items in one list give one bolt. The M10 tap comes first in the list but loses to
// the smaller diameter, and of the two M8 taps the earlier one is taken.
TEST_F(PlaceBoltsTest, OneCandidatePerListTheSmallestTapFirstOnTies) {
    AddStack(1);
    Up(1, kCounterbore, 14, 6);
    TapUp(1, 10, 12);
    TapUp(1, 8, 14);
    TapUp(1, 8, 15);
    // The counterbore is item 1, so item 4 is the last tap. Its turned axis makes a wrong choice
    // visible: the head would land at (16, 50) with theta 0.
    db[1].up.items[4].axisEnd = {20, 50};     // the second M8 tap would point along +x
    Place();
    ExpectDraws({{{10, 44}, kDown, 8, 16}});
}

TEST_F(PlaceBoltsTest, CoincidentAxisPointsGiveDirectionZero) {
    AddStack(1);
    Up(1, kCounterbore, 14, 6);
    TapUp(1, 8, 12);
    // The end lies within the tolerance of the start, (10, 50). Taken literally the two points
    // would point 45 degrees downwards; instead the direction is 0, and the counterbore depth of 6
    // is measured along +x to (16, 50).
    db[1].up.items[2].axisEnd = {kHoleX + 1e-7, 50 - 1e-7};
    Place();
    ExpectDraws({{{16, 50}, 0, 8, 16}});
}

TEST_F(PlaceBoltsTest, MoreThanTwentyCandidatesAllGetTheirSearch) {
    // Seven plates with a tap in each of the three lists: 21 candidates, each finding one head.
    AddStack(7);
    for (int k = 1; k <= 7; ++k) {
        Up(k, kCounterbore, 20, 2);
        TapUp(k, 6, 8);
        Down(k, kCounterbore, 20, 2);
        TapDown(k, 6, 8);
        // The diameters run from 5.01 to 5.07, so the last draw shows which plate it belongs to.
        TapThru(k, 5.0 + k * 0.01);
    }
    Place();
    ASSERT_EQ(draws.size(), 21u);
    EXPECT_EQ(draws.back().M, 5.07) << "plate 7's through tap, the 21st candidate";
    // Plate 7's through tap takes its head on plate 6's HoleDown counterbore, at plate 6's lower face.
    ExpectPoint(draws.back().O, {10, -10});
    EXPECT_NEAR(draws.back().Lmax, 2 * 5.07, kTol);
}

// A through tap is searched towards the plan view first and from the far side when that finds no
// head. The far side is not tried when the first walk met a tapped item behind three clearances;
// behind two clearances, or behind three with nothing tapped, it is.
TEST_F(PlaceBoltsTest, ThroughTapTakesItsBoltFromEitherSide) {
    RunCases({
        {"from the plan view's side",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Up(1, kCounterbore, 14, 6);
             t.TapThru(2, 8);
         },
         {{{10, 44}, kDown, 8, 20}}},
        {"tapped item met behind three clearances: no bolt at all",
         [](PlaceBoltsTest& t) {
             t.AddStack(6);
             t.TapUp(1, 6, 8);
             t.Clearance(2);
             t.Clearance(3);
             t.Clearance(4);
             t.TapThru(5, 8);
             t.Up(6, kCounterbore, 14, 6);
         },
         {}},
        {"tapped item met behind two clearances: bolt from the far side",
         [](PlaceBoltsTest& t) {
             t.AddStack(5);
             t.TapUp(1, 6, 8);
             t.Clearance(2);
             t.Clearance(3);
             t.TapThru(4, 8);
             t.Up(5, kCounterbore, 14, 6);
         },
         {{{10, 10}, kDown + kPi, 8, 16}}},
        {"three clearances and nothing tapped: bolt from the far side into a counterbore below",
         [](PlaceBoltsTest& t) {
             t.AddStack(6);
             t.Clearance(2);
             t.Clearance(3);
             t.Clearance(4);
             t.TapThru(5, 8);
             t.Down(6, kCounterbore, 14, 6);
         },
         // Head 6 into plate 6 from its lower face at y = -10; 2·8 + |(10, 0) - (10, -10)| - 6.
         {{{10, -4}, kDown + kPi, 8, 20}}},
        {"three clearances in one plate count as three",
         [](PlaceBoltsTest& t) {
             t.AddStack(4);
             t.TapUp(1, 6, 8);
             // Three through items in a single plate have the same effect as three plates with one
             // each: the count goes by items, so the counterbore in plate 4 gets no bolt.
             t.Clearance(2, 9);
             t.Clearance(2, 10);
             t.Clearance(2, 11);
             t.TapThru(3, 8);
             t.Up(4, kCounterbore, 14, 6);
         },
         {}},
    });
}

TEST_F(PlaceBoltsTest, BoltWithoutAMasterRowStillEndsTheSearch) {
    AddStack(3);
    Up(1, kCounterbore, 14, 6);
    TapThru(2, 8);
    Up(3, kCounterbore, 14, 6);
    // Both neighbours offer a seat. The callback refuses the first bolt, at 16 + 10 - 6 = 20, and
    // the single expected draw shows that the search does not turn to plate 3 afterwards.
    drawResult = false;
    Place();
    ExpectDraws({{{10, 44}, kDown, 8, 20}});
}

TEST_F(PlaceBoltsTest, DrawsTheBoltOnTheBoltLayer) {
    // Three lengths around the limit: Lmax is 16 here, so the row of 16 must win over the shorter
    // 12, and 20 is too long.
    SetBoltRows({BoltRow(8, 1.25, 14.38, 5.3, 12, 12, 0.4, 4, 13),
                 BoltRow(8, 1.25, 14.38, 5.3, 16, 16, 0.4, 4, 13),
                 BoltRow(8, 1.25, 14.38, 5.3, 20, 18, 0.4, 4, 13)});
    AddStack(1);
    Up(1, kCounterbore, 14, 6);
    TapUp(1, 8, 12);
    // Goes through the real drawing instead of the recording callback, so the result is read back
    // from the host.
    PlaceBolts(n, db);
    const qev::Drawing drawing = qev::SnapshotDrawing();
    ASSERT_EQ(drawing.segments.size(), 12u) << "eleven figure segments (thread over the shank) and the note";
    for (const qev::Segment& segment : drawing.segments) EXPECT_EQ(segment.layer, 88);
    const qev::Segment& note = drawing.segments.back();
    ASSERT_EQ(note.notes.size(), 1u);
    EXPECT_EQ(note.notes[0].text, "M8X16.0");
    EXPECT_NEAR(note.notes[0].anchor.x, 10, kTol);
    // The note sits 8 below the seat at y = 44, which is half the bolt's length of 16.
    EXPECT_NEAR(note.notes[0].anchor.y, 36, kTol);
    EXPECT_NEAR(note.notes[0].angle, 270, kTol);
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(PlaceBoltsTest, CountsPastTheCapacitiesAreNeverReadBeyondTheTables) {
    // Reset clears only the fixture's own array, so the shared table is emptied here; any bolt
    // recorded below would come from reading something that is not a plate.
    for (HoleLayer& plate : HoleLayerDB) plate = HoleLayer{};
    PlaceBoltsWith(kHoleLayerCapacity + 500, HoleLayerDB, [this](const Point& O, double theta, double M, double Lmax) {
        draws.push_back(Draw{O, theta, M, Lmax});
        return true;
    });
    EXPECT_TRUE(draws.empty());
    // A null table and a negative count must both end without drawing anything.
    PlaceBolts(3, nullptr);
    PlaceBolts(-1, db);
    EXPECT_TRUE(qev::SnapshotDrawing().segments.empty());
}

// What each tapped item's search tells the joint check: the seat of each bolt, or why none.
TEST_F(PlaceBoltsTest, SearchResultsNameEachBoltsSeatOrWhyThereIsNone) {
    struct Case {
        const char* name;
        std::function<void(PlaceBoltsTest&)> build;
        // Seats are named by plate, list and item number, each counted from 1, in the order the
        // bolts are placed: with recesses 2 and 6 deep, item 2 comes before item 1.
        std::vector<HoleItemRef> seats;
        NoBoltReason reason;
    };
    const std::vector<Case> cases = {
        {"counterbore in a plate in front",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Up(1, kCounterbore, 14, 6);
             t.Clearance(1);
             t.TapUp(2, 8, 12);
         },
         {HoleItemRef{1, HoleItemListKind::Up, 1}}, NoBoltReason::None},
        {"two plain items in one list: two bolts",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Up(1, kCounterbore, 20, 2);
             t.Up(1, kCounterbore, 14, 6);
             t.TapUp(2, 8, 12);
         },
         {HoleItemRef{1, HoleItemListKind::Up, 2}, HoleItemRef{1, HoleItemListKind::Up, 1}}, NoBoltReason::None},
        {"clearance through every plate in front: no seat",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             t.Clearance(1);
             t.TapUp(2, 8, 12);
         },
         {}, NoBoltReason::NoSeat},
        {"a tapped step in the way: blocked",
         [](PlaceBoltsTest& t) {
             t.AddStack(2);
             // This tap is also a candidate with a result of its own, which is why the checks look
             // at the last result.
             t.TapDown(1, 6, 8);
             t.TapUp(2, 8, 12);
         },
         {}, NoBoltReason::Blocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build(*this);
        std::vector<BoltPlacement> placed;
        const std::vector<BoltSearchResult> results =
            SearchBolts(n, db, [&placed](const BoltPlacement& p) { placed.push_back(p); });
        const BoltSearchResult& last = results.back();   // the tap of plate 2
        EXPECT_EQ(last.tap.plate, 2);
        EXPECT_EQ(last.reason, c.reason);
        ASSERT_EQ(last.bolts.size(), c.seats.size());
        for (std::size_t i = 0; i < c.seats.size(); ++i) {
            EXPECT_EQ(last.bolts[i].seat.plate, c.seats[i].plate);
            EXPECT_EQ(last.bolts[i].seat.list, c.seats[i].list);
            EXPECT_EQ(last.bolts[i].seat.item, c.seats[i].item);
        }
        // The callback hears of the bolts of every search in the run, while last covers one tap,
        // so the two counts need not be equal.
        EXPECT_GE(placed.size(), last.bolts.size());
    }
}

}  // namespace
}  // namespace morvel
