// Frames per second of the game itself on this machine's OpenGL (llvmpipe in CI): the installed
// sample world (a new game for a fixed seed, START chosen on the main menu, the player's camera)
// at 640 x 360 and 1280 x 720, with the default ("High") and the "Low" graphics presets, against
// the bare "Loading..." screen at 640 x 360 in the same run.
//
// Each case starts Trevinor with the packed data in a fresh folder under SDL's dummy video
// driver and times frames with TREVINOR_MEASURE_FRAMES once the first frames (shader builds,
// terrain tiles) are past. The reported time is one frame; the "fps" counter is the rate.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* phase;  // "loading" or "world"
    const char* size;   // "<width>x<height>"
    const char* preset; // graphics preset file in the data
    int frames;
    int skip;
};

// Runs the game to the end of the measurement; the measured seconds for the frames, or a
// negative number when the run did not measure (the reason in error).
double runGame(const Case& c, std::string& error)
{
    char pattern[] = "/tmp/kj-frame-rate-XXXXXX";
    if (!mkdtemp(pattern)) {
        error = "no temporary folder";
        return -1;
    }
    const std::filesystem::path dir(pattern);
    std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, dir / "Trevinor.data");
    std::filesystem::copy_file(KJ_TREVINOR_PATH, dir / "Trevinor");
    const std::string log = (dir / "log.txt").string();
    const std::string measure = std::string(c.phase) + ":" + std::to_string(c.frames) + ":" + std::to_string(c.skip);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("TREVINOR_WINDOW_SIZE", c.size, 1);
        setenv("TREVINOR_GRAPHICS_CONFIG", c.preset, 1);
        setenv("TREVINOR_MEASURE_FRAMES", measure.c_str(), 1);
        setenv("TREVINOR_MENU_ACTION", "START", 1);
        setenv("TREVINOR_WORLD_SEED", "7", 1);
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr))
            _exit(126);
        execl("./Trevinor", "./Trevinor", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove_all(dir);
    const std::string all = text.str();
    const size_t at = all.find("Measured ");
    int frames = 0;
    double seconds = -1;
    if (at == std::string::npos || std::sscanf(all.c_str() + at, "Measured %d frames in %lf s", &frames, &seconds) != 2) {
        error = "the game measured nothing (exit status " + std::to_string(status) + ")";
        return -1;
    }
    return seconds;
}

void BM_Frames(benchmark::State& state, Case c)
{
    for (auto _ : state) {
        std::string error;
        const double seconds = runGame(c, error);
        if (seconds < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds / c.frames);
        state.counters["fps"] = c.frames / seconds;
    }
}

const char* const kHigh = "Config/GraphicsConfigHigh.txt";
const char* const kLow = "Config/GraphicsConfigLow.txt";

} // namespace

BENCHMARK_CAPTURE(BM_Frames, Loading_640x360, Case{"loading", "640x360", kHigh, 120, 30})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_640x360_High, Case{"world", "640x360", kHigh, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_1280x720_High, Case{"world", "1280x720", kHigh, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_640x360_Low, Case{"world", "640x360", kLow, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, World_1280x720_Low, Case{"world", "1280x720", kLow, 120, 120})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
