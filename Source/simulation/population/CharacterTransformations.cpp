/*
 * Replaces entities by others, or only changes quest flags, when the conditions listed in their
 * transformation component are met. Each tick first restores entities that asked to be turned
 * back, then tries the rows in passes: chains that may run to exhaustion, ordinary
 * transformations, and last the postponable ones while spawn budget remains. A transformation that
 * passes its checks edits the flags, spawns the successor, hands state over to it and only then
 * removes the old entity. A world transition uses one pass over everything, without the budget.
 */
#include "simulation/population/CharacterTransformations.h"

#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LiveWorldHooks.h"
#include "simulation/TickViews.h"
#include "simulation/population/Cycling.h"
#include "world/StoryGenerator.h"

#include <algorithm>

namespace {

// In world units. Nearer than this a change counts as noticeable even behind the camera.
constexpr float kOutOfViewDistance = 20.0f;

struct StorageViewCursor {
    CharacterUndoTransformationComponent* undo;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        undo = kj::requiredComponent<CharacterUndoTransformationComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<CharacterUndoTransformationComponent, TransformComponent>;
};
using StorageViewType = tick::RequiringView<StorageViewCursor, CharacterUndoTransformationComponent, TransformComponent>;

// Null without a camera, and then the out-of-view condition is not applied.
const Camera* firstCamera()
{
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    return cameras.isEmpty() ? nullptr : &cameras[0].camera->camera;
}

// Turns an entity back into the one stored in its undo component. The stored data goes under its
// former id, but at the place where the present entity now stands.
bool restoreRequested(kj::EntityTransaction& transaction, EntityFactory& factory)
{
    bool changed = false;
    for (const StorageViewCursor& row : localView<StorageViewType>()) {
        CharacterUndoTransformationComponent& undo = *row.undo;
        if (!undo.isRestoreRequested || !undo.entity)
            continue;
        SpawnEntityInfo info;
        info.templateName = undo.entity->templateName;
        info.entityId = undo.entityId;
        info.position = row.transform->position;
        info.orientation = row.transform->orientation;
        info.persistentData = undo.entity;
        // The present entity is removed only once its replacement exists, so a failed spawn does
        // not leave an empty place.
        if (factory.spawn(transaction, info))
            factory.removeEntity(transaction, row.entity->m_id);
        // Without stored data the guard above skips this row, so one request is acted on at most
        // once.
        undo.entity = kj::SharedPtr<PersistentEntityData>();
        changed = true;
    }
    return changed;
}

// An entity without a quest component has no areas to check and passes.
bool areAreasMet(const CharacterTransformation& t, const QuestComponent* quest)
{
    if (t.requiredVisitAreas.isEmpty() || !quest)
        return true;
    // A single area means being there now, while several mean that each has been visited at some
    // time. One entry "Mill" needs presence in the mill; "Mill" and "Cave" need only both visits,
    // in any order.
    if (t.requiredVisitAreas.count() == 1)
        return quest->currentAreas.contains(t.requiredVisitAreas[0]);
    for (const kj::String& area : t.requiredVisitAreas)
        if (!quest->visitedAreas.contains(area))
            return false;
    return true;
}

bool areTemplatesInAreas(const CharacterTransformation& t)
{
    if (t.requiredTemplateInAreas.isEmpty())
        return true;
    shared::QuestViewType& questers = registeredView(shared::questView);
    for (const RequiredTemplateInArea& required : t.requiredTemplateInAreas) {
        int32_t count = 0;
        // Adds 1 for each entity of that name now inside the area. With a templateCount of 2,
        // three such entities of which two are inside are enough.
        for (const shared::QuestViewType::Cursor& row : questers)
            count += row.entity->m_name == required.templateName && row.quest->currentAreas.contains(required.areaName);
        if (count < required.templateCount)
            return false;
    }
    return true;
}

// The new entity takes over what the old one hands on.
void handOver(kj::EntityTransaction& transaction, const CharacterTransformation& t,
              const shared::TransformationViewCursor& row, kj::Entity& spawned, EntityFactory& factory)
{
    // Must run while the old entity still exists, since its components are read here and its
    // persistent data is captured for a later return. Most parts are copied only if both entities
    // have the component.
    const int32_t id = row.entity->m_id;
    if (auto* undo = spawned.getComponent<CharacterUndoTransformationComponent>()) {
        undo->entityId = id;
        undo->entity = factory.createPersistentEntityData(id, true);
    }
    // Passes the chain state on, so that the successor's own transformations can follow under the
    // same relaxed conditions.
    if (auto* chain = spawned.getComponent<CharacterTransformationComponent>())
        chain->isTransformationChainFullyExhaustible = row.characterTransformation->isTransformationChainFullyExhaustible;
    if (auto* particle = spawned.getComponent<ParticleComponent>(); particle && row.particle) {
        particle->store = row.particle->store;
    }
    if (auto* light = spawned.getComponent<PointLightComponent>(); light && row.pointLight) {
        // The light goes on from the same point of its animation, without a visible jump at the
        // swap.
        light->timer = row.pointLight->timer;
        light->currentIntensity = row.pointLight->currentIntensity;
        light->animatedIntensity = row.pointLight->animatedIntensity;
    }
    if (t.isNameTransferred && row.name)
        if (auto* name = spawned.getComponent<NameComponent>())
            *name = *row.name;
    if (t.isAttachmentTransferred && row.attachment) {
        // Attachment is the one component added when the successor lacks it, so that it stays
        // attached where the old entity was. It is looked up again afterwards because the first
        // lookup found nothing.
        if (!spawned.getComponent<AttachmentComponent>())
            transaction.addComponent(&spawned, kj::AutoPtr<kj::ComponentBase>(new AttachmentComponent()));
        if (auto* attachment = spawned.getComponent<AttachmentComponent>())
            *attachment = *row.attachment;
    }
    if (auto* sleep = spawned.getComponent<SleepComponent>(); sleep && row.sleep)
        *sleep = *row.sleep;
    if (auto* portal = spawned.getComponent<ExitPortalComponent>(); portal && row.exitPortal)
        *portal = *row.exitPortal;
}

void removeTransformed(kj::EntityTransaction& transaction, const shared::TransformationViewCursor& row,
                       EntityFactory& factory)
{
    factory.removeEntity(transaction, row.entity->m_id);
    CharacterTransformationComponent& component = *row.characterTransformation;
    // The second entity is taken away along with the transformed one, and the id is reset so that
    // it is not removed again.
    if (component.additionalEntityRemovalId != -1) {
        factory.removeEntity(transaction, component.additionalEntityRemovalId);
        component.additionalEntityRemovalId = -1;
    }
}

enum class Pass { All, NotPostponed, Postponed };

bool isInPass(const CharacterTransformation& t, Pass pass)
{
    // A transformation that only changes flags is never postponed, even if marked postponable, so
    // it belongs to the NotPostponed pass.
    const bool isPostponed = t.isTransformationEnabled && t.isPostponable;
    return pass == Pass::All || (pass == Pass::Postponed) == isPostponed;
}

} // namespace

// Returns true when the transformation took effect, be it only through flags. Up to step 9 a
// failed condition leaves flags and entities alone; only the waiting clock may be started. If
// isRequested holds a value, that value decides; without one, transformations activated by
// interaction or riding stay idle and the others go ahead unasked.
bool updateCharacterTransformation(kj::EntityTransaction& transaction, CharacterTransformation& t,
                                   const shared::TransformationViewCursor& row, const Camera* camera,
                                   EntityFactory& factory, QuestStorage& quests, const HudFadeState& screen,
                                   bool isWorldTransition, bool isSleeping, double worldTime, bool isHiding)
{
    const CharacterTransformationComponent& component = *row.characterTransformation;
    // A running chain waives four conditions: the required world transition, hiding, being out of
    // view, and the waiting time. Flags, areas, sleep and a forbidden transition still apply.
    const bool isExhaustible = component.isTransformationChainFullyExhaustible;
    const kj::String& entityName = row.entity->m_name;
    kj::Set<kj::String>& flags = quests.questFlags;

    // 1: self guard.
    if (t.templateName == entityName && t.forbiddenFlags.isEmpty()) {
        print_message("%s: CharacterTransformationComponent transforms into itself without forbidden flags to keep it "
                      "in check; danger of infinite spawning!\n",
                      entityName.cStr());
        return false;
    }
    // 2: request.
    if (t.isRequested.hasValue() ? !*t.isRequested : (t.isActivatedByInteraction || t.isRidingActivatedByInteraction))
        return false;
    // 3: world, sleep and hiding.
    if (t.isWorldTransitionRequired && !isWorldTransition && !isExhaustible)
        return false;
    if (t.isWorldTransitionForbidden && isWorldTransition)
        return false;
    if (t.isSleepingRequired && !isSleeping)
        return false;
    // Hiding is not asked for during a world transition.
    if (t.isHidingRequired && !isHiding && !isWorldTransition && !isExhaustible)
        return false;
    // 4: flags.
    for (const kj::String& flag : t.requiredFlags)
        if (!flag.isEmpty() && !flags.contains(flag))
            return false;
    for (const kj::String& flag : t.forbiddenFlags)
        if (flags.contains(flag))
            return false;
    // 5, 6: areas.
    if (!areAreasMet(t, row.quest) || !areTemplatesInAreas(t))
        return false;
    // 7: out of view.
    if (t.isOutOfViewRequired && !isWorldTransition && !isExhaustible && !isScreenBlackedOut(screen) && camera &&
        row.transform) {
        // Squares are compared to save the root. An offset of (12, 16, 0) gives 400, which is not
        // below 20 * 20, so from there on only being on screen prevents the change. A blacked-out
        // screen lifts the whole condition.
        const kj::Vector3<float> d = row.transform->position - camera->position;
        if (d.x * d.x + d.y * d.y + d.z * d.z < kOutOfViewDistance * kOutOfViewDistance ||
            isPointOnScreen(row.transform->position, *camera))
            return false;
    }
    // 8: waiting.
    if (t.requiredWaitTimeInHours > 0.0 && !isExhaustible) {
        // A negative start means the clock is not running. As the last condition, it starts the
        // first time all others hold, and it is not reset if they fail later. World time is in
        // seconds: a wait of 2 hours begun at 1000 ends at 8200.
        if (t.startWaitTime < 0.0) {
            t.startWaitTime = worldTime;
            return false;
        }
        if (worldTime < t.requiredWaitTimeInHours * 3600.0 + t.startWaitTime)
            return false;
    }

    // 9: it happens.
    if (t.isRequested.hasValue())
        *t.isRequested = false;
    // Worked out before the sets are edited, because afterwards every flag would look as if it had
    // been right already.
    bool isFlagChanged = false;
    for (const kj::String& flag : t.removeFlags)
        isFlagChanged = isFlagChanged || flags.contains(flag);
    for (const kj::String& flag : t.setFlags)
        isFlagChanged = isFlagChanged || !flags.contains(flag);
    // A flags-only transformation whose flags are already as wanted has nothing to do. Reporting
    // it as done would use up spawn budget on every tick and keep later entries of the same entity
    // from being tried.
    if (!t.isTransformationEnabled && !isFlagChanged)
        return false;
    // Removal comes before setting, so a flag named in both lists ends up set.
    removeFlags(flags, t.removeFlags);
    setFlags(flags, t.setFlags);
    if (!t.isTransformationEnabled)
        return true;

    // 10: second self guard.
    if (t.templateName == entityName) {
        print_message("%s: CharacterTransformationComponent transforms into itself, and it's probably infinitely "
                      "spawning!\n",
                      entityName.cStr());
        return false;
    }

    // 11: the new entity.
    if (!t.templateName.isEmpty()) {
        // With an empty templateName this block is skipped, and the entity disappears without a
        // successor.
        const ResolvedTemplateAndForm resolved = factory.resolveTemplateName(t.templateName);
        SpawnEntityInfo info;
        info.isLoadingAllowed = t.isLoadingAllowed;
        info.performReviveAction = t.performReviveAction;
        info.isPersistentDataRequested = true;
        info.isSavedAsDynamicForced = true;
        info.templateName = resolved.templateName;
        info.formName = resolved.formName;
        if (row.name)
            info.uniqueIdentifier = row.name->uniqueIdentifier;
        if (row.transform) {
            info.position = row.transform->position;
            info.orientation = row.transform->orientation;
        }
        if (t.useOriginatorScale) {
            // The successor is told which entity to take its scale from, so this too relies on the
            // old one still being there.
            info.physicalOriginatorId = row.entity->m_id;
            info.useOriginatorScale = true;
        }
        kj::Entity* spawned = factory.spawn(transaction, info);
        if (!spawned) {
            // The entity stays: only a change of flags counts as a transformation.
            print_message("%s: CharacterTransformationComponent could not spawn \"%s\"\n", entityName.cStr(),
                          t.templateName.cStr());
            return isFlagChanged;
        }
        // 12: hand-over.
        handOver(transaction, t, row, *spawned, factory);
        // Comes after the hand-over, because the new entity may be despawned here and is not used
        // again afterwards.
        despawnIfBeyondHideDistance(spawned, camera, factory);
    }
    // 13: the old entity goes.
    removeTransformed(transaction, row, factory);
    return true;
}

namespace GameSystems {

// Returns true if anything was restored, transformed or had its flags changed. Hiding is passed on
// as false, so a transformation that requires it happens here only in a chain or a world
// transition.
bool updateCharacterTransformations(kj::EntityTransaction& transaction, EntityFactory& factory, QuestStorage& quests,
                                    const HudFadeState& screen, bool isWorldTransition, bool isSleeping,
                                    double worldTime)
{
    bool changed = restoreRequested(transaction, factory);
    const Camera* camera = firstCamera();
    shared::TransformationViewType& view = registeredView(shared::transformationView);

    // The transformation that happened, or null.
    const auto tryRow = [&](const shared::TransformationViewType::Cursor& row, Pass pass,
                            bool worldTransition) -> const CharacterTransformation* {
        // The list order is the priority: the first entry that takes effect ends the search, so an
        // entity changes at most once per try.
        for (CharacterTransformation& t : row.characterTransformation->transformations) {
            if (!isInPass(t, pass))
                continue;
            // Only the postponed pass stops at an empty budget; the others go on regardless.
            if (pass == Pass::Postponed && factory.spawnBudget == 0)
                return nullptr;
            if (updateCharacterTransformation(transaction, t, row, camera, factory, quests, screen, worldTransition,
                                              isSleeping, worldTime, false))
                return &t;
        }
        return nullptr;
    };

    if (isWorldTransition) {
        for (const shared::TransformationViewType::Cursor& row : view) {
            // An entity for which nothing more applies ends its chain, which brings the waived
            // conditions back.
            if (tryRow(row, Pass::All, true))
                changed = true;
            else
                row.characterTransformation->isTransformationChainFullyExhaustible = false;
        }
        return changed;
    }

    // An entity that transformed in one pass is not tried again in a later one: it is already
    // on its way out.
    static kj::Array<int32_t> done;
    // Kept static to reuse its memory between calls, so it must be emptied here or ids from the
    // previous tick would be skipped. Only one call may run at a time.
    done.removeAll();
    // Every transformation takes one from the spawn budget; a spawn takes its own share already.
    const auto transformed = [&](const shared::TransformationViewType::Cursor& row, const CharacterTransformation& t,
                                 int32_t budgetBefore) {
        changed = true;
        // After a change of flags alone the entity stays, so it may still be tried in a later
        // pass.
        if (t.isTransformationEnabled)
            done.append(row.entity->m_id);
        // Starting from a budget of 3, a spawn that has already brought it to 2 costs nothing
        // more, while a change without a spawn is charged here and also leaves 2.
        if (factory.spawnBudget > 0 && factory.spawnBudget == budgetBefore)
            --factory.spawnBudget;
    };
    for (const shared::TransformationViewType::Cursor& row : view) {
        // Chains go first. A row whose chain ends here has its mark cleared and gets another try
        // in the passes below, this time under the full conditions.
        if (!row.characterTransformation->isTransformationChainFullyExhaustible)
            continue;
        // Read before the attempt, so that transformed can tell whether a spawn has already paid.
        const int32_t budget = factory.spawnBudget;
        if (const CharacterTransformation* t = tryRow(row, Pass::All, false))
            transformed(row, *t, budget);
        else
            row.characterTransformation->isTransformationChainFullyExhaustible = false;
    }
    // All rows go through the ordinary pass before any postponable transformation is tried, so the
    // latter get only the budget that is left.
    for (Pass pass : {Pass::NotPostponed, Pass::Postponed})
        for (const shared::TransformationViewType::Cursor& row : view) {
            // Rows still in a chain have had their turn above and continue on the next call.
            if (row.characterTransformation->isTransformationChainFullyExhaustible || done.contains(row.entity->m_id))
                continue;
            const int32_t budget = factory.spawnBudget;
            if (const CharacterTransformation* t = tryRow(row, pass, false))
                transformed(row, *t, budget);
        }
    return changed;
}

} // namespace GameSystems
