#pragma once
// kj::MemoryMappable: every block of GPU memory the CPU writes. map hands out a writable pointer
// and unmap publishes what was written; callers pair them with the same arguments:
//
//   void* bytes = buffer->map(0, n);   // write n bytes
//   buffer->unmap(0, n);
//
// The flags say how: kKeepCpuCopy keeps the contents in memory across maps (each unmap sends the
// copy's prefix up to the end of the written range), kDynamic writes the device buffer directly
// and drops its contents at every map (the caller writes everything it needs). Dynamic wins when
// both are set. The renderer's factories (RendererD3D11.h) make the buffers; everything above the
// backend sees only these bases. map and unmap belong to the thread that draws.
#include <cstdint>

namespace kj {

class MemoryMappable {
public:
    static constexpr int32_t kKeepCpuCopy = 1;
    static constexpr int32_t kDynamic = 2;

    MemoryMappable(const MemoryMappable&) = delete;
    MemoryMappable& operator=(const MemoryMappable&) = delete;
    virtual ~MemoryMappable();

    virtual void* map(int32_t offset, int32_t size) = 0;
    virtual void unmap(int32_t offset, int32_t size) = 0;

    // Byte size of the buffer.
    int32_t size;
    int32_t flags;

protected:
    MemoryMappable(int32_t size_, int32_t flags_) noexcept : size(size_), flags(flags_) {}
};

// A CPU-side instance of a reflected record naming the textures and buffers a shader binds.
class ResourceBufferBase : public MemoryMappable {
protected:
    using MemoryMappable::MemoryMappable;
};

class UniformBufferBase : public MemoryMappable {
public:
    static constexpr int32_t kConstantBuffer = 0;
    static constexpr int32_t kTextureBuffer = 1;

    // kConstantBuffer or kTextureBuffer.
    int32_t kind;

protected:
    UniformBufferBase(int32_t size_, int32_t flags_, int32_t kind_) noexcept : MemoryMappable(size_, flags_), kind(kind_) {}
};

class IndexBufferBase : public MemoryMappable {
protected:
    using MemoryMappable::MemoryMappable;
};

class VertexBufferBase : public MemoryMappable {
protected:
    using MemoryMappable::MemoryMappable;
};

} // namespace kj
