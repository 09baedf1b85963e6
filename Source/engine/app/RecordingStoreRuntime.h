#pragma once
// kj::RecordingStoreRuntime: a store runtime for tests. It answers as a running store (or an
// absent one, when told) with a chosen build id, and records what the game asks of it: start and
// stop, the warning hook, statistics requests, callback runs, the achievements set (in order),
// the achievements read and the stores.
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
    // Unlocked: those set here and those in unlocked; unreadable while not running or when
    // told so.
    bool getAchievement(const char* name, bool& achieved) override
    {
        ++achievementReads;
        if (!running || !readable)
            return false;
        const String n(name ? name : "");
        achieved = false;
        for (const String& a : achievements)
            achieved = achieved || a == n;
        for (const String& a : unlocked)
            achieved = achieved || a == n;
        return true;
    }
    bool storeStats() override
    {
        ++stores;
        return running;
    }

    // What it answers.
    bool present = true;
    int32_t build = 0;
    bool readable = true;
    Array<String> unlocked; // unlocked before the run
    // What it was asked.
    bool running = false;
    int32_t inits = 0;
    int32_t shutdowns = 0;
    int32_t statsRequests = 0;
    int32_t callbackRuns = 0;
    WarningHook warningHook = nullptr;
    Array<String> achievements;
    int32_t achievementReads = 0;
    int32_t stores = 0;
};

} // namespace kj
