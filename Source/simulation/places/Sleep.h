#pragma once
// Sleep, dreams and endings: the rule of the world tick (step 43) over the sleep places. It
// decides whether the player may sleep now (no enemy aggroed at it within 20 units, unless that
// enemy flees), and for a sleep that has started it chooses once, when the screen has faded to
// black, what the night brings: one of the four endings, a story dream in another world, the
// cobold cave's dream, a forced dream text, a dream recipe, a text-sequence trigger or the
// current dream text. When the screen has faded out it wakes the player: the clock moves to the
// place's hour (the next day when that lies past midnight), half of full health is healed per
// 24 hours slept, and the game is saved (the two wake-up slots of step 43).
//
//   sleep.fadeStartTimer = 2.0f;   // the sleep action starts a sleep
//   updateSleep(tick);             // falls asleep when the timer runs out, wakes when dark
//
// A sleep place is awake (both timers 0 or less), fading (fadeStartTimer positive, counted in
// real time) or sleeping (timeOfDayChangeTimer positive, until the heads-up display's fade-out
// has run). Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"

class SleepComponent;
class TextSequenceTrigger;
class TickRules;
struct TickContext;

inline constexpr float kAwakeningEnemyDistance = 20.0f;

// The hours slept heal this much of the damage taken: half of health per 24 hours, never below
// no damage at all.
float healedDamageTaken(float damageTaken, float health, float hoursSlept) noexcept;

// Moves sleepUntil ahead of hour when the hour has passed it, keeping its hour of the day.
void placeSleepUntilAhead(SleepComponent& sleep, float hour) noexcept;

// Whether any flag names an ending ("Ending" in its name): no lost items are gathered then.
bool isAnyEndingFlagSet(const kj::Set<kj::String>& flags);

// The night's dream by text-sequence trigger: the first trigger whose flag is set and whose
// dream was not yet seen ("DreamSeen_<sequence>") names its sequence and marks it seen. Before
// that, a trigger not yet seen whose resetOnFlag is set loses that flag. Empty when no trigger
// applies.
kj::String takeTriggeredDream(const kj::Array<TextSequenceTrigger>& triggers, kj::Set<kj::String>& flags);

void updateSleep(TickContext& tick);

// Fills the slots of the sleep (step 43) and its two wake-up slots: the save and the character
// transformations.
void installSleepRules(TickRules& rules);
