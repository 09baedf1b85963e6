// MeshRenderer: binding named render targets, keeping their mip chains marked, and full-screen
// draws from one source into one target.
#include "renderer/MeshRenderer.h"

#include "engine/core/Exception.h"
#include "engine/gpu/Device.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/shader/ShaderProgram.h"
#include "world/render/WorldResources.h"

#include <cstring>

// Binds render targets by name and draws full-screen passes into them. setRenderTarget comes first
// in each pass: it throws when the name has no frame buffer, covers the whole target unless given
// a viewport, and flags a texture with several mip levels as needing them rebuilt. drawFullScreen
// and duplicateImage then bind one source to slot 0 and draw. A pass with more inputs makes the
// same calls itself, in the order target, sources, drawFullScreenTriangle.
kj::FrameBuffer& MeshRenderer::setRenderTarget(const char* name, const RenderTargetViewport* viewport)
{
    kj::SharedPtr<kj::FrameBuffer>* found = findFrameBuffer(name);
    if (!found || !*found)
        throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found", name, "FrameBuffer"));
    kj::FrameBuffer& frame = **found;
    RendererD3D11::setFrameBuffer(static_cast<kj::FrameBufferD3D11*>(&frame));
    if (viewport) {
        RendererD3D11::setViewport(viewport->x, viewport->y, viewport->width, viewport->height);
    } else if (kj::gpu::Device* device = RendererD3D11::device()) {
        kj::gpu::Viewport whole;
        whole.width = float(frame.width);
        whole.height = float(frame.height);
        whole.minDepth = 0.0f;
        whole.maxDepth = 1.0f;
        device->immediateContext().setViewport(whole);
    }
    // The linear depth's lower levels are drawn one by one by the minify passes, never generated.
    if (std::strcmp(name, "LinearDepthBuffer") != 0) {
        // A frame buffer's name need not have a sub-texture as well; without one there are no mips
        // to track.
        const kj::Handle<kj::SubTexture2D> sub = kj::getOrNullResource<kj::SubTexture2D>(name);
        kj::Texture2D* texture = sub.hasValue() ? sub->container : nullptr;
        if (texture && texture->m_numMipLevels > 1) {
            MipDirtyEntry* entry = nullptr;
            for (MipDirtyEntry& e : m_mipDirty)
                if (e.texture == texture)
                    entry = &e;
            // Entries are matched by texture pointer and kept, so binding a target again only
            // raises its flag again.
            if (!entry) {
                m_mipDirty.append(MipDirtyEntry{texture, false});
                entry = &m_mipDirty[m_mipDirty.count() - 1];
            }
            entry->needsMips = true;
        }
    }
    return frame;
}

void MeshRenderer::drawFullScreenTriangle(const char* effectName)
{
    const kj::Handle<kj::RenderEffect> effect = kj::getResource<kj::RenderEffect>(effectName);
    RendererD3D11::applyRenderStates(*effect.get());
    if (effect->program && m_fullScreenTriangle)
        kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*effect->program),
                                     static_cast<kj::GeometryD3D11&>(*m_fullScreenTriangle), -1, -1);
}

void MeshRenderer::drawFullScreen(const char* effect, const char* source, const char* target)
{
    // The target is switched before the source is bound because Direct3D 11 does not let a texture
    // be read while it is still bound for output, and in a chain the source is often the previous
    // pass's target.
    setRenderTarget(target);
    bindSubTextureByName(0, source);
    drawFullScreenTriangle(effect);
}

namespace {

kj::gpu::Texture2D* surfaceTexture(const char* name)
{
    kj::ResourceCell<kj::ColorBuffer>* cell = kj::findResourceCell<kj::ColorBuffer>(name);
    if (!cell || !cell->resource)
        return nullptr;
    auto* texture = dynamic_cast<kj::Texture2D_D3D11*>(cell->resource->getTexture().get());
    return texture ? texture->deviceTexture() : nullptr;
}

} // namespace

void MeshRenderer::duplicateImage(const char* source, const char* target)
{
    // Needed even when the copy below succeeds, since this call also flags the target's mips; the
    // fallback draw relies on both bindings.
    setRenderTarget(target);
    bindSubTextureByName(0, source);
    kj::gpu::Device* device = RendererD3D11::device();
    kj::gpu::Texture2D* from = surfaceTexture(source);
    kj::gpu::Texture2D* to = surfaceTexture(target);
    // A missing surface or a copy that returns false falls through to the shader pass.
    if (device && from && to && device->immediateContext().copyTexture(*to, *from))
        return;
    drawFullScreenTriangle("Render_DuplicateImage");
}
