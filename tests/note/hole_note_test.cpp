// The note of every kind of hole, in both styles, to the exact strings a drafter writes for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvel/note/hole_note.h"

namespace morvel {
namespace {

// Hole type codes of the three figures.
constexpr int kDrilled = 101;
constexpr int kFlatBottomed = 301;
constexpr int kTapped = 401;

// One step of a case in short form. The defaulted members come last, so a plain step needs five
// values; a tapped one spells out two zero chamfers to reach the pitch.
struct StepData {
    int plate;
    char list;          // 'u' from the near face, 'd' from the far face, 't' through
    int type;
    double diameter;
    double depth;
    // chamfer1 belongs to the near face and chamfer2 to the far one. A blind step shows the
    // chamfer of the face it starts from: 0.3 and 0.5 on a 'd' step give 0.5×45°. A through step
    // shows both.
    double chamfer1 = 0;
    double chamfer2 = 0;
    // Zero means no pitch is known, and the note then leaves the tap drill out: the M7 case has
    // one line, M7 ↧10.
    double pitch = 0;
};

// One hole and its expected lines in both styles. The line counts may differ: a blind tap takes
// two lines in symbols, thread and tap drill, but a single line with the drill in brackets in
// words.
struct Case {
    const char* name;
    std::vector<StepData> steps;
    std::vector<std::wstring> symbols;
    std::vector<std::wstring> words;
};

// M8 x 1.25 tapped 12 deep: the tap drill is 8 - 1.25 = 6.75 across, and its cylinder reaches
// 12 + 1.25 / (2 tan 30°) + 8 / 2 = 17.0825 deep. M10 x 1.5 tapped 20: 8.5 across, 26.299 deep.
const Case kCases[] = {
    {"through bore", {{1, 't', kDrilled, 9, 0}}, {L"⌀9"}, {L"Ø9 관통"}},
    {"blind drilled", {{1, 'u', kDrilled, 9, 12}}, {L"⌀9 ↧12"}, {L"Ø9 깊이 12"}},
    {"counterbored",
     {{1, 'u', kFlatBottomed, 15, 8.6}, {1, 't', kDrilled, 9, 0}},
     {L"⌴⌀15 ↧8.6", L"⌀9"},
     {L"Ø15 깊이 8.6 깊은 자리파기", L"Ø9 관통"}},
    {"counterbored from both faces",
     {{1, 'u', kFlatBottomed, 15, 8.6}, {1, 't', kDrilled, 9, 0}, {1, 'd', kFlatBottomed, 14, 5}},
     {L"⌴⌀15 ↧8.6", L"⌀9", L"⌴⌀14 ↧5 FAR SIDE"},
     {L"Ø15 깊이 8.6 깊은 자리파기", L"Ø9 관통", L"반대면 Ø14 깊이 5 깊은 자리파기"}},
    {"tapped blind", {{1, 'u', kTapped, 8, 12, 0, 0, 1.25}},
     {L"M8 ↧12", L"⌀6.75 ↧17.08"},
     {L"M8 탭 깊이 12 (기초구멍 Ø6.75 깊이 17.08)"}},
    {"tapped blind, M10 x 1.5", {{2, 'u', kTapped, 10, 20, 0, 0, 1.5}},
     {L"M10 ↧20", L"⌀8.5 ↧26.3"},
     {L"M10 탭 깊이 20 (기초구멍 Ø8.5 깊이 26.3)"}},
    {"tapped through", {{1, 't', kTapped, 8, 0, 0, 0, 1.25}}, {L"M8"}, {L"M8 탭 관통"}},
    {"tapped from the far face", {{1, 'd', kTapped, 6, 10, 0, 0, 1}},
     {L"M6 ↧10 FAR SIDE", L"⌀5 ↧13.87"},
     {L"반대면 M6 탭 깊이 10 (기초구멍 Ø5 깊이 13.87)"}},
    {"tapped with no master row: no tap drill", {{1, 'u', kTapped, 7, 10}}, {L"M7 ↧10"}, {L"M7 탭 깊이 10"}},
    {"blind drilled, chamfered", {{1, 'u', kDrilled, 10, 12, 1}}, {L"⌀10 ↧12 1×45°"}, {L"Ø10 깊이 12 C1"}},
    {"blind from the far face, chamfered at its own face", {{1, 'd', kDrilled, 10, 12, 0.3, 0.5}},
     {L"⌀10 ↧12 0.5×45° FAR SIDE"}, {L"반대면 Ø10 깊이 12 C0.5"}},
    {"through, chamfered at both faces", {{1, 't', kDrilled, 9, 0, 1, 1.5}},
     {L"⌀9 1×45° 1.5×45° FAR SIDE"}, {L"Ø9 관통 C1 반대면 C1.5"}},
    {"through a stack, plate by plate",
     {{2, 't', kDrilled, 11, 0}, {1, 'u', kFlatBottomed, 28, 7}, {1, 't', kDrilled, 11, 0}, {3, 'u', kTapped, 10, 22, 0, 0, 1.5}},
     {L"⌴⌀28 ↧7", L"⌀11", L"⌀11", L"M10 ↧22", L"⌀8.5 ↧28.3"},
     {L"Ø28 깊이 7 깊은 자리파기", L"Ø11 관통", L"Ø11 관통", L"M10 탭 깊이 22 (기초구멍 Ø8.5 깊이 28.3)"}},
};

// Turns the short steps of a case into the plate table NoteSteps reads. Fill has to run before
// each case, since the table is a member that lives through the whole loop of the test.
class HoleNoteTest : public ::testing::Test {
protected:
    void Fill(const std::vector<StepData>& steps) {
        // Clears all plates, not just those the next case uses. Otherwise steps of the case before
        // would stay in the lists and show up as extra note lines.
        for (HoleLayer& plate : db) plate = HoleLayer{};
        for (const StepData& s : steps) {
            HoleItemList& list = s.list == 'u' ? db[s.plate].up : s.list == 'd' ? db[s.plate].down : db[s.plate].thru;
            // Items are counted from 1: the count goes up first and then serves as the index, so
            // the first step lands in items[1] and items[0] stays unused.
            HoleItem& item = list.items[++list.count];
            item.type = s.type;
            item.diameter = s.diameter;
            item.depth = s.depth;
            item.through = s.list == 't' ? 1 : 0;
            // entry is 1 for a step from the far face, which the expected notes show as FAR SIDE
            // or 반대면. A through step keeps 0.
            item.entry = s.list == 'd' ? 1 : 0;
            item.chamfer1 = s.chamfer1;
            item.chamfer2 = s.chamfer2;
            item.pitch = s.pitch;
        }
    }
    // The extra element lets plates be indexed by their number, from 1, like the items.
    HoleLayer db[kHoleLayerCapacity + 1];
};

TEST_F(HoleNoteTest, EveryKindOfHoleInBothStyles) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fill(c.steps);
        // The cases use plates 1 to 3. The M10 x 1.5 case fills plate 2 alone, so plates without
        // steps must add no lines; the stack case lists plate 2 first and still expects plate 1's
        // lines at the top.
        const std::vector<NoteStep> steps = NoteSteps(3, db);
        EXPECT_EQ(HoleNoteLines(steps, NoteStyle::Symbols), c.symbols);
        EXPECT_EQ(HoleNoteLines(steps, NoteStyle::Words), c.words);
    }
}

TEST(CountedNoteLines, TheCountGoesInFrontOfTheFirstLineOnly) {
    const std::vector<std::wstring> lines{L"M8 ↧12", L"⌀6.75 ↧17.08"};
    EXPECT_EQ(CountedNoteLines(lines, 4), (std::vector<std::wstring>{L"4×M8 ↧12", L"⌀6.75 ↧17.08"}));
    // A count of 1 adds no prefix, so a single hole reads M8 ↧12 and not 1×M8 ↧12. With no lines
    // at all there is nothing to put the count on, and the result stays empty.
    EXPECT_EQ(CountedNoteLines(lines, 1), lines);
    EXPECT_TRUE(CountedNoteLines({}, 3).empty());
}

}  // namespace
}  // namespace morvel
