/*
 * Chooses among an entity's cinematic cameras and keeps activeCameraIndex in line with the camera
 * slots. selectCameraSlot switches to a camera's slot, storing the gameplay camera in slot 0 when
 * leaving it, and restoreGameplayCamera applies slot 0 again. Slot 0 is therefore reserved for the
 * gameplay camera, and an index of -1 means that it is in use. The transition argument arrives in
 * CameraSlot as snap, so true asks for no easing.
 */
#include "simulation/camera/CinematicCameras.h"

#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/camera/CameraSlot.h"

namespace {

// The first camera that no dialogue picks by id; -1 when none.
int32_t firstFreeCamera(const CinematicCameraComponent& cinematic)
{
    for (int32_t i = 0; i < cinematic.cameras.count(); ++i)
        if (cinematic.cameras[i].dialogueCameraId.isEmpty())
            return i;
    return -1;
}

// The gameplay camera back from slot 0.
bool restoreGameplayCamera(CinematicCameraComponent& cinematic, kj::Array<CameraSlot>& slots, bool transition)
{
    // An empty slot 0 makes apply return false, and the active index then stays as it is.
    if (slots.isEmpty() || !slots[0].apply(transition))
        return false;
    cinematic.activeCameraIndex = -1;
    return true;
}

} // namespace

bool selectCameraSlot(int32_t index, CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                      kj::Array<CameraSlot>& slots, bool transition)
{
    // Choosing the camera that is already active is refused, so its timer does not start again.
    if (!cinematic || index < 0 || index == cinematic->activeCameraIndex || index >= cinematic->cameras.count())
        return false;
    const CinematicCamera& camera = cinematic->cameras[index];
    const int32_t slot = camera.cameraSlot;
    if (slot < 0 || slot >= slots.count() || slots[slot].isEmpty)
        return false;
    // The switch comes before any other write, so a refusal leaves the index, HUD and player
    // control as they were. It also stores the HUD's visibility before this camera's own setting
    // replaces it below.
    if (!slots[slot].switchTo(&slots[0], transition))
        return false;
    cinematic->activeCameraIndex = index;
    if (!shared::hudView.isEmpty()) {
        HUDComponent& hud = *shared::hudView[0].hud;
        // A textSide other than Left or Right keeps the option position last set.
        if (camera.textSide == DialogueTextSide::Left)
            hud.questDialogInvertOptionPos = true;
        else if (camera.textSide == DialogueTextSide::Right)
            hud.questDialogInvertOptionPos = false;
        hud.isLabelRenderingEnabled = camera.isLabelRenderingEnabled;
        hud.isPlayerHudDisplayed = camera.isPlayerHudDisplayed;
    }
    // The timer, the follow-up camera and its cut flag are handed to the player control together,
    // replacing those of the previous camera.
    if (control) {
        control->cinematicCameraTimer = camera.duration;
        control->nextCinematicCameraIndex = camera.nextCameraIndex;
        control->isNextCinematicCameraTransitionCut = camera.isNextTransitionCut;
        // An empty entrance leaves an earlier teleport target in place.
        if (!camera.teleportToEntrance.isEmpty())
            control->teleportToEntrance = camera.teleportToEntrance;
    }
    return true;
}

bool selectFirstFreeCameraSlot(CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                               kj::Array<CameraSlot>& slots)
{
    const int32_t first = cinematic ? firstFreeCamera(*cinematic) : -1;
    return first >= 0 && selectCameraSlot(first, cinematic, control, slots, true);
}

bool toggleCinematicCamera(CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                           kj::Array<CameraSlot>& slots)
{
    const int32_t first = cinematic ? firstFreeCamera(*cinematic) : -1;
    if (first < 0)
        return false;
    // Only the first free camera toggles back. If camera 0 has a dialogue id and camera 1 has
    // none, toggling goes from -1 to 1 and back to -1, but from 0 it goes to 1.
    if (cinematic->activeCameraIndex == first)
        return restoreGameplayCamera(*cinematic, slots, true);
    return selectFirstFreeCameraSlot(cinematic, control, slots);
}

bool applyPendingCameraSlot(CinematicCameraComponent* cinematic, kj::Array<CameraSlot>& slots, bool transition)
{
    // A negative index means the gameplay camera already runs, so slot 0 is not applied over it.
    if (!cinematic || cinematic->activeCameraIndex < 0)
        return false;
    return restoreGameplayCamera(*cinematic, slots, transition);
}
