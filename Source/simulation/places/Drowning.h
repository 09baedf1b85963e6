#pragma once
// Two story-bound rules of the world tick: drowning with its rescues by place (step 23), which
// spares everyone while the intro bonfire wakes the player up (step 22, in WakeUp.h), and the
// flag that marks the Snow Peak free of its ghouls (step 34).
//
//   const bool isIntro = updateIntroWakeUp(world, dt);   // opens the way out at 104 s
//   updateDrowning(world, dt, isIntro);                   // nobody drowns during the intro
//   updateSnowPeakGhouls(world);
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

// In an open world: once the three Snow Peak ghouls are dead, "SnowPeakFreeOfForgottenFolk".
void updateSnowPeakGhouls(WorldBubble::Impl& world);

// Fills the slots of the intro wake-up (step 22), drowning (23) and the ghouls (34).
void installDrowningRules(TickRules& rules);
