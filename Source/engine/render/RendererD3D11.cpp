/*
 * Owns the process-wide graphics device with its tracked state, and makes the device-backed
 * objects the engine draws with. initialize creates the state, then the device through the factory
 * set beforehand, then wraps the swap chain's back buffer in a frame buffer. resize redoes only
 * that last step, and release takes down the back buffer, the state and the device in that order.
 * Buffer binding only edits lists and raises flags, while setFrameBuffer, setViewport and
 * applyRenderStates act on the immediate context at once. initialize, resize and their helpers
 * return null on success and an error text otherwise.
 */
#include "engine/render/RendererD3D11.h"

#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"

#include <utility>

namespace {

// Outlives release, so the renderer can be initialized again without setting the factory anew.
RendererD3D11::DeviceFactory g_factory = nullptr;
// Set early in initialize and kept even when that fails; release deletes it. Code here therefore
// tests the state and the device separately, as one can exist without the other.
RendererD3D11::State* g_state = nullptr;
// Owned here: the factory's result is deleted in releaseDevice.
kj::gpu::Device* g_device = nullptr;
// Empty until createDevice has succeeded, and emptied again by release.
kj::String g_gpuDescription;

const char* featureLevelName(kj::gpu::FeatureLevel level)
{
    using L = kj::gpu::FeatureLevel;
    switch (level) {
    case L::Level9_1:
        return "9.1";
    case L::Level9_2:
        return "9.2";
    case L::Level9_3:
        return "9.3";
    case L::Level10_0:
        return "10.0";
    case L::Level10_1:
        return "10.1";
    case L::Level11_0:
        return "11.0";
    case L::Level11_1:
        return "11.1";
    }
    return "???";
}

} // namespace

// Has to be called before initialize, since createDevice fails without a factory.
void RendererD3D11::setDeviceFactory(DeviceFactory factory) noexcept
{
    g_factory = factory;
}

RendererD3D11::State* RendererD3D11::state() noexcept
{
    return g_state;
}

kj::gpu::Device* RendererD3D11::device() noexcept
{
    return g_device;
}

// The text belongs to a string that createDevice and release replace, so callers should copy it
// rather than keep the pointer.
const char* RendererD3D11::gpuDescription() noexcept
{
    return g_gpuDescription.cStr();
}

// After a failure the state, and the device if it was made, stay in place; release clears away
// whatever exists.
const char* RendererD3D11::initialize(RendererSize size, int32_t depthBits, int32_t sampleCount)
{
    g_state = nullptr;
    State* state = new State();
    state->depthBits = depthBits;
    state->sampleCount = sampleCount;
    // Published before the back buffer is made, because createBackBuffer dereferences the global
    // and setFrameBuffer returns without binding when it is null.
    g_state = state;

    if (const char* error = createDevice(size))
        return error;
    print_message("  Getting back buffer.\n");
    kj::gpu::Texture2D* buffer = g_device->swapChain().getBuffer();
    if (!buffer)
        return "D3D11: Failed to get buffer from swap chain.";
    print_message("  Initializing back buffer.\n");
    // The result is held back so that the reference from getBuffer is dropped on success and on
    // failure alike.
    const char* result = createBackBuffer(*buffer, size, depthBits, sampleCount);
    print_message("  Releasing back buffer.\n");
    buffer->release();
    return result;
}

const char* RendererD3D11::createDevice(RendererSize size)
{
    print_message("  Creating device and swap chain for backbuffer size = %dx%d.\n", size.width, size.height);
    // A missing factory is reported as an unsupported device: the code passed here is looked up as
    // DXGI_ERROR_UNSUPPORTED.
    if (!g_factory) {
        print_message("    Failed to create device: %s\n", dxgiErrorName(int32_t(0x887A0004u)));
        return "D3D11: Failed to create device.";
    }
    const char* error = nullptr;
    g_device = g_factory(size.width, size.height, &error);
    if (!g_device) {
        // The factory's own error text wins; if it gave none, the log shows E_FAIL.
        print_message("    Failed to create device: %s\n", error ? error : dxgiErrorName(int32_t(0x80004005u)));
        return "D3D11: Failed to create device.";
    }
    // One adapter: the one the context runs on. Its memory figures are not known.
    print_message("  Devices:\n");
    print_message("    [%d]: %s (", 0, g_device->adapterName());
    print_message(")\n");
    print_message("  Querying adapter information.\n");
    // Reads, for example, the adapter's name followed by "at feature level 11.0".
    g_gpuDescription =
        kj::String::format("%s at feature level %s", g_device->adapterName(), featureLevelName(g_device->featureLevel()));
    print_message("D3D11: Selected GPU is %s.\n", g_gpuDescription.cStr());
    return nullptr;
}

// Needs the state and the device to exist and the previous back buffer to be released. Each object
// goes into the state as soon as it is made, so after an early return releaseBackBuffer can still
// free the finished ones. The caller keeps its own reference to the buffer.
const char* RendererD3D11::createBackBuffer(kj::gpu::Texture2D& buffer, RendererSize size, int32_t depthBits,
                                            int32_t sampleCount)
{
    State& s = *g_state;
    s.backBufferView = g_device->createRenderTargetView(buffer);
    if (!s.backBufferView)
        return "D3D11: Failed to create render target view.";
    // depthBits only decides whether there is a depth buffer: 16, 24 and 32 all give the same
    // 24-bit depth and 8-bit stencil format, and 0 gives none.
    if (depthBits >= 1) {
        kj::gpu::Texture2DDesc desc;
        // Measured from the buffer itself rather than the requested size, because Direct3D 11
        // wants the colour and depth targets bound together to match in size.
        desc.width = buffer.desc().width;
        desc.height = buffer.desc().height;
        desc.format = kj::gpu::Format::D24UnormS8Uint;
        // 0 and negative counts become 1. With 4 the texture has four samples and the view below
        // is made multisampled; with 1 it is a plain one.
        desc.sampleCount = uint32_t(sampleCount < 1 ? 1 : sampleCount);
        desc.bindFlags = kj::gpu::BindDepthStencil;
        s.depthTexture = g_device->createTexture2D(desc);
        if (!s.depthTexture)
            return "D3D11: Failed to create depth buffer.";
        s.depthView = g_device->createDepthStencilView(*s.depthTexture, kj::gpu::Format::D24UnormS8Uint, sampleCount > 1);
        if (!s.depthView)
            return "D3D11: Failed to create depth buffer view";
    }
    // The view gets a second reference for the colour buffer, as the state keeps and later
    // releases its own. The depth view below is handled the same way.
    s.backBufferView->addRef();
    s.backBufferColor = new kj::ColorBufferD3D11(size.width, size.height, s.backBufferView);
    if (s.depthView) {
        s.depthView->addRef();
        s.backBufferDepth = new kj::DepthStencilBufferD3D11(size.width, size.height, s.depthView);
    }
    kj::ColorBuffer* colour[] = {s.backBufferColor};
    // Without a depth buffer the depth pointer is null here, since releaseBackBuffer cleared it or
    // the state is new.
    s.backBufferFrameBuffer = new kj::FrameBufferD3D11(1, colour, s.backBufferDepth, 0);
    setFrameBuffer(s.backBufferFrameBuffer);
    // The viewport covers the full requested size, so drawing can start without a call to
    // setViewport.
    kj::gpu::Viewport viewport;
    viewport.width = float(size.width);
    viewport.height = float(size.height);
    g_device->immediateContext().setViewport(viewport);
    return nullptr;
}

// The old back buffer goes first, because DXGI refuses to resize a swap chain while references to
// its buffers remain. A later failure therefore leaves no back buffer, and setFrameBuffer(nullptr)
// then binds no targets.
const char* RendererD3D11::resize(RendererSize size)
{
    releaseBackBuffer();
    print_message("  Resizing swap chain for backbuffer size = %dx%d.\n", size.width, size.height);
    if (!g_device || !g_state)
        return "D3D11: Failed to get swap chain description.";
    // Negative sizes are raised to 0 before the unsigned conversion, which would turn -1 into
    // 4294967295.
    if (!g_device->swapChain().resizeBuffers(uint32_t(size.width < 0 ? 0 : size.width),
                                             uint32_t(size.height < 0 ? 0 : size.height))) {
        // The returned pointer has to outlive this call, so the string is kept per thread; the
        // text stays valid until the next failed resize on the same thread. With the fixed code it
        // reads "D3D11: ResizeBuffers() failed (DXGI_ERROR_INVALID_CALL)!".
        thread_local kj::String failure;
        failure = kj::String::format("D3D11: ResizeBuffers() failed (%s)!", dxgiErrorName(int32_t(0x887A0001u)));
        print_message("%s", failure.cStr());
        return failure.cStr();
    }
    kj::gpu::Texture2D* buffer = g_device->swapChain().getBuffer();
    if (!buffer)
        return "D3D11: Failed to get buffer from swap chain.";
    // Depth bits and sample count are the ones given to initialize; only the size changes.
    const char* result = createBackBuffer(*buffer, size, g_state->depthBits, g_state->sampleCount);
    buffer->release();
    return result;
}

// Can be called again or after a partial createBackBuffer: deleting null does nothing, the
// references are tested first, and every pointer is null at the end.
void RendererD3D11::releaseBackBuffer()
{
    State* s = g_state;
    if (!s)
        return;
    // Targets are unbound only if the back buffer is the current frame buffer; another one stays
    // bound.
    if (s->backBufferFrameBuffer && s->currentFrameBuffer == s->backBufferFrameBuffer) {
        if (g_device)
            g_device->immediateContext().setRenderTargets(nullptr, nullptr);
        // Without this, a new frame buffer allocated at the same address would look already bound,
        // and setFrameBuffer would skip it.
        s->currentFrameBuffer = nullptr;
    }
    // The frame buffer goes before the colour and depth buffers it was built from.
    delete s->backBufferFrameBuffer;
    delete s->backBufferDepth;
    delete s->backBufferColor;
    s->backBufferFrameBuffer = nullptr;
    s->backBufferDepth = nullptr;
    s->backBufferColor = nullptr;
    // These are the state's own references, separate from the ones added for the buffer objects
    // deleted above.
    if (s->depthView)
        s->depthView->release();
    if (s->backBufferView)
        s->backBufferView->release();
    if (s->depthTexture)
        s->depthTexture->release();
    s->depthView = nullptr;
    s->backBufferView = nullptr;
    s->depthTexture = nullptr;
}

// Direct3D 11 puts off destroying objects that are still bound or in queued work, so the context
// is cleared and then flushed before the device is deleted. A second call finds no device and
// returns.
void RendererD3D11::releaseDevice()
{
    if (!g_device)
        return;
    g_device->immediateContext().clearState();
    g_device->immediateContext().flush();
    g_device->realizePending();
    delete g_device;
    g_device = nullptr;
}

// The state is deleted while the device still exists, so what its binding lists hold is let go
// before the device is.
void RendererD3D11::release()
{
    if (g_device && g_state)
        releaseBackBuffer();
    delete g_state;
    g_state = nullptr;
    releaseDevice();
    g_gpuDescription = kj::String();
}

void RendererD3D11::resetPipelineState()
{
    // Unbinds the program, its layout and the fixed-function states; geometry, topology and
    // buffers stay bound.
    if (g_state) {
        // The remembered program and layout are cleared together with the real bindings, so the
        // record never names something that is no longer bound. This also happens when there is no
        // device.
        g_state->currentProgram = nullptr;
        g_state->currentInputLayout = nullptr;
    }
    if (!g_device)
        return;
    kj::gpu::DeviceContext& context = g_device->immediateContext();
    context.setInputLayout(nullptr);
    context.setRasterizerState(nullptr);
    context.setDepthStencilState(nullptr, 0);
    // Null states select Direct3D's defaults, and the mask of all ones keeps every sample enabled.
    context.setBlendState(nullptr, nullptr, 0xffffffffu);
    context.setShader(kj::gpu::ShaderStage::Vertex, nullptr);
    context.setShader(kj::gpu::ShaderStage::Pixel, nullptr);
}

const char* RendererD3D11::dxgiErrorName(int32_t result) noexcept
{
    struct Name {
        uint32_t code;
        const char* name;
    };
    static const Name names[] = {
        {0x00000000u, "S_OK"},
        {0x00000001u, "S_FALSE"},
        {0x80004001u, "E_NOTIMPL"},
        {0x80004005u, "E_FAIL"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x887A0001u, "DXGI_ERROR_INVALID_CALL"},
        {0x887A0002u, "DXGI_ERROR_NOT_FOUND"},
        {0x887A0003u, "DXGI_ERROR_MORE_DATA"},
        {0x887A0004u, "DXGI_ERROR_UNSUPPORTED"},
        {0x887A0005u, "DXGI_ERROR_DEVICE_REMOVED"},
        {0x887A0006u, "DXGI_ERROR_DEVICE_HUNG"},
        {0x887A0007u, "DXGI_ERROR_DEVICE_RESET"},
        {0x887A000Au, "DXGI_ERROR_WAS_STILL_DRAWING"},
        {0x887A000Bu, "DXGI_ERROR_FRAME_STATISTICS_DISJOINT"},
        {0x887A000Cu, "DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE"},
        {0x887A0020u, "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
        {0x887A0021u, "DXGI_ERROR_NONEXCLUSIVE"},
        {0x887A0022u, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
        {0x887A0023u, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED"},
        {0x887A0024u, "DXGI_ERROR_REMOTE_OUTOFMEMORY"},
        {0x887A0026u, "DXGI_ERROR_ACCESS_LOST"},
        {0x887A0027u, "DXGI_ERROR_WAIT_TIMEOUT"},
        {0x887A0028u, "DXGI_ERROR_SESSION_DISCONNECTED"},
        {0x887A0029u, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE"},
        {0x887A002Au, "DXGI_ERROR_CANNOT_PROTECT_CONTENT"},
        {0x887A002Bu, "DXGI_ERROR_ACCESS_DENIED"},
        {0x887A002Cu, "DXGI_ERROR_NAME_ALREADY_EXISTS"},
        {0x887A002Du, "DXGI_ERROR_SDK_COMPONENT_MISSING"},
        {0x887C0001u, "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS"},
        {0x887C0002u, "D3D11_ERROR_FILE_NOT_FOUND"},
        {0x887C0003u, "D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS"},
        {0x887C0004u, "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
    };
    // Compared as unsigned because failure codes are negative as int32_t: 0x887A0004 arrives as
    // -2005270524 and matches again after the cast.
    for (const Name& name : names)
        if (name.code == uint32_t(result))
            return name.name;
    return "???";
}

const char* RendererD3D11::dxgiFormatName(int32_t format) noexcept
{
    static const char* const names[] = {
        "UNKNOWN", "R32G32B32A32_TYPELESS", "R32G32B32A32_FLOAT", "R32G32B32A32_UINT", "R32G32B32A32_SINT",
        "R32G32B32_TYPELESS", "R32G32B32_FLOAT", "R32G32B32_UINT", "R32G32B32_SINT", "R16G16B16A16_TYPELESS",
        "R16G16B16A16_FLOAT", "R16G16B16A16_UNORM", "R16G16B16A16_UINT", "R16G16B16A16_SNORM", "R16G16B16A16_SINT",
        "R32G32_TYPELESS", "R32G32_FLOAT", "R32G32_UINT", "R32G32_SINT", "R32G8X24_TYPELESS", "D32_FLOAT_S8X24_UINT",
        "R32_FLOAT_X8X24_TYPELESS", "X32_TYPELESS_G8X24_UINT", "R10G10B10A2_TYPELESS", "R10G10B10A2_UNORM",
        "R10G10B10A2_UINT", "R11G11B10_FLOAT", "R8G8B8A8_TYPELESS", "R8G8B8A8_UNORM", "R8G8B8A8_UNORM_SRGB",
        "R8G8B8A8_UINT", "R8G8B8A8_SNORM", "R8G8B8A8_SINT", "R16G16_TYPELESS", "R16G16_FLOAT", "R16G16_UNORM",
        "R16G16_UINT", "R16G16_SNORM", "R16G16_SINT", "R32_TYPELESS", "D32_FLOAT", "R32_FLOAT", "R32_UINT",
        "R32_SINT", "R24G8_TYPELESS", "D24_UNORM_S8_UINT", "R24_UNORM_X8_TYPELESS", "X24_TYPELESS_G8_UINT",
        "R8G8_TYPELESS", "R8G8_UNORM", "R8G8_UINT", "R8G8_SNORM", "R8G8_SINT", "R16_TYPELESS", "R16_FLOAT",
        "D16_UNORM", "R16_UNORM", "R16_UINT", "R16_SNORM", "R16_SINT", "R8_TYPELESS", "R8_UNORM", "R8_UINT",
        "R8_SNORM", "R8_SINT", "A8_UNORM", "R1_UNORM", "R9G9B9E5_SHAREDEXP", "R8G8_B8G8_UNORM", "G8R8_G8B8_UNORM",
        "BC1_TYPELESS", "BC1_UNORM", "BC1_UNORM_SRGB", "BC2_TYPELESS", "BC2_UNORM", "BC2_UNORM_SRGB", "BC3_TYPELESS",
        "BC3_UNORM", "BC3_UNORM_SRGB", "BC4_TYPELESS", "BC4_UNORM", "BC4_SNORM", "BC5_TYPELESS", "BC5_UNORM",
        "BC5_SNORM", "B5G6R5_UNORM", "B5G5R5A1_UNORM", "B8G8R8A8_UNORM", "B8G8R8X8_UNORM",
        "R10G10B10_XR_BIAS_A2_UNORM", "B8G8R8A8_TYPELESS", "B8G8R8A8_UNORM_SRGB", "B8G8R8X8_TYPELESS",
        "B8G8R8X8_UNORM_SRGB", "BC6H_TYPELESS", "BC6H_UF16", "BC6H_SF16", "BC7_TYPELESS", "BC7_UNORM",
        "BC7_UNORM_SRGB", "AYUV", "Y410", "Y416", "NV12", "P010", "P016", "420_OPAQUE", "YUY2", "Y210", "Y216",
        "NV11", "AI44", "IA44", "P8", "A8P8", "B4G4R4A4_UNORM",
        // 116 onwards: ASTC.
        "ASTC_4X4_UNORM", "ASTC_4X4_UNORM_SRGB", "ASTC_5X4_TYPELESS", "ASTC_5X4_UNORM", "ASTC_5X4_UNORM_SRGB",
        "ASTC_5X5_TYPELESS", "ASTC_5X5_UNORM", "ASTC_5X5_UNORM_SRGB", "ASTC_6X5_TYPELESS", "ASTC_6X5_UNORM",
        "ASTC_6X5_UNORM_SRGB", "ASTC_6X6_TYPELESS", "ASTC_6X6_UNORM", "ASTC_6X6_UNORM_SRGB", "ASTC_8X5_TYPELESS",
        "ASTC_8X5_UNORM", "ASTC_8X5_UNORM_SRGB", "ASTC_8X6_TYPELESS", "ASTC_8X6_UNORM", "ASTC_8X6_UNORM_SRGB",
        "ASTC_8X8_TYPELESS", "ASTC_8X8_UNORM", "ASTC_8X8_UNORM_SRGB", "ASTC_10X5_TYPELESS", "ASTC_10X5_UNORM",
        "ASTC_10X5_UNORM_SRGB", "ASTC_10X6_TYPELESS", "ASTC_10X6_UNORM", "ASTC_10X6_UNORM_SRGB",
        "ASTC_10X8_TYPELESS", "ASTC_10X8_UNORM", "ASTC_10X8_UNORM_SRGB", "ASTC_10X10_TYPELESS", "ASTC_10X10_UNORM",
        "ASTC_10X10_UNORM_SRGB", "ASTC_12X10_TYPELESS", "ASTC_12X10_UNORM", "ASTC_12X10_UNORM_SRGB",
        "ASTC_12X12_TYPELESS", "ASTC_12X12_UNORM", "ASTC_12X12_UNORM_SRGB",
    };
    // Catches a dropped or doubled entry, and also a missing comma, which would join two names
    // into one. It does not notice two entries that were swapped.
    static_assert(sizeof(names) / sizeof(names[0]) == 157, "116 DXGI formats and 41 ASTC formats");
    // Values outside the table are no format.
    if (format < 0 || format >= int32_t(sizeof(names) / sizeof(names[0])))
        return "???";
    return names[format];
}

kj::SharedPtr<kj::UniformBufferBase> RendererD3D11::createUniformBuffer(int32_t size)
{
    return kj::SharedPtr<kj::UniformBufferBase>(kj::makeShared<kj::UniformBufferD3D11>(size, 3));
}

// Handed out under the uniform buffer type; bindUniformBuffer looks at the buffer's kind to send
// texture buffers to the resource lists.
kj::SharedPtr<kj::UniformBufferBase> RendererD3D11::createTextureBuffer(int32_t size)
{
    return kj::SharedPtr<kj::UniformBufferBase>(kj::makeShared<kj::TextureBufferD3D11>(size, 3));
}

kj::SharedPtr<kj::ResourceBufferBase> RendererD3D11::createResourceBuffer(const kj::RTTIType& type)
{
    return kj::SharedPtr<kj::ResourceBufferBase>(kj::makeShared<kj::ResourceBufferD3D11>(type));
}

kj::SharedPtr<kj::VertexBufferBase> RendererD3D11::createVertexBuffer(int32_t size, int32_t flags, const void* data)
{
    return kj::SharedPtr<kj::VertexBufferBase>(kj::makeShared<kj::VertexBufferD3D11>(size, flags, data));
}

kj::SharedPtr<kj::IndexBufferBase> RendererD3D11::createIndexBuffer(int32_t size, int32_t flags, const void* data)
{
    return kj::SharedPtr<kj::IndexBufferBase>(kj::makeShared<kj::IndexBufferD3D11>(size, flags, data));
}

kj::SharedPtr<kj::GeometryBase> RendererD3D11::createGeometry(const kj::SharedPtr<kj::IndexLayout>& indexLayout,
                                                              const kj::SharedPtr<kj::IndexBufferBase>& indexBuffer,
                                                              const kj::SharedPtr<kj::VertexLayout>& vertexLayout,
                                                              const kj::SharedPtr<kj::VertexBufferBase>& vertexBuffer)
{
    return kj::SharedPtr<kj::GeometryBase>(
        kj::makeShared<kj::GeometryD3D11>(indexLayout, indexBuffer, vertexLayout, vertexBuffer));
}

kj::SharedPtr<kj::BatchBase> RendererD3D11::createBatch(const kj::Array<kj::SharedPtr<kj::VertexLayout>>& layouts,
                                                        const kj::Array<kj::SharedPtr<kj::VertexBufferBase>>& buffers,
                                                        const kj::Array<int32_t>& stepRates)
{
    return kj::SharedPtr<kj::BatchBase>(kj::makeShared<kj::BatchD3D11>(layouts, buffers, stepRates, 1));
}

kj::SharedPtr<kj::RasterizerState> RendererD3D11::createRasterizerState(const kj::RasterizerStateDesc& desc)
{
    return kj::SharedPtr<kj::RasterizerState>(kj::makeShared<kj::RasterizerStateD3D11>(desc));
}

kj::SharedPtr<kj::DepthStencilState> RendererD3D11::createDepthStencilState(const kj::DepthStencilStateDesc& desc)
{
    return kj::SharedPtr<kj::DepthStencilState>(kj::makeShared<kj::DepthStencilStateD3D11>(desc));
}

kj::SharedPtr<kj::BlendState> RendererD3D11::createBlendState(const kj::BlendStateDesc& desc)
{
    return kj::SharedPtr<kj::BlendState>(kj::makeShared<kj::BlendStateD3D11>(desc));
}

// A state the effect lacks leaves the one already bound in force, so it carries over from earlier
// draws. A state that is present but was refused by the device holds a null pointer, which binds
// Direct3D's default instead.
void RendererD3D11::applyRenderStates(const kj::RenderEffect& effect)
{
    if (!g_device)
        return;
    kj::gpu::DeviceContext& context = g_device->immediateContext();
    // The factories make every state, so the downcasts hold.
    if (effect.rasterizerState)
        context.setRasterizerState(static_cast<const kj::RasterizerStateD3D11&>(*effect.rasterizerState).state);
    if (effect.depthStencilState)
        context.setDepthStencilState(static_cast<const kj::DepthStencilStateD3D11&>(*effect.depthStencilState).state,
                                     0);
    if (effect.blendState)
        context.setBlendState(static_cast<const kj::BlendStateD3D11&>(*effect.blendState).state, nullptr, 0xffffffffu);
}

// This and the factories below return plain pointers from new, so the caller owns the result,
// unlike the shared pointers returned above.
kj::ColorBufferD3D11* RendererD3D11::createColorBuffer(int32_t width, int32_t height, int32_t mipCount, int32_t format,
                                                       int32_t viewFormat, int32_t targetFormat)
{
    return new kj::ColorBufferD3D11(width, height, mipCount, format, viewFormat, targetFormat);
}

kj::DepthStencilBufferD3D11* RendererD3D11::createDepthStencilBuffer(int32_t width, int32_t height,
                                                                     kj::DepthFormat format)
{
    return new kj::DepthStencilBufferD3D11(width, height, format);
}

kj::FrameBufferD3D11* RendererD3D11::createFrameBuffer(int32_t count, kj::ColorBuffer* const* colorBuffers,
                                                       kj::DepthStencilBuffer* depthStencil, int32_t mipLevel)
{
    return new kj::FrameBufferD3D11(count, colorBuffers, depthStencil, mipLevel);
}

kj::Texture2D_D3D11* RendererD3D11::createTexture2D(const kj::String& name, int32_t filterMode,
                                                    const kj::TextureData& data, bool generateMips)
{
    // The texture only reads its slices.
    kj::Array<kj::TextureData*> slices;
    // A single texture is passed as an array of one slice. The cast is needed only because the
    // array holds non-const pointers.
    slices.append(const_cast<kj::TextureData*>(&data));
    return new kj::Texture2D_D3D11(name, filterMode, std::move(slices), generateMips);
}

kj::Texture2D_D3D11* RendererD3D11::createTexture2DArray(const kj::String& name,
                                                         const kj::Array<kj::TextureData*>& slices)
{
    // The constructor takes its array by move, so the caller's const one is copied first. Only the
    // pointers are copied, not the texture data behind them.
    kj::Array<kj::TextureData*> copy;
    for (kj::TextureData* slice : slices)
        copy.append(slice);
    return new kj::Texture2D_D3D11(name, 4, std::move(copy), false, true);
}

// Null selects the back buffer. The viewport is not set here, so a target of another size needs
// its own setViewport call.
void RendererD3D11::setFrameBuffer(kj::FrameBufferD3D11* frameBuffer)
{
    State* s = g_state;
    if (!s || !g_device)
        return;
    if (!frameBuffer)
        frameBuffer = s->backBufferFrameBuffer;
    // Binding the current frame buffer again costs nothing unless frameBufferDirty asks for its
    // targets to be set anew.
    if (frameBuffer == s->currentFrameBuffer && !s->frameBufferDirty)
        return;
    // Views that a draw may have left in the slots, unbound before their texture can become a
    // target.
    static kj::gpu::View* const nullViews[kj::gpu::kShaderResourceSlots] = {};
    kj::gpu::DeviceContext& context = g_device->immediateContext();
    // Clears slots 0 up to the recorded count for one stage, then resets the count so that the
    // next switch has nothing to clear until views are bound again.
    const auto emptySlots = [&](kj::gpu::ShaderStage stage, uint32_t& slots) {
        if (slots == 0)
            return;
        // The null array has exactly kShaderResourceSlots entries, so a larger count is cut to
        // that to keep the read inside it.
        const uint32_t count = slots < kj::gpu::kShaderResourceSlots ? slots : kj::gpu::kShaderResourceSlots;
        context.setShaderResources(stage, 0, count, nullViews);
        slots = 0;
    };
    emptySlots(kj::gpu::ShaderStage::Vertex, s->vertexResourceSlots);
    emptySlots(kj::gpu::ShaderStage::Pixel, s->pixelResourceSlots);
    // Without a back buffer (a failed resize) nothing stays bound.
    if (frameBuffer)
        bindFrameBufferTargets(*frameBuffer);
    else
        context.setRenderTargets(nullptr, nullptr);
    // Stored after the null case is resolved, so it holds the back buffer's frame buffer rather
    // than null whenever there is one.
    s->currentFrameBuffer = frameBuffer;
    // The slots were just emptied, so views bound for earlier draws have to be set again before
    // the next one.
    s->resourcesNeedRebinding = true;
    s->frameBufferDirty = false;
}

// Adds a binding without replacing earlier ones of the same type, and binding a buffer twice makes
// two entries. The type is recorded by address, so unbinding must pass the same type object.
void RendererD3D11::bindUniformBuffer(const kj::RTTIType& type, const kj::SharedPtr<kj::UniformBufferBase>& buffer)
{
    if (!g_state || !buffer)
        return;
    // Texture buffers are kept with the resource buffers, and unbindUniformBuffer makes the same
    // split, so both calls work on the same list.
    if (buffer->kind == kj::UniformBufferBase::kTextureBuffer) {
        bindResourceBuffer(type, buffer.get());
        return;
    }
    g_state->boundUniformBuffers.append(State::UniformBinding{&type, buffer});
    g_state->uniformBindingsChanged = true;
}

// Removes one entry per call, the first that matches, so a buffer bound twice is still bound once
// afterwards.
void RendererD3D11::unbindUniformBuffer(const kj::RTTIType& type, const kj::SharedPtr<kj::UniformBufferBase>& buffer)
{
    if (!g_state || !buffer)
        return;
    State& s = *g_state;
    if (buffer->kind == kj::UniformBufferBase::kTextureBuffer) {
        // Lists are made on the first binding of a type and stay when they become empty, so null
        // here means that nothing was ever bound under this type.
        kj::Array<kj::MemoryMappable*>* list = s.boundResourceBuffers.find(&type);
        if (!list) {
            print_message("Matching uniform buffer not bound!");
        } else {
            for (int32_t i = 0; i < list->size(); ++i)
                if ((*list)[i] == buffer.get()) {
                    list->removeAt(i);
                    // Stops at once, since removal shifts the later entries and only one binding
                    // is to go.
                    break;
                }
        }
        s.resourceBindingsChanged = true;
        return;
    }
    // Type and buffer must both match, as one buffer may be bound under several types.
    for (int32_t i = 0; i < s.boundUniformBuffers.size(); ++i)
        if (s.boundUniformBuffers[i].type == &type && s.boundUniformBuffers[i].buffer.get() == buffer.get()) {
            s.boundUniformBuffers.removeAt(i);
            break;
        }
    s.uniformBindingsChanged = true;
}

// The list keeps a plain pointer and no ownership, so the caller must keep the buffer alive until
// it is unbound.
void RendererD3D11::bindResourceBuffer(const kj::RTTIType& type, kj::MemoryMappable* buffer)
{
    if (!g_state || !buffer)
        return;
    kj::Array<kj::MemoryMappable*>* list = g_state->boundResourceBuffers.find(&type);
    if (!list)
        list = g_state->boundResourceBuffers.insert(&type);
    list->append(buffer);
    g_state->resourceBindingsChanged = true;
}

// A null buffer needs no test of its own: bindResourceBuffer never adds one, so the search finds
// nothing.
void RendererD3D11::unbindResourceBuffer(const kj::RTTIType& type, kj::MemoryMappable* buffer)
{
    if (!g_state)
        return;
    kj::Array<kj::MemoryMappable*>* list = g_state->boundResourceBuffers.find(&type);
    if (!list) {
        print_message("Matching resource buffer not bound!");
    } else {
        for (int32_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == buffer) {
                list->removeAt(i);
                break;
            }
    }
    // Raised whether or not an entry was found; at worst the bindings are gone through once more.
    g_state->resourceBindingsChanged = true;
}

// Takes effect on the context at once and is not recorded in the state. Without a device the call
// is ignored and not remembered for later.
void RendererD3D11::setViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!g_device)
        return;
    kj::gpu::Viewport viewport;
    viewport.x = float(x);
    viewport.y = float(y);
    viewport.width = float(width);
    viewport.height = float(height);
    g_device->immediateContext().setViewport(viewport);
}

namespace kj {

// These free functions forward to the factories above, so code that creates buffers needs only
// their declarations and not the renderer class.
SharedPtr<UniformBufferBase> makeUniformBuffer(int32_t size)
{
    return RendererD3D11::createUniformBuffer(size);
}

SharedPtr<UniformBufferBase> makeTextureBuffer(int32_t size)
{
    return RendererD3D11::createTextureBuffer(size);
}

SharedPtr<ResourceBufferBase> makeResourceBuffer(const RTTIType& type)
{
    return RendererD3D11::createResourceBuffer(type);
}

} // namespace kj
