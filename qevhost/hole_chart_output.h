// --hole-chart FILE.csv: the plug-in writes the hole chart as CSV into a scratch file named by an
// environment variable; qevhost copies it to the file asked for once the session has played.
#pragma once

#include <set>
#include <string>

#include <CLI/CLI.hpp>

#include "qevhost/scratch_folder.h"

namespace qevhost {

constexpr const char* kHoleChartVariable = "QEV_HOLE_CHART";

void AddHoleChartOption(CLI::App* app, std::string& target);

// The layers the plug-in's hole notes and chart go on, as the settings store holds them after the
// session (their defaults when absent), for those switched on; never the bolt layer, so that the
// bolts' notes stay in the fastener list.
std::set<int> HoleNoteLayers();

// The scratch file while --hole-chart asks for a chart, removed with its folder at the end.
class HoleChartHandOver {
public:
    // Names the scratch file in the variable, or clears the variable when no chart is asked for
    // (never a file nobody asked for); false with a message.
    bool Prepare(const std::string& target, std::string& error);
    // Copies what the plug-in wrote to target; false with a message when it wrote nothing.
    bool Write(const std::string& target, std::string& error) const;

private:
    ScratchFolder folder_;
    std::string scratchFile_;
};

}  // namespace qevhost
