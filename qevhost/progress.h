// A progress line on standard error, for a person watching a long run at a terminal: what the run
// is doing and for how long, shown once the run has taken more than a second and cleared at the end.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace qevhost {

// How long a run goes before the line appears, and how often it is redrawn.
inline constexpr std::chrono::milliseconds kProgressDelay{1000};
inline constexpr std::chrono::milliseconds kProgressRefresh{200};

// "qevhost: actions[2] of 3 (pick), 4.2 s": the text of the line for a phase and the time so far.
inline std::string ProgressText(const std::string& phase, std::chrono::milliseconds elapsed) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(elapsed.count()) / 1000.0);
    return "qevhost: " + phase + ", " + seconds;
}

class ProgressLine {
public:
    // Shows nothing when not enabled (standard error is no terminal, or --quiet). On Windows the
    // line is not shown: the cross build's thread model has no std::thread.
    explicit ProgressLine(bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Phase(const std::string& what);
    // Erases the line until the next redraw, so that a line printed meanwhile stands alone.
    void Clear();
    // Clears the line, so that a message printed next starts on a line of its own.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qevhost
