// Height files and grid dumps: FloatGrid::saveHeightFile, loadHeightFile, readHeightFile, saveTga.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"
#include "engine/io/WholeFile.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Color.h"
#include "engine/render/Image.h"
#include "worldgen/FileBytes.h"
#include "worldgen/Grid.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Reciprocal of 65535, the factor heightPlanes multiplies by, so the largest stored value 65535
// reads back as about 1.0 and 0 as exactly 0.
constexpr float kFromU16 = 1.5259022e-05f;
// Deflate expands at most about 1032 to 1; a block that claims more output cannot be intact.
constexpr uint64_t kMaxInflateRatio = 1032;

// Sends the bytes in pieces of at most 2^30, because the stream's write is given a 32-bit count
// here. A count of 0 or less writes nothing.
void writeBytes(kj::OutStream& stream, const uint8_t* bytes, int64_t count)
{
    while (count > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(count, 1 << 30));
        stream.write(bytes, chunk);
        bytes += chunk;
        count -= chunk;
    }
}

// Copies the bytes instead of casting the pointer, since the buffer need not be aligned for an
// int32_t. The value is taken in the machine's own byte order, matching the raw copy of the header
// in encodeHeightFile.
int32_t readI32(const uint8_t* bytes)
{
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

[[noreturn]] void fail(const char* name, const char* what)
{
    throw kj::IOException(kj::String::format("%s: %s", name, what));
}

// The cells clamped to [0, 1] as 16-bit values, rounded to the nearest step so that a file read
// and written again keeps its bytes: every high byte, then every low byte.
kj::Array<uint8_t> heightPlanes(const float* values, int64_t cells)
{
    kj::Array<uint8_t> planes;
    // The array is sized with a 32-bit count, so callers must first make sure that 2 * cells fits
    // in an int32_t.
    planes.resize(int32_t(2 * cells));
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < cells; ++i) {
        const float v = std::max(std::min(values[i], 1.0f), 0.0f);
        // A height of 0.5 gives 32767.5 + 0.5 = 32768, which is 0x8000: high byte 128, low byte 0.
        const uint32_t q = uint32_t(v * 65535.0f + 0.5f);
        // Iteration i writes just slots i and cells + i, so the threads never share a byte.
        planes[int32_t(i)] = uint8_t(q >> 8);
        planes[int32_t(cells + i)] = uint8_t(q & 255u);
    }
    return planes;
}

} // namespace

// Writes width, height and packed length as three 32-bit integers, followed by the zlib data. All
// compression is done before the stream is opened, so a grid that is too large or fails to
// compress does not touch the file at path.
void FloatGrid::saveHeightFile(const char* path) const
{
    const int64_t cells = cellCount();
    if (2 * cells > std::numeric_limits<int32_t>::max())
        throw kj::IOException(kj::String::format("%s: %dx%d is too large for a height file", path, m_width, m_height));
    const kj::Array<uint8_t> planes = heightPlanes(m_cells, cells);
    uLongf packedLength = compressBound(uLong(2 * cells));
    kj::Array<uint8_t> packed;
    // compressBound can exceed what a 32-bit array count holds, so the buffer is capped there.
    // Data that would not fit the capped buffer makes compress2 return an error, which throws
    // below.
    packed.resize(int32_t(std::min<uLongf>(packedLength, uLongf(std::numeric_limits<int32_t>::max()))));
    // compress2 reads the buffer's capacity from packedLength and replaces it with the number of
    // bytes it produced.
    packedLength = uLongf(packed.count());
    const int status = compress2(packed.data(), &packedLength, planes.data(), uLong(2 * cells), Z_DEFAULT_COMPRESSION);
    if (status != Z_OK)
        throw kj::IOException(kj::String::format("%s: could not compress the height data (zlib %d)", path, status));

    kj::WholeFileOutStream stream(path);
    stream.writeI32(m_width);
    stream.writeI32(m_height);
    stream.writeI32(int32_t(packedLength));
    writeBytes(stream, packed.data(), int64_t(packedLength));
    stream.close();
}

// Builds the same layout as saveHeightFile in one memory block. The size limit is half as large,
// which leaves room for the 12-byte header and the worst-case growth that compressBound allows for
// within a 32-bit count.
kj::Array<uint8_t> FloatGrid::encodeHeightFile() const
{
    const int64_t cells = cellCount();
    if (2 * cells > std::numeric_limits<int32_t>::max() / 2)
        throw kj::IOException(kj::String::format("%dx%d is too large for a height file", m_width, m_height));
    const kj::Array<uint8_t> planes = heightPlanes(m_cells, cells);
    uLongf packedLength = compressBound(uLong(2 * cells));
    kj::Array<uint8_t> file;
    file.resize(int32_t(12 + packedLength));
    // Gives compress2 a real address to read from when the grid has no cells; the length passed is
    // then 0.
    const uint8_t empty = 0;
    const int status = compress2(file.data() + 12, &packedLength, cells > 0 ? planes.data() : &empty, uLong(2 * cells),
                                 Z_DEFAULT_COMPRESSION);
    if (status != Z_OK)
        throw kj::IOException(kj::String::format("could not compress the height data (zlib %d)", status));
    // The header is filled in last because the packed length is known only after compression.
    const int32_t header[3] = {m_width, m_height, int32_t(packedLength)};
    std::memcpy(file.data(), header, sizeof(header));
    // Cuts off the unused part of the worst-case buffer, so the result ends with the last packed
    // byte.
    file.resize(int32_t(12 + packedLength));
    return file;
}

// Parses into a local grid and moves it into this object as the last step, so a throw on the way
// leaves the present heights as they were. With compressed false, plain 32-bit floats follow the
// 8-byte size header.
void FloatGrid::readHeightFile(const uint8_t* bytes, int64_t count, bool compressed, const char* name)
{
    if (count < 8)
        fail(name, "height file is cut short");
    const int32_t width = readI32(bytes);
    const int32_t height = readI32(bytes + 4);
    if (width < 0 || height < 0)
        throw kj::IOException(kj::String::format("%s: bad height file size %dx%d", name, width, height));
    // Multiplied in 64 bits: two sides just below 2^31 give a product under 2^62, and even twice
    // that still fits.
    const int64_t cells = int64_t(width) * height;
    FloatGrid grid;
    // Called only after the claimed size has been checked against the bytes at hand, so a short
    // file with huge sides cannot cause a huge allocation. If either side is 0, the grid stays as
    // default-constructed.
    const auto makeCells = [&] {
        if (cells > 0)
            grid.allocate(width, height);
    };

    if (compressed) {
        // The third header field lies at bytes 8 to 11 and must be present before it is read.
        if (count < 12)
            fail(name, "height file is cut short");
        const int32_t packedLength = readI32(bytes + 8);
        if (packedLength < 0)
            fail(name, "bad compressed length");
        // Bytes after the packed data are accepted and ignored.
        if (packedLength > count - 12)
            fail(name, "height file is cut short");
        const uint64_t planeBytes = uint64_t(2 * cells);
        // A packed length of 100 allows at most 100 * 1032 + 64 = 103264 plane bytes, or 51632
        // cells. The extra 64 leaves room for very small blocks.
        if (planeBytes > uint64_t(packedLength) * kMaxInflateRatio + 64)
            fail(name, "height data does not match the grid size");
        if (planeBytes > uint64_t(std::numeric_limits<int32_t>::max()))
            fail(name, "height file is too large");
        makeCells();
        if (cells > 0) {
            kj::Array<uint8_t> planes;
            planes.resize(int32_t(planeBytes));
            uLongf planeLength = uLongf(planeBytes);
            const int status = uncompress(planes.data(), &planeLength, bytes + 12, uLong(packedLength));
            // The length is compared as well as the status, because a complete stream that holds
            // too little data still returns Z_OK.
            if (status != Z_OK || planeLength != planeBytes)
                throw kj::IOException(kj::String::format("%s: damaged height data (zlib %d, %lu of %llu bytes)", name,
                                                         status, static_cast<unsigned long>(planeLength),
                                                         static_cast<unsigned long long>(planeBytes)));
            const uint8_t* high = planes.data();
            const uint8_t* low = planes.data() + cells;
            float* out = grid.m_cells;
#pragma omp parallel for schedule(static)
            // High byte 128 and low byte 0 join to 32768, which becomes about 0.50001.
            for (int64_t i = 0; i < cells; ++i)
                out[i] = float((uint32_t(high[i]) << 8) | low[i]) * kFromU16;
        }
    } else {
        // Divides the byte count instead of multiplying cells by 4, which could overflow 64 bits.
        // A 3x2 grid needs 6 cells, so count must be at least 32.
        if (cells > (count - 8) / 4)
            fail(name, "height file is cut short");
        makeCells();
        // The floats are taken bit for bit, without clamping to [0, 1].
        if (cells > 0)
            std::memcpy(grid.m_cells, bytes + 8, std::size_t(cells) * 4);
    }
    *this = std::move(grid);
}

// Reads up to the size the stream reports, growing the buffer as data arrives. A stream that ends
// early gives a shorter array and no error, so callers must check the length themselves, as
// readHeightFile does.
kj::Array<uint8_t> readStreamBytes(kj::InStream& stream)
{
    const int64_t size = stream.getSize();
    if (size > std::numeric_limits<int32_t>::max())
        fail(stream.getName().cStr(), "file is too large");
    kj::Array<uint8_t> bytes;
    int32_t total = 0;
    while (total < size) {
        // All of what the source proves at once, then doubling: memory follows the bytes.
        const int64_t grown = std::max<int64_t>({stream.getProvenSize(), int64_t(total) * 2, 1 << 20});
        // For a 5 MiB stream that proves nothing in advance, the pieces are 1, 1, 2 and 1 MiB. The
        // chunk is at least 1, because grown and size both exceed total here.
        const int32_t chunk = int32_t(std::min<int64_t>(size, grown) - total);
        bytes.resize(total + chunk);
        const int32_t got = stream.read(bytes.data() + total, chunk);
        // A negative result counts as no bytes, and like any short read it ends the loop.
        total += std::max(got, 0);
        if (got < chunk)
            break;
    }
    // Drops the part of the last chunk that was not filled.
    bytes.resize(total);
    return bytes;
}

kj::Array<uint8_t> readFileBytes(const char* path, kj::FileSystem& files)
{
    kj::AutoPtr<kj::InStream> stream = files.openRead(path);
    kj::Array<uint8_t> bytes = readStreamBytes(*stream);
    stream->close();
    return bytes;
}

void writeFileBytes(const char* path, const kj::Array<uint8_t>& bytes)
{
    kj::String error;
    if (!kj::writeFileWhole(path, bytes.data(), std::size_t(bytes.count()), &error))
        throw kj::IOException(error);
}

// Reads the whole file into memory before parsing; path doubles as the name shown in error
// messages.
void FloatGrid::loadHeightFile(const char* path, bool compressed, kj::FileSystem& files)
{
    const kj::Array<uint8_t> bytes = readFileBytes(path, files);
    readHeightFile(bytes.data(), bytes.count(), compressed, path);
}

// Writes an uncompressed 32-bit image to path with ".tga" added. The colour function is called
// from several threads at once and in no fixed row order, so it must not change shared state
// without a lock. Without one, heights become opaque grey.
void FloatGrid::saveTga(const char* path, const std::function<kj::Color(int32_t, int32_t, float)>& colour) const
{
    const int32_t w = m_width;
    const int32_t h = m_height;
    // TGA stores each side in 16 bits, and the array takes a 32-bit size; the sum is formed in 64
    // bits so that the test itself cannot overflow.
    if (w > 0xFFFF || h > 0xFFFF || kj::kTgaHeaderSize + int64_t(4) * w * h > std::numeric_limits<int32_t>::max())
        throw kj::IOException(kj::String::format("%s.tga: %dx%d is too large for a TGA dump", path, w, h));
    kj::Array<uint8_t> file;
    file.resize(int32_t(kj::kTgaHeaderSize + int64_t(4) * w * h));
    kj::fillTgaHeader(file.data(), w, h);
    uint8_t* pixels = file.data() + kj::kTgaHeaderSize;
    // Expects a value in [0, 1] and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    const auto channel = [](float c) { return uint8_t(int32_t(c * 255.0f + 0.5f)); };
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        // Rows are stored bottom up: with h = 4, grid row 0 goes to the fourth row of the file.
        // Each y owns one output row, so threads do not overlap.
        uint8_t* out = pixels + int64_t(h - 1 - y) * w * 4;
        const float* in = row(y);
        for (int32_t x = 0; x < w; ++x, out += 4) {
            if (colour) {
                const kj::Color c = colour(x, y, in[x]);
                // TGA keeps its channels in the order blue, green, red, alpha.
                out[0] = channel(c.b);
                out[1] = channel(c.g);
                out[2] = channel(c.r);
                out[3] = channel(c.a);
            } else {
                const uint8_t grey = channel(in[x]);
                out[0] = out[1] = out[2] = grey;
                out[3] = 255;
            }
        }
    }
    // The file is opened only once the image is complete, so an exception before this point leaves
    // no partial dump.
    kj::AutoPtr<kj::OutStream> stream = kj::WinFileSystem::instance().openWrite((kj::String(path) + ".tga").cStr());
    writeBytes(*stream, file.data(), file.count());
    stream->close();
}
