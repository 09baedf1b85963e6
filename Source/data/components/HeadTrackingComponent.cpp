/*
 * Lists the fields of the head tracking component and its per-bone trackers for reflection, which
 * works from these lists alone.
 */
#include "data/components/HeadTrackingComponent.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

TargetTracker::~TargetTracker() = default;

KJ_REGISTER_CLASS(TargetTracker, kj::RTTINoParent,
    KJ_FIELD(boneName),
    KJ_FIELD(maxHorizontalAngle),
    KJ_FIELD(maxVerticalAngle),
    KJ_FIELD(horizontalAngle),
    KJ_FIELD(verticalAngle),
    KJ_FIELD(blendAmount),
    KJ_FIELD(blendVariance),
    KJ_FIELD(blendVarianceTimer),
    KJ_FIELD(boneIndex),
    KJ_FIELD(horizontalSpeed),
    KJ_FIELD(verticalSpeed),
    KJ_FIELD(horizontalAngleOffset),
    KJ_FIELD(verticalAngleOffset),
    KJ_FIELD(horizontalAngularDistanceOfEaseOut),
    KJ_FIELD(verticalAngularDistanceOfEaseOut),
    KJ_FIELD(conserveEnergy));

// activeTrackers, currentTracker, targetPoint and wantedSystemBlend are left out: they are
// run-time state. activeTrackers in particular points into this object's own trackers, so its
// value means nothing elsewhere.
KJ_REGISTER_COMPONENT(HeadTrackingComponent,
    KJ_FIELD(isEnabled),
    KJ_FIELD(headTracking),
    KJ_FIELD(targetBone),
    KJ_FIELD(eyeMovementScale),
    KJ_FIELD(eyeMovementMax),
    KJ_FIELD(defaultTracker),
    KJ_FIELD(trackers),
    KJ_FIELD(systemBlend),
    KJ_FIELD(systemBlendDuration));
