// Log messages per second from four threads into a log file in a temporary directory, against
// a plain stdio log (mutex, snprintf, local time stamp, fputs, fflush) doing the same work. The debugger output
// (standard error) goes to /dev/null while the benchmarks run.
#include "engine/io/Log.h"

#include "QuietStderr.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <ctime>
#include <unistd.h>

namespace {

// State shared by both benchmarks. The setup and teardown hooks receive only the benchmark state,
// so what they open and close has to live in globals; it is set before the four threads start and
// released after they finish.
std::string g_dir;
std::optional<QuietStderr> g_quiet;
FILE* g_stdioLog = nullptr;
std::mutex g_stdioMutex;

void setUp(const benchmark::State&)
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array. It
    // returns null on failure.
    char pattern[] = "/tmp/kj-logbench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        std::abort();
    g_dir = made;
    g_quiet.emplace();
    kj::openLogFile((g_dir + "/Bench.log").c_str());
    g_stdioLog = std::fopen((g_dir + "/Stdio.log").c_str(), "wb");
}

void tearDown(const benchmark::State&)
{
    std::fclose(g_stdioLog);
    g_stdioLog = nullptr;
    g_quiet.reset();
    std::filesystem::remove_all(g_dir);
}

void BM_PrintMessage(benchmark::State& state)
{
    // Local to the thread, so each of the four threads numbers its own messages from 1.
    int i = 0;
    for (auto _ : state)
        print_message("Bench: thread %d message %d, a line of ordinary length\n", state.thread_index(), ++i);
    state.SetItemsProcessed(state.iterations());
}

// Declared separately because GCC does not accept the attribute in this position on a definition.
// It has the compiler check the arguments against the format.
void stdioMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

void stdioMessage(const char* format, ...)
{
    // Held to the end of the function, so stamp and message stay together and lines from different
    // threads cannot mix.
    std::lock_guard<std::mutex> lock(g_stdioMutex);
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    std::fputs(message, stderr);
    std::fflush(stderr);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    localtime_r(&now.tv_sec, &parts);
    // The milliseconds are cut, not rounded: 45,600,000 ns prints as .045.
    std::fprintf(g_stdioLog, "[%02d:%02d:%02d.%03d] ", parts.tm_hour, parts.tm_min, parts.tm_sec,
                 int(now.tv_nsec / 1000000));
    std::fputs(message, g_stdioLog);
    std::fflush(g_stdioLog);
}

void BM_StdioLogYardstick(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
        stdioMessage("Bench: thread %d message %d, a line of ordinary length\n", state.thread_index(), ++i);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Wall-clock time is needed because threads waiting for a lock use little processor time.
BENCHMARK(BM_PrintMessage)->Threads(4)->UseRealTime()->Setup(setUp)->Teardown(tearDown);
BENCHMARK(BM_StdioLogYardstick)->Threads(4)->UseRealTime()->Setup(setUp)->Teardown(tearDown);
