// The whole command against the replay of every host call it makes: the same calls with the same
// arguments in the same order, which build the same drawing with the same ids. What is left is
// the plug-in's own work (settings, tables, geometry, the decisions between the calls).
#include "bench/command_drawing.h"
#include "bench/host_call_recorder.h"
#include "bench/rounds.h"
#include "qevhost/drawing_file.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

std::string DrawingText() {
    std::string text, error;
    return qevhost::FormatDrawing(qev::SnapshotDrawing(), text, error) ? text : "cannot be written: " + error;
}

// The two timed parts, kept as functions of their own so that bench/profile_host_calls.py can
// count the instructions of each under callgrind.
[[gnu::noinline]] bool TimedCommand(const CommandPicks& picks) { return RunCommand(picks); }
[[gnu::noinline]] std::size_t TimedReplay(HostCallReplay& replay) { return replay.Run(); }

// Rounds alternate which of the two goes first; the drawing is reloaded, untimed, before each.
// Counters: ratio (command total / replay total), hostCalls, replayMs, and differingResults: the
// calls whose answer differed in the replay (reads of the pick's selection, whose values belong to
// the pick), which must not change the drawing.
void BM_CommandVsHostCalls(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), plates = static_cast<int>(state.range(1));
    if (!PrepareCommand(state)) return;
    const GeneratedDrawing g = PlatesWithHoles(n, plates);
    const CommandPicks picks = PicksOf(g);
    outcome = Outcome{};
    HostCallRecording recording;
    qev::LoadDrawing(g.drawing);
    RecordHostCalls(&recording);
    const bool ran = RunCommand(picks);
    RecordHostCalls(nullptr);
    const std::string commandDrawing = DrawingText();
    if (!ran || outcome.messageBoxes + outcome.errors > 0) {
        state.SkipWithError(("the command did not run through: " + outcome.firstMessage).c_str());
        return;
    }
    HostCallReplay replay(recording);
    qev::LoadDrawing(g.drawing);
    const std::size_t differing = replay.Run();
    if (DrawingText() != commandDrawing) {
        state.SkipWithError("the replay of the host calls drew another drawing than the command");
        return;
    }

    bool ok = true;
    const RoundTotals totals = AlternateRounds(
        state, [&] { qev::LoadDrawing(g.drawing); }, [&] { ok = TimedCommand(picks) && ok; },
        [&] { ok = TimedReplay(replay) == differing && ok; });
    const double commandTotal = totals.first, replayTotal = totals.second;
    qev::SetTranscriptSink({});
    if (!ok) {
        state.SkipWithError("a round of the command or of its replay went otherwise than the first");
        return;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ratio"] = commandTotal / replayTotal;
    state.counters["replayMs"] = replayTotal / rounds * 1e3;
    state.counters["hostCalls"] = static_cast<double>(recording.calls.size());
    state.counters["differingResults"] = static_cast<double>(differing);
}
BENCHMARK(BM_CommandVsHostCalls)->Args({500, 4})->Args({500, 20})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
}  // namespace bench
