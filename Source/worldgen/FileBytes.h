#pragma once
// Whole-file reads and writes of the grid, cache and brush files, and their little-endian words.
#include "engine/core/Array.h"

#include <cstdint>

namespace kj {
class FileSystem;
class InStream;
} // namespace kj

// Every byte the stream delivers, at most its claimed size; memory is taken as the bytes arrive,
// so a claimed size the source cannot back costs nothing. Throws kj::IOException when the claim
// is above 2 GiB.
kj::Array<uint8_t> readStreamBytes(kj::InStream& stream);
// readStreamBytes of the file at path, which is then closed.
kj::Array<uint8_t> readFileBytes(const char* path, kj::FileSystem& files);
// Writes the bytes to the disk whole or not at all (kj::writeFileWhole); kj::IOException on
// failure.
void writeFileBytes(const char* path, const kj::Array<uint8_t>& bytes);

inline uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

inline void writeU32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}
