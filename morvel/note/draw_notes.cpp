// The notes, tags and table in the plan view: annotations as the bolt note writes them, leaders
// and table lines as chains, every text upright whatever side the side view lies on.
#include "morvel/note/hole_chart.h"

#include "morvel/bolt/bolt_note.h"
#include "morvel/geometry/number_text.h"
#include "morvel/settings/extension_settings.h"
#include "morvel/settings/settings.h"

#include <algorithm>
#include <cmath>

namespace morvel {
namespace {

// Text extents in character sizes (a note's size is its cap height), as the pictures measure them.
constexpr double kNarrowAdvance = 0.85;
constexpr double kWideAdvance = 1.4;
constexpr double kLineSpacing = 1.6;
// The leader leaves the outline at 45° and runs this many character sizes before its shoulder.
constexpr double kLeaderAngleDeg = 45;
constexpr double kLeaderLength = 2;
// The table stands this many character sizes right of the holes and notes; its rows are this high.
constexpr double kChartGap = 4;
constexpr double kRowHeight = 2;
constexpr double kCellPadding = 1;

// Hangul and CJK characters take the wide advance; the drawing symbols are narrow.
bool IsWide(wchar_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60);
}

double TextWidth(const std::wstring& text, double h) {
    double width = 0;
    for (const wchar_t c : text) width += IsWide(c) ? kWideAdvance : kNarrowAdvance;
    return width * h;
}

QevAttr LineAttr() { return QevAttr{SectionSettings.m_ColorSection, SectionSettings.mLTypeNameSection, 0}; }

void UseLayer(int layer) {
    QevLyrCreateLayer(layer);
    QevLyrSetCurrentLayer(layer);
}

void WriteText(const Point& anchor, const std::wstring& text, double h) {
    const int segment = QevSgmCreateSegment(QEV_SGM_ANNOTATION, 0);
    const QevAnnotation record = BoltNoteRecord(anchor, text.c_str(), 0);
    const int note = QevCmtCreateNormal(segment, &record);
    const double charSize[3] = {h, h, 0.0};
    QevCmtSetCharSize(note, charSize);
}

void DrawLine(const Point& a, const Point& b) {
    const Point points[2] = {a, b};
    DrawChain(points, 2, LineAttr());
}

// Where a note's leader ends: its shoulder runs right from here under the lines.
Point LeaderKnee(const NotedHole& hole, double h) {
    const double phi = Radians(kLeaderAngleDeg);
    return StepAlong(StepAlong(hole.centre, phi, hole.radius), phi, kLeaderLength * h);
}

double WidestLine(const std::vector<std::wstring>& lines, double h) {
    double width = 0;
    for (const std::wstring& line : lines) width = std::max(width, TextWidth(line, h));
    return width;
}

// The lines stacked over the shoulder, each centred on it: a reader's font wider or narrower than
// the estimate moves no line against the others.
void DrawNote(const NotedHole& hole, const std::vector<std::wstring>& lines, double h) {
    const double phi = Radians(kLeaderAngleDeg);
    const Point start = StepAlong(hole.centre, phi, hole.radius);
    const Point knee = LeaderKnee(hole, h);
    const Point shoulderEnd{knee.x + WidestLine(lines, h) + h, knee.y};
    const Point leader[3] = {start, knee, shoulderEnd};
    DrawChain(leader, 3, LineAttr());
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const double y = knee.y + 0.9 * h + (count - 1 - i) * kLineSpacing * h;
        WriteText({(knee.x + shoulderEnd.x) / 2, y}, lines[i], h);
    }
}

// The rightmost x the notes reach (the holes' box without them).
double NotesRight(const std::vector<NotedHole>& holes, const HoleChart& chart, double h) {
    double right = OutlineBox(holes).maxX;
    if (!ExtensionSettings.IsHoleNote) return right;
    for (const HoleKind& kind : chart.kinds) {
        const NotedHole& first = holes[kind.members.front()];
        if (first.lines.empty()) continue;
        const auto lines = CountedNoteLines(first.lines, static_cast<int>(kind.members.size()));
        right = std::max(right, LeaderKnee(first, h).x + WidestLine(lines, h) + h);
    }
    return right;
}

}  // namespace

void DrawHoleNotes(const std::vector<NotedHole>& holes, const HoleChart& chart, double h) {
    UseLayer(ExtensionSettings.mLayerHoleNote);
    for (const HoleKind& kind : chart.kinds) {
        const NotedHole& first = holes[kind.members.front()];
        if (first.lines.empty()) continue;      // no step in any picked plate: nothing to say
        DrawNote(first, CountedNoteLines(first.lines, static_cast<int>(kind.members.size())), h);
    }
}

void DrawHoleChart(const std::vector<NotedHole>& holes, const HoleChart& chart, double h, NoteStyle style) {
    if (chart.rows.empty()) return;
    UseLayer(ExtensionSettings.mLayerHoleChart);
    for (const ChartRow& row : chart.rows) {
        const NotedHole& hole = holes[row.hole];
        const double offset = (hole.radius + h) / std::sqrt(2.0);
        // Below left: the note's leader leaves the hole up and to the right.
        WriteText({hole.centre.x - offset - TextWidth(row.tag, h) / 2, hole.centre.y - offset}, row.tag, h);
    }

    std::vector<std::vector<std::wstring>> cells;
    if (style == NoteStyle::Words) cells.push_back({L"기호", L"X", L"Y", L"구멍", L"수량"});
    else cells.push_back({L"TAG", L"X", L"Y", L"SIZE", L"QTY"});
    for (const ChartRow& row : chart.rows)
        cells.push_back({row.tag, FormatNumber(row.x, 0, 2), FormatNumber(row.y, 0, 2),
                         ChartNoteText(holes[row.hole].lines),
                         std::to_wstring(chart.kinds[row.kind].members.size())});
    std::vector<double> widths(cells.front().size(), 0);
    for (const auto& line : cells)
        for (std::size_t c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], TextWidth(line[c], h) + 2 * kCellPadding * h);

    const double left = NotesRight(holes, chart, h) + kChartGap * h;
    const double top = OutlineBox(holes).maxY;
    const double rowHeight = kRowHeight * h;
    double right = left;
    for (const double w : widths) right += w;
    const double bottom = top - rowHeight * static_cast<double>(cells.size());
    for (std::size_t r = 0; r <= cells.size(); ++r) {
        const double y = top - rowHeight * static_cast<double>(r);
        DrawLine({left, y}, {right, y});
    }
    double x = left;
    DrawLine({x, top}, {x, bottom});
    for (const double w : widths) {
        x += w;
        DrawLine({x, top}, {x, bottom});
    }
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const double y = top - rowHeight * (static_cast<double>(r) + 0.5);
        double cellLeft = left;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            if (!cells[r][c].empty()) WriteText({cellLeft + widths[c] / 2, y}, cells[r][c], h);
            cellLeft += widths[c];
        }
    }
}

}  // namespace morvel
