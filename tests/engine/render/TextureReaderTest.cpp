// The DDS and PVR readers over files written by the tests: formats, kept levels and the skip
// rule, cube faces, conversion on the way, and the files they refuse.
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/render/PixelConvert.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureReader.h"
#include "TextureFileWriter.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kjtest::DdsSpec;
using kjtest::PvrSpec;
using kjtest::pvrChannels;

// What a reader should report once it has applied the skip: the size of the first kept level and
// the number of kept levels, not the values in the header.
struct Expect {
    int32_t width, height, levels, faces;
    TexFormat format;
};

// Bytes of level l of one face. Each side is held at 1 or more, so for a 4 x 1 texture level 1
// counts as 2 x 1 and not as empty.
int32_t levelBytes(int32_t w, int32_t h, int32_t l, TexFormat f)
{
    return kj::textureLevelSize(std::max(w >> l, 1), std::max(h >> l, 1), f);
}

// Reads every kept level into a target of the file's own format and checks it against the file.
// Offsets of face f, file level l: DDS faces hold whole chains; PVR levels hold all faces.
void checkLevelsMatchFile(kj::TextureReader& reader, const std::vector<uint8_t>& file, bool pvr, int64_t dataStart,
                          int32_t topW, int32_t topH, int32_t fileLevels)
{
    const TexFormat f = reader.getFormat();
    // Sized from what the reader reports, so it has room for the kept levels alone. The last
    // argument makes it a cube when there are six faces.
    kj::TextureData data(reader.getWidth(), reader.getHeight(), reader.getMipLevelCount(), f,
                         TextureDataPolicy::CreateMemory, nullptr, reader.getFaceCount() == 6);
    TexFormatConverter converter;
    // Equal source and destination mean no conversion, so the result can be compared byte for byte
    // with the file.
    converter.source = converter.destination = f;
    reader.readLevels(data, converter);
    // Taken from the level count the reader kept and not from the skip requested, because the
    // reader may skip fewer levels than it was asked to.
    const int32_t skip = fileLevels - reader.getMipLevelCount();
    const int32_t faces = reader.getFaceCount();
    int64_t faceChain = 0;
    // Counts the skipped levels too: they are still in the file, and in a DDS they lie between the
    // kept levels of one face and the next.
    for (int32_t l = 0; l < fileLevels; ++l)
        faceChain += levelBytes(topW, topH, l, f);
    for (int32_t face = 0; face < faces; ++face) {
        for (int32_t kept = 0; kept < reader.getMipLevelCount(); ++kept) {
            const int32_t l = kept + skip;
            int64_t at = dataStart;
            if (pvr) {
                // A PVR level comes after all faces of every larger level. For a 4 x 4 RGBA cube,
                // face 2 of level 1 starts at 52 + 6 x 64 + 2 x 16 = 468.
                for (int32_t i = 0; i < l; ++i)
                    at += int64_t(levelBytes(topW, topH, i, f)) * faces;
                at += int64_t(face) * levelBytes(topW, topH, l, f);
            } else {
                // A DDS face comes after the whole chains of the faces before it. For an 8 x 8
                // DXT5 cube a chain is 64 + 3 x 16 = 112 bytes, so level 1 of face 1 starts at 128
                // + 112 + 64 = 304.
                at += face * faceChain;
                for (int32_t i = 0; i < l; ++i)
                    at += levelBytes(topW, topH, i, f);
            }
            const int32_t n = levelBytes(topW, topH, l, f);
            // Must be fatal: the comparison below would read past the end of the file bytes. It
            // leaves this helper, and the calling test goes on.
            ASSERT_LE(at + n, int64_t(file.size()));
            EXPECT_EQ(0, std::memcmp(data.levels[face][kept], file.data() + at, size_t(n)))
                << "face " << face << " level " << kept;
        }
    }
}

// Appends the texels a header calls for. A mip count of 0 is treated as one level, as the readers
// do. The total is the same for DDS and PVR, since their layouts differ in order and not in size.
std::vector<uint8_t> withChain(std::vector<uint8_t> file, int32_t w, int32_t h, int32_t levels, int32_t faces,
                               TexFormat f)
{
    size_t bytes = 0;
    for (int32_t l = 0; l < std::max(levels, 1); ++l)
        bytes += size_t(levelBytes(w, h, l, f));
    kjtest::appendCounter(file, bytes * size_t(faces));
    return file;
}

// Spec for a fourCC file. The code pointer is stored, not copied, so it must outlive the spec.
DdsSpec dds(uint32_t w, uint32_t h, uint32_t mips, const char* code, bool cube = false)
{
    DdsSpec s;
    s.width = w;
    s.height = h;
    s.mipCount = mips;
    s.fourCC = code;
    s.cube = cube;
    return s;
}

// Spec for a file described by bit masks. Setting rgb makes ddsHeader write the masks and leave
// the fourCC field at 0; an alpha mask of 0 also clears the flag that announces alpha.
DdsSpec ddsRgb(uint32_t w, uint32_t h, uint32_t mips, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    DdsSpec s = dds(w, h, mips, "");
    s.rgb = true;
    s.bits = bits;
    s.red = r;
    s.green = g;
    s.blue = b;
    s.alpha = a;
    return s;
}

TEST(TextureReaderDDS, KeepsLevelsAndFormatsAsTheHeaderSays)
{
    struct Case {
        const char* name;
        DdsSpec spec;
        int32_t skip;
        Expect expect;
    };
    // A skip of 2 takes 1024 x 512 to 256 x 128 and 11 levels to 9. Block formats do not go below
    // 4 x 4 by skipping: 8 x 8 with a skip of 2 drops one level. Masked formats have no such
    // limit, so 32 x 32 with a skip of 4 becomes 2 x 2, and a skip of 9 in a chain of 4 stops at
    // the 1 x 1 level.
    const Case cases[] = {
        {"mip count 0 is one level", dds(4, 4, 0, "DXT5"), 0, {4, 4, 1, 1, TexFormat::BC3}},
        {"DXT5 1024x512 skip 2", dds(1024, 512, 11, "DXT5"), 2, {256, 128, 9, 1, TexFormat::BC3}},
        {"DXT5 8x8 keeps 4x4", dds(8, 8, 4, "DXT5"), 2, {4, 4, 3, 1, TexFormat::BC3}},
        {"DXT3 2x2 one level", dds(2, 2, 1, "DXT3"), 0, {2, 2, 1, 1, TexFormat::BC2}},
        {"ATI1", dds(8, 4, 2, "ATI1"), 0, {8, 4, 2, 1, TexFormat::BC4_UNORM}},
        {"ATI2", dds(8, 8, 1, "ATI2"), 0, {8, 8, 1, 1, TexFormat::BC5_UNORM}},
        {"B8G8R8A8 no 4x4 rule",
         ddsRgb(32, 32, 6, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
         4,
         {2, 2, 2, 1, TexFormat::B8G8R8A8}},
        {"B8G8R8X8", ddsRgb(4, 2, 1, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0), 0, {4, 2, 1, 1, TexFormat::B8G8R8X8}},
        {"R8G8B8A8 skip past the chain keeps the smallest",
         ddsRgb(8, 8, 4, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000),
         9,
         {1, 1, 1, 1, TexFormat::R8G8B8A8}},
        {"R5G6B5", ddsRgb(3, 5, 2, 16, 0xF800, 0x07E0, 0x001F, 0), 0, {3, 5, 2, 1, TexFormat::R5G6B5}},
        {"cube skip 1", dds(8, 8, 4, "DXT5", true), 1, {4, 4, 3, 6, TexFormat::BC3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texels are sized with the expected format, so a wrong format in a row also makes the
        // file the wrong length.
        const std::vector<uint8_t> file = withChain(kjtest::ddsHeader(c.spec), int32_t(c.spec.width),
                                                    int32_t(c.spec.height), int32_t(c.spec.mipCount),
                                                    c.spec.cube ? 6 : 1, c.expect.format);
        kj::MemoryInStream stream(file.data(), int32_t(file.size()));
        // The constructor parses the header and applies the skip; the getters below already
        // describe the first kept level.
        kj::TextureReaderDDS reader(stream, c.skip);
        EXPECT_EQ(reader.getWidth(), c.expect.width);
        EXPECT_EQ(reader.getHeight(), c.expect.height);
        EXPECT_EQ(reader.getMipLevelCount(), c.expect.levels);
        EXPECT_EQ(reader.getFaceCount(), c.expect.faces);
        EXPECT_EQ(reader.getFormat(), c.expect.format);
        // A header count of 0 still means one level in the file, hence the lower bound of 1. Texel
        // data starts at 128, right after the DDS header.
        checkLevelsMatchFile(reader, file, false, 128, int32_t(c.spec.width), int32_t(c.spec.height),
                             std::max<int32_t>(int32_t(c.spec.mipCount), 1));
    }
}

TEST(TextureReaderDDS, StandsAtTheFirstKeptLevelBeforeReading)
{
    const std::vector<uint8_t> file =
        withChain(kjtest::ddsHeader(dds(1024, 512, 11, "DXT5")), 1024, 512, 11, 1, TexFormat::BC3);
    kj::MemoryInStream stream(file.data(), int32_t(file.size()));
    kj::TextureReaderDDS reader(stream, 2);
    // BC3 takes one byte per texel at these sizes, so the two skipped levels are 524288 and 131072
    // bytes and the position is 655488. The constructor has moved past them before any call to
    // readLevels.
    EXPECT_EQ(stream.getPosition(), 128 + 1024 * 512 + 512 * 256);
}

// The format is either the packed channel names and bit counts from pvrChannels or a small number
// for a compressed format.
PvrSpec pvr(uint32_t w, uint32_t h, uint32_t mips, uint64_t format, uint32_t channelType = 0, uint32_t faces = 1,
            uint32_t metadata = 0)
{
    PvrSpec s;
    s.width = w;
    s.height = h;
    s.mipCount = mips;
    s.pixelFormat = format;
    s.channelType = channelType;
    s.faces = faces;
    s.metadata = metadata;
    return s;
}

TEST(TextureReaderPVR, KeepsLevelsAndFormatsAsTheHeaderSays)
{
    struct Case {
        const char* name;
        PvrSpec spec;
        int32_t skip;
        Expect expect;
    };
    // Names and bit counts both take part in the choice: l and a, each with 8 bits, give L8 and
    // A8. The 16-bit layouts come with channel type 4. The cube row starts at 4 x 4 and keeps 2 x
    // 2 and 1 x 1 for all six faces.
    const Case cases[] = {
        {"rgba8888, 16 bytes of metadata", pvr(4, 4, 3, pvrChannels("rgba", 8, 8, 8, 8), 0, 1, 16), 0,
         {4, 4, 3, 1, TexFormat::R8G8B8A8}},
        {"rgb888", pvr(5, 3, 1, pvrChannels("rgb", 8, 8, 8, 0)), 0, {5, 3, 1, 1, TexFormat::R8G8B8}},
        {"la88", pvr(4, 4, 1, pvrChannels("la", 8, 8, 0, 0)), 0, {4, 4, 1, 1, TexFormat::L8A8}},
        {"l8", pvr(4, 4, 1, pvrChannels("l", 8, 0, 0, 0)), 0, {4, 4, 1, 1, TexFormat::L8}},
        {"a8", pvr(4, 4, 1, pvrChannels("a", 8, 0, 0, 0)), 0, {4, 4, 1, 1, TexFormat::A8}},
        {"rgba4444", pvr(4, 4, 1, pvrChannels("rgba", 4, 4, 4, 4), 4), 0, {4, 4, 1, 1, TexFormat::R4G4B4A4}},
        {"rgba5551", pvr(4, 4, 1, pvrChannels("rgba", 5, 5, 5, 1), 4), 0, {4, 4, 1, 1, TexFormat::R5G5B5A1}},
        {"rgb565 skip 2, no 4x4 rule", pvr(8, 8, 4, pvrChannels("rgb", 5, 6, 5, 0), 4), 2,
         {2, 2, 2, 1, TexFormat::R5G6B5}},
        {"PVRTC2 RGB", pvr(16, 8, 1, 0), 0, {16, 8, 1, 1, TexFormat::PVRTC2_RGB}},
        {"PVRTC4 RGBA", pvr(8, 8, 1, 3), 0, {8, 8, 1, 1, TexFormat::PVRTC4_RGBA}},
        {"ETC1", pvr(4, 4, 1, 6), 0, {4, 4, 1, 1, TexFormat::ETC1_RGB}},
        {"cube skip 1", pvr(4, 4, 3, pvrChannels("rgba", 8, 8, 8, 8), 0, 6), 1, {2, 2, 2, 6, TexFormat::R8G8B8A8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file =
            withChain(kjtest::pvrHeader(c.spec), int32_t(c.spec.width), int32_t(c.spec.height),
                      int32_t(c.spec.mipCount), int32_t(c.spec.faces), c.expect.format);
        kj::MemoryInStream stream(file.data(), int32_t(file.size()));
        kj::TextureReaderPVR reader(stream, c.skip);
        EXPECT_EQ(reader.getWidth(), c.expect.width);
        EXPECT_EQ(reader.getHeight(), c.expect.height);
        EXPECT_EQ(reader.getMipLevelCount(), c.expect.levels);
        EXPECT_EQ(reader.getFaceCount(), c.expect.faces);
        EXPECT_EQ(reader.getFormat(), c.expect.format);
        // Metadata lies between the 52-byte header and the texels, so it moves the start of the
        // data, e.g. to 68 for 16 bytes of it.
        checkLevelsMatchFile(reader, file, true, 52 + c.spec.metadata, int32_t(c.spec.width),
                             int32_t(c.spec.height), std::max<int32_t>(int32_t(c.spec.mipCount), 1));
    }
}

// A packed data file's entry: it cannot seek, and delivers its bytes strictly in order, whatever
// position a read names.
class InOrderStream : public kj::InStream {
public:
    // Keeps a reference, so the vector must outlive the stream; a temporary would leave it
    // dangling.
    explicit InOrderStream(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    const kj::String& getName() const override { return m_name; }
    bool canSeek() const override { return false; }
    int64_t getSize() const override { return int64_t(m_bytes.size()); }
    void close() override {}
    // Ignores the position, so a reader that skipped merely by naming a later one would be given
    // the next unread bytes. At the end it returns fewer bytes than asked for, down to 0.
    int32_t readAt(void* destination, int64_t, int32_t count) override
    {
        const int32_t n = std::min(count, int32_t(m_bytes.size() - m_next));
        std::memcpy(destination, m_bytes.data() + m_next, size_t(n));
        // This count is the stream's one notion of where it stands, and it never moves backwards.
        m_next += size_t(n);
        return n;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_next = 0;
    kj::String m_name = "entry";
};

// Through such a stream the skipped levels (and a PVR's metadata) are read past, not seeked over:
// the kept levels are the file's, not its first bytes.
TEST(TextureReader, SkipsLevelsOfAStreamThatCannotSeek)
{
    struct Case {
        const char* name;
        bool pvr;
        DdsSpec ddsSpec;
        PvrSpec pvrSpec;
        int32_t skip;
    };
    // Seven levels from 64 x 64 to 1 x 1. A skip of 4 has to read past 16384 + 4096 + 1024 + 256 =
    // 21760 bytes to reach the 4 x 4 level.
    const DdsSpec rgba = ddsRgb(64, 64, 7, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    // The unused spec of each row stays at its defaults and is not read. The cube rows matter
    // most: a DDS cube has levels to pass over in front of every face, while in a PVR cube they
    // all come before the first kept level.
    const Case cases[] = {
        {"R8G8B8A8 64x64 skip 4", false, rgba, {}, 4},
        {"R8G8B8A8 64x64 skip 1", false, rgba, {}, 1},
        {"DXT5 cube skip 1", false, dds(8, 8, 4, "DXT5", true), {}, 1},
        {"PVR with metadata skip 2", true, {}, pvr(16, 16, 5, pvrChannels("rgba", 8, 8, 8, 8), 0, 1, 12), 2},
        {"PVR cube skip 1", true, {}, pvr(4, 4, 3, pvrChannels("rgba", 8, 8, 8, 8), 0, 6), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t w = c.pvr ? c.pvrSpec.width : c.ddsSpec.width, h = c.pvr ? c.pvrSpec.height : c.ddsSpec.height;
        const uint32_t levels = c.pvr ? c.pvrSpec.mipCount : c.ddsSpec.mipCount;
        const int32_t faces = c.pvr ? int32_t(c.pvrSpec.faces) : (c.ddsSpec.cube ? 6 : 1);
        // The condition covers both tests: all PVR rows and the masked DDS ones are R8G8B8A8, and
        // the remaining DDS row is BC3.
        const TexFormat format = c.pvr || c.ddsSpec.rgb ? TexFormat::R8G8B8A8 : TexFormat::BC3;
        const std::vector<uint8_t> file =
            withChain(c.pvr ? kjtest::pvrHeader(c.pvrSpec) : kjtest::ddsHeader(c.ddsSpec), int32_t(w), int32_t(h),
                      int32_t(levels), faces, format);
        InOrderStream stream(file);
        std::unique_ptr<kj::TextureReader> reader;
        if (c.pvr)
            reader = std::make_unique<kj::TextureReaderPVR>(stream, c.skip);
        else
            reader = std::make_unique<kj::TextureReaderDDS>(stream, c.skip);
        // The plain shift is enough because no row skips below 1 x 1, or below 4 x 4 in the
        // block-compressed one. A new row that does so needs another expectation.
        EXPECT_EQ(reader->getWidth(), int32_t(w) >> c.skip);
        checkLevelsMatchFile(*reader, file, c.pvr, c.pvr ? 52 + c.pvrSpec.metadata : 128, int32_t(w), int32_t(h),
                             int32_t(levels));
    }
}

TEST(TextureReader, ConvertsLevelsIntoTheTargetFormat)
{
    // B8G8R8A8 from a DDS: red and blue change places.
    std::vector<uint8_t> dfile =
        kjtest::ddsHeader(ddsRgb(2, 1, 1, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8})
        dfile.push_back(b);
    kj::MemoryInStream dstream(dfile.data(), int32_t(dfile.size()));
    kj::TextureReaderDDS dreader(dstream, 0);
    kj::TextureData ddata(2, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    TexFormatConverter converter;
    converter.source = TexFormat::B8G8R8A8;
    // The target is R8G8B8A8 while the file is B8G8R8A8, so the levels have to pass through the
    // converter instead of being copied.
    dreader.readLevels(ddata, converter);
    // Two texels, to show that the swap stays within each one: 5, 6, 7, 8 becomes 7, 6, 5, 8.
    EXPECT_EQ(std::vector<uint8_t>(ddata.data, ddata.data + 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    // R4G4B4A4 from a PVR is widened to 8 bits per channel, not left white.
    std::vector<uint8_t> pfile = kjtest::pvrHeader(pvr(2, 1, 1, pvrChannels("rgba", 4, 4, 4, 4), 4));
    // Low byte first, the pairs are 0xF00F and 0x2C84, with red in the top four bits. The first
    // has red and alpha full and the others 0, giving FF 00 00 FF; the second becomes 22 CC 88 44.
    for (uint8_t b : {0x0F, 0xF0, 0x84, 0x2C})
        pfile.push_back(b);
    kj::MemoryInStream pstream(pfile.data(), int32_t(pfile.size()));
    kj::TextureReaderPVR preader(pstream, 0);
    kj::TextureData pdata(2, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    TexFormatConverter pconverter;
    pconverter.source = TexFormat::R4G4B4A4;
    preader.readLevels(pdata, pconverter);
    EXPECT_EQ(std::vector<uint8_t>(pdata.data, pdata.data + 8),
              (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF, 0x22, 0xCC, 0x88, 0x44}));
}

// Claims more bytes than it holds, as a file cut after its size was taken.
class ShortStream : public kj::MemoryInStream {
public:
    // The real count goes to the base class, which serves the reads, while the claimed one is kept
    // for getSize.
    ShortStream(const void* bytes, int32_t count, int64_t claimed) : MemoryInStream(bytes, count), m_claimed(claimed) {}
    int64_t getSize() const override { return m_claimed; }

private:
    int64_t m_claimed;
};

TEST(TextureReader, AShortReadIsAnError)
{
    DdsSpec spec = dds(8, 8, 1, "DXT5");
    std::vector<uint8_t> file = kjtest::ddsHeader(spec);
    // With the 128-byte header this makes 168 bytes, against the 192 the stream claims.
    kjtest::appendCounter(file, 40);   // 64 bytes promised
    ShortStream stream(file.data(), int32_t(file.size()), 128 + 64);
    // Succeeds, because the claimed size covers the 64 bytes of texels the header asks for.
    kj::TextureReaderDDS reader(stream, 0);
    kj::TextureData data(8, 8, 1, TexFormat::BC3, TextureDataPolicy::CreateMemory, nullptr, false);
    TexFormatConverter converter;
    converter.source = converter.destination = TexFormat::BC3;
    // The shortage comes to light during the read itself. It has to throw and must not leave the
    // rest of the level unfilled without a word.
    EXPECT_THROW(reader.readLevels(data, converter), kj::IOException);
}

TEST(TextureReader, RefusesFilesItCannotHold)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* logged;
    };
    // Takes the header by value, so each row gets its own copy with that many texel bytes behind
    // it.
    auto full = [](std::vector<uint8_t> header, size_t bytes) {
        kjtest::appendCounter(header, bytes);
        return header;
    };
    std::vector<uint8_t> cutHeader = kjtest::ddsHeader(dds(4, 4, 1, "DXT5"));
    // Cuts into the 128 header bytes themselves, so there is not even a complete header to check.
    cutHeader.resize(100);
    // The logged code is the four characters with the first in the lowest byte: D, X, T, 1 are 44,
    // 58, 54, 31, printed as 0x31545844. In the last row 16384 x 16384 x 4 is exactly 2^32, which
    // would wrap to 0 in 32 bits and seem to fit in the 64 bytes present.
    const Case ddsCases[] = {
        // Skipping levels of an unsupported format must not size them from the table.
        {"DXT1 is not accepted", full(kjtest::ddsHeader(dds(16, 16, 3, "DXT1")), 4096),
         "unsupported DDS fourCC format: 0x31545844"},
        {"masks match no row", full(kjtest::ddsHeader(ddsRgb(4, 4, 1, 24, 0xFF0000, 0xFF00, 0xFF, 0)), 4096),
         "unsupported DDS ARGB format!"},
        {"header cut short", cutHeader, ""},
        {"width 0", full(kjtest::ddsHeader(dds(0, 4, 1, "DXT5")), 64), ""},
        {"width past the bound", full(kjtest::ddsHeader(dds(0x80000000u, 4, 1, "DXT5")), 64), ""},
        {"mip count past any chain", full(kjtest::ddsHeader(dds(4, 4, 0xFFFFFFFFu, "DXT5")), 4096), ""},
        {"more kept levels than a texture holds", full(kjtest::ddsHeader(dds(8192, 8192, 14, "ATI1")), 64), ""},
        // 16384 x 32 bits x 16384 overflows 32 bits; the file holds 64 bytes.
        {"texel data past the end",
         full(kjtest::ddsHeader(ddsRgb(16384, 16384, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)), 64), ""},
    };
    for (const Case& c : ddsCases) {
        SCOPED_TRACE(c.name);
        kj::MemoryInStream stream(c.file.data(), int32_t(c.file.size()));
        // A new capture for each case, so a message from one row cannot satisfy the next.
        kjtest::StderrCapture capture;
        // The constructor itself must throw, before any target exists. The skip of 2 also sends
        // the multi-level rows through the skipping code.
        EXPECT_THROW(kj::TextureReaderDDS(stream, 2), kj::IOException);
        EXPECT_NE(capture.take().find(c.logged), std::string::npos);
    }
    // Channel type 1 is refused although the same channels are accepted with type 0. Names and
    // bits must match together: rgba with 8, 8, 8, 0 is not taken for rgb888. The readers accept
    // one face or six, and three is neither.
    const Case pvrCases[] = {
        {"channel type 1", full(kjtest::pvrHeader(pvr(4, 4, 1, pvrChannels("rgba", 8, 8, 8, 8), 1)), 64),
         "unsupported PVR texture format!"},
        {"compressed number 4", full(kjtest::pvrHeader(pvr(4, 4, 1, 4)), 64), "unsupported PVR texture format!"},
        {"bits match no row", full(kjtest::pvrHeader(pvr(4, 4, 1, pvrChannels("rgba", 8, 8, 8, 0))), 64),
         "unsupported PVR texture format!"},
        {"three faces", full(kjtest::pvrHeader(pvr(4, 4, 1, pvrChannels("l", 8, 0, 0, 0), 0, 3)), 64), ""},
        {"metadata past the end", full(kjtest::pvrHeader(pvr(4, 4, 1, pvrChannels("l", 8, 0, 0, 0), 0, 1, 0)), 8),
         ""},
        {"height past the bound", full(kjtest::pvrHeader(pvr(4, 20000, 1, pvrChannels("l", 8, 0, 0, 0))), 64), ""},
    };
    for (const Case& c : pvrCases) {
        SCOPED_TRACE(c.name);
        kj::MemoryInStream stream(c.file.data(), int32_t(c.file.size()));
        kjtest::StderrCapture capture;
        EXPECT_THROW(kj::TextureReaderPVR(stream, 2), kj::IOException);
        EXPECT_NE(capture.take().find(c.logged), std::string::npos);
    }
}

TEST(TextureReader, RefusesATargetThatDoesNotFit)
{
    const std::vector<uint8_t> file =
        withChain(kjtest::ddsHeader(dds(8, 8, 4, "DXT5", true)), 8, 8, 4, 6, TexFormat::BC3);
    kj::MemoryInStream stream(file.data(), int32_t(file.size()));
    // The file is sound and the reader opens it; the mismatch can be noticed only when a target is
    // handed over.
    kj::TextureReaderDDS reader(stream, 0);
    // A cube file into one face.
    kj::TextureData data(8, 8, 4, TexFormat::BC3, TextureDataPolicy::CreateMemory, nullptr, false);
    TexFormatConverter converter;
    converter.source = converter.destination = TexFormat::BC3;
    // Size, level count and format all agree, so the face count is the one difference. Accepting
    // it would mean writing six chains through a table that has pointers for one face.
    EXPECT_THROW(reader.readLevels(data, converter), kj::IOException);
}

} // namespace
