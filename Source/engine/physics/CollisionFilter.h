#pragma once
// The collision filter groups of physics shapes, a reflected enum that sensors name the groups
// they react to by. Last closes the list; the physics layer gives the groups.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

enum class CollisionFilter : int32_t { Last };

} // namespace kj

KJ_DECLARE_ENUM(kj::CollisionFilter);
