// The data of 1,000 generated characters (the sample story's villagers and guards, with their
// names, greetings, clues, statistics and items, through the entity factory), against as many
// plain weighted draws from kj::Random as making them takes: the cost of the bookkeeping over
// the draws. ns_per_character is the time of one character; draws_per_character how many draws
// it makes. templateRecordsAlone shows how much of a character is the factory's record itself.
#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Random.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/ClueSet.h"
#include "world/StoryFiles.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"

#include "QuietStderr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kCharacters = 1000;

const char kTemplates[] = R"(
Villager { TransformComponent {} NameComponent { name = 'Villager' } LabelComponent {}
    DialogueComponent {
        npcGreetings = [ { text = 'Hm?' } ]
        choices = [ { playerText = 'Any news?' npcTexts = [ 'The <Trade> is <Adjective>.' ] } ]
    }
}
VillagerMale : Villager {}
VillagerFemale : Villager {}
Guard { TransformComponent {} NameComponent { name = 'Guard' } DialogueComponent { npcGreetings = [ { text = 'Move along.' } ] } }
Bread { TransformComponent {} ItemComponent {} }
Spear { TransformComponent {} ItemComponent {} }
)";

class NamedText : public kj::MemoryInStream {
public:
    explicit NamedText(const char* text) : kj::MemoryInStream(text, int32_t(std::strlen(text))), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

struct StoryWorld {
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    ClueSet clues;
    StoryGenerator story{7};

    StoryWorld()
    {
        // Without a data archive beside the benchmark the factory warns that it has no inventory
        // configuration; the characters do not need one.
        QuietStderr quiet;
        NamedText text(kTemplates);
        kj::EntityTemplateParser parser;
        library = parser.loadLibrary(text);
        factory.reset(new EntityFactory(library.get(), &config, &params, {1024.0f, 1024.0f}));
        kj::WinFileSystem disk;
        readClueFile(clues, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Clues.txt", &disk);
        readStoryFile(story, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Story.txt", &disk);
        story.prepareBuckets();
        story.clueSet = &clues;
    }

    // One batch of characters; a fresh clue set each time, so every batch hands out the same.
    void makeCharacters(const ClueSet& fresh)
    {
        clues = fresh;
        story.shuffledRelicLandmarkIds.removeAll();
        for (int i = 0; i < kCharacters; ++i) {
            const kj::Vector3<float> position(float(i % 32) * 30.0f, float(i / 32) * 30.0f, 0.0f);
            benchmark::DoNotOptimize(story.createEntityDataByName(kj::String(i % 4 == 3 ? "Guard" : "Villager"),
                                                                  position, *factory));
        }
    }
};

bool isSameState(const kj::Random& a, const kj::Random& b)
{
    kj::Random x = a;
    kj::Random y = b;
    for (int i = 0; i < 8; ++i)
        if (x.nextU32() != y.nextU32())
            return false;
    return true;
}

// The draws one batch makes, counted by stepping a copy of the generator from where the batch
// began to where it ended.
int64_t drawsPerBatch()
{
    StoryWorld world;
    const ClueSet fresh = world.clues;
    const kj::Random before = world.story.random;
    world.makeCharacters(fresh);
    kj::Random probe = before;
    int64_t draws = 0;
    while (!isSameState(probe, world.story.random) && draws < 100 * kCharacters * 100) {
        probe.nextU32();
        ++draws;
    }
    return draws;
}

void generateCharacters(benchmark::State& state)
{
    StoryWorld world;
    const ClueSet fresh = world.clues;
    for (auto _ : state)
        world.makeCharacters(fresh);
    state.counters["ns_per_character"] = benchmark::Counter(double(state.iterations()) * kCharacters,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["draws_per_character"] = double(drawsPerBatch()) / kCharacters;
}
BENCHMARK(generateCharacters)->Unit(benchmark::kMicrosecond);

// For comparison, the part the factory does: the same records made from their templates (each
// character and its one item), with their dialogue copied, and nothing drawn.
void templateRecordsAlone(benchmark::State& state)
{
    StoryWorld world;
    const kj::String names[][2] = {{"VillagerMale", "Bread"}, {"VillagerFemale", "Bread"}, {"VillagerMale", "Bread"},
                                   {"Guard", "Spear"}};
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            kj::SharedPtr<PersistentEntityData> data = world.factory->createPersistentEntityDataFromTemplate(names[i % 4][0]);
            for (kj::SharedPtr<DialogueChoice>& choice : data->dialogueChoices)
                cloneDialogueChoiceTree(choice);
            data->inventoryItems.append(world.factory->createPersistentEntityDataFromTemplate(names[i % 4][1]));
            benchmark::DoNotOptimize(data);
        }
    }
    state.counters["ns_per_character"] = benchmark::Counter(double(state.iterations()) * kCharacters,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(templateRecordsAlone)->Unit(benchmark::kMicrosecond);

// The yardstick: the same number of draws, each from a weighted list of four entries.
void plainWeightedDraws(benchmark::State& state)
{
    const int64_t draws = drawsPerBatch();
    const uint32_t weights[] = {1, 3, 1, 2};
    kj::Random random;
    random.seed(7);
    for (auto _ : state) {
        uint32_t picked = 0;
        for (int64_t i = 0; i < draws; ++i) {
            uint32_t r = random.nextU32() % 7u;
            uint32_t entry = 0;
            while (r >= weights[entry])
                r -= weights[entry++];
            picked += entry;
        }
        benchmark::DoNotOptimize(picked);
    }
    state.counters["ns_per_character"] = benchmark::Counter(double(state.iterations()) * kCharacters,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(plainWeightedDraws)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
