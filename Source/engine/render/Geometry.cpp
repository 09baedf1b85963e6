/*
 * Defines both abstract bases' destructors and registers the two classes, without a parent, for
 * reflection.
 */
#include "engine/render/Geometry.h"

#include "engine/reflection/Reflect.h"

namespace kj {

GeometryBase::~GeometryBase() = default;
BatchBase::~BatchBase() = default;

} // namespace kj

KJ_REGISTER_CLASS(kj::GeometryBase, kj::RTTINoParent);
KJ_REGISTER_CLASS(kj::BatchBase, kj::RTTINoParent);
