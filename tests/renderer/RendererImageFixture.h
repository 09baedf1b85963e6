#pragma once
// Copies of the hub's frame buffers for the renderer's picture tests: a named sub-texture drawn
// through "Render_DuplicateImage" into a frame buffer, or into a fresh RGBA target and read back.
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "support/FrameTargetSupport.h"
#include "world/render/WorldResources.h"

#include "engine/reflection/Resource.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RendererD3D11.h"

#include <cstdint>
#include <vector>

namespace renderertest {

// Draws the sub-texture source into the registered frame buffer target.
inline void duplicateImage(MeshRenderer& renderer, const char* source, const char* target)
{
    bindResources<Texture0Resource>(renderer);
    renderer.drawFullScreen("Render_DuplicateImage", source, target);
    unbindResources<Texture0Resource>(renderer);
}

// The sub-texture name copied into a width x height RGBA "CopyTarget" and read back.
inline std::vector<uint8_t> readBackSubTexture(MeshRenderer& renderer, const char* name, int32_t width, int32_t height)
{
    kjtest::FrameTarget target(width, height);
    kj::registerResource<kj::FrameBuffer>("CopyTarget", target.shared());
    duplicateImage(renderer, name, "CopyTarget");
    RendererD3D11::setFrameBuffer(nullptr);
    return target.readBack();
}

} // namespace renderertest
