/*
 * Writes one placed landmark into the world's height grid and road mask. stampLandmarkMaps first
 * settles the base height, which it stores in the landmark itself, then prepares an opacity grid
 * and a height map and stamps both with the same centre and quarter turns. The base is read from
 * the height grid before that grid is changed, so ground stamped by an earlier landmark counts for
 * a later one that overlaps it. A missing brush or map does not stop the stamping: full opacity or
 * flat ground takes its place.
 */
#include "worldgen/LandmarkStamping.h"

#include "engine/core/Exception.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/FileBytes.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMapRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const kLandmarkMapFolder = "Mods/Trevinor/Worlds/Landmarks";

kj::String landmarkMapPath(const char* name)
{
    return kj::resolveDataPath(kLandmarkMapFolder, name);
}

kj::FileSystem& landmarkFiles(const WorldGenContext& context)
{
    return context.dataFiles ? *context.dataFiles : kj::WinFileSystem::instance();
}

kj::Rect2i areaInCells(const kj::Rect2f& areaWU, float tileScale)
{
    // Written as a negated test so that a NaN scale gives the empty rectangle as well as zero and
    // negative ones.
    if (!(tileScale > 0.0f))
        return kj::Rect2i();
    const float r = 1.0f / tileScale;
    // At a scale of 2, x = 3 and width = 4 give column floor(1.5) = 1 and ceil(2) = 2 columns.
    return kj::Rect2i(int32_t(std::floor(areaWU.x * r)), int32_t(std::floor(areaWU.y * r)),
                      int32_t(std::ceil(areaWU.width * r)), int32_t(std::ceil(areaWU.height * r)));
}

kj::AutoPtr<FloatGrid> loadRawFloatGrid(const char* path, int32_t width, int32_t height, kj::FileSystem& files)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    kj::Array<uint8_t> bytes;
    try {
        kj::AutoPtr<kj::InStream> stream = files.openRead(path);
        bytes = readStreamBytes(*stream);
    } catch (const kj::IOException&) {
        return nullptr;
    }
    const int64_t count = int64_t(width) * height;
    // The count is 64-bit and the bytes are divided by 4, so a large size cannot overflow the
    // test; a trailing partial value is ignored.
    if (int64_t(bytes.count()) / 4 < count)
        return nullptr;
    kj::AutoPtr<FloatGrid> grid(new FloatGrid(width, height, 0.0f));
    bool valid = true;
#pragma omp parallel for schedule(static) reduction(&& : valid)
    // Each thread writes only its own rows, and the reduction joins their verdicts. The copy takes
    // the file's bytes as they are, so it relies on a little-endian machine.
    for (int32_t y = 0; y < height; ++y) {
        float* row = grid->row(y);
        std::memcpy(row, bytes.begin() + int64_t(y) * width * 4, size_t(width) * 4);
        for (int32_t x = 0; x < width; ++x)
            if (!(row[x] >= 0.0f && row[x] <= 1.0f))
                valid = false;
    }
    if (!valid)
        return nullptr;
    return grid;
}

namespace {

int32_t clampInt(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : (v > high ? high : v);
}

float baseHeightUnder(const FloatGrid& height, const WorldMapLandmark& landmark, const GenLandmarkParams& params,
                      float tileScale, float worldHeight)
{
    if (height.isEmpty())
        return 0.0f;
    const kj::Rect2f& a = landmark.areaWU;
    // A road-connected landmark takes its height from a single point, half of sizeWU.x from the
    // centre in the direction of its rotation. With sizeWU.x = 32 and a scale of 2 the point is 8
    // cells away, along +x for rotation 0 and +y for rotation 1. Subtracting roadPosition.z puts
    // the road's own height on the terrain there.
    if (params.isRoadConnected) {
        const float cx = (a.x + a.width * 0.5f) / tileScale, cy = (a.y + a.height * 0.5f) / tileScale;
        const float k = params.sizeWU.x * 0.5f / tileScale;
        const float turn = float(int32_t(landmark.rotation)) * 1.5707964f;
        const int32_t x = clampInt(int32_t(cx + std::cos(turn) * k), 0, height.width() - 1);
        const int32_t y = clampInt(int32_t(cy + std::sin(turn) * k), 0, height.height() - 1);
        return height.at(x, y) * worldHeight - params.roadPosition.z;
    }
    const kj::Rect2i cells = areaInCells(a, tileScale);
    // Clipped to the grid, so a landmark over the border averages only its cells inside; with none
    // inside the result is 0.
    const int32_t x0 = std::max(cells.x, 0), x1 = std::min(cells.x + cells.width, height.width());
    const int32_t y0 = std::max(cells.y, 0), y1 = std::min(cells.y + cells.height, height.height());
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x, ++count)
            sum += height.at(x, y);
    return count > 0 ? float(sum / double(count)) * worldHeight : 0.0f;
}

int32_t oddSize(int32_t cells, float multiplier)
{
    // Rounds to the nearest whole number, then steps down to an odd one, so that the grid has a
    // middle cell: 33 cells times 1.5 is 49.5, rounded to 50, lowered to 49.
    int32_t n = int32_t(std::floor(float(cells) * multiplier + 0.5f));
    if (n % 2 == 0)
        --n;
    return std::max(n, 1);
}

} // namespace

void stampLandmarkMaps(FloatGrid& height, FloatGrid& roadMask, WorldMapLandmark& landmark,
                       const WorldGenContext& context)
{
    const GenLandmarkParams& params = *landmark.params;
    const float tileScale = context.tileScale > 0.0f ? context.tileScale : 1.0f;
    const float worldHeight = context.worldSize && context.worldSize->z > 0.0f ? context.worldSize->z : 1.0f;
    if (!landmark.baseObjectZ.hasValue())
        landmark.baseObjectZ.set(std::max(context.waterLevel + 1.0f,
                                          baseHeightUnder(height, landmark, params, tileScale, worldHeight)));
    // The offset also comes off a height that was set beforehand, and comes off again on every
    // call, so a landmark should be stamped only once.
    landmark.baseObjectZ.value() -= params.originOffset;
    const float base = landmark.baseObjectZ.value() / worldHeight;

    const kj::Rect2f& a = landmark.areaWU;
    // One more sample than there are tiles, so both edges have one: 64 units at a scale of 2 give
    // 33 columns. A raw map file must have been made for this size.
    const int32_t cols = int32_t(std::ceil(a.width / tileScale)) + 1;
    const int32_t rows = int32_t(std::ceil(a.height / tileScale)) + 1;
    const float multiplier = landmark.heightMapOpacitySizeMultiplier;
    const int32_t ow = oddSize(cols, multiplier), oh = oddSize(rows, multiplier);

    FloatGrid opacity(ow, oh, 1.0f);
    if (!params.heightMapOpacity.isEmpty() && context.brushLibrary) {
        const FloatGrid* brush = context.brushLibrary->findBrush(params.heightMapOpacity.cStr());
        // The brush is loaded on first use and looked up again; if it is still not found, the
        // opacity stays 1 everywhere.
        if (!brush) {
            context.brushLibrary->loadBrush(params.heightMapOpacity.cStr());
            brush = context.brushLibrary->findBrush(params.heightMapOpacity.cStr());
        }
        if (brush)
            opacity.resampleFrom(*brush);
    }

    kj::AutoPtr<FloatGrid> map;
    if (!params.heightMap.isEmpty()) {
        try {
            map = loadRawFloatGrid(landmarkMapPath(params.heightMap.cStr()).cStr(), cols, rows, landmarkFiles(context));
        } catch (const kj::IOException&) {
            map = nullptr; // a name outside the folder reads as no map
        }
    }
    if (!map)
        map = kj::AutoPtr<FloatGrid>(new FloatGrid(cols, rows, base));

    // Widens the map to the opacity grid's size by repeating its border cells, so the larger brush
    // fades over continued ground. With 33 columns and a multiplier of 1.5, ow is 49 and dx is 8:
    // columns 0 to 8 repeat the first one and 40 to 48 the last.
    if (multiplier > 1.0f) {
        FloatGrid wide(ow, oh, 0.0f);
        const int32_t dx = (ow - cols) / 2, dy = (oh - rows) / 2;
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < oh; ++y)
            for (int32_t x = 0; x < ow; ++x)
                wide.at(x, y) = map->at(clampInt(x - dx, 0, cols - 1), clampInt(y - dy, 0, rows - 1));
        *map = std::move(wide);
    }

    const kj::Vector2<float> centre((a.x + a.width * 0.5f) / tileScale, (a.y + a.height * 0.5f) / tileScale);
    const int32_t turns = int32_t(landmark.rotation);
    height.stamp(*map, &opacity, turns, params.sizeWU.z / worldHeight, base, centre, StampBlendMode::Lerp, {});
    roadMask.stamp(opacity, nullptr, turns, 1.0f, 0.0f, centre, StampBlendMode::Max, {});
}
