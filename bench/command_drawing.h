// The drawing a whole command runs on in the benchmarks, and the command's start and run.
#pragma once

#include "bench_drawings.h"
#include "morvel/master/master.h"
#include "platform/qevlib/host_control.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

extern "C" int Startup(void* a1, void* a2, void* a3, void* a4);

namespace bench {

inline qev::HoleStepValue Step(int type, int layer, double diameter, bool through, double depth = 0, int entry = 0,
                        double chamfer1 = 0) {
    qev::HoleStepValue s = test_support::Step(type, layer, diameter, through, depth, entry);
    s.chamfer1 = chamfer1;
    if (type >= 401 && type <= 499) s.attr2 = {2, 1, 0};
    return s;
}

// Four kinds of hole in turn, so that every plate of a group of four gets sections, trims and
// bolts; `first` is the layer of the group's first plate.
inline std::vector<qev::HoleStepValue> HoleKind(int k, int first = 1) {
    const int p1 = first, p2 = first + 1, p3 = first + 2, p4 = first + 3;
    switch (k % 4) {
    case 0:   // M8 cap screw: counterbore and clearance in plate 1, tapped blind in plate 2
        return {Step(301, p1, 14, false, 8.6), Step(301, p1, 9, true), Step(401, p2, 8, false, 12)};
    case 1:   // plain through bore in plate 1, chamfered blind drilling in plate 2
        return {Step(301, p1, 16, true), Step(101, p2, 10, false, 12, 0, 1)};
    case 2:   // M10: counterbore and clearance through plates 1 and 2, tapped through plate 3
        return {Step(301, p1, 18, false, 10.8), Step(301, p1, 11, true), Step(301, p2, 11, true),
                Step(401, p3, 10, true)};
    default:  // drilled blind into plate 4 from its far face
        return {Step(101, p4, 8, false, 10, 1)};
    }
}

// The steps of hole k in a stack of `plates` plates (a multiple of four). Four plates: the four
// kinds above. More: the holes take the groups of four in turn, and each also crosses the next
// group with a chamfered through bore and a chamfered tapped blind step, so that the output is
// as rich per hole as a drafter's stack (chamfers, tapped steps with both attributes).
inline std::vector<qev::HoleStepValue> StackHoleSteps(int k, int plates) {
    const int groups = plates / 4;
    if (groups <= 1) return HoleKind(k);
    const int group = (k / 4) % groups, next = (group + 1) % groups;
    std::vector<qev::HoleStepValue> steps = HoleKind(k, 4 * group + 1);
    steps.push_back(Step(301, 4 * next + 1, 12, true, 0, 0, 0.5));
    steps.back().chamfer2 = 0.5;
    steps.push_back(Step(401, 4 * next + 2, 6, false, 10, 0, 0.5));
    return steps;
}

struct GeneratedDrawing {
    qev::Drawing drawing;
    qev::Box sideWindow;
};

// N holes on a row in the plan view, over a stack of plates drawn below it, plate 1 at the top.
inline GeneratedDrawing PlatesWithHoles(int n, int plates = 4) {
    Builder b;
    const double pitch = 40, width = pitch * (n + 1), depth = 60;
    b.Rectangle(1, 0, 0, width, depth);
    for (int k = 0; k < n; ++k) {
        const double x = pitch * (k + 1), y = depth / 2;
        std::vector<qev::HoleStepValue> steps = StackHoleSteps(k, plates);
        std::vector<FigureRecord> circles;
        for (const qev::HoleStepValue& s : steps) circles.push_back(CircleFig(x, y, s.diameter / 2));
        qev::Hole h;
        h.segments = {b.Segment(1, circles, false)};
        h.id = b.next++;
        h.steps = steps;
        b.drawing.holes.push_back(h);
    }
    const double thickness[4] = {15, 24, 12, 15};
    double top = -20, y = top;
    for (int plate = 0; plate < plates; ++plate) {
        b.Rectangle(plate + 1, 0, y - thickness[plate % 4], width, y);
        y -= thickness[plate % 4];
    }
    b.drawing.currentLayer = 1;
    return {b.drawing, qev::Box{-5, y - 5, width + 5, top + 5}};
}

struct Outcome {
    int messageBoxes = 0;
    int errors = 0;
    std::string firstMessage;
};
inline Outcome outcome;

// Registers the plug-in, loads the master workbook of the build tree and writes the default
// settings once, so the timed runs see what a drafter's second command would.
inline bool PrepareCommand(benchmark::State& state) {
    qev::SetTranscriptSink([](const qev::TranscriptEvent& e) {
        if (e.kind == "messageBox" || e.kind == "frameworkMessageBox") {
            if (outcome.messageBoxes++ == 0) outcome.firstMessage = e.text;
        } else if (e.kind == "error") {
            if (outcome.errors++ == 0 && outcome.firstMessage.empty()) outcome.firstMessage = e.text;
        }
    });
    if (!qev::IsRegistered()) {
        qev::ResetHost();
        if (Startup(nullptr, nullptr, nullptr, nullptr) != 0) {
            state.SkipWithError("Startup refused");
            return false;
        }
    }
    qev::LoadDrawing(qev::Drawing{});
    qev::StartCommand();
    if (morvel::TapRowCount == 0 || morvel::BoltRowCount == 0) {
        state.SkipWithError(("no master data from " + std::string(outcome.firstMessage) +
                             " (is qev_ap/Morvel.xls beside bin/?)").c_str());
        return false;
    }
    return true;
}

// The command's two picks on a generated drawing: every hole, then the side view by its window.
struct CommandPicks {
    qev::PickSpec holes;
    qev::PickSpec side;
};
inline CommandPicks PicksOf(const GeneratedDrawing& g) {
    CommandPicks picks;
    picks.holes.all = true;
    picks.side.window = g.sideWindow;
    return picks;
}

// One whole command: started, then both picks.
inline bool RunCommand(const CommandPicks& picks) {
    qev::StartCommand();
    return qev::CompletePick(picks.holes) == 2 && qev::CompletePick(picks.side) == 0;
}

}  // namespace bench
