#pragma once
// Line-oriented text over a stream: the reader drops carriage returns, the writer puts one
// before each line feed.
#include "engine/io/Stream.h"

namespace kj {

class TextReader {
public:
    static constexpr int32_t kLineBufferSize = 1024;

    explicit TextReader(InStream* stream) noexcept : m_stream(stream) {}

    // Reads the next line (at most 1023 bytes; a longer line goes on in the next call) into
    // buffer, which holds kLineBufferSize characters, NUL-terminated. False when nothing was
    // stored: an empty line or the end of the stream.
    bool readLine(char* buffer);

private:
    InStream* m_stream;
};

class TextWriter {
public:
    explicit TextWriter(OutStream* stream) noexcept : m_stream(stream) {}

    // Writes text up to its NUL or maxLength characters, with "\r" before every "\n" that is
    // not the first character and does not follow a "\r".
    void write(const char* text, int32_t maxLength);

private:
    OutStream* m_stream;
};

} // namespace kj
