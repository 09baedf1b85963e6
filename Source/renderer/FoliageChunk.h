#pragma once
// FoliageChunk: one square's plants in a tile's foliage mesh (TileBaker::bakeTile), which the
// terrain tests against the view one by one.
#include "engine/math/Vector.h"

#include <cstdint>

// Foliage squares a tile side.
constexpr int32_t kFoliageChunksPerSide = 4;

// A run of whole plants in the foliage mesh's indices and the box of their vertices.
struct FoliageChunk {
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    kj::Vector3<float> lo;
    kj::Vector3<float> hi;
};
