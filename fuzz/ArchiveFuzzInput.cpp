#include "ArchiveFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ReflectionSupport.h"

#include "ZipWriter.h"

#include <algorithm>

namespace kj::fuzz {

namespace {

template <class T>
void readFrom(InStream& in)
{
    BinaryInArchiver reader(in);
    T value;
    reader.readValue(value);
}

// The bytes as the one deflated entry of a zip archive whose header claims 2^shift times their
// size (capped at 4 GiB - 1), read through the zip stream as saves inside the data archive are.
template <class T>
void readFromZipEntry(const uint8_t* data, std::size_t size, int shift)
{
    packdata::ZipEntrySpec entry;
    entry.name = "save.bin";
    entry.data.assign(data, data + size);
    entry.uncompressedSizeField = uint32_t(std::min<uint64_t>(uint64_t(size) << shift, UINT32_MAX));
    packdata::ZipWriter zip;
    if (!zip.add(entry) || !zip.finish())
        return;
    MemoryInStream archive(zip.bytes().data(), int32_t(zip.bytes().size()));
    ZipFileSystem fileSystem(&archive);
    AutoPtr<InStream> in = fileSystem.openRead(entry.name.c_str());
    readFrom<T>(*in);
}

// Bit 2 of the selector reads through a zip entry, its upper bits set how much the entry's
// header overstates its size; otherwise the bytes are read from memory.
template <class T>
void readAs(uint8_t selector, const uint8_t* data, std::size_t size)
{
    if (selector & 4) {
        readFromZipEntry<T>(data, size, std::min(selector >> 3, 20));
        return;
    }
    MemoryInStream in(data, int32_t(size));
    readFrom<T>(in);
}

} // namespace

void runArchiveInput(const uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 24))
        return;
    try {
        // The first byte picks the type the rest is read as, and where from.
        const uint8_t selector = data[0];
        switch (selector % 4) {
        case 0:
            readAs<kjtest::Everything>(selector, data + 1, size - 1);
            break;
        case 1:
            readAs<kj::SharedPtr<kjtest::Shape>>(selector, data + 1, size - 1);
            break;
        case 2:
            readAs<kj::Hash<kj::String, kj::String>>(selector, data + 1, size - 1);
            break;
        default:
            readAs<kj::Array<kj::String>>(selector, data + 1, size - 1);
            break;
        }
    } catch (const SerializationError&) {
    } catch (const IOException&) {
    }
}

void writeArchiveSeeds(const char* folder)
{
    kjtest::Everything everything;
    everything.record.flag = true;
    everything.record.i64 = -5;
    everything.record.name = "record";
    everything.record.tone = kjtest::Tone::High;
    everything.containers.strings.append(String("line"));
    everything.containers.bases.emplace().speed = 2;
    everything.containers.table.insert("key", String("value"));
    everything.containers.flags.insert(String("flag"));
    everything.containers.ids.insert(3);
    everything.containers.maybeText.set("maybe");
    everything.containers.bits.set(100);
    everything.secret.setValue(9);
    everything.small = kjtest::SmallEnum::Big;
    everything.circles.emplace().radius = 1.5f;
    everything.lists.insert("key", Array<int32_t>{1, 2});
    everything.wide.insert(7, String("seven"));
    auto* circle = new kjtest::Circle;
    circle->radius = 2;
    everything.shared.reset(circle);
    everything.owned.reset(new kjtest::Shape);
    everything.many.append(everything.shared);
    everything.next.reset(new kjtest::Everything);

    auto write = [folder](const char* name, uint8_t selector, auto&& value) {
        MemoryOutStream out;
        BinaryOutArchiver writer(out);
        out.writeU8(selector);
        writer.writeValue(value);
        out.flush();
        writeSeed(folder, name, out.getArray().data(), out.getArray().count());
    };
    write("seed-everything", 0, everything);
    write("seed-shared", 1, everything.shared);
    write("seed-hash", 2, everything.containers.table);
    write("seed-lines", 3, everything.containers.strings);
    // Through a zip entry: honest, and claiming 2^10 times its size.
    write("seed-everything-zip", 4, everything);
    write("seed-lines-zip-claims-more", 3 | 4 | (10 << 3), everything.containers.strings);
}

} // namespace kj::fuzz
