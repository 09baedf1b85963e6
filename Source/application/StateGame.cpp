#include "application/StateGame.h"

#include "platform/Thread.h"

StateGame::StateGame(GameContext& context) : m_context(context)
{
    m_worldThread = platform::startThread([this] {
        m_ownedWorld = new World;
        m_world.store(m_ownedWorld.get());
    });
}

StateGame::~StateGame()
{
    if (m_worldThread.joinable())
        m_worldThread.join();
}

void StateGame::update(float)
{
    if (m_worldReady)
        ++updates;
}

void StateGame::tick(float)
{
    if (m_worldReady)
        ++ticks;
}
