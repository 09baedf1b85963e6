/*
 * Registers the action and animation records and the component that holds them with the engine's
 * reflection, and defines the records' destructors. The component holds its records in containers:
 * a hash from sequence name to an array of AnimationDesc, and an array of ActionDesc whose entries
 * refer to a sequence by name. Run-time state is listed beside the tuning values, so reflection
 * covers a use in progress as well as its setup. A member added to either record or to the
 * component must also be listed here to be reflected.
 */
#include "data/components/ActionComponent.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

ActionDesc::~ActionDesc() = default;
AnimationDesc::~AnimationDesc() = default;

KJ_REGISTER_CLASS(ActionDesc, kj::RTTINoParent,
                  KJ_FIELD(input),
                  KJ_FIELD(useSpawns),
                  KJ_FIELD(useEffects),
                  KJ_FIELD(useEffectIds),
                  KJ_FIELD(consumeInput),
                  KJ_FIELD(isSpawned),
                  KJ_FIELD(isUseForced),
                  KJ_FIELD(isUseRequested),
                  KJ_FIELD(hasUseRequestEverCeased),
                  KJ_FIELD(isUseRequestBlocked),
                  KJ_FIELD(name),
                  KJ_FIELD(useSlotName),
                  KJ_FIELD(animationSequence),
                  KJ_FIELD(defaultAnimationSequence),
                  KJ_FIELD(animationPlayback),
                  KJ_FIELD(animationPlaybackPrev),
                  KJ_FIELD(animationIndex),
                  KJ_FIELD(cooldownRange),
                  KJ_FIELD(cooldownTimer),
                  KJ_FIELD(movedDistance),
                  KJ_FIELD(targetId),
                  KJ_FIELD(isCollisionDisabled));
// The Maybe fields keep "not set" apart from zero: an absent useEndFrame means the end of the
// animation, while 0 is a real frame.
KJ_REGISTER_CLASS(AnimationDesc, kj::RTTINoParent,
                  KJ_FIELD(animationName),
                  KJ_FIELD(useStartFrame),
                  KJ_FIELD(useEndFrame),
                  KJ_FIELD(interruptEndFrame),
                  KJ_FIELD(forcedMoveSpeed),
                  KJ_FIELD(forcedMoveDistance),
                  KJ_FIELD(maxMoveSpeed),
                  KJ_FIELD(tracker),
                  KJ_FIELD(orientation),
                  KJ_FIELD(trackingDirection),
                  KJ_FIELD(maxBackwardMovementDuration),
                  KJ_FIELD(aiming),
                  KJ_FIELD(holdLastFrame),
                  KJ_FIELD(randomize),
                  KJ_FIELD(allowHeadTracking),
                  KJ_FIELD(isResetImmediatelyWhenUseStops));
KJ_REGISTER_COMPONENT(ActionComponent, KJ_FIELD(animationSequences), KJ_FIELD(actions), KJ_FIELD(isProcessed));
