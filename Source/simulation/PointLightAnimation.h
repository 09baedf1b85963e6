#pragma once
// The intensity each point light shows in a drawn frame: a fade of currentIntensity towards the
// wanted intensity, a flicker (smooth noise or a sine), lights that come on at random as the
// night deepens, lights that stay off by day, and dimming close to the camera.
//
//   updatePointLights(frameDt);   // first in the drawn-frame update
#include "engine/math/Vector.h"

#include <cstdint>

class PointLightComponent;

// One light: seed offsets its flicker and draws its number for the random switching. A particle
// light is not dimmed near the camera. Without a weather entity animatedIntensity is kept.
void updatePointLight(float dt, PointLightComponent& light, int32_t seed, const kj::Vector3<float>& position,
                      const kj::Vector3<float>& cameraPosition, bool isParticleLight);

// The light of one lit particle effect, driven by each live particle in turn (slot i seeds with
// effectId + i); the last one leaves animatedIntensity. alive holds a byte per slot, x, y and z
// the slots' positions.
void updateParticleEffectLight(float dt, PointLightComponent& light, int32_t effectId, int32_t slotCount,
                               const uint8_t* alive, const float* x, const float* y, const float* z,
                               const kj::Vector3<float>& cameraPosition);

// Every point light with a transform, seen from the first camera; nothing without a camera.
void updatePointLights(float dt);
