#pragma once
// The point lights of one lighting pass: one record per lit particle, sorted nearest first so
// that the pass keeps the 32 nearest (ForwardRendererUniforms holds 32).
//
//   sortLightRecords(records.data(), records.count());
//   const int32_t kept = std::min(records.count(), 32);
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

#include <cstdint>

struct LightRecord {
    // Length of the light's position in view space: the sort key.
    float distance = 0.0f;
    kj::Vector3<float> viewPosition;
    kj::Color color;
    float intensity = 0.0f;
    kj::Vector3<float> worldPosition;
    // Drawn with the shadowed light-volume effect.
    uint8_t isShadowEnabled = 0;
    uint8_t isParticleLightingEnabled = 0;
    uint8_t isFogGlowEnabled = 0;
    int32_t entityId = -1;
};

// Orders the records by increasing distance (the engine's sort: equal distances in any order).
void sortLightRecords(LightRecord* records, int32_t count);
