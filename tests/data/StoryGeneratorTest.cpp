// The story generator's records: weighted lists, their fill and draw, the character forms and the
// generator, read from the game's sample story and clue files and through the binary archive.
#include "world/BucketRandom.h"
#include "world/ClueSet.h"
#include "world/StoryGenerator.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ConfigParser.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps the literals in order, because a digit string's meaning depends on the entry before it.
// Each call builds a new array, so no two buckets share a source list.
kj::Array<kj::String> listOf(std::initializer_list<const char*> texts)
{
    kj::Array<kj::String> list;
    for (const char* text : texts)
        list.append(kj::String(text));
    return list;
}

// Reads startWeight, which draws leave alone, and keeps list order and zero weights, so a result
// can be compared directly with the expected pairs.
std::vector<std::pair<std::string, uint32_t>> weightsOf(const WeightedStringArray& bucket)
{
    std::vector<std::pair<std::string, uint32_t>> weights;
    for (const WeightedString& element : bucket.array)
        weights.emplace_back(element.value.cStr(), element.startWeight);
    return weights;
}

TEST(BucketRandom, DigitStringsWeightTheEntryBeforeThem)
{
    using Weights = std::vector<std::pair<std::string, uint32_t>>;
    struct Case {
        const char* name;
        std::initializer_list<const char*> list;
        Weights weights;
    };
    // In the first case Bob enters with weight 1, "3" replaces that with 3, and Ann keeps 1, for a
    // total of 4. In the second, nothing stands before "7", so it becomes an entry and "2" weights
    // it. After "A", "2", the "5" replaces the 2 instead of adding to it. A minus sign or a
    // leading space stops a string from counting as a number.
    const Case cases[] = {
        {"a weight after an entry", {"Bob", "3", "Ann"}, {{"Bob", 3}, {"Ann", 1}}},
        {"a first number is an entry", {"7", "2", "x"}, {{"7", 2}, {"x", 1}}},
        {"weight zero", {"A", "0", "B"}, {{"A", 0}, {"B", 1}}},
        {"the second of two numbers wins", {"A", "2", "5"}, {{"A", 5}}},
        {"signs, spaces and empty strings are entries", {"A", "-3", " 4", ""}, {{"A", 1}, {"-3", 1}, {" 4", 1}, {"", 1}}},
        {"an empty list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeightedStringArray bucket;
        BucketRandom::fillWeightedBucketArray(listOf(c.list), bucket);
        EXPECT_EQ(weightsOf(bucket), c.weights);
        // A freshly filled bucket must hold the same sum in both counters, 4 in the first case and
        // 0 for the empty list.
        uint32_t total = 0;
        for (const auto& weight : c.weights)
            total += weight.second;
        EXPECT_EQ(bucket.startWeight, total);
        EXPECT_EQ(bucket.currentWeight, total);
    }
}

TEST(BucketRandom, EachCycleDrawsEveryEntryAsOftenAsItsWeight)
{
    WeightedStringArray bucket;
    // The weights are Bob 3, Ann 1 and Eve 0, so one cycle is four draws.
    BucketRandom::fillWeightedBucketArray(listOf({"Bob", "3", "Ann", "Eve", "0"}), bucket);
    kj::Random random;
    random.seed(7);
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::map<std::string, int> drawn;
        for (int i = 0; i < 4; ++i) {
            const kj::String* picked = bucket.pick(random);
            ASSERT_NE(picked, nullptr);
            ++drawn[picked->cStr()];
        }
        // Comparing whole maps also rules out Eve: a single draw of her would add a key.
        EXPECT_EQ(drawn, (std::map<std::string, int>{{"Bob", 3}, {"Ann", 1}})) << "cycle " << cycle;
        // The fourth draw leaves the counter at 0. The refill belongs to the next pick, which the
        // following cycle depends on.
        EXPECT_EQ(bucket.currentWeight, 0u);
    }
}

// A draw takes one output: its remainder by the tokens left, plus one, counts the tokens in
// list order to the entry drawn (totals of 6, 5, 4, 3, 2 and 1 here).
TEST(BucketRandom, EachDrawCountsTheOutputsRemainderThroughTheTokensLeft)
{
    WeightedStringArray bucket;
    BucketRandom::fillWeightedBucketArray(listOf({"A", "2", "B", "4"}), bucket);
    kj::Random random;
    random.seed(9);
    // The copy has to be taken before the first pick, so that both generators give the same
    // outputs from here on.
    kj::Random twin = random;
    uint32_t left[] = {2, 4};
    for (uint32_t total = 6; total > 0; --total) {
        // With total 6, a remainder of 1 gives r = 2, which still falls on A's two tokens. A
        // remainder of 2 gives r = 3, the first token of B.
        const uint32_t r = twin.nextU32() % total + 1;
        const int32_t want = left[0] > 0 && r <= left[0] ? 0 : 1;
        // Taking the token away keeps the sum of left equal to the next total: 2 + 4 = 6, then 5,
        // and so on down to 0.
        --left[want];
        // A pick that used more or fewer than one output would put the twin out of step and spoil
        // the later expectations.
        const kj::String* picked = bucket.pick(random);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(*picked, want == 0 ? "A" : "B") << "total " << total;
    }
}

// A list whose weights are all 0 has no token to draw: like an empty list it gives nothing,
// every time, rather than dividing by its zero total.
TEST(BucketRandom, AListOfNothingButZeroWeightsGivesNothing)
{
    kj::Random random;
    WeightedStringArray empty;
    EXPECT_EQ(empty.pick(random), nullptr);
    WeightedStringArray zeros;
    BucketRandom::fillWeightedBucketArray(listOf({"A", "0", "B", "0"}), zeros);
    // Entries of weight 0 stay in the array, so the null results below come from the missing
    // weight and not from a missing entry.
    ASSERT_EQ(zeros.array.count(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zeros.pick(random), nullptr);
    EXPECT_EQ(zeros.currentWeight, 0u);
}

TEST(BucketRandom, ATableHasOneFilledBucketPerList)
{
    kj::Hash<kj::String, kj::Array<kj::String>> lists;
    // Here fisher weighs 1 and "2" raises miller to 2, which makes the 3 expected below.
    lists.insert("Trade", listOf({"fisher", "miller", "2"}));
    lists.insert("None", kj::Array<kj::String>());
    const auto table = BucketRandom::buildBucketTable(lists);
    EXPECT_EQ(table.count(), 2);
    ASSERT_NE(table.find("Trade"), nullptr);
    EXPECT_EQ(table.find("Trade")->startWeight, 3u);
    // An empty list still gets its key, so a lookup can tell a list without entries from a name
    // that has no list.
    ASSERT_NE(table.find("None"), nullptr);
    EXPECT_EQ(table.find("None")->array.count(), 0);
}

// ---- The records ---------------------------------------------------------------------------

template <class T>
void parseFile(const char* path, T& value)
{
    // Declared before the parser that is given its address, so it is destroyed after the parser.
    kj::WinFileSystem disk;
    ConfigParser parser(path, &disk);
    // Parsing fills the object the caller has already built, which is why a type that reflection
    // cannot instantiate can be read this way too.
    parser.parse(&value);
}

TEST(StoryGenerator, TheSampleStoryFillsAnExistingGeneratorWithItsDefaults)
{
    StoryGenerator story(1);
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Story.txt", story);
    ASSERT_NE(story.words.find("Adjective"), nullptr);
    EXPECT_EQ(story.words.find("Adjective")->count(), 4);
    ASSERT_EQ(story.entityForms.count(), 2);
    const EntityForm* villager = story.entityForms.find("Villager");
    ASSERT_NE(villager, nullptr);
    EXPECT_EQ(villager->category, "Villager");
    EXPECT_EQ(villager->moneyRange, kj::Vector2<int32_t>(5, 20));
    EXPECT_TRUE(villager->wander) << "not given: it wanders";
    // Guard reads as false where Villager falls back to true, so the pair covers both a given
    // value and the default.
    EXPECT_FALSE(story.entityForms.find("Guard")->wander);

    // The weighted fields as preparing the generator makes them.
    WeightedStringArray names;
    // The form is reached through a const pointer, so its names are filled into a local bucket and
    // not into its own weighted field.
    BucketRandom::fillWeightedBucketArray(villager->names, names);
    EXPECT_EQ(names.startWeight, 4u);
    const auto table = BucketRandom::buildBucketTable(story.entityNameMapping);
    EXPECT_EQ(table.find("Stranger")->startWeight, 3u);
}

TEST(StoryGenerator, TheSampleCluesKeepTheDefaultRatios)
{
    ClueSet clues;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Clues.txt", clues);
    // Exact float equality is meant: the value has to be the very constant 0.33f, with no
    // arithmetic in between.
    EXPECT_EQ(clues.ratioOfCluesLeadingToThisRelic, 0.33f);
    EXPECT_EQ(clues.ratioOfCluesLeadingToOtherRelics, 0.33f);
    const ClueSetByNpcCategory* villagers = clues.npcCategories.find("Villager");
    ASSERT_NE(villagers, nullptr);
    // The lookup goes by category first and then by the relic's place. Each pointer is asserted
    // before it is followed, so a missing key ends the test instead of crashing it.
    const ClueSetByRelic* crypt = villagers->leadingToRelicAt.find("Landmark-Crypt");
    ASSERT_NE(crypt, nullptr);
    EXPECT_EQ(crypt->insidePublic.count(), 1);
    EXPECT_EQ(crypt->insidePrivate.count(), 0);
    EXPECT_EQ(villagers->generalClueCount, 0);
}

TEST(StoryGenerator, ItsTypeMakesNoGeneratorAndTheArchiveKeepsItsListsAndRandomState)
{
    const kj::RTTITypeClass* type = kj::typeOf<StoryGenerator>();
    EXPECT_EQ(kj::findTypeByName("StoryGenerator"), type);
    {
        // The inner block limits the capture's lifetime to the one call that is expected to log.
        kjtest::StderrCapture log;
        EXPECT_EQ(type->ops.instantiate(), nullptr);
        EXPECT_EQ(log.take(), "trying to instantiate non-constructible type 'StoryGenerator'!");
    }

    StoryGenerator story(5);
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Story.txt", story);
    story.nameMapping.insert("Tree", kj::String("SnowTree"));
    EntityForm* guard = story.entityForms.find("Guard");
    // Fills the weighted field by hand, so that the archive has a bucket with contents and
    // counters to carry.
    BucketRandom::fillWeightedBucketArray(guard->names, guard->weightedNames);
    // Moves the state one step past the seed. A reader that merely seeded again with 5 would then
    // fail the last check.
    story.random.nextU32();

    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(story);
    out.flush();
    // The different seed means that equal outputs afterwards can only come from the state that was
    // read.
    StoryGenerator back(99);
    kj::MemoryInStream in(out.getArray().data(), out.getArray().count());
    kj::BinaryInArchiver reader(in);
    reader.readValue(back);

    EXPECT_EQ(back.words.find("Trade")->count(), 3);
    EXPECT_EQ(*back.nameMapping.find("Tree"), "SnowTree");
    EXPECT_EQ(back.entityForms.find("Villager")->names.count(), 4);
    const WeightedStringArray& weighted = back.entityForms.find("Guard")->weightedNames;
    ASSERT_EQ(weighted.array.count(), 1);
    EXPECT_EQ(weighted.array[0].value, "Sentry");
    EXPECT_EQ(weighted.startWeight, 1u);
    // Each side draws once, so both give the second output after seed 5.
    EXPECT_EQ(back.random.nextU32(), story.random.nextU32()) << "the random state travels";
}

TEST(StoryGenerator, CopiesAreMemberByMemberAndShareTheBucketTables)
{
    StoryGenerator story(3);
    story.words.insert("Trade", listOf({"fisher"}));
    story.entityForms.insert("Guard", EntityForm())->names.append(kj::String("Sentry"));
    // The table is built from the words before the copy is made, so both generators can hold the
    // same one.
    story.wordBuckets = kj::makeShared<StoryGenerator::BucketTable>(BucketRandom::buildBucketTable(story.words));
    StoryGenerator copy(story);
    // These changes come after the copy. Had the forms or word lists been shared, "Watch" and the
    // second trade would show up in the copy.
    story.entityForms.find("Guard")->names[0] = "Watch";
    story.words.find("Trade")->append(kj::String("miller"));
    EXPECT_EQ(copy.entityForms.find("Guard")->names[0], "Sentry");
    EXPECT_EQ(copy.words.find("Trade")->count(), 1);
    // Equal pointers mean that the table itself is shared, so a draw from it through one generator
    // also counts for the other.
    EXPECT_EQ(copy.wordBuckets.get(), story.wordBuckets.get());
    // The random state is copied by value: both draws start from the same state, and neither
    // advances the other.
    EXPECT_EQ(copy.random.nextU32(), story.random.nextU32());

    EntityForm form;
    form.weightedNames.array.emplace().value = "Ole";
    EntityForm assigned;
    // The reflected copy takes the destination first and the source second. It must copy the
    // weighted array's elements too, so renaming the source's entry afterwards leaves "Ole" in
    // place.
    kj::typeOf<EntityForm>()->ops.copy(&assigned, &form);
    form.weightedNames.array[0].value = "Ruth";
    EXPECT_EQ(assigned.weightedNames.array[0].value, "Ole");
}

} // namespace
