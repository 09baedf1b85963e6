// Writing and reading a save of 10,000 entity records (spawn descriptions of 69 fields, with
// formation slots, an originator position and faction bits, in SaveData's entities) through the
// binary archive in memory, against cereal's binary archive writing and reading plain structs of
// the same header and records, same run. The writers write into reserved room.
//
// cereal's bytes carry no type tags, field ids or sizes; the archive's carry all three, so a
// reader can skip unknown fields and keep defaults for missing ones. The save's other fields are
// at their defaults and add a few kilobytes to the archive's side.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"
#include "world/SaveData.h"

#include "SpawnRecords.h"
#include "StringSink.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 10000;

// A save whose data carries the records as its entities.
const SaveHeaderAndData& save()
{
    static const SaveHeaderAndData built = [] {
        SaveHeaderAndData made;
        made.header.version = currentSaveVersion;
        made.header.worldSeed = 1234;
        made.header.player.templateName = "Player";
        made.header.areaName = "Ferry Landing in The River Country";
        made.data.entities = bench::makeSpawnRecords(kRecords);
        return made;
    }();
    return built;
}

} // namespace

// The save as plain structs for cereal.
namespace bench {

struct PlainSave {
    uint32_t version = 0, worldSeed = 0;
    Spawn player;
    std::string areaName;
    std::vector<Spawn> entities;
    template <class A>
    void serialize(A& a)
    {
        a(version, worldSeed, player, areaName, entities);
    }
};

} // namespace bench

namespace {

bench::PlainSave plainSave()
{
    bench::PlainSave p;
    p.version = save().header.version;
    p.worldSeed = save().header.worldSeed;
    p.player = bench::plain(save().header.player);
    p.areaName = save().header.areaName.cStr();
    for (const SpawnEntityInfo& info : save().data.entities)
        p.entities.push_back(bench::plain(info));
    return p;
}

kj::Array<uint8_t> archiveBytes()
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(save().header);
    writer.writeValue(save().data);
    out.flush();
    return out.getArray();
}

std::string cerealBytes(const bench::PlainSave& plainSave)
{
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        archive(plainSave);
    }
    return out.str();
}

using bench::StringSink;

// Both writers write into room reserved for the whole output, as a file's buffer would give
// them, so that the figures are the archives' and not the growth of a memory block.
void BM_ArchiveWriteSave(benchmark::State& state)
{
    const int32_t reserved = archiveBytes().count();
    int64_t size = 0;
    for (auto _ : state) {
        kj::MemoryOutStream out;
        out.getArray().reserve(reserved);
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(save().header);
        writer.writeValue(save().data);
        out.flush();
        size = out.getArray().count();
        benchmark::DoNotOptimize(out.getArray().data());
    }
    state.counters["bytes"] = double(size);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CerealWriteSave(benchmark::State& state)
{
    const bench::PlainSave plainRecords = plainSave();
    const std::size_t reserved = cerealBytes(plainRecords).size();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes;
        bytes.reserve(reserved);
        StringSink sink(bytes);
        std::ostream out(&sink);
        {
            cereal::BinaryOutputArchive archive(out);
            archive(plainRecords);
        }
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ArchiveReadSave(benchmark::State& state)
{
    const kj::Array<uint8_t> bytes = archiveBytes();
    {
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        SaveHeaderAndData read;
        reader.readValue(read.header);
        reader.readValue(read.data);
        if (read.data.entities.count() != kRecords ||
            read.data.entities[kRecords - 1].uniqueIdentifier != save().data.entities[kRecords - 1].uniqueIdentifier)
            state.SkipWithError("the save does not read back");
    }
    for (auto _ : state) {
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        SaveHeaderAndData read;
        reader.readValue(read.header);
        reader.readValue(read.data);
        benchmark::DoNotOptimize(read.data.entities.data());
    }
    state.counters["bytes"] = double(bytes.count());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CerealReadSave(benchmark::State& state)
{
    const bench::PlainSave plainRecords = plainSave();
    const std::string bytes = cerealBytes(plainRecords);
    {
        bench::ByteBuffer buffer(bytes);
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        bench::PlainSave read;
        archive(read);
        if (read.entities.size() != kRecords ||
            read.entities.back().uniqueIdentifier != plainRecords.entities.back().uniqueIdentifier)
            state.SkipWithError("the save does not read back");
    }
    for (auto _ : state) {
        bench::ByteBuffer buffer(bytes);
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        bench::PlainSave read;
        archive(read);
        benchmark::DoNotOptimize(read.entities.data());
    }
    state.counters["bytes"] = double(bytes.size());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_ArchiveWriteSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealWriteSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealReadSave)->Unit(benchmark::kMillisecond);

} // namespace
