#include "engine/io/TextStream.h"

namespace kj {

bool TextReader::readLine(char* buffer)
{
    int32_t stored = 0;
    while (stored < kLineBufferSize - 1) {
        char c;
        if (m_stream->read(&c, 1) != 1)
            break;
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return stored > 0;
}

void TextWriter::write(const char* text, int32_t maxLength)
{
    // Runs of characters go to the stream as blocks; a "\r" goes in before each bare "\n".
    int32_t runStart = 0;
    int32_t i = 0;
    for (; i < maxLength && text[i]; ++i) {
        if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') {
            m_stream->write(text + runStart, i - runStart);
            m_stream->writeU8('\r');
            runStart = i;
        }
    }
    m_stream->write(text + runStart, i - runStart);
}

} // namespace kj
