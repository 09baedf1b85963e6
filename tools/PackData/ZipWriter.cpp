/*
 * Builds zip archives from lists of files, with fixed timestamps so that the same names, contents
 * and zlib build give the same bytes. The folder functions gather name and root pairs and pass
 * them to packNamed, which reads each file and feeds it to a ZipWriter. add() writes the local
 * header and data at once and keeps a record, and finish() turns those records into the central
 * directory. Every byte goes through emit(), which advances the offset those records rely on. The
 * first failure is sticky: later writes do nothing and its message is kept.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace packdata {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
// 1980-01-01 00:00:00 for every entry, so the same files give the same archive.
constexpr uint16_t kDosTime = 0;
// DOS dates hold the day in bits 0-4, the month in bits 5-8 and the years since 1980 above them,
// so month 1 and day 1 give 33. A value of 0 would mean month 0 and day 0, which is no valid date.
constexpr uint16_t kDosDate = (1u << 5) | 1u;

// The zip version times ten: deflate needs 2.0, stored data only 1.0.
uint16_t versionNeeded(uint16_t method)
{
    return method == kMethodDeflated ? 20 : 10;
}

bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

// An empty result means failure. That is unambiguous because even empty input deflates to a
// two-byte stream.
std::vector<uint8_t> deflateRaw(const uint8_t* bytes, std::size_t size, int level)
{
    // zlib counts input in a uInt, so a larger size would be cut short by the cast to avail_in
    // below.
    if (size > std::numeric_limits<uInt>::max())
        return {};
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KB window, the form zip entries hold; a
    // zlib header and trailer would make them unreadable.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::vector<uint8_t> out(deflateBound(&z, uLong(size)));
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    int result = Z_OK;
    while (result == Z_OK) {
        std::size_t room = out.size() - std::size_t(z.total_out);
        if (room == 0)
            break;
        // avail_out is a uInt too, so a larger buffer is offered in pieces and the loop calls
        // deflate again while it returns Z_OK.
        z.avail_out = uInt(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
        result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END)
            break;
    }
    out.resize(result == Z_STREAM_END ? std::size_t(z.total_out) : 0);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& bytes, int level)
{
    return deflateRaw(bytes.data(), bytes.size(), level);
}

ZipWriter::ZipWriter() = default;

ZipWriter::ZipWriter(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        fail("cannot create '" + path + "'");
}

ZipWriter::~ZipWriter()
{
    if (m_file)
        std::fclose(m_file);
}

// Returns false so that callers can write "return fail(...)". Only the first message is kept,
// since later failures are usually its consequences.
bool ZipWriter::fail(const std::string& message)
{
    if (m_ok)
        m_error = message;
    m_ok = false;
    return false;
}

// Sends bytes to the file, or to m_bytes when there is none. m_offset counts them in both modes
// and is the source of all offsets in the archive.
void ZipWriter::emit(const void* bytes, std::size_t size)
{
    if (!m_ok || size == 0)
        return;
    if (m_file) {
        if (std::fwrite(bytes, 1, size, m_file) != size)
            fail("write failed");
    } else {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    m_offset += size;
}

void ZipWriter::emit16(uint16_t value)
{
    // Zip fields are little-endian, whatever the machine: 0x0014 is written as 14 00.
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    emit(b, 2);
}

void ZipWriter::emit32(uint32_t value)
{
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    emit(b, 4);
}

bool ZipWriter::add(const ZipEntrySpec& entry)
{
    if (!m_ok)
        return false;
    if (m_finished)
        return fail("archive already finished");
    if (entry.name.size() > 0xFFFF || entry.extra.size() > 0xFFFF)
        return fail("name or extra field too long: " + entry.name.substr(0, 64));
    // The end record holds the entry count in 16 bits, so 65535 entries is the limit here.
    if (m_records.size() >= 0xFFFF)
        return fail("too many entries for a zip archive without zip64");
    if (entry.data.size() > 0xFFFFFFFFu)
        return fail("file too large for a zip archive without zip64: " + entry.name);

    // Declared outside the branch because payload may point to it until the data is written.
    std::vector<uint8_t> deflated;
    const std::vector<uint8_t>* payload = &entry.data;
    if (entry.rawData) {
        payload = &*entry.rawData;
    } else if (entry.method == kMethodDeflated) {
        deflated = deflateRaw(entry.data);
        if (deflated.empty())
            return fail("deflate failed: " + entry.name);
        payload = &deflated;
    }
    if (payload->size() > 0xFFFFFFFFu)
        return fail("entry data too large: " + entry.name);

    uint16_t flags = 0;
    if (entry.encrypted)
        flags |= kFlagEncrypted;
    if (entry.dataDescriptor)
        flags |= kFlagDataDescriptor;
    // The CRC and the uncompressed size come from entry.data even when rawData replaces what is
    // written.
    uint32_t crc = uint32_t(crc32_z(0, entry.data.data(), entry.data.size()));
    uint32_t compressedSize = uint32_t(payload->size());
    uint32_t uncompressedSize = uint32_t(entry.data.size());
    if (m_offset > 0xFFFFFFFFu)
        return fail("archive too large for zip offsets without zip64");
    // Must come before the first emit, while m_offset is still the position of this entry's local
    // header.
    m_records.push_back({entry.name, flags, entry.method, crc, compressedSize, uncompressedSize, m_offset});

    emit32(kLocalHeaderSignature);
    emit16(versionNeeded(entry.method));
    emit16(flags);
    emit16(entry.method);
    emit16(kDosTime);
    emit16(kDosDate);
    emit32(entry.dataDescriptor ? 0 : crc);
    // An explicit size field wins over both the true size and the zero used with a data
    // descriptor.
    emit32(entry.compressedSizeField.value_or(entry.dataDescriptor ? 0 : compressedSize));
    emit32(entry.uncompressedSizeField.value_or(entry.dataDescriptor ? 0 : uncompressedSize));
    emit16(uint16_t(entry.name.size()));
    emit16(uint16_t(entry.extra.size()));
    emit(entry.name.data(), entry.name.size());
    emit(entry.extra.data(), entry.extra.size());
    emit(payload->data(), payload->size());
    if (entry.dataDescriptor) {
        emit32(kDataDescriptorSignature);
        emit32(crc);
        emit32(compressedSize);
        emit32(uncompressedSize);
    }
    return m_ok;
}

bool ZipWriter::addFile(const std::string& name, const std::vector<uint8_t>& data, uint16_t method)
{
    ZipEntrySpec entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    return add(entry);
}

bool ZipWriter::finish()
{
    // A repeated call writes nothing and reports the first outcome.
    if (m_finished)
        return m_ok;
    m_finished = true;
    uint64_t directoryOffset = m_offset;
    for (const CentralRecord& r : m_records) {
        emit32(kCentralHeaderSignature);
        emit16(20); // made by: MS-DOS attributes, version 2.0
        emit16(versionNeeded(r.method));
        emit16(r.flags);
        emit16(r.method);
        emit16(kDosTime);
        emit16(kDosDate);
        emit32(r.crc);
        emit32(r.compressedSize);
        emit32(r.uncompressedSize);
        emit16(uint16_t(r.name.size()));
        emit16(0); // extra field
        emit16(0); // comment
        emit16(0); // disk number
        emit16(0); // internal attributes
        emit32(0); // external attributes
        // The cast loses nothing, as add() refuses entries that start beyond 32 bits.
        emit32(uint32_t(r.headerOffset));
        emit(r.name.data(), r.name.size());
    }
    uint64_t directorySize = m_offset - directoryOffset;
    if (directoryOffset > 0xFFFFFFFFu || directorySize > 0xFFFFFFFFu)
        return fail("archive too large for zip offsets without zip64");
    emit32(kEndRecordSignature);
    emit16(0); // this disk
    emit16(0); // disk of the directory
    emit16(uint16_t(m_records.size()));
    emit16(uint16_t(m_records.size()));
    emit32(uint32_t(directorySize));
    emit32(uint32_t(directoryOffset));
    emit16(0); // comment length
    if (m_file) {
        // Closing flushes buffered data, so a full disk may show only here. m_file is cleared
        // either way, which keeps the destructor from closing it twice.
        if (std::fclose(m_file) != 0)
            fail("write failed");
        m_file = nullptr;
    }
    return m_ok;
}

namespace {

// Each entry's name with the folder it is read from.
using NamedFiles = std::vector<std::pair<std::string, std::filesystem::path>>;

// On failure a partly written archive may stay on disk; removing it is left to the caller.
bool packNamed(const std::string& archivePath, const NamedFiles& files, std::string& error)
{
    ZipWriter writer(archivePath);
    if (!writer.isOpen()) {
        error = writer.error();
        return false;
    }
    std::vector<uint8_t> data;
    for (const auto& [name, root] : files) {
        if (!readWholeFile(root / name, data)) {
            error = "cannot read '" + (root / name).string() + "'";
            return false;
        }
        if (!writer.addFile(name, data)) {
            error = writer.error();
            return false;
        }
    }
    if (!writer.finish()) {
        error = writer.error();
        return false;
    }
    return true;
}

} // namespace

bool packFolder(const std::string& archivePath, const std::string& root, std::string& error)
{
    return packFolders(archivePath, {root}, error);
}

bool packFolders(const std::string& archivePath, const std::vector<std::string>& roots, std::string& error)
{
    namespace fs = std::filesystem;
    // Each name with the folder it comes from.
    NamedFiles files;
    for (const std::string& root : roots) {
        std::error_code ec;
        fs::path rootPath(root);
        if (!fs::is_directory(rootPath, ec)) {
            error = "not a folder: '" + root + "'";
            return false;
        }
        fs::recursive_directory_iterator it(rootPath, ec), end;
        // The error_code overloads report through ec instead of throwing, so a failed step ends
        // the loop and is handled below it.
        for (; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec))
                files.emplace_back(it->path().lexically_relative(rootPath).generic_string(), rootPath);
        }
        if (ec) {
            error = "cannot list '" + root + "': " + ec.message();
            return false;
        }
    }
    // std::string compares bytes as unsigned char.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorting has put equal names side by side, so comparing neighbours finds every duplicate.
    // Listing the same non-empty folder twice is refused here as well.
    for (size_t i = 1; i < files.size(); ++i)
        if (files[i].first == files[i - 1].first) {
            error = "'" + files[i].first + "' is in two folders";
            return false;
        }
    return packNamed(archivePath, files, error);
}

// Names are neither sorted nor checked for duplicates, and an empty list gives an archive with no
// entries.
bool packFiles(const std::string& archivePath, const std::string& root, const std::vector<std::string>& names,
               std::string& error)
{
    NamedFiles files;
    for (const std::string& name : names)
        files.emplace_back(name, std::filesystem::path(root));
    return packNamed(archivePath, files, error);
}

} // namespace packdata
