#pragma once
// The shot the gameplay camera shows while the player deals with a character or an object: an
// over-the-shoulder two-shot from the side of the pair nearer to the camera, a close-up of the
// target when they are far apart or hidden from each other, or a shot over a sleeping place.
// The gameplay camera computes it once per interaction and keeps it in the follower's
// InteractionCameraComponent until resetInteractionCamera.
//
//   kj::Maybe<CameraParams> shot = placeCamera(player, npc, camera.position, invertOptions, physics);
//
// A pair standing exactly above one another has no side for a two-shot: it gets the close-up.
// Main thread, on the shared views.
#include "data/components/CameraComponents.h"
#include "engine/core/Maybe.h"
#include "engine/math/Vector.h"

#include <cstdint>

class FocusBoneComponent;
class InstanceComponent;
class TransformComponent;
namespace kj {
class PhysicsContext;
}

// The world position of the focus bone of a posed skeleton, else the entity's centre of mass.
kj::Vector3<float> getEntityBonePosition(FocusBoneComponent* focusBone, const TransformComponent& transform,
                                         InstanceComponent* instance);
// The focus point of an entity with a transform; empty for any other.
kj::Maybe<kj::Vector3<float>> getEntityFocusPosition(int32_t entityId);
// Labelled small, or a model whose half extents are at most 0.5 long.
bool isSmallObject(int32_t entityId);
kj::Maybe<CameraParams> placeCamera(int32_t followerId, int32_t targetId, const kj::Vector3<float>& cameraPosition,
                                    bool& invertOptionSide, kj::PhysicsContext* physics);
kj::Maybe<CameraParams> placeSleepCamera(int32_t followerId, int32_t targetId);
void resetInteractionCamera(InteractionCameraComponent& camera);
// The world position of a named bone of a posed instance; empty when the model has no such bone.
kj::Maybe<kj::Vector3<float>> findBonePosition(const InstanceComponent& instance, const char* boneName);
