#pragma once
// The node that grows a dungeon inside a terrain node list: its layout and rasterisation into
// the float output "out" and the biome output "outBiome", at the node's own resolution.
//
//   GenerateBspDungeon { output = { "out" : "height" "outBiome" : "biome" } resolution = (256, 256)
//                        params = { roomDescs = [ { countRange = (2, 4) } ] } }
//
// The node is registered so that node lists naming it read and copy; running it throws until
// the dungeon generator is built.
#include "worldgen/GenDungeonParams.h"
#include "worldgen/GenNode.h"

class GenerateBspDungeon : public GenNode {
public:
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    const char* name() const override { return "GenerateBspDungeon"; }
    const kj::RTTITypeClass* getType() const override;

    GenDungeonParams params;
};
KJ_DECLARE_CLASS(GenerateBspDungeon);
