#pragma once
// Switching a cinematic camera component between its cameras and the gameplay camera. Each of
// its cameras names a slot of the world bubble's camera slots; while one is active the gameplay
// camera waits in slot 0:
//
//   selectFirstFreeCameraSlot(cinematic, control, world.cameraSlots);   // its first ordinary camera
//   applyPendingCameraSlot(cinematic, world.cameraSlots, true);         // back to the gameplay camera
//
// Each returns whether it switched; a refused switch changes nothing. Main thread, on the
// shared views (the HUD is row 0 of the HUD view).
#include "engine/core/Array.h"

#include <cstdint>

class CameraSlot;
class CinematicCameraComponent;
class PlayerControlComponent;

// Switches to camera index of the component: refused for the active one, one past the list, and
// one whose slot is out of range or empty. Hands the camera's HUD switches to the HUD and its
// timer, successor, transition and teleport to the player control (when given).
bool selectCameraSlot(int32_t index, CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                      kj::Array<CameraSlot>& slots, bool transition);
// Its first camera without a dialogue camera id, with a transition.
bool selectFirstFreeCameraSlot(CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                               kj::Array<CameraSlot>& slots);
// Back to the gameplay camera when the first ordinary camera is active, else to that camera.
bool toggleCinematicCamera(CinematicCameraComponent* cinematic, PlayerControlComponent* control,
                           kj::Array<CameraSlot>& slots);
// Back from any active camera of the component to the gameplay camera kept in slot 0.
bool applyPendingCameraSlot(CinematicCameraComponent* cinematic, kj::Array<CameraSlot>& slots, bool transition);
