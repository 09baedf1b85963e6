// 16-bit grid files and the bit grid file of the fog of war: sizes and a zlib block of the
// cells, checked in full when read.
#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/io/WinFileSystem.h"
#include "worldgen/FileBytes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldMap.h"

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

// Three 32-bit fields of four bytes each: width at offset 0, height at 4 and the block's length at
// 8, so the block starts at byte 12.
constexpr int32_t kHeaderSize = 12;
// Deflate expands at most about 1032 to 1; a block that claims more output cannot be intact.
constexpr uint64_t kMaxInflateRatio = 1032;

[[noreturn]] void refuse(const char* name, const char* what)
{
    throw kj::IOException(kj::String::format("%s: %s", name, what));
}

// Width, height, the block's length and the block of the raw bytes.
kj::Array<uint8_t> encodeBlock(const char* kind, int32_t width, int32_t height, const void* raw, uint64_t rawBytes)
{
    // The array is sized with an int32_t, and compressBound gives slightly more than the raw size.
    // Stopping at half the int32_t range keeps that bound plus the header within it. A full 16384
    // x 16384 grid of 16-bit cells is 536870912 bytes and still passes.
    if (rawBytes > uint64_t(std::numeric_limits<int32_t>::max()) / 2)
        throw kj::IOException(kj::String::format("%s of %d x %d is too large to save", kind, width, height));
    // Goes into compress2 as the room available and comes back as the bytes really used.
    uLongf packedLength = compressBound(uLong(rawBytes));
    kj::Array<uint8_t> file;
    file.resize(int32_t(kHeaderSize + packedLength));
    const int status = compress2(file.data() + kHeaderSize, &packedLength, static_cast<const Bytef*>(raw),
                                 uLong(rawBytes), Z_DEFAULT_COMPRESSION);
    if (status != Z_OK)
        throw kj::IOException(kj::String::format("%s of %d x %d: could not compress (zlib %d)", kind, width, height,
                                                 status));
    // The header can only be completed now, since the block's length is known once compression is
    // done.
    writeU32(file.data(), uint32_t(width));
    writeU32(file.data() + 4, uint32_t(height));
    writeU32(file.data() + 8, uint32_t(packedLength));
    // Cuts off the unused part of the worst-case buffer. readHeader demands that the stored length
    // match the rest of the file exactly, so a leftover tail would make the file unreadable.
    file.resize(int32_t(kHeaderSize + packedLength));
    return file;
}

// The sizes of a file, checked against the limits and against what the file can hold; the
// number of raw bytes its block must inflate to comes from rawBytesOf.
struct BlockHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t packedLength = 0;
    uint64_t rawBytes = 0;
};

template <class RawBytesOf>
BlockHeader readHeader(const uint8_t* bytes, int64_t count, const char* name, RawBytesOf rawBytesOf)
{
    if (count < kHeaderSize)
        refuse(name, "file is cut short");
    const uint32_t width = readU32(bytes);
    const uint32_t height = readU32(bytes + 4);
    const uint32_t packedLength = readU32(bytes + 8);
    // Each side must fit int32_t because both are cast to it below; with that, the 64-bit product
    // cannot overflow. A side of 0 is accepted.
    if (width > uint32_t(std::numeric_limits<int32_t>::max()) || height > uint32_t(std::numeric_limits<int32_t>::max()) ||
        uint64_t(width) * height > uint64_t(kMaxGridFileCells))
        throw kj::IOException(kj::String::format("%s: grid size %u x %u is out of bounds", name, width, height));
    // Equality catches both a truncated file and extra bytes after the block.
    if (int64_t(packedLength) != count - kHeaderSize)
        throw kj::IOException(kj::String::format("%s: the block holds %lld bytes, the file says %u", name,
                                                 static_cast<long long>(count - kHeaderSize), packedLength));
    BlockHeader header;
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.packedLength = int32_t(packedLength);
    header.rawBytes = rawBytesOf(uint64_t(width) * height);
    // Runs before the callers allocate their cells, so a tiny file cannot demand a huge grid. For
    // 512 x 512 16-bit cells, 524288 raw bytes need a block of at least 508 bytes: 508 * 1032 + 64
    // = 524320, while 507 gives only 523288.
    if (header.rawBytes > uint64_t(packedLength) * kMaxInflateRatio + 64)
        refuse(name, "the block is too small for the grid size");
    return header;
}

// The raw buffer must hold rawBytes bytes. It may be partly written when this throws, so callers
// pass the storage of a temporary grid.
void inflateExactly(const uint8_t* block, int32_t packedLength, void* raw, uint64_t rawBytes, const char* name)
{
    uLongf length = uLongf(rawBytes);
    // An empty output takes a buffer of one byte, which zlib needs to see the stream's end.
    uint8_t spare = 0;
    Bytef* out = rawBytes ? static_cast<Bytef*>(raw) : &spare;
    const int status = uncompress(out, &length, block, uLong(packedLength));
    // A stream that ends early can still return Z_OK, so the length is compared as well.
    if (status != Z_OK || length != rawBytes)
        throw kj::IOException(kj::String::format("%s: damaged block (zlib %d, %lu of %llu bytes)", name, status,
                                                 static_cast<unsigned long>(length),
                                                 static_cast<unsigned long long>(rawBytes)));
}

} // namespace

kj::Array<uint8_t> Grid16::encodeFile() const
{
    static_assert(sizeof(uint16_t) == 2);
    return encodeBlock("16-bit grid", m_width, m_height, m_cells, uint64_t(cellCount()) * 2);
}

void Grid16::save(const char* path) const
{
    writeFileBytes(path, encodeFile());
}

void Grid16::readFile(const uint8_t* bytes, int64_t count, const char* name)
{
    const BlockHeader header = readHeader(bytes, count, name, [](uint64_t cells) { return cells * 2; });
    Grid16 grid(header.width, header.height);
    // Inflates into a local grid; a throw here leaves this grid's size and cells untouched.
    inflateExactly(bytes + kHeaderSize, header.packedLength, grid.m_cells, header.rawBytes, name);
    *this = std::move(grid);
}

void Grid16::load(const char* path, kj::FileSystem& files)
{
    const kj::Array<uint8_t> bytes = readFileBytes(path, files);
    readFile(bytes.data(), bytes.count(), path);
}

kj::Array<uint8_t> BitGrid::encodeFile() const
{
    // Whole 32-bit words are written, including unused bits of the last one, so the byte count
    // must agree with the rounding in readFile.
    return encodeBlock("bit grid", m_width, m_height, m_words.data(), uint64_t(m_words.count()) * 4);
}

void BitGrid::save(const char* path) const
{
    writeFileBytes(path, encodeFile());
}

void BitGrid::readFile(const uint8_t* bytes, int64_t count, const char* name)
{
    // Rounds cells up to bytes, then bytes up to whole words: 33 cells take 5 bytes, stored as 8.
    // The words that setSize provides must cover this count, as the block is inflated straight
    // into them.
    const BlockHeader header =
        readHeader(bytes, count, name, [](uint64_t cells) { return ((cells + 7) / 8 + 3) / 4 * 4; });
    BitGrid grid;
    grid.setSize(header.width, header.height);
    inflateExactly(bytes + kHeaderSize, header.packedLength, grid.m_words.data(), header.rawBytes, name);
    // Reached only once the block has inflated completely. Words and sizes must change together,
    // since encodeFile writes them side by side.
    m_words.swap(grid.m_words);
    m_width = grid.m_width;
    m_height = grid.m_height;
}

void BitGrid::load(const char* path)
{
    const kj::Array<uint8_t> bytes = readFileBytes(path, kj::WinFileSystem::instance());
    readFile(bytes.data(), bytes.count(), path);
}
