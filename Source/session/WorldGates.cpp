// The questions the screens and the in-game state ask the world before they act, and the world's
// share of the window's input.
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/PlayerComponents.h"
#include "engine/app/InputEvent.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "session/GameContext.h"
#include "session/Location.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "worldgen/WorldMap.h"

namespace {

// A world a job builds or replaces is not looked at: the job's state comes first, since a
// running job writes the world's pointers.
bool isWorldUsable(const World::Impl& w)
{
    return w.jobState.load() != JobState::Running && w.terrain && w.bubble;
}

kj::SharedPtr<State> openScreen(const World::Impl& w)
{
    return w.context->stateManager ? w.context->getCurrentState() : kj::SharedPtr<State>();
}

HudFadeState fadeOf(const World::Impl& w)
{
    return w.frameHooks.screenFade ? w.frameHooks.screenFade() : HudFadeState();
}

bool hasActiveCaption(const World::Impl& w)
{
    return w.frameHooks.hasActiveCaption && w.frameHooks.hasActiveCaption();
}

// A fresh press of a key, a mouse button or a gamepad button, whichever it is.
bool isKeyPress(const kj::InputEvent& e, const kj::InputEvent* p)
{
    return e.type == kj::kInputKey && e.keyPhase == kj::kKeyPressed &&
           (!p || p->keyPhase == kj::kKeyReleased || p->keyPhase == kj::kKeyNone);
}
bool isGamepadPress(const kj::InputEvent& e, const kj::InputEvent* p)
{
    return e.type == kj::kInputGamepad && e.gamepadPhase == kj::kGamepadButtonPressed &&
           (!p || p->gamepadPhase == kj::kGamepadButtonReleased || p->gamepadPhase == kj::kGamepadNone);
}
bool isMousePress(const kj::InputEvent& e, const kj::InputEvent* p)
{
    return e.type == kj::kInputMouse && e.mousePhase == kj::MousePhase::ButtonDown &&
           (!p || p->mousePhase == kj::MousePhase::ButtonUp || p->mousePhase == kj::MousePhase::Last);
}

} // namespace

bool World::isUsable() const noexcept
{
    return isWorldUsable(*m_impl);
}

bool World::handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    Impl& w = *m_impl;
    if (!isWorldUsable(w))
        return false;
    const kj::SharedPtr<State> screen = openScreen(w);
    if (screen && screen->handleInput(event, previous))
        return true;

    // The death text's restart: the last save, else, when there is no save at all, a new game. A
    // save that is there but refused is no reason to drop it for a new game: the failure is
    // shown and the player chooses. The press is the restart's: no caption skip runs on the
    // world a job now builds.
    if (w.worldScratch.isDeathMessageShown && w.context->config &&
        isInputEventBoundToAction(InputConfigAction::Action, event, previous, w.context->config->inputConfig)) {
        if (!startLoadGame()) {
            if (w.loadRefusal.isEmpty()) {
                startNewGame();
            } else if (w.context->loadFailureOpener) {
                w.context->loadFailureOpener(*w.context, w.loadRefusal);
            }
        }
        return true;
    }

    bool skips = isKeyPress(event, previous) || isGamepadPress(event, previous);
    if (!skips && isMousePress(event, previous) && hasActiveCaption(w)) {
        const HudFadeState fade = fadeOf(w);
        skips = fade.waitBeforeFadeOut <= 0.0f && fade.fadeOut <= 0.0f;
    }
    if (skips && w.frameHooks.skipCaptions)
        w.frameHooks.skipCaptions();

    // A restart has taken the world away.
    if (screen || !isWorldUsable(w))
        return false;
    return w.bubble->handlePointerEvent(event, previous);
}

bool World::isPlayerAlive() const noexcept
{
    const Impl& w = *m_impl;
    if (!isWorldUsable(w))
        return false;
    if (w.worldMap && w.worldMap->worldId.filename == "World-Intro-Bonfire-001")
        return true;
    shared::PlayerViewType& view = registeredView(shared::playerView);
    if (view.isEmpty())
        return false;
    const HealthComponent* health = view[0].health;
    return !health || health->health - health->healthDamageTaken > 0.0f;
}

bool World::canOpenMenuScreens() const
{
    const Impl& w = *m_impl;
    if (!isWorldUsable(w) || !isPlayerAlive())
        return false;
    shared::HUDViewType& huds = registeredView(shared::hudView);
    if (huds.isEmpty())
        return true;
    const HUDComponent& hud = *huds[0].hud;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    const shared::PlayerViewCursor* player = players.isEmpty() ? nullptr : &players[0];
    kj::Array<WorldMapArea*> areas;
    if (player && player->quest && w.worldMap)
        for (const kj::String& name : player->quest->currentAreas)
            if (WorldMapArea* area = w.worldMap->findArea(name))
                areas.append(area);
    bool allowed = areMenuScreensAllowedIn(areas);
    if (player && player->player->inventoryFocusTimer >= 0.0f)
        allowed = false;
    const HudFadeState fade = fadeOf(w);
    if (hasActiveCaption(w) || fade.fadeOut > 0.0f || fade.fadeIn > 0.0f)
        return false;
    return allowed && hud.questDialogFocusedEntity == -1;
}

bool World::isPlayerControlAllowed() const
{
    const Impl& w = *m_impl;
    if (isWorldUsable(w)) {
        const kj::Set<kj::String>& flags = w.questStorage.questFlags;
        if (flags.contains(kj::String("EverythingDreams")) ||
            (flags.contains(kj::String("WakeSleepingPlayerUp")) && !flags.contains(kj::String("CanWakeUpAtShipwreck"))))
            return false;
    } else if (w.jobState.load() == JobState::Idle && !w.errorMessage.isEmpty()) {
        // A world that failed runs down no fade or caption of the world it replaced: nothing
        // holds the player on its text.
        return true;
    }
    const HudFadeState fade = fadeOf(w);
    return !w.isPlayerButterflyDream && !hasActiveCaption(w) && fade.fadeOut <= 0.0f && fade.fadeIn <= 1.5f;
}
