// Reading game records with nested containers from memory: 1,000 spawn descriptions (69 fields,
// two formation slots, an originator position, faction bits) from the binary archive into a
// fresh kj::Array, against cereal's binary archive reading plain structs of the same values
// (std::string, std::vector, std::optional, std::array) into a fresh std::vector, same run.
//
// cereal's bytes carry no type tags, field ids or sizes; the archive's carry all three, so a
// reader can skip unknown fields and keep defaults for missing ones.
#include "SpawnRecords.h"
#include "data/SpawnEntityInfo.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"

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

constexpr int kRecords = 1000;

const kj::Array<SpawnEntityInfo>& records()
{
    static const kj::Array<SpawnEntityInfo> built = bench::makeSpawnRecords(kRecords);
    return built;
}

void BM_ArchiveReadSpawnRecords(benchmark::State& state)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(records());
    out.flush();
    const kj::Array<uint8_t>& bytes = out.getArray();
    {
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        kj::Array<SpawnEntityInfo> read;
        reader.readValue(read);
        if (read.count() != kRecords || read[kRecords - 1].uniqueIdentifier != records()[kRecords - 1].uniqueIdentifier)
            state.SkipWithError("the records do not read back");
    }
    for (auto _ : state) {
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        kj::Array<SpawnEntityInfo> read;
        reader.readValue(read);
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["bytes"] = double(bytes.count());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CerealReadSpawnRecords(benchmark::State& state)
{
    std::vector<bench::Spawn> plainRecords;
    for (const SpawnEntityInfo& info : records())
        plainRecords.push_back(bench::plain(info));
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        archive(plainRecords);
    }
    const std::string bytes = out.str();
    {
        bench::ByteBuffer buffer(bytes);
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        std::vector<bench::Spawn> read;
        archive(read);
        if (read.size() != kRecords || read.back().uniqueIdentifier != plainRecords.back().uniqueIdentifier)
            state.SkipWithError("the records do not read back");
    }
    for (auto _ : state) {
        bench::ByteBuffer buffer(bytes);
        std::istream in(&buffer);
        cereal::BinaryInputArchive archive(in);
        std::vector<bench::Spawn> read;
        archive(read);
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["bytes"] = double(bytes.size());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_ArchiveReadSpawnRecords);
BENCHMARK(BM_CerealReadSpawnRecords);

} // namespace
