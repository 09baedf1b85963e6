/*
 * Finds or makes the input layout that pairs a vertex shader with a geometry, optionally joined by
 * a batch's elements. A lookup scans the list that fits the request, and on a miss has the device
 * build a layout and stores the result under the same keys. Pointers handed out are borrowed,
 * since the destructor releases what the lists hold.
 */
#include "engine/render/InputLayoutCache.h"

#include "engine/gpu/Device.h"
#include "engine/render/GeometryD3D11.h"

namespace kj {

namespace {

gpu::InputLayout* create(gpu::Device& device, gpu::Shader& vertexShader, const GeometryD3D11& geometry,
                         const BatchD3D11* batch)
{
    // Without a batch the geometry's own array goes to the device, so nothing is copied.
    if (!batch)
        return device.createInputLayout(geometry.inputElements.data(), uint32_t(geometry.inputElements.size()),
                                        vertexShader);
    Array<gpu::InputElementDesc> elements;
    elements.reserve(geometry.inputElements.size() + batch->inputElements.size());
    // Geometry elements come first and the batch's follow; the joined array lives only for the
    // device call.
    for (const gpu::InputElementDesc& e : geometry.inputElements)
        elements.append(e);
    for (const gpu::InputElementDesc& e : batch->inputElements)
        elements.append(e);
    return device.createInputLayout(elements.data(), uint32_t(elements.size()), vertexShader);
}

} // namespace

InputLayoutCache::~InputLayoutCache()
{
    // Refused layouts are stored as null, hence the test before each release.
    for (Entry& entry : m_byGeometry)
        if (entry.layout)
            entry.layout->release();
    for (BatchEntry& entry : m_byGeometryAndBatch)
        if (entry.layout)
            entry.layout->release();
}

gpu::InputLayout* InputLayoutCache::find(gpu::Device& device, gpu::Shader* vertexShader, const GeometryD3D11& geometry,
                                         const BatchD3D11* batch)
{
    // The first entry with the keys ends the scan; a null one is retried in place.
    gpu::InputLayout** slot = nullptr;
    // Both keys must match here: geometry 7 with batch 3 is a different entry from geometry 7 with
    // batch 4, and geometry 7 alone lives in the other list.
    if (batch) {
        for (BatchEntry& entry : m_byGeometryAndBatch)
            if (entry.geometryKey == geometry.layoutKey && entry.batchKey == batch->layoutKey) {
                slot = &entry.layout;
                break;
            }
    } else {
        for (Entry& entry : m_byGeometry)
            if (entry.geometryKey == geometry.layoutKey) {
                slot = &entry.layout;
                break;
            }
    }
    if (slot && *slot)
        return *slot;
    // Nothing is recorded in this case, so a later lookup that brings a shader can still make the
    // layout. A layout already cached is returned above without needing one.
    if (!vertexShader)
        return nullptr;
    gpu::InputLayout* layout = create(device, *vertexShader, geometry, batch);
    // The slot still points into its list because nothing was appended since the scan.
    if (slot) {
        *slot = layout;
        return layout;
    }
    try {
        if (batch)
            m_byGeometryAndBatch.append(BatchEntry{geometry.layoutKey, batch->layoutKey, layout});
        else
            m_byGeometry.append(Entry{geometry.layoutKey, layout});
    } catch (...) {
        // The append failed, so no entry owns the new layout; it is released here or it would
        // leak.
        if (layout)
            layout->release();
        throw;
    }
    return layout;
}

} // namespace kj
