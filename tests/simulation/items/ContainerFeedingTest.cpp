// Feeding a container: the recipes it matches in order, the start of a recipe, and the rejection
// that throws the items back at the player with a message.
#include "simulation/items/InventoryContents.h"

#include "data/PersistentEntityData.h"

#include "InventorySupport.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

// A recipe in literals, so that a table row can spell one out with braces. A row may give just the
// required patterns; the conditional list is then empty, and mode and number are passed on as Last
// and 0. The names are kept as pointers, so they have to outlive the row, as string literals do.
struct Recipe {
    Recipe(std::vector<const char*> required_, std::vector<const char*> conditional_ = {},
           RequiredItemComparisonMode comparison_ = RequiredItemComparisonMode::Last, int32_t number_ = 0)
        : required(std::move(required_)), conditional(std::move(conditional_)), comparison(comparison_),
          number(number_)
    {
    }
    std::vector<const char*> required;
    std::vector<const char*> conditional;
    RequiredItemComparisonMode comparison = RequiredItemComparisonMode::Last;
    int32_t number = 0;
};

kj::Array<kj::String> strings(const std::vector<const char*>& list)
{
    kj::Array<kj::String> result;
    for (const char* name : list)
        result.append(kj::String(name));
    return result;
}

class ContainerFeeding : public kjtest::InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        addPlayer();
        // The player stands fifteen units from both containers, so a position tells whether
        // something appeared by the player (x near 20) or at the container (x 5). The player has
        // to be added before its transform can be set.
        get<TransformComponent>(playerId)->position = V3(20.0f, 0.0f, 0.0f);
        basket = spawn("Basket", V3(5.0f, 0.0f, 0.0f));
        box = spawn("Box", V3(5.0f, 0.0f, 0.0f));
        messages = spawn("Message");
    }
    // What one call of feedContainer left behind. A recipe of -1 means that none was started,
    // fedLeft lists the records still in the fed array, and thrownBack is the rise in the number
    // of live items, so items lying around from earlier rows don't count.
    struct Outcome {
        int32_t recipe = -1;
        std::string message;
        std::string fedLeft;
        size_t thrownBack = 0;
    };
    // Feeds fresh items of the templates into the container (the basket, named, or the box).
    Outcome feed(const std::vector<Recipe>& recipes, const std::vector<const char*>& items, bool forced,
                 bool named = true)
    {
        const int32_t container = named ? basket : box;
        InventoryComponent& master = *get<InventoryComponent>(container);
        // The rows of a table share one container, so the old recipes go first and the index in a
        // result counts from this row's list. The current recipe index isn't reset here: a row
        // that expects -1 after a matching row relies on feedContainer to write it.
        master.craftingRecipes.clear();
        for (const Recipe& r : recipes) {
            CraftingRecipe& recipe = master.craftingRecipes.emplace();
            recipe.requiredItems = strings(r.required);
            recipe.requiredItemsConditional = strings(r.conditional);
            recipe.requiredItemsConditionComparison = r.comparison;
            recipe.requiredItemsConditionNumber = r.number;
        }
        kj::Array<kj::SharedPtr<PersistentEntityData>> fed;
        for (const char* name : items)
            fed.append(record(name));
        const size_t before = registeredView(shared::itemView).count();
        // Emptied so that the text of an earlier row can't pass for this one's. The component is
        // null once a test has removed the message entity, and the outcome's message then stays
        // empty.
        if (DisplayMessageComponent* target = get<DisplayMessageComponent>(messages))
            target->message = kj::String();
        feedContainer(container, *get<TransformComponent>(container), master, nullptr,
                      get<NameComponent>(container), fed, map, *factory, random, playerId,
                      *get<TransformComponent>(playerId), get<FactionComponent>(playerId), forced);
        Outcome outcome;
        outcome.recipe = master.craftingCurrentRecipeIndex;
        if (const DisplayMessageComponent* target = get<DisplayMessageComponent>(messages))
            outcome.message = target->message.cStr();
        outcome.fedLeft = names(fed);
        outcome.thrownBack = registeredView(shared::itemView).count() - before;
        return outcome;
    }

    int32_t basket = -1;
    int32_t box = -1;
    int32_t messages = -1;
    kj::Random random;
};

// Each required pattern uses up an item of its own, and what is left is counted against the
// conditional patterns. With Onion both required and wanted at least once more, a single onion
// goes to the required pattern, leaves a count of 0 where 1 is needed, and gives -1; a second
// onion makes the count 1 and the recipe starts.
TEST_F(ContainerFeeding, RecipesMatchRequiredItemsFirstThenTheConditionalCount)
{
    using Mode = RequiredItemComparisonMode;
    const struct {
        const char* what;
        std::vector<Recipe> recipes;
        std::vector<const char*> items;
        int32_t recipe;
    } cases[] = {
        {"no recipe", {}, {"Onion"}, -1},
        {"exact name", {{{"Onion"}}}, {"Pumpkin", "Onion"}, 0},
        {"prefix pattern", {{{"Pump*"}}}, {"Pumpkin"}, 0},
        {"prefix without star", {{{"Pump"}}}, {"Pumpkin"}, -1},
        {"a name for each pattern", {{{"Onion", "Onion"}}}, {"Onion"}, -1},
        {"required before conditional", {{{"Onion"}, {"Onion"}, Mode::AtLeast, 1}}, {"Onion"}, -1},
        {"required and conditional", {{{"Onion"}, {"Onion"}, Mode::AtLeast, 1}}, {"Onion", "Onion"}, 0},
        {"at least two with one", {{{}, {"Onion", "Onion"}, Mode::AtLeast, 2}}, {"Onion", "Pumpkin"}, -1},
        {"at least two with two", {{{}, {"Onion", "Onion"}, Mode::AtLeast, 2}}, {"Onion", "Onion"}, 0},
        {"at most none with none", {{{"Pumpkin"}, {"Onion"}, Mode::AtMost, 0}}, {"Pumpkin"}, 0},
        {"at most none with one", {{{"Pumpkin"}, {"Onion"}, Mode::AtMost, 0}}, {"Pumpkin", "Onion"}, -1},
        {"first recipe wins", {{{"Onion"}}, {{"Onion", "Pumpkin"}}}, {"Onion", "Pumpkin"}, 0},
        {"a later recipe", {{{"Flour"}}, {{"Onion", "Pumpkin"}}}, {"Onion", "Pumpkin"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = feed(c.recipes, c.items, false);
        EXPECT_EQ(outcome.recipe, c.recipe);
        // A match takes all the fed items, not just those the recipe names: the exact name row
        // feeds a pumpkin along with the onion and still ends with an empty fedLeft. Rows without
        // a match are checked for the index alone.
        if (c.recipe >= 0) {
            EXPECT_EQ(outcome.fedLeft, "");
            EXPECT_EQ(outcome.message, "");
        }
    }
}

TEST_F(ContainerFeeding, ARejectionThrowsTheItemsBackWithAMessage)
{
    // An unforced feeding without a match leaves the items in the fed array, unless there are two
    // pumpkins among them; a forced one throws them back. An empty fedLeft alone doesn't show a
    // throw, as the row without items has it too, so thrownBack is checked beside it.
    const struct {
        const char* what;
        std::vector<const char*> items;
        bool forced, named;
        const char* message;
        const char* fedLeft;
        size_t thrownBack;
    } cases[] = {
        {"one pumpkin", {"Pumpkin", "Onion"}, false, true, "Nothing seems to happen.", "Pumpkin Onion", 0},
        {"nothing at all", {}, false, true, "Nothing seems to happen.", "", 0},
        {"two pumpkins", {"Pumpkin", "BigPumpkin"}, false, true, "The basket couldn't contain its contents!", "", 2},
        {"two pumpkins unnamed", {"Pumpkin", "BigPumpkin"}, false, false, "It couldn't contain its contents!", "", 2},
        {"forced", {"Onion"}, true, true, "The basket didn't like what you fed into it.", "", 1},
        {"forced unnamed", {"Onion"}, true, false, "It didn't like what you fed into it.", "", 1},
        {"the guildmaster", {"Onion", "GuildMasterToad"}, true, true, "The Guildmaster is wiggling too much.", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = feed({{{"Flour"}}}, c.items, c.forced, c.named);
        EXPECT_EQ(outcome.recipe, -1);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.fedLeft, c.fedLeft);
        EXPECT_EQ(outcome.thrownBack, c.thrownBack);
    }
}

TEST_F(ContainerFeeding, RejectedItemsPopOutInFrontOfThePlayerAndTheContainerShowsIt)
{
    InventoryComponent& master = *get<InventoryComponent>(basket);
    master.craftingRejectionSpawns = kj::makeShared<kj::Array<SpawnEntityInfo>>();
    SpawnEntityInfo& steam = master.craftingRejectionSpawns->emplace();
    steam.templateName = "Steam";
    steam.positionOffset = V3(0.0f, 0.0f, 2.0f);
    feed({}, {"Pumpkin", "BigPumpkin"}, false);
    for (const char* name : {"Pumpkin", "BigPumpkin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(live(name).size(), 1u);
        const V3 at = live(name)[0]->getComponent<TransformComponent>()->position;
        // One to one and a half ahead of the player, half a unit to either side, one up.
        EXPECT_GE(at.x, 21.0f);
        EXPECT_LE(at.x, 21.5f);
        EXPECT_LE(std::fabs(at.y), 0.5f);
        EXPECT_FLOAT_EQ(at.z, 1.0f);
    }
    ASSERT_EQ(live("Steam").size(), 1u);
    const V3 at = live("Steam")[0]->getComponent<TransformComponent>()->position;
    // The basket's place (5, 0, 0) plus the spawn's offset (0, 0, 2): the effect belongs to the
    // container, while the items land by the player.
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.z, 2.0f);
}

TEST_F(ContainerFeeding, WithoutAMessageTargetTheOutcomeIsTheSameAndSilent)
{
    // messages keeps the old id, which feed still looks up, so both of its null checks are needed
    // here.
    removeLive(messages);
    const Outcome outcome = feed({}, {"Onion", "GuildMasterToad"}, true);
    EXPECT_EQ(outcome.fedLeft, "");
    EXPECT_EQ(outcome.thrownBack, 2u);
}

TEST_F(ContainerFeeding, AStartedRecipeKeepsItsItemsTimeAndEffects)
{
    map.dayIndex = 3;
    map.timeOfDay = 6.5f;
    InventoryComponent& master = *get<InventoryComponent>(basket);
    master.craftingUseEffects = kj::makeShared<kj::Array<SpawnEntityInfo>>();
    master.craftingUseEffects->emplace().templateName = "Steam";
    // An effect whose template doesn't exist leaves no id behind, so two entries give one id
    // below.
    master.craftingUseEffects->emplace().templateName = "NoSuchTemplate";
    feed({{{"Onion"}}}, {"Onion", "Pumpkin"}, false);
    EXPECT_EQ(master.craftingCurrentRecipeIndex, 0);
    // World time in seconds: 3 days are 72 hours, plus 6.5 makes 78.5, times 3600 is 282600.
    EXPECT_DOUBLE_EQ(master.craftingStartWorldTime, (3 * 24.0 + 6.5) * 3600.0);
    EXPECT_EQ(names(master.craftingItems), "Onion Pumpkin");
    ASSERT_EQ(master.craftingUseEffectIds.count(), 1);
    ASSERT_EQ(live("Steam").size(), 1u);
    EXPECT_EQ(master.craftingUseEffectIds[0], live("Steam")[0]->m_id);
    EXPECT_TRUE(live("Onion").empty());
}

// The cauldron closed with the screen: what it boils leaves its inventory, what it does not
// boil stays with what it kept hidden.
TEST_F(ContainerFeeding, ClosingTheScreenOnABoilContainerFeedsIt)
{
    InventoryComponent& master = *get<InventoryComponent>(basket);
    CraftingRecipe& recipe = master.craftingRecipes.emplace();
    recipe.requiredItems = strings({"Onion"});
    master.items.append(record("Crate")); // not allowed in the inventory: hidden
    // The order matters: the first pass has to leave the pumpkin in the basket.
    // getInventoryContainers then hands it out again in the second, where the added onion
    // completes the recipe and takes the pumpkin with it.
    for (bool boils : {false, true}) {
        SCOPED_TRACE(boils ? "boils" : "stays");
        access(basket, InventoryAccess::Boil);
        InventoryContents contents;
        world.getInventoryContainers(contents);
        EXPECT_EQ(contents.containerLabel, "BOIL IN BASKET");
        contents.containerItems.append(record(boils ? "Onion" : "Pumpkin"));
        // Writing the contents back while the access is Boil is what feeds the basket; the test
        // doesn't call feedContainer itself.
        world.setInventoryContainers(contents);
        EXPECT_EQ(names(master.items), boils ? "Crate" : "Pumpkin Crate");
        EXPECT_EQ(master.craftingCurrentRecipeIndex, boils ? 0 : -1);
        // The pumpkin left in it the first time boils along the second.
        EXPECT_EQ(names(master.craftingItems), boils ? "Pumpkin Onion" : "");
    }
}

} // namespace
