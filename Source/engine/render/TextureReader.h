#pragma once
// Readers of texture container files: DirectDraw Surface (".dds") and PowerVR version 3 (".pvr").
// The constructor parses the header from the stream's position (the start of the file), drops
// the requested number of top mip levels and decides the format; readLevels then fills a
// kj::TextureData made with the reader's size, level count and the converter's destination.
//
//   kj::TextureReaderDDS reader(stream, 0);
//   kj::TextureData data(reader.getWidth(), reader.getHeight(), reader.getMipLevelCount(), format,
//                        TextureDataPolicy::CreateMemory, nullptr, false);
//   reader.readLevels(data, converter);   // converter: reader.getFormat() -> format
//
// A file the readers cannot hold throws kj::IOException from the constructor: an unsupported
// format (after logging why), a size of 0 or above kMaxEdge, more kept levels than a
// kj::TextureData holds, or texel data past the end of the file. readLevels throws
// kj::IOException when the file ends early or the target does not fit the reader.
#include "engine/render/TexFormat.h"

#include <cstdint>

struct TexFormatConverter;

namespace kj {

class InStream;
class TextureData;

class TextureReader : public NoCopy {
public:
    static constexpr int32_t kMaxEdge = 16384;

    explicit TextureReader(InStream& stream) noexcept : m_stream(stream) {}
    virtual ~TextureReader();

    virtual int32_t getWidth() const { return m_width; }
    virtual int32_t getHeight() const { return m_height; }
    virtual TexFormat getFormat() const { return m_format; }
    virtual int32_t getMipLevelCount() const { return m_mipLevels; }
    virtual void readLevels(TextureData& target, TexFormatConverter& converter) = 0;

    // 1, or 6 for a cube map (faces in CubeFace order).
    int32_t getFaceCount() const noexcept { return m_faces; }

protected:
    // Checks the sizes, keeps max(levels, 1) - skip levels and sets the kept size.
    void setLevels(uint32_t topWidth, uint32_t topHeight, uint32_t levels, int32_t skip);
    // Refuses a file whose texel data from dataStart on is longer than the stream.
    void checkFileHolds(int64_t dataStart) const;
    // Byte size of level l of the file's chain.
    int64_t fileLevelBytes(int32_t level) const;
    // Byte size of the file's first count levels of one face.
    int64_t fileLevelsBytes(int32_t count) const;
    // Reads one level into face f, level l of the target, converting when asked.
    void readLevel(TextureData& target, TexFormatConverter& converter, uint8_t* scratch, int32_t face,
                   int32_t level);
    // Moves the stream to position; a stream that cannot seek (an archive entry, which delivers
    // its bytes strictly in order) is read through up to it, and cannot go back.
    void seekTo(int64_t position);
    void checkTarget(const TextureData& target, const TexFormatConverter& converter) const;

    InStream& m_stream;
    int32_t m_width = 0;
    int32_t m_height = 0;
    TexFormat m_format = TexFormat::Invalid;
    int32_t m_mipLevels = 0;
    int32_t m_faces = 1;
    int32_t m_topWidth = 0;
    int32_t m_topHeight = 0;
    int32_t m_fileLevels = 0;
    int32_t m_skip = 0;
};

class TextureReaderDDS : public TextureReader {
public:
    TextureReaderDDS(InStream& stream, int32_t skipMipLevels);
    void readLevels(TextureData& target, TexFormatConverter& converter) override;

private:
    uint32_t m_flags = 0;
    int64_t m_dataStart = 0;
};

class TextureReaderPVR : public TextureReader {
public:
    TextureReaderPVR(InStream& stream, int32_t skipMipLevels);
    void readLevels(TextureData& target, TexFormatConverter& converter) override;

private:
    int64_t m_dataPosition = 0;
    uint32_t m_flags = 0;
};

} // namespace kj
