#pragma once
// Render targets: colour buffers (a mip chain that can be drawn into at every level and sampled
// whole or level by level), depth/stencil buffers (which can be sampled too), and frame buffers
// that group up to eight colour buffers and one depth/stencil buffer at one mip level.
//
//   kj::ColorBufferD3D11 hdr(1280, 720, 1, int32_t(kj::ColorBufferFormat::R16G16B16A16_FLOAT),
//                           int32_t(kj::ColorBufferFormat::Same), int32_t(kj::ColorBufferFormat::Same));
//   kj::DepthStencilBufferD3D11 depth(1280, 720, kj::DepthFormat::D24S8);
//   kj::ColorBuffer* targets[] = {&hdr};
//   kj::FrameBufferD3D11 frame(1, targets, &depth, 0);
//   RendererD3D11::setFrameBuffer(&frame);
//
// A frame buffer does not own its buffers; whoever made them keeps them alive while it is used.
// Every view that binding and sampling need is made at creation. Creation may run on any thread;
// binding and clearing belong to the main thread. A refused creation leaves null views.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/reflection/Reflection.h"
#include "engine/render/TextureD3D11.h"

#include <cstdint>

namespace kj::gpu {
class RenderTargetView;
class DepthStencilView;
} // namespace kj::gpu

namespace kj {

// Each value is named after the device format it selects; Same (as a view format) is the
// buffer's own format.
enum class ColorBufferFormat : int32_t {
    R32_FLOAT = 0,
    R16_FLOAT = 1,
    R32_UINT = 2,
    R16_UNORM = 3,
    R8_UNORM = 4,
    R16G16B16A16_FLOAT = 5,
    R16G16B16A16_UNORM = 6,
    R8G8B8A8_TYPELESS = 7,
    R11G11B10_FLOAT = 8,
    R8G8B8A8_UNORM = 9,
    R8G8B8A8_UNORM_SRGB = 10,
    R10G10B10A2_UNORM = 11,
    R8G8B8A8_SNORM = 12,
    R16G16B16A16_SNORM = 13,
    B8G8R8X8_UNORM = 14,
    B5G6R5_UNORM = 15,
    R8G8_UNORM = 16,
    R16G16_SNORM = 17,
    R16G16_UNORM = 18,
    Same = 19,
    D16_UNORM = 20,
    D24_UNORM_S8_UINT = 21,
    D32_FLOAT = 22,
    D32_FLOAT_S8X24_UINT = 23,
};

// Depth/stencil formats: D16, D24 with 8 stencil bits, D32 float, D32 float with 8 stencil bits.
enum class DepthFormat : int32_t { D16 = 0, D24S8 = 1, D32 = 2, D32S8 = 3 };

// The device format of a colour buffer format (Unknown for Same or a value outside the table).
gpu::Format deviceFormat(ColorBufferFormat format) noexcept;

// Levels a colour buffer gets: min(floor(log2(max(w, h))) + 1, 13, asked).
int32_t colorBufferLevels(int32_t width, int32_t height, int32_t mipCount) noexcept;

class ColorBuffer : NoCopy {
public:
    virtual ~ColorBuffer();
    virtual SharedPtr<Texture2D> getTexture() const = 0;
    // Level 0 to levels - 1 of a buffer with more than one level; null otherwise.
    virtual SharedPtr<Texture2D> getMipTexture(int32_t level) const = 0;

    int32_t width = 0;
    int32_t height = 0;
    ColorBufferFormat format = ColorBufferFormat::R8G8B8A8_UNORM;
};

class ColorBufferD3D11 : public ColorBuffer {
public:
    // format, viewFormat (sampling) and targetFormat (drawing) are ColorBufferFormat values;
    // Same for the two views means format.
    ColorBufferD3D11(int32_t width, int32_t height, int32_t mipCount, int32_t format, int32_t viewFormat,
                     int32_t targetFormat);
    // Over an existing view (the back buffer): format B8G8R8X8_UNORM, no texture; the view is
    // taken over.
    ColorBufferD3D11(int32_t width, int32_t height, gpu::RenderTargetView* view);
    ~ColorBufferD3D11() override;

    SharedPtr<Texture2D> getTexture() const override { return m_texture; }
    SharedPtr<Texture2D> getMipTexture(int32_t level) const override;

    // The target view of a level; null past the levels made or when creation was refused.
    gpu::RenderTargetView* targetView(int32_t level) const noexcept;
    int32_t levels() const noexcept { return m_levels; }

private:
    SharedPtr<Texture2D> m_texture;
    Array<gpu::RenderTargetView*> m_views;
    Array<SharedPtr<Texture2D>> m_mipTextures;
    int32_t m_levels = 0;
};

class DepthStencilBuffer : NoCopy {
public:
    virtual ~DepthStencilBuffer();
    virtual SharedPtr<Texture2D> getTexture() const = 0;

    int32_t width = 0;
    int32_t height = 0;
    DepthFormat format = DepthFormat::D24S8;
};

class DepthStencilBufferD3D11 : public DepthStencilBuffer {
public:
    DepthStencilBufferD3D11(int32_t width, int32_t height, DepthFormat format);
    // Over an existing view (the back buffer's depth): no texture; the view is taken over.
    DepthStencilBufferD3D11(int32_t width, int32_t height, gpu::DepthStencilView* view) noexcept;
    ~DepthStencilBufferD3D11() override;

    SharedPtr<Texture2D> getTexture() const override { return m_texture; }
    gpu::DepthStencilView* depthView() const noexcept { return m_view; }

private:
    SharedPtr<Texture2D> m_texture;
    gpu::DepthStencilView* m_view = nullptr;
};

class FrameBuffer : NoCopy {
public:
    static constexpr int32_t kMaxColorBuffers = 8;

    // count 0 to 8 colour buffers; the size is the first one's shifted right by mipLevel, or the
    // depth/stencil buffer's when there is none.
    FrameBuffer(int32_t count, ColorBuffer* const* colorBuffers, DepthStencilBuffer* depthStencil, int32_t mipLevel);
    virtual ~FrameBuffer();
    virtual void setDepthStencilBuffer(DepthStencilBuffer* depthStencil);
    virtual const RTTIType* getType() const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevel = 0;
    int32_t colorBufferCount = 0;
    ColorBuffer* colorBuffers[kMaxColorBuffers] = {};
    DepthStencilBuffer* depthStencilBuffer = nullptr;
};

class FrameBufferD3D11 : public FrameBuffer {
public:
    using FrameBuffer::FrameBuffer;
    // A later frame buffer made at the same address must not pass for the bound one.
    ~FrameBufferD3D11() override;
};

} // namespace kj

KJ_DECLARE_CLASS(kj::FrameBuffer);
