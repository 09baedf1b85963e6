#include "engine/app/GameLoop.h"

#include "engine/core/Clock.h"
#include "engine/core/Memory.h"
#include "engine/core/SpinLock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace kj {

namespace {

// The event ring, as two arrays of owned events. Posts append to the producers' array under a
// spin lock: one atomic exchange an event. The consumer hands out its own array's events with
// no lock; once they are gone it swaps its drained array for the producers' under the lock, so
// events come out in the order they went in and a pop costs no atomic exchange but one a batch.
// A full array grows to the larger of n and twice its capacity, its events kept oldest first.
// The lock, the producers' array and the consumer's each have their own cache line.
struct EventRing {
    alignas(64) SpinLock mutex;
    alignas(64) Event** posted = nullptr;
    int32_t postedCount = 0;
    int32_t postedCapacity = 0;

    // The consumer's; taken and takenCount change only under the lock.
    alignas(64) Event** taken = nullptr;
    int32_t takenCount = 0;
    int32_t takenCapacity = 0;
    std::atomic<int32_t> takenNext{0}; // read under the lock by counts from other threads

    void grow(int32_t n);

    void push(Event* event)
    {
        std::lock_guard<SpinLock> lock(mutex);
        if (postedCount == postedCapacity) [[unlikely]]
            grow(postedCount + 1);
        posted[postedCount++] = event;
    }

    // The consumer only.
    Event* pop()
    {
        int32_t next = takenNext.load(std::memory_order_relaxed);
        if (next == takenCount) [[unlikely]] {
            if (!takePosted())
                return nullptr;
            next = 0;
        }
        takenNext.store(next + 1, std::memory_order_relaxed);
        return taken[next];
    }

    // With the consumer's array drained: swaps in the producers'; false when it holds none.
    bool takePosted()
    {
        std::lock_guard<SpinLock> lock(mutex);
        if (postedCount == 0)
            return false;
        std::swap(taken, posted);
        std::swap(takenCapacity, postedCapacity);
        takenCount = postedCount;
        postedCount = 0;
        takenNext.store(0, std::memory_order_relaxed);
        return true;
    }

    int32_t count()
    {
        std::lock_guard<SpinLock> lock(mutex);
        return postedCount + takenCount - takenNext.load(std::memory_order_relaxed);
    }

    // At exit: deletes what is still queued.
    void release()
    {
        while (Event* event = pop())
            delete event;
        deallocate(taken);
        deallocate(posted);
        taken = posted = nullptr;
        takenCount = takenCapacity = postedCount = postedCapacity = 0;
        takenNext.store(0, std::memory_order_relaxed);
    }
};

// Constant-initialised, so a post or a take finds it without a guard.
constinit EventRing g_ring;

EventRing& ring()
{
    return g_ring;
}

// Made with the ring's first array, so it is destroyed before what was made earlier (the block
// pools of the first event).
struct RingRelease {
    ~RingRelease() { g_ring.release(); }
};

void EventRing::grow(int32_t n)
{
    if (postedCapacity >= n)
        return;
    static RingRelease atExit;
    int32_t newCapacity = n > postedCapacity * 2 ? n : postedCapacity * 2;
    auto* newItems = static_cast<Event**>(allocate(sizeof(Event*) * size_t(newCapacity)));
    for (int32_t i = 0; i < postedCount; ++i)
        newItems[i] = posted[i];
    deallocate(posted);
    posted = newItems;
    postedCapacity = newCapacity;
}

} // namespace

void postEvent(InputEvent& event)
{
    event.timestamp = uint64_t(getTimeSeconds() * 1000000.0);
    AutoPtr<Event> copy(new InputEvent(event));
    ring().push(copy.get());
    copy.detach();
}

void postInputEvent(AutoPtr<InputEvent> event)
{
    if (!event)
        return;
    event->timestamp = uint64_t(getTimeSeconds() * 1000000.0);
    ring().push(event.get());
    event.detach();
}

void postEvent(AutoPtr<Event> event)
{
    if (!event)
        return;
    ring().push(event.get());
    event.detach();
}

AutoPtr<Event> takeEvent()
{
    return AutoPtr<Event>(ring().pop());
}

int32_t queuedEventCount()
{
    return ring().count();
}

void clearEvents()
{
    while (takeEvent())
        ;
}

AutoPtr<GameLoop> GameLoopVariableTimeStep::create(int32_t maxIterations)
{
    auto* loop = new GameLoopVariableTimeStep;
    loop->maxIterations = maxIterations;
    return AutoPtr<GameLoop>(loop);
}

void GameLoopVariableTimeStep::waitBeforeFrame(double timeLeft)
{
    double sleepTime = timeLeft - spinTime;
    if (sleepTime <= 0.0)
        return;
    if (sleep)
        sleep(sleepTime);
    else if (!clock)
        std::this_thread::sleep_for(std::chrono::duration<double>(sleepTime));
}

bool GameLoopVariableTimeStep::tick(Application& application, float* interpolation)
{
    double now = clock ? clock() : getTimeSeconds();
    int32_t rate = application.getTargetFrameRate();
    // A rate of 0 would make the interval infinite and stop the frames for good.
    if (rate <= 0)
        rate = 60;
    double interval = double(1.0f / float(rate));
    if (firstTick) {
        firstTick = false;
        lastTime = now - interval;
    }
    double elapsed = now - lastTime;
    // The time passed decides whether a frame is due, not the capped step: at 30 frames a second
    // or fewer the interval is not below the cap, and no frame would ever run.
    if (elapsed < interval) {
        waitBeforeFrame(interval - elapsed);
        return false;
    }
    double step = elapsed > maxStep ? maxStep : elapsed;

    // One event per lock, handled outside it: a handler may post, and the loop delivers that too.
    while (AutoPtr<Event> event = takeEvent()) {
        if (auto* input = dynamic_cast<InputEvent*>(event.get())) {
            input->applyToDeviceState();
            application.onInputEvent(*input);
        } else {
            event->execute();
        }
    }
    application.update(float(step));
    if (interpolation)
        *interpolation = 0.0f;
    endInputFrame();
    lastTime = now;
    return true;
}

} // namespace kj
