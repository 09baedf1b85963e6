#pragma once
// The GPU device face: a Direct3D-11-shaped subset over which the renderer is written. A device
// creates buffers, textures and views; its immediate context maps, clears and reads them back;
// the swap chain's back buffer is a texture that present shows in the window. Format numbers are
// the DXGI numbers; flags and usages keep the Direct3D 11 values.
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
enum class Format : int32_t {
    Unknown = 0,
    R32G32B32A32Float = 2,
    R8G8B8A8Unorm = 28,
    D24UnormS8Uint = 45,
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

enum class MapType : int32_t { WriteDiscard = 4, WriteNoOverwrite = 5 };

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
    explicit Object(Device& device) noexcept : m_device(device) {}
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

protected:
    Texture2D(Device& device, const Texture2DDesc& desc) noexcept : Object(device), m_desc(desc) {}
    ~Texture2D() override;

    Texture2DDesc m_desc;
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

protected:
    RenderTargetView(Device& device, Texture2D& texture) noexcept : View(device, texture) {}
    ~RenderTargetView() override;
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

class DeviceContext {
public:
    virtual ~DeviceContext();

    // A writable pointer to the whole buffer, or null when the buffer cannot be mapped (not
    // dynamic, or the device refused it). WriteDiscard leaves the previous contents undefined.
    virtual void* map(Buffer& buffer, MapType type) = 0;
    virtual void unmap(Buffer& buffer) = 0;

    // Binds one render target and an optional depth buffer (null unbinds).
    virtual void setRenderTargets(RenderTargetView* target, DepthStencilView* depth) = 0;
    virtual void setViewport(const Viewport& viewport) = 0;
    virtual void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) = 0;
    virtual void clearDepthStencilView(DepthStencilView& depth, float value, uint8_t stencil) = 0;

    // Copies the device's bytes of a buffer (a staging copy and its read in Direct3D's terms);
    // false when there is nothing to read.
    virtual bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) = 0;
    // Copies level 0 of an R8G8B8A8 texture, top row first, width * 4 bytes a row.
    virtual bool readTexture(Texture2D& texture, void* out) = 0;

    // Unbinds everything; then completes the commands given so far.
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
    virtual Texture2D* createTexture2D(const Texture2DDesc& desc) = 0;
    virtual RenderTargetView* createRenderTargetView(Texture2D& texture) = 0;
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
    std::thread::id m_thread;
};

} // namespace kj::gpu
