#pragma once
// The world renderer's block buffers, each made with its maker and wrapped in a shared cell of
// its own: the renderer binds the cell, so replacing the inner pointer swaps the buffer under
// every holder. One routine serves every block of a byte size.
//
//   kj::SharedCell<kj::UniformBufferBase> camera = makeUniformBufferCell<sizeof(CameraUniforms)>();
//   kj::SharedCell<kj::ResourceBufferBase> gbuffer = makeResourceBufferCell<GBufferResource>();
#include "engine/core/SharedCell.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"

#include <cstdint>

// A uniform buffer of Size bytes with a zero-filled CPU copy.
template <int32_t Size>
kj::SharedCell<kj::UniformBufferBase> makeUniformBufferCell()
{
    return kj::makeSharedCell(kj::makeUniformBuffer(Size));
}

// A texture buffer of Size bytes.
template <int32_t Size>
kj::SharedCell<kj::UniformBufferBase> makeTextureBufferCell()
{
    return kj::makeSharedCell(kj::makeTextureBuffer(Size));
}

// A resource buffer laid out as the reflected record T.
template <class T>
kj::SharedCell<kj::ResourceBufferBase> makeResourceBufferCell()
{
    return kj::makeSharedCell(kj::makeResourceBuffer(*kj::typeOf<T>()));
}
