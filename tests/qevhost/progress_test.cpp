// The progress line: nothing for a short run, the phase and the time for a long one, cleared at the end.
#include "qevhost/progress.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Captures stderr around three progress lines, one ended at once, one kept past the delay and one
// switched off, and compares what each printed. Each object lives in its own block, so its
// destructor has run before the captured text is read.
TEST(ProgressLine, TellsThePhaseOnlyAfterTheDelayAndClearsItself) {
    testing::internal::CaptureStderr();
    {
        qevhost::ProgressLine quick(true);
        quick.Phase("reading");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    {
        qevhost::ProgressLine slow(true);
        slow.Phase("actions[2] of 3 (pick)");
        std::this_thread::sleep_for(qevhost::kProgressDelay + 4 * qevhost::kProgressRefresh);
    }
    const std::string shown = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 matches only at the start, so this is the first text
    // shown, with a time from 1.0 up to 2 seconds. The leading bytes return to column one and
    // erase the line.
    EXPECT_EQ(shown.rfind("\r\033[Kqevhost: actions[2] of 3 (pick), 1.", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "the line is not cleared at the end";

    testing::internal::CaptureStderr();
    {
        qevhost::ProgressLine off(false);
        off.Phase("reading");
        std::this_thread::sleep_for(qevhost::kProgressDelay + 2 * qevhost::kProgressRefresh);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProgressLine, TextShowsTenthsOfASecond) {
    EXPECT_EQ(qevhost::ProgressText("writing the outputs", std::chrono::milliseconds(12345)),
              "qevhost: writing the outputs, 12.3 s");
}

}  // namespace
