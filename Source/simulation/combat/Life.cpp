/*
 * Advances health by one tick and carries the dead from their last hit to their removal. runLife
 * collects the world's state, and updateLife walks the health view: it answers fresh hits and
 * heals, applies the drain, and hands each row with no health left to updateDeath. Death is spread
 * over many ticks, with its progress kept in HealthComponent: isNowDead ends the one-time work of
 * dieFirst, and hasDeathTimerRunOut opens the way to tryRemove. Removals are recorded in the
 * entity transaction, whose edits are searched so that the same entity is not queued twice.
 */
#include "simulation/combat/Life.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/animation/Actions.h"
#include "simulation/combat/DeathStripping.h"
#include "simulation/combat/LootDrops.h"
#include "simulation/combat/Vitals.h"
#include "simulation/items/PickUpThrow.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Those who may take up a dead friend's fight.
struct InterestedViewCursor {
    TransformComponent* transform;
    FactionComponent* faction;
    AIControlComponent* aiControl;
    CharacterMotionComponent* characterMotion;
    // This and the four pointers below may be null; the four above are required by the view.
    // alertFriends hands the optional ones to addToAggroList as they are.
    InteractionComponent* interaction;
    DialogueComponent* dialogue;
    InventoryComponent* inventory;
    LabelComponent* label;
    ActionComponent* action;
    // Not filled by fetch. alertFriends reads its id to leave out the dead entity itself.
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        faction = kj::requiredComponent<FactionComponent>(e);
        aiControl = kj::requiredComponent<AIControlComponent>(e);
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        label = kj::optionalComponent<LabelComponent>(e);
        action = kj::optionalComponent<ActionComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, FactionComponent, AIControlComponent, CharacterMotionComponent,
                                    InteractionComponent, DialogueComponent, InventoryComponent, LabelComponent,
                                    ActionComponent>;
};
using InterestedViewType = tick::RequiringView<InterestedViewCursor, TransformComponent, FactionComponent,
                                               AIControlComponent, CharacterMotionComponent>;

// Leaders: their formation and defence point.
struct LeaderViewCursor {
    // The view requires no component, so either pointer may be null and leaveFormation tests each
    // before use.
    FormationComponent* formation;
    DefensePointComponent* defensePoint;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        formation = kj::optionalComponent<FormationComponent>(e);
        defensePoint = kj::optionalComponent<DefensePointComponent>(e);
    }
    using Fields = kj::CursorFields<FormationComponent, DefensePointComponent>;
};
using LeaderViewType = tick::RequiringView<LeaderViewCursor>;

// One generator, created on the first call and kept for the whole run. Death spawns, loot and the
// ejection of the inventory all draw from it, so an added draw in one changes the results of the
// others.
kj::Random& deathRandom()
{
    static kj::Random random;
    return random;
}

float between(kj::Random& random, float low, float high) { return low + random.nextUnit() * (high - low); }

// A template named "Lamp" is looked up as the flag "Lamp_PickedUp". spawnDeathList uses this to
// leave out things the player already has.
bool isPickedUp(const kj::String& templateName, const kj::Set<kj::String>& flags)
{
    return flags.contains(kj::String::format("%s_PickedUp", templateName.cStr()));
}

// Walks the edits recorded so far, so it sees a removal queued earlier in the same transaction,
// and its cost grows with the number of edits.
bool isRemovalQueued(const kj::EntityTransaction& transaction, int32_t id)
{
    for (const kj::EntityTransaction::Edit& edit : transaction.edits())
        if (edit.code == kj::EntityTransaction::RemoveEntity && edit.entityId == id)
            return true;
    return false;
}

void registerAndQueue(EntityFactory& factory, const SpawnEntityInfo& info)
{
    const SpawnRegistration registration = factory.addSpawnInfo(info);
    // An id of -1 means the registration gave no entity, so there is nothing to queue.
    if (registration.entityId != -1)
        factory.enqueueSpawn(info, registration);
}

// Spawns at a point, from the entity, placed by its orientation and scale.
void spawnAtPoint(const SpawnEntityInfo& spawn, int32_t id, const kj::Vector3<float>& point,
                  const TransformComponent& transform, bool attachToOriginator, EntityFactory& factory)
{
    // Worked on as a copy, because the entry belongs to the component's list and is used again at
    // the next hit or heal.
    SpawnEntityInfo copy(spawn);
    copy.physicalOriginatorId = id;
    copy.logicalOriginatorId = id;
    copy.physicalOriginatorPosition = point;
    copy.logicalOriginatorPosition = point;
    // Only ever switches attachment on; with false, the entry's own setting stands.
    if (attachToOriginator)
        copy.attachToOriginator = true;
    copy.placeRelativeTo(point, transform.orientation, transform.scale);
    registerAndQueue(factory, copy);
}

void spawnMultiAtPoint(const kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>>& list, int32_t id,
                       const kj::Vector3<float>& point, const TransformComponent& transform, EntityFactory& factory)
{
    if (!list)
        return;
    for (const SpawnMultiEntityInfo& spawn : *list) {
        SpawnMultiEntityInfo copy(spawn);
        copy.physicalOriginatorId = id;
        copy.logicalOriginatorId = id;
        copy.physicalOriginatorPosition = point;
        copy.logicalOriginatorPosition = point;
        // Placed once, before the loop, so a spawnCount of 3 registers three entities with the
        // same placement.
        copy.placeRelativeTo(point, transform.orientation, transform.scale);
        // Every registration rolls the chance anew.
        for (int32_t i = 0; i < copy.spawnCount; ++i)
            registerAndQueue(factory, copy);
    }
}

bool isRemovableAttachment(const shared::AttachmentViewCursor& row, const kj::EntityTransaction& transaction,
                           EntityFactory& factory)
{
    // Keeps an attachment from being removed twice: one with a removal in this transaction is
    // refused, and so is one whose spawn info is absent or marks it as already removed.
    const int32_t id = row.entity->m_id;
    if (id == -1 || isRemovalQueued(transaction, id))
        return false;
    const SpawnEntityInfo* info = factory.getSpawnEntityInfo(id);
    return info && !info->isEntityRemovedButRetained && !info->isEntityRemovedButInSpawnQueue;
}

// The attachments of the dead entity that go with it: those marked to go when their parent dies
// (parentDead), or when it has no parent left.
void removeAttachments(kj::EntityTransaction& transaction, int32_t parentId, bool parentDead, EntityFactory& factory)
{
    // The ids are collected first and removed after the walk, so that no removal runs while the
    // attachment view is being iterated.
    std::vector<int32_t> doomed;
    for (const shared::AttachmentViewCursor& row : registeredView(shared::attachmentView)) {
        const AttachmentComponent& attachment = *row.attachment;
        if (attachment.parentEntityId != parentId)
            continue;
        // dieFirst passes true and tryRemove passes false. An attachment marked only with
        // removeIfNoParent therefore outlives the death itself and goes when tryRemove finds the
        // light out.
        if (parentDead ? !attachment.removeIfParentDead : !attachment.removeIfNoParent)
            continue;
        if (isRemovableAttachment(row, transaction, factory))
            doomed.push_back(row.entity->m_id);
    }
    for (int32_t id : doomed)
        factory.removeEntity(transaction, id);
}

void setFlagList(kj::Set<kj::String>& flags, const kj::SharedPtr<kj::Array<kj::String>>& list)
{
    if (list)
        setFlags(flags, *list);
}

// The death spawns of one list, spawned at once.
void spawnDeathList(const shared::HealthViewCursor& row, const kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>>& list,
                    kj::EntityTransaction& transaction, EntityFactory& factory, kj::PhysicsContext& physics,
                    const kj::Set<kj::String>& flags)
{
    if (!list)
        return;
    const HealthComponent& health = *row.health;
    const TransformComponent& transform = *row.transform;
    const int32_t id = row.entity->m_id;
    kj::Random& random = deathRandom();
    for (const SpawnMultiEntityInfo& spawn : *list) {
        SpawnMultiEntityInfo copy(spawn);
        if (isPickedUp(copy.templateName, flags))
            continue;
        // An entry without its own data gets fresh data from its template; if that fails, the
        // entry is skipped and the rest of the list goes on.
        if (!copy.persistentData) {
            copy.persistentData = factory.createPersistentEntityDataFromTemplate(copy.templateName);
            if (!copy.persistentData)
                continue;
        }
        copy.persistentData->itemIsMovableToMasterInventory = true;
        copy.physicalOriginatorId = id;
        copy.physicalOriginatorPosition = transform.position;
        // The dead entity stays the physical origin, but the logical origin and its factions come
        // from the health change when there is one, so what spawns is credited to whoever caused
        // the death. Without a change the entity stands for itself, with an empty faction set if
        // it has none.
        if (const HealthChangeComponent* change = row.healthChange) {
            copy.logicalOriginatorId = change->logicalOriginatorId;
            copy.logicalOriginatorPosition = change->logicalOriginatorPosition;
            copy.logicalOriginatorFactions = change->logicalOriginatorFactions;
        } else {
            copy.logicalOriginatorId = id;
            copy.logicalOriginatorPosition = transform.position;
            copy.logicalOriginatorFactions = row.faction ? row.faction->factionBits : kj::BitSet<320>();
        }
        copy.placeRelativeTo(transform.position,
                             health.isDeathSpawnOrientationZero ? kj::Quaternion() : transform.orientation,
                             transform.scale);
        for (int32_t i = 0; i < copy.spawnCount; ++i) {
            kj::PhysicsBody* body = row.physics ? row.physics->body.get() : nullptr;
            // Inherited velocity comes before the random impulse. An entity without a body can
            // inherit nothing, so it falls through to the impulse if that is enabled.
            if ((copy.useOriginatorLinearAngularVelocity || health.isDeathSpawnUsingOriginatorLinearAngularVelocity) &&
                body) {
                copy.startLinearVelocity = kj::getLinearVelocity(*body);
                copy.startAngularVelocity = kj::getAngularVelocity(*body);
                // A velocity set earlier may still wait in the command queue and not show on the
                // body yet, so the queue overrides what was read. There is no break: the last
                // matching command wins. Only the linear velocity is looked up this way.
                for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
                    if (command.actor == body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
                        copy.startLinearVelocity = command.vector;
            } else if (health.isDeathSpawnImpulseRandomized) {
                kj::Vector3<float> direction;
                // Draws points in a cube until one lies within the unit sphere, which favours no
                // direction. (0.9, 0.9, 0) has a squared length of 1.62 and is drawn again; (0.5,
                // 0.5, 0.5) has 0.75 and is kept. The length stays as drawn, between 0 and 1.
                do {
                    direction = kj::Vector3<float>(between(random, -1.0f, 1.0f), between(random, -1.0f, 1.0f),
                                                   between(random, -1.0f, 1.0f));
                } while (direction.x * direction.x + direction.y * direction.y + direction.z * direction.z > 1.0f);
                copy.startImpulseDir = direction;
                // Gives 3.5 up to 7: a draw of 0.5 makes 1.5 * 3.5 = 5.25.
                copy.startImpulseMagnitude = (1.0f + random.nextUnit()) * 3.5f;
            }
            if (health.isDeathSpawnPositionOrientationRandomized) {
                // The offset is scaled in the entity's own space before it is turned into the
                // world. The scatter is then taken around the centre of mass, and replaces the
                // position and orientation set by placeRelativeTo.
                const kj::Vector3<float> centre =
                    kj::rotate(transform.orientation, transform.centerOfMassOffset * transform.scale);
                const float x = between(random, -0.65f, 0.65f);
                const float y = between(random, -0.65f, 0.65f);
                const float z = between(random, -0.35f, 0.65f);
                copy.position = transform.position + centre + kj::Vector3<float>(x, y, z);
                const float ax = between(random, 0.0f, 360.0f);
                const float ay = between(random, 0.0f, 360.0f);
                const float az = between(random, 0.0f, 360.0f);
                copy.orientation = kj::Quaternion::fromEulerAngles(ax, ay, az);
            }
            kj::Entity* spawned = factory.spawn(transaction, copy);
            if (copy.transferAttachments) {
                // A failed spawn leaves the children with parent -1. With a spawnCount above 1 the
                // first copy takes them all, as later copies find no child that still names the
                // dead entity.
                const int32_t newParent = spawned ? spawned->m_id : -1;
                for (const shared::AttachmentViewCursor& child : registeredView(shared::attachmentView))
                    if (child.attachment->isTransferAllowed && child.attachment->parentEntityId == id)
                        child.attachment->parentEntityId = newParent;
            }
        }
    }
}

// Friends of the dead that saw it die and are free take up the fight against its killer.
void alertFriends(const shared::HealthViewCursor& row, kj::PhysicsContext& physics)
{
    // Without a sight sensor, an AI and a faction there is no one to call on. The helpers are
    // found through the sensor's physics overlaps, not by searching all entities.
    if (!row.sight || !row.aiControl || !row.faction || !row.sight->sensorShape)
        return;
    const int32_t deadId = row.entity->m_id;
    const kj::Vector3<float>& deadPosition = row.transform->position;
    const FactionComponent& dead = *row.faction;
    const AggroListItem* aggressor = nullptr;
    // The first entry of the dead entity's aggro list that it was aggroed at is taken as the
    // killer. With no such entry, or if it names the dead entity itself, nobody is alerted.
    for (const AggroListItem& item : row.aiControl->s.aggroList)
        if (item.isAggroedAt) {
            aggressor = &item;
            break;
        }
    if (!aggressor || aggressor->entityId == deadId)
        return;
    const shared::TransformViewCursor* killer = registeredView(shared::transformView).find(aggressor->entityId);
    if (!killer)
        return;
    InterestedViewType& interested = localView<InterestedViewType>();
    const auto [first, last] = physics.findTriggerOverlaps(row.sight->sensorShape.get());
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const InterestedViewCursor* other = interested.find(kj::getPhysicsId(*overlap->second.otherActor));
        if (!other || other->entity->m_id == deadId)
            continue;
        const FactionComponent& faction = *other->faction;
        AIControlComponent& ai = *other->aiControl;
        // One who is already aggroed is left alone, so a fight under way is not redirected by a
        // friend's death.
        if (faction.factionBits.none() || other->characterMotion->aggroed)
            continue;
        // The friend must be near both the dead and the killer. With an aggroDistance of 10, one
        // standing 8 from the dead but 12 from the killer stays out; exactly 10 passes this test
        // but not the one against the killer.
        if ((other->transform->position - deadPosition).length() > ai.aggroDistance)
            continue;
        if ((dead.factionBits & faction.friendFactionBits).none())
            continue;
        if (!((killer->transform->position - other->transform->position).length() < ai.aggroDistance))
            continue;
        // Friendship with the killer keeps one out of the fight, unless the dead belonged to a
        // faction it regards as its master.
        const bool killerIsFriend = (aggressor->factions & faction.friendFactionBits).any();
        const bool deadIsMaster = (dead.factionBits & faction.masterFactionBits).any();
        if (killerIsFriend && !deadIsMaster)
            continue;
        // Set although this friend took no hit itself: it now counts as attacked, and the killer
        // goes on its aggro list with the factions the dead had noted.
        ai.s.wasAttacked = true;
        addToAggroList(ai, other->label, other->action, other->interaction, other->inventory, other->dialogue,
                       aggressor->entityId, aggressor->factions, true);
    }
}

// Equipment: what may not fall is destroyed with its owner, the rest is thrown out.
void releaseEquipment(const shared::HealthViewCursor& row, kj::EntityTransaction& transaction,
                      EntityFactory& factory, kj::PhysicsContext& physics)
{
    InventoryComponent& inventory = *row.inventory;
    shared::ItemViewType& items = registeredView(shared::itemView);
    const int32_t id = row.entity->m_id;
    // The loop has no step of its own. A released slot leaves the array and the next one moves
    // into its index, so stepping on here as well would skip every second item; slot grows only
    // where the slot stays.
    for (int32_t slot = 0; slot < int32_t(inventory.itemSlots.size());) {
        ItemSlot& itemSlot = inventory.itemSlots[slot];
        const int32_t at = inventory.items.indexOf(itemSlot.item);
        if (at >= 0)
            inventory.items.takeAt(at);
        const shared::ItemViewCursor* worn = items.find(itemSlot.entityId);
        // An item that may not fall keeps its slot and loses its active components here. Both
        // strip flags go in one call, whereas updateDeath applies them to the owner in separate
        // steps.
        if (worn && !worn->item->isDroppableAtDeath) {
            removeActiveComponentsFromEntity(transaction, itemSlot.entityId, kStripDeathTimer | kStripLiving, physics,
                                             nullptr);
            ++slot;
            continue;
        }
        const int32_t before = int32_t(inventory.itemSlots.size());
        if (PersistentEntityData* data = itemSlot.item.get()) {
            data->physicsIsDynamicOnTouch = false;
            data->physicsIsDynamicOnPickUpCarry = false;
        }
        // Operations that still name the item are dropped before the release, because itemSlot
        // refers into itemSlots and may no longer be valid once the slot is taken out. Walking
        // from the end keeps removeAt from skipping an entry.
        for (kj::Array<EquipOp>* ops : {&inventory.baselineOps, &inventory.pendingOps})
            for (int32_t op = int32_t(ops->size()) - 1; op >= 0; --op)
                if ((*ops)[op].item == itemSlot.item)
                    ops->removeAt(op);
        for (int32_t q = int32_t(inventory.quickEquipSlotItems.size()) - 1; q >= 0; --q)
            if (inventory.quickEquipSlotItems[q] == itemSlot.item)
                inventory.quickEquipSlotItems.removeAt(q);
        releaseSlotItem(transaction, slot, id, row.transform, row.faction, row.pickUpThrow, inventory, factory, physics,
                        kj::Maybe<float>(0.0f));
        // A slot that stays (nothing could be released) is passed over.
        if (int32_t(inventory.itemSlots.size()) >= before)
            ++slot;
    }
    // Kept now because tryRemove can drop the InstanceComponent, and the box with it, while the
    // inventory is still being ejected.
    if (row.instance)
        inventory.deathEjectAABB = row.instance->aabb;
}

// A dead item that falls from its owner leaves the owner's slot and baseline.
void leaveOwner(const shared::HealthViewCursor& row, EntityFactory& factory)
{
    if (!row.item || !row.item->isDroppableAtDeath)
        return;
    const shared::EquipperViewCursor* owner = registeredView(shared::equipperView).find(row.item->parentId);
    if (!owner || !owner->inventory)
        return;
    InventoryComponent& inventory = *owner->inventory;
    const int32_t id = row.entity->m_id;
    for (int32_t slot = 0; slot < int32_t(inventory.itemSlots.size()); ++slot)
        if (inventory.itemSlots[slot].entityId == id) {
            inventory.itemSlots.takeAt(slot);
            break;
        }
    // Baseline operations name an item by its persistent data, not its entity id, so the spawn
    // info is needed to match them. The slot is already gone by then, even when no info is found.
    const SpawnEntityInfo* info = factory.getSpawnEntityInfo(id);
    if (!info || !info->persistentData)
        return;
    for (int32_t op = int32_t(inventory.baselineOps.size()) - 1; op >= 0; --op)
        if (inventory.baselineOps[op].item == info->persistentData)
            inventory.baselineOps.removeAt(op);
}

void leaveFormation(const shared::HealthViewCursor& row)
{
    if (!row.aiControl || row.aiControl->s.masterEntity == -1)
        return;
    const LeaderViewCursor* master = localView<LeaderViewType>().find(row.aiControl->s.masterEntity);
    if (!master)
        return;
    const int32_t id = row.entity->m_id;
    // Only the first slot assigned to the dead entity is taken out, which shortens the leader's
    // slot array by one.
    if (FormationComponent* formation = master->formation)
        for (int32_t slot = 0; slot < int32_t(formation->slots.size()); ++slot)
            if (formation->slots[slot].assignedEntity == id) {
                formation->slots.takeAt(slot);
                break;
            }
    // The place of death is noted with the master, so a minion that a mage may bring back leaves
    // one respawn point per death.
    if (row.aiControl->isRespawnableByMage && master->defensePoint)
        master->defensePoint->respawnPoints.append(row.transform->position);
}

// The body no longer blocks characters: it meets the environment and objects only.
constexpr uint32_t kDeadBodyMask = 0x40018u;

void layDown(const shared::HealthViewCursor& row, kj::PhysicsContext& physics)
{
    if (!row.characterMotion || !row.physics || !registeredView(shared::physicsView).find(row.entity->m_id))
        return;
    PhysicsComponent& body = *row.physics;
    // The mask is stored in the component and also written to each named shape. The shapes keep
    // their first and last filter words; only the mask and the entity id are written anew.
    body.filterMask = kDeadBodyMask;
    for (const auto& entry : body.namedShapes)
        if (kj::PhysicsShape* shape = entry.value.get())
            physics.setShapeFilterData(shape, shape->simulationFilterData.word0, kDeadBodyMask,
                                       uint32_t(row.entity->m_id), shape->simulationFilterData.word3);
}

void dieFirst(const shared::HealthViewCursor& row, kj::EntityTransaction& transaction, EntityFactory& factory,
              kj::PhysicsContext& physics, GameAudio* audio, kj::Set<kj::String>& flags)
{
    HealthComponent& health = *row.health;
    const int32_t id = row.entity->m_id;
    // A silent death skips the death action and the three spawn lists. Flags, loot, equipment and
    // the steps after them still take place.
    if (!health.isDeathSilent) {
        if (row.action)
            if (ActionDesc* death = findActionDesc("Death", *row.action))
                activateAction(*death, row.inventory);
        spawnDeathList(row, health.primaryDeathSpawns, transaction, factory, physics, flags);
        spawnDeathList(row, health.secondaryDeathSpawns, transaction, factory, physics, flags);
        spawnDeathList(row, health.tertiaryDeathSpawns, transaction, factory, physics, flags);
    }
    setFlagList(flags, health.deathSetFlags);
    // Loot is dropped here only for an entity without a lootDrop component, and only while it has
    // an instance, which dropLoot is given.
    if (!row.lootDrop && health.isLootDropEnabled && row.instance)
        dropLoot(false, id, *row.transform, *row.instance, row.characterMotion, row.faction, factory, physics,
                 deathRandom());
    if (row.name) {
        // The other members of the named group go at once. The dead entity is left out because
        // tryRemove takes it later, after its timer.
        const kj::Array<uint32_t> group = factory.findNamedGroup(row.name->uniqueIdentifier);
        for (uint32_t member : group)
            if (int32_t(member) != id)
                factory.removeEntity(transaction, int32_t(member));
    }
    if (row.cycle)
        row.cycle->isEnabled = false;
    if (row.inventory)
        releaseEquipment(row, transaction, factory, physics);
    leaveOwner(row, factory);
    EntityFactory::runEntityRemovalSideEffects(transaction, id, audio);
    leaveFormation(row);
    // Must follow the death spawns: a spawn with transferAttachments has by now given the children
    // a new parent, and those are no longer found under this id.
    removeAttachments(transaction, id, true, factory);
    layDown(row, physics);
}

// The body may go: its light is out, its inventory is out, its damage display has settled and
// its label is gone. False, and nothing else, when the removal was already queued.
bool tryRemove(const shared::HealthViewCursor& row, kj::EntityTransaction& transaction, EntityFactory& factory)
{
    HealthComponent& health = *row.health;
    const int32_t id = row.entity->m_id;
    // An entity without a light counts as dark. updateDeath sets the target intensity to zero, and
    // this waits until the current intensity has come down too.
    const bool isLightOut = !row.pointLight || !(row.pointLight->currentIntensity > 0.0f);
    // Does not wait for the other conditions: light, particles and attachments go as soon as it is
    // dark, even if the inventory or label holds the body back for more ticks.
    if (isLightOut) {
        if (row.pointLight)
            transaction.removeComponent(row.entity, PointLightComponent::s_typeId);
        if (row.particle)
            transaction.removeComponent(row.entity, ParticleComponent::s_typeId);
        removeAttachments(transaction, id, false, factory);
    }
    const bool isInventoryDone = !row.inventory || row.inventory->isEverythingDeathEjected;
    const bool isDisplaySettled =
        health.healthDamageTakenVisualization == health.healthDamageTaken && health.lastHealthChanges.isEmpty();
    const bool isLabelGone = !row.label || !(row.label->visibility > 0.0f);
    if (isLightOut && isInventoryDone && isDisplaySettled && isLabelGone) {
        // Returning true ends updateDeath for this row, and leaving before the growth step keeps a
        // second regrowth from being queued.
        if (isRemovalQueued(transaction, id)) {
            print_message("Entity is removed twice in updateLife() (!!!)\n");
            return true;
        }
        // A plant queues a successor from its own template, at the same place and with a
        // normalized orientation. The start range (0, 0) makes it begin at growth state 0 instead
        // of the state its predecessor had reached.
        if (row.growth) {
            SpawnEntityInfo regrowth;
            regrowth.templateName = row.entity->m_name;
            regrowth.position = row.transform->position;
            regrowth.orientation = row.transform->orientation.normalized();
            regrowth.persistentData = factory.createPersistentEntityDataFromTemplate(regrowth.templateName);
            if (regrowth.persistentData)
                regrowth.persistentData->growthStartStateRange = kj::Vector2<float>(0.0f, 0.0f);
            registerAndQueue(factory, regrowth);
        }
        factory.removeEntity(transaction, id);
        return true;
    }
    // Not drawn any more while the rest finishes.
    if (row.instance)
        transaction.removeComponent(row.entity, InstanceComponent::s_typeId);
    return false;
}

void hitsAndHeals(const shared::HealthViewCursor& row, EntityFactory& factory, kj::Set<kj::String>& flags)
{
    HealthComponent& health = *row.health;
    const TransformComponent& transform = *row.transform;
    const int32_t id = row.entity->m_id;
    if (health.isDamaged || health.isArmorDamaged) {
        // When armor and health were both damaged since the last tick, the armor list replaces the
        // primary one. The secondary and tertiary lists spawn in either case.
        if (health.isArmorDamaged) {
            if (health.takeArmorDamageSpawns)
                for (const SpawnEntityInfo& spawn : *health.takeArmorDamageSpawns)
                    spawnAtPoint(spawn, id, health.lastDamagePosition, transform, false, factory);
        } else {
            spawnMultiAtPoint(health.primaryTakeDamageSpawns, id, health.lastDamagePosition, transform, factory);
        }
        spawnMultiAtPoint(health.secondaryTakeDamageSpawns, id, health.lastDamagePosition, transform, factory);
        spawnMultiAtPoint(health.tertiaryTakeDamageSpawns, id, health.lastDamagePosition, transform, factory);
        setFlagList(flags, health.takeDamageSetFlags);
        if (row.label)
            row.label->areValueBarsHidden = false;
        // Cleared once answered, so a hit spawns its effects once. Several hits between two ticks
        // share one set, at the last damage position.
        health.isDamaged = false;
        health.isArmorDamaged = false;
    }
    if (health.isHealed) {
        if (health.healSpawns)
            for (const SpawnEntityInfo& spawn : *health.healSpawns)
                spawnAtPoint(spawn, id, health.lastHealPosition, transform, true, factory);
        if (row.label)
            row.label->areValueBarsHidden = false;
        health.isHealed = false;
    }
}

} // namespace

// Called on each tick in which the entity has no health left, so each step is either guarded by a
// flag or meant to repeat. Removal is tried before the stripping, and a successful one returns at
// once, as nothing more needs to be done to a body that is going.
void updateDeath(const shared::HealthViewCursor& row, kj::EntityTransaction& transaction, float dt,
                 EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio,
                 const kj::Array<kj::String>& coinTemplates, kj::Set<kj::String>& flags)
{
    HealthComponent& health = *row.health;
    const int32_t id = row.entity->m_id;
    TransientEntityState state{row.physics != nullptr, row.inventory != nullptr};

    alertFriends(row, physics);
    if (!health.isNowDead)
        dieFirst(row, transaction, factory, physics, audio, flags);

    bool hasTimerRunOutNow = false;
    // With a timer of 0.05 and ticks of 0.02, it runs out on the third tick, at -0.01. A timer
    // that starts at 0 runs out on the first tick. One that lands exactly on 0 enters this block
    // again, where hasDeathTimerRunOut stops a second set of delayed spawns.
    if (health.deathTimer >= 0.0f) {
        health.deathTimer -= dt;
        if (health.deathTimer <= 0.0f && !health.hasDeathTimerRunOut) {
            hasTimerRunOutNow = true;
            health.hasDeathTimerRunOut = true;
            spawnDeathList(row, health.delayedDeathSpawns, transaction, factory, physics, flags);
            health.delayedDeathSpawns = nullptr;
            setFlagList(flags, health.delayedDeathSetFlags);
            health.delayedDeathSetFlags = nullptr;
        }
    }

    // Only a timer that ran out lets the body go; one below zero keeps it.
    if (health.hasDeathTimerRunOut && health.removeEntityAfterDeath && tryRemove(row, transaction, factory))
        return;

    if (hasTimerRunOutNow)
        removeActiveComponentsFromEntity(transaction, id, kStripDeathTimer, physics, &state);
    // An entity loaded as dead has already been through dieFirst and skips it, but its living
    // components still have to be stripped once. Clearing isLoadedDead keeps that from repeating.
    if (!health.isNowDead || health.isLoadedDead) {
        health.isNowDead = true;
        health.isLoadedDead = false;
        removeActiveComponentsFromEntity(transaction, id, kStripLiving, physics, &state);
    }
    if (row.pointLight)
        row.pointLight->intensity = 0.0f;
    // Repeated each tick, since the inventory comes out over time; tryRemove holds the body until
    // isEverythingDeathEjected is set.
    if (row.inventory) {
        const DeathEjection dead{id, row.transform, row.faction, row.inventory, row.player != nullptr};
        updateDeathEjection(dead, transaction, dt, factory, physics, coinTemplates, flags, deathRandom());
    }
}

void updateLife(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, kj::PhysicsContext& physics,
                GameAudio* audio, const kj::Array<kj::String>& coinTemplates, kj::Set<kj::String>& flags,
                const LifeWorld& world)
{
    for (const shared::HealthViewCursor& row : registeredView(shared::healthView)) {
        HealthComponent& health = *row.health;
        // Comes before the health test, so the blow that kills still shows its damage effects.
        hitsAndHeals(row, factory, flags);
        // The drain is drawn once from its range; clearing the flag keeps that value for the ticks
        // that follow.
        if (health.isHealthDrainRangeEnabled) {
            kj::Random fresh;
            health.healthDrain = between(fresh, health.healthDrainRange.x, health.healthDrainRange.y);
            health.isHealthDrainRangeEnabled = false;
        }
        // Damage counts up towards health and is capped there. With health 100, damage 99.9, a
        // drain of 5 and a tick of 0.05, the sum of 100.15 becomes 100, and the entity dies in
        // this same tick.
        health.healthDamageTaken = std::min(health.healthDamageTaken + dt * health.healthDrain, health.health);
        if (health.health - health.healthDamageTaken > 0.0f)
            continue;
        // In this one world the player does not die: the damage is set back to zero and the row
        // never reaches updateDeath.
        if (row.playerControl && world.worldName && world.worldName->contains(kCoboldEndingWorld) && world.hasHud) {
            // Burnt paws: back to the entrance, with the text, once the caption is gone.
            health.healthDamageTaken = 0.0f;
            health.healthDamageTakenVisualization = 0.0f;
            // No teleport while a caption shows. The damage is already back at zero, so the
            // teleport comes from a later tick in which health has run out again.
            if (world.hasActiveCaption)
                continue;
            row.playerControl->teleportToEntrance = kj::String(kCoboldEndingEntrance);
            row.playerControl->isCameraOrientedToPlayerOnTeleport = true;
            if (world.startText)
                world.startText(kj::String(kCoboldEndingText));
            continue;
        }
        updateDeath(row, transaction, dt, factory, physics, audio, coinTemplates, flags);
    }
}

void runLife(WorldBubble::Impl& world, kj::EntityTransaction& transaction, float dt)
{
    // These three are used by reference below, so the whole step is skipped without them. Audio
    // may be null and is passed on as a pointer.
    if (!world.entityFactory || !world.physics || !world.questStorage)
        return;
    LifeWorld life;
    // Points at a string owned by the world, so life must not outlive this call. The loaded map's
    // name comes first, the bubble's own is the fallback.
    life.worldName = world.worldMap ? &world.worldMap->worldId.filename : &world.worldId.filename;
    life.hasHud = !shared::hudView.isEmpty();
    life.hasActiveCaption = world.hooks.screenFade && world.hooks.screenFade().hasActiveCaption;
    life.startText = world.hooks.startText;
    updateLife(transaction, dt, *world.entityFactory, *world.physics, world.audio, world.coinTemplates,
               world.questStorage->questFlags, life);
}

void installLifeRules(TickRules& rules)
{
    // Replaces whatever the Life slot held, and does nothing in a tick without a transaction.
    rules[TickRule::Life] = [](TickContext& tick) {
        if (tick.transaction)
            runLife(tick.world, *tick.transaction, tick.dt);
    };
    // The rule already in this slot is moved out and wrapped, so updateHealth runs first and the
    // earlier rule after it. A rule meant to be kept must be installed before this call; one
    // assigned to the slot later replaces the wrapper. An empty slot is allowed.
    TickRules::Rule healthSlot = std::move(rules[TickRule::HealthAndControl]);
    rules[TickRule::HealthAndControl] = [healthSlot](TickContext& tick) {
        GameSystems::updateHealth(tick.dt);
        if (healthSlot)
            healthSlot(tick);
    };
}
