// Hatching a stack of 20 plates, each cut by 500 holes of three steps (a counterbore, a clearance
// bore and, in every other hole, a tapped step with its bolt): the region and its lines.
#include "morvel/drafting/drafting.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace bench {
namespace {

using namespace morvel;

// The step lies on the vertical line at x, from P1 at top to P2 at bottom. A caller may swap the
// two to make it run upwards.
HoleItem Step(int type, double x, double top, double bottom, double D, double depth, bool through) {
    HoleItem item;
    item.type = type;
    item.diameter = D;
    item.depth = depth;
    item.through = through ? 1 : 0;
    item.pitch = 1.25;
    item.P1 = {x, top};
    item.P2 = {x, bottom};
    return item;
}

std::vector<PlateCut> StackOfPlates(int plates, int holes) {
    // One entry more than there are plates, so that plate p sits at stack[p]; entry 0 stays empty.
    std::vector<PlateCut> stack(static_cast<std::size_t>(plates) + 1);
    for (int p = 1; p <= plates; ++p) {
        // Plates are 20 thick and stacked downwards without gaps: plate 1 spans 0 to -20, plate 2
        // spans -20 to -40.
        const double top = -20.0 * (p - 1), bottom = top - 20;
        PlateCut& cut = stack[p];
        cut.layer = p;
        cut.outline = BoxOutline(Box{0, bottom, 30.0 * holes, top});
        for (int h = 0; h < holes; ++h) {
            // Holes are 30 apart and 15 in from the ends: 500 of them run from 15 to 14985 in a
            // plate 15000 wide.
            const double x = 15 + 30.0 * h;
            cut.cuts.push_back(StepVoid(Step(301, x, top, bottom, 15, 8.6, false)));
            cut.cuts.push_back(StepVoid(Step(101, x, top, bottom, 9, 0, true)));
            if (h % 2 == 0) {
                // Top and bottom are swapped, so this step starts at the plate's lower face and
                // goes up.
                cut.cuts.push_back(StepVoid(Step(401, x, bottom, top, 8, 12, false)));
                Joint joint;
                joint.placed = true;
                // Level with the depth of the counterbore, 8.6 below the top face. acos(-1) is pi,
                // so theta is minus a quarter turn.
                joint.O = {x, top - 8.6};
                joint.theta = -std::acos(-1.0) / 2;
                joint.bolt = JointBolt{1, 8, 20, 13, 5.3, 20};
                cut.cuts.push_back(BoltOutline(joint));
            }
        }
    }
    return stack;
}

// The stack is built before the timed loop, so only the hatching is measured.
void BM_HatchStack(benchmark::State& state) {
    const int holes = static_cast<int>(state.range(0));
    const std::vector<PlateCut> stack = StackOfPlates(20, holes);
    std::size_t lines = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the lines of one pass whatever the iteration
        // count.
        lines = 0;
        for (std::size_t p = 1; p < stack.size(); ++p)
            lines += HatchLines(stack[p], PatternOfPlate(static_cast<int>(p), 45, 2.5)).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["hatchLines"] = static_cast<double>(lines);
}
// With two cuts per hole and two more in every other one, 50 holes give 150 cuts a plate and 500
// give 1500.
BENCHMARK(BM_HatchStack)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
