// The example's outputs: the plates result drawing as SVG, PNG and DXF, each alone and all three,
// as `./run` writes them (goal: the whole run with all outputs within 100 ms).
#include "bench_env.h"
#include "qevhost/drawing_file.h"
#include "qevhost/render/dxf_writer.h"
#include "qevhost/render/picture.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

// The example's result: the golden result of the plates session.
const qev::Drawing& ExampleResult() {
    static const qev::Drawing drawing = [] {
        qev::Drawing d;
        std::string error;
        qevhost::ReadDrawingFile(MORVEL_SOURCE_DIR "/tests/e2e/golden/plates.result.json", d, error);
        return d;
    }();
    return drawing;
}

bool WriteOutput(int kind, std::string& error) {
    const std::string base = (ScratchFolder() / "example").string();
    if (kind == 2) return qevhost::WriteDxf(ExampleResult(), base + ".dxf", error);
    qevhost::PictureOptions options;
    options.png = kind == 1;
    options.path = base + (options.png ? ".png" : ".svg");
    return qevhost::WritePicture(ExampleResult(), options, error);
}

// range(0): 0 SVG, 1 PNG, 2 DXF, 3 all three. Counter perRun: wall time of one run.
void BM_ExampleOutputs(benchmark::State& state) {
    if (ExampleResult().segments.empty()) {
        state.SkipWithError("the example's result drawing did not load");
        return;
    }
    std::string error;
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        bool ok = kind == 3 ? WriteOutput(0, error) && WriteOutput(1, error) && WriteOutput(2, error)
                            : WriteOutput(kind, error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["perRun"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(kind == 0 ? "svg" : kind == 1 ? "png" : kind == 2 ? "dxf" : "svg+png+dxf");
}

BENCHMARK(BM_ExampleOutputs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
