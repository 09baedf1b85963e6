/*
 * Turns any reflected value into a short text that tests can compare and print. describeValue
 * picks a form by the type's kind, and describeClass calls it again for fields and for the value
 * in a Maybe, so nested values unfold recursively. Containers and handles are not walked: they are
 * written through their archive hook and the text is read from those bytes, which ties this code
 * to the binary layout. Pointers give only a type name, so a chain of objects cannot make the
 * recursion run on.
 */
#include "support/SchemaSupport.h"

#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kjtest {

namespace {

// Copies the bytes out, since a position inside an archive buffer need not be aligned for T.
template <class T>
T load(const void* value)
{
    T result;
    std::memcpy(&result, value, sizeof(T));
    return result;
}

// With %g a number keeps six significant digits and drops trailing zeros, so 1.5f gives 1.5.
std::string number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string describeBasic(const kj::RTTIType* type, const void* value)
{
    char text[64];
    const char* name = type->name;
    if (std::strcmp(name, "bool") == 0)
        return load<bool>(value) ? "true" : "false";
    if (std::strcmp(name, "float") == 0)
        return number("%g", load<float>(value));
    if (std::strcmp(name, "double") == 0)
        return number("%g", load<double>(value));
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    // Past bool, float and double, a basic type counts as signed when its name starts with i. Both
    // readings are loaded below and this picks one: the byte 200 reads as -56 or 200, and an
    // unsigned type prints 200.
    bool isSigned = name[0] == 'i';
    switch (type->size) {
    case 1:
        signedValue = load<int8_t>(value);
        unsignedValue = load<uint8_t>(value);
        break;
    case 2:
        signedValue = load<int16_t>(value);
        unsignedValue = load<uint16_t>(value);
        break;
    case 4:
        signedValue = load<int32_t>(value);
        unsignedValue = load<uint32_t>(value);
        break;
    // Any size other than 1, 2 or 4 is read as eight bytes.
    default:
        signedValue = load<int64_t>(value);
        unsignedValue = load<uint64_t>(value);
        break;
    }
    if (isSigned)
        std::snprintf(text, sizeof(text), "%" PRId64, signedValue);
    else
        std::snprintf(text, sizeof(text), "%" PRIu64, unsignedValue);
    return text;
}

// The container's payload as the archive writes it: counts lead, so emptiness shows.
std::vector<uint8_t> payload(const kj::RTTITypeClass* type, const void* value)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    type->hooks.writeEntry(writer, value);
    out.flush();
    return std::vector<uint8_t>(out.getArray().begin(), out.getArray().end());
}

// Gives the number of elements and not their values: three entries read as [3], none as [].
std::string describeCount(const kj::RTTITypeClass* type, const void* value)
{
    std::vector<uint8_t> bytes = payload(type, value);
    // A tagged count: 4-byte tag, then a u16 (hashes with 16-bit chains) or a 32-bit count.
    uint32_t tag = load<uint32_t>(bytes.data());
    // The width must follow the tag. Reading 32 bits for a 16-bit count would take in two bytes of
    // whatever comes next.
    uint32_t count = tag == kj::typeIds::U16 ? load<uint16_t>(bytes.data() + 4) : load<uint32_t>(bytes.data() + 4);
    return count == 0 ? "[]" : "[" + std::to_string(count) + "]";
}

// The library's own templates are recognised by their bare type name, whatever their arguments,
// and must be handled before the general walk over fields at the end.
std::string describeClass(const kj::RTTITypeClass* type, const void* value)
{
    const char* name = type->name;
    if (std::strcmp(name, "String") == 0)
        return "\"" + std::string(static_cast<const kj::String*>(value)->cStr()) + "\"";
    if (std::strcmp(name, "Array") == 0 || std::strcmp(name, "Hash") == 0 || std::strcmp(name, "Set") == 0)
        return describeCount(type, value);
    if (std::strcmp(name, "Maybe") == 0) {
        auto* maybe = type->findAttrib<kj::RTTIAttribSingleValueContainer>();
        if (!maybe->hasValue(value))
            return "none";
        // The cast is needed because getValuePtr takes a non-const pointer; the value is only
        // read.
        return describeValue(maybe->getValueType(), maybe->getValuePtr(const_cast<void*>(value)));
    }
    if (std::strcmp(name, "SharedPtr") == 0 || std::strcmp(name, "AutoPtr") == 0) {
        auto* pointer = type->findAttrib<kj::RTTIAttribSmartPtr>();
        void* object = pointer->get(value);
        if (!object)
            return "null";
        const kj::RTTIType* pointee = pointer->getValueType();
        // For a class the object is asked for its dynamic type, so a SharedPtr<Shape> that holds a
        // Circle names Circle.
        if (pointee->isClass())
            pointee = static_cast<const kj::RTTITypeClass*>(pointee)->hooks.getDynamicType(object);
        return std::string("-> ") + pointee->name;
    }
    if (std::strcmp(name, "Handle") == 0) {
        std::vector<uint8_t> bytes = payload(type, value);
        // The name as a String value: its tag, the tagged length, then each character tagged.
        std::string text;
        // The length lies at byte 8, after the String's tag and its own tag. Each character then
        // takes five bytes, four of tag and one of text, so character 0 is at byte 16 and
        // character 1 at 21. The loop also stops at the end of the payload.
        int32_t length = load<int32_t>(bytes.data() + 8);
        for (int32_t i = 0; i < length && std::size_t(12 + i * 5 + 4) < bytes.size(); ++i)
            text += char(bytes[std::size_t(12 + i * 5 + 4)]);
        return "\"" + text + "\"";
    }
    if (std::strcmp(name, "BitSet") == 0) {
        // The first field is the fixed array of 32-bit words. The text lists the set bits by
        // number: bit 37 is bit 5 of word 1, and an empty set gives {}.
        const kj::RTTIField& words = type->fields()[0];
        const auto* array = static_cast<const kj::RTTITypeArray*>(words.type);
        std::string bits;
        for (int32_t i = 0; i < array->count * 32; ++i) {
            uint32_t word = load<uint32_t>(static_cast<const char*>(value) + words.offset + (i / 32) * 4);
            if (word & (1u << (i % 32)))
                bits += (bits.empty() ? "" : ", ") + std::to_string(i);
        }
        return "{" + bits + "}";
    }
    // Other classes list their fields, a class's own before its parent's. Plain ones use round
    // brackets and values alone, the rest braces and "name: value". The form is chosen by the
    // outermost type and holds for its parents too.
    std::string text = type->ops.isPlain ? "(" : "{";
    bool first = true;
    for (const kj::RTTITypeClass* level = type; level; level = level->parent) {
        for (const kj::RTTIField& field : level->fields()) {
            if (!first)
                text += ", ";
            first = false;
            if (!type->ops.isPlain)
                text += std::string(field.name) + ": ";
            text += describeValue(field.type, static_cast<const char*>(value) + field.offset);
        }
    }
    return text + (type->ops.isPlain ? ")" : "}");
}

} // namespace

std::string describeValue(const kj::RTTIType* type, const void* value)
{
    switch (type->kind) {
    case kj::RTTIKind::Basic:
        return describeBasic(type, value);
    case kj::RTTIKind::Enum: {
        const auto* enumType = static_cast<const kj::RTTITypeEnum*>(type);
        int64_t raw = type->size == 1 ? load<int8_t>(value) : type->size == 2 ? load<int16_t>(value) : load<int32_t>(value);
        // A value with no registered entry falls back to its number: a Tone of 5 gives the name of
        // High, a Tone of 3 gives 3.
        const kj::RTTIEnumValue* entry = enumType->findValue(int32_t(raw));
        return entry ? entry->name : std::to_string(raw);
    }
    case kj::RTTIKind::Class:
        return describeClass(static_cast<const kj::RTTITypeClass*>(type), value);
    // Fixed C++ arrays show every element, unlike kj::Array, which shows its count: the default
    // triple of AllKinds gives [7, 8, 9].
    case kj::RTTIKind::Array: {
        const auto* array = static_cast<const kj::RTTITypeArray*>(type);
        std::string text = "[";
        for (int32_t i = 0; i < array->count; ++i)
            text += (i ? ", " : "") +
                    describeValue(array->elementType, static_cast<const char*>(value) + i * array->elementType->size);
        return text + "]";
    }
    case kj::RTTIKind::Pointer: {
        const void* object = load<const void*>(value);
        // A raw pointer names its declared pointee type, so a Shape* to a Circle still names
        // Shape, where a smart pointer would name Circle.
        return object ? std::string("-> ") + static_cast<const kj::RTTITypePointer*>(type)->pointeeType->name : "null";
    }
    case kj::RTTIKind::Meta:
        break;
    }
    return "?";
}

} // namespace kjtest
