/*
 * Turns reflected vertex and index records into layouts, and registers the enums and records
 * involved with the reflection system. For a vertex record, each marked field gives an attribute
 * whose shader name comes from the mark and whose component count and data type come from a table
 * keyed by field type. For an index record, the number of fields gives the primitive and the first
 * field gives the index type. Types are compared by descriptor pointer, and whatever is not
 * recognised is logged and set to Last, so a layout is returned either way.
 */
#include "engine/render/VertexLayout.h"

#include "engine/io/Log.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"

namespace kj {

// The packed vector instances of vertex data.
template struct TypeGetter<Vector2<uint16_t>>;
template struct TypeGetter<Vector2<int16_t>>;
template struct TypeGetter<Vector3<uint16_t>>;
template struct TypeGetter<Vector3<int16_t>>;
template struct TypeGetter<Vector3<int8_t>>;
template struct TypeGetter<Vector4<uint16_t>>;
template struct TypeGetter<Vector4<int16_t>>;
template struct TypeGetter<Vector4<uint8_t>>;
template struct TypeGetter<Vector4<int8_t>>;

// Defined out of line so that the virtual destructors are emitted once, in this unit, instead of
// in each one that includes the header.
ReflectVertexAttribute::~ReflectVertexAttribute() = default;
ReflectIndexAttribute::~ReflectIndexAttribute() = default;
ReflectUniform::~ReflectUniform() = default;
ReflectResource::~ReflectResource() = default;

namespace {

// Maps a field's type descriptor to what the vertex input needs: the number of components and the
// type of each one.
struct VertexFieldFormat {
    const RTTIType* type;
    int32_t numComponents;
    VertexDataType dataType;
};

// Field types that feed a vertex shader input; a type not listed gives {0, Last}.
const VertexFieldFormat* vertexFieldFormats(int32_t& count)
{
    // A local static is built on the first call, so typeOf is not needed during static
    // initialisation. RGBA has its own row because its descriptor differs from that of
    // Vector4<uint8_t>, though both give four unsigned bytes.
    static const VertexFieldFormat table[] = {
        {typeOf<float>(), 1, VertexDataType::Float},
        {typeOf<Vector2<float>>(), 2, VertexDataType::Float},
        {typeOf<Vector3<float>>(), 3, VertexDataType::Float},
        {typeOf<Vector4<float>>(), 4, VertexDataType::Float},
        {typeOf<int8_t>(), 1, VertexDataType::Byte},
        {typeOf<Vector3<int8_t>>(), 3, VertexDataType::Byte},
        {typeOf<Vector4<int8_t>>(), 4, VertexDataType::Byte},
        {typeOf<uint8_t>(), 1, VertexDataType::UnsignedByte},
        {typeOf<Vector4<uint8_t>>(), 4, VertexDataType::UnsignedByte},
        {typeOf<RGBA>(), 4, VertexDataType::UnsignedByte},
        {typeOf<int16_t>(), 1, VertexDataType::Short},
        {typeOf<Vector2<int16_t>>(), 2, VertexDataType::Short},
        {typeOf<Vector3<int16_t>>(), 3, VertexDataType::Short},
        {typeOf<Vector4<int16_t>>(), 4, VertexDataType::Short},
        {typeOf<uint16_t>(), 1, VertexDataType::UnsignedShort},
        {typeOf<Vector2<uint16_t>>(), 2, VertexDataType::UnsignedShort},
        {typeOf<Vector3<uint16_t>>(), 3, VertexDataType::UnsignedShort},
        {typeOf<Vector4<uint16_t>>(), 4, VertexDataType::UnsignedShort},
        {typeOf<uint32_t>(), 1, VertexDataType::UnsignedInt},
    };
    // Derived from the array, so a new row needs no other change.
    count = int32_t(sizeof(table) / sizeof(table[0]));
    return table;
}

} // namespace

// DefaultVertex gives stride 24 and three attributes: a_position with 3 floats at offset 0,
// a_texCoord0 with 2 floats at 12 and a_color with 4 unsigned bytes at 20.
SharedPtr<VertexLayout> createGeometryFromVertexType(const RTTITypeClass& vertexType)
{
    int32_t formatCount = 0;
    const VertexFieldFormat* formats = vertexFieldFormats(formatCount);
    SharedPtr<VertexLayout> layout = makeShared<VertexLayout>();
    layout->stride = int32_t(vertexType.size);
    for (const RTTIField& field : vertexType.fields()) {
        // Unmarked fields get no attribute, but they still count in the stride and in the offsets
        // of the fields after them.
        const ReflectVertexAttribute* mark = field.findAttrib<ReflectVertexAttribute>();
        if (!mark)
            continue;
        VertexAttribute attribute;
        attribute.name = mark->name;
        // Must be taken from the same string as name, or the two would identify different inputs.
        attribute.nameCRC = crc32(mark->name.cStr());
        attribute.isNormalized = mark->isNormalized;
        attribute.byteOffset = int32_t(field.offset);
        const VertexFieldFormat* format = nullptr;
        // The search ends at the first match, because format is then no longer null.
        for (int32_t i = 0; i < formatCount && !format; ++i)
            if (formats[i].type == field.type)
                format = &formats[i];
        if (format) {
            attribute.numComponents = format->numComponents;
            attribute.dataType = format->dataType;
        } else {
            // The attribute is still appended, so the list keeps one entry per marked field; 0
            // components and Last tell a caller that it is unusable.
            attribute.numComponents = 0;
            attribute.dataType = VertexDataType::Last;
            print_message("invalid vertex data type: %s", field.type->name);
        }
        layout->attributes.append(std::move(attribute));
    }
    return layout;
}

// Counts every field, whether or not it carries a ReflectIndexAttribute. TriangleU16 has three
// uint16_t fields and so gives Triangle and UnsignedShort.
SharedPtr<IndexLayout> createBatchFromIndexType(const RTTITypeClass& indexType)
{
    SharedPtr<IndexLayout> layout = makeShared<IndexLayout>();
    const RTTIFieldList& fields = indexType.fields();
    switch (fields.count()) {
    case 1:
        layout->primitiveType = PrimitiveType::Point;
        break;
    case 2:
        layout->primitiveType = PrimitiveType::Line;
        break;
    case 3:
        layout->primitiveType = PrimitiveType::Triangle;
        break;
    // A record without fields ends up here as well as one with more than three.
    default:
        print_message("invalid number of indices in primitive: %d", int(fields.count()));
        layout->primitiveType = PrimitiveType::Last;
        break;
    }
    // Only the first field's type decides; a record without fields has none.
    const RTTIType* first = fields.count() > 0 ? fields[0].type : nullptr;
    if (first == typeOf<uint8_t>())
        layout->indexType = IndexDataType::UnsignedByte;
    else if (first == typeOf<uint16_t>())
        layout->indexType = IndexDataType::UnsignedShort;
    else if (first == typeOf<uint32_t>())
        layout->indexType = IndexDataType::UnsignedInt;
    else {
        // Reached with a null first when the record has no fields, hence the placeholder name.
        print_message("invalid index data type %s", first ? first->name : "<none>");
        layout->indexType = IndexDataType::Last;
    }
    return layout;
}

} // namespace kj

// These registrations stand outside namespace kj because the types they name are global.
KJ_REGISTER_ENUM(PrimitiveType, KJ_ENUM_VALUE(Point), KJ_ENUM_VALUE(Line), KJ_ENUM_VALUE(Triangle), KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(IndexDataType, KJ_ENUM_VALUE(UnsignedByte), KJ_ENUM_VALUE(UnsignedShort), KJ_ENUM_VALUE(UnsignedInt),
                 KJ_ENUM_VALUE(Last));
KJ_REGISTER_ENUM(VertexDataType, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Float), KJ_ENUM_VALUE(Byte), KJ_ENUM_VALUE(Short),
                 KJ_ENUM_VALUE(UnsignedByte), KJ_ENUM_VALUE(UnsignedShort), KJ_ENUM_VALUE(UnsignedInt),
                 KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(VertexAttribute, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(nameCRC), KJ_FIELD(numComponents),
                  KJ_FIELD(dataType), KJ_FIELD(isNormalized), KJ_FIELD(byteOffset));

KJ_REGISTER_CLASS(TriangleU16, kj::RTTINoParent, KJ_FIELD(i0, new kj::ReflectIndexAttribute()),
                  KJ_FIELD(i1, new kj::ReflectIndexAttribute()), KJ_FIELD(i2, new kj::ReflectIndexAttribute()));
// Has the same shape as TriangleU16; only the field type differs, which makes
// createBatchFromIndexType choose UnsignedInt.
KJ_REGISTER_CLASS(TriangleU32, kj::RTTINoParent, KJ_FIELD(i0, new kj::ReflectIndexAttribute()),
                  KJ_FIELD(i1, new kj::ReflectIndexAttribute()), KJ_FIELD(i2, new kj::ReflectIndexAttribute()));

// The names given here are the shader inputs and must match the shader source. The normalised flag
// matters for color, whose bytes are integers: 255 is read as 1.0. The position and texture
// coordinates are already floats.
KJ_REGISTER_CLASS(DefaultVertex, kj::RTTINoParent,
                  KJ_FIELD(position, new kj::ReflectVertexAttribute("a_position", true)),
                  KJ_FIELD(texCoord0, new kj::ReflectVertexAttribute("a_texCoord0", true)),
                  KJ_FIELD(color, new kj::ReflectVertexAttribute("a_color", true)));
