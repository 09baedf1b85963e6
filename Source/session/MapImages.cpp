// The map's pictures of the continent: the biome picture, the fog image with its cloud grey and
// the alpha cut away about every uncovered fog cell, its copy on the GPU, and the terrain mesh of
// the map view about the player.
#include "data/MeshBuffers.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "graphics/GameGraphics.h"
#include "renderer/Terrain.h"
#include "session/GameContext.h"
#include "session/Location.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Noise.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// Keeps the map's pictures in step with the fog grid, where a set bit means covered. The fog image
// has one pixel per cell; its alpha starts at 255 and can only fall, so uncovering may be repeated
// in any order. As the player walks, revealFogAtPlayer clears a cell, cuts a disc into the image
// and uploads it. The upload does nothing until createFogImage and createMapTexture have run and
// their sizes agree. The terrain mesh is separate and is rebuilt only when its rectangle of tiles
// changes.
constexpr int32_t kCloudSide = 128;
// The cloud's noise step: the float nearest to 1 / 23.
constexpr float kCloudStep = std::bit_cast<float>(0x3D321643u);

// The map size in tiles along one axis: the world's extent over the tile scale, rounded up; 0
// for a scale or extent that gives no whole count.
int32_t tilesAlong(float extent, float tileScale)
{
    const float tiles = std::ceil(extent / tileScale);
    return tiles >= 0.0f && tiles < 1048576.0f ? int32_t(tiles) : 0;
}

// The live world's player position, else the origin.
kj::Vector3<float> playerPositionOf(const WorldBubble* bubble)
{
    return bubble ? bubble->impl().playerPosition : kj::Vector3<float>{0.0f, 0.0f, 0.0f};
}

// The cloud grid sampled bilinearly at (u, v) cells, each index clamped to the grid.
float sampleCloud(const std::vector<float>& cloud, float u, float v)
{
    u = std::max(u, 0.0f);
    v = std::max(v, 0.0f);
    // At the last column x1 falls back to x0, so u = 127.5 gives cell 127 alone and nothing is
    // read past the grid. Elsewhere u = 2.25 mixes three quarters of cell 2 with one quarter of
    // cell 3.
    const int32_t x0 = std::min(int32_t(u), kCloudSide - 1), y0 = std::min(int32_t(v), kCloudSide - 1);
    const int32_t x1 = std::min(x0 + 1, kCloudSide - 1), y1 = std::min(y0 + 1, kCloudSide - 1);
    const float fx = u - std::floor(u), fy = v - std::floor(v);
    auto at = [&](int32_t x, int32_t y) { return cloud[size_t(y) * kCloudSide + size_t(x)]; };
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

} // namespace

// Sizes the texture to the current world's fog grid, after releasing the one before it. It is
// created without pixels; updateFogTexture supplies them. An empty grid gets no new texture.
void World::Impl::createMapTexture()
{
    GameGraphics* graphics = context->graphics;
    if (!graphics || !worldMap)
        return;
    if (mapTexture.hasValue())
        graphics->releaseUserTexture(mapTexture);
    const BitGrid& fog = worldMap->fogOfWar;
    if (fog.width() > 0 && fog.height() > 0)
        mapTexture = graphics->createUserTexture(fog.width(), fog.height(), nullptr);
}

void World::Impl::createMapImage()
{
    NewWorld* main = findMainWorldRecord();
    // An existing mapImage ends the call, so the picture is made once and kept.
    if (!main || mapImage || !main->description || !main->worldMap || !worldDescription)
        return;
    const kj::Vector3<float>& size = main->description->generatorParams.worldSize;
    const float tileScale = worldDescription->worldParams.tileScale;
    // One pixel more than the tiles along each axis: 1000 at scale 2 is 500 tiles and 501 pixels.
    // The biome grid must have exactly this size to be filled in directly.
    const int32_t width = tilesAlong(size.x, tileScale) + 1;
    const int32_t height = tilesAlong(size.y, tileScale) + 1;
    mapImage = new kj::Image();
    mapImage->allocatePixels(width, height);
    if (!biomeTable)
        return;
    const Grid16& biomes = main->worldMap->biomes;
    if (biomes.width() == width && biomes.height() == height) {
        fillBiomeColorImage(*biomeTable, biomes, *mapImage);
        return;
    }
    // A biome grid of another size fills the corner both cover.
    kj::Image colours;
    fillBiomeColorImage(*biomeTable, biomes, colours);
    const int32_t w = std::min(width, colours.width()), h = std::min(height, colours.height());
    // Copied row by row because the two widths differ. With colours 4 wide and a picture 6 wide,
    // row 1 is read from index 4 and written at index 6.
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(colours.pixels() + int64_t(y) * colours.width(), w, mapImage->pixels() + int64_t(y) * width);
}

void World::Impl::createFogImage()
{
    NewWorld* main = findMainWorldRecord();
    if (!main || !main->description || !main->worldMap)
        return;
    const BitGrid& fog = main->worldMap->fogOfWar;
    // The cloud is made only on the first call. Later calls keep the image and just cut the discs
    // again, which changes nothing where they were cut before.
    if (!fogImage) {
        const MinimapParams& minimap = main->description->minimapParams;
        std::vector<float> cloud(size_t(kCloudSide) * kCloudSide, 0.0f);
        fillOctaveNoiseGrid(cloud.data(), kCloudSide, kCloudSide, kCloudStep, minimap.fogIntensityScale,
                            minimap.fogIntensityOffset);
        fogImage = new kj::Image();
        fogImage->allocatePixels(fog.width(), fog.height());
        // Stretches the cloud over the whole fog grid, whatever its size. For a grid 256 wide du
        // is 0.5, so pixel 3 samples the cloud at 1.5.
        const float du = float(kCloudSide) / float(fog.width()), dv = float(kCloudSide) / float(fog.height());
        kj::RGBA* pixels = fogImage->pixels();
        for (int32_t y = 0; y < fog.height(); ++y)
            for (int32_t x = 0; x < fog.width(); ++x) {
                const float grey = sampleCloud(cloud, du * float(x), dv * float(y)) * 255.0f + 0.5f;
                // The 0.5 added above makes the cast round to nearest: noise of 0.5 gives 127.5 +
                // 0.5, so 128. The clamp catches noise outside 0 to 1, which would not fit a byte.
                const uint8_t g = uint8_t(std::clamp(grey, 0.0f, 255.0f));
                pixels[int64_t(y) * fog.width() + x] = kj::RGBA(g, g, g, 255);
            }
    }
    for (int32_t y = 0; y < fog.height(); ++y)
        for (int32_t x = 0; x < fog.width(); ++x)
            if (!fog.get(x, y))
                revealFogDisc(x, y, *main);
}

// Clears the cloud fully within m cells of the centre and lets it rise again towards the radius r.
// A larger fog cell gives a smaller r, so the disc covers roughly the same stretch of the world.
void World::Impl::revealFogDisc(int32_t cellX, int32_t cellY, const NewWorld& mainWorld)
{
    if (!fogImage || !mainWorld.description || !worldDescription)
        return;
    const float s = std::ceil(mainWorld.description->minimapParams.fogCellSize / worldDescription->worldParams.tileScale);
    // Written as a negated test so that NaN, from 0 / 0, is turned away along with infinity and
    // sizes below 1.
    if (!(s >= 1.0f && s < 1048576.0f))
        return;
    // With s = 4, r is ceil(5.25) = 6 and m is 4. From s = 21 upwards r is 1 and m is 0, so only
    // the cell itself is cleared. As r is at least 1, m stays below it and the divisor r2 - m2 is
    // never zero.
    const int32_t r = int32_t(std::ceil(21.0f / s));
    const int32_t m = int32_t(float(r) * 0.75f);
    const int32_t r2 = r * r, m2 = m * m;
    const int32_t width = fogImage->width(), height = fogImage->height();
    const int64_t left = std::max<int64_t>(int64_t(cellX) - r, 0), right = std::min<int64_t>(int64_t(cellX) + r, width - 1);
    const int64_t top = std::max<int64_t>(int64_t(cellY) - r, 0), bottom = std::min<int64_t>(int64_t(cellY) + r, height - 1);
    kj::RGBA* pixels = fogImage->pixels();
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) {
            const int64_t d2 = (x - cellX) * (x - cellX) + (y - cellY) * (y - cellY);
            if (d2 >= r2)
                continue;
            // For r = 6 and m = 4, squared distances up to 16 give alpha 0, 25 gives 9 * 255 / 20
            // = 114, and 36 or more is left alone.
            const int64_t a = std::max<int64_t>(d2 - m2, 0) * 255 / (r2 - m2);
            uint8_t& alpha = pixels[y * width + x].a;
            // Taking the smaller alpha keeps what neighbouring discs have already cleared; plain
            // assignment would draw this disc's rim back over them.
            alpha = uint8_t(std::min<int64_t>(a, alpha));
        }
}

void World::Impl::revealFogAtPlayer()
{
    NewWorld* main = findMainWorldRecord();
    // Only the continent's own fog is the map's: an interior's cells would cut holes in it.
    if (!main || !main->description || !worldMap || !classifyWorldName(worldId.identifier))
        return;
    const float f = main->description->minimapParams.fogCellSize;
    if (!(f > 0.0f))
        return;
    const kj::Vector3<float> at = playerPositionOf(bubble.get());
    const float x = std::floor(at.x / f), y = std::floor(at.y / f);
    BitGrid& fog = worldMap->fogOfWar;
    // Tested as floats before the casts below, so a player outside the grid uncovers nothing.
    if (!(x >= 0.0f && x < float(fog.width()) && y >= 0.0f && y < float(fog.height())))
        return;
    const int32_t cx = int32_t(x), cy = int32_t(y);
    // A cell already uncovered ends the call, so the disc and the upload cost only the first step
    // into each cell.
    if (!fog.get(cx, cy))
        return;
    // The bit in the grid is the lasting record, from which createFogImage can cut every disc
    // anew. The upload comes last because it sends the image as it then stands.
    fog.set(cx, cy, false);
    revealFogDisc(cx, cy, *main);
    updateFogTexture();
}

void World::Impl::updateFogTexture()
{
    if (!fogImage || !classifyWorldName(worldId.identifier) || !context->graphics)
        return;
    // The texture was made for the current map's fog grid; another size would read past the image.
    const kj::SubTexture2D* texture = mapTexture.get();
    if (!texture || texture->width != fogImage->width() || texture->height != fogImage->height())
        return;
    // The compass draws the texture every frame: the write goes to its other storage, so that it
    // does not wait for the frame drawn last.
    if (!context->graphics->writeUserTexturePixelsAlternating(mapTexture, fogImage->pixels()))
        context->graphics->updateUserTexture(mapTexture, fogImage->pixels());
}

void World::Impl::updateMapViewMesh()
{
    if (!classifyWorldName(worldId.identifier) || !worldDescription)
        return;
    const MinimapParams& minimap = worldDescription->minimapParams;
    const float tileScale = worldDescription->worldParams.tileScale;
    if (minimap.resolution < 1 || minimap.areaWidth < 1 || !(tileScale > 0.0f))
        return;
    const kj::Vector3<float> at = playerPositionOf(bubble.get());
    const double tx = std::floor(double(at.x) / tileScale), ty = std::floor(double(at.y) / tileScale);
    const int32_t step = std::max(minimap.areaWidth / minimap.resolution, 1);
    const int32_t half = minimap.areaWidth / 2;
    // Rounds the corner to the nearest multiple of step, so the rectangle moves in jumps and not
    // with every tile. With an area of 100 and a resolution of 25, step is 4 and half is 50; a
    // player at tile 203 gives 153 / 4, rounded to 38, and a left edge of 152.
    const double cx = std::floor((tx - half) / step + 0.5), cy = std::floor((ty - half) / step + 0.5);
    const kj::Vector3<float>& size = worldDescription->generatorParams.worldSize;
    const int32_t W = tilesAlong(size.x, tileScale), H = tilesAlong(size.y, tileScale);
    // Limited while still a double, so the cast gets a value in range. On a map 500 tiles wide the
    // left edge lies between 0 and 450, and the area may reach past the far side.
    const int32_t left = int32_t(std::max(0.0, std::min(double(std::max(W - half, 0)), step * cx)));
    const int32_t top = int32_t(std::max(0.0, std::min(double(std::max(H - half, 0)), step * cy)));
    const int32_t area[4] = {left, top, minimap.areaWidth, minimap.areaWidth};
    int32_t* shown = worldScratch.mapViewRect;
    // The same rectangle as last time means the mesh in place still fits, so most steps of the
    // player end here.
    if (std::equal(area, area + 4, shown))
        return;
    std::copy(area, area + 4, shown);
    if (!terrain || W < 1 || H < 1)
        return;
    // The second rectangle is the first as fractions of the map: left 152 and width 100 of 500
    // tiles become 0.304 and 0.2. The check on W and H above keeps these divisions from having a
    // zero divisor.
    terrain->buildMinimapMesh(mapViewMeshData, {left, top, minimap.areaWidth, minimap.areaWidth},
                              {float(left) / float(W), float(top) / float(H), float(minimap.areaWidth) / float(W),
                               float(minimap.areaWidth) / float(H)},
                              minimap.resolution);
    if (!RendererD3D11::device())
        return;
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    mapMesh = MeshBuffers::createGpuBuffers(mapViewMeshData, indexScratch, vertexScratch, false, "Map view");
}
