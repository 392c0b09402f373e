// The hole notes' run over one command.
#include "morvel/note/note_run.h"

#include "morvel/settings/extension_settings.h"
#include "platform/system/atomic_file.h"
#include "platform/system/system.h"
#include "platform/system/utf.h"

#include <algorithm>

namespace morvel {
namespace {

// Takes the largest radius over the three lists of every layer in db[1 .. n]. List items count
// from 1, and a count above kHoleItemCapacity is cut so that the loop stops at the last slot.
// Diameters 9 and 14 give 7; with no steps the result is 0.
double WidestStepRadius(int n, const HoleLayer* db) {
    double radius = 0;
    for (int k = 1; k <= n; ++k)
        for (const HoleItemList* list : {&db[k].up, &db[k].down, &db[k].thru})
            for (int j = 1; j <= std::min(list->count, kHoleItemCapacity); ++j)
                radius = std::max(radius, list->items[j].diameter / 2);
    return radius;
}

// Only when a test host named a file; a chart that cannot be written says so on the message line.
void WriteChartFile(const std::vector<NotedHole>& holes, const HoleChart& chart) {
    const std::wstring path = platform::EnvironmentText(kHoleChartVariable);
    if (path.empty()) return;
    std::string error;
    if (!platform::WriteFileAtomically(platform::ToUtf8(path), HoleChartCsv(holes, chart), error))
        QevMsgPutMessage((L"[QEV] 구멍표 파일을 쓸 수 없습니다: " + platform::FromUtf8(error)).c_str());
}

}  // namespace

bool HoleNotesWanted() { return ExtensionSettings.IsHoleNote || ExtensionSettings.IsHoleChart; }

NoteStyle CurrentNoteStyle() { return ExtensionSettings.IsHoleNoteWords ? NoteStyle::Words : NoteStyle::Symbols; }

// holeRow indexes HoleTable unchecked, so the caller must pass a valid row. The lines are fixed in
// the given style here.
NotedHole NoteHole(int holeRow, int n, const HoleLayer* db, NoteStyle style) {
    NotedHole hole;
    hole.row = holeRow;
    hole.holeId = HoleTable[holeRow].holeId;
    hole.centre = {HoleTable[holeRow].x, HoleTable[holeRow].y};
    hole.radius = WidestStepRadius(n, db);
    hole.lines = HoleNoteLines(NoteSteps(n, db), style);
    return hole;
}

void FinishHoleNotes(const HoleNoteRun& run) {
    // An empty run draws nothing and leaves an earlier chart file untouched.
    if (run.holes.empty()) return;
    // Built even when only notes are wanted, because DrawHoleNotes takes the chart too.
    const HoleChart chart = BuildHoleChart(run.holes, ChartDatum(run.holes, ExtensionSettings.IsHoleChartDatumFirstHole));
    const double h = ExtensionSettings.mHoleNoteCharSize;
    if (ExtensionSettings.IsHoleNote) DrawHoleNotes(run.holes, chart, h);
    // With the chart switched off, the CSV file is skipped as well, even if the environment
    // variable names one.
    if (!ExtensionSettings.IsHoleChart) return;
    DrawHoleChart(run.holes, chart, h, CurrentNoteStyle());
    WriteChartFile(run.holes, chart);
}

}  // namespace morvel
