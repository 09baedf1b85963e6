/*
 * Parses DDS and PVR headers into a size, a format and a range of mip levels, then copies the
 * texels into a TextureData, converting them when the formats differ. Both constructors go through
 * setLevels and checkFileHolds, so a bad size or missing data is refused before any texel is read.
 * DDS data is laid out face by face, each with its whole mip chain, while PVR data is laid out
 * level by level with the faces together, hence the two readLevels. Levels are read strictly in
 * file order, which lets streams that cannot seek work too.
 */
#include "engine/render/TextureReader.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/TextureData.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kj {

namespace {

// A chain from kMaxEdge down to 1 x 1.
constexpr uint32_t kMaxFileLevels = 15;

// Assembles a little-endian value byte by byte, independent of host byte order and alignment: 00
// 01 00 00 gives 256. The casts come before the shifts because a promoted signed int could
// overflow at << 24.
uint32_t u32At(const uint8_t* header, int32_t offset) noexcept
{
    return uint32_t(header[offset]) | uint32_t(header[offset + 1]) << 8 | uint32_t(header[offset + 2]) << 16 |
           uint32_t(header[offset + 3]) << 24;
}

// Puts the first character in the lowest byte, matching u32At, so DXT5 is 0x35545844. It is
// constexpr because the results serve as case labels.
constexpr uint32_t fourCC(char a, char b, char c, char d) noexcept
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

[[noreturn]] void refuse(const InStream& stream, const char* why)
{
    throw IOException(String::format("texture file '%s': %s", stream.getName().cStr(), why));
}

// A short read is refused here, so the parsers never look at unfilled header bytes.
void readHeader(InStream& stream, uint8_t* header, int32_t size)
{
    if (stream.read(header, size) != size)
        refuse(stream, "header cut short");
}

// A row matches only when the bit count and all four masks are equal.
struct DdsMaskRow {
    uint32_t bits, red, green, blue, alpha;
    TexFormat format;
};

// The first two rows differ only in the alpha mask: a mask of 0 selects the format whose fourth
// byte is unused.
constexpr DdsMaskRow kDdsMasks[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, TexFormat::B8G8R8A8},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, TexFormat::B8G8R8X8},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, TexFormat::R8G8B8A8},
    {16, 0xF800, 0x07E0, 0x001F, 0, TexFormat::R5G6B5},
};

struct PvrRow {
    uint32_t channelType;
    uint64_t pixelFormat;
    TexFormat format;
};

// Packs the channel names into the low four bytes and their bit widths into the high four: "rgb"
// with 8, 8, 8, 0 gives 0x0008080800626772. The loop stops at the terminator, so missing channels
// stay 0.
constexpr uint64_t pvrFormat(const char* channels, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) noexcept
{
    uint64_t low = 0;
    for (int i = 0; i < 4 && channels[i]; ++i)
        low |= uint64_t(uint8_t(channels[i])) << (8 * i);
    return low | uint64_t(b0) << 32 | uint64_t(b1) << 40 | uint64_t(b2) << 48 | uint64_t(b3) << 56;
}

constexpr PvrRow kPvrRows[] = {
    {0, pvrFormat("rgba", 8, 8, 8, 8), TexFormat::R8G8B8A8}, {0, pvrFormat("rgb", 8, 8, 8, 0), TexFormat::R8G8B8},
    {0, pvrFormat("la", 8, 8, 0, 0), TexFormat::L8A8},       {0, pvrFormat("l", 8, 0, 0, 0), TexFormat::L8},
    {0, pvrFormat("a", 8, 0, 0, 0), TexFormat::A8},          {4, pvrFormat("rgba", 4, 4, 4, 4), TexFormat::R4G4B4A4},
    {4, pvrFormat("rgba", 5, 5, 5, 1), TexFormat::R5G5B5A1}, {4, pvrFormat("rgb", 5, 6, 5, 0), TexFormat::R5G6B5},
};

} // namespace

TextureReader::~TextureReader() = default;

// Must run before any of the file size helpers, which use the fields set here. A 1024 x 512 file
// with 11 levels and skip 2 keeps 9 levels, starting at 256 x 128.
void TextureReader::setLevels(uint32_t topWidth, uint32_t topHeight, uint32_t levels, int32_t skip)
{
    // Compared as unsigned, before the casts to int32_t below, so a huge header value cannot turn
    // negative and slip through.
    if (topWidth == 0 || topHeight == 0 || topWidth > uint32_t(kMaxEdge) || topHeight > uint32_t(kMaxEdge))
        refuse(m_stream, "size out of range");
    const uint32_t fileLevels = std::max<uint32_t>(levels, 1);
    if (fileLevels > kMaxFileLevels)
        refuse(m_stream, "too many mip levels");
    m_topWidth = int32_t(topWidth);
    m_topHeight = int32_t(topHeight);
    m_fileLevels = int32_t(fileLevels);
    // At least the smallest level is kept, however large the skip; fileLevels is 1 or more, so the
    // upper bound is never negative.
    m_skip = std::clamp(skip, 0, m_fileLevels - 1);
    m_mipLevels = m_fileLevels - m_skip;
    // Only the kept levels count against this limit, so skipping can make a long chain fit.
    if (m_mipLevels > TextureData::kMaxMipLevels)
        refuse(m_stream, "too many mip levels");
    m_width = std::max(m_topWidth >> m_skip, 1);
    m_height = std::max(m_topHeight >> m_skip, 1);
}

// The level counts from the top of the file's chain, not from the first kept level as in
// readLevel.
int64_t TextureReader::fileLevelBytes(int32_t level) const
{
    return detail::textureLevelBytes(std::max(m_topWidth >> level, 1), std::max(m_topHeight >> level, 1),
                                     m_format);
}

// With m_skip this is the offset of the first kept level within a face; with m_fileLevels it is a
// whole face. A count of 0 gives 0.
int64_t TextureReader::fileLevelsBytes(int32_t count) const
{
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += fileLevelBytes(i);
    return bytes;
}

// Counts the dropped levels as well, since they still occupy space in the file.
void TextureReader::checkFileHolds(int64_t dataStart) const
{
    if (dataStart + fileLevelsBytes(m_fileLevels) * m_faces > m_stream.getSize())
        refuse(m_stream, "texel data past the end of the file");
}

void TextureReader::seekTo(int64_t position)
{
    if (!m_stream.canSeek()) {
        if (position < m_stream.getPosition())
            refuse(m_stream, "cannot seek back to the texel data");
        uint8_t skipped[4096];
        while (m_stream.getPosition() < position) {
            // The last chunk is shortened to stop exactly at position: a gap of 10000 bytes is
            // read as 4096, 4096 and 1808.
            const int32_t count = int32_t(std::min<int64_t>(position - m_stream.getPosition(), sizeof(skipped)));
            if (m_stream.read(skipped, count) != count)
                refuse(m_stream, "texel data cut short");
        }
        return;
    }
    if (!m_stream.seek(position, SeekOrigin::Begin) || m_stream.getPosition() != position)
        refuse(m_stream, "cannot seek to the texel data");
}

// Size, level count and formats must match exactly, but the target may have more faces than the
// file; the extra ones are left untouched.
void TextureReader::checkTarget(const TextureData& target, const TexFormatConverter& converter) const
{
    if (converter.source != m_format || target.format != converter.destination || target.width != m_width ||
        target.height != m_height || target.mipLevels != m_mipLevels || target.faces < m_faces || !target.data)
        throw IOException(
            String::format("texture file '%s': target does not fit the file", m_stream.getName().cStr()));
}

// Reads from the current stream position, so the caller must ask for levels in file order. Without
// scratch the bytes go straight into the target.
void TextureReader::readLevel(TextureData& target, TexFormatConverter& converter, uint8_t* scratch, int32_t face,
                              int32_t level)
{
    const int32_t w = std::max(m_width >> level, 1);
    const int32_t h = std::max(m_height >> level, 1);
    const int32_t bytes = int32_t(detail::textureLevelBytes(w, h, m_format));
    uint8_t* into = scratch ? scratch : target.levels[face][level];
    if (m_stream.read(into, bytes) != bytes)
        refuse(m_stream, "texel data cut short");
    if (scratch)
        converter.convert(w * h, scratch, target.levels[face][level]);
}

// Leaves the stream at the first kept level of face 0, where readLevels starts without seeking.
TextureReaderDDS::TextureReaderDDS(InStream& stream, int32_t skipMipLevels) : TextureReader(stream)
{
    uint8_t header[128];
    readHeader(stream, header, 128);
    m_flags = u32At(header, 8);
    const uint32_t height = u32At(header, 12);
    const uint32_t width = u32At(header, 16);
    const uint32_t mipCount = u32At(header, 28);
    const uint32_t pixelFlags = u32At(header, 80);
    // A negative request counts as 0. The loop for fourCC formats may lower it further: 64 x 16
    // with a skip of 4 ends at 2, so the first level is 16 x 4. Its test for 32 comes first
    // because shifting by that much is undefined.
    int32_t skip = std::max(skipMipLevels, 0);
    if (pixelFlags & 0x40) {
        const uint32_t bits = u32At(header, 88);
        // Last stands for no match in both branches and is refused after them.
        m_format = TexFormat::Last;
        for (const DdsMaskRow& row : kDdsMasks) {
            if (row.bits == bits && row.red == u32At(header, 92) && row.green == u32At(header, 96) &&
                row.blue == u32At(header, 100) && row.alpha == u32At(header, 104)) {
                m_format = row.format;
                break;
            }
        }
        if (m_format == TexFormat::Last)
            print_message("unsupported DDS ARGB format!\n");
    } else {
        // Keeps a first level of at least 4 x 4 where the file has one.
        while (skip > 0 && (skip >= 32 || (width >> skip) < 4 || (height >> skip) < 4))
            --skip;
        const uint32_t code = u32At(header, 84);
        switch (code) {
        case fourCC('A', 'T', 'I', '1'):
            m_format = TexFormat::BC4_UNORM;
            break;
        case fourCC('A', 'T', 'I', '2'):
            m_format = TexFormat::BC5_UNORM;
            break;
        case fourCC('D', 'X', 'T', '3'):
            m_format = TexFormat::BC2;
            break;
        case fourCC('D', 'X', 'T', '5'):
            m_format = TexFormat::BC3;
            break;
        default:
            print_message("unsupported DDS fourCC format: 0x%08x\n", code);
            m_format = TexFormat::Last;
            break;
        }
    }
    if (m_format == TexFormat::Last)
        refuse(stream, "unsupported format");
    m_faces = (u32At(header, 112) & 0x200) ? 6 : 1;
    setLevels(width, height, mipCount, skip);
    m_dataStart = stream.getPosition();
    checkFileHolds(m_dataStart);
    seekTo(m_dataStart + fileLevelsBytes(m_skip));
}

void TextureReaderDDS::readLevels(TextureData& target, TexFormatConverter& converter)
{
    checkTarget(target, converter);
    std::unique_ptr<uint8_t[]> scratch;
    // Sized for the first kept level, the largest one, so one buffer serves all levels and faces.
    if (converter.source != converter.destination)
        scratch.reset(new uint8_t[std::size_t(fileLevelBytes(m_skip))]());
    const int64_t faceBytes = fileLevelsBytes(m_fileLevels);
    const int64_t skipped = fileLevelsBytes(m_skip);
    for (int32_t f = 0; f < m_faces; ++f) {
        // Later faces start past their own dropped levels. With 84 bytes a face and 64 skipped,
        // face 2 is at m_dataStart + 232.
        if (f > 0)
            seekTo(m_dataStart + f * faceBytes + skipped);
        for (int32_t l = 0; l < m_mipLevels; ++l)
            readLevel(target, converter, scratch.get(), f, l);
    }
}

// Unlike the DDS constructor, this one only records where the kept data starts; readLevels does
// the seek.
TextureReaderPVR::TextureReaderPVR(InStream& stream, int32_t skipMipLevels) : TextureReader(stream)
{
    uint8_t header[52];
    const int64_t start = stream.getPosition();
    readHeader(stream, header, 52);
    m_flags = u32At(header, 4);
    const uint64_t pixelFormat = uint64_t(u32At(header, 8)) | uint64_t(u32At(header, 12)) << 32;
    const uint32_t channelType = u32At(header, 20);
    m_format = TexFormat::Invalid;
    // An empty upper half means the value is a format number; otherwise it holds channel names and
    // bit widths, looked up in kPvrRows.
    if (pixelFormat >> 32 == 0) {
        switch (pixelFormat) {
        case 0:
            m_format = TexFormat::PVRTC2_RGB;
            break;
        case 1:
            m_format = TexFormat::PVRTC2_RGBA;
            break;
        case 2:
            m_format = TexFormat::PVRTC4_RGB;
            break;
        case 3:
            m_format = TexFormat::PVRTC4_RGBA;
            break;
        case 6:
            m_format = TexFormat::ETC1_RGB;
            break;
        default:
            break;
        }
    } else {
        for (const PvrRow& row : kPvrRows) {
            if (row.channelType == channelType && row.pixelFormat == pixelFormat) {
                m_format = row.format;
                break;
            }
        }
    }
    if (m_format == TexFormat::Invalid) {
        print_message("unsupported PVR texture format!\n");
        refuse(stream, "unsupported format");
    }
    const uint32_t faces = u32At(header, 40);
    m_faces = faces == 6 ? 6 : 1;
    if (faces > 1 && faces != 6)
        refuse(stream, "face count other than 1 or 6");
    setLevels(u32At(header, 28), u32At(header, 24), u32At(header, 44), std::max(skipMipLevels, 0));
    // The header's last field is the length of a block between header and texels, which is stepped
    // over.
    const int64_t dataStart = start + 52 + int64_t(u32At(header, 48));
    checkFileHolds(dataStart);
    // Each dropped level is stored for all faces together, hence the factor m_faces.
    m_dataPosition = dataStart + fileLevelsBytes(m_skip) * m_faces;
}

void TextureReaderPVR::readLevels(TextureData& target, TexFormatConverter& converter)
{
    checkTarget(target, converter);
    std::unique_ptr<uint8_t[]> scratch;
    if (converter.source != converter.destination)
        scratch.reset(new uint8_t[std::size_t(fileLevelBytes(m_skip))]());
    seekTo(m_dataPosition);
    // Level outside, face inside follows the file order, so one seek is enough.
    for (int32_t l = 0; l < m_mipLevels; ++l)
        for (int32_t f = 0; f < m_faces; ++f)
            readLevel(target, converter, scratch.get(), f, l);
}

} // namespace kj
