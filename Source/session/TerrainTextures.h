#pragma once
// The whole-world terrain textures baked from an installed world: the three biome masks
// ("BiomeImportColor", "TerrainBlurMaskTexture", "WorldBlendTexture"), the height texture
// "WorldHeight" with its reduced levels, the noise texture "SimplexNoiseTexture", and the splats
// of the placed objects that carry a MapSplatComponent. World::bakeTerrainTextures puts them
// together; the pieces are here so that each can be checked alone.
//
// A texture made here replaces the registered one of its name in place (registerOrSwapTexture),
// so renderer code may keep pointers to it across bakes.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "engine/render/TextureData.h"
#include "renderer/TerrainBake.h"

#include <cstdint>
#include <functional>

class BiomeTable;
class EntityFactory;
class FloatGrid;
class Grid16;

namespace kj {
class Texture2D;
}

// Set value of the biome masks (254, not 255).
constexpr uint8_t kBiomeMaskSet = 254;
// The sub-texture every ambient-occlusion splat uses.
constexpr const char* kAoSplatTextureName = "Mods/Trevinor/Textures/SplatMap-RoundSmooth-NoCompression-NoMipMaps-Albedo";

// The three mask payloads of one biome grid, level 0 filled (the import colour's further
// levels are left to the GPU).
struct BiomeMaskPayloads {
    kj::AutoPtr<kj::TextureData> importColor; // A8, the full level chain
    kj::AutoPtr<kj::TextureData> blurMask;    // L8, one level
    kj::AutoPtr<kj::TextureData> blend;       // L8, one level
};

// Refreshes the table's texture sets for grid and fills the masks: import colour 254 where the
// cell's biome has the import colour (180, 180, 250, 255); blur mask 0 where it has (0, 0, 0, 255),
// else 254; blend the low 8 bits of the biome's material layer (0 for an id of no biome). A cell
// whose id is no table id counts as import colour (255, 0, 255, 255). An empty grid gives no
// payloads.
void buildBiomeMaskTextures(const Grid16& grid, BiomeTable& table, BiomeMaskPayloads& out);
// Makes the three textures of the payloads, registers or swaps each, and frees the payloads.
void createBiomeMaskTextures(BiomeMaskPayloads& payloads);

// The levels of the height texture of a grid: 1 + the halvings of min(width, height) while it
// exceeds 256.
int32_t heightTextureLevels(int32_t width, int32_t height) noexcept;
// The R16 payload of "WorldHeight": level 0 is ceil(h * 65535) of each cell (heights clamped to
// 0..1), each further level the 2 x 2 average of the one above. Null for an empty grid.
kj::AutoPtr<kj::TextureData> buildHeightTexture(const FloatGrid& heights);
// The L8 payload of "SimplexNoiseTexture": side, side / 2 and side / 4, each level its own noise
// from three offsets drawn from random. Null when side is below 4.
kj::AutoPtr<kj::TextureData> buildNoiseTexture(int32_t side, kj::Random& random);

// Registers texture (taken over) under its name, or, when a texture of that name is registered,
// swaps the new contents into the registered object and frees the new one. Returns the
// registered texture.
kj::Texture2D* registerOrSwapTexture(kj::Texture2D* texture);

// Finds the texture of a named sub-texture (loading it if need be); null when there is none.
using SplatTextureLookup = std::function<kj::Texture2D*(const char* name)>;
// The texture of a registered sub-texture, or null.
kj::Texture2D* findRegisteredSplatTexture(const char* name);

// The splats of the factory's placed objects, in spawn order: every spawn info whose template has
// a MapSplatComponent and an InstanceComponent gives an ambient-occlusion splat (aoIntensity > 0,
// the brush kAoSplatTextureName), a cover splat (coverIntensity > 0, its coverSplatTexture) and an
// object splat (objectIntensity > 0 with a texture name, under "Mods/Trevinor/Textures/"). A
// brush find gives null for throws kj::Exception "Resource \"%s\" (of type SubTexture2D) not
// found".
void collectTerrainSplats(const EntityFactory& factory, const SplatTextureLookup& find, TerrainSplatLists& out);
// One splat of an object at position (x, y) turned by orientation, with its instance's half
// extents and its scale; footprint is the factor of the splat kind (3.5, 2 or 1.5).
TerrainSplat makeTerrainSplat(kj::Texture2D* brush, const kj::Vector3<float>& position,
                              const kj::Quaternion& orientation, const kj::Vector3<float>& halfExtents, float scale,
                              float intensity, float footprint);
