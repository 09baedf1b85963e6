#pragma once
// Writes zip archives: local headers that carry the sizes and CRC of their data (no data
// descriptors), followed by a central directory and its end record so standard tools read the
// archive too. Entries are written in the order they are added. The tests also use it to build
// archives with deliberately odd entries.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace packdata {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// One entry as it is written. The defaults give a well-formed deflated entry.
struct ZipEntrySpec {
    std::string name;          // stored byte for byte
    std::vector<uint8_t> data; // the uncompressed content
    // 0 stores the data, 8 deflates it; any other value is written as given over the stored bytes.
    uint16_t method = kMethodDeflated;
    // Sets flag bit 3: the local header carries zero sizes and CRC, a data descriptor follows.
    bool dataDescriptor = false;
    // Sets flag bit 0 without encrypting anything.
    bool encrypted = false;
    // Written as the entry's data in place of the stored or deflated form of data.
    std::optional<std::vector<uint8_t>> rawData;
    // Replace the sizes written in the local header (the central directory keeps the true ones).
    std::optional<uint32_t> compressedSizeField;
    std::optional<uint32_t> uncompressedSizeField;
    std::vector<uint8_t> extra; // the local header's extra field
};

// Raw deflate (no zlib header) of size bytes at the given level.
std::vector<uint8_t> deflateRaw(const uint8_t* bytes, std::size_t size, int level = 9);
std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& bytes, int level = 9);

class ZipWriter {
public:
    // Collects the archive in memory (take it with bytes() after finish()).
    ZipWriter();
    // Writes the archive to a file; check isOpen().
    explicit ZipWriter(const std::string& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool isOpen() const { return m_ok; }

    // Adds an entry; false (with error() set) when it cannot be written.
    bool add(const ZipEntrySpec& entry);
    bool addFile(const std::string& name, const std::vector<uint8_t>& data, uint16_t method = kMethodDeflated);

    // Writes the central directory and the end record and closes the file; false on failure.
    bool finish();

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::string& error() const { return m_error; }

private:
    struct CentralRecord {
        std::string name;
        uint16_t flags;
        uint16_t method;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t uncompressedSize;
        uint64_t headerOffset;
    };

    void emit(const void* bytes, std::size_t size);
    void emit16(uint16_t value);
    void emit32(uint32_t value);
    bool fail(const std::string& message);

    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_bytes;
    uint64_t m_offset = 0;
    std::vector<CentralRecord> m_records;
    std::string m_error;
    bool m_ok = true;
    bool m_finished = false;
};

// The archive of one folder: every regular file below root, named by its path relative to root
// with "/" separators, sorted by byte comparison of the names so the archive is reproducible.
bool packFolder(const std::string& archivePath, const std::string& root, std::string& error);
// The same over several folders, their files named and sorted together; a name found in two of
// them is refused.
bool packFolders(const std::string& archivePath, const std::vector<std::string>& roots, std::string& error);
// The archive of the listed files (paths relative to root, used as the names), in list order.
bool packFiles(const std::string& archivePath, const std::string& root, const std::vector<std::string>& names,
               std::string& error);

} // namespace packdata
