// The streaming drawing file: the writer's rate, the heap a large drawing takes to load and write
// back per one-line segment, and a whole `qevhost run` on 500 holes with its outputs.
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

// n segments of one line each: the shape whose bytes per segment the memory goal is stated in.
qev::Drawing OneLineSegments(int n) {
    Builder b;
    b.drawing.segments.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = i % 1000, y = i / 1000;
        b.Segment(1, {LineFig(x, y, x + 0.5, y + 0.25)}, false);
    }
    b.drawing.currentLayer = 1;
    return b.drawing;
}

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

// N holes on a row over four plates below the plan, the four kinds of generation_bench in turn.
void WriteHolesSession(int n, const std::string& drawingPath, const std::string& sessionPath, std::string& error) {
    using test_support::Step;
    Builder b;
    const double pitch = 40, width = pitch * (n + 1), depth = 60;
    b.Rectangle(1, 0, 0, width, depth);
    for (int k = 0; k < n; ++k) {
        std::vector<qev::HoleStepValue> steps;
        switch (k % 4) {
        case 0: steps = {Step(301, 1, 14, false, 8.6), Step(301, 1, 9, true), Step(401, 2, 8, false, 12)}; break;
        case 1: steps = {Step(301, 1, 16, true), Step(101, 2, 10, false, 12)}; break;
        case 2: steps = {Step(301, 1, 18, false, 10.8), Step(301, 1, 11, true), Step(401, 3, 10, true)}; break;
        default: steps = {Step(101, 4, 8, false, 10, 1)};
        }
        std::vector<FigureRecord> circles;
        for (const qev::HoleStepValue& s : steps) circles.push_back(CircleFig(pitch * (k + 1), depth / 2, s.diameter / 2));
        qev::Hole h;
        h.segments = {b.Segment(1, circles, false)};
        h.id = k + 1;
        h.steps = steps;
        b.drawing.holes.push_back(h);
    }
    const double thickness[4] = {15, 24, 12, 15};
    double y = -20;
    for (int plate = 0; plate < 4; ++plate) {
        b.Rectangle(plate + 1, 0, y - thickness[plate], width, y);
        y -= thickness[plate];
    }
    b.drawing.currentLayer = 1;
    if (!qevhost::WriteDrawingFile(drawingPath, b.drawing, error)) return;
    std::ofstream(sessionPath) << R"({ "format": "qev-session", "version": 1, "drawing": ")" << drawingPath
                               << R"(", "actions": [ { "command": "Morvel" }, { "pick": "all" }, { "pick": { "window": [-5, )"
                               << y - 5 << ", " << width + 5 << R"(, -15] } } ] })";
}

// The whole `qevhost run` as a user starts it, with --out and --transcript: a process of its own
// (so wall time, not this process's CPU time),
// started from the folder of this benchmark (the installation tree's bin/).
void BM_QevhostRun500HolesWithOutputs(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path folder = ScratchFolder();
    const std::string drawing = (folder / "holes.json").string(), session = (folder / "holes.session.json").string();
    std::string error;
    WriteHolesSession(500, drawing, session, error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::error_code ec;
    const fs::path qevhost = fs::read_symlink("/proc/self/exe", ec).parent_path() / "qevhost";
    // GNU time reports the peak of qevhost alone: a process started straight from this one would
    // carry this process's high-water mark through exec.
    const std::string rss = (folder / "qevhost.maxrss").string();
    const std::string command = "/usr/bin/time -f %M -o '" + rss + "' '" + qevhost.string() + "' run '" + session + "' --registry '" +
                                (folder / "HKCU.reg").string() + "' --out '" + (folder / "holes.out.json").string() +
                                "' --transcript '" + (folder / "holes.transcript.jsonl").string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("qevhost failed: " + command).c_str());
            return;
        }
    }
    double peakKiB = 0;
    std::ifstream(rss) >> peakKiB;
    state.counters["peakMiB"] = peakKiB / 1024.0;
}
BENCHMARK(BM_QevhostRun500HolesWithOutputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace bench
