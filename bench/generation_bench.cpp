// A whole generation as the drafter waits for it: the command started, every hole picked, the
// side view picked by a window, and sections, trimming, centre lines and bolts drawn.
#include "bench_env.h"
#include "command_drawing.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

// The fixed part of every generation: the settings read from the registry and the hole pick
// opened, with the masters already loaded.
void BM_CommandStart(benchmark::State& state) {
    if (!PrepareCommand(state)) return;
    qev::LoadDrawing(PlatesWithHoles(1).drawing);
    outcome = Outcome{};
    for (auto _ : state) benchmark::DoNotOptimize(qev::StartCommand());
    qev::SetTranscriptSink({});
    if (outcome.messageBoxes + outcome.errors > 0)
        state.SkipWithError(("the command start reported: " + outcome.firstMessage).c_str());
}
BENCHMARK(BM_CommandStart)->Unit(benchmark::kMicrosecond);

void BM_GenerateHoles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!PrepareCommand(state)) return;
    const GeneratedDrawing g = PlatesWithHoles(n);
    const CommandPicks picks = PicksOf(g);
    outcome = Outcome{};
    for (auto _ : state) {
        state.PauseTiming();
        qev::LoadDrawing(g.drawing);
        state.ResumeTiming();
        if (!RunCommand(picks)) {
            state.SkipWithError("the picks did not run through");
            break;
        }
    }
    // Once more, untimed, for what it draws and the heap it takes.
    qev::LoadDrawing(g.drawing);
    bool ran = false;
    const HeapUse heap = MeasureHeap([&] { ran = RunCommand(picks); });
    const qev::Drawing after = qev::SnapshotDrawing();
    int boltSegments = 0;
    for (const qev::Segment& s : after.segments) boltSegments += s.layer == morvel::SectionSettings.mLayerBolt ? 1 : 0;
    qev::SetTranscriptSink({});
    if (!ran || outcome.messageBoxes + outcome.errors > 0) {
        state.SkipWithError(("the generation reported: " + outcome.firstMessage).c_str());
        return;
    }
    if (qev::UnreleasedHoleData() != 0) state.SkipWithError("hole data read and not released");
    state.counters["segmentsDrawn"] = static_cast<double>(after.segments.size() - g.drawing.segments.size());
    state.counters["boltSegments"] = boltSegments;
    state.counters["perHole"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
    state.counters["heapPeak"] = benchmark::Counter(static_cast<double>(heap.peakBytes),
                                                    benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.counters["allocs"] = static_cast<double>(heap.allocations);
    state.SetComplexityN(n);
}
BENCHMARK(BM_GenerateHoles)
    ->Arg(1)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

}  // namespace
}  // namespace bench
