// The chart's kinds and tags as properties of the holes, not of the pick's order; its datum and CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "morvel/note/hole_chart.h"

namespace morvel {
namespace {

// Each vector is one note, a line per element. Tests that need two holes of one kind hand both the
// same vector, as the note text is one thing that tells the kinds here apart.
const std::vector<std::wstring> kThrough{L"⌀9"};
const std::vector<std::wstring> kTapped{L"M8 ↧12", L"⌀6.75 ↧17.08"};
const std::vector<std::wstring> kCounterbored{L"⌴⌀15 ↧8.6", L"⌀9"};

// The id is 100 + row, so a chart that mixed up the hole-table row, the host id and the index into
// the list would show: row 4 has id 104 and sits at index 3 in Grid(). The default radius 4.5 is
// half of the ⌀9 in kThrough.
NotedHole Hole(int row, double x, double y, const std::vector<std::wstring>& lines, double radius = 4.5) {
    return NotedHole{row, 100 + row, {x, y}, radius, lines};
}

// Two rows of three: y = 10 swept before y = 30, each from the left.
std::vector<NotedHole> Grid() {
    // The list is deliberately not in sweep order: the first element is the right end of the lower
    // row, and hole 2 is the one nearest the origin. A chart that just kept the order of the pick
    // would number 101 before 102.
    return {Hole(1, 30, 10, kThrough), Hole(2, 10, 10, kThrough), Hole(3, 10, 30, kThrough),
            Hole(4, 20, 10, kTapped), Hole(5, 30, 30, kTapped), Hole(6, 20, 30, kCounterbored, 7.5)};
}

// The tag of every hole, by host id.
std::map<int, std::wstring> TagsById(const std::vector<NotedHole>& holes, const HoleChart& chart) {
    std::map<int, std::wstring> tags;
    // row.hole is an index into the list the chart was built from, so the same list in the same
    // order has to be passed here. Keying by host id makes charts of differently ordered lists
    // comparable, but it loses the order of the rows.
    for (const ChartRow& row : chart.rows) tags[holes[row.hole].holeId] = row.tag;
    return tags;
}

// Keeps what TagsById drops, the sequence of the chart's rows, again as host ids so that it does
// not depend on the order of the list.
std::vector<int> RowIds(const std::vector<NotedHole>& holes, const HoleChart& chart) {
    std::vector<int> ids;
    for (const ChartRow& row : chart.rows) ids.push_back(holes[row.hole].holeId);
    return ids;
}

TEST(HoleChart, KindsAreLetteredAndNumberedInTheSweepFromTheDatum) {
    const std::vector<NotedHole> holes = Grid();
    const HoleChart chart = BuildHoleChart(holes, {0, 0});
    // The sweep meets 102, 104, 101 at y = 10, then 103, 106, 105 at y = 30. The kinds first turn
    // up as through, tapped, counterbored, matching A, B, C, and the numbers count within a kind:
    // 101 is the second through hole met, so A2.
    const std::map<int, std::wstring> expected{{102, L"A1"}, {101, L"A2"}, {103, L"A3"},
                                               {104, L"B1"}, {105, L"B2"}, {106, L"C1"}};
    EXPECT_EQ(TagsById(holes, chart), expected);
    // Rows are grouped by kind before sweep order: 103 at y = 30 stands ahead of 104 at y = 10
    // because all of A comes first.
    EXPECT_EQ(RowIds(holes, chart), (std::vector<int>{102, 101, 103, 104, 105, 106}));
    ASSERT_EQ(chart.kinds.size(), 3u);
    EXPECT_EQ(chart.kinds[0].members.size(), 3u);
    EXPECT_EQ(chart.kinds[1].members.size(), 2u);
    EXPECT_EQ(chart.kinds[2].members.size(), 1u);
}

TEST(HoleChart, AnyOrderOfThePickGivesTheSameTagsAndRows) {
    std::vector<NotedHole> holes = Grid();
    // std::next_permutation reaches all orders only when it starts from the ascending one, and it
    // returns false when it wraps round. The sort and the loop must therefore use the same
    // comparison; the ids are distinct, so six holes give 6! = 720 orders.
    std::sort(holes.begin(), holes.end(), [](const NotedHole& a, const NotedHole& b) { return a.holeId < b.holeId; });
    const HoleChart first = BuildHoleChart(holes, {0, 0});
    const std::map<int, std::wstring> tags = TagsById(holes, first);
    const std::vector<int> rows = RowIds(holes, first);
    int permutations = 0;
    do {
        const HoleChart chart = BuildHoleChart(holes, {0, 0});
        // ASSERT ends the test at the first order that differs, instead of reporting up to 720
        // similar failures.
        ASSERT_EQ(TagsById(holes, chart), tags);
        ASSERT_EQ(RowIds(holes, chart), rows);
        ++permutations;
    } while (std::next_permutation(holes.begin(), holes.end(),
                                   [](const NotedHole& a, const NotedHole& b) { return a.holeId < b.holeId; }));
    EXPECT_EQ(permutations, 720);
}

TEST(HoleChart, CentresWithinTheToleranceShareARowAndTwoHolesOnOneCentreKeepAnOrder) {
    // 1e-9 above its neighbour is the same row: swept by x. Two holes on one centre go by note.
    const std::vector<NotedHole> holes{Hole(1, 50, 10 + 1e-9, kThrough), Hole(2, 40, 10, kThrough),
                                       Hole(3, 60, 10, kTapped), Hole(4, 60, 10, kThrough)};
    // The same holes in the opposite pick order: a tie settled by position in the list would swap
    // 103 and 104 here.
    std::vector<NotedHole> reversed(holes.rbegin(), holes.rend());
    // Hole 1 lies 1e-9 higher but at x = 50, so it must come between x = 40 and x = 60 and become
    // A2. Comparing y exactly would sweep it last and make it A3. At (60, 10) the through hole and
    // the tapped one fall into different kinds, A3 and B1.
    const std::map<int, std::wstring> expected{{102, L"A1"}, {101, L"A2"}, {104, L"A3"}, {103, L"B1"}};
    EXPECT_EQ(TagsById(holes, BuildHoleChart(holes, {0, 0})), expected);
    EXPECT_EQ(TagsById(reversed, BuildHoleChart(reversed, {0, 0})), expected);
}

TEST(HoleChart, TheDatumIsTheOutlinesLowerLeftCornerOrTheFirstHole) {
    const std::vector<NotedHole> holes = Grid();
    // The widest outline to the left is hole 2's (radius 4.5 at x 10), the lowest row's y 10.
    const Point corner = ChartDatum(holes, false);
    // 10 - 4.5 = 5.5 on both axes. Hole 6 has the larger radius, 7.5, but reaches only to x = 12.5
    // and y = 22.5, so it does not set the corner.
    EXPECT_DOUBLE_EQ(corner.x, 5.5);
    EXPECT_DOUBLE_EQ(corner.y, 5.5);
    const Point first = ChartDatum(holes, true);    // hole-table row 1, wherever it stands
    EXPECT_DOUBLE_EQ(first.x, 30);
    EXPECT_DOUBLE_EQ(first.y, 10);

    const HoleChart chart = BuildHoleChart(holes, first);
    for (const ChartRow& row : chart.rows) {
        // Chart coordinates are measured from the datum, so hole 2 at (10, 10) gets x = -20 and y
        // = 0. Negative values are valid.
        EXPECT_NEAR(row.x, holes[row.hole].centre.x - 30, 1e-6);
        EXPECT_NEAR(row.y, holes[row.hole].centre.y - 10, 1e-6);
    }
}

TEST(HoleChart, KindLettersGoOnPastZ) {
    // The cases sit on both sides of each change of length: 26 single letters end at index 25, and
    // 26 × 26 = 676 pairs end at 25 + 676 = 701, so 702 is the first with three letters.
    const std::pair<int, const wchar_t*> cases[] = {{0, L"A"}, {1, L"B"}, {25, L"Z"}, {26, L"AA"},
                                                    {27, L"AB"}, {701, L"ZZ"}, {702, L"AAA"}};
    for (const auto& [index, letters] : cases) EXPECT_EQ(KindLetter(index), letters) << index;
}

TEST(HoleChart, CsvHasTheDatumFirstAndQuotesNotesWithCommas) {
    const std::vector<NotedHole> holes{Hole(1, 12.5, 14, kTapped), Hole(2, 52, 14, kThrough)};
    // With the datum at (8, 16) the first hole becomes 12.5 - 8 = 4.5 and 14 - 16 = -2. It is
    // swept first, so the tapped kind is A here, unlike in Grid().
    const HoleChart chart = BuildHoleChart(holes, {8, 16});
    // The two lines of the tapped note are joined with a comma and a blank, which is why that
    // field is quoted and the one-line note is not. The literals are split after \xA7 and \x80
    // because a hex escape runs on over following hex digits and would swallow the 12 or the 9.
    EXPECT_EQ(HoleChartCsv(holes, chart),
              "datum_x,datum_y\r\n"
              "8,16\r\n"
              "tag,x,y,hole_row,hole_id,note,count\r\n"
              "A1,4.5,-2,1,101,\"M8 \xE2\x86\xA7" "12, \xE2\x8C\x80" "6.75 \xE2\x86\xA7" "17.08\",1\r\n"
              "B1,44,-2,2,102,\xE2\x8C\x80" "9,1\r\n");
}

}  // namespace
}  // namespace morvel
