/*
 * Takes an entity apart at death, then empties its inventory over many ticks.
 * removeActiveComponentsFromEntity handles the first half in two stages that share a
 * TransientEntityState, so the living stage knows whether the body is already on its way out.
 * updateDeathEjection handles the second half and is meant to be called tick after tick: its
 * timers, index and counter live in the InventoryComponent, and one call throws out at most one
 * piece. Money goes through pickDeathCoin until it reaches zero, and only then does
 * ejectNextDeathItem walk the items.
 */
#include "simulation/combat/DeathStripping.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/animation/Actions.h"
#include "simulation/combat/LootDrops.h"

namespace {

template <class T>
T* find(const kj::Entity& entity)
{
    return kj::optionalComponent<T>(entity);
}

void remove(kj::EntityTransaction& transaction, kj::Entity& entity, uint32_t typeId)
{
    if (entity.hasComponent(typeId))
        transaction.removeComponent(&entity, typeId);
}

// A sensor's trigger shape leaves the body (when the entity still has one); the component lets
// go of it.
void dropSensor(kj::PhysicsContext& physics, const PhysicsComponent* body, bool hasPhysics,
                kj::SharedPtr<kj::PhysicsShape>& shape)
{
    // An empty pointer means there is nothing to detach, so a second strip of the same entity
    // queues nothing here.
    if (!shape)
        return;
    // The detach is queued, not carried out here. Without a body, or once hasPhysics is cleared,
    // only the component's pointer is let go.
    if (hasPhysics && body && body->body.get())
        physics.queues.shapesToDetach.append(kj::PhysicsContext::ShapeDetach{body->body.get(), shape});
    shape = nullptr;
}

void stripOnDeathTimer(kj::EntityTransaction& transaction, kj::Entity& entity, TransientEntityState& state)
{
    PhysicsComponent* physics = find<PhysicsComponent>(entity);
    if (state.hasPhysics && physics) {
        // Cleared at once because the component removal is only queued: find would still return
        // the PhysicsComponent, and stripLiving would otherwise change friction and queue detaches
        // on a body that is leaving.
        state.hasPhysics = false;
        transaction.removeComponent(&entity, PhysicsComponent::s_typeId);
        if (TransformComponent* transform = find<TransformComponent>(entity)) {
            // No body will move the entity any more, so the previous pose is made equal to the
            // current one. Code that reads the pair then sees no motion.
            transform->previousPosition = transform->position;
            transform->previousOrientation = transform->orientation;
        }
    }
    remove(transaction, entity, LabelComponent::s_typeId);
}

void stripLiving(kj::EntityTransaction& transaction, kj::Entity& entity, kj::PhysicsContext& physics,
                 const TransientEntityState& state)
{
    // Used below only together with state.hasPhysics, which says whether the body is staying; the
    // pointer alone does not.
    PhysicsComponent* body = find<PhysicsComponent>(entity);
    remove(transaction, entity, AIControlComponent::s_typeId);
    remove(transaction, entity, PlayerControlComponent::s_typeId);
    remove(transaction, entity, HealthChangeComponent::s_typeId);
    // The emitters stop; what was emitted lives on.
    if (ParticleComponent* particle = find<ParticleComponent>(entity))
        particle->setEmittersActive(false);
    remove(transaction, entity, CharacterMotionComponent::s_typeId);
    if (state.hasPhysics && body) {
        // The body lies still where it fell.
        const bool changed = body->dynamicFriction != 1.0f || body->staticFriction != 2.0f;
        body->dynamicFriction = 1.0f;
        body->staticFriction = 2.0f;
        // Material and actor are touched only when the stored values differ. A body at 0.5 and 0.5
        // is rewritten to 1 and 2; on a second strip it already matches and is skipped.
        if (changed) {
            if (kj::PhysicsMaterial* material = body->material.get()) {
                material->dynamicFriction = 1.0f;
                material->staticFriction = 2.0f;
            }
            if (kj::PhysicsBody* actor = body->body.get())
                kj::setBodyFriction(*actor, 1.0f);
        }
    }
    // Only the pickup sensor goes. The InventoryComponent itself must stay, since
    // updateDeathEjection still throws out its contents.
    if (state.hasInventory)
        if (InventoryComponent* inventory = find<InventoryComponent>(entity))
            dropSensor(physics, body, state.hasPhysics, inventory->physicsSensor);
    // The sensor is dropped before the component is removed, because the shape is reached through
    // the component. FollowComponent and SightComponent below keep the same order.
    if (EatComponent* eat = find<EatComponent>(entity)) {
        dropSensor(physics, body, state.hasPhysics, eat->physicsSensor);
        transaction.removeComponent(&entity, EatComponent::s_typeId);
    }
    remove(transaction, entity, CollisionDamageComponent::s_typeId);
    // The actions are stopped, but the ActionComponent stays on the entity. The three helper
    // components are optional and may be passed as null.
    if (ActionComponent* actions = find<ActionComponent>(entity))
        for (ActionDesc& action : actions->actions)
            stopAction(transaction, action, entity.m_id, find<CharacterMotionComponent>(entity),
                       find<HeadTrackingComponent>(entity), find<AnimationComponent>(entity), *actions, true);
    remove(transaction, entity, LevelUpComponent::s_typeId);
    remove(transaction, entity, FactionComponent::s_typeId);
    if (FollowComponent* follow = find<FollowComponent>(entity)) {
        dropSensor(physics, body, state.hasPhysics, follow->sensorShape);
        transaction.removeComponent(&entity, FollowComponent::s_typeId);
    }
    if (SightComponent* sight = find<SightComponent>(entity)) {
        dropSensor(physics, body, state.hasPhysics, sight->sensorShape);
        transaction.removeComponent(&entity, SightComponent::s_typeId);
    }
    remove(transaction, entity, InteractionComponent::s_typeId);
}

// The coin box is spread a little; an item a lot.
constexpr float kCoinSpread = 0.1f;
constexpr float kItemSpread = 0.5f;

bool isPickedUpElsewhere(const kj::String& templateName, const kj::Set<kj::String>& flags)
{
    // For the template name Crown the flag looked up is Crown_PickedUp.
    return flags.contains(kj::String::format("%s_PickedUp", templateName.cStr()));
}

// The item is worn by an entity that does not let it go at death.
bool isWornForGood(const InventoryComponent& inventory, const PersistentEntityData* item)
{
    // Slots are matched by item pointer, not by template, so a second item of the same kind is
    // judged by itself. A slot whose entity has no row in the item view does not hold the item
    // back.
    shared::ItemViewType& items = registeredView(shared::itemView);
    for (const ItemSlot& slot : inventory.itemSlots) {
        if (slot.item.get() != item)
            continue;
        if (const shared::ItemViewCursor* row = items.find(slot.entityId))
            if (!row->item->isDroppableAtDeath)
                return true;
    }
    return false;
}

} // namespace

void removeActiveComponentsFromEntity(kj::EntityTransaction& transaction, int32_t entityId, int32_t stages,
                                      kj::PhysicsContext& physics, TransientEntityState* state)
{
    kj::Entity* entity = kj::EntityDatabase::findEntity(entityId);
    if (!entity)
        return;
    // Stands in for the caller's state when none is given; changes made to it are lost at return,
    // while a given state carries the cleared hasPhysics back to the caller.
    TransientEntityState local{find<PhysicsComponent>(*entity) != nullptr, find<InventoryComponent>(*entity) != nullptr};
    TransientEntityState& current = state ? *state : local;
    // The death timer stage must come first. With both bits set (2 | 4 = 6) it clears hasPhysics,
    // and stripLiving then leaves friction and shapes of the departing body alone.
    if (stages & kStripDeathTimer)
        stripOnDeathTimer(transaction, *entity, current);
    if (stages & kStripLiving)
        stripLiving(transaction, *entity, physics, current);
}

const char* pickDeathCoin(const kj::Array<kj::String>& coinTemplates, int32_t money, EntityFactory& factory,
                          int32_t& value)
{
    // The result points into a string of coinTemplates, so it is valid only while that array is
    // unchanged.
    const char* best = nullptr;
    value = 0;
    for (const kj::String& name : coinTemplates) {
        const MoneyComponent* coin = factory.getTemplateComponent<MoneyComponent>(name.cStr());
        // Widened to 64 bits so that doubling a large value cannot overflow. With money 7 the
        // limit is 8, so a coin of 4 fits and one of 5 does not; with money 1 a coin of 1 still
        // fits.
        if (!coin || int64_t(coin->value) * 2 > int64_t(money) + 1)
            continue;
        // The strict comparison keeps the earlier template when two coins are worth the same.
        if (!best || coin->value > value) {
            best = name.cStr();
            value = coin->value;
        }
    }
    return best;
}

// With coins of 1, 5 and 10, money of 10 comes out as 5, 1, 1, 1, 1, 1 over six calls: after the
// first coin 5 are left, and another 5 would exceed the limit of 3.
bool ejectDeathMoney(const DeathEjection& dead, EntityFactory& factory, kj::PhysicsContext& physics,
                     const kj::Array<kj::String>& coinTemplates, kj::Random& random)
{
    InventoryComponent& inventory = *dead.inventory;
    int32_t value = 0;
    const char* coin = pickDeathCoin(coinTemplates, inventory.money, factory, value);
    if (!coin) {
        // No coin fits what is left: it cannot come out, and the items must not wait for it.
        print_message("No coin for the money %d of entity %d: it is given up.\n", inventory.money, dead.entityId);
        // Zero money is what lets updateDeathEjection move on to the items.
        inventory.money = 0;
        return true;
    }
    // For money of 1 or more the coin is worth at most (money + 1) / 2, which is never above
    // money, so this does not go below zero.
    inventory.money -= value;
    ejectEntity(kj::Vector2<float>(-0.2f, 0.2f), kj::Vector2<float>(8.0f, 10.0f), kCoinSpread, dead.entityId, coin,
                *dead.transform, dead.faction, nullptr, factory, random, inventory.deathEjectAABB, physics);
    return true;
}

bool ejectNextDeathItem(const DeathEjection& dead, EntityFactory& factory, kj::PhysicsContext& physics,
                        const kj::Set<kj::String>& flags, kj::Random& random)
{
    InventoryComponent& inventory = *dead.inventory;
    const int32_t index = inventory.deathEjectItemIndex;
    if (index < 0 || index >= int32_t(inventory.items.size()))
        return false;
    // A copy of the shared pointer, so the item stays alive for the whole call even after takeAt
    // has dropped it from the array.
    const kj::SharedPtr<PersistentEntityData> item = inventory.items[index];
    if (!item || item->isHiddenItem || isWornForGood(inventory, item.get())) {
        // A passed-over item stays in the inventory and is not counted, but true is returned, so
        // it still costs one interval.
        ++inventory.deathEjectItemIndex;
        return true;
    }
    // An item already picked up is not spawned, yet it is taken out and counted below like a
    // thrown one.
    if (!isPickedUpElsewhere(item->templateName, flags)) {
        item->physicsIsDynamicOnTouch = false;
        item->physicsIsDynamicOnPickUpCarry = false;
        ejectEntity(inventory.deathEjectImpulseRangeHorizontal, inventory.deathEjectImpulseRangeVertical, kItemSpread,
                    dead.entityId, item->templateName.cStr(), *dead.transform, dead.faction, item, factory, random,
                    inventory.deathEjectAABB, physics);
    }
    // The last item takes its place: the index stays.
    inventory.items.takeAt(index);
    ++inventory.deathEjectedItemCount;
    return true;
}

void updateDeathEjection(const DeathEjection& dead, kj::EntityTransaction& transaction, float dt,
                         EntityFactory& factory, kj::PhysicsContext& physics,
                         const kj::Array<kj::String>& coinTemplates, const kj::Set<kj::String>& flags,
                         kj::Random& random)
{
    InventoryComponent& inventory = *dead.inventory;
    if (inventory.isEverythingDeathEjected)
        return;
    // Runs on below zero once the first delay is over. With a delay of 0.25 and a dt of 0.1 the
    // third tick gets past it, and the interval timer starts counting in that same tick.
    inventory.deathEjectTimer -= dt;
    if (inventory.deathEjectTimer > 0.0f)
        return;
    inventory.deathEjectEntityTimer -= dt;
    if (inventory.deathEjectEntityTimer > 0.0f)
        return;
    if (inventory.money > 0) {
        ejectDeathMoney(dead, factory, physics, coinTemplates, random);
        // The interval is set, not added to the overrun, so a long tick does not cause several
        // pieces to come out in a row.
        inventory.deathEjectEntityTimer = inventory.deathEjectMoneyInterval;
        return;
    }
    // The count is tested first: once the player's limit is reached, ejectNextDeathItem is not
    // called and the ejection ends with the remaining items still in the inventory.
    if (!(dead.isPlayer && inventory.deathEjectedItemCount >= kMostPlayerDeathItems) &&
        ejectNextDeathItem(dead, factory, physics, flags, random)) {
        inventory.deathEjectEntityTimer = inventory.deathEjectItemInterval;
        return;
    }
    if (inventory.itemSlots.isEmpty()) {
        if (kj::Entity* entity = kj::EntityDatabase::findEntity(dead.entityId))
            transaction.removeComponent(entity, InventoryComponent::s_typeId);
    } else {
        // With item slots left the component has to stay, and this flag makes later calls return
        // at once.
        inventory.isEverythingDeathEjected = true;
    }
}
