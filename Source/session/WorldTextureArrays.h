#pragma once
// The texture arrays of an installed world: "blueNoiseTextureArray" from the six blue-noise
// files under "<textures>/BlueNoise/", and the base, cover and vertical albedo and normal arrays
// of the biome table's ground texture names under "<textures>/Ground/" (albedo arrays in sRGB).
#include <cstdint>

class BiomeTable;
namespace kj {
class ResourceManager;
}

// Registers the seven arrays (or rebuilds them in place), each with the texture format 31,
// filter mode 2, no generated mips and mipLevel top levels skipped. Throws kj::IOException for a
// file that cannot be read; the arrays registered before it stay.
void registerWorldTextureArrays(kj::ResourceManager& resources, const char* textureDirectory,
                                const BiomeTable& biomes, int32_t mipLevel);
