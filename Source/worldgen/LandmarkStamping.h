#pragma once
// Stamping a placed landmark into the world: its base height, its hand-made height map blended
// in through its opacity brush, and that opacity kept in the road mask so that roads treat the
// landmark's ground as taken. Landmark maps lie below "Mods/Trevinor/Worlds/Landmarks/":
//
//   stampLandmarkMaps(workingHeight, workingRoadMask, landmark, context);
//   kj::AutoPtr<FloatGrid> map = loadRawFloatGrid("Mods/Trevinor/Worlds/Landmarks/Mill.raw", 33, 33, files);
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Rect.h"
#include "worldgen/Grid.h"

#include <cstdint>

namespace kj {
class FileSystem;
}
struct WorldGenContext;
struct WorldMapLandmark;

// The folder of the landmark maps, relative to the data files.
extern const char* const kLandmarkMapFolder;

// The path of a landmark map named by a landmark file. The name must stay inside the folder:
// one that is absolute or climbs out throws kj::IOException.
kj::String landmarkMapPath(const char* name);

// The files landmark maps are read from: the context's data files, else the disk.
kj::FileSystem& landmarkFiles(const WorldGenContext& context);

// The area (world units) in cells: the position rounded down, the extent up, each on its own.
kj::Rect2i areaInCells(const kj::Rect2f& areaWU, float tileScale);

// A headerless file of width x height little-endian 32-bit floats, row after row, each in
// [0, 1]. Null when the file cannot be read, holds fewer values (values beyond are ignored), or
// a value lies outside [0, 1] or is NaN.
kj::AutoPtr<FloatGrid> loadRawFloatGrid(const char* path, int32_t width, int32_t height, kj::FileSystem& files);

// Sets the landmark's base height when it has none (from the terrain under it, at least a world
// unit above the water), lowers it by the origin offset, and stamps the height map (flat at the
// base height when it has none or it cannot be read) through the opacity brush into height and
// the opacity into roadMask (Max). Both grids are world-sized.
void stampLandmarkMaps(FloatGrid& height, FloatGrid& roadMask, WorldMapLandmark& landmark,
                       const WorldGenContext& context);
