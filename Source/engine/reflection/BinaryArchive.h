#pragma once
// The binary archive: self-describing binary form of reflected values. Every value is preceded
// by its type's id; every field of a non-plain object carries its id and byte size, so readers
// match the fields they know, skip the others and keep defaults for missing ones.
#include "engine/core/Exception.h"
#include "engine/io/Stream.h"
#include "engine/reflection/Reflection.h"

#include <cstring>
#include <type_traits>

namespace kj {

namespace typeIds {
inline constexpr uint32_t Bool = crc32("bool");
inline constexpr uint32_t I8 = crc32("i8");
inline constexpr uint32_t U8 = crc32("u8");
inline constexpr uint32_t I16 = crc32("i16");
inline constexpr uint32_t U16 = crc32("u16");
inline constexpr uint32_t I32 = crc32("i32");
inline constexpr uint32_t U32 = crc32("u32");
inline constexpr uint32_t Float = crc32("float");
inline constexpr uint32_t I64 = crc32("i64");
inline constexpr uint32_t U64 = crc32("u64");
inline constexpr uint32_t Double = crc32("double");
inline constexpr uint32_t String = crc32("String");
} // namespace typeIds

namespace detail {

// The basic type id and payload width of an arithmetic type.
template <class T>
constexpr uint32_t basicTypeId()
{
    if constexpr (std::is_same_v<T, bool>)
        return typeIds::Bool;
    else if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == 4 ? typeIds::Float : typeIds::Double;
    else if constexpr (std::is_signed_v<T>)
        return sizeof(T) == 1 ? typeIds::I8 : sizeof(T) == 2 ? typeIds::I16 : sizeof(T) == 4 ? typeIds::I32 : typeIds::I64;
    else
        return sizeof(T) == 1 ? typeIds::U8 : sizeof(T) == 2 ? typeIds::U16 : sizeof(T) == 4 ? typeIds::U32 : typeIds::U64;
}

[[noreturn]] void throwUnmatchedArray(const RTTIType* expected, uint32_t found);
[[noreturn]] void throwTooManyArrayElements(uint32_t count, int32_t size);

} // namespace detail

class BinaryOutArchiver {
public:
    explicit BinaryOutArchiver(OutStream& stream) noexcept : m_stream(stream) {}

    // Tagged basic values, for the counts and flags of the container forms.
    void writeBool(bool value) { writeTagged(typeIds::Bool, uint8_t(value ? 1 : 0)); }
    void writeU16(uint16_t value) { writeTagged(typeIds::U16, value); }
    void writeI32(int32_t value) { writeTagged(typeIds::I32, value); }
    void writeU32(uint32_t value) { writeTagged(typeIds::U32, value); }

    // count tagged u8 values.
    void writeTaggedBytes(const uint8_t* bytes, int32_t count);
    // count tagged values of a basic type, as writeValue writes each.
    template <class T>
    void writeTaggedValues(const T* values, int32_t count)
    {
        if (writeTaggedValuesInBuffer(values, count))
            return;
        for (int32_t i = 0; i < count; ++i)
            writeValue(values[i]);
    }
    // The same straight into the stream's buffer when they all fit there; false (nothing
    // written) when they do not.
    template <class T>
    bool writeTaggedValuesInBuffer(const T* values, int32_t count)
    {
        constexpr int32_t kCell = 4 + int32_t(sizeof(T));
        constexpr uint32_t kTag = detail::basicTypeId<T>();
        uint8_t* room = nullptr;
        if (count <= 0 || m_stream.bufferRoom(room) / kCell < count)
            return false;
        for (int32_t i = 0; i < count; ++i) {
            std::memcpy(room + i * kCell, &kTag, 4);
            if constexpr (std::is_same_v<T, bool>)
                room[i * kCell + 4] = values[i] ? 1 : 0;
            else
                std::memcpy(room + i * kCell + 4, &values[i], sizeof(T));
        }
        m_stream.commitBuffered(count * kCell);
        return true;
    }

    void writeEnum(const RTTITypeEnum* type, int32_t value);
    void writeObject(const RTTITypeClass* type, const void* object);
    // The dynamic type id (0 for null), then the object as a value of the declared base type.
    void writePointer(const RTTITypeClass* base, const void* object);

    // One value of a static type: tagged basic value, enum, object, fixed array or pointer.
    template <class U>
    void writeValue(const U& value);

    // One field of a non-plain object: id, byte size, value. A basic value, an enum and a string
    // know their size before they are written: the field goes out in one piece, without a size
    // to patch afterwards.
    template <class U>
    void writeField(const U& value, const RTTIField& field)
    {
        if constexpr (BasicValue<U>) {
            writeWordsAndValue(value, field.nameCrc, uint32_t(4 + sizeof(U)), detail::basicTypeId<U>());
        } else if constexpr (std::is_enum_v<U>) {
            const RTTITypeEnum* type = typeOf<U>();
            writeWords(field.nameCrc, uint32_t(8), type->id, enumWord(type, int32_t(value)));
        } else if constexpr (std::is_same_v<U, String>) {
            // The string's tag, its tagged length and five bytes a character.
            const int32_t length = value.length();
            writeWords(field.nameCrc, uint32_t(12 + 5 * int64_t(length)), typeOf<String>()->id, typeIds::I32,
                       uint32_t(length));
            writeTaggedBytes(reinterpret_cast<const uint8_t*>(value.cStr()), length);
        } else {
            m_stream.writeU32(field.nameCrc);
            PlaceholderScope size(*this, Placeholder::Size);
            writeValue(value);
        }
        ++m_fieldCount;
    }

private:
    // The word written for an enum value: its name's crc, or (with a warning) the value itself.
    static uint32_t enumWord(const RTTITypeEnum* type, int32_t value);

    template <class T>
    void writeTagged(uint32_t tag, T value)
    {
        writeWordsAndValue(value, tag);
    }

    // Words, then a value's bytes, in one piece. Each is stored straight into the stream's
    // buffer when it has room: a block built in a local and copied over would be loaded back in
    // other widths than it was stored in, which stalls the store forwarding once a value.
    template <class T, class... Words>
    [[gnu::always_inline]] void writeWordsAndValue(const T& value, Words... words)
    {
        constexpr int32_t kWords = int32_t(4 * sizeof...(Words));
        constexpr int32_t kSize = kWords + int32_t(sizeof(T));
        uint8_t* room = nullptr;
        if (m_stream.bufferRoom(room) < kSize) [[unlikely]] {
            writeWordsAndValueSlow(value, words...);
            return;
        }
        storeWords(room, words...);
        std::memcpy(room + kWords, &value, sizeof(T));
        m_stream.commitBuffered(kSize);
    }
    template <class... Words>
    [[gnu::always_inline]] void writeWords(Words... words)
    {
        constexpr int32_t kSize = int32_t(4 * sizeof...(Words));
        uint8_t* room = nullptr;
        if (m_stream.bufferRoom(room) < kSize) [[unlikely]] {
            const uint32_t block[] = {uint32_t(words)...};
            m_stream.write(block, kSize);
            return;
        }
        storeWords(room, words...);
        m_stream.commitBuffered(kSize);
    }
    template <class T, class... Words>
    [[gnu::noinline]] void writeWordsAndValueSlow(const T& value, Words... words)
    {
        constexpr int32_t kWords = int32_t(4 * sizeof...(Words));
        uint8_t bytes[kWords + sizeof(T)];
        storeWords(bytes, words...);
        std::memcpy(bytes + kWords, &value, sizeof(T));
        m_stream.write(bytes, int32_t(sizeof(bytes)));
    }
    template <class... Words>
    [[gnu::always_inline]] static void storeWords(uint8_t* at, Words... words)
    {
        static_assert((std::is_same_v<Words, uint32_t> && ...), "words are u32");
        int32_t offset = 0;
        ((std::memcpy(at + offset, &words, 4), offset += 4), ...);
    }

    // What a placeholder is patched with: the bytes written after it (a field's size) or the
    // fields written meanwhile (an object's count; the enclosing object's count is restored).
    enum class Placeholder { Size, FieldCount };

    // Writes a u32 placeholder and patches it on leaving, also when leaving by an exception.
    class PlaceholderScope {
    public:
        PlaceholderScope(BinaryOutArchiver& archiver, Placeholder kind)
            : m_archiver(archiver), m_position(archiver.m_stream.getPosition()), m_kind(kind),
              m_enclosingCount(archiver.m_fieldCount)
        {
            if (kind == Placeholder::FieldCount)
                archiver.m_fieldCount = 0;
            archiver.m_stream.writeU32(0);
        }
        ~PlaceholderScope() noexcept(false)
        {
            uint32_t value;
            if (m_kind == Placeholder::Size) {
                value = uint32_t(m_archiver.m_stream.getPosition() - m_position - 4);
            } else {
                value = uint32_t(m_archiver.m_fieldCount);
                m_archiver.m_fieldCount = m_enclosingCount;
            }
            // Most patches land in the buffer, which cannot fail: no need to ask about exceptions.
            if (!m_archiver.m_stream.writeU32AtInBuffer(m_position, value))
                patchFlushed(value);
        }

    private:
        void patchFlushed(uint32_t value);

        BinaryOutArchiver& m_archiver;
        int64_t m_position;
        Placeholder m_kind;
        int32_t m_enclosingCount;
    };

    OutStream& m_stream;
    int32_t m_fieldCount = 0;
};

// The result of reading a pointer form: a new object (its most-derived address and type) or null.
struct ReadPointer {
    void* object = nullptr; // most-derived object, for its type's destroy operation
    void* asBase = nullptr; // the same object as the declared base type
    const RTTITypeClass* type = nullptr;
};

// What a reader does with a stored enum value that names none of its enum's values.
enum class UnknownEnumValues {
    Kept,    // stored as the number, with a warning: data files may hold numbers
    Refused, // a SerializationError: saves and caches name every value they hold
};

class BinaryInArchiver {
public:
    // Nested objects and pointers deeper than this are refused as corrupt.
    static constexpr int32_t kMaxDepth = 256;

    // Room made for a container's elements before any is read, when the stream cannot back more.
    static constexpr int64_t kReserveChunkBytes = 64 * 1024;

    explicit BinaryInArchiver(InStream& stream, UnknownEnumValues unknownEnums = UnknownEnumValues::Kept)
        : m_stream(stream), m_streamSize(stream.getSize()), m_provenSize(stream.getProvenSize()),
          m_unknownEnums(unknownEnums)
    {
    }

    // Tagged basic values, for the counts and flags of the container forms.
    void readBool(bool& destination) { destination = readTagged<uint8_t>(typeIds::Bool) != 0; }
    void readU16(uint16_t& destination) { destination = readTagged<uint16_t>(typeIds::U16); }
    void readI32(int32_t& destination) { destination = readTagged<int32_t>(typeIds::I32); }
    void readU32(uint32_t& destination) { destination = readTagged<uint32_t>(typeIds::U32); }

    // count tagged u8 values.
    void readTaggedBytes(uint8_t* destination, int32_t count);

    // count tagged values of a basic type when they are all buffered with the right tags: their
    // bytes, or null (nothing is consumed either way).
    template <class T>
    const uint8_t* peekTaggedValues(int32_t count) const noexcept
    {
        constexpr int32_t kCell = 4 + int32_t(sizeof(T));
        const uint8_t* view = nullptr;
        if (count <= 0 || m_stream.bufferedBytes(view) / kCell < count)
            return nullptr;
        uint32_t wrong = 0;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t tag;
            std::memcpy(&tag, view + i * kCell, 4);
            wrong |= tag ^ detail::basicTypeId<T>();
        }
        return wrong == 0 ? view : nullptr;
    }
    // Stores and consumes the values peekTaggedValues gave.
    template <class T>
    void takeTaggedValues(const uint8_t* view, T* destination, int32_t count) noexcept
    {
        constexpr int32_t kCell = 4 + int32_t(sizeof(T));
        for (int32_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<T, bool>)
                destination[i] = view[i * kCell + 4] != 0;
            else
                std::memcpy(&destination[i], view + i * kCell + 4, sizeof(T));
        }
        m_stream.skipBuffered(count * kCell);
    }
    // A string's entry: its tagged length, then that many tagged characters.
    void readStringEntry(String& text);

    // Reads an enum value into destination (type->size bytes); a value of another type is an error.
    void readEnum(const RTTITypeEnum* type, void* destination);
    // Fills an existing object in place.
    void readObject(const RTTITypeClass* type, void* object);
    // Reads a pointer form; the caller takes ownership of the object.
    ReadPointer readPointer(const RTTITypeClass* base);

    template <class U>
    void readValue(U& destination);

    // Reads the pending field into destination when it is this field.
    template <class U>
    [[gnu::always_inline]] void readField(U& destination, const RTTIField& field)
    {
        if (m_field.id != field.nameCrc)
            return;
        if (!readFieldInBuffer(destination))
            readFieldValue(destination, field);
    }

private:
    template <class U>
    [[gnu::noinline]] void readFieldValue(U& destination, const RTTIField& field)
    {
        if constexpr (std::is_enum_v<U>) {
            // A value of another type leaves the member as it was; the record counts as read,
            // and the next one is found past its end, not inside the value's payload.
            uint32_t tag;
            if (!readEnumOrLog(typeOf<U>(), &destination, tag)) {
                skipField();
                return;
            }
        } else {
            readValue(destination);
        }
        checkFieldReadExactly(field);
        nextField();
    }

public:
    // A container count or text length, once read: refused when negative or when the elements
    // could not fit in the bytes left (each takes at least minBytesPerElement).
    int32_t checkCountFits(int64_t count, int32_t minBytesPerElement)
    {
        if (count < 0 || count * minBytesPerElement > bytesLeft())
            throwCountDoesNotFit(count);
        return int32_t(count);
    }
    // How many of count elements (elementSize bytes each in memory) to make room for before
    // reading them: what the bytes the stream is known to hold past the position would fill, or
    // kReserveChunkBytes when that is more. A container grows for the rest as they arrive, so a
    // count that the stream only claims to hold costs little before the read fails.
    int32_t initialCapacity(int32_t count, std::size_t elementSize) const
    {
        int64_t proven = m_provenSize - m_stream.getPosition();
        int64_t budget = proven > kReserveChunkBytes ? proven : kReserveChunkBytes;
        int64_t fit = budget / int64_t(elementSize > 0 ? elementSize : 1);
        return fit < count ? int32_t(fit) : count;
    }

private:
    template <class T>
    T readTagged(uint32_t tag)
    {
        uint8_t bytes[4 + sizeof(T)];
        int32_t got = m_stream.read(bytes, int32_t(sizeof(bytes)));
        uint32_t found = 0;
        if (got >= 4) {
            std::memcpy(&found, bytes, 4);
            if (found != tag)
                throwUnmatchedBasic(tag, found);
        }
        if (got != int32_t(sizeof(bytes)))
            throwEndOfStream();
        T value;
        std::memcpy(&value, bytes + 4, sizeof(T));
        return value;
    }

    // An enum value; a value of another type is logged and read as nothing (only its tag, left
    // in tag, is consumed) and false returned. A value without a name goes by m_unknownEnums.
    bool readEnumOrLog(const RTTITypeEnum* type, void* destination, uint32_t& tag);
    [[noreturn]] void throwUnmatchedBasic(uint32_t expected, uint32_t found);
    [[noreturn]] void throwEndOfStream();
    [[noreturn]] void throwFieldPastEnd();
    [[noreturn]] void throwFieldSizeMismatch(const RTTIField& field);
    [[noreturn]] void throwCountDoesNotFit(int64_t count);
    [[noreturn]] void throwTooDeep();
    int64_t bytesLeft() const
    {
        int64_t left = m_streamSize - m_stream.getPosition();
        return left > 0 ? left : 0;
    }
    // A string value: its tag, then its entry (a string has no fields to nest or finish).
    void readStringValue(String& text)
    {
        uint32_t tag = m_stream.readU32();
        if (tag != typeOf<String>()->id)
            detail::throwUnmatchedArray(typeOf<String>(), tag);
        readStringEntry(text);
    }

    // Where the reader is in the field table of the object being read. Each object starts its
    // own (index -1: before the first field) and the enclosing object's is restored after it.
    struct FieldCursor {
        int32_t index = 0;
        int32_t count = 0;
        uint32_t id = 0;   // the pending field (0 when none is left)
        uint32_t size = 0; // its byte size
        int64_t end = 0;   // stream position where it ends
    };

    // Moves to the next field of the current object: reads its id and size, or marks that none
    // is left. Both a field that was read and one that was skipped end here.
    void nextField()
    {
        if (++m_field.index >= m_field.count) {
            m_field.id = 0;
            m_field.size = 0;
            return;
        }
        const uint8_t* bytes;
        if (m_stream.bufferedBytes(bytes) >= 8) [[likely]] {
            std::memcpy(&m_field.id, bytes, 4);
            std::memcpy(&m_field.size, bytes + 4, 4);
            m_stream.skipBuffered(8);
        } else {
            uint32_t header[2];
            if (m_stream.read(header, 8) != 8)
                throwEndOfStream();
            m_field.id = header[0];
            m_field.size = header[1];
        }
        int64_t position = m_stream.getPosition();
        if (int64_t(m_field.size) > m_streamSize - position)
            throwFieldPastEnd();
        m_field.end = position + m_field.size;
    }

    // The pending field's value when it is valueSize bytes and lies buffered with the header of
    // the field after it (when there is one, within the stream): its bytes, or null. Nothing is
    // consumed; the stream is at the value's start, so the value ends at the field's end.
    [[gnu::always_inline]] const uint8_t* peekField(int32_t valueSize) const noexcept
    {
        const uint8_t* bytes;
        int32_t buffered = m_stream.bufferedBytes(bytes);
        if (m_field.size != uint32_t(valueSize))
            return nullptr;
        if (m_field.index + 1 >= m_field.count)
            return buffered >= valueSize ? bytes : nullptr;
        if (int64_t(buffered) < int64_t(valueSize) + 8)
            return nullptr;
        uint32_t nextSize;
        std::memcpy(&nextSize, bytes + valueSize + 4, 4);
        return int64_t(nextSize) <= m_streamSize - (m_field.end + 8) ? bytes : nullptr;
    }
    // Consumes the value peekField gave and moves to the next field, as nextField would.
    [[gnu::always_inline]] void takeField(const uint8_t* bytes, int32_t valueSize) noexcept
    {
        if (++m_field.index >= m_field.count) {
            m_stream.skipBuffered(valueSize);
            m_field.id = 0;
            m_field.size = 0;
            return;
        }
        uint32_t header[2];
        std::memcpy(header, bytes + valueSize, 8);
        m_stream.skipBuffered(valueSize + 8);
        m_field.id = header[0];
        m_field.size = header[1];
        m_field.end += 8 + int64_t(header[1]);
    }
    // A basic value, an enum or a float tuple read straight from the buffer, with the next
    // field's header, when everything is in order; false (nothing consumed) leaves the field to
    // the general path, which also reports what is wrong.
    template <class U>
    [[gnu::always_inline]] bool readFieldInBuffer(U& destination)
    {
        if constexpr (BasicValue<U>) {
            constexpr int32_t kSize = 4 + int32_t(sizeof(U));
            const uint8_t* bytes = peekField(kSize);
            if (!bytes)
                return false;
            uint32_t tag;
            std::memcpy(&tag, bytes, 4);
            if (tag != detail::basicTypeId<U>())
                return false;
            if constexpr (std::is_same_v<U, bool>)
                destination = bytes[4] != 0;
            else
                std::memcpy(&destination, bytes + 4, sizeof(U));
            takeField(bytes, kSize);
            return true;
        } else if constexpr (std::is_enum_v<U>) {
            const uint8_t* bytes = peekField(8);
            if (!bytes)
                return false;
            const RTTITypeEnum* type = typeOf<U>();
            uint32_t words[2];
            std::memcpy(words, bytes, 8);
            if (words[0] != type->id)
                return false;
            const RTTIEnumValue* entry = type->findValueByCrc(words[1]);
            if (!entry)
                return false;
            storeEnumValue(&destination, type->size, entry->value);
            takeField(bytes, 8);
            return true;
        } else if constexpr (PlainFloatTuple<U>::count > 0) {
            constexpr int N = PlainFloatTuple<U>::count;
            constexpr int32_t kSize = 4 + N * 8;
            const uint8_t* bytes = peekField(kSize);
            if (!bytes)
                return false;
            uint32_t tag;
            std::memcpy(&tag, bytes, 4);
            if (tag != typeOf<U>()->id)
                return false;
            float values[N];
            uint32_t wrong = 0;
            for (int i = 0; i < N; ++i) {
                std::memcpy(&tag, bytes + 4 + i * 8, 4);
                wrong |= tag ^ typeIds::Float;
                std::memcpy(&values[i], bytes + 8 + i * 8, 4);
            }
            if (wrong != 0)
                return false;
            std::memcpy(static_cast<void*>(&destination), values, sizeof(values));
            takeField(bytes, kSize);
            return true;
        } else if constexpr (std::is_same_v<U, String>) {
            // The string's tag, its tagged length, then five bytes a character.
            const uint8_t* bytes;
            int32_t buffered = m_stream.bufferedBytes(bytes);
            if (buffered < 12 || m_field.size > uint32_t(buffered))
                return false;
            uint32_t head[3];
            std::memcpy(head, bytes, 12);
            const int32_t size = int32_t(m_field.size);
            if (head[0] != typeIds::String || head[1] != typeIds::I32 || int32_t(head[2]) < 0 ||
                12 + 5 * int64_t(head[2]) != size || !peekField(size))
                return false;
            const int32_t length = int32_t(head[2]);
            char* chars = destination.resizeForOverwrite(length);
            const uint8_t* cells = bytes + 12;
            uint32_t wrong = 0;
            for (int32_t i = 0; i < length; ++i) {
                uint32_t charTag;
                std::memcpy(&charTag, cells + i * 5, 4);
                wrong |= charTag ^ typeIds::U8;
                chars[i] = char(cells[i * 5 + 4]);
            }
            if (wrong != 0)
                return false;
            takeField(bytes, size);
            return true;
        } else {
            return false;
        }
    }

    // Leaves the pending field unread: the stream goes on at its end.
    void skipField()
    {
        if (!m_stream.seek(m_field.end, SeekOrigin::Begin))
            throwEndOfStream();
        nextField();
    }

    // A field's value must have filled exactly its size.
    void checkFieldReadExactly(const RTTIField& field)
    {
        if (m_stream.getPosition() != m_field.end)
            throwFieldSizeMismatch(field);
    }

    template <class E, std::size_t N>
    void readFixedArray(E (&destination)[N]);

    // A plain object of N floats: its tag and N tagged floats, read as one block and checked as
    // readObject would check them, in stream order.
    template <int N>
    void readFloatTuple(const RTTITypeClass* type, void* destination)
    {
        uint8_t bytes[4 + N * 8];
        int32_t got = m_stream.read(bytes, int32_t(sizeof(bytes)));
        uint32_t tag;
        if (got >= 4) {
            std::memcpy(&tag, bytes, 4);
            if (tag != type->id)
                detail::throwUnmatchedArray(type, tag);
        }
        float values[N];
        for (int i = 0; i < N; ++i) {
            if (got < 8 + i * 8)
                break;
            std::memcpy(&tag, bytes + 4 + i * 8, 4);
            if (tag != typeIds::Float)
                throwUnmatchedBasic(typeIds::Float, tag);
            std::memcpy(&values[i], bytes + 8 + i * 8, 4);
        }
        if (got != int32_t(sizeof(bytes)))
            throwEndOfStream();
        std::memcpy(destination, values, sizeof(values));
    }

    class DepthScope {
    public:
        explicit DepthScope(BinaryInArchiver& archiver) : m_archiver(archiver)
        {
            if (++archiver.m_depth > kMaxDepth) [[unlikely]]
                archiver.throwTooDeep();
        }
        ~DepthScope() { --m_archiver.m_depth; }

    private:
        BinaryInArchiver& m_archiver;
    };

    InStream& m_stream;
    int64_t m_streamSize;
    int64_t m_provenSize;
    FieldCursor m_field;
    int32_t m_depth = 0;
    UnknownEnumValues m_unknownEnums;
};

template <class U>
void BinaryOutArchiver::writeValue(const U& value)
{
    if constexpr (BasicValue<U>) {
        writeTagged(detail::basicTypeId<U>(), value);
    } else if constexpr (std::is_enum_v<U>) {
        writeEnum(typeOf<U>(), int32_t(value));
    } else if constexpr (std::is_array_v<U>) {
        m_stream.writeU32(typeOf<U>()->id);
        m_stream.writeU32(uint32_t(std::extent_v<U>));
        if constexpr (BasicValue<std::remove_extent_t<U>>) {
            writeTaggedValues(value, int32_t(std::extent_v<U>));
        } else {
            for (const auto& element : value)
                writeValue(element);
        }
    } else if constexpr (std::is_pointer_v<U>) {
        writePointer(typeOf<std::remove_cv_t<std::remove_pointer_t<U>>>(), value);
    } else {
        writeObject(typeOf<U>(), &value);
    }
}

template <class U>
void BinaryInArchiver::readValue(U& destination)
{
    if constexpr (BasicValue<U>) {
        if constexpr (std::is_same_v<U, bool>)
            readBool(destination);
        else
            destination = readTagged<U>(detail::basicTypeId<U>());
    } else if constexpr (std::is_enum_v<U>) {
        readEnum(typeOf<U>(), &destination);
    } else if constexpr (std::is_array_v<U>) {
        readFixedArray(destination);
    } else if constexpr (std::is_same_v<U, String>) {
        readStringValue(destination);
    } else if constexpr (PlainFloatTuple<U>::count > 0) {
        readFloatTuple<PlainFloatTuple<U>::count>(typeOf<U>(), &destination);
    } else if constexpr (std::is_pointer_v<U>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        ReadPointer read = readPointer(typeOf<Pointee>());
        destination = static_cast<U>(read.asBase);
    } else {
        readObject(typeOf<U>(), &destination);
    }
}


template <class E, std::size_t N>
void BinaryInArchiver::readFixedArray(E (&destination)[N])
{
    const RTTITypeArray* type = typeOf<E[N]>();
    uint32_t tag = m_stream.readU32();
    if (tag != type->id)
        detail::throwUnmatchedArray(type, tag);
    uint32_t count = m_stream.readU32();
    if (count > N)
        detail::throwTooManyArrayElements(count, int32_t(N));
    if constexpr (BasicValue<E>) {
        if (const uint8_t* view = peekTaggedValues<E>(int32_t(count))) {
            takeTaggedValues(view, destination, int32_t(count));
            return;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        readValue(destination[i]);
}

// Class hooks of a registered class: the parent's fields first, then the class's own.
template <class T>
void readEntry(BinaryInArchiver& reader, void* object)
{
    const RTTITypeClass* type = typeOf<T>();
    if (type->parent)
        type->parent->hooks.readEntry(reader, static_cast<char*>(object) + type->parentOffset);
    bool plain = type->ops.isPlain;
    for (const RTTIField& field : *fieldsOf<T>())
        field.read(reader, object, field, plain);
}

template <class T>
void writeEntry(BinaryOutArchiver& writer, const void* object)
{
    const RTTITypeClass* type = typeOf<T>();
    if (type->parent)
        type->parent->hooks.writeEntry(writer, static_cast<const char*>(object) + type->parentOffset);
    bool plain = type->ops.isPlain;
    for (const RTTIField& field : *fieldsOf<T>())
        field.write(writer, object, field, plain);
}

namespace detail {

template <class C, auto Member>
void readFieldOf(BinaryInArchiver& reader, void* object, const RTTIField& field, bool plain)
{
    auto& member = static_cast<C*>(object)->*Member;
    if (plain)
        reader.readValue(member);
    else
        reader.readField(member, field);
}

template <class C, auto Member>
void writeFieldOf(BinaryOutArchiver& writer, const void* object, const RTTIField& field, bool plain)
{
    const auto& member = static_cast<const C*>(object)->*Member;
    if (plain)
        writer.writeValue(member);
    else
        writer.writeField(member, field);
}

template <class M>
struct MemberTraits;
template <class C, class U>
struct MemberTraits<U C::*> {
    using Class = C;
    using Type = U;
};

template <auto Member>
uint32_t memberOffset()
{
    using C = typename MemberTraits<decltype(Member)>::Class;
    alignas(C) static unsigned char storage[sizeof(C)];
    C* object = reinterpret_cast<C*>(storage);
    return uint32_t(reinterpret_cast<unsigned char*>(&(object->*Member)) - storage);
}

} // namespace detail

// One entry of a field table: KJ_FIELD(member) in a class registration.
template <auto Member, class... Attribs>
RTTIField makeField(const char* name, uint32_t nameCrc, Attribs*... attributes)
{
    using Traits = detail::MemberTraits<decltype(Member)>;
    using C = typename Traits::Class;
    using U = typename Traits::Type;
    ConstArray<RTTIAttrib*> list;
    if constexpr (sizeof...(Attribs) > 0)
        list = ConstArray<RTTIAttrib*>{static_cast<RTTIAttrib*>(attributes)...};
    return RTTIField(name, nameCrc, detail::memberOffset<Member>(), typeOf<U>(), std::move(list),
                     &detail::readFieldOf<C, Member>, &detail::writeFieldOf<C, Member>);
}

} // namespace kj
