#pragma once
// What the text meshes build on: the layouts of their vertex and index records, and typed mapped
// windows of their GPU buffers.
//
//   kj::MappedRange<DefaultVertex> vertices = kj::mapRange<DefaultVertex>(vertexBuffer, n);
//   ... write vertices.data[0] to vertices.data[n - 1] ...
//   kj::finishRange(vertices);              // unmaps the bytes of the elements first .. first + count
#include "engine/core/SharedPtr.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

namespace kj {

// A mapped window of count elements of T, from element first on.
template <class T>
struct MappedRange {
    MemoryMappable* buffer = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    T* data = nullptr;
};

// Maps the first count elements of buffer (bytes 0 to count * sizeof(T)).
template <class T>
MappedRange<T> mapRange(MemoryMappable* buffer, int32_t count)
{
    void* bytes = buffer->map(0, count * int32_t(sizeof(T)));
    return MappedRange<T>{buffer, 0, count, static_cast<T*>(bytes)};
}

// Unmaps the range's elements; the range must not be used afterwards.
template <class T>
void finishRange(const MappedRange<T>& range)
{
    range.buffer->unmap(range.first * int32_t(sizeof(T)), range.count * int32_t(sizeof(T)));
}

// The shared index layout of a reflected index record (TriangleU16: triangles of 16-bit indices).
template <class T>
SharedPtr<IndexLayout> createBatch()
{
    return createBatchFromIndexType(*typeOf<T>());
}

// The shared vertex layout of a reflected vertex record (DefaultVertex: 24 bytes).
template <class T>
SharedPtr<VertexLayout> createGeometry()
{
    return createGeometryFromVertexType(*typeOf<T>());
}

} // namespace kj
