#pragma once
// Small WAV files made in memory for the sound tests and the fuzz seeds: tones and noise as
// float samples, encoded as 8-bit, 16-bit or float PCM, and RIFF files built chunk by chunk.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kjtest {

struct WavSpec {
    int channels = 1;
    int sampleRate = 48000;
    int bits = 16; // 8, 16 or 32 (float)
    bool extensible = false;
};

inline void appendLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// One RIFF chunk: id, size, body and the pad byte of an odd body.
inline std::string chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    appendLe(out, uint32_t(body.size()), 4);
    out += body;
    if (body.size() & 1)
        out.push_back('\0');
    return out;
}

inline std::string riff(const std::string& chunks)
{
    std::string out = "RIFF";
    appendLe(out, uint32_t(chunks.size() + 4), 4);
    return out + "WAVE" + chunks;
}

inline std::string formatChunk(const WavSpec& spec, int tag = -1)
{
    const int blockAlign = spec.channels * spec.bits / 8;
    const uint32_t code = tag >= 0 ? uint32_t(tag) : spec.bits == 32 ? 3u : 1u;
    std::string body;
    appendLe(body, spec.extensible ? 0xFFFE : code, 2);
    appendLe(body, uint32_t(spec.channels), 2);
    appendLe(body, uint32_t(spec.sampleRate), 4);
    appendLe(body, uint32_t(spec.sampleRate * blockAlign), 4);
    appendLe(body, uint32_t(blockAlign), 2);
    appendLe(body, uint32_t(spec.bits), 2);
    if (spec.extensible) {
        appendLe(body, 22, 2);
        appendLe(body, uint32_t(spec.bits), 2); // valid bits
        appendLe(body, spec.channels == 2 ? 3 : 4, 4);
        appendLe(body, code, 2);
        body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return chunk("fmt ", body);
}

// Interleaved samples in -1 .. 1, encoded in the format's sample width.
inline std::string encodeSamples(const WavSpec& spec, const std::vector<float>& samples)
{
    std::string out;
    for (float s : samples) {
        if (spec.bits == 8) {
            out.push_back(char(uint8_t(std::lround(s * 127.0f) + 128)));
        } else if (spec.bits == 16) {
            appendLe(out, uint32_t(uint16_t(int16_t(std::lround(s * 32767.0f)))), 2);
        } else {
            uint32_t bits;
            std::memcpy(&bits, &s, 4);
            appendLe(out, bits, 4);
        }
    }
    return out;
}

inline std::string makeWav(const WavSpec& spec, const std::vector<float>& samples)
{
    return riff(formatChunk(spec) + chunk("data", encodeSamples(spec, samples)));
}

// A sine of amplitude 0.5, the same in every channel.
inline std::vector<float> tone(double frequency, double seconds, const WavSpec& spec)
{
    const int frames = int(seconds * spec.sampleRate);
    std::vector<float> out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < spec.channels; ++c)
            out.push_back(float(0.5 * std::sin(2.0 * 3.14159265358979 * frequency * i / spec.sampleRate)));
    return out;
}

// White noise of amplitude 0.5 from a fixed seed.
inline std::vector<float> noise(double seconds, const WavSpec& spec, uint32_t seed = 1)
{
    const int frames = int(seconds * spec.sampleRate);
    std::vector<float> out;
    for (int i = 0; i < frames * spec.channels; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(float((seed >> 8) / double(1 << 24) - 0.5));
    }
    return out;
}

} // namespace kjtest
