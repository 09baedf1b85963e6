/*
 * Closes a tick: it settles which labels and characters the camera may see, hands the camera over
 * when a dialogue opens or closes, and then wipes what was requested during the tick. The wiping
 * makes the order matter, as input events and use requests are gone afterwards, so endTick belongs
 * after the rules that read them. The trail marking stands apart and is called on its own.
 */
#include "simulation/TickEnd.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Geometry.h"
#include "engine/math/Matrix.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/motion/CharacterMotion.h"

#include <cmath>

namespace {

constexpr uint32_t kLabelRayMask = 0x80000008u;

// A label starts out occluded and is freed by the first of three sight lines that nothing blocks.
// Characters beyond the distance limit stay occluded without costing a ray.
void occludeLabels(TickContext& tick)
{
    kj::PhysicsContext* physics = tick.world.physics;
    const kj::Vector3<float> eye = tick.camera ? tick.camera->getPosition() : kj::Vector3<float>();
    for (const shared::LabelViewType::Cursor& row : shared::labelView) {
        if (!row.characterMotion || !row.instance)
            continue;
        LabelComponent& label = *row.label;
        label.isOccluded = true;
        const kj::Vector3<float> position = row.transform->position;
        const kj::Vector3<float> toEntity = position - eye;
        if (dot(toEntity, toEntity) > kLabelOcclusionDistanceSquared)
            continue;
        const AABB& box = row.instance->aabb;
        const kj::Vector3<float> lift(0.0f, 0.0f, row.transform->scale * box.halfExtents.z);
        // The middle is tried first, then the top and the bottom, so a character with only head or
        // feet in view keeps its label.
        const kj::Vector3<float> points[3] = {position + box.center, position + box.center + lift,
                                              position + box.center - lift};
        for (const kj::Vector3<float>& point : points) {
            const kj::Vector3<float> ray = point - eye;
            // A point right at the eye gives a ray without direction and counts as visible; so
            // does every point when there is no physics scene.
            if (std::sqrt(dot(ray, ray)) <= 0.000001f ||
                !(physics && physics->hasScene() &&
                  physics->raycast(eye, ray, true, true, kLabelRayMask, nullptr, &label.rayTestCacheIndex, -1))) {
                label.isOccluded = false;
                break;
            }
        }
    }
}

// Takes the eye into the entity's own space, where its box is axis-aligned. The threshold is
// therefore measured in local units: at scale 2, a threshold of 0.5 reaches 1 unit in the world.
void hideIfCameraInside(TickContext& tick, const shared::CharacterMotionViewType::Cursor& row, float threshold)
{
    const kj::Vector3<float> eye = tick.camera->getPosition();
    const TransformComponent& transform = *row.transform;
    kj::Matrix44 matrix;
    matrix.compose(transform.position, transform.orientation,
                   kj::Vector3<float>(transform.scale, transform.scale, transform.scale));
    // A scale of 0 has no inverse; the character is then left as it is.
    if (!matrix.invert())
        return;
    const float* m = matrix.a;
    const kj::Vector3<float> local(eye.x * m[0] + eye.y * m[4] + eye.z * m[8] + m[12],
                                   eye.x * m[1] + eye.y * m[5] + eye.z * m[9] + m[13],
                                   eye.x * m[2] + eye.y * m[6] + eye.z * m[10] + m[14]);
    if (kj::distanceToBox(local, row.instance->aabb) > threshold)
        return;
    row.instance->isHidden = true;
    // Items that belong to the character go with it, or they would hang in the air in front of the
    // camera.
    for (const shared::ItemViewType::Cursor& item : shared::itemView)
        if (item.item->parentId == row.entity->m_id && item.instance)
            item.instance->isHidden = true;
}

void hideCharactersAroundCamera(TickContext& tick)
{
    if (!tick.camera)
        return;
    const HUDComponent* hud = shared::hudView.isEmpty() ? nullptr : shared::hudView[0].hud;
    const bool isDialogueOpen = hud && hud->questDialogFocusedEntity != -1;
    const float threshold = isDialogueOpen ? kHideInsideDialogueThreshold : kHideInsideThreshold;
    // Outside a dialogue only the player is hidden; during one, any character the camera is in,
    // since it may then stand close to others.
    for (const shared::CharacterMotionViewType::Cursor& row : shared::characterMotionView)
        if (row.player || isDialogueOpen)
            hideIfCameraInside(tick, row, threshold);
}

void endActions()
{
    for (const tick::ActionViewType::Cursor& row : tick::actionView()) {
        ActionComponent& action = *row.action;
        // An action not yet processed keeps its use requests for a later tick.
        if (!action.isProcessed)
            continue;
        for (ActionDesc& desc : action.actions)
            desc.isUseRequested = false;
        action.isProcessed = false;
    }
}

// A dialogue that closed this tick gives the camera back from its speaker's cinematic camera;
// one that opened gives its speaker's free camera the view.
void updateDialogueCameraSlots(TickContext& tick)
{
    if (shared::hudView.isEmpty())
        return;
    const HUDComponent& hud = *shared::hudView[0].hud;
    // Only the change to or from -1 counts. Going straight from one speaker to another, say from 5
    // to 7, matches neither branch and leaves the slots alone.
    const int32_t previous = hud.questDialogFocusedEntityPrev, focused = hud.questDialogFocusedEntity;
    kj::Array<CameraSlot>& slots = tick.world.cameraSlots;
    const auto cinematicOf = [](int32_t id) -> CinematicCameraComponent* {
        const shared::InteractionViewType::Cursor* row = shared::interactionView.find(id);
        return row ? row->cinematicCamera : nullptr;
    };
    if (previous != -1 && focused == -1) {
        const bool isWorldEnding = tick.world.questStorage &&
                                   tick.world.questStorage->questFlags.contains(kj::String("FinalCoboldEndsTheWorld"));
        // With this quest flag set, the camera is not given back when the dialogue closes.
        if (!isWorldEnding)
            applyPendingCameraSlot(cinematicOf(previous), slots, true);
    } else if (previous == -1 && focused != -1) {
        CinematicCameraComponent* cinematic = cinematicOf(focused);
        // A speaker whose cinematic camera is already active keeps it.
        if (cinematic && cinematic->activeCameraIndex < 0)
            selectFirstFreeCameraSlot(cinematic, shared::playerView.isEmpty() ? nullptr : shared::playerView[0].playerControl,
                                      slots);
    }
}

// What the player's controls queued this tick has been read by the rules that take it.
void clearPlayerInputEvents()
{
    for (const shared::PlayerViewType::Cursor& row : shared::playerView)
        row.playerControl->inputEvents.removeAll();
}

} // namespace

void markTrailFrames()
{
    for (const shared::WeaponTrailViewCursor& row : shared::weaponTrailView) {
        WeaponTrail& trail = row.weaponTrail->weaponTrail;
        // Moves the tested end up to the newest sample, so that samples added later are the only
        // ones still to be tested.
        trail.hitTestedEnd = trail.sampleEnd;
    }
}

void endTick(TickContext& tick)
{
    occludeLabels(tick);
    hideCharactersAroundCamera(tick);
    updateDialogueCameraSlots(tick);
    clearPlayerInputEvents();
    endActions();
    clearGroundAndWater();
}
