// The hub's 2D drawing: sprites and rotated sprites through the quad batcher, rectangle outlines
// through the line batcher (both into the overlay queue), and world-space quads through the
// world-quad buffer into the active queue.
#include "engine/io/Log.h"
#include "engine/math/Vector.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/Texture.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include <algorithm>

namespace {

// Collects 2D and world-space shapes as vertices and leaves the drawing to queue items. Sprites go
// through spriteTexture into addSpriteQuad, which makes room, starts or continues a range with
// changeState and appends four vertices; drawRectangle does much the same for lines. World quads
// take their own path: drawWorldQuads works out the texture coordinates, then addWorldQuads fills
// the dynamic buffer and queues one item per call. The current effect and default colour are read
// from the shared Impl during each call, so they must be set before it.
constexpr int32_t kWorldQuadVertices = 1024;

// The transform of every sprite and line.
const kj::Matrix44 kIdentity;

// Starts a range with state unless the pending one has it: a pending range of another state
// becomes a draw item first.
void changeState(PrimitiveBatcher& batcher, const RenderQueueDrawState& state)
{
    // An equal state lets the new vertices join the pending range.
    if (!batcher.idle && batcher.drawState == state)
        return;
    // The pending vertices belong to the old state, so they must go out before drawState is
    // overwritten.
    if (!batcher.idle)
        batcher.flush();
    batcher.idle = false;
    batcher.drawState = state;
    if (!batcher.mappedVertices)
        batcher.map();
}

// The capacity of the whole buffer in vertices, not what is left of it: callers compare it with
// vertexCount themselves. Zero without a buffer.
int32_t vertexRoom(const PrimitiveBatcher& batcher)
{
    return batcher.vertexBuffer ? batcher.vertexBuffer->size / PrimitiveBatcher::kVertexSize : 0;
}

// p·m divided by its w.
kj::Vector3<float> transformPoint(const kj::Vector3<float>& p, const kj::Matrix44& m) noexcept
{
    // The point is a row vector, so a translation sits in row 3 of the matrix.
    const float x = p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0);
    const float y = p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1);
    const float z = p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2);
    const float w = p.x * m(0, 3) + p.y * m(1, 3) + p.z * m(2, 3) + m(3, 3);
    return {x / w, y / w, z / w};
}

} // namespace

// Falls back to the null texture, so an empty handle still draws.
const kj::SubTexture2D* GameGraphics::spriteTexture(const kj::Handle<kj::SubTexture2D>& sprite) const noexcept
{
    const kj::SubTexture2D* sub = sprite.get();
    return sub ? sub : m_impl->nullTexture.get();
}

void GameGraphics::addSpriteQuad(const kj::Rect2f& rect, const kj::SubTexture2D* sub, const kj::Vector4<float>* source,
                                 const uint32_t* color, const kj::Matrix44* rotation)
{
    Impl& g = *m_impl;
    const uint32_t colour = color ? *color : g.defaultColor;
    QuadBatcher& quads = g.quadBatcher;
    if (!quads.vertexBuffer)
        return; // not started, or shut down
    // The test fires one quad early: with a capacity of 1024, a batcher holding 1020 vertices is
    // flushed first. It must precede changeState, which opens the range the quad goes into.
    if (quads.vertexCount + 4 >= vertexRoom(quads))
        flush();
    changeState(quads, RenderQueueDrawState{g.currentEffect.get(), &kIdentity, sub, colour});

    // A width or height of zero or less takes the sub-texture's own size, each axis by itself: 0
    // by 32 on a 64 by 64 sprite draws 64 by 32.
    const float w = rect.width > 0.0f ? rect.width : float(sub ? sub->width : 0);
    const float h = rect.height > 0.0f ? rect.height : float(sub ? sub->height : 0);
    kj::Vector3<float> corners[4] = {{rect.x, rect.y + h, 0.0f},
                                     {rect.x + w, rect.y + h, 0.0f},
                                     {rect.x + w, rect.y, 0.0f},
                                     {rect.x, rect.y, 0.0f}};
    if (rotation)
        for (kj::Vector3<float>& corner : corners)
            corner = transformPoint(corner, *rotation);

    // scaleOffset holds the scale in x, y and the offset in z, w; source is a fraction of the
    // sub-texture as x, y, width, height. With scaleOffset (0.5, 0.25, 0.5, 0) and source (0, 0,
    // 0.5, 1), u runs from 0.5 to 0.75 and v from 0 to 0.25.
    const kj::Vector4<float> so = sub ? sub->scaleOffset : kj::Vector4<float>(1.0f, 1.0f, 0.0f, 0.0f);
    const kj::Vector4<float> src = source ? *source : kj::Vector4<float>(0.0f, 0.0f, 1.0f, 1.0f);
    const float u0 = so.z + so.x * src.x, u1 = so.z + so.x * (src.x + src.z);
    const float v0 = so.w + so.y * src.y, v1 = so.w + so.y * (src.y + src.w);
    // Same order as corners, starting at the y + h edge, which gets the larger v.
    const kj::Vector4<float> texCoords[4] = {{u0, v1, 0.0f, 1.0f}, {u1, v1, 0.0f, 1.0f}, {u1, v0, 0.0f, 1.0f},
                                             {u0, v0, 0.0f, 1.0f}};
    quads.addQuad(corners, texCoords, colour);
}

void GameGraphics::drawSprite(const kj::Rect2f& rect, const kj::Handle<kj::SubTexture2D>& sprite,
                              const kj::Vector4<float>* source, const uint32_t* color)
{
    addSpriteQuad(rect, spriteTexture(sprite), source, color, nullptr);
}

void GameGraphics::drawSpriteTransformed(const kj::Vector2<float>& centre, const kj::Vector2<float>& size,
                                         const kj::Handle<kj::SubTexture2D>& sprite, const kj::Vector4<float>* source,
                                         const uint32_t* color, float angle, float scaleX, float scaleY)
{
    const float w = size.x * scaleX, h = size.y * scaleY;
    const kj::Rect2f rect(centre.x - w * 0.5f, centre.y - h * 0.5f, w, h);
    // Without a turn the matrices are skipped and the corners stay exactly as computed.
    if (angle == 0.0f) {
        addSpriteQuad(rect, spriteTexture(sprite), source, color, nullptr);
        return;
    }
    // About the centre: there and back around a turn about (0, 0, -1).
    kj::Matrix44 toOrigin, turn, back, half, about;
    toOrigin.translation({-centre.x, -centre.y, 0.0f});
    turn.rotationAxisAngle({0.0f, 0.0f, -1.0f}, angle);
    back.translation({centre.x, centre.y, 0.0f});
    turn.premultiply(half, toOrigin);
    back.premultiply(about, half);
    addSpriteQuad(rect, spriteTexture(sprite), source, color, &about);
}

// The eight points are the ends of four lines. The result is 4 even when nothing could be drawn.
int32_t GameGraphics::drawRectangle(const kj::Vector3<float> points[8], const uint32_t* color)
{
    Impl& g = *m_impl;
    LineBatcher& lines = g.lineBatcher;
    if (!lines.vertexBuffer)
        return 4; // not started, or shut down
    // The state carries the default colour and the vertices the given one, so outlines of
    // different colours can share a range.
    const RenderQueueDrawState state{g.currentEffect.get(), &kIdentity, g.nullTexture.get(), g.defaultColor};
    changeState(lines, state);
    // Checked after changeState, which may itself have flushed. The flush here ends the range just
    // begun, so the state has to be set again.
    if (vertexRoom(lines) - lines.vertexCount < 8) {
        flush();
        changeState(lines, state);
    }
    const uint32_t colour = color ? *color : g.defaultColor;
    lines.addVertices(points, 8, nullptr, 0, nullptr, 0, &colour, 1);
    return 4;
}

void GameGraphics::drawWorldQuads(const kj::Vector3<float>* corners, int32_t count,
                                  const kj::Handle<kj::SubTexture2D>& sprite, const kj::Matrix44& transform,
                                  const uint32_t* color)
{
    // Without a sprite the coordinates stay zero, and each corner reads the same point of the null
    // texture.
    kj::Vector4<float> texCoords[4] = {};
    if (const kj::SubTexture2D* sub = sprite.get()) {
        const kj::Vector4<float>& so = sub->scaleOffset;
        texCoords[0] = {so.z, so.w + so.y, 0.0f, 0.0f};
        texCoords[1] = {so.z + so.x, so.w + so.y, 0.0f, 0.0f};
        texCoords[2] = {so.z + so.x, so.w, 0.0f, 0.0f};
        texCoords[3] = {so.z, so.w, 0.0f, 0.0f};
    }
    addWorldQuads(corners, count, color ? color : &m_impl->defaultColor, texCoords, sprite.get(), transform);
}

// Mode 2 makes addWorldQuads compute a face normal per quad; with other values it writes (0, 0,
// 1).
void GameGraphics::setNormalMode(int32_t mode) noexcept
{
    m_impl->normalMode = mode;
}

int32_t GameGraphics::addWorldQuads(const kj::Vector3<float>* corners, int32_t count, const uint32_t* color,
                                    const kj::Vector4<float> texCoords[4], const kj::SubTexture2D* texture,
                                    const kj::Matrix44& transform)
{
    Impl& g = *m_impl;
    const int32_t first = g.dynamicVertexCount;
    // Whole quads only, and no more than the buffer holds until the next flush.
    int32_t quads = corners && count > 0 ? count / 4 : 0;
    // With 1000 vertices in use there is room for 6 quads; a count of 40 asks for 10, so 4 are
    // dropped and 6 returned.
    const int32_t room = std::max(kWorldQuadVertices - first, 0) / 4;
    if (quads > room) {
        print_message("GameGraphics: %d world quads do not fit before the next flush and are dropped!\n",
                      quads - room);
        quads = room;
    }
    if (quads <= 0 || !g.dynamicVertexBuffer || !g.activeQueue)
        return 0;
    const int32_t bytes = quads * 4 * PrimitiveBatcher::kVertexSize;
    auto* out = static_cast<BatchVertex*>(g.dynamicVertexBuffer->map(first * PrimitiveBatcher::kVertexSize, bytes));
    if (!out) {
        g.dynamicVertexBuffer->unmap(first * PrimitiveBatcher::kVertexSize, bytes);
        return 0;
    }
    const uint32_t colour = color ? *color : g.defaultColor;
    for (int32_t q = 0; q < quads; ++q) {
        const kj::Vector3<float>* p = corners + 4 * q;
        kj::Vector3<float> normal{0.0f, 0.0f, 1.0f};
        if (g.normalMode == 2) {
            // Taken from the corners before transform is applied. Corners (0,0,0), (1,0,0),
            // (1,1,0), (0,1,0) give (0, 0, 1).
            normal = kj::cross(p[1] - p[0], p[3] - p[0]);
            normal.normalize();
        }
        for (int32_t k = 0; k < 4; ++k)
            out[4 * q + k] = BatchVertex{p[k], normal, texCoords[k], colour};
    }
    g.dynamicVertexBuffer->unmap(first * PrimitiveBatcher::kVertexSize, bytes);
    // Moves in steps of four, which the index calculation below relies on.
    g.dynamicVertexCount = first + quads * 4;

    RenderQueue& queue = *g.activeQueue;
    const int32_t index = queue.allocItem();
    queue.order.append(index);
    RenderQueueItem& item = queue.items[index];
    item.geometry = g.dynamicGeometry.get();
    // Six indices serve four vertices: a range starting at vertex 8 starts at index 12.
    item.firstIndex = first * 6 / 4;
    item.indexCount = quads * 6;
    item.subTexture = texture ? texture : g.nullTexture.get();
    // Identity, because the vertices' texture coordinates already include the atlas scale and
    // offset.
    item.textureScaleOffset = {1.0f, 1.0f, 0.0f, 0.0f};
    item.colour = g.defaultColor;
    item.effect = g.currentEffect.get();
    item.modelMatrix = transform;
    return quads;
}
