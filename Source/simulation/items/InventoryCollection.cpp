/*
 * Runs the per-tick inventory work for the entities in the shared inventory view, plus two
 * operations that are called on demand: moving held weapons between hand and back, and queueing an
 * equip. The tick goes through crafting, trigger items, area ejection, possession marking, pickup
 * and throwing away, in that order, with the owner's InventoryComponent as the shared state
 * between the steps. Structural changes go through the entity transaction or the factory's spawn
 * queue, while component values are written directly, so later steps of the same tick already see
 * them. Quest flags are the output that reaches beyond the entities.
 */
#include "simulation/items/InventoryCollection.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/InteractionCamera.h"
#include "simulation/items/Equipping.h"
#include "simulation/items/ItemHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// Row for a possible pickup. A transform is the sole requirement, so the view also matches plenty
// of things that can't be collected; the other pointers may be null, and collect() decides from
// them what the target yields.
struct CollectableCursor {
    TransformComponent* transform;
    NameComponent* name;
    MoneyComponent* money;
    LootDropComponent* lootDrop;
    HealthComponent* health;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
        money = kj::optionalComponent<MoneyComponent>(e);
        lootDrop = kj::optionalComponent<LootDropComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, NameComponent, MoneyComponent, LootDropComponent, HealthComponent>;
};
using CollectableViewType = tick::RequiringView<CollectableCursor, TransformComponent>;

// Row for a character controlled by a player. The three components are required, which is why
// updateWeaponSlotAttachment() uses them without null checks.
struct SheathingCursor {
    PlayerControlComponent* playerControl;
    CharacterMotionComponent* characterMotion;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        playerControl = kj::requiredComponent<PlayerControlComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        inventory = kj::requiredComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerControlComponent, CharacterMotionComponent, InventoryComponent>;
};
using SheathingViewType =
    tick::RequiringView<SheathingCursor, PlayerControlComponent, CharacterMotionComponent, InventoryComponent>;

// Tells whether this transaction already holds a removal for the entity. Removals are recorded as
// edits, so an entity can still be found through a view after its removal was requested. The scan
// is linear in the number of edits.
bool isRemovalQueued(const kj::EntityTransaction& transaction, int32_t entityId)
{
    for (const kj::EntityTransaction::Edit& edit : transaction.edits())
        if (edit.code == kj::EntityTransaction::RemoveEntity && edit.entityId == entityId)
            return true;
    return false;
}

// Spawns a list of entities placed relative to the owner, whose transform must not be null; a null
// list does nothing. With queued set, the spawns go to the factory's queue and no ids are
// reported; otherwise they are made through the transaction and their ids appended to ids, if
// given.
void spawnAt(kj::EntityTransaction& transaction, EntityFactory& factory, const shared::InventoryViewCursor& owner,
             const kj::SharedPtr<kj::Array<SpawnEntityInfo>>& spawns, kj::Array<int32_t>* ids, bool queued)
{
    if (!spawns)
        return;
    const TransformComponent& at = *owner.transform;
    for (const SpawnEntityInfo& spawn : *spawns) {
        // The list is shared, so the owner's placement and originator data go into a copy. Writing
        // them into the entry itself would carry over to the next spawn from the same list.
        SpawnEntityInfo copy(spawn);
        copy.setOriginators(owner.entity->m_id, at, owner.faction);
        copy.placeRelativeTo(at.position, at.orientation, at.scale);
        if (queued) {
            // The queue needs a registration first; an entity id of -1 means none was given, and
            // the entry is dropped.
            const SpawnRegistration registration = factory.addSpawnInfo(copy);
            if (registration.entityId != -1)
                factory.enqueueSpawn(copy, registration);
        } else if (kj::Entity* made = factory.spawn(transaction, copy); made && ids) {
            ids->append(made->m_id);
        }
    }
}

// Gives the fed items back and forgets the crafting.
void resetCrafting(kj::EntityTransaction& transaction, InventoryComponent& inventory)
{
    removeAndClearUseEffects(transaction, inventory.craftingUseEffectIds);
    // Null entries are skipped, so they don't end up in the owner's items.
    for (kj::SharedPtr<PersistentEntityData>& item : inventory.craftingItems)
        if (item)
            inventory.items.append(item);
    inventory.craftingItems.removeAll();
    // A negative index means that no crafting is running, which is what finishCrafting() tests
    // first.
    inventory.craftingCurrentRecipeIndex = -1;
    inventory.isCraftingProductReady = false;
}

// Completes a running recipe once its waiting time has passed. A recipe with products stops at
// isCraftingProductReady and keeps its index and fed items; one without products is completed
// through the hook and cleared at once. The ready flag also keeps this function from spawning the
// ready effects again on the next tick.
void finishCrafting(kj::EntityTransaction& transaction, const shared::InventoryViewCursor& owner,
                    EntityFactory& factory, QuestStorage& quests, double worldSeconds)
{
    InventoryComponent& inventory = *owner.inventory;
    const int32_t index = inventory.craftingCurrentRecipeIndex;
    if (index < 0 || inventory.isCraftingProductReady || !owner.transform)
        return;
    // The index comes back from a save, which may name a recipe the inventory no longer has.
    if (index >= inventory.craftingRecipes.count()) {
        print_message("Crafting recipe %d of entity %d does not exist (%d recipes); crafting reset.\n", index,
                      owner.entity->m_id, inventory.craftingRecipes.count());
        resetCrafting(transaction, inventory);
        return;
    }
    // Start time and world time are in seconds, the wait in hours: a wait of 2 needs 7200 seconds
    // to pass. A clock that is behind the start time counts as zero elapsed rather than negative.
    if (std::max(0.0, worldSeconds - inventory.craftingStartWorldTime) < double(inventory.craftingWaitTimeInHours) * 3600.0)
        return;
    const CraftingRecipe& recipe = inventory.craftingRecipes[index];
    // Without a way to complete it a recipe that produces nothing to take waits, its items kept.
    if (recipe.producedItems.isEmpty() && !ItemRuleHooks::completeCraftingRecipe)
        return;
    removeAndClearUseEffects(transaction, inventory.craftingUseEffectIds);
    spawnAt(transaction, factory, owner, inventory.craftingReadyEffects, &inventory.craftingReadyEffectIds, false);
    if (!recipe.producedItems.isEmpty()) {
        inventory.isCraftingProductReady = true;
        return;
    }
    // The hook receives the fed items, so they may be cleared only after it has run.
    ItemRuleHooks::completeCraftingRecipe(recipe, inventory.craftingItems, quests, factory);
    inventory.craftingItems.removeAll();
    inventory.craftingCurrentRecipeIndex = -1;
}

// While a player stands in the configured area, drops the owner's matching items into the world
// and sets the configured quest flags. The flags are set on each such tick, even if there was
// nothing left to eject.
void ejectOnArea(const shared::InventoryViewCursor& owner, EntityFactory& factory, kj::PhysicsContext& physics,
                 QuestStorage& quests, kj::Random& random)
{
    InventoryComponent& inventory = *owner.inventory;
    if (inventory.ejectItemsWhenPlayerOnArea.isEmpty() || !owner.transform)
        return;
    // The first player found in the area is enough; further ones would not change the outcome.
    const shared::PlayerViewCursor* player = nullptr;
    for (const shared::PlayerViewCursor& row : registeredView(shared::playerView))
        if (row.quest && row.quest->currentAreas.contains(inventory.ejectItemsWhenPlayerOnArea)) {
            player = &row;
            break;
        }
    if (!player)
        return;
    ItemEjection ejection;
    ejection.originId = owner.entity->m_id;
    ejection.origin = owner.transform;
    ejection.faction = owner.faction;
    ejection.horizontalImpulse = inventory.deathEjectImpulseRangeHorizontal;
    ejection.verticalImpulse = inventory.deathEjectImpulseRangeVertical;
    ejection.impulseFactor = 0.5f;
    ejection.box = inventory.deathEjectAABB;
    // The index advances only past items that stay. Taking one out moves the next into the same
    // position, so advancing there as well would skip it.
    for (int32_t i = 0; i < inventory.items.count();) {
        const kj::SharedPtr<PersistentEntityData>& item = inventory.items[i];
        // An empty ejectItems list means no filter: whatever isn't hidden goes. Otherwise the
        // template name has to be listed.
        if (!item || item->isHiddenItem ||
            (!inventory.ejectItems.isEmpty() && !inventory.ejectItems.contains(item->templateName))) {
            ++i;
            continue;
        }
        SpawnEntityInfo spawn;
        spawn.templateName = item->templateName;
        spawn.persistentData = item;
        ejectItem(ejection, spawn, random, factory, physics);
        // The reference item points into this array and must not be used after this call. The
        // spawn info was given its own shared pointer before.
        inventory.items.takeAt(i);
    }
    setFlags(quests.questFlags, inventory.setFlagsWhenPlayerOnArea);
}

// Flags what a player carries as movable to the master inventory. Stored items carry the flag in
// their persistent data, while equipped ones exist as live entities and need it on their item
// component. Owners without player control are left alone.
void markPossessions(const shared::InventoryViewCursor& owner)
{
    if (!owner.playerControl)
        return;
    for (const kj::SharedPtr<PersistentEntityData>& item : owner.inventory->items)
        if (item)
            item->itemIsMovableToMasterInventory = true;
    for (const ItemSlot& slot : owner.inventory->itemSlots)
        if (const shared::ItemViewCursor* live = registeredView(shared::itemView).find(slot.entityId))
            live->item->isMovableToMasterInventory = true;
}

// Finds the head bone, or falls back to a point 1.5 units above the owner's origin along world z.
// The fallback needs a transform.
kj::Vector3<float> headPosition(const shared::InventoryViewCursor& owner)
{
    if (owner.instance)
        if (kj::Maybe<kj::Vector3<float>> head = findBonePosition(*owner.instance, "Head"))
            return *head;
    return owner.transform->position + kj::Vector3<float>{0.0f, 0.0f, 1.5f};
}

// Applies the boosts of a loot drop to the owner. The loot values are fractions of the owner's own
// maximum or requirement, not absolute amounts, and a boost is skipped where the owner lacks the
// component for it.
void applyLootDrop(const shared::InventoryViewCursor& owner, const LootDropComponent& loot)
{
    if (loot.health > 0.0f && owner.health) {
        HealthComponent& health = *owner.health;
        // Healing needs an owner that is both alive and hurt, so a drop can't revive the dead.
        if (health.health - health.healthDamageTaken > 0.0f && health.healthDamageTaken > 0.0f) {
            float heal = health.health * loot.health;
            if (heal > 0.0f) {
                const kj::Vector3<float> head = headPosition(owner);
                if (!health.unhealable) {
                    // Capped at the damage taken, which thus can't go below zero: with 100 health,
                    // a loot value of 0.25 and 10 damage, the heal is 10 and not 25.
                    heal = std::min(heal, health.healthDamageTaken);
                    health.healthDamageTaken -= heal;
                    health.recordHealthChange(heal, head, true, owner.entity->m_id, false);
                }
                health.isHealed = true;
                health.lastHealPosition = head;
            }
        }
    }
    if (loot.armor > 0.0f && owner.health) {
        // One repair budget is spent across the slots in order. With loot 0.5 and armor 40 the
        // budget is 20: a first piece with 15 damage takes 15, leaving 5 for the next.
        float repair = loot.armor * owner.health->armor;
        for (const ItemSlot& slot : owner.inventory->itemSlots) {
            if (!(repair > 0.0f))
                break;
            if (const tick::ArmorItemViewCursor* armor = registeredView(tick::armorItemView()).find(slot.entityId)) {
                const float taken = std::min(repair, armor->health->armorDamageTaken);
                armor->health->armorDamageTaken = std::max(0.0f, armor->health->armorDamageTaken - taken);
                repair -= taken;
            }
        }
    }
    if (loot.stamina > 0.0f && owner.stamina)
        owner.stamina->staminaSpent = std::max(0.0f, owner.stamina->staminaSpent - loot.stamina * owner.stamina->stamina);
    if (loot.experience > 0.0f && owner.levelUp) {
        const LevelUpComponent& level = *owner.levelUp;
        // Requirement for the current level, rounded to the nearest whole number. With a base of
        // 100, a multiplier of 1.5 and level 2 it is 225, and a loot value of 0.1 then gives 22.5,
        // rounded up to 23 experience.
        const double needed = std::floor(double(level.experienceRequiredToLevelUp) *
                                             std::pow(double(level.experienceRequiredMultiplierOnLevelUp), level.level) +
                                         0.5);
        owner.levelUp->experience += int32_t(std::floor(needed * double(loot.experience) + 0.5));
    }
}

// Picks up at most one overlapping entity per owner and tick, then runs down the effect cooldown.
// Owners without a physics body in the scene are skipped entirely, cooldown included.
void collect(kj::EntityTransaction& transaction, const shared::InventoryViewCursor& owner, float dt,
             EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio)
{
    InventoryComponent& inventory = *owner.inventory;
    if (!owner.physics || !owner.physics->body.get() || !owner.physics->isInScene)
        return;
    inventory.collectingNow = false;
    if (inventory.physicsSensor && owner.transform) {
        auto [first, last] = physics.findTriggerOverlaps(inventory.physicsSensor.get());
        for (auto it = first; it != last; ++it) {
            if (!it->second.otherActor)
                continue;
            // The physics id is used as the entity id here, which also lets the owner's own body
            // be recognised and skipped.
            const int32_t id = kj::getPhysicsId(*it->second.otherActor);
            if (id == owner.entity->m_id)
                continue;
            const CollectableCursor* target = localView<CollectableViewType>().find(id);
            // What is already on its way out was collected before: never twice.
            if (!target || isRemovalQueued(transaction, id))
                continue;
            // A target with health stays findable after pickup, because it is used up by damage
            // rather than removed here. Full damage without invulnerability therefore marks it as
            // spent.
            if (target->health && target->health->healthDamageTaken >= target->health->health &&
                !target->health->invulnerable)
                continue;
            bool isEffectDue = false;
            // The kinds exclude one another in this order: a target with both a loot drop and
            // money gives just the loot. Loot drops don't trigger the pickup effect.
            if (target->lootDrop) {
                applyLootDrop(owner, *target->lootDrop);
            } else if (target->money) {
                inventory.money += target->money->value;
                isEffectDue = true;
            } else if (target->name) {
                // Without persistent data there is nothing to store, so the target is left in the
                // world and the next overlap is tried.
                kj::SharedPtr<PersistentEntityData> data = factory.createPersistentEntityData(id, true);
                if (!data)
                    continue;
                inventory.items.append(data);
                isEffectDue = true;
            } else {
                continue;
            }
            inventory.collectingNow = true;
            // An empty cooldown means the effect may play. During the cooldown pickups still
            // count, but without spawns and sound.
            if (isEffectDue && inventory.collectSpawns && !inventory.collectSpawnCooldown) {
                inventory.collectSpawnCooldown = kCollectEffectCooldown;
                spawnAt(transaction, factory, owner, inventory.collectSpawns, nullptr, true);
                if (audio) {
                    const char* sound = kCollectSound;
                    audio->playRandomSound(&sound, 1, {0.3f, 0.4f}, {0.9f, 1.1f}, 0.0f);
                }
            }
            if (target->health) {
                // Takes the target out by using up its health. Invulnerability has to go as well,
                // or the test for spent targets above would let it be collected again on the next
                // tick.
                target->health->healthDamageTaken = target->health->health;
                target->health->invulnerable = false;
            } else {
                factory.removeEntity(transaction, id);
            }
            break;
        }
    }
    if (inventory.collectSpawnCooldown) {
        *inventory.collectSpawnCooldown -= dt;
        // The negated comparison also ends the cooldown if the value is not a number.
        if (!(*inventory.collectSpawnCooldown > 0.0f))
            inventory.collectSpawnCooldown.reset();
    }
}

// Throws the first entry of throwAwayItems into the world, one per tick, so a longer list empties
// over several ticks.
void throwAway(kj::EntityTransaction& transaction, const shared::InventoryViewCursor& owner, EntityFactory& factory,
               kj::PhysicsContext& physics, kj::Random& random)
{
    InventoryComponent& inventory = *owner.inventory;
    if (inventory.throwAwayItems.isEmpty() || !owner.transform)
        return;
    const kj::SharedPtr<PersistentEntityData> entry = inventory.throwAwayItems[0];
    const TransformComponent& at = *owner.transform;
    if (entry) {
        SpawnEntityInfo spawn;
        spawn.templateName = entry->templateName;
        const float u1 = random.nextUnit();
        const float u2 = random.nextUnit();
        // Offset in the owner's local axes. Draws of 0.5 and 0.5 place the item 1.25 ahead on x,
        // centred on y and 1 up on z.
        spawn.positionOffset = {1.0f + 0.5f * u1, u2 - 0.5f, 1.0f};
        spawn.makeDynamic = true;
        spawn.setOriginators(owner.entity->m_id, at, owner.faction);
        // Uses a scale of 1 instead of the owner's, so the throwing distance doesn't grow with the
        // owner, unlike the placement in spawnAt().
        spawn.placeRelativeTo(at.position, at.orientation, 1.0f);
        spawn.persistentData = entry;
        if (kj::Entity* made = factory.spawn(transaction, spawn)) {
            if (HealthComponent* health = made->getComponent<HealthComponent>())
                health->isDeathSpawnUsingOriginatorLinearAngularVelocity = true;
            PhysicsComponent* body = made->getComponent<PhysicsComponent>();
            if (body && body->body.get()) {
                // A kinematic body isn't moved by velocity, so it has to become dynamic before the
                // push. The velocity itself goes through the physics command queue: 3.5 along the
                // direction the owner's x axis points.
                kj::setKinematic(*body->body.get(), false);
                kj::PhysicsContext::ActorCommand& push = physics.queues.actorCommands.emplace();
                push.code = int32_t(kj::ActorCommandCode::SetLinearVelocity);
                push.actor = body->body.get();
                push.vector = at.orientation.rotateUnitX() * 3.5f;
            }
        }
    }
    // Null entries are taken out here too, so they can't block those behind them.
    inventory.throwAwayItems.takeAt(0);
}

} // namespace

// Converts a day index and an hour of the day to seconds on one continuous scale, as
// finishCrafting() compares them. Day 2 at 6.5 hours gives 54.5 hours, or 196200 seconds. The sum
// is done in double, since a float would lose whole seconds on high days.
double inventoryWorldSeconds(int32_t dayIndex, float timeOfDay) noexcept
{
    return (double(dayIndex) * 24.0 + double(timeOfDay)) * 3600.0;
}

// The order of the steps matters. Trigger items are checked before ejection, so an item about to
// be ejected still sets its flags. Collection comes after both trigger check and marking, so a new
// item takes part in those from the next tick on.
void GameSystems::updateInventory(kj::EntityTransaction& transaction, float dt, EntityFactory& factory,
                                  kj::PhysicsContext& physics, GameAudio* audio, QuestStorage& quests,
                                  double worldSeconds)
{
    kj::Random random;
    localView<CollectableViewType>();
    for (const shared::InventoryViewCursor& owner : registeredView(shared::inventoryView)) {
        InventoryComponent& inventory = *owner.inventory;
        finishCrafting(transaction, owner, factory, quests, worldSeconds);
        if (!inventory.triggerItem.isEmpty())
            for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items)
                if (item && item->templateName == inventory.triggerItem)
                    setFlags(quests.questFlags, inventory.triggerSetFlags);
        ejectOnArea(owner, factory, physics, quests, random);
        markPossessions(owner);
        collect(transaction, owner, dt, factory, physics, audio);
        throwAway(transaction, owner, factory, physics, random);
    }
}

// Puts the right-hand item, and the left-hand one if the right is two-handed, on the bone that
// fits the drawn state. The attachments are rewritten on every call that finds a player; the
// result tells only whether the player's aggroed state changed. The first player row is the one
// used.
bool updateWeaponSlotAttachment(bool weaponsDrawn)
{
    SheathingViewType& view = localView<SheathingViewType>();
    if (view.isEmpty())
        return false;
    const SheathingCursor& player = view[0];
    InventoryComponent& inventory = *player.inventory;
    ItemSlot* slot = nullptr;
    if (const ItemInSlotViewType::Cursor* right = findSlotItemEntity("Weapon_R", inventory, &slot)) {
        // Things that neither deal damage nor hold bullets don't count as weapons and stay in the
        // hand when weapons are put away.
        const bool isWeapon = right->item->damageByPlayer > 0.0f || right->item->bulletCount >= 1;
        AttachmentComponent& attachment = *right->attachment;
        // A stored index would still refer to the previous bone, so it is reset together with the
        // name.
        attachment.boneIndex = -1;
        if (weaponsDrawn || !isWeapon) {
            attachment.positionOffset = right->item->equipPositionOffset;
            attachment.orientationOffset = right->item->equipOrientationOffset;
            attachment.boneName = "Weapon_R";
        } else {
            attachment.positionOffset = right->item->equipOnBackPositionOffset;
            attachment.orientationOffset = right->item->equipOnBackOrientationOffset;
            attachment.boneName = "Back";
        }
        // The slot keeps its own copy of the bone name, which has to match the attachment.
        slot->attachBoneName = attachment.boneName;
        if (right->item->isTwoHanded) {
            // Read from the bone chosen above rather than from weaponsDrawn, so a two-handed item
            // that isn't a weapon counts as in use even when weapons are put away.
            const bool isDrawn = attachment.boneName == "Weapon_R";
            ItemSlot* leftSlot = nullptr;
            const ItemInSlotViewType::Cursor* left = findSlotItemEntity("Weapon_L", inventory, &leftSlot);
            if (!left)
                left = findSlotItemEntity("Shield_L", inventory, &leftSlot);
            // The left item does the opposite of the two-handed one: onto the back while both
            // hands are needed, back into its own slot when they are free.
            if (left) {
                AttachmentComponent& held = *left->attachment;
                held.boneIndex = -1;
                if (isDrawn) {
                    held.positionOffset = left->item->equipOnBackPositionOffset;
                    held.orientationOffset = left->item->equipOnBackOrientationOffset;
                    held.boneName = "Back";
                } else {
                    held.positionOffset = left->item->equipPositionOffset;
                    held.orientationOffset = left->item->equipOrientationOffset;
                    held.boneName = leftSlot->name;
                }
                leftSlot->attachBoneName = held.boneName;
            }
        }
    }
    if (player.characterMotion->aggroed == weaponsDrawn)
        return false;
    player.characterMotion->aggroed = weaponsDrawn;
    return true;
}

// Queues an equip operation for an inventory item, preferring the very same object and falling
// back to another item of the same template. Returns null if the item is null or no entry yields
// an operation. The returned pointer refers to the element inside pendingOps, so use it before
// that list changes.
EquipOp* queueEquipOfInventoryItem(const kj::SharedPtr<PersistentEntityData>& item, InventoryComponent& inventory,
                                   const EntityFactory& factory)
{
    // Appends nothing unless the factory can provide an operation for the entry, so a failed
    // attempt leaves pendingOps untouched.
    const auto queue = [&](const kj::SharedPtr<PersistentEntityData>& entry) -> EquipOp* {
        EquipOp op;
        if (!factory.getEquipOpForTemplate(entry, op))
            return nullptr;
        op.item = entry;
        inventory.pendingOps.append(op);
        return &inventory.pendingOps.last();
    };
    for (const kj::SharedPtr<PersistentEntityData>& entry : inventory.items)
        if (entry && entry.get() == item.get()) {
            if (EquipOp* op = queue(entry))
                return op;
            // An object sits under one identity, so the search ends here; if it couldn't be
            // queued, the template pass below still gets its turn.
            break;
        }
    if (!item)
        return nullptr;
    for (const kj::SharedPtr<PersistentEntityData>& entry : inventory.items)
        if (entry && entry->templateName == item->templateName)
            if (EquipOp* op = queue(entry))
                return op;
    return nullptr;
}
