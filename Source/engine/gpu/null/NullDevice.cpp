/*
 * Implements a graphics device that runs without a GPU: buffers and textures are plain byte arrays
 * in memory, and binding or drawing calls just leave a record of their arguments. The device
 * creates the objects and hands out one immediate context, which keeps the current bindings in its
 * stats and copies the bound layout and shaders there at each draw. Shaders keep their reflection
 * data, which input layout creation checks vertex elements against. The free functions at the end
 * expose these records by casting back to the null types, so they accept objects made by this
 * device and no others.
 */
#include "engine/gpu/null/NullDevice.h"

#include "engine/core/Array.h"

#include <cmath>
#include <cstring>

namespace kj::gpu {

namespace {

// Bytes a texel of a DXGI format takes (a 4 by 4 block for the block-compressed formats, whose
// rows are rows of blocks); 4 for numbers the table does not know.
uint32_t bytesPerPixel(Format format)
{
    // The ranges below are DXGI format numbers. For example 28, R8G8B8A8_UNORM, matches none of
    // them and gets the final 4, while 71, BC1_UNORM, gives 8 for a whole block.
    const int32_t n = int32_t(format);
    if (n >= 1 && n <= 4)
        return 16;
    if (n >= 5 && n <= 8)
        return 12;
    if (n >= 9 && n <= 22)
        return 8;
    if ((n >= 48 && n <= 59) || n == 85 || n == 86 || n == 115)
        return 2;
    if (n >= 60 && n <= 65)
        return 1;
    if ((n >= 70 && n <= 72) || (n >= 79 && n <= 81))
        return 8;
    if ((n >= 73 && n <= 78) || (n >= 82 && n <= 84) || (n >= 94 && n <= 99))
        return 16;
    return 4;
}

// Must cover the same numbers for which bytesPerPixel returns the size of a block. If the two
// disagreed, rowBytes would multiply a texel count by a block size, or the reverse.
bool isBlockCompressed(Format format)
{
    const int32_t n = int32_t(format);
    return (n >= 70 && n <= 84) || (n >= 94 && n <= 99);
}

// Bytes a row of level 0 takes and how many rows it has.
uint32_t rowBytes(const Texture2DDesc& desc)
{
    // Widths round up to whole blocks: a BC1 texture 10 texels wide has (10 + 3) / 4 = 3 blocks
    // and takes 24 bytes a row. The same width in R8G8B8A8Unorm takes 10 * 4 = 40.
    return (isBlockCompressed(desc.format) ? (desc.width + 3) / 4 : desc.width) * bytesPerPixel(desc.format);
}
uint32_t rowCount(const Texture2DDesc& desc)
{
    // Rounds up like the width, so a compressed texture 5 texels high has 2 rows of blocks.
    return isBlockCompressed(desc.format) ? (desc.height + 3) / 4 : desc.height;
}

// A buffer whose contents live in an ordinary array. The context maps, reads and writes that array
// directly, so there is no separate upload step.
class NullBuffer final : public Buffer {
public:
    NullBuffer(Device& device, const BufferDesc& desc, const void* initialData) : Buffer(device, desc)
    {
        // When initialData is given it must hold at least byteWidth bytes. Without it the buffer
        // is zero-filled, so reading it back before the first write gives a defined result.
        bytes.resize(int32_t(desc.byteWidth));
        if (initialData)
            std::memcpy(bytes.data(), initialData, desc.byteWidth);
        else if (desc.byteWidth)
            std::memset(bytes.data(), 0, desc.byteWidth);
    }

    Array<uint8_t> bytes;
    // Set between map and unmap; map refuses the buffer while it is true.
    bool mapped = false;
};

// Holds level 0 of a single slice, tightly packed, whatever mip and array counts the description
// names. Rows follow each other with no padding, which the clear and the read and write calls of
// the context rely on.
class NullTexture final : public Texture2D {
public:
    NullTexture(Device& device, const Texture2DDesc& desc, const SubresourceData* initialData = nullptr)
        : Texture2D(device, desc)
    {
        const uint32_t row = rowBytes(desc), rows = rowCount(desc);
        bytes.resize(int32_t(row * rows));
        if (initialData && initialData->bytes) {
            // A row pitch of 0 means the source rows are tightly packed. Otherwise the padding is
            // dropped: with 40-byte rows and a pitch of 256, row 2 is read from byte 512 and
            // stored at byte 80.
            const uint32_t pitch = initialData->rowPitch ? initialData->rowPitch : row;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(bytes.data() + y * row, static_cast<const uint8_t*>(initialData->bytes) + y * pitch, row);
        }
    }
    // Changes the size in place, so pointers to this texture and views onto it stay valid. The
    // bytes are not rearranged for the new width.
    void resize(uint32_t width, uint32_t height)
    {
        // The description has to change first, because the new storage size is worked out from it.
        m_desc.width = width;
        m_desc.height = height;
        bytes.resize(int32_t(rowBytes(m_desc) * rowCount(m_desc)));
    }

    Array<uint8_t> bytes;
};

// Whether a view's first level and slice lie inside the texture (a texture of 0 levels has one).
bool viewInRange(const Texture2D& texture, uint32_t level, uint32_t slice)
{
    // With mipLevels 4, levels 0 to 3 pass and 4 fails. The slice has to be below arraySize in the
    // same way.
    const uint32_t levels = texture.desc().mipLevels ? texture.desc().mipLevels : 1;
    return level < levels && slice < texture.desc().arraySize;
}

class NullRenderTargetView final : public RenderTargetView {
public:
    NullRenderTargetView(Device& device, Texture2D& texture, const RenderTargetViewDesc& desc = {})
        : RenderTargetView(device, texture, desc)
    {
    }
};

class NullDepthStencilView final : public DepthStencilView {
public:
    NullDepthStencilView(Device& device, Texture2D& texture, bool multisampled)
        : DepthStencilView(device, texture, multisampled)
    {
    }
};

class NullShaderResourceView final : public ShaderResourceView {
public:
    NullShaderResourceView(Device& device, Buffer& buffer, Format format, uint32_t firstElement, uint32_t numElements)
        : ShaderResourceView(device, buffer, format, firstElement, numElements)
    {
    }
};

class NullTextureView final : public TextureView {
public:
    NullTextureView(Device& device, Texture2D& texture, const TextureViewDesc& desc = {})
        : TextureView(device, texture, desc)
    {
    }
};

class NullSamplerState final : public SamplerState {
public:
    NullSamplerState(Device& device, const SamplerDesc& desc) : SamplerState(device, desc) {}
};

// A shader that is never compiled; it keeps its source and its reflection tables.
// createInputLayout reads the inputs from the record, and nullShaderRecord gives callers access to
// it.
class NullShader final : public Shader {
public:
    NullShader(Device& device, const ShaderCode& code) : Shader(device, code.stage)
    {
        record.stage = code.stage;
        record.glsl = String(code.glsl ? code.glsl : "", int32_t(code.glsl ? code.glslLength : 0));
        for (uint32_t i = 0; i < code.constantBufferCount; ++i)
            record.constantBuffers.append(code.constantBuffers[i]);
        for (uint32_t i = 0; i < code.resourceCount; ++i)
            record.resources.append(code.resources[i]);
        for (uint32_t i = 0; i < code.inputCount; ++i)
            record.inputs.append(NullShaderRecord::Input{String(code.inputs[i].semanticName), code.inputs[i].semanticIndex,
                                     code.inputs[i].location});
    }

    NullShaderRecord record;
};

// The accepted vertex elements in the order they were given, each with the shader location
// createInputLayout found for it.
class NullInputLayout final : public InputLayout {
public:
    explicit NullInputLayout(Device& device) : InputLayout(device) {}

    Array<NullInputElement> elements;
};

// The immediate context. Setters overwrite the current bindings in stats, and most also raise a
// call counter. The layout and shaders are held apart as members until a draw copies them into
// stats.
class NullContext final : public DeviceContext {
public:
    void* map(Buffer& buffer, MapType type) override
    {
        NullBuffer& b = static_cast<NullBuffer&>(buffer);
        // Mapping is allowed for dynamic buffers alone, and once at a time: a second map before
        // unmap returns null and leaves the first mapping as it was.
        if (b.desc().usage != Usage::Dynamic || b.mapped)
            return nullptr;
        // A discard gives no promise about the old contents, so they are overwritten with a
        // recognisable pattern. Code that wrongly counts on them surviving then shows it. Other
        // map types keep the bytes.
        if (type == MapType::WriteDiscard && b.bytes.size() > 0)
            std::memset(b.bytes.data(), 0xcd, size_t(b.bytes.size()));
        b.mapped = true;
        return b.bytes.data();
    }
    // There is nothing to copy back, since map returned the buffer's own storage.
    void unmap(Buffer& buffer) override { static_cast<NullBuffer&>(buffer).mapped = false; }
    void setRenderTargets(RenderTargetView* target, DepthStencilView* depth) override
    {
        ++stats.renderTargetCalls;
        stats.renderTarget = target;
        stats.depthTarget = depth;
    }
    void setViewport(const Viewport&) override {}
    void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) override
    {
        NullTexture& texture = static_cast<NullTexture&>(target.texture());
        uint8_t pixel[4];
        for (int i = 0; i < 4; ++i) {
            // Clamped to 0..1 before scaling, so the result fits a byte. lround rounds halves away
            // from zero: 0.5 gives 127.5 and is stored as 128.
            float c = rgba[i] < 0.0f ? 0.0f : (rgba[i] > 1.0f ? 1.0f : rgba[i]);
            pixel[i] = uint8_t(std::lround(c * 255.0f));
        }
        // Fills the whole storage with the four bytes in R, G, B, A order, whichever level or
        // slice the view names. The bound stops before a last group of fewer than 4 bytes.
        for (int32_t i = 0; i + 4 <= texture.bytes.size(); i += 4)
            std::memcpy(texture.bytes.data() + i, pixel, 4);
    }
    void clearDepthStencilView(DepthStencilView&, float, uint8_t) override {}
    bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) override
    {
        NullBuffer& b = static_cast<NullBuffer&>(buffer);
        // Added in 64 bits so that a large offset cannot wrap: 0xfffffff0 plus 0x20 would come to
        // 0x10 in 32 bits and pass the test.
        if (uint64_t(offset) + size > uint64_t(b.bytes.size()))
            return false;
        // A read of 0 bytes at a valid offset succeeds without touching out.
        if (size)
            std::memcpy(out, b.bytes.data() + offset, size);
        return true;
    }
    bool readTexture(Texture2D& texture, void* out) override
    {
        NullTexture& t = static_cast<NullTexture&>(texture);
        if (t.desc().format != Format::R8G8B8A8Unorm)
            return false;
        // The copy is tightly packed, so out needs room for width * height * 4 bytes.
        std::memcpy(out, t.bytes.data(), size_t(t.bytes.size()));
        return true;
    }
    bool writeTexture(Texture2D& texture, const void* pixels) override
    {
        NullTexture& t = static_cast<NullTexture&>(texture);
        if (t.desc().format != Format::R8G8B8A8Unorm || !pixels)
            return false;
        // Replaces the whole texture; pixels must supply width * height * 4 bytes without row
        // padding.
        std::memcpy(t.bytes.data(), pixels, size_t(t.bytes.size()));
        return true;
    }
    void setInputLayout(InputLayout* layout) override
    {
        ++stats.inputLayoutCalls;
        m_layout = layout;
    }
    void setPrimitiveTopology(PrimitiveTopology) override { ++stats.topologyCalls; }
    void setVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override
    {
        ++stats.vertexBufferCalls;
        // Slots past the end of the table are dropped. A null array clears its part of the range,
        // so passing null for buffers unbinds count slots from startSlot on.
        for (uint32_t i = 0; i < count && startSlot + i < kVertexBufferSlots; ++i) {
            stats.vertexBuffers[startSlot + i] = buffers ? buffers[i] : nullptr;
            stats.vertexStrides[startSlot + i] = strides ? strides[i] : 0;
            stats.vertexOffsets[startSlot + i] = offsets ? offsets[i] : 0;
        }
    }
    void setIndexBuffer(Buffer* buffer, Format format, uint32_t offset) override
    {
        stats.indexBuffer = buffer;
        stats.indexFormat = format;
        stats.indexOffset = offset;
    }
    void setShader(ShaderStage stage, Shader* shader) override
    {
        ++stats.shaderCalls;
        // Null unbinds the stage. A shader made for another stage is ignored and the earlier
        // binding stays, though the call has been counted.
        if (!shader || shader->stage() == stage)
            m_shaders[int32_t(stage)] = shader;
    }
    void setConstantBuffers(ShaderStage, uint32_t, uint32_t, Buffer* const*) override { ++stats.constantBufferCalls; }
    void setShaderResources(ShaderStage stage, uint32_t startSlot, uint32_t count, View* const* views) override
    {
        ++stats.shaderResourceCalls;
        // The start and count are stored as passed, even when part of the range falls outside the
        // table and is cut off below. A start of 2 and a count of 3 fill slots 2, 3 and 4.
        stats.lastResourceStart[int32_t(stage)] = startSlot;
        stats.lastResourceCount[int32_t(stage)] = count;
        for (uint32_t i = 0; i < count && startSlot + i < kShaderResourceSlots; ++i)
            stats.resources[int32_t(stage)][startSlot + i] = views ? views[i] : nullptr;
    }
    void setSamplers(ShaderStage, uint32_t, uint32_t, SamplerState* const*) override {}
    void setRasterizerState(RasterizerState* state) override
    {
        ++stats.rasterizerStateCalls;
        stats.rasterizerState = state;
    }
    void setDepthStencilState(DepthStencilState* state, uint32_t stencilRef) override
    {
        ++stats.depthStencilStateCalls;
        stats.depthStencilState = state;
        stats.stencilRef = stencilRef;
    }
    void setBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) override
    {
        ++stats.blendStateCalls;
        stats.blendState = state;
        // A null factor stands for 1 in all four channels, as in Direct3D 11.
        for (int i = 0; i < 4; ++i)
            stats.blendFactor[i] = blendFactor ? blendFactor[i] : 1.0f;
        stats.sampleMask = sampleMask;
    }
    void setScissorRects(uint32_t count, const Rect* rects) override
    {
        stats.scissorRectCount = count;
        // Of several rectangles the first is kept, while the count above still tells how many were
        // passed. With none, an empty rectangle replaces the old one.
        stats.scissorRect = count && rects ? rects[0] : Rect{};
    }
    void draw(uint32_t vertexCount, uint32_t) override { count(vertexCount, 1); }
    void drawIndexed(uint32_t indexCount, uint32_t, int32_t) override { count(indexCount, 1); }
    void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t, uint32_t) override
    {
        count(vertexCount, instanceCount);
    }
    void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t, int32_t, uint32_t) override
    {
        count(indexCount, instanceCount);
    }
    void clearState() override
    {
        m_layout = nullptr;
        m_shaders[0] = m_shaders[1] = nullptr;
        for (uint32_t i = 0; i < kVertexBufferSlots; ++i) {
            stats.vertexBuffers[i] = nullptr;
            stats.vertexStrides[i] = stats.vertexOffsets[i] = 0;
        }
        stats.indexBuffer = nullptr;
        stats.indexFormat = Format::Unknown;
        stats.indexOffset = 0;
        // These go through the setters, so the rasterizer, depth-stencil and blend counters each
        // rise by one. The layout, shaders and vertex buffers above are reset directly and leave
        // their counters alone.
        setRasterizerState(nullptr);
        setDepthStencilState(nullptr, 0);
        setBlendState(nullptr, nullptr, ~0u);
        setScissorRects(0, nullptr);
    }
    void flush() override {}

    NullDrawStats stats;

private:
    // Every draw call ends here. The layout and shaders are copied at this moment, so stats show
    // what the last draw used even if the bindings change afterwards. Drawing 36 indices 10 times
    // stores 36 and 10; draws without instancing store 1 as the instance count.
    void count(uint32_t elements, uint32_t instances)
    {
        ++stats.draws;
        stats.lastCount = elements;
        stats.lastInstanceCount = instances;
        stats.lastLayout = m_layout;
        stats.lastShaders[0] = m_shaders[0];
        stats.lastShaders[1] = m_shaders[1];
    }

    InputLayout* m_layout = nullptr;
    Shader* m_shaders[kShaderStageCount] = {};
};

class NullDevice;

// Owns one reference to a single back buffer, taken over from whoever created it and released in
// the destructor.
class NullSwapChain final : public SwapChain {
public:
    NullSwapChain(NullTexture* buffer) : m_buffer(buffer) {}
    ~NullSwapChain() override { m_buffer->release(); }

    Texture2D* getBuffer() override
    {
        // The extra reference belongs to the caller, who has to release it.
        m_buffer->addRef();
        return m_buffer;
    }
    bool resizeBuffers(uint32_t width, uint32_t height) override
    {
        // A zero size, such as a minimised window reports, is refused and the buffer keeps its old
        // dimensions.
        if (width == 0 || height == 0)
            return false;
        m_buffer->resize(width, height);
        return true;
    }
    void present(int32_t) override {}
    uint32_t width() const override { return m_buffer->desc().width; }
    uint32_t height() const override { return m_buffer->desc().height; }

private:
    NullTexture* m_buffer;
};

class NullDevice final : public Device {
public:
    NullDevice(uint32_t width, uint32_t height)
    {
        Texture2DDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = Format::R8G8B8A8Unorm;
        desc.bindFlags = BindRenderTarget;
        m_swapChain = new NullSwapChain(new NullTexture(*this, desc));
    }
    ~NullDevice() override
    {
        // The swap chain goes first because deleting it releases the back buffer. drainQueues then
        // runs after that release, while the device is still whole.
        delete m_swapChain;
        drainQueues();
    }

    Buffer* createBuffer(const BufferDesc& desc, const void* initialData) override
    {
        // Immutable contents can never be written later, so they have to arrive at creation.
        if (desc.usage == Usage::Immutable && !initialData)
            return nullptr;
        return new NullBuffer(*this, desc, initialData);
    }
    Texture2D* createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData) override
    {
        if (desc.width == 0 || desc.height == 0)
            return nullptr;
        if (desc.usage == Usage::Immutable && !initialData)
            return nullptr;
        return new NullTexture(*this, desc, initialData);
    }
    TextureView* createTextureView(Texture2D& texture) override { return new NullTextureView(*this, texture); }
    // Views keep their description; the null device reads and writes level 0 of slice 0 only.
    TextureView* createTextureView(Texture2D& texture, const TextureViewDesc& desc) override
    {
        if (!viewInRange(texture, desc.mostDetailedMip, desc.firstArraySlice))
            return nullptr;
        return new NullTextureView(*this, texture, desc);
    }
    SamplerState* createSamplerState(const SamplerDesc& desc) override { return new NullSamplerState(*this, desc); }
    Shader* createShader(const ShaderCode& code) override
    {
        if (!code.glsl)
            return nullptr;
        return new NullShader(*this, code);
    }
    InputLayout* createInputLayout(const InputElementDesc* elements, uint32_t count, Shader& vertexShader) override
    {
        // Checked before the inputs are used, because elements are matched against vertex shader
        // inputs.
        if (vertexShader.stage() != ShaderStage::Vertex)
            return nullptr;
        const NullShaderRecord& shader = static_cast<NullShader&>(vertexShader).record;
        NullInputLayout* layout = new NullInputLayout(*this);
        for (uint32_t i = 0; i < count; ++i) {
            const InputElementDesc& e = elements[i];
            const NullShaderRecord::Input* input = nullptr;
            // Both the semantic index and the name must match. The loop does not stop at a match,
            // so the last of several would be taken.
            for (const NullShaderRecord::Input& candidate : shader.inputs)
                if (candidate.semanticIndex == e.semanticIndex && e.semanticName &&
                    sameSemantic(candidate.semanticName.cStr(), e.semanticName))
                    input = &candidate;
            // The layout already exists at this point, so a refused element has to release it
            // before returning null.
            if (e.format == Format::Unknown || !e.semanticName) {
                layout->release();
                return nullptr;
            }
            // Elements the shader does not read are allowed, as on Direct3D; they get no location.
            layout->elements.append(NullInputElement{String(e.semanticName), e.semanticIndex, e.format, e.inputSlot,
                                        e.alignedByteOffset, e.inputSlotClass, e.instanceDataStepRate,
                                        input ? input->location : ~0u});
        }
        // Every shader input must be fed.
        for (const NullShaderRecord::Input& input : shader.inputs) {
            // Compared by location: a shader input at location 3 needs an element that was matched
            // to 3. Elements the shader does not read carry ~0u and so do not feed it.
            bool fed = false;
            for (const NullInputElement& e : layout->elements)
                fed = fed || e.location == input.location;
            if (!fed) {
                layout->release();
                return nullptr;
            }
        }
        return layout;
    }
    RenderTargetView* createRenderTargetView(Texture2D& texture) override
    {
        return new NullRenderTargetView(*this, texture);
    }
    RenderTargetView* createRenderTargetView(Texture2D& texture, const RenderTargetViewDesc& desc) override
    {
        // mipSlice and arraySlice are checked against the description of the texture, not against
        // its storage, which covers level 0 alone.
        if (!viewInRange(texture, desc.mipSlice, desc.arraySlice))
            return nullptr;
        return new NullRenderTargetView(*this, texture, desc);
    }
    DepthStencilView* createDepthStencilView(Texture2D& texture, Format, bool multisampled) override
    {
        return new NullDepthStencilView(*this, texture, multisampled);
    }
    ShaderResourceView* createBufferView(Buffer& buffer, Format format, uint32_t firstElement,
                                         uint32_t numElements) override
    {
        return new NullShaderResourceView(*this, buffer, format, firstElement, numElements);
    }
    DeviceContext& immediateContext() override { return m_context; }
    SwapChain& swapChain() override { return *m_swapChain; }
    FeatureLevel featureLevel() const override { return FeatureLevel::Level11_0; }
    bool supportsConcurrentCreates() const override { return true; }
    bool supportsCommandLists() const override { return false; }
    const char* adapterName() const override { return "null device"; }

protected:
    // Nothing is left to do here, since the constructors above set their objects up completely.
    void realize(Object&) override {}

private:
    NullContext m_context;
    NullSwapChain* m_swapChain = nullptr;
};

} // namespace

const NullShaderRecord& nullShaderRecord(const Shader& shader)
{
    // The cast is unchecked, so the shader must come from a null device. The reference points into
    // the shader and is good only while it lives.
    return static_cast<const NullShader&>(shader).record;
}

const Array<NullInputElement>& nullInputLayoutElements(const InputLayout& layout)
{
    return static_cast<const NullInputLayout&>(layout).elements;
}

const NullDrawStats& nullDrawStats(Device& device)
{
    // Returns the live stats of the context, not a copy: later calls show through the reference.
    // To compare before and after, copy the values first.
    return static_cast<NullContext&>(device.immediateContext()).stats;
}

Device* createNullDevice(uint32_t width, uint32_t height)
{
    // The width and height become the size of the back buffer.
    return new NullDevice(width, height);
}

} // namespace kj::gpu
