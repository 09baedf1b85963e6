#pragma once
// The read-only data archive: a zip file indexed once through its local file headers, whose
// entries open as streams that inflate on the fly. Entries are stored (method 0) or deflated
// (method 8); names are matched byte for byte.
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"


#include <cstdint>
#include <mutex>

namespace kj {

constexpr int32_t kZipMethodStored = 0;
constexpr int32_t kZipMethodDeflated = 8;

struct ZipEntry {
    int64_t dataOffset;        // archive position of the entry's first data byte
    int32_t method;            // kZipMethodStored or kZipMethodDeflated
    uint32_t compressedSize;   // bytes of entry data in the archive
    uint32_t uncompressedSize; // bytes the entry delivers
    uint32_t crc32 = 0;        // CRC-32 of the bytes the entry delivers
};

// Reads one entry, strictly in order: the position given to readAt is not used and seeking does
// not change what comes next. Each input block is read from the shared archive stream under the
// archive's lock, so streams of one archive may be read from several threads at once (each
// stream itself by one thread at a time).
class ZipInStream : public InStream {
public:
    // Input blocks of 64 KiB keep the per-call cost of inflate small against the inflating.
    static constexpr int32_t kInputBufferSize = 65536;
    static constexpr int32_t kOutputBufferSize = 4096;

    // archive must outlive the stream; archiveLock (may be null) guards every use of archive.
    // Throws kj::IOException when the inflater cannot be set up.
    ZipInStream(const char* name, InStream* archive, const ZipEntry& entry,
                SharedPtr<std::mutex> archiveLock = SharedPtr<std::mutex>());
    ~ZipInStream() override;

    const String& getName() const override { return m_name; }
    bool canSeek() const override { return false; }
    // The entry's uncompressed size.
    int64_t getSize() const override { return int64_t(m_entry.uncompressedSize); }
    void close() override {}
    // Delivers the next count bytes (fewer only at the end of the entry). Corrupt data, data cut
    // short and an inflated size that differs from the header throw kj::IOException
    // "error decompressing file \"%s\" from zip archive: %s"; bytes whose CRC-32 differs from the
    // header's throw "damaged entry \"%s\" in archive '%s': CRC mismatch" as the last one comes out.
    int32_t readAt(void* destination, int64_t position, int32_t count) override;
    // Logs "not implemented"; returns 0.
    virtual int32_t notImplemented();

private:
    int32_t readStored(uint8_t* destination, int32_t count);
    int32_t readDeflated(uint8_t* destination, int32_t count);
    // One inflate call into target; returns the bytes produced.
    uint32_t inflateInto(uint8_t* target, uint32_t space);
    // Reads the next block of entry data into the input buffer; the count read (0 at the end).
    int32_t readArchive(uint8_t* destination, int64_t position, int32_t count);
    // Throws the decompression error; every later read throws it again.
    [[noreturn]] void throwDecompressError(int result);
    // Adds bytes that came out to the running CRC; at the entry's last byte, throws when the CRC
    // is not the header's.
    void checkCrc(const uint8_t* bytes, uint32_t count);
    [[noreturn]] void throwCrcMismatch();

    String m_name;
    InStream* m_archive;
    SharedPtr<std::mutex> m_archiveLock;
    int64_t m_readPosition;     // archive position of the next input block
    int64_t m_dataEnd;          // archive position just past the entry's data
    ZipEntry m_entry;
    struct Inflater; // the zlib stream of a deflated entry, defined in the .cpp
    AutoPtr<Inflater> m_inflater;
    bool m_ended = false;       // the deflate stream has ended
    int m_failure = 0;          // the zlib error that stopped the stream (0: none)
    bool m_crcFailed = false;   // the bytes did not match the header's CRC-32
    uint32_t m_crc = 0;         // CRC-32 of the bytes that came out so far
    uint32_t m_crcCount = 0;    // how many bytes that is
    int32_t m_pendingStart = 0; // produced bytes not yet delivered: m_output[start, start + count)
    int32_t m_pendingCount = 0;
    uint8_t m_input[kInputBufferSize];
    uint8_t m_output[kOutputBufferSize];
};

// The archive as a read-only file system. Sizes, times and listings are not kept (0 or empty);
// callers that need an entry's size open it and ask the stream.
class ZipFileSystem : public FileSystem {
public:
    static constexpr int64_t kMaxEntries = Hash<String, ZipEntry>::kMaxEntries;

    // Indexes the archive from its start; archive must outlive the file system and every stream
    // opened from it. Throws kj::IOException "not a zip archive: '%s'" (the archive's name) when
    // the archive does not start with a local header (an empty file, or one with no entries), and
    // for a refused entry ("unsupported zip compression mode: %d", "Encrypted zip files not
    // supported", an entry with a data descriptor, an uncompressed size above what its data can
    // inflate to: 1032 times its compressed size when deflated, its compressed size when stored),
    // more than kMaxEntries entries, or an archive cut short. After the last entry comes the
    // central directory or its end record; anything else is a damaged header and throws
    // "damaged zip archive '%s': no local header after entry %s (at byte %lld)".
    explicit ZipFileSystem(InStream* archive);
    ~ZipFileSystem() override;

    void addDirectoryListener(const char* directory, DirectoryListener* listener) override {}
    void removeDirectoryListener(const char* directory, DirectoryListener* listener) override {}
    // True when the path is an entry name; false for paths outside the data folder.
    bool exists(const char* path) override;
    int64_t getFileSize(const char* path) override { return 0; }
    uint64_t getModificationTime(const char* path) override { return 0; }
    FileDate getModificationDate(const char* path) override { return FileDate{0, 0, 0, 0, 0, 0}; }
    Array<String> listFiles(const char* directory, bool recursive) override { return Array<String>(); }
    // Throws kj::IOException "file not found inside zip archive: %s", or "path outside the data
    // folder: '%s'" for an absolute path or one that climbs out with "..".
    AutoPtr<InStream> openRead(const char* path) override;
    // Throws kj::IOException "ZipFileSystem only supports reading!".
    AutoPtr<OutStream> openWrite(const char* path) override;
    bool copyFile(const char* source, const char* destination) override { return false; }
    bool deleteFile(const char* path) override { return false; }
    bool unimplemented12() override { return false; }

    // The index; of two entries with the same name, lookups find the later one.
    const Hash<String, ZipEntry>& getEntries() const noexcept { return m_entries; }

private:
    void buildIndex();

    InStream* m_archive;
    Hash<String, ZipEntry> m_entries;
    SharedPtr<std::mutex> m_archiveLock;
};

} // namespace kj
