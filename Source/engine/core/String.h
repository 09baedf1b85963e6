#pragma once
// kj::String: a signed 32-bit length and a 128-byte storage area. Texts of up to 123
// characters live inline; from 124 characters on the area holds a pointer to a heap block of
// length + 1 bytes. The text is always NUL-terminated and a move never allocates.
//
// A copy keeps the stored length, embedded NULs and all; a copy assignment takes the text up to
// its first NUL. Neither reuses a heap block: a long text always gets a fresh one.
#include "engine/core/Array.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace kj {

class String {
public:
    static constexpr int32_t kMaxInlineLength = 123;
    static constexpr int32_t kStorageSize = 128;
    static constexpr int32_t kFormatBufferSize = 2048;

    String() noexcept { m_storage[0] = 0; }
    String(const char* text);
    String(const char* text, int32_t count);
    String(const String& other)
    {
        const int32_t length = other.m_length;
        if (isHeapLength(length)) [[unlikely]] {
            copyHeapText(other);
            return;
        }
        // An inline text with its terminator, in the blocks a move copies.
        m_length = length;
        copyInline(m_storage, other.m_storage, length);
    }
    String(String&& other) noexcept
    {
        takeStorage(other);
    }
    ~String()
    {
        if (isHeap())
            deallocate(heapPointer());
        m_length = 0;
        std::memset(m_storage, 0, sizeof(char*));
    }

    String& operator=(const String& other)
    {
        if (isHeap() || other.isHeap()) [[unlikely]]
            return assignText(other);
        if (this != &other) {
            // Up to the first NUL; the blocks copied hold the terminator at that length.
            const int32_t length = other.m_length;
            const void* nul = length ? std::memchr(other.m_storage, 0, std::size_t(length)) : nullptr;
            m_length = nul ? int32_t(static_cast<const char*>(nul) - other.m_storage) : length;
            copyInline(m_storage, other.m_storage, m_length);
        }
        return *this;
    }
    String& operator=(String&& other) noexcept
    {
        if (this != &other) {
            if (isHeap())
                deallocate(heapPointer());
            takeStorage(other);
        }
        return *this;
    }
    String& operator=(const char* text);

    const char* cStr() const noexcept { return isHeap() ? heapPointer() : m_storage; }
    int32_t length() const noexcept { return m_length; }
    bool isEmpty() const noexcept { return m_length == 0; }
    char operator[](int32_t index) const noexcept { return cStr()[index]; }

    static String format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static String formatV(const char* fmt, va_list args);
    static String fromInt(const int& value);
    static String fromFloat(const double& value);

    String operator+(const char* text) const;
    String concat(const String& other) const;
    String& operator+=(const char* text);

    // Offset of the last occurrence of pattern (occurrences may overlap), or -1.
    int32_t findLast(const char* pattern) const;
    // Offset of the first occurrence of pattern, or -1.
    int32_t find(const char* pattern) const;
    bool contains(const char* pattern) const;
    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;

    bool replaceFirst(const char* pattern, const char* replacement);
    void replaceAll(const char* pattern, const char* replacement);
    void removeChar(char ch);
    // Pads with spaces or truncates to newLength characters.
    void resize(int32_t newLength);
    // Sets the length to newLength and returns the characters for the caller to fill: those
    // past the old length are undefined until written.
    char* resizeForOverwrite(int32_t newLength);
    // count characters from start; count -1 takes the rest of the text.
    String substring(int32_t start, int32_t count = -1) const;

    Array<String> splitLines() const;
    Array<String> splitWords(bool separateSeparators) const;
    String wordWrap(int32_t minLineLength, int32_t maxLineLength) const;

    // Appends "/" unless the text already ends with a separator, then part.
    void appendPath(const char* part);

    friend bool operator==(const String& a, const String& b) noexcept
    {
        return a.m_length == b.m_length && std::memcmp(a.cStr(), b.cStr(), std::size_t(a.m_length)) == 0;
    }
    friend bool operator==(const String& a, const char* b) noexcept { return std::strcmp(a.cStr(), b) == 0; }
    friend bool operator<(const String& a, const String& b) noexcept { return std::strcmp(a.cStr(), b.cStr()) < 0; }

private:
    static bool isHeapLength(int32_t length) noexcept { return length > kMaxInlineLength; }
    bool isHeap() const noexcept { return isHeapLength(m_length); }
    char* heapPointer() const noexcept
    {
        char* block;
        std::memcpy(&block, m_storage, sizeof(block));
        return block;
    }
    void setHeapPointer(char* block) noexcept { std::memcpy(m_storage, &block, sizeof(block)); }
    // The inline text and its terminator in fixed blocks of 16, 16, 32 and 64 bytes: always the
    // same blocks at the same offsets, so that a copy of a copy reads whole earlier stores.
    static void copyInline(char* to, const char* from, int32_t length) noexcept
    {
        std::memcpy(to, from, 16);
        if (length >= 16) {
            std::memcpy(to + 16, from + 16, 16);
            if (length >= 32) {
                std::memcpy(to + 32, from + 32, 32);
                if (length >= 64)
                    std::memcpy(to + 64, from + 64, 64);
            }
        }
    }
    // Takes other's text (a heap block by its pointer, an inline text by its used bytes) and
    // leaves other empty. This string holds no heap block.
    void takeStorage(String& other) noexcept
    {
        const int32_t length = other.m_length;
        m_length = length;
        if (isHeapLength(length))
            std::memcpy(m_storage, other.m_storage, sizeof(char*));
        else
            copyInline(m_storage, other.m_storage, length);
        other.m_length = 0;
        std::memset(other.m_storage, 0, sizeof(char*));
    }
    char* mutableChars() noexcept { return isHeap() ? heapPointer() : m_storage; }
    // Takes text[0 .. length) plus a terminator; text may point into this string.
    void assign(const char* text, int32_t length);
    // The copy of a heap text; the copy assignment where either text is on the heap.
    void copyHeapText(const String& other);
    String& assignText(const String& other);
    // A string of the given length whose characters are zero (the caller fills them).
    static String ofLength(int32_t length);

    friend String concat(const char* a, const char* b);
    friend String toLower(const char* text);
    friend String toUpper(const char* text);

    int32_t m_length = 0;
    alignas(8) char m_storage[kStorageSize];
};

static_assert(sizeof(String) == 8 + String::kStorageSize, "length, padding, then the 128-byte area");

String concat(const char* a, const char* b);
String operator+(const char* a, const String& b);
String toLower(const char* text);
String toUpper(const char* text);

// Quoting a file's text in a message. A character shows as it is when it is printable ASCII, a
// tab, or a valid UTF-8 sequence (shortest form, no surrogate, at most U+10FFFF) of a code point
// from U+00A0 on. Every other byte (C0 controls, DEL, the C1 controls U+0080..U+009F, bytes of no
// valid sequence) is written "\xHH", two lower-case hex digits. A backslash stays as it is.
//
// The bytes (1 to 4) of the character that starts text[0 .. length) when it shows as it is, or 0
// when its first byte is escaped (and for an empty text).
int32_t printableCharLength(const char* text, int32_t length) noexcept;
// The text with every byte that does not show as it is escaped.
String escapeUnprintable(const char* text, int32_t length);

// Hash of a text: h = -27, then h = h * 31 + c for each signed character.
constexpr int32_t hashString(const char* text, int32_t length) noexcept
{
    // Four characters a step: h * 31^4 + c0 * 31^3 + c1 * 31^2 + c2 * 31 + c3.
    uint32_t h = uint32_t(-27);
    int32_t i = 0;
    auto c = [text](int32_t k) { return uint32_t(int32_t(static_cast<signed char>(text[k]))); };
    for (; i + 4 <= length; i += 4)
        h = h * 923521u + c(i) * 29791u + c(i + 1) * 961u + c(i + 2) * 31u + c(i + 3);
    for (; i < length; ++i)
        h = h * 31u + c(i);
    return int32_t(h);
}

constexpr int32_t hashString(const char* text) noexcept
{
    int32_t length = 0;
    while (text[length])
        ++length;
    return hashString(text, length);
}

inline int32_t hashString(const String& text) noexcept
{
    return hashString(text.cStr(), text.length());
}

// String builder members of kj::Array<char>.

namespace detail {
void appendChars(Array<char>& builder, const char* text, int32_t count);
}

template <class T>
Array<T>& Array<T>::append(const char* text)
    requires std::is_same_v<T, char>
{
    if (text && *text)
        detail::appendChars(*this, text, int32_t(std::strlen(text)));
    return *this;
}

template <class T>
Array<T>& Array<T>::appendInt(int32_t value)
    requires std::is_same_v<T, char>
{
    return append(String::format("%d", value).cStr());
}

template <class T>
Array<T>& Array<T>::appendUInt(uint32_t value)
    requires std::is_same_v<T, char>
{
    return append(String::format("%u", value).cStr());
}

template <class T>
String Array<T>::toString() const
    requires std::is_same_v<T, char>
{
    return String(m_data ? m_data : "", m_count);
}

} // namespace kj
