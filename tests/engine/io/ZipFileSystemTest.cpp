/*
 * Checks kj::ZipFileSystem on archives built by ZipWriter and the packdata packing functions, both
 * from memory and from files. A test describes entries as ZipEntrySpec values, archiveOf turns
 * them into bytes, and a file system mounted on a stream over those bytes serves them through
 * openRead. Damage is made by overriding single header fields or raw data, or by editing the
 * finished bytes, and ioMessage turns the resulting exception into text to compare. Some damage
 * must fail the mount, other damage only the read of the entry. The stream and its bytes must
 * outlive the file system that reads through them.
 */
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/io/FileStream.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"

#include "ZipWriter.h"

#include "support/FileSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using packdata::ZipEntrySpec;
using packdata::ZipWriter;
using Bytes = std::vector<uint8_t>;

// A temporary directory that also writes fixture files.
class TempDir : public kjtest::TempDir {
public:
    // Creates the folders in the name first, so "data/Config/b.txt" works in an empty directory.
    // An existing file is replaced, which lets a loop reuse one name. The stream closes on return,
    // so the file is complete for the caller.
    void write(const std::string& name, const Bytes& bytes) const
    {
        std::filesystem::path target(file(name));
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// Text-like bytes that deflate about as well as the game's data files.
Bytes textBytes(std::size_t count, uint32_t seed)
{
    static const char* const kWords[] = {"entity ", "Transform", "{\n", "}\n", "position = ", "1.5 ",
                                         "Sound", "\"Forest\" ", "radius ", "0 ", "template ", "\t"};
    Bytes out;
    out.reserve(count);
    uint32_t state = seed;
    while (out.size() < count) {
        // A linear congruential step modulo 2^32. The word is chosen from the top byte because the
        // low bits of such a generator repeat in short cycles. Seed 1 gives state 1015568748, top
        // byte 60, and 60 % 12 = 0, so the text starts with "entity ".
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 24) % 12];
        // Stops inside a word when needed, so the result has exactly count bytes.
        for (; *word && out.size() < count; ++word)
            out.push_back(uint8_t(*word));
    }
    return out;
}

// Bytes that deflate cannot shrink.
Bytes noiseBytes(std::size_t count, uint32_t seed)
{
    Bytes out(count);
    uint32_t state = seed;
    for (uint8_t& b : out) {
        // An xorshift generator: a state of 0 would stay 0 and give nothing but zero bytes, so the
        // seed must not be 0.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 7);
    }
    return out;
}

// Fills in a consistent entry. Tests that need a header at odds with its data overwrite a field
// such as uncompressedSizeField or rawData afterwards and leave the rest alone.
ZipEntrySpec entry(const std::string& name, const Bytes& data, uint16_t method = packdata::kMethodDeflated)
{
    ZipEntrySpec spec;
    spec.name = name;
    spec.data = data;
    spec.method = method;
    return spec;
}

Bytes archiveOf(const std::vector<ZipEntrySpec>& entries)
{
    ZipWriter writer;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns Bytes.
    for (const ZipEntrySpec& e : entries)
        EXPECT_TRUE(writer.add(e)) << writer.error();
    EXPECT_TRUE(writer.finish());
    return writer.bytes();
}

// An archive in memory with its file system.
struct MountedArchive {
    explicit MountedArchive(Bytes archiveBytes)
        : bytes(std::move(archiveBytes)), stream(bytes.data(), int32_t(bytes.size())), fileSystem(&stream)
    {
    }
    // The order of these members matters. They are initialised from top to bottom: stream points
    // into bytes, and fileSystem reads through stream while it is being constructed. They are
    // destroyed in reverse, so nothing outlives what it points to.
    Bytes bytes;
    kj::MemoryInStream stream;
    kj::ZipFileSystem fileSystem;
};

// Reads the stream to its end with block reads of varied sizes.
Bytes readToEnd(kj::InStream& stream)
{
    static const int32_t kSizes[] = {1, 7, 4096, 16384, 100000, 3, 65536};
    Bytes out;
    // As large as the largest entry of kSizes, so each read fits.
    std::vector<uint8_t> buffer(100000);
    for (int step = 0;; ++step) {
        int32_t want = kSizes[step % 7];
        int32_t got = stream.read(buffer.data(), want);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        // Only a short read ends the loop. An entry of 8 bytes is read as 1, then 7, then 0 of
        // 4096, and that last read ends it; an empty entry ends at the first read.
        if (got < want)
            return out;
    }
}

Bytes readEntry(kj::FileSystem& fileSystem, const char* name)
{
    // Opens a new stream for each call, so a repeated read starts at the beginning of the entry
    // and does not meet the failed state of an earlier stream.
    kj::AutoPtr<kj::InStream> stream = fileSystem.openRead(name);
    return readToEnd(*stream);
}

// The message of the kj::IOException that action throws.
std::string ioMessage(const std::function<void()>& action)
{
    // The fallback texts match none of the expected messages, so a comparison fails and shows what
    // happened instead. An exception that is not derived from std::exception passes through to the
    // test.
    try {
        action();
    } catch (const kj::IOException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// The message of a failed inflate, where result is the name of a zlib return code. Stored entries
// whose two sizes differ report in the same form.
std::string decompressError(const char* name, const char* result)
{
    return std::string("error decompressing file \"") + name + "\" from zip archive: " + result;
}

// A folder packed by the packer mounts and reads back byte for byte.
TEST(ZipFileSystem, PackedFolderReadsBackByteExact)
{
    TempDir dir;
    struct File {
        std::string name;
        Bytes data;
    };
    const std::vector<File> files = {
        {"empty.txt", {}},
        {"tiny.txt", {'h', 'i', '!', '\n'}},
        {"Config/Weather.txt", textBytes(20000, 1)},      // more than a stream buffer
        {"Textures/Terrain/big.bin", textBytes(3 << 20, 2)}, // a few MiB
        {"Sounds/noise.wav", noiseBytes(300000, 3)},      // does not deflate
    };
    for (const File& f : files)
        dir.write("data/" + f.name, f.data);
    std::string error;
    ASSERT_TRUE(packdata::packFolder(dir.file("Trevinor.data"), dir.file("data"), error)) << error;

    // Declared before the file system, which keeps reading through it, so that it is destroyed
    // after it.
    kj::FileInStream archive(dir.file("Trevinor.data").c_str());
    kj::ZipFileSystem fileSystem(&archive);
    // The count equals the number of files: the folders Config, Textures and Sounds get no entries
    // of their own.
    EXPECT_EQ(fileSystem.getEntries().count(), int32_t(files.size()));
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(fileSystem.exists(f.name.c_str()));
        kj::AutoPtr<kj::InStream> stream = fileSystem.openRead(f.name.c_str());
        EXPECT_EQ(stream->getSize(), int64_t(f.data.size()));
        EXPECT_STREQ(stream->getName().cStr(), f.name.c_str());
        EXPECT_FALSE(stream->canSeek());
        EXPECT_TRUE(readToEnd(*stream) == f.data);
        // After the whole entry has been read, one more byte must fail and not give the start of
        // the next entry. The message counts uncompressed bytes.
        std::string pastEnd = f.name + ": reading past end-of-file (size = " + std::to_string(f.data.size()) + " bytes)";
        EXPECT_EQ(ioMessage([&] { stream->readU8(); }), pastEnd);
    }
}

TEST(ZipFileSystem, PackerSortsNamesAndListModeKeepsOrder)
{
    TempDir dir;
    // The two names that differ only in case are separate files, so this needs a file system that
    // tells case apart.
    for (const char* name : {"b.txt", "a/z.txt", "B.txt", "a.txt"})
        dir.write(std::string("data/") + name, {uint8_t(name[0])});
    std::string error;
    ASSERT_TRUE(packdata::packFolder(dir.file("sorted.zip"), dir.file("data"), error)) << error;
    ASSERT_TRUE(packdata::packFiles(dir.file("listed.zip"), dir.file("data"), {"b.txt", "a.txt"}, error)) << error;

    // Recovers the order in which entries lie in the archive. Sorting by dataOffset makes the
    // result independent of the order in which getEntries gives them, and the names are copied out
    // because the file system ends with the call.
    auto namesByOffset = [](const std::string& path) {
        kj::FileInStream archive(path.c_str());
        kj::ZipFileSystem fileSystem(&archive);
        std::vector<std::pair<int64_t, std::string>> entries;
        for (const auto& e : fileSystem.getEntries())
            entries.emplace_back(e.value.dataOffset, e.key.cStr());
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.second);
        return names;
    };
    // Plain byte order: 'B' comes before 'a', and "a.txt" before "a/z.txt" because '.' (0x2E) is
    // less than '/' (0x2F). List mode keeps the caller's "b.txt", "a.txt" as it is.
    EXPECT_EQ(namesByOffset(dir.file("sorted.zip")), (std::vector<std::string>{"B.txt", "a.txt", "a/z.txt", "b.txt"}));
    EXPECT_EQ(namesByOffset(dir.file("listed.zip")), (std::vector<std::string>{"b.txt", "a.txt"}));

    // The same folder packs to the same bytes.
    ASSERT_TRUE(packdata::packFolder(dir.file("again.zip"), dir.file("data"), error)) << error;
    std::ifstream a(dir.file("sorted.zip"), std::ios::binary), b(dir.file("again.zip"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
}

// The data folder with the build's generated one: the names of both sorted as one list; a name in
// both is refused rather than packed twice.
TEST(ZipFileSystem, PackerMergesFoldersAndRefusesANameInTwo)
{
    TempDir dir;
    dir.write("data/Config/b.txt", {'b'});
    dir.write("generated/Sounds/a.wav", {'a'});
    dir.write("generated/Config/a.txt", {'c'});
    std::string error;
    ASSERT_TRUE(packdata::packFolders(dir.file("both.zip"), {dir.file("data"), dir.file("generated")}, error)) << error;
    kj::FileInStream archive(dir.file("both.zip").c_str());
    kj::ZipFileSystem fileSystem(&archive);
    std::vector<std::pair<int64_t, std::string>> entries;
    for (const auto& e : fileSystem.getEntries())
        entries.emplace_back(e.value.dataOffset, e.key.cStr());
    std::sort(entries.begin(), entries.end());
    // Fatal, because the next lines index three elements.
    ASSERT_EQ(entries.size(), 3u);
    // Config/a.txt comes from the second folder yet lies before Config/b.txt from the first, so
    // the names were sorted after merging and not folder by folder.
    EXPECT_EQ(entries[0].second, "Config/a.txt");
    EXPECT_EQ(entries[1].second, "Config/b.txt");
    EXPECT_EQ(entries[2].second, "Sounds/a.wav");
    EXPECT_TRUE(readToEnd(*fileSystem.openRead("Config/a.txt")) == std::vector<uint8_t>{'c'});

    // Added only now, since the same two folders had to pack without a clash above.
    dir.write("generated/Config/b.txt", {'x'});
    EXPECT_FALSE(packdata::packFolders(dir.file("clash.zip"), {dir.file("data"), dir.file("generated")}, error));
    EXPECT_EQ(error, "'Config/b.txt' is in two folders");
}

TEST(ZipFileSystem, NamesMatchByteForByte)
{
    MountedArchive zip(archiveOf({entry("Config/Weather.txt", textBytes(100, 4))}));
    kj::ZipFileSystem& fs = zip.fileSystem;
    EXPECT_TRUE(fs.exists("Config/Weather.txt"));
    // No case folding, slash conversion or path clean-up takes place, in contrast to
    // WinFileSystem, where backslashes work. A folder such as "Config" is not an entry either, and
    // the message repeats the name as it was asked for.
    for (const char* other : {"config/weather.txt", "Config\\Weather.txt", "./Config/Weather.txt",
                              "Config//Weather.txt", "Config/Weather.txt ", "Config", ""}) {
        EXPECT_FALSE(fs.exists(other)) << other;
        EXPECT_EQ(ioMessage([&] { fs.openRead(other); }), std::string("file not found inside zip archive: ") + other);
    }
}

TEST(ZipFileSystem, QueriesOfAnArchive)
{
    MountedArchive zip(archiveOf({entry("a.txt", textBytes(5000, 5))}));
    kj::ZipFileSystem& fs = zip.fileSystem;
    // The size is 0 for a present entry as for a missing one, so callers cannot use it to test for
    // existence. The true size comes from the opened stream, which gives 5000 below.
    EXPECT_EQ(fs.getFileSize("a.txt"), 0);
    EXPECT_EQ(fs.getFileSize("missing.txt"), 0);
    EXPECT_EQ(fs.getModificationTime("a.txt"), 0u);
    kj::FileDate date = fs.getModificationDate("a.txt");
    EXPECT_EQ(date.year + date.month + date.day + date.hour + date.minute + date.second, 0);
    // Empty although the archive holds a.txt; the names are reachable through getEntries.
    EXPECT_TRUE(fs.listFiles("", true).isEmpty());
    EXPECT_FALSE(fs.copyFile("a.txt", "b.txt"));
    EXPECT_FALSE(fs.deleteFile("a.txt"));
    EXPECT_FALSE(fs.unimplemented12());
    EXPECT_EQ(fs.openRead("a.txt")->getSize(), 5000);
    EXPECT_EQ(ioMessage([&] { fs.openWrite("a.txt"); }), "ZipFileSystem only supports reading!");
}

// Stored entries deliver their bytes, whatever the read sizes.
TEST(ZipFileSystem, StoredEntriesRead)
{
    // Larger than the 65536-byte block in readToEnd, and placed between an empty entry and a short
    // one, so a wrong length for either neighbour would show in what is read.
    Bytes big = noiseBytes(70000, 6);
    MountedArchive zip(archiveOf({entry("empty", {}, packdata::kMethodStored),
                                  entry("big", big, packdata::kMethodStored),
                                  entry("after", textBytes(10, 7), packdata::kMethodStored)}));
    EXPECT_TRUE(readEntry(zip.fileSystem, "empty").empty());
    EXPECT_TRUE(readEntry(zip.fileSystem, "big") == big);
    EXPECT_TRUE(readEntry(zip.fileSystem, "after") == textBytes(10, 7));

    kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("big");
    EXPECT_EQ(stream->readU8(), big[0]);
    // The value is read from offset 1, right after the single byte, and is little-endian. The cast
    // on big[4] keeps the shift by 24 out of the sign bit of int.
    EXPECT_EQ(stream->readU32(), uint32_t(big[1] | big[2] << 8 | big[3] << 16 | uint32_t(big[4]) << 24));
}

TEST(ZipFileSystem, LaterEntryOfTheSameNameWins)
{
    MountedArchive zip(archiveOf({entry("same.txt", {'o', 'l', 'd'}), entry("same.txt", {'n', 'e', 'w'})}));
    // Both entries stay in the table; only the lookup by name prefers the later one. A count of
    // entries is therefore not a count of distinct names.
    EXPECT_EQ(zip.fileSystem.getEntries().count(), 2);
    EXPECT_TRUE(readEntry(zip.fileSystem, "same.txt") == (Bytes{'n', 'e', 'w'}));
}

// A data file that is not a zip archive, or holds no entry, fails the mount rather than
// giving an empty file system.
TEST(ZipFileSystem, ArchiveWithoutALocalHeaderIsRefused)
{
    // Used only for its first three bytes, one short of a complete signature.
    Bytes good = archiveOf({entry("a.txt", textBytes(100, 8))});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The last case is a well-formed zip without entries. An end record is accepted after at least
    // one entry, as the next test shows, but not at the very start.
    const std::vector<Case> cases = {
        {"text", textBytes(1400, 8)},
        {"zeros", Bytes(1400, 0)},
        {"random bytes", noiseBytes(1400, 8)},
        {"empty", {}},
        {"signature cut short", Bytes(good.begin(), good.begin() + 3)},
        {"zip archive without entries", archiveOf({})},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("Trevinor.data", c.bytes);
        kj::FileInStream file(dir.file("Trevinor.data").c_str());
        EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&file); }),
                  "not a zip archive: '" + dir.file("Trevinor.data") + "'");
        // The same bytes from memory give the same refusal; only the archive's name changes,
        // because it comes from the stream.
        kj::MemoryInStream memory(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&memory); }), "not a zip archive: '<memory>'");
    }
}

// A damaged local header would hide the entries after it: the mount fails, naming the entry
// before it and where the header should start.
TEST(ZipFileSystem, ADamagedLocalHeaderFailsTheMount)
{
    const Bytes first = textBytes(2000, 30);
    const Bytes second = textBytes(500, 31);
    // A local header has 30 fixed bytes, then the 9 of the name, then the compressed data. The sum
    // holds because the writer deflates to the same size as deflateRaw and adds no extra field.
    const int64_t secondHeader = 30 + 9 + int64_t(packdata::deflateRaw(first).size()); // "first.txt"
    auto damaged = [&](const char* name, int64_t at) {
        return "damaged zip archive '<memory>': no local header after entry " + std::string(name) + " (at byte " +
               std::to_string(at) + ")";
    };
    ZipEntrySpec shortSize = entry("first.txt", first);
    // One byte less than the true compressed size. The mount steps by this field, so it looks for
    // the next header one byte early, at secondHeader - 1, and reports that position.
    shortSize.compressedSizeField = uint32_t(secondHeader - 30 - 9 - 1);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    Bytes zeroedSignature = archiveOf({entry("first.txt", first), entry("second.txt", second)});
    // Changes the first byte of the second header's signature and nothing else, so the position is
    // right but the header is not recognised.
    zeroedSignature[size_t(secondHeader)] = 0;
    Bytes trailingJunk = archiveOf({entry("first.txt", first)});
    // Cuts everything after the entry's data, the central directory included, so the junk stands
    // exactly where the next header is looked for.
    trailingJunk.resize(size_t(secondHeader));
    trailingJunk.insert(trailingJunk.end(), {'j', 'u', 'n', 'k', '.'});
    const std::vector<Case> cases = {
        {"second signature zeroed", zeroedSignature, damaged("first.txt", secondHeader)},
        {"first compressed size one short", archiveOf({shortSize, entry("second.txt", second)}),
         damaged("first.txt", secondHeader - 1)},
        {"junk after the last entry", trailingJunk, damaged("first.txt", secondHeader)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::MemoryInStream stream(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&stream); }), c.error);
    }
    // The end record right after the last entry (no central directory entries) is an end.
    Bytes endRecord = archiveOf({entry("first.txt", first)});
    // Drops the writer's own central directory, so the end record takes the place of a second
    // local header.
    endRecord.resize(size_t(secondHeader));
    endRecord.insert(endRecord.end(), {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    MountedArchive zip(endRecord);
    EXPECT_TRUE(readEntry(zip.fileSystem, "first.txt") == first);
}

TEST(ZipFileSystem, FullBufferRefillStopsAtTheEntryEnd)
{
    Bytes data = textBytes(10000, 9);
    MountedArchive zip(archiveOf({entry("e.txt", data), entry("next.txt", textBytes(50000, 10))}));
    kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("e.txt");
    Bytes buffer(16384);
    // Asks for more than the entry holds while the data of next.txt follows directly in the
    // archive. The read must come back short with 10000 bytes and take nothing from the neighbour.
    EXPECT_EQ(stream->read(buffer.data(), 16384), 10000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    EXPECT_EQ(ioMessage([&] { stream->readU8(); }), "e.txt: reading past end-of-file (size = 10000 bytes)");
}

TEST(ZipFileSystem, SeekingDoesNotChangeWhatComesNext)
{
    Bytes data = textBytes(1000, 11);
    MountedArchive zip(archiveOf({entry("s.txt", data)}));
    kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("s.txt");
    Bytes part(100);
    ASSERT_EQ(stream->read(part.data(), 100), 100);
    // Neither seek moves the stream nor throws. After 100 bytes read, the next read gives bytes
    // 100 to 199, not 0 to 99 or 500 to 599. This goes with canSeek being false.
    stream->seek(0, kj::SeekOrigin::Begin);
    stream->seek(500, kj::SeekOrigin::Current);
    ASSERT_EQ(stream->read(part.data(), 100), 100);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin() + 100));
}

TEST(ZipFileSystem, ReadAllTextOfAnEntry)
{
    // Six bytes become four characters: each carriage return is dropped, also the one before 'd'
    // that no line feed follows.
    Bytes text = {'a', '\r', '\n', 'b', '\r', 'd'};
    MountedArchive zip(archiveOf({entry("t.txt", text)}));
    kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("t.txt");
    EXPECT_STREQ(stream->readAllText().cStr(), "a\nbd");
}

// Refused entries, corrupt data and archives cut short: each gives its kj::IOException.
TEST(ZipFileSystem, BadArchivesAndEntriesThrowTheirMessages)
{
    Bytes data = textBytes(30000, 12);
    Bytes deflated = packdata::deflateRaw(data);
    Bytes corrupt = deflated;
    corrupt[0] = 0xFF; // block type 3 does not exist

    // Starts from a correct entry with the shared data and lets change spoil it, so each case
    // differs from a good entry only in what its lambda sets.
    auto odd = [&](const char* name, const std::function<void(ZipEntrySpec&)>& change) {
        ZipEntrySpec spec = entry(name, data);
        change(spec);
        return spec;
    };
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        std::string mountError; // empty: mounts, and reading "bad" fails with readError
        std::string readError;
    };
    // The cases with a mountError are refused by their headers alone. The others have believable
    // headers, so the damage shows only while reading: Z_BUF_ERROR when the input runs out,
    // Z_DATA_ERROR when a block is invalid or a size disagrees. The entry cut to 1000 bytes has
    // another behind it, and the inflater must not be fed that one's header. The sizes 29999 and
    // 30001 miss the true 30000 by one on either side.
    const std::vector<Case> cases = {
        {"unknown method", {odd("bad", [](ZipEntrySpec& e) { e.method = 12; })}, "unsupported zip compression mode: 12", ""},
        {"encrypted", {odd("bad", [](ZipEntrySpec& e) { e.encrypted = true; })}, "Encrypted zip files not supported", ""},
        {"data descriptor", {entry("ok", data), odd("bad", [](ZipEntrySpec& e) { e.dataDescriptor = true; })},
         "zip entry with a data descriptor not supported: bad", ""},
        {"corrupt deflate", {odd("bad", [&](ZipEntrySpec& e) { e.rawData = corrupt; })}, "",
         decompressError("bad", "Z_DATA_ERROR")},
        {"deflate cut short",
         {odd("bad", [&](ZipEntrySpec& e) { e.rawData = Bytes(deflated.begin(), deflated.begin() + 1000); }),
          entry("next", data)},
         "", decompressError("bad", "Z_BUF_ERROR")},
        {"inflates to more than its header",
         {odd("bad", [](ZipEntrySpec& e) { e.uncompressedSizeField = 29999; })}, "",
         decompressError("bad", "Z_DATA_ERROR")},
        {"inflates to less than its header",
         {odd("bad", [](ZipEntrySpec& e) { e.uncompressedSizeField = 30001; })}, "",
         decompressError("bad", "Z_DATA_ERROR")},
        {"stored sizes differ",
         {odd("bad", [](ZipEntrySpec& e) {
             // 100 bytes claimed from 30000 stored ones passes the mount's check, which only
             // refuses claims that are too large. For stored data the two sizes must be equal, and
             // that is checked on reading.
             e.method = packdata::kMethodStored;
             e.uncompressedSizeField = 100;
         })},
         "", decompressError("bad", "Z_DATA_ERROR")},
        {"empty deflate data", {odd("bad", [](ZipEntrySpec& e) { e.rawData = Bytes(); })},
         "zip entry larger than its data can hold (30000 bytes from 0): bad", ""},
        {"empty deflate data of an empty entry",
         {odd("bad", [](ZipEntrySpec& e) {
             // Claiming 0 bytes from 0 passes the mount's check, unlike the 30000 from 0 above.
             // Even an empty deflate stream needs a final block, though, so reading runs out of
             // input.
             e.rawData = Bytes();
             e.uncompressedSizeField = 0;
         })},
         "", decompressError("bad", "Z_BUF_ERROR")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = archiveOf(c.entries);
        kj::MemoryInStream stream(bytes.data(), int32_t(bytes.size()));
        if (!c.mountError.empty()) {
            // The file system is built inside the action because its constructor is what throws.
            EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&stream); }), c.mountError);
            continue;
        }
        kj::ZipFileSystem fs(&stream);
        // Opening must succeed here, since it lies outside ioMessage; the error belongs to the
        // first read.
        kj::AutoPtr<kj::InStream> bad = fs.openRead("bad");
        EXPECT_EQ(ioMessage([&] { readToEnd(*bad); }), c.readError);
        // A failed stream stays failed; other entries still read.
        EXPECT_EQ(ioMessage([&] { readToEnd(*bad); }), c.readError);
        if (fs.exists("next")) {
            EXPECT_TRUE(readEntry(fs, "next") == data);
        }
    }
}

// An entry whose bytes come out whole but changed is refused, naming the entry and the archive,
// when its last byte comes out; what came before it was delivered.
TEST(ZipFileSystem, ChangedBytesFailTheCrcAtTheEntrysEnd)
{
    struct Case {
        const char* what;
        std::size_t size;
        // An offset into the uncompressed bytes, not into the deflated ones.
        std::size_t changedAt;
        uint16_t method;
    };
    const Case cases[] = {
        {"deflated, one byte", 1, 0, packdata::kMethodDeflated},
        {"deflated, first byte", 30000, 0, packdata::kMethodDeflated},
        {"deflated, last byte of several input blocks", 300000, 299999, packdata::kMethodDeflated},
        {"stored, middle byte", 5000, 2500, packdata::kMethodStored},
        {"stored, last byte", 70000, 69999, packdata::kMethodStored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = c.method == packdata::kMethodStored ? noiseBytes(c.size, 30) : textBytes(c.size, 30);
        Bytes changed = data;
        // Flipping one bit keeps the length, so the sizes still agree and only the checksum can
        // tell.
        changed[c.changedAt] ^= 0x01;
        // The entry is described with the original data, while rawData below holds the changed
        // bytes. The header's CRC and the contents then disagree.
        ZipEntrySpec bad = entry("Config/Weather.txt", data, c.method);
        bad.rawData = c.method == packdata::kMethodStored ? changed : packdata::deflateRaw(changed);
        MountedArchive zip(archiveOf({entry("first.txt", textBytes(500, 31)), bad, entry("next.txt", data, c.method)}));
        const std::string damaged = "damaged entry \"Config/Weather.txt\" in archive '<memory>': CRC mismatch";
        EXPECT_EQ(ioMessage([&] { readEntry(zip.fileSystem, "Config/Weather.txt"); }), damaged);

        // Every byte but the last comes out; the last one fails, and so does every later read.
        kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("Config/Weather.txt");
        // For the entry of one byte this is empty, and the very first read has to fail.
        Bytes head(c.size - 1);
        if (!head.empty()) {
            ASSERT_EQ(stream->read(head.data(), int32_t(head.size())), int32_t(head.size()));
            // Compared with changed and not with data: the altered bytes are handed out, since the
            // CRC is known only once the last byte is reached. Callers must not rely on what they
            // have read before the end.
            EXPECT_TRUE(std::equal(head.begin(), head.end(), changed.begin()));
        }
        EXPECT_EQ(ioMessage([&] { stream->readU8(); }), damaged);
        EXPECT_EQ(ioMessage([&] { stream->readU8(); }), damaged);

        // The entries around it read whole.
        EXPECT_TRUE(readEntry(zip.fileSystem, "first.txt") == textBytes(500, 31));
        EXPECT_TRUE(readEntry(zip.fileSystem, "next.txt") == data);
    }
}

// A file archive names itself in the refusal.
TEST(ZipFileSystem, CrcMismatchNamesTheArchiveFile)
{
    TempDir dir;
    Bytes data = textBytes(2000, 32);
    ZipEntrySpec bad = entry("Entities/Items.txt", data);
    Bytes changed = data;
    // None of the words in textBytes contains a 'Q', so this is sure to alter the byte.
    changed[1000] = 'Q';
    bad.rawData = packdata::deflateRaw(changed);
    dir.write("Trevinor.data", archiveOf({bad}));
    kj::FileInStream file(dir.file("Trevinor.data").c_str());
    kj::ZipFileSystem fs(&file);
    // readAllText throws and returns no partial text, since it reads up to the end where the CRC
    // is compared.
    EXPECT_EQ(ioMessage([&] { kj::AutoPtr<kj::InStream> in = fs.openRead("Entities/Items.txt"); in->readAllText(); }),
              "damaged entry \"Entities/Items.txt\" in archive '" + dir.file("Trevinor.data") + "': CRC mismatch");
}

TEST(ZipFileSystem, SizesPastTheEndOfTheArchiveFailTheMount)
{
    Bytes data = textBytes(5000, 13);
    // As a signed 32-bit number this would be -16, and a skip by it would go backwards. It has to
    // be taken as unsigned and end past the archive.
    const uint32_t huge = 0xFFFFFFF0u;
    // With and without an entry behind the bad one, the outcome must be the same: the skip fails
    // by itself, before another header is looked for.
    for (bool inLastEntry : {false, true}) {
        ZipEntrySpec bad = entry("bad", data);
        bad.compressedSizeField = huge;
        std::vector<ZipEntrySpec> entries = {bad};
        if (!inLastEntry)
            entries.push_back(entry("next", data));
        Bytes bytes = archiveOf(entries);
        kj::MemoryInStream stream(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&stream); }),
                  "<memory>: reading past end-of-file (size = " + std::to_string(bytes.size()) + " bytes)");
    }
}

// An uncompressed size that the entry's data cannot inflate to fails the mount, naming the
// entry, before anything is sized by it.
TEST(ZipFileSystem, SizesTheDataCannotHoldFailTheMount)
{
    Bytes data = textBytes(1400, 21);
    const uint32_t deflatedSize = uint32_t(packdata::deflateRaw(data).size());
    // One more than the largest int32_t.
    const uint32_t twoGiB = 0x80000000u;
    struct Case {
        const char* what;
        uint16_t method;
        uint32_t claimed;
        uint32_t compressed;
    };
    // Deflate can expand data at most about 1032 times, so a claim above 1032 times the compressed
    // size is impossible; the third case is one byte over. Stored data cannot grow at all, so 1401
    // from 1400 is refused.
    const Case cases[] = {
        {"deflated, claims 2 GiB", packdata::kMethodDeflated, twoGiB, deflatedSize},
        {"deflated, claims the largest size", packdata::kMethodDeflated, 0xFFFFFFFFu, deflatedSize},
        {"deflated, one byte over the ratio", packdata::kMethodDeflated, deflatedSize * 1032 + 1, deflatedSize},
        {"stored, one byte more than its data", packdata::kMethodStored, 1401, 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipEntrySpec bad = entry("Entities/Sounds.txt", data, c.method);
        bad.uncompressedSizeField = c.claimed;
        Bytes bytes = archiveOf({entry("first.txt", data), bad, entry("next.txt", data)});
        kj::MemoryInStream stream(bytes.data(), int32_t(bytes.size()));
        // Started after the archive is built, so that it covers the mount alone.
        kj::AllocationCounter counter;
        EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&stream); }),
                  "zip entry larger than its data can hold (" + std::to_string(c.claimed) + " bytes from " +
                      std::to_string(c.compressed) + "): Entities/Sounds.txt");
        if (kj::allocationCountingAvailable()) {
            // One MiB is far below the 2 GiB claimed, so a buffer sized from the header would
            // exceed it.
            EXPECT_LT(counter.bytes(), uint64_t(1) << 20);
        }
    }
}

// A size the data could back but does not: reading the entry as text takes memory for the
// bytes that inflate, then fails.
TEST(ZipFileSystem, ReadAllTextOfAnEntryThatInflatesShortTakesLittleMemory)
{
    Bytes data = noiseBytes(300000, 22);
    ZipEntrySpec spec = entry("Entities/Objects.txt", data);
    // The data hardly shrinks, so the claim comes to roughly 300 million bytes. That is exactly at
    // the limit, and the archive mounts.
    spec.uncompressedSizeField = uint32_t(packdata::deflateRaw(data).size()) * 1032; // the most it may claim
    MountedArchive zip(archiveOf({spec}));
    kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("Entities/Objects.txt");
    kj::AllocationCounter counter;
    EXPECT_EQ(ioMessage([&] { stream->readAllText(); }), decompressError("Entities/Objects.txt", "Z_DATA_ERROR"));
    if (kj::allocationCountingAvailable()) {
        // Four MiB leaves room for the 300000 bytes that do inflate and for a buffer that grows,
        // but not for one of the claimed size.
        EXPECT_LT(counter.bytes(), uint64_t(4) << 20);
    }
}

// Every prefix and every single-byte change of a small archive mounts and reads without
// anything but kj::IOException.
TEST(ZipFileSystem, TruncatedAndDamagedArchivesOnlyThrowIOException)
{
    Bytes good = archiveOf({entry("a.txt", textBytes(300, 14)), entry("b.bin", noiseBytes(40, 15), packdata::kMethodStored),
                            entry("empty", {})});
    // The inner catch lets the remaining entries be read after one has failed; the outer one takes
    // a failed mount. Any other exception leaves the lambda and fails the EXPECT_NO_THROW around
    // it.
    auto tryArchive = [](const Bytes& bytes) {
        try {
            kj::MemoryInStream stream(bytes.data(), int32_t(bytes.size()));
            kj::ZipFileSystem fs(&stream);
            for (const auto& e : fs.getEntries()) {
                try {
                    readEntry(fs, e.key.cStr());
                } catch (const kj::IOException&) {
                }
            }
        } catch (const kj::IOException&) {
        }
    };
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_NO_THROW(tryArchive(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)))) << length;
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Three values stand for all changes of a byte. 0x00 and 0xFF may equal the byte already
        // there, but the flipped bit is sure to alter it: 'a' (0x61) becomes 'q' (0x71).
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[at] ^ 0x10)}) {
            Bytes damaged = good;
            damaged[at] = value;
            EXPECT_NO_THROW(tryArchive(damaged)) << at;
        }
    }
}

TEST(ZipFileSystem, PathsOutsideTheDataFolderAreRefused)
{
    // Two of the refused names really are in the archive, so it is the path that is rejected and
    // not a failed lookup. Their presence does not stop the mount, and in.txt stays readable.
    MountedArchive zip(archiveOf({entry("../evil.txt", {'x'}), entry("/abs.txt", {'y'}), entry("in.txt", {'z'})}));
    // "a/../../evil.txt" goes into a, back out, and then above the top, so looking at the start of
    // a path is not enough. exists answers false for such paths, while openRead throws.
    for (const char* path : {"../evil.txt", "/abs.txt", "a/../../evil.txt", "\\abs.txt", "C:abs.txt"}) {
        EXPECT_FALSE(zip.fileSystem.exists(path)) << path;
        EXPECT_EQ(ioMessage([&] { zip.fileSystem.openRead(path); }),
                  std::string("path outside the data folder: '") + path + "'");
    }
    EXPECT_TRUE(readEntry(zip.fileSystem, "in.txt") == (Bytes{'z'}));
}

TEST(ZipFileSystem, NameEndsAtItsFirstNul)
{
    // The length is given because a plain C string would end at the NUL: 7 characters, the NUL and
    // 6 more make 14.
    MountedArchive zip(archiveOf({entry(std::string("cut.txt\0hidden", 14), {'c'})}));
    EXPECT_TRUE(zip.fileSystem.exists("cut.txt"));
    EXPECT_TRUE(readEntry(zip.fileSystem, "cut.txt") == (Bytes{'c'}));
}

TEST(ZipFileSystem, MoreEntriesThanTheTableHoldsFailTheMount)
{
    // The last count that fits and the first that does not. The entries are empty and stored to
    // keep the archive small.
    for (int count : {32768, 32769}) {
        ZipWriter writer;
        for (int i = 0; i < count; ++i)
            writer.addFile(std::to_string(i), {}, packdata::kMethodStored);
        ASSERT_TRUE(writer.finish());
        kj::MemoryInStream stream(writer.bytes().data(), int32_t(writer.bytes().size()));
        if (count == 32768) {
            kj::ZipFileSystem fs(&stream);
            EXPECT_EQ(fs.getEntries().count(), 32768);
            // Names count from 0, so this is the last entry added and shows that a full table can
            // still be searched.
            EXPECT_TRUE(fs.exists("32767"));
        } else {
            EXPECT_EQ(ioMessage([&] { kj::ZipFileSystem fs(&stream); }),
                      "too many entries in zip archive (more than 32768)");
        }
    }
}

TEST(ZipFileSystem, InflaterAllocatesThroughTheEngineAllocator)
{
    if (!kj::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    MountedArchive zip(archiveOf({entry("a.txt", textBytes(100000, 16))}));
    // Started after the mount, so the table of entries does not count.
    kj::AllocationCounter counter;
    {
        kj::AutoPtr<kj::InStream> stream = zip.fileSystem.openRead("a.txt");
        Bytes buffer(64);
        // A read is needed, not just the opening: zlib allocates its window while inflating.
        stream->read(buffer.data(), 64);
    }
    // The stream itself, the inflater's state and its window.
    EXPECT_GE(counter.count(), 3u);
}

// Zip streams of one archive read from several threads at once deliver their own entries'
// bytes. Stored entries read a byte at a time seek the shared archive stream for every byte.
TEST(ZipFileSystem, StreamsReadConcurrentlyFromSeveralThreads)
{
    TempDir dir;
    struct Job {
        const char* name;
        Bytes data;
        uint16_t method;
        int32_t readSize; // 0: varied sizes
        // Starts as false, so a job whose thread never ran is reported as failed.
        bool same = false;
    };
    Job jobs[] = {
        {"first.txt", textBytes(2 << 20, 17), packdata::kMethodDeflated, 0},
        {"second.bin", noiseBytes(1 << 20, 18), packdata::kMethodDeflated, 0},
        {"third.bin", noiseBytes(60000, 19), packdata::kMethodStored, 1},
        {"fourth.txt", textBytes(60000, 20), packdata::kMethodStored, 1},
    };
    {
        ZipWriter writer(dir.file("jobs.zip"));
        for (const Job& job : jobs)
            writer.addFile(job.name, job.data, job.method);
        ASSERT_TRUE(writer.finish()) << writer.error();
    }
    kj::FileInStream archive(dir.file("jobs.zip").c_str());
    kj::ZipFileSystem fs(&archive);
    auto run = [&fs](Job* job) {
        // Each thread touches only its own Job, so this field needs no lock. It is combined over
        // three rounds, each with a new stream, so one bad round is enough to fail the job.
        job->same = true;
        for (int round = 0; round < 3; ++round) {
            kj::AutoPtr<kj::InStream> stream = fs.openRead(job->name);
            Bytes got;
            if (job->readSize == 0) {
                got = readToEnd(*stream);
            } else {
                // One byte per read means 60000 reads a round for each stored entry, and between
                // them the other threads move the shared archive stream.
                uint8_t byte;
                while (stream->read(&byte, 1) == 1)
                    got.push_back(byte);
            }
            job->same = job->same && got == job->data;
        }
    };
    kjtest::ThreadGroup threads;
    for (Job& job : jobs)
        ASSERT_TRUE(threads.start([&run, &job] { run(&job); }));
    // Must come before the results are read: join makes the threads' writes to same visible here,
    // and ends their use of fs and jobs.
    threads.join();
    for (const Job& job : jobs)
        EXPECT_TRUE(job.same) << job.name;
}

} // namespace
