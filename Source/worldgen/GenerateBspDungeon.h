#pragma once
// The node that grows a dungeon inside a terrain node list: its layout and rasterisation into
// the float output "out" and the biome output "outBiome", at the node's own resolution.
//
//   GenerateBspDungeon { output = { "out" : "height" "outBiome" : "biome" } resolution = (256, 256)
//                        params = { roomDescs = [ { countRange = (2, 4) } ] } }
//
// It has no inputs, so its resolution must be given. Rooms naming a biome need the world's biome
// table; without a world the table holds only the built-in entries.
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
