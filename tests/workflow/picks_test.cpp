// The two picks: callback results per event, prompts, the pick filters and the hole table.
#include "morvel/host/base_folder.h"
#include "platform/dialogs/session.h"
#include "platform/system/system.h"
#include "workflow_fixture.h"

#include <algorithm>
#include <filesystem>

namespace morvel::test {
namespace {

using Picks = WorkflowTest;

// A hole at (20, 50) in the plan view and one plate below it.
struct SmallDrawing {
    DrawingBuilder b;
    // HoleAt returns the hole's id and hands back the id of its drawn segment through the pointer.
    // Picks select segments, so tests pass holeSegment and not hole.
    int holeSegment = -1, hole = -1, plate = -1, plain = -1;
    SmallDrawing() {
        hole = b.HoleAt(20, 50, {Step(301, 1, 10, true)}, &holeSegment);
        // A segment that belongs to no hole, for the case where something is picked but no hole is
        // found.
        plain = b.Segment(0, {LineFig(0, 100, 10, 100)}, {false, 0, {}, false});
        plate = b.Plate(1, 0, -30, 80, -20);
        b.Load();
    }
};

TEST_F(Picks, PromptsOpenEachPickWithItsTexts) {
    SmallDrawing d;
    EXPECT_EQ(PromptHoles(), 0);
    EXPECT_EQ(Texts("cursor"), std::vector<std::string>{"HOLE"});
    EXPECT_EQ(Texts("prompt"), std::vector<std::string>{"구멍형상 범위지시(확정:설정창OPEN) :"});
    // The settings are read back from the host, so this checks what the prompt really requested,
    // including that a filter function is attached.
    qev::PickSettings settings = qev::CurrentPickSettings();
    EXPECT_EQ(settings.eventMask, 32);
    EXPECT_EQ(std::vector<int>(settings.object, settings.object + 4), (std::vector<int>{16, 2, 0, 0}));
    EXPECT_TRUE(settings.hasCompareFunction);

    // Drops the texts of the first prompt, so the cursor and prompt lists below hold those of the
    // side-view pick alone.
    events.clear();
    qev::PickSpec holes;
    holes.segments = {d.holeSegment};
    EXPECT_EQ(qev::CompletePick(holes), 2);     // the ready callback then opens the side-view pick
    EXPECT_EQ(Texts("cursor"), std::vector<std::string>{"SECTION"});
    EXPECT_EQ(Texts("prompt"), std::vector<std::string>{"측면도 범위지시: "});
    // Read again because the second pick has replaced the settings: the event mask stays 32, but
    // the object values change from 16, 2 to 2, 193.
    settings = qev::CurrentPickSettings();
    EXPECT_EQ(settings.eventMask, 32);
    EXPECT_EQ(std::vector<int>(settings.object, settings.object + 4), (std::vector<int>{2, 193, 0, 0}));
    EXPECT_TRUE(settings.hasCompareFunction);
}

TEST_F(Picks, ResultsPerEventOfEachPick) {
    struct Row {
        const char* name;
        bool sidePick;      // false: the hole pick
        int event;
        bool pickHole;      // event 0 of the hole pick: whether the selection holds a hole
        int expected;
    };
    // Result 2 means the hole pick found holes and the side-view pick follows. A pick without a
    // hole gives 0, as do a finished side-view pick and its confirm key. Events that a pick does
    // not use give 3. Event 7 during the hole pick opens a dialog and has its own tests.
    const Row rows[] = {
        {"hole pick, a hole picked", false, 0, true, 2},
        {"hole pick, nothing of a hole picked", false, 0, false, 0},
        {"hole pick, other event 1", false, 1, false, 3},
        {"hole pick, other event 8", false, 8, false, 3},
        {"side pick, picked", true, 0, false, 0},
        {"side pick, confirm key", true, 7, false, 0},
        {"side pick, other event 3", true, 3, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetAll();
        SmallDrawing d;
        PromptHoles();
        qev::PickSpec holes;
        // The side-view pick can be reached only through a successful hole pick, so those rows
        // select the real hole first, whatever pickHole says.
        holes.segments = {row.pickHole || row.sidePick ? d.holeSegment : d.plain};
        if (row.sidePick) {
            ASSERT_EQ(qev::CompletePick(holes), 2);
        }
        // Cleared after the setup, so the messages and dialogs checked below belong to the event
        // under test.
        events.clear();
        int result = -1;
        // Event 0 carries a selection and therefore goes through CompletePick; the other events
        // have none and are sent by number.
        if (row.event == 0) {
            qev::PickSpec pick;
            if (row.sidePick) pick.segments = {d.plate};
            else pick = holes;
            result = qev::CompletePick(pick);
        } else {
            result = qev::SendEvent(row.event);
        }
        EXPECT_EQ(result, row.expected);
        if (!row.sidePick && row.event == 0 && !row.pickHole) {
            EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"선택된 구멍이 없습니다."});
        }
        // The confirm key opens the settings dialog during the hole pick but not during this one.
        if (row.sidePick && row.event == 7) {
            EXPECT_TRUE(Texts("dialogOpened").empty());
        }
    }
}

TEST_F(Picks, ConfirmKeyDuringHolePickOpensSettingsAndCancelChangesNothing) {
    SmallDrawing d;
    PromptHoles();
    SectionSettings.IsBoltDraw = true;          // a value the dialog's Cancel must leave alone
    events.clear();
    // No dialog actions are queued, and the test counts on the dialog then ending as a Cancel. One
    // opened and one closed event show that it did appear and did not stay open.
    EXPECT_EQ(qev::SendEvent(7), 0);
    EXPECT_EQ(Texts("dialogOpened").size(), 1u);
    EXPECT_EQ(Texts("dialogClosed").size(), 1u);
    EXPECT_TRUE(SectionSettings.IsBoltDraw);
}

// OK saves the dialog's values and loads them; "Master Reload" loads the masters and saves nothing.
TEST_F(Picks, ConfirmKeyDialogOkSavesSettingsAndMasterReloadReloadsMasters) {
    const std::filesystem::path base = MakeTempFolder("morvel-workflow-base");
    ASSERT_FALSE(base.empty());
    std::filesystem::create_directories(base / "qev_ap");
    // The master reload needs a real workbook, so the one from the source tree is copied to qev_ap
    // under the temporary base folder. HostBaseFolder is pointed there before the dialog is used.
    std::filesystem::copy_file(MORVEL_SOURCE_DIR "/data/Morvel.xls", base / "qev_ap" / "Morvel.xls",
                               std::filesystem::copy_options::overwrite_existing);
    HostBaseFolder = platform::FromUtf8(base.string());
    SmallDrawing d;
    constexpr int kIsSectionDraw = 12022, kMasterReload = 12003;

    // Loaded first so that the old value is the stored one. The expectations are relative to it,
    // as the registry may hold either value when the test starts.
    ASSERT_TRUE(LoadSettings());
    const bool before = SectionSettings.IsSectionDraw;
    PromptHoles();
    // Actions are queued before the event, because SendEvent runs the dialog to its end before it
    // returns.
    QueueDialogActions({{"click", kIsSectionDraw, ""}, {"click", IDOK, ""}});
    EXPECT_EQ(qev::SendEvent(7), 0);
    EXPECT_EQ(SectionSettings.IsSectionDraw, !before);
    // Loading again replaces the values in memory, so the next check proves that OK stored the new
    // value and did not merely set it.
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(SectionSettings.IsSectionDraw, !before) << "saved to the registry";

    // Emptied so that row counts above zero afterwards can only come from the reload.
    TapRowCount = 0;
    BoltRowCount = 0;
    PromptHoles();
    // The first click flips the setting back in the dialog, then the reload button ends it without
    // OK. Had that toggle been stored, the load below would return the old value of before.
    QueueDialogActions({{"click", kIsSectionDraw, ""}, {"click", kMasterReload, ""}});
    EXPECT_EQ(qev::SendEvent(7), 0);
    EXPECT_GT(TapRowCount, 0);
    EXPECT_GT(BoltRowCount, 0);
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(SectionSettings.IsSectionDraw, !before) << "the toggle before the reload was not saved";
    // No action may be left over; a leftover would mean that a dialog closed before it played its
    // queue.
    EXPECT_EQ(ClearDialogActions(), 0u);
    // The overload with an error code does not throw on a file system error, so a locked file
    // cannot fail the test during cleanup.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

TEST_F(Picks, SideViewFilterWantsFourToEightElementsClosedEndingWhereItStarts) {
    DrawingBuilder b;
    // Adds a regular outline with n sides on a circle of radius 10 and returns its segment id. The
    // gap opens the chain without changing the number of elements.
    auto polygon = [&](int n, bool hostClosed, double gap) {
        std::vector<FigureRecord> lines;
        // Eight times atan(1) is a full turn in radians, so k is the angle of one side: a quarter
        // turn for n = 4.
        const double k = 8 * std::atan(1.0) / n;
        for (int i = 0; i < n; ++i) {
            lines.push_back(LineFig(10 * std::cos(k * i), 10 * std::sin(k * i), 10 * std::cos(k * (i + 1)),
                                    10 * std::sin(k * (i + 1))));
        }
        // Moves just the last end point, so the outline misses its own start by exactly this
        // distance in x.
        lines.back().u.line.end.x += gap;
        return b.Segment(1, lines, {hostClosed, 0, {}, false});
    };
    struct Row { const char* name; int segment; bool accepted; };
    // The gap cases use five sides, well within the allowed count, so closure alone decides them.
    // A gap of 5e-7 passes and 2e-6 does not. The arc case has four elements and runs (5, 0), (0,
    // 5), (-5, 5), (-5, 0) and back to (5, 0). The polygon calls add their segments while this
    // table is built, which is why Load comes after it.
    const Row rows[] = {
        {"3 elements", polygon(3, true, 0), false},
        {"4 elements", polygon(4, true, 0), true},
        {"8 elements", polygon(8, true, 0), true},
        {"9 elements", polygon(9, true, 0), false},
        {"host says open", polygon(5, false, 0), false},
        {"ends 2e-6 from its start", polygon(5, true, 2e-6), false},
        {"ends 5e-7 from its start", polygon(5, true, 5e-7), true},
        {"single circle", b.Segment(1, {CircleFig(0, 0, 5)}, {true, 0, {}, false}), false},
        {"arcs closing the chain", b.Segment(1, {ArcFig(0, 0, 5, 0, 90), LineFig(0, 5, -5, 5),
                                                 LineFig(-5, 5, -5, 0), LineFig(-5, 0, 5, 0)}), true},
    };
    b.Load();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AcceptSideViewElement(b.ElementOf(row.segment, 0), 1) != 0, row.accepted);
    }
    // The single circle is refused by the count alone: its chain starts and ends at the centre.
    EXPECT_TRUE(IsChainClosed(rows[7].segment));
    // A segment that cannot be found counts as not closed.
    EXPECT_FALSE(IsChainClosed(999999));
}

TEST_F(Picks, HoleFilterAcceptsElementsOfHolesThatAreNotExcluded) {
    DrawingBuilder b;
    int open = -1, excluded = -1;
    b.HoleAt(0, 0, {}, &open);
    excluded = b.Segment(0, {CircleFig(30, 0, 3)}, {false, 0, {}, false});
    // The last argument marks the hole as excluded. Its circle does belong to a hole, so a refusal
    // below is due to that mark and not to a missing hole.
    b.Hole({excluded}, {}, 1);
    const int plain = b.Segment(0, {CircleFig(60, 0, 3)}, {false, 0, {}, false});
    b.Load();
    EXPECT_NE(AcceptHoleElement(b.ElementOf(open, 0), 1), 0);
    EXPECT_EQ(AcceptHoleElement(b.ElementOf(open, 0), 2), 0) << "instance must match";
    EXPECT_EQ(AcceptHoleElement(b.ElementOf(excluded, 0), 1), 0);
    EXPECT_EQ(AcceptHoleElement(b.ElementOf(plain, 0), 1), 0);
    // An element id that does not exist is refused like any other unsuitable element.
    EXPECT_EQ(AcceptHoleElement(-5, 1), 0);
}

TEST(MatchFigure, FindsTheFirstFigureOfTheElementsKindAndPlace) {
    FigureRecord kind5{};
    kind5.kind = 5;
    // Gives the eight values 1.5 to 8.5, distinct so that a comparison of the wrong pair fails.
    for (int i = 0; i < 8; ++i) kind5.u.raw[i] = i + 1.5;
    const FigureRecord figures[] = {
        CircleFig(0, 0, 5),                     // circles never match
        LineFig(0, 0, 10, 0),
        ArcFig(0, 0, 5, 0, 90),
        kind5,
        LineFig(0, 0, 10, 0),                   // a duplicate: the first one wins
    };
    // Takes the figure by value, so changing the kind leaves the geometry and the caller's record
    // alone.
    auto withKind = [](FigureRecord f, int kind) { f.kind = kind; return f; };
    FigureRecord nearKind5 = kind5;
    // These two changes lie on either side of the tolerance: 5e-7 must still match, 2e-6 must not.
    nearKind5.u.raw[7] += 5e-7;
    FigureRecord farKind5 = kind5;
    farKind5.u.raw[6] += 2e-6;
    struct Row { const char* name; FigureRecord own; int expected; };
    // Expected values are indexes from 0 into figures, or -1 for no match. The line is therefore
    // 1, since the circle holds 0, and its duplicate at 4 is not reported. A piece from x 2 to 8
    // matches the line from 0 to 10, but the reversed line does not, so direction counts. The line
    // ending at y -1e-9 has a direction just short of a full turn, which must still equal 0.
    const Row rows[] = {
        {"the same line", LineFig(0, 0, 10, 0), 1},
        {"a piece of the line", LineFig(2, 0, 8, 0), 1},
        {"the same line as kind 8", withKind(LineFig(0, 0, 10, 0), 8), 1},
        {"a line just below the axis", LineFig(0, 0, 10, -1e-9), 1},
        {"a parallel line", LineFig(0, 1, 10, 1), -1},
        {"a reversed line", LineFig(10, 0, 0, 0), -1},
        {"the same arc", ArcFig(0, 0, 5, 0, 90), 2},
        {"the same arc as kind 7", withKind(ArcFig(0, 0, 5, 0, 90), 7), 2},
        {"an arc of another radius", ArcFig(0, 0, 5.01, 0, 90), -1},
        {"kind 5 within tolerance", nearKind5, 3},
        {"kind 5 off in its value at 56", farKind5, -1},
        {"a circle", CircleFig(0, 0, 5), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MatchFigure(figures, 5, row.own), row.expected);
    }
}

TEST_F(Picks, GetElementFigureReadsTheElementsOwnRecord) {
    DrawingBuilder b;
    const int s = b.Plate(3, 0, 0, 40, 10);
    b.Load();
    FigureRecord f{};
    ASSERT_TRUE(GetElementFigure(1, b.ElementOf(s, 2), f));
    // Elements count from 0 and the outline starts at (0, 0), so element 2 is the third side, from
    // (40, 10) back to x 0. Reading any other side would give different coordinates.
    EXPECT_EQ(f.kind, QEV_FIG_LINE);
    EXPECT_NEAR(f.u.line.start.x, 40, 1e-6);
    EXPECT_NEAR(f.u.line.start.y, 10, 1e-6);
    EXPECT_NEAR(f.u.line.end.x, 0, 1e-6);
    EXPECT_FALSE(GetElementFigure(1, -1, f));
    EXPECT_FALSE(GetElementFigure(7, b.ElementOf(s, 0), f)) << "instance must match";
}

// ---- hole table ----

using HoleTableTest = WorkflowTest;

TEST_F(HoleTableTest, OneRowPerHoleInFirstPickOrder) {
    DrawingBuilder b;
    int a1 = -1, c1 = -1;
    const int holeA = b.HoleAt(10, 10, {}, &a1);
    const int a2 = b.Segment(0, {CircleFig(10, 10, 7)}, {false, 0, {}, false});
    // Makes hole A out of two segments. This has to happen before the next HoleAt call, while A is
    // still the last hole in the drawing.
    b.drawing.holes.back().segments.push_back(a2);
    const int holeC = b.HoleAt(30, 40, {}, &c1);
    const int plain = b.Segment(0, {LineFig(0, 0, 1, 1)}, {false, 0, {}, false});
    b.Load();
    PromptHoles();
    qev::PickSpec pick;
    // The first segment opens row 1 for hole C and a2 opens row 2 for hole A. The plain line is
    // skipped, and a1 and the second c1 find their holes already listed.
    pick.segments = {c1, a2, plain, a1, c1};
    EXPECT_EQ(qev::CompletePick(pick), 2);
    ASSERT_EQ(HoleCount, 2);
    EXPECT_EQ(HoleTable[1].holeId, holeC);
    EXPECT_EQ(HoleTable[2].holeId, holeA);
    EXPECT_NEAR(HoleTable[1].x, 30, 1e-6);
    EXPECT_NEAR(HoleTable[1].y, 40, 1e-6);
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(HoleTableTest, FiveHundredHolesFitAndTheNextIsRefused) {
    for (int total : {500, 501}) {
        SCOPED_TRACE(total);
        ResetAll();
        DrawingBuilder b;
        qev::PickSpec pick;
        // Holes stand 20 apart, so the last row identifies itself: row 500 belongs to i = 499 and
        // has x 9980.
        for (int i = 0; i < total; ++i) {
            int s = -1;
            b.HoleAt(i * 20.0, 0, {}, &s);
            pick.segments.push_back(s);
        }
        b.Load();
        PromptHoles();
        const int result = qev::CompletePick(pick);
        // The same in both runs: the 501st hole is refused while the 500 rows before it stay.
        EXPECT_EQ(HoleCount, 500);
        EXPECT_NEAR(HoleTable[500].x, 499 * 20.0, 1e-6);
        if (total == 500) {
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(MessageBoxes().empty());
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"메모리 허용치를 초과하였습니다."});
            // The refusal must also stop the sequence, so no cursor text of the side-view pick may
            // appear.
            const std::vector<std::string> cursors = Texts("cursor");
            EXPECT_TRUE(std::find(cursors.begin(), cursors.end(), "SECTION") == cursors.end());
        }
    }
}

TEST_F(HoleTableTest, CentreIsTheFirstCircleOfTheLastSegmentThatHasOne) {
    DrawingBuilder b;
    const int s1 = b.Segment(0, {LineFig(0, 0, 1, 0), CircleFig(1, 1, 2), CircleFig(2, 2, 2)}, {false, 0, {}, false});
    const int s2 = b.Segment(0, {CircleFig(5, 6, 2), CircleFig(7, 8, 2)}, {false, 0, {}, false});
    const int s3 = b.Segment(0, {LineFig(0, 0, 9, 9)}, {false, 0, {}, false});
    // Segments are walked in this order and a later circle replaces an earlier centre: s1 gives
    // (1, 1), s2 replaces it with (5, 6), its first circle, and s3 has no circle and changes
    // nothing.
    const int hole = b.Hole({s1, s2, s3}, {});
    b.Load();
    double x = -1, y = -1;
    EXPECT_TRUE(ReadHoleCentre(hole, x, y));
    EXPECT_NEAR(x, 5, 1e-6);
    EXPECT_NEAR(y, 6, 1e-6);
    // Start values that no centre here has, to show that a failed read leaves the output
    // untouched.
    double ux = -1, uy = -1;
    EXPECT_FALSE(ReadHoleCentre(-1, ux, uy));
    EXPECT_FALSE(ReadHoleCentre(999999, ux, uy));
    EXPECT_EQ(ux, -1);
}

TEST_F(HoleTableTest, HoleWithoutReadableCentreIsLeftOut) {
    DrawingBuilder b;
    const int noCircle = b.Segment(0, {LineFig(0, 0, 4, 0)}, {false, 0, {}, false});
    b.Hole({noCircle}, {});
    int good = -1;
    const int goodHole = b.HoleAt(40, 40, {}, &good);
    b.Load();

    // Stale rows from an earlier pick must not lend their centre to the unreadable hole.
    HoleTable[1] = HoleEntry{77, 123, 456};
    PromptHoles();
    qev::PickSpec pick;
    // The unreadable hole is picked first, so the good one must take row 1; a skipped hole leaves
    // no gap in the table.
    pick.segments = {noCircle, good};
    EXPECT_EQ(qev::CompletePick(pick), 2);
    ASSERT_EQ(HoleCount, 1);
    EXPECT_EQ(HoleTable[1].holeId, goodHole);
    EXPECT_NEAR(HoleTable[1].x, 40, 1e-6);

    events.clear();
    // A second pick in the same drawing. The count has to fall from 1 to 0, and with no row left
    // the pick answers as if no hole had been selected.
    PromptHoles();
    pick.segments = {noCircle};
    EXPECT_EQ(qev::CompletePick(pick), 0);
    EXPECT_EQ(HoleCount, 0);
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"선택된 구멍이 없습니다."});
}

}  // namespace
}  // namespace morvel::test
