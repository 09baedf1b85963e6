#pragma once
// The intensity each point light shows in a drawn frame: a fade of currentIntensity towards the
// wanted intensity, a flicker (smooth noise or a sine), lights that come on at random as the
// night deepens, lights that stay off by day, and dimming close to the camera.
//
//   updatePointLights(frameDt);   // first in the drawn-frame update
#include "engine/core/Array.h"
#include "engine/math/Vector.h"

#include <cstdint>

class PointLightComponent;
class ParticleStore;

// One light: seed offsets its flicker and draws its number for the random switching. A particle
// light is not dimmed near the camera. Without a weather entity animatedIntensity is kept.
void updatePointLight(float dt, PointLightComponent& light, int32_t seed, const kj::Vector3<float>& position,
                      const kj::Vector3<float>& cameraPosition, bool isParticleLight);

// The light of one lit particle effect, driven by each live particle of its slots in turn (slot
// i seeds with effectId + i, alive or not); the last one leaves animatedIntensity.
void updateParticleEffectLight(float dt, PointLightComponent& light, int32_t effectId,
                               const ParticleStore& particles, const kj::Vector3<float>& cameraPosition);

// Every point light with a transform, then the light of every shown particle effect that has
// one, seen from the first camera; nothing without a camera.
void updatePointLights(float dt);
