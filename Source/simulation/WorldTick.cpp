/*
 * Runs one tick of the live world as a fixed sequence of rule slots. WorldBubble::Impl::updateTick
 * fills a fresh TickContext, collects the physics step left running, then hands slot after slot to
 * run, which looks the rule up in kRuleInfo and either calls it directly or wraps it in an entity
 * transaction. Rules communicate through the context: flags set by earlier ones decide whether
 * later ones run at all. The few bodies defined here are put in their slots by the TickRules
 * constructor and stay idle until the predicate or factory they depend on is present.
 */
#include "simulation/WorldTick.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsContext.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/ParticleEffects.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/animation/AnimationRules.h"
#include "simulation/camera/CameraSlot.h"

#include <utility>

namespace {

// Expanded from the same list as TickRule, so a rule's enum value is its index here: Cycling is
// the second entry, value 1, and row 1 reads "Cycling", 4, true. Reordering the list moves both
// together, but the order of the calls in updateTick has to be changed by hand.
constexpr TickRuleInfo kRuleInfo[] = {
#define KJ_TICK_RULE_INFO(rule, step, transaction) {#rule, step, transaction},
    KJ_TICK_RULES(KJ_TICK_RULE_INFO)
#undef KJ_TICK_RULE_INFO
};
static_assert(sizeof(kRuleInfo) / sizeof(kRuleInfo[0]) == std::size_t(kTickRuleCount));

// Clears the context's transaction however the rule ends.
struct TransactionScope {
    TickContext& tick;
    TransactionScope(TickContext& context, kj::EntityTransaction& transaction) : tick(context)
    {
        tick.transaction = &transaction;
    }
    // Also runs when the body throws, so no later rule can find a pointer to a transaction that
    // has ended.
    ~TransactionScope() { tick.transaction = nullptr; }
};

// A transaction rule is committed even while its slot is empty: the step's commit is the tick's.
void run(TickContext& tick, TickRule rule)
{
    // A reference into the slot, not a copy, so a rule must not reassign its own slot while it is
    // running.
    const TickRules::Rule& body = tick.world.tickRules[rule];
    // These rules see a null tick.transaction; one that must change the set of components opens
    // its own transaction, as finishTreasureLocators does.
    if (!kRuleInfo[std::size_t(rule)].isTransaction) {
        if (body)
            body(tick);
        return;
    }
    kj::EntityDatabase::transact([&tick, &body](kj::EntityTransaction& transaction) {
        if (!body)
            return;
        TransactionScope scope(tick, transaction);
        body(tick);
    });
}

void removeEntity(TickContext& tick, kj::EntityTransaction& transaction, int32_t entityId)
{
    if (tick.world.entityFactory)
        tick.world.entityFactory->removeEntity(transaction, entityId);
    else
        transaction.removeEntity(entityId);
}

// Null while there is no HUD, which callers must test for; rows after the first are ignored.
HUDComponent* firstHud() noexcept { return shared::hudView.isEmpty() ? nullptr : shared::hudView[0].hud; }

// Removes the free-standing particle effects that have finished.
void removeFinishedSimpleParticles(TickContext& tick)
{
    const auto& isFinished = tick.world.tickRules.isParticleEffectFinished;
    if (!isFinished)
        return;
    for (const tick::RemoveSimpleParticleViewType::Cursor& row : tick::removeSimpleParticleView()) {
        // Dereferencing the transaction relies on RemoveFinishedParticles being listed with true;
        // listed with false, the pointer would be null here.
        if (isFinished(*row.particle))
            removeEntity(tick, *tick.transaction, row.entity->m_id);
    }
}

// Late in the tick, the effects the particle system finished (a lit one once its light is out).
void despawnParticleEffects(TickContext& tick)
{
    // Without a factory this does nothing, whereas removeEntity falls back to the bare
    // transaction.
    if (tick.world.entityFactory)
        despawnFinishedParticleEffects(*tick.transaction, *tick.world.entityFactory);
}

// Locators that have marked their dig spots lose their locator component. The rows stay where
// they are: the view lists every entity with a transform.
void finishTreasureLocators(TickContext& tick)
{
    const auto& hasFinished = tick.world.tickRules.hasLocatorFinished;
    if (!hasFinished)
        return;
    tick::TreasureLocatorViewType& view = tick::treasureLocatorView();
    for (int32_t row = 0; row < view.count(); ++row) {
        const tick::TreasureLocatorViewType::Cursor cursor = view[row];
        // The component test comes first because the view also yields entities without a locator;
        // the predicate is asked only about rows that have one.
        if (!cursor.treasureLocator || !hasFinished(tick, cursor))
            continue;
        // One transaction per finished locator, since this rule is listed as running without one.
        kj::EntityDatabase::transact([&cursor](kj::EntityTransaction& transaction) {
            transaction.removeComponent(cursor.entity, TreasureLocatorComponent::s_typeId);
        });
    }
}

// A king that wakes stops being an item.
void wakeEldestKings(TickContext& tick)
{
    const auto& doesWake = tick.world.tickRules.doesKingWake;
    if (!doesWake)
        return;
    tick::EldestKingViewType& view = tick::eldestKingView();
    for (int32_t row = 0; row < view.count(); ++row) {
        const tick::EldestKingViewType::Cursor cursor = view[row];
        if (!doesWake(tick, cursor))
            continue;
        // Only the item component goes; the entity and its other components stay.
        kj::EntityDatabase::transact([&cursor](kj::EntityTransaction& transaction) {
            transaction.removeComponent(cursor.entity, ItemComponent::s_typeId);
        });
    }
}

} // namespace

// The index is not checked, so rule must be one of the listed values.
const TickRuleInfo& tickRuleInfo(TickRule rule) noexcept { return kRuleInfo[std::size_t(rule)]; }

TickRules::TickRules()
{
    (*this)[TickRule::RemoveFinishedParticles] = removeFinishedSimpleParticles;
    (*this)[TickRule::DespawnParticleEffects] = despawnParticleEffects;
    (*this)[TickRule::TreasureLocators] = finishTreasureLocators;
    (*this)[TickRule::EldestKing] = wakeEldestKings;
    // Receives the whole table last, so a slot it assigns replaces an earlier assignment.
    installAnimationRules(*this);
}

// Both factors are widened to double before multiplying, so a large day index cannot overflow
// int32_t. Day 2 at 6.5 hours gives 172800 + 23400 = 196200 seconds.
double transformationWorldTime(int32_t dayIndex, float timeOfDay) noexcept
{
    return double(dayIndex) * 24.0 * 3600.0 + double(timeOfDay) * 3600.0;
}

void WorldBubble::Impl::updateTick(float dt, float frameDt, bool lockControl, float soundLevel,
                                   const PerspectiveCamera& camera)
{
    // 1: one generator for the rest of the process.
    static kj::Random random;
    // Not cleared here: a rule that uses it starts with whatever the previous tick on this thread
    // left.
    thread_local kj::Array<int> dialogueOptions;

    // Built anew for each tick, so flags such as wasPlayerMoved start false and cannot carry over.
    TickContext tick(*this);
    tick.dt = dt;
    tick.frameDt = frameDt;
    tick.lockControl = lockControl;
    tick.soundLevel = soundLevel;
    tick.camera = &camera;
    tick.random = &random;
    tick.dialogueOptions = &dialogueOptions;

    // 2: the step started last frame.
    if (isStepRunning) {
        // Collected before the first rule, so no rule runs while last frame's step is still in
        // progress.
        if (physics)
            physics->finishSimulation();
        isStepRunning = false;
        // Lets PhysicsResults run below; a tick that found no step running skips that rule.
        tick.areResultsReady = true;
    }
    run(tick, TickRule::CharacterTransformations);
    run(tick, TickRule::Cycling);
    // 5
    if (cameraSlots.isEmpty()) {
        // Only a completely empty array is filled, so later rules find the slots present even
        // after setLandmarkCameraSlots cleared them. An array that already holds some slots is not
        // topped up.
        while (cameraSlots.count() < kCameraSlotCount)
            cameraSlots.emplace();
    }
    run(tick, TickRule::OrphanedAttachments);
    run(tick, TickRule::DanglingItemSlots);
    run(tick, TickRule::SyncEntityState);
    if (tick.areResultsReady)
        run(tick, TickRule::PhysicsResults);
    run(tick, TickRule::Spawning);
    run(tick, TickRule::ClearItemTickFlags);
    run(tick, TickRule::InventoryFocusAndFlute);
    run(tick, TickRule::TimeAndWeatherChanger);
    // 13
    if (const HUDComponent* hud = firstHud())
        tick.isDialogueOpen = hud->questDialogFocusedEntity != -1;
    // The flag is a snapshot from step 13 and updateTick does not refresh it if a later rule opens
    // or closes a dialogue. With no HUD it stays false and the rule runs.
    if (!tick.isDialogueOpen)
        run(tick, TickRule::GuardedAreas);
    // The returned view is unused, here and in the similar calls below; each keeps its place ahead
    // of the rule that follows.
    tick::farTextView();
    run(tick, TickRule::FarTexts);
    run(tick, TickRule::WorldEvents);
    // 17
    if (HUDComponent* hud = firstHud())
        hud->questDialogFocusedEntityPrev = hud->questDialogFocusedEntity;
    // The previous focus was copied just above, so from here on a difference between the two
    // fields means the focus changed after that copy.
    run(tick, TickRule::PlayerControl);
    run(tick, TickRule::PlayerActions);
    if (tick.wasPlayerMoved) {
        run(tick, TickRule::EnvironmentAfterMove);
        if (!shared::playerView.isEmpty()) {
            // Two passes, each in its own transaction, so the second works on what the first has
            // committed. Without a player both are skipped, while the other after-move rules still
            // run.
            run(tick, TickRule::FactoryUpdateAfterMove);
            run(tick, TickRule::FactoryUpdateAfterMove);
        }
        run(tick, TickRule::AnimationAfterMove);
        run(tick, TickRule::SettleAfterMove);
        run(tick, TickRule::CameraCutAfterMove);
    }
    run(tick, TickRule::CameraRoll);
    run(tick, TickRule::GroundWaterAndStamina);
    run(tick, TickRule::IntroWakeUp);
    run(tick, TickRule::Drowning);
    run(tick, TickRule::HealthAndControl);
    run(tick, TickRule::Mage);
    run(tick, TickRule::MinesHealerAndPickUp);
    run(tick, TickRule::Collision);
    run(tick, TickRule::CollisionDamage);
    run(tick, TickRule::Inventory);
    run(tick, TickRule::Experience);
    run(tick, TickRule::Life);
    run(tick, TickRule::Expiration);
    run(tick, TickRule::Eating);
    run(tick, TickRule::Sounds);
    run(tick, TickRule::SensorParticles);
    run(tick, TickRule::WeaponTrailSpawns);
    run(tick, TickRule::DialogueOutcomes);
    run(tick, TickRule::SpawnersAndAreas);
    run(tick, TickRule::SnowPeakGhouls);
    tick::removeSimpleParticleView();
    run(tick, TickRule::RemoveFinishedParticles);
    tick::dartingView();
    run(tick, TickRule::Darting);
    tick::treasureLocatorView();
    run(tick, TickRule::TreasureLocators);
    tick::growthView();
    run(tick, TickRule::Growth);
    tick::defendedView();
    run(tick, TickRule::DefendedPoints);
    tick::swarmTargetView();
    run(tick, TickRule::SwarmTargets);
    tick::swarmView();
    run(tick, TickRule::Swarms);
    tick::criticalHitView();
    run(tick, TickRule::CriticalHits);
    tick::eldestKingView();
    run(tick, TickRule::EldestKing);
    tick::sleepView();
    tick::transitionView();
    run(tick, TickRule::Sleep);
    if (tick.hasPlayerWokenUp) {
        // The save comes before the transformations, so it sees the characters as they were before
        // this wake-up changed them.
        run(tick, TickRule::SaveOnWakeUp);
        run(tick, TickRule::TransformationsOnWakeUp);
    }
    run(tick, TickRule::CollisionFilters);
    run(tick, TickRule::EndingSequence);
    // An untaken request from an earlier tick survives unless this tick made a new one, which
    // replaces it. A rule that sets the context's request after this point has no effect, as the
    // context ends with the tick.
    if (tick.worldChangeRequest)
        pendingWorldChange = std::move(tick.worldChangeRequest);
    run(tick, TickRule::EquipmentActionRequests);
    // A slot separate from SyncEntityState: filling one does not fill the other. The same holds
    // for OrphanedAttachmentsAgain.
    run(tick, TickRule::SyncEntityStateAgain);
    run(tick, TickRule::AnimationSelection);
    run(tick, TickRule::Actions);
    run(tick, TickRule::CharacterMotion);
    run(tick, TickRule::Drunkenness);
    run(tick, TickRule::Equipment);
    run(tick, TickRule::ItemUse);
    run(tick, TickRule::Follow);
    run(tick, TickRule::WeaponTrailFrames);
    run(tick, TickRule::OrphanedAttachmentsAgain);
    run(tick, TickRule::RemoveFinishedAnimations);
    // Does not consult isParticleEffectFinished, so it works even while that predicate is empty
    // and step 35 removes nothing.
    run(tick, TickRule::DespawnParticleEffects);
    run(tick, TickRule::Hide);
    tick::actionView();
    run(tick, TickRule::EndOfTick);
}
