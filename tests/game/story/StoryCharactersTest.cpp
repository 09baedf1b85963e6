// Characters made by the story generator through the entity factory: for a fixed seed the
// sample story and clue files give the same characters every run, and a form's greetings,
// statistics, money, items and dialogue follow its rules.
#include "data/DialogueChoice.h"
#include "data/components/DialogueComponents.h"
#include "data/PersistentEntityData.h"
#include "engine/core/Exception.h"
#include "engine/io/WinFileSystem.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/ClueSet.h"
#include "world/StoryFiles.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The templates the sample story names, with a greeting and a dialogue line of their own.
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
Plain { TransformComponent {} NameComponent { name = 'Plain' } DialogueComponent { npcGreetings = [ { text = 'Own.' } ] } }
)";

// Spears take their figures from the inventory configuration; so does everything named Br*.
const char kInventory[] = R"(InventoryConfig { entries = [
    { templateNames = [ 'Spear' ] damage = 12 useStaminaCost = 8 price = 40 requiredLevel = 2 }
    { templateNames = [ 'Pla*' ] damage = 3 useStaminaCost = 1 price = 7 }
] })";

// Adds no code of its own: the using-declaration passes the arguments of new Factory(...) in SetUp
// straight to the base constructor.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
};

// SetUp builds from the bottom up: inventory archive, template library, factory, clues, generator.
// The tests that make characters call readStory first and then make. The generator draws from one
// seeded random sequence, so what a make returns depends on the calls made before it in the same
// test.
class StoryCharacters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive has to be in place before the generator is constructed, because the
        // constructor takes in the inventory entries: the last test finds them without having read
        // a story.
        dir.writeArchive({{kInventoryConfigPath, kInventory}});
        library = kjtest::loadText(kTemplates);
        // The factory gets plain pointers to the library, the configuration and the parameters;
        // the fixture keeps owning them.
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
        kj::WinFileSystem disk;
        readClueFile(clues, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Clues.txt", &disk);
        // The clue set is filled before its address is handed over. With false and an empty
        // landmark name the generator is not one of an interior.
        story.reset(new StoryGenerator(false, kj::String(), &clues, nullptr));
        // The expected characters of the first test hold for this seed. Another seed, or a draw
        // added before the first make, gives other characters.
        story->random.seed(2024);
    }
    // The sample story, or the given text, prepared.
    void readStory(const char* text = nullptr)
    {
        kj::WinFileSystem disk;
        if (text)
            readStoryText(*story, "Story.txt", text);
        else
            readStoryFile(*story, KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Story.txt", &disk);
        // The buckets are prepared from what was just read, so this comes after either way of
        // reading and before the first make.
        story->prepareBuckets();
    }
    // Takes its draws from story->random, so two calls with one name can give different
    // characters. The result is null when the form's templates are unknown to the factory, so a
    // test that reads fields without a check relies on the form naming a template that exists.
    kj::SharedPtr<PersistentEntityData> make(const char* name, kj::Vector3<float> position = {1.0f, 2.0f, 0.0f})
    {
        return story->createEntityDataByName(kj::String(name), position, *factory);
    }

    // The declaration order matters when a test ends: members are destroyed in reverse, so the
    // generator goes before the clues it points to, and the factory before the library, parameters
    // and configuration it was given.
    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<Factory> factory;
    ClueSet clues;
    kj::AutoPtr<StoryGenerator> story;
};

// The separator depends on whether anything was written so far, not on the position. The parts "a"
// and "b" give "a | b", a trailing empty part still leaves "a | ", but an empty part at the front
// leaves no trace.
std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : " | ") + part;
    return out;
}

// One character as the table keeps it.
std::string describe(const kj::SharedPtr<PersistentEntityData>& data)
{
    // A form without a usable template yields no data, and this word lets the table hold that
    // outcome as a row like the others.
    if (!data)
        return "none";
    std::vector<std::string> greetings;
    for (const DialogueNpcGreetingInfo& greeting : data->dialogueNpcGreetings)
        greetings.push_back(greeting.text.cStr());
    std::vector<std::string> items;
    for (const kj::SharedPtr<PersistentEntityData>& item : data->inventoryItems)
        items.push_back(item->templateName.cStr());
    std::vector<std::string> said;
    // The texts of all choices go into one flat list, so the separator in the result stands
    // between two texts of one choice as well as between two choices.
    for (const kj::SharedPtr<DialogueChoice>& choice : data->dialogueChoices)
        for (const kj::String& text : choice->npcTexts)
            said.push_back(text.cStr());
    // The order is template, name, greetings, items with the equipped count, money, spoken texts.
    // An empty list leaves its separators standing, which is why the guard's row, who says
    // nothing, ends in "0 gold; ".
    return std::string(data->templateName.cStr()) + "; " + data->name.cStr() + "; " + join(greetings) + "; " +
           join(items) + " (" + std::to_string(data->autoEquipItemCount) + " equipped); " +
           std::to_string(data->inventoryMoney) + " gold; " + join(said);
}

// The table was taken from a run; a change in the order or the number of draws changes it.
TEST_F(StoryCharacters, AFixedSeedGivesTheSameCharactersEveryRun)
{
    readStory();
    // The rows are one sequence, not separate cases: each make goes on from the random state and
    // the remaining clues the row before left behind. The first two villagers use up the clues
    // open to them, so the villagers further down get the no-clue line. A row moved or inserted
    // changes those after it.
    const std::pair<const char*, const char*> kept[] = {
        {"Villager", "VillagerFemale; Bram; Good day.; Bread (0 equipped); 19 gold; The fisher is old. | "
                     "The monks of the crypt buried more than their dead."},
        {"Villager", "VillagerMale; Bram; Well met, traveller.; Bread (0 equipped); 6 gold; The miller is quiet. | "
                     "The old roads are not safe after dark."},
        {"Guard", "Guard; Sentry; Move along.; Spear (1 equipped); 0 gold; "},
        // Out of clues: the no-clue line's greeting joins the template's, and the form's stay out.
        {"Villager", "VillagerMale; Ruth; Hm? | HEY, I HAVE NO CLUE...; Bread (0 equipped); 15 gold; "
                     "The miller is grim. | Sorry, I ran out of clues."},
        {"Stranger", "none"}, // neither a wanderer nor a pilgrim has a template
        {"Villager", "VillagerFemale; Ole; Hm? | HEY, I HAVE NO CLUE...; Bread (0 equipped); 18 gold; "
                     "The miller is old. | Sorry, I ran out of clues."},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run prints the new text of each row
    // that changed.
    for (const auto& [name, character] : kept)
        EXPECT_EQ(describe(make(name)), character) << name;

    const ClueSetByNpcCategory& villagers = *clues.npcCategories.find("Villager");
    // Four villagers were made, yet one general clue and one clue about the crypt were handed out.
    // The counters rise with clues given, not with characters made.
    EXPECT_EQ(villagers.generalClueCount, 1);
    EXPECT_EQ(*villagers.requestedClueCountByRelic.find("Landmark-Crypt"), 1);
    EXPECT_TRUE(villagers.generalPublic.isEmpty());
    // The clue kept for characters inside the crypt is still in its list, while the general list
    // above is empty. The villagers were all made at the default position of make.
    EXPECT_EQ(villagers.leadingToRelicAt.find("Landmark-Crypt")->insidePublic.count(), 1) << "no one stood there";
    // The words are filled into a copy of the dialogue. If they went into the template, the first
    // villager's trade would be baked in and later villagers would find no markers to replace.
    const kj::String& templateLine = factory->getTemplateComponent<DialogueComponent>("VillagerMale")->choices[0]->npcTexts[0];
    EXPECT_EQ(templateLine, "The <Trade> is <Adjective>.") << "each character has its own dialogue";
}

TEST_F(StoryCharacters, AFormsGreetingsReplaceTheTemplatesOnlyWhenItHasAny)
{
    // Plain brings the greeting 'Own.', so a kept and a replaced list can be told apart. The word
    // Nothing has the empty string as its one choice, so '<Nothing>' expands to an empty greeting.
    readStory(R"(StoryGenerator {
        words = { 'Nothing' : [ '' ] }
        entityForms = {
            'Quiet' : { entityTemplates = [ 'Plain' ] greetingsAnimalMask = [ 'Nice mask.' ] }
            'Blank' : { entityTemplates = [ 'Plain' ] greetings = [ '<Nothing>' ] }
            'Chatty' : { entityTemplates = [ 'Plain' ] greetings = [ 'Hello.' ] greetingsAnimalMask = [ 'Nice mask.' ]
                         greetingsRidingWolf = [ 'Good wolf.' ] }
        }
    })");
    // Quiet does have a greeting for masks, but no plain one. The plain list alone decides about
    // replacing, so the mask greeting is not added either and the count stays 1.
    kj::SharedPtr<PersistentEntityData> quiet = make("Quiet");
    ASSERT_EQ(quiet->dialogueNpcGreetings.count(), 1);
    EXPECT_EQ(quiet->dialogueNpcGreetings[0].text, "Own.") << "no greetings of its own: the template's stay";

    // The list in the form is not empty, so the template's greeting is removed first. The text
    // then expands to nothing and is not added, which leaves no greeting at all.
    kj::SharedPtr<PersistentEntityData> blank = make("Blank");
    EXPECT_TRUE(blank->dialogueNpcGreetings.isEmpty()) << "replaced, though the greeting came out empty";

    kj::SharedPtr<PersistentEntityData> chatty = make("Chatty");
    // One greeting from each of the three lists, in the fixed order plain, mask, wolf. The ASSERT
    // protects the three element accesses below.
    ASSERT_EQ(chatty->dialogueNpcGreetings.count(), 3);
    const DialogueNpcGreetingInfo& plain = chatty->dialogueNpcGreetings[0];
    const DialogueNpcGreetingInfo& masked = chatty->dialogueNpcGreetings[1];
    const DialogueNpcGreetingInfo& riding = chatty->dialogueNpcGreetings[2];
    EXPECT_EQ(plain.text, "Hello.");
    EXPECT_TRUE(plain.requiredAnyEquippedItemOnShow.isEmpty());
    EXPECT_FALSE(plain.isPlayerRidingWolfRequired);
    EXPECT_EQ(masked.text, "Nice mask.");
    // The comparison covers the order of the names as well, so the list of masks has to stay in
    // this order.
    EXPECT_EQ(masked.requiredAnyEquippedItemOnShow,
              kj::Array<kj::String>({kj::String("MaskChicken"), kj::String("MaskFox"), kj::String("MaskPigMedium"),
                                     kj::String("MaskWildBoar"), kj::String("MaskWolf")}));
    EXPECT_FALSE(masked.isPlayerRidingWolfRequired);
    EXPECT_EQ(riding.text, "Good wolf.");
    EXPECT_TRUE(riding.requiredAnyEquippedItemOnShow.isEmpty());
    // Riding is a condition of its own and is kept as a flag; the item list of this greeting stays
    // empty.
    EXPECT_TRUE(riding.isPlayerRidingWolfRequired);
}

TEST_F(StoryCharacters, StatisticsAreDrawnFromTheRangesAndTheInventoryEntryOverridesSomeOfThem)
{
    // Ranges with equal ends make a draw predictable without knowing the random sequence. Bread
    // matches neither inventory entry, so its figures come from the form, while Spear matches the
    // first entry and Plain matches 'Pla*'.
    readStory(R"(StoryGenerator { entityForms = {
        'Unset' : { entityTemplates = [ 'Spear' ] }
        'Fixed' : { entityTemplates = [ 'Bread' ] moneyRange = (5, 5) damageRange = (5, 5) damageBaseChangeRange = (6, 6)
                    useStaminaCostRange = (7, 7) carryStaminaCostRange = (8, 8) priceRange = (9, 9) wander = false }
        'Configured' : { entityTemplates = [ 'Plain' ] damageRange = (50, 50) damageBaseChangeRange = (6, 6)
                         useStaminaCostRange = (70, 70) carryStaminaCostRange = (8, 8) priceRange = (90, 90) }
        'Wide' : { entityTemplates = [ 'Bread' ] moneyRange = (-2147483648, 2147483647) priceRange = (-3, 3) }
    } })");
    // With no ranges in the form the statistics start at 0, and the entry for Spear then sets
    // damage to 12 and the required level to 2.
    kj::SharedPtr<PersistentEntityData> unset = make("Unset");
    EXPECT_EQ(unset->inventoryMoney, 0);
    EXPECT_EQ(unset->itemDamageBaseChange, 0.0f);
    EXPECT_EQ(unset->itemCarryStaminaCost, 0.0f);
    EXPECT_EQ(unset->itemDamage, 12.0f) << "the spear's configured damage";
    EXPECT_EQ(unset->itemRequiredLevel, 2);
    EXPECT_TRUE(unset->aiWander);

    // Repeated because a range of one value must give that value on each draw; an upper end that
    // is off by one could slip through a single draw.
    for (int i = 0; i < 3; ++i) {
        kj::SharedPtr<PersistentEntityData> fixed = make("Fixed");
        EXPECT_EQ(fixed->inventoryMoney, 5);
        EXPECT_EQ(fixed->itemDamage, 5.0f);
        EXPECT_EQ(fixed->itemDamageBaseChange, 6.0f);
        EXPECT_EQ(fixed->itemUseStaminaCost, 7.0f);
        EXPECT_EQ(fixed->itemCarryStaminaCost, 8.0f);
        EXPECT_EQ(fixed->itemPrice, 9);
        EXPECT_FALSE(fixed->aiWander);
    }

    // Traced for damage: the form's range gives 50, then the entry's 3 replaces it. Stamina goes
    // from 70 to 1 and price from 90 to 7 in the same way. The two figures the entry does not name
    // keep the drawn 6 and 8.
    kj::SharedPtr<PersistentEntityData> configured = make("Configured");
    EXPECT_EQ(configured->itemDamage, 3.0f) << "the entry of the pattern 'Pla*'";
    EXPECT_EQ(configured->itemUseStaminaCost, 1.0f);
    EXPECT_EQ(configured->itemPrice, 7);
    EXPECT_EQ(configured->itemDamageBaseChange, 6.0f) << "not in the entry: drawn";
    EXPECT_EQ(configured->itemCarryStaminaCost, 8.0f);

    // The money range spans the whole of int32_t, and its width of 4294967295 does not fit that
    // type, so drawing it must not depend on a signed difference. The check itself is on the
    // price, whose range crosses zero and includes both ends.
    for (int i = 0; i < 20; ++i) {
        const int32_t price = make("Wide")->itemPrice;
        EXPECT_TRUE(price >= -3 && price <= 3) << price;
    }
}

TEST_F(StoryCharacters, EquippedItemsComeFirstAndItemsWithoutATemplateAreLeftOut)
{
    readStory(R"(StoryGenerator {
        nameMapping = { 'Loaf' : 'Bread' }
        entityForms = {
            'Armed' : { entityTemplates = [ 'Plain' ] equipItems = [ 'Spear' 'NoSuchSword' 'Spear' ]
                        inventoryItems = [ 'Loaf' 'NoSuchCake' ] }
            'Fed' : { entityTemplates = [ 'Plain' ] inventoryItems = [ 'Bread' ] }
            'Nothing' : { entityTemplates = [ 'NoSuchTemplate' ] }
        }
    })");
    // Of the three names to equip, 'NoSuchSword' has no template and drops out, leaving two
    // spears. 'Loaf' is mapped to Bread and 'NoSuchCake' drops out, so three items remain.
    kj::SharedPtr<PersistentEntityData> armed = make("Armed");
    std::vector<std::string> items;
    for (const kj::SharedPtr<PersistentEntityData>& item : armed->inventoryItems)
        items.push_back(item->templateName.cStr());
    EXPECT_EQ(items, (std::vector<std::string>{"Spear", "Spear", "Bread"}));
    // The equipped items are known by this count from the front of the list, so it counts the
    // spears made and not the three names listed.
    EXPECT_EQ(armed->autoEquipItemCount, 2);
    EXPECT_EQ(armed->inventoryItems[0]->itemDamage, 12.0f) << "items are made like any entity";
    EXPECT_EQ(make("Fed")->inventoryItems.count(), 1);
    EXPECT_EQ(make("Nothing"), nullptr);
    // An empty first name gives no data, although the form Fed itself made a character just above.
    EXPECT_EQ(story->createEntityData(kj::String(), kj::String("Fed"), {0.0f, 0.0f, 0.0f}, *factory), nullptr);
}

// A list whose weights are all 0 draws nothing, as an empty one: the template's name stays.
TEST_F(StoryCharacters, AListOfZeroWeightsDrawsNothing)
{
    // These lists alternate a text with its weight. With a total weight of 0 there is nothing to
    // choose, but the greetings list still counts as present, so the template's greeting is
    // removed.
    readStory("StoryGenerator { entityForms = { 'Nameless' : { entityTemplates = [ 'Plain' ] "
              "names = [ 'Ole' '0' 'Ruth' '0' ] greetings = [ 'Hi.' '0' ] } } }");
    for (int i = 0; i < 3; ++i) {
        kj::SharedPtr<PersistentEntityData> data = make("Nameless");
        EXPECT_EQ(data->name, "Plain");
        EXPECT_TRUE(data->dialogueNpcGreetings.isEmpty()) << "replaced by nothing";
    }
}

TEST_F(StoryCharacters, AnItemThatHoldsItselfIsAnErrorNotAnEndlessCharacter)
{
    readStory("StoryGenerator { entityForms = { 'Matryoshka' : { entityTemplates = [ 'Plain' ] "
              "inventoryItems = [ 'Matryoshka' ] } } }");
    // A try block instead of EXPECT_THROW because the message is checked too: it has to name the
    // form, so that the story's writer can find it. The depth itself is left open.
    try {
        make("Matryoshka");
        ADD_FAILURE() << "no error";
    } catch (const kj::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("Entity form \"Matryoshka\": items nest deeper than"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(StoryCharacters, ASpawnThatAsksForPersistentDataGetsACharacterOrIsDropped)
{
    readStory();
    // The factory makes persistent data through this pointer, so it has to be set before the first
    // spawn that asks for such data.
    factory->storyGenerator = story.get();
    SpawnEntityInfo villager;
    villager.templateName = "Villager";
    villager.formName = "Villager";
    villager.isPersistentDataRequested = true;
    villager.position = {3.0f, 4.0f, 0.0f};
    const SpawnRegistration made = factory->addSpawnInfo(villager);
    ASSERT_NE(made.info, nullptr);
    ASSERT_TRUE(made.info->persistentData);
    EXPECT_TRUE(made.info->templateName == "VillagerMale" || made.info->templateName == "Villager")
        << made.info->templateName.cStr();
    // The form picks the template, so the one asked for can be exchanged. The spawn has to follow
    // the choice, or entity and data would disagree about what they are.
    EXPECT_EQ(made.info->templateName, made.info->persistentData->templateName);
    EXPECT_EQ(made.info->persistentData->inventoryItems.count(), 1) << "the villager's bread";

    SpawnEntityInfo ghost = villager;
    // The form is still Villager, but the template asked for does not exist, so no data can be
    // made.
    ghost.templateName = "NoSuchTemplate";
    const int32_t slots = factory->spawnInfos.count();
    const SpawnRegistration dropped = factory->addSpawnInfo(ghost);
    EXPECT_EQ(dropped.entityId, -1);
    EXPECT_EQ(dropped.info, nullptr);
    // The count grows by one although the spawn was dropped: the slot is taken first and then
    // emptied, not removed, so code that walks the spawns has to expect null entries.
    ASSERT_EQ(factory->spawnInfos.count(), slots + 1);
    EXPECT_FALSE(factory->spawnInfos[slots]) << "its slot is emptied";

    // The same unknown template is accepted here, which shows that the drop comes from the missing
    // data and not from the template's name.
    SpawnEntityInfo plain = ghost;
    plain.isPersistentDataRequested = false;
    EXPECT_NE(factory->addSpawnInfo(plain).info, nullptr) << "a spawn that asks for none is not dropped";
}

TEST_F(StoryCharacters, TheWorldsGeneratorReadsTheInventoryConfigurationOrGoesWithout)
{
    // No story was read in this test, so the two entries can come from nowhere but the
    // constructor.
    EXPECT_EQ(story->inventoryEntries.count(), 2);
    EXPECT_EQ(story->clueSet, &clues);
    EXPECT_FALSE(story->isInterior);
    {
        kjtest::GameDir broken;
        // The text 'x' cannot be read as a damage figure. The constructor still finishes, with no
        // entries, and it also accepts a null clue set.
        broken.writeArchive({{kInventoryConfigPath, "InventoryConfig { entries = [ { damage = 'x' } ] }"}});
        StoryGenerator without(true, kj::String("Crypt|1_1"), nullptr, nullptr);
        EXPECT_TRUE(without.inventoryEntries.isEmpty());
        EXPECT_TRUE(without.isInterior);
        EXPECT_EQ(without.interiorLandmarkId, "Crypt|1_1");
    }
}
} // namespace
