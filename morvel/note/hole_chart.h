// The hole chart: the picked holes grouped by kind, tagged in a sweep from the datum, and the
// chart's rows; and the drawing of the notes, tags and table in the plan view.
#pragma once

#include <string>
#include <vector>

#include "morvel/geometry/geometry.h"
#include "morvel/note/hole_note.h"

namespace morvel {

// ---- data types ----

// One picked hole as the notes and the chart see it.
struct NotedHole {
    int row = 0;                        // row in the hole table
    int holeId = -1;
    Point centre{0, 0};
    double radius = 0;                  // of its widest step: its outline in the plan view
    std::vector<std::wstring> lines;    // its note, one line per step (HoleNoteLines)
};

// A kind of hole: those with the same note. Letter "A" for the kind met first in the sweep.
struct HoleKind {
    std::wstring letter;
    std::vector<int> members;           // indexes into the holes, in sweep order
};

// One row of the chart: a hole, its tag and its place from the datum.
struct ChartRow {
    std::wstring tag;                   // A1, A2, B1 ...
    int hole = 0;                       // index into the holes
    double x = 0, y = 0;                // from the datum
    int kind = 0;                       // index into the kinds
};

struct HoleChart {
    Point datum{0, 0};
    std::vector<HoleKind> kinds;
    std::vector<ChartRow> rows;         // in tag order
};

// ---- free functions ----

// The box of the holes' outlines in the plan view.
Box OutlineBox(const std::vector<NotedHole>& holes);

// The datum: the lower left corner of the holes' box, or the first hole's centre (hole-table row 1).
Point ChartDatum(const std::vector<NotedHole>& holes, bool firstHole);

// Kinds and tags: the holes swept from the datum row by row (y, then x, both growing), a kind
// lettered when its first hole is met, its holes numbered in the sweep. The order of the pick
// does not change the result.
HoleChart BuildHoleChart(const std::vector<NotedHole>& holes, const Point& datum);

// Letters for the kind at index: A .. Z, then AA, AB ...
std::wstring KindLetter(int index);

// A hole's note on one line of the chart: its lines joined by ", ".
std::wstring ChartNoteText(const std::vector<std::wstring>& lines);

// The chart as CSV (UTF-8): the datum on the first line, then a header and a line per row.
std::string HoleChartCsv(const std::vector<NotedHole>& holes, const HoleChart& chart);

// Draws each kind's note beside its first hole with a leader from the outline (count in front),
// on mLayerHoleNote, upright.
void DrawHoleNotes(const std::vector<NotedHole>& holes, const HoleChart& chart, double charSize);

// Draws the tag beside every hole and the table right of the holes' box, on mLayerHoleChart.
void DrawHoleChart(const std::vector<NotedHole>& holes, const HoleChart& chart, double charSize, NoteStyle style);

}  // namespace morvel
