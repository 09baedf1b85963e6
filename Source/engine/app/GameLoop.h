#pragma once
// The event queue and the game loop. Events are posted at any time, from any thread, and
// delivered, oldest first, only inside a frame that runs:
//
//   kj::postEvent(event);                      // a copy is queued
//   float interpolation;
//   if (loop->tick(application, &interpolation))
//       application.render(interpolation);     // the events went to onInputEvent, then update
//
// kj::GameLoopVariableTimeStep runs a frame when one interval of the application's target rate
// has passed, with a step of the time since the last frame, capped at 1/30 s: time lost to a
// stall is dropped, so the game slows down rather than catching up. While a frame is not due the
// loop sleeps through most of the wait and spins only its last moments, so an idle game does not
// burn a core.
#include "engine/app/Application.h"
#include "engine/app/Event.h"
#include "engine/app/InputEvent.h"
#include "engine/core/AutoPtr.h"

#include <cstdint>

namespace kj {

// Stamps the event with the time in microseconds and queues a copy. The queue has no bound and
// never drops an event.
void postEvent(InputEvent& event);
// Queues an event of any kind; the queue owns it from here (tests and engine events).
void postEvent(AutoPtr<Event> event);
// Stamps the event as postEvent does and queues it, without a copy; null is ignored.
void postInputEvent(AutoPtr<InputEvent> event);
// Takes the oldest event out of the queue; null when it is empty. Taking is for one thread at a
// time (the game loop's); any thread may post meanwhile.
AutoPtr<Event> takeEvent();
// Events waiting; from any thread.
int32_t queuedEventCount();
// Deletes every queued event (tests, and between runs); the taking thread's, as takeEvent.
void clearEvents();

class GameLoop {
public:
    virtual ~GameLoop() = default;
    // True when a frame ran; interpolation receives the render interpolation.
    virtual bool tick(Application& application, float* interpolation) = 0;
};

class GameLoopVariableTimeStep : public GameLoop {
public:
    static AutoPtr<GameLoop> create(int32_t maxIterations);

    bool tick(Application& application, float* interpolation) override;

    bool firstTick = true;
    int32_t maxIterations = 0; // kept; every queued event is delivered however many
    double lastTime = 0;       // timer seconds of the last frame that ran
    double maxStep = 1.0 / 30.0;

    // The clock the loop reads (the engine timer); tests set their own.
    using Clock = double (*)();
    Clock clock = nullptr;
    // How the loop waits for a frame that is not due yet: the thread sleeps when it is null and
    // the engine timer is read; with a clock of a test's own it does not wait unless the test sets
    // one.
    using Sleep = void (*)(double seconds);
    Sleep sleep = nullptr;
    // The last part of the wait is spun rather than slept, since a sleep can wake late.
    double spinTime = 0.002;

private:
    void waitBeforeFrame(double timeLeft);
};

} // namespace kj
