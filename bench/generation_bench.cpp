// A whole generation as the drafter waits for it: the command started, every hole picked, the
// side view picked by a window, and sections, trimming, centre lines and bolts drawn.
#include "bench_drawings.h"
#include "bench_env.h"
#include "morvel/master/master.h"
#include "morvel/settings/settings.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <string>

extern "C" int Startup(void* a1, void* a2, void* a3, void* a4);

namespace bench {
namespace {

qev::HoleStepValue Step(int type, int layer, double diameter, bool through, double depth = 0, int entry = 0,
                        double chamfer1 = 0) {
    qev::HoleStepValue s = test_support::Step(type, layer, diameter, through, depth, entry);
    s.chamfer1 = chamfer1;
    if (type >= 401 && type <= 499) s.attr2 = {2, 1, 0};
    return s;
}

// Four kinds of hole in turn, so that every plate gets sections, trims and bolts.
std::vector<qev::HoleStepValue> HoleKind(int k) {
    switch (k % 4) {
    case 0:   // M8 cap screw: counterbore and clearance in plate 1, tapped blind in plate 2
        return {Step(301, 1, 14, false, 8.6), Step(301, 1, 9, true), Step(401, 2, 8, false, 12)};
    case 1:   // plain through bore in plate 1, chamfered blind drilling in plate 2
        return {Step(301, 1, 16, true), Step(101, 2, 10, false, 12, 0, 1)};
    case 2:   // M10: counterbore and clearance through plates 1 and 2, tapped through plate 3
        return {Step(301, 1, 18, false, 10.8), Step(301, 1, 11, true), Step(301, 2, 11, true),
                Step(401, 3, 10, true)};
    default:  // drilled blind into plate 4 from its far face
        return {Step(101, 4, 8, false, 10, 1)};
    }
}

struct GeneratedDrawing {
    qev::Drawing drawing;
    qev::Box sideWindow;
};

// N holes on a row in the plan view, over four plates drawn below it, plate 1 at the top.
GeneratedDrawing PlatesWithHoles(int n) {
    Builder b;
    const double pitch = 40, width = pitch * (n + 1), depth = 60;
    b.Rectangle(1, 0, 0, width, depth);
    for (int k = 0; k < n; ++k) {
        const double x = pitch * (k + 1), y = depth / 2;
        std::vector<qev::HoleStepValue> steps = HoleKind(k);
        std::vector<FigureRecord> circles;
        for (const qev::HoleStepValue& s : steps) circles.push_back(CircleFig(x, y, s.diameter / 2));
        qev::Hole h;
        h.segments = {b.Segment(1, circles, false)};
        h.id = b.next++;
        h.steps = steps;
        b.drawing.holes.push_back(h);
    }
    const double thickness[4] = {15, 24, 12, 15};
    double top = -20, y = top;
    for (int plate = 0; plate < 4; ++plate) {
        b.Rectangle(plate + 1, 0, y - thickness[plate], width, y);
        y -= thickness[plate];
    }
    b.drawing.currentLayer = 1;
    return {b.drawing, qev::Box{-5, y - 5, width + 5, top + 5}};
}

struct Outcome {
    int messageBoxes = 0;
    int errors = 0;
    std::string firstMessage;
};
Outcome outcome;

// Registers the plug-in, loads the master workbook of the build tree and writes the default
// settings once, so the timed runs see what a drafter's second command would.
bool PrepareCommand(benchmark::State& state) {
    qev::SetTranscriptSink([](const qev::TranscriptEvent& e) {
        if (e.kind == "messageBox" || e.kind == "frameworkMessageBox") {
            if (outcome.messageBoxes++ == 0) outcome.firstMessage = e.text;
        } else if (e.kind == "error") {
            if (outcome.errors++ == 0 && outcome.firstMessage.empty()) outcome.firstMessage = e.text;
        }
    });
    if (!qev::IsRegistered()) {
        qev::ResetHost();
        if (Startup(nullptr, nullptr, nullptr, nullptr) != 0) {
            state.SkipWithError("Startup refused");
            return false;
        }
    }
    qev::LoadDrawing(qev::Drawing{});
    qev::StartCommand();
    if (morvel::TapRowCount == 0 || morvel::BoltRowCount == 0) {
        state.SkipWithError(("no master data from " + std::string(outcome.firstMessage) +
                             " (is qev_ap/Morvel.xls beside bin/?)").c_str());
        return false;
    }
    return true;
}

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

bool RunCommand(const qev::PickSpec& holes, const qev::PickSpec& side) {
    qev::StartCommand();
    return qev::CompletePick(holes) == 2 && qev::CompletePick(side) == 0;
}

void BM_GenerateHoles(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!PrepareCommand(state)) return;
    const GeneratedDrawing g = PlatesWithHoles(n);
    qev::PickSpec holes;
    holes.all = true;
    qev::PickSpec side;
    side.window = g.sideWindow;
    outcome = Outcome{};
    for (auto _ : state) {
        state.PauseTiming();
        qev::LoadDrawing(g.drawing);
        state.ResumeTiming();
        if (!RunCommand(holes, side)) {
            state.SkipWithError("the picks did not run through");
            break;
        }
    }
    // Once more, untimed, for what it draws and the heap it takes.
    qev::LoadDrawing(g.drawing);
    bool ran = false;
    const HeapUse heap = MeasureHeap([&] { ran = RunCommand(holes, side); });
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
