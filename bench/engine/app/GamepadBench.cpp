// Polling the four gamepad slots once per frame with two virtual pads present and two slots
// absent: time, engine allocations and SDL allocations per poll (target: none), with the pads
// at rest and with one stick moving every poll; and four absent slots between their retries.
#include "engine/app/GameLoop.h"
#include "engine/app/Gamepads.h"
#include "engine/core/Memory.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace {

// SDL's own allocations, counted from before SDL allocates anything.
std::atomic<uint64_t> g_sdlAllocations{0};
SDL_malloc_func g_malloc;
SDL_calloc_func g_calloc;
SDL_realloc_func g_realloc;
SDL_free_func g_free;

void* countedMalloc(size_t size)
{
    ++g_sdlAllocations;
    return g_malloc(size);
}
void* countedCalloc(size_t count, size_t size)
{
    ++g_sdlAllocations;
    return g_calloc(count, size);
}
void* countedRealloc(void* block, size_t size)
{
    ++g_sdlAllocations;
    return g_realloc(block, size);
}

struct SdlCounting {
    SdlCounting()
    {
        SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
        SDL_SetMemoryFunctions(countedMalloc, countedCalloc, countedRealloc, g_free);
    }
} g_counting;

struct VirtualPads {
    VirtualPads(int count)
    {
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        for (int i = 0; i < count; ++i) {
            SDL_VirtualJoystickDesc desc;
            SDL_zero(desc);
            desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            int device = SDL_JoystickAttachVirtualEx(&desc);
            joysticks[i] = SDL_JoystickOpen(device);
        }
    }
    ~VirtualPads()
    {
        for (SDL_Joystick* joystick : joysticks)
            if (joystick)
                SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        platform::shutdownGamepads();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    SDL_Joystick* joysticks[4] = {};
};

void report(benchmark::State& state, uint64_t engine, uint64_t sdl)
{
    double polls = double(state.iterations());
    state.counters["engine_allocs_per_poll"] = polls > 0 ? double(engine) / polls : 0.0;
    state.counters["sdl_allocs_per_poll"] = polls > 0 ? double(sdl) / polls : 0.0;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
}

// Two pads at rest: every poll reads them and finds the same packet number.
void BM_PollFourSlotsTwoAbsent(benchmark::State& state)
{
    VirtualPads pads(2);
    kj::GamepadPoller poller;
    poller.poll(true); // connects the two pads; the absent slots start waiting
    kj::clearEvents();
    kj::AllocationCounter engine;
    uint64_t sdl = g_sdlAllocations;
    for (auto _ : state)
        poller.poll(true);
    report(state, engine.count(), g_sdlAllocations - sdl);
    kj::clearEvents();
}
BENCHMARK(BM_PollFourSlotsTwoAbsent);

// The first pad's left stick moves every poll: one stick event each, taken as a frame does.
void BM_PollFourSlotsTwoAbsentStickMoving(benchmark::State& state)
{
    VirtualPads pads(2);
    kj::GamepadPoller poller;
    poller.poll(true);
    kj::clearEvents();
    kj::AllocationCounter engine;
    uint64_t sdl = g_sdlAllocations;
    int16_t x = 0;
    for (auto _ : state) {
        x = int16_t(x == 1000 ? 0 : 1000);
        SDL_JoystickSetVirtualAxis(pads.joysticks[0], SDL_CONTROLLER_AXIS_LEFTX, x);
        poller.poll(true);
        state.PauseTiming();
        kj::clearEvents();
        state.ResumeTiming();
    }
    report(state, engine.count(), g_sdlAllocations - sdl);
}
BENCHMARK(BM_PollFourSlotsTwoAbsentStickMoving);

// No pads: between retries a poll only counts down.
void BM_PollFourAbsentSlots(benchmark::State& state)
{
    VirtualPads pads(0);
    kj::GamepadPoller poller;
    kj::AllocationCounter engine;
    uint64_t sdl = g_sdlAllocations;
    for (auto _ : state)
        poller.poll(true);
    report(state, engine.count(), g_sdlAllocations - sdl);
}
BENCHMARK(BM_PollFourAbsentSlots);

} // namespace
