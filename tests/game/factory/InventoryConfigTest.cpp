// The factory's lookups of template components, its inventory configuration (the game's own
// "Inventory.txt", and a missing or broken one, which is logged and leaves no entries) and the
// unique identifiers of crafting recipes.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "data/components/ItemComponents.h"
#include "game/EntityTemplateFiles.h"
#include "game/factory/ItemRules.h"
#include "engine/entity/EntityDatabase.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "support/GameModelsSupport.h"
#include "support/PackedDataSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

// Checks what an EntityFactory holds right after its construction, and the ids that recipes
// compute. A test first writes or packs the archive of its own GameDir. makeFactory then
// constructs the factory with stderr captured and returns it together with the log. That order is
// needed because the inventory configuration is read during construction, so an archive written
// later would not reach the entries. Nothing here spawns, so the two overrides just answer null.
// The recipe test needs no folder and no factory: listOf and recipe build plain values whose ids
// are compared with fixed numbers.
class PlainFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo&, int32_t) override { return nullptr; }
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

// Keeps the log beside the factory it belongs to, so a test can check both after the capture has
// ended.
struct Made {
    kj::AutoPtr<PlainFactory> factory;
    std::string log;
};

// A factory over the archive of the current game folder, with what its construction logged.
Made makeFactory(kj::EntityTemplateLibrary* library = nullptr)
{
    // Static because the factory is given their addresses and outlives this call; as locals they
    // would leave it with dangling pointers.
    static GameConfig config;
    static WorldParams params;
    // Has to start before the constructor runs, since that is where the configuration's warnings
    // are written.
    kjtest::StderrCapture capture;
    Made made;
    made.factory.reset(new PlainFactory(library, &config, &params, {64.0f, 64.0f}));
    made.log = capture.take();
    return made;
}

// Compares addresses, not contents: a change made through the returned pointer must reach the
// template itself, which other fixtures rely on to set up prototypes.
TEST(TemplateComponent, IsTheTemplatesOwnPrototypeOrNull)
{
    auto library = kjtest::loadText("Tree { TransformComponent {} HideComponent { hideMax = 12 } }\n"
                                    "Rock { TransformComponent {} }\n");
    // An archive without the inventory file is enough here. The warning it causes lands in
    // made.log, which this test does not look at.
    kjtest::GameDir dir;
    dir.writeArchive({{"Other.txt", ""}});
    Made made = makeFactory(library.get());
    const EntityFactory& factory = *made.factory;

    HideComponent* hide = factory.getTemplateComponent<HideComponent>("Tree");
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide, library->getTemplate("Tree")->findComponent(HideComponent::s_typeId)->prototype.get())
        << "not a copy";
    EXPECT_EQ(hide->hideMax, 12.0f);
    struct Case {
        const char* name;
        bool found;
    };
    // Rock exists but has no HideComponent, "tree" differs from Tree in case alone, and the last
    // two name no template. Each must give null.
    const Case cases[] = {{"Rock", false}, {"tree", false}, {"", false}, {"NoSuchTemplate", false}};
    for (const Case& c : cases)
        EXPECT_EQ(factory.getTemplateComponent<HideComponent>(c.name) != nullptr, c.found) << c.name;
    EXPECT_NE(factory.getTemplateComponent<TransformComponent>("Rock"), nullptr);
    EXPECT_EQ(factory.getTemplateComponent<PhysicsComponent>("Tree"), nullptr);
    EXPECT_EQ(factory.getTemplateComponent<PhysicsComponent>(""), nullptr);

    // With a null library the same name that was found above must give null and not be looked up.
    Made without = makeFactory();
    EXPECT_EQ(without.factory->getTemplateComponent<HideComponent>("Tree"), nullptr) << "no library";
}

TEST(InventoryConfig, TheGamesOwnFileGivesTheSampleItemsTheirEntries)
{
    kjtest::GameDir dir;
    dir.packGameData();
    Made made = makeFactory();
    EXPECT_EQ(made.log, "") << "read without a warning";
    const kj::Array<GuiIconGridEntry>& entries = made.factory->inventoryEntries;
    // An assertion that stops the test, because the lines below index entries up to 4. Adding or
    // removing an entry in the game's file means changing this number.
    ASSERT_EQ(entries.count(), 29);
    const GuiIconGridEntry& spear = entries[0];
    ASSERT_EQ(spear.templateNames.count(), 1);
    EXPECT_EQ(spear.templateNames[0], "AshSpear");
    EXPECT_EQ(spear.tab, "TAB_WEAPONS");
    EXPECT_EQ(spear.damage, 12.0f);
    EXPECT_EQ(spear.damageByPlayer, 18.0f);
    EXPECT_EQ(spear.useStaminaCost, 8.0f);
    EXPECT_EQ(spear.price, 40);
    EXPECT_EQ(spear.requiredLevel, 1) << "the reeve gives it to a player of level 1 to use";
    EXPECT_FALSE(spear.isAllowedInMasterInventory);
    EXPECT_EQ(entries[3].templateNames[0], "RussetApple");
    EXPECT_EQ(entries[3].position, (kj::Vector2<int32_t>{1, 0}));
    EXPECT_EQ(entries[4].templateNames[0], "MarshAle") << "the ale in a cell of its own";
    EXPECT_EQ(entries[4].position, (kj::Vector2<int32_t>{7, 0}));
    EXPECT_EQ(entries[1].requiredLevel, 1) << "the default";

    // Every name is an item of the game's own templates.
    kjtest::registerGameModels(); // the templates name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    // The files that hold items, and those they build on, in the mod's order.
    auto items = data.loadTemplates({"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt",
                                     "Entities/Quests.txt", "Entities/Creatures.txt", "Entities/Player.txt",
                                     "Entities/Items.txt", "Entities/Wildlife.txt", "Entities/Dialogues.txt",
                                     "Entities/Oakford.txt"});
    ASSERT_TRUE(items);
    // Looks each name up exactly as written, so a misspelt name or one left behind by a renamed
    // template fails here with that name in the message.
    for (const GuiIconGridEntry& entry : entries)
        for (const kj::String& name : entry.templateNames)
            EXPECT_NE(items->getTemplate(name.cStr()), nullptr) << name.cStr();
}

// An item that no entry takes is carried but shown in no cell of the inventory: every template
// that can go into the player's inventory has an entry.
TEST(InventoryConfig, EveryItemThePlayerCanCarryHasACell)
{
    kjtest::GameDir dir;
    dir.packGameData();
    Made made = makeFactory();
    const kj::Array<GuiIconGridEntry>& entries = made.factory->inventoryEntries;
    ASSERT_FALSE(entries.isEmpty());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(*mountDataArchive(), nullptr);
    ASSERT_TRUE(library);
    int32_t carried = 0;
    for (const auto& named : library->templates()) {
        const auto* component = named.value->findComponent(ItemComponent::s_typeId);
        // The cast holds because the component was found by ItemComponent's own type id. Templates
        // without that component, and items barred from the inventory, need no cell.
        if (!component || !static_cast<const ItemComponent&>(*component->prototype).isAllowedInInventory)
            continue;
        ++carried;
        bool hasCell = false;
        // Matches by pattern and not by equality, so an entry could cover several templates; the
        // check further down then limits each entry to one name.
        for (const GuiIconGridEntry& entry : entries)
            for (const kj::String& pattern : entry.templateNames)
                hasCell = hasCell || matchesNamePattern(pattern, named.key);
        EXPECT_TRUE(hasCell) << named.key.cStr() << " has no cell in the inventory";
    }
    // Without a lower bound the loop above would also pass if no item had been loaded at all.
    EXPECT_GT(carried, 20) << "the game's items were read";
    // Two entries of one cell would show one item over the other; so would two names of one
    // entry, each of which has a cell at the entry's place.
    for (const GuiIconGridEntry& entry : entries)
        EXPECT_EQ(entry.templateNames.count(), 1) << entry.templateNames[0].cStr();
    // Starting j at i + 1 compares each pair once and no entry with itself: 29 entries make 406
    // pairs. Two entries may share a position as long as their tabs differ.
    for (int32_t i = 0; i < entries.count(); ++i)
        for (int32_t j = i + 1; j < entries.count(); ++j)
            EXPECT_FALSE(entries[i].tab == entries[j].tab && entries[i].position == entries[j].position)
                << entries[i].templateNames[0].cStr() << " and " << entries[j].templateNames[0].cStr();
}

// Runs each kind of failure through a fresh folder and factory. A failed read must leave the
// factory constructed, the entries empty and exactly one line in the log.
TEST(InventoryConfig, AMissingOrBrokenFileIsLoggedAndLeavesNoEntries)
{
    const char* const path = kInventoryConfigPath;
    const std::string good = "InventoryConfig { entries = [ { templateNames = ['GlowCap'] price = 3 } ] }\n";
    struct Case {
        const char* what;
        kjtest::GameDir::Entries archive; // empty: no archive at all
        std::string warning;              // what the log line begins with
    };
    const Case cases[] = {
        {"no archive", {}, "WARNING: "},
        {"no file", {{"Mods/Trevinor/Config/Other.txt", good}}, "WARNING: "},
        {"parse error", {{path, "InventoryConfig { entries = [ { price = } ] }\n"}}, "WARNING: Parse error in "},
        {"unknown field", {{path, "InventoryConfig { entries = [ { cost = 3 } ] }\n"}}, "WARNING: Parse error in "},
        {"two blocks", {{path, good + good}}, "WARNING: Parse error in "},
        {"unknown block", {{path, "InventoryConfiguration { }\n"}}, "WARNING: Parse error in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::GameDir dir;
        // For the "no archive" case nothing is written, so the folder stays without an archive; an
        // archive lacking the file is the case after it.
        if (!c.archive.empty())
            dir.writeArchive(c.archive);
        Made made = makeFactory();
        EXPECT_TRUE(made.factory->inventoryEntries.isEmpty());
        // rfind with position 0 can match only at the start, so 0 means the log begins with the
        // expected text.
        EXPECT_EQ(made.log.rfind(c.warning, 0), 0u) << made.log;
        // Searching from index 1 steps over the warning that opens the log, so a hit would be a
        // second one.
        EXPECT_EQ(made.log.find("WARNING: ", 1), std::string::npos) << "one message: " << made.log;
        EXPECT_EQ(made.log.back(), '\n');
    }

    kjtest::GameDir dir;
    dir.writeArchive({{path, good + good}});
    EXPECT_NE(makeFactory().log.find("duplicate config element: InventoryConfig"), std::string::npos);
    // Lets go of the archive mounted for the factory above, so that the next factory reads the
    // rewritten one. Its clean read also shows that the earlier failures came from the contents
    // and not from the setup.
    unmountDataArchive();
    dir.writeArchive({{path, good}});
    Made made = makeFactory();
    EXPECT_EQ(made.log, "");
    ASSERT_EQ(made.factory->inventoryEntries.count(), 1);
    EXPECT_EQ(made.factory->inventoryEntries[0].price, 3);
}

kj::Array<kj::String> listOf(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.append(name);
    return list;
}

// Fills the three lists that make up the id and leaves the other fields at their defaults, which
// the end of the test below sets separately.
CraftingRecipe recipe(std::initializer_list<const char*> required, std::initializer_list<const char*> produced,
                      std::initializer_list<const char*> flags)
{
    CraftingRecipe made;
    made.requiredItems = listOf(required);
    made.producedItems = listOf(produced);
    made.producedFlags = listOf(flags);
    return made;
}

// The ids are fixed numbers, so any change to the hash, its seed or the order of the lists shows
// up here.
TEST(CraftingRecipe, TheUniqueIdChainsTheThreeListsInOrder)
{
    struct Case {
        CraftingRecipe recipe;
        uint32_t id;
    };
    // No names give 0. For one "A" the sum 0xd3d99e8b + 0x9e3779b9 passes 32 bits and wraps to
    // 0x72111844. Where one list ends and the next begins does not count: "A" gives the same id in
    // any of the three, and so does moving "Hammer*" from the end of the required items to the
    // front of the produced ones.
    const Case cases[] = {
        {recipe({}, {}, {}), 0},
        // CRC-32 of "A" (0xd3d99e8b) + 0x9e3779b9.
        {recipe({"A"}, {}, {}), 0x72111844u},
        {recipe({}, {"A"}, {}), 0x72111844u},
        {recipe({}, {}, {"A"}), 0x72111844u},
        // The smith's forge of the game's items.
        {recipe({"IronOre", "IronOre", "Hammer*"}, {"IronBlade"}, {"Forged Blade"}), 0xa4b0ce94u},
        {recipe({"IronOre", "IronOre"}, {"Hammer*", "IronBlade"}, {"Forged Blade"}), 0xa4b0ce94u},
        {recipe({"Charcoal"}, {"IronIngot"}, {}), 0x7d877efdu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.recipe.computeUniqueId(), c.id) << std::hex << c.id;

    EXPECT_NE(recipe({"IronOre", "Hammer*", "IronOre"}, {"IronBlade"}, {"Forged Blade"}).computeUniqueId(), 0xa4b0ce94u)
        << "the order counts";
    // The same recipe as the Charcoal case, with further fields set; the id must stay 0x7d877efd.
    CraftingRecipe other = recipe({"Charcoal"}, {"IronIngot"}, {});
    other.requiredItemsConditional = listOf({"IronOre"});
    other.producedItemsOtherEntity = listOf({"Slag"});
    other.otherEntity = "Smith";
    EXPECT_EQ(other.computeUniqueId(), 0x7d877efdu) << "no other field counts";
}

} // namespace
