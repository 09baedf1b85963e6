// The RIFF WAVE reader: the formats it plays and the files it refuses.
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/sound/WavReader.h"

#include "support/WavSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kjtest {
namespace {

// Decodes the whole file in one call from frame 0. readFrames counts frames while the buffer holds
// single samples, so the size is frames times channels: 3 stereo frames need 6 elements. The count
// is checked with EXPECT because the ASSERT macros do not compile in a function that returns a
// value.
std::vector<int16_t> readAll(const std::string& bytes, kj::WavFormat* format = nullptr)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::WavReader wav(in);
    if (format)
        *format = wav.format();
    std::vector<int16_t> out(size_t(wav.frameCount() * wav.format().channels));
    EXPECT_EQ(wav.readFrames(0, out.data(), int32_t(wav.frameCount())), wav.frameCount());
    return out;
}

// Runs the constructor alone, so the refusal has to come from parsing the headers, before any
// sample is requested. An accepted file gives "<read>", which contains none of the expected
// reasons; an exception of another type passes through and fails the test.
std::string refusal(const std::string& bytes)
{
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    try {
        kj::WavReader wav(in);
    } catch (const kj::IOException& e) {
        return e.what();
    }
    return "<read>";
}

TEST(WavReader, EverySampleFormatReadsAsSixteenBit)
{
    // Six values make 6 mono or 3 stereo frames, so one list and one size check serve both
    // layouts.
    const std::vector<float> samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f};
    struct Case {
        WavSpec spec;
        int tolerance; // 8-bit keeps the top byte only
    };
    // One 8-bit step is 65536 / 256 = 256 in 16-bit units, hence that tolerance. The wider formats
    // still need 1, since 0.5 * 32767 = 16383.5 is not a whole number.
    for (const Case& c : {Case{{1, 22050, 8}, 256}, Case{{1, 48000, 16}, 1}, Case{{2, 44100, 16}, 1},
                          Case{{1, 48000, 32}, 1}, Case{{2, 48000, 32, true}, 1}, Case{{1, 44100, 16, true}, 1}}) {
        SCOPED_TRACE(testing::Message() << c.spec.channels << " channels, " << c.spec.bits << " bits"
                                        << (c.spec.extensible ? ", extensible" : ""));
        kj::WavFormat format;
        const std::vector<int16_t> out = readAll(makeWav(c.spec, samples), &format);
        EXPECT_EQ(format.channels, c.spec.channels);
        EXPECT_EQ(format.sampleRate, c.spec.sampleRate);
        ASSERT_EQ(out.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(out[i], samples[i] * 32767.0f, c.tolerance) << "sample " << i;
    }
}

TEST(WavReader, SkipsUnknownAndOddSizedChunksAndIgnoresATrailingPartialFrame)
{
    const WavSpec spec{2, 48000, 16};
    std::string data = encodeSamples(spec, {0.5f, -0.5f, 0.25f, -0.25f});
    data += "\x01\x02\x03"; // three bytes of a half-written frame
    // The data is 8 + 3 = 11 bytes, which at 4 bytes per stereo frame is two frames and a
    // remainder. RIFF pads a chunk of odd size to an even length, so the three bytes of "odd" test
    // that the next header is still found; "junk" does the same for a size of zero.
    const std::string bytes = riff(chunk("LIST", "odd") + formatChunk(spec) + chunk("junk", "") + chunk("data", data));
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::WavReader wav(in);
    EXPECT_EQ(wav.frameCount(), 2);
    int16_t out[8] = {};
    EXPECT_EQ(wav.readFrames(1, out, 8), 1) << "reads stop at the end of the data";
    EXPECT_NEAR(out[0], 0.25f * 32767, 1);
    // Starting exactly at the end gives 0 frames, not an exception.
    EXPECT_EQ(wav.readFrames(2, out, 8), 0);
}

// The first bytes are read at once; chunk headers that straddle or pass their end are read
// from the stream.
TEST(WavReader, ChunkHeadersAnywhereAfterALongLeadingChunk)
{
    const WavSpec spec{1, 48000, 16};
    const std::vector<float> samples = {0.5f, -0.25f, 0.125f};
    // The format chunk starts at 12 + 8 + lead: byte 20 for 0, byte 256 for 236, byte 420 for 400.
    // The lengths are even, so no pad byte shifts these positions.
    for (size_t lead : {0u, 200u, 222u, 226u, 230u, 236u, 244u, 250u, 400u}) {
        SCOPED_TRACE(testing::Message() << lead << " bytes of LIST");
        const std::string bytes =
            riff(chunk("LIST", std::string(lead, 'x')) + formatChunk(spec) + chunk("data", encodeSamples(spec, samples)));
        kj::WavFormat format;
        const std::vector<int16_t> out = readAll(bytes, &format);
        EXPECT_EQ(format.sampleRate, 48000);
        ASSERT_EQ(out.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(out[i], samples[i] * 32767.0f, 1) << "sample " << i;
    }
}

TEST(WavReader, FloatSamplesBeyondFullScaleAreClippedAndNaNIsSilence)
{
    const std::vector<int16_t> out = readAll(makeWav({1, 48000, 32}, {2.0f, -3.0f, std::nanf("")}));
    // Clipping is symmetric: -3.0 becomes -32767, not the -32768 that int16_t could hold.
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32767, 0}));
}

TEST(WavReader, RefusesWhatItCannotPlay)
{
    const WavSpec mono{1, 48000, 16};
    const std::string data = chunk("data", encodeSamples(mono, {0.1f, 0.2f}));
    std::string halfWritten = makeWav(mono, tone(440, 0.01, mono));
    // The data chunk now declares 10 bytes more than the file has. That is refused, whereas a
    // partial frame inside a correctly declared chunk is ignored.
    halfWritten.resize(halfWritten.size() - 10);
    WavSpec wide = mono;
    wide.bits = 24;
    WavSpec surround = mono;
    surround.channels = 3;
    std::string badAlign = formatChunk(mono);
    // Skips the 8-byte chunk header, then 12 bytes of the body. A mono 16-bit frame takes 2 bytes,
    // so 4 contradicts the other fields.
    badAlign[8 + 12] = 4; // block align of a stereo frame
    std::string zeroRate = formatChunk(mono);
    std::memset(&zeroRate[8 + 4], 0, 4);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Reasons are matched as substrings of the message. A lone "da" is too short for a chunk
    // header and counts as the end of the file, and a chunk size of 0xFFFFFFFF must end the search
    // without wrapping round to an earlier position.
    const Case cases[] = {
        {"empty", "", "too short"},
        {"not RIFF", "RIFX" + std::string(8, '\0'), "no RIFF WAVE header"},
        {"header only", riff(""), "no format chunk"},
        {"no data", riff(formatChunk(mono)), "no data chunk"},
        {"data first", riff(data + formatChunk(mono)), "data chunk before the format chunk"},
        {"half-written", halfWritten, "runs past the end"},
        {"format cut short", riff(formatChunk(mono)).substr(0, 12 + 8 + 10), "format chunk cut short"},
        {"chunk header cut short", riff(formatChunk(mono)) + "da", "no data chunk"},
        {"compressed", riff(formatChunk(mono, 2) + data), "compressed"},
        {"24-bit", riff(formatChunk(wide) + data), "sample width"},
        {"three channels", riff(formatChunk(surround) + data), "mono and stereo"},
        {"block size", riff(badAlign + data), "block size"},
        {"rate 0", riff(zeroRate + data), "sample rate"},
        {"no samples", riff(formatChunk(mono) + chunk("data", "")), "no samples"},
        {"huge chunk", riff(chunk("LIST", "")).substr(0, 16) + "\xFF\xFF\xFF\xFF", "no format chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(refusal(c.bytes).find(c.reason), std::string::npos) << refusal(c.bytes);
    }
}

TEST(WavReader, AStreamThatShrankAfterTheHeaderThrowsInsteadOfReadingGarbage)
{
    const WavSpec mono{1, 48000, 16};
    const std::string bytes = makeWav(mono, tone(440, 0.01, mono));
    // The whole header, then a stream that ends early.
    struct Shrunk : kj::MemoryInStream {
        using kj::MemoryInStream::MemoryInStream;
        int32_t readAt(void* destination, int64_t position, int32_t count) override
        {
            // Reads that start below 44 (12 + 24 + 8 header bytes) see the real file, so
            // construction succeeds with the full frame count. Reads of the samples start at 44 or
            // later and get 0 bytes.
            return position >= 44 ? 0 : kj::MemoryInStream::readAt(destination, position, count);
        }
    } shrunk(bytes.data(), int32_t(bytes.size()));
    kj::WavReader wav(shrunk);
    std::vector<int16_t> out(size_t(wav.frameCount()));
    EXPECT_THROW(wav.readFrames(0, out.data(), int32_t(out.size())), kj::IOException);
}

} // namespace
} // namespace kjtest
