// The questions the screens and the in-game state ask the world before they act.
#include "game/SharedViews.h"
#include "session/RegisteredView.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

bool World::isPlayerAlive() const noexcept
{
    const Impl& w = *m_impl;
    // A world a job builds or replaces is not looked at.
    if (!w.terrain || !w.bubble || w.jobState.load() == JobState::Running)
        return false;
    if (w.worldMap && w.worldMap->worldId.filename == "World-Intro-Bonfire-001")
        return true;
    shared::PlayerViewType& view = registeredView(shared::playerView);
    if (view.isEmpty())
        return false;
    const HealthComponent* health = view[0].health;
    return !health || health->health - health->healthDamageTaken > 0.0f;
}
