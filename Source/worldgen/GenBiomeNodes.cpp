// The nodes that write biome grids: the heat and moisture classes, value ranges of a source
// grid, and sea and beach by height.
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "worldgen/BiomePass.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>

namespace {

// 0xFFFF stands for no id. Callers turn it into their undefined-biome exception, so a missing
// world context or biome table ends in that same error.
uint16_t biomeId(const GenNodeContext& context, const char* biome)
{
    const WorldGenContext* world = context.worldGenContext();
    if (!world || !world->biomeTable)
        return 0xFFFF;
    return world->biomeTable->findBiomeId(biome);
}

// Cuts 0 to 1 into four equal classes: 0.3 scales to 1.2 and gives 1, and 0.75 gives 3. The
// negated test sends NaN to 0 along with negative values, and capping before the cast keeps huge
// values out of the integer conversion.
int32_t heatOrMoistureClass(float v)
{
    const float scaled = 4.0f * v;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 3.0f ? 3 : int32_t(scaled);
}

} // namespace

// Returns 0, or -2 without moisture and -3 without heat, before anything is written. The biomes
// grid must be set. Without a table every id is 0xFFFF, and the cells are filled with that.
int32_t runBiomePass(const BiomePassGrids& grids, const GenBiomePassParams& params)
{
    if (!grids.moisture)
        return -2;
    if (!grids.heat)
        return -3;
    // The order is part of the lookup: heat picks the group of four and moisture the place in it.
    // Heat 0.6 is class 2 and moisture 0.3 is class 1, so index 4 * 2 + 1 = 9 gives warmDry.
    const kj::String* names[16] = {&params.coldArid,  &params.coldDry,  &params.coldMoist,  &params.coldWet,
                                   &params.coolArid,  &params.coolDry,  &params.coolMoist,  &params.coolWet,
                                   &params.warmArid,  &params.warmDry,  &params.warmMoist,  &params.warmWet,
                                   &params.hotArid,   &params.hotDry,   &params.hotMoist,   &params.hotWet};
    uint16_t ids[16];
    for (int32_t i = 0; i < 16; ++i)
        ids[i] = grids.table ? grids.table->findBiomeId(names[i]->cStr()) : uint16_t(0xFFFF);
    Grid16& out = *grids.biomes;
    const FloatGrid& heat = *grids.heat;
    const FloatGrid& moisture = *grids.moisture;
    // Only the area common to the three grids is written; output cells outside it stay as they
    // were.
    const int32_t w = std::min({out.width(), heat.width(), moisture.width()});
    const int32_t h = std::min({out.height(), heat.height(), moisture.height()});
#pragma omp parallel for schedule(static) if (int64_t(w) * h >= kParallelModerateCells)
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.at(x, y) = ids[4 * heatOrMoistureClass(heat.at(x, y)) + heatOrMoistureClass(moisture.at(x, y))];
    return 0;
}

void FilterBiome::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    const FloatGrid* heat = context.getFloatInput("heat", true);
    const FloatGrid* moisture = context.getFloatInput("moisture", true);
    Grid16* out = context.createBiomeOutput("biome");
    const WorldGenContext* world = context.worldGenContext();
    BiomePassGrids grids;
    grids.table = world ? world->biomeTable.get() : nullptr;
    grids.biomes = out;
    grids.moisture = moisture;
    grids.heat = heat;
    grids.seed = seed;
    runBiomePass(grids, params);
}

void FilterBiomeSelect::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* source = context.getFloatInput("source", true);
    Grid16* out = context.createBiomeOutput("biome");
    const int32_t w = std::min(out->width(), source->width());
    const int32_t h = std::min(out->height(), source->height());
    // Rules run in order and later ones overwrite earlier ones. With ranges 0 to 0.5 and 0.5 to 1,
    // a cell at exactly 0.5 takes the second biome.
    for (const GenBiomeSelectRange& rule : params.rules) {
        const uint16_t id = biomeId(context, rule.biome.cStr());
        // Names are resolved rule by rule, so the rules before an undefined one have already
        // written their cells when this throws.
        if (id == 0xFFFF)
            throw kj::Exception(kj::String::format("%s: Undefined biome '%s'.", name(), rule.biome.cStr()));
        const float lo = rule.range.x;
        const float hi = rule.range.y;
#pragma omp parallel for schedule(static)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float v = source->at(x, y);
                // Both ends are inclusive. A NaN value fails the first comparison and leaves the
                // cell alone.
                if (v >= lo && !(v > hi))
                    out->at(x, y) = id;
            }
    }
}

void FilterBiomeWater::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* height = context.getFloatInput("height", true);
    const Grid16* in = context.getBiomeInput("biome", true);
    // The input is copied whole first, because the loop below writes only sea and beach cells and
    // the others must keep their biome.
    Grid16* out = context.createBiomeOutput("biome");
    *out = *in;
    const WorldGenContext* world = &worldWithHeight(context, name());
    // A level set on the node wins over the world's.
    const float level = waterLevel ? *waterLevel : world->waterLevel;
    const uint16_t beach = biomeId(context, beachBiome.cStr());
    if (beach == 0xFFFF)
        throw kj::Exception(kj::String::format("%s: Undefined biome \"%s\".", name(), beachBiome.cStr()));
    const uint16_t sea = biomeId(context, "Sea");
    if (sea == 0xFFFF)
        throw kj::Exception(kj::String::format("%s: Undefined biome \"Sea\".", name()));
    // The height grid holds fractions of the world's height, so the levels are scaled to match.
    // With a world height of 128, a level of 32 and a threshold of 4, sea lies below 0.25 and
    // beach from 0.25 up to, but not including, 0.28125.
    const float inverse = 1.0f / world->worldSize->z;
    const float seaLevel = inverse * level;
    const float beachLevel = inverse * beachThreshold + seaLevel;
    const int32_t w = std::min(out->width(), height->width());
    const int32_t h = std::min(out->height(), height->height());
#pragma omp parallel for schedule(static) if (int64_t(w) * h >= kParallelModerateCells)
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float v = height->at(x, y);
            if (v < seaLevel)
                out->at(x, y) = sea;
            else if (v < beachLevel)
                out->at(x, y) = beach;
        }
}
