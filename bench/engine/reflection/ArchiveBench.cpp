// Writing and reading 10,000 records of a reflected class with 10 mixed fields through the binary
// archive, against cereal's binary archive of the same data (no field ids or sizes) in the same run.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace bench {

enum class Kind : int32_t { Rock, Tree, Water };

// The fields and their order must match StdSample, because stdSamples() fills that struct by
// position.
struct Sample {
    int32_t m_id = 0;
    float x = 0;
    float y = 0;
    double weight = 0;
    bool visible = false;
    uint8_t layer = 0;
    int64_t stamp = 0;
    uint16_t flags = 0;
    Kind kind = Kind::Rock;
    kj::String name;
};

struct StdSample {
    int32_t id = 0;
    float x = 0;
    float y = 0;
    double weight = 0;
    bool visible = false;
    uint8_t layer = 0;
    int64_t stamp = 0;
    uint16_t flags = 0;
    Kind kind = Kind::Rock;
    std::string name;

    template <class Archive>
    void serialize(Archive& archive)
    {
        // cereal calls this both to write and to read, and the argument order is the format. A
        // record takes 36 bytes of plain fields, 8 for the name's length and then its characters:
        // 53 for "Object_42".
        archive(id, x, y, weight, visible, layer, stamp, flags, kind, name);
    }
};

} // namespace bench

KJ_DECLARE_ENUM(bench::Kind);
KJ_DECLARE_CLASS(bench::Sample);
KJ_REGISTER_ENUM(bench::Kind, KJ_ENUM_VALUE(Rock), KJ_ENUM_VALUE(Tree), KJ_ENUM_VALUE(Water));
// The archiver works from the fields listed here, so a new member needs an entry here as well as
// in StdSample and its serialize, or the two sides no longer carry the same data.
KJ_REGISTER_CLASS(bench::Sample, kj::RTTINoParent, KJ_FIELD(m_id), KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(weight),
                  KJ_FIELD(visible), KJ_FIELD(layer), KJ_FIELD(stamp), KJ_FIELD(flags), KJ_FIELD(kind), KJ_FIELD(name));

namespace {

constexpr int kRecords = 10000;

const kj::Array<bench::Sample>& samples()
{
    static const kj::Array<bench::Sample> records = [] {
        kj::Array<bench::Sample> out;
        for (int i = 0; i < kRecords; ++i) {
            bench::Sample& s = out.emplace();
            s.m_id = i;
            s.x = float(i) * 0.5f;
            s.y = float(i) * 0.25f;
            s.weight = i * 1.5;
            s.visible = i % 2 == 0;
            s.layer = uint8_t(i % 7);
            // The cast comes before the shift: 9999 << 20 is 10,484,711,424, which does not fit 32
            // bits.
            s.stamp = int64_t(i) << 20;
            // The largest value, 29,997, still fits 16 bits.
            s.flags = uint16_t(i * 3);
            s.kind = bench::Kind(i % 3);
            s.name = kj::String::format("Object_%d", i);
        }
        return out;
    }();
    return records;
}

const std::vector<bench::StdSample>& stdSamples()
{
    static const std::vector<bench::StdSample> records = [] {
        std::vector<bench::StdSample> out;
        // Converted from samples(), so both archives get the same data; the values must stay in
        // StdSample's member order.
        for (const bench::Sample& s : samples())
            out.push_back({s.m_id, s.x, s.y, s.weight, s.visible, s.layer, s.stamp, s.flags, s.kind, s.name.cStr()});
        return out;
    }();
    return records;
}

void BM_ArchiveWrite(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        // A new stream each time, so the growth of its buffer is part of the measured time, as it
        // is for the string stream in BM_CerealWrite.
        kj::MemoryOutStream out;
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(samples());
        // Flushed before the array is read, so that bytes still held back would be in it.
        out.flush();
        bytes = out.getArray().count();
        benchmark::DoNotOptimize(out.getArray().data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CerealWrite(benchmark::State& state)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        {
            // The inner block ends the archive before the stream is read, so anything it writes on
            // destruction is counted.
            cereal::BinaryOutputArchive archive(out);
            archive(stdSamples());
        }
        bytes = int64_t(out.tellp());
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ArchiveRead(benchmark::State& state)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(samples());
    out.flush();
    for (auto _ : state) {
        // Reads the bytes held by the output stream above, which therefore has to outlive the
        // loop.
        kj::MemoryInStream in(out.getArray().data(), out.getArray().count());
        kj::BinaryInArchiver reader(in);
        // Made anew each time, so allocating and destroying the 10,000 records is timed too.
        kj::Array<bench::Sample> records;
        reader.readValue(records);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CerealRead(benchmark::State& state)
{
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        archive(stdSamples());
    }
    std::string bytes = out.str();
    for (auto _ : state) {
        // istringstream copies the whole string, and that copy is timed in each iteration.
        std::istringstream in(bytes);
        cereal::BinaryInputArchive archive(in);
        std::vector<bench::StdSample> records;
        archive(records);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_ArchiveWrite);
BENCHMARK(BM_CerealWrite);
BENCHMARK(BM_ArchiveRead);
BENCHMARK(BM_CerealRead);

} // namespace
