#pragma once
// Head tracking: a character turns its head and eyes towards what it looks at, through named
// sets of turning bones.
//
//   HeadTrackingComponent tracking;      // disabled, no trackers, eye scale (0.5, 0.5)
//   tracking.trackers.insert("Idle", kj::Array<TargetTracker>())->emplace().boneName = "Head";
//
// A copy copies the sets tracker by tracker; activeTrackers, which points into the object's own
// sets, starts null in a clone and after an assignment.
#include "engine/core/Array.h"
#include "engine/core/CopyPolicy.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"

#include <cstdint>

// One bone that turns towards the target: a pooled record (256 objects per chunk), held inline
// in the tracker arrays. Angles are in degrees.
class TargetTracker : public kj::ObjectPoolAllocated<TargetTracker, 256> {
public:
    virtual ~TargetTracker();

    kj::String boneName;
    float maxHorizontalAngle = 179.0f;
    float maxVerticalAngle = 90.0f;
    // Run time: the current turn, taken over by the tracker of the same bone when the set
    // changes.
    float horizontalAngle = 0.0f;
    float verticalAngle = 0.0f;
    // Share of the look rotation this bone takes, varied by blendVariance * cos(blendVarianceTimer).
    float blendAmount = 1.0f;
    float blendVariance = 0.0f;
    float blendVarianceTimer = 0.0f;
    // Run time: boneName's index in the skeleton, -1 until it is looked up.
    int32_t boneIndex = -1;
    float horizontalSpeed = 0.2f;
    float verticalSpeed = 0.3f;
    float horizontalAngleOffset = 0.0f;
    float verticalAngleOffset = 0.0f;
    // The angle before each limit over which the turn slows down.
    float horizontalAngularDistanceOfEaseOut = 45.0f;
    float verticalAngularDistanceOfEaseOut = 45.0f;
    bool conserveEnergy = true;
};
KJ_DECLARE_CLASS(TargetTracker);

class HeadTrackingComponent : public kj::Component<HeadTrackingComponent> {
    KJ_COMPONENT(HeadTrackingComponent)
    KJ_ZERO_FILLED

    // Whether tracking starts switched on; headTracking, empty until the first tracking step,
    // then takes it and is the on/off state from there on.
    bool isEnabled = false;
    kj::Maybe<bool> headTracking;
    kj::String targetBone;
    kj::Vector2<float> eyeMovementScale{0.5f, 0.5f};
    kj::Vector2<float> eyeMovementMax{0.25f, 0.25f};
    // The set of trackers used when no other is chosen.
    kj::String defaultTracker;
    kj::Hash<kj::String, kj::Array<TargetTracker>> trackers;
    // Run time: strength of the whole tracking, 0 to 1, reached over systemBlendDuration seconds.
    float systemBlend = 0.0f;
    float systemBlendDuration = 0.0f;

    // The tracker array of this component's own trackers used at the last update: null after a
    // clone or an assignment, which would otherwise point into the source's trackers.
    kj::InnerPointer<const kj::Array<TargetTracker>> activeTrackers;
    // The entry of trackers to use; defaultTracker's when it names none.
    kj::String currentTracker;
    // The point looked at.
    kj::Vector3<float> targetPoint;
    // The strength systemBlend moves towards: 1 while there is something to look at, else 0.
    float wantedSystemBlend = 0.0f;
};
