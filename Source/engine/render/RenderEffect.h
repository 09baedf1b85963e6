#pragma once
// kj::RenderEffect: what the engine draws with: a name, a shader program and up to three state
// objects, all shared. Before a draw the caller applies the effect's states
// (RendererD3D11::applyRenderStates), then draws with its program; a state the effect does not
// have is left as an earlier effect or pass set it.
//
//   kj::RenderEffect effect("Sprite", program, rasterizer, nullptr, alphaBlend);
//   RendererD3D11::applyRenderStates(effect);
//
// Assigning one effect to another (a hot reload does it to the registered object) shares the
// other's program and states, so every holder of the effect draws with the new ones. Reflected as
// "RenderEffect" with no fields: the reflection copies it and refuses to make one.
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"
#include "engine/render/RenderStates.h"

namespace kj {

class ShaderProgram;

class RenderEffect {
public:
    RenderEffect(const String& name_, const SharedPtr<ShaderProgram>& program_,
                 const SharedPtr<RasterizerState>& rasterizerState_,
                 const SharedPtr<DepthStencilState>& depthStencilState_, const SharedPtr<BlendState>& blendState_);
    RenderEffect(const RenderEffect&) = default;
    RenderEffect& operator=(const RenderEffect&) = default;
    ~RenderEffect();

    String name;
    SharedPtr<ShaderProgram> program; // null for an effect that names a compute shader
    SharedPtr<RasterizerState> rasterizerState;
    SharedPtr<DepthStencilState> depthStencilState;
    SharedPtr<BlendState> blendState;
};

} // namespace kj

KJ_DECLARE_CLASS(kj::RenderEffect);
