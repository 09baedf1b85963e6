/*
 * Fills two slots with lambdas: one advances poses by the tick's dt, blended fully to the current
 * transform; the other syncs quests, then selects clips for new and known entities alike.
 */
#include "simulation/animation/AnimationRules.h"

#include "simulation/EntityStateSync.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/animation/AnimationUpdate.h"

void installAnimationRules(TickRules& rules)
{
    rules[TickRule::AnimationAfterMove] = [](TickContext& tick) { GameSystems::updateAnimation(tick.dt, 1.0f); };
    rules[TickRule::AnimationSelection] = [](TickContext& tick) {
        AnimationSelector::update(tick.world.physics, syncQuests(tick.world), false);
    };
}
