#pragma once
// StateGame: the in-game state. It builds the data path table and makes its world on a thread of
// its own; until the application marks the world ready at the end of the intro, its update and
// tick do nothing.
#include "engine/core/AutoPtr.h"
#include "game/State.h"
#include "session/World.h"

#include <atomic>
#include <thread>

class GameContext;

class StateGame : public State {
public:
    explicit StateGame(GameContext& context);
    // Waits for the world's thread, destroys the world and drops the data path table.
    ~StateGame() override;

    void update(float step) override;
    void tick(float step) override;

    // Null until the world's thread made it.
    // The world is published by the thread with release order and read here with acquire order,
    // so a non-null world is seen fully constructed; the ready flag likewise.
    World* world() const noexcept { return m_world.load(std::memory_order_acquire); }
    bool isWorldReady() const noexcept { return m_worldReady.load(std::memory_order_acquire); }
    void setWorldReady() noexcept { m_worldReady.store(true, std::memory_order_release); }

    // Frames updated and ticked since the world became ready.
    int32_t updates = 0;
    int32_t ticks = 0;

private:
    GameContext& m_context;
    kj::AutoPtr<World> m_ownedWorld;
    std::atomic<World*> m_world{nullptr};
    std::atomic<bool> m_worldReady{false};
    std::thread m_worldThread;
};
