/*
 * Eases, counts down or tidies small pieces of player and character state, one free function per
 * tick rule. The functions share no data of their own: each walks a registered view and changes
 * the components it finds there. Flute and drunkenness both go through movedTowards, while the
 * collision pass compares freshly computed filter words with the recorded ones and touches the
 * shapes only on a difference. installPlayerUpkeepRules ties the functions to their places in the
 * tick.
 */
#include "simulation/player/PlayerUpkeep.h"

#include "data/components/ComponentTypes.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

#include <cmath>

namespace {

// Units per second: a full swing from 0 to 1 takes a third of a second, against ten seconds for
// drunkenness.
constexpr float kFluteRate = 3.0f;
constexpr float kDrunkennessRate = 0.1f;

HUDComponent* firstHud()
{
    shared::HUDViewType& view = registeredView(shared::hudView);
    return view.isEmpty() ? nullptr : view[0].hud;
}

} // namespace

// With target 1 and step 0.1, a value of 0.5 becomes 0.6 and 0.95 becomes exactly 1, so it never
// overshoots for a step of 0 or more.
float movedTowards(float value, float target, float step) noexcept
{
    const float gap = target - value;
    if (std::fabs(gap) < step)
        return target;
    if (gap > 0.0f)
        return value + step;
    if (gap < 0.0f)
        return value - step;
    // Reached when value and target are equal and the step is 0, as with a time step of 0.
    return value;
}

void removeDanglingItemSlots()
{
    const shared::DummyViewType& live = registeredView(shared::dummyView);
    for (const shared::EquipperViewType::Cursor& row : registeredView(shared::equipperView)) {
        kj::Array<ItemSlot>& slots = row.inventory->itemSlots;
        // The index advances only past a slot that is kept. After a removal another slot stands at
        // i and has to be tested too: of three slots with the second one dead, i stays at 1 and
        // the loop ends at a count of 2.
        for (int32_t i = 0; i < slots.count();) {
            if (live.find(slots[i].entityId))
                ++i;
            else
                slots.removeAt(i);
        }
    }
}

void updateInventoryFocusAndFlute(float dt)
{
    for (const shared::PlayerViewType::Cursor& row : registeredView(shared::playerView)) {
        PlayerComponent& player = *row.player;
        // A negative timer means idle. The cancel comes before the countdown, so a closed
        // inventory cannot be reopened by a timer running out in the same tick.
        if (player.inventoryFocusTimer >= 0.0f && row.inventory && row.inventory->accessedEntity == -1) {
            player.inventoryFocusTimer = -1.0f;
            if (HUDComponent* hud = firstHud())
                hud->inventoryFocusedEntity = -1;
        }
        if (player.inventoryFocusTimer >= 0.0f) {
            player.inventoryFocusTimer -= dt;
            // A timer of 0.25 with ticks of 0.1 goes to 0.15 and 0.05, and on the third tick it
            // requests the opening.
            if (player.inventoryFocusTimer <= 0.0f) {
                player.inventoryFocusTimer = -1.0f;
                player.isInventoryOpenRequested = true;
            }
        }
        // The intensity moves before the target is zeroed; the other way round it could only fade.
        player.fluteIntensity = movedTowards(player.fluteIntensity, player.fluteIntensityTarget, kFluteRate * dt);
        player.fluteIntensityTarget = 0.0f;
    }
}

void updateDrunkenness(float frameDt)
{
    for (const shared::CharacterMotionViewType::Cursor& row : registeredView(shared::characterMotionView)) {
        CharacterMotionComponent& motion = *row.characterMotion;
        motion.drunkenness = movedTowards(motion.drunkenness, motion.drunkennessTarget, kDrunkennessRate * frameDt);
        // The timer runs only while some drunkenness is left, and it is not reset here.
        if (motion.drunkenness > 0.0f)
            motion.drunkennessTimer += frameDt;
    }
}

namespace {

void applyFilter(PhysicsComponent& component, uint32_t group, uint32_t mask, kj::PhysicsContext* physics)
{
    // Saved before the component is overwritten: the old group is needed to tell which bits a
    // shape added for itself.
    const uint32_t oldGroup = component.filterGroup;
    component.filterGroup = group;
    component.filterMask = mask;
    if (!physics)
        return;
    for (auto& entry : component.namedShapes) {
        kj::PhysicsShape* shape = entry.value.get();
        if (!shape)
            continue;
        // Each shape keeps what its build changed of the group (the sensed bit, the interactions
        // bit), its entity id and its family.
        const kj::FilterWords words = shape->simulationFilterData;
        // Old group 3 and shape word 11 differ in bit 8; with a new group of 5 the shape gets 13,
        // so its own bit survives. This holds only while filterGroup is the group the shapes were
        // last given.
        physics->setShapeFilterData(shape, group ^ (words.word0 ^ oldGroup), mask, words.word2, words.word3);
    }
}

} // namespace

void updateCollisionFilters(kj::PhysicsContext* physics)
{
    for (const shared::PhysicsViewType::Cursor& row : registeredView(shared::physicsView)) {
        // The dead keep their last filter, and their ghost flags are not touched either.
        if (row.health && row.health->isNowDead)
            continue;
        PhysicsComponent& component = *row.physics;
        const uint32_t group =
            component.computeFilterGroup(row.health, row.healthChange, row.item, row.waveAnimation, row.interaction,
                                         row.attachment, row.lootDrop, row.projectile, row.collisionDamage,
                                         row.characterMotion, row.money, row.playerControl);
        const uint32_t mask =
            component.computeCollisionMask(row.health, row.item, row.waveAnimation, row.interaction, row.attachment,
                                           row.lootDrop, row.projectile, row.instance, row.playerControl);
        if (group != component.filterGroup || mask != component.filterMask)
            applyFilter(component, group, mask, physics);
        // Ghost collision switched on by a use lasts one pass: the use renews it.
        if (component.isGhostCollisionChanged) {
            // Cleared after the words were computed, so this pass still had the ghost state;
            // unless renewed, the next pass computes without it. Ghost collision enabled without
            // the changed flag stays on.
            component.isGhostCollisionEnabled = false;
            component.isGhostCollisionChanged = false;
        }
    }
}

void installPlayerUpkeepRules(TickRules& rules)
{
    rules[TickRule::DanglingItemSlots] = [](TickContext&) { removeDanglingItemSlots(); };
    rules[TickRule::InventoryFocusAndFlute] = [](TickContext& tick) { updateInventoryFocusAndFlute(tick.dt); };
    rules[TickRule::CollisionFilters] = [](TickContext& tick) { updateCollisionFilters(tick.world.physics); };
    // Drunkenness runs on the frame's time step, unlike the focus timer and the flute, which use
    // the tick's.
    rules[TickRule::Drunkenness] = [](TickContext& tick) { updateDrunkenness(tick.frameDt); };
}
