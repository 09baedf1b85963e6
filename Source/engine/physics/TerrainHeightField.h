#pragma once
// The terrain of a loaded world as one static height field of the physics scene. Each cell takes
// the material of the biome at its centre, which its contacts and hits name and whose
// coefficients its contacts take (a biome "BiomeHole" cuts a hole that bodies and queries pass
// through); the outer ring of samples stands at the terrain's maximum height, a wall at the edges.
//
//   kj::Array<kj::PhysicsMaterial*> materials;   // 0 "Water", 1 "", then the biomes' materials
//   kj::TerrainHeightField field;
//   kj::createTerrainHeightField(&field, terrain, physics, materials);   // queued for the next step
//   ...
//   kj::destroyTerrainHeightField(&field);
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/physics/PhysicsShape.h"

#include <cstdint>


namespace kj {

class PhysicsBody;
class PhysicsContext;
class PhysicsMaterial;

// A biome as the terrain's collision sees it: its id in the biome grid, its name and material.
struct TerrainBiome {
    uint16_t id = 0;
    String name;
    String materialName;
    float staticFriction = 0.0f;
    float dynamicFriction = 0.0f;
    float restitution = 0.0f;
};

// The terrain values the height field is built from. Heights (0 to 1 of maxHeight) are columns x
// rows, biome ids biomeColumns x biomeRows, both row-major by grid row y.
struct TerrainSource {
    int32_t columns = 0;
    int32_t rows = 0;
    float extentX = 0.0f;
    float extentY = 0.0f;
    float maxHeight = 0.0f;
    Array<float> heights;
    int32_t biomeColumns = 0;
    int32_t biomeRows = 0;
    Array<uint16_t> biomeIds;
    Array<TerrainBiome> biomes;

    // -1 outside the grid.
    float heightAt(int32_t x, int32_t y) const noexcept;
    // 0xFFFF outside the grid.
    uint16_t biomeAt(int32_t x, int32_t y) const noexcept;
};

// One height sample: its height (of 32767) and the material indices of its cell's two triangles
// (7 bits each; kHoleMaterial in both is a hole).
struct HeightFieldSample {
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

inline constexpr uint8_t kHoleMaterial = 127;

struct TerrainHeightField {
    // Sample (row r, column c) at r * columns + c; row r is grid row rows - 1 - r.
    Array<HeightFieldSample> samples;
    int32_t columns = 0;
    int32_t rows = 0;
    float rowScale = 0.0f;
    float columnScale = 0.0f;
    float heightScale = 0.0f;
    Array<PhysicsMaterial*> materials;
    // The shape whose words and face materials the queries and contacts read ("Terrain"), and
    // its body. The body keeps its own copy of the heights and the cells' materials, so that it
    // outlives the record until the step releases it.
    PhysicsShape shape;
    PhysicsBody* actor = nullptr;
    PhysicsContext* context = nullptr;
};

// The index of the first material of the list named as the biome's material with exactly its
// coefficients; -1 for none. Materials without a name are passed over.
int32_t findPhysicsMaterialIndex(const Array<PhysicsMaterial*>& materials, const TerrainBiome& biome) noexcept;

// Sets both material indices of the sample of grid column x and row y from the biome at the centre
// of the cell that follows it, (x, y - 1): a hole for "BiomeHole", else the biome's material when
// its index is 0 to 126. An unknown biome logs "No valid biome found!"; an index out of that range
// is logged; both keep the sample's materials.
void setHeightFieldSampleMaterial(HeightFieldSample& sample, int32_t x, int32_t y, const TerrainSource& terrain,
                                  const Array<PhysicsMaterial*>& materials);

// Fills the record (samples, shape, a static body) and queues the body for the next step.
// Bodies, overlaps, sweeps and rays all pass through the holes. Throws kj::Exception for a
// terrain whose grids do not match its sizes.
TerrainHeightField* createTerrainHeightField(TerrainHeightField* field, const TerrainSource& terrain,
                                             PhysicsContext& context, const Array<PhysicsMaterial*>& materials);
// Queues the body for removal and release; the record may then be freed. Until the step takes
// the body out, queries meet it through a shape of its own, and the rays' cache slots that name
// the record's shape are emptied. On the game thread between steps.
void destroyTerrainHeightField(TerrainHeightField* field);

} // namespace kj
