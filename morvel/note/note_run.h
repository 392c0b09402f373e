// The hole notes and chart over one command: each hole noted after its sections, everything drawn
// after the last hole, when the extension settings switch them on.
#pragma once

#include <vector>

#include "morvel/note/hole_chart.h"

namespace morvel {

// ---- data types ----

struct HoleNoteRun {
    std::vector<NotedHole> holes;
};

// The environment variable naming a file for the chart as CSV (set by test hosts; a real host
// leaves it unset and nothing is written).
constexpr const wchar_t* kHoleChartVariable = L"QEV_HOLE_CHART";

// ---- free functions ----

// Whether the settings ask for notes or a chart, and in which style.
bool HoleNotesWanted();
NoteStyle CurrentNoteStyle();

// The hole in hole-table row holeRow, from db[1 .. n] after its sections were drawn.
NotedHole NoteHole(int holeRow, int n, const HoleLayer* db, NoteStyle style);

// After the last hole: the notes, the tags and table, and the CSV file when a test host asks.
void FinishHoleNotes(const HoleNoteRun& run);

}  // namespace morvel
