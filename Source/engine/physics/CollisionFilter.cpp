#include "engine/physics/CollisionFilter.h"

#include "engine/reflection/Reflect.h"

static_assert(sizeof(kj::CollisionFilter) == 4);

KJ_REGISTER_ENUM(kj::CollisionFilter, KJ_ENUM_VALUE(Last));
