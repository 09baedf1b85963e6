#pragma once
// Render queues: a frame's indexed draws (a geometry and an index range, an effect, a sub-texture,
// a colour and a model matrix), collected during the frame and drawn in one pass at its end once
// the pass's camera is known.
//
//   RenderQueue queue;
//   kj::SharedPtr<RenderQueueTarget> target = kj::makeShared<RenderQueueTarget>(&queue, &tint);
//   target->submit(geometry, 0, 6, state);        // colour from *tint, matrix copied
//   queue.draw(&camera.view, &camera.projection); // draws every item, then empties the queue
//
// Drawing an item rewrites one RenderQueueUniforms block (bound under its type) and, when the
// texture differs from the previous item's, one RenderQueueTextures record; the render states
// are applied only when the effect differs from the previous item's. Effects, sub-textures and
// geometry are referred to by raw pointer and must outlive the draw; an item drawn from a
// batcher's vertex buffer must be drawn in the frame it was filled. Main thread only.
//
// draw is defined with the shader programs (engine/shader/RenderQueueDraw.cpp), which it draws
// through.
#include "engine/core/Array.h"
#include "engine/core/SharedCell.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/render/GpuBuffer.h"

#include <cstdint>

namespace kj {
class GeometryBase;
class RenderEffect;
class SubTexture2D;
class Texture2D;
} // namespace kj

// One queued draw. A new item has scale-offset (0, 0, 0, 0), colour 0xFFFFFFFF and the identity
// matrix; the submitter sets the rest.
struct RenderQueueItem {
    // Drawn when geometry is null.
    kj::GeometryBase* fallbackGeometry = nullptr;
    kj::GeometryBase* geometry = nullptr;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    // Its container texture is bound as the main texture; null binds no texture.
    const kj::SubTexture2D* subTexture = nullptr;
    kj::Vector4<float> textureScaleOffset{0.0f, 0.0f, 0.0f, 0.0f};
    // RGBA bytes in memory order.
    uint32_t colour = 0xFFFFFFFFu;
    kj::RenderEffect* effect = nullptr;
    kj::Matrix44 modelMatrix;
};

// The per-item uniform block (288 bytes).
struct RenderQueueUniforms {
    kj::Matrix44 modelMatrix;               // "u_mMatrix"
    kj::Matrix44 modelViewMatrix;           // "u_mvMatrix": model × view
    kj::Matrix44 modelViewProjectionMatrix; // "u_mvpMatrix": model × view-projection
    kj::Matrix44 viewProjectionMatrix;      // "u_vpMatrix": view × projection × depth range
    kj::Vector4<float> textureMainScaleOffset{0.0f, 0.0f, 0.0f, 0.0f}; // "u_tex0ScaleOffset"
    kj::Vector4<float> colorModulation{0.0f, 0.0f, 0.0f, 0.0f};        // "u_colorMod": colour bytes / 255
};
static_assert(sizeof(RenderQueueUniforms) == 288, "four matrices and two vectors, packed");

// The per-item texture record: the main texture, "u_textureMain".
struct RenderQueueTextures {
    kj::Texture2D* mainTexture = nullptr;
};

// The state of a run of primitives: what an item is drawn with. Cleared: null, null, null, white.
struct RenderQueueDrawState {
    kj::RenderEffect* effect = nullptr;
    const kj::Matrix44* modelMatrix = nullptr;
    const kj::SubTexture2D* subTexture = nullptr;
    uint32_t colour = 0xFFFFFFFFu;

    void clear() noexcept { *this = RenderQueueDrawState(); }
    bool operator==(const RenderQueueDrawState&) const = default;
};

class RenderQueue {
public:
    // Empty, with a 288-byte uniform buffer and a RenderQueueTextures resource buffer, each in a
    // shared cell.
    RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;
    ~RenderQueue();

    // Appends a new item and gives its index; the drawing order is left alone.
    int32_t allocItem();

    // Draws the items in drawing order with the view and projection, then empties both arrays
    // (their storage stays). An empty order returns at once: nothing is bound.
    void draw(const kj::Matrix44* view, const kj::Matrix44* projection);

    // Orders item indices by the z translation of their items' model matrices, ascending; -1 when
    // either is not a number. Reads the items through sortItems, which the caller sets first.
    static int32_t compareDepth(int32_t a, int32_t b) noexcept;
    static const RenderQueueItem*& sortItems() noexcept;
    // Sorts the drawing order by compareDepth, ascending; items whose depth is not a number go
    // first, so that the sort always has a strict weak order. Sets sortItems to this queue's.
    void sortByDepth();

    kj::Array<RenderQueueItem> items;
    // Indices into items, in drawing order.
    kj::Array<int32_t> order;
    kj::SharedCell<kj::UniformBufferBase> uniformCell;
    kj::SharedCell<kj::ResourceBufferBase> textureCell;
};

// Where a submitter's items go: a queue and the colour every item takes at submission (neither
// owned).
struct RenderQueueTarget {
    RenderQueueTarget(RenderQueue* queue_, const uint32_t* tint_) noexcept : queue(queue_), tint(tint_) {}

    // Appends an item in drawing order: the geometry and index range, the state's effect,
    // sub-texture and a copy of its matrix (the identity without one), scale-offset (1, 1, 0, 0)
    // and the colour *tint.
    void submit(kj::GeometryBase* geometry, int32_t firstIndex, int32_t indexCount,
                const RenderQueueDrawState& state) const;

    RenderQueue* queue;
    const uint32_t* tint;
};

KJ_DECLARE_CLASS(RenderQueueUniforms);
KJ_DECLARE_CLASS(RenderQueueTextures);
