/*
 * Measures how many cells a landmark's footprint takes from its biome image, and registers the
 * landmark struct and its two enums with reflection. The measurement loads the image named by
 * biomeMap into a temporary grid, finds the non-transparent cells furthest from the centre and
 * stores a square in landmarkPlacementSizeT. isLandmarkPlacementSizeSet guards it: the flag is set
 * here only after a successful measurement, and since both fields are registered, a landmark that
 * arrives with the flag true keeps its size.
 */
#include "worldgen/GenLandmarkParams.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <algorithm>

GenLandmarkParams::~GenLandmarkParams() = default;

void GenLandmarkParams::updatePlacementSize(const BiomeTable& biomes, kj::FileSystem& files)
{
    // A call that finds no image leaves the flag false, so a later call tries again.
    if (isLandmarkPlacementSizeSet)
        return;
    Grid16 grid;
    try {
        kj::String path = kj::String::format("Mods/Trevinor/Worlds/Landmarks/%s", biomeMap.cStr());
        biomes.loadBiomeImage(grid, files, path.cStr(), 0, 0);
    } catch (const kj::IOException&) {
        print_message("Not able to update \"%s\"'s placement size (no biome map)", filename.cStr());
        return;
    }
    print_message("Updated \"%s\"'s placement size from (%.2f, %.2f)", filename.cStr(), double(sizeWU.x),
                      double(sizeWU.y));
    const int32_t width = grid.width();
    const int32_t height = grid.height();
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    // The bounds start at the centre cell, so a fully transparent or empty image still gives a
    // footprint of 2 x 2.
    int32_t minX = cx, maxX = cx, minY = cy, maxY = cy;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (grid.at(x, y) == BiomeTable::kTransparentId)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // The larger distance from the centre counts for both sides. With width 64 the centre is 32;
    // opaque columns 20 to 40 give max(12, 8) = 12 and sx = 26, an even size that covers the 25
    // columns from 20 to 44. Opaque cells at the border make the result larger than the image:
    // column 0 gives 66.
    const int32_t sx = 2 * std::max(cx - minX, maxX - cx) + 2;
    const int32_t sy = 2 * std::max(cy - minY, maxY - cy) + 2;
    // A square takes up the same extent after any quarter turn.
    const int32_t s = std::max(sx, sy);
    landmarkPlacementSizeT = {s, s};
    isLandmarkPlacementSizeSet = true;
    // Only for the log: the footprint converted to the units of sizeWU, which itself stays
    // unchanged. 26 cells of a 64-cell image with sizeWU.x = 128 print as 52.00.
    const float sizeX = width > 0 ? float(s) * sizeWU.x / float(width) : 0.0f;
    const float sizeY = height > 0 ? float(s) * sizeWU.y / float(height) : 0.0f;
    print_message(" to (%.2f, %.2f).\n", double(sizeX), double(sizeY));
}

KJ_REGISTER_ENUM(GenLandmarkType, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(VillageBranch), KJ_ENUM_VALUE(BspDungeon),
                 KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(RotationType, KJ_ENUM_VALUE(Degrees0CCW), KJ_ENUM_VALUE(Degrees90CCW), KJ_ENUM_VALUE(Degrees180CCW),
                 KJ_ENUM_VALUE(Degrees270CCW), KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(GenLandmarkParams, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(filename),
                  KJ_FIELD(sizeWU),
                  KJ_FIELD(landmarkPlacementSizeT),
                  KJ_FIELD(isLandmarkPlacementSizeSet),
                  KJ_FIELD(position),
                  KJ_FIELD(rotation),
                  KJ_FIELD(roadPosition),
                  KJ_FIELD(type),
                  KJ_FIELD(descriptionShort),
                  KJ_FIELD(heightMap),
                  KJ_FIELD(heightMapOpacity),
                  KJ_FIELD(biomeMap),
                  KJ_FIELD(weatherName),
                  KJ_FIELD(spawners),
                  KJ_FIELD(areas),
                  KJ_FIELD(roads),
                  KJ_FIELD(roadType),
                  KJ_FIELD(roadBiome),
                  KJ_FIELD(attachedToRoadType),
                  KJ_FIELD(elevation),
                  KJ_FIELD(terrainAngleRange),
                  KJ_FIELD(originOffset),
                  KJ_FIELD(heightMapOpacitySizeMultiplier),
                  KJ_FIELD(roadWidth),
                  KJ_FIELD(insideClueRadius),
                  KJ_FIELD(landscapeId),
                  KJ_FIELD(isOnShore),
                  KJ_FIELD(isLandmarkWorld),
                  KJ_FIELD(isRoadConnected),
                  KJ_FIELD(isNameDisplayedInWorld),
                  KJ_FIELD(isNameDisplayedInSigns),
                  KJ_FIELD(isNameAllowedInLocationTag),
                  KJ_FIELD(isNamePrefixedWithThe),
                  KJ_FIELD(isCompulsory),
                  KJ_FIELD(isBiomeOnly),
                  KJ_FIELD(paramsVillage),
                  KJ_FIELD(paramsBspDungeon));
