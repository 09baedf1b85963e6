#include "ArchiveFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"


namespace fuzzing {

enum class Colour : uint8_t { Red, Green, Blue };

struct Item {
    virtual ~Item() = default;
    int32_t m_count = 0;
    kj::String name;
};

struct Weapon : Item {
    float damage = 0;
    Colour colour = Colour::Red;
};

struct Everything {
    bool flag = false;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int64_t i64 = 0;
    double real = 0;
    float matrix[9] = {};
    kj::String text;
    kj::Array<kj::String> lines;
    kj::Array<Item> items;
    kj::Hash<kj::String, kj::Array<int32_t>> table;
    kj::Hash<int32_t, kj::String, int32_t> wide;
    kj::Set<kj::String> flags;
    kj::Maybe<kj::String> maybe;
    kj::SharedPtr<Item> shared;
    kj::AutoPtr<Item> owned;
    kj::Array<kj::SharedPtr<Item>> inventory;
    kj::BitSet<320> bits;
    kj::SharedPtr<Everything> next;
};

} // namespace fuzzing

KJ_DECLARE_ENUM(fuzzing::Colour);
KJ_DECLARE_CLASS(fuzzing::Item);
KJ_DECLARE_CLASS(fuzzing::Weapon);
KJ_DECLARE_CLASS(fuzzing::Everything);

KJ_REGISTER_ENUM(fuzzing::Colour, KJ_ENUM_VALUE(Red), KJ_ENUM_VALUE(Green), KJ_ENUM_VALUE(Blue));
KJ_REGISTER_CLASS(fuzzing::Item, kj::RTTINoParent, KJ_FIELD(m_count), KJ_FIELD(name));
KJ_REGISTER_CLASS(fuzzing::Weapon, fuzzing::Item, KJ_FIELD(damage), KJ_FIELD(colour));
KJ_REGISTER_CLASS(fuzzing::Everything, kj::RTTINoParent,
    KJ_FIELD(flag),
    KJ_FIELD(i8),
    KJ_FIELD(u16),
    KJ_FIELD(i64),
    KJ_FIELD(real),
    KJ_FIELD(matrix),
    KJ_FIELD(text),
    KJ_FIELD(lines),
    KJ_FIELD(items),
    KJ_FIELD(table),
    KJ_FIELD(wide),
    KJ_FIELD(flags),
    KJ_FIELD(maybe),
    KJ_FIELD(shared),
    KJ_FIELD(owned),
    KJ_FIELD(inventory),
    KJ_FIELD(bits),
    KJ_FIELD(next));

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
            readAs<fuzzing::Everything>(data + 1, size - 1);
            break;
        case 1:
            readAs<kj::SharedPtr<fuzzing::Item>>(data + 1, size - 1);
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
    fuzzing::Everything everything;
    everything.flag = true;
    everything.text = "text";
    everything.lines.append(String("line"));
    everything.items.emplace().name = "item";
    everything.table.insert("key", Array<int32_t>{1, 2});
    everything.wide.insert(7, String("seven"));
    everything.flags.insert(String("flag"));
    everything.maybe.set("maybe");
    auto* weapon = new fuzzing::Weapon;
    weapon->colour = fuzzing::Colour::Blue;
    everything.shared.reset(weapon);
    everything.owned.reset(new fuzzing::Item);
    everything.inventory.append(everything.shared);
    everything.bits.set(100);
    everything.next.reset(new fuzzing::Everything);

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
    Hash<String, String> table;
    table.insert("a", String("b"));
    write("seed-hash", 2, table);
    write("seed-lines", 3, everything.lines);
}

} // namespace kj::fuzz
