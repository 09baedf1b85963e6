#include "worldgen/GenerateBspDungeon.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflect.h"

void GenerateBspDungeon::run(GenNodeContext&, uint32_t, WorldMap&)
{
    throw kj::Exception(kj::String::format("%s: The dungeon generator is not built yet!", name()));
}

const kj::RTTITypeClass* GenerateBspDungeon::getType() const
{
    return kj::typeOf<GenerateBspDungeon>();
}

KJ_REGISTER_CLASS(GenerateBspDungeon, GenNode,
                  KJ_FIELD(params));
