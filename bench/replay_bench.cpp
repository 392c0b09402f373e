// The whole command against the replay of its own output through the same QevLib creation calls:
// how much the command costs above the bare creation of what it draws, and that creation per segment.
#include "bench_env.h"
#include "command_drawing.h"
#include "rounds.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>
#include <vector>

namespace bench {
namespace {

// What the command added to the drawing, ready to be created again call by call.
struct Replay {
    std::vector<qev::Segment> segments;
    std::vector<std::vector<std::wstring>> texts;   // the notes' texts, by segment
    std::size_t elements = 0;
};

std::wstring Widen(const std::string& utf8) {
    // The notes the command writes are ASCII (sizes such as M8X25.0); others become '?'.
    std::wstring wide;
    for (unsigned char c : utf8) wide.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'?');
    return wide;
}

Replay OutputOf(const qev::Drawing& before, const qev::Drawing& after) {
    int largest = 0;
    for (const qev::Segment& s : before.segments) largest = std::max(largest, s.id);
    Replay replay;
    for (const qev::Segment& s : after.segments) {
        if (s.id <= largest) continue;
        replay.segments.push_back(s);
        replay.elements += s.elements.size();
        std::vector<std::wstring> texts;
        for (const qev::Note& n : s.notes) texts.push_back(Widen(n.text));
        replay.texts.push_back(std::move(texts));
    }
    return replay;
}

// The calls a plug-in makes to draw these segments: layer, segment, figures with their line
// types, closed flag, notes with their sizes. False when the host refused one.
bool CreateAgain(const Replay& replay) {
    bool ok = true;
    for (std::size_t i = 0; i < replay.segments.size(); ++i) {
        const qev::Segment& s = replay.segments[i];
        if (QevLyrGetCurrentLayer() != s.layer) ok = QevLyrSetCurrentLayer(s.layer) == 0 && ok;
        const bool note = s.kind == qev::SegmentKind::Annotation;
        const int segment = QevSgmCreateSegment(note ? 2 : 0, 0);
        for (const qev::Element& e : s.elements) {
            const int element = QevFigCreateFigure(segment, &e.figure);
            ok = QevFigSetLineType(element, &e.attr) == 0 && ok;
        }
        if (s.closed) ok = QevFigSetClosed(segment, 1) == 0 && ok;
        for (std::size_t k = 0; k < s.notes.size(); ++k) {
            QevAnnotation record{};
            record.anchorX = s.notes[k].anchor.x;
            record.anchorY = s.notes[k].anchor.y;
            record.text = replay.texts[i][k].c_str();
            record.angle = s.notes[k].angle;
            const int annotation = QevCmtCreateNormal(segment, &record);
            ok = QevCmtSetCharSize(annotation, s.notes[k].charSize) == 0 && ok;
        }
        ok = ok && segment > 0;
    }
    return ok;
}

// Rounds alternate which of the two goes first (AlternateRounds). The iteration time is the
// command's; the counters hold the ratio of the totals and the replay's time per created segment.
void BM_CommandVsReplay(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), plates = static_cast<int>(state.range(1));
    if (!PrepareCommand(state)) return;
    const GeneratedDrawing g = PlatesWithHoles(n, plates);
    const CommandPicks picks = PicksOf(g);
    outcome = Outcome{};
    qev::LoadDrawing(g.drawing);
    if (!RunCommand(picks)) {
        state.SkipWithError("the picks did not run through");
        return;
    }
    const Replay replay = OutputOf(g.drawing, qev::SnapshotDrawing());
    if (replay.segments.empty() || outcome.messageBoxes + outcome.errors > 0) {
        state.SkipWithError(("the command drew nothing or reported: " + outcome.firstMessage).c_str());
        return;
    }

    bool ok = true;
    const RoundTotals totals = AlternateRounds(
        state, [&] { qev::LoadDrawing(g.drawing); }, [&] { ok = RunCommand(picks) && ok; },
        [&] { ok = CreateAgain(replay) && ok; });
    const double commandTotal = totals.first, replayTotal = totals.second;
    qev::SetTranscriptSink({});
    if (!ok) {
        state.SkipWithError("a call was refused or the picks did not run through");
        return;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ratio"] = commandTotal / replayTotal;
    state.counters["replayPerSegmentUs"] = replayTotal / rounds / static_cast<double>(replay.segments.size()) * 1e6;
    state.counters["replayMs"] = replayTotal / rounds * 1e3;
    state.counters["segments"] = static_cast<double>(replay.segments.size());
    state.counters["elements"] = static_cast<double>(replay.elements);
}
BENCHMARK(BM_CommandVsReplay)->Args({500, 4})->Args({500, 20})->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace bench
