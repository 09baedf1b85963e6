#pragma once
// kj::InputLayoutCache: the input layouts one shader program has made, by layout key: one list by
// geometry key, one by geometry and batch key. A layout is made on its keys' first use from the
// geometry's elements (followed by the batch's) and the program's vertex shader; per draw the
// lookup is a scan of a short list comparing one or two integers.
//
//   gpu::InputLayout* layout = cache.find(device, vertexShader, geometry, batch);   // batch or null
//
// A layout the device refuses is kept as null under its keys and made again at the next lookup;
// the retry replaces that entry, so a refused layout costs one device call per draw and the list
// does not grow. The cache owns its layouts and releases them when destroyed. It belongs to the
// drawing thread, and the program gives it the same vertex shader at every lookup.
#include "engine/core/Array.h"

#include <cstdint>

namespace kj {

namespace gpu {
class Device;
class InputLayout;
class Shader;
} // namespace gpu

class GeometryD3D11;
class BatchD3D11;

class InputLayoutCache {
public:
    InputLayoutCache() noexcept = default;
    InputLayoutCache(const InputLayoutCache&) = delete;
    InputLayoutCache& operator=(const InputLayoutCache&) = delete;
    ~InputLayoutCache();

    // The layout for the geometry (with the batch's instance streams when batch is given); null
    // when the device refused it or there is no vertex shader.
    gpu::InputLayout* find(gpu::Device& device, gpu::Shader* vertexShader, const GeometryD3D11& geometry,
                           const BatchD3D11* batch = nullptr);

    // Entries of the two lists, null ones included.
    int32_t geometryEntries() const noexcept { return m_byGeometry.size(); }
    int32_t batchEntries() const noexcept { return m_byGeometryAndBatch.size(); }

private:
    struct Entry {
        uint32_t geometryKey;
        gpu::InputLayout* layout;
    };
    struct BatchEntry {
        uint32_t geometryKey;
        uint32_t batchKey;
        gpu::InputLayout* layout;
    };

    Array<Entry> m_byGeometry;
    Array<BatchEntry> m_byGeometryAndBatch;
};

} // namespace kj
