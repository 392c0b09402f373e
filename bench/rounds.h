// Two pieces of work timed against each other in one process.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

struct RoundTotals {
    double first = 0, second = 0;   // seconds over all rounds
};

// Each round runs prepare (untimed) before each of the two, and alternates which goes first, so
// that a drift of the machine's speed during the run weighs on both alike. The iteration time
// is the first's.
template <class Prepare, class First, class Second>
RoundTotals AlternateRounds(benchmark::State& state, Prepare&& prepare, First&& first, Second&& second) {
    using Clock = std::chrono::steady_clock;
    RoundTotals totals;
    bool firstFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
            prepare();
            const bool runFirst = (turn == 0) == firstFirst;
            const Clock::time_point start = Clock::now();
            if (runFirst) first();
            else second();
            (runFirst ? a : b) = std::chrono::duration<double>(Clock::now() - start).count();
        }
        firstFirst = !firstFirst;
        totals.first += a;
        totals.second += b;
        state.SetIterationTime(a);
    }
    return totals;
}

}  // namespace bench
