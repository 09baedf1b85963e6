#pragma once
// The node that runs the landmark pass inside a terrain node list: it places the landmarks on
// the input grids "height" and "biome", joins them by roads and writes the outputs "height" and
// "biome".
//
//   PhaseLandmark { input = { "height" : "land" "biome" : "climate" }
//                   output = { "height" : "height" "biome" : "biome" } }
//
// The node is registered so that node lists naming it read and copy; its road parameters come
// with the road pass, and running it throws until the landmark pass is built.
#include "worldgen/GenNode.h"

class PhaseLandmark : public GenNode {
public:
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    const char* name() const override { return "PhaseLandmark"; }
    const kj::RTTITypeClass* getType() const override;
};
KJ_DECLARE_CLASS(PhaseLandmark);
