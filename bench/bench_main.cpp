// The benchmark main: settings go to a registry file of this run, never to the user's own; and
// operator new counted, so that benchmarks can report the heap their work takes.
#include "bench_env.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>

namespace bench {
namespace {

std::filesystem::path scratch;

// Constant-initialised, so operator new can read them even during the static initialisation that
// runs before main. Atomic because any thread may allocate. Relaxed order is enough in Count and
// Uncount, where each number stands by itself.
std::atomic<bool> metering{false};
std::atomic<std::int64_t> liveBytes{0}, peakBytes{0}, allocations{0};

// Charges the block's usable size, not the size asked for, because Uncount can ask malloc for the
// same number again. With 100 bytes live, a block of 24 usable bytes makes 124, and the peak rises
// to 124 if it was lower.
void Count(void* p) {
    if (p == nullptr || !metering.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread's value is stored or
    // another thread has recorded one at least as high.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

// Has to run before the block is freed, since malloc_usable_size needs a live block. Deleting null
// is legal and changes nothing.
void Uncount(void* p) {
    if (p == nullptr || !metering.load(std::memory_order_relaxed)) return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would pass for a failure here, while operator new must
    // return a non-null pointer even for size 0.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    Count(p);
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
    void* p = std::aligned_alloc(a, ((size == 0 ? 1 : size) + a - 1) / a * a);
    if (p == nullptr) throw std::bad_alloc();
    Count(p);
    return p;
}

// free takes blocks from both malloc and aligned_alloc, so every form of delete can end here.
void Release(void* p) {
    Uncount(p);
    std::free(p);
}

}  // namespace

const std::filesystem::path& ScratchFolder() { return scratch; }

// Counts from zero: work that frees what was live before it started shows a lower peak than it
// had; the work measured here builds its results afresh.
void StartHeapMeter() {
    liveBytes = 0;
    peakBytes = 0;
    allocations = 0;
    // Set last, so that nothing counted is wiped by the resets above.
    metering = true;
}

HeapUse StopHeapMeter() {
    // Cleared before the totals are read, so that later allocations stay out of them.
    metering = false;
    return HeapUse{allocations.load(), peakBytes.load()};
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::Allocate(size); }
void* operator new[](std::size_t size) { return bench::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form may not throw, so bad_alloc becomes the null its callers test for.
    try { return bench::Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return bench::Allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return bench::AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return bench::AllocateAligned(size, a); }
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
// The size passed in is not needed: Uncount gets it from malloc.
void operator delete(void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { bench::Release(p); }

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvel-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("morvel_bench: cannot make a scratch folder");
        return 1;
    }
    bench::scratch = pattern;
    // Set before any benchmark runs, so that the first settings access already finds the scratch
    // folder.
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    // A bad argument only sets the status, so the folder is still cleaned up below.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    // BENCH_KEEP_SCRATCH=1 keeps the drawings and sessions written, to replay a run by hand.
    const char* keep = std::getenv("BENCH_KEEP_SCRATCH");
    if (keep && std::string(keep) == "1") {
        std::fprintf(stderr, "morvel_bench: the scratch folder is kept: %s\n", pattern.c_str());
        return status;
    }
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, so the benchmarks' status is
    // still returned.
    std::filesystem::remove_all(bench::scratch, ignored);
    return status;
}
