/*
 * Writes and reads reflected values as a tagged binary stream: a basic value is a 32-bit type id
 * followed by its bytes, and an object is its declared type's id followed by its contents. Plain
 * objects are positional; others carry a field count, so a reader can skip fields it does not
 * know. writePointer and readPointer put the dynamic type's id in front of such an object, and the
 * two sides recurse through the types' writeEntry and readEntry hooks. Each write function must
 * keep the layout of its read counterpart. The reader throws SerializationError for malformed data
 * and IOException where the stream ends too soon.
 */
#include "engine/reflection/BinaryArchive.h"

#include "engine/io/Log.h"

#include <exception>

namespace kj {

namespace {

const char* registeredName(uint32_t id, const char* fallback)
{
    const RTTIType* type = findTypeByCrc(id);
    return type ? type->name : fallback;
}

} // namespace

namespace detail {

// readObject throws through this too, so the message says "array" for a single object with the
// wrong id as well.
void throwUnmatchedArray(const RTTIType* expected, uint32_t found)
{
    throw SerializationError(String::format("unmatched array type: expecting %s, got %s", expected->name,
                                            registeredName(found, "<invalid>")));
}

void throwTooManyArrayElements(uint32_t count, int32_t size)
{
    throw SerializationError(
        String::format("too many array elements found: got %d, array size %d", int32_t(count), size));
}

} // namespace detail

// Writer.

void BinaryOutArchiver::PlaceholderScope::patchFlushed(uint32_t value)
{
    OutStream& stream = m_archiver.m_stream;
    // With no exception in flight, a failed patch is reported to the caller like any other write
    // error.
    if (std::uncaught_exceptions() == 0) {
        stream.writeU32At(m_position, value);
        return;
    }
    // Leaving by an exception: that one is the error to report.
    try {
        stream.writeU32At(m_position, value);
    } catch (...) {
    }
}

// Each byte takes five in the stream: the U8 tag, then the value. What does not fit the buffer
// goes out in runs of up to 64 values, so 150 bytes become runs of 64, 64 and 22, or 320, 320 and
// 110 bytes written.
void BinaryOutArchiver::writeTaggedBytes(const uint8_t* bytes, int32_t count)
{
    // Room for all of them in the buffer: written there directly.
    if (writeTaggedValuesInBuffer(bytes, count))
        return;
    uint8_t run[64 * 5];
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < 64 ? count - done : 64;
        for (int32_t i = 0; i < n; ++i) {
            std::memcpy(run + i * 5, &typeIds::U8, 4);
            run[i * 5 + 4] = bytes[done + i];
        }
        m_stream.write(run, n * 5);
        done += n;
    }
}

// An enum value is stored as the CRC of its name, so enumerators may be renumbered without
// breaking stored data, but not renamed. A value without an entry is stored as its own bits: -1
// becomes 0xFFFFFFFF, which the reader turns back into -1 if it accepts unknown values.
uint32_t BinaryOutArchiver::enumWord(const RTTITypeEnum* type, int32_t value)
{
    if (const RTTIEnumValue* entry = type->findValue(value))
        return entry->nameCrc;
    print_message("WARNING: invalid enum value %d for %s\n", value, type->name);
    return uint32_t(value);
}

void BinaryOutArchiver::writeEnum(const RTTITypeEnum* type, int32_t value)
{
    writeWords(type->id, enumWord(type, value));
}

void BinaryOutArchiver::writeObject(const RTTITypeClass* type, const void* object)
{
    // The declared type's id, even when the object is of a derived class: readObject compares it
    // with the type it was called for.
    m_stream.writeU32(type->id);
    if (type->ops.isPlain) {
        // Positional, under the declared type's id: the declared type's fields are all a reader
        // can take.
        type->hooks.writeEntry(*this, object);
        return;
    }
    // The fields written are those of the dynamic class. Its hook needs the address of the whole
    // object, which can differ from that of a base inside it.
    const RTTITypeClass* dynamic = type->hooks.getDynamicType(object);
    const void* target = dynamic == type ? object : type->hooks.getMostDerived(object);
    // The number of fields is known only after writeEntry, so its place is held here and filled in
    // when the scope ends.
    PlaceholderScope count(*this, Placeholder::FieldCount);
    dynamic->hooks.writeEntry(*this, target);
}

// Null is a single zero word. Otherwise two ids follow each other, the dynamic type's for
// readPointer to instantiate and the declared type's from writeObject.
void BinaryOutArchiver::writePointer(const RTTITypeClass* base, const void* object)
{
    if (!object) {
        m_stream.writeU32(0);
        return;
    }
    m_stream.writeU32(base->hooks.getDynamicType(object)->id);
    writeObject(base, object);
}

// Reader.

void BinaryInArchiver::throwTooDeep()
{
    // The refused level is taken off again, leaving the depth at that of the enclosing object.
    --m_depth;
    throw SerializationError(String::format("objects nested deeper than %d levels", kMaxDepth));
}

void BinaryInArchiver::throwUnmatchedBasic(uint32_t expected, uint32_t found)
{
    throw SerializationError(String::format("unmatched basic type: expecting %s, got %s",
                                            registeredName(expected, "<unknown>"), registeredName(found, "<unknown>")));
}

void BinaryInArchiver::throwEndOfStream()
{
    throw IOException(String::format("%s: reading past end-of-file (size = %i bytes)", m_stream.getName().cStr(),
                                     int(m_stream.getSize())));
}

void BinaryInArchiver::throwCountDoesNotFit(int64_t count)
{
    throw SerializationError(String::format("invalid element count %lld: only %lld bytes left in '%s'",
                                            (long long)count, (long long)bytesLeft(), m_stream.getName().cStr()));
}

void BinaryInArchiver::throwFieldPastEnd()
{
    throw SerializationError(String::format("field 0x%08x of %u bytes runs past the end of '%s'", m_field.id,
                                            m_field.size, m_stream.getName().cStr()));
}

void BinaryInArchiver::throwFieldSizeMismatch(const RTTIField& field)
{
    throw SerializationError(
        String::format("field '%s' does not fill its %u bytes in '%s'", field.name, m_field.size, m_stream.getName().cStr()));
}

// Reads what writeTaggedBytes wrote. A wrong tag throws, and by then part of the destination may
// already be overwritten. A count of zero reads nothing.
void BinaryInArchiver::readTaggedBytes(uint8_t* destination, int32_t count)
{
    // All of them buffered: checked and copied where they lie.
    const uint8_t* view = nullptr;
    if (count > 0 && m_stream.bufferedBytes(view) / 5 >= count) {
        auto tagAt = [view](int32_t i) {
            uint32_t tag;
            std::memcpy(&tag, view + i * 5, 4);
            return tag;
        };
        // Tags checked together, without a branch per byte; the first wrong one is found after.
        uint32_t wrong = 0;
        for (int32_t i = 0; i < count; ++i) {
            wrong |= tagAt(i) ^ typeIds::U8;
            destination[i] = view[i * 5 + 4];
        }
        if (wrong != 0) [[unlikely]] {
            int32_t i = 0;
            while (tagAt(i) == typeIds::U8)
                ++i;
            // Leaves the stream just behind the wrong tag, as if the values had been read one at a
            // time.
            m_stream.skipBuffered(i * 5 + 4);
            throwUnmatchedBasic(typeIds::U8, tagAt(i));
        }
        m_stream.skipBuffered(count * 5);
        return;
    }
    uint8_t run[64 * 5];
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < 64 ? count - done : 64;
        int32_t got = m_stream.read(run, n * 5);
        for (int32_t i = 0; i < got / 5; ++i) {
            uint32_t tag;
            std::memcpy(&tag, run + i * 5, 4);
            if (tag != typeIds::U8)
                throwUnmatchedBasic(typeIds::U8, tag);
            destination[done + i] = run[i * 5 + 4];
        }
        if (got != n * 5) {
            // A tag that arrived whole without its value is still checked, so a type mismatch is
            // reported before the end of the stream. With 14 bytes of 20, two values are complete
            // and the third tag is tested here.
            if (got % 5 >= 4) {
                uint32_t tag;
                std::memcpy(&tag, run + (got / 5) * 5, 4);
                if (tag != typeIds::U8)
                    throwUnmatchedBasic(typeIds::U8, tag);
            }
            throwEndOfStream();
        }
        done += n;
    }
}

void BinaryInArchiver::readStringEntry(String& text)
{
    int32_t length = readTagged<int32_t>(typeIds::I32);
    // Each character takes five bytes, so a corrupt length is refused before any memory is taken
    // for it.
    checkCountFits(length, 5);
    // The text grows (doubling) as its characters arrive.
    int32_t done = 0;
    // Must not exceed the length, since the loop ends only when the two are equal.
    int32_t size = initialCapacity(length, 1);
    for (;;) {
        char* chars = text.resizeForOverwrite(size);
        readTaggedBytes(reinterpret_cast<uint8_t*>(chars) + done, size - done);
        if (size == length)
            return;
        done = size;
        // Compared by subtraction so that doubling cannot overflow. From a size of 4096 and a
        // length of 10000 the sizes run 4096, 8192, 10000.
        size = length - size > size ? size * 2 : length;
    }
}

void BinaryInArchiver::readEnum(const RTTITypeEnum* type, void* destination)
{
    uint32_t tag;
    if (!readEnumOrLog(type, destination, tag))
        // Outside a field the value's size is unknown: leaving its bytes unread would put the
        // stream out of step.
        throw SerializationError(String::format("invalid type 0x%08x, expecting enum %s", tag, type->name));
}

// On a wrong tag it returns false with only the tag consumed and the destination untouched; the
// caller must deal with the unread value.
bool BinaryInArchiver::readEnumOrLog(const RTTITypeEnum* type, void* destination, uint32_t& tag)
{
    tag = m_stream.readU32();
    if (tag != type->id) {
        print_message("invalid type 0x%08x, expecting enum %s\n", tag, type->name);
        return false;
    }
    uint32_t crc = m_stream.readU32();
    int64_t value;
    if (const RTTIEnumValue* entry = type->findValueByCrc(crc)) {
        value = entry->value;
    } else if (m_unknownEnums == UnknownEnumValues::Refused) {
        throw SerializationError(String::format("invalid enum value %d for %s", int32_t(crc), type->name));
    } else {
        print_message("WARNING: invalid enum value %d for %s (using value as-is)\n", int32_t(crc), type->name);
        value = int32_t(crc);
    }
    storeEnumValue(destination, type->size, value);
    return true;
}

void BinaryInArchiver::readObject(const RTTITypeClass* type, void* object)
{
    uint32_t tag = m_stream.readU32();
    if (tag != type->id)
        detail::throwUnmatchedArray(type, tag);
    DepthScope depth(*this);
    if (type->ops.isPlain) {
        // Positional: read as the declared type, as it was written.
        type->hooks.readEntry(*this, object);
        type->ops.onLoaded(object);
    } else {
        const RTTITypeClass* dynamic = type->hooks.getDynamicType(object);
        void* target = dynamic == type ? object : const_cast<void*>(type->hooks.getMostDerived(object));
        // Kept unsigned and widened for the check, so that 0xFFFFFFFF counts as 4294967295 and not
        // as -1.
        uint32_t count = m_stream.readU32();
        // Each field takes at least its id, its size and a 4-byte tag.
        checkCountFits(int64_t(count), 12);
        // A field's value can itself be an object, whose own fields use the same cursor; the outer
        // one is put back once they are read.
        FieldCursor enclosing = m_field;
        m_field = FieldCursor{.index = -1, .count = int32_t(count)};
        nextField();
        while (m_field.index < m_field.count) {
            // One pass of readEntry may take several fields. If the index has not moved, none was
            // taken, and skipping the current field keeps the loop advancing.
            int32_t before = m_field.index;
            dynamic->hooks.readEntry(*this, target);
            if (m_field.index == before)
                skipField(); // a field this class does not know
        }
        m_field = enclosing;
        // The class that supplied the fields finishes the object, also when it is read through
        // a base (a component in an entity's slots).
        dynamic->ops.onLoaded(target);
    }
}

ReadPointer BinaryInArchiver::readPointer(const RTTITypeClass* base)
{
    uint32_t id = m_stream.readU32();
    if (id == 0)
        return ReadPointer();
    // The stored type must be the declared class or a registered class derived from it.
    const RTTITypeClass* type = nullptr;
    // Compared first, so the declared class itself needs no lookup by id.
    if (id == base->id) {
        type = base;
    } else if (const RTTIType* found = findTypeByCrc(id)) {
        if (found->isClass() && static_cast<const RTTITypeClass*>(found)->isDerivedFrom(base))
            type = static_cast<const RTTITypeClass*>(found);
    }
    // An unknown id, a class not derived from the base and a type that yields no instance all end
    // in the same error.
    void* object = type ? type->ops.instantiate() : nullptr;
    if (!object)
        throw SerializationError(String::format("got invalid type id 0x%08x when deserializing pointer type", id));
    // The base may lie at an offset inside the object. readObject gets the base and its address
    // because the stream holds the base's id next; it finds the dynamic class again by itself.
    void* asBase = static_cast<char*>(object) + type->offsetOfBase(base);
    try {
        readObject(base, asBase);
    } catch (...) {
        // Until the result is returned the object belongs to this function. It is destroyed by its
        // own type and full address, not through the base.
        type->ops.destroy(object);
        throw;
    }
    ReadPointer result;
    result.object = object;
    result.asBase = asBase;
    result.type = type;
    return result;
}

} // namespace kj
