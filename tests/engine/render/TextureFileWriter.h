#pragma once
// Writes small DDS and PVR files in memory for the reader, loader and fuzz tests. Texel bytes
// are filled with a counter so that every level and face can be told apart.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kjtest {

inline void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    if (out.size() < at + 4)
        out.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

inline uint32_t fourCC(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct DdsSpec {
    uint32_t width = 4, height = 4, mipCount = 1;
    // Either a fourCC or RGB masks.
    const char* fourCC = "DXT5";
    bool rgb = false;
    uint32_t bits = 32, red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0xFF000000;
    bool cube = false;
};

// Header only (128 bytes); append the texels with appendCounter.
inline std::vector<uint8_t> ddsHeader(const DdsSpec& s)
{
    std::vector<uint8_t> out(128, 0);
    putU32(out, 0, fourCC("DDS "));
    putU32(out, 4, 124);
    putU32(out, 12, s.height);
    putU32(out, 16, s.width);
    putU32(out, 28, s.mipCount);
    putU32(out, 76, 32);
    if (s.rgb) {
        putU32(out, 80, 0x40 | (s.alpha ? 1u : 0u));
        putU32(out, 88, s.bits);
        putU32(out, 92, s.red);
        putU32(out, 96, s.green);
        putU32(out, 100, s.blue);
        putU32(out, 104, s.alpha);
    } else {
        putU32(out, 80, 0x4);
        putU32(out, 84, fourCC(s.fourCC));
    }
    putU32(out, 112, s.cube ? 0xFE00u : 0u);
    return out;
}

struct PvrSpec {
    uint32_t width = 4, height = 4, mipCount = 1, faces = 1, metadata = 0;
    uint64_t pixelFormat = 0;
    uint32_t channelType = 0;
};

inline uint64_t pvrChannels(const char* names, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    uint64_t low = 0;
    for (int i = 0; i < 4 && names[i]; ++i)
        low |= uint64_t(uint8_t(names[i])) << (8 * i);
    return low | uint64_t(b0) << 32 | uint64_t(b1) << 40 | uint64_t(b2) << 48 | uint64_t(b3) << 56;
}

// Header and metadata; append the texels with appendCounter.
inline std::vector<uint8_t> pvrHeader(const PvrSpec& s)
{
    std::vector<uint8_t> out(52 + s.metadata, 0xAB);
    putU32(out, 0, 0x03525650);
    putU32(out, 4, 0);
    putU32(out, 8, uint32_t(s.pixelFormat));
    putU32(out, 12, uint32_t(s.pixelFormat >> 32));
    putU32(out, 16, 0);
    putU32(out, 20, s.channelType);
    putU32(out, 24, s.height);
    putU32(out, 28, s.width);
    putU32(out, 32, 1);
    putU32(out, 36, 1);
    putU32(out, 40, s.faces);
    putU32(out, 44, s.mipCount);
    putU32(out, 48, s.metadata);
    return out;
}

// count bytes 0, 1, 2, ... (mod 251), starting at start.
inline void appendCounter(std::vector<uint8_t>& out, size_t count, uint32_t start = 0)
{
    for (size_t i = 0; i < count; ++i)
        out.push_back(uint8_t((start + i) % 251));
}

} // namespace kjtest
