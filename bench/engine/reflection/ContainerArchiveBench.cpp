// Writing and reading 1,000 records with nested containers (a saved-entity-like record: strings,
// an array of values, an array of records, a string hash, a shared list and shared child records)
// through the binary archive, against cereal's binary archive doing the same with the standard
// containers, same run. Reports bytes per second and the allocations per record.
//
// cereal's bytes carry no type tags, field ids or sizes; the archive's carry all three.
#include "engine/core/Memory.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace bench {

struct EquipSlot {
    virtual ~EquipSlot() = default;
    kj::String slot;
    int32_t itemIndex = -1;
};

// Items are of the same type, so a record is a tree. In the data that fill() makes it has two
// levels: each of the 1,000 records holds two items, which have none of their own.
struct SavedEntity {
    virtual ~SavedEntity() = default;
    kj::String templateName;
    kj::String name;
    float health = 100.0f;
    int32_t level = 1;
    kj::Array<int32_t> quickSlots;
    kj::Array<EquipSlot> equipment;
    kj::Hash<kj::String, kj::String> overrides;
    // plainOf() dereferences this without a test, so it must be set in each entity; fill() does
    // so, for items too.
    kj::SharedPtr<kj::Array<kj::String>> factions;
    kj::Array<kj::SharedPtr<SavedEntity>> items;
};

} // namespace bench

KJ_DECLARE_CLASS(bench::EquipSlot);
KJ_DECLARE_CLASS(bench::SavedEntity);
KJ_REGISTER_CLASS(bench::EquipSlot, kj::RTTINoParent, KJ_FIELD(slot), KJ_FIELD(itemIndex));
// Lists the same fields in the same order as PlainEntity::serialize. A field added to one side
// needs adding to the other, or the comparison no longer covers the same data.
KJ_REGISTER_CLASS(bench::SavedEntity, kj::RTTINoParent, KJ_FIELD(templateName), KJ_FIELD(name), KJ_FIELD(health),
                  KJ_FIELD(level), KJ_FIELD(quickSlots), KJ_FIELD(equipment), KJ_FIELD(overrides), KJ_FIELD(factions),
                  KJ_FIELD(items));

namespace {

// Counts top-level records. With two items each, 3,000 entities are written, but item rates and
// allocations are given per top-level record.
constexpr int kRecords = 1000;

struct PlainSlot {
    std::string slot;
    int32_t itemIndex = -1;
    template <class A>
    void serialize(A& archive)
    {
        archive(slot, itemIndex);
    }
};

struct PlainEntity {
    std::string templateName;
    std::string name;
    float health = 100.0f;
    int32_t level = 1;
    std::vector<int32_t> quickSlots;
    std::vector<PlainSlot> equipment;
    std::map<std::string, std::string> overrides;
    std::shared_ptr<std::vector<std::string>> factions;
    std::vector<std::shared_ptr<PlainEntity>> items;
    template <class A>
    void serialize(A& archive)
    {
        archive(templateName, name, health, level, quickSlots, equipment, overrides, factions, items);
    }
};

// Calls itself for each item with withItems false, which ends the recursion after one level.
void fill(bench::SavedEntity& entity, int i, bool withItems)
{
    entity.templateName = withItems ? "Npc/Villager_Farmer" : "Items/Sword_Iron";
    entity.name = kj::String::format("Entity%04d", i);
    entity.health = 10.0f + float(i % 90);
    entity.level = 1 + i % 20;
    // Gives the values -1 to 6, so a negative number is among them.
    for (int k = 0; k < 8; ++k)
        entity.quickSlots.append(k - 1);
    for (const char* slot : {"Head", "Body", "Hand"}) {
        bench::EquipSlot& equip = entity.equipment.emplace();
        equip.slot = slot;
        equip.itemIndex = i % 7;
    }
    entity.overrides.insert("Walk", kj::String("Walk_Tired"));
    entity.overrides.insert("Idle", kj::String("Idle_Lean"));
    // Each entity gets an array of its own, so no pointer is shared between entities and an
    // archive meets each target once.
    entity.factions = kj::makeShared<kj::Array<kj::String>>();
    entity.factions->append(kj::String("Villagers"));
    entity.factions->append(kj::String("Ingrid"));
    if (withItems)
        for (int k = 0; k < 2; ++k) {
            auto item = kj::makeShared<bench::SavedEntity>();
            // Numbers the items after their record: those of record 12 are 120 and 121. The
            // largest, 9991, still fits the four digits of the name.
            fill(*item, i * 10 + k, false);
            entity.items.append(item);
        }
}

PlainEntity plainOf(const bench::SavedEntity& entity)
{
    PlainEntity plain;
    plain.templateName = entity.templateName.cStr();
    plain.name = entity.name.cStr();
    plain.health = entity.health;
    plain.level = entity.level;
    plain.quickSlots.assign(entity.quickSlots.begin(), entity.quickSlots.end());
    for (const bench::EquipSlot& equip : entity.equipment)
        plain.equipment.push_back({equip.slot.cStr(), equip.itemIndex});
    // std::map sorts its keys, so cereal writes Idle before Walk, whatever order the hash yields.
    for (const auto& entry : entity.overrides)
        plain.overrides[entry.key.cStr()] = entry.value.cStr();
    plain.factions = std::make_shared<std::vector<std::string>>();
    for (const kj::String& faction : *entity.factions)
        plain.factions->push_back(faction.cStr());
    // Copies the item and all it holds into a new object, so the plain record shares nothing with
    // its source.
    for (const auto& item : entity.items)
        plain.items.push_back(std::make_shared<PlainEntity>(plainOf(*item)));
    return plain;
}

const kj::Array<bench::SavedEntity>& records()
{
    static const kj::Array<bench::SavedEntity> made = [] {
        kj::Array<bench::SavedEntity> list;
        for (int i = 0; i < kRecords; ++i)
            fill(list.emplace(), i, true);
        return list;
    }();
    return made;
}

const std::vector<PlainEntity>& plainRecords()
{
    static const std::vector<PlainEntity> made = [] {
        std::vector<PlainEntity> list;
        for (const bench::SavedEntity& entity : records())
            list.push_back(plainOf(entity));
        return list;
    }();
    return made;
}

kj::Array<uint8_t> archiveBytes()
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(records());
    out.flush();
    // Returned by value, so the caller has its own bytes after the stream is destroyed.
    return out.getArray();
}

std::string cerealBytes()
{
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        archive(plainRecords());
    }
    return out.str();
}

// Reads a block in place, as the archive's memory stream does.
class BlockBuffer : public std::streambuf {
public:
    BlockBuffer(const char* bytes, std::size_t size)
    {
        // setg wants a char*, but only a get area is set, so nothing is written through it. The
        // block is not copied and must outlive the buffer. Once it is used up, reads report end of
        // file, since underflow is not overridden.
        char* begin = const_cast<char*>(bytes);
        setg(begin, begin, begin + size);
    }
};

void report(benchmark::State& state, std::size_t bytes, uint64_t allocations)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    // The counter is left out, rather than shown as 0, when allocations cannot be counted. 12,000
    // allocations in 2 iterations give 12,000 / 2 / 1,000 = 6 per record.
    if (kj::allocationCountingAvailable())
        state.counters["allocs/record"] = double(allocations) / double(state.iterations()) / kRecords;
}

void BM_ArchiveWrite(benchmark::State& state)
{
    const kj::Array<bench::SavedEntity>& list = records();
    std::size_t bytes = archiveBytes().count();
    // Started after the records and the size are ready, so that making them is not counted.
    kj::AllocationCounter allocations;
    for (auto _ : state) {
        kj::MemoryOutStream out;
        // Makes room for the whole result, so the array need not grow while the records are
        // written. This is the one allocation per iteration that the call to report() takes off
        // again.
        out.getArray().reserve(int32_t(bytes));
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(list);
        out.flush();
        benchmark::DoNotOptimize(out.getArray().data());
    }
    report(state, bytes, allocations.count() - uint64_t(state.iterations()));
}

void BM_CerealWrite(benchmark::State& state)
{
    const std::vector<PlainEntity>& list = plainRecords();
    std::size_t bytes = cerealBytes().size();
    kj::AllocationCounter allocations;
    for (auto _ : state) {
        std::string buffer;
        buffer.reserve(bytes);
        // Moving hands the reserved storage to the stream, using the constructor from a string
        // rvalue that C++20 provides.
        std::ostringstream out(std::move(buffer));
        {
            cereal::BinaryOutputArchive archive(out);
            archive(list);
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    report(state, bytes, allocations.count());
}

void BM_ArchiveRead(benchmark::State& state)
{
    const kj::Array<uint8_t> bytes = archiveBytes();
    kj::AllocationCounter allocations;
    for (auto _ : state) {
        // Declared inside the loop, so each pass reads into an empty list, and destroying the
        // records is timed as well.
        kj::Array<bench::SavedEntity> list;
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        reader.readValue(list);
        benchmark::DoNotOptimize(list.data());
    }
    report(state, std::size_t(bytes.count()), allocations.count());
}

void BM_CerealRead(benchmark::State& state)
{
    const std::string bytes = cerealBytes();
    kj::AllocationCounter allocations;
    for (auto _ : state) {
        std::vector<PlainEntity> list;
        // Reads straight from bytes; a string stream would copy them in each iteration.
        BlockBuffer buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        {
            cereal::BinaryInputArchive archive(in);
            archive(list);
        }
        benchmark::DoNotOptimize(list.data());
    }
    report(state, bytes.size(), allocations.count());
}

// These function names also occur in ArchiveBench.cpp; the unnamed namespace keeps the two sets
// apart when linking.
BENCHMARK(BM_ArchiveWrite);
BENCHMARK(BM_CerealWrite);
BENCHMARK(BM_ArchiveRead);
BENCHMARK(BM_CerealRead);

} // namespace
