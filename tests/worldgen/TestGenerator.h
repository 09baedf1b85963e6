#pragma once
// A generator of the tests' own for the call flags of generateMaps.
#include "worldgen/GenWorld.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "data/WorldId.h"

#include <string>
#include <vector>

namespace kjtest {

// A generator that builds a 4 x 2 height grid and the fog of war, and records what it did.
class TestGenerator : public GenWorld {
public:
    uint32_t computeSeed(const WorldId& worldId, uint32_t baseSeed) const override
    {
        return computeWorldSeed(worldId.identifier, baseSeed);
    }
    bool generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap, bool tryCache,
                      bool allowGenerate, bool keepFogOfWar) override
    {
        return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, true, [&] {
            calls.push_back("build");
            worldMap.heights = FloatGrid(4, 2, 0.5f);
            makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        });
    }
    kj::Array<kj::AutoPtr<MapObjectBase>>& populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext&,
                                                    const Terrain&, EntityFactory&) override
    {
        calls.push_back("populate");
        return objects;
    }
    const kj::RTTITypeClass* getType() const override { return kj::typeOf<GenWorld>(); }

    std::vector<std::string> calls;
};

} // namespace kjtest
