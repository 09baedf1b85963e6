/*
 * Turns vertex layouts into device input elements and binds the buffers they describe. Each
 * constructor walks the attributes, lets element() fill in format, slot and offset, adds a
 * semantic name from the fixed table, and hashes the finished list into layoutKey. The bind
 * functions later read the buffers and layouts, not the elements. The bound-object pointers in
 * RendererD3D11::State are shared with the renderer: a destructor clears the one that names the
 * dying object, and does so only on the device thread.
 */
#include "engine/render/GeometryD3D11.h"

#include "engine/core/Crc32.h"
#include "engine/io/Log.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"

#include <cstring>
#include <utility>

namespace kj {

namespace {

// The fixed semantic names; an element's name points into this table, and its position is what
// the layout key hashes.
constexpr int32_t kPosition = 0;
constexpr int32_t kNormal = 1;
constexpr int32_t kTexCoord = 2;
constexpr int32_t kColor = 3;
constexpr int32_t kFirstAttribute = 4;
constexpr int32_t kFirstInstance = 20;
constexpr int32_t kNamesPerTable = 16;
constexpr uint32_t kNoSemantic = 0xFFFFFFFFu;

// Order matters: the constants above index this table and a name's position goes into the layout
// key, so moving or inserting a name changes keys. INSTANCE_A sits at 20, after 4 fixed names and
// 16 attribute names.
const char* const kSemanticNames[] = {
    "SV_Position", "NORMAL", "TEXCOORD", "COLOR",
    "ATTRIBUTE_A", "ATTRIBUTE_B", "ATTRIBUTE_C", "ATTRIBUTE_D", "ATTRIBUTE_E", "ATTRIBUTE_F", "ATTRIBUTE_G",
    "ATTRIBUTE_H", "ATTRIBUTE_I", "ATTRIBUTE_J", "ATTRIBUTE_K", "ATTRIBUTE_L", "ATTRIBUTE_M", "ATTRIBUTE_N",
    "ATTRIBUTE_O", "ATTRIBUTE_P",
    "INSTANCE_A", "INSTANCE_B", "INSTANCE_C", "INSTANCE_D", "INSTANCE_E", "INSTANCE_F", "INSTANCE_G",
    "INSTANCE_H", "INSTANCE_I", "INSTANCE_J", "INSTANCE_K", "INSTANCE_L", "INSTANCE_M", "INSTANCE_N",
    "INSTANCE_O", "INSTANCE_P",
};
constexpr int32_t kSemanticNameCount = int32_t(sizeof(kSemanticNames) / sizeof(kSemanticNames[0]));
static_assert(kSemanticNameCount == kFirstInstance + kNamesPerTable);

// Compares addresses, not text, which works because the constructors take their names from this
// table. An equal string stored elsewhere would come back as kNoSemantic, as would a null name.
uint32_t semanticId(const char* name)
{
    for (int32_t i = 0; i < kSemanticNameCount; ++i)
        if (kSemanticNames[i] == name)
            return uint32_t(i);
    return kNoSemantic;
}

bool startsWith(const String& text, const char* prefix)
{
    return std::strncmp(text.cStr(), prefix, std::strlen(prefix)) == 0;
}

// Leaves the semantic name and index, the slot class and the step rate at the descriptor's
// defaults; the constructors set those they need.
gpu::InputElementDesc element(const VertexAttribute& attribute, uint32_t slot)
{
    gpu::InputElementDesc e;
    e.format = vertexElementFormat(attribute.dataType, attribute.isNormalized, attribute.numComponents);
    e.inputSlot = slot;
    // -1 (no offset known) is Direct3D's "append aligned".
    e.alignedByteOffset = uint32_t(attribute.byteOffset);
    return e;
}

// Seven little-endian words per element; nothing of the record's padding or of a pointer's value.
uint32_t layoutKeyOf(const Array<gpu::InputElementDesc>& elements)
{
    uint32_t crc = 0;
    for (const gpu::InputElementDesc& e : elements) {
        const uint32_t words[7] = {
            semanticId(e.semanticName), e.semanticIndex, uint32_t(e.format), e.inputSlot, e.alignedByteOffset,
            uint32_t(e.inputSlotClass), e.instanceDataStepRate,
        };
        unsigned char bytes[sizeof(words)];
        // Shifting the bytes out keeps the key independent of the host's byte order: the word
        // 0x00000102 is stored as 02 01 00 00.
        for (int32_t w = 0; w < 7; ++w)
            for (int32_t b = 0; b < 4; ++b)
                bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
        // The running value seeds the next call, so the order of the elements counts. An empty
        // list keeps the key 0.
        crc = crc32(bytes, sizeof(bytes), crc);
    }
    return crc;
}

// The downcast is unchecked: a non-null vertex buffer in a geometry or batch must be a
// VertexBufferD3D11. A null pointer becomes a null device buffer, which leaves the slot empty.
gpu::Buffer* deviceBuffer(const SharedPtr<VertexBufferBase>& buffer)
{
    return buffer ? static_cast<VertexBufferD3D11&>(*buffer).storage.buffer : nullptr;
}

uint32_t strideOf(const SharedPtr<VertexLayout>& layout)
{
    return layout ? uint32_t(layout->stride) : 0u;
}

} // namespace

// Three components of an 8-bit or 16-bit type give Unknown without a log line, as the device has
// no such formats; normalised 32-bit integers do the same. Float ignores the normalised flag, so
// both halves of its row are equal.
gpu::Format vertexElementFormat(VertexDataType dataType, bool isNormalized, int32_t numComponents)
{
    using F = gpu::Format;
    // Rows by data type from Float; columns k = 1 to 4, normalised then not.
    static const F table[6][2][4] = {
        {{F::R32Float, F::R32G32Float, F::R32G32B32Float, F::R32G32B32A32Float},
         {F::R32Float, F::R32G32Float, F::R32G32B32Float, F::R32G32B32A32Float}},
        {{F::R8Snorm, F::R8G8Snorm, F::Unknown, F::R8G8B8A8Snorm},
         {F::R8Sint, F::R8G8Sint, F::Unknown, F::R8G8B8A8Sint}},
        {{F::R16Snorm, F::R16G16Snorm, F::Unknown, F::R16G16B16A16Snorm},
         {F::R16Sint, F::R16G16Sint, F::Unknown, F::R16G16B16A16Sint}},
        {{F::R8Unorm, F::R8G8Unorm, F::Unknown, F::R8G8B8A8Unorm},
         {F::R8Uint, F::R8G8Uint, F::Unknown, F::R8G8B8A8Uint}},
        {{F::R16Unorm, F::R16G16Unorm, F::Unknown, F::R16G16B16A16Unorm},
         {F::R16Uint, F::R16G16Uint, F::Unknown, F::R16G16B16A16Uint}},
        {{F::Unknown, F::Unknown, F::Unknown, F::Unknown},
         {F::R32Uint, F::R32G32Uint, F::R32G32B32Uint, F::R32G32B32A32Uint}},
    };
    // Rows count from Float, so a type below it turns negative and is caught together with those
    // past the last row. Float with 3 components reads row 0, column 2: R32G32B32Float.
    const int32_t row = int32_t(dataType) - int32_t(VertexDataType::Float);
    if (row < 0 || row >= 6 || numComponents < 1 || numComponents > 4) {
        print_message("D3D11: Unknown format!");
        return F::Unknown;
    }
    return table[row][isNormalized ? 0 : 1][numComponents - 1];
}

gpu::Format indexBufferFormat(IndexDataType indexType)
{
    switch (indexType) {
    case IndexDataType::UnsignedShort:
        return gpu::Format::R16Uint;
    case IndexDataType::UnsignedInt:
        return gpu::Format::R32Uint;
    default:
        return gpu::Format::Unknown;
    }
}

// Attributes named a_position, a_texCoord3, a_boneIndice and then one unlisted name become
// SV_Position 0, TEXCOORD 0, ATTRIBUTE_B and ATTRIBUTE_C. Without a vertex layout the list stays
// empty and the key is 0.
GeometryD3D11::GeometryD3D11(SharedPtr<IndexLayout> indexLayout_, SharedPtr<IndexBufferBase> indexBuffer_,
                             SharedPtr<VertexLayout> vertexLayout_, SharedPtr<VertexBufferBase> vertexBuffer_)
    : indexLayout(std::move(indexLayout_)), indexBuffer(std::move(indexBuffer_)),
      vertexLayout(std::move(vertexLayout_)), vertexBuffer(std::move(vertexBuffer_))
{
    if (vertexLayout) {
        uint32_t texCoords = 0;
        uint32_t colors = 0;
        int32_t attributes = 0;
        inputElements.reserve(vertexLayout->attributes.size());
        for (const VertexAttribute& attribute : vertexLayout->attributes) {
            gpu::InputElementDesc e = element(attribute, 0);
            if (attribute.name == "a_position") {
                e.semanticName = kSemanticNames[kPosition];
            } else if (attribute.name == "a_normal") {
                e.semanticName = kSemanticNames[kNormal];
            } else if (startsWith(attribute.name, "a_texCoord")) {
                e.semanticName = kSemanticNames[kTexCoord];
                e.semanticIndex = texCoords++;
            } else if (startsWith(attribute.name, "a_color")) {
                e.semanticName = kSemanticNames[kColor];
                e.semanticIndex = colors++;
            } else if (attributes < kNamesPerTable) {
                // The mesh shaders read the tangent as A and skinning as B and C: a skinned mesh
                // without a tangent leaves A out.
                if (attributes == 0 && attribute.name == "a_boneIndice")
                    attributes = 1;
                // If a tangent came first, the counter is already 1 and a_boneIndice takes B
                // without the jump. After a jump fifteen names remain, B to P.
                e.semanticName = kSemanticNames[kFirstAttribute + attributes++];
            } else {
                print_message("D3D11: Too many vertex attributes!");
            }
            // An element left without a name is added too, which keeps inputElements in step with
            // the layout's attributes.
            inputElements.append(e);
        }
    }
    // Taken last, because the hash covers the names and indices set in the loop.
    layoutKey = layoutKeyOf(inputElements);
}

namespace {

// A later geometry or batch made at the same address must not pass for the bound one. Only the
// drawing thread binds them, so one freed elsewhere was never bound.
RendererD3D11::State* drawingState()
{
    // The thread is checked before the state is asked for, so a release on another thread neither
    // reads nor writes the bound pointers.
    gpu::Device* device = RendererD3D11::device();
    return device && device->onDeviceThread() ? RendererD3D11::state() : nullptr;
}

} // namespace

// Clears only the remembered pointer. This body makes no device call, so it does not unbind the
// buffers set on the context.
GeometryD3D11::~GeometryD3D11()
{
    if (RendererD3D11::State* state = drawingState(); state && state->currentGeometry == this)
        state->currentGeometry = nullptr;
}

const RTTITypeClass* GeometryD3D11::getType() const
{
    return typeOf<GeometryBase>();
}

BatchD3D11::BatchD3D11(const Array<SharedPtr<VertexLayout>>& streamLayouts_,
                       const Array<SharedPtr<VertexBufferBase>>& streamBuffers_, const Array<int32_t>& stepRates_,
                       int32_t streamCount)
{
    // Cuts the count to the shortest list so that the loop can index all three: asking for 3 with
    // lists of 4, 2 and 3 entries gives 2. A negative count gives an empty batch.
    int32_t n = streamCount < 0 ? 0 : streamCount;
    n = n < streamLayouts_.size() ? n : streamLayouts_.size();
    n = n < streamBuffers_.size() ? n : streamBuffers_.size();
    n = n < stepRates_.size() ? n : stepRates_.size();
    streamLayouts.reserve(n);
    streamBuffers.reserve(n);
    stepRates.reserve(n);
    // Not reset between streams: two streams with two and three attributes take INSTANCE_A to
    // INSTANCE_E.
    int32_t instances = 0;
    for (int32_t j = 0; j < n; ++j) {
        streamLayouts.append(streamLayouts_[j]);
        streamBuffers.append(streamBuffers_[j]);
        stepRates.append(stepRates_[j]);
        // The stream was still appended above, null layout included, so later streams keep their
        // slot of j + 1. It just adds no elements.
        if (!streamLayouts_[j])
            continue;
        // Slot 0 is the geometry's; a stream past the last slot cannot be bound.
        const bool bindable = uint32_t(j) + 1 < gpu::kVertexBufferSlots;
        if (!bindable)
            print_message("D3D11: Too many instance streams!");
        for (const VertexAttribute& attribute : streamLayouts_[j]->attributes) {
            gpu::InputElementDesc e = element(attribute, uint32_t(j) + 1);
            e.inputSlotClass = gpu::InputClassification::PerInstance;
            e.instanceDataStepRate = uint32_t(stepRates_[j]);
            // Attributes of a stream past the last slot use up no names and log nothing more,
            // since the stream itself was logged once. They still enter the list, and so the key,
            // unnamed.
            if (instances < kNamesPerTable && bindable)
                e.semanticName = kSemanticNames[kFirstInstance + instances++];
            else if (bindable)
                print_message("D3D11: Too many instance attributes!");
            inputElements.append(e);
        }
    }
    layoutKey = layoutKeyOf(inputElements);
}

BatchD3D11::~BatchD3D11()
{
    if (RendererD3D11::State* state = drawingState(); state && state->currentBatch == this)
        state->currentBatch = nullptr;
}

const RTTITypeClass* BatchD3D11::getType() const
{
    return typeOf<BatchBase>();
}

// Missing parts are set as null rather than skipped, so that no buffer of the previous drawable
// stays in slot 0 or as the index buffer.
void bindGeometry(gpu::DeviceContext& context, const GeometryD3D11& geometry)
{
    gpu::Buffer* buffer = deviceBuffer(geometry.vertexBuffer);
    const uint32_t stride = strideOf(geometry.vertexLayout);
    const uint32_t offset = 0;
    context.setVertexBuffers(0, 1, &buffer, &stride, &offset);
    gpu::Buffer* indices =
        geometry.indexBuffer ? static_cast<IndexBufferD3D11&>(*geometry.indexBuffer).storage.buffer : nullptr;
    const gpu::Format format = geometry.indexLayout ? indexBufferFormat(geometry.indexLayout->indexType)
                                                    : gpu::Format::Unknown;
    context.setIndexBuffer(indices, format, 0);
}

// Slots above the last stream are not part of the call and keep what they held.
void bindGeometryInstanced(gpu::DeviceContext& context, const GeometryD3D11& geometry, const BatchD3D11& batch)
{
    gpu::Buffer* buffers[gpu::kVertexBufferSlots] = {};
    uint32_t strides[gpu::kVertexBufferSlots] = {};
    const uint32_t offsets[gpu::kVertexBufferSlots] = {};
    buffers[0] = deviceBuffer(geometry.vertexBuffer);
    strides[0] = strideOf(geometry.vertexLayout);
    uint32_t count = 1;
    // Stream j lands at index j + 1, so two streams end with count 3. The constructor fills both
    // stream lists together, which makes j valid for each. Streams beyond the last slot are left
    // out, in line with the bindable test there.
    for (int32_t j = 0; j < batch.streamBuffers.size() && count < gpu::kVertexBufferSlots; ++j, ++count) {
        buffers[count] = deviceBuffer(batch.streamBuffers[j]);
        strides[count] = strideOf(batch.streamLayouts[j]);
    }
    context.setVertexBuffers(0, count, buffers, strides, offsets);
}

} // namespace kj
