/*
 * Creates the Direct3D 11 color and depth buffers, groups them into frame buffers, and binds or
 * clears them on the device. A buffer makes one texture plus the views to draw into it and to
 * sample it; a FrameBuffer combines several buffers with one mip level. The renderer functions
 * turn that combination into device views through targetView() and depthView(). Without a device
 * the buffers still carry their size and format but have no texture or views, so null views are a
 * normal case throughout.
 */
#include "engine/render/FrameBuffer.h"

#include "engine/gpu/Device.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/RendererD3D11.h"

namespace kj {

namespace {

// Thirteen levels are the full chain of a 4096 pixel side (4096 down to 1); larger buffers stop
// short of 1 pixel.
constexpr int32_t kMaxColorBufferLevels = 13;

// The three formats one depth buffer needs. The texture itself is typeless because Direct3D 11
// does not let a texture with a depth format be bound as a shader resource; each view then gives
// the same bits its own meaning.
struct DepthFormats {
    gpu::Format texture;
    gpu::Format shaderView;
    gpu::Format depthView;
};

DepthFormats depthFormats(DepthFormat format)
{
    using F = gpu::Format;
    switch (format) {
    case DepthFormat::D16: return {F::R16Typeless, F::R16Unorm, F::D16Unorm};
    case DepthFormat::D24S8: return {F::R24G8Typeless, F::R24UnormX8Typeless, F::D24UnormS8Uint};
    case DepthFormat::D32: return {F::R32Typeless, F::R32Float, F::D32Float};
    case DepthFormat::D32S8: return {F::R32G8X24Typeless, F::R32FloatX8X24Typeless, F::D32FloatS8X24Uint};
    }
    return {F::Unknown, F::Unknown, F::Unknown};
}

// Resolves the format of a view: Same stands for the buffer's own format, other values are taken
// as they are.
gpu::Format viewFormat(int32_t view, int32_t own)
{
    return deviceFormat(ColorBufferFormat(view == int32_t(ColorBufferFormat::Same) ? own : view));
}

} // namespace

gpu::Format deviceFormat(ColorBufferFormat format) noexcept
{
    using F = gpu::Format;
    switch (format) {
    case ColorBufferFormat::R32_FLOAT: return F::R32Float;
    case ColorBufferFormat::R16_FLOAT: return F::R16Float;
    case ColorBufferFormat::R32_UINT: return F::R32Uint;
    case ColorBufferFormat::R16_UNORM: return F::R16Unorm;
    case ColorBufferFormat::R8_UNORM: return F::R8Unorm;
    case ColorBufferFormat::R16G16B16A16_FLOAT: return F::R16G16B16A16Float;
    case ColorBufferFormat::R16G16B16A16_UNORM: return F::R16G16B16A16Unorm;
    case ColorBufferFormat::R8G8B8A8_TYPELESS: return F::R8G8B8A8Typeless;
    case ColorBufferFormat::R11G11B10_FLOAT: return F::R11G11B10Float;
    case ColorBufferFormat::R8G8B8A8_UNORM: return F::R8G8B8A8Unorm;
    case ColorBufferFormat::R8G8B8A8_UNORM_SRGB: return F::R8G8B8A8UnormSrgb;
    case ColorBufferFormat::R10G10B10A2_UNORM: return F::R10G10B10A2Unorm;
    case ColorBufferFormat::R8G8B8A8_SNORM: return F::R8G8B8A8Snorm;
    case ColorBufferFormat::R16G16B16A16_SNORM: return F::R16G16B16A16Snorm;
    case ColorBufferFormat::B8G8R8X8_UNORM: return F::B8G8R8X8Unorm;
    case ColorBufferFormat::B5G6R5_UNORM: return F::B5G6R5Unorm;
    case ColorBufferFormat::R8G8_UNORM: return F::R8G8Unorm;
    case ColorBufferFormat::R16G16_SNORM: return F::R16G16Snorm;
    case ColorBufferFormat::R16G16_UNORM: return F::R16G16Unorm;
    case ColorBufferFormat::D16_UNORM: return F::D16Unorm;
    case ColorBufferFormat::D24_UNORM_S8_UINT: return F::D24UnormS8Uint;
    case ColorBufferFormat::D32_FLOAT: return F::D32Float;
    case ColorBufferFormat::D32_FLOAT_S8X24_UINT: return F::D32FloatS8X24Uint;
    // Values without a case above end up as Unknown instead of failing.
    default: return F::Unknown;
    }
}

// Counts the halvings of the longer side down to 1, then applies the fixed limit and the caller's
// wish. 1280 by 720 has 11 levels (1280, 640, 320 and so on to 1), so a request for 4 gives 4 and
// one for 20 gives 11. A mipCount of 0 or less is returned unchanged, and the ColorBufferD3D11
// constructor raises it to 1.
int32_t colorBufferLevels(int32_t width, int32_t height, int32_t mipCount) noexcept
{
    int32_t full = 1;
    for (int32_t size = width > height ? width : height; size > 1; size /= 2)
        ++full;
    int32_t levels = full < kMaxColorBufferLevels ? full : kMaxColorBufferLevels;
    return mipCount < levels ? mipCount : levels;
}

ColorBuffer::~ColorBuffer() = default;

ColorBufferD3D11::ColorBufferD3D11(int32_t width_, int32_t height_, int32_t mipCount, int32_t format_,
                                   int32_t viewFormat_, int32_t targetFormat)
{
    width = width_;
    height = height_;
    format = ColorBufferFormat(format_);
    // A buffer asked for no levels still gets level 0 and its view.
    m_levels = colorBufferLevels(width, height, mipCount);
    if (m_levels < 1)
        m_levels = 1;
    // There is a slot for each requested level, even those beyond the real chain. With 20
    // requested and 11 possible, slots 11 to 19 stay null, and targetView() returns null for them.
    m_views.resize(mipCount > m_levels ? mipCount : m_levels);
    // Cleared before the early returns below, because the destructor goes through all slots and
    // releases those that are not null.
    for (gpu::RenderTargetView*& view : m_views)
        view = nullptr;

    gpu::Device* device = RendererD3D11::device();
    if (!device)
        return;
    gpu::Texture2DDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.mipLevels = uint32_t(m_levels);
    desc.format = deviceFormat(format);
    desc.bindFlags = gpu::BindRenderTarget | gpu::BindShaderResource;
    // Direct3D 11 accepts the mip generation flag only together with both bind flags set above.
    desc.miscFlags = m_levels > 1 ? uint32_t(gpu::ResourceMiscGenerateMips) : 0u;
    gpu::Texture2D* texture = device->createTexture2D(desc);
    if (!texture)
        return;

    // Sampling and drawing may use different formats on the same texture, for example a typeless
    // one seen as linear by one view and as sRGB by the other.
    const gpu::Format sampled = viewFormat(viewFormat_, format_), drawn = viewFormat(targetFormat, format_);
    gpu::TextureViewDesc whole;
    whole.format = sampled;
    whole.mipLevels = uint32_t(m_levels);
    // This wrapper takes over the reference that createTexture2D returned, so no addRef is needed
    // here, unlike for the wrappers of single levels below.
    m_texture = SharedPtr<Texture2D>(
        new Texture2D_D3D11(texture, device->createTextureView(*texture, whole), width, height, m_levels));
    for (int32_t i = 0; i < m_levels; ++i) {
        gpu::RenderTargetViewDesc target;
        target.format = drawn;
        target.mipSlice = uint32_t(i);
        m_views[i] = device->createRenderTargetView(*texture, target);
        // With one level the whole texture is already the level, so m_mipTextures stays empty and
        // getMipTexture(0) returns null.
        if (m_levels == 1)
            continue;
        // A view limited to one level allows a shader to read level i while another level is the
        // render target.
        gpu::TextureViewDesc level;
        level.format = sampled;
        level.mostDetailedMip = uint32_t(i);
        level.mipLevels = 1;
        // Each level's wrapper shares the same texture and needs a reference of its own.
        texture->addRef();
        m_mipTextures.append(SharedPtr<Texture2D>(new Texture2D_D3D11(
            texture, device->createTextureView(*texture, level), width >> i, height >> i, 1)));
    }
}

// Wraps a render target view made elsewhere. No reference is added, yet the destructor releases
// the view, so the caller hands over the reference it holds. Only the target view exists; no
// texture is created for sampling.
ColorBufferD3D11::ColorBufferD3D11(int32_t width_, int32_t height_, gpu::RenderTargetView* view)
{
    width = width_;
    height = height_;
    format = ColorBufferFormat::B8G8R8X8_UNORM;
    m_levels = 1;
    m_views.append(view);
}

ColorBufferD3D11::~ColorBufferD3D11()
{
    // Slots can be null when there was no device, when creation failed, or for requested levels
    // beyond the chain.
    for (gpu::RenderTargetView* view : m_views)
        if (view)
            view->release();
    m_mipTextures = Array<SharedPtr<Texture2D>>();
    m_texture = nullptr;
}

SharedPtr<Texture2D> ColorBufferD3D11::getMipTexture(int32_t level) const
{
    if (level < 0 || level >= m_mipTextures.size())
        return nullptr;
    return m_mipTextures[level];
}

// An out-of-range level gives null rather than an error, so binding a frame buffer with too high a
// mip level leaves that slot empty.
gpu::RenderTargetView* ColorBufferD3D11::targetView(int32_t level) const noexcept
{
    return level >= 0 && level < m_views.size() ? m_views[level] : nullptr;
}

DepthStencilBuffer::~DepthStencilBuffer() = default;

DepthStencilBufferD3D11::DepthStencilBufferD3D11(int32_t width_, int32_t height_, DepthFormat format_)
{
    width = width_;
    height = height_;
    format = format_;
    gpu::Device* device = RendererD3D11::device();
    if (!device)
        return;
    // One DepthFormat selects all three formats together, so the texture and its two views stay
    // compatible.
    const DepthFormats formats = depthFormats(format);
    gpu::Texture2DDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.format = formats.texture;
    desc.bindFlags = gpu::BindDepthStencil | gpu::BindShaderResource;
    gpu::Texture2D* texture = device->createTexture2D(desc);
    if (!texture)
        return;
    gpu::TextureViewDesc view;
    view.format = formats.shaderView;
    view.mipLevels = 1;
    // The wrapper takes over the texture's first reference, and the depth view below is made from
    // that same texture.
    m_texture =
        SharedPtr<Texture2D>(new Texture2D_D3D11(texture, device->createTextureView(*texture, view), width, height, 1));
    m_view = device->createDepthStencilView(*texture, formats.depthView, false);
}

// Takes over the caller's reference to the view, as the color buffer counterpart does. The format
// is set to D24S8 without asking the view.
DepthStencilBufferD3D11::DepthStencilBufferD3D11(int32_t width_, int32_t height_, gpu::DepthStencilView* view) noexcept
    : m_view(view)
{
    width = width_;
    height = height_;
    format = DepthFormat::D24S8;
}

DepthStencilBufferD3D11::~DepthStencilBufferD3D11()
{
    if (m_view)
        m_view->release();
    m_texture = nullptr;
}

FrameBuffer::FrameBuffer(int32_t count, ColorBuffer* const* buffers, DepthStencilBuffer* depthStencil,
                         int32_t mipLevel_)
    : mipLevel(mipLevel_), depthStencilBuffer(depthStencil)
{
    // The count is clamped to 0 to kMaxColorBuffers, so surplus entries of buffers are ignored and
    // a negative count reads none.
    colorBufferCount = count < 0 ? 0 : (count > kMaxColorBuffers ? kMaxColorBuffers : count);
    for (int32_t i = 0; i < colorBufferCount; ++i)
        colorBuffers[i] = buffers[i];
    // The size comes from the first color buffer at the chosen level: 1280 by 720 at mipLevel 2
    // gives 320 by 180. If that slot is empty, the depth buffer's full size is used, not shifted
    // by the level.
    if (colorBufferCount > 0 && colorBuffers[0]) {
        width = colorBuffers[0]->width >> mipLevel;
        height = colorBuffers[0]->height >> mipLevel;
    } else if (depthStencil) {
        width = depthStencil->width;
        height = depthStencil->height;
    }
}

FrameBuffer::~FrameBuffer() = default;

// Swaps only the pointer; width and height keep the values worked out by the constructor.
void FrameBuffer::setDepthStencilBuffer(DepthStencilBuffer* depthStencil)
{
    depthStencilBuffer = depthStencil;
}

const RTTIType* FrameBuffer::getType() const
{
    return typeOf<FrameBuffer>();
}

FrameBufferD3D11::~FrameBufferD3D11()
{
    // Only the drawing thread binds frame buffers, so one freed elsewhere was never bound.
    gpu::Device* device = RendererD3D11::device();
    RendererD3D11::State* state = device && device->onDeviceThread() ? RendererD3D11::state() : nullptr;
    // Clears the renderer's record of the bound frame buffer, which would otherwise point to a
    // destroyed object.
    if (state && state->currentFrameBuffer == this)
        state->currentFrameBuffer = nullptr;
}

} // namespace kj

// Sets all render target slots at once. Slots without a buffer or view are passed as null, which
// unbinds whatever an earlier frame buffer left there. kMaxColorBuffers must not exceed
// kRenderTargetSlots, or the loop would write past views.
void RendererD3D11::bindFrameBufferTargets(kj::FrameBuffer& frameBuffer)
{
    kj::gpu::Device* device = RendererD3D11::device();
    if (!device)
        return;
    kj::gpu::RenderTargetView* views[kj::gpu::kRenderTargetSlots] = {};
    for (int32_t i = 0; i < frameBuffer.colorBufferCount; ++i)
        if (auto* buffer = static_cast<kj::ColorBufferD3D11*>(frameBuffer.colorBuffers[i]))
            views[i] = buffer->targetView(frameBuffer.mipLevel);
    // The casts here are unchecked, so the frame buffer has to hold the D3D11 kinds of buffers.
    auto* depth = static_cast<kj::DepthStencilBufferD3D11*>(frameBuffer.depthStencilBuffer);
    device->immediateContext().setRenderTargets(kj::gpu::kRenderTargetSlots, views,
                                                depth ? depth->depthView() : nullptr);
}

// Bit i of mask selects color buffer i, and colors is indexed by the same i, not packed. Mask 5
// clears buffers 0 and 2 with colors[0] and colors[2], so the array must reach index 2. The depth
// buffer is not touched.
void RendererD3D11::clearColorBuffers(kj::FrameBuffer& frameBuffer, int32_t mask, const float (*colors)[4])
{
    kj::gpu::Device* device = RendererD3D11::device();
    if (!device || mask == 0)
        return;
    for (int32_t i = 0; i < frameBuffer.colorBufferCount; ++i) {
        if (!(mask & (1 << i)) || !frameBuffer.colorBuffers[i])
            continue;
        // Clears just the level the frame buffer draws into; a level without a view is skipped.
        if (kj::gpu::RenderTargetView* view =
                static_cast<kj::ColorBufferD3D11*>(frameBuffer.colorBuffers[i])->targetView(frameBuffer.mipLevel))
            device->immediateContext().clearRenderTargetView(*view, colors[i]);
    }
}

// Registers the type without fields, for FrameBuffer::getType().
KJ_REGISTER_CLASS(kj::FrameBuffer, kj::RTTINoParent);
