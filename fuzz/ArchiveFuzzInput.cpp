#include "ArchiveFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ReflectionSupport.h"

namespace kj::fuzz {

namespace {

template <class T>
void readAs(const uint8_t* data, std::size_t size)
{
    MemoryInStream in(data, int32_t(size));
    BinaryInArchiver reader(in);
    T value;
    reader.readValue(value);
}

} // namespace

void runArchiveInput(const uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 24))
        return;
    try {
        // The first byte picks the type the rest is read as.
        switch (data[0] % 4) {
        case 0:
            readAs<kjtest::Everything>(data + 1, size - 1);
            break;
        case 1:
            readAs<kj::SharedPtr<kjtest::Shape>>(data + 1, size - 1);
            break;
        case 2:
            readAs<kj::Hash<kj::String, kj::String>>(data + 1, size - 1);
            break;
        default:
            readAs<kj::Array<kj::String>>(data + 1, size - 1);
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
}

} // namespace kj::fuzz
