// What the benchmark main provides: the run's scratch folder and a heap meter.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bench {

// Holds the registry file of the run (XDG_CONFIG_HOME) and the drawing files written; made by
// the benchmark main and removed when the run ends.
const std::filesystem::path& ScratchFolder();

// The heap a piece of work takes through operator new (the C++ containers of every library in
// the process): allocations made, and the peak of bytes in use above what was live at the start.
struct HeapUse {
    std::int64_t allocations = 0;
    std::int64_t peakBytes = 0;
};
void StartHeapMeter();
HeapUse StopHeapMeter();

template <class F>
HeapUse MeasureHeap(F&& work) {
    StartHeapMeter();
    work();
    return StopHeapMeter();
}

}  // namespace bench
