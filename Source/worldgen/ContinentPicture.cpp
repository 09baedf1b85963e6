/*
 * Paints three views of a generated world into one image, walking the grid once and setting the
 * matching pixel of each panel in the same step. The height grid fixes the picture's size; the
 * biome and occupation grids are read only where they cover the cell, so either may be smaller or
 * empty.
 */
#include "worldgen/ContinentPicture.h"

#include "worldgen/BiomeTable.h"
#include "worldgen/ForestAreas.h"
#include "worldgen/GameplayPlacement.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace {

kj::RGBA rgb(int32_t r, int32_t g, int32_t b)
{
    kj::RGBA c;
    c.r = uint8_t(std::clamp(r, 0, 255));
    c.g = uint8_t(std::clamp(g, 0, 255));
    c.b = uint8_t(std::clamp(b, 0, 255));
    c.a = 255;
    return c;
}

// The square root spreads low ground over more of the greys. With water at 0.4, height 0.2 gives
// depth 0.5 and (20, 80, 165), while height 0.55 gives above 0.25 and grey 157. The tests on water
// keep both divisors above zero.
kj::RGBA heightColour(float h, float water)
{
    if (h < water) {
        const float depth = water > 0.0f ? std::clamp(h / water, 0.0f, 1.0f) : 0.0f;
        return rgb(20, int32_t(40 + depth * 80), int32_t(110 + depth * 110));
    }
    const float above = water < 1.0f ? std::clamp((h - water) / (1.0f - water), 0.0f, 1.0f) : 0.0f;
    const int32_t grey = int32_t(60 + std::sqrt(above) * 195);
    return rgb(grey, grey, grey);
}

} // namespace

kj::Image drawWorldMapPicture(const WorldMap& map, const BiomeTable& biomes, float waterLevel)
{
    const int32_t width = map.heights.width(), height = map.heights.height();
    kj::Image image;
    if (width <= 0 || height <= 0)
        return image;
    image.allocatePixels(width * 3, height);
    kj::RGBA* pixels = image.pixels();
    const uint16_t roadId = biomes.findBiomeId("Road");
    const auto at = [&](int32_t panel, int32_t x, int32_t y) -> kj::RGBA& {
        return pixels[int64_t(height - 1 - y) * (width * 3) + panel * width + x];
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const float h = map.heights.at(x, y);
            at(0, x, y) = heightColour(h, waterLevel);

            // Magenta stays visible for a cell whose id has no entry in the table.
            kj::RGBA biome = rgb(255, 0, 255);
            const bool hasBiome = x < map.biomes.width() && y < map.biomes.height();
            const uint16_t id = hasBiome ? map.biomes.at(x, y) : BiomeTable::kNoBiome;
            for (int32_t i = 0; i < biomes.ids.count(); ++i)
                if (biomes.ids[i] == id) {
                    biome = biomes.minimapColors[i];
                    biome.a = 255;
                    break;
                }
            at(1, x, y) = biome;

            kj::RGBA ground = h < waterLevel ? rgb(40, 70, 140) : rgb(205, 200, 185);
            const uint16_t occupied =
                x < map.occupation.width() && y < map.occupation.height() ? map.occupation.at(x, y) : 0;
            // The two reserved values are tested before the landmark range, which runs from 1 to
            // the landmark count. The road test comes last, so a road covers whatever else
            // occupies its cell.
            if (occupied == kForestOccupation)
                ground = rgb(40, 130, 50);
            else if (occupied == kGameplayOccupation)
                ground = rgb(230, 40, 200);
            else if (occupied > 0 && occupied <= uint16_t(map.landmarks.count()))
                ground = rgb(235, 190, 40);
            if (hasBiome && id == roadId && roadId != BiomeTable::kNoBiome)
                ground = rgb(150, 40, 30);
            at(2, x, y) = ground;
        }
    return image;
}
