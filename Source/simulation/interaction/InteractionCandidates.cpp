/*
 * Builds the ordered list of things a character can focus or interact with.
 * updateInteractionTargets resets the seeker's awareness of the player, runs
 * collectInteractionCandidates over its sensor shapes and puts a forced target, such as a
 * conversation partner, in front. The collection takes physics overlaps through a chain of
 * filters, then inserts each survivor at its sorted place. Both work on one list per thread, and
 * the near pass must come before the far one because the first entry for an entity wins. Along the
 * way they write to components: awareness on the seeker, label state and interaction type on
 * targets.
 */
#include "simulation/interaction/InteractionCandidates.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/SpawnBounds.h"
#include "simulation/animation/Actions.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/interaction/InteractionTypes.h"
#include "simulation/interaction/Interactions.h"
#include "simulation/motion/CharacterMotion.h"

#include <cmath>
#include <numbers>

namespace {

using V3 = kj::Vector3<float>;
using Row = shared::InteractionViewCursor;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
// Inside this horizontal distance a character notices the player without seeing it.
constexpr float kNoticeDistance = 5.0f;

const kj::Set<kj::String>& flagsOf(const GameSystemContext& context)
{
    // A static empty set, so the returned reference stays valid when there is no quest storage.
    static const kj::Set<kj::String> none;
    return context.questStorage ? context.questStorage->questFlags : none;
}

const HUDComponent* firstHud()
{
    const shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

V3 centreOf(const TransformComponent& transform) noexcept
{
    return transform.position + kj::rotate(transform.orientation, transform.centerOffset);
}

V3 lookDirectionOf(const Row& row) noexcept
{
    return row.characterMotion ? row.characterMotion->lookDirection : row.transform->orientation.rotateUnitX();
}

InteractionSeeker seekerOf(const Row& row) noexcept
{
    InteractionSeeker seeker;
    seeker.inventory = row.inventory;
    seeker.stamina = row.stamina;
    seeker.attachment = row.attachment;
    seeker.player = row.player;
    return seeker;
}

// The motion that judges the target: its mount's when it rides one.
const CharacterMotionComponent* motionOf(const Row& target)
{
    // Looks only at the direct parent. If that has no motion row, the target's own motion is used,
    // which may be null.
    if (target.attachment && target.attachment->parentEntityId != -1)
        if (const shared::CharacterMotionViewCursor* parent =
                registeredView(shared::characterMotionView).find(target.attachment->parentEntityId))
            return parent->characterMotion;
    return target.characterMotion;
}

bool wears(const InventoryComponent* inventory, const kj::String& templateName)
{
    if (!inventory)
        return false;
    for (const ItemSlot& slot : inventory->itemSlots)
        if (slot.item && slot.item->templateName == templateName)
            return true;
    return false;
}

// False when there is no dialogue or when no choice differs from the guard's own. With the id "a",
// choices {a} give false and {a, b} give true. An empty id makes any guard with dialogue passable.
bool isGuardPassable(const Row& target)
{
    if (!target.dialogue)
        return false;
    const kj::String& id = target.interaction->relicGuardDialogueChoiceId;
    if (id.isEmpty())
        return true;
    for (const kj::SharedPtr<DialogueChoice>& choice : target.dialogue->choices)
        if (!choice || choice->dialogueChoiceId != id)
            return true;
    return false;
}

void insertAt(kj::Array<InteractionCandidate>& list, int32_t index, const InteractionCandidate& candidate)
{
    // Appending grows the list by one, then the tail moves right: C put at 1 in [A, B] goes
    // through [A, B, C] and [A, B, B] to [A, C, B]. The candidate must not be an element of the
    // list, as the shift could overwrite it before the last assignment.
    list.append(candidate);
    for (int32_t i = list.count() - 1; i > index; --i)
        list[i] = list[i - 1];
    list[index] = candidate;
}

int32_t indexOfTarget(const kj::Array<InteractionCandidate>& list, int32_t id) noexcept
{
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i].target->entity->m_id == id)
            return i;
    return -1;
}

// Keeps its contents between uses, so it has to be emptied before each one.
kj::Array<int>& ignoredIds()
{
    thread_local kj::Array<int> ids;
    return ids;
}

// Shared by all updates on a thread; the contents last only until the next
// updateInteractionTargets there.
kj::Array<InteractionCandidate>& candidateList()
{
    thread_local kj::Array<InteractionCandidate> list;
    return list;
}

const Row* findRow(int32_t id) { return id < 0 ? nullptr : registeredView(shared::interactionView).find(id); }

} // namespace

// Adds to candidates without clearing it, so that two passes can build one list. Has side effects
// even for targets it rejects: a player seeker updates their labels, and a seeker may become aware
// of a player before a later test drops that player.
void collectInteractionCandidates(kj::PhysicsShape* sensor, bool isFar, const Row& seeker,
                                  const GameSystemContext& context, kj::Array<InteractionCandidate>& candidates)
{
    if (!sensor || !context.physics)
        return;
    const shared::InteractionViewType& view = registeredView(shared::interactionView);
    InteractionComponent& own = *seeker.interaction;
    const int32_t seekerId = seeker.entity->m_id;
    const bool isPlayerSeeker = seeker.player != nullptr;
    const kj::Set<kj::String>& flags = flagsOf(context);
    const HUDComponent* hud = firstHud();
    const bool isSleeping =
        seeker.action && (isActionPlaying("Sleep", *seeker.action) || isActionPlaying("AwakeAtCampfire", *seeker.action));
    const bool hasFactionFilter = own.allowedTargetFactionBits.any();
    const V3 centre = centreOf(*seeker.transform);
    const V3 look = lookDirectionOf(seeker);
    kj::Vector2<float> lookAhead(look.x, look.y);
    // The look is flattened and brought to length 1 so that the products below are plain cosines.
    // A vertical look stays a zero vector.
    const float lookLength = lookAhead.length();
    if (lookLength > 0.0f)
        lookAhead = lookAhead * (1.0f / lookLength);
    const float fov = seeker.sight ? seeker.sight->fieldOfVision : 180.0f;
    const float coneCos = std::cos(fov * 0.5f * kDegrees);
    // A quarter of the field is half the angle to either side: for a field of 120, coneCos is cos
    // 60 = 0.5 and halfConeCos is cos 30 = 0.87.
    const float halfConeCos = std::cos(fov * 0.25f * kDegrees);

    const auto [first, last] = context.physics->findTriggerOverlaps(sensor);
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const int32_t id = kj::getPhysicsId(*overlap->second.otherActor);
        // The sensor can overlap the seeker's own body.
        if (id == seekerId)
            continue;
        const Row* found = view.find(id);
        if (!found)
            continue;
        const Row& target = *found;
        InteractionComponent& interaction = *target.interaction;
        if (!interaction.isEnabled)
            continue;
        // Done before the filters below so that the label is right even if the target is skipped.
        // For a target with dialogue, the equipped item conditions replace the water level result.
        if (isPlayerSeeker && target.label) {
            target.label->isEnabled = computeModelTop(*target.transform, target.instance) + 1.5f >= context.waterLevel;
            if (target.dialogue) {
                static const kj::Array<kj::String> none;
                target.label->isEnabled = areEquippedItemConditionsMet(
                    target.dialogue->requiredAllEquippedItemsToEnable, none,
                    target.dialogue->forbiddenAnyEquippedItemsToEnable, none, seeker.inventory);
            }
        }
        // Targets not open to player focus need a visible label when a player seeks, and some
        // health left for any seeker: 100 health with 100 damage taken leaves 0 and is skipped.
        if (!interaction.isPlayerFocusAllowed) {
            if (isPlayerSeeker && (!target.label || target.label->visibility <= 0.0f))
                continue;
            if (target.health && target.health->health - target.health->healthDamageTaken <= 0.0f)
                continue;
        }
        const CharacterMotionComponent* motion = motionOf(target);
        // While asleep or awake at the campfire, the seeker can use only targets with a sleep
        // component.
        if (isSleeping && !target.sleep)
            continue;
        if (target.item && target.item->parentId != -1)
            continue;
        // The far pass keeps just what is usable from afar or open to player focus.
        if (isFar && !interaction.isFarInteractable && !interaction.isPlayerFocusAllowed)
            continue;
        const float distance3 = (target.transform->position - seeker.transform->position).length();
        if (target.mine && distance3 > target.mine->radius + 1.25f)
            continue;
        // An arrest is offered only close up, so beyond 1.75 a target that could be arrested is
        // left out.
        if (distance3 > 1.75f &&
            isArrestPossible(interaction, seeker.inventory, seeker.attachment != nullptr, flags,
                             target.transform->position, context.worldParams, context.worldMap))
            continue;
        const bool isPlayerTarget = target.player != nullptr;
        bool passesFactions = true;
        if (hasFactionFilter) {
            const bool isTalkingWith = isPlayerTarget && hud && hud->questDialogFocusedEntity == seekerId;
            // A player gets past the filter while talking with this seeker or when an automatic
            // talk is pending, whatever their faction.
            passesFactions = isTalkingWith || (isPlayerTarget && findPendingAutomaticTalk(own, flags) >= 0) ||
                             (target.faction && (target.faction->ownFactionBits & own.allowedTargetFactionBits).any());
            // A relic guard goes on despite the failed filter, because it must still become aware
            // of a player further down; the second passesFactions test then drops the target.
            if (!passesFactions && !own.isRelicGuard)
                continue;
        }
        if (isPlayerSeeker && interaction.isRelicGuard && !isGuardPassable(target))
            continue;
        // A seeker without a quest component is in no area and can't use such a target.
        if (!interaction.activeFromAreaName.isEmpty() &&
            (!seeker.quest || !seeker.quest->currentAreas.contains(interaction.activeFromAreaName)))
            continue;

        const V3 point = target.label ? getEntityLabelAnchor(*target.transform, target.instance, *target.label, 1.0f)
                                      : target.transform->position;
        const kj::Vector2<float> d(point.x - centre.x, point.y - centre.y);
        const float r = d.length();
        // Cosine of the horizontal angle between look and target. A target right at the centre
        // counts as dead ahead, which avoids dividing by zero.
        const float along = r > 0.0f ? (lookAhead.x * d.x + lookAhead.y * d.y) / r : 1.0f;
        const bool inCone = along >= coneCos;

        if (own.isRelicGuard) {
            if (!motion)
                continue;
            // The disguise works only outside the narrow cone. With a field of 120, a wearer more
            // than 30 degrees off the look goes unnoticed, and one nearer to its middle is still
            // seen.
            if (!own.relicGuardDisguiseItem.isEmpty() && wears(target.inventory, own.relicGuardDisguiseItem) &&
                along < halfConeCos)
                continue;
            if (isPlayerTarget)
                own.isAwareOfPlayer = true;
            if (!passesFactions)
                continue;
        } else if (r >= kNoticeDistance) {
            if (!inCone)
                continue;
            if (isPlayerTarget)
                own.isAwareOfPlayer = true;
        } else if (isPlayerTarget) {
            // Close by, a player stays unnoticed only if quiet, still or sneaking, outside the
            // cone and not noticed on the previous update. Other targets at this distance need no
            // such test.
            const bool noticed = !motion || motion->noiseTimer > 0.0f ||
                                 (motion->controlSpeed > 0.0f && !motion->isSneaking) || own.isAwareOfPlayerPrev ||
                                 inCone;
            if (!noticed)
                continue;
            own.isAwareOfPlayer = true;
        }

        bool enabled = true;
        const InteractionType type = getInteractionTypeOfCursor(target, isFar, seekerOf(seeker), context, enabled);
        // Last marks a target that offers nothing to do. Other seekers, and players with a faction
        // filter, keep it as something to focus.
        if (isPlayerSeeker && !hasFactionFilter && type == InteractionType::Last)
            continue;
        // An entity can overlap both sensors. The entry from the earlier pass stays, and with it
        // the near interaction type.
        if (indexOfTarget(candidates, id) >= 0)
            continue;

        InteractionCandidate candidate;
        candidate.target = &target;
        candidate.type = type;
        candidate.distance = r;
        candidate.enabled = enabled;
        candidate.isPinned = isPlayerTarget;
        if (isPlayerSeeker) {
            if (seeker.characterMotion && context.camera) {
                V3 toPoint = point - context.camera->getPosition();
                V3 ahead = look;
                // The clamp keeps rounding, such as a product of 1.0000001, from making acos
                // return NaN.
                if (toPoint.normalize() && ahead.normalize())
                    candidate.angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot(ahead, toPoint))));
            }
            // Holds the previous focus in first place until its timer runs out, ahead of the angle
            // order and without a line of sight test, so the focus doesn't flicker between
            // neighbours.
            if (id == own.focusedEntityPrev && own.focusedEntityChangeTimer > 0.0f) {
                candidate.isPinned = true;
                insertAt(candidates, 0, candidate);
                continue;
            }
            if (type != InteractionType::FocusOnly && context.camera) {
                kj::Array<int>& ignored = ignoredIds();
                ignored.removeAll();
                // The target and the seeker would otherwise block the line to the label
                // themselves.
                ignored.append(id);
                ignored.append(seekerId);
                if (!interaction.allowInteractionThroughEntities.isEmpty())
                    collectEntityIdsByName(interaction, ignored);
                if (!hasLabelLineOfSight(*context.camera, point, *context.physics, ignored))
                    continue;
            }
            const bool isFocusOnly = type == InteractionType::FocusOnly;
            // Entries with an action come before FocusOnly ones, and each group is ordered by
            // angle from the look after its pinned entries. Into [0.1, 0.4, FocusOnly 0.05], an
            // actionable 0.2 goes at 1 and a FocusOnly 0.2 at the end.
            int32_t at = 0;
            while (at < candidates.count() &&
                   (isFocusOnly ? candidates[at].type != InteractionType::FocusOnly || candidates[at].isPinned
                                : candidates[at].isPinned && candidates[at].type != InteractionType::FocusOnly))
                ++at;
            // Equal angles keep their order of arrival. A player target skips this step and lands
            // directly after the pinned entries.
            if (seeker.characterMotion && !isPlayerTarget)
                while (at < candidates.count() &&
                       (candidates[at].type == InteractionType::FocusOnly) == isFocusOnly &&
                       candidates[at].angle <= candidate.angle)
                    ++at;
            insertAt(candidates, at, candidate);
        } else {
            if (isPlayerTarget && hud && hud->questDialogFocusedEntity == seekerId) {
                candidate.isPinned = true;
                insertAt(candidates, 0, candidate);
                continue;
            }
            // Players go ahead of everything unpinned, however far away; the rest is sorted by
            // distance. Into [player 8, 3, 6], a target at 4 goes at 2.
            int32_t at = 0;
            while (at < candidates.count() &&
                   (candidates[at].isPinned || (!isPlayerTarget && candidates[at].distance <= r)))
                ++at;
            insertAt(candidates, at, candidate);
        }
    }
}

void updateInteractionTargets(const Row& seeker, const GameSystemContext& context,
                              kj::Array<const Row*>& targets)
{
    targets.removeAll();
    kj::Array<InteractionCandidate>& candidates = candidateList();
    candidates.removeAll();
    InteractionComponent& own = *seeker.interaction;
    // Without physics results or sight nothing is collected and the awareness of the last update
    // is kept.
    if (context.physics && context.physics->hasResults && seeker.sight) {
        // Saved before the reset, since the collection reads it to keep a player noticed who has
        // gone quiet.
        own.isAwareOfPlayerPrev = own.isAwareOfPlayer;
        own.isAwareOfPlayer = false;
        kj::PhysicsShape* near = seeker.sight->interactionSensorShape.get();
        kj::PhysicsShape* far = seeker.sight->sensorShape.get();
        if (near) {
            collectInteractionCandidates(near, false, seeker, context, candidates);
            collectInteractionCandidates(far, true, seeker, context, candidates);
        } else {
            // With no near sensor the sight sensor takes its place, so its targets get near
            // interactions.
            collectInteractionCandidates(far, false, seeker, context, candidates);
        }
    }

    const HUDComponent* hud = firstHud();
    const int32_t seekerId = seeker.entity->m_id;
    const Row* forced = nullptr;
    // A player already in first place is not displaced by the previous focus.
    const bool isFirstAPlayer = !candidates.isEmpty() && candidates[0].target->player;
    // A locked target, or any open conversation, holds the focus where it was.
    if (!isFirstAPlayer && (own.isTargetLocked || (hud && hud->questDialogFocusedEntity != -1)))
        forced = findRow(own.focusedEntityPrev);
    if (!forced && hud && seeker.player) {
        forced = findRow(hud->questDialogFocusedEntity);
        if (!forced)
            forced = findRow(hud->inventoryFocusedEntity);
    }
    // The character being talked to or traded with faces the first player in return, unless that
    // player is stealing from an inventory.
    if (!forced && hud &&
        (seekerId == hud->questDialogFocusedEntity || seekerId == hud->inventoryFocusedEntity)) {
        const shared::PlayerViewType& players = registeredView(shared::playerView);
        if (!players.isEmpty() &&
            !(players[0].inventory && players[0].inventory->accessKind == InventoryAccess::Steal))
            forced = findRow(players[0].entity->m_id);
    }
    if (forced) {
        const int32_t at = indexOfTarget(candidates, forced->entity->m_id);
        // Its collected entry is removed first so that the forced target appears only once, at the
        // front.
        if (at >= 0)
            candidates.removeAt(at);
        InteractionCandidate candidate;
        candidate.target = forced;
        candidate.type = InteractionType::Last;
        candidate.isPinned = true;
        insertAt(candidates, 0, candidate);
    }

    // Only a player's update publishes type and state to the first target; other seekers leave
    // that component alone, so they can't overwrite what the player is offered.
    if (seeker.player && !candidates.isEmpty()) {
        candidates[0].target->interaction->type = candidates[0].type;
        candidates[0].target->interaction->isInteractionActionable = candidates[0].enabled;
    }
    for (const InteractionCandidate& candidate : candidates)
        targets.append(candidate.target);
}
