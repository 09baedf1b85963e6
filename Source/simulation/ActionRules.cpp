/*
 * Connects the action, weapon trail and finished-animation code to the tick. Three static hooks
 * let the animation code start actions, stop actions and add trail samples, and three TickRules
 * slots run the work of each tick. The hooks are shared by the whole process, while the slots
 * belong to the rules passed in.
 */
#include "simulation/ActionRules.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/Actions.h"
#include "simulation/AnimationSelection.h"
#include "simulation/AnimationUpdate.h"
#include "simulation/FinishedAnimations.h"
#include "simulation/WeaponTrails.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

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
        // The in-use marks are cleared before the actions run, so a mark from the last tick does
        // not linger; clipNameOverride chooses its overrides by this mark.
        for (const shared::ItemViewCursor& row : shared::itemView)
            row.item->isInUse = false;
        updateActions(*tick.transaction, tick.dt, *tick.world.entityFactory);
    };
    // Holds quests by reference, so the storage must outlive the rules.
    rules[TickRule::RemoveFinishedAnimations] = [&quests](TickContext&) { removeFinishedAnimations(quests); };
}
