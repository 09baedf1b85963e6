/*
 * Stores the shared pointers it is given, so an effect owns its program and states jointly with
 * their other holders. Null pointers are kept as they are, and the type is registered without a
 * parent.
 */
#include "engine/render/RenderEffect.h"

#include "engine/reflection/Reflect.h"

namespace kj {

RenderEffect::RenderEffect(const String& name_, const SharedPtr<ShaderProgram>& program_,
                           const SharedPtr<RasterizerState>& rasterizerState_,
                           const SharedPtr<DepthStencilState>& depthStencilState_,
                           const SharedPtr<BlendState>& blendState_)
    : name(name_), program(program_), rasterizerState(rasterizerState_), depthStencilState(depthStencilState_),
      blendState(blendState_)
{
}

RenderEffect::~RenderEffect() = default;

} // namespace kj

KJ_REGISTER_CLASS(kj::RenderEffect, kj::RTTINoParent);
