/*
 * Fills two tick slots: the pose update after the move, and the clip selection, which wraps
 * whatever rule its slot already held.
 */
#include "simulation/AnimationRules.h"

#include "data/QuestStorage.h"
#include "game/factory/EntityFactory.h"
#include "simulation/AnimationSelection.h"
#include "simulation/AnimationUpdate.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

#include <utility>

namespace {

// The world's quest state, as the live world holds it.
const QuestStorage& tickQuests(const TickContext& tick)
{
    // Used when the world has neither quest storage nor an entity factory; static because a
    // reference to it is returned.
    static const QuestStorage none;
    if (tick.world.questStorage)
        return *tick.world.questStorage;
    return tick.world.entityFactory ? tick.world.entityFactory->quests() : none;
}

} // namespace

void installAnimationRules(TickRules& rules)
{
    rules[TickRule::AnimationAfterMove] = [](TickContext& tick) { GameSystems::updateAnimation(tick.dt, 1.0f); };
    // Taken out before the slot is overwritten. A rule assigned to the slot after this call
    // replaces both.
    TickRules::Rule before = std::move(rules[TickRule::EquipmentRequestsAndAnimation]);
    rules[TickRule::EquipmentRequestsAndAnimation] = [before = std::move(before)](TickContext& tick) {
        if (before)
            before(tick);
        const QuestStorage& quests = tickQuests(tick);
        AnimationSelector::update(tick.world.physics, quests, true);
        AnimationSelector::update(tick.world.physics, quests, false);
    };
}
