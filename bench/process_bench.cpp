// Whole qevhost runs as a user starts them, each a process of its own: wall time, and the peak
// resident memory of that process alone.
#include "bench/bench_env.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;

fs::path BenchFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// Runs qevhost with these arguments, its output to /dev/null; false when it failed. peakKiB is
// qevhost's own maximum resident set, as GNU time reports it: a process started straight from this
// one would carry this process's high-water mark through exec.
bool RunQevhost(const std::vector<std::string>& args, long& peakKiB) {
    const std::string rss = (ScratchFolder() / "qevhost.maxrss").string();
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", rss, (BenchFolder() / "qevhost").string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    std::ifstream(rss) >> peakKiB;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ./run's job: the typical example with every output (result, transcript, SVG, PNG, DXF, list).
void BM_RunExampleAllOutputs(benchmark::State& state) {
    const fs::path out = ScratchFolder() / "example";
    fs::create_directories(out);
    const std::string session = std::string(MORVEL_SOURCE_DIR) + "/examples/plates.session.json";
    const std::vector<std::string> args = {
        "run", session, "--registry", (out / "HKCU.reg").string(), "--out", (out / "plates.result.json").string(),
        "--transcript", (out / "plates.transcript.jsonl").string(), "--svg", (out / "plates.svg").string(),
        "--png", (out / "plates.png").string(), "--dxf", (out / "plates.dxf").string(),
        "--bom", (out / "plates.bom.csv").string()};
    long peak = 0;
    for (auto _ : state) {
        if (!RunQevhost(args, peak)) {
            state.SkipWithError("qevhost run of the example failed");
            return;
        }
    }
    state.counters["peakMiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_RunExampleAllOutputs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace bench
