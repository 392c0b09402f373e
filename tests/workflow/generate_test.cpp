// The generation driver: figure by type code, the switches, the order of the passes, the failure
// path, the loop over the holes and the user's layer made current again on every path.
#include "workflow_fixture.h"

#include "morvel/geometry/check.h"
#include "morvel/tables/tables.h"
#include "morvel/settings/extension_settings.h"

#include <climits>
#include <set>

namespace morvel::test {
namespace {

// ---- recording stand-ins for the figures, passes and bolts ----

std::vector<std::string> calls;
// -1 is the type of no hole in these tests, so by default every figure succeeds.
int failingType = -1;       // the figure of this type code returns false

// Ids 101 and 302 give "[101,302]"; an empty list gives "[]", so a pass that ran with nothing to
// trim still shows.
std::string Ids(const SegmentIdList& list) {
    std::string s;
    for (std::uint32_t id : list) s += (s.empty() ? "" : ",") + std::to_string(id);
    return "[" + s + "]";
}

// The type code doubles as the id of the created segment. A later trim entry such as "trimUp 1
// [101]" thus proves that the list the drill figure filled reached the trim pass. Call and segment
// are recorded before the result is decided, so a failing figure appears in the record too.
bool RecordFigure(const char* figure, HoleItem& item, SegmentIdList& created) {
    calls.push_back(std::string(figure) + " " + std::to_string(item.type) + " on " +
                    std::to_string(QevLyrGetCurrentLayer()));
    created.push_back(static_cast<std::uint32_t>(item.type));
    return item.type != failingType;
}
bool Drill(HoleItem& item, SegmentIdList& created) { return RecordFigure("drill", item, created); }
bool Tap(HoleItem& item, SegmentIdList& created) { return RecordFigure("tap", item, created); }
bool Plain(HoleItem& item, SegmentIdList& created) { return RecordFigure("plain", item, created); }
// j is the hole's place in the plate's list, and the driver must have stored that figure's
// segments in record j before it calls the trim.
bool TrimUp(int j, HoleLayer&, CreatedSegmentTable& table) {
    calls.push_back("trimUp " + std::to_string(j) + " " + Ids(table.records[j].up));
    return true;
}
bool TrimDown(int j, HoleLayer&, CreatedSegmentTable& table) {
    calls.push_back("trimDown " + std::to_string(j) + " " + Ids(table.records[j].down));
    return true;
}
// Named by layer and not by index, as the pass runs once a plate. The through segments are read
// from record 1; an empty list for a later plate shows that nothing was carried over from the
// plate before.
bool TrimThru(HoleLayer& plate, CreatedSegmentTable& table) {
    calls.push_back("trimThru " + std::to_string(plate.layer) + " " + Ids(table.records[1].thru));
    return true;
}
void CentreLine(const HoleLayer& plate) { calls.push_back("centre " + std::to_string(plate.layer)); }
// The second number adds the up and through holes of plate 1. In the hole loop each hole has one
// step, so a 2 there would mean that the steps of the previous hole were left in the lists.
void Bolts(int n, HoleLayer* db) {
    calls.push_back("bolts " + std::to_string(n) + " " + std::to_string(db[1].up.count + db[1].thru.count));
}
// Filled by position, and several steps share a signature: swapping TrimUp with TrimDown, or Drill
// with Tap, would still compile.
const GenerationSteps kRecorders{Drill, Tap, Plain, TrimUp, TrimDown, TrimThru, CentreLine, Bolts};

HoleItem Item(int type) {
    HoleItem item;
    item.type = type;
    return item;
}

// calls and failingType live outside the fixture, so each test must reset them or it would see
// what the last one left. The empty drawing does the same for drawing state.
class Generation : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        calls.clear();
        failingType = -1;
        qev::LoadDrawing(qev::Drawing{});
    }
    // Plate 1 (layer 5): HoleUp 101, 301; HoleDown 401; HoleThru 302. Plate 2 (layer 6): empty.
    void FillTwoPlates() {
        // The whole entry is reset first, so nothing from an earlier row survives. The lists are
        // used from index 1 to count; element 0 stays unused.
        HoleLayerDB[1] = HoleLayer{};
        HoleLayerDB[1].layer = 5;
        HoleLayerDB[1].up.count = 2;
        HoleLayerDB[1].up.items[1] = Item(101);
        HoleLayerDB[1].up.items[2] = Item(301);
        HoleLayerDB[1].down.count = 1;
        HoleLayerDB[1].down.items[1] = Item(401);
        HoleLayerDB[1].thru.count = 1;
        HoleLayerDB[1].thru.items[1] = Item(302);
        HoleLayerDB[2] = HoleLayer{};
        HoleLayerDB[2].layer = 6;
    }
};

TEST(ChooseSectionFigure, TypeCodeRanges) {
    struct Row { int type; SectionFigure figure; };
    // The rows sit on both sides of the limits: 101 and 199 are drills while 100 and 200 are not,
    // 401 and 499 are taps while 400 and 500 are not. -150 would be taken for a drill if the sign
    // were dropped.
    const Row rows[] = {
        {0, SectionFigure::Plain},   {100, SectionFigure::Plain}, {101, SectionFigure::Drill},
        {150, SectionFigure::Drill}, {199, SectionFigure::Drill}, {200, SectionFigure::Plain},
        {301, SectionFigure::Plain}, {400, SectionFigure::Plain}, {401, SectionFigure::Tap},
        {499, SectionFigure::Tap},   {500, SectionFigure::Plain}, {-150, SectionFigure::Plain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(ChooseSectionFigure(row.type), row.figure);
    }
}

TEST(HoleFamilyOf, EveryCodeHasAFigureAndABoltRole) {
    struct Row { int type; BoltRole role; };
    const Row rows[] = {
        {100, BoltRole::HeadSeat}, {101, BoltRole::PassThrough}, {199, BoltRole::PassThrough},
        {301, BoltRole::HeadSeat}, {401, BoltRole::Thread},      {499, BoltRole::Thread},
        {500, BoltRole::HeadSeat}, {INT_MIN, BoltRole::HeadSeat}, {INT_MAX, BoltRole::HeadSeat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(HoleFamilyOf(row.type).boltRole, row.role);
    }
    // Compares addresses, since an equal copy of the fallback would not do.
    EXPECT_EQ(&HoleFamilyOf(300), &kOtherHoleFamily) << "a code of no family gets the named fallback";
}

TEST_F(Generation, DrawsEachPlateOnItsLayerUnderTheSwitches) {
    const std::vector<std::string> figures = {"drill 101 on 5", "plain 301 on 5", "tap 401 on 5", "plain 302 on 5"};
    struct Row { const char* name; bool section, centre; std::vector<std::string> expected; };
    // On a plate the up holes come first, then down, then through. With sections on, each up or
    // down figure is trimmed before the next is drawn, while through holes are trimmed together
    // once at the end, followed by the centre line. Plate 2 has no holes but still gets its
    // through trim and centre line.
    const Row rows[] = {
        {"both off", false, false, figures},
        {"centre line alone draws nothing more", false, true, figures},
        {"section without centre line", true, false,
         {"drill 101 on 5", "trimUp 1 [101]", "plain 301 on 5", "trimUp 2 [301]", "tap 401 on 5",
          "trimDown 1 [401]", "plain 302 on 5", "trimThru 5 [302]", "trimThru 6 []"}},
        {"section and centre line", true, true,
         {"drill 101 on 5", "trimUp 1 [101]", "plain 301 on 5", "trimUp 2 [301]", "tap 401 on 5",
          "trimDown 1 [401]", "plain 302 on 5", "trimThru 5 [302]", "centre 5", "trimThru 6 []", "centre 6"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        // Filled again for each row because the driver takes the plates by non-const reference and
        // could change them.
        FillTwoPlates();
        SectionSettings.IsSectionDraw = row.section;
        SectionSettings.IsCenterLine = row.centre;
        EXPECT_TRUE(GenerateSections(2, HoleLayerDB, kRecorders));
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(QevLyrGetCurrentLayer(), 6) << "the last plate's layer; the caller restores";
    }
}

TEST_F(Generation, FailingFigureEndsTheDriverAtOnce) {
    FillTwoPlates();
    SectionSettings.IsSectionDraw = true;
    SectionSettings.IsCenterLine = true;
    // 401 is the third figure of plate 1. It is recorded and then fails, so its own trim, the
    // through hole, the centre line and all of plate 2 must be missing.
    failingType = 401;
    EXPECT_FALSE(GenerateSections(2, HoleLayerDB, kRecorders));
    EXPECT_EQ(calls, (std::vector<std::string>{"drill 101 on 5", "trimUp 1 [101]", "plain 301 on 5",
                                               "trimUp 2 [301]", "tap 401 on 5"}));
}

// Holes 1 .. 3 each with one through step on the plate's layer 5.
class HoleLoop : public Generation {
protected:
    void SetUp() override {
        Generation::SetUp();
        DrawingBuilder b;
        for (int i = 1; i <= 3; ++i) {
            // The type code carries the hole number, 301 to 303, so the recorded figures tell
            // which hole was being drawn.
            HoleTable[i] = HoleEntry{b.HoleAt(20.0 * i, 50, {Step(300 + i, 5, 9, true)}), 20.0 * i, 50};
        }
        // 42 differs from the plate's layer 5, so a layer that was not restored would show.
        b.drawing.currentLayer = 42;
        b.Load();
        HoleCount = 3;
        CurrentViewOrientation = Below;
        HoleLayerDB[1] = HoleLayer{};
        HoleLayerDB[1].layer = 5;
        HoleLayerDB[1].box = Box{0, -20, 100, -10};
    }
};

TEST_F(HoleLoop, BoltsFollowEachHolesSectionsAndTheLayerComesBackOnEveryPath) {
    struct Row { const char* name; bool bolts; int failType; bool unreadableHole2; std::vector<std::string> expected; };
    // A failure at hole 2 must leave hole 1 complete with its bolts, give hole 2 no bolts and
    // never start hole 3.
    const Row rows[] = {
        {"all holes, bolts off", false, -1, false, {"plain 301 on 5", "plain 302 on 5", "plain 303 on 5"}},
        {"all holes, bolts on", true, -1, false,
         {"plain 301 on 5", "bolts 1 1", "plain 302 on 5", "bolts 1 1", "plain 303 on 5", "bolts 1 1"}},
        {"figure of hole 2 fails", true, 302, false, {"plain 301 on 5", "bolts 1 1", "plain 302 on 5"}},
        {"hole 2 cannot be read", true, -1, true, {"plain 301 on 5", "bolts 1 1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        events.clear();
        SectionSettings.IsBoltDraw = row.bolts;
        failingType = row.failType;
        // The table is shared by all rows, so the real id is put back after the run; 999999
        // belongs to no hole in this drawing.
        const int hole2 = HoleTable[2].holeId;
        if (row.unreadableHole2) HoleTable[2].holeId = 999999;
        // Set again for each row, so one row that fails to restore the layer does not spoil the
        // next.
        QevLyrSetCurrentLayer(42);
        GenerateHoles(1, HoleLayerDB, kRecorders);
        HoleTable[2].holeId = hole2;
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(QevLyrGetCurrentLayer(), 42);
        if (row.unreadableHole2) {
            EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"구멍데이터[2]를 참조할수 없습니다."});
        }
    }
}

// ---- the whole command with the real figures ----

using Command = WorkflowTest;

// A side view of three plates stacked downwards, from y 0 to -20, to -50 and to -80, on layers 1,
// 2 and 3. The user's layer is 9, which no plate uses, so it can be told apart after the run.
struct TwoPlatesBelow {
    DrawingBuilder b;
    int holeSegment = -1, plate1 = -1, plate2 = -1, other = -1;
    explicit TwoPlatesBelow(const std::vector<qev::HoleStepValue>& steps) {
        b.HoleAt(40, 60, steps, &holeSegment);
        plate1 = b.Plate(1, 0, -20, 80, 0);
        plate2 = b.Plate(2, 0, -50, 80, -20);
        other = b.Plate(3, 0, -80, 80, -50);    // not picked
        b.drawing.currentLayer = 9;
        b.Load();
    }
    int Run() {
        PromptHoles();
        qev::PickSpec holes;
        holes.segments = {holeSegment};
        // The command takes two picks in turn: the tests expect 2 after the holes, with the side
        // view still to be picked, and 0 once that is done. -1 means the first pick already went
        // another way.
        if (qev::CompletePick(holes) != 2) return -1;
        qev::PickSpec side;
        // The lower plate is listed first, so the picks do not come in the order in which the
        // plates are stacked.
        side.segments = {plate2, plate1};
        return qev::CompletePick(side);
    }
};

// Layers of the segments drawn since `before`; the plates moved to plane 6 are not drawn ones.
std::vector<int> NewSegmentLayers(const qev::Drawing& before, const qev::Drawing& after) {
    // Segments are told apart by id, so one that existed before is left out even if the run moved
    // it to another layer. The result has one entry a segment, with repeated layers kept.
    std::set<int> known;
    for (const qev::Segment& s : before.segments) known.insert(s.id);
    std::vector<int> layers;
    for (const qev::Segment& s : after.segments) {
        if (known.count(s.id) == 0 && s.projection != 6) layers.push_back(s.layer);
    }
    return layers;
}

TEST_F(Command, SectionsLandOnThePickedPlatesLayersAndTheUserLayerReturns) {
    // The last step lies on layer 3, whose plate is not picked, so nothing may be drawn for it;
    // the loop below accepts layers 1 and 2 only.
    TwoPlatesBelow d({Step(301, 1, 14, false, 5), Step(101, 1, 9, true), Step(302, 2, 9, false, 10),
                      Step(303, 3, 9, true)});
    SectionSettings.IsSectionDraw = true;
    SectionSettings.IsCenterLine = true;
    const qev::Drawing before = qev::SnapshotDrawing();
    EXPECT_EQ(d.Run(), 0);
    EXPECT_TRUE(MessageBoxes().empty());
    const qev::Drawing after = qev::SnapshotDrawing();
    EXPECT_EQ(after.currentLayer, 9);
    const std::vector<int> layers = NewSegmentLayers(before, after);
    ASSERT_FALSE(layers.empty());
    // The loop alone would also pass if just one plate were drawn, so each of the two must be seen
    // at least once.
    bool onPlate1 = false, onPlate2 = false;
    for (int layer : layers) {
        EXPECT_TRUE(layer == 1 || layer == 2) << layer;
        onPlate1 = onPlate1 || layer == 1;
        onPlate2 = onPlate2 || layer == 2;
    }
    EXPECT_TRUE(onPlate1);
    EXPECT_TRUE(onPlate2);
}

// A second run over the side view with hatching on draws hatch lines again as they stood and takes
// them back: the hatch list then holds only segments the drawing holds.
TEST_F(Command, ARerunsHatchListNamesOnlySegmentsTheDrawingHolds) {
    const ExtensionSettingsRecord saved = ExtensionSettings;
    TwoPlatesBelow d({Step(301, 1, 14, false, 5), Step(101, 1, 9, true), Step(302, 2, 9, false, 10)});
    SectionSettings.IsSectionDraw = true;
    ExtensionSettings.IsHatch = true;
    ExtensionSettings.mHatchAngle = 45;
    ExtensionSettings.mHatchSpacing = 2.5;
    ExtensionSettings.IsNeverTwiceSame = true;
    ASSERT_EQ(d.Run(), 0);
    // Without this the loop at the end could pass on an empty list and prove nothing.
    ASSERT_FALSE(HatchSegmentList.empty());
    PromptHoles();
    qev::PickSpec holes;
    holes.segments = {d.holeSegment};
    ASSERT_EQ(qev::CompletePick(holes), 2);
    qev::PickSpec side;
    // Plates 1 and 2 span x 0 to 80 and y 0 to -50; the window takes them in with a margin of 1,
    // while plate 3 reaches down to -80.
    side.window = qev::Box{-1, -51, 81, 1};
    ASSERT_EQ(qev::CompletePick(side), 0);
    for (const std::uint32_t id : HatchSegmentList)
        EXPECT_GE(QevSgmGetLayer(static_cast<int>(id)), 0) << "hatch segment " << id << " is not in the drawing";
    ExtensionSettings = saved;
}

TEST_F(Command, TappedStepWithoutMasterRowStopsAndTheUserLayerReturns) {
    // With no rows in the tap table, the tapped step on plate 2 cannot find its data, while plate
    // 1 before it needs none.
    TapRowCount = 0;
    TwoPlatesBelow d({Step(301, 1, 14, false, 5), Step(401, 2, 8, false, 10)});
    SectionSettings.IsSectionDraw = true;
    const qev::Drawing before = qev::SnapshotDrawing();
    // The stop is told to the user in one message, yet the command itself still ends with 0.
    EXPECT_EQ(d.Run(), 0);
    EXPECT_EQ(MessageBoxes().size(), 1u);
    const qev::Drawing after = qev::SnapshotDrawing();
    EXPECT_EQ(after.currentLayer, 9);
    const std::vector<int> layers = NewSegmentLayers(before, after);
    EXPECT_FALSE(layers.empty()) << "plate 1 stays drawn";
    for (int layer : layers) EXPECT_EQ(layer, 1);
}

// A figure step that overfills its plate's HoleThru list, as a fault elsewhere would.
bool OverfillingPlain(HoleItem& item, SegmentIdList& created) {
    // One more than the list can hold, set before the normal recorder runs. The figure therefore
    // succeeds, and the damage is there for whatever reads the list next.
    HoleLayerDB[1].thru.count = kHoleItemCapacity + 1;
    return Plain(item, created);
}

TEST_F(HoleLoop, BrokenInvariantIsReportedAndEndsTheStepWithTheUserLayerBack) {
    // A copy, so that replacing one step leaves the shared recorders as they are for the other
    // tests.
    GenerationSteps steps = kRecorders;
    steps.drawPlain = OverfillingPlain;
    QevLyrSetCurrentLayer(42);
    // The function is left by an exception here, so the user's layer checked below must come back
    // without the normal return path.
    EXPECT_THROW(GenerateHoles(1, HoleLayerDB, steps), InvariantBroken);
    EXPECT_EQ(calls, std::vector<std::string>{"plain 301 on 5"}) << "nothing past the broken list is drawn";
    EXPECT_EQ(QevLyrGetCurrentLayer(), 42);
    const std::vector<std::string> errors = Texts("error");
    // Exactly one report, and as an error text: the last check makes sure no message box was shown
    // as well.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("[Morvel] 내부 오류: list.count <= kHoleItemCapacity"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("generate.cpp:"), std::string::npos) << errors[0];
    // The place is named from the source root: no folder of the machine that built it.
    EXPECT_NE(errors[0].find(" (morvel/workflow/generate.cpp:"), std::string::npos) << errors[0];
    EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace morvel::test
