#pragma once
// Drowning in the world tick, with its rescues by place (step 23); it spares everyone while the
// intro bonfire wakes the player up (step 22, in WakeUp.h).
//
//   const bool isIntro = updateIntroWakeUp(world, dt);   // opens the way out at 104 s
//   updateDrowning(world, dt, isIntro);                   // nobody drowns during the intro
//
// A character out of breath with its head under water (submerged amount 1 or more) counts its
// time under water. A player in a place with a rescue is rescued after 2 s: through the place's
// exit portal, or moved to the place's entrance; the place's text sequence tells what happened.
// Anyone not rescued dies at 5 s. Main thread only.
#include "simulation/WorldBubble.h"

class TickRules;

inline constexpr float kDrowningRescueSeconds = 2.0f;
inline constexpr float kDrowningDeathSeconds = 5.0f;

// Nothing while the world has no water, a caption shows or the screen waits to fade out.
void updateDrowning(WorldBubble::Impl& world, float dt, bool isIntroWakingUp);

// Fills the slots of the intro wake-up (step 22) and drowning (23).
void installDrowningRules(TickRules& rules);
