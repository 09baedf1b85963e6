#pragma once
// The world renderer's texture slots and vertex formats, and its render targets by name.
//
// A texture-slot record is a packed row of texture pointers registered as a reflected class; each
// field carries a kj::ReflectResource with the shader texture's name and kind. A pass writes the
// pointers into its resource buffer of the record and binds the buffer under the record's type;
// an effect names the record after "resourcebuffer". The vertex formats name their attributes
// with kj::ReflectVertexAttribute.
//
//   kj::SharedPtr<kj::FrameBuffer>* target = findFrameBuffer("HDR1");   // null when not created
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/TextMeshBuffers.h"

#include <cstdint>

namespace kj {
class FrameBuffer;
class GeometryBase;
class Texture2D;
} // namespace kj

// The kinds of kj::ReflectResource.
inline constexpr int32_t kTexture2D = 0;
inline constexpr int32_t kTexture2DArray = 1;
inline constexpr int32_t kTextureCube = 2;

struct TextureArray0Resource {
    kj::Texture2D* textureArray0 = nullptr;
};

struct Texture0Resource {
    kj::Texture2D* texture0 = nullptr;
};

struct Texture1Resource {
    kj::Texture2D* texture1 = nullptr;
};

struct Texture2Resource {
    kj::Texture2D* texture2 = nullptr;
};

struct Texture3Resource {
    kj::Texture2D* texture3 = nullptr;
};

struct Texture4Resource {
    kj::Texture2D* texture4 = nullptr;
};

struct Texture5Resource {
    kj::Texture2D* texture5 = nullptr;
};

struct Texture6Resource {
    kj::Texture2D* texture6 = nullptr;
};

struct Texture7Resource {
    kj::Texture2D* texture7 = nullptr;
};

struct Texture8Resource {
    kj::Texture2D* texture8 = nullptr;
};

struct Texture9Resource {
    kj::Texture2D* texture9 = nullptr;
};

struct Texture10Resource {
    kj::Texture2D* texture10 = nullptr;
};

struct Texture11Resource {
    kj::Texture2D* texture11 = nullptr;
};

struct Texture12Resource {
    kj::Texture2D* texture12 = nullptr;
};

struct GBufferResource {
    kj::Texture2D* color = nullptr;
    kj::Texture2D* normal = nullptr;
    kj::Texture2D* depth = nullptr;
    kj::Texture2D* id = nullptr;
    kj::Texture2D* motionVectors = nullptr;
};

struct MaterialResource {
    kj::Texture2D* albedoAndSpec = nullptr;
    kj::Texture2D* normalTexture = nullptr;
    kj::Texture2D* roughnessTexture = nullptr;
    kj::Texture2D* alpha = nullptr;
    kj::Texture2D* secondaryNormalTexture = nullptr;
};

struct TerrainMaterialResource {
    kj::Texture2D* baseAlbedoAndSpecArray = nullptr;
    kj::Texture2D* baseNormalAndGlossArray = nullptr;
    kj::Texture2D* coverAlbedoAndSpecArray = nullptr;
    kj::Texture2D* coverNormalAndGlossArray = nullptr;
    kj::Texture2D* verticalAlbedoAndSpecArray = nullptr;
    kj::Texture2D* verticalNormalAndGlossArray = nullptr;
};

// A vertex that carries only its number (a_id, read as an unsigned integer).
struct VertexId {
    uint32_t id = 0;
};

// One vertex of a weapon trail, 28 bytes. Its field table lists position, uv, color and alpha while
// the colour lies before uv; the colour reaches the shader as four floats from 0 to 1.
struct WeaponTrailVertex {
    WeaponTrailVertex(const kj::Vector3<float>& position_, kj::RGBA color_, const kj::Vector2<float>& uv_,
                      float alpha_) noexcept
        : position(position_), color(color_), uv(uv_), alpha(alpha_)
    {
    }

    kj::Vector3<float> position;
    kj::RGBA color;
    kj::Vector2<float> uv;
    float alpha;
};

// A mapped range of weapon-trail vertices unmaps its bytes when released, so an exception that
// leaves the writer does not leave the buffer mapped. Unmapping a buffer that is not mapped does
// nothing, so kj::finishRange before the release is safe too.
template <>
struct kj::MappedRange<WeaponTrailVertex> {
    MemoryMappable* buffer = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    WeaponTrailVertex* data = nullptr;

    ~MappedRange()
    {
        if (buffer)
            buffer->unmap(first * int32_t(sizeof(WeaponTrailVertex)), count * int32_t(sizeof(WeaponTrailVertex)));
    }
};

// The frame buffer registered under name (compared byte for byte) in the frame-buffer registry
// the graphics hub fills when it creates its surfaces (kj::registerResource), or null. Allocates
// nothing; the pointer is valid while the registry holds the name.
kj::SharedPtr<kj::FrameBuffer>* findFrameBuffer(const char* name) noexcept;

// Stores texture in all six slots of the terrain material buffer (bytes 0 to 48).
void fillTerrainMaterialResource(kj::ResourceBufferBase& buffer, kj::Texture2D* texture);

// Maps count weapon-trail vertices of buffer from offset 0 for the caller to write; the range
// unmaps them when released.
kj::MappedRange<WeaponTrailVertex> mapWeaponTrailVertices(kj::VertexBufferBase& buffer, int32_t count);

// A triangle of three 16-bit indices into three default vertices, in immutable buffers (6 and 72
// bytes), drawn as triangles of DefaultVertex: the renderer's full-screen triangle.
kj::SharedPtr<kj::GeometryBase> createTriangleGeometry(const uint16_t (&indices)[3],
                                                       const DefaultVertex (&vertices)[3]);

// A small mesh rewritten from the CPU each time it is drawn: zeroed arrays of 16-bit indices and
// default vertices, dynamic buffers of their byte sizes, and the geometry joining them as
// triangles of DefaultVertex.
class DynamicGeometry {
public:
    DynamicGeometry(int32_t indexCapacity, int32_t vertexCapacity);
    DynamicGeometry(const DynamicGeometry&) = delete;
    DynamicGeometry& operator=(const DynamicGeometry&) = delete;

    kj::Array<uint16_t> indices;
    kj::Array<DefaultVertex> vertices;
    kj::SharedPtr<kj::IndexBufferBase> indexBuffer;
    kj::SharedPtr<kj::VertexBufferBase> vertexBuffer;
    kj::SharedPtr<kj::GeometryBase> geometry;
};

kj::SharedPtr<DynamicGeometry> makeDynamicGeometry(int32_t indexCapacity, int32_t vertexCapacity);

KJ_DECLARE_CLASS(TextureArray0Resource);
KJ_DECLARE_CLASS(Texture0Resource);
KJ_DECLARE_CLASS(Texture1Resource);
KJ_DECLARE_CLASS(Texture2Resource);
KJ_DECLARE_CLASS(Texture3Resource);
KJ_DECLARE_CLASS(Texture4Resource);
KJ_DECLARE_CLASS(Texture5Resource);
KJ_DECLARE_CLASS(Texture6Resource);
KJ_DECLARE_CLASS(Texture7Resource);
KJ_DECLARE_CLASS(Texture8Resource);
KJ_DECLARE_CLASS(Texture9Resource);
KJ_DECLARE_CLASS(Texture10Resource);
KJ_DECLARE_CLASS(Texture11Resource);
KJ_DECLARE_CLASS(Texture12Resource);
KJ_DECLARE_CLASS(GBufferResource);
KJ_DECLARE_CLASS(MaterialResource);
KJ_DECLARE_CLASS(TerrainMaterialResource);
KJ_DECLARE_CLASS(VertexId);
KJ_DECLARE_CLASS(WeaponTrailVertex);
