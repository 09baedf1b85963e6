// Building an entity from its spawn description: the template's components, then the steps that
// make them match the description.
#include "game/factory/EntityFactory.h"

#include "data/DialogueChoice.h"
#include "data/Factions.h"
#include "data/components/CharacterComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"

namespace {

// Drops the sub-choices that are injected clues with nothing to say; true when the choice is one
// of them itself.
bool pruneEmptyClueChoices(DialogueChoice& choice)
{
    // The index advances only when nothing was removed, since after a removal the next element
    // sits at i. Null entries are kept.
    for (int32_t i = 0; i < choice.choices.count();) {
        if (choice.choices[i] && pruneEmptyClueChoices(*choice.choices[i]))
            choice.choices.removeAt(i);
        else
            ++i;
    }
    // Judged after the loop, so a clue choice whose sub-choices were all dropped counts as empty
    // too, and a chain of empty clues collapses from its leaf upwards. A choice without the clue
    // flag is kept even when it has no texts.
    return choice.isClueInjectedHere && choice.npcTextsFirstTime.isEmpty() && choice.npcTexts.isEmpty() &&
           choice.npcTextsMidConversation.isEmpty() && choice.choices.isEmpty();
}

void pruneDialogue(DialogueComponent& dialogue)
{
    for (int32_t i = 0; i < dialogue.choices.count();) {
        if (dialogue.choices[i] && pruneEmptyClueChoices(*dialogue.choices[i]))
            dialogue.choices.removeAt(i);
        else
            ++i;
    }
    // Greetings go by the flag alone; their text is not looked at.
    for (int32_t i = 0; i < dialogue.npcGreetings.count();) {
        if (dialogue.npcGreetings[i].isClueGreetingInjectedHere)
            dialogue.npcGreetings.removeAt(i);
        else
            ++i;
    }
}

} // namespace

float EntityFactory::randomFraction(kj::Random& generator) noexcept
{
    return generator.nextUnit();
}

// Multiplies scale factors up the chain of originators until it meets a live entity, a missing
// slot or one that does not use its originator's scale. Example: factor 2, template scale 1.5 and
// a live originator at 0.5 give 1.5. An id of -1 at the start gives 1.
float EntityFactory::getEntityScale(int32_t entityId) const
{
    // Walked, not recursed: an originator chain visits at most every slot once, so a walk longer
    // than the table has looped.
    float scale = 1.0f;
    for (int32_t steps = 0; entityId != -1; ++steps) {
        // A looped chain has no meaningful product, so what was gathered so far is discarded for a
        // neutral 1.
        if (steps > spawnInfos.count())
            return 1.0f;
        if (isLoaded) {
            // A live transform ends the walk, because its scale is already the finished value:
            // setUpSpawned has worked the factors into it, and multiplying them again would count
            // them twice.
            if (const shared::TransformViewType::Cursor* row = shared::transformView.find(entityId))
                return scale * row->transform->scale;
        }
        const SpawnEntityInfo* slot = spawnInfoAt(entityId);
        if (!slot)
            return scale;
        const SpawnEntityInfo& info = *slot;
        scale *= info.scaleFactor;
        if (const auto* transform = getTemplateComponent<TransformComponent>(info.templateName.cStr()))
            scale *= transform->scale;
        if (!info.useOriginatorScale)
            return scale;
        entityId = info.physicalOriginatorId;
    }
    return scale;
}

// Creates the entity, counts it, runs the pending callback and then fits the components to the
// description. Returns null when the template is unknown or cannot be instantiated, and in those
// cases the counters are unchanged. An empty template name is valid and gives a bare entity that
// still passes through the set-up.
kj::Entity* EntityFactory::spawnEntity(kj::EntityTransaction& transaction, const SpawnEntityInfo& info,
                                       int32_t entityId)
{
    kj::Entity* entity = nullptr;
    if (info.templateName.isEmpty()) {
        entity = transaction.createEntity(entityId, "");
    } else {
        kj::EntityTemplate* found = findTemplate(info.templateName);
        if (!found)
            return nullptr;
        entity = found->instantiate(transaction, entityId);
        if (!entity)
            return nullptr;
    }
    ++spawnedThisFrame;
    // The budget stops at zero and does not go negative.
    if (spawnBudget > 0)
        --spawnBudget;
    // Cleared before the call, so the callback runs once even if it spawns another entity itself.
    // It sees the template's values: position, orientation and other fields it writes may be
    // overwritten by the set-up that follows.
    if (const std::function<void(kj::Entity&)>* onBuilt = m_onBuilt) {
        m_onBuilt = nullptr;
        (*onBuilt)(*entity);
    }
    setUpSpawned(transaction, *entity, info, entityId);
    return entity;
}

// The order of the steps matters. Position comes before the steps that copy it, the saved record
// before the final scale, the scale before the equip scales and physics, and growth after all of
// these, because it may shrink the scale to zero.
void EntityFactory::setUpSpawned(kj::EntityTransaction& transaction, kj::Entity& entity, const SpawnEntityInfo& info,
                                 int32_t entityId)
{
    InstanceComponent* instance = entity.getComponent<InstanceComponent>();
    if (instance && entity.hasComponent<HideComponent>())
        instance->isHidden = true;
    const bool isAttached = isAttachedSpawn(info);
    if (isAttached) {
        auto* attachment = new AttachmentComponent(info.physicalOriginatorId, info.attachBoneName, info.positionOffset,
                                                   info.orientationOffset);
        attachment->removeIfNoParent = info.removeIfNoParent;
        attachment->removeIfParentDead = info.removeIfParentDead;
        attachment->worldUpWeight = info.attachmentWorldUpWeight;
        // The description's attachment takes the place of one the template gave.
        if (entity.hasComponent<AttachmentComponent>())
            entity.removeComponent(AttachmentComponent::s_typeId);
        // The entity takes over the component through the AutoPtr, so nothing here deletes it.
        entity.addComponent(kj::AutoPtr<kj::ComponentBase>(attachment));
    }
    TransformComponent* transform = entity.getComponent<TransformComponent>();
    if (transform) {
        transform->position = info.position;
        // Previous and current values start equal, so the entity shows no movement from the
        // template's place to its own.
        transform->previousPosition = info.position;
        transform->orientation = info.orientation;
        transform->previousOrientation = info.orientation;
    }
    if (auto* change = entity.getComponent<HealthChangeComponent>()) {
        change->physicalOriginatorId = info.physicalOriginatorId;
        // An originator position missing from the description falls back to the entity's own,
        // which is why the transform is placed first. With neither, the component keeps the value
        // it had.
        if (info.physicalOriginatorPosition)
            change->physicalOriginatorPosition = *info.physicalOriginatorPosition;
        else if (transform)
            change->physicalOriginatorPosition = transform->position;
        change->logicalOriginatorId = info.logicalOriginatorId;
        if (info.logicalOriginatorPosition)
            change->logicalOriginatorPosition = *info.logicalOriginatorPosition;
        else if (transform)
            change->logicalOriginatorPosition = transform->position;
        change->logicalOriginatorFactions = info.logicalOriginatorFactions;
    }
    if (auto* collision = entity.getComponent<CollisionDamageComponent>())
        collision->logicalOriginatorId = info.logicalOriginatorId;
    if (auto* ai = entity.getComponent<AIControlComponent>(); ai && transform)
        ai->s.originalPosition = kj::Vector2<float>{transform->position.x, transform->position.y};
    if (auto* character = entity.getComponent<CharacterTransformationComponent>())
        character->isTransformationChainFullyExhaustible = info.isCharacterTransformationChainFullyExhaustible;
    // Applied after the description's values above, so state restored here has the last word over
    // them, while the scale, equip scales, physics and death flags below work from the restored
    // state.
    if (info.persistentData) {
        kj::Entity* applied = &entity;
        kj::SharedPtr<PersistentEntityData> data = info.persistentData;
        applyPersistentEntityData(transaction, applied, data);
    }
    if (transform) {
        // Factor 2 on a transform scale of 1.5 gives 3. With useOriginatorScale the result is the
        // originator's scale, and the transform's previous value does not enter.
        transform->scale = info.useOriginatorScale ? getEntityScale(info.physicalOriginatorId)
                                                   : info.scaleFactor * transform->scale;
    }
    if (info.isRider)
        setUpRider(entity, info);
    if (auto* animation = entity.getComponent<AnimationComponent>();
        animation && animation->animationOverrides && !animation->animationOverrides->isEmpty()) {
        // The table is the template's until here: the overrides go into a copy of its own.
        using ClipTable = AnimationComponent::ClipTable;
        kj::SharedPtr<ClipTable> own(animation->animations ? new ClipTable(*animation->animations) : new ClipTable());
        // An override replaces the whole clip array of its key; keys without one keep the
        // template's clips. With no template table the copy starts empty and holds just the
        // overrides.
        for (const auto& entry : *animation->animationOverrides) {
            if (kj::Array<AnimationInfo>* clips = own->find(entry.key))
                *clips = entry.value;
            else
                own->insert(entry.key, entry.value);
        }
        animation->animations = own;
        animation->animationOverrides.reset();
    }
    if (instance && entity.hasComponent<PlayerComponent>())
        setUpPlayerHead(entity, *instance);
    // Zero means no equip scale was set, and the entity's full scale fills in. This has to run
    // before startGrowth, or a growing item would record its shrunken scale.
    if (auto* item = entity.getComponent<ItemComponent>(); item && transform) {
        if (!item->playerEquipScale)
            item->playerEquipScale = transform->scale;
        if (!item->npcEquipScale)
            item->npcEquipScale = transform->scale;
    }
    if (!config->animatedPlants) {
        if (entity.hasComponent<WaveAnimationComponent>())
            entity.removeComponent(WaveAnimationComponent::s_typeId);
        if (entity.hasComponent<StompComponent>())
            entity.removeComponent(StompComponent::s_typeId);
    }
    // A dynamic body rules out a static instance.
    bool isStaticInstanceAllowed = !info.isStaticInstanceDisabled;
    if (transform && entity.hasComponent<PhysicsComponent>() &&
        setUpPhysics(entity, info, *transform, instance, isAttached, entityId))
        isStaticInstanceAllowed = false;
    // The attachment test also covers one added from the description above. Entities with a swarm
    // or an animation get no fresh static instance either.
    if (isStaticInstanceAllowed && !entity.hasComponent<SwarmComponent>() && !entity.hasComponent<AnimationComponent>() &&
        !entity.hasComponent<AttachmentComponent>()) {
        // A fresh static instance takes the place of one the template gave.
        if (entity.hasComponent<StaticInstanceComponent>())
            entity.removeComponent(StaticInstanceComponent::s_typeId);
        entity.addComponent(kj::AutoPtr<kj::ComponentBase>(new StaticInstanceComponent()));
    }
    // Runs after the static instance is added, because it marks that component as dynamic.
    startGrowth(entity, transform);
    applyDeathFlags(entity);
    // Derives the bit set from the faction list, so a later change to the list needs the bits made
    // again.
    if (auto* interaction = entity.getComponent<InteractionComponent>(); interaction && interaction->allowedTargetFactions)
        interaction->allowedTargetFactionBits = makeFactionBitSet(*interaction->allowedTargetFactions);
    if (auto* particles = entity.getComponent<ParticleComponent>())
        particles->particleCountMultiplier = info.particleCountMultiplier;
    if (auto* camera = entity.getComponent<CameraComponent>()) {
        const CameraClientSize& window = cameraClientSize();
        camera->camera.setPerspective(0, 0, window.width, window.height, camera->near, camera->far, camera->fov);
    }
    if (auto* dialogue = entity.getComponent<DialogueComponent>())
        pruneDialogue(*dialogue);
    if (entity.hasComponent<DigSpotComponent>())
        setUpGrave(entity, info);
    if (info.performReviveAction && entity.hasComponent<ActionComponent>())
        setUpRevive(entity);
    if (auto* ai = entity.getComponent<AIControlComponent>(); info.formationId > 0 && transform && ai)
        setUpFormation(entity, info, *transform, *ai, entityId);
    // Removed as the last step, so the helpers above run while it can still be on the entity.
    if (entity.hasComponent<MapSplatComponent>())
        entity.removeComponent(MapSplatComponent::s_typeId);
}

// Draws a growth time and starting progress if none are set yet, then shrinks the entity to match.
// The scale passed in must be the full-grown one, as it is kept as the target.
void EntityFactory::startGrowth(kj::Entity& entity, TransformComponent* transform)
{
    GrowthComponent* growth = entity.getComponent<GrowthComponent>();
    if (!growth)
        return;
    // Written as a negation so that NaN counts as unset along with negative values. A duration of
    // zero or more, such as a restored one, keeps its progress and start time.
    if (!(growth->duration >= 0.0)) {
        const kj::Vector2<float> hours = growth->durationRangeInHours;
        const float r1 = randomFraction();
        // Hours become seconds: a range of 2 to 4 with r1 = 0.5 gives 3 hours, or 10800.
        growth->duration = double(hours.x + r1 * (hours.y - hours.x)) * 3600.0;
        const kj::Vector2<float> range = growth->startStateRange;
        float start = range.x;
        // An equal or reversed range uses its lower field x and takes no second random number.
        if (range.x < range.y) {
            const float r2 = randomFraction();
            start = r2 >= 1.0f ? range.y : r2 <= 0.0f ? range.x : range.x + r2 * (range.y - range.x);
        }
        growth->elapsedTime = growth->duration * double(start);
        // The start is dated back by the progress already made. With a duration of 10800 and start
        // 0.25, elapsedTime is 2700; on day 2 at hour 6 the clock reads 194400, so growth began at
        // 191700.
        growth->startWorldTime = (double(dayIndex) * 24.0 + double(hourOfDay)) * 3600.0 - growth->elapsedTime;
    }
    if (transform) {
        // Saved before the scale is overwritten, since the full size could not be recovered from a
        // scale of zero.
        growth->targetScale = transform->scale;
        // The order of the tests keeps the division sound: the last branch is reached with
        // elapsedTime between zero and duration, so duration is above zero. Target 2 at 2700 of
        // 10800 gives 0.5.
        if (growth->elapsedTime <= 0.0)
            transform->scale = 0.0f;
        else if (growth->elapsedTime >= growth->duration)
            transform->scale = growth->targetScale;
        else
            transform->scale = float(double(growth->targetScale) * growth->elapsedTime / growth->duration);
    }
    // Label and interaction are switched off whatever the progress, even when the entity is
    // already at full scale.
    if (auto* label = entity.getComponent<LabelComponent>())
        label->isEnabled = false;
    if (auto* interaction = entity.getComponent<InteractionComponent>())
        interaction->isEnabled = false;
    if (auto* staticInstance = entity.getComponent<StaticInstanceComponent>())
        staticInstance->isDynamic = true;
}

// Makes the entity start dead when a quest flag tied to its death is already set. It reads the
// damage, so it has to follow the saved record.
void EntityFactory::applyDeathFlags(kj::Entity& entity)
{
    HealthComponent* health = entity.getComponent<HealthComponent>();
    if (!health)
        return;
    // Copied before the flags are checked, so an entity declared dead below keeps its earlier
    // damage in this field.
    health->healthDamageTakenVisualization = health->healthDamageTaken;
    if (!health->deathSetFlags)
        return;
    // One set flag is enough. Further matches write the same values again, so the loop need not
    // stop early.
    for (const kj::String& flag : *health->deathSetFlags) {
        if (!quests().questFlags.contains(flag))
            continue;
        // Damage equal to the full health leaves nothing: health 100 gets damage 100, whatever it
        // had taken before.
        health->healthDamageTaken = health->health;
        health->invulnerable = false;
        health->isLoadedDead = true;
        health->isDeathSilent = true;
    }
}
