/*
 * Routes store requests through one process-wide pointer, which setStoreRuntime publishes and
 * storeRuntime reads, falling back to a local object that reports no store while the pointer is
 * null.
 */
#include "engine/app/StoreRuntime.h"

#include <atomic>

namespace kj {

namespace {

// No store client on this platform: every query answers "absent".
class LocalStoreRuntime final : public StoreRuntime {
public:
    bool init() override { return false; }
    void shutdown() override {}
    bool hasClient() override { return false; }
    bool hasUserStats() override { return false; }
    void setWarningHook(WarningHook) override {}
    void requestCurrentStats() override {}
    void runCallbacks() override {}
    int32_t buildId() override { return 0; }
    void setAchievement(const char*) override {}
};

LocalStoreRuntime g_local;
std::atomic<StoreRuntime*> g_runtime{nullptr};

} // namespace

StoreRuntime& storeRuntime()
{
    StoreRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    return runtime ? *runtime : g_local;
}

void setStoreRuntime(StoreRuntime* runtime)
{
    // Only the pointer is kept, so the installed object must outlive its use here.
    g_runtime.store(runtime, std::memory_order_release);
}

} // namespace kj
