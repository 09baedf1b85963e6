/*
 * Picks, throws and sets down the things that leave an entity. dropLoot draws a count, picks
 * entries with pickLootEntry and throws them through ejectEntity, which wraps a template name in a
 * spawn description for ejectSpawn; that one queues the spawn with the factory.
 * spawnItemFromInventory instead spawns within the caller's transaction. dropInventoryItem builds
 * no description: it releases a worn slot, then clears the item's traces from the bearer's
 * inventory. The random draws of these functions come from the caller's generator, so adding,
 * removing or reordering one changes the results that follow.
 */
#include "simulation/combat/LootDrops.h"

#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/items/PickUpThrow.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853071795864769f;

// Equal ends still use up one draw and give that value back, as the loot's vertical range does.
float uniform(kj::Random& random, float low, float high) { return low + random.nextUnit() * (high - low); }

const kj::Vector2<float> kLootHorizontal{-3.0f, 3.0f};
// With both ends at 10 only the sideways parts vary, so a loot impulse has a magnitude between 10
// and sqrt(118), about 10.86.
const kj::Vector2<float> kLootVertical{10.0f, 10.0f};
constexpr float kLootSpread = 0.75f;

} // namespace

// Walks the running sum of the weights: u = 0.6 misses 0 to 0.3 and 0.3 to 0.55, then lands in
// 0.55 to 0.95 and gives entry 2.
int32_t pickLootEntry(float u) noexcept
{
    float before = 0.0f;
    for (int32_t j = 0; j < 4; ++j) {
        const float after = before + kLootTable[j].weight;
        // Both ends count, so a draw exactly on a shared border goes to the earlier entry.
        if (before <= u && u <= after)
            return j;
        before = after;
    }
    // Reached when u lies above the last sum, which rounding can leave slightly below 1.
    return 3;
}

void dropLoot(bool isCriticalHit, int32_t entityId, const TransformComponent& transform,
              const InstanceComponent& instance, const CharacterMotionComponent* motion,
              const FactionComponent* faction, EntityFactory& factory, kj::PhysicsContext& physics,
              kj::Random& random)
{
    auto throwEntry = [&](int32_t entry) {
        ejectEntity(kLootHorizontal, kLootVertical, kLootSpread, entityId, kLootTable[entry].templateName, transform,
                    faction, {}, factory, random, instance.aabb, physics);
    };
    if (!motion) {
        // isCriticalHit plays no part for an object: it takes the same one in twenty chance on
        // each call.
        if (random.nextUnit() < 0.05f)
            throwEntry(int32_t(random.nextU32() & 3u));
        return;
    }
    if (!motion->isGiantCharacter && isCriticalHit)
        return;
    // This draw is made for fodder and giants as well, though their own draw replaces its result;
    // moving it into an else branch would shift the generator for what follows.
    int32_t count = int32_t(random.nextU32() % 3u) + 1;
    if (motion->isFodderCharacter)
        count = int32_t(random.nextU32() & 1u);
    else if (motion->isGiantCharacter)
        count = int32_t(random.nextU32() % 9u) + 2;
    // Adding 0.5 before the floor rounds to the nearest: 1 becomes 1.8 and stays 1, 2 becomes 3.1
    // and gives 3, 3 gives 4, a giant's 10 gives 13, and 0 stays 0.
    if (!isCriticalHit)
        count = int32_t(std::floor(float(count) * 1.3f + 0.5f));
    for (int32_t i = 0; i < count; ++i)
        throwEntry(pickLootEntry(random.nextUnit()));
}

int32_t ejectSpawn(const kj::Vector2<float>& horizontalRange, const kj::Vector2<float>& verticalRange, float spread,
                   const int32_t& originatorId, SpawnEntityInfo info, const TransformComponent& source,
                   const FactionComponent* faction, const kj::SharedPtr<PersistentEntityData>& persistentData,
                   EntityFactory& factory, kj::Random& random, const AABB& bounds, kj::PhysicsContext& physics)
{
    info.makeDynamic = true;
    // Replaces whatever record info came with, even by null. The flag below is set on the shared
    // record itself, so its other holders see it too.
    info.persistentData = persistentData;
    if (persistentData)
        persistentData->itemIsMovableToMasterInventory = true;

    kj::Vector3<float> impulse;
    impulse.x = uniform(random, horizontalRange.x, horizontalRange.y);
    impulse.y = uniform(random, horizontalRange.x, horizontalRange.y);
    impulse.z = uniform(random, verticalRange.x, verticalRange.y);
    const float magnitude = std::sqrt(impulse.x * impulse.x + impulse.y * impulse.y + impulse.z * impulse.z);
    info.startImpulseMagnitude = magnitude;
    // A near-zero impulse is passed on unscaled, which avoids a division by zero.
    info.startImpulseDir = magnitude * magnitude > 1e-5f ? impulse * (1.0f / magnitude) : impulse;
    info.startImpulseTorqueCoordinateSpace = CoordinateSpace::World;

    const kj::Vector3<float>& h = bounds.halfExtents;
    // Sideways the point may lie on either side of the centre, but upwards only above it: a spread
    // of 0.75 gives up to 0.75 of the half extent in x and y, and 0 to 1.125 of it in z.
    info.positionOffset = bounds.center + kj::Vector3<float>(uniform(random, -spread * h.x, spread * h.x),
                                                             uniform(random, -spread * h.y, spread * h.y),
                                                             uniform(random, 0.0f, 1.5f * spread * h.z));

    kj::Quaternion frame = source.orientation;
    // The template is asked because the entity does not exist yet.
    if (factory.getTemplateComponent<CharacterMotionComponent>(info.templateName.cStr())) {
        kj::Vector3<float> flat(info.startImpulseDir.x, info.startImpulseDir.y, 0.0f);
        const float squared = flat.x * flat.x + flat.y * flat.y;
        // Only the horizontal part of the flight counts, so the character stays upright; a throw
        // straight up has no heading and falls back to the x axis.
        flat = squared > 1e-5f ? flat * (1.0f / std::sqrt(squared)) : kj::Vector3<float>(1.0f, 0.0f, 0.0f);
        frame = kj::Quaternion::lookRotation(flat);
    } else {
        const float yaw = uniform(random, 0.0f, kTwoPi);
        float pitch = 0.0f;
        float roll = 0.0f;
        // Loot keeps pitch and roll at zero and so only turns about the vertical; other objects
        // tumble into any attitude.
        if (!factory.getTemplateComponent<LootDropComponent>(info.templateName.cStr())) {
            pitch = uniform(random, 0.0f, kTwoPi);
            roll = uniform(random, 0.0f, kTwoPi);
        }
        info.orientationOffset = kj::Quaternion::fromEulerAngles(roll, pitch, yaw);
    }
    info.placeRelativeTo(source.position, frame, source.scale);
    info.setOriginators(originatorId, source, faction);

    // The id is known here, before the queued spawn is carried out, which lets the collision
    // exception below be filed at once.
    const SpawnRegistration registration = factory.addSpawnInfo(info);
    if (registration.entityId < 0)
        return -1;
    factory.enqueueSpawn(info, registration);
    // A refused spawn files nothing: -1 is the static world's id, which the originator would then
    // pass through.
    physics.ignoreCollisionsBetween(originatorId, registration.entityId, kEjectIgnoreSteps);
    return registration.entityId;
}

int32_t ejectEntity(const kj::Vector2<float>& horizontalRange, const kj::Vector2<float>& verticalRange, float spread,
                    const int32_t& originatorId, const char* templateName, const TransformComponent& source,
                    const FactionComponent* faction, const kj::SharedPtr<PersistentEntityData>& persistentData,
                    EntityFactory& factory, kj::Random& random, const AABB& bounds, kj::PhysicsContext& physics)
{
    SpawnEntityInfo info;
    info.templateName = templateName;
    return ejectSpawn(horizontalRange, verticalRange, spread, originatorId, info, source, faction, persistentData,
                      factory, random, bounds, physics);
}

bool spawnItemFromInventory(kj::EntityTransaction& transaction, EntityFactory* factory,
                            const kj::SharedPtr<PersistentEntityData>& item, const TransformComponent& owner,
                            float distance, kj::Random& random)
{
    if (!factory || !item || item->templateName.isEmpty())
        return false;
    SpawnEntityInfo info;
    info.templateName = item->templateName;
    info.persistentData = item;
    info.makeDynamic = true;
    // A direction of a quarter turn with a distance of 2 puts the item at the owner's position
    // plus (0, 2, 0). The item's own yaw is a separate draw.
    const float direction = uniform(random, 0.0f, kTwoPi);
    info.position = owner.position +
                    kj::Vector3<float>(std::cos(direction) * distance, std::sin(direction) * distance, 0.0f);
    info.orientation = kj::Quaternion::fromEulerAngles(0.0f, 0.0f, uniform(random, 0.0f, kTwoPi));
    return factory->spawn(transaction, info) != nullptr;
}

void dropInventoryItem(kj::EntityTransaction& transaction, const int32_t& itemEntityId, EntityFactory& factory,
                       kj::PhysicsContext& physics)
{
    const shared::ItemViewCursor* item = registeredView(shared::itemView).find(itemEntityId);
    if (!item || item->item->parentId == -1)
        return;
    const int32_t bearerId = item->item->parentId;
    const shared::EquipperViewCursor* bearer = registeredView(shared::equipperView).find(bearerId);
    if (!bearer)
        return;
    InventoryComponent& inventory = *bearer->inventory;
    int32_t slotIndex = -1;
    for (int32_t i = 0; i < inventory.itemSlots.count() && slotIndex < 0; ++i)
        if (inventory.itemSlots[i].entityId == itemEntityId)
            slotIndex = i;
    if (slotIndex < 0)
        return;
    // Record and slot name are copied before the release, so the cleanup below does not depend on
    // what the release leaves in the slot.
    const kj::SharedPtr<PersistentEntityData> record = inventory.itemSlots[slotIndex].item;
    const kj::String slotName = inventory.itemSlots[slotIndex].name;
    // A negative strength tosses the item out at random.
    releaseSlotItem(transaction, slotIndex, bearerId, bearer->transform, bearer->faction, bearer->pickUpThrow,
                    inventory, factory, physics, kj::Maybe<float>(-1.0f));
    // The index stays put after a removal, because the next operation has moved into its place.
    for (int32_t i = 0; i < inventory.baselineOps.count();) {
        if (inventory.baselineOps[i].slotName == slotName)
            inventory.baselineOps.removeAt(i);
        else
            ++i;
    }
    // Each operation stores its own position in the array, so the removals above call for
    // renumbering: with the middle one of 0, 1, 2 gone, the last changes from 2 to 1.
    for (int32_t i = 0; i < inventory.baselineOps.count(); ++i)
        inventory.baselineOps[i].baselineOpIndex = i;
    // Compares the record's identity, not its template, so a second item of the same kind stays in
    // the inventory.
    if (record)
        for (int32_t i = 0; i < inventory.items.count(); ++i)
            if (inventory.items[i].get() == record.get()) {
                inventory.items.removeAt(i);
                break;
            }
}
