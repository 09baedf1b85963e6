// The hub's flush: the batchers' pending ranges, the four render queues in their fixed order (the
// alpha-blended one sorted back to front by depth), then the text of every font on top; and the
// clearing of the bound frame buffer.
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Texture.h"
#include "engine/gpu/Device.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"


namespace {

// a·b: a applied first.
// Draws one font's text mesh with the overlay queue's uniform and texture records.
void drawFontText(RenderQueue& overlay, const FontSlot& font, const kj::Matrix44& view,
                  const kj::Matrix44& viewProjection, kj::RenderEffect& textEffect)
{
    const kj::SubTexture2D* glyphs = font.glyphs.get();
    if (!font.mesh || !glyphs || font.mesh->indexCount == 0) {
        // Nothing written: nothing to upload or bind.
        if (font.mesh)
            font.mesh->vertexCount = 0;
        return;
    }
    const kj::SharedPtr<kj::UniformBufferBase> uniforms = *overlay.uniformCell;
    kj::ResourceBufferBase* textures = overlay.textureCell->get();
    if (!uniforms || !textures) {
        font.mesh->indexCount = font.mesh->vertexCount = 0;
        return;
    }
    constexpr int32_t kUniformSize = int32_t(sizeof(RenderQueueUniforms));
    constexpr int32_t kTextureSize = int32_t(sizeof(RenderQueueTextures));
    RenderQueueUniforms block;
    block.modelMatrix = kj::Matrix44();
    block.modelViewMatrix = view;
    block.modelViewProjectionMatrix = viewProjection;
    block.viewProjectionMatrix = viewProjection;
    block.textureMainScaleOffset = glyphs->scaleOffset;
    // Untinted: the text's colours are in its vertices.
    block.colorModulation = {1.0f, 1.0f, 1.0f, 1.0f};
    if (void* bytes = uniforms->map(0, kUniformSize))
        *static_cast<RenderQueueUniforms*>(bytes) = block;
    uniforms->unmap(0, kUniformSize);
    if (void* bytes = textures->map(0, kTextureSize))
        static_cast<RenderQueueTextures*>(bytes)->mainTexture = glyphs->container;
    textures->unmap(0, kTextureSize);

    const kj::RTTIType& uniformType = *kj::typeOf<RenderQueueUniforms>();
    const kj::RTTIType& textureType = *kj::typeOf<RenderQueueTextures>();
    RendererD3D11::bindUniformBuffer(uniformType, uniforms);
    RendererD3D11::bindResourceBuffer(textureType, textures);
    if (RendererD3D11::State* state = RendererD3D11::state())
        state->resourcesNeedRebinding = true;
    font.mesh->draw(textEffect);
    RendererD3D11::unbindUniformBuffer(uniformType, uniforms);
    RendererD3D11::unbindResourceBuffer(textureType, textures);
}

} // namespace

void GameGraphics::flush()
{
    Impl& g = *m_impl;
    // Batchers without a target were never started or are shut down: nothing is pending.
    if (g.quadBatcher.target)
        g.quadBatcher.endFrame();
    if (g.lineBatcher.target)
        g.lineBatcher.endFrame();

    g.opaqueQueue.draw(&g.view, &g.projection);
    g.alphaTestQueue.draw(&g.view, &g.projection);
    g.alphaBlendQueue.sortByDepth();
    g.alphaBlendQueue.draw(&g.view, &g.projection);
    g.overlayQueue.draw(&g.view, &g.projection);

    kj::RenderEffect* textEffect = g.effects[kEffectCount - 1].get();
    const kj::Matrix44 viewProjection = kj::multiply(kj::multiply(g.view, g.projection), depthRangeMatrix());
    for (FontSlot& font : g.fonts) {
        if (textEffect)
            drawFontText(g.overlayQueue, font, g.view, viewProjection, *textEffect);
        else if (font.mesh)
            font.mesh->indexCount = font.mesh->vertexCount = 0;
    }
    g.dynamicVertexCount = 0;
}

void GameGraphics::clearColorTargets()
{
    RendererD3D11::State* state = RendererD3D11::state();
    kj::gpu::Device* device = RendererD3D11::device();
    if (!state || !device)
        return;
    kj::FrameBufferD3D11* frame = state->currentFrameBuffer ? state->currentFrameBuffer : state->backBufferFrameBuffer;
    if (!frame)
        return;
    const float black[1][4] = {{0.0f, 0.0f, 0.0f, 1.0f}};
    RendererD3D11::clearColorBuffers(*frame, 1, black);
    if (auto* depth = static_cast<kj::DepthStencilBufferD3D11*>(frame->depthStencilBuffer))
        if (kj::gpu::DepthStencilView* view = depth->depthView())
            device->immediateContext().clearDepthStencilView(*view, 1.0f, 0);
}
