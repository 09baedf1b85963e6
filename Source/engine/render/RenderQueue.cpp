/*
 * Collects draw items and the order to draw them in. Submitting fills a new item from the draw
 * state and appends its index to the order; sorting by depth rearranges only those indices, so
 * item positions stay valid. The registrations at the end tie the uniform and texture fields to
 * their shader names.
 */
#include "engine/render/RenderQueue.h"

#include "engine/reflection/Reflect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"

#include <algorithm>
#include <cmath>

RenderQueue::RenderQueue()
    : uniformCell(kj::makeSharedCell(kj::makeUniformBuffer(int32_t(sizeof(RenderQueueUniforms))))),
      textureCell(kj::makeSharedCell(kj::makeResourceBuffer(*kj::typeOf<RenderQueueTextures>())))
{
}

RenderQueue::~RenderQueue()
{
    textureCell = nullptr;
    uniformCell = nullptr;
}

// Returns an index rather than a pointer, since a later append may move the items.
int32_t RenderQueue::allocItem()
{
    items.append(RenderQueueItem());
    return items.count() - 1;
}

const RenderQueueItem*& RenderQueue::sortItems() noexcept
{
    // One pointer serves every queue, so it has to be set before any comparison.
    static const RenderQueueItem* items = nullptr;
    return items;
}

int32_t RenderQueue::compareDepth(int32_t a, int32_t b) noexcept
{
    const RenderQueueItem* all = sortItems();
    const float za = all[a].modelMatrix(3, 2), zb = all[b].modelMatrix(3, 2);
    // NaN yields -1 whichever side it is on, which is no consistent order; sortByDepth therefore
    // deals with NaN before calling this.
    if (std::isnan(za) || std::isnan(zb))
        return -1;
    return za < zb ? -1 : za > zb ? 1 : 0;
}

void RenderQueue::sortByDepth()
{
    // Set afresh for each sort because the array may have moved as it grew.
    sortItems() = items.data();
    std::sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
        const RenderQueueItem* all = sortItems();
        const bool nanA = std::isnan(all[a].modelMatrix(3, 2));
        const bool nanB = std::isnan(all[b].modelMatrix(3, 2));
        // NaN depths go first and count as equal to each other, giving std::sort the strict
        // ordering it requires: 2, NaN, -1 becomes NaN, -1, 2. Items of equal depth may end up in
        // either order.
        if (nanA || nanB)
            return nanA && !nanB;
        return compareDepth(a, b) < 0;
    });
}

void RenderQueueTarget::submit(kj::GeometryBase* geometry, int32_t firstIndex, int32_t indexCount,
                               const RenderQueueDrawState& state) const
{
    const int32_t index = queue->allocItem();
    queue->order.append(index);
    // The reference is taken after the append, which could have moved the array.
    RenderQueueItem& item = queue->items[index];
    item.fallbackGeometry = nullptr;
    item.geometry = geometry;
    item.firstIndex = firstIndex;
    item.indexCount = indexCount;
    item.subTexture = state.subTexture;
    item.textureScaleOffset = {1.0f, 1.0f, 0.0f, 0.0f};
    // The tint is read now, so changing it later affects only later submissions.
    item.colour = *tint;
    item.effect = state.effect;
    // The matrix is copied when given, so the caller may reuse its own afterwards.
    item.modelMatrix = state.modelMatrix ? *state.modelMatrix : kj::Matrix44();
}

// The strings must match the names the shaders declare.
KJ_REGISTER_CLASS(RenderQueueUniforms, kj::RTTINoParent, KJ_FIELD(modelMatrix, new kj::ReflectUniform("u_mMatrix")),
                  KJ_FIELD(modelViewMatrix, new kj::ReflectUniform("u_mvMatrix")),
                  KJ_FIELD(modelViewProjectionMatrix, new kj::ReflectUniform("u_mvpMatrix")),
                  KJ_FIELD(viewProjectionMatrix, new kj::ReflectUniform("u_vpMatrix")),
                  KJ_FIELD(textureMainScaleOffset, new kj::ReflectUniform("u_tex0ScaleOffset")),
                  KJ_FIELD(colorModulation, new kj::ReflectUniform("u_colorMod")));
KJ_REGISTER_CLASS(RenderQueueTextures, kj::RTTINoParent,
                  KJ_FIELD(mainTexture, new kj::ReflectResource("u_textureMain", 0)));
