#pragma once
// The player's rule of the world tick (step 19): the tick's input turned into requests on the
// player's components. Each player moves (keys or the left stick, relative to the camera), looks
// (the right stick), sneaks, sprints, jumps or floats, stands up from sleep, uses the action
// button on what it focuses (PlayerInteractions.h), starts actions and quick slots
// (PlayerActionList.h); the rule also carries out the teleports other rules asked for
// (PlayerTeleports.h). A player without character motion is pushed by impulses.
//
//   queuePointerEvent(event, &previous);        // the bubble's pointer input, to every player
//   tick.wasPlayerMoved = updatePlayerActions(tick, readPlayerSticks());
//
// The records of a tick are read once and dropped at the end of the tick. Main thread only.
#include "engine/app/InputEvent.h"
#include "engine/math/Vector.h"
#include "simulation/LiveWorldHooks.h"

#include <cstdint>

class HUDComponent;
class TickRules;
struct TickContext;

// The two sticks of the first connected gamepad after the dead zone (0: left, 1: right).
struct PlayerSticks {
    kj::Vector2<float> left;
    kj::Vector2<float> right;
};
PlayerSticks readPlayerSticks();

// Appends one record (the event, and the previous state of its key or button when given) to
// every player's input of this tick. Never consumes the event: false.
bool queuePointerEvent(const kj::InputEvent& event, const kj::InputEvent* previous);

// The screen is fading out: the HUD component asks for a fade-out or the HUD's fade-out runs.
bool isHudFadingOut(const HUDComponent* hud, const HudFadeState& fade) noexcept;

// One tick of every player's control; true when a player was teleported.
bool updatePlayerActions(TickContext& tick, const PlayerSticks& sticks);

// Fills the player actions slot (step 19, setting the tick's wasPlayerMoved) and adds the
// pick-up and throw rule to step 26.
void installPlayerActionRules(TickRules& rules);
