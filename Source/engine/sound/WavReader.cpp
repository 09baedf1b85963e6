/*
 * Parses a RIFF WAVE stream and turns its samples into interleaved signed 16-bit values. The
 * constructor walks the chunks, checks the format against what can be converted, and stops at the
 * data chunk, having stored the format, the data offset and the frame count. readFrames relies on
 * those three and computes a byte position for each call, so reads may come in any order. Rejected
 * input ends in refuse, which throws, so no reader exists for a file that failed the checks.
 */
#include "engine/sound/WavReader.h"

#include "engine/core/Exception.h"
#include "engine/core/String.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace kj {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t readLe16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t readLe32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift: as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

[[noreturn]] void refuse(const InStream& stream, const char* reason)
{
    throw IOException(String::format("%s: not a playable WAV file (%s)", stream.getName().cStr(), reason));
}

void readExactly(InStream& stream, void* out, int64_t position, int32_t count, const char* what)
{
    // A short read counts as failure, so callers never go on with a partly filled buffer.
    if (stream.readAt(out, position, count) != count)
        refuse(stream, what);
}

// The first bytes of a file, read at once: the chunk headers usually lie among them.
struct Head {
    uint8_t bytes[256];
    int32_t count = 0;

    Head(InStream& stream, int64_t size)
    {
        // A failed or short read only lowers count; read then goes to the stream for the missing
        // bytes, and that is where the error is raised.
        count = std::max(0, stream.readAt(bytes, 0, int32_t(std::min<int64_t>(size, sizeof bytes))));
    }

    void read(InStream& stream, void* out, int64_t position, int32_t size, const char* what) const
    {
        // The request must lie wholly within the head. With count 256, 8 bytes at 248 are copied,
        // while 8 bytes at 250 are read from the stream.
        if (position + size <= count)
            std::memcpy(out, bytes + position, size_t(size));
        else
            readExactly(stream, out, position, size, what);
    }
};

} // namespace

WavReader::WavReader(InStream& stream) : m_stream(stream)
{
    const int64_t size = stream.getSize();
    uint8_t header[12];
    if (size < 12)
        refuse(stream, "too short for a RIFF header");
    const Head head(stream, size);
    head.read(stream, header, 0, 12, "too short for a RIFF header");
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        refuse(stream, "no RIFF WAVE header");

    // The RIFF size is not trusted (streaming writers leave it 0 or too large): chunks are walked
    // up to the end of the stream.
    bool hasFormat = false;
    int64_t position = 12;
    while (true) {
        // A skipped chunk may claim more bytes than remain, which leaves position past size. The
        // signed difference is then negative and ends the walk here.
        if (size - position < 8)
            refuse(stream, hasFormat ? "no data chunk" : "no format chunk");
        uint8_t chunk[8];
        head.read(stream, chunk, position, 8, "chunk header cut short");
        const int64_t chunkSize = readLe32(chunk + 4);
        const int64_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || chunkSize > size - body)
                refuse(stream, "format chunk cut short");
            uint8_t fmt[40] = {};
            // Zeroed first and capped at 40 bytes, so a plain 16-byte chunk leaves the rest zero
            // and a longer one cannot overrun fmt.
            head.read(stream, fmt, body, int32_t(std::min<int64_t>(chunkSize, 40)), "format chunk cut short");
            uint16_t tag = readLe16(fmt);
            if (tag == kFormatExtensible) {
                if (chunkSize < 40)
                    refuse(stream, "extensible format chunk cut short");
                tag = readLe16(fmt + 24); // the first two bytes of the sub-format GUID
            }
            m_format.channels = readLe16(fmt + 2);
            const uint32_t rate = readLe32(fmt + 4);
            const uint16_t blockAlign = readLe16(fmt + 12);
            m_format.bitsPerSample = readLe16(fmt + 14);
            m_format.isFloat = tag == kFormatFloat;
            if (tag != kFormatPcm && tag != kFormatFloat)
                refuse(stream, "compressed sample format");
            if (m_format.channels < 1 || m_format.channels > 2)
                refuse(stream, "only mono and stereo are played");
            if (m_format.isFloat ? m_format.bitsPerSample != 32
                                 : m_format.bitsPerSample != 8 && m_format.bitsPerSample != 16)
                refuse(stream, "unsupported sample width");
            if (rate < 1000 || rate > 384000)
                refuse(stream, "sample rate out of range");
            // readFrames finds frame n at n * frameBytes(), so the file must pack its frames the
            // same way: 16-bit stereo needs a block size of 4.
            if (blockAlign != m_format.frameBytes())
                refuse(stream, "block size does not match the sample format");
            m_format.sampleRate = int32_t(rate);
            hasFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!hasFormat)
                refuse(stream, "data chunk before the format chunk");
            if (chunkSize > size - body)
                refuse(stream, "data chunk runs past the end of the file");
            m_dataOffset = body;
            // The format checks above guarantee a non-zero divisor. With 4-byte frames, a 10-byte
            // chunk gives 2 frames.
            m_frameCount = chunkSize / m_format.frameBytes();
            if (m_frameCount == 0)
                refuse(stream, "no samples");
            return;
        }
        // Chunks are padded to an even size.
        position = body + chunkSize + (chunkSize & 1);
    }
}

int32_t WavReader::readFrames(int64_t first, int16_t* out, int32_t count)
{
    if (first < 0 || first >= m_frameCount || count <= 0)
        return 0;
    // With 1000 frames in the file, first 900 and count 500 give 100. The kMaxReadFrames cap also
    // keeps the byte count within int32_t: at most 8 bytes a frame, 8 MiB.
    count = int32_t(std::min<int64_t>({int64_t(count), m_frameCount - first, int64_t(kMaxReadFrames)}));
    const int32_t samples = count * m_format.channels;
    const int32_t bytes = count * m_format.frameBytes();
    const int64_t position = m_dataOffset + first * m_format.frameBytes();
    if (m_format.bitsPerSample == 16) {
        // 16-bit samples already have the output's layout, so they go straight into out without a
        // temporary buffer.
        readExactly(m_stream, out, position, bytes, "data cut short");
        if constexpr (std::endian::native != std::endian::little)
            for (int32_t i = 0; i < samples; ++i) // little-endian on disk
                out[i] = int16_t(readLe16(reinterpret_cast<const uint8_t*>(out + i)));
        return count;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    readExactly(m_stream, raw.data(), position, bytes, "data cut short");
    if (m_format.bitsPerSample == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        for (int32_t i = 0; i < samples; ++i)
            out[i] = int16_t((int32_t(raw[size_t(i)]) - 128) * 256);
    } else {
        for (int32_t i = 0; i < samples; ++i) {
            const uint32_t bits = readLe32(&raw[size_t(i) * 4]);
            float value;
            std::memcpy(&value, &bits, 4);
            // NaN becomes silence; everything else is clipped to full scale.
            value = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
            // Scaling by 32767 keeps both ends in range: 1.0 gives 32767 and -1.0 gives -32767.
            out[i] = int16_t(std::lround(value * 32767.0f));
        }
    }
    return count;
}

} // namespace kj
