/*
 * Moves the world camera between the player's rig and stored fixed set-ups. switchTo saves the
 * running rig before overwriting it, and apply later copies a stored rig back. Both choose the
 * active camera through the isEnabled flags of the camera-follow rows, write the process-wide
 * camera values and then run the installed update hook, so the hook sees the new state.
 */
#include "simulation/camera/CameraSlot.h"

#include "data/components/ComponentTypes.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/SharedViews.h"

float gameplayCameraFov = 60.0f;
float gameplayCameraFocalPlane = 3.8f;
bool isFocalPlaneFixed = false;

namespace {

// Null until a hook is installed, so both callers test it first.
GameplayCameraUpdateHook g_cameraUpdate = nullptr;

void updateGameplayCamera(const GameplayCameraUpdate& update)
{
    // A slot change is no simulation step, hence the null physics context and zero time; the hook
    // must accept both.
    if (g_cameraUpdate)
        g_cameraUpdate(nullptr, 0.0f, update);
}

// The world camera's rig, or null when there is no camera or it has none.
ThirdPersonCameraComponent* cameraRig()
{
    if (shared::cameraView.isEmpty())
        return nullptr;
    return shared::cameraView[0].thirdPersonCamera;
}

} // namespace

void setGameplayCameraUpdateHook(GameplayCameraUpdateHook hook) noexcept
{
    g_cameraUpdate = hook;
}

void runGameplayCameraUpdate(kj::PhysicsContext* physics, float timeStep, const GameplayCameraUpdate& update)
{
    if (g_cameraUpdate)
        g_cameraUpdate(physics, timeStep, update);
}

CameraSlot::~CameraSlot() = default;

bool CameraSlot::apply(bool snap)
{
    if (isEmpty)
        return false;
    ThirdPersonCameraComponent* rig = cameraRig();
    if (!rig)
        return false;
    bool result = false;
    for (const shared::CameraFollowViewCursor& row : shared::cameraFollowView) {
        if (!row.playerControl) {
            row.cameraFollow->isEnabled = false;
            continue;
        }
        row.cameraFollow->isEnabled = true;
        *rig = camera;
        gameplayCameraFov = camera.defaultFov;
        // Only the fixed flag is cleared. The focal plane keeps its last value and the slot's
        // dofFocalPlane is not used on the way back.
        isFocalPlaneFixed = false;
        updateGameplayCamera({gameplayCameraFov, false, gameplayCameraFocalPlane, snap, 1.0f});
        result = true;
    }
    // The HUD is touched only once a player row was found, and its visibility returns to what the
    // slot stored.
    if (result && !shared::hudView.isEmpty()) {
        HUDComponent* hud = shared::hudView[0].hud;
        hud->isLabelRenderingEnabled = true;
        hud->isPlayerHudDisplayed = wasPlayerHudDisplayed;
    }
    return result;
}

bool CameraSlot::switchTo(CameraSlot* saveInto, bool snap)
{
    if (isEmpty)
        return false;
    ThirdPersonCameraComponent* rig = cameraRig();
    if (!rig)
        return false;
    // Rows are told apart by address below, so this relies on the view handing out the same row
    // objects in each loop.
    const shared::CameraFollowViewCursor* active = nullptr;
    for (const shared::CameraFollowViewCursor& row : shared::cameraFollowView)
        if (row.cameraFollow->isEnabled) {
            active = &row;
            break;
        }
    if (!active)
        return false;
    const shared::CameraFollowViewCursor* target = active;
    // When a fixed camera is already running, it stays the target and nothing is saved. Going from
    // one fixed camera to another therefore keeps the gameplay camera stored earlier.
    if (active->playerControl) {
        // Leaving the gameplay camera: the fixed camera that takes over is found before anything
        // is changed, so a refusal leaves the player's camera running.
        target = nullptr;
        for (const shared::CameraFollowViewCursor& row : shared::cameraFollowView)
            if (&row != active) {
                target = &row;
                break;
            }
        if (!target)
            return false;
        active->cameraFollow->isEnabled = false;
        // This has to come before the rig is overwritten below, or the player's set-up would be
        // lost. The saved slot's cameraPosition and dofFocalPlane are not changed.
        if (saveInto) {
            saveInto->isEmpty = false;
            saveInto->camera = *rig;
            if (!shared::hudView.isEmpty())
                saveInto->wasPlayerHudDisplayed = shared::hudView[0].hud->isPlayerHudDisplayed;
        }
    }
    target->cameraFollow->isEnabled = true;
    target->transform->position = cameraPosition;
    // Setting both positions leaves no difference between them that could read as camera movement.
    target->transform->previousPosition = cameraPosition;
    *rig = camera;
    // With this off, rollCamera leaves the rig alone. apply brings the flag back along with the
    // rest of the stored rig.
    rig->isControllableByPlayer = false;
    gameplayCameraFov = camera.defaultFov;
    gameplayCameraFocalPlane = dofFocalPlane;
    isFocalPlaneFixed = true;
    updateGameplayCamera({gameplayCameraFov, true, dofFocalPlane, snap, 1.0f});
    // Visibility found from the old viewpoint no longer holds. removeFinishedAnimations skips an
    // instance for as long as it is marked culled.
    for (const shared::InstanceViewCursor& row : shared::instanceView)
        row.instance->isCulled = true;
    // Row 0 exists here, since cameraRig found a rig on it.
    shared::cameraView[0].camera->isCameraCut = true;
    return true;
}

// Reflection knows just the fields listed here, so a new member needs its own entry.
KJ_REGISTER_CLASS(CameraSlot, kj::RTTINoParent,
    KJ_FIELD(camera),
    KJ_FIELD(cameraPosition),
    KJ_FIELD(dofFocalPlane),
    KJ_FIELD(wasPlayerHudDisplayed),
    KJ_FIELD(isEmpty));
