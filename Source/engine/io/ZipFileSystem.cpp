/*
 * Indexes a zip archive in one forward pass over its local headers and serves each entry as a
 * stream that decompresses on demand. The constructor builds the whole index and refuses entries
 * the streams could not read. Opening a path looks up its entry and gives a new stream the
 * borrowed archive and a share of one lock. The archive has a single position for all streams, so
 * each stream keeps its own and seeks under the lock before a block is read. Bytes that come out
 * run through a CRC, and a decompression or CRC error is remembered and thrown again by later
 * reads.
 */
#include "engine/io/ZipFileSystem.h"

#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/Log.h"

#include <cstring>

#include <zlib.h>

namespace kj {

namespace {

// Zip numbers are little-endian: this signature is the bytes 50 4B 03 04 in the file. buildIndex
// reads the first one straight into an integer, which relies on a little-endian machine.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
// What may follow the last entry: the central directory, or its end record when it is empty.
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagDataDescriptor = 1u << 3;
// A starting capacity and not a limit: a name length is 16 bits, so the buffer may grow to 65536
// bytes with its terminator.
constexpr int32_t kInitialNameCapacity = 128;
// Deflate cannot expand its input more than this: a 258-byte match costs at least two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;

const char* inflateResultName(int result)
{
    switch (result) {
    case Z_NEED_DICT:
        return "Z_NEED_DICT";
    case Z_ERRNO:
        return "Z_ERRNO";
    case Z_STREAM_ERROR:
        return "Z_STREAM_ERROR";
    case Z_DATA_ERROR:
        return "Z_DATA_ERROR";
    case Z_MEM_ERROR:
        return "Z_MEM_ERROR";
    case Z_BUF_ERROR:
        return "Z_BUF_ERROR";
    case Z_VERSION_ERROR:
        return "Z_VERSION_ERROR";
    default:
        return "unhandled error";
    }
}

// zlib's allocation goes through the engine allocator; a failure returns null as zlib expects.
voidpf zipAlloc(voidpf, uInt items, uInt size)
{
    std::size_t bytes = std::size_t(items) * std::size_t(size); // both 32-bit: cannot overflow
    return allocateNoThrow(bytes, allocationAlignment(bytes));
}

void zipFree(voidpf, voidpf block)
{
    deallocate(block);
}

[[noreturn]] void throwPastEnd(const InStream& stream)
{
    throw IOException(String::format("%s: reading past end-of-file (size = %i bytes)", stream.getName().cStr(),
                                     int(stream.getSize())));
}

uint16_t readU16(InStream& stream)
{
    // The low byte is read in a statement of its own because C++ does not fix the order of two
    // reads within one expression. Bytes 08 00 give 8.
    uint16_t low = stream.readU8();
    return uint16_t(low | uint16_t(stream.readU8()) << 8);
}

// The most bytes an entry's data can deliver: a stored entry its own bytes.
uint64_t maxUncompressedSize(uint16_t method, uint32_t compressedSize)
{
    // Widened before multiplying, since the product can exceed 32 bits. Ten compressed bytes allow
    // 10320 bytes when deflated and 10 when stored.
    return method == kZipMethodDeflated ? uint64_t(compressedSize) * kMaxDeflateRatio : uint64_t(compressedSize);
}

} // namespace

// ZipInStream

struct ZipInStream::Inflater {
    z_stream stream = {};
    bool ready = false; // inflateInit2 succeeded: inflateEnd is owed
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

ZipInStream::ZipInStream(const char* name, InStream* archive, const ZipEntry& entry,
                         SharedPtr<std::mutex> archiveLock)
    : m_name(name ? name : ""),
      m_archive(archive),
      m_archiveLock(std::move(archiveLock)),
      m_readPosition(entry.dataOffset),
      m_dataEnd(entry.dataOffset + int64_t(entry.compressedSize)),
      m_entry(entry)
{
    if (m_entry.method != kZipMethodDeflated)
        return;
    m_inflater = new Inflater;
    z_stream& inflater = m_inflater->stream;
    // The allocation functions must be set before inflateInit2, which already allocates through
    // them.
    inflater.zalloc = zipAlloc;
    inflater.zfree = zipFree;
    inflater.next_out = m_output;
    inflater.avail_out = kOutputBufferSize;
    // Negative window bits select raw deflate with a 32 KiB window: zip entries carry no zlib
    // header or trailer. If this fails, ready is still false, so the destructor of the inflater
    // does not call inflateEnd.
    int result = inflateInit2(&inflater, -15);
    if (result != Z_OK)
        throwDecompressError(result);
    m_inflater->ready = true;
}

// Defined here because deleting m_inflater needs the complete Inflater type, which the header only
// declares.
ZipInStream::~ZipInStream() = default;

int32_t ZipInStream::notImplemented()
{
    print_message("not implemented");
    return 0;
}

void ZipInStream::checkCrc(const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return;
    m_crc = uint32_t(::crc32(m_crc, bytes, uInt(count)));
    m_crcCount += count;
    // The comparison waits for the last byte. The callers keep the count from passing the promised
    // size, so the equality is not jumped over. Deflated bytes are counted when produced, not when
    // delivered: a small read that inflates the rest of an entry into m_output can throw before
    // the caller gets those bytes.
    if (m_crcCount == m_entry.uncompressedSize && m_crc != m_entry.crc32) {
        m_crcFailed = true;
        throwCrcMismatch();
    }
}

void ZipInStream::throwCrcMismatch()
{
    throw IOException(String::format("damaged entry \"%s\" in archive '%s': CRC mismatch", m_name.cStr(),
                                     m_archive->getName().cStr()));
}

void ZipInStream::throwDecompressError(int result)
{
    m_failure = result;
    throw IOException(String::format("error decompressing file \"%s\" from zip archive: %s", m_name.cStr(),
                                     inflateResultName(result)));
}

int32_t ZipInStream::readAt(void* destination, int64_t position, int32_t count)
{
    // Remembered errors come before the count test, so even a read of zero bytes throws once the
    // stream has failed.
    if (m_failure != Z_OK)
        throwDecompressError(m_failure);
    if (m_crcFailed)
        throwCrcMismatch();
    if (count <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    switch (m_entry.method) {
    case kZipMethodDeflated:
        return readDeflated(out, count);
    case kZipMethodStored:
        return readStored(out, count);
    default:
        print_message("unsupported compression mode!");
        return 0;
    }
}

int32_t ZipInStream::readArchive(uint8_t* destination, int64_t position, int32_t count)
{
    // Seek and read must happen under one hold of the lock; otherwise another stream could move
    // the shared position between them. Without a mutex the lock object stays empty. A failed seek
    // or a negative read result becomes 0, which callers see as a short block.
    std::unique_lock<std::mutex> lock;
    if (m_archiveLock)
        lock = std::unique_lock<std::mutex>(*m_archiveLock);
    if (!m_archive->seek(position, SeekOrigin::Begin))
        return 0;
    int32_t got = m_archive->read(destination, count);
    return got > 0 ? got : 0;
}

int32_t ZipInStream::readStored(uint8_t* destination, int32_t count)
{
    if (m_entry.compressedSize != m_entry.uncompressedSize)
        throwDecompressError(Z_DATA_ERROR);
    int64_t left = m_dataEnd - m_readPosition;
    // The narrowing is reached only when left is no larger than count, so it fits. With 40 bytes
    // left, a read of 64 delivers 40 and the next one returns 0.
    int32_t want = int64_t(count) < left ? count : int32_t(left);
    if (want <= 0)
        return 0;
    int32_t got = readArchive(destination, m_readPosition, want);
    m_readPosition += got;
    if (got < want)
        throwDecompressError(Z_BUF_ERROR); // the archive is shorter than its index says
    checkCrc(destination, uint32_t(got));
    return got;
}

uint32_t ZipInStream::inflateInto(uint8_t* target, uint32_t space)
{
    z_stream& inflater = m_inflater->stream;
    // Refill only when zlib has used up the block: next_in points into m_input, so an earlier read
    // would overwrite bytes not yet consumed.
    if (inflater.avail_in == 0 && m_readPosition < m_dataEnd) {
        int64_t left = m_dataEnd - m_readPosition;
        int32_t want = left < kInputBufferSize ? int32_t(left) : kInputBufferSize;
        int32_t got = readArchive(m_input, m_readPosition, want);
        // A short block means the archive is shorter than its index: no further input.
        m_readPosition = got == want ? m_readPosition + got : m_dataEnd;
        inflater.next_in = m_input;
        inflater.avail_in = uInt(got);
    }
    inflater.next_out = target;
    inflater.avail_out = space;
    // Z_OK may come with no output when the input block ran out first; the loop in readDeflated
    // then calls again and the next block is loaded.
    int result = inflate(&inflater, Z_NO_FLUSH);
    uint32_t produced = space - inflater.avail_out;
    // More bytes than the header promises, or a stream that ends short of them, is corrupt.
    if (inflater.total_out > m_entry.uncompressedSize)
        throwDecompressError(Z_DATA_ERROR);
    if (result == Z_STREAM_END) {
        if (inflater.total_out != m_entry.uncompressedSize)
            throwDecompressError(Z_DATA_ERROR);
        m_ended = true;
    } else if (result != Z_OK) {
        // Input used up before the stream ended gives Z_BUF_ERROR.
        throwDecompressError(result);
    }
    checkCrc(target, produced);
    return produced;
}

// Serves leftovers first, then inflates until count is met or the stream ends. For a 5000-byte
// entry, a read of 100 inflates 4096 bytes into m_output, delivers 100 and keeps 3996 pending from
// index 100. A following read of 6000 takes those 3996, inflates the last 904 and returns 4900.
int32_t ZipInStream::readDeflated(uint8_t* destination, int32_t count)
{
    int32_t delivered = 0;
    if (m_pendingCount > 0) {
        int32_t take = m_pendingCount < count ? m_pendingCount : count;
        std::memcpy(destination, m_output + m_pendingStart, std::size_t(take));
        m_pendingStart += take;
        m_pendingCount -= take;
        delivered = take;
    }
    // The loop is entered only when the pending bytes did not fill the request, so none are left
    // and m_output may be overwritten.
    while (delivered < count && !m_ended) {
        int32_t want = count - delivered;
        if (want >= kOutputBufferSize) {
            // Large reads inflate straight into the destination.
            delivered += int32_t(inflateInto(destination + delivered, uint32_t(want)));
        } else {
            int32_t produced = int32_t(inflateInto(m_output, kOutputBufferSize));
            int32_t take = produced < want ? produced : want;
            std::memcpy(destination + delivered, m_output, std::size_t(take));
            delivered += take;
            m_pendingStart = take;
            m_pendingCount = produced - take;
        }
    }
    return delivered;
}

// ZipFileSystem

ZipFileSystem::ZipFileSystem(InStream* archive) : m_archive(archive), m_archiveLock(new std::mutex)
{
    KJ_REQUIRE(archive != nullptr);
    buildIndex();
}

ZipFileSystem::~ZipFileSystem() = default;

// Each turn of the loop starts just past a signature, reads the fixed fields in file order, skips
// name, extra field and data, and then reads the next signature. Unused fields must still be read
// to keep the position right. Streams do not exist yet, so no lock is taken.
void ZipFileSystem::buildIndex()
{
    InStream& in = *m_archive;
    uint32_t signature = 0;
    if (!in.seek(0, SeekOrigin::Begin) || in.read(&signature, 4) != 4 || signature != kLocalHeaderSignature)
        throw IOException(String::format("not a zip archive: '%s'", in.getName().cStr()));
    Array<char> name;
    name.reserve(kInitialNameCapacity);
    String previous; // the entry before the header being read
    uint32_t next = kLocalHeaderSignature;
    int64_t headerOffset = 0;
    for (;;) {
        if (next != kLocalHeaderSignature) {
            // A damaged header would hide every entry after it.
            if (next == kCentralHeaderSignature || next == kEndRecordSignature)
                return;
            throw IOException(String::format("damaged zip archive '%s': no local header after entry %s (at byte %lld)",
                                             in.getName().cStr(), previous.cStr(), (long long)headerOffset));
        }
        readU16(in); // version needed to extract
        uint16_t flags = readU16(in);
        uint16_t method = readU16(in);
        readU16(in); // modification time
        readU16(in); // modification date
        uint32_t crc = in.readU32(); // checked as the entry is read
        uint32_t compressedSize = in.readU32();
        uint32_t uncompressedSize = in.readU32();
        uint16_t nameLength = readU16(in);
        uint16_t extraLength = readU16(in);

        if (method != kZipMethodStored && method != kZipMethodDeflated)
            throw IOException(String::format("unsupported zip compression mode: %d", int(method)));
        if (flags & kFlagEncrypted)
            throw IOException("Encrypted zip files not supported");

        name.resize(int32_t(nameLength) + 1);
        if (in.read(name.data(), nameLength) != nameLength)
            throwPastEnd(in);
        name[nameLength] = 0;
        String key(name.data()); // a NUL inside the name ends it
        // Such an entry has zero sizes here; skipping by them would misread everything after it.
        if (flags & kFlagDataDescriptor)
            throw IOException(String::format("zip entry with a data descriptor not supported: %s", key.cStr()));
        // getSize() reports this claim to every reader: refuse one the data cannot back.
        if (uint64_t(uncompressedSize) > maxUncompressedSize(method, compressedSize))
            throw IOException(String::format("zip entry larger than its data can hold (%u bytes from %u): %s",
                                             uncompressedSize, compressedSize, key.cStr()));

        if (!in.seek(extraLength, SeekOrigin::Current))
            throwPastEnd(in);
        // The fixed part of a header is 30 bytes. With a 9-byte name and no extra field, the first
        // entry's data starts at 39; if it is 100 bytes long, the next signature is read at 139.
        int64_t dataOffset = in.getPosition();
        if (m_entries.count() >= kMaxEntries)
            throw IOException(String::format("too many entries in zip archive (more than %d)", int(kMaxEntries)));
        // Copied before the key is moved into the index on the next line.
        previous = key;
        m_entries.insert(std::move(key), ZipEntry{dataOffset, int32_t(method), compressedSize, uncompressedSize, crc});
        if (!in.seek(int64_t(compressedSize), SeekOrigin::Current))
            throwPastEnd(in);
        headerOffset = in.getPosition();
        next = in.readU32();
    }
}

bool ZipFileSystem::exists(const char* path)
{
    if (!path)
        return false;
    try {
        // Called only for its check: the result is dropped and the lookup uses the path unchanged.
        // The exception openRead would pass on becomes false here.
        resolveDataPath("", path);
    } catch (const IOException&) {
        return false;
    }
    return m_entries.contains(path);
}

AutoPtr<InStream> ZipFileSystem::openRead(const char* path)
{
    if (!path)
        path = "";
    resolveDataPath("", path); // throws for a path outside the data folder
    const ZipEntry* entry = m_entries.find(path);
    if (!entry)
        throw IOException(String::format("file not found inside zip archive: %s", path));
    // The stream copies the entry and shares ownership of the mutex, so it does not refer back to
    // the index.
    return AutoPtr<InStream>(new ZipInStream(path, m_archive, *entry, m_archiveLock));
}

AutoPtr<OutStream> ZipFileSystem::openWrite(const char* path)
{
    throw IOException("ZipFileSystem only supports reading!");
}

} // namespace kj
