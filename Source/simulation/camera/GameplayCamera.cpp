/*
 * Places the one gameplay camera for a drawn frame. updateCamera picks the first enabled follower,
 * interpolates its focus point between two ticks and hands it to the first-person or the
 * third-person placement. The third-person one stores its test angles and range in the rig;
 * updatePlayerCameraCollision later casts rays along them, and the next frames read the distance
 * found, so walls act on the camera with a small delay except on a cut, which probes at once. Look
 * input gathers in the rig, is used once by turnView and is cleared when the placement ends.
 * Shake, blend weights and offsets also live in components and carry over between frames.
 */
#include "simulation/camera/GameplayCamera.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsContext.h"
#include "game/EntityLabels.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/camera/CameraSlot.h"
#include "simulation/camera/InteractionCamera.h"

#include <algorithm>
#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kDegrees = float(M_PI) / 180.0f;
// Characters too big to pass, the environment and the top group bit.
constexpr uint32_t kCameraBlockers = 0x8000000Au;
// Shares no bit with kCameraBlockers: the two masks let a ray look for walls or for water
// separately.
constexpr uint32_t kWaterBodies = 0x10000u;

struct BossViewCursor {
    BossComponent* boss;
    TransformComponent* transform;
    FocusBoneComponent* focusBone;
    InstanceComponent* instance;
    kj::Entity* entity;
    // The two required components must stay in step with makeFilter below. The focus bone and the
    // instance may be null, which getEntityBonePosition accepts.
    void fetch(const kj::Entity& e)
    {
        boss = kj::requiredComponent<BossComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        focusBone = kj::optionalComponent<FocusBoneComponent>(e);
        instance = kj::optionalComponent<InstanceComponent>(e);
    }
    using Fields = kj::CursorFields<BossComponent, TransformComponent, FocusBoneComponent, InstanceComponent>;
};

class BossViewType : public kj::EntityCursorView<BossViewCursor> {
public:
    using Cursor = BossViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<BossComponent, TransformComponent>(); }
    BossViewType() : EntityCursorView(makeFilter()) {}
};

struct PostProcessViewCursor {
    PostProcessConfigComponent* postProcess;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { postProcess = kj::requiredComponent<PostProcessConfigComponent>(e); }
    using Fields = kj::CursorFields<PostProcessConfigComponent>;
};

class PostProcessViewType : public kj::EntityCursorView<PostProcessViewCursor> {
public:
    using Cursor = PostProcessViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<PostProcessConfigComponent>(); }
    PostProcessViewType() : EntityCursorView(makeFilter()) {}
};

// The view is built on the first call and goes through registeredView on every call, so callers
// should not keep their own static copy.
BossViewType& bossView()
{
    static BossViewType view;
    return registeredView(view);
}

PostProcessViewType& postProcessView()
{
    static PostProcessViewType view;
    return registeredView(view);
}

// dir(y, p) = (cos p cos y, cos p sin y, -sin p), degrees.
V3 direction(float yaw, float pitch)
{
    // Yaw 90 and pitch 0 give (0, 1, 0); pitch -30 gives a z of +0.5. The third-person camera
    // stands at pivot plus distance times this vector, so a negative pitch puts it above the
    // pivot, while a first-person view with the same pitch looks up.
    const float y = yaw * kDegrees, p = pitch * kDegrees;
    return V3(std::cos(p) * std::cos(y), std::cos(p) * std::sin(y), -std::sin(p));
}

// The rotation that turns +X onto direction(yaw, pitch).
kj::Quaternion turn(float yaw, float pitch)
{
    return kj::Quaternion::fromEulerAngles(0.0f, -pitch * kDegrees, -yaw * kDegrees);
}

// The look input turns the heading clockwise seen from above: a pointer or stick moved right
// turns the view to the right. The view is drawn right-handed (x, y, z up), where a growing yaw
// turns it to the left, so the input is taken off.
template <class Rig>
void turnView(Rig& rig, float dt)
{
    // Stick input is a rate and scales with dt; mouse input is an amount already moved, so it gets
    // a fixed 1/60 and does not depend on the frame time. With yawSpeed 120, a full stick and dt
    // 0.05 the yaw drops by 6 degrees. fmod keeps the sign, so yaw stays between -360 and 360:
    // -358 becomes -364 and then -4.
    rig.yaw = std::fmod(-rig.yawSpeed * rig.yawController * dt - rig.yawSpeed * rig.yawMouse / 60.0f + rig.yaw, 360.0f);
    rig.yawMouse = 0.0f;
    // The pitch stops at its range instead of wrapping. pitchRange.x must not exceed pitchRange.y,
    // as std::clamp requires.
    rig.pitch = std::clamp(rig.pitchSpeed * rig.pitchController * dt + rig.pitchSpeed * rig.pitchMouse / 60.0f + rig.pitch,
                           rig.pitchRange.x, rig.pitchRange.y);
    rig.pitchMouse = 0.0f;
}

template <class Rig>
void clearInput(Rig& rig)
{
    rig.yawController = rig.yawMouse = rig.pitchController = rig.pitchMouse = 0.0f;
}

void setFieldOfView(PerspectiveCamera& camera, float fov)
{
    // Passes the camera's own viewport and planes back in, so that only the field of view changes.
    camera.setPerspective(camera.viewport.x, camera.viewport.y, camera.viewport.width, camera.viewport.height,
                          camera.nearPlane, camera.farPlane, fov);
}

// The numbers count only while exists is true; otherwise setDepthOfField uses its own defaults.
struct FocusSource {
    bool exists = false;
    float plane = 0.0f, aperture = 0.0f, focalLength = 0.0f, nearCoc = 0.0f, farCoc = 0.0f;
};

// The unit vector from a to b, zero when they (nearly) meet.
V3 unitFrom(const V3& a, const V3& b)
{
    V3 d = b - a;
    return d.normalize() ? d : V3();
}

// Chooses what to focus on: the shot's own focal plane first, else the first visible boss if it is
// on screen. The camera's view and projection must already be up to date, since the boss is
// projected with them.
FocusSource focusSource(const CameraParams& shot, const PerspectiveCamera& camera)
{
    FocusSource source;
    if (shot.dofFocalPlane) {
        source = {true, *shot.dofFocalPlane, shot.dofAperture, shot.dofFocalLength, shot.dofNearMaxCoc, shot.dofFarMaxCoc};
        return source;
    }
    for (const BossViewType::Cursor& row : bossView()) {
        if (!row.boss->isVisible)
            continue;
        const V3 point = getEntityBonePosition(row.focusBone, *row.transform, row.instance);
        const kj::Rect2i screen(0, 0, camera.viewport.width, camera.viewport.height);
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        if (kj::projectToScreen(point.x, point.y, point.z, camera.view, camera.projection, screen, x, y, depth) &&
            x >= 0.0f && x < float(screen.width) && y >= 0.0f && y < float(screen.height) && depth >= 0.0f &&
            depth <= 1.0f) {
            // n points from the target back to the camera, so the dot product is the depth of the
            // point along the view axis, not its straight distance. A camera at the origin looking
            // along +X at a point (4, 1, 0) gets a plane of 4.
            const V3 n = unitFrom(camera.target, camera.position);
            const BossComponent& boss = *row.boss;
            source.exists = true;
            source.plane = dot(n, camera.position - point);
            source.focalLength = boss.dofFocalLength;
            // Picks the aperture that gives the boss data's dofCocAtTarget at this depth: plane
            // 10.5, focal length 0.5 and a value of 2 give 10 * 2 / 0.5 = 40. The focal length is
            // a divisor, so the boss data needs a non-zero one.
            source.aperture = (source.plane - source.focalLength) * boss.dofCocAtTarget / source.focalLength;
            source.nearCoc = boss.dofNearMaxCoc;
            source.farCoc = boss.dofFarMaxCoc;
        }
        // Only the first visible boss is considered: when it is off screen, no later one takes its
        // place.
        break;
    }
    return source;
}

float moveTowards(float value, float goal, float most)
{
    // The last step lands exactly on the goal instead of overshooting: with most 4, 0 goes to 4 on
    // the way to 16, and 14 goes straight to 16.
    if (std::fabs(goal - value) <= most)
        return goal;
    return value + (goal > value ? most : -most);
}

void setDepthOfField(const FocusSource& source, bool dofOverride, float dofFocalPlane, bool cutting, float dt)
{
    for (const PostProcessViewType::Cursor& row : postProcessView()) {
        PostProcessConfigComponent& post = *row.postProcess;
        // The override writes fixed lens values with the caller's plane and skips the smoothing
        // below, so it takes full effect in one frame.
        if (dofOverride) {
            post.dofFocalPlane = dofFocalPlane;
            post.dofAperture = 30.0f;
            post.dofFocalLength = 0.7f;
            post.dofNearMaxCoc = 32.0f;
            post.dofFarMaxCoc = 32.0f;
            continue;
        }
        // Plane, aperture and focal length follow the source at once; with a source, only the two
        // blur limits are smoothed further down.
        if (source.exists) {
            post.dofFocalPlane = source.plane;
            post.dofAperture = source.aperture;
            post.dofFocalLength = source.focalLength;
        } else {
            post.dofFocalPlane = 1.5f;
            post.dofAperture = 30.0f;
            post.dofFocalLength = 0.7f;
            post.dofNearMaxCoc = 16.0f;
            post.dofFarMaxCoc = 0.0f;
        }
        const float nearGoal = source.exists ? source.nearCoc : 0.0f, farGoal = source.exists ? source.farCoc : 0.0f;
        if (cutting) {
            post.dofNearMaxCoc = nearGoal;
            post.dofFarMaxCoc = farGoal;
        } else {
            const float most = dt * post.dofSmoothingSpeed;
            post.dofNearMaxCoc = moveTowards(post.dofNearMaxCoc, nearGoal, most);
            post.dofFarMaxCoc = moveTowards(post.dofFarMaxCoc, farGoal, most);
        }
    }
}

// Whether the followed entity's interaction shot is wanted this frame (and the reset or the cut
// that its end asks for).
bool isInteractionShotActive(const shared::CameraFollowViewType::Cursor& follower, bool& cutting)
{
    // The shot needs a focused entity that still has a transform and a HUD whose quest dialog or
    // inventory deals with that same entity. Callers rely on a true result to mean that
    // follower.interaction is set and that the HUD view has a row.
    InteractionCameraComponent& shot = *follower.interactionCamera;
    const InteractionComponent* interaction = follower.interaction;
    bool active = interaction && registeredView(shared::transformView).find(interaction->focusedEntity) &&
                  !shared::hudView.isEmpty() &&
                  (shared::hudView[0].hud->questDialogFocusedEntity == interaction->focusedEntity ||
                   shared::hudView[0].hud->inventoryFocusedEntity == interaction->focusedEntity) &&
                  !interaction->isInteractionAllowedWhenUnconscious;
    if (active && follower.characterMotion) {
        // Walking away ends the shot, but only after the follower has stood still once during it.
        // Someone who opens a dialogue while walking first arms the flag by stopping; the next
        // movement then clears the label and returns to the game camera.
        if (follower.characterMotion->controlSpeed <= 0.0f) {
            shot.isResumeGameCameraByMovingEnabled = true;
        } else if (shot.isResumeGameCameraByMovingEnabled) {
            clearEntityLabel(interaction->focusedEntity, false);
            shot.isResumeGameCameraByMovingEnabled = false;
            active = false;
        }
    }
    // Runs on every frame without a shot, so the next interaction starts with no stored shot or
    // points. isNextMoveOutCut is used up here and turns one return into a cut.
    if (!active) {
        resetInteractionCamera(shot);
        if (shot.isNextMoveOutCut) {
            shot.isNextMoveOutCut = false;
            cutting = true;
        }
    }
    return active;
}

// Keeps the near plane out of the water, at the same distance from the target.
void clearWater(PerspectiveCamera& camera, kj::PhysicsContext& physics)
{
    // The water height is sampled once, at the place where the camera stood before any raise.
    const float h = getWaterHeight(camera.position, physics);
    const float length = (camera.target - camera.position).length();
    for (int32_t c = 0; c < 4; ++c) {
        const float z = camera.frustumCorners.nearCorner(c).z;
        if (z - h - 0.1f < 0.0f) {
            // Lifts the camera until this corner is 0.1 above the water: with water at 0 and a
            // corner at -0.3 it rises by 0.4. The view is updated inside the loop so that the next
            // corner is measured on the raised camera and not lifted twice.
            camera.position.z += h + 0.1f - z;
            camera.updateView();
        }
    }
    // The raise changed the distance to the target, so the camera slides along its new view line
    // back to the length measured at the start. Straight down is the fallback when the two points
    // coincide.
    V3 back = camera.target - camera.position;
    if (!back.normalize())
        back = V3(0.0f, 0.0f, 1.0f);
    camera.position = camera.target - back * length;
    camera.updateView();
}

// Follows the focus in numbered steps whose order matters. The interaction shot comes first
// because it can switch cutting on, and every later step reads that value. The follow camera is
// worked out even while a shot hides it, so that its offsets and distance are current when the
// shot ends.
void placeThirdPerson(const shared::CameraViewType::Cursor& cameraRow, const shared::CameraFollowViewType::Cursor& follower,
                      const V3& focus, kj::PhysicsContext* physics, float dt, float fov, bool dofOverride,
                      float dofFocalPlane, bool cutting, bool aiming)
{
    CameraComponent& cameraComponent = *cameraRow.camera;
    PerspectiveCamera& camera = cameraComponent.camera;
    ThirdPersonCameraComponent& rig = *cameraRow.thirdPersonCamera;
    CameraFollowComponent& follow = *follower.cameraFollow;

    // 1: the interaction shot.
    bool shotActive = false;
    InteractionCameraComponent* interactionShot = follower.interactionCamera;
    if (interactionShot) {
        shotActive = isInteractionShotActive(follower, cutting);
        // The shot is computed once and kept in currentCameraParams until the interaction ends, so
        // it does not drift with the entities. A sleep shot cuts in; an ordinary one is reached by
        // the usual easing.
        if (shotActive && !interactionShot->currentCameraParams) {
            const int32_t followerId = follower.entity->m_id, targetId = follower.interaction->focusedEntity;
            const shared::TransformViewType::Cursor* target = shared::transformView.find(targetId);
            if (target && target->sleep) {
                if (kj::Maybe<CameraParams> shot = placeSleepCamera(followerId, targetId)) {
                    interactionShot->currentCameraParams = std::move(shot);
                    cutting = true;
                }
            } else {
                // The row exists, since an active shot implies a HUD. placeCamera writes through
                // this reference which side it chose.
                bool& invert = shared::hudView[0].hud->questDialogInvertOptionPos;
                if (kj::Maybe<CameraParams> shot = placeCamera(followerId, targetId, camera.position, invert, physics))
                    interactionShot->currentCameraParams = std::move(shot);
            }
        } else if (shotActive && interactionShot->isNextTransitionCut) {
            // Used up only on a frame where a shot is already stored; a frame that has to place
            // one leaves the flag set for the next.
            interactionShot->isNextTransitionCut = false;
            cutting = true;
        }
    }

    // 2: the view angles.
    const float oldYaw = rig.yaw, oldPitch = rig.pitch;
    turnView(rig, dt);

    // 3: the follow point; small height changes are followed exactly, large ones smoothly.
    const float oldZ = rig.position.z;
    rig.position = focus;
    if (!cutting) {
        // The damped height is kept only while it is further than snapDistance from the focus.
        // With a snapDistance of 0.1 and a focus that jumps from 0 to 2, a damped 0.3 is used, but
        // 1.95 is dropped for the exact 2. A cut skips the damping altogether.
        const float s = dt > 0.0f ? smoothDamp(oldZ, focus.z, dt, rig.verticalSmoothTime) : oldZ;
        if (std::fabs(s - focus.z) > rig.snapDistance)
            rig.position.z = s;
    }

    // 4, 5: the offsets and the pivot.
    const float o = cutting ? 1.0f : dt * rig.easingSpeed;
    rig.zOffset += ((aiming ? rig.targetingZOffset : rig.defaultZOffset) - rig.zOffset) * o;
    rig.positionOffset += ((aiming ? rig.targetingOffset : rig.defaultOffset) - rig.positionOffset) * o;
    // positionOffset turns with the view, so a sideways offset stays at the same shoulder; zOffset
    // is added along the world's up axis and does not tilt.
    V3 pivot = rig.position + kj::rotate(turn(rig.yaw, rig.pitch), rig.positionOffset) + V3(0.0f, 0.0f, rig.zOffset);

    // 6 to 9: the distance the walls allow.
    const float wanted = (aiming ? rig.targetingDistance : rig.defaultDistance) * follow.distanceMultiplier;
    // Left for the next probe, which undoes both the sign and the radians: yaw 90 is stored as
    // about -1.57 and read back as 90.
    rig.collisionTestAngle = kj::Vector2<float>(-rig.yaw * kDegrees, -rig.pitch * kDegrees);
    rig.collisionTestRange = wanted;
    if (physics)
        pivot.z = std::max(pivot.z, getWaterHeight(pivot, *physics));
    // After a cut the stored limit belongs to the old place, so it is measured again from the new
    // pivot. Without physics the full range is allowed.
    if (cutting) {
        if (physics)
            probeCameraCollision(rig, pivot, *physics);
        else
            rig.collisionLimitedDistance = rig.collisionTestRange;
    }
    const float goal = follow.testCameraCollision ? std::min(wanted, rig.collisionLimitedDistance) : wanted;
    // With snapOnCollision the camera jumps in front of a wall at once but eases back out. Wanted
    // 4 with a wall at 2.5 gives 2.5 in the same frame; when the wall is gone and o is 0.1, the
    // next frame gives 2.65.
    if (follow.testCameraCollision && rig.snapOnCollision && goal < wanted && goal < rig.distance)
        rig.distance = goal;
    else
        rig.distance += (goal - rig.distance) * o;

    // 10, 11: the field of view and the shot.
    if (fov > 0.0f)
        rig.defaultFov = fov;
    // A positive fov has just replaced defaultFov, and it stays there for later frames that pass
    // 0. Aiming still eases towards its own value.
    rig.fov += ((aiming ? rig.targetingFov : rig.defaultFov) - rig.fov) * o;
    CameraParams shot;
    shot.fov = rig.fov;
    shot.target = pivot;
    shot.position = pivot + rig.distance * direction(rig.yaw, rig.pitch);
    shot.smoothingBlendSpeed = follow.smoothingBlendSpeed;
    // An easingSpeed that is present marks the shot as eased; step 15 picks the direction of its
    // blend by that alone.
    if (follow.smoothMove)
        shot.easingSpeed.set(rig.easingSpeed);

    // 12 to 14: the interaction shot replaces it and holds the hidden follow camera still.
    if (shotActive) {
        if (interactionShot->currentCameraParams)
            shot = *interactionShot->currentCameraParams;
        rig.yaw = oldYaw;
        rig.pitch = oldPitch;
    }
    // Shifts position and target by the same amount, so the view slides without turning. It is
    // added to a local copy, so a shot already stored does not gather shake from frame to frame.
    const kj::Vector2<float>& shake = cameraComponent.shake.offset;
    shot.position.x += shake.x;
    shot.position.y += shake.y;
    shot.target.x += shake.x;
    shot.target.y += shake.y;
    // When no shot could be placed, this frame's follow view is frozen as the interaction shot, so
    // the camera holds still and no new placement is tried until the reset.
    if (shotActive && !interactionShot->currentCameraParams)
        interactionShot->currentCameraParams.set(shot);

    // 15: cut or ease.
    if (cutting) {
        setFieldOfView(camera, shot.fov);
        camera.position = shot.position;
        camera.target = shot.target;
        cameraComponent.isEased = false;
        // Nothing of the last frame's view carries over to this one.
        cameraComponent.isCameraCut = true;
    } else {
        // The weight of eased motion: 0 takes the shot as it is, 1 closes only r of the gap. A
        // negative value means not set yet and starts fully in the mode of the current shot,
        // without a fade.
        float& b = follow.smoothingBlend;
        if (b < 0.0f)
            b = shot.easingSpeed ? 1.0f : 0.0f;
        const float k = shot.smoothingBlendSpeed * dt;
        if (shot.easingSpeed) {
            // The change between the two modes is itself faded: with smoothingBlendSpeed 2 and dt
            // 0.05 the weight moves by 0.1, so it takes ten frames. The speed is remembered
            // because a following shot without one still needs it while the weight falls to 0.
            b = std::min(b + k, 1.0f);
            follow.easingSpeed = *shot.easingSpeed;
        } else {
            b = std::max(b - k, 0.0f);
        }
        const float r = dt * follow.easingSpeed;
        const auto ease = [b, r](const auto& current, const auto& value) {
            // From 0 towards 10 with r 0.1: b 1 gives 1, b 0 gives 10 and b 0.5 gives 5.5.
            return (1.0f - b) * value + b * (current + (value - current) * r);
        };
        setFieldOfView(camera, ease(camera.fieldOfView, shot.fov));
        camera.position = ease(camera.position, shot.position);
        camera.target = ease(camera.target, shot.target);
        cameraComponent.isEased = true;
    }

    // 16: the roll.
    V3 axis = camera.target - camera.position;
    if (!axis.normalize())
        axis = V3(0.0f, 0.0f, -1.0f);
    kj::Quaternion roll;
    // The world's up vector is turned about the view axis, so this has to wait until position and
    // target are final. A roll of 0 leaves it upright.
    kj::Quaternion::fromAxisAngle(roll, axis, rig.roll * kDegrees);
    camera.up = kj::rotate(roll, V3(0.0f, 0.0f, 1.0f));
    // Must come before focusSource, which projects the boss with this view.
    camera.updateView();

    // 17, 18: the depth of field.
    setDepthOfField(focusSource(shot, camera), dofOverride, dofFocalPlane, cutting, dt);
    clearInput(rig);
}

// Fixes the eye to the focus point without easing, shake or collision rays; only the field of view
// eases.
void placeFirstPerson(CameraComponent& cameraComponent, FirstPersonCameraComponent& rig, const V3& focus, float dt,
                      bool aiming)
{
    PerspectiveCamera& camera = cameraComponent.camera;
    const float goal = aiming ? rig.targetingFov : rig.defaultFov;
    setFieldOfView(camera, camera.fieldOfView + (goal - camera.fieldOfView) * dt * rig.easingSpeed);
    turnView(rig, dt);
    rig.offset = rig.defaultOffset;
    // The eye turns with the heading only: the pitch does not move it.
    camera.position = focus + kj::rotate(turn(rig.yaw, 0.0f), rig.offset);
    // The target lies one unit ahead, since direction returns a unit vector; clearWater later
    // keeps that length.
    camera.target = camera.position + direction(rig.yaw, rig.pitch);
    camera.updateView();
    clearInput(rig);
}

// The hook the camera slots call.
void updateFromSlot(kj::PhysicsContext* physics, float timeStep, const GameplayCameraUpdate& update)
{
    // noEasing arrives as snap and isFocalPlaneFixed as dofOverride. Of the values passed on, a
    // first-person rig uses only the time step and the blend; physics still serves the water test.
    GameSystems::updateCamera(physics, timeStep, update.fov, update.isFocalPlaneFixed, update.focalPlane,
                              update.noEasing, update.blend);
}

} // namespace

namespace GameSystems {

void updateCamera(kj::PhysicsContext* physics, float dt, float fov, bool dofOverride, float dofFocalPlane, bool snap,
                  float blend)
{
    // Without a camera or an enabled follower nothing changes: the shake does not advance and
    // gathered look input is not cleared.
    if (shared::cameraView.isEmpty())
        return;
    const shared::CameraFollowViewType::Cursor* follower = nullptr;
    for (const shared::CameraFollowViewType::Cursor& row : registeredView(shared::cameraFollowView))
        if (row.cameraFollow->isEnabled) {
            follower = &row;
            break;
        }
    if (!follower)
        return;
    const shared::CameraViewType::Cursor& cameraRow = shared::cameraView[0];
    CameraComponent& cameraComponent = *cameraRow.camera;
    const TransformComponent& x = *follower->transform;
    kj::Quaternion orientation;
    TransformComponent::getInterpolatedOrientation(x, orientation, blend);
    // A blend of 0 is the previous tick and 1 the current one: x going from 10 to 12 with blend
    // 0.25 gives 10.5. The centre of mass offset uses the interpolated orientation, so that it
    // does not step with the ticks.
    const V3 focus = x.previousPosition + (x.position - x.previousPosition) * blend +
                     kj::rotate(orientation, x.centerOfMassOffset);
    // Advanced before the placement, which reads the new offset.
    cameraComponent.shake.update(dt);
    const bool aiming = follower->playerControl && follower->playerControl->isAimingRequested;

    // A camera with both rigs is treated as first-person.
    if (cameraRow.firstPersonCamera)
        placeFirstPerson(cameraComponent, *cameraRow.firstPersonCamera, focus, dt, aiming);
    else if (cameraRow.thirdPersonCamera)
        placeThirdPerson(cameraRow, *follower, focus, physics, dt, fov, dofOverride, dofFocalPlane, snap, aiming);

    // Comes last because it tests the near plane of the camera just placed. The follower's
    // testCameraCollision switches this off together with the walls.
    if (follower->cameraFollow->testCameraCollision && physics)
        clearWater(cameraComponent.camera, *physics);
}

} // namespace GameSystems

void probeCameraCollision(ThirdPersonCameraComponent& camera, const kj::Vector3<float>& origin,
                          kj::PhysicsContext& physics)
{
    camera.collisionLimitedDistance = camera.collisionTestRange;
    // The steps run from -2 to 2, so a quarter of the width makes the pattern span the full width
    // in degrees: width 8 gives rays up to 4 degrees off the centre. No two rays share a yaw or
    // pitch step, so five rays cover five values of each.
    const float w = camera.collisionTestPatternWidth / 4.0f;
    const float yaw = -camera.collisionTestAngle.x / kDegrees, pitch = -camera.collisionTestAngle.y / kDegrees;
    static constexpr float kPattern[5][2] = {{-2, -1}, {-1, 2}, {0, 0}, {1, -2}, {2, 1}};
    for (const auto& step : kPattern) {
        const V3 ray = camera.collisionTestRange * direction(yaw + step[1] * w, pitch + step[0] * w);
        // A range of zero leaves no direction to cast along; the limit then stays at the range set
        // above.
        if (ray.length() <= 1e-6f)
            continue;
        kj::PhysicsContext::CollisionInfo hit;
        // Keeps the nearest hit but never goes below minCollisionDistance: hits at 3, 1.5 and 0.2
        // with a minimum of 0.5 end at 0.5. If that minimum exceeds the range, the caller still
        // caps the result at the wanted distance.
        if (physics.raycast(origin, ray, true, true, kCameraBlockers, &hit, nullptr, -1))
            camera.collisionLimitedDistance = std::max(std::min((hit.point - origin).length(), camera.collisionLimitedDistance),
                                                       camera.minCollisionDistance);
    }
}

void updatePlayerCameraCollision(kj::PhysicsContext& physics)
{
    const shared::ThirdPersonCameraViewType& view = registeredView(shared::thirdPersonCameraView);
    if (view.isEmpty())
        return;
    const auto& row = view[0];
    // Starts at the target of the last drawn view and uses the angles and range stored by the last
    // third-person placement.
    probeCameraCollision(*row.thirdPersonCamera, row.camera->camera.target, physics);
}

float getWaterHeight(const kj::Vector3<float>& point, kj::PhysicsContext& physics)
{
    kj::PhysicsContext::CollisionInfo hit;
    // Searches from 100 above the point to 100 below it, so a surface further away is not found. A
    // miss counts as height 0.
    const float surface = physics.raycast(point + V3(0.0f, 0.0f, 100.0f), V3(0.0f, 0.0f, -200.0f), false, true,
                                          kWaterBodies, &hit, nullptr, -1)
                              ? hit.point.z
                              : 0.0f;
    const shared::WaterViewType& water = registeredView(shared::waterView);
    return water.isEmpty() ? surface : std::max(water[0].water->waterLevel, surface);
}

float smoothDamp(const float& current, const float& target, float dt, float smoothTime)
{
    // One velocity serves all calls, so only one value can be damped at a time; a second user
    // would push the first one's motion around.
    static float velocity = 0.0f;
    if (!(smoothTime > 0.0f))
        return target;
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float delta = current - target;
    const float t = (velocity + omega * delta) * dt;
    velocity = (velocity - omega * t) * e;
    return target + (delta + t) * e;
}

void installGameplayCamera()
{
    // updateFromSlot is local to this file, so the hook is the one way for the slots to reach it.
    setGameplayCameraUpdateHook(&updateFromSlot);
}
