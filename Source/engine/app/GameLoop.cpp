#include "engine/app/GameLoop.h"

#include "engine/core/Clock.h"
#include "engine/core/Memory.h"
#include "engine/core/SpinLock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace kj {

namespace {

// A ring of owned events: grows to the larger of n and twice its capacity, moving the queued
// events oldest first to the front. Its sections are a few stores long: a spin lock guards them.
struct EventRing {
    SpinLock mutex;
    Event** items = nullptr;
    int32_t head = 0;
    int32_t tail = 0;
    int32_t count = 0;
    int32_t capacity = 0;

    void grow(int32_t n)
    {
        if (capacity >= n)
            return;
        int32_t newCapacity = n > capacity * 2 ? n : capacity * 2;
        auto* newItems = static_cast<Event**>(allocate(sizeof(Event*) * size_t(newCapacity)));
        for (int32_t i = 0; i < count; ++i)
            newItems[i] = items[(head + i) % capacity];
        deallocate(items);
        items = newItems;
        capacity = newCapacity;
        head = 0;
        tail = count;
    }

    void push(Event* event)
    {
        std::lock_guard<SpinLock> lock(mutex);
        if (count == capacity) [[unlikely]]
            grow(count + 1);
        items[tail] = event;
        if (++tail == capacity)
            tail = 0;
        ++count;
    }

    Event* pop()
    {
        std::lock_guard<SpinLock> lock(mutex);
        if (count == 0)
            return nullptr;
        Event* event = items[head];
        if (++head == capacity)
            head = 0;
        --count;
        return event;
    }

    ~EventRing()
    {
        while (Event* event = pop())
            delete event;
        deallocate(items);
    }
};

EventRing& ring()
{
    static EventRing r;
    return r;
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
    EventRing& r = ring();
    std::lock_guard<SpinLock> lock(r.mutex);
    return r.count;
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
