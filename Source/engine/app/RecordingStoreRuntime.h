#pragma once
// kj::RecordingStoreRuntime: a store runtime for tests. It answers as a running store (or an
// absent one, when told) with a chosen build id, and records what the game asks of it: start and
// stop, the warning hook, statistics requests, callback runs and the achievements set, in order.
//
//   kj::RecordingStoreRuntime store;
//   store.build = 4711;
//   kj::setStoreRuntime(&store);   // until setStoreRuntime(nullptr)
//   ...
//   EXPECT_EQ(store.achievements.count(), 1);
#include "engine/app/StoreRuntime.h"
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

namespace kj {

class RecordingStoreRuntime final : public StoreRuntime {
public:
    bool init() override
    {
        ++inits;
        running = present;
        return present;
    }
    void shutdown() override
    {
        ++shutdowns;
        running = false;
    }
    bool hasClient() override { return running; }
    bool hasUserStats() override { return running; }
    void setWarningHook(WarningHook hook) override { warningHook = hook; }
    void requestCurrentStats() override { ++statsRequests; }
    void runCallbacks() override { ++callbackRuns; }
    int32_t buildId() override { return running ? build : 0; }
    void setAchievement(const char* name) override { achievements.append(String(name ? name : "")); }

    // What it answers.
    bool present = true;
    int32_t build = 0;
    // What it was asked.
    bool running = false;
    int32_t inits = 0;
    int32_t shutdowns = 0;
    int32_t statsRequests = 0;
    int32_t callbackRuns = 0;
    WarningHook warningHook = nullptr;
    Array<String> achievements;
};

} // namespace kj
