// The hole chart's kinds, tags and rows, and its CSV text.
#include "morvel/note/hole_chart.h"

#include "morvel/geometry/number_text.h"
#include "platform/system/utf.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace morvel {
namespace {

// Centres closer than this in y lie in one row of the sweep.
constexpr double kSweepRowTolerance = 1.0 / 1000000.0;

// Row by row from the datum; ties (one centre twice) by note, then host id, so that the order
// never depends on the pick.
bool SweepsBefore(const NotedHole& a, const NotedHole& b) {
    // Heights 10 and 10.0000005 count as one row and are ordered by x; 10 and 10.1 are ordered by
    // y alone.
    if (std::fabs(a.centre.y - b.centre.y) > kSweepRowTolerance) return a.centre.y < b.centre.y;
    if (a.centre.x != b.centre.x) return a.centre.x < b.centre.x;
    if (a.lines != b.lines) return a.lines < b.lines;
    return a.holeId < b.holeId;
}

std::string CsvField(const std::wstring& text) {
    const std::string utf8 = platform::ToUtf8(text);
    // Only a field holding a comma, quote or line break is quoted. A note of several lines is
    // joined by commas, so it always is. Searching bytes works because UTF-8 never uses ASCII
    // values inside a longer character.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string quoted = "\"";
    for (const char c : utf8) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Up to six decimals, where the drawn table asks for two, so the two outputs can differ in their
// last digits.
std::string CsvNumber(double value) { return platform::ToUtf8(FormatNumber(value, 0, 6)); }

}  // namespace

Box OutlineBox(const std::vector<NotedHole>& holes) {
    Box box;
    for (const NotedHole& h : holes) {
        // Two opposite corners are enough for a circle: centre (10, 20) with radius 3 adds (7, 17)
        // and (13, 23).
        GrowBox(box, {h.centre.x - h.radius, h.centre.y - h.radius});
        GrowBox(box, {h.centre.x + h.radius, h.centre.y + h.radius});
    }
    return box;
}

Point ChartDatum(const std::vector<NotedHole>& holes, bool firstHole) {
    // Also keeps the dereference below from reaching the end of an empty list.
    if (holes.empty()) return {0, 0};
    if (firstHole) {
        // The smallest table row among the given holes, wherever it stands in the vector.
        const auto first = std::min_element(holes.begin(), holes.end(),
                                            [](const NotedHole& a, const NotedHole& b) { return a.row < b.row; });
        return first->centre;
    }
    const Box box = OutlineBox(holes);
    return {box.minX, box.minY};
}

std::wstring KindLetter(int index) {
    std::wstring letters;
    // Letters come out last first, and there is no zero digit, hence the i - 1. Index 25 gives Z
    // and stops; index 26 starts at 27, gives A, goes on with 1 and gives A again: AA.
    for (int i = index + 1; i > 0; i = (i - 1) / 26) letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + (i - 1) % 26));
    return letters;
}

HoleChart BuildHoleChart(const std::vector<NotedHole>& holes, const Point& datum) {
    HoleChart chart;
    chart.datum = datum;
    // Indexes are sorted and the holes stay put, so members and rows refer to the caller's vector;
    // the chart must be used with that same vector, unchanged.
    std::vector<int> sweep(holes.size());
    std::iota(sweep.begin(), sweep.end(), 0);
    std::sort(sweep.begin(), sweep.end(), [&holes](int a, int b) { return SweepsBefore(holes[a], holes[b]); });
    std::map<std::vector<std::wstring>, int> kindOf;
    for (const int h : sweep) {
        // Inserts only a note not met before, with the next free kind index; otherwise it returns
        // the existing entry. Notes P, Q, P in the sweep give kinds 0, 1, 0. The key is the
        // formatted text, so holes differing only in digits the note drops share a kind.
        const auto found = kindOf.emplace(holes[h].lines, static_cast<int>(chart.kinds.size()));
        if (found.second) chart.kinds.push_back(HoleKind{KindLetter(found.first->second), {}});
        chart.kinds[found.first->second].members.push_back(h);
    }
    // A second pass, since rows go kind by kind: the sweep P, Q, P gives rows A1, A2, B1, not A1,
    // B1, A2.
    for (int k = 0; k < static_cast<int>(chart.kinds.size()); ++k) {
        const HoleKind& kind = chart.kinds[k];
        for (std::size_t m = 0; m < kind.members.size(); ++m) {
            const NotedHole& hole = holes[kind.members[m]];
            chart.rows.push_back(ChartRow{kind.letter + std::to_wstring(m + 1), kind.members[m],
                                          hole.centre.x - datum.x, hole.centre.y - datum.y, k});
        }
    }
    return chart;
}

std::wstring ChartNoteText(const std::vector<std::wstring>& lines) {
    std::wstring note;
    for (const std::wstring& line : lines) note += (note.empty() ? L"" : L", ") + line;
    return note;
}

std::string HoleChartCsv(const std::vector<NotedHole>& holes, const HoleChart& chart) {
    std::string csv = "datum_x,datum_y\r\n" + CsvNumber(chart.datum.x) + "," + CsvNumber(chart.datum.y) + "\r\n";
    csv += "tag,x,y,hole_row,hole_id,note,count\r\n";
    for (const ChartRow& row : chart.rows) {
        const NotedHole& hole = holes[row.hole];
        // The fields must follow the order of the header above. The last one is the size of the
        // whole kind, repeated on each of its rows, so adding up that column counts holes more
        // than once.
        csv += CsvField(row.tag) + "," + CsvNumber(row.x) + "," + CsvNumber(row.y) + "," + std::to_string(hole.row) +
               "," + std::to_string(hole.holeId) + "," + CsvField(ChartNoteText(hole.lines)) + "," +
               std::to_string(chart.kinds[row.kind].members.size()) + "\r\n";
    }
    return csv;
}

}  // namespace morvel
