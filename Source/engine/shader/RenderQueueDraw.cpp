// RenderQueue::draw, with the programs it draws through.
#include "engine/render/Camera.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"

#include <cstring>

// Draws the queued items in the sequence given by order, whose elements are indexes into items,
// then empties both; the queue has to be filled again before the next draw. One uniform buffer and
// one texture buffer serve all items and are rewritten between draw calls. With an empty order it
// returns at once, and view and projection aren't read.
void RenderQueue::draw(const kj::Matrix44* view, const kj::Matrix44* projection)
{
    if (order.isEmpty())
        return;
    const kj::RTTIType& uniformType = *kj::typeOf<RenderQueueUniforms>();
    const kj::RTTIType& textureType = *kj::typeOf<RenderQueueTextures>();
    // The cells may be given new buffers between frames; this draw keeps the ones it bound.
    const kj::SharedPtr<kj::UniformBufferBase> uniforms = *uniformCell;
    kj::ResourceBufferBase* textures = textureCell->get();
    RendererD3D11::bindUniformBuffer(uniformType, uniforms);
    RendererD3D11::bindResourceBuffer(textureType, textures);

    // depthRangeMatrix() is applied last, after the projection. Both matrices built from this
    // product include it, while modelViewMatrix doesn't.
    const kj::Matrix44 viewProjection = kj::multiply(kj::multiply(*view, *projection), depthRangeMatrix());
    const kj::RenderEffect* lastEffect = nullptr;
    // The buffer still holds the last texture of the draw before, which may have been freed: the
    // first item always writes its own.
    const kj::Texture2D* lastTexture = nullptr;
    bool isTextureWritten = false;
    constexpr int32_t kUniformSize = int32_t(sizeof(RenderQueueUniforms));
    constexpr int32_t kTextureSize = int32_t(sizeof(RenderQueueTextures));
    for (int32_t index : order) {
        const RenderQueueItem& item = items[index];
        // States are applied only when the effect changes, so neighbours with the same effect
        // share one call.
        if (item.effect != lastEffect && item.effect)
            RendererD3D11::applyRenderStates(*item.effect);

        RenderQueueUniforms block;
        block.modelMatrix = item.modelMatrix;
        block.modelViewMatrix = kj::multiply(item.modelMatrix, *view);
        block.modelViewProjectionMatrix = kj::multiply(item.modelMatrix, viewProjection);
        block.viewProjectionMatrix = viewProjection;
        block.textureMainScaleOffset = item.textureScaleOffset;
        uint8_t bytes[4];
        std::memcpy(bytes, &item.colour, 4);
        // The factor is about 1/255, which maps a byte to 0..1: 255 gives 1.0 and 128 about 0.502.
        // Bytes are taken in memory order.
        block.colorModulation = {bytes[0] * 0.003921569f, bytes[1] * 0.003921569f, bytes[2] * 0.003921569f,
                                 bytes[3] * 0.003921569f};
        std::memcpy(uniforms->map(0, kUniformSize), &block, sizeof(block));
        uniforms->unmap(0, kUniformSize);

        kj::Texture2D* texture = item.subTexture ? item.subTexture->container : nullptr;
        // Textures A, A, B cause two writes. The flag matters when the first item has no texture:
        // null equals the initial lastTexture, yet the null must still be written.
        if (texture != lastTexture || !isTextureWritten) {
            static_cast<RenderQueueTextures*>(textures->map(0, kTextureSize))->mainTexture = texture;
            textures->unmap(0, kTextureSize);
            lastTexture = texture;
            isTextureWritten = true;
        }

        // The item's own geometry wins over the fallback. With neither, or without a program, the
        // item is passed over after its buffers have been written.
        kj::GeometryBase* geometry = item.geometry ? item.geometry : item.fallbackGeometry;
        if (item.effect && item.effect->program && geometry)
            kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*item.effect->program),
                                         static_cast<kj::GeometryD3D11&>(*geometry), item.firstIndex, item.indexCount);
        // Set for a null effect too, so in the sequence A, none, A the states of A are applied
        // twice.
        lastEffect = item.effect;
    }

    RendererD3D11::unbindUniformBuffer(uniformType, uniforms);
    RendererD3D11::unbindResourceBuffer(textureType, textures);
    items.removeAll();
    order.removeAll();
}
