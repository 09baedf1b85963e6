/*
 * Describes the world renderer's texture-slot records and two vertex formats by reflection, and
 * builds or fills the buffers that go with them. Each registration ties a struct field to a shader
 * name, and the size checks stop the build when a struct no longer has the expected bytes. The
 * functions below look up frame buffers, write terrain slots, map weapon trail vertices and create
 * triangle geometry, either fixed at creation or with CPU arrays beside dynamic buffers.
 */
#include "world/render/WorldResources.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/Resource.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"

#include <cstddef>
#include <cstring>

// The slot is declared as a texture array, unlike the numbered records below, which are plain 2D
// textures.
KJ_REGISTER_CLASS(TextureArray0Resource, kj::RTTINoParent,
                  KJ_FIELD(textureArray0, new kj::ReflectResource("u_textureArray0", kTexture2DArray)));
// One pointer of 8 bytes, so this holds in a 64-bit build only.
static_assert(sizeof(TextureArray0Resource) == 8);

// This record and the twelve after it have the same shape and differ in the shader name they
// carry. Each holds a single slot, so a number can be bound without the others.
KJ_REGISTER_CLASS(Texture0Resource, kj::RTTINoParent,
                  KJ_FIELD(texture0, new kj::ReflectResource("u_texture0", kTexture2D)));
static_assert(sizeof(Texture0Resource) == 8);

KJ_REGISTER_CLASS(Texture1Resource, kj::RTTINoParent,
                  KJ_FIELD(texture1, new kj::ReflectResource("u_texture1", kTexture2D)));
static_assert(sizeof(Texture1Resource) == 8);

KJ_REGISTER_CLASS(Texture2Resource, kj::RTTINoParent,
                  KJ_FIELD(texture2, new kj::ReflectResource("u_texture2", kTexture2D)));
static_assert(sizeof(Texture2Resource) == 8);

KJ_REGISTER_CLASS(Texture3Resource, kj::RTTINoParent,
                  KJ_FIELD(texture3, new kj::ReflectResource("u_texture3", kTexture2D)));
static_assert(sizeof(Texture3Resource) == 8);

KJ_REGISTER_CLASS(Texture4Resource, kj::RTTINoParent,
                  KJ_FIELD(texture4, new kj::ReflectResource("u_texture4", kTexture2D)));
static_assert(sizeof(Texture4Resource) == 8);

KJ_REGISTER_CLASS(Texture5Resource, kj::RTTINoParent,
                  KJ_FIELD(texture5, new kj::ReflectResource("u_texture5", kTexture2D)));
static_assert(sizeof(Texture5Resource) == 8);

KJ_REGISTER_CLASS(Texture6Resource, kj::RTTINoParent,
                  KJ_FIELD(texture6, new kj::ReflectResource("u_texture6", kTexture2D)));
static_assert(sizeof(Texture6Resource) == 8);

KJ_REGISTER_CLASS(Texture7Resource, kj::RTTINoParent,
                  KJ_FIELD(texture7, new kj::ReflectResource("u_texture7", kTexture2D)));
static_assert(sizeof(Texture7Resource) == 8);

KJ_REGISTER_CLASS(Texture8Resource, kj::RTTINoParent,
                  KJ_FIELD(texture8, new kj::ReflectResource("u_texture8", kTexture2D)));
static_assert(sizeof(Texture8Resource) == 8);

KJ_REGISTER_CLASS(Texture9Resource, kj::RTTINoParent,
                  KJ_FIELD(texture9, new kj::ReflectResource("u_texture9", kTexture2D)));
static_assert(sizeof(Texture9Resource) == 8);

KJ_REGISTER_CLASS(Texture10Resource, kj::RTTINoParent,
                  KJ_FIELD(texture10, new kj::ReflectResource("u_texture10", kTexture2D)));
static_assert(sizeof(Texture10Resource) == 8);

KJ_REGISTER_CLASS(Texture11Resource, kj::RTTINoParent,
                  KJ_FIELD(texture11, new kj::ReflectResource("u_texture11", kTexture2D)));
static_assert(sizeof(Texture11Resource) == 8);

KJ_REGISTER_CLASS(Texture12Resource, kj::RTTINoParent,
                  KJ_FIELD(texture12, new kj::ReflectResource("u_texture12", kTexture2D)));
static_assert(sizeof(Texture12Resource) == 8);

KJ_REGISTER_CLASS(GBufferResource, kj::RTTINoParent,
                  KJ_FIELD(color, new kj::ReflectResource("u_color", kTexture2D)),
                  KJ_FIELD(normal, new kj::ReflectResource("u_normal", kTexture2D)),
                  KJ_FIELD(depth, new kj::ReflectResource("u_depth", kTexture2D)),
                  KJ_FIELD(id, new kj::ReflectResource("u_id", kTexture2D)),
                  KJ_FIELD(motionVectors, new kj::ReflectResource("u_motionVectors", kTexture2D)));
// Five pointers of 8 bytes; a slot added to the struct must be registered above and counted here.
static_assert(sizeof(GBufferResource) == 40);

KJ_REGISTER_CLASS(MaterialResource, kj::RTTINoParent,
                  KJ_FIELD(albedoAndSpec, new kj::ReflectResource("u_albedoAndSpec", kTexture2D)),
                  KJ_FIELD(normalTexture, new kj::ReflectResource("u_normalTexture", kTexture2D)),
                  KJ_FIELD(roughnessTexture, new kj::ReflectResource("u_roughnessTexture", kTexture2D)),
                  KJ_FIELD(alpha, new kj::ReflectResource("u_alpha", kTexture2D)),
                  KJ_FIELD(secondaryNormalTexture, new kj::ReflectResource("u_secondaryNormalTexture", kTexture2D)));
static_assert(sizeof(MaterialResource) == 40);

// Three pairs of arrays, for base, cover and vertical, each with an albedo and a normal array.
// fillTerrainMaterialResource writes all six, so a new slot has to be added there too.
KJ_REGISTER_CLASS(TerrainMaterialResource, kj::RTTINoParent,
                  KJ_FIELD(baseAlbedoAndSpecArray, new kj::ReflectResource("u_baseAlbedoAndSpecArray", kTexture2DArray)),
                  KJ_FIELD(baseNormalAndGlossArray, new kj::ReflectResource("u_baseNormalAndGlossArray", kTexture2DArray)),
                  KJ_FIELD(coverAlbedoAndSpecArray, new kj::ReflectResource("u_coverAlbedoAndSpecArray", kTexture2DArray)),
                  KJ_FIELD(coverNormalAndGlossArray, new kj::ReflectResource("u_coverNormalAndGlossArray", kTexture2DArray)),
                  KJ_FIELD(verticalAlbedoAndSpecArray, new kj::ReflectResource("u_verticalAlbedoAndSpecArray", kTexture2DArray)),
                  KJ_FIELD(verticalNormalAndGlossArray, new kj::ReflectResource("u_verticalNormalAndGlossArray", kTexture2DArray)));
static_assert(sizeof(TerrainMaterialResource) == 48);

// A vertex that carries nothing but a 4-byte id.
KJ_REGISTER_CLASS(VertexId, kj::RTTINoParent, KJ_FIELD(id, new kj::ReflectVertexAttribute("a_id", false)));
static_assert(sizeof(VertexId) == 4);

// Registered with uv before color, although color comes first in memory.
KJ_REGISTER_CLASS(WeaponTrailVertex, kj::RTTINoParent,
                  KJ_FIELD(position, new kj::ReflectVertexAttribute("a_position", false)),
                  KJ_FIELD(uv, new kj::ReflectVertexAttribute("a_uv", false)),
                  KJ_FIELD(color, new kj::ReflectVertexAttribute("a_color", true)),
                  KJ_FIELD(alpha, new kj::ReflectVertexAttribute("a_alpha", false)));
static_assert(sizeof(WeaponTrailVertex) == 28);
// Position fills bytes 0 to 11, color 12 to 15, and uv and alpha share 16 to 27. Swapping uv and
// color in the struct would keep the size at 28, so the offsets are checked as well.
static_assert(offsetof(WeaponTrailVertex, uv) == 16 && offsetof(WeaponTrailVertex, color) == 12);

kj::SharedPtr<kj::FrameBuffer>* findFrameBuffer(const char* name) noexcept
{
    // The registry keeps the cell, and with it the pointer.
    kj::ResourceCell<kj::FrameBuffer>* cell = kj::findResourceCell<kj::FrameBuffer>(name);
    // The address of the cell's pointer is returned, not a copy, so a caller that keeps it sees a
    // frame buffer put there later. Null means that no cell has this name; whether the cell's own
    // pointer is set is left to the caller.
    return cell ? &cell->resource : nullptr;
}

void fillTerrainMaterialResource(kj::ResourceBufferBase& buffer, kj::Texture2D* texture)
{
    // The cast is unchecked: the buffer must be laid out as TerrainMaterialResource and hold at
    // least its 48 bytes.
    auto* slots = static_cast<TerrainMaterialResource*>(buffer.map(0, int32_t(sizeof(TerrainMaterialResource))));
    // All six slots get the same texture, and a null texture puts null in each. None is skipped,
    // so nothing depends on what the mapped memory held before.
    slots->baseAlbedoAndSpecArray = texture;
    slots->baseNormalAndGlossArray = texture;
    slots->coverAlbedoAndSpecArray = texture;
    slots->coverNormalAndGlossArray = texture;
    slots->verticalAlbedoAndSpecArray = texture;
    slots->verticalNormalAndGlossArray = texture;
    // The same range as the map call, and slots must not be used after it.
    buffer.unmap(0, int32_t(sizeof(TerrainMaterialResource)));
}

kj::MappedRange<WeaponTrailVertex> mapWeaponTrailVertices(kj::VertexBufferBase& buffer, int32_t count)
{
    // The count is in vertices, not bytes: 10 vertices stand for 280 bytes. The template argument
    // fixes the format, so the buffer must have been made for WeaponTrailVertex.
    return kj::mapRange<WeaponTrailVertex>(&buffer, count);
}

kj::SharedPtr<kj::GeometryBase> createTriangleGeometry(const uint16_t (&indices)[3],
                                                       const DefaultVertex (&vertices)[3])
{
    // The parameters are references to arrays of three, so sizeof gives the whole array: 3 * 2 and
    // 3 * 24 bytes. Plain pointer parameters would give the size of a pointer.
    static_assert(sizeof(indices) == 6 && sizeof(vertices) == 72);
    // Flags of 0 ask for neither the CPU copy nor the dynamic use that DynamicGeometry requests;
    // the contents are handed over at creation.
    const kj::SharedPtr<kj::IndexBufferBase> indexBuffer =
        RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices);
    const kj::SharedPtr<kj::VertexBufferBase> vertexBuffer =
        RendererD3D11::createVertexBuffer(int32_t(sizeof(vertices)), 0, vertices);
    // The batch type tells how to read the indices, as 16-bit triangles, and the geometry type how
    // to read the vertices; both must agree with the buffers beside them.
    return RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), indexBuffer,
                                         kj::createGeometry<DefaultVertex>(), vertexBuffer);
}

// Capacities count elements. The CPU arrays and the buffers get their sizes here together, so
// resizing an array later leaves its buffer at the old size.
DynamicGeometry::DynamicGeometry(int32_t indexCapacity, int32_t vertexCapacity)
{
    indices.resize(indexCapacity);
    vertices.resize(vertexCapacity);
    // Clears every byte of the vertices, whatever resize left in them. The indices get no such
    // clearing here, so they should be written before they are read.
    std::memset(static_cast<void*>(vertices.data()), 0, std::size_t(vertexCapacity) * sizeof(DefaultVertex));
    constexpr int32_t flags = kj::MemoryMappable::kKeepCpuCopy | kj::MemoryMappable::kDynamic;
    // Sizes are in bytes: 6 indices take 12 bytes, and 4 vertices of 24 bytes take 96. The null
    // data means neither buffer receives contents at this point, not even the zeros set above.
    indexBuffer = RendererD3D11::createIndexBuffer(indexCapacity * int32_t(sizeof(uint16_t)), flags, nullptr);
    vertexBuffer = RendererD3D11::createVertexBuffer(vertexCapacity * int32_t(sizeof(DefaultVertex)), flags, nullptr);
    // Made last because it takes both buffers; the members and the geometry refer to the same two.
    geometry = RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), indexBuffer,
                                             kj::createGeometry<DefaultVertex>(), vertexBuffer);
}

kj::SharedPtr<DynamicGeometry> makeDynamicGeometry(int32_t indexCapacity, int32_t vertexCapacity)
{
    // Every holder of the result shares one set of arrays and buffers, so an edit by one is seen
    // by all.
    return kj::makeShared<DynamicGeometry>(indexCapacity, vertexCapacity);
}
