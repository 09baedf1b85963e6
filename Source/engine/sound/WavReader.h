#pragma once
// A reader of RIFF WAVE files: PCM with 8 or 16 bits per sample, or 32-bit float, in one or two
// channels (also in the WAVE_FORMAT_EXTENSIBLE wrapping). Samples come out as interleaved signed
// 16-bit values, the form the sound system hands to its back end.
//
//   kj::FileInStream file("Sounds/amb/Wind.wav");
//   kj::WavReader wav(file);                       // throws kj::IOException when unplayable
//   std::vector<int16_t> samples(wav.frameCount() * wav.format().channels);
//   wav.readFrames(0, samples.data(), int32_t(wav.frameCount()));
//
// Every size a file states is checked against the stream's size before it is trusted: a data
// chunk that runs past the end of the file (a half-written file) is refused, and a trailing
// partial frame is ignored.
#include "engine/io/Stream.h"

#include <cstdint>

namespace kj {

struct WavFormat {
    int32_t channels = 0;      // 1 or 2
    int32_t sampleRate = 0;    // frames per second
    int32_t bitsPerSample = 0; // 8 or 16 (PCM), 32 (float)
    bool isFloat = false;

    int32_t frameBytes() const noexcept { return channels * bitsPerSample / 8; }
};

class WavReader {
public:
    // The most frames one read converts; larger reads are made in parts by the caller.
    static constexpr int32_t kMaxReadFrames = 1 << 20;

    // Reads the chunks up to the data chunk. The stream must outlive the reader. Throws
    // kj::IOException naming the stream and the reason.
    explicit WavReader(InStream& stream);

    const WavFormat& format() const noexcept { return m_format; }
    int64_t frameCount() const noexcept { return m_frameCount; }
    float durationSeconds() const noexcept { return float(double(m_frameCount) / m_format.sampleRate); }

    // Converts up to count frames (at most kMaxReadFrames) from frame first into out; returns the
    // frames written, fewer at the end of the data and 0 past it. Throws kj::IOException when the
    // stream no longer holds the bytes its header promised.
    int32_t readFrames(int64_t first, int16_t* out, int32_t count);

private:
    InStream& m_stream;
    WavFormat m_format;
    int64_t m_dataOffset = 0;
    int64_t m_frameCount = 0;
};

} // namespace kj
