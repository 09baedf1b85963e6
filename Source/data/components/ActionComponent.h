#pragma once
// A character's actions (attacks, item uses, talking, eating) and the animation sequences they
// play. An action is found by its name, first match; starting it resolves its sequence into
// animationSequence (the item in useSlotName may override defaultAnimationSequence), and the
// action rules keep the run-time state of the use in the same record, so it is saved with the
// entity.
//
//   ActionDesc& swing = actions.actions.emplace();
//   swing.name = "Attack";
//   swing.defaultAnimationSequence = "Swing";
//   actions.animationSequences.insert("Swing", kj::Array<AnimationDesc>())->emplace().animationName = "SwingA";
#include "data/AnimationPlayback.h"
#include "data/GameEnums.h"
#include "data/InputConfigAction.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"

#include <cstdint>

// One action: a pooled record (256 objects per chunk), held inline in its component's list.
class ActionDesc : public kj::ObjectPoolAllocated<ActionDesc, 256> {
public:
    virtual ~ActionDesc();

    // The input that triggers the action; Last: none.
    InputConfigAction input = InputConfigAction::Last;
    // Spawned when the action is used, and the effects shown while it is in use (shared by every
    // copy); the ids of the effects spawned for the current use.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> useSpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> useEffects;
    kj::Array<int32_t> useEffectIds;
    bool consumeInput = true;
    // Run time: the state of the current use, cleared (but for isUseRequested) when it ends.
    bool isSpawned = false;
    bool isUseForced = false;
    bool isUseRequested = false;
    bool hasUseRequestEverCeased = false;
    bool isUseRequestBlocked = false;
    kj::String name;
    // The inventory slot whose item the action uses; empty: no item.
    kj::String useSlotName;
    // Run time: the sequence resolved when the action started.
    kj::String animationSequence;
    kj::String defaultAnimationSequence;
    // Run time: the playback of the sequence's current animation and of the one before it.
    kj::SharedPtr<AnimationPlaybackInfo> animationPlayback;
    kj::SharedPtr<AnimationPlaybackInfo> animationPlaybackPrev;
    int32_t animationIndex = 0;
    // Seconds, (lower, upper); the cooldown drawn when the action ends and what is left of it.
    kj::Vector2<float> cooldownRange;
    float cooldownTimer = 0.0f;
    float movedDistance = 0.0f;
    // Run time: the target entity (-1: none).
    int32_t targetId = -1;
    // The actor's attached shapes collide with nothing while the action is in use.
    bool isCollisionDisabled = false;
};
KJ_DECLARE_CLASS(ActionDesc);

// One animation of a sequence: a pooled record (256 objects per chunk), held inline in the
// sequence's list. Frames count in the animation's own frames.
class AnimationDesc : public kj::ObjectPoolAllocated<AnimationDesc, 256> {
public:
    virtual ~AnimationDesc();

    kj::String animationName;
    // The use window, in which the action takes effect; no end: the end of the animation.
    int32_t useStartFrame = 0;
    kj::Maybe<int32_t> useEndFrame;
    kj::Maybe<int32_t> interruptEndFrame;
    // Movement forced on, or allowed to, the actor during the animation.
    kj::Maybe<float> forcedMoveSpeed;
    kj::Maybe<float> forcedMoveDistance;
    kj::Maybe<float> maxMoveSpeed;
    // The head-tracking tracker set used during the animation.
    kj::Maybe<kj::String> tracker;
    OrientationType orientation = OrientationType::MoveDirection;
    // Last: the actor is turned towards nothing.
    OrientationType trackingDirection = OrientationType::Last;
    float maxBackwardMovementDuration = 0.0f;
    bool aiming = false;
    bool holdLastFrame = false;
    bool randomize = false;
    bool allowHeadTracking = true;
    bool isResetImmediatelyWhenUseStops = false;
};
KJ_DECLARE_CLASS(AnimationDesc);

class ActionComponent : public kj::Component<ActionComponent> {
    KJ_COMPONENT(ActionComponent)

    // Sequence name to its animations, in playing order.
    kj::Hash<kj::String, kj::Array<AnimationDesc>> animationSequences;
    kj::Array<ActionDesc> actions;
    // Run time: set by each pass of the action rules over the component.
    bool isProcessed = false;
};
