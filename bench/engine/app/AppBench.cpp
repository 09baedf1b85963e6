// The event ring with 500 events a frame and the job queue's submit and run, each against a
// std::deque under a mutex and a condition variable (for the ring a deque whose events are
// stamped as the ring's are, the like-for-like yardstick); and the frame loop's allocations per
// frame in steady state (target: none); and the idle frame loop at 60 frames a second: the
// process's CPU time against the wall time, and the frame intervals (target: at most a quarter of
// a core, the median interval within 2% of 16.67 ms, none over 25 ms).
#include "engine/app/BackgroundJobQueue.h"
#include "engine/app/GameLoop.h"
#include "engine/app/Shell.h"
#include "engine/core/Clock.h"
#include "engine/core/Memory.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

namespace {

constexpr int kEventsPerFrame = 500;

// Post 500 key events, then deliver them as the game loop does: one pop per lock.
void BM_EventRing500PerFrame(benchmark::State& state)
{
    kj::clearEvents();
    int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i)
            kj::postKeyEvent(kj::kKeyPressed, kj::KeyCode(65 + i % 26), 0);
        while (kj::AutoPtr<kj::Event> event = kj::takeEvent()) {
            benchmark::DoNotOptimize(event.get());
            ++delivered;
        }
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_EventRing500PerFrame);

// A deque of owned events under a mutex, a condition variable signalled per post.
struct DequeQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::unique_ptr<kj::InputEvent>> items;
};

// The yardstick: 500 key events a frame through the deque, each stamped at post as the ring's
// post stamps it (microseconds on the engine timer).
void BM_DequeStampedEvents500PerFrame(benchmark::State& state)
{
    DequeQueue queue;
    int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerFrame; ++i) {
            auto event = std::make_unique<kj::InputEvent>();
            event->type = kj::kInputKey;
            event->keyCode = kj::KeyCode(65 + i % 26);
            event->timestamp = uint64_t(kj::getTimeSeconds() * 1000000.0);
            {
                std::lock_guard<std::mutex> lock(queue.mutex);
                queue.items.push_back(std::move(event));
            }
            queue.cv.notify_one();
        }
        for (;;) {
            std::unique_ptr<kj::InputEvent> event;
            {
                std::lock_guard<std::mutex> lock(queue.mutex);
                if (queue.items.empty())
                    break;
                event = std::move(queue.items.front());
                queue.items.pop_front();
            }
            benchmark::DoNotOptimize(event.get());
            ++delivered;
        }
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_DequeStampedEvents500PerFrame);

constexpr int kJobsPerBatch = 500;

std::atomic<int64_t> g_jobsRun{0};
void countJob(void*)
{
    g_jobsRun.fetch_add(1, std::memory_order_relaxed);
}

// Submit 500 jobs one push each (as the resource manager does per frame) and wait until all ran.
void BM_JobQueueSubmitAndRun(benchmark::State& state)
{
    BackgroundJobQueue queue;
    std::thread worker([&] { queue.workerLoop(); });
    int64_t target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerBatch; ++i) {
            BackgroundJobQueue::Job job = {countJob, kj::allocate(16)};
            queue.push(&job, 1);
        }
        target += kJobsPerBatch;
        while (g_jobsRun.load(std::memory_order_relaxed) < target)
            std::this_thread::yield();
    }
    queue.stop(worker);
    g_jobsRun = 0;
    state.SetItemsProcessed(target);
}
BENCHMARK(BM_JobQueueSubmitAndRun)->UseRealTime();

struct DequeJobs {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<BackgroundJobQueue::Job> items;
    bool running = true;
};

void BM_DequeJobsSubmitAndRun(benchmark::State& state)
{
    DequeJobs jobs;
    std::thread worker([&] {
        for (;;) {
            BackgroundJobQueue::Job job;
            {
                std::unique_lock<std::mutex> lock(jobs.mutex);
                jobs.cv.wait(lock, [&] { return !jobs.items.empty() || !jobs.running; });
                if (!jobs.running)
                    return;
                job = jobs.items.front();
                jobs.items.pop_front();
            }
            job.callback(job.argument);
            kj::deallocate(job.argument);
        }
    });
    int64_t target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerBatch; ++i) {
            {
                std::lock_guard<std::mutex> lock(jobs.mutex);
                jobs.items.push_back({countJob, kj::allocate(16)});
            }
            jobs.cv.notify_one();
        }
        target += kJobsPerBatch;
        while (g_jobsRun.load(std::memory_order_relaxed) < target)
            std::this_thread::yield();
    }
    {
        std::lock_guard<std::mutex> lock(jobs.mutex);
        jobs.running = false;
    }
    jobs.cv.notify_all();
    worker.join();
    g_jobsRun = 0;
    state.SetItemsProcessed(target);
}
BENCHMARK(BM_DequeJobsSubmitAndRun)->UseRealTime();

// The whole frame loop headless: an application that draws nothing counts the allocations made
// over its frames once warmed up, and closes the window after them.
class CountingApplication : public kj::Application {
public:
    bool isVSyncEnabled() override { return false; }
    int32_t getTargetFrameRate() override { return 1000000; }
    void getDisplayMode(int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void update(float) override {}
    void render(float) override
    {
        ++frames;
        if (frames == kWarmUp)
            counter = kj::AllocationCounter();
        if (frames == kWarmUp + measured) {
            *allocations = counter.count();
            platform::postCloseMessage(0);
        }
    }
    void onResize(int32_t, int32_t) override {}
    void onFocusChanged(bool) override {}
    void setSuspended(bool) override {}
    void onReserved() override {}

    static constexpr int64_t kWarmUp = 100;
    int64_t measured = 0;
    int64_t frames = 0;
    uint64_t* allocations = nullptr;
    kj::AllocationCounter counter;
};

class BenchServices : public ShellServices {
public:
    void createConfiguration() override {}
    void applyDisplayConfiguration(WindowSettings&) override {}
    int32_t gameLoopMaxIterations() override { return 3; }
    kj::AutoPtr<kj::Application> createApplication(const ApplicationPaths&) override
    {
        auto* app = new CountingApplication;
        app->measured = measured;
        app->allocations = &allocations;
        return kj::AutoPtr<kj::Application>(app);
    }
    int64_t measured = 0;
    uint64_t allocations = 0;
};

void BM_FrameLoopAllocationsPerFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        BenchServices services;
        services.measured = state.range(0);
        if (runSteamWrapper(services) != 0)
            state.SkipWithError("the shell did not run");
        allocations += services.allocations;
        frames += services.measured;
    }
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
}
BENCHMARK(BM_FrameLoopAllocationsPerFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

// The frame loop at 60 frames a second with an empty frame, run for real: the times of the
// frames and the process's CPU time between the first measured frame and the last.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct IdleFigures {
    size_t measured = 0;
    std::vector<double> frameTimes;
    double cpuStart = 0;
    double cpuEnd = 0;
};

class IdleApplication : public kj::Application {
public:
    explicit IdleApplication(IdleFigures& figures) : m_figures(figures) {}
    bool isVSyncEnabled() override { return false; }
    int32_t getTargetFrameRate() override { return 60; }
    void getDisplayMode(int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void update(float) override {}
    void render(float) override
    {
        std::vector<double>& times = m_figures.frameTimes;
        if (times.size() == kWarmUp)
            m_figures.cpuStart = processCpuSeconds();
        times.push_back(kj::getTimeSeconds());
        if (times.size() == kWarmUp + 1 + m_figures.measured) {
            m_figures.cpuEnd = processCpuSeconds();
            platform::postCloseMessage(0);
        }
    }
    void onResize(int32_t, int32_t) override {}
    void onFocusChanged(bool) override {}
    void setSuspended(bool) override {}
    void onReserved() override {}

    static constexpr size_t kWarmUp = 10;

private:
    IdleFigures& m_figures;
};

class IdleServices : public BenchServices {
public:
    explicit IdleServices(IdleFigures& figures) : m_figures(figures) {}
    kj::AutoPtr<kj::Application> createApplication(const ApplicationPaths&) override
    {
        return kj::AutoPtr<kj::Application>(new IdleApplication(m_figures));
    }

private:
    IdleFigures& m_figures;
};

void BM_FrameLoopIdleAt60(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::vector<double> intervals;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        IdleFigures figures;
        figures.measured = size_t(state.range(0));
        figures.frameTimes.reserve(IdleApplication::kWarmUp + 1 + figures.measured);
        IdleServices services(figures);
        if (runSteamWrapper(services) != 0 ||
            figures.frameTimes.size() < IdleApplication::kWarmUp + 1 + figures.measured) {
            state.SkipWithError("the shell did not run");
            return;
        }
        const std::vector<double>& times = figures.frameTimes;
        for (size_t i = IdleApplication::kWarmUp + 1; i < times.size(); ++i)
            intervals.push_back(times[i] - times[i - 1]);
        cpu += figures.cpuEnd - figures.cpuStart;
        wall += times.back() - times[IdleApplication::kWarmUp];
    }
    std::sort(intervals.begin(), intervals.end());
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0.0;
    state.counters["median_interval_ms"] = intervals.empty() ? 0.0 : intervals[intervals.size() / 2] * 1000.0;
    state.counters["max_interval_ms"] = intervals.empty() ? 0.0 : intervals.back() * 1000.0;
}
// About three seconds of frames.
BENCHMARK(BM_FrameLoopIdleAt60)->Arg(180)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
