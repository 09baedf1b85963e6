#pragma once
// Writing and binding the mesh renderer's uniform blocks and texture-slot records by their type,
// for the passes that draw through the renderer.
//
//   writeUniforms<LightUniforms>(renderer, [&](LightUniforms& block) { block.lightIntensity = 2.0f; });
//   bindUniforms<LightUniforms>(renderer);
//   bindResources<Texture0Resource>(renderer);
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "renderer/MeshRenderer.h"

#include <cstdint>

// Maps the whole CPU copy of block B, lets fill write it and uploads it.
template <class B, class F>
void writeUniforms(MeshRenderer& renderer, F&& fill)
{
    constexpr int32_t kBytes = int32_t(sizeof(B));
    kj::UniformBufferBase& buffer = **renderer.uniformBuffer(*kj::typeOf<B>());
    if (auto* block = static_cast<B*>(buffer.map(0, kBytes)))
        fill(*block);
    buffer.unmap(0, kBytes);
}

template <class B>
void bindUniforms(MeshRenderer& renderer)
{
    RendererD3D11::bindUniformBuffer(*kj::typeOf<B>(), *renderer.uniformBuffer(*kj::typeOf<B>()));
}

template <class B>
void unbindUniforms(MeshRenderer& renderer)
{
    RendererD3D11::unbindUniformBuffer(*kj::typeOf<B>(), *renderer.uniformBuffer(*kj::typeOf<B>()));
}

template <class R>
void bindResources(MeshRenderer& renderer)
{
    RendererD3D11::bindResourceBuffer(*kj::typeOf<R>(), renderer.resourceBuffer(*kj::typeOf<R>())->get());
}

template <class R>
void unbindResources(MeshRenderer& renderer)
{
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<R>(), renderer.resourceBuffer(*kj::typeOf<R>())->get());
}
