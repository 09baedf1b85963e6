#include "simulation/LiveWorldRules.h"

#include "engine/physics/PhysicsContext.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/EntitySounds.h"
#include "simulation/TickEnd.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/ai/AIControl.h"
#include "simulation/animation/AnimationUpdate.h"
#include "simulation/animation/Attachments.h"
#include "simulation/camera/CameraRoll.h"
#include "simulation/camera/GameplayCamera.h"
#include "simulation/combat/Experience.h"
#include "simulation/combat/HealthChangePass.h"
#include "simulation/combat/Life.h"
#include "simulation/combat/Vitals.h"
#include "simulation/creatures/Abilities.h"
#include "simulation/creatures/CreatureRules.h"
#include "simulation/dialogue/DialogueRules.h"
#include "simulation/interaction/Interactions.h"
#include "simulation/items/ItemTickRules.h"
#include "simulation/motion/CharacterMotion.h"
#include "simulation/places/Drowning.h"
#include "simulation/places/GuardsAndDialogue.h"
#include "simulation/places/PlaceRules.h"
#include "simulation/places/ScreenTransition.h"
#include "simulation/places/Sleep.h"
#include "simulation/player/PlayerActions.h"
#include "simulation/population/Cycling.h"

void installLiveWorldRules(TickRules& rules)
{
    rules[TickRule::SyncEntityState] = [](TickContext& tick) { tick.world.syncEntityState(); };
    rules[TickRule::PhysicsResults] = [](TickContext& tick) {
        tick.world.updatePhysicsAfterSimulationResults(tick.dt, true);
    };
    rules[TickRule::Spawning] = [](TickContext& tick) { tick.world.updateSpawning(tick.dt); };
    rules[TickRule::FactoryUpdateAfterMove] = [](TickContext& tick) {
        if (tick.world.entityFactory && !shared::playerView.isEmpty())
            tick.world.entityFactory->update(*tick.transaction, &shared::playerView[0].transform->position, true);
    };
    rules[TickRule::SettleAfterMove] = [](TickContext& tick) { tick.world.settlePhysics(); };
    rules[TickRule::CameraCutAfterMove] = [](TickContext& tick) { tick.world.updatePlayerCamera(0.0f, true, 0.0f); };
    rules[TickRule::CameraRoll] = rollCamera;
    installItemRules(rules);
    rules[TickRule::SyncEntityStateAgain] = [](TickContext& tick) { tick.world.syncEntityState(); };
    rules[TickRule::WeaponTrailFrames] = [](TickContext&) { markTrailFrames(); };
    rules[TickRule::Hide] = [](TickContext& tick) { tick.world.updateHide(); };
    rules[TickRule::EndOfTick] = endTick;
    installCharacterMotionRules(rules);
    const auto removeOrphans = [](TickContext& tick) {
        if (tick.transaction && tick.world.entityFactory)
            removeOrphanedAttachments(*tick.transaction, *tick.world.entityFactory);
    };
    rules[TickRule::OrphanedAttachments] = removeOrphans;
    rules[TickRule::OrphanedAttachmentsAgain] = removeOrphans;
    rules[TickRule::HealthAndControl] = [](TickContext& tick) {
        if (tick.world.physics && tick.world.physics->hasScene())
            updatePlayerCameraCollision(*tick.world.physics);
    };
    installGameplayCamera();
    installPlaceRules(rules);
    installEntitySoundRules(rules);
    installGuardAndDialogueRules(rules);
    installDialogueRules(rules);
    installDrowningRules(rules);
    installSleepRules(rules);
    installCreatureRules(rules);
    installCombatRules(rules);
    installExperienceRules(rules);
    // After the ground-and-water rule, which it follows in its slot.
    installVitalsRules(rules);
    installCyclingRules(rules);
    installPlayerActionRules(rules);
    // Around the camera collision and whatever the mines' slot holds, which run after them; the
    // AI then goes before them in its slot.
    installAbilityRules(rules);
    installScreenTransitionRules(rules);
    // Around the camera collision, which it runs before in its slot.
    installAIRules(rules);
    // Before the camera collision, which it puts behind it in its slot.
    installLifeRules(rules);
    // The animation places a held item on its holder's hand just before it samples the trail.
    GameSystems::AnimationTrailHooks::placeAttachment = [](const shared::AttachmentViewCursor& row) {
        placeAttachment(row, nullptr);
    };
    // Last: it keeps a world-events rule already in its slot and runs after it.
    installInteractionRules(rules);
}
