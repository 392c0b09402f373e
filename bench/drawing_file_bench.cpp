// Reading and writing the drawing file: the text alone, and the file through the disk, with the
// heap each takes.
#include "bench_drawings.h"
#include "bench_env.h"
#include "qevhost/drawing_file.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace bench {
namespace {

std::string DrawingText(const qev::Drawing& drawing) {
    std::string text, error;
    qevhost::FormatDrawing(drawing, text, error);
    return text;
}

// Times `work` (false ends the run with its error), then runs it once more under the heap meter.
template <class F>
void Run(benchmark::State& state, std::size_t fileBytes, F&& work) {
    std::string error;
    for (auto _ : state) {
        if (!work(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const HeapUse heap = MeasureHeap([&] { work(error); });
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetBytesProcessed(iterations * static_cast<std::int64_t>(fileBytes));
    state.SetItemsProcessed(iterations * state.range(0));
    state.counters["fileBytes"] = benchmark::Counter(static_cast<double>(fileBytes), benchmark::Counter::kDefaults,
                                                     benchmark::Counter::OneK::kIs1024);
    state.counters["heapPeak"] = benchmark::Counter(static_cast<double>(heap.peakBytes),
                                                    benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.counters["allocs"] = static_cast<double>(heap.allocations);
    state.SetComplexityN(state.range(0));
}

void BM_ParseDrawing(benchmark::State& state) {
    const std::string text = DrawingText(MixedDrawing(static_cast<int>(state.range(0))));
    Run(state, text.size(), [&](std::string& error) {
        qev::Drawing drawing;
        const bool ok = qevhost::ParseDrawing(text, "bench.json", drawing, error);
        benchmark::DoNotOptimize(drawing);
        return ok;
    });
}

// The JSON library's own parse of the same text into a plain document: the floor under
// ParseDrawing, which adds duplicate-key checks, field paths and the conversion to qev::Drawing.
void BM_JsonParseBaseline(benchmark::State& state) {
    const std::string text = DrawingText(MixedDrawing(static_cast<int>(state.range(0))));
    Run(state, text.size(), [&](std::string&) {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
        return doc.is_object();
    });
}

void BM_FormatDrawing(benchmark::State& state) {
    const qev::Drawing drawing = MixedDrawing(static_cast<int>(state.range(0)));
    Run(state, DrawingText(drawing).size(), [&](std::string& error) {
        std::string text;
        const bool ok = qevhost::FormatDrawing(drawing, text, error);
        benchmark::DoNotOptimize(text);
        return ok;
    });
}

void BM_ReadDrawingFile(benchmark::State& state) {
    const qev::Drawing source = MixedDrawing(static_cast<int>(state.range(0)));
    const std::string path = (ScratchFolder() / "read.json").string();
    std::string error;
    if (!qevhost::WriteDrawingFile(path, source, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Run(state, DrawingText(source).size(), [&](std::string& readError) {
        qev::Drawing drawing;
        const bool ok = qevhost::ReadDrawingFile(path, drawing, readError);
        benchmark::DoNotOptimize(drawing);
        return ok;
    });
}

// Includes the flush and rename of the atomic write.
void BM_WriteDrawingFile(benchmark::State& state) {
    const qev::Drawing drawing = MixedDrawing(static_cast<int>(state.range(0)));
    const std::string path = (ScratchFolder() / "write.json").string();
    Run(state, DrawingText(drawing).size(),
        [&](std::string& error) { return qevhost::WriteDrawingFile(path, drawing, error); });
}

void FileSizes(benchmark::internal::Benchmark* b) {
    for (int n : {10000, 25000, 50000, 100000, 200000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oAuto);
}
BENCHMARK(BM_ParseDrawing)->Apply(FileSizes);
BENCHMARK(BM_JsonParseBaseline)->Apply(FileSizes);
BENCHMARK(BM_FormatDrawing)->Apply(FileSizes);
BENCHMARK(BM_ReadDrawingFile)->Apply(FileSizes);
BENCHMARK(BM_WriteDrawingFile)->Apply(FileSizes);

}  // namespace
}  // namespace bench
