#pragma once
// World: what the application reads of the world while it starts. The world's jobs (a new game,
// a load, a portal) are not built yet, so a world's job state stays "running" until something
// sets it; collecting a finished job only marks it collected.
#include <atomic>
#include <cstdint>

class World {
public:
    // Values of jobState.
    enum : int32_t { kNewWorldDone = 0, kLoadedWorldDone = 1, kPortalWorldDone = 2, kJobRunning = 3, kIdle = 4 };

    // Main thread: takes the finished job's world and sets the job state to idle.
    void collectFinishedJob();
    // A finished job waits to be collected (neither running nor idle).
    bool hasFinishedJob() const noexcept
    {
        const int32_t state = jobState.load();
        return state != kJobRunning && state != kIdle;
    }

    std::atomic<int32_t> jobState{kJobRunning};
    // From the end of the intro on, the world's update collects finished jobs by itself.
    bool collectsFinishedJobs = false;
    int32_t collectedJobs = 0;
};

// Restores saves whose writing was interrupted; there are no saves yet, so it does nothing.
void recoverInterruptedSaves();
