#pragma once

// A step timed beside its floor in the same benchmark run: both in every
// iteration, one right after the other and in turns first, so that both meet
// the machine (its caches, its disk) in the same state.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora::bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The time since `start` in the unit of which a second holds `perSecond`
// (1e3 for milliseconds, 1e6 for microseconds).
inline double Since(Clock::time_point start, double perSecond)
{
    return std::chrono::duration<double>(Clock::now() - start).count() * perSecond;
}

// `step` and its `floor` each return the time they took in the unit of which
// a second holds `perSecond`, so that either can prepare what it needs
// untimed. The iteration time is the step's; the counters `stepName` and
// `floorName` are the medians of both.
template <typename Step, typename Floor> void TimeBesideFloor(benchmark::State& state, double perSecond,
                                                              const char* stepName, const char* floorName, Step step,
                                                              Floor floor)
{
    std::vector<double> steps, floors;
    bool stepFirst = true;
    for (auto _ : state) {
        double stepTime = 0, floorTime = 0;
        if (stepFirst) {
            stepTime = step();
            floorTime = floor();
        } else {
            floorTime = floor();
            stepTime = step();
        }
        stepFirst = !stepFirst;
        state.SetIterationTime(stepTime / perSecond);
        steps.push_back(stepTime);
        floors.push_back(floorTime);
    }
    if (!steps.empty()) {
        state.counters[stepName] = Median(steps);
        state.counters[floorName] = Median(floors);
    }
}

} // namespace velmora::bench
