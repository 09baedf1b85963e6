#include "worldgen/PhaseLandmark.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflect.h"

void PhaseLandmark::run(GenNodeContext&, uint32_t, WorldMap&)
{
    throw kj::Exception(kj::String::format("%s: The landmark pass is not built yet!", name()));
}

const kj::RTTITypeClass* PhaseLandmark::getType() const
{
    return kj::typeOf<PhaseLandmark>();
}

KJ_REGISTER_CLASS(PhaseLandmark, GenNode);
