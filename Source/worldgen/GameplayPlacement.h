#pragma once
// Gameplay objects scattered over one forest area's cells: each name placed at a drawn candidate
// cell, kept when its footprint's ground is even enough and its cells and their neighbours are
// free; the cells it takes are marked 32765 in the occupation grid.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Geometry.h"
#include "engine/math/Vector.h"

namespace kj {
class Random;
}
class EntityFactory;
class Terrain;
struct MapObjectBase;
struct WorldGenContext;

// A placed object with the box it takes up. Copying moves the object.
struct PlacedMapObject {
    PlacedMapObject() = default;
    PlacedMapObject(const PlacedMapObject& other);
    PlacedMapObject& operator=(const PlacedMapObject& other);
    PlacedMapObject(PlacedMapObject&&) noexcept = default;
    PlacedMapObject& operator=(PlacedMapObject&&) noexcept = default;

    kj::AutoPtr<MapObjectBase> object;
    kj::OrientedBox bounds{};
    float footprintArea = 0.0f; // half extents x times y, times the lengths of the first two axes
};

constexpr uint16_t kGameplayOccupation = 32765;

// names and heightDiffRanges run in parallel (a range whose x is below 0 skips the ground test);
// every name uses up one candidate cell, placed or not, until the cells run out. candidateTiles
// is emptied. One draw per name for the cell, then the spawner's draws.
kj::Array<PlacedMapObject> placeGameplayObjects(const kj::Array<kj::String>& names,
                                                const kj::Array<kj::Vector2<float>>& heightDiffRanges,
                                                kj::Array<kj::Vector2<int32_t>>& candidateTiles, kj::Random& random,
                                                EntityFactory& factory, WorldGenContext& context,
                                                const Terrain& terrain);
