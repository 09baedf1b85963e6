#pragma once
// Animation components: procedural swaying and hopping, and the skeletal animation state of an
// entity with its clip tables and playbacks.
#include "data/AnimationInfo.h"
#include "data/AnimationPlayback.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/BinaryArchive.h"

#include <cstdint>

// Swaying, as of a plant in the wind, and bending away from a stomping entity. Angles are in
// degrees but for bendValue (radians); timer, waveValue, bendValue and bendAxis are run time.
class WaveAnimationComponent : public kj::Component<WaveAnimationComponent> {
    KJ_COMPONENT(WaveAnimationComponent)

    kj::Quaternion displaceValue;
    float timer = 0.0f;
    float frequency = 1.0f;
    // 0 switches the wave off.
    float amplitude = 10.0f;
    float maxWave = 35.0f;
    // The share of the last rotation kept each frame.
    float stiffness = 0.5f;
    kj::Quaternion waveValue;
    float bendValue = 0.0f;
    float maxBend = 60.0f;
    kj::Vector3<float> bendAxis{1.0f, 0.0f, 0.0f};
    float maxDisplace = 0.0f;
};

// A hopping motion of the entity's model: the hop's time and length, its angular ranges about
// the front and up axes, and how abrupt the turning and the movement are.
class HoppingAnimationComponent : public kj::Component<HoppingAnimationComponent> {
    KJ_COMPONENT(HoppingAnimationComponent)

    float timer = 0.0f;
    float duration = 0.0f;
    float angularRangeFront = 0.0f;
    float angularRangeUp = 0.0f;
    float angularAbruptness = 0.0f;
    float movementAbruptness = 0.0f;
    // Not reflected: the hop's offset of the model now.
    kj::Vector3<float> hopOffset;
};

// The skeletal animation state of an entity. The clip tables are shared by the entities of one
// template. nextPrimaryAnimation points at the clip chosen to play next, in the clip tables,
// which own it; a clip read with the component from an archive is a new object instead, which
// the component (and its copies) keep alive in loadedNextPrimaryAnimation until it is read
// again.
//
//   const AnimationInfo& idle = (*animation.animations->find("Idle"))[0];
//   animation.nextPrimaryAnimation = const_cast<AnimationInfo*>(&idle);
class AnimationComponent : public kj::Component<AnimationComponent> {
    KJ_COMPONENT(AnimationComponent)

    using ClipTable = kj::Hash<kj::String, kj::Array<AnimationInfo>, uint16_t>;

    // Clip name to its variants; overrides in the same form; quest flag to the clip played in
    // place of the idle one while the flag is set.
    kj::SharedPtr<ClipTable> animations;
    kj::SharedPtr<ClipTable> animationOverrides;
    kj::SharedPtr<kj::Hash<kj::String, kj::String, uint16_t>> animationsActivatedByFlags;
    // Per clip name, the bag of variant indices still to play (the last one is in use).
    kj::Hash<kj::String, kj::Array<uint32_t>> animationIndices;
    // Seconds without ground contact before a falling character gets the jump clip.
    float fallDelay = 0.2f;
    AnimationPlaybackQueue primaryAnimationPlaybackQueue;
    // An extra playback over the primary clips (a reaction to a hit), and the layered ones.
    AnimationPlaybackInfo randomPlayback;
    kj::Array<kj::SharedPtr<AnimationPlaybackInfo>> secondaryPlaybacks;
    float randomPlaybackDelayTimer = 0.0f;
    // The clip to enter the primary queue next (null: none), its speed and start time.
    AnimationInfo* nextPrimaryAnimation = nullptr;
    float nextPrimaryAnimationSpeed = 1.0f;
    float nextPrimaryAnimationStartTime = 0.0f;
    bool isAnimationAllowedToPlayback = true;
    // While riding, rideAnimationName takes the place of the idle clip.
    bool isRiding = false;
    kj::String rideAnimationName;
    bool isSignatureAnimationEnabled = true;
    // One-frame requests of the animation selection.
    bool isFloatingInAirRequested = false;
    float levitationAmount = 0.0f;
    // Run time: the animation selection has made its first pass.
    bool isInited = false;

    // Not reflected: the clip that the last read of nextPrimaryAnimation made (null when it
    // made none), shared by copies so that their pointer stays good.
    kj::SharedPtr<AnimationInfo> loadedNextPrimaryAnimation;
};

// The read entry of AnimationComponent: the generic one, after which a newly read
// nextPrimaryAnimation is kept in loadedNextPrimaryAnimation and the clip read before it released.
template <>
void kj::readEntry<AnimationComponent>(kj::BinaryInArchiver& reader, void* object);
