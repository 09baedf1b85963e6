#pragma once
// The geometry data model: vertex and index formats are reflected records, and a layout is read
// off a record's field table. A vertex record marks each field that feeds the vertex shader with a
// kj::ReflectVertexAttribute naming the shader input; an index record has one field per index of
// a primitive.
//
//   KJ_REGISTER_CLASS(DefaultVertex, kj::RTTINoParent,
//       KJ_FIELD(position, new kj::ReflectVertexAttribute("a_position", true)), ...);
//   kj::SharedPtr<kj::VertexLayout> layout = kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>());
//
// Field types the table in VertexLayout.cpp does not know, and index records of other than 1 to 3
// fields, are logged and give `Last` values; nothing here throws.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class PrimitiveType : int32_t { Point = 0, Line = 1, Triangle = 2, Last = 7 };

enum class IndexDataType : int32_t { UnsignedByte = 0, UnsignedShort = 1, UnsignedInt = 2, Last = 3 };

enum class VertexDataType : int32_t {
    None = 0,
    Float = 1,
    Byte = 2,
    Short = 3,
    UnsignedByte = 4,
    UnsignedShort = 5,
    UnsignedInt = 6,
    Last = 7
};

// One vertex shader input of a layout.
struct VertexAttribute {
    kj::String name;
    uint32_t nameCRC = 0;
    int32_t numComponents = 0;
    VertexDataType dataType = VertexDataType::Last;
    // Integer data is read as normalised values.
    bool isNormalized = false;
    // Of the field inside one vertex.
    int32_t byteOffset = -1;
};

// Three indices of a triangle.
struct TriangleU16 {
    uint16_t i0 = 0;
    uint16_t i1 = 0;
    uint16_t i2 = 0;
};

struct TriangleU32 {
    uint32_t i0 = 0;
    uint32_t i1 = 0;
    uint32_t i2 = 0;
};

// The vertex of sprites, text and other screen geometry: 24 bytes.
struct DefaultVertex {
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
    kj::Vector2<float> texCoord0{0.0f, 0.0f};
    kj::RGBA color{255, 255, 255, 255};
};

namespace kj {

// The vertex format of one vertex stream.
struct VertexLayout {
    // Byte size of one vertex: the whole record, fields without an attribute included.
    int32_t stride = 0;
    // In field declaration order.
    Array<VertexAttribute> attributes;
};

// The index format of a drawable.
struct IndexLayout {
    PrimitiveType primitiveType = PrimitiveType::Last;
    IndexDataType indexType = IndexDataType::Last;
};

// Marks a vertex record's field as the shader input name.
class ReflectVertexAttribute : public RTTIAttrib {
public:
    ReflectVertexAttribute(const char* name_, bool isNormalized_) : name(name_ ? name_ : ""), isNormalized(isNormalized_) {}
    ~ReflectVertexAttribute() override;

    String name;
    bool isNormalized;
};

// Marks a field as one index of a primitive.
class ReflectIndexAttribute : public RTTIAttrib {
public:
    ~ReflectIndexAttribute() override;
};

// Marks a field of a uniform-block record as the shader uniform name ("u_mvpMatrix"). The integer
// is read by the shader preparation.
class ReflectUniform : public RTTIAttrib {
public:
    explicit ReflectUniform(const char* name_) : name(name_ ? name_ : ""), value(2) {}
    ~ReflectUniform() override;

    String name;
    int32_t value;
};

// Marks a texture or buffer slot field of a resource record as the shader resource name.
class ReflectResource : public RTTIAttrib {
public:
    ReflectResource(const char* name_, int32_t value_) : name(name_ ? name_ : ""), value(value_) {}
    ~ReflectResource() override;

    String name;
    int32_t value;
    int32_t second = 0;
};

// The layout of a reflected vertex record.
SharedPtr<VertexLayout> createGeometryFromVertexType(const RTTITypeClass& vertexType);
// The layout of a reflected index record (TriangleU16, TriangleU32 or one built the same way).
SharedPtr<IndexLayout> createBatchFromIndexType(const RTTITypeClass& indexType);

} // namespace kj

KJ_DECLARE_ENUM(PrimitiveType);
KJ_DECLARE_ENUM(IndexDataType);
KJ_DECLARE_ENUM(VertexDataType);
KJ_DECLARE_CLASS(VertexAttribute);
KJ_DECLARE_CLASS(TriangleU16);
KJ_DECLARE_CLASS(TriangleU32);
KJ_DECLARE_CLASS(DefaultVertex);
