// The renderer's culling as a player meets it, in the installed sample world (a new game for a
// fixed seed, START chosen on the main menu) at 640 x 360, run as bench_frame_rate runs it.
//
// Empty draws: the share of the geometry pass's draws (its target "AlbedoBuffer") that pass no
// sample, from the game's own pass trace (KJ_GL_PASS_TRACE with KJ_GL_PASS_TRACE_FRAMES, one line
// a pass and frame): at the start view (the 121st world frame, as bench_frame_rate's pass table)
// and over the sprint to the sea of bench_walk (900 frames from the keys going down), at Low and
// High. The walk's frames wait for the world's jobs and bakes (the input script's default), so
// that every run draws the same frames. Counters: the share of the start view's frame, or the
// walk's median frame, its 80th percentile and the frames above 10 % (target: the share at most
// 10 % at the start view and for the walk's median frame).
//
// The main thread's CPU time a frame at Low with the culling and with the culling finer than the
// regions' boxes off, over 600 frames of the start view and the walk's 900 frames. Three runs a
// view take them in turns frame by frame (TREVINOR_NO_FINE_CULLING=alternate), so that both see
// the same frames of the walk and the same load; runs apart differ by up to a quarter in either
// mode on this machine, more than the culling weighs. The game logs the part of the main thread's
// CPU time from each measured frame's update to its drawing's end, split by the culling: the
// loop's wait before the next frame (its sleep and the spin that ends it, which the walk's frames
// held to the input script's rate have) follows when the frame ended, not its work. The culled
// case reports the median of the runs' culled frames, the unculled case the other frames of the
// same runs (target: culled over unculled at most 1.0; the counter ratio_of_runs is the median of
// the runs' own ratios).
//
// Each case's counters load_start and load_end are the machine's one-minute load average.
#include "GameRunSupport.h"
#include "support/PassTraceSupport.h"
#include "support/SeaWalkScript.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// World frames before the walk's keys are down (the script's fade-in wait, the turn, the presses).
constexpr int kFramesBeforeWalk = 170;
constexpr int kWalkFrames = 900;
// The start view: bench_frame_rate's world frames skipped before its pass table.
constexpr int kStartSkip = 120;
constexpr int kStartCpuFrames = 600;
constexpr int kCpuRuns = 3;

const std::string kWalkScript = std::string(kjtest::kTowardsTheSeaSteps) + "frames 6000\nclose\n";

const char* const kHigh = "Config/GraphicsConfigHigh.txt";
const char* const kLow = "Config/GraphicsConfigLow.txt";

double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1.0;
}

// One run of the game at 640 x 360 with preset, the walk's script when walk, and the settings
// given; its log, empty when it could not run (the reason in error).
struct Run {
    std::string log;
    std::string frames; // the pass trace's frames file, when asked for
};

Run runGame(const char* preset, bool walk, std::vector<std::pair<const char*, std::string>> settings,
            bool traced, std::string& error)
{
    Run run;
    const bench::GameFolder game("kj-cull");
    if (!game.isMade()) {
        error = "no temporary folder";
        return run;
    }
    const std::filesystem::path& dir = game.dir();
    settings.emplace_back("TREVINOR_WINDOW_SIZE", "640x360");
    settings.emplace_back("TREVINOR_GRAPHICS_CONFIG", preset);
    settings.emplace_back("TREVINOR_MENU_ACTION", "START");
    settings.emplace_back("TREVINOR_WORLD_SEED", "7");
    if (walk) {
        std::ofstream(dir / "script.txt") << kWalkScript;
        settings.emplace_back("TREVINOR_RANDOM_SEED", "1");
        settings.emplace_back("TREVINOR_INPUT_SCRIPT", (dir / "script.txt").string());
    }
    if (traced) {
        settings.emplace_back("KJ_GL_PASS_TRACE", (dir / "passes.txt").string());
        settings.emplace_back("KJ_GL_PASS_TRACE_FRAMES", (dir / "frames.txt").string());
    }
    const int status = game.run(settings);
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    run.log = read(game.log());
    if (traced)
        run.frames = read(dir / "frames.txt");
    if (run.log.empty())
        error = "the game wrote no log (exit status " + std::to_string(status) + ")";
    return run;
}

// The geometry pass's share of draws without a sample in each traced world frame, in order.
std::vector<double> emptyShares(const std::string& frames)
{
    std::vector<double> shares;
    for (const std::vector<std::string>& cells : kjtest::passTraceRows(frames)) {
        if (cells.size() < 5 || cells[2] != "AlbedoBuffer")
            continue;
        const double draws = std::stod(cells[3]);
        if (draws > 0)
            shares.push_back(std::stod(cells[4]) / draws);
    }
    return shares;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(q * double(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

void BM_EmptyDraws(benchmark::State& state, const char* preset, bool walk)
{
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::string error;
        // The measure closes the window once the frames wanted are drawn.
        std::vector<std::pair<const char*, std::string>> settings;
        settings.emplace_back("TREVINOR_MEASURE_FRAMES", walk ? "world:" + std::to_string(kWalkFrames) + ":" +
                                                                    std::to_string(kFramesBeforeWalk)
                                                              : "world:2:" + std::to_string(kStartSkip));
        const Run run = runGame(preset, walk, settings, true, error);
        std::vector<double> shares = emptyShares(run.frames);
        const size_t first = walk ? size_t(kFramesBeforeWalk) : size_t(kStartSkip);
        const size_t wanted = walk ? size_t(kWalkFrames) : 1;
        if (shares.size() < first + wanted) {
            state.SkipWithError(("the trace holds " + std::to_string(shares.size()) + " world frames " + error).c_str());
            return;
        }
        shares = std::vector<double>(shares.begin() + std::ptrdiff_t(first),
                                     shares.begin() + std::ptrdiff_t(first + wanted));
        state.SetIterationTime(1.0);
        const double median = quantile(shares, 0.5);
        state.counters["empty_percent"] = 100.0 * median;
        state.counters["p80_percent"] = 100.0 * quantile(shares, 0.8);
        state.counters["frames_above_10_percent"] =
            double(std::count_if(shares.begin(), shares.end(), [](double s) { return s > 0.10; }));
        state.counters["load_start"] = loadBefore;
        state.counters["load_end"] = loadAverage();
    }
}

// The main thread's CPU seconds a frame, culled finely and not, over the measured frames of one
// run taking them in turns; false when it measured nothing.
bool mainThreadCpu(bool walk, double& culled, double& unculled, std::string& error)
{
    std::vector<std::pair<const char*, std::string>> settings;
    const int frames = walk ? kWalkFrames : kStartCpuFrames;
    const int skip = walk ? kFramesBeforeWalk : kStartSkip;
    settings.emplace_back("TREVINOR_MEASURE_FRAMES", "world:" + std::to_string(frames) + ":" + std::to_string(skip));
    settings.emplace_back("TREVINOR_NO_FINE_CULLING", "alternate");
    const Run run = runGame(kLow, walk, settings, false, error);
    const size_t at = run.log.find("Measured the culling in turns: ");
    int culledFrames = 0, unculledFrames = 0;
    double culledCpu = 0, unculledCpu = 0;
    const char* const line =
        "Measured the culling in turns: %d frames culled finely in %lf s, %d without in %lf s";
    if (at == std::string::npos ||
        std::sscanf(run.log.c_str() + at, line, &culledFrames, &culledCpu, &unculledFrames, &unculledCpu) != 4 ||
        culledFrames <= 0 || unculledFrames <= 0 || unculledCpu <= 0) {
        if (error.empty())
            error = "the game measured no CPU time";
        return false;
    }
    culled = culledCpu / double(culledFrames);
    unculled = unculledCpu / double(unculledFrames);
    return true;
}

struct CpuTurns {
    double culled = -1, unculled = -1, ratio = -1;
    double loadStart = -1, loadEnd = -1;
    std::string error;
};

// The runs of a view, made once a process.
const CpuTurns& cpuTurns(bool walk)
{
    static std::map<bool, CpuTurns> done;
    if (auto found = done.find(walk); found != done.end())
        return found->second;
    CpuTurns turns;
    turns.loadStart = loadAverage();
    std::vector<double> culled, unculled, ratios;
    for (int i = 0; i < kCpuRuns && turns.error.empty(); ++i) {
        double a = 0, b = 0;
        if (!mainThreadCpu(walk, a, b, turns.error))
            break;
        culled.push_back(a);
        unculled.push_back(b);
        ratios.push_back(a / b);
    }
    turns.loadEnd = loadAverage();
    if (ratios.size() == size_t(kCpuRuns)) {
        turns.culled = quantile(culled, 0.5);
        turns.unculled = quantile(unculled, 0.5);
        turns.ratio = quantile(ratios, 0.5);
    } else if (turns.error.empty()) {
        turns.error = "a run measured nothing";
    }
    return done[walk] = turns;
}

void BM_MainThreadCpu(benchmark::State& state, bool walk, bool culled)
{
    const CpuTurns& turns = cpuTurns(walk);
    if (turns.ratio < 0) {
        state.SkipWithError(turns.error.c_str());
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(culled ? turns.culled : turns.unculled);
    state.counters["ratio_of_runs"] = turns.ratio;
    state.counters["load_start"] = turns.loadStart;
    state.counters["load_end"] = turns.loadEnd;
}

} // namespace

BENCHMARK_CAPTURE(BM_EmptyDraws, Start_Low, kLow, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EmptyDraws, Start_High, kHigh, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EmptyDraws, Walk_Low, kLow, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EmptyDraws, Walk_High, kHigh, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainThreadCpu, Start_Low_Culled, false, true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainThreadCpu, Start_Low_Unculled, false, false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainThreadCpu, Walk_Low_Culled, true, true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MainThreadCpu, Walk_Low_Unculled, true, false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
