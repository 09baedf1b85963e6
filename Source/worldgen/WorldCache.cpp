#include "worldgen/WorldCache.h"

// No cache is read yet: every world is built.
bool loadWorldCache(const kj::String&, WorldGenContext&, WorldMap&)
{
    return false;
}

bool loadFogOfWarCache(const kj::String&, WorldGenContext&, WorldMap&)
{
    return false;
}
