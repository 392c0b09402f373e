// The master load through the automation layer against FreeXL reading the same cells in this
// process, and the reader process's bare start that the automation layer cannot avoid.
#include "morvel/host/base_folder.h"
#include "morvel/master/master.h"
#include "morvel/master/zarn_excel.h"
#include "platform/qevlib/host_control.h"
#include "platform/system/system.h"

#include <benchmark/benchmark.h>
#include <freexl.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// <build>/bin/morvel_bench: the workbook is <build>/qev_ap/Morvel.xls, the reader <build>/bin.
std::wstring BaseFolder() {
    return morvel::BaseFolderOf(platform::ExecutablePath(), platform::PathSeparator());
}
std::string BinFolder() { return platform::ToUtf8(BaseFolder()) + "/bin"; }

int messageBoxes = 0;

// The plug-in's own load; false when it did not fill both tables.
bool LoadThroughAutomation() {
    const bool loaded = morvel::LoadMaster();
    return loaded && morvel::BoltRowCount > 0 && morvel::TapRowCount > 0 && messageBoxes == 0;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

bool SelectSheetNamed(const void* handle, const char* wanted) {
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) return false;
    int found = -1;
    for (unsigned int s = 0; s < sheets; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) == FREEXL_OK && name &&
            SameNameIgnoringCase(name, wanted))
            found = static_cast<int>(s);
    }
    return found >= 0 && freexl_select_active_worksheet(handle, static_cast<unsigned short>(found)) == FREEXL_OK;
}

double CellNumber(const void* handle, unsigned int row, unsigned short column) {
    FreeXL_CellValue cell{};
    if (freexl_get_cell_value(handle, row, column, &cell) != FREEXL_OK) return 0;
    if (cell.type == FREEXL_CELL_INT) return cell.value.int_value;
    if (cell.type == FREEXL_CELL_DOUBLE) return cell.value.double_value;
    return 0;
}

// Reads rows from sheet row 2 down to the first empty or zero cell, as the loader does.
int ReadTable(const void* handle, unsigned short columns, int capacity, double& sum) {
    for (int k = 1; k <= capacity; ++k) {
        for (unsigned short c = 0; c < columns; ++c) {
            const double v = CellNumber(handle, static_cast<unsigned int>(k), c);
            if (v == 0) return k - 1;
            sum += v;
        }
    }
    return capacity;
}

// FreeXL in this process on the same file and cells; the number of rows read, -1 on failure.
int ReadInProcess(const std::string& path) {
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) return -1;
    double sum = 0;
    int rows = -1;
    if (SelectSheetNamed(handle, "BOLT")) {
        rows = ReadTable(handle, 9, morvel::kBoltCapacity, sum);
        if (SelectSheetNamed(handle, "TAP")) rows += ReadTable(handle, 2, morvel::kTapCapacity, sum);
        else rows = -1;
    }
    benchmark::DoNotOptimize(sum);
    freexl_close(handle);
    return rows;
}

// The reader started with nothing to do and waited for: the cost of having a process at all.
bool StartReaderBare(const std::string& reader) {
    std::string program = reader;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <class F>
double Seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Prepare(benchmark::State& state, std::string& workbook) {
    morvel::HostBaseFolder = BaseFolder();
    workbook = platform::ToUtf8(morvel::MasterWorkbookPath(morvel::HostBaseFolder));
    qev::SetTranscriptSink([](const qev::TranscriptEvent& e) {
        if (e.kind == "messageBox" || e.kind == "frameworkMessageBox") ++messageBoxes;
    });
    messageBoxes = 0;
    if (!LoadThroughAutomation()) {
        state.SkipWithError(("the master load failed on " + workbook).c_str());
        return false;
    }
    if (ReadInProcess(workbook) != morvel::BoltRowCount + morvel::TapRowCount) {
        state.SkipWithError("FreeXL in this process reads other rows than the load");
        return false;
    }
    return true;
}

// One round each of the load, the bare start and the in-process read, alternating, so that the
// machine's load drifts over all three alike. ratio: the median over the rounds of
// load / (bare start + FreeXL read); the times are the medians of each.
void BM_MasterLoadVsFreeXl(benchmark::State& state) {
    std::string workbook;
    if (!Prepare(state, workbook)) return;
    const std::string reader = BinFolder() + "/qev_xls_reader";
    std::vector<double> loads, starts, reads, ratios;
    bool ok = true;
    for (auto _ : state) {
        const double load = Seconds([&] { ok = LoadThroughAutomation() && ok; });
        const double start = Seconds([&] { ok = StartReaderBare(reader) && ok; });
        const double read = Seconds([&] { ok = ReadInProcess(workbook) > 0 && ok; });
        loads.push_back(load);
        starts.push_back(start);
        reads.push_back(read);
        ratios.push_back(load / (start + read));
    }
    qev::SetTranscriptSink({});
    if (!ok) {
        state.SkipWithError("a round failed");
        return;
    }
    state.counters["load_ms"] = Median(loads) * 1e3;
    state.counters["bareStart_ms"] = Median(starts) * 1e3;
    state.counters["freexlRead_ms"] = Median(reads) * 1e3;
    state.counters["ratio"] = Median(ratios);
    state.counters["cells"] = morvel::BoltRowCount * 9.0 + morvel::TapRowCount * 2.0;
}
BENCHMARK(BM_MasterLoadVsFreeXl)->Iterations(101)->Unit(benchmark::kMillisecond);

// The parts alone, for a profile or a look at their spread.
void BM_MasterLoad(benchmark::State& state) {
    std::string workbook;
    if (!Prepare(state, workbook)) return;
    for (auto _ : state)
        if (!LoadThroughAutomation()) { state.SkipWithError("the load failed"); break; }
    qev::SetTranscriptSink({});
}
BENCHMARK(BM_MasterLoad)->Unit(benchmark::kMillisecond);

void BM_FreeXlReadInProcess(benchmark::State& state) {
    std::string workbook;
    if (!Prepare(state, workbook)) return;
    qev::SetTranscriptSink({});
    for (auto _ : state)
        if (ReadInProcess(workbook) <= 0) { state.SkipWithError("the read failed"); break; }
}
BENCHMARK(BM_FreeXlReadInProcess)->Unit(benchmark::kMillisecond);

// The plug-in's cell reads alone, on a workbook opened once: what each cell costs through the
// dispatch driver (address, range, value) once the reader has handed the sheet over.
void BM_BoltSheetCellReads(benchmark::State& state) {
    std::string workbook;
    if (!Prepare(state, workbook)) return;
    qev::SetTranscriptSink({});
    morvel::ZarnExcel excel;
    if (!excel.OpenWorkbook(platform::FromUtf8(workbook)) || !excel.WorkbookOpened()) {
        state.SkipWithError("the workbook did not open");
        return;
    }
    excel.SelectSheet(excel.FindSheet(L"BOLT"));
    const int rows = morvel::BoltRowCount;
    for (auto _ : state) {
        double sum = 0;
        for (int k = 1; k <= rows; ++k)
            for (int column = 1; column <= 9; ++column) {
                excel.SelectCell(column, k + 1);
                sum += excel.ReadCell();
            }
        benchmark::DoNotOptimize(sum);
    }
    excel.ShutDown();
    state.counters["perCell"] = benchmark::Counter(rows * 9.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoltSheetCellReads)->Unit(benchmark::kMicrosecond);

void BM_ReaderBareStart(benchmark::State& state) {
    const std::string reader = BinFolder() + "/qev_xls_reader";
    for (auto _ : state)
        if (!StartReaderBare(reader)) { state.SkipWithError(("cannot start " + reader).c_str()); break; }
}
BENCHMARK(BM_ReaderBareStart)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
