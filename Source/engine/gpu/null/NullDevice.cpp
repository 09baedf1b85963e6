#include "engine/gpu/null/NullDevice.h"

#include "engine/core/Array.h"

#include <cmath>
#include <cstring>

namespace kj::gpu {

namespace {

uint32_t bytesPerPixel(Format format)
{
    switch (format) {
    case Format::R32G32B32A32Float:
        return 16;
    default:
        return 4;
    }
}

class NullBuffer final : public Buffer {
public:
    NullBuffer(Device& device, const BufferDesc& desc, const void* initialData) : Buffer(device, desc)
    {
        bytes.resize(int32_t(desc.byteWidth));
        if (initialData)
            std::memcpy(bytes.data(), initialData, desc.byteWidth);
        else if (desc.byteWidth)
            std::memset(bytes.data(), 0, desc.byteWidth);
    }

    Array<uint8_t> bytes;
    bool mapped = false;
};

class NullTexture final : public Texture2D {
public:
    NullTexture(Device& device, const Texture2DDesc& desc) : Texture2D(device, desc)
    {
        bytes.resize(int32_t(desc.width * desc.height * bytesPerPixel(desc.format)));
    }
    void resize(uint32_t width, uint32_t height)
    {
        m_desc.width = width;
        m_desc.height = height;
        bytes.resize(int32_t(width * height * bytesPerPixel(m_desc.format)));
    }

    Array<uint8_t> bytes;
};

class NullRenderTargetView final : public RenderTargetView {
public:
    NullRenderTargetView(Device& device, Texture2D& texture) : RenderTargetView(device, texture) {}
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

class NullContext final : public DeviceContext {
public:
    void* map(Buffer& buffer, MapType type) override
    {
        NullBuffer& b = static_cast<NullBuffer&>(buffer);
        if (b.desc().usage != Usage::Dynamic || b.mapped)
            return nullptr;
        if (type == MapType::WriteDiscard && b.bytes.size() > 0)
            std::memset(b.bytes.data(), 0xcd, size_t(b.bytes.size()));
        b.mapped = true;
        return b.bytes.data();
    }
    void unmap(Buffer& buffer) override { static_cast<NullBuffer&>(buffer).mapped = false; }
    void setRenderTargets(RenderTargetView*, DepthStencilView*) override {}
    void setViewport(const Viewport&) override {}
    void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) override
    {
        NullTexture& texture = static_cast<NullTexture&>(target.texture());
        uint8_t pixel[4];
        for (int i = 0; i < 4; ++i) {
            float c = rgba[i] < 0.0f ? 0.0f : (rgba[i] > 1.0f ? 1.0f : rgba[i]);
            pixel[i] = uint8_t(std::lround(c * 255.0f));
        }
        for (int32_t i = 0; i + 4 <= texture.bytes.size(); i += 4)
            std::memcpy(texture.bytes.data() + i, pixel, 4);
    }
    void clearDepthStencilView(DepthStencilView&, float, uint8_t) override {}
    bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) override
    {
        NullBuffer& b = static_cast<NullBuffer&>(buffer);
        if (uint64_t(offset) + size > uint64_t(b.bytes.size()))
            return false;
        if (size)
            std::memcpy(out, b.bytes.data() + offset, size);
        return true;
    }
    bool readTexture(Texture2D& texture, void* out) override
    {
        NullTexture& t = static_cast<NullTexture&>(texture);
        if (t.desc().format != Format::R8G8B8A8Unorm)
            return false;
        std::memcpy(out, t.bytes.data(), size_t(t.bytes.size()));
        return true;
    }
    void clearState() override {}
    void flush() override {}
};

class NullDevice;

class NullSwapChain final : public SwapChain {
public:
    NullSwapChain(NullTexture* buffer) : m_buffer(buffer) {}
    ~NullSwapChain() override { m_buffer->release(); }

    Texture2D* getBuffer() override
    {
        m_buffer->addRef();
        return m_buffer;
    }
    bool resizeBuffers(uint32_t width, uint32_t height) override
    {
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
        delete m_swapChain;
        drainQueues();
    }

    Buffer* createBuffer(const BufferDesc& desc, const void* initialData) override
    {
        if (desc.usage == Usage::Immutable && !initialData)
            return nullptr;
        return new NullBuffer(*this, desc, initialData);
    }
    Texture2D* createTexture2D(const Texture2DDesc& desc) override
    {
        if (desc.width == 0 || desc.height == 0)
            return nullptr;
        return new NullTexture(*this, desc);
    }
    RenderTargetView* createRenderTargetView(Texture2D& texture) override
    {
        return new NullRenderTargetView(*this, texture);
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
    void realize(Object&) override {}

private:
    NullContext m_context;
    NullSwapChain* m_swapChain = nullptr;
};

} // namespace

Device* createNullDevice(uint32_t width, uint32_t height)
{
    return new NullDevice(width, height);
}

} // namespace kj::gpu
