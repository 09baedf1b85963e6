/*
 * Mounts the input as an archive and opens each indexed entry twice, once for block reads and once
 * for text. An archive refused at mounting ends the run, while a refused entry only ends that one
 * read.
 */
#include "ZipFuzzInput.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what, const String& name)
{
    std::fprintf(stderr, "zip fuzz: %s (entry \"%s\")\n", what, name.cStr());
    std::abort();
}

// Block reads of varied sizes, then single bytes, until the entry ends.
void readEntry(ZipFileSystem& fileSystem, const String& name)
{
    // The largest size equals the buffer's length, so a larger one here needs a larger buffer. The
    // sizes start over after the last.
    static const int32_t kReadSizes[] = {1, 3, 4095, 4096, 4097, 16384, 70000};
    AutoPtr<InStream> stream = fileSystem.openRead(name.cStr());
    std::vector<uint8_t> buffer(70000);
    int64_t total = 0;
    for (int32_t step = 0;; ++step) {
        int32_t want = kReadSizes[step % int32_t(sizeof(kReadSizes) / sizeof(kReadSizes[0]))];
        int32_t got = stream->read(buffer.data(), want);
        if (got < 0 || got > want)
            broken("block read out of range", name);
        total += got;
        // A short read is taken as the end: an entry of 4 bytes gives 1, 3, then 0 of 4095.
        if (got < want)
            break;
    }
    if (total != stream->getSize())
        broken("entry ended at a size other than its header's", name);
    // One more byte must throw; a normal return falls through to the abort.
    try {
        stream->readU8();
    } catch (const IOException&) {
        return;
    }
    broken("read past the end of an entry", name);
}

void readEntryAsText(ZipFileSystem& fileSystem, const String& name)
{
    AutoPtr<InStream> stream = fileSystem.openRead(name.cStr());
    // Moves the text read off the entry's start; an empty entry already throws here.
    stream->readU8();
    stream->readAllText();
}

} // namespace

void runZipInput(const uint8_t* data, std::size_t size)
{
    if (size > std::size_t(INT32_MAX))
        return;
    // Declared before the file system that gets its address, so it is destroyed after it.
    MemoryInStream archive(data, int32_t(size));
    AutoPtr<ZipFileSystem> fileSystem;
    try {
        fileSystem = new ZipFileSystem(&archive);
    } catch (const IOException&) {
        return;
    }
    for (const auto& entry : fileSystem->getEntries()) {
        const String& name = entry.key;
        try {
            readEntry(*fileSystem, name);
        } catch (const IOException&) {
        }
        try {
            readEntryAsText(*fileSystem, name);
        } catch (const IOException&) {
        }
    }
}

} // namespace kj::fuzz
