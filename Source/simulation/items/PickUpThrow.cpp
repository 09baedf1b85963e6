/*
 * Runs the pick-up and throw button. A press with empty hands opens, stores or lifts the focused
 * target; a later press with something in a slot charges a throw that goes off on release.
 * updatePickUpThrow drives this from the button and charge state in PickUpThrowComponent,
 * pickUpOrOpen does the first part, and releaseSlotItem turns a strength into an unequip.
 * throwItem respawns a held item from its saved state as a free dynamic entity. Commits may move
 * components and view rows, so pointers taken before a pick-up or a release must be fetched again
 * after it.
 */
#include "simulation/items/PickUpThrow.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/animation/Actions.h"
#include "simulation/items/InventoryCollection.h"
#include "simulation/items/ItemSlots.h"

#include <algorithm>
#include <cmath>

namespace {

// How long a released item passes through its thrower and the thrower's slot items. It spawns
// where it was held, so without this it could collide with them at once.
constexpr int32_t kThrowerIgnoreSteps = 30;

kj::Random& throwRandom()
{
    // Built on first use and kept between calls, so successive throws go on along one random
    // sequence instead of repeating the first values.
    static kj::Random random;
    return random;
}

void startAction(const char* name, ActionComponent* action, InventoryComponent* inventory)
{
    if (action)
        startActionByName(name, *action, inventory);
}

void playSound(GameAudio* audio, const char* name, kj::Vector2<float> volume, kj::Vector2<float> pitch, float delay)
{
    // Audio may be null, and then nothing plays. The single name is passed by address as an array
    // of one, so the "random" choice always falls on it.
    if (audio)
        audio->playRandomSound(&name, 1, volume, pitch, delay);
}

bool isDreaming()
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    // With no HUD row there is no dream state to read, and the answer is false.
    return !huds.isEmpty() && huds[0].hud->isDreamWorld;
}

void setInteractionFlags(QuestStorage& quests, const InteractionComponent& interaction)
{
    setFlags(quests.questFlags, interaction.setFlagsOnPlayerInteraction);
}

// Adds the count of a picked-up stack (arrows) to the first carried item that an icon-grid entry
// groups with it; false when none does.
bool stackOntoCarried(const PersistentEntityData& picked, const kj::Array<GuiIconGridEntry>& entries,
                      InventoryComponent& inventory)
{
    for (const GuiIconGridEntry& entry : entries) {
        bool groupsPicked = false;
        for (const kj::String& pattern : entry.templateNames)
            groupsPicked = groupsPicked || matchesNamePattern(pattern, picked.templateName);
        // An entry that groups the picked item but finds no carried partner does not end the
        // search; later entries are still tried.
        if (!groupsPicked)
            continue;
        for (kj::SharedPtr<PersistentEntityData>& carried : inventory.items) {
            if (!carried)
                continue;
            for (const kj::String& pattern : entry.templateNames) {
                if (matchesNamePattern(pattern, carried->templateName)) {
                    // Only the count is merged: 12 carried and 5 picked give 17, and the picked
                    // record itself is not stored by the caller.
                    carried->itemBulletCount += picked.itemBulletCount;
                    return true;
                }
            }
        }
    }
    return false;
}

void spawnCollectEffects(EntityFactory& factory, const InventoryComponent& inventory, int32_t pickerId,
                         const TransformComponent& target, const FactionComponent* faction)
{
    if (!inventory.collectSpawns)
        return;
    for (const SpawnEntityInfo& spawn : *inventory.collectSpawns) {
        // Works on a copy because the next two calls write the picker and the place into it, while
        // the inventory's own list must stay as it is for later pick-ups.
        SpawnEntityInfo copy(spawn);
        copy.setOriginators(pickerId, target, faction);
        copy.placeRelativeTo(target.position, target.orientation, target.scale);
        const SpawnRegistration registration = factory.addSpawnInfo(copy);
        // An id of -1 means the registration gave no entity, so there is nothing to queue.
        if (registration.entityId != -1)
            factory.enqueueSpawn(copy, registration);
    }
}

bool isFinite(const kj::Vector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The owner's velocity this frame: its body's, or the last velocity queued for the body.
kj::Vector3<float> ownerVelocity(const shared::TransformViewType::Cursor* owner, const kj::PhysicsContext& physics)
{
    const kj::PhysicsBody* body = owner && owner->physics ? owner->physics->body.get() : nullptr;
    if (!body)
        return {};
    kj::Vector3<float> velocity = kj::getLinearVelocity(*body);
    // The loop runs through the whole queue so that the latest matching command wins: with 2 and
    // then 6 queued for the body, 6 is the velocity used.
    for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
        if (command.actor == body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
            velocity = command.vector;
    // A NaN or infinite velocity counts as standing still, since it would otherwise spread into
    // the impulse of the thrown item.
    return isFinite(velocity) ? velocity : kj::Vector3<float>{};
}

kj::Vector3<float> randomSpin(kj::Random& random)
{
    // Picks 0 to 6; the modulo folds a 7, possible if nextUnit gives exactly 1, back to 0. 0, 1
    // and 2 spin about x, y or z alone, 3 about x and y, 4 about x and z, 5 about y and z, and 6
    // leaves the spin at zero. Each chosen axis gets 5 or -5 on its own draw.
    const int32_t axes = int32_t(random.nextUnit() * 7.0f) % 7;
    auto speed = [&] { return random.nextUnit() < 0.5f ? 5.0f : -5.0f; };
    kj::Vector3<float> spin;
    if (axes == 0 || axes == 3 || axes == 4)
        spin.x = speed();
    if (axes == 1 || axes == 3 || axes == 5)
        spin.y = speed();
    if (axes == 2 || axes == 4 || axes == 5)
        spin.z = speed();
    return spin;
}

// Keeps the list free of duplicates, so an owner who throws the same item many times is listed
// once.
void addUnique(kj::Array<int32_t>& ids, int32_t id)
{
    for (int32_t present : ids)
        if (present == id)
            return;
    ids.append(id);
}

// Compares record addresses, not templates, so of two like items just the one that was held goes.
void removeFirstItem(InventoryComponent& inventory, const PersistentEntityData* record)
{
    for (int32_t i = 0; i < inventory.items.count(); ++i)
        if (inventory.items[i].get() == record) {
            // Returns right after the removal, because the indices behind it have shifted.
            inventory.items.removeAt(i);
            return;
        }
}

} // namespace

// Categories outside the list give false. "Relic" is one of them: pickUpOrOpen tests it separately
// and plays the same chime at a fixed lower pitch.
bool isChimeItemCategory(const kj::String& category)
{
    static const char* const kChimes[] = {"Quest Item", "Utility Item", "Key",  "Ingredient", "Material",
                                          "Transformation Potion", "Ring", "Belt Item", "Potion"};
    for (const char* chime : kChimes)
        if (category == chime)
            return true;
    return false;
}

// Tries three things in order: open the target, store it in the inventory, lift it into a slot.
// True means the button press is used up, which includes a lift that fails for tiredness; false
// lets updatePickUpThrow try again on the next tick while the button stays down. A target that is
// gone or is no item gives false.
bool pickUpOrOpen(EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio, QuestStorage& quests,
                  const kj::Array<GuiIconGridEntry>& iconGridEntries, int32_t targetId, int32_t pickerId,
                  FactionComponent* faction, InventoryComponent* inventory, StaminaComponent* stamina,
                  ActionComponent* action, PlayerControlComponent* playerControl)
{
    const shared::InteractionViewType::Cursor* target = registeredView(shared::interactionView).find(targetId);
    if (!target || !target->item)
        return false;
    ItemComponent& item = *target->item;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();

    // An openable target with neither a portal nor health is not refused here; it goes on to the
    // storing and carrying checks.
    if (item.isOpenable) {
        if (target->exitPortal) {
            print_message("Interaction: the player opens \"%s\".\n", target->name ? target->name->name.cStr() : "");
            startAction("OpenDoor", action, inventory);
            setInteractionFlags(quests, *target->interaction);
            target->exitPortal->isOpen = true;
            return true;
        }
        if (HealthComponent* health = target->health) {
            startAction("OpenChest", action, inventory);
            playSound(audio, "LargeChestOpen", {0.7f, 0.7f}, {1.0f, 1.0f}, 0.0f);
            setInteractionFlags(quests, *target->interaction);
            // A chest opens by taking damage equal to its whole health, 50 for a chest of 50, and
            // its invulnerability is lifted along with it.
            health->healthDamageTaken = health->health;
            health->invulnerable = false;
            return true;
        }
    }

    if (inventory && target->name && item.isAllowedInInventory) {
        kj::SharedPtr<PersistentEntityData> data;
        // Money is added to the purse as a number and needs no saved record. data therefore stays
        // null for it, and the code below may use data only in the branch without money.
        if (!target->money) {
            data = factory.createPersistentEntityData(targetId, false);
            // Without its saved state the item could not be stored: it stays where it is.
            if (!data)
                return false;
        }
        startAction("PickUp", action, inventory);
        if (!isDreaming()) {
            playSound(audio, "menu_equip_hat_01", {0.1f, 0.15f}, {0.6f, 0.6f}, 0.0f);
            if (const CategoryComponent* category = target->category) {
                if (isChimeItemCategory(category->category))
                    playSound(audio, "Chimes1", {0.15f, 0.2f}, {0.9f, 1.1f}, 0.1f);
                else if (category->category == "Relic")
                    playSound(audio, "Chimes1", {0.15f, 0.2f}, {0.5f, 0.5f}, 0.1f);
            }
        }
        inventory->collectingNow = true;
        if (target->money) {
            inventory->money += target->money->value;
        } else {
            data->physicsIsDynamicOnPickUpCarry = false;
            data->hasPlayerSeenThisInInventory = false;
            // Items without a bullet count are stored as entries of their own; a counted stack is
            // appended only when no carried stack took it in.
            if (data->itemBulletCount <= 0 || !stackOntoCarried(*data, iconGridEntries, *inventory))
                inventory->items.append(data);
            if (playerControl)
                print_message("Inventory: the player takes \"%s\".\n", data->templateName.cStr());
            // The hint waits for an empty hint text, and its flag is set only together with it. If
            // another hint is showing, the flag stays unset and a later pick-up can still show
            // this one.
            if (playerControl && playerControl->hintText.isEmpty() &&
                !quests.questFlags.contains(kj::String(kFirstPickUpFlag))) {
                playerControl->hintText = kFirstPickUpHint;
                setFlag(quests.questFlags, kj::String(kFirstPickUpFlag));
            }
            // The flag is built from the entity's name: "Lantern" sets "Lantern_PickedUp".
            if (data->itemIsAllowedInMasterInventory)
                setFlag(quests.questFlags, kj::String::format("%s_PickedUp", target->entity->m_name.cStr()));
        }
        // Effects and flags come before the removal because both still read the target's
        // components.
        spawnCollectEffects(factory, *inventory, pickerId, *target->transform, faction);
        setInteractionFlags(quests, *target->interaction);
        factory.removeEntity(transaction, targetId);
        transaction.commit();
        return true;
    }

    if (!item.isCarriable)
        return false;
    const float cost = item.carryStaminaCost;
    if (stamina) {
        // What the lifter has when nothing is temporarily spent. With stamina 100 and
        // maxStaminaSpent 30 it is 70: a cost of 80 is refused without any sign, while a cost of
        // 60 with 20 spent leaves 50 and plays the failed lift below.
        const float ceiling = stamina->stamina - stamina->maxStaminaSpent;
        if (ceiling < cost)
            return false;
        if (ceiling - stamina->staminaSpent < cost) {
            // A target still moving up or down, for instance from the hop below, gives no second
            // failure. Returning false keeps the press open until it has settled.
            if (target->characterMotion && std::fabs(target->characterMotion->previousVelocity.z) > 0.01f)
                return false;
            startAction("LiftFailed", action, inventory);
            shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
            if (!messages.isEmpty())
                messages[0].displayMessage->showMessageText(kTooTiredToLift, 1);
            const PhysicsComponent* body = target->physics;
            if (body && body->body.get() && body->isInScene && body->mass > 0.0f) {
                kj::PhysicsContext::ActorCommand& hop = physics.queues.actorCommands.emplace();
                hop.code = int32_t(kj::ActorCommandCode::AddImpulse);
                hop.actor = body->body.get();
                // Scaling by mass gives heavy and light targets the same hop, a change of 3 in
                // upward speed. Bodies without mass are skipped above.
                hop.vector = kj::Vector3<float>(0.0f, 0.0f, 3.0f * body->mass);
            }
            return true;
        }
    }
    if (!inventory)
        return false;
    kj::SharedPtr<PersistentEntityData> data = factory.createPersistentEntityData(targetId, false);
    if (!data)
        return false;
    data->physicsIsDynamicOnPickUpCarry = false;
    EquipOp op;
    op.baselineOpIndex = -1;
    op.isSlotWastingRequested = true;
    if (!factory.getEquipOpForTemplate(data, op))
        return false;
    // The weapons go on the back before the hands take the load.
    updateWeaponSlotAttachment(false);
    if (!GameSystems::equipItem(op, pickerId, factory, physics, -1))
        return false;
    // Equipping committed: the target's row is found again.
    target = registeredView(shared::interactionView).find(targetId);
    startAction("Lift", action, inventory);
    if (target)
        setInteractionFlags(quests, *target->interaction);
    // Paid only after equipping has succeeded, so a refused lift costs no stamina.
    if (cost > 0.0f && stamina)
        stamina->spendStamina(cost, 0.5f);
    // The slot now holds an item made from the saved record, so the one in the world must go or
    // there would be two.
    factory.removeEntity(transaction, targetId);
    transaction.commit();
    return true;
}

// A requested strength is used as it is. Without one, an item that may not go into the inventory
// gets the place-down strength, and a storable one leaves hasValue false, which tells
// unequipSlotAt that no strength was chosen. With a place-down strength of 2: a request of 8 gives
// 8, a crate without a request 2, a storable potion no value.
ReleaseStrength resolveReleaseStrength(int32_t slotIndex, const PickUpThrowComponent* pickUpThrow,
                                       const InventoryComponent& inventory, kj::Maybe<float> requested)
{
    ReleaseStrength release;
    release.placeDownStrength = pickUpThrow ? pickUpThrow->placeDownStrength : 0.0f;
    if (requested) {
        release.hasValue = true;
        release.strength = *requested;
        return release;
    }
    // A slot index out of range or an empty slot also counts as not storable.
    const bool isStorable = slotIndex >= 0 && slotIndex < inventory.itemSlots.count() &&
                            inventory.itemSlots[slotIndex].item &&
                            inventory.itemSlots[slotIndex].item->itemIsAllowedInInventory;
    if (!isStorable) {
        release.hasValue = true;
        release.strength = release.placeDownStrength;
    }
    return release;
}

void releaseSlotItem(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId,
                     TransformComponent* ownerTransform, FactionComponent* ownerFaction,
                     PickUpThrowComponent* pickUpThrow, InventoryComponent& inventory, EntityFactory& factory,
                     kj::PhysicsContext& physics, kj::Maybe<float> requested)
{
    const ReleaseStrength release = resolveReleaseStrength(slotIndex, pickUpThrow, inventory, requested);
    // Only a strength above the place-down strength is a throw; with a place-down strength of 2,
    // exactly 2 is still putting down.
    const bool thrown = release.hasValue && release.strength > release.placeDownStrength;
    unequipSlotAt(transaction, slotIndex, ownerId, ownerTransform, ownerFaction, inventory, factory, physics, release,
                  thrown);
}

// Spawns a new entity from the held item's state, with an impulse, and then drops the record from
// the items. It neither removes the held entity, clears the slot nor commits; those are left to
// the caller. A negative strength asks for a toss in a random direction.
void throwItem(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId, TransformComponent* ownerTransform,
               FactionComponent* ownerFaction, InventoryComponent& inventory, float strength, bool thrown,
               EntityFactory& factory, kj::PhysicsContext& physics)
{
    if (slotIndex < 0 || slotIndex >= inventory.itemSlots.count())
        return;
    shared::TransformViewType& transforms = registeredView(shared::transformView);
    const shared::TransformViewType::Cursor* owner = transforms.find(ownerId);
    // Held here: the record leaves the items only once the item is out in the world.
    const kj::SharedPtr<PersistentEntityData> record = inventory.itemSlots[slotIndex].item;
    const int32_t itemId = inventory.itemSlots[slotIndex].entityId;

    const shared::TransformViewType::Cursor* live = transforms.find(itemId);
    if (!live) {
        // The held item may still be waiting to spawn. Its queued spawn is then cut loose from the
        // holder and its bone, so that it appears unattached; the strength plays no part in this
        // case.
        SpawnEntityInfo* waiting = factory.getSpawnEntityInfo(itemId);
        if (!waiting) {
            print_message("Trying to throw an item that does not exist.\n");
            return;
        }
        if (PersistentEntityData* saved = waiting->persistentData.get()) {
            addUnique(saved->experienceFingerprints, ownerId);
            saved->itemIsMovableToMasterInventory = true;
        }
        waiting->attachToOriginator = false;
        waiting->attachBoneName = kj::String();
        removeFirstItem(inventory, record.get());
        return;
    }

    // Written to the live components before createPersistentEntityData runs below, as that call
    // gets only the item's id and can see these changes only on the entity.
    if (live->experience)
        addUnique(live->experience->fingerprints, ownerId);
    if (live->item)
        live->item->isMovableToMasterInventory = true;
    SpawnEntityInfo info;
    info.templateName = live->entity->m_name;
    info.startImpulseTorqueCoordinateSpace = CoordinateSpace::World;
    info.makeDynamic = true;

    kj::Random& random = throwRandom();
    if (strength < 0.0f) {
        const float angle = random.nextUnit() * 6.2831853f;
        // The flat part has length 1 and so has the upward part, so the toss rises at 45 degrees
        // whatever the angle: angle 0 gives about (0.71, 0, 0.71). The owner's velocity is not
        // added here.
        info.startImpulseDir = normalized(kj::Vector3<float>(std::cos(angle), std::sin(angle), 1.0f));
        info.startImpulseMagnitude = 10.0f;
    } else {
        kj::Vector3<float> aim;
        if (owner) {
            // Forward with a slight lift, about 11 degrees for an upright owner. The length check
            // keeps a broken orientation from causing a division by zero; aim is then zero.
            aim = kj::rotate(owner->transform->orientation, kj::Vector3<float>(1.0f, 0.0f, 0.2f));
            const float lengthSquared = dot(aim, aim);
            aim = lengthSquared > 1e-5f ? aim * (1.0f / std::sqrt(lengthSquared)) : kj::Vector3<float>{};
        }
        // The throw adds to the owner's own motion. Strength 10 along x gives about (9.8, 0, 2.0);
        // running at 3 the same way makes it (12.8, 0, 2.0), a speed near 13. Without an owner
        // both parts are zero and the item simply drops.
        const kj::Vector3<float> w = ownerVelocity(owner, physics) + aim * strength;
        const float speed = std::sqrt(dot(w, w));
        info.startImpulseMagnitude = speed;
        info.startImpulseDir = speed > 0.0f ? w * (1.0f / speed) : kj::Vector3<float>{};
    }

    info.persistentData = factory.createPersistentEntityData(itemId, false);
    info.setOriginators(ownerId, *live->transform, ownerFaction);
    // Thrown characters stay upright with their holder and get no spin; other items keep the
    // orientation they had in the hand and tumble.
    const bool isCharacter = factory.getTemplateComponent<CharacterMotionComponent>(info.templateName.cStr()) != nullptr;
    info.position = live->transform->position;
    if (!isCharacter) {
        info.orientation = live->transform->orientation.normalized();
        info.startAngularVelocity = randomSpin(random);
    } else {
        info.orientation = ownerTransform ? ownerTransform->orientation : live->transform->orientation;
    }

    // Sets up the new entity by how it was let go: contact damage is active only for a throw, and
    // a creature's AI rests 2 seconds after a throw but half a second after being put down.
    kj::Entity* spawned = factory.spawn(transaction, info, [&](kj::EntityProxy proxy) {
        if (auto* damage = proxy->getComponent<CollisionDamageComponent>()) {
            damage->affectedEntityIds.append(ownerId);
            damage->isActive = thrown;
        }
        if (auto* ai = proxy->getComponent<AIControlComponent>())
            ai->s.secondsInactive = thrown ? 2.0f : 0.5f;
        return true;
    });
    // On a failed spawn the record stays in the inventory, so the item is not lost.
    if (!spawned)
        return;
    const int32_t thrownId = spawned->m_id;
    physics.ignoreCollisionsBetween(thrownId, ownerId, kThrowerIgnoreSteps);
    for (const ItemSlot& slot : inventory.itemSlots)
        if (slot.entityId >= 0)
            physics.ignoreCollisionsBetween(thrownId, slot.entityId, kThrowerIgnoreSteps);
    if (auto* motion = spawned->getComponent<CharacterMotionComponent>())
        motion->isKnockbackActive = true;
    removeFirstItem(inventory, record.get());
}

namespace {

struct PickUpThrowViewCursor {
    PickUpThrowComponent* pickUpThrow;
    ActionComponent* action;
    TransformComponent* transform;
    InventoryComponent* inventory;
    StaminaComponent* stamina;
    CharacterMotionComponent* characterMotion;
    HeadTrackingComponent* headTracking;
    AnimationComponent* animation;
    PlayerControlComponent* playerControl;
    FactionComponent* faction;
    kj::Entity* entity;
    // The three required components must match those in makeFilter; the others may be null and
    // need a check before use.
    void fetch(const kj::Entity& e)
    {
        pickUpThrow = kj::requiredComponent<PickUpThrowComponent>(e);
        action = kj::requiredComponent<ActionComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        headTracking = kj::optionalComponent<HeadTrackingComponent>(e);
        animation = kj::optionalComponent<AnimationComponent>(e);
        playerControl = kj::optionalComponent<PlayerControlComponent>(e);
        faction = kj::optionalComponent<FactionComponent>(e);
    }
    using Fields = kj::CursorFields<PickUpThrowComponent, ActionComponent, TransformComponent, InventoryComponent,
                                    StaminaComponent, CharacterMotionComponent, HeadTrackingComponent,
                                    AnimationComponent, PlayerControlComponent, FactionComponent>;
};

class PickUpThrowViewType : public kj::EntityCursorView<PickUpThrowViewCursor> {
public:
    using Cursor = PickUpThrowViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<PickUpThrowComponent, ActionComponent, TransformComponent>();
    }
    PickUpThrowViewType() : EntityCursorView(makeFilter()) {}
};

// The stamina that can be spent now: 100 with 30 lost from the maximum and 20 spent leaves 50.
// pickUpOrOpen makes the same sum for a lift.
float availableStamina(const StaminaComponent& stamina) noexcept
{
    return stamina.stamina - stamina.maxStaminaSpent - stamina.staminaSpent;
}

// Lets go of the carried slot at the strength (none: put down), on the world's transaction.
void releaseCarried(const PickUpThrowViewCursor& row, int32_t slot, EntityFactory& factory, kj::PhysicsContext& physics,
                    kj::Maybe<float> strength)
{
    // The row must have an inventory, which holds because the caller found the slot in it. After
    // the commit the row's component pointers may be stale.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    releaseSlotItem(transaction, slot, row.entity->m_id, row.transform, row.faction, row.pickUpThrow, *row.inventory,
                    factory, physics, strength);
    transaction.commit();
}

} // namespace

// Maps the time held to 0 to 1, with the first 0.2 seconds counting as a tap. With a charge time
// of 1.2, 0.1 seconds gives 0, 0.7 gives 0.5 and 1.2 gives 1. A charge time of 0.2 or less never
// reaches the division, because every longer hold already returns 1.
float throwCharge(float seconds, float chargeTime) noexcept
{
    if (seconds <= 0.2f)
        return 0.0f;
    if (seconds >= chargeTime)
        return 1.0f;
    return (seconds - 0.2f) / (chargeTime - 0.2f);
}

// While the button is down, each tick picks up or charges; on a tick with it up, a charge of 0 or
// more lets the carried item go and the state is reset. actionPerformed keeps one press to one
// pick-up, so the press that lifted an item cannot also start charging its throw.
void GameSystems::updatePickUpThrow(float dt, EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio,
                                    QuestStorage& quests, const kj::Array<GuiIconGridEntry>& iconGridEntries)
{
    PickUpThrowViewType& view = localView<PickUpThrowViewType>();
    // By index: a pick-up or a release commits and may change the view's rows.
    for (int32_t i = 0; i < view.count(); ++i) {
        // A copy, not a reference, since the view's rows may change under it during the release.
        const PickUpThrowViewCursor row = view[i];
        PickUpThrowComponent& hold = *row.pickUpThrow;
        const kj::Maybe<int32_t> carried = findFirstSlotItemIndex(row.inventory);
        if (hold.buttonIsDown) {
            if (hold.actionPerformed)
                continue;
            // A try that returns false leaves actionPerformed unset, so holding the button near a
            // target keeps trying.
            if (!carried) {
                if (pickUpOrOpen(factory, physics, audio, quests, iconGridEntries, hold.focusedEntity,
                                 row.entity->m_id, row.faction, row.inventory, row.stamina, row.action,
                                 row.playerControl))
                    hold.actionPerformed = true;
                continue;
            }
            startActionByName("Throw", *row.action, row.inventory);
            hold.secondsButtonDown += dt;
            hold.strengthMultiplier = throwCharge(hold.secondsButtonDown, hold.throwChargeTime);
            continue;
        }
        // Still -1 after a press that only picked something up, so letting go of that press does
        // not drop the new load.
        const float charge = hold.strengthMultiplier;
        if (charge >= 0.0f && carried) {
            const int32_t slot = *carried;
            if (charge > 0.0f) {
                // Runs in a line from the minimum to the maximum: with 4 and 12, a charge of 0.5
                // gives 8.
                float strength = charge >= 1.0f
                                     ? hold.throwMaxStrength
                                     : hold.throwMinStrength + (hold.throwMaxStrength - hold.throwMinStrength) * charge;
                if (StaminaComponent* stamina = row.stamina) {
                    const shared::ItemViewType::Cursor* item =
                        registeredView(shared::itemView).find(row.inventory->itemSlots[slot].entityId);
                    const float cost = item ? item->item->carryStaminaCost : 0.0f;
                    // Too little stamina weakens the throw instead of stopping it. With a cost of
                    // 20 and 10 available, strength 8 becomes 4, and at charge 0.5 only 5 is
                    // spent. An item without a cost, or not found in the view, is thrown at full
                    // strength for free.
                    const float paid = std::min(availableStamina(*stamina), cost);
                    if (cost > 0.0f)
                        strength = strength * paid / cost;
                    if (charge * paid > 0.0f) {
                        stamina->staminaSpent += charge * paid;
                        // Takes the larger value so that a longer delay already running is not cut
                        // short.
                        stamina->regenerationDelay = std::max(stamina->regenerationDelay, 0.5f);
                    }
                }
                releaseCarried(row, slot, factory, physics, kj::Maybe<float>(strength));
            } else {
                // A tap puts the item down, so the throw action started while the button was held
                // is stopped before the release.
                stopActionsByName("Throw", row.entity->m_id, row.characterMotion, row.headTracking, row.animation,
                                  *row.action, false);
                releaseCarried(row, slot, factory, physics, kj::Maybe<float>());
            }
            // The commit may have moved the thrower's components.
            if (InventoryComponent* inventory = kj::optionalComponent<InventoryComponent>(*row.entity))
                inventory->restorePreviouslyEquippedItems = true;
        }
        // Fetched again from the entity because hold may point to moved memory after a commit.
        // This runs on every tick with the button up, so each press starts from zero time and a
        // charge of -1.
        if (PickUpThrowComponent* after = kj::optionalComponent<PickUpThrowComponent>(*row.entity)) {
            after->actionPerformed = false;
            after->secondsButtonDown = 0.0f;
            after->strengthMultiplier = -1.0f;
        }
    }
}
