// Writing and reading a dynamic entity file of 10,000 descriptions (the archive benchmarks' spawn
// descriptions of 69 fields) on disk, against cereal's binary archive writing and reading the
// same file as plain structs (the highest id, the count, then per record the id and the
// description's shared pointer), same run; the same writes and reads in memory; and a whole
// factory load of the file, which also enters the descriptions in their named groups and files
// them. Time per description.
//
// cereal's bytes carry no type tags, field ids or sizes; the entity file carries all three, so
// a reader can skip unknown fields and keep defaults for missing ones.
#include "game/factory/EntityFactory.h"
#include "game/factory/EntityFiles.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/io/FileStream.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include "SpawnRecords.h"
#include "StringSink.h"

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times pairs of benchmarks over one set of generated descriptions, so both formats carry the same
// values. world() builds a factory and writes the entity files, plainFile() converts that
// factory's descriptions to plain structs, and folder() holds what goes to disk. Each is built
// once, on first use, and then shared. A benchmark that reads a file first makes sure it has been
// written, so any one can run alone. Setup and read-back checks stay outside the timed loops.
constexpr int kRecords = 10000;

// A folder of its own for the files, removed at exit.
struct Folder {
    // The process id in the name keeps two runs at the same time out of each other's files.
    Folder()
        : path(std::filesystem::temp_directory_path() / ("kj-entity-files-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~Folder()
    {
        // With an error code the removal reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// First called while World is being constructed, so this static is finished earlier and destroyed
// later than the one in world().
const Folder& folder()
{
    static const Folder made;
    return made;
}

// A factory without templates whose table holds the descriptions, all saved as dynamic.
struct World {
    World() : factory(nullptr, &config, &params, {4096.0f, 4096.0f})
    {
        kj::EntityDatabase::clear();
        const kj::Array<SpawnEntityInfo> records = bench::makeSpawnRecords(kRecords);
        for (const SpawnEntityInfo& record : records) {
            factory.spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>(new SpawnEntityInfo(record)));
            // Must be set before collectDynamicEntities runs below, since the collection is what
            // the save writes.
            factory.spawnInfos.last()->isSavedAsDynamic = true;
        }
        factory.collectDynamicEntities();
        factory.saveDynamicEntities(folder().file("DynamicEntities").c_str());
        kj::FileOutStream empty(folder().file("StaticEntities").c_str());
        // A highest id of -1 with no ids and no table makes an entity file of zero records, giving
        // load() a static file to read beside the dynamic one.
        writeEntityFile(empty, -1, {}, {});
        empty.close();
    }
    // The factory is handed pointers to config and params, so both stay declared before it: they
    // are constructed first and destroyed last.
    GameConfig config;
    WorldParams params;
    EntityFactory factory;
};

// The library may call a benchmark function several times while it settles the iteration count;
// the static spares building the records again each time.
World& world()
{
    static World made;
    return made;
}

// The rate is records times iterations over the measured time, and kInvert turns it into time per
// record: an iteration of 20 ms gives 20 ms / 10,000 = 2 us.
void perDescription(benchmark::State& state, int64_t bytes)
{
    state.counters["bytes"] = double(bytes);
    state.counters["per_description"] =
        benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Ids index the table, and highest is the last valid index. The default of -1 describes an empty
// file, for which a reader makes -1 + 1 = 0 slots.
struct PlainFile {
    int32_t highest = -1;
    std::vector<int32_t> ids;
    std::vector<std::shared_ptr<bench::Spawn>> table;
};

const PlainFile& plainFile()
{
    static const PlainFile made = [] {
        PlainFile p;
        for (const kj::SharedPtr<SpawnEntityInfo>& info : world().factory.spawnInfos) {
            // The id is taken before the table grows, so it equals the index the record is about
            // to get: 0 for the first, 9999 for the last.
            p.ids.push_back(int32_t(p.table.size()));
            p.table.push_back(std::make_shared<bench::Spawn>(bench::plain(*info)));
        }
        p.highest = int32_t(p.table.size()) - 1;
        return p;
    }();
    return made;
}

void writeCereal(std::ostream& out, const PlainFile& p);
// Reads the file's form into a table of highest + 1 slots.
std::vector<std::shared_ptr<bench::Spawn>> readCereal(std::istream& in);

void writeCerealFile(const std::string& path, const PlainFile& p)
{
    // The stream closes when the function returns, so flushing and closing count in the timed
    // write, and a file_size taken afterwards sees every byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    writeCereal(out, p);
}

std::vector<std::shared_ptr<bench::Spawn>> readCerealFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return readCereal(in);
}

void BM_EntityFileWrite(benchmark::State& state)
{
    EntityFactory& factory = world().factory;
    const std::string path = folder().file("DynamicEntities");
    for (auto _ : state) {
        // Collecting is timed together with saving, so this figure covers more than the encoding
        // and the disk.
        factory.collectDynamicEntities();
        factory.saveDynamicEntities(path.c_str());
    }
    perDescription(state, int64_t(std::filesystem::file_size(path)));
}

void BM_CerealFileWrite(benchmark::State& state)
{
    const PlainFile& p = plainFile();
    const std::string path = folder().file("Cereal");
    for (auto _ : state)
        writeCerealFile(path, p);
    perDescription(state, int64_t(std::filesystem::file_size(path)));
}

void BM_EntityFileRead(benchmark::State& state)
{
    // Called for its side effect: the World constructor writes the file opened below.
    world();
    const std::string path = folder().file("DynamicEntities");
    {
        kj::FileInStream in(path.c_str());
        kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
        readEntityFile(in, table);
        // The count is compared first, so last() is not reached on an empty table. A failed check
        // set here keeps the timed loop from running.
        if (table.count() != kRecords ||
            table.last()->uniqueIdentifier != world().factory.spawnInfos.last()->uniqueIdentifier)
            state.SkipWithError("the file does not read back");
    }
    for (auto _ : state) {
        kj::FileInStream in(path.c_str());
        // Declared inside the loop, so each iteration fills a new table and its destruction is
        // timed too, as in the cereal read.
        kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
        readEntityFile(in, table);
        benchmark::DoNotOptimize(table.data());
    }
    perDescription(state, int64_t(std::filesystem::file_size(path)));
}

void BM_CerealFileRead(benchmark::State& state)
{
    const std::string path = folder().file("Cereal");
    // Writes its own input, untimed, so it does not depend on BM_CerealFileWrite having run.
    writeCerealFile(path, plainFile());
    {
        const auto table = readCerealFile(path);
        if (table.size() != std::size_t(kRecords) ||
            table.back()->uniqueIdentifier != plainFile().table.back()->uniqueIdentifier)
            state.SkipWithError("the file does not read back");
    }
    for (auto _ : state) {
        auto table = readCerealFile(path);
        benchmark::DoNotOptimize(table.data());
    }
    perDescription(state, int64_t(std::filesystem::file_size(path)));
}

// The same writes and reads in memory, into room reserved for the whole output: the archives'
// own work without the file system's.
kj::Array<uint8_t> entityFileBytes()
{
    kj::MemoryOutStream out;
    // Uses the ids and highest id that the World constructor collected, so nothing is collected
    // again here or in the timed memory write.
    writeEntityFile(out, world().factory.highestDynamicId, world().factory.dynamicIds, world().factory.spawnInfos);
    out.flush();
    return out.getArray();
}

using bench::StringSink;

void writeCereal(std::ostream& out, const PlainFile& p)
{
    // cereal tracks shared pointers per archive and writes an object in full only the first time
    // it meets it. A new archive for each write therefore puts out every record whole.
    cereal::BinaryOutputArchive archive(out);
    // The binary archive writes a value's raw bytes, so the count is cast to the int32_t that
    // readCereal reads back; a 64-bit size would shift everything after it.
    archive(p.highest, int32_t(p.ids.size()));
    for (int32_t id : p.ids)
        archive(id, p.table[std::size_t(id)]);
}

std::string cerealBytes()
{
    std::ostringstream out;
    writeCereal(out, plainFile());
    return out.str();
}

std::vector<std::shared_ptr<bench::Spawn>> readCereal(std::istream& in)
{
    cereal::BinaryInputArchive archive(in);
    int32_t highest = 0, count = 0;
    archive(highest, count);
    // A highest id of 9999 gives 10,000 slots. A slot whose id does not occur in the file stays
    // null.
    std::vector<std::shared_ptr<bench::Spawn>> table(std::size_t(highest + 1));
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        // The id needs its own call: in archive(id, table.at(id)) the slot would be chosen before
        // the id had been read. at() throws on an id outside the table.
        archive(id);
        archive(table.at(std::size_t(id)));
    }
    return table;
}

void BM_EntityMemoryWrite(benchmark::State& state)
{
    const EntityFactory& factory = world().factory;
    // An untimed write gives the exact output size, which serves as the reservation and as the
    // reported byte count.
    const int32_t reserved = entityFileBytes().count();
    for (auto _ : state) {
        kj::MemoryOutStream out;
        // The reservation is made anew in each iteration, so its cost is timed, as the string's is
        // in the cereal write.
        out.getArray().reserve(reserved);
        writeEntityFile(out, factory.highestDynamicId, factory.dynamicIds, factory.spawnInfos);
        out.flush();
        benchmark::DoNotOptimize(out.getArray().data());
    }
    perDescription(state, reserved);
}

void BM_CerealMemoryWrite(benchmark::State& state)
{
    const PlainFile& p = plainFile();
    const std::size_t reserved = cerealBytes().size();
    for (auto _ : state) {
        std::string bytes;
        bytes.reserve(reserved);
        // Lets cereal's ostream write into the reserved string; a std::ostringstream offers no way
        // to reserve its buffer.
        StringSink sink(bytes);
        std::ostream out(&sink);
        writeCereal(out, p);
        benchmark::DoNotOptimize(bytes.data());
    }
    perDescription(state, int64_t(reserved));
}

void BM_EntityMemoryRead(benchmark::State& state)
{
    // Encoded once outside the loop and kept alive through it; each iteration reads from the start
    // with a new stream.
    const kj::Array<uint8_t> bytes = entityFileBytes();
    for (auto _ : state) {
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
        readEntityFile(in, table);
        benchmark::DoNotOptimize(table.data());
    }
    perDescription(state, bytes.count());
}

void BM_CerealMemoryRead(benchmark::State& state)
{
    const std::string bytes = cerealBytes();
    for (auto _ : state) {
        bench::ByteBuffer buffer(bytes);
        std::istream in(&buffer);
        auto table = readCereal(in);
        benchmark::DoNotOptimize(table.data());
    }
    perDescription(state, int64_t(bytes.size()));
}

// The whole load: both files read, loadability checked, named groups and the near queue filled.
void BM_EntityFileLoad(benchmark::State& state)
{
    World& w = world();
    // A second factory, so loading leaves the shared one's descriptions alone. world() must come
    // first, because it writes both files and owns the config and params used here.
    EntityFactory loaded(nullptr, &w.config, &w.params, {4096.0f, 4096.0f});
    const std::string staticPath = folder().file("StaticEntities");
    const std::string dynamicPath = folder().file("DynamicEntities");
    for (auto _ : state) {
        loaded.load(kj::EntityDatabase::getTransaction(), staticPath.c_str(), dynamicPath.c_str(), 0);
        benchmark::DoNotOptimize(loaded.spawnInfos.data());
    }
    // The same factory is loaded in every iteration, so the check also shows that loads do not
    // pile up: two loads adding to one queue would leave 20,000 entries.
    if (loaded.nearQueue.count() != kRecords)
        state.SkipWithError("not every description was filed");
    // The byte count is the dynamic file's alone; the static file holds no records.
    perDescription(state, int64_t(std::filesystem::file_size(dynamicPath)));
}

// The unit applies to the time columns only; the per_description counter is scaled on its own.
BENCHMARK(BM_EntityFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityMemoryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealMemoryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityMemoryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CerealMemoryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityFileLoad)->Unit(benchmark::kMillisecond);

} // namespace
