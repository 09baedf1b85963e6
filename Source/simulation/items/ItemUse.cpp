/*
 * Carries out what using an item does, as a small state machine over isInUse and isReadyForUse
 * that runs over the live items each tick. The first tick of a use spawns effects, arms the item
 * to deal damage, digs, feeds the holder or transforms it; the first tick after the use takes the
 * effects and the damage down again. Since clearItemTickFlags drops isInUse, a use lasts only
 * while the flag is set anew. Component changes go through the transaction, while equip spawns are
 * queued at the factory. The last functions are helpers: refilling a quick slot, checking a sound
 * name and throwing an item out.
 */
#include "simulation/items/ItemUse.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/animation/Actions.h"
#include "simulation/items/ConsumptionMessages.h"
#include "simulation/items/EquipmentOps.h"
#include "simulation/items/ItemHooks.h"
#include "world/StoryGenerator.h"

#include <algorithm>
#include <cmath>

namespace {

// updateItemUse looks up the item's holder here to charge the stamina cost; a holder without
// stamina has no row and uses the item for free.
struct StaminaOwnerCursor {
    StaminaComponent* stamina;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { stamina = kj::requiredComponent<StaminaComponent>(e); }
    using Fields = kj::CursorFields<StaminaComponent>;
};
using ParentViewType = tick::RequiringView<StaminaOwnerCursor, StaminaComponent>;

// Lets consume credit experience; an eater without a LevelUpComponent is not found and gains none.
struct LevelUpCursor {
    LevelUpComponent* levelUp;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { levelUp = kj::requiredComponent<LevelUpComponent>(e); }
    using Fields = kj::CursorFields<LevelUpComponent>;
};
using LevelUpViewType = tick::RequiringView<LevelUpCursor, LevelUpComponent>;

// Only the transform is required. The other three pointers are null when the entity lacks the
// component, so transform() tests the inventory and the transformation before it uses them.
struct OwnerCursor {
    TransformComponent* transform;
    HealthComponent* health;
    InventoryComponent* inventory;
    CharacterTransformationComponent* transformation;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        transformation = kj::optionalComponent<CharacterTransformationComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, HealthComponent, InventoryComponent,
                                    CharacterTransformationComponent>;
};
using OwnerViewType = tick::RequiringView<OwnerCursor, TransformComponent>;

// armDamageDealer reads the holder's base damage from here and adds it to the item's own.
struct StatOwnerCursor {
    StatComponent* stat;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { stat = kj::requiredComponent<StatComponent>(e); }
    using Fields = kj::CursorFields<StatComponent>;
};
using StatOwnerViewType = tick::RequiringView<StatOwnerCursor, StatComponent>;

// The inventories a player controls.
struct ControlCursor {
    PlayerControlComponent* playerControl;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        playerControl = kj::requiredComponent<PlayerControlComponent>(e);
        inventory = kj::requiredComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<PlayerControlComponent, InventoryComponent>;
};
using ControlViewType = tick::RequiringView<ControlCursor, PlayerControlComponent, InventoryComponent>;

// One generator shared by digging and eating sounds. Being static in the function, it is built at
// the first call and continues its sequence across ticks instead of starting over.
kj::Random& useRandom()
{
    static kj::Random random;
    return random;
}

// Who uses the item and from where.
struct User {
    // -1 while nobody holds the item. In that case id is the item's own entity id, so code that
    // needs a real holder must test holderId and not id.
    int32_t holderId = -1;
    int32_t id = -1;
    kj::Vector3<float> position;
    FactionBits factions;
};

// Sets the damage to the full health whatever was taken before: with health 40 and 15 already lost
// it becomes 40, not 55. Nothing is removed here.
void kill(HealthComponent& health)
{
    health.healthDamageTaken = health.health;
    health.invulnerable = false;
}

// Kills the item, or, without health of its own to lose, removes it through the factory: an
// eaten item never stays to be eaten again.
void endItem(kj::EntityTransaction& transaction, const shared::ItemViewCursor& row, EntityFactory& factory)
{
    if (row.health)
        kill(*row.health);
    else
        factory.removeEntity(transaction, row.entity->m_id);
}

// Spawns one description placed relative to the item, with the item as the physical originator and
// the user as the logical one. When ids is given it collects the new entity's id, so that the
// spawn can be removed later; a spareId other than -1 names an entity the spawn must not hurt.
void spawnRelative(kj::EntityTransaction& transaction, EntityFactory& factory, const shared::ItemViewCursor& row,
                   const User& user, const SpawnEntityInfo& spawn, kj::Array<int32_t>* ids, int32_t spareId)
{
    // The description belongs to the item and serves every later use, so the originators and the
    // placement go into a copy.
    SpawnEntityInfo copy(spawn);
    copy.physicalOriginatorId = row.entity->m_id;
    copy.physicalOriginatorPosition = row.transform->position;
    copy.logicalOriginatorId = user.id;
    copy.logicalOriginatorPosition = user.position;
    copy.logicalOriginatorFactions = user.factions;
    copy.placeRelativeTo(row.transform->position, row.transform->orientation, row.transform->scale);
    kj::Entity* made = factory.spawn(transaction, copy);
    // A failed spawn leaves no id behind and has nothing to spare the holder from.
    if (!made)
        return;
    if (ids)
        ids->append(made->m_id);
    if (spareId == -1)
        return;
    // What an item spawns never hits its holder.
    if (HealthChangeComponent* change = made->getComponent<HealthChangeComponent>())
        if (!change->affectedEntities.contains(spareId))
            change->affectedEntities.insert(int32_t(spareId));
    if (CollisionDamageComponent* damage = made->getComponent<CollisionDamageComponent>())
        damage->affectedEntityIds.append(spareId);
}

// Makes the item itself hurt what it touches while it is in use, by giving it a
// HealthChangeComponent or refreshing the one it has. updateItemUse removes the component once the
// use has ended.
void armDamageDealer(kj::EntityTransaction& transaction, const shared::ItemViewCursor& row, const User& user)
{
    ItemComponent& item = *row.item;
    // The item has two damage values, one for players and one for everybody else.
    const bool isPlayerUser = registeredView(shared::playerView).find(user.id) != nullptr;
    const float damage = isPlayerUser ? item.damageByPlayer : item.damage;
    // Written as a negation so that a NaN is turned away as well as zero and negative damage.
    if (!(damage > 0.0f))
        return;
    HealthChangeComponent* change = row.healthChange;
    // The raw pointer outlives the move into the transaction: the lines below fill in the very
    // object that was handed over.
    if (!change) {
        kj::AutoPtr<kj::ComponentBase> made(new HealthChangeComponent());
        change = static_cast<HealthChangeComponent*>(made.get());
        change->amount = -damage;
        transaction.addComponent(row.entity, std::move(made));
    }
    const int32_t holderId = user.holderId;
    // The holder goes on the exclusion lists of both components, since the item is in contact with
    // its own holder.
    if (holderId != -1) {
        if (!change->affectedEntities.contains(holderId))
            change->affectedEntities.insert(int32_t(holderId));
        if (row.collisionDamage)
            row.collisionDamage->affectedEntityIds.append(holderId);
    }
    change->hitSoundAffectorName = item.hitSoundAffectorName;
    change->isFromItemUse = true;
    change->isWeaponSwing = true;
    change->targetId = item.targetId;
    // Without a faction the holder leaves the target bits as they were.
    if (const shared::FactionViewCursor* holder = registeredView(shared::factionView).find(holderId))
        change->targetFactionBits = holder->faction->hostileFactionBits;
    change->disableOnImpact = false;
    // Harm is a negative amount, so the bonus is subtracted: item damage 10 with a base total of 3
    // gives -13.
    if (const StatOwnerCursor* stats = localView<StatOwnerViewType>().find(holderId))
        change->amount -= stats->stat->damageBaseTotal;
    // A negative base total could turn the blow into healing: damage 4 with a total of -6 gives -4
    // + 6 = 2, which is cut to 0.
    change->amount = std::min(change->amount, 0.0f);
    change->knockback = item.knockback;
    change->isImpactImpulseFromPhysicalOriginator = item.isKnockbackProjectile;
    change->isCritical = item.isEveryHitCritical;
    change->isFriendlyFireForced = registeredView(shared::playerView).find(holderId) != nullptr;
    change->physicalOriginatorId = row.entity->m_id;
    change->physicalOriginatorPosition = row.transform->position;
    change->logicalOriginatorId = user.id;
    change->logicalOriginatorPosition = user.position;
    change->logicalOriginatorFactions = user.factions;
}

// Digs at the one nearest grown spot within reach of the user. Each dig throws out the buried
// items and lowers digCount; the dig that brings it to 0 also closes the spot and, if so
// configured, replaces and removes it.
void dig(const shared::ItemViewCursor& row, const User& user, EntityFactory& factory, kj::PhysicsContext& physics,
         kj::EntityTransaction& transaction)
{
    const shared::DigSpotViewCursor* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const shared::DigSpotViewCursor& spot : registeredView(shared::digSpotView)) {
        // A spot that is still growing does not count, even when it is the nearest.
        if (spot.growth && spot.growth->duration > spot.growth->elapsedTime)
            continue;
        const float distance = (spot.transform->position - user.position).length();
        if (!nearest || distance < nearestDistance) {
            nearest = &spot;
            nearestDistance = distance;
        }
    }
    // The reach is measured from the user, not from the item, and exactly 2.0 is already too far.
    if (!nearest || !(nearestDistance < 2.0f))
        return;
    DigSpotComponent& spot = *nearest->digSpot;
    // A spot without items can be dug only when it says that none are required. If the nearest
    // spot fails this test the dig ends; a farther one is not tried.
    if ((spot.buriedItems.isEmpty() && !spot.isNoItemsRequired) || spot.digCount <= 0)
        return;
    const TransformComponent* origin = nearest->transform;
    // From a grave the items fly out at the digging item's transform, from other spots at the spot
    // itself.
    if (spot.isGrave) {
        origin = row.transform;
        if (nearest->name)
            for (const shared::DisplayMessageViewCursor& display : registeredView(shared::displayMessageView)) {
                display.displayMessage->showMessage(
                    kj::String::format("You dig up %s's grave.", nearest->name->name.cStr()), 1, 1.0f);
                // One display is enough; without the break the message would show on each of them.
                break;
            }
    }
    ItemEjection ejection;
    ejection.originId = row.entity->m_id;
    ejection.origin = origin;
    // With the factor 0.5 the plain ejection gives -1.5 to 1.5 on each horizontal axis and, as
    // both ends of the vertical range are 10, exactly 5 upwards. The box below spans 0 to 0.1 on
    // each axis.
    ejection.horizontalImpulse = {-3.0f, 3.0f};
    ejection.verticalImpulse = {10.0f, 10.0f};
    ejection.impulseFactor = 0.5f;
    ejection.box.center = {0.05f, 0.05f, 0.05f};
    ejection.box.halfExtents = {0.05f, 0.05f, 0.05f};
    // The list is not emptied, so a spot with digCount 3 yields the whole list three times.
    for (const kj::String& name : spot.buriedItems) {
        SpawnEntityInfo buried;
        buried.isPersistentDataRequested = true;
        ResolvedTemplateAndForm resolved = factory.resolveTemplateName(name);
        buried.templateName = resolved.templateName;
        buried.formName = resolved.formName;
        ejectItem(ejection, buried, useRandom(), factory, physics);
    }
    // Everything below belongs to the last dig only.
    if (--spot.digCount > 0)
        return;
    // An exhausted spot must no longer offer itself: its label is hidden and its interaction goes.
    if (nearest->label) {
        nearest->label->state = LabelState::Hidden;
        nearest->label->showOnlyInFocus = true;
    }
    if (nearest->interaction)
        transaction.removeComponent(nearest->entity, InteractionComponent::s_typeId);
    if (!spot.killAfterDug && !spot.removeAfterDug)
        return;
    // A spot that grows leaves a successor of the same template at the same place. This must come
    // before the kill or removal below, since name and transform are read from the old entity.
    if (nearest->growth) {
        SpawnEntityInfo successor;
        successor.templateName = nearest->entity->m_name;
        successor.position = nearest->transform->position;
        successor.orientation = nearest->transform->orientation;
        successor.persistentData = factory.createPersistentEntityDataFromTemplate(successor.templateName);
        // Both ends of the range are 0, so the successor starts its growth from the beginning.
        if (successor.persistentData)
            successor.persistentData->growthStartStateRange = {0.0f, 0.0f};
        const SpawnRegistration registration = factory.addSpawnInfo(successor);
        if (registration.entityId != -1)
            factory.enqueueSpawn(successor, registration);
    }
    // Killing takes precedence when both flags are set.
    if (spot.killAfterDug) {
        if (nearest->health)
            kill(*nearest->health);
    } else {
        factory.removeEntity(transaction, nearest->entity->m_id);
    }
}

// The sounds come from a separate template named after the item, so an entity \"Bread\" looks up
// \"Bread_Sound\". A missing template or an empty list means silence.
void playEatSound(const shared::ItemViewCursor& row, EntityFactory& factory, GameAudio* audio)
{
    const kj::String soundTemplate = kj::String::format("%s_Sound", row.entity->m_name.cStr());
    const SoundComponent* sounds = factory.getTemplateComponent<SoundComponent>(soundTemplate.cStr());
    if (!sounds || sounds->eatSounds.isEmpty())
        return;
    // The remainder is taken unsigned so that the index can't be negative: a draw of 7 with 3
    // sounds picks index 1.
    const kj::String& name = sounds->eatSounds[int32_t(useRandom().nextU32() % uint32_t(sounds->eatSounds.count()))];
    // The name becomes part of a file path below, so it is checked first. This happens before the
    // audio test, so a refused name is logged even when there is no audio.
    if (!isSoundNameInsideFolder(name)) {
        print_message("Refusing eating sound \"%s\" of %s.\n", name.cStr(), soundTemplate.cStr());
        return;
    }
    if (!audio)
        return;
    // A registered sound plays by its name, as on the inventory screen; else the file is loaded.
    if (audio->playSoundByName(name.cStr(), sounds->eatSoundVolume, false, nullptr, false, false, false))
        return;
    const kj::Handle<Sound> sound = audio->loadSound(kj::String::format(kItemSoundFolder, name.cStr()).cStr(), false);
    audio->playSound(sound, sounds->eatSoundVolume, false, 1.0f, 22000.0f, nullptr, false, false, false);
}

// Takes the eaten or drunk record out of the inventory; the baseline operation that wore it
// becomes an empty one, found by the record (a kept index may be stale).
void forgetRecord(InventoryComponent& inventory, const ItemComponent& item)
{
    const int32_t index = inventory.items.indexOf(item.persistentData);
    if (index >= 0)
        inventory.items.removeAt(index);
    // The index serves only as a sign that an operation wore the item; the operation itself is
    // looked up by the record.
    if (item.baselineOpIndex >= 0)
        if (EquipOp* op = findBaselineOpOfItem(inventory, item.persistentData.get()))
            op->item.reset();
}

// Applies the item's effects to its holder, then ends the item and clears its record. Each effect
// looks up the component it changes and is skipped when the eater lacks it, so the function also
// works for an item without a holder.
void consume(kj::EntityTransaction& transaction, const shared::ItemViewCursor& row, const User& user,
             EntityFactory& factory, GameAudio* audio,
             const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    const ItemComponent& item = *row.item;
    const int32_t eaterId = user.holderId;
    playEatSound(row, factory, audio);

    // Keeps the drunkenness from before this item for the report; it stays 0 when the item does
    // not intoxicate.
    float previous = 0.0f;
    if (item.intoxicationFactor != 0.0f)
        if (const shared::CharacterMotionViewCursor* eater = registeredView(shared::characterMotionView).find(eaterId)) {
            CharacterMotionComponent& motion = *eater->characterMotion;
            previous = motion.drunkennessTarget;
            // The item's maximum limits what it adds but never sobers the eater. With target 0.5,
            // factor 0.4 and maximum 0.7 the result is 0.7; with target 0.9 it stays 0.9. A
            // negative factor lowers the target, down to 0 at least.
            const float cap = std::max(previous, item.maxDrunkenness);
            motion.drunkennessTarget = std::max(0.0f, std::min(previous + item.intoxicationFactor, cap));
            motion.drunkenness = motion.drunkennessTarget;
            if (kj::Entity* entity = eater->entity)
                if (AnimationComponent* animation = entity->getComponent<AnimationComponent>())
                    animation->randomPlaybackDelayTimer = 0.0f;
        }
    const shared::HealthViewCursor* eater = registeredView(shared::healthView).find(eaterId);
    // The factor is a share of the stamina value: at 100 stamina and factor 0.25, 50 spent becomes
    // 25, and 10 spent becomes 0.
    if (item.staminaFactor > 0.0f && eater && eater->stamina)
        eater->stamina->staminaSpent =
            std::max(0.0f, eater->stamina->staminaSpent - item.staminaFactor * eater->stamina->stamina);
    // Adding 0.5 before the floor rounds to the nearest whole number: 2.5 gives 3 and 0.4 gives 0.
    if (item.experience > 0.0f)
        if (const LevelUpCursor* levelUp = localView<LevelUpViewType>().find(eaterId))
            levelUp->levelUp->experience += int32_t(std::floor(item.experience + 0.5f));
    // Healing needs health on the item too, not just on the eater. At health 100 and factor 0.25,
    // 60 damage taken becomes 35; a negative factor of the same size makes it 85.
    if (row.health && eater)
        eater->health->healthDamageTaken =
            std::max(0.0f, eater->health->healthDamageTaken - eater->health->health * item.healingFactor);

    reportConsumptionEffects(previous, item.maxDrunkenness, item.experience, row.name ? row.name->name : kj::String(),
                             row.name ? row.name->isProperNoun : true, row.entity->m_name, dissolvedTemplates);
    if (const shared::PlayerViewCursor* player = registeredView(shared::playerView).find(eaterId))
        player->player->consumedItems.append(row.entity->m_name);
    // The item's fields are read again below, so its removal must not take effect inside this
    // call.
    endItem(transaction, row, factory);
    // Only an inventory under player control drops the record and refills its quick slot.
    if (const ControlCursor* control = localView<ControlViewType>().find(eaterId)) {
        // A pointer of its own keeps the record alive while the inventory's references to it are
        // dropped; the refill still compares against it.
        const kj::SharedPtr<PersistentEntityData> record = item.persistentData;
        forgetRecord(*control->inventory, item);
        if (record)
            refillQuickEquipSlot(*control->inventory, record, factory);
    }
}

// Spends the item and asks for the holder's transformation. Without a holder that has a transform
// nothing happens, and the item is kept.
void transform(kj::EntityTransaction& transaction, const shared::ItemViewCursor& row, const User& user,
               EntityFactory& factory)
{
    const OwnerCursor* owner = localView<OwnerViewType>().find(user.holderId);
    if (!owner)
        return;
    endItem(transaction, row, factory);
    if (owner->inventory) {
        // Set along with dropping the record, so that the request for the old equipment and the
        // loss of the item go together.
        owner->inventory->restorePreviouslyEquippedItems = true;
        forgetRecord(*owner->inventory, *row.item);
    }
    CharacterTransformation change;
    change.templateName = row.item->transformIntoTemplateName;
    change.useOriginatorScale = true;
    change.isRequested = true;
    // A transformation the owner was about to perform gives way to this one.
    if (owner->transformation) {
        *owner->transformation = CharacterTransformationComponent();
        owner->transformation->transformations.append(change);
        return;
    }
    // With no component to reuse, a new one carrying the request is filled first and then added
    // through the transaction.
    kj::AutoPtr<kj::ComponentBase> made(new CharacterTransformationComponent());
    static_cast<CharacterTransformationComponent*>(made.get())->transformations.append(change);
    transaction.addComponent(owner->entity, std::move(made));
}

// Runs on each tick the flute is in use, not just the first, so every step here must bear
// repeating.
void playFlute(const User& user, QuestStorage& quests)
{
    if (const shared::PhysicsViewCursor* holder = registeredView(shared::physicsView).find(user.holderId)) {
        // The change is flagged only when the setting goes from off to on. The test must stay
        // ahead of the assignment below, or no change would ever be seen.
        if (!holder->physics->isGhostCollisionEnabled)
            holder->physics->isGhostCollisionChanged = true;
        holder->physics->isGhostCollisionEnabled = true;
    }
    if (const shared::PlayerViewCursor* player = registeredView(shared::playerView).find(user.holderId))
        player->player->fluteIntensityTarget = 1.0f;
    setFlag(quests.questFlags, kj::String(kFluteFlag));
}

// Reads the item values from the template, as a record in the inventory need not have a live
// entity. Null when the template has no ItemComponent, which the tests below take as no match.
const ItemComponent* prototypeOf(const PersistentEntityData& data, const EntityFactory& factory)
{
    return factory.getTemplateComponent<ItemComponent>(data.templateName.cStr());
}

} // namespace

// isReadyForUse is left alone: updateItemUse needs it to tell the first tick of a use from the
// following ones.
void clearItemTickFlags()
{
    for (const shared::ItemViewCursor& row : registeredView(shared::itemView))
        row.item->isInUse = false;
}

// A use fires once, however long it lasts. In use on ticks 1 and 2 and idle on tick 3, an item
// fires on tick 1 and clears isReadyForUse, does nothing more on tick 2 unless it is the flute,
// and on tick 3 cleans up and becomes ready. Without an idle tick in between it can't fire again.
void GameSystems::updateItemUse(kj::EntityTransaction& transaction, EntityFactory& factory, kj::PhysicsContext& physics,
                                GameAudio* audio, QuestStorage& quests,
                                const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    useRandom();
    for (const shared::ItemViewCursor& row : registeredView(shared::itemView)) {
        ItemComponent& item = *row.item;
        User user;
        user.holderId = item.parentId;
        user.id = item.parentId != -1 ? item.parentId : row.entity->m_id;
        // The item's own position stands in when the user has no row in the transform view.
        user.position = row.transform->position;
        if (const shared::TransformViewCursor* at = registeredView(shared::transformView).find(user.id))
            user.position = at->transform->position;
        if (const shared::FactionViewCursor* faction = registeredView(shared::factionView).find(user.id))
            user.factions = faction->faction->factionBits;

        if (item.isInUse) {
            if (item.isReadyForUse) {
                item.isReadyForUse = false;
                // The count stops at 0; an item without bullets passes through here as well, and
                // its use goes on.
                item.bulletCount = std::max(item.bulletCount - 1, 0);
                if (item.useStaminaCost > 0.0f)
                    if (const StaminaOwnerCursor* holder = localView<ParentViewType>().find(item.parentId))
                        holder->stamina->spendStamina(item.useStaminaCost, 0.5f);
                // The effects' ids are kept, so these spawns end with the use. The useSpawns below
                // are not recorded and outlive it, but they spare the holder.
                if (item.useEffects)
                    for (const SpawnEntityInfo& effect : *item.useEffects)
                        spawnRelative(transaction, factory, row, user, effect, &item.useEffectIds, -1);
                if (item.useSpawns)
                    for (const SpawnEntityInfo& spawn : *item.useSpawns)
                        spawnRelative(transaction, factory, row, user, spawn, nullptr, item.parentId);
                armDamageDealer(transaction, row, user);
                if (item.isUsedForDigging)
                    dig(row, user, factory, physics, transaction);
                // Eating and transforming come last because both end the item, while the steps
                // above still work with it as a live one.
                if (item.edible)
                    consume(transaction, row, user, factory, audio, dissolvedTemplates);
                if (!item.transformIntoTemplateName.isEmpty())
                    transform(transaction, row, user, factory);
            }
            if (row.entity->m_name == kFluteItemName)
                playFlute(user, quests);
        } else if (!item.isReadyForUse) {
            // Reached once after a use, as isReadyForUse is set again below. The damage component
            // has to go here, or the idle item would keep hurting.
            removeAndClearUseEffects(transaction, item.useEffectIds);
            if (row.healthChange)
                transaction.removeComponent(row.entity, HealthChangeComponent::s_typeId);
            item.isReadyForUse = true;
        }

        if (item.isJustEquipped && item.equipSpawns) {
            for (const SpawnEntityInfo& spawn : *item.equipSpawns) {
                SpawnEntityInfo copy(spawn);
                copy.physicalOriginatorId = row.entity->m_id;
                copy.physicalOriginatorPosition = row.transform->position;
                copy.logicalOriginatorId = user.id;
                copy.logicalOriginatorPosition = user.position;
                copy.logicalOriginatorFactions = user.factions;
                copy.placeRelativeTo(row.transform->position, row.transform->orientation, row.transform->scale);
                // Unlike the use spawns, these are registered and queued, not spawned at once. An
                // id of -1 means the registration gave no entity, so nothing is queued.
                const SpawnRegistration registration = factory.addSpawnInfo(copy);
                if (registration.entityId != -1)
                    factory.enqueueSpawn(copy, registration);
            }
            // Cleared after the list is done, so that the spawns come once per equipping.
            item.isJustEquipped = false;
        }
    }
}

bool haveSameTemplateName(const PersistentEntityData& a, const PersistentEntityData& b, const EntityFactory&)
{
    return a.templateName == b.templateName;
}

// A factor of 0 never matches, or any two items that heal nothing would count as alike. Equal
// negative factors are left to the sign test.
bool haveSameHealingFactor(const PersistentEntityData& a, const PersistentEntityData& b, const EntityFactory& factory)
{
    const ItemComponent* first = prototypeOf(a, factory);
    const ItemComponent* second = prototypeOf(b, factory);
    return first && second && first->healingFactor > 0.0f && first->healingFactor == second->healingFactor;
}

// The loosest of the tests: 0.1 matches 0.5 and -0.1 matches -0.5, but 0 matches nothing.
bool haveSameHealingSign(const PersistentEntityData& a, const PersistentEntityData& b, const EntityFactory& factory)
{
    const ItemComponent* first = prototypeOf(a, factory);
    const ItemComponent* second = prototypeOf(b, factory);
    if (!first || !second)
        return false;
    return (first->healingFactor > 0.0f && second->healingFactor > 0.0f) ||
           (first->healingFactor < 0.0f && second->healingFactor < 0.0f);
}

// Replaces the used record in each quick slot that holds it by the closest item left in the
// inventory, or empties the slot when there is none.
void refillQuickEquipSlot(InventoryComponent& inventory, const kj::SharedPtr<PersistentEntityData>& used,
                          const EntityFactory& factory)
{
    using Test = bool (*)(const PersistentEntityData&, const PersistentEntityData&, const EntityFactory&);
    // The order is the preference: one test goes through all items before the next begins, so an
    // item of the same template wins over an earlier one that merely heals as much.
    static constexpr Test kTests[] = {haveSameTemplateName, haveSameHealingFactor, haveSameHealingSign};
    // The slot still holds the used record during the search, so that record counts as taken and
    // can't replace itself. If two slots held it, the first one's replacement is taken when the
    // second is searched.
    const auto isTaken = [&](const PersistentEntityData* candidate) {
        for (const ItemSlot& slot : inventory.itemSlots)
            if (slot.item.get() == candidate)
                return true;
        for (const kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems)
            if (quick.get() == candidate)
                return true;
        return false;
    };
    for (kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems) {
        if (!quick || quick.get() != used.get())
            continue;
        kj::SharedPtr<PersistentEntityData> replacement;
        for (Test test : kTests) {
            for (const kj::SharedPtr<PersistentEntityData>& candidate : inventory.items)
                if (candidate && !isTaken(candidate.get()) && test(*used, *candidate, factory)) {
                    replacement = candidate;
                    break;
                }
            if (replacement)
                break;
        }
        quick = replacement;
    }
}

// Refuses an empty name, a leading slash or backslash and two dots in a row anywhere, so
// \"eat..1\" is turned away too, while a subfolder such as \"food/eat1\" passes.
bool isSoundNameInsideFolder(const kj::String& name)
{
    if (name.isEmpty() || name.cStr()[0] == '/' || name.cStr()[0] == '\\')
        return false;
    return !name.contains("..");
}

void ejectItem(const ItemEjection& ejection, const SpawnEntityInfo& item, kj::Random& random, EntityFactory& factory,
               kj::PhysicsContext& physics)
{
    // An installed hook takes over completely, including the case of a null origin.
    if (ItemRuleHooks::ejectDeathItem) {
        ItemRuleHooks::ejectDeathItem(ejection, item, random, factory, physics);
        return;
    }
    if (!ejection.origin)
        return;
    // Picks a value between the ends of the range: a draw of 0.25 on -3 to 3 gives -1.5, and equal
    // ends give that one value.
    const auto within = [&](kj::Vector2<float> range) { return range.x + random.nextUnit() * (range.y - range.x); };
    // The box is stored as center and half extents, so the draw needs its lowest corner and full
    // size: center 0.05 and half extent 0.05 give 0 to 0.1.
    const kj::Vector3<float> corner = ejection.box.center - ejection.box.halfExtents;
    const kj::Vector3<float> size = ejection.box.halfExtents * 2.0f;
    const kj::Vector3<float> local{corner.x + random.nextUnit() * size.x, corner.y + random.nextUnit() * size.y,
                                   corner.z + random.nextUnit() * size.z};
    SpawnEntityInfo spawn(item);
    // Only the offset is turned with the origin. The start velocity below stays in world axes, so
    // the vertical impulse points up however the origin is tilted.
    spawn.position = ejection.origin->position + kj::rotate(ejection.origin->orientation, local);
    spawn.orientation = ejection.origin->orientation;
    spawn.makeDynamic = true;
    spawn.startLinearVelocity = kj::Vector3<float>{within(ejection.horizontalImpulse), within(ejection.horizontalImpulse),
                                                   within(ejection.verticalImpulse)} *
                                ejection.impulseFactor;
    spawn.setOriginators(ejection.originId, *ejection.origin, ejection.faction);
    const SpawnRegistration registration = factory.addSpawnInfo(spawn);
    if (registration.entityId != -1)
        factory.enqueueSpawn(spawn, registration);
}
