// Reading 1 MiB of reflected records in the reflected text format, stored straight into the
// objects, against RapidJSON parsing the same records written as JSON into its DOM, in the same
// run. A second yardstick also copies the DOM into the same records.
//
// Every contender builds and frees megabytes per iteration. The C library's heap would hand some
// of that back to the system and take it again, so that a run measured the kernel's zeroing of
// pages more than parsing, and differently from binary to binary: the heap keeps its freed
// memory here, as it does in a running game, for every contender alike.
#include "engine/math/Vector.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// The order must match kRoles, because roleOf turns an index in that table straight into a Role.
enum class Role : int32_t { Melee, Ranged, Caster, Merchant };

// One record, filled by the reflected parser through the registrations below and by hand in
// RapidJsonDomIntoRecords. A new field needs a registration, both format strings and that copy
// loop changed together.
struct Creature {
    kj::String name;
    int32_t id = 0;
    int32_t health = 0;
    float speed = 0;
    double weight = 0;
    bool hostile = false;
    Role role = Role::Melee;
    kj::Vector3<float> position;
    kj::Array<kj::String> tags;
    kj::Array<int32_t> slots;
};

struct Population {
    kj::Array<Creature> creatures;
};

} // namespace bench

KJ_DECLARE_ENUM(bench::Role);
KJ_DECLARE_CLASS(bench::Creature);
KJ_DECLARE_CLASS(bench::Population);
KJ_REGISTER_ENUM(bench::Role, KJ_ENUM_VALUE(Melee), KJ_ENUM_VALUE(Ranged), KJ_ENUM_VALUE(Caster), KJ_ENUM_VALUE(Merchant));
// The field names registered here are spelled like the keys the generator writes, so renaming a
// member means changing the generated text too.
KJ_REGISTER_CLASS(bench::Creature, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(id), KJ_FIELD(health), KJ_FIELD(speed),
                  KJ_FIELD(weight), KJ_FIELD(hostile), KJ_FIELD(role), KJ_FIELD(position), KJ_FIELD(tags),
                  KJ_FIELD(slots));
KJ_REGISTER_CLASS(bench::Population, kj::RTTINoParent, KJ_FIELD(creatures));

namespace {

constexpr std::size_t kTextSize = 1 << 20;

const char* const kRoles[] = {"Melee", "Ranged", "Caster", "Merchant"};
const char* const kTags[] = {"cave", "forest", "night", "boss", "undead", "swamp"};

// The same records in both forms, until the text reaches 1 MiB.
struct Inputs {
    std::string text;
    std::string json;
    // Number of records written so far. It serves as the next record's id and, once building is
    // done, as the count the parsed results are checked against.
    int32_t count = 0;

    // Draws each record's values once and prints them in both syntaxes, so the contenders read
    // equal data. The fixed seed makes the inputs the same from run to run.
    Inputs()
    {
        text = "{ creatures = [\n";
        json = "{\"creatures\":[\n";
        char buffer[512];
        uint32_t seed = 12345;
        // A linear congruential generator modulo 2^32. Its low bits repeat after very short
        // periods, so the lowest eight are dropped before callers take & 1 or % 4. The first call
        // gives 342300, hence a health of 300 for creature 0.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        // A record takes fewer than 300 characters, so stopping that far short keeps the text,
        // closing brackets included, within 1 MiB. The JSON's length is not limited separately; it
        // simply holds the same records.
        while (text.size() < kTextSize - 300) {
            int32_t id = count;
            int32_t health = int32_t(next() % 500);
            // Both forms print this with %.6g, so any rounding is shared: 999 / 64 = 15.609375 is
            // written as 15.6094 in each.
            double speed = double(next() % 1000) / 64.0;
            double weight = double(next() % 100000) / 128.0;
            bool hostile = (next() & 1) != 0;
            const char* role = kRoles[next() % 4];
            // The cast to signed comes before the subtraction; in unsigned arithmetic a draw below
            // 10000 would wrap to a huge value. The range is -625 to 624.9375.
            double x = double(int32_t(next() % 20000) - 10000) / 16.0;
            double y = double(int32_t(next() % 20000) - 10000) / 16.0;
            double z = double(next() % 4000) / 32.0;
            const char* tag1 = kTags[next() % 6];
            const char* tag2 = kTags[next() % 6];
            // Values are drawn in separate initialisers, not inside the snprintf calls, where the
            // order of evaluating arguments is unspecified and the data could differ between
            // compilers.
            int32_t s1 = int32_t(next() % 64), s2 = int32_t(next() % 64), s3 = int32_t(next() % 64);
            std::snprintf(buffer, sizeof(buffer),
                          "  { name = \"creature-%d\" id = %d health = %d speed = %.6g weight = %.6g hostile = %s "
                          "role = %s position = (%.6g, %.6g, %.6g) tags = [ \"%s\" \"%s\" ] slots = [ %d %d %d ] }\n",
                          id, id, health, speed, weight, hostile ? "true" : "false", role, x, y, z, tag1, tag2, s1, s2, s3);
            text += buffer;
            // The comma goes in front of each record except the first, as JSON allows none after
            // the last element. The reflected text separates its records by whitespace alone.
            std::snprintf(buffer, sizeof(buffer),
                          "%s{\"name\":\"creature-%d\",\"id\":%d,\"health\":%d,\"speed\":%.6g,\"weight\":%.6g,"
                          "\"hostile\":%s,\"role\":\"%s\",\"position\":[%.6g,%.6g,%.6g],\"tags\":[\"%s\",\"%s\"],"
                          "\"slots\":[%d,%d,%d]}\n",
                          count ? "," : "", id, id, health, speed, weight, hostile ? "true" : "false", role, x, y, z,
                          tag1, tag2, s1, s2, s3);
            json += buffer;
            ++count;
        }
        text += "] }\n";
        json += "]}\n";
    }
};

const Inputs& inputs()
{
    // Function statics initialise in order of declaration, so the heap is configured before the
    // inputs are allocated. Each case calls inputs() ahead of its loop, so this holds whichever
    // case runs first, and none of it is timed.
    static const bool steadyHeap = (mallopt(M_TRIM_THRESHOLD, 512 << 20), mallopt(M_MMAP_THRESHOLD, 64 << 20), true);
    (void)steadyHeap;
    static const Inputs instance;
    return instance;
}

void ReflectedText(benchmark::State& state)
{
    const Inputs& in = inputs();
    for (auto _ : state) {
        // Population and parser live inside the loop, so building and freeing the records is part
        // of each iteration's time.
        bench::Population population;
        kj::ReflectParser parser;
        parser.setSource("Population.txt", in.text.c_str());
        parser.parseValue(&population, kj::typeOf<bench::Population>());
        if (population.creatures.count() != in.count)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(population.creatures.data());
    }
    // Throughput counts the bytes of this form, and the JSON cases count theirs. Since the two
    // lengths differ, time per iteration is the direct comparison for the same records.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.text.size()));
    state.counters["records"] = in.count;
}

void RapidJsonDom(benchmark::State& state)
{
    const Inputs& in = inputs();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(in.json.c_str(), in.json.size());
        // The error test must come first: it short-circuits, so a document that failed to parse is
        // not indexed.
        if (document.HasParseError() || int32_t(document["creatures"].Size()) != in.count)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.json.size()));
    state.counters["records"] = in.count;
}

// Maps a name to its position in kRoles, which is also the enum value: "Caster" is found at index
// 2 and becomes Role::Caster. An unknown name falls back to Melee.
bench::Role roleOf(const char* name)
{
    for (int32_t i = 0; i < 4; ++i)
        if (std::strcmp(kRoles[i], name) == 0)
            return bench::Role(i);
    return bench::Role::Melee;
}

void RapidJsonDomIntoRecords(benchmark::State& state)
{
    const Inputs& in = inputs();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(in.json.c_str(), in.json.size());
        bench::Population population;
        for (const auto& item : document["creatures"].GetArray()) {
            // The reference is used just until the next emplace, which may move the array's
            // storage.
            bench::Creature& creature = population.creatures.emplace();
            creature.name = kj::String(item["name"].GetString(), int32_t(item["name"].GetStringLength()));
            creature.id = item["id"].GetInt();
            creature.health = item["health"].GetInt();
            // GetDouble also accepts numbers parsed as integers, which occur because %.6g prints
            // 448 / 64 as plain 7.
            creature.speed = float(item["speed"].GetDouble());
            creature.weight = item["weight"].GetDouble();
            creature.hostile = item["hostile"].GetBool();
            creature.role = roleOf(item["role"].GetString());
            const auto& position = item["position"];
            creature.position = kj::Vector3<float>(float(position[0].GetDouble()), float(position[1].GetDouble()),
                                                   float(position[2].GetDouble()));
            for (const auto& tag : item["tags"].GetArray())
                creature.tags.append(kj::String(tag.GetString(), int32_t(tag.GetStringLength())));
            for (const auto& slot : item["slots"].GetArray())
                creature.slots.append(slot.GetInt());
        }
        // Checks the number of records, not their contents.
        if (population.creatures.count() != in.count)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(population.creatures.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.json.size()));
    state.counters["records"] = in.count;
}

} // namespace

BENCHMARK(ReflectedText)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonDom)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonDomIntoRecords)->Unit(benchmark::kMillisecond);
