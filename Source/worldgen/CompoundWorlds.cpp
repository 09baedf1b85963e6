/*
 * Registers the three compound types and their fields with reflection, which lets nested arrays of
 * compounds and worlds be handled by field name, and keeps their destructors out of line.
 */
#include "worldgen/CompoundWorlds.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"

CompoundWorldTemplate::~CompoundWorldTemplate() = default;
Compound::~Compound() = default;
CompoundWorldParams::~CompoundWorldParams() = default;

kj::String CompoundWorldTemplate::checkParsed() const
{
    // Looks at countRange alone; worldName is not checked here.
    return checkIntRange("countRange", countRange);
}

KJ_REGISTER_CLASS(CompoundWorldTemplate, kj::RTTINoParent,
                  KJ_FIELD(worldName),
                  KJ_FIELD(countRange));

KJ_REGISTER_CLASS(Compound, kj::RTTINoParent,
                  KJ_FIELD(worlds),
                  KJ_FIELD(entranceName),
                  KJ_FIELD(objectNameMappingType));

KJ_REGISTER_CLASS(CompoundWorldParams, kj::RTTINoParent, KJ_FIELD(compounds));
