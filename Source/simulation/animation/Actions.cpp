/*
 * Picks, plays, uses and ends the actions of entities, with the state of a run kept in the
 * ActionDesc itself. updateActions leads per actor to updateEntityActions, which stops what was
 * not selected and passes the selected action to updateAction; that applies the current animation,
 * uses the action inside its window and moves along the sequence. Endings go through stopAction,
 * which resets the run state that the next start relies on. A request and a playback are separate:
 * isUseRequested says that the action is wanted, animationPlayback that it runs.
 */
#include "simulation/animation/Actions.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "engine/math/Random.h"
#include "game/SharedViews.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/animation/ActionSpawns.h"

#include <cmath>

namespace actions {

ActorViewType& actorView()
{
    static ActorViewType view;
    return view;
}

ActionItemViewType& actionItemView()
{
    static ActionItemViewType view;
    return view;
}

} // namespace actions

namespace {

using actions::ActorViewCursor;

// Holds references only, so it must not outlive the transaction, the factory or the view row it
// was built from.
struct ActionContext {
    kj::EntityTransaction& transaction;
    EntityFactory& factory;
    const ActorViewCursor& actor;
};

// The defaults are the answer for an action with nothing to play: finished and in use, so that it
// still gets its use in the tick that reaches it.
struct PlaybackState {
    bool isFinished = true;
    bool isInUse = true;
};

// Returns the animation at animationIndex of the action's sequence, or null. The out pointer is
// written only when the action names a sequence, so callers initialise it; it can be non-null
// although the result is null, when the index is out of range.
const AnimationDesc* currentDesc(const ActionDesc& action, const ActionComponent& actions,
                                 const kj::Array<AnimationDesc>** sequence = nullptr)
{
    if (action.animationSequence.isEmpty())
        return nullptr;
    const kj::Array<AnimationDesc>* found = actions.animationSequences.find(action.animationSequence);
    if (sequence)
        *sequence = found;
    // An empty sequence, or an index past its end, counts as no sequence.
    if (!found || action.animationIndex < 0 || action.animationIndex >= found->count())
        return nullptr;
    return &(*found)[action.animationIndex];
}

bool isLookOrientation(OrientationType type)
{
    return type == OrientationType::LookDirection2D || type == OrientationType::LookDirection3D;
}

// The look direction on the ground, or the facing direction when the look is (nearly) vertical.
kj::Vector3<float> groundLookDirection(const CharacterMotionComponent& motion)
{
    // The height is dropped and the rest scaled back to length 1: a look of (0.6, 0, 0.8) gives
    // (1, 0, 0). Below a squared length of 1e-5, a length of about 0.003, the scaling would
    // magnify noise or divide by zero.
    kj::Vector3<float> flat{motion.lookDirection.x, motion.lookDirection.y, 0.0f};
    const float lengthSquared = flat.x * flat.x + flat.y * flat.y;
    if (lengthSquared <= 1e-5f)
        return motion.faceDirection;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return {flat.x * inverse, flat.y * inverse, 0.0f};
}

// Names only types that trackingDirection has no case for, since its message is the one caller.
const char* orientationName(OrientationType type)
{
    switch (type) {
    case OrientationType::Locked:
        return "Locked";
    case OrientationType::MeleeCombat:
        return "MeleeCombat";
    case OrientationType::InteractionTarget2D:
        return "InteractionTarget2D";
    case OrientationType::InteractionTarget3D:
        return "InteractionTarget3D";
    default:
        return "?";
    }
}

// MoveDirection counts only while there is a control speed and otherwise gives straight up;
// MoveStandDirection gives the move direction whatever the speed.
kj::Vector3<float> trackingDirection(const AnimationDesc& desc, const CharacterMotionComponent& motion,
                                     const kj::Entity& entity)
{
    const kj::Vector3<float> up{0.0f, 0.0f, 1.0f};
    switch (desc.trackingDirection) {
    case OrientationType::MoveDirection:
        return motion.controlSpeed > 0.0f ? motion.moveDirection : up;
    case OrientationType::MoveStandDirection:
        return motion.moveDirection;
    case OrientationType::LookDirection2D:
        return groundLookDirection(motion);
    case OrientationType::LookDirection3D:
        return motion.lookDirection;
    default:
        print_message("%s: Unhandled tracking direction type %s!", entity.m_name.cStr(),
                      orientationName(desc.trackingDirection));
        return up;
    }
}

// Does nothing while a playback exists, so calling it each tick starts a clip once. When none can
// be started, for want of animations, an instance or a clip, evaluatePlayback reports the
// animation finished and updateAction passes on to the next one in the same tick.
void startPlayback(ActionDesc& action, const AnimationDesc& desc, const ActorViewCursor& actor)
{
    if (action.animationPlayback || !actor.animation || !actor.animation->animations || !actor.instance)
        return;
    refillVariantBag(*actor.animation, nullptr, desc.animationName.cStr(), desc.randomize);
    const AnimationInfo* clip = getAnimation(*actor.animation, nullptr, desc.animationName.cStr());
    if (!clip)
        return;
    // Stands in when the instance has no asset or skeleton. It is static so that a reference to it
    // stays good after this call.
    static const StaticSkeleton noSkeleton;
    const AssetData* asset = actor.instance->asset.get();
    const StaticSkeleton& skeleton = asset && asset->staticSkeleton ? *asset->staticSkeleton : noSkeleton;
    action.animationPlayback.reset(new AnimationPlaybackInfo(clip, skeleton));
    if (action.animationPlaybackPrev) {
        // The next animation of a sequence starts with the bone weights the previous one ended with.
        const kj::Array<float>& previous = action.animationPlaybackPrev->targetBoneWeights;
        kj::Array<float>& start = action.animationPlayback->initialBoneWeights;
        // Weights are copied only between arrays of equal size; otherwise the new playback keeps
        // the initial weights it was built with.
        if (previous.count() == start.count() && previous.count() > 0)
            for (int32_t i = 0; i < start.count(); ++i)
                start[i] = previous[i];
        action.animationPlaybackPrev.reset();
    }
    // From here on the playback is shared: the action keeps its pointer to read the time and set
    // the speed of the same object that is in the actor's list.
    actor.animation->secondaryPlaybacks.append(action.animationPlayback);
}

// Derives this tick's use window and end from the playback's time, and on the way writes the
// animation's demands into movement and head tracking.
PlaybackState evaluatePlayback(ActionDesc& action, const AnimationDesc& desc, const ActorViewCursor& actor)
{
    AnimationPlaybackInfo* playback = action.animationPlayback.get();
    if (!playback || !playback->animation)
        return {};
    const AnimationInfo& clip = *playback->animation;
    float duration = clip.getDuration();
    const float frame = clip.fps > 0 ? 1.0f / float(clip.fps) : 0.0f;

    PlaybackState state;
    // Frames become seconds: at 30 fps a window of frames 6 to 12 is 0.2 to 0.4 s, both ends
    // included. Without useEndFrame the window runs to the end of the clip, and a window of no
    // length is never in use.
    const float useStart = float(desc.useStartFrame) * frame;
    const float useEnd = desc.useEndFrame ? float(*desc.useEndFrame) * frame : duration;
    // A looping clip's time is folded into one pass so that the window opens again in each loop:
    // 2.3 s into a 1 s clip counts as 0.3 s.
    const float time =
        clip.looping && duration > 0.0f ? kj::positiveModulo(playback->time, duration) : playback->time;
    state.isInUse = useStart < useEnd && useStart <= time && time <= useEnd;

    // Only an unbroken request holds. Once it has lapsed, hasUseRequestEverCeased stays set until
    // stopAction, so requesting again does not freeze the clip a second time.
    const bool isHeldOn = action.isUseRequested && !action.hasUseRequestEverCeased;
    bool isHolding = false;
    if (desc.holdLastFrame) {
        const int32_t blend = clip.blendOutFrameCount ? *clip.blendOutFrameCount : clip.blendInFrameCount;
        float speed = 1.0f;
        if (!clip.looping) {
            // The hold point is where the blend-out begins: frames 0 to 30 with a blend of 6 at 30
            // fps hold at 0.8 s, which leaves the blend to play after release. Without a blend the
            // point is drawn back slightly, here from 1 s to 0.9999 s, to stay short of the clip's
            // end.
            float holdTime = float(clip.endFrame - clip.startFrame - blend) * frame;
            if (blend == 0)
                holdTime *= 0.9999f;
            if (playback->time >= holdTime && isHeldOn) {
                playback->time = holdTime;
                isHolding = true;
                speed = 0.0f;
            }
            // The forced speed below is spread over the time up to the hold point, not over the
            // full clip.
            duration = holdTime;
        } else if (isHeldOn) {
            isHolding = true;
        } else {
            // A released loop is ended by taking its animation away; without one, evaluatePlayback
            // reports it finished.
            playback->animation = nullptr;
        }
        playback->speed = speed;
    }

    if (CharacterMotionComponent* motion = actor.motion) {
        if (desc.forcedMoveDistance) {
            const TransformComponent& transform = *actor.transform;
            // The distance is summed from the actual change of position, so an actor that was
            // slowed keeps being pushed. A distance of 3 over 1.5 s asks for a speed of 2 until
            // movedDistance reaches 3, then for 0.
            action.movedDistance += (transform.position - transform.previousPosition).length();
            motion->forcedSpeed = *desc.forcedMoveDistance <= action.movedDistance || duration <= 0.0f
                                      ? 0.0f
                                      : *desc.forcedMoveDistance / duration;
            bool isSteered = isLookOrientation(motion->orientation);
            if (!isSteered && actor.playerControl) {
                // Without a game pad, a player standing still in melee orientation makes the
                // forced move toward where they look. An empty hudView counts as no game pad.
                const bool isGamePad = !shared::hudView.isEmpty() && shared::hudView[0].hud->isUsingGamePad;
                isSteered = !isGamePad && motion->orientation == OrientationType::MeleeCombat &&
                            motion->controlSpeed == 0.0f;
            }
            if (isSteered)
                motion->moveDirection = groundLookDirection(*motion);
            motion->isSpeedChangeInstantaneous = true;
        } else if (desc.forcedMoveSpeed) {
            motion->forcedSpeed = *desc.forcedMoveSpeed;
        }
        if (desc.maxMoveSpeed)
            motion->forcedMaxSpeed = *desc.maxMoveSpeed;
    }
    if (HeadTrackingComponent* head = actor.headTracking) {
        // An animation can switch head tracking off, but not on for an actor whose isEnabled is
        // false. stopAction undoes both this and the tracker name.
        head->headTracking = desc.allowHeadTracking && head->isEnabled;
        if (desc.tracker)
            head->currentTracker = *desc.tracker;
    }
    // This finishes the animation in the tick the request goes, even in mid-clip and whatever the
    // hold above decided.
    if (desc.isResetImmediatelyWhenUseStops && !action.isUseRequested)
        state.isFinished = true;
    else
        state.isFinished = playback->isFinished() && !isHolding;
    return state;
}

// Applies the current animation to the actor and starts its playback. No state when the action
// has no current animation.
kj::Maybe<PlaybackState> applyCurrentAnimation(ActionDesc& action, const ActorViewCursor& actor)
{
    const AnimationDesc* desc = currentDesc(action, *actor.action);
    if (!desc)
        return {};
    if (CharacterMotionComponent* motion = actor.motion) {
        if (actor.headTracking && desc->trackingDirection != OrientationType::Last) {
            const kj::Vector3<float> direction = trackingDirection(*desc, *motion, *actor.entity);
            // The point lies so far away that bones at different heights see it in nearly the same
            // direction.
            actor.headTracking->targetPoint = actor.transform->position + direction * 10000.0f;
            actor.headTracking->wantedSystemBlend = 1.0f;
        }
        // Written before evaluatePlayback, which decides from this orientation whether a forced
        // move follows the look.
        motion->orientation = desc->orientation;
        motion->maxBackwardMovementDuration = desc->maxBackwardMovementDuration;
    }
    startPlayback(action, *desc, actor);
    return evaluatePlayback(action, *desc, actor);
}

// Runs in each tick of the use window, so its steps have to bear repetition; the spawns are held
// back by isSpawned until stopAction clears it.
void useAction(const ActionContext& context, ActionDesc& action)
{
    const ActorViewCursor& actor = context.actor;
    // When the slot or its item is missing, only this part is passed over; the healer, the spawns
    // and the collisions still go ahead.
    if (actor.inventory)
        if (const ItemSlot* slot = findActionItemSlot(action, actor.inventory))
            if (const auto* row = actions::actionItemView().find(slot->entityId)) {
                row->item->isInUse = true;
                row->item->targetId = action.targetId;
                // Food is used in one tick only.
                if (row->item->edible)
                    action.isUseRequestBlocked = true;
            }
    if (actor.healer)
        actor.healer->isUseRequested = true;
    if (!action.isSpawned)
        spawnActionUseSpawns(context.transaction, action, actor, context.factory);
    // stopAction turns the collisions back on, so an action that disables them here does so only
    // until it ends.
    enableShapeCollisionsAttachedToEntity(!action.isCollisionDisabled, actor.entity->m_id);
}

void stopActorAction(const ActionContext& context, ActionDesc& action, bool applyCooldown)
{
    const ActorViewCursor& actor = context.actor;
    stopAction(context.transaction, action, actor.entity->m_id, actor.motion, actor.headTracking, actor.animation,
               *actor.action, applyCooldown);
}

// Runs the action for this tick; true when it ended.
bool updateAction(const ActionContext& context, ActionDesc& action)
{
    const ActorViewCursor& actor = context.actor;
    // Each further pass raises animationIndex, so the loop ends at the last animation at the
    // latest. Several can go by in one tick when their clips cannot start.
    for (;;) {
        const kj::Maybe<PlaybackState> applied = applyCurrentAnimation(action, actor);
        // Without a current animation the action counts as finished and in use.
        const PlaybackState state = applied ? *applied : PlaybackState{};
        // useAction sets the block for edible items, so later ticks take the other branch even
        // inside the window, and that branch expires the use effects.
        if (state.isInUse && !action.isUseRequestBlocked)
            useAction(context, action);
        else
            removeAndClearUseEffects(context.transaction, action.useEffectIds);
        if (!state.isFinished)
            return false;

        const kj::Array<AnimationDesc>* sequence = actor.action->animationSequences.find(action.animationSequence);
        if (sequence && action.animationIndex + 1 < sequence->count()) {
            // The next animation starts in the same tick.
            action.animationIndex += 1;
            // The old playback is still in secondaryPlaybacks, so it is left without an animation,
            // while animationPlaybackPrev keeps it for startPlayback to copy its bone weights.
            if (action.animationPlayback)
                action.animationPlayback->animation = nullptr;
            action.animationPlaybackPrev = action.animationPlayback;
            action.animationPlayback.reset();
            continue;
        }
        // Read before stopActorAction, which clears the block.
        if (action.isUseRequestBlocked && actor.inventory)
            actor.inventory->restorePreviouslyEquippedItems = true;
        stopActorAction(context, action, true);
        return true;
    }
}

// Returns the index of the action to run, or the list's count when there is none, which makes the
// caller stop them all. The first forced action wins and ignores its cooldown. Otherwise the
// lowest index wins that has no cooldown left and is requested or playing: with action 2 playing
// and action 0 newly requested the result is 0, and 2 is stopped.
int32_t selectActiveAction(const ActionContext& context)
{
    kj::Array<ActionDesc>& list = context.actor.action->actions;
    for (int32_t i = 0; i < list.count(); ++i)
        if (list[i].isUseForced) {
            list[i].isUseRequested = true;
            return i;
        }
    int32_t selected = list.count();
    for (int32_t i = 0; i < list.count(); ++i) {
        ActionDesc& action = list[i];
        if (action.cooldownTimer > 0.0f)
            continue;
        const bool isPlaying = bool(action.animationPlayback);
        if (!action.isUseRequested && !isPlaying)
            continue;
        if (action.isUseRequested && isPlaying) {
            // Requested again before its interruption frame: it restarts from the beginning.
            const AnimationDesc* desc = currentDesc(action, *context.actor.action);
            const AnimationInfo* clip = action.animationPlayback->animation;
            // At 30 fps an interruptEndFrame of 9 allows the restart during the first 0.3 s. The
            // stop applies no cooldown and leaves the request standing, so the action can still be
            // selected below and start afresh in this tick.
            if (desc && desc->interruptEndFrame && clip && clip->fps > 0 &&
                action.animationPlayback->time < float(*desc->interruptEndFrame) / float(clip->fps))
                stopActorAction(context, action, false);
        }
        if (i < selected)
            selected = i;
    }
    return selected;
}

void updateEntityActions(const ActionContext& context)
{
    kj::Array<ActionDesc>& list = context.actor.action->actions;
    const int32_t selected = selectActiveAction(context);
    // The others are stopped before the selected one runs, so that their resets of movement, head
    // tracking and collisions cannot undo what it sets.
    for (int32_t i = 0; i < list.count(); ++i)
        if (i != selected)
            stopActorAction(context, list[i], true);
    // When the selected action ends in this tick, a requested one further down the list may start
    // at once; the first that is still going ends the loop.
    for (int32_t k = selected; k < list.count(); ++k) {
        ActionDesc& action = list[k];
        if (!action.isUseRequested && !action.animationPlayback)
            continue;
        // Must come before updateAction, where the hold on the last frame reads this flag.
        if (action.animationPlayback && !action.isUseRequested)
            action.hasUseRequestEverCeased = true;
        if (!updateAction(context, action))
            break;
    }
}

} // namespace

// The pointer leads into the component's own list and is good only while that element stays in
// place.
ActionDesc* findActionDesc(const char* name, ActionComponent& actions)
{
    for (ActionDesc& action : actions.actions)
        if (action.name == name)
            return &action;
    return nullptr;
}

bool isActionPlaying(const char* name, ActionComponent& actions)
{
    const ActionDesc* action = findActionDesc(name, actions);
    return action && action->animationPlayback;
}

ItemSlot* findActionItemSlot(const ActionDesc& action, InventoryComponent* inventory)
{
    if (action.useSlotName.isEmpty() || !inventory)
        return nullptr;
    for (ItemSlot& slot : inventory->itemSlots)
        if (slot.name == action.useSlotName)
            return &slot;
    return nullptr;
}

// The out values are written only on success, and itemName and item only for an action with a
// slot; without one they keep what the caller put there.
bool resolveActionAnimation(const ActionDesc& action, InventoryComponent* inventory, kj::String* sequence,
                            kj::String* itemName, ItemComponent** item)
{
    const ItemComponent* found = nullptr;
    if (!action.useSlotName.isEmpty()) {
        const ItemSlot* slot = findActionItemSlot(action, inventory);
        const auto* row = slot ? actions::actionItemView().find(slot->entityId) : nullptr;
        if (!row || !row->item->isActionable)
            return false;
        found = row->item;
        if (itemName)
            *itemName = row->entity->m_name;
        if (item)
            *item = row->item;
    }
    if (!sequence)
        return true;
    *sequence = action.defaultAnimationSequence;
    if (found && found->useOwnerActionAnimationSequenceOverrides)
        if (const kj::String* value = found->useOwnerActionAnimationSequenceOverrides->find(action.name))
            *sequence = *value;
    return true;
}

// Resolves into a local string first, so that a failure leaves the current sequence alone. Nothing
// plays yet: updateActions still weighs the request against the rest of the list.
bool activateAction(ActionDesc& action, InventoryComponent* inventory)
{
    kj::String sequence;
    if (!resolveActionAnimation(action, inventory, &sequence, nullptr, nullptr))
        return false;
    action.animationSequence = sequence;
    action.isUseRequested = true;
    return true;
}

bool startActionByName(const char* name, ActionComponent& actions, InventoryComponent* inventory)
{
    ActionDesc* action = findActionDesc(name, actions);
    return action && activateAction(*action, inventory);
}

// Entities are not deleted here but given an expiration that is already over. Ids whose entity is
// gone are skipped, and an entity that already has an expiration keeps it. The list is emptied in
// any case, so calling this in each tick outside the use window does no further work.
void removeAndClearUseEffects(kj::EntityTransaction& transaction, kj::Array<int32_t>& useEffectIds)
{
    for (int32_t id : useEffectIds) {
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        if (!entity || entity->getComponent<ExpirationComponent>())
            continue;
        // The expiration rule removes it in its next pass.
        auto* expiration = new ExpirationComponent();
        expiration->seconds = -1.0f;
        transaction.addComponent(entity, kj::AutoPtr<kj::ComponentBase>(expiration));
    }
    useEffectIds.removeAll();
}

// The order matters: the current animation is looked up before animationIndex goes back to 0, and
// the orientation is tested before it is overwritten.
void stopAction(kj::EntityTransaction& transaction, ActionDesc& action, int32_t entityId,
                CharacterMotionComponent* motion, HeadTrackingComponent* headTracking,
                AnimationComponent* animation, ActionComponent& actions, bool applyCooldown)
{
    static kj::Random random;
    if (!action.animationPlayback)
        return;
    if (motion) {
        const kj::Array<AnimationDesc>* sequence = nullptr;
        const AnimationDesc* desc = currentDesc(action, actions, &sequence);
        if (desc && desc->forcedMoveDistance) {
            motion->controlSpeed = 0.0f;
            motion->isSpeedChangeInstantaneous = true;
        }
        // Carries the look over into moveDirection, as the orientation falls back to MoveDirection
        // in the next step.
        if ((desc && isLookOrientation(desc->trackingDirection)) || isLookOrientation(motion->orientation))
            motion->moveDirection = groundLookDirection(*motion);
        motion->orientation = OrientationType::MoveDirection;
        motion->maxBackwardMovementDuration = 0.0f;
        // The skipped animations move their variant bags on as if they had played.
        if (desc && animation)
            for (int32_t k = action.animationIndex + 1; k < sequence->count(); ++k)
                refillVariantBag(*animation, nullptr, (*sequence)[k].animationName.cStr(), (*sequence)[k].randomize);
    }
    removeAndClearUseEffects(transaction, action.useEffectIds);
    if (headTracking) {
        headTracking->headTracking = headTracking->isEnabled;
        headTracking->currentTracker = kj::String();
    }
    enableShapeCollisionsAttachedToEntity(true, entityId);
    // A range of 2 to 5 with a draw of 0.5 gives 3.5 s.
    action.cooldownTimer =
        applyCooldown ? action.cooldownRange.x + random.nextUnit() * (action.cooldownRange.y - action.cooldownRange.x)
                      : 0.0f;
    action.animationPlaybackPrev.reset();
    // A held last frame left the speed at 0; it is restored so that the playback, which the
    // actor's list may still share, is not left frozen.
    action.animationPlayback->speed = 1.0f;
    action.animationPlayback->stop();
    action.animationPlayback.reset();
    action.isSpawned = false;
    action.isUseForced = false;
    action.hasUseRequestEverCeased = false;
    action.isUseRequestBlocked = false;
    action.animationIndex = 0;
    action.movedDistance = 0.0f;
    action.targetId = -1;
}

void stopActionNow(ActionDesc& action, int32_t entityId, CharacterMotionComponent* motion,
                   HeadTrackingComponent* headTracking, AnimationComponent* animation, ActionComponent& actions,
                   bool applyCooldown)
{
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        stopAction(transaction, action, entityId, motion, headTracking, animation, actions, applyCooldown);
    });
}

// Each match is stopped in a transaction of its own, so the changes of one are committed before
// the next is stopped.
void stopActionsByName(const char* name, int32_t entityId, CharacterMotionComponent* motion,
                       HeadTrackingComponent* headTracking, AnimationComponent* animation, ActionComponent& actions,
                       bool applyCooldown)
{
    for (ActionDesc& action : actions.actions)
        if (action.name == name)
            stopActionNow(action, entityId, motion, headTracking, animation, actions, applyCooldown);
}

void updateActions(kj::EntityTransaction& transaction, float dt, EntityFactory& factory)
{
    for (const ActorViewCursor& actor : actions::actorView()) {
        // All cooldowns of the actor fall before anything is selected, so an action whose cooldown
        // runs out in this tick can start in it.
        for (ActionDesc& action : actor.action->actions) {
            action.cooldownTimer -= dt;
            // The negated comparison also turns NaN into 0. With 0.01 s left and a dt of 0.016 the
            // timer ends at 0, not at -0.006.
            if (!(action.cooldownTimer >= 0.0f))
                action.cooldownTimer = 0.0f;
        }
        updateEntityActions(ActionContext{transaction, factory, actor});
        actor.action->isProcessed = true;
    }
}
