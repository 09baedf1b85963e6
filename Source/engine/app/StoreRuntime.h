#pragma once
// kj::StoreRuntime: the store's client runtime as start-up and the game use it (start and stop,
// a warning hook, user statistics, callbacks, the build id, achievements read, set and stored). No store runtime
// exists here: the local one reports it absent, so start-up logs its failure line and goes on,
// and the build id is 0. Tests install a double with setStoreRuntime.
#include <cstdint>

namespace kj {

class StoreRuntime {
public:
    virtual ~StoreRuntime() = default;

    // False when the runtime is not running.
    virtual bool init() = 0;
    virtual void shutdown() = 0;
    // Whether the client and user-statistics interfaces exist.
    virtual bool hasClient() = 0;
    virtual bool hasUserStats() = 0;
    using WarningHook = void (*)(int32_t severity, const char* text);
    virtual void setWarningHook(WarningHook hook) = 0;
    virtual void requestCurrentStats() = 0;
    virtual void runCallbacks() = 0;
    // The application's build id; 0 without a runtime.
    virtual int32_t buildId() = 0;
    virtual void setAchievement(const char* name) = 0;
    // Whether the named achievement is unlocked, in achieved; false (achieved untouched) when it
    // cannot be read. A runtime without user statistics reads nothing.
    virtual bool getAchievement(const char* name, bool& achieved)
    {
        (void)name;
        (void)achieved;
        return false;
    }
    // Stores the statistics and achievements set so far; false when they cannot be stored.
    virtual bool storeStats() { return false; }
};

// The runtime in use: the local one unless a test installed another (null restores it).
StoreRuntime& storeRuntime();
void setStoreRuntime(StoreRuntime* runtime);

} // namespace kj
