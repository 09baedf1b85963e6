#include "simulation/ActionRules.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/Actions.h"
#include "simulation/FinishedAnimations.h"
#include "simulation/WeaponTrails.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

void installActionRules(TickRules& rules, const QuestStorage& quests)
{
    rules[TickRule::WeaponTrailSpawns] = [](TickContext& tick) {
        spawnWeaponTrailEffects(*tick.transaction, *tick.world.entityFactory);
    };
    rules[TickRule::Actions] = [](TickContext& tick) {
        for (const shared::ItemViewCursor& row : shared::itemView)
            row.item->isInUse = false;
        updateActions(*tick.transaction, tick.dt, *tick.world.entityFactory);
    };
    rules[TickRule::RemoveFinishedAnimations] = [&quests](TickContext&) { removeFinishedAnimations(quests); };
}
