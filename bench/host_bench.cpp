// The host stand-in's calls the trimming passes and the picks lean on: intersections, division
// and id lookups, each against the size of what it works on.
#include "bench_drawings.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

namespace bench {
namespace {

// A zigzag of n lines and a few-line segment meeting it. few: a small box around the middle that
// crosses two or three of the lines (what a section figure against a plate outline looks like);
// every: one line along the middle that crosses all n of them.
struct CrossingPair {
    int many = -1, few = -1;
};

CrossingPair LoadCrossing(int n, bool everyLine) {
    Builder b;
    CrossingPair pair;
    pair.many = b.Segment(1, Zigzag(n), false);
    const double mid = 5.0 * n;
    pair.few = everyLine ? b.Segment(2, {LineFig(-1, 5, 10.0 * n + 1, 5)}, false)
                         : b.Rectangle(2, mid - 6, 2, mid + 6, 8);
    qev::ResetHost();
    qev::LoadDrawing(b.drawing);
    return pair;
}

void RunIntersect(benchmark::State& state, bool everyLine) {
    const int n = static_cast<int>(state.range(0));
    const CrossingPair pair = LoadCrossing(n, everyLine);
    int count = 0;
    for (auto _ : state) {
        const QevIntersection* points = nullptr;
        count = QevAriItsSgmSgm(3, pair.many, pair.few, &points);
        benchmark::DoNotOptimize(points);
    }
    if (count < 1) state.SkipWithError("the two segments were expected to meet");
    state.counters["points"] = count;
    state.SetComplexityN(n);
}

void BM_IntersectFewCrossings(benchmark::State& state) { RunIntersect(state, false); }
void BM_IntersectEveryLineCrossed(benchmark::State& state) { RunIntersect(state, true); }
BENCHMARK(BM_IntersectFewCrossings)->RangeMultiplier(4)->Range(4, 4096)->Complexity(benchmark::oAuto);
BENCHMARK(BM_IntersectEveryLineCrossed)->RangeMultiplier(4)->Range(4, 4096)->Complexity(benchmark::oAuto);

// Division consumes its segment, so a drawing of several copies is divided one copy per
// iteration and reloaded, untimed, when all are used up.
void BM_Divide(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int copies = std::max(1, 65536 / n);
    Builder b;
    std::vector<int> ids;
    for (int c = 0; c < copies; ++c) ids.push_back(b.Segment(1, Zigzag(n, 20.0 * c), false));
    // Inside the middle line of each copy, so half the chain goes either way.
    const int m = n / 2;
    const double x = 10.0 * m + 2.5, y0 = 10.0 * (m % 2), y1 = 10.0 * ((m + 1) % 2);
    const double yAt = y0 + (y1 - y0) * 0.25;
    qev::ResetHost();
    std::size_t next = ids.size();
    bool refused = false;
    for (auto _ : state) {
        if (next == ids.size()) {
            state.PauseTiming();
            qev::LoadDrawing(b.drawing);
            next = 0;
            state.ResumeTiming();
        }
        const QevPoint p{x, yAt + 20.0 * static_cast<double>(next)};
        int parts[2] = {-1, -1};
        refused = refused || QevFigDivide(ids[next++], &p, parts) != 0;
        benchmark::DoNotOptimize(parts);
    }
    if (refused) state.SkipWithError("a division was refused");
    state.SetComplexityN(n);
}
BENCHMARK(BM_Divide)->RangeMultiplier(4)->Range(4, 4096)->Complexity(benchmark::oAuto);

// A few hundred ids of the drawing in a random order: not in allocation order, and few enough that
// their pages stay in the TLB, so the time is the lookup's and not the page walks of a sparse
// sample over a large heap (with 1024 ids the calls on 10^5 segments take up to twice as long).
std::vector<int> ShuffledSample(const std::vector<int>& ids) {
    std::vector<int> sample = ids;
    std::mt19937 random(12345);
    std::shuffle(sample.begin(), sample.end(), random);
    sample.resize(std::min<std::size_t>(sample.size(), 256));
    return sample;
}

void BM_SgmGetLayer(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const qev::Drawing drawing = GridOfOutlines(segments);
    std::vector<int> ids;
    for (const qev::Segment& s : drawing.segments) ids.push_back(s.id);
    const std::vector<int> sample = ShuffledSample(ids);
    qev::ResetHost();
    qev::LoadDrawing(drawing);
    std::size_t i = 0;
    long long sum = 0;
    for (auto _ : state) {
        sum += QevSgmGetLayer(sample[i]);
        i = (i + 1) % sample.size();
    }
    benchmark::DoNotOptimize(sum);
    if (sum <= 0) state.SkipWithError("layers were not found");
    state.SetComplexityN(segments);
}

void BM_FigGetFigure(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const qev::Drawing drawing = GridOfOutlines(segments);
    std::vector<int> ids;
    for (const qev::Segment& s : drawing.segments)
        for (const qev::Element& e : s.elements) ids.push_back(e.id);
    const std::vector<int> sample = ShuffledSample(ids);
    qev::ResetHost();
    qev::LoadDrawing(drawing);
    std::size_t i = 0;
    bool failed = false;
    for (auto _ : state) {
        const FigureRef ref{1, sample[i]};
        FigureRecord record{};
        failed = failed || QevFigGetFigure(&ref, &record) != 0;
        benchmark::DoNotOptimize(record);
        i = (i + 1) % sample.size();
    }
    if (failed) state.SkipWithError("a figure was not found");
    state.SetComplexityN(segments);
}

void LookupSizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 3000, 10000, 30000, 100000}) b->Arg(n);
    // Fitted to a constant: the RMS is the spread about it, a few tens of percent at most where a
    // scan of the drawing would make the largest drawing a hundred times slower.
    b->Complexity(benchmark::o1);
}
BENCHMARK(BM_SgmGetLayer)->Apply(LookupSizes);
BENCHMARK(BM_FigGetFigure)->Apply(LookupSizes);

}  // namespace
}  // namespace bench
