// A program that crashes (a write through a null pointer), or with QEV_TEST_CRASH_REPORT_ONLY set
// prints what wine's debugger prints for a crash and exits 0, as a crashed process under wine often
// does: the wine tests must fail on both. Arguments are ignored, so it can stand in for qevhost.exe.
#include <cstdio>
#include <cstdlib>

int main() {
    if (std::getenv("QEV_TEST_CRASH_REPORT_ONLY") != nullptr) {
        std::printf("Unhandled exception: page fault on write access to 0x0000000000000000 in 64-bit code\n");
        return 0;
    }
    std::fprintf(stderr, "crashing now\n");
    std::fflush(stderr);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
