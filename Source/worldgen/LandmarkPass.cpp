/*
 * Prepares the world for its landmarks, has placeLandmark place them group by group and finishes
 * the map. Preparation sets the landscape from the biomes and rescales the heights to leave
 * headroom for the tallest landmark; this must come before the water level is turned into a grid
 * height. One random generator serves the shuffle and all placements, so the order of the
 * landmarks decides the draws each of them gets. Roads between the compulsory landmarks are built
 * once that whole group stands, while the other groups get theirs inside placeLandmark. The grids
 * that data points to belong to the caller and are changed in place.
 */
#include "worldgen/LandmarkPass.h"

#include "engine/core/Array.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkPlacement.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>

void fillLandscapeFromBiomes(const WorldGenContext& context, Grid16& landscape, const Grid16& biome)
{
    kj::Array<uint16_t> found;
    const BiomeTable* table = context.biomeTable.get();
    // Works on the overlap when the two grids differ in size; cells beyond it stay as they are.
    const int32_t w = std::min(landscape.width(), biome.width()), h = std::min(landscape.height(), biome.height());
    int32_t lastIndex = -1;
    uint16_t lastId = 0;
    // Runs of one biome are the rule: a biome is looked for in the list once a run.
    bool anyFound = false;
    uint16_t lastFound = 0;
    // Without a biome table the loop is skipped, and just the heading is logged.
    for (int32_t y = 0; y < h && table; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint16_t& cell = landscape.at(x, y);
            if ((cell & 0xFF) != 0)
                continue;
            const uint16_t id = biome.at(x, y);
            int32_t index = lastIndex;
            // A known biome is reused while the id repeats. An unknown one leaves lastIndex at -1
            // and is looked up again at the next cell.
            if (lastIndex < 0 || id != lastId) {
                index = table->ids.indexOf(id);
                lastId = id;
                lastIndex = index;
            }
            if (index < 0)
                continue;
            // Replaces the low byte and keeps the high one: cell 0x0300 with landscape id 5
            // becomes 0x0305.
            cell = uint16_t((cell & 0xFF00) | (uint16_t(table->biomes[index].landscapeId) & 0xFF));
            if (!anyFound || id != lastFound) {
                found.appendUnique(id);
                anyFound = true;
                lastFound = id;
            }
        }
    }
    print_message("Biomes in the foundation biome map:\n");
    // Only ids that the table holds were added to found, so indexOf cannot return -1 here.
    for (uint16_t id : found)
        print_message("  %s\n", table->names[table->ids.indexOf(id)].cStr());
}

namespace {

// Unbinds what the road drawing left bound on its device.
void releaseRoadDevice(kj::gpu::Device* device)
{
    if (!device)
        return;
    kj::gpu::DeviceContext& context = device->immediateContext();
    // Binding null views and targets releases the context's references to what was last drawn.
    kj::gpu::View* none[1] = {nullptr};
    context.setShaderResources(kj::gpu::ShaderStage::Vertex, 0, 1, none);
    context.setShaderResources(kj::gpu::ShaderStage::Pixel, 0, 1, none);
    context.setRenderTargets(nullptr, nullptr);
}

} // namespace

void LandmarkPass(kj::AutoPtr<LandmarkPassData>& dataPointer, const GenRoadPassParams& roadParams,
                  WorldGenContext& context, WorldMap& worldMap)
{
    LandmarkPassData& data = *dataPointer;
    // Everything below sizes new grids by gridWidth and gridHeight and indexes the given ones with
    // the same coordinates, so a mismatch has to stop the pass here.
    if (!data.heightGrid || !data.biomeGrid || data.heightGrid->width() != data.gridWidth ||
        data.heightGrid->height() != data.gridHeight || data.biomeGrid->width() != data.gridWidth ||
        data.biomeGrid->height() != data.gridHeight)
        throw kj::Exception(kj::String::format("LandmarkPass: The grids are not %ix%i!", data.gridWidth,
                                               data.gridHeight));
    if (!context.worldSize)
        throw kj::Exception("LandmarkPass: The world has no size!");
    kj::Vector3<float>& worldSize = *context.worldSize;
    const float tileScale = context.tileScale;
    // Width and depth follow from the grid; z has to be set by the caller already.
    worldSize.x = float(data.gridWidth) * tileScale;
    worldSize.y = float(data.gridHeight) * tileScale;

    worldMap.landscape = Grid16(data.gridWidth, data.gridHeight);
    fillLandscapeFromBiomes(context, worldMap.landscape, *data.biomeGrid);
    // A value of 0 marks a free cell; placeLandmark stamps the landmark's index plus 1.
    worldMap.occupation = Grid16(data.gridWidth, data.gridHeight);

    kj::Array<GenLandmarkParams>& all = worldMap.landmarkParamsArray;
    // This early return leaves the heights and worldSize.z unscaled, and the road data of the pass
    // untouched.
    if (all.isEmpty()) {
        print_message("LandmarkPass: No landmarks to place!\n");
        return;
    }

    // A landmark's height counts from its origin offset upwards. Starting at 0 keeps the result
    // from being negative.
    float highest = 0.0f;
    for (const GenLandmarkParams& p : all)
        highest = std::max(highest, p.sizeWU.z - p.originOffset);
    worldMap.highestLandmarkHeight = highest;

    FloatGrid& heights = *data.heightGrid;
    float top = 0.0f;
    for (int64_t i = 0; i < heights.cellCount(); ++i)
        top = std::max(top, heights.cells()[i]);
    const float z = worldSize.z;
    // Stretches the highest cell to 1, then shrinks it so that it still stands z units high in the
    // taller world. With z = 100, highest = 25 and top = 0.8 the factor is 1.25 * 0.8 = 1, and 0.8
    // of the new height 125 is 100. An all-zero grid avoids the division.
    const float factor = (top > 0.0f ? 1.0f / top : 1.0f) * (z / (z + highest));
#pragma omp parallel for schedule(static) if (heights.cellCount() >= kParallelCheapCells)
    for (int32_t y = 0; y < heights.height(); ++y) {
        float* row = heights.row(y);
        for (int32_t x = 0; x < heights.width(); ++x)
            row[x] *= factor;
    }
    worldSize.z += highest;

    kj::Random random;
    random.seed(data.seed);

    kj::Array<uint16_t> roadBiomeIds;
    for (const GenLandmarkParams& p : all) {
        const uint16_t id = context.biomeTable ? context.biomeTable->findBiomeId(p.roadBiome.cStr()) : BiomeTable::kNoBiome;
        // Checked for all landmarks before the first is placed, and even when roads are switched
        // off. Without a biome table, the first landmark already throws.
        if (p.roadBiome.isEmpty() || id == BiomeTable::kNoBiome)
            throw kj::Exception(kj::String::format("Undefined road biome \"%s\" in \"%s\".", p.roadBiome.cStr(),
                                                   p.filename.cStr()));
        roadBiomeIds.appendUnique(id);
    }
    for (const char* extra : {"SandLight", "DesertRandomWorld"})
        if (context.biomeTable && context.biomeTable->findBiomeIndex(extra) >= 0)
            roadBiomeIds.append(context.biomeTable->findBiomeId(extra));

    // The water level as a share of the enlarged world height, the unit the rescaled cells use:
    // level 10 in a world 125 high gives 0.08.
    const float water = context.waterLevel / worldSize.z;
    data.roadMask = FloatGrid(data.gridWidth, data.gridHeight, 0.0f);
    // Created even with roads disabled, since its device is read at the end; placeLandmark is then
    // handed null instead.
    kj::AutoPtr<RoadGenerator> roads(new RoadGenerator(roadParams, context, water, context.roadDevice));
    data.roadSockets.clear();

    const int32_t n = all.count();
    kj::Array<int32_t> order;
    for (int32_t i = 0; i < n; ++i)
        order.append(i);
    // Shuffles the optional landmarks among themselves, while compulsory ones keep their places in
    // the order. A draw that hits a compulsory landmark is used up without a swap.
    for (int32_t i = 0; i < n; ++i) {
        if (all[order[i]].isCompulsory)
            continue;
        const int32_t r = int32_t(random.nextU32() % uint32_t(n));
        if (!all[order[r]].isCompulsory)
            std::swap(order[i], order[r]);
    }
    kj::Array<int32_t> groups[3];
    for (int32_t i : order) {
        const GenLandmarkParams& p = all[i];
        // Being attached to a road outweighs being compulsory, so a compulsory landmark beside a
        // road waits in group 1. It needs roads to exist, and the first ones are built after group
        // 0.
        const int32_t g = !p.attachedToRoadType.isEmpty() ? 1 : (p.isCompulsory ? 0 : 2);
        groups[g].append(i);
    }

    kj::AutoPtr<RoadGenerator>* roadsIfOn = roadParams.isEnabled ? &roads : nullptr;
    for (int32_t g = 0; g < 3; ++g) {
        // Remembers where this group starts in the list, so that the road loop below covers just
        // the landmarks it added.
        const int32_t first = worldMap.landmarks.count();
        for (int32_t i : groups[g]) {
            const GenLandmarkParams& p = all[i];
            // An optional landmark without a place is left out, and the pass goes on.
            if (!placeLandmark(data, p, context, random, worldMap, roadsIfOn, roadBiomeIds, water) && p.isCompulsory)
                throw kj::Exception(
                    kj::String::format("No suitable space found for compulsory landmark \"%s\"", p.filename.cStr()));
        }
        // placeLandmark builds no roads for compulsory landmarks, as the others may not be placed
        // yet; here the whole group is known.
        if (g == 0 && roadParams.isEnabled) {
            RoadPassGrids grids{data.heightGrid, &data.roadMask, data.biomeGrid, &worldMap.occupation, &worldMap.roads};
            for (int32_t j = first; j < worldMap.landmarks.count(); ++j)
                buildRoads(data, grids, roads, worldMap.landmarks, j, water);
        }
    }

    // Must follow the last placement, because a landmark near the border can still grow the world
    // and shift all stored positions.
    worldMap.resolveRoadConnections(context);
    worldMap.rebuildAreas();

    const struct {
        const char* name;
        double seconds;
    } stages[] = {
        {"Distance maps", data.distanceMapSeconds},   {"Positioning landmarks", data.positioningSeconds},
        {"Placing landmarks", data.placingSeconds},   {"Height maps", data.heightMapSeconds},
        {"Biome maps", data.biomeMapSeconds},         {"Road-finding", data.roadFindingSeconds},
        {"Road-adding", data.roadAddingSeconds},      {"Candidate-copying", data.candidateCopyingSeconds},
    };
    print_message("Landmark cumulative stats\n");
    double total = 0.0;
    for (const auto& stage : stages) {
        print_message("  %s took %.2f seconds\n", stage.name, stage.seconds);
        total += stage.seconds;
    }
    print_message("total    = %.2f seconds\n", total);
    // Measured around whole placeLandmark calls, apart from the stage timers, so it can be
    // compared with the total above.
    print_message("checksum = %.2f seconds\n", data.placementSeconds);

    // The pointer is read before reset destroys the generator that holds it; the unbinding comes
    // after the generator is gone.
    kj::gpu::Device* device = roads->device;
    roads.reset();
    releaseRoadDevice(device);
}
