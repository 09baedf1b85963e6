#pragma once
// The node that runs the landmark pass inside a terrain node list: it places the landmarks on
// the input grids "height" and "biome", joins them by roads and writes the outputs "height" and
// "biome".
//
//   PhaseLandmark { input = { "height" : "land" "biome" : "climate" }
//                   output = { "height" : "height" "biome" : "biome" } }
//
// The outputs take the node's resolution, the inputs copied into their centres; the landmarks are
// placed on the outputs.
#include "worldgen/GenNode.h"
#include "worldgen/RoadPassParams.h"

class PhaseLandmark : public GenNode {
public:
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    const char* name() const override { return "PhaseLandmark"; }
    const kj::RTTITypeClass* getType() const override;

    GenRoadPassParams roadParams;
};
KJ_DECLARE_CLASS(PhaseLandmark);
