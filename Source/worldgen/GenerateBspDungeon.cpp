/*
 * Runs the BSP dungeon generator as one node: it creates both output grids, picks a biome table,
 * hands the parameters to a local generator, builds the layout at the height output's size and
 * rasterises the rooms into both grids.
 */
#include "worldgen/GenerateBspDungeon.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflect.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BspDungeonGenerator.h"
#include "worldgen/Grid.h"
#include "worldgen/OwnedListType.h"
#include "worldgen/WorldGenContext.h"

void GenerateBspDungeon::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    Grid16* outBiome = context.createBiomeOutput("outBiome");
    const WorldGenContext* world = context.worldGenContext();
    // Owns the fallback table until the call ends, since biomes is a raw pointer that
    // rasterizeRooms still reads.
    kj::AutoPtr<BiomeTable> ownTable;
    const BiomeTable* biomes = world ? world->biomeTable.get() : nullptr;
    if (!biomes) {
        ownTable = BiomeTable::create(BiomeParams());
        biomes = ownTable.get();
    }

    BspDungeonGenerator generator;
    generator.params = params;
    // The copy took the commands; the node keeps them.
    moveOwnedList(params.socketCommands, generator.params.socketCommands);
    // A nonzero result throws here, so rooms are rasterised only after generate has returned 0.
    if (generator.generate(seed, kj::Vector2<int32_t>(out->width(), out->height())) != 0)
        throw kj::Exception(kj::String::format("%s: generating failed!", name()));
    generator.rasterizeRooms(*biomes, *out, *outBiome);
}

const kj::RTTITypeClass* GenerateBspDungeon::getType() const
{
    return kj::typeOf<GenerateBspDungeon>();
}

KJ_REGISTER_CLASS(GenerateBspDungeon, GenNode,
                  KJ_FIELD(params));
