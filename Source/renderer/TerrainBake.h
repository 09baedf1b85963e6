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
// or all three targets of a loaded world in their order:
//
//   bakeWorldTerrain(renderer, splats, waterAlbedo, waterHeight, scratch);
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

// One splat: its brush and the two records its quad is drawn from.
struct TerrainSplat {
    kj::Texture2D* brush = nullptr;
    kj::Vector4<float> records[2];
};

// The splats of a loaded world, stamped into "TerrainAO", "TerrainCover" and "TerrainColor".
struct TerrainSplatLists {
    kj::Array<TerrainSplat> occlusion;
    kj::Array<TerrainSplat> cover;
    kj::Array<TerrainSplat> object;
};

// Sorts list by brush (by name, then in list order) and draws each run of splats with one brush
// by one drawSplatMap through scratch (two records per splat).
SplatDrawCount drawSplatList(MeshRenderer& renderer, kj::Array<TerrainSplat>& list, const char* effect,
                             kj::Array<kj::Vector4<float>>& scratch);
// The bakes of a loaded world, each over its whole target: "TerrainAO" cleared to white, the
// large-scale occlusion, then the occlusion splats ("Render_AoSplat"); "TerrainCover" cleared to
// black with the cover splats ("Render_CoverSplat"); "TerrainColor" cleared to black, the colour
// bake, then the object splats ("Render_ObjectSplat"). Then the back buffer is bound again and
// "Object ao splat time: %.3f secs" logged; returns those seconds.
double bakeWorldTerrain(MeshRenderer& renderer, TerrainSplatLists& splats, kj::Texture2D* waterAlbedo,
                        float waterHeight, kj::Array<kj::Vector4<float>>& scratch);
