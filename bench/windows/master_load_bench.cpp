// master_load_bench.exe BASE ROUNDS: the plug-in's LoadMaster of BASE\qev_ap\Morvel.xls through
// whatever "Excel.Application" is registered. First one block load that starts the application's
// process itself (cold), then, with an application object held so that a local server's process
// keeps running, cell by cell and with block reads in alternating rounds. Prints the cold load's
// seconds, the median seconds of each way and the median of their ratio, one "name value" line
// each; exit 1 when a load fails.
#include "morvel/host/base_folder.h"
#include "morvel/master/master.h"
#include "platform/automation/dispatch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool TimedLoad(bool blockRead, double& seconds) {
    morvel::MasterLoadOptions options;
    options.blockRead = blockRead;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const bool loaded = morvel::LoadMaster(options);
    QueryPerformanceCounter(&end);
    seconds = Seconds(start, end);
    return loaded && morvel::BoltRowCount > 0 && morvel::TapRowCount > 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: master_load_bench.exe BASE ROUNDS\n", stderr);
        return 2;
    }
    morvel::HostBaseFolder = argv[1];
    const int rounds = std::max(1, static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    double coldSeconds = 0;
    if (!TimedLoad(true, coldSeconds)) {
        std::fputs("master_load_bench: the master did not load\n", stderr);
        return 1;
    }
    // The application's own start is not the load's: a running server serves the rounds.
    DispatchDriver keeper;
    keeper.CreateDispatch(L"Excel.Application");
    std::vector<double> perCell, block, ratio;
    for (int round = 0; round < rounds; ++round) {
        double cellSeconds = 0, blockSeconds = 0;
        if (!TimedLoad(false, cellSeconds) || !TimedLoad(true, blockSeconds)) {
            std::fputs("master_load_bench: the master did not load\n", stderr);
            return 1;
        }
        perCell.push_back(cellSeconds);
        block.push_back(blockSeconds);
        ratio.push_back(cellSeconds / blockSeconds);
    }
    std::printf("coldBlockSeconds %.6f\n", coldSeconds);
    std::printf("perCellSeconds %.6f\nblockSeconds %.6f\nratio %.3f\nrows %d %d\n", Median(perCell), Median(block),
                Median(ratio), morvel::BoltRowCount, morvel::TapRowCount);
    return 0;
}
