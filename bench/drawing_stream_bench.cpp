// The streaming drawing file: the writer's rate, and the heap a large drawing takes to load and
// write back per one-line segment.
#include "bench_drawings.h"
#include "bench_env.h"
#include "qevhost/drawing_file.h"
#include "tests/support/figures.h"

#include <benchmark/benchmark.h>


#include <cstdlib>
#include <fstream>
#include <iterator>
#include <streambuf>
#include <string>

namespace bench {
namespace {

// Counts what is written and keeps none of it, so the writer's own rate shows.
class CountingBuf : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++bytes;
        return traits_type::not_eof(c);
    }
};

// The writer alone, into a stream that discards: bytes_per_second is its rate.
void BM_DrawingWriterRate(benchmark::State& state) {
    const qev::Drawing drawing = MixedDrawing(static_cast<int>(state.range(0)));
    CountingBuf sink;
    std::ostream out(&sink);
    std::string error;
    for (auto _ : state) {
        if (!qevhost::WriteDrawing(drawing, out, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.bytes));
    state.counters["fileBytes"] = benchmark::Counter(static_cast<double>(sink.bytes) / static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}
BENCHMARK(BM_DrawingWriterRate)->Arg(200000)->Unit(benchmark::kMillisecond);

// The first 0.5 of a drawing file spelt as 309 digits and an exponent, which RapidJSON stops at.
bool RespellFirstHalf(const std::string& path) {
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = text.find("0.5");
    if (at == std::string::npos) return false;
    text.replace(at, 3, "5" + std::string(308, '0') + "e-309");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text);
}

// A file of N one-line segments read from disk into qev::Drawing and written back atomically.
// bytesPerSegment: the heap's peak during one more load and write, divided by N.
void LoadAndWriteBack(benchmark::State& state, bool longNumber) {
    const int n = static_cast<int>(state.range(0));
    const std::string source = (ScratchFolder() / "segments.json").string();
    const std::string target = (ScratchFolder() / "segments.out.json").string();
    std::string error;
    if (!qevhost::WriteDrawingFile(source, OneLineSegments(n), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (longNumber && !RespellFirstHalf(source)) {
        state.SkipWithError("cannot respell a number of the drawing file");
        return;
    }
    auto loadAndWrite = [&] {
        qev::Drawing drawing;
        return qevhost::ReadDrawingFile(source, drawing, error) && qevhost::WriteDrawingFile(target, drawing, error);
    };
    for (auto _ : state) {
        if (!loadAndWrite()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const HeapUse heap = MeasureHeap(loadAndWrite);
    std::ifstream file(source, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::int64_t>(file.tellg());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    state.counters["heapPeak"] = benchmark::Counter(static_cast<double>(heap.peakBytes), benchmark::Counter::kDefaults,
                                                    benchmark::Counter::OneK::kIs1024);
    state.counters["bytesPerSegment"] = static_cast<double>(heap.peakBytes) / n;
    std::remove(source.c_str());
    std::remove(target.c_str());
}
void BM_LoadAndWriteBackOneLineSegments(benchmark::State& state) { LoadAndWriteBack(state, false); }
BENCHMARK(BM_LoadAndWriteBackOneLineSegments)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

// The same with one number the quick reader has to read on past RapidJSON's own stop.
void BM_LoadAndWriteBackWithALongNumber(benchmark::State& state) { LoadAndWriteBack(state, true); }
BENCHMARK(BM_LoadAndWriteBackWithALongNumber)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace bench
