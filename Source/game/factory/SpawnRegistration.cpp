// Registering spawn descriptions, their named groups, and spawning them now or filing them for
// later with the attachment children of their templates.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "world/StoryGenerator.h"

namespace {

// Whether components make a description saved as dynamic; get(T) gives the component or null.
template <class Get>
bool isSavedAsDynamic(Get&& get)
{
    // The null pointers passed to get only carry a type and are not dereferenced. That lets
    // addSpawnInfo ask a template's prototypes and classify ask a live entity's components with
    // the same rules.
    if (const auto* health = get(static_cast<HealthComponent*>(nullptr)); health && !health->invulnerable)
        return true;
    if (get(static_cast<InventoryComponent*>(nullptr)) || get(static_cast<DialogueComponent*>(nullptr)) ||
        get(static_cast<ExperienceComponent*>(nullptr)) || get(static_cast<LevelUpComponent*>(nullptr)) ||
        get(static_cast<StaminaComponent*>(nullptr)) || get(static_cast<CharacterMotionComponent*>(nullptr)) ||
        get(static_cast<CharacterTransformationComponent*>(nullptr)) ||
        get(static_cast<CharacterUndoTransformationComponent*>(nullptr)) ||
        get(static_cast<AttachmentComponent*>(nullptr)) || get(static_cast<ExitPortalComponent*>(nullptr)) ||
        get(static_cast<AIControlComponent*>(nullptr)))
        return true;
    // Having the component is not enough here or for dig spots: the body must be dynamic, and the
    // dig spot must be a grave.
    if (const auto* physics = get(static_cast<PhysicsComponent*>(nullptr)); physics && physics->isDynamic)
        return true;
    if (const auto* digSpot = get(static_cast<DigSpotComponent*>(nullptr)); digSpot && digSpot->isGrave)
        return true;
    return get(static_cast<GrowthComponent*>(nullptr)) || get(static_cast<CycleComponent*>(nullptr)) ||
           get(static_cast<SpawnerComponent*>(nullptr)) || get(static_cast<SwarmComponent*>(nullptr)) ||
           get(static_cast<SwarmTargetComponent*>(nullptr)) || get(static_cast<ParticleComponent*>(nullptr));
}

// The interaction an entity offers when no one seeks it, on a world with no flags set: the
// interaction decision in its order, each test that needs a seeker failing. Whether a talkable
// dialogue has an opening choice is not evaluated here: one that could open counts as talk.
InteractionType interactionTypeWithoutSeeker(const kj::Entity& entity)
{
    // The caller must have checked that the InteractionComponent exists, as classify does. The
    // first test that matches wins, so moving one changes the answer for entities that satisfy
    // several.
    const InteractionComponent& interaction = *entity.getComponent<InteractionComponent>();
    if (const auto* motion = entity.getComponent<CharacterMotionComponent>(); motion && motion->aggroed)
        return InteractionType::FocusOnly;
    // Last serves as "no interaction": it is the answer for a missing or disabled label and for an
    // entity that passes through every test.
    const auto* label = entity.getComponent<LabelComponent>();
    if (!label || !label->isEnabled)
        return InteractionType::Last;
    const auto* inventory = entity.getComponent<InventoryComponent>();
    if (inventory) {
        if (inventory->isLootingEnabled)
            return InteractionType::Loot;
        // An entity open for trade is robbed rather than traded with, unless stealing is forced
        // off or it is aware of the player.
        if (inventory->isTradingEnabled)
            return inventory->isStealingForcedDisabled || interaction.isAwareOfPlayer ? InteractionType::Trade
                                                                                      : InteractionType::Steal;
        if (inventory->isRepairEnabled)
            return InteractionType::Repair;
        // A negative recipe index means that nothing is being made. With index 2, the answer is
        // TakeCraftingProduct once the product is ready and FocusOnly until then.
        if (inventory->isCraftingEnabled)
            return inventory->craftingCurrentRecipeIndex < 0 ? InteractionType::Craft
                   : inventory->isCraftingProductReady       ? InteractionType::TakeCraftingProduct
                                                             : InteractionType::FocusOnly;
        if (!inventory->accessLevitatingItemsOnArea.isEmpty())
            return InteractionType::AccessLevitatingItems;
    }
    if (!interaction.replaceableItems.isEmpty())
        return InteractionType::ReplaceItems;
    // Forced stealing comes after the other inventory uses, so it does not override looting,
    // trading, repair or crafting.
    if (inventory && inventory->isStealingForcedEnabled)
        return InteractionType::Steal;
    const auto* dialogue = entity.getComponent<DialogueComponent>();
    if (dialogue && dialogue->isTogglableByPlayer) {
        // The list may hold null choices. The first choice without an id decides between Steal and
        // Talk; a dialogue that has none falls through to the tests below.
        for (const kj::SharedPtr<DialogueChoice>& choice : dialogue->choices) {
            if (choice && choice->dialogueChoiceId.isEmpty())
                return inventory && !inventory->isStealingForcedDisabled && !interaction.isAwareOfPlayer
                           ? InteractionType::Steal
                           : InteractionType::Talk;
        }
    }
    if (entity.hasComponent<SleepComponent>())
        return InteractionType::Sleep;
    if (interaction.isAnimalPartygoer && dialogue && !dialogue->npcGreetings.isEmpty())
        return InteractionType::Choose;
    if (entity.hasComponent<CinematicCameraComponent>())
        return InteractionType::ActivateCinematicCamera;
    if (!interaction.playerAction.isEmpty())
        return InteractionType::ActivateAction;
    const auto* item = entity.getComponent<ItemComponent>();
    if (item && item->isOpenable)
        return InteractionType::Open;
    if (interaction.isUnlockableWithoutItems || !interaction.unlockItems.isEmpty())
        return InteractionType::Unlock;
    // Without a HUD view, picking up and carrying count as enabled. When they are disabled, an
    // item gets neither answer and goes on to the remaining tests.
    const bool isPickUpCarryEnabled = shared::hudView.isEmpty() || shared::hudView[0].hud->isPickUpCarryEnabled;
    if (item && isPickUpCarryEnabled) {
        // This is the answer classify looks for. An item that may go into the inventory is picked
        // up even if it could be carried too.
        if (item->isAllowedInInventory)
            return InteractionType::PickUp;
        if (item->isCarriable)
            return InteractionType::Carry;
    }
    if (const auto* transformation = entity.getComponent<CharacterTransformationComponent>()) {
        // The first entry with either flag decides, and within one entry riding goes before
        // transformation.
        for (const CharacterTransformation& entry : transformation->transformations) {
            if (entry.isRidingActivatedByInteraction)
                return InteractionType::Ride;
            if (entry.isActivatedByInteraction)
                return InteractionType::CharacterTransformation;
        }
    }
    if (!interaction.teleportOnMapType.isEmpty())
        return InteractionType::TeleportOnMap;
    return InteractionType::Last;
}

// Drops every entry of a queue that points at info; true when there was one.
bool dropEntriesOf(EntityFactory::Cell& cell, const SpawnEntityInfo* info)
{
    bool dropped = false;
    // After a removal the index stays, because another entry not yet looked at has taken that
    // place. Stepping on would skip it.
    for (int32_t i = 0; i < cell.count();) {
        if (cell[i].info == info) {
            cell.removeAt(i);
            dropped = true;
        } else {
            ++i;
        }
    }
    return dropped;
}

} // namespace

// Takes the id out of the group by moving the last member into its place: [4, 7, 9] without 4
// becomes [9, 7]. Group order is therefore not kept, and an emptied group stays in the table.
void EntityFactory::leaveNamedGroup(const SpawnEntityInfo& info, int32_t entityId)
{
    if (info.uniqueIdentifier.isEmpty())
        return;
    if (kj::Array<uint32_t>* group = namedGroups.find(info.uniqueIdentifier)) {
        const int32_t at = group->indexOf(uint32_t(entityId));
        if (at >= 0) {
            (*group)[at] = group->last();
            group->removeLast();
        }
    }
}

// Undoes the filing and grouping of a description before its slot is given to another. Otherwise
// queue entries would still point at the old description, and the id would stand in a group it may
// no longer belong to.
void EntityFactory::unfile(SpawnEntityInfo& info, int32_t entityId)
{
    if (info.isEntityInSpawnQueue) {
        bool found = dropEntriesOf(nearQueue, &info);
        // The call stands left of the || so that it runs even when an entry was already found. The
        // other way round, short-circuiting would leave entries in the later queues.
        found = dropEntriesOf(spawnNow, &info) || found;
        // A negative index means that the position has no cell, so only the two lists above have
        // been searched.
        const int32_t index = cellIndexOf(info.position);
        if (index >= 0) {
            found = dropEntriesOf(spawnGrid[index], &info) || found;
            found = dropEntriesOf(characterSpawnGrid[index], &info) || found;
        }
        // The description moved after it was filed: its entry sits in another cell.
        if (!found) {
            // The scan over all cells runs only when no entry turned up in the usual places.
            for (Cell& cell : spawnGrid)
                dropEntriesOf(cell, &info);
            for (Cell& cell : characterSpawnGrid)
                dropEntriesOf(cell, &info);
        }
        info.isEntityInSpawnQueue = false;
    }
    // Group membership does not depend on being queued, so this runs for descriptions that have
    // already left the queues too.
    leaveNamedGroup(info, entityId);
}

// Files an own copy of the description under an id, completes it from its record and template, and
// enters it in its named group. Nothing is spawned or queued yet; spawn and enqueueSpawn do that
// with the result. A refusal returns an empty registration, which callers recognise by the id -1.
SpawnRegistration EntityFactory::addSpawnInfo(const SpawnEntityInfo& description)
{
    // With chance 30, rolls 0 to 29 pass and 30 to 99 fail. A chance of 100 or more skips the roll
    // and draws no random number; zero or less never passes.
    if (description.chance < 100 && !(int64_t(random.nextU32() % 100u) < int64_t(description.chance)))
        return {};
    kj::SharedPtr<SpawnEntityInfo> copy(new SpawnEntityInfo(description));
    int32_t id = description.entityId;
    // The id is the index in the table. With 5 slots, -1 takes slot 5, while a given id 9 grows
    // the table to 10 and leaves slots 5 to 8 empty.
    if (id == -1) {
        id = spawnInfos.count();
        spawnInfos.append(copy);
    } else {
        if (id < 0)
            return {};
        if (id >= spawnInfos.count())
            spawnInfos.resize(id + 1);
        // The old description has to leave the queues and its group while the slot still holds it,
        // since the assignment below may release it.
        if (SpawnEntityInfo* old = spawnInfos[id].get())
            unfile(*old, id);
        spawnInfos[id] = copy;
    }
    SpawnEntityInfo& d = *copy;
    d.entityId = id;
    if (!d.persistentData && d.isPersistentDataRequested && storyGenerator) {
        kj::SharedPtr<PersistentEntityData> data;
        try {
            data = storyGenerator->createEntityData(d.templateName, d.formName, d.position, *this);
        } catch (...) {
            // The slot is emptied but not removed, both here and when no record comes back. Later
            // ids keep their places, and lookups must expect empty slots.
            spawnInfos[id].reset();
            throw;
        }
        if (!data) {
            spawnInfos[id].reset();
            return {};
        }
        d.persistentData = data;
        // The record can settle on another template than the one asked for, so the lookup below
        // has to come after this.
        d.templateName = data->templateName;
    }
    // The template is looked up once for all its components.
    const kj::EntityTemplate* entityTemplate = findTemplate(d.templateName);
    // Gives null both for an unknown template and for one without the component, so the tests
    // below need no separate check.
    const auto prototype = [&]<class T>(T*) -> T* {
        const kj::EntityTemplate::ComponentEntry* entry =
            entityTemplate ? entityTemplate->findComponent(T::s_typeId) : nullptr;
        return entry ? static_cast<T*>(entry->prototype.get()) : nullptr;
    };
    if (d.isSavedAsDynamicForced)
        d.isSavedAsDynamic = true;
    else
        d.isSavedAsDynamic = isSavedAsDynamic([&](auto* type) { return prototype(type); });
    // Comes after the id and the record are set: the group stores the id, and the master's
    // dialogue is copied into the record.
    registerInNamedGroup(&d);
    const InventoryComponent* inventory = prototype(static_cast<InventoryComponent*>(nullptr));
    if (prototype(static_cast<PlayerComponent*>(nullptr)) || (inventory && inventory->isMasterInventory))
        d.isLoadingAllowed = false;
    // The pointer refers to the copy held by the table and is good only as long as something keeps
    // that copy, as spawn does with a shared pointer of its own.
    return {id, &d};
}

void EntityFactory::registerInNamedGroup(SpawnEntityInfo* info)
{
    // The identifier taken from the template is written into the description, so that
    // leaveNamedGroup later finds the same group. A description without one in either place joins
    // no group.
    if (info->uniqueIdentifier.isEmpty()) {
        if (const NameComponent* name = getTemplateComponent<NameComponent>(info->templateName.cStr()))
            info->uniqueIdentifier = name->uniqueIdentifier;
        if (info->uniqueIdentifier.isEmpty())
            return;
    }
    kj::Array<uint32_t>* group = namedGroups.find(info->uniqueIdentifier);
    // Runs before the own id is appended, so only members registered earlier can serve as master.
    // The first member of a group finds nothing to copy.
    if (group && info->persistentData) {
        const DialogueComponent* dialogue = getTemplateComponent<DialogueComponent>(info->templateName.cStr());
        if (dialogue && dialogue->isSyncedToMasterDialogue)
            syncToMasterDialogue(*info->persistentData, *group);
    }
    if (!group)
        group = namedGroups.insert(info->uniqueIdentifier, kj::Array<uint32_t>());
    group->append(uint32_t(info->entityId));
}

void EntityFactory::syncToMasterDialogue(PersistentEntityData& record, const kj::Array<uint32_t>& group) const
{
    // The first member in group order that has both a record and a master dialogue is the source;
    // later masters are ignored. Members whose slot is empty or that have no record are passed
    // over.
    for (uint32_t id : group) {
        const SpawnEntityInfo* member = getSpawnEntityInfo(int32_t(id));
        if (!member || !member->persistentData)
            continue;
        const DialogueComponent* dialogue = getTemplateComponent<DialogueComponent>(member->templateName.cStr());
        if (!dialogue || !dialogue->isMasterDialogue)
            continue;
        const PersistentEntityData& master = *member->persistentData;
        // Members can share one record, and then there is nothing to copy.
        if (&master == &record)
            return;
        // The choices are the master's own objects; the rest are copies.
        record.dialogueChoices = master.dialogueChoices;
        record.dialogueNpcGreetings = master.dialogueNpcGreetings;
        record.dialogueFarTextSets = master.dialogueFarTextSets;
        record.dialogueCurrentFarTextSetIndex = master.dialogueCurrentFarTextSetIndex;
        return;
    }
}

// Turns an attachment entry of a template into a description of its own, placed in the world by
// the parent. The physical originator is the direct parent, while the logical one is handed down
// the chain. If 3 has no logical originator and spawns 8, which spawns 11, then 11 has physical
// originator 8 and logical originator 3.
SpawnEntityInfo EntityFactory::makeAttachmentChild(const SpawnEntityInfo& child, const SpawnEntityInfo& parent,
                                                   int32_t parentId) const
{
    SpawnEntityInfo made(child);
    made.physicalOriginatorId = parentId;
    made.physicalOriginatorPosition = parent.position;
    made.logicalOriginatorId = parent.logicalOriginatorId;
    made.logicalOriginatorPosition = parent.logicalOriginatorPosition;
    made.logicalOriginatorFactions = parent.logicalOriginatorFactions;
    if (made.logicalOriginatorId == -1)
        made.logicalOriginatorId = parentId;
    // When the parent has no factions to hand down, those of its template stand in.
    if (made.logicalOriginatorFactions.none()) {
        if (const auto* faction = getTemplateComponent<FactionComponent>(parent.templateName.cStr()))
            made.logicalOriginatorFactions = faction->factionBits;
    }
    // Uses the parent's own position, orientation and original scale, so the parent must have its
    // final place before its children are made.
    made.placeRelativeTo(parent.position, parent.orientation, parent.scaleOriginal);
    made.attachToOriginator = true;
    // The shelved player rides along; without a player configuration alive the child stays as
    // its template has it.
    if (made.riderTag.contains("<PlayerRider") && !shared::playerConfigView.isEmpty()) {
        const SpawnEntityInfo& shelved = shared::playerConfigView[0].playerConfig->shelvedPlayer;
        made.templateName = shelved.templateName;
        made.persistentData = shelved.persistentData;
        made.isRider = true;
    }
    return made;
}

// Visits the attachment lists one after the other and hands over a finished child for each entry.
// The template is taken from parent, the registered copy, whose template name may have been
// replaced by its record; description only decides whether ground particles are included.
template <class Visit>
void EntityFactory::forEachAttachmentChild(const SpawnEntityInfo& description, const SpawnEntityInfo& parent,
                                           int32_t parentId, Visit&& visit)
{
    const auto* spawner = getTemplateComponent<AttachmentSpawnerComponent>(parent.templateName.cStr());
    if (!spawner)
        return;
    // The lists are shared with the template: hold them while children are registered.
    const kj::SharedPtr<kj::Array<SpawnEntityInfo>> lists[] = {
        spawner->spawns, spawner->secondarySpawns, spawner->collisionShapeSpawns,
        description.isGroundParticleSpawnAllowed ? spawner->groundParticleSpawns
                                                 : kj::SharedPtr<kj::Array<SpawnEntityInfo>>(),
        spawner->soundSpawns};
    for (const auto& list : lists) {
        if (!list)
            continue;
        for (const SpawnEntityInfo& element : *list)
            visit(makeAttachmentChild(element, parent, parentId));
    }
}

// Files the description for later spawning, then registers and files its attachment children, and
// theirs in turn, down to templates that have no attachment spawner. Each child rolls its own
// chance, and a refused child takes its whole branch with it.
void EntityFactory::enqueueSpawn(const SpawnEntityInfo& description, const SpawnRegistration& registration)
{
    if (!registration.info)
        return;
    addToSpawnGrid(registration.info, registration.entityId);
    forEachAttachmentChild(description, *registration.info, registration.entityId,
                           [&](const SpawnEntityInfo& child) {
                               const SpawnRegistration registered = addSpawnInfo(child);
                               if (registered.entityId != -1)
                                   enqueueSpawn(child, registered);
                           });
}

// Spawns at once what enqueueSpawn would file for later. Null means that the description was
// refused, that no entity came of it or that the filter turned it down.
kj::Entity* EntityFactory::spawn(kj::EntityTransaction& transaction, const SpawnEntityInfo& description,
                                 const std::function<bool(kj::EntityProxy)>& filter)
{
    const SpawnRegistration registration = addSpawnInfo(description);
    if (registration.entityId == -1)
        return nullptr;
    // The slot keeps the description while children are registered (the table may grow).
    const kj::SharedPtr<SpawnEntityInfo> info = spawnInfos[registration.entityId];
    info->isSpawnedImmediately = true;
    kj::Entity* entity = spawnEntity(transaction, *info, registration.entityId);
    if (!entity)
        return nullptr;
    // The filter runs before the children exist, so a rejection has just this one entity to
    // remove. Children are spawned without a filter.
    if (filter && !filter(kj::EntityProxy(entity))) {
        removeEntity(transaction, registration.entityId);
        return nullptr;
    }
    // The children's results are ignored: one that fails leaves the parent and its siblings in
    // place.
    forEachAttachmentChild(description, *info, registration.entityId,
                           [&](const SpawnEntityInfo& child) { spawn(transaction, child); });
    classify(*info, *entity);
    return entity;
}

// The callback is handed on by address through a member, which stays set while the attachment
// children are spawned as well. Calls must not nest, because the inner one would clear the member
// for the outer.
kj::Entity* EntityFactory::spawnBuilt(kj::EntityTransaction& transaction, const SpawnEntityInfo& description,
                                      const std::function<void(kj::Entity&)>& onBuilt)
{
    m_onBuilt = &onBuilt;
    kj::Entity* entity = spawn(transaction, description);
    m_onBuilt = nullptr;
    return entity;
}

void EntityFactory::classify(SpawnEntityInfo& info, const kj::Entity& entity)
{
    // Decides again what addSpawnInfo decided from the template, this time from the components the
    // entity really has. A forced flag is left alone in both places.
    if (!info.isSavedAsDynamicForced)
        info.isSavedAsDynamic = isSavedAsDynamic(
            [&](auto* type) { return entity.getComponent<std::remove_pointer_t<decltype(type)>>(); });
    // What the player picks up, and what senses particles, is never put back by a load.
    if (entity.hasComponent<InteractionComponent>() && entity.hasComponent<TransformComponent>() &&
        entity.hasComponent<LabelComponent>() && interactionTypeWithoutSeeker(entity) == InteractionType::PickUp)
        info.isResetToOriginalStateAllowed = false;
    if (entity.hasComponent<SensorParticleComponent>())
        info.isResetToOriginalStateAllowed = false;
}

// Without a story generator the name stands for itself and the form is empty, so callers get a
// usable template name either way.
ResolvedTemplateAndForm EntityFactory::resolveTemplateName(const kj::String& name)
{
    if (storyGenerator)
        return storyGenerator->resolveTemplateAndForm(name, true);
    return ResolvedTemplateAndForm{name, kj::String()};
}
