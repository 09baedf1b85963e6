#include "application/StateGame.h"

#include "engine/io/Log.h"
#include "game/DataPaths.h"
#include "platform/Thread.h"
#include "session/GameContext.h"

StateGame::StateGame(GameContext& context) : m_context(context)
{
    buildDataPathTable(context.config);
    m_worldThread = platform::startThread([this] {
        try {
            m_ownedWorld = new World(m_context);
            m_world.store(m_ownedWorld.get(), std::memory_order_release);
        } catch (const std::exception& error) {
            print_message("Error: the world could not be made: %s\n", error.what());
        }
    });
}

StateGame::~StateGame()
{
    if (m_worldThread.joinable())
        m_worldThread.join();
    m_world.store(nullptr, std::memory_order_release);
    m_ownedWorld = nullptr;
    buildDataPathTable(nullptr);
}

void StateGame::update(float)
{
    if (isWorldReady())
        ++updates;
}

void StateGame::tick(float)
{
    if (isWorldReady())
        ++ticks;
}
