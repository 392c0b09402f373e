// Whole qevhost runs as a user starts them, each a process of its own: wall time, and the peak
// resident memory of that process alone.
#include "bench/bench_env.h"
#include "bench/command_drawing.h"
#include "bench/rounds.h"
#include "qevhost/drawing_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// A drawing file and a session on it: the command, then every hole and the side view's window
// when there is one, else only the command.
bool WriteSession(const qev::Drawing& drawing, const qev::Box* side, const fs::path& folder, const std::string& name,
                  std::string& session, std::string& error) {
    const std::string drawingPath = (folder / (name + ".json")).string();
    session = (folder / (name + ".session.json")).string();
    if (!qevhost::WriteDrawingFile(drawingPath, drawing, error)) return false;
    std::ostringstream text;
    text.precision(17);
    text << R"({ "format": "qev-session", "version": 1, "drawing": ")" << drawingPath
         << R"(", "actions": [ { "command": "Morvel" })";
    if (side)
        text << R"(, { "pick": "all" }, { "pick": { "window": [)" << side->x0 << ", " << side->y0 << ", " << side->x1
             << ", " << side->y1 << "] } }";
    text << " ] }";
    std::ofstream(session) << text.str();
    return true;
}

// The session of the benchmark's drawing (holes, plates: its arguments) in a folder of its own
// named by prefix and the arguments; false, with the benchmark skipped, when it cannot be written.
bool WriteStackSession(benchmark::State& state, const std::string& prefix, fs::path& folder, std::string& session) {
    const int n = static_cast<int>(state.range(0)), plates = static_cast<int>(state.range(1));
    folder = ScratchFolder() / (prefix + "-" + std::to_string(n) + "-" + std::to_string(plates));
    fs::create_directories(folder);
    const GeneratedDrawing g = PlatesWithHoles(n, plates);
    std::string error;
    if (WriteSession(g.drawing, &g.sideWindow, folder, "holes", session, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// The extension switches of the features beyond the original behaviour, all on or all off; the
// master's block reads stay on in both (a way of reading, not a feature to pay for).
const char* const kFeatureSwitches[] = {
    "IsJointCheck", "IsJointCheckMessageBox", "IsJointCheckMarker", "IsMasterAudit",
    "IsNeverTwiceSame", "IsReplaceEarlier", "IsHoleNote", "IsHoleChart",
    "IsFastenerChoice", "IsFastenerWasher", "IsHatch", "IsAssembledThread",
};

void WriteExtensionSwitches(const fs::path& reg, bool on) {
    std::ofstream out(reg);
    out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunavex\\QEV\\Morvel Extensions]\n";
    for (const char* name : kFeatureSwitches) out << '"' << name << "\"=\"" << (on ? "1" : "0") << "\"\n";
    out << "\n";
}

// `qevhost run` on N holes over a stack of plates with --out and --transcript, against the same
// run without outputs; rounds alternate which goes first. The iteration time is the run with the
// outputs; outputsRatio the ratio of the totals; peakMiB that run's maximum resident set.
void BM_QevhostRunWithOutputs(benchmark::State& state) {
    fs::path folder;
    std::string session;
    if (!WriteStackSession(state, "stack", folder, session)) return;
    const std::vector<std::string> plain = {"run", session, "--registry", (folder / "HKCU.reg").string()};
    std::vector<std::string> outputs = plain;
    for (const char* option : {"--out", "--transcript"})
        outputs.insert(outputs.end(), {option, (folder / (std::string(option + 2) + ".out")).string()});
    long peak = 0, plainPeak = 0;
    bool ok = true;
    const RoundTotals totals = AlternateRounds(
        state, [] {}, [&] { ok = RunQevhost(outputs, peak) && ok; }, [&] { ok = RunQevhost(plain, plainPeak) && ok; });
    const double withTotal = totals.first, withoutTotal = totals.second;
    if (!ok) {
        state.SkipWithError("qevhost run failed");
        return;
    }
    state.counters["outputsRatio"] = withTotal / withoutTotal;
    state.counters["plainMs"] = withoutTotal / static_cast<double>(state.iterations()) * 1e3;
    state.counters["peakMiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_QevhostRunWithOutputs)->Args({500, 4})->Args({500, 20})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The same stack with every extension switch on (and the joint check's report asked for) against
// every switch off: what this wave's features cost a run. switchesRatio: on / off.
void BM_QevhostRunExtensionSwitches(benchmark::State& state) {
    fs::path folder;
    std::string session;
    if (!WriteStackSession(state, "switches", folder, session)) return;
    WriteExtensionSwitches(folder / "on.reg", true);
    WriteExtensionSwitches(folder / "off.reg", false);
    const std::vector<std::string> on = {"run", session, "--registry", (folder / "on.reg").string(),
                                         "--out", (folder / "on.out.json").string(),
                                         "--check", (folder / "check.json").string()};
    const std::vector<std::string> off = {"run", session, "--registry", (folder / "off.reg").string(),
                                          "--out", (folder / "off.out.json").string()};
    long peak = 0;
    bool ok = true;
    const RoundTotals totals =
        AlternateRounds(state, [] {}, [&] { ok = RunQevhost(on, peak) && ok; }, [&] { ok = RunQevhost(off, peak) && ok; });
    const double onTotal = totals.first, offTotal = totals.second;
    if (!ok) {
        state.SkipWithError("qevhost run failed");
        return;
    }
    state.counters["switchesRatio"] = onTotal / offTotal;
    state.counters["offMs"] = offTotal / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_QevhostRunExtensionSwitches)->Args({500, 20})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// `qevhost run` on a drawing of N one-line segments (the command started, nothing picked) with
// --out: the maximum resident set of the whole process, reading, holding and writing it.
void BM_QevhostRunOneLineSegments(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path folder = ScratchFolder() / "one-line";
    fs::create_directories(folder);
    std::string session, error;
    if (!WriteSession(OneLineSegments(n), nullptr, folder, "segments", session, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<std::string> args = {"run", session, "--registry", (folder / "HKCU.reg").string(),
                                           "--out", (folder / "segments.out.json").string()};
    long peak = 0;
    for (auto _ : state) {
        if (!RunQevhost(args, peak)) {
            state.SkipWithError("qevhost run failed");
            return;
        }
    }
    state.counters["peakMB"] = static_cast<double>(peak) * 1024.0 / 1e6;
    state.counters["peakBytesPerSegment"] = static_cast<double>(peak) * 1024.0 / n;
    fs::remove_all(folder);
}
BENCHMARK(BM_QevhostRunOneLineSegments)->Arg(1000000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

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
