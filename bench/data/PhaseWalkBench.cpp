// The phase running at a moment, for a day of eight phases: the phase walk of the phase component
// at day 1 and at day 10,000, against the closed form written for the benchmark (the hour of the
// day against the sorted start times). The walk starts from the current day, so day 10,000 costs
// what day 1 does: target within 2 times day 1, and both ratios to the closed form reported.
#include "data/components/ComponentTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr std::array<float, 8> kStarts{0.5f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f, 18.0f, 21.5f};
constexpr int32_t kMoments = 64;

// Hours spread over the day, so that every phase comes up.
std::array<float, kMoments> moments()
{
    std::array<float, kMoments> hours{};
    for (int32_t i = 0; i < kMoments; ++i)
        hours[size_t(i)] = float((i * 37) % kMoments) * (24.0f / float(kMoments));
    return hours;
}

PhaseComponent& dayOfEightPhases()
{
    static PhaseComponent component;
    if (component.phases.isEmpty())
        for (float start : kStarts)
            component.phases.emplace().startTime = start;
    return component;
}

// The last start at or before the hour; before the first start of the day, the last phase of the
// day before.
int32_t closedForm(float hour)
{
    const auto after = std::upper_bound(kStarts.begin(), kStarts.end(), hour);
    return after == kStarts.begin() ? int32_t(kStarts.size()) - 1 : int32_t(after - kStarts.begin()) - 1;
}

void BM_PhaseWalk(benchmark::State& state)
{
    const PhaseComponent& component = dayOfEightPhases();
    const int32_t day = int32_t(state.range(0));
    const std::array<float, kMoments> hours = moments();
    for (float hour : hours)
        if (component.runningPhase(day, hour) != closedForm(hour))
            state.SkipWithError("the walk and the closed form disagree");
    for (auto _ : state)
        for (float hour : hours)
            benchmark::DoNotOptimize(component.runningPhase(day, hour));
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoments);
}
BENCHMARK(BM_PhaseWalk)->Arg(1)->Arg(10000);

void BM_ClosedForm(benchmark::State& state)
{
    const std::array<float, kMoments> hours = moments();
    for (auto _ : state)
        for (float hour : hours) {
            benchmark::DoNotOptimize(hour);
            benchmark::DoNotOptimize(closedForm(hour));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMoments);
}
BENCHMARK(BM_ClosedForm);

} // namespace
