/*
 * Runs the landmark pass on copies of the input grids, so the pass edits the node's outputs and
 * not its inputs. It fills a LandmarkPassData with the seed, the output size and the two output
 * grids, then hands it over with the road parameters, the world context and the map.
 */
#include "worldgen/PhaseLandmark.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflect.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkPass.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/WorldMap.h"

void PhaseLandmark::run(GenNodeContext& context, uint32_t seed, WorldMap& map)
{
    FloatGrid* heightIn = context.getFloatInput("height", false);
    Grid16* biomeIn = context.getBiomeInput("biome", false);
    WorldGenContext* world = context.worldGenContext();
    // Checked before the outputs are created, because the pass takes the context by reference.
    if (!world)
        throw kj::Exception(kj::String::format("%s: No world generation context!", name()));
    FloatGrid* height = context.createFloatOutput("height");
    Grid16* biome = context.createBiomeOutput("biome");
    height->copyIntoCentre(*heightIn);
    biome->copyIntoCentre(*biomeIn);
    // Landmarks left in the map by an earlier run must not mix with the new ones.
    map.landmarks.clear();

    // The pass works on the outputs, so their size is the world's (a resolution of the node's own
    // may make them differ from the inputs).
    kj::AutoPtr<LandmarkPassData> data = LandmarkPassData::create();
    data->seed = seed;
    data->gridWidth = height->width();
    data->gridHeight = height->height();
    data->heightGrid = height;
    data->biomeGrid = biome;
    LandmarkPass(data, roadParams, *world, map);
}

const kj::RTTITypeClass* PhaseLandmark::getType() const
{
    return kj::typeOf<PhaseLandmark>();
}

KJ_REGISTER_CLASS(PhaseLandmark, GenNode,
                  KJ_FIELD(roadParams));
