/*
 * Works out where the camera stands and looks while an entity deals with another: placeCamera for
 * ordinary interactions, placeSleepCamera for sleeping. Both look up the follower and the target
 * by id, return nothing when a needed component is absent, and keep the two anchor points in the
 * follower's InteractionCameraComponent, so that small movements do not shift a repeated
 * placement. resetInteractionCamera has to drop those points before the next interaction. The
 * focus points come from a named bone, else from the centre of mass.
 */
#include "simulation/camera/InteractionCamera.h"

#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/SpawnBounds.h"

#include <algorithm>
#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kDegrees = float(M_PI) / 180.0f;
// The groups of every real body, for the visibility rays.
constexpr uint32_t kAllRealGroups = 0x7FF583FBu;

// The follower's side of a shot: only an entity with an InteractionCameraComponent can have one
// placed.
struct InteractionCameraViewCursor {
    InteractionCameraComponent* interactionCamera;
    TransformComponent* transform;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        interactionCamera = kj::requiredComponent<InteractionCameraComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<InteractionCameraComponent, TransformComponent, InstanceComponent>;
};

class InteractionCameraViewType : public kj::EntityCursorView<InteractionCameraViewCursor> {
public:
    using Cursor = InteractionCameraViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<InteractionCameraComponent, TransformComponent>();
    }
    InteractionCameraViewType() : EntityCursorView(makeFilter()) {}
};
InteractionCameraViewType& interactionCameraView()
{
    static InteractionCameraViewType view;
    return registeredView(view);
}

// Asks for no more than a transform, so that entities without a model or focus bone still have a
// focus position.
struct FocusViewCursor {
    TransformComponent* transform;
    FocusBoneComponent* focusBone;
    InstanceComponent* instance;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        transform = kj::requiredComponent<TransformComponent>(e);
        focusBone = kj::optionalComponent<FocusBoneComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<TransformComponent, FocusBoneComponent, InstanceComponent>;
};

class FocusViewType : public kj::EntityCursorView<FocusViewCursor> {
public:
    using Cursor = FocusViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<TransformComponent>(); }
    FocusViewType() : EntityCursorView(makeFilter()) {}
};

FocusViewType& focusView()
{
    static FocusViewType view;
    return registeredView(view);
}

// Null when the instance, its asset or the asset's skeleton is absent, so callers need a single
// test.
const StaticSkeleton* skeletonOf(const InstanceComponent* instance)
{
    const AssetData* asset = instance ? instance->asset.get() : nullptr;
    return asset ? asset->staticSkeleton.get() : nullptr;
}

// A linear search; the first bone of that name wins, and -1 means there is none.
int32_t boneIndexOf(const StaticSkeleton& skeleton, const kj::String& name)
{
    for (int32_t b = 0; b < skeleton.boneNames.count(); ++b)
        if (skeleton.boneNames[b] == name)
            return b;
    return -1;
}

// The model's box keeps its file's Y-up axes; standing, its height is along the entity's z.
float radiusOf(const InstanceComponent* instance, const TransformComponent& transform)
{
    if (!instance)
        return 0.0f;
    // The larger horizontal half extent: (0.4, 0.3, 0.9) gives 0.4. An entity without a model
    // counts as a point.
    const kj::Vector3<float> h = computeModelBounds(transform, *instance).halfExtents;
    return std::max(h.x, h.y);
}

// The unit vector from a to b, zero when they (nearly) meet.
V3 unitFrom(const V3& a, const V3& b)
{
    V3 d = b - a;
    return d.normalize() ? d : V3();
}

// Whether the first thing on the ray is another entity than the two in the shot.
bool isRayBlocked(kj::PhysicsContext& physics, const V3& from, const V3& to, int32_t followerId, int32_t targetId)
{
    const V3 ray = to - from;
    // Two coinciding points leave no ray to cast and count as a free view.
    if (!(ray.length() > 0.0f))
        return false;
    kj::PhysicsContext::CollisionInfo hit;
    if (!physics.raycast(from, ray, true, true, kAllRealGroups, &hit, nullptr, -1))
        return false;
    // A hit without an actor cannot be one of the two entities, so it blocks.
    if (!hit.otherActor)
        return true;
    const int32_t id = kj::getPhysicsId(*hit.otherActor);
    return id != followerId && id != targetId;
}

} // namespace

kj::Maybe<kj::Vector3<float>> findBonePosition(const InstanceComponent& instance, const char* boneName)
{
    kj::Maybe<V3> out;
    const StaticSkeleton* skeleton = skeletonOf(&instance);
    if (!skeleton)
        return out;
    // Needs both a known bone name and a pose for it, since the pose array can be shorter than the
    // skeleton. The translation is returned as stored, and placeCamera compares it with world
    // heights.
    const int32_t bone = boneIndexOf(*skeleton, kj::String(boneName));
    if (bone >= 0 && bone < instance.dynamicSkeleton.modelPoses.count())
        out.set(instance.dynamicSkeleton.modelPoses[bone].translation);
    return out;
}

kj::Vector3<float> getEntityBonePosition(FocusBoneComponent* focusBone, const TransformComponent& transform,
                                         InstanceComponent* instance)
{
    const StaticSkeleton* skeleton = skeletonOf(instance);
    if (focusBone && skeleton && skeleton->boneCount > 0) {
        // The index is looked up by name once and then kept in the component. A name that is not
        // found stays negative and is searched again on the next call.
        if (focusBone->boneIndex < 0)
            focusBone->boneIndex = boneIndexOf(*skeleton, focusBone->bone);
        const kj::Array<BonePose>& poses = instance->dynamicSkeleton.modelPoses;
        if (focusBone->boneIndex >= 0 && focusBone->boneIndex < poses.count())
            return poses[focusBone->boneIndex].translation;
    }
    // Used without a skeleton, without a focus bone or when the bone has no pose.
    return transform.position + kj::rotate(transform.orientation, transform.centerOfMassOffset);
}

kj::Maybe<kj::Vector3<float>> getEntityFocusPosition(int32_t entityId)
{
    kj::Maybe<V3> out;
    if (const FocusViewType::Cursor* row = focusView().find(entityId))
        out.set(getEntityBonePosition(row->focusBone, *row->transform, row->instance));
    return out;
}

bool isSmallObject(int32_t entityId)
{
    const kj::Entity* entity = kj::EntityDatabase::findEntity(entityId);
    if (!entity)
        return false;
    // The label can only declare an object small; without its flag the model's box decides. Half
    // extents of (0.3, 0.3, 0.2) have a length of about 0.47 and count as small, and an entity
    // with neither flag nor model does not.
    if (const LabelComponent* label = entity->getComponent<LabelComponent>(); label && label->isSmallObject)
        return true;
    const InstanceComponent* instance = entity->getComponent<InstanceComponent>();
    return instance && instance->aabb.halfExtents.length() <= 0.5f;
}

// Clearing both points makes the next placeCamera take a fresh game camera position. The two flags
// for cuts are left alone, because the gameplay camera uses them up itself.
void resetInteractionCamera(InteractionCameraComponent& camera)
{
    camera.currentCameraParams.reset();
    camera.isResumeGameCameraByMovingEnabled = false;
    camera.positionA.reset();
    camera.interactionTargetPosition.reset();
}

// Tries a view from the side of the line between the two entities and falls back to a close-up of
// the target when that view is unwanted, impossible or blocked. Returning nothing leaves
// invertOptionSide unchanged.
kj::Maybe<CameraParams> placeCamera(int32_t followerId, int32_t targetId, const kj::Vector3<float>& cameraPosition,
                                    bool& invertOptionSide, kj::PhysicsContext* physics)
{
    kj::Maybe<CameraParams> none;
    const kj::Maybe<V3> followerFocus = getEntityFocusPosition(followerId);
    const kj::Maybe<V3> targetFocus = getEntityFocusPosition(targetId);
    if (!followerFocus || !targetFocus)
        return none;
    const InteractionCameraViewType::Cursor* follower = interactionCameraView().find(followerId);
    const shared::InteractionViewType::Cursor* target = registeredView(shared::interactionView).find(targetId);
    if (!follower || !target)
        return none;
    InteractionCameraComponent& camera = *follower->interactionCamera;
    const InteractionComponent& interaction = *target->interaction;

    // The game camera's position is taken only when an interaction starts; on later calls the
    // camera has already moved towards the shot and would shift the middle point.
    const bool hadPoints = camera.positionA && camera.interactionTargetPosition;
    if (!hadPoints && !shared::cameraView.isEmpty())
        camera.originalGameCameraPosition = shared::cameraView[0].camera->camera.position;
    const V3 middle = (camera.originalGameCameraPosition + *targetFocus) * 0.5f;
    const bool small = isSmallObject(targetId);
    const V3 pointA = small ? middle : *followerFocus;
    // Both points are replaced together once either has moved too far. With a tolerance of 0.5, a
    // target that moved 0.3 keeps the old pair and one that moved 0.6 renews it. The test of
    // hadPoints comes first because it guards the two dereferences.
    if (!hadPoints || (pointA - *camera.positionA).length() > camera.recalculationTolerance ||
        (*targetFocus - *camera.interactionTargetPosition).length() > camera.recalculationTolerance) {
        camera.positionA.set(pointA);
        camera.interactionTargetPosition.set(*targetFocus);
    }
    const V3 a = *camera.positionA;
    // A copy, so that the height correction below does not enter the stored point and count as
    // movement.
    V3 t = *camera.interactionTargetPosition;

    if (const InstanceComponent* instance = target->instance) {
        const float height = 2.0f * computeModelBounds(*target->transform, *instance).halfExtents.z;
        const float z0 = target->transform->position.z;
        // Aims a third of the way from the head bone to the top of the model: head 1.6, feet 0 and
        // height 1.8 give about 1.67. Without that bone the height goes a quarter of the way to
        // the top: from 1 with a top of 2 it becomes 1.25.
        if (const kj::Maybe<V3> head = findBonePosition(*instance, "Head"))
            t.z = head->z + (height - (head->z - z0)) * 0.33333f;
        else
            t.z = (height + z0) * 0.25f + t.z * 0.75f;
    }
    const V3 d = t - a;
    const float targetRadius = radiusOf(target->instance, *target->transform);
    // The free space between the two bodies, 0 when they overlap. A distance of 4 with two radii
    // of 0.5 leaves 3, which is a close-up for a far interactable.
    const float gap = std::max(d.length() - radiusOf(follower->instance, *follower->transform) - targetRadius, 0.0f);

    CameraParams shot;
    V3 side(d.y, -d.x, 0.0f);
    // A target straight above or below has no sideways direction, so normalize fails and asks for
    // the close-up. It stands last because side is needed only when the other two conditions are
    // false.
    bool isCloseUp = interaction.isCloseUpCameraForced || (interaction.isFarInteractable && gap > 2.5f) ||
                     !side.normalize();
    if (!isCloseUp) {
        // The more the heights differ, the more the view aims at the target, up to a weight of
        // 0.85 from a difference of 4. A weight of 0.45 with a difference of 2 gives 0.65.
        const float e = std::clamp(std::fabs(a.z - t.z) * 0.25f, 0.0f, 1.0f);
        const float s = camera.targetWeightInteractionTarget + (0.85f - camera.targetWeightInteractionTarget) * e;
        shot.target = a * (1.0f - s) + t * s;
        const float v = camera.verticalAngle * kDegrees, h = camera.horizontalAngle * kDegrees;
        V3 best;
        float bestDistance = 0.0f;
        for (int32_t sigma : {1, -1}) {
            const V3 axis = side * float(sigma);
            // across changes direction with sigma and so does the sine, so both candidates lean
            // the same way along the line between the entities. A positive vertical angle lowers
            // the camera.
            const V3 across = normalized(cross(V3(0.0f, 0.0f, 1.0f), axis));
            const V3 offset = camera.distance * (std::cos(v) * std::cos(h) * axis +
                                                 std::cos(v) * std::sin(float(sigma) * h) * across -
                                                 std::sin(v) * V3(0.0f, 0.0f, 1.0f));
            const V3 candidate = small ? middle
                                       : a * (1.0f - camera.positionWeightInteractionTarget) +
                                             t * camera.positionWeightInteractionTarget + offset;
            const float distance = (candidate - cameraPosition).length();
            // The first side is taken without a comparison; the other wins only if it is strictly
            // nearer to the current camera, which keeps the move short. For a small object both
            // are the middle point, so the first one stays.
            if (sigma == 1 || distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
                invertOptionSide = sigma == 1;
            }
        }
        shot.position = best;
        // One hidden entity is enough to give up the side view; the close-up then overwrites
        // target and position.
        if (physics && (isRayBlocked(*physics, shot.position, t, followerId, targetId) ||
                        isRayBlocked(*physics, shot.position, a, followerId, targetId)))
            isCloseUp = true;
    }
    if (isCloseUp) {
        // u is the viewing direction. A given local direction turns with the target; otherwise the
        // view runs from follower to target, tilted only when the target is lower and level when
        // it is higher.
        V3 u = interaction.closeUpCameraLocalDirection;
        if (u.lengthSquared() > 0.0f)
            u = kj::rotate(target->transform->orientation, u);
        else
            u = V3(d.x, d.y, t.z < a.z ? d.z : 0.0f);
        // A target straight above the follower: seen from where the camera stands.
        if (u.lengthSquared() <= 1e-5f)
            u = t - cameraPosition;
        if (u.normalize()) {
            shot.target = t;
            // Stands 0.9 in front of the target's radius: a radius of 0.4 puts the camera 1.3 from
            // t, on the side the view comes from.
            shot.position = t - u * (targetRadius + 0.9f);
            invertOptionSide = true;
        }
    }
    shot.fov = interaction.interactionCameraFov;
    const V3 n = unitFrom(shot.target, shot.position);
    // The depth of t along the view axis, so the target is in focus even when the view aims
    // between the two entities. Field of view and near blur come from the target, the other lens
    // values from the follower's camera.
    shot.dofFocalPlane.set(dot(n, shot.position - t));
    shot.dofFocalLength = camera.dofFocalLength;
    shot.dofAperture = camera.dofAperture;
    shot.dofNearMaxCoc = interaction.interactionCameraDofNearMaxCoc;
    shot.dofFarMaxCoc = camera.dofFarMaxCoc;
    // Left empty when the follower has none, which the gameplay camera reads as a shot to follow
    // without easing.
    if (camera.easingSpeed)
        shot.easingSpeed.set(*camera.easingSpeed);
    shot.smoothingBlendSpeed = camera.smoothingBlendSpeed;
    kj::Maybe<CameraParams> out;
    out.set(shot);
    return out;
}

// Looks at the sleeping place from beyond it and above, with no test for walls.
kj::Maybe<CameraParams> placeSleepCamera(int32_t followerId, int32_t targetId)
{
    kj::Maybe<CameraParams> none;
    const InteractionCameraViewType::Cursor* follower = interactionCameraView().find(followerId);
    const shared::InteractionViewType::Cursor* target = registeredView(shared::interactionView).find(targetId);
    if (!follower || !target)
        return none;
    InteractionCameraComponent& camera = *follower->interactionCamera;
    // Stored points are used as they are, with no tolerance test; they are looked up only when one
    // of them is absent.
    if (!camera.positionA || !camera.interactionTargetPosition) {
        const kj::Maybe<V3> followerFocus = getEntityFocusPosition(followerId);
        const kj::Maybe<V3> targetFocus = getEntityFocusPosition(targetId);
        if (!followerFocus || !targetFocus)
            return none;
        camera.positionA.set(*followerFocus);
        camera.interactionTargetPosition.set(*targetFocus);
    }
    const V3 a = *camera.positionA, t = *camera.interactionTargetPosition;
    CameraParams shot;
    shot.target = t + V3(0.0f, 0.0f, 1.0f);
    V3 u(t.x - a.x, t.y - a.y, 0.0f);
    if (u.normalize()) {
        const float c = std::cos(float(M_PI) * 0.25f), s = std::sin(float(M_PI) * 0.25f);
        // Turns the direction from follower to target by 45 degrees about the vertical. With a at
        // the origin and t at (5, 0, 0), the camera stands at about (7.12, 2.12, 2).
        u = V3(u.x * c - u.y * s, u.x * s + u.y * c, 0.0f);
        shot.position = V3(t.x + 3.0f * u.x, t.y + 3.0f * u.y, t.z + 2.0f);
    } else {
        // With the follower right above or below the target there is no direction to turn, so the
        // view starts from the follower's own point.
        shot.position = a;
    }
    shot.fov = target->interaction->interactionCameraFov;
    const V3 n = unitFrom(shot.target, shot.position);
    // The focus lies on the follower's point a, whereas placeCamera focuses on the target.
    shot.dofFocalPlane.set(dot(n, shot.position - a));
    shot.dofAperture = camera.dofAperture;
    shot.dofFocalLength = camera.dofFocalLength;
    shot.dofFarMaxCoc = camera.dofFarMaxCoc;
    shot.dofNearMaxCoc = target->interaction->interactionCameraDofNearMaxCoc;
    kj::Maybe<CameraParams> out;
    out.set(shot);
    return out;
}
