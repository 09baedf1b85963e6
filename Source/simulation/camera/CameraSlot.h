#pragma once
// CameraSlot: a stored camera set-up of an interior or a landmark (the third-person rig, where
// the fixed camera stands, its focal plane and whether the player's HUD was shown). Switching to
// a slot parks the gameplay camera and drives the world's camera from the slot; applying a slot
// puts a stored rig back on the player:
//
//   CameraSlot& saved = slots[0];
//   if (slots[3].switchTo(&saved, true))   // the gameplay camera is kept in slot 0
//       ...
//   saved.apply(false);                   // and given back to the player
//
// Both work on the shared views: the camera is row 0 of the camera view, the HUD row 0 of the
// HUD view, the camera-follow view holds the player and the fixed cameras. A slot that cannot
// act (empty, no camera, no rig, nothing to follow) returns false and changes nothing.
#include "data/components/CameraComponents.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

namespace kj {
class PhysicsContext;
}

class CameraSlot : public kj::ObjectPoolAllocated<CameraSlot, 256> {
public:
    CameraSlot() = default;
    CameraSlot(const CameraSlot&) = default;
    CameraSlot& operator=(const CameraSlot&) = default;
    virtual ~CameraSlot();

    // Puts this slot's rig on the camera and enables the player's camera-follow entity (every
    // other one is disabled); true when a player was found.
    bool apply(bool snap);
    // Hands the camera over to this slot. Leaving the gameplay camera, its rig and HUD
    // visibility are first stored into saveInto (when given) and the first other camera-follow
    // entity takes over; from a fixed camera the running one is moved. True when it switched.
    bool switchTo(CameraSlot* saveInto, bool snap);

    ThirdPersonCameraComponent camera;
    kj::Vector3<float> cameraPosition;
    float dofFocalPlane = 1.0f;
    bool wasPlayerHudDisplayed = true;
    bool isEmpty = true;
};
KJ_DECLARE_CLASS(CameraSlot);

// A fresh slot array of the world bubble, and the least an authored array is filled up to.
inline constexpr int32_t kCameraSlotCount = 21;

// The process-wide values of the gameplay camera, passed to its update on every tick: the field
// of view (degrees), the focal plane and whether the focal plane is the fixed one of a slot.
extern float gameplayCameraFov;
extern float gameplayCameraFocalPlane;
extern bool isFocalPlaneFixed;

// What a slot hands to the gameplay camera update: no physics context and no time passes.
struct GameplayCameraUpdate {
    float fov = 0.0f;
    bool isFocalPlaneFixed = false;
    float focalPlane = 0.0f;
    bool noEasing = false;
    float blend = 1.0f;
};

// The gameplay camera update that the slots call (the camera rules install theirs); none by
// default, and null removes it.
using GameplayCameraUpdateHook = void (*)(kj::PhysicsContext* physics, float timeStep,
                                          const GameplayCameraUpdate& update);
void setGameplayCameraUpdateHook(GameplayCameraUpdateHook hook) noexcept;
// Runs the installed update, if any.
void runGameplayCameraUpdate(kj::PhysicsContext* physics, float timeStep, const GameplayCameraUpdate& update);
