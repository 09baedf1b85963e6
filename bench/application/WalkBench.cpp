// The world's update while the player sprints (Shift and W held) for 60 seconds of game time at
// the Low preset, from the start of a new game on stone, over turf and sand into shallow water:
// the same installed sample world and walk as the program test of the sea. Each update is the
// in-game state's tick (the world's simulation on the main thread, not the draw), timed by the
// game itself with TREVINOR_MEASURE_UPDATES; the counters are its median, 99th percentile and
// longest in milliseconds, the count above 8 ms, and the machine's one-minute load average at
// the start and the end of the run. Targets: p99 at most 2 ms, none above 8 ms.
//
// The game runs as in bench_frame_rate (packed data in a fresh folder, SDL's dummy video driver)
// under an input script, which holds each frame to 1/30 s of play whatever the machine's speed.
// The script's frames keep the player's timing (TREVINOR_INPUT_SCRIPT_PLAYER_TIMING): they do not
// wait for the world's jobs, saves and background bakes and loads, which run beside the walk as
// they do in play. BM_ShortWalk, the smoke run's, walks 5 seconds.
#include "GameRunSupport.h"
#include "support/SeaWalkScript.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 1,800 frames of 1/30 s; the short walk 150.
constexpr int kWalkUpdates = 1800;
constexpr int kShortWalkUpdates = 150;
// World frames before the keys are down: the script's fade-in wait, the turn and the presses.
constexpr int kFramesBeforeWalk = 170;

// Turned towards the sea (as the program test), then the keys held past the measured updates.
const std::string kScript = std::string(kjtest::kTowardsTheSeaSteps) + "frames 6000\nclose\n";

double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

// The value at fraction q of the sorted times, the nearest rank.
double quantile(const std::vector<double>& sorted, double q)
{
    const size_t rank = size_t(q * double(sorted.size() - 1) + 0.5);
    return sorted[std::min(rank, sorted.size() - 1)];
}

// Runs the walk of updates frames; the update times in milliseconds, empty when the game
// measured nothing (the reason in error).
std::vector<double> runWalk(int updates, std::string& error)
{
    const bench::GameFolder game("kj-walk");
    if (!game.isMade()) {
        error = "no temporary folder";
        return {};
    }
    const std::filesystem::path& dir = game.dir();
    std::ofstream(dir / "script.txt") << kScript;
    const std::string times = (dir / "updates.txt").string();
    const std::string measure =
        std::to_string(updates) + ":" + std::to_string(kFramesBeforeWalk) + ":" + times;
    const int status = game.run({{"TREVINOR_GRAPHICS_CONFIG", "Config/GraphicsConfigLow.txt"},
                                 {"TREVINOR_MENU_ACTION", "START"},
                                 {"TREVINOR_WORLD_SEED", "7"},
                                 {"TREVINOR_RANDOM_SEED", "1"},
                                 {"TREVINOR_INPUT_SCRIPT", (dir / "script.txt").string()},
                                 {"TREVINOR_INPUT_SCRIPT_PLAYER_TIMING", "1"},
                                 {"TREVINOR_MEASURE_UPDATES", measure}});

    std::vector<double> ms;
    std::ifstream in(times);
    for (double value = 0; in >> value;)
        ms.push_back(value);
    if (ms.size() != size_t(updates)) {
        error = "the game measured " + std::to_string(ms.size()) + " updates (exit status " +
                std::to_string(status) + ")";
        return {};
    }
    return ms;
}

void walkUpdates(benchmark::State& state, int updates)
{
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::string error;
        std::vector<double> ms = runWalk(updates, error);
        if (ms.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        double sum = 0;
        for (double value : ms)
            sum += value;
        state.SetIterationTime(sum / 1000.0 / double(ms.size()));
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = quantile(ms, 0.5);
        state.counters["p99_ms"] = quantile(ms, 0.99);
        state.counters["max_ms"] = ms.back();
        const auto above = std::upper_bound(ms.begin(), ms.end(), 8.0);
        state.counters["above_8ms"] = double(ms.end() - above);
        state.counters["load_start"] = loadBefore;
        state.counters["load_end"] = loadAverage();
    }
}
void BM_WalkUpdates(benchmark::State& state)
{
    walkUpdates(state, kWalkUpdates);
}
BENCHMARK(BM_WalkUpdates)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShortWalk(benchmark::State& state)
{
    walkUpdates(state, kShortWalkUpdates);
}
BENCHMARK(BM_ShortWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
