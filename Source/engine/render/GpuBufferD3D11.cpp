/*
 * Backs the renderer's mappable buffers with Direct3D 11 buffers, CPU copies or both. A map hands
 * out either a device mapping or a pointer into the CPU copy; the unmap then ends that mapping or
 * sends the copy through upload(). Resource buffers have no device buffer, and their unmap raises
 * a flag in the renderer's state instead. Index and vertex buffers forward to the
 * GeometryBufferD3D11 they hold. The device is looked up at each use, and without one the device
 * steps are skipped.
 */
#include "engine/render/GpuBufferD3D11.h"

#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"

#include <cstring>

namespace kj {

MemoryMappable::~MemoryMappable() = default;

namespace {

gpu::DeviceContext* context()
{
    gpu::Device* device = RendererD3D11::device();
    return device ? &device->immediateContext() : nullptr;
}

gpu::Buffer* createDeviceBuffer(int32_t size, gpu::Usage usage, uint32_t bind, const void* initialData)
{
    gpu::Device* device = RendererD3D11::device();
    if (!device || size <= 0)
        return nullptr;
    gpu::BufferDesc desc;
    desc.byteWidth = uint32_t(size);
    desc.usage = usage;
    desc.bindFlags = bind;
    // Direct3D 11 lets the CPU map a buffer for writing only if it was created with this access,
    // and refuses the access on immutable buffers.
    desc.cpuAccessFlags = usage == gpu::Usage::Dynamic ? uint32_t(gpu::CpuAccessWrite) : 0u;
    return device->createBuffer(desc, initialData);
}

// Sends the first count bytes of a CPU copy through a discarding map.
void upload(gpu::Buffer* buffer, const Array<uint8_t>& copy, int32_t count)
{
    gpu::DeviceContext* c = context();
    if (!buffer || !c)
        return;
    // Discarding leaves the whole buffer undefined, so the copy goes out from byte 0, not just the
    // part that changed.
    void* target = c->map(*buffer, gpu::MapType::WriteDiscard);
    if (!target)
        return;
    if (count > copy.size())
        count = copy.size();
    // A count of zero or less copies nothing, but the unmap below must still end the mapping.
    if (count > 0)
        std::memcpy(target, copy.data(), size_t(count));
    c->unmap(*buffer);
}

Array<uint8_t> zeroedBytes(int32_t size)
{
    Array<uint8_t> bytes;
    if (size > 0) {
        bytes.resize(size);
        std::memset(bytes.data(), 0, size_t(size));
    }
    return bytes;
}

} // namespace

// The record is constructed in place inside the zeroed bytes, so data must keep its size and
// address until the destructor has run.
ResourceBufferD3D11::ResourceBufferD3D11(const RTTIType& type_)
    : ResourceBufferBase(int32_t(type_.size), kKeepCpuCopy), type(&type_), data(zeroedBytes(int32_t(type_.size)))
{
    type->ops.construct(data.data());
}

ResourceBufferD3D11::~ResourceBufferD3D11()
{
    type->ops.destruct(data.data());
}

void* ResourceBufferD3D11::map(int32_t offset, int32_t)
{
    mapped = true;
    return data.data() + offset;
}

void ResourceBufferD3D11::unmap(int32_t, int32_t)
{
    mapped = false;
    // The record may now name other textures or buffers, so they have to be bound again; nothing
    // is uploaded.
    if (RendererD3D11::State* state = RendererD3D11::state())
        state->resourcesNeedRebinding = true;
}

// The CPU copy is made whatever the flags say, and its zeros are the device buffer's first
// contents.
UniformBufferD3D11::UniformBufferD3D11(int32_t size_, int32_t flags_)
    : UniformBufferBase(size_, flags_, kConstantBuffer), cpuCopy(zeroedBytes(size_))
{
    buffer = createDeviceBuffer(size_, gpu::Usage::Dynamic, gpu::BindConstantBuffer, cpuCopy.data());
}

UniformBufferD3D11::~UniformBufferD3D11()
{
    if (buffer)
        buffer->release();
}

void* UniformBufferD3D11::map(int32_t offset, int32_t)
{
    mapped = true;
    return cpuCopy.data() + offset;
}

void UniformBufferD3D11::unmap(int32_t, int32_t size_)
{
    upload(buffer, cpuCopy, size_);
    mapped = false;
}

TextureBufferD3D11::TextureBufferD3D11(int32_t size_, int32_t flags_) : UniformBufferBase(size_, flags_, kTextureBuffer)
{
    buffer = createDeviceBuffer(size_, gpu::Usage::Dynamic, gpu::BindShaderResource, nullptr);
    // A non-null buffer proves that there is a device. The view counts elements of four floats, 16
    // bytes each, rounded down: 256 bytes give 16 elements, 40 bytes give 2.
    if (buffer)
        view = RendererD3D11::device()->createBufferView(*buffer, gpu::Format::R32G32B32A32Float, 0,
                                                         uint32_t(size_ / 16));
}

TextureBufferD3D11::~TextureBufferD3D11()
{
    if (view)
        view->release();
    if (buffer)
        buffer->release();
}

void* TextureBufferD3D11::map(int32_t, int32_t)
{
    mapped = true;
    gpu::DeviceContext* c = context();
    return buffer && c ? c->map(*buffer, gpu::MapType::WriteDiscard) : nullptr;
}

void TextureBufferD3D11::unmap(int32_t, int32_t)
{
    gpu::DeviceContext* c = context();
    if (mapped && buffer && c)
        c->unmap(*buffer);
    mapped = false;
}

// Direct3D 11 needs the contents of an immutable buffer at creation, so without either flag
// initialData must not be null.
GeometryBufferD3D11::GeometryBufferD3D11(int32_t size, int32_t flags, const void* initialData, uint32_t bindFlag)
{
    if (flags & MemoryMappable::kDynamic) {
        buffer = createDeviceBuffer(size, gpu::Usage::Dynamic, bindFlag, initialData);
    } else if (flags & MemoryMappable::kKeepCpuCopy) {
        // The caller's bytes go to the device only; the copy starts zeroed.
        cpuCopy = zeroedBytes(size);
        buffer = createDeviceBuffer(size, gpu::Usage::Dynamic, bindFlag, initialData ? initialData : cpuCopy.data());
    } else {
        buffer = createDeviceBuffer(size, gpu::Usage::Immutable, bindFlag, initialData);
    }
}

GeometryBufferD3D11::~GeometryBufferD3D11()
{
    if (buffer)
        buffer->release();
}

void* GeometryBufferD3D11::map(int32_t, int32_t flags, int32_t offset)
{
    if (!(flags & (MemoryMappable::kDynamic | MemoryMappable::kKeepCpuCopy))) {
        // Immutable: there is neither a device mapping nor a copy to write into.
        print_message("GpuBuffer: an immutable buffer cannot be mapped!\n");
        return nullptr;
    }
    mapped = true;
    if (flags & MemoryMappable::kDynamic) {
        gpu::DeviceContext* c = context();
        return buffer && c ? c->map(*buffer, gpu::MapType::WriteDiscard) : nullptr;
    }
    return cpuCopy.data() + offset;
}

void GeometryBufferD3D11::unmap(int32_t flags, int32_t offset, int32_t size)
{
    // Also ends the unmap that follows a map refused for an immutable buffer.
    if (!mapped)
        return;
    if (flags & MemoryMappable::kDynamic) {
        gpu::DeviceContext* c = context();
        if (buffer && c)
            c->unmap(*buffer);
    } else if (!cpuCopy.isEmpty()) {
        // The discard drops what the device held, so the bytes before the written range go out
        // again: 16 bytes written at offset 64 send 80.
        upload(buffer, cpuCopy, offset + size);
    }
    mapped = false;
}

IndexBufferD3D11::IndexBufferD3D11(int32_t size_, int32_t flags_, const void* initialData)
    : IndexBufferBase(size_, flags_), storage(size_, flags_, initialData, gpu::BindIndexBuffer)
{
}

IndexBufferD3D11::~IndexBufferD3D11() = default;

void* IndexBufferD3D11::map(int32_t offset, int32_t)
{
    // The flags choose between device mapping and CPU copy at each call, so they must still be the
    // ones the storage was built with.
    return storage.map(size, flags, offset);
}

void IndexBufferD3D11::unmap(int32_t offset, int32_t size_)
{
    storage.unmap(flags, offset, size_);
}

// Differs from the index buffer only in the bind flag; mapping behaviour for both is set in
// GeometryBufferD3D11.
VertexBufferD3D11::VertexBufferD3D11(int32_t size_, int32_t flags_, const void* initialData)
    : VertexBufferBase(size_, flags_), storage(size_, flags_, initialData, gpu::BindVertexBuffer)
{
}

VertexBufferD3D11::~VertexBufferD3D11() = default;

void* VertexBufferD3D11::map(int32_t offset, int32_t)
{
    return storage.map(size, flags, offset);
}

void VertexBufferD3D11::unmap(int32_t offset, int32_t size_)
{
    storage.unmap(flags, offset, size_);
}

} // namespace kj
