// A second run over the command's own output: every figure drawn again is looked up among the
// side view's earlier segments and taken back. Measured against the first run on the bare plates.
#include "bench_env.h"
#include "command_drawing.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double TimedCommand(const qev::Drawing& drawing, const CommandPicks& picks, bool& ok) {
    qev::LoadDrawing(drawing);
    const Clock::time_point start = Clock::now();
    ok = RunCommand(picks) && ok;
    return Seconds(start, Clock::now());
}

// Rounds alternate which run goes first. The iteration time is the second run's; ratio is the
// second run's total over the first's, lookupPerSegmentUs the difference per segment looked up.
void BM_RerunOverOwnOutput(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!PrepareCommand(state)) return;
    const GeneratedDrawing g = PlatesWithHoles(n);
    const CommandPicks picks = PicksOf(g);
    outcome = Outcome{};
    qev::LoadDrawing(g.drawing);
    if (!RunCommand(picks)) {
        state.SkipWithError("the picks did not run through");
        return;
    }
    const qev::Drawing once = qev::SnapshotDrawing();
    const double drawn = static_cast<double>(once.segments.size() - g.drawing.segments.size());
    double firstTotal = 0, secondTotal = 0;
    bool ok = true, firstFirst = true;
    for (auto _ : state) {
        double first = 0, second = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == firstFirst) first = TimedCommand(g.drawing, picks, ok);
            else second = TimedCommand(once, picks, ok);
        }
        firstFirst = !firstFirst;
        firstTotal += first;
        secondTotal += second;
        state.SetIterationTime(second);
    }
    const std::size_t after = qev::SnapshotDrawing().segments.size();
    qev::SetTranscriptSink({});
    if (!ok || drawn <= 0) {
        state.SkipWithError("a run did not go through or drew nothing");
        return;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ratio"] = secondTotal / firstTotal;
    state.counters["lookupPerSegmentUs"] = (secondTotal - firstTotal) / rounds / drawn * 1e6;
    state.counters["segments"] = drawn;
    // The last round may have ended on either run; only a second run's drawing is checked.
    state.counters["addedBySecondRun"] = firstFirst ? static_cast<double>(after) - static_cast<double>(once.segments.size()) : 0;
}
BENCHMARK(BM_RerunOverOwnOutput)->Arg(125)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace bench
