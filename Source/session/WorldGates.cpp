// The questions the screens and the in-game state ask the world before they act.
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/World.h"
#include "simulation/WorldBubble.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

namespace {

// A world a job builds or replaces is not looked at.
bool isUsable(const World::Impl& w)
{
    return w.terrain && w.bubble && w.jobState.load() != JobState::Running;
}

} // namespace

bool World::handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    Impl& w = *m_impl;
    if (!isUsable(w))
        return false;
    // The restart on the death text and the skipping of captions come with the death and caption
    // rules of the world's input.
    return w.bubble->handlePointerEvent(event, previous);
}

bool World::isPlayerAlive() const noexcept
{
    const Impl& w = *m_impl;
    if (!isUsable(w))
        return false;
    if (w.worldMap && w.worldMap->worldId.filename == "World-Intro-Bonfire-001")
        return true;
    shared::PlayerViewType& view = registeredView(shared::playerView);
    if (view.isEmpty())
        return false;
    const HealthComponent* health = view[0].health;
    return !health || health->health - health->healthDamageTaken > 0.0f;
}
