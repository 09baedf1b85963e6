/*
 * Defines the virtual destructor and registers the base without a parent.
 */
#include "engine/render/RenderMaterial.h"

#include "engine/reflection/Reflect.h"

namespace kj {

RenderMaterial::~RenderMaterial() = default;

} // namespace kj

KJ_REGISTER_CLASS(kj::RenderMaterial, kj::RTTINoParent);
