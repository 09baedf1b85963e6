/*
 * Connects the action code to the world tick and to the animation code. Static hooks let the
 * animation side start and stop actions and record trail samples, while the tick slots run the
 * trail effects, the actions and the removal of finished animations with the transaction, time
 * step and factory of the current tick.
 */
#include "simulation/animation/ActionRules.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/animation/AnimationUpdate.h"
#include "simulation/animation/FinishedAnimations.h"
#include "simulation/animation/WeaponTrails.h"

// The hooks are static, so a second call replaces them for every set of rules; they capture
// nothing.
void installActionRules(TickRules& rules, const QuestStorage& quests)
{
    // The animation rules start and stop actions and sample the trails through these.
    AnimationSelector::s_startActionByName = [](const char* name, ActionComponent& actions,
                                                InventoryComponent* inventory) {
        startActionByName(name, actions, inventory);
    };
    AnimationSelector::s_stopActionsByName = [](kj::PhysicsContext*, const char* name, int32_t entityId,
                                                CharacterMotionComponent* motion, HeadTrackingComponent* tracking,
                                                AnimationComponent& animation, ActionComponent& actions,
                                                bool applyCooldown) {
        stopActionsByName(name, entityId, motion, tracking, &animation, actions, applyCooldown);
    };
    GameSystems::AnimationTrailHooks::addWeaponTrailSample = [](WeaponTrailComponent& trail, TransformComponent& weapon,
                                                   float step, float dt) {
        addWeaponTrailSample(trail, weapon, step, dt);
    };
    rules[TickRule::WeaponTrailSpawns] = [](TickContext& tick) {
        spawnWeaponTrailEffects(*tick.transaction, *tick.world.entityFactory);
    };
    rules[TickRule::Actions] = [](TickContext& tick) {
        // Cleared before the actions run, so an item whose flag is not set again during this tick
        // reads as not in use afterwards.
        for (const shared::ItemViewCursor& row : shared::itemView)
            row.item->isInUse = false;
        updateActions(*tick.transaction, tick.dt, *tick.world.entityFactory);
    };
    // Holds a reference, not a copy: the flags are read as they stand when the rule runs.
    rules[TickRule::RemoveFinishedAnimations] = [&quests](TickContext&) { removeFinishedAnimations(quests); };
}
