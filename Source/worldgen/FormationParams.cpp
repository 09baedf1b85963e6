/*
 * Defines the destructors of the formation and object-group settings types and registers their
 * fields for reflection under the names the settings text uses, such as formations, slots and
 * leaderType. A new field needs its own KJ_FIELD entry in its class's list, and renaming one also
 * changes the key that settings text must use.
 */
#include "worldgen/FormationParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

FormationParamsSlot::~FormationParamsSlot() = default;
Formation::~Formation() = default;
FormationParams::~FormationParams() = default;
FormationMapping::~FormationMapping() = default;
FormationMappingParams::~FormationMappingParams() = default;
ObjectGroupParams::~ObjectGroupParams() = default;

KJ_REGISTER_CLASS(FormationParamsSlot, kj::RTTINoParent, KJ_FIELD(type), KJ_FIELD(positionOffset),
                  KJ_FIELD(orientationOffset));
KJ_REGISTER_CLASS(Formation, kj::RTTINoParent, KJ_FIELD(leaderType), KJ_FIELD(positionOffsetOutsideLeader),
                  KJ_FIELD(slots));
KJ_REGISTER_CLASS(FormationParams, kj::RTTINoParent, KJ_FIELD(formations));
KJ_REGISTER_CLASS(FormationMapping, kj::RTTINoParent, KJ_FIELD(types));
KJ_REGISTER_CLASS(FormationMappingParams, kj::RTTINoParent, KJ_FIELD(mapping));
KJ_REGISTER_CLASS(ObjectGroupParams, kj::RTTINoParent, KJ_FIELD(groups));
