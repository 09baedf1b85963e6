#pragma once
// The five buffer classes over the GPU device (engine/gpu/Device.h). Made on any thread; map and
// unmap on the thread that draws.
//
//   class                 device buffer           map returns            unmap sends
//   ResourceBufferD3D11   none                    the instance + offset  nothing; marks the
//                                                                        renderer's resources stale
//   UniformBufferD3D11    dynamic, constant       CPU copy + offset      the first size bytes of
//                                                                        the copy (offset unused)
//   TextureBufferD3D11    dynamic, shader res.    the discarded buffer   (the written bytes)
//                         with a float4 view
//   Index/VertexBuffer    flags 2: dynamic        the discarded buffer   (the written bytes)
//   D3D11                 flags 1: dynamic        CPU copy + offset      the first offset + size
//                                                                        bytes of the copy
//                         else: immutable         null (logged)          nothing
//
// A device that refuses a buffer leaves it without one: map then returns null for the device
// cases, and unmap sends nothing.
#include "engine/core/Array.h"
#include "engine/render/GpuBuffer.h"
#include "engine/reflection/Reflection.h"

namespace kj {

namespace gpu {
class Buffer;
class ShaderResourceView;
} // namespace gpu

class ResourceBufferD3D11 final : public ResourceBufferBase {
public:
    // Holds one constructed instance of type; flags 1.
    explicit ResourceBufferD3D11(const RTTIType& type);
    ~ResourceBufferD3D11() override;
    void* map(int32_t offset, int32_t size) override;
    void unmap(int32_t offset, int32_t size) override;

    const RTTIType* type;
    Array<uint8_t> data;
    bool mapped = false;
};

class UniformBufferD3D11 final : public UniformBufferBase {
public:
    UniformBufferD3D11(int32_t size, int32_t flags);
    ~UniformBufferD3D11() override;
    void* map(int32_t offset, int32_t size) override;
    void unmap(int32_t offset, int32_t size) override;

    gpu::Buffer* buffer = nullptr;
    Array<uint8_t> cpuCopy;
    bool mapped = false;
};

class TextureBufferD3D11 final : public UniformBufferBase {
public:
    TextureBufferD3D11(int32_t size, int32_t flags);
    ~TextureBufferD3D11() override;
    void* map(int32_t offset, int32_t size) override;
    void unmap(int32_t offset, int32_t size) override;

    gpu::Buffer* buffer = nullptr;
    gpu::ShaderResourceView* view = nullptr;
    bool mapped = false;
};

// The shared map and unmap of index and vertex buffers.
class GeometryBufferD3D11 {
public:
    GeometryBufferD3D11(int32_t size, int32_t flags, const void* initialData, uint32_t bindFlag);
    ~GeometryBufferD3D11();
    void* map(int32_t size, int32_t flags, int32_t offset);
    void unmap(int32_t flags, int32_t offset, int32_t size);

    gpu::Buffer* buffer = nullptr;
    Array<uint8_t> cpuCopy;
    bool mapped = false;
};

class IndexBufferD3D11 final : public IndexBufferBase {
public:
    IndexBufferD3D11(int32_t size, int32_t flags, const void* initialData);
    ~IndexBufferD3D11() override;
    void* map(int32_t offset, int32_t size) override;
    void unmap(int32_t offset, int32_t size) override;

    GeometryBufferD3D11 storage;
};

class VertexBufferD3D11 final : public VertexBufferBase {
public:
    VertexBufferD3D11(int32_t size, int32_t flags, const void* initialData);
    ~VertexBufferD3D11() override;
    void* map(int32_t offset, int32_t size) override;
    void unmap(int32_t offset, int32_t size) override;

    GeometryBufferD3D11 storage;
};

} // namespace kj
