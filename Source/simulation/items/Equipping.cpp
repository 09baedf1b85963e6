/*
 * Turns inventory records into live item entities on a character's bones, and back again.
 * equipItem vets a request, empties the slots in its way, chooses bone and offsets, appends a slot
 * and spawns the item into it; unequipSlotAt undoes this, and the lookup by slot name ends there.
 * Slot and item point at each other: the slot holds the entity id, the item holds its owner's id,
 * and both share one persistent record. Views hand out raw component pointers, so a row has to be
 * looked up again after a commit before it is used.
 */
#include "simulation/items/Equipping.h"

#include "data/AssetData.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/Skeleton.h"
#include "data/SpawnEntityInfo.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/items/PickUpThrow.h"

#include <cstring>

namespace {

// The owner of the equipment as seen by this code. Transform and inventory are required of every
// row; the other components may be null and are tested before use, so a chest or an animal without
// them can still be an owner.
struct EquipViewCursor {
    TransformComponent* transform;
    InventoryComponent* inventory;
    FactionComponent* faction;
    InstanceComponent* instance;
    CharacterMotionComponent* characterMotion;
    PickUpThrowComponent* pickUpThrow;
    PlayerControlComponent* playerControl;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        inventory = kj::requiredComponent<InventoryComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        pickUpThrow = kj::optionalComponent<PickUpThrowComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, InventoryComponent, FactionComponent, InstanceComponent,
                                    CharacterMotionComponent, PickUpThrowComponent, PlayerControlComponent>;
};
using EquipViewType = tick::RequiringView<EquipViewCursor, TransformComponent, InventoryComponent>;

EquipViewType& equipView()
{
    static EquipViewType view;
    return registeredView(view);
}

// The slots that the player's isWeaponEquippingAllowed governs. Shields and the back count as
// well; any other slot can be filled while weapons are forbidden.
bool isWeaponSlot(const kj::String& slot)
{
    return slot == "Weapon_R" || slot == "Weapon_L" || slot == "Back" || slot == "Shield_R" || slot == "Shield_L";
}

// Reads the item component of the template, not of a live entity, so it also works for a record
// that has no entity. Null for an empty slot or a template without an item component.
const ItemComponent* itemPrototype(const EntityFactory& factory, const PersistentEntityData* item)
{
    return item ? factory.getTemplateComponent<ItemComponent>(item->templateName.cStr()) : nullptr;
}

// A null list holds nothing, so an item that names no wasted slots conflicts with none.
bool contains(const kj::SharedPtr<kj::Array<kj::String>>& list, const kj::String& name)
{
    if (list)
        for (const kj::String& entry : *list)
            if (entry == name)
                return true;
    return false;
}

// Empties the slots the new item conflicts with: those whose item wastes the target slot (but
// keptSlotIndex), the target slot itself, the slots the new item wastes; a drawn two-handed
// weapon sends the left hand's item onto the back.
void freeSlots(const EquipOp& op, const ItemComponent& prototype, const kj::String& bone, const EquipViewCursor& owner,
               int32_t ownerId, int32_t keptSlotIndex, EntityFactory& factory, kj::PhysicsContext& physics)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    InventoryComponent& inventory = *owner.inventory;
    // The index advances only when the slot stays. Removal moves the later slots down, so after
    // slot 1 of 0, 1, 2 goes, the old slot 2 is at index 1 and is examined next.
    for (int32_t i = 0; i < inventory.itemSlots.count();) {
        if (i != keptSlotIndex) {
            const ItemComponent* other = itemPrototype(factory, inventory.itemSlots[i].item.get());
            if (other && contains(other->wastedSlots, op.slotName)) {
                // The strength is worked out while the slot still exists. With no requested value
                // it depends on the owner's pick-up state, and the item counts as thrown only
                // above the put-down strength.
                const ReleaseStrength release = resolveReleaseStrength(i, owner.pickUpThrow, inventory, {});
                unequipSlotAt(transaction, i, ownerId, owner.transform, owner.faction, inventory, factory, physics,
                              release, release.hasValue && release.strength > release.placeDownStrength);
                continue;
            }
        }
        ++i;
    }
    unequipSlotByName(op.slotName.cStr(), ownerId, owner.transform, owner.faction, owner.pickUpThrow, inventory,
                      factory, physics);
    // Each wasted name frees the first slot of that name; a name without a slot does nothing.
    if (prototype.wastedSlots)
        for (const kj::String& wasted : *prototype.wastedSlots)
            unequipSlotByName(wasted.cStr(), ownerId, owner.transform, owner.faction, owner.pickUpThrow, inventory,
                              factory, physics);
    // Tests the bone as well as the slot: a two-handed weapon that goes to "Weapon_R" but hangs on
    // the "Back" bone needs no free left hand. A shield is looked for only when no live item is
    // found in "Weapon_L".
    if (prototype.isTwoHanded && op.slotName == "Weapon_R" && bone == "Weapon_R") {
        ItemSlot* slot = nullptr;
        const ItemInSlotViewType::Cursor* left = findSlotItemEntity("Weapon_L", inventory, &slot);
        if (!left)
            left = findSlotItemEntity("Shield_L", inventory, &slot);
        if (left) {
            // The index belonged to the old bone, so it is dropped together with the name change.
            // The slot keeps its name and only its attachBoneName changes, so the item is still
            // found and unequipped as "Weapon_L" or "Shield_L".
            left->attachment->boneIndex = -1;
            left->attachment->positionOffset = left->item->equipOnBackPositionOffset;
            left->attachment->orientationOffset = left->item->equipOnBackOrientationOffset;
            left->attachment->boneName = "Back";
            slot->attachBoneName = "Back";
        }
    }
}

// The runtime set-up of a freshly built item entity in the slot slotIndex of the owner.
void setUpEquippedEntity(kj::Entity& entity, const EquipOp& op, int32_t ownerId, int32_t slotIndex)
{
    // The owner is looked up by id here instead of being passed in, and both pointers stay null
    // when it is gone; the item itself is still set up then.
    InventoryComponent* inventory = nullptr;
    InstanceComponent* ownerInstance = nullptr;
    if (const EquipViewCursor* owner = equipView().find(ownerId)) {
        inventory = owner->inventory;
        ownerInstance = owner->instance;
    }
    // Gives the slot its entity. equipItem appended the slot before the spawn for this purpose; if
    // this never runs, the slot keeps the id it was created with.
    if (inventory && slotIndex < inventory->itemSlots.count())
        inventory->itemSlots[slotIndex].entityId = entity.m_id;
    if (PhysicsComponent* physics = entity.getComponent<PhysicsComponent>())
        physics->solid = false;
    bool keepsLabel = false;
    if (ItemComponent* item = entity.getComponent<ItemComponent>()) {
        item->parentId = ownerId;
        item->isJustEquipped = true;
        item->isAllowedInInventory = op.item->itemIsAllowedInInventory;
        item->baselineOpIndex = op.baselineOpIndex;
        // The live item shares the slot's record instead of owning a copy, so whatever is written
        // back later reaches both.
        item->persistentData = op.item;
        keepsLabel = item->isLabelDisplayedWhileEquipped;
        // An item may change its owner's look. unequipSlotAt resets the override when an item with
        // such a set leaves.
        if (ownerInstance && !item->equipOwnerAssetOverrideSet.isEmpty()) {
            ownerInstance->currentAssetOverrideSet = kj::makeShared<kj::String>(item->equipOwnerAssetOverrideSet);
            ownerInstance->setUpAssets();
        }
    }
    // A template may also serve as a thing standing free in the world. Worn, it must not move,
    // think or be interacted with by itself, so those components go; the label stays only if the
    // item asks for it.
    if (entity.hasComponent<CharacterMotionComponent>())
        entity.removeComponent(CharacterMotionComponent::s_typeId);
    if (entity.hasComponent<AIControlComponent>())
        entity.removeComponent(AIControlComponent::s_typeId);
    if (entity.hasComponent<InteractionComponent>())
        entity.removeComponent(InteractionComponent::s_typeId);
    if (!keepsLabel && entity.hasComponent<LabelComponent>())
        entity.removeComponent(LabelComponent::s_typeId);
}

} // namespace

ItemInSlotViewType& itemInSlotView()
{
    static ItemInSlotViewType view;
    return registeredView(view);
}

// Works in three committed stages: free the conflicting slots, spawn into a new last slot, then
// fill in that slot. op is taken by value, so it stays intact even if the caller's operation sits
// in an array that changes meanwhile.
ItemSlot* GameSystems::equipItem(EquipOp op, int32_t entityId, EntityFactory& factory, kj::PhysicsContext& physics,
                                 int32_t keptSlotIndex)
{
    const EquipViewCursor* owner = equipView().find(entityId);
    if (!owner) {
        print_message("Entity %d cannot equip items\n", entityId);
        return nullptr;
    }
    if (!op.item || !factory.findTemplate(op.item->templateName))
        return nullptr;
    const ItemComponent* prototype = itemPrototype(factory, op.item.get());
    if (!prototype)
        return nullptr;
    if (owner->playerControl && !owner->playerControl->isWeaponEquippingAllowed && isWeaponSlot(op.slotName))
        return nullptr;
    SpawnEntityInfo info;
    info.templateName = op.item->templateName;
    // A null list means no restriction here and passes; a list that is present but empty marks an
    // item that cannot be worn.
    if (prototype->usableSlots && prototype->usableSlots->isEmpty())
        return nullptr;

    // Slot name and bone can differ. A player's sword with damage 5 for "Weapon_R" outside combat
    // gets the bone "Back" and the back offsets; a torch with no damage and no bullets stays on
    // "Weapon_R", as does the sword once the player is aggroed.
    kj::String bone = op.slotName;
    info.positionOffset = prototype->equipPositionOffset;
    info.orientationOffset = prototype->equipOrientationOffset;
    const bool isAggroed = owner->characterMotion && owner->characterMotion->aggroed;
    if (owner->playerControl && (op.item->itemDamageByPlayer > 0.0f || op.item->itemBulletCount > 0) && !isAggroed &&
        op.slotName == "Weapon_R") {
        bone = "Back";
        info.positionOffset = prototype->equipOnBackPositionOffset;
        info.orientationOffset = prototype->equipOnBackOrientationOffset;
    }
    info.attachBoneName = bone;

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    if (op.isSlotWastingRequested) {
        freeSlots(op, *prototype, bone, *owner, entityId, keptSlotIndex, factory, physics);
        transaction.commit();
        // The commit may have moved the owner's row.
        owner = equipView().find(entityId);
        if (!owner)
            return nullptr;
    }

    const TransformComponent& transform = *owner->transform;
    // The item starts at the bone's current pose. The owner's own transform stands in when there
    // is no updated pose, no skeleton or no bone of that name. The search is bounded by both
    // arrays, as names and poses are counted separately.
    kj::Vector3<float> originPosition = transform.position;
    kj::Quaternion originOrientation = transform.orientation;
    if (const InstanceComponent* instance = owner->instance; instance && instance->isPoseUpdated) {
        const AssetData* asset = instance->asset.get();
        const StaticSkeleton* skeleton = asset ? asset->staticSkeleton.get() : nullptr;
        const kj::Array<BonePose>& poses = instance->dynamicSkeleton.modelPoses;
        if (skeleton && !poses.isEmpty())
            for (int32_t b = 0; b < skeleton->boneNames.count() && b < poses.count(); ++b)
                if (skeleton->boneNames[b] == bone) {
                    originPosition = poses[b].translation;
                    originOrientation = poses[b].rotation;
                    break;
                }
    }
    info.setOriginators(entityId, transform, owner->faction);
    info.placeRelativeTo(originPosition, originOrientation, transform.scale);
    info.persistentData = op.item;
    info.isLoadingAllowed = false;
    info.isGroundParticleSpawnAllowed = false;

    InventoryComponent& inventory = *owner->inventory;
    // Remembered now because the owner row may be stale after the commit below, while the scale
    // and the message still depend on it.
    const bool isPlayer = owner->playerControl != nullptr;
    // The slot must exist before the spawn, since the set-up callback stores the entity id in it.
    // It is kept as an index, because a reference would not outlive a move of the array or the
    // inventory.
    const int32_t slotIndex = inventory.itemSlots.count();
    inventory.itemSlots.emplace();
    kj::Entity* spawned = factory.spawnBuilt(
        transaction, info, [&](kj::Entity& entity) { setUpEquippedEntity(entity, op, entityId, slotIndex); });
    if (spawned) {
        TransformComponent* itemTransform = spawned->getComponent<TransformComponent>();
        const ItemComponent* item = spawned->getComponent<ItemComponent>();
        if (itemTransform && item) {
            // An item without an equip scale keeps the scale of its placement.
            const kj::Maybe<float>& scale = isPlayer ? item->playerEquipScale : item->npcEquipScale;
            if (scale)
                itemTransform->scale = *scale;
        }
    }
    transaction.commit();

    // Looked up again after the commit. Only now does the slot get its record and names.
    owner = equipView().find(entityId);
    if (!owner || slotIndex >= owner->inventory->itemSlots.count())
        return nullptr;
    ItemSlot& slot = owner->inventory->itemSlots[slotIndex];
    slot.item = op.item;
    slot.name = op.slotName;
    slot.attachBoneName = bone;
    if (isPlayer)
        print_message("Equipment: the player's \"%s\" in \"%s\", on \"%s\".\n", op.item->templateName.cStr(),
                      op.slotName.cStr(), bone.cStr());
    // Points into the slot array, so it holds only until slots are added or removed or the owner's
    // row moves.
    return &slot;
}

bool syncEquippedItem(int32_t itemEntityId, PersistentEntityData& data, EntityFactory& factory)
{
    const shared::ItemViewType::Cursor* row = registeredView(shared::itemView).find(itemEntityId);
    if (!row || row->item->isTransientItem)
        return false;
    kj::SharedPtr<PersistentEntityData> fresh = factory.createPersistentEntityData(itemEntityId, false);
    if (!fresh)
        return false;
    // The live entity may have been scaled for wearing. A record with scale 1.0 worn at 0.8 would
    // otherwise come back as 0.8 and be scaled wrongly when it next lies in the world. The
    // assignment goes into the existing object, so everyone sharing the record sees the new state.
    const float scale = data.scale;
    data = *fresh;
    data.scale = scale;
    return true;
}

// The order matters: the look is restored and the state saved while the entity still lives, the
// throw needs the slot index, and only then do entity and slot go. The caller commits.
void unequipSlotAt(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId,
                   TransformComponent* ownerTransform, FactionComponent* ownerFaction, InventoryComponent& inventory,
                   EntityFactory& factory, kj::PhysicsContext& physics, const ReleaseStrength& release, bool thrown)
{
    if (slotIndex < 0 || slotIndex >= inventory.itemSlots.count())
        return;
    const int32_t itemId = inventory.itemSlots[slotIndex].entityId;
    if (const shared::ItemViewType::Cursor* row = registeredView(shared::itemView).find(itemId);
        row && !row->item->equipOwnerAssetOverrideSet.isEmpty()) {
        if (const shared::InstanceViewType::Cursor* owner = registeredView(shared::instanceView).find(ownerId)) {
            owner->instance->currentAssetOverrideSet.reset();
            owner->instance->setUpAssets();
        }
    }
    // The record is kept alive here: throwing may take it out of the items.
    const kj::SharedPtr<PersistentEntityData> record = inventory.itemSlots[slotIndex].item;
    // Only an item whose live state could be written back is thrown. A transient item, or a slot
    // without a live entity, is just removed.
    if (record && syncEquippedItem(itemId, *record, factory) && release.hasValue)
        throwItem(transaction, slotIndex, ownerId, ownerTransform, ownerFaction, inventory, release.strength, thrown,
                  factory, physics);
    if (itemId >= 0)
        factory.removeEntity(transaction, itemId);
    inventory.itemSlots.removeAt(slotIndex);
}

void unequipSlotByName(const char* slotName, int32_t ownerId, TransformComponent* ownerTransform,
                       FactionComponent* ownerFaction, PickUpThrowComponent* pickUpThrow,
                       InventoryComponent& inventory, EntityFactory& factory, kj::PhysicsContext& physics)
{
    for (int32_t i = 0; i < inventory.itemSlots.count(); ++i) {
        if (std::strcmp(inventory.itemSlots[i].name.cStr(), slotName) != 0)
            continue;
        const ReleaseStrength release = resolveReleaseStrength(i, pickUpThrow, inventory, {});
        unequipSlotAt(kj::EntityDatabase::getTransaction(), i, ownerId, ownerTransform, ownerFaction, inventory,
                      factory, physics, release, release.hasValue && release.strength > release.placeDownStrength);
        // Stops after one slot, so a second slot of the same name stays filled.
        return;
    }
}

TakenItem takeEquippedItem(int32_t itemEntityId, int32_t ownerId, TransformComponent* ownerTransform,
                           FactionComponent* ownerFaction, PickUpThrowComponent* pickUpThrow,
                           InventoryComponent& inventory, EntityFactory& factory, kj::PhysicsContext& physics,
                           kj::Maybe<float> requested)
{
    TakenItem taken;
    for (int32_t i = 0; i < inventory.itemSlots.count(); ++i) {
        if (inventory.itemSlots[i].entityId != itemEntityId)
            continue;
        // Record and name are copied before the release, which may remove the slot; the shared
        // pointer keeps the record alive for the caller.
        taken.item = inventory.itemSlots[i].item;
        taken.slotName = inventory.itemSlots[i].name;
        releaseSlotItem(kj::EntityDatabase::getTransaction(), i, ownerId, ownerTransform, ownerFaction, pickUpThrow,
                        inventory, factory, physics, requested);
        break;
    }
    return taken;
}

// Passes over slots of that name that have no live entity and goes on to the next. slotOut is left
// untouched when nothing is found, and both results are good only until the slots or rows change.
const ItemInSlotViewType::Cursor* findSlotItemEntity(const char* slotName, InventoryComponent& inventory, ItemSlot** slotOut)
{
    ItemInSlotViewType& view = itemInSlotView();
    for (ItemSlot& slot : inventory.itemSlots) {
        if (std::strcmp(slot.name.cStr(), slotName) != 0)
            continue;
        if (const ItemInSlotViewType::Cursor* row = view.find(slot.entityId)) {
            if (slotOut)
                *slotOut = &slot;
            return row;
        }
    }
    return nullptr;
}
