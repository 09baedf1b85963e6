#pragma once
// The GPU device face: a Direct3D-11-shaped subset over which the renderer is written. A device
// creates buffers, textures, views, samplers, fixed-function states, shaders and input layouts;
// its immediate context binds them, draws, maps, clears and reads back; the swap chain's back
// buffer is a texture that present shows in the window. Format numbers are the DXGI numbers;
// flags, usages and the other enums keep the Direct3D 11 values.
//
//   gpu::BufferDesc desc{64, gpu::Usage::Dynamic, gpu::BindVertexBuffer, gpu::CpuAccessWrite};
//   gpu::Buffer* buffer = device.createBuffer(desc, nullptr);   // any thread
//   void* bytes = device.immediateContext().map(buffer, gpu::MapType::WriteDiscard);  // main thread
//   ...
//   device.immediateContext().unmap(buffer);
//   buffer->release();
//
// Threads: the create operations may be called from any thread. Everything else (the context,
// the swap chain, realizePending) belongs to the thread that made the device. A backend whose
// objects can only be made on that thread records what a create asks for and makes the object
// at its first use there, or in realizePending, which the frame loop calls once per iteration.
//
// Objects are counted like COM objects: a create returns one reference; release() drops it. The
// last release on another thread hands the object to the device's thread, which frees it in the
// next realizePending.
#include <atomic>
#include <cstdint>
#include <thread>

namespace kj::gpu {

// DXGI format numbers (the few the device makes; the table of names covers them all).
// Other DXGI numbers (the vertex formats of an input layout) are valid values of Format too.
enum class Format : int32_t {
    Unknown = 0,
    R32G32B32A32Float = 2,
    R32G32B32A32Uint = 3,
    R32G32B32A32Sint = 4,
    R32G32B32Float = 6,
    R32G32B32Uint = 7,
    R32G32B32Sint = 8,
    R16G16B16A16Unorm = 11,
    R16G16B16A16Uint = 12,
    R16G16B16A16Snorm = 13,
    R16G16B16A16Sint = 14,
    R32G32Float = 16,
    R32G32Uint = 17,
    R32G32Sint = 18,
    R8G8B8A8Unorm = 28,
    R8G8B8A8Uint = 30,
    R8G8B8A8Snorm = 31,
    R8G8B8A8Sint = 32,
    R16G16Unorm = 35,
    R16G16Uint = 36,
    R16G16Snorm = 37,
    R16G16Sint = 38,
    D32Float = 40,
    R32Float = 41,
    R32Uint = 42,
    R32Sint = 43,
    D24UnormS8Uint = 45,
    R8G8Unorm = 49,
    R8G8Uint = 50,
    R8G8Snorm = 51,
    R8G8Sint = 52,
    R16Unorm = 56,
    R16Uint = 57,
    R16Snorm = 58,
    R16Sint = 59,
    R8Unorm = 61,
    R8Uint = 62,
    R8Snorm = 63,
    R8Sint = 64,
    // Render targets, depth/stencil storage and texture formats.
    R32G8X24Typeless = 19,
    D32FloatS8X24Uint = 20,
    R32FloatX8X24Typeless = 21,
    R16G16B16A16Float = 10,
    R10G10B10A2Unorm = 24,
    R11G11B10Float = 26,
    R8G8B8A8Typeless = 27,
    R8G8B8A8UnormSrgb = 29,
    R32Typeless = 39,
    R24G8Typeless = 44,
    R24UnormX8Typeless = 46,
    R16Typeless = 53,
    R16Float = 54,
    D16Unorm = 55,
    A8Unorm = 65,
    Bc2Unorm = 74,
    Bc2UnormSrgb = 75,
    Bc3Unorm = 77,
    Bc3UnormSrgb = 78,
    Bc4Typeless = 79,
    Bc4Unorm = 80,
    Bc4Snorm = 81,
    Bc5Typeless = 82,
    Bc5Unorm = 83,
    Bc5Snorm = 84,
    B5G6R5Unorm = 85,
    B5G5R5A1Unorm = 86,
    B8G8R8A8Unorm = 87,
    B8G8R8X8Unorm = 88,
};

enum class Usage : int32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

enum BindFlag : uint32_t {
    BindVertexBuffer = 0x1,
    BindIndexBuffer = 0x2,
    BindConstantBuffer = 0x4,
    BindShaderResource = 0x8,
    BindRenderTarget = 0x20,
    BindDepthStencil = 0x40,
};

enum CpuAccessFlag : uint32_t { CpuAccessWrite = 0x10000, CpuAccessRead = 0x20000 };

enum ResourceMiscFlag : uint32_t { ResourceMiscGenerateMips = 0x1, ResourceMiscTextureCube = 0x4 };

enum class MapType : int32_t { WriteDiscard = 4, WriteNoOverwrite = 5 };

// The two programmable stages the renderer uses.
enum class ShaderStage : int32_t { Vertex = 0, Pixel = 1 };
constexpr int32_t kShaderStageCount = 2;

// Direct3D 11 primitive topologies (patch lists are 32 + control points; only the first three
// draw on this device).
enum class PrimitiveTopology : int32_t { Undefined = 0, PointList = 1, LineList = 2, TriangleList = 4 };

enum class InputClassification : int32_t { PerVertex = 0, PerInstance = 1 };

// One element of an input layout. semanticName points at storage that outlives the create call.
struct InputElementDesc {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    Format format = Format::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    InputClassification inputSlotClass = InputClassification::PerVertex;
    uint32_t instanceDataStepRate = 0;
};

// Slots per stage, as on Direct3D 11.
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kShaderResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kVertexBufferSlots = 16;

// Where a stage's registers land among the OpenGL bindings: uniform block binding =
// uniformBlockBase + b register (b0 to b13), storage block binding = storageBlockBase + t register
// (t0 to t15 for a tbuffer), texture units from textureUnitBase. Each stage has its own range of
// each, so the two stages never collide; a register beyond its stage's range is refused.
struct StageBindings {
    uint32_t uniformBlockBase;
    uint32_t storageBlockBase;
    uint32_t textureUnitBase;
    uint32_t textureUnitCount;
};
constexpr uint32_t kStorageBlockSlots = 16;
constexpr StageBindings kStageBindings[kShaderStageCount] = {
    {0, 0, 0, 16},                                      // vertex
    {kConstantBufferSlots, kStorageBlockSlots, 16, 16}, // pixel
};

// What a shader reads from a t register.
enum class ResourceKind : int32_t {
    Texture = 0,       // a texture sampled through a combined sampler (the pair's sampler slot)
    BufferTexture = 1, // Buffer<T>: a buffer view read as a buffer texture
    StorageBuffer = 2, // tbuffer: a buffer view read as a read-only storage block
};

// One use of a t register by a shader, with the OpenGL binding (texture unit or storage block
// binding) it is read through. A texture sampled with two samplers has two uses.
struct ShaderResourceUse {
    ResourceKind kind = ResourceKind::Texture;
    uint32_t textureSlot = 0; // the t register
    uint32_t samplerSlot = 0; // the s register (Texture only)
    uint32_t binding = 0;     // texture unit or storage block binding
};

// A constant buffer a shader reads: b register and uniform block binding.
struct ShaderConstantBufferUse {
    uint32_t slot = 0;
    uint32_t binding = 0;
};

// A vertex shader input: semantic and the attribute location it is read from.
struct ShaderInput {
    const char* semanticName = nullptr; // upper case, outlives the create call
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
};

// What the device makes a shader from: GLSL 4.50 for a separable program, and the bindings the
// context needs to feed it. Every pointer is read during the create call only.
struct ShaderCode {
    ShaderStage stage = ShaderStage::Vertex;
    const char* glsl = nullptr;
    uint32_t glslLength = 0;
    const ShaderConstantBufferUse* constantBuffers = nullptr;
    uint32_t constantBufferCount = 0;
    const ShaderResourceUse* resources = nullptr;
    uint32_t resourceCount = 0;
    const ShaderInput* inputs = nullptr; // vertex shaders
    uint32_t inputCount = 0;
};

// Direct3D 11 sampler description values.
enum class Filter : int32_t {
    MinMagMipPoint = 0x0,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
    Anisotropic = 0x55,
    ComparisonMinMagMipPoint = 0x80,
    ComparisonMinMagLinearMipPoint = 0x94,
    ComparisonMinMagMipLinear = 0x95,
    ComparisonAnisotropic = 0xd5,
};
enum class TextureAddressMode : int32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class ComparisonFunc : int32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

struct SamplerDesc {
    Filter filter = Filter::MinMagMipLinear;
    TextureAddressMode addressU = TextureAddressMode::Clamp;
    TextureAddressMode addressV = TextureAddressMode::Clamp;
    TextureAddressMode addressW = TextureAddressMode::Clamp;
    float mipLodBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    ComparisonFunc comparisonFunc = ComparisonFunc::Never;
    float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float minLod = -3.402823466e+38f;
    float maxLod = 3.402823466e+38f;
};

// Direct3D 11 rasterizer, depth/stencil and blend descriptions; the member initialisers are
// Direct3D 11's defaults, which a null state stands for. What the device does not do:
// multisampleEnable is kept but ignored (Direct3D 11 rasterizes triangles multisampled either
// way; it only picks the line anti-aliasing, which this device does not draw), and depth bias
// offsets triangles (filled or wireframe), not line and point lists. The stencil test stays off,
// so DepthStencilDesc has no stencil members and the stencil reference a context is given has no
// effect. Depth bias clamps, alpha to coverage and logic operations are left out.
enum class FillMode : int32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : int32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;             // in steps of the depth buffer (2^-24 for D24)
    float slopeScaledDepthBias = 0.0f; // times the triangle's largest depth slope
    bool depthClipEnable = true;       // false clamps depth to the viewport's range
    bool scissorEnable = false;
    bool multisampleEnable = false;    // ignored
};

enum class DepthWriteMask : int32_t { Zero = 0, All = 1 };

struct DepthStencilDesc {
    bool depthEnable = true; // false: neither tested nor written
    DepthWriteMask depthWriteMask = DepthWriteMask::All;
    ComparisonFunc depthFunc = ComparisonFunc::Less;
};

enum class Blend : int32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14, // the context's blend factor
    InvBlendFactor = 15,
    Src1Color = 16,
    InvSrc1Color = 17,
    Src1Alpha = 18,
    InvSrc1Alpha = 19,
};
enum class BlendOp : int32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

enum ColorWriteFlag : uint8_t {
    ColorWriteRed = 0x1,
    ColorWriteGreen = 0x2,
    ColorWriteBlue = 0x4,
    ColorWriteAlpha = 0x8,
    ColorWriteAll = 0xf,
};

constexpr uint32_t kRenderTargetSlots = 8;

struct RenderTargetBlendDesc {
    bool blendEnable = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlendAlpha = Blend::One;
    Blend destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    uint8_t renderTargetWriteMask = ColorWriteAll;
};

struct BlendDesc {
    // False: renderTarget[0] stands for every target and the others are not read.
    bool independentBlendEnable = false;
    RenderTargetBlendDesc renderTarget[kRenderTargetSlots];
};

// A rectangle in pixels from the top left, right and bottom exclusive (a Windows RECT).
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Whether a device takes the description, as Direct3D 11 checks it: every enum a value of its
// type, write masks of four bits, and no colour factor among the alpha factors of an entry that
// blends. A device's create returns null for a description refused here.
bool isValidDesc(const RasterizerDesc& desc) noexcept;
bool isValidDesc(const DepthStencilDesc& desc) noexcept;
bool isValidDesc(const BlendDesc& desc) noexcept;

// True for the comparison filters (shadow lookups).
constexpr bool isComparisonFilter(Filter filter) noexcept
{
    return (int32_t(filter) & 0x80) != 0;
}

// Semantic names compare without case, as on Direct3D.
bool sameSemantic(const char* a, const char* b) noexcept;

// Initial data of one subresource (mip level of one slice).
struct SubresourceData {
    const void* bytes = nullptr;
    uint32_t rowPitch = 0;
};

struct BufferDesc {
    uint32_t byteWidth = 0;
    Usage usage = Usage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
};

struct Texture2DDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    Format format = Format::Unknown;
    uint32_t sampleCount = 1;
    Usage usage = Usage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0; // ResourceMiscFlag
};

// A render-target view: one mip level of one slice, in a format of the texture's family
// (Unknown: the texture's own).
struct RenderTargetViewDesc {
    Format format = Format::Unknown;
    uint32_t mipSlice = 0;
    uint32_t arraySlice = 0;
};

enum class TextureViewDimension : int32_t { Texture2D = 4, Texture2DArray = 5, TextureCube = 9 };

// A shader view of a range of levels and slices, in a format of the texture's family (Unknown:
// the texture's own). mipLevels ~0u: to the last level; arraySize 0: every slice from the first.
struct TextureViewDesc {
    Format format = Format::Unknown;
    TextureViewDimension dimension = TextureViewDimension::Texture2D;
    uint32_t mostDetailedMip = 0;
    uint32_t mipLevels = ~0u;
    uint32_t firstArraySlice = 0;
    uint32_t arraySize = 0;
};

struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// Direct3D 11 feature levels (0x9100 is 9.1, 0xb000 is 11.0).
enum class FeatureLevel : int32_t {
    Level9_1 = 0x9100,
    Level9_2 = 0x9200,
    Level9_3 = 0x9300,
    Level10_0 = 0xa000,
    Level10_1 = 0xa100,
    Level11_0 = 0xb000,
    Level11_1 = 0xb100,
};

class Device;

// A counted device object.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void addRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the object (see the file comment for threads).
    void release() noexcept;

protected:
    explicit Object(Device& device) noexcept;
    virtual ~Object();

private:
    friend class Device;
    std::atomic<int32_t> m_refs{1};
    Device& m_device;
    // The device's hand-over lists; touched only through them.
    Object* m_pendingNext = nullptr;
    Object* m_deadNext = nullptr;
};

class Buffer : public Object {
public:
    const BufferDesc& desc() const noexcept { return m_desc; }

protected:
    Buffer(Device& device, const BufferDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~Buffer() override;

private:
    BufferDesc m_desc;
};

class Texture2D : public Object {
public:
    const Texture2DDesc& desc() const noexcept { return m_desc; }
    // A name for traces (cut to 31 characters); empty unless set.
    const char* label() const noexcept { return m_label; }
    void setLabel(const char* text) noexcept
    {
        uint32_t i = 0;
        for (; text && text[i] && i + 1 < sizeof(m_label); ++i)
            m_label[i] = text[i];
        m_label[i] = 0;
    }

protected:
    Texture2D(Device& device, const Texture2DDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~Texture2D() override;

    Texture2DDesc m_desc;
    char m_label[32] = {};
};

// A view holds a reference to its resource.
class View : public Object {
protected:
    View(Device& device, Object& resource) noexcept : Object(device), m_resource(resource) { resource.addRef(); }
    ~View() override;

    Object& m_resource;
};

class RenderTargetView : public View {
public:
    Texture2D& texture() const noexcept { return static_cast<Texture2D&>(m_resource); }
    // The format is never Unknown: a view made without one takes the texture's.
    const RenderTargetViewDesc& desc() const noexcept { return m_desc; }

protected:
    RenderTargetView(Device& device, Texture2D& texture, const RenderTargetViewDesc& desc = {}) noexcept
        : View(device, texture), m_desc(desc)
    {
        if (m_desc.format == Format::Unknown)
            m_desc.format = texture.desc().format;
    }
    ~RenderTargetView() override;

private:
    RenderTargetViewDesc m_desc;
};

class DepthStencilView : public View {
public:
    Texture2D& texture() const noexcept { return static_cast<Texture2D&>(m_resource); }
    bool isMultisampled() const noexcept { return m_multisampled; }

protected:
    DepthStencilView(Device& device, Texture2D& texture, bool multisampled) noexcept
        : View(device, texture), m_multisampled(multisampled)
    {
    }
    ~DepthStencilView() override;

private:
    bool m_multisampled;
};

// A view of a buffer as elements of a format (a texture buffer).
class ShaderResourceView : public View {
public:
    Buffer& buffer() const noexcept { return static_cast<Buffer&>(m_resource); }
    Format format() const noexcept { return m_format; }
    uint32_t firstElement() const noexcept { return m_firstElement; }
    uint32_t numElements() const noexcept { return m_numElements; }

protected:
    ShaderResourceView(Device& device, Buffer& buffer, Format format, uint32_t firstElement, uint32_t numElements) noexcept
        : View(device, buffer), m_format(format), m_firstElement(firstElement), m_numElements(numElements)
    {
    }
    ~ShaderResourceView() override;

private:
    Format m_format;
    uint32_t m_firstElement;
    uint32_t m_numElements;
};

// A texture read by shaders.
class TextureView : public View {
public:
    Texture2D& texture() const noexcept { return static_cast<Texture2D&>(m_resource); }
    // Resolved: a format, the level count and the slice count are always given.
    const TextureViewDesc& desc() const noexcept { return m_desc; }

protected:
    TextureView(Device& device, Texture2D& texture, const TextureViewDesc& desc = {}) noexcept
        : View(device, texture), m_desc(desc)
    {
        const Texture2DDesc& t = texture.desc();
        if (m_desc.format == Format::Unknown)
            m_desc.format = t.format;
        if (m_desc.mipLevels == ~0u && t.mipLevels > m_desc.mostDetailedMip)
            m_desc.mipLevels = t.mipLevels - m_desc.mostDetailedMip;
        if (m_desc.arraySize == 0 && t.arraySize > m_desc.firstArraySlice)
            m_desc.arraySize = t.arraySize - m_desc.firstArraySlice;
    }
    ~TextureView() override;

private:
    TextureViewDesc m_desc;
};

class SamplerState : public Object {
public:
    const SamplerDesc& desc() const noexcept { return m_desc; }

protected:
    SamplerState(Device& device, const SamplerDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~SamplerState() override;

private:
    SamplerDesc m_desc;
};

class RasterizerState final : public Object {
public:
    const RasterizerDesc& desc() const noexcept { return m_desc; }

private:
    friend class Device;
    RasterizerState(Device& device, const RasterizerDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~RasterizerState() override;

    RasterizerDesc m_desc;
};

class DepthStencilState final : public Object {
public:
    const DepthStencilDesc& desc() const noexcept { return m_desc; }

private:
    friend class Device;
    DepthStencilState(Device& device, const DepthStencilDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~DepthStencilState() override;

    DepthStencilDesc m_desc;
};

class BlendState final : public Object {
public:
    const BlendDesc& desc() const noexcept { return m_desc; }

private:
    friend class Device;
    BlendState(Device& device, const BlendDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~BlendState() override;

    BlendDesc m_desc;
};

class Shader : public Object {
public:
    ShaderStage stage() const noexcept { return m_stage; }
    // The driver's text when the shader failed to compile or link, else null. Known once the
    // shader is realised: at its create on the device thread.
    virtual const char* failureLog() const noexcept { return nullptr; }

protected:
    Shader(Device& device, ShaderStage stage) noexcept : Object(device), m_stage(stage) {}
    ~Shader() override;

private:
    ShaderStage m_stage;
};

// Input elements matched by semantic to the inputs of the vertex shader it was made for.
class InputLayout : public Object {
protected:
    explicit InputLayout(Device& device) noexcept : Object(device) {}
    ~InputLayout() override;
};

class DeviceContext {
public:
    virtual ~DeviceContext();

    // A writable pointer to the whole buffer, or null when the buffer cannot be mapped (not
    // dynamic, or the device refused it). WriteDiscard leaves the previous contents undefined.
    virtual void* map(Buffer& buffer, MapType type) = 0;
    virtual void unmap(Buffer& buffer) = 0;

    // Binds one render target and an optional depth buffer (null unbinds).
    virtual void setRenderTargets(RenderTargetView* target, DepthStencilView* depth) = 0;
    // Binds targets 0 to count - 1 (null entries leave a slot empty) and unbinds the rest. As on
    // Direct3D, a bound target's texture is unbound from every shader-resource slot.
    virtual void setRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth)
    {
        setRenderTargets(count ? targets[0] : nullptr, depth);
    }
    // Fills levels 1 and on of the view's texture from level 0 (a texture made with
    // ResourceMiscGenerateMips).
    virtual void generateMips(TextureView&) {}
    // Copies every level and slice of source into destination, bit for bit; false (nothing
    // done) unless both have the same size, levels, slices, format and sample count.
    virtual bool copyTexture(Texture2D& /*destination*/, Texture2D& /*source*/) { return false; }
    // Copies one level of one slice as the format's own bytes, rows packed top row first (depth
    // formats: the depth as 32-bit floats); false when the texture cannot be read or size is not
    // the level's size.
    virtual bool readSubresource(Texture2D&, uint32_t /*level*/, uint32_t /*slice*/, void* /*out*/, uint32_t /*size*/)
    {
        return false;
    }
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) = 0;
    virtual void clearDepthStencilView(DepthStencilView& depth, float value, uint8_t stencil) = 0;

    // Copies the device's bytes of a buffer (a staging copy and its read in Direct3D's terms);
    // false when there is nothing to read.
    virtual bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) = 0;
    // Copies level 0 of an R8G8B8A8 texture, top row first, width * 4 bytes a row.
    virtual bool readTexture(Texture2D& texture, void* out) = 0;
    // Replaces level 0 of a single-sampled R8G8B8A8 texture in place from pixels laid out as
    // readTexture gives them; false, the texture untouched, where the device cannot.
    virtual bool writeTexture(Texture2D& /*texture*/, const void* /*pixels*/) { return false; }

    // Input assembler. Null pointers unbind; strides and offsets are in bytes.
    virtual void setInputLayout(InputLayout* layout) = 0;
    virtual void setPrimitiveTopology(PrimitiveTopology topology) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                  const uint32_t* offsets) = 0;
    virtual void setIndexBuffer(Buffer* buffer, Format format, uint32_t offset) = 0;

    // Shader stages, bound by register slot. A shader of the wrong stage is refused.
    virtual void setShader(ShaderStage stage, Shader* shader) = 0;
    virtual void setConstantBuffers(ShaderStage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers) = 0;
    // A slot holds a texture view or a buffer view (ShaderResourceView); null unbinds.
    virtual void setShaderResources(ShaderStage stage, uint32_t startSlot, uint32_t count, View* const* views) = 0;
    virtual void setSamplers(ShaderStage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers) = 0;

    // Fixed-function states; null sets Direct3D's default description. The context holds a
    // reference to each. A null blendFactor is {1, 1, 1, 1}; sampleMask masks the samples of a
    // multisampled target. The scissor rectangle applies when the rasterizer state enables the
    // test; it starts empty, and count 0 makes it empty. Only rectangle 0 is kept (one viewport).
    virtual void setRasterizerState(RasterizerState* state) = 0;
    virtual void setDepthStencilState(DepthStencilState* state, uint32_t stencilRef) = 0;
    virtual void setBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) = 0;
    virtual void setScissorRects(uint32_t count, const Rect* rects) = 0;

    virtual void draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                               uint32_t startInstance) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                      int32_t baseVertex, uint32_t startInstance) = 0;

    // Predication: whether any sample of the draws between beginPredicate and endPredicate
    // passed decides whether the draws made while setPredicated(true) holds run at all (they are
    // skipped on the device, no read back). Only draws belong under it: clears and copies there
    // may be skipped too. A device without it runs every draw.
    virtual void beginPredicate() {}
    virtual void endPredicate() {}
    virtual void setPredicated(bool /*on*/) {}

    // Unbinds everything and resets the states, the blend factor, sample mask and scissor rectangle
    // to their defaults; flush then completes the commands given so far.
    virtual void clearState() = 0;
    virtual void flush() = 0;
};

class SwapChain {
public:
    virtual ~SwapChain();

    // Buffer 0 with one more reference.
    virtual Texture2D* getBuffer() = 0;
    // Rebuilds the buffers at a new size; false on failure. The old buffer must be released first.
    virtual bool resizeBuffers(uint32_t width, uint32_t height) = 0;
    // Shows buffer 0 in the window; syncInterval 1 waits for the vertical blank.
    virtual void present(int32_t syncInterval) = 0;
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
};

class Device {
public:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device();

    // Any thread. Null when the device refuses (bad description, no initial data for an
    // immutable buffer).
    virtual Buffer* createBuffer(const BufferDesc& desc, const void* initialData) = 0;
    // initialData: one entry per subresource (mip levels of slice 0 first), or null.
    virtual Texture2D* createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData = nullptr) = 0;
    virtual TextureView* createTextureView(Texture2D& texture) = 0;
    // Null when the range lies outside the texture or the format is not of its family.
    virtual TextureView* createTextureView(Texture2D& texture, const TextureViewDesc& desc)
    {
        return desc.format == Format::Unknown && desc.mostDetailedMip == 0 && desc.firstArraySlice == 0
                   ? createTextureView(texture)
                   : nullptr;
    }
    virtual SamplerState* createSamplerState(const SamplerDesc& desc) = 0;
    // Null when isValidDesc refuses the description. A state is its description, which the
    // context reads at a draw, so every backend shares these.
    RasterizerState* createRasterizerState(const RasterizerDesc& desc);
    DepthStencilState* createDepthStencilState(const DepthStencilDesc& desc);
    BlendState* createBlendState(const BlendDesc& desc);
    // Null when the code is refused. The GL backend compiles and links when the shader is
    // realised (at once on the device thread) and logs a failure; failureLog then gives its text.
    // The program it keeps is linked again at the first draw that uses the shader.
    virtual Shader* createShader(const ShaderCode& code) = 0;
    // Null when an element's semantic is not an input of the shader or its format is Unknown.
    virtual InputLayout* createInputLayout(const InputElementDesc* elements, uint32_t count, Shader& vertexShader) = 0;
    virtual RenderTargetView* createRenderTargetView(Texture2D& texture) = 0;
    virtual RenderTargetView* createRenderTargetView(Texture2D& texture, const RenderTargetViewDesc& desc)
    {
        return desc.format == Format::Unknown && desc.mipSlice == 0 && desc.arraySlice == 0
                   ? createRenderTargetView(texture)
                   : nullptr;
    }
    virtual DepthStencilView* createDepthStencilView(Texture2D& texture, Format format, bool multisampled) = 0;
    virtual ShaderResourceView* createBufferView(Buffer& buffer, Format format, uint32_t firstElement,
                                                 uint32_t numElements) = 0;

    virtual DeviceContext& immediateContext() = 0;
    virtual SwapChain& swapChain() = 0;

    virtual FeatureLevel featureLevel() const = 0;
    // Whether creates may come from several threads at once, and whether command lists are native.
    virtual bool supportsConcurrentCreates() const = 0;
    virtual bool supportsCommandLists() const = 0;
    // The adapter's name ("llvmpipe (LLVM 15.0.6, 256 bits)").
    virtual const char* adapterName() const = 0;

    // Device thread: makes what creates on other threads recorded, and frees objects released
    // there. Returns how many objects were made.
    int32_t realizePending();
    // True on the thread that made the device.
    bool onDeviceThread() const noexcept;
    // The objects of this device not yet freed (those released on another thread count until
    // realizePending frees them).
    int32_t liveObjects() const noexcept { return m_live.load(std::memory_order_acquire); }

protected:
    Device() noexcept;
    // Queues a recorded object for realizePending (any thread); the queue holds a reference.
    void queueRealize(Object& object) noexcept;
    // Backend: makes the device object of a recorded object; nothing when it exists already.
    virtual void realize(Object& object) = 0;
    // Backend: frees everything still queued; called by the backend's destructor.
    void drainQueues() noexcept;

private:
    friend class Object;
    void retire(Object& object) noexcept;

    std::atomic<Object*> m_pending{nullptr};
    std::atomic<Object*> m_dead{nullptr};
    std::atomic<int32_t> m_live{0};
    std::thread::id m_thread;
};

} // namespace kj::gpu
