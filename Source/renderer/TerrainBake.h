#pragma once
// The terrain bakes of a loaded world, drawn once on the GPU into the bound frame buffer: the
// large-scale ambient occlusion from the height texture ("TerrainAO"), the terrain colour from the
// blend, cover, height and biome textures ("TerrainColor"), and splats: textured quads stamped at
// world positions, two 16-byte records per quad, read by the splat effect's vertex shader from
// TransformsTextureBuffer by vertex number.
//
//   renderer.setRenderTarget("TerrainAO");  // cleared to white by the caller
//   bakeTerrainLargeScaleAO(renderer);
//   drawSplatMap(renderer, aoSplats, *aoSplatEffect, *brush);
//
// A missing texture, frame buffer or effect throws kj::Exception "Resource \"%s\" (of type %s) not
// found"; what was drawn before stays in the target.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"

#include <cstdint>

class MeshRenderer;
struct TerrainMaterialResource;

namespace kj {
class RenderEffect;
class Texture2D;
} // namespace kj

// Quads of one splat draw and the records of one upload.
constexpr int32_t kSplatQuadCapacity = 0x20000;
constexpr int32_t kSplatBatchRecords = 0x40000;

struct SplatDrawCount {
    int32_t batches = 0;
    int32_t quads = 0;
};

// Draws records.count() / 2 quads (an odd last record is uploaded, not drawn) in batches of at
// most 262,144 records, all with brush in slot 0. No records: nothing at all; one record: logs
// "Too few data points (1) in draw splat map!" and draws nothing.
SplatDrawCount drawSplatMap(MeshRenderer& renderer, const kj::Array<kj::Vector4<float>>& records,
                            kj::RenderEffect& effect, kj::Texture2D& brush);
// The six terrain texture arrays, by name, into the record.
void bindTerrainTextureArrays(TerrainMaterialResource& block);
// The colour bake: "Render_TerrainColor" over the bound target with the world's blend, cover,
// height, water and biome textures.
void bakeTerrainColor(MeshRenderer& renderer, kj::Texture2D* waterAlbedo, float waterHeight);
// The large-scale occlusion: "Render_TerrainLargeScaleAO" over the bound target from "WorldHeight".
void bakeTerrainLargeScaleAO(MeshRenderer& renderer);
