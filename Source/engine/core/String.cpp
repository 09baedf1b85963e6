/*
 * Stores and edits the engine's texts. A text lies in the object's own storage or, when
 * isHeapLength says so for its length, in an allocated block; assign, ofLength, resize and
 * removeChar switch between the two and keep form, length and terminating zero in step.
 * Concatenation and the general replacement build their result elsewhere first and then store it.
 * The two replace operations each have a mutex and scratch buffers shared by all threads, while
 * splitting, wrapping and escaping collect their output in arrays.
 */
#include "engine/core/String.h"

#include <cctype>
#include <cstdio>
#include <mutex>

namespace kj {

namespace {

// A grow-only buffer shared by every call of one replace operation; freed at exit.
template <class T>
struct ScratchBuffer {
    T* data = nullptr;
    int32_t capacity = 0;

    ~ScratchBuffer() { deallocate(data); }

    // Growing does not keep the contents. The fields are cleared between the free and the
    // allocation, so if allocate throws, the destructor does not free the old block a second time.
    void ensure(int32_t n)
    {
        if (capacity >= n)
            return;
        deallocate(data);
        data = nullptr;
        capacity = 0;
        data = static_cast<T*>(allocate(std::size_t(n) * sizeof(T)));
        capacity = n;
    }
};

struct ReplaceFirstState {
    std::mutex mutex;
    ScratchBuffer<char> text;
};

struct ReplaceAllState {
    std::mutex mutex;
    ScratchBuffer<int32_t> positions;
    ScratchBuffer<char> text;
};

ReplaceFirstState& replaceFirstState()
{
    static ReplaceFirstState state;
    return state;
}

ReplaceAllState& replaceAllState()
{
    static ReplaceAllState state;
    return state;
}

bool isWordSeparator(char c)
{
    switch (c) {
    case 0x08:
    case '\n':
    case ' ':
    case ',':
    case '.':
    case '!':
    case '?':
    case ';':
    case ':':
        return true;
    default:
        return false;
    }
}

} // namespace

String::String(const char* text)
{
    m_storage[0] = 0;
    if (text)
        assign(text, int32_t(std::strlen(text)));
}

String::String(const char* text, int32_t count)
{
    m_storage[0] = 0;
    assign(text, count);
}

void String::copyHeapText(const String& other)
{
    m_storage[0] = 0;
    assign(other.heapPointer(), other.m_length);
}

// The length is measured up to the first zero byte, not taken from m_length as copyHeapText does.
String& String::assignText(const String& other)
{
    if (this != &other)
        assign(other.cStr(), int32_t(std::strlen(other.cStr())));
    return *this;
}

String& String::operator=(const char* text)
{
    assign(text ? text : "", text ? int32_t(std::strlen(text)) : 0);
    return *this;
}

// text may point into this string's own text. The old block is freed last, a new block is filled
// before its pointer is stored, and memmove copes with source and target overlapping in m_storage.
// The allocation also comes before any change, so if it throws the string is as it was. With
// length 0, text is not read at all.
void String::assign(const char* text, int32_t length)
{
    char* oldBlock = isHeap() ? heapPointer() : nullptr;
    if (isHeapLength(length)) {
        char* block = static_cast<char*>(allocate(std::size_t(length) + 1));
        std::memcpy(block, text, std::size_t(length));
        block[length] = 0;
        setHeapPointer(block);
    } else {
        if (length)
            std::memmove(m_storage, text, std::size_t(length));
        m_storage[length] = 0;
    }
    m_length = length;
    deallocate(oldBlock);
}

// The text is all zero bytes, terminator included, so callers such as concat fill in just the
// characters.
String String::ofLength(int32_t length)
{
    String s;
    if (isHeapLength(length)) {
        char* block = static_cast<char*>(allocate(std::size_t(length) + 1));
        std::memset(block, 0, std::size_t(length) + 1);
        s.setHeapPointer(block);
    } else {
        std::memset(s.m_storage, 0, std::size_t(length) + 1);
    }
    s.m_length = length;
    return s;
}

String String::formatV(const char* fmt, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    if (written < 0)
        written = 0;
    // vsnprintf returns the length the whole text would need, so a text that was cut off reports
    // more than the buffer holds.
    if (written > kFormatBufferSize - 1)
        written = kFormatBufferSize - 1;
    return String(buffer, written);
}

String String::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    String result = formatV(fmt, args);
    va_end(args);
    return result;
}

String String::fromInt(const int& value)
{
    return format("%d", value);
}

String String::fromFloat(const double& value)
{
    return format("%f", value);
}

String concat(const char* a, const char* b)
{
    std::size_t la = std::strlen(a), lb = std::strlen(b);
    String result = String::ofLength(int32_t(la + lb));
    char* out = result.mutableChars();
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    return result;
}

String String::operator+(const char* text) const
{
    return kj::concat(cStr(), text);
}

String operator+(const char* a, const String& b)
{
    return concat(a, b.cStr());
}

String String::concat(const String& other) const
{
    return kj::concat(cStr(), other.cStr());
}

// The sum is a separate string before the assignment, so text may point into this one.
String& String::operator+=(const char* text)
{
    *this = kj::concat(cStr(), text);
    return *this;
}

int32_t String::find(const char* pattern) const
{
    const char* text = cStr();
    const char* hit = std::strstr(text, pattern);
    return hit ? int32_t(hit - text) : -1;
}

int32_t String::findLast(const char* pattern) const
{
    const char* text = cStr();
    int32_t last = -1;
    // Resumes one character after each hit, so overlapping hits count: "aa" in "aaa" gives 1. The
    // test of *hit matters for an empty pattern, which matches even at the terminator; the search
    // stops there and returns the text's length.
    for (const char* hit = std::strstr(text, pattern); hit; hit = *hit ? std::strstr(hit + 1, pattern) : nullptr)
        last = int32_t(hit - text);
    return last;
}

bool String::contains(const char* pattern) const
{
    return find(pattern) >= 0;
}

bool String::startsWith(const char* prefix) const
{
    return std::strncmp(cStr(), prefix, std::strlen(prefix)) == 0;
}

bool String::endsWith(const char* suffix) const
{
    int32_t n = int32_t(std::strlen(suffix));
    return n <= m_length && std::memcmp(cStr() + m_length - n, suffix, std::size_t(n)) == 0;
}

bool String::replaceFirst(const char* pattern, const char* replacement)
{
    int32_t patternLength = int32_t(std::strlen(pattern));
    if (patternLength == 0)
        return false;
    ReplaceFirstState& state = replaceFirstState();
    // Held until assign has copied the result out of the shared scratch text.
    std::lock_guard<std::mutex> lock(state.mutex);
    int32_t hit = find(pattern);
    if (hit < 0)
        return false;
    int32_t replacementLength = int32_t(std::strlen(replacement));
    int32_t newLength = m_length - patternLength + replacementLength;
    state.text.ensure(newLength + 1);
    char* out = state.text.data;
    const char* text = cStr();
    std::memcpy(out, text, std::size_t(hit));
    std::memcpy(out + hit, replacement, std::size_t(replacementLength));
    // The + 1 takes the terminator along. Replacing "--" by "+" in "a--b" has hit 1 and new length
    // 3, and copies 2 bytes here: "b" and the zero.
    std::memcpy(out + hit + replacementLength, text + hit + patternLength, std::size_t(m_length - hit - patternLength) + 1);
    assign(out, newLength);
    return true;
}

void String::replaceAll(const char* pattern, const char* replacement)
{
    int32_t patternLength = int32_t(std::strlen(pattern));
    int32_t replacementLength = int32_t(std::strlen(replacement));
    if (patternLength == 0)
        return;
    if (patternLength == 1 && replacementLength == 0) {
        removeChar(pattern[0]);
        return;
    }
    if (patternLength == 1 && replacementLength == 1) {
        char* chars = mutableChars();
        for (int32_t i = 0; i < m_length; ++i)
            if (chars[i] == pattern[0])
                chars[i] = replacement[0];
        return;
    }

    ReplaceAllState& state = replaceAllState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Hits do not overlap, so there are at most m_length / patternLength of them.
    state.positions.ensure(m_length / patternLength + 1);
    const char* text = cStr();
    int32_t hits = 0;
    for (const char* hit = std::strstr(text, pattern); hit; hit = std::strstr(hit + patternLength, pattern))
        state.positions.data[hits++] = int32_t(hit - text);

    // The positions are collected first because the result's size depends on their number.
    // Replacing "--" by "+" in "a--b--c" finds 1 and 4, so the length is 7 + (1 - 2) * 2 = 5 for
    // "a+b+c". Replacements are not searched again.
    int32_t newLength = m_length + (replacementLength - patternLength) * hits;
    state.text.ensure(newLength + 1);
    char* out = state.text.data;
    int32_t from = 0;
    for (int32_t i = 0; i < hits; ++i) {
        int32_t at = state.positions.data[i];
        std::memcpy(out, text + from, std::size_t(at - from));
        out += at - from;
        std::memcpy(out, replacement, std::size_t(replacementLength));
        out += replacementLength;
        from = at + patternLength;
    }
    std::memcpy(out, text + from, std::size_t(m_length - from));
    out[m_length - from] = 0;
    assign(state.text.data, newLength);
}

void String::removeChar(char ch)
{
    char* chars = mutableChars();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_length; ++i)
        if (chars[i] != ch)
            chars[kept++] = chars[i];
    chars[kept] = 0;
    // A text that has become short enough must move into the object, since its length now stands
    // for that form. A text that stays on the heap keeps its block at the old size.
    if (isHeap() && !isHeapLength(kept)) {
        char* block = heapPointer();
        std::memcpy(m_storage, block, std::size_t(kept) + 1);
        deallocate(block);
    }
    m_length = kept;
}

// Between two short lengths nothing is copied or padded, so characters past the old length are
// whatever the storage held. In the other cases resize runs and pads with spaces. The caller
// writes the text through the returned pointer.
char* String::resizeForOverwrite(int32_t newLength)
{
    if (!isHeap() && !isHeapLength(newLength)) {
        m_storage[newLength] = 0;
        m_length = newLength;
        return m_storage;
    }
    resize(newLength);
    return mutableChars();
}

// Shortening cuts the end off and lengthening pads with spaces: "abc" resized to 5 ends in two of
// them. Going from heap to own storage needs no padding, as the text can only get shorter there.
void String::resize(int32_t newLength)
{
    if (newLength == m_length)
        return;
    if (isHeapLength(newLength)) {
        char* block = static_cast<char*>(allocate(std::size_t(newLength) + 1));
        int32_t kept = newLength < m_length ? newLength : m_length;
        std::memcpy(block, cStr(), std::size_t(kept));
        std::memset(block + kept, ' ', std::size_t(newLength - kept));
        block[newLength] = 0;
        if (isHeap())
            deallocate(heapPointer());
        setHeapPointer(block);
    } else if (isHeap()) {
        char* block = heapPointer();
        std::memcpy(m_storage, block, std::size_t(newLength));
        m_storage[newLength] = 0;
        deallocate(block);
    } else {
        if (newLength > m_length)
            std::memset(m_storage + m_length, ' ', std::size_t(newLength - m_length));
        m_storage[newLength] = 0;
    }
    m_length = newLength;
}

// A negative count means the rest of the text. The caller keeps start, and start + count, within
// the text; neither is tested.
String String::substring(int32_t start, int32_t count) const
{
    const char* from = cStr() + start;
    if (count < 0)
        count = int32_t(std::strlen(from));
    return String(from, count);
}

// An empty line gives an empty entry, but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b". An empty text gives no lines.
Array<String> String::splitLines() const
{
    Array<String> lines;
    const char* p = cStr();
    while (*p) {
        const char* end = std::strchr(p, '\n');
        if (!end) {
            lines.append(String(p));
            break;
        }
        lines.append(String(p, int32_t(end - p)));
        p = end + 1;
    }
    return lines;
}

// With separateSeparators each separator is an entry of its own, and two in a row have an empty
// word between them: "Hi, you" gives "Hi", ",", "", " ", "you". Without it the separator stays at
// the end of its word: "Hi,", " ", "you". Only this second form can have the adjacent dots that
// are merged at the end.
Array<String> String::splitWords(bool separateSeparators) const
{
    Array<String> words;
    const char* p = cStr();
    while (*p) {
        const char* end = p;
        while (*end && !isWordSeparator(*end))
            ++end;
        bool separated = *end != 0;
        if (separateSeparators) {
            words.append(String(p, int32_t(end - p)));
            if (separated)
                words.append(String(end, 1));
        } else {
            words.append(String(p, int32_t(end - p) + (separated ? 1 : 0)));
        }
        p = separated ? end + 1 : end;
    }

    // "word." "." "." becomes "word..."
    for (int32_t k = 0; k + 2 < words.count();) {
        const String& word = words[k];
        if (!word.isEmpty() && word[word.length() - 1] == '.' && words[k + 1] == "." && words[k + 2] == ".") {
            words[k] += "..";
            words.removeAt(k + 2);
            words.removeAt(k + 1);
        }
        ++k;
    }
    return words;
}

// Breaks before a word when the line already has minLineLength bytes and the word would take it
// past maxLineLength; a longer word is never split. With 3 and 6, "aa bb cc" splits into "aa ",
// "bb " and "cc": the second word makes the line exactly 6 and stays, the third would make it 8,
// so the result is "aa bb ", a newline and "cc". Spaces at the start of a line are dropped.
String String::wordWrap(int32_t minLineLength, int32_t maxLineLength) const
{
    Array<String> words = splitWords(false);
    Array<char> builder;
    builder.reserve(64);
    int32_t lineLength = 0;
    for (const String& word : words) {
        int32_t length = word.length();
        const char* chars = word.cStr();
        bool lineBreak = lineLength >= minLineLength && lineLength + length > maxLineLength;
        if (lineBreak)
            lineLength = 0;
        int32_t start = 0;
        if (lineLength == 0)
            while (start < length && chars[start] == ' ')
                ++start;
        // A word that begins with a newline breaks the line itself, so a second one would leave an
        // empty line.
        if (lineBreak && chars[start] != '\n')
            builder.append('\n');
        detail::appendChars(builder, chars + start, length - start);

        // Looks for the last newline or 0x08 in the word; the line's length counts on from behind
        // it, or grows by the whole word when there is none.
        int32_t j = length - 1;
        while (j >= start && chars[j] != 0x08 && chars[j] != '\n')
            --j;
        if (j >= start)
            lineLength = length - j - 1;
        else
            lineLength += length - start;
    }
    return builder.toString();
}

void String::appendPath(const char* part)
{
    if (m_length > 0) {
        char lastChar = cStr()[m_length - 1];
        if (lastChar != '/' && lastChar != '\\')
            *this += "/";
    }
    *this += part;
}

// Length in bytes of the UTF-8 character at text when it can be shown, else 0: for control
// characters other than tab, malformed sequences and ones that length cuts short. C3 A9 gives 2;
// ED A0 80 gives 0, because A0 is above the limit of 9F that keeps surrogates out.
int32_t printableCharLength(const char* text, int32_t length) noexcept
{
    if (length <= 0)
        return 0;
    const uint8_t lead = uint8_t(text[0]);
    if (lead < 0x80)
        return (lead >= 0x20 && lead != 0x7F) || lead == '\t' ? 1 : 0;
    // The bytes of the sequence and the range of its second byte (the rest are 80..BF).
    int32_t count = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        if (lead == 0xC2)
            low = 0xA0; // C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        // Leads 80 to C1 and F5 to FF: stray continuation bytes, overlong two-byte forms and
        // values past the Unicode range.
        return 0;
    }
    if (length < count)
        return 0;
    const uint8_t second = uint8_t(text[1]);
    if (second < low || second > high)
        return 0;
    for (int32_t i = 2; i < count; ++i)
        if ((uint8_t(text[i]) & 0xC0) != 0x80)
            return 0;
    return count;
}

String escapeUnprintable(const char* text, int32_t length)
{
    static const char kHex[] = "0123456789abcdef";
    Array<char> shown;
    shown.reserve(length > 0 ? length : 0);
    for (int32_t i = 0; i < length;) {
        const int32_t count = printableCharLength(text + i, length - i);
        if (count > 0) {
            detail::appendChars(shown, text + i, count);
            i += count;
            continue;
        }
        // Only one byte is escaped before the test starts again at the next, so a broken sequence
        // does not swallow what follows: E2 82 41 becomes \xe2\x82A.
        const uint8_t byte = uint8_t(text[i++]);
        const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        detail::appendChars(shown, escape, 4);
    }
    return shown.toString();
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 7F have where char is signed.
String toLower(const char* text)
{
    String result = String::ofLength(int32_t(std::strlen(text)));
    char* out = result.mutableChars();
    for (int32_t i = 0; i < result.m_length; ++i)
        out[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    return result;
}

String toUpper(const char* text)
{
    String result = String::ofLength(int32_t(std::strlen(text)));
    char* out = result.mutableChars();
    for (int32_t i = 0; i < result.m_length; ++i)
        out[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    return result;
}

namespace detail {

// A count of 0 is normal: wordWrap passes it for a word that held nothing but skipped spaces.
void appendChars(Array<char>& builder, const char* text, int32_t count)
{
    if (count <= 0)
        return;
    int32_t old = builder.count();
    builder.resize(old + count);
    std::memcpy(builder.data() + old, text, std::size_t(count));
}

} // namespace detail

} // namespace kj
