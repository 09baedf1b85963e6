/*
 * Checks the lines that characters show over their heads while nobody talks to them. The first two
 * tests call expandFarTextMarkup directly, which strips the tags from a text and gives back what
 * to show and for how long. The others build talkers with one or more text sets, advance the world
 * with run, and read the label through shown. Each run picks a set by its conditions, then keeps
 * or changes the text by a timer, so the tests feed it exact time steps. State that spans runs
 * sits in the dialogue component: the set index, the timer and each set's next text.
 */
#include "simulation/interaction/FarTexts.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(FarTextMarkup, DelayTagsAreRemovedAndTheLastFiniteOneSetsTheDelay)
{
    // The set's own delay is 4 in all rows. The last tag pair decides, even when its number is
    // unusable: 1 followed by 3 gives 3, but 1 followed by nan gives 4, not 1. The value 1e999 is
    // too large for a float and counts as infinite.
    const struct {
        const char* text;
        const char* expectedText;
        float expectedDelay;
    } cases[] = {
        {"Fine day.", "Fine day.", 4.0f},
        {"Fine<DELAY>2.5</DELAY> day.", "Fine day.", 2.5f},
        {"<DELAY>1</DELAY>Ferry<DELAY>3</DELAY>man", "Ferryman", 3.0f},
        {"<DELAY>0.5</DELAY>", "", 0.5f},
        // A closing tag before its opening one is text; the search ends without a pair.
        {"</DELAY>x<DELAY>2", "</DELAY>x<DELAY>2", 4.0f},
        {"</DELAY>Mud<DELAY>2</DELAY>", "</DELAY>Mud", 2.0f},
        // Delays that are no finite number keep the set's delay.
        {"<DELAY>nan</DELAY>Hush", "Hush", 4.0f},
        {"<DELAY>inf</DELAY>Hush", "Hush", 4.0f},
        {"<DELAY>1e999</DELAY>Hush", "Hush", 4.0f},
        {"<DELAY>1</DELAY><DELAY>nan</DELAY>Hush", "Hush", 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FarTextMarkup shown = expandFarTextMarkup(kj::String(c.text), 4.0f, nullptr);
        EXPECT_EQ(shown.text, c.expectedText);
        EXPECT_EQ(shown.delay, c.expectedDelay);
    }
}

TEST(FarTextMarkup, TheSingleItemTagShowsTheItemOrTheWordBetweenTheTags)
{
    // A null item keeps the word between the tags, while an item replaces that word in each pair,
    // as "Pie and Pie" shows. Nested tags without an item are all stripped, down to the inner "x".
    const struct {
        const char* text;
        const char* item;
        const char* expected;
    } cases[] = {
        {"On the shelf: <SINGLE_ITEM_ON_AREA>nothing</SINGLE_ITEM_ON_AREA>.", nullptr, "On the shelf: nothing."},
        {"On the shelf: <SINGLE_ITEM_ON_AREA>nothing</SINGLE_ITEM_ON_AREA>.", "Eel Stew", "On the shelf: Eel Stew."},
        {"<SINGLE_ITEM_ON_AREA>a</SINGLE_ITEM_ON_AREA> and <SINGLE_ITEM_ON_AREA>b</SINGLE_ITEM_ON_AREA>", "Pie",
         "Pie and Pie"},
        {"</SINGLE_ITEM_ON_AREA>x<SINGLE_ITEM_ON_AREA>", "Pie", "</SINGLE_ITEM_ON_AREA>x<SINGLE_ITEM_ON_AREA>"},
        // A name holding the tags is put in once and not expanded again.
        {"<SINGLE_ITEM_ON_AREA>x</SINGLE_ITEM_ON_AREA>!", "<SINGLE_ITEM_ON_AREA>y</SINGLE_ITEM_ON_AREA>",
         "<SINGLE_ITEM_ON_AREA>y</SINGLE_ITEM_ON_AREA>!"},
        {"<SINGLE_ITEM_ON_AREA><SINGLE_ITEM_ON_AREA>x</SINGLE_ITEM_ON_AREA></SINGLE_ITEM_ON_AREA>", nullptr, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The string is built in both cases, but its address is passed on only when the row has an
        // item. A null pointer, not an empty name, stands for no item.
        const kj::String item(c.item ? c.item : "");
        EXPECT_EQ(expandFarTextMarkup(kj::String(c.text), 1.0f, c.item ? &item : nullptr).text, c.expected);
    }
}

class FarTexts : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        commitEntity({HUDComponent::s_typeId});
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId});
        // With -1 no talker is in focus until a test calls focus.
        component<InteractionComponent>(player).focusedEntity = -1;
    }
    // Carries just what a far text needs. Quest, AI, instance or inventory components are added
    // per test, as their presence changes the rules that apply.
    kj::Entity* addTalker(std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{DialogueComponent::s_typeId, LabelComponent::s_typeId, TransformComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        return commitEntity(types);
    }
    // The returned reference is to the element inside the talker's farTextSets. Tests finish with
    // it before adding a further set to the same talker.
    static FarTextSet& addSet(kj::Entity* talker, std::initializer_list<const char*> texts, float delay = 2.0f)
    {
        FarTextSet& set = component<DialogueComponent>(talker).farTextSets.emplace();
        for (const char* text : texts)
            set.farTexts.append(kj::String(text));
        set.farTextChangeDelay = delay;
        return set;
    }
    // The text the label shows next, or "-" when it was cleared.
    static std::string shown(kj::Entity* talker)
    {
        const LabelComponent& label = component<LabelComponent>(talker);
        if (!label.nextText.hasValue() || label.state != LabelState::Visible)
            return "-";
        return label.nextText.value().text.cStr();
    }
    void focus(kj::Entity* talker) { component<InteractionComponent>(player).focusedEntity = talker ? talker->m_id : -1; }
    // Advances far texts alone by dt seconds. The label itself is not updated, which is why shown
    // reads the text queued for it.
    void run(float dt) { updateFarTexts(world, dt); }

    kj::Entity* player = nullptr;
};

// Set 0 has no conditions and always qualifies, while set 1 gets the condition under test. An
// expected index of 1 thus means the condition holds, and 0 means the choice fell back.
TEST_F(FarTexts, TheLastSetWhoseConditionsHoldIsChosen)
{
    const struct {
        const char* name;
        // Receives the second set after it was added, so a row changes just the condition it is
        // about.
        std::function<void(kj::Entity* talker, FarTextSet& last)> arrange;
        int32_t expectedIndex;
    } cases[] = {
        {"no conditions", [](kj::Entity*, FarTextSet&) {}, 1},
        {"an id", [](kj::Entity*, FarTextSet& last) { last.farTextSetId = "AfterTheFerry"; }, 0},
        {"a flag missing",
         [](kj::Entity*, FarTextSet& last) { last.requiredAllFlags.append(kj::String("FerryRepaired")); }, 0},
        {"a forbidden flag",
         [](kj::Entity*, FarTextSet& last) { last.forbiddenAnyFlag.append(kj::String("MarshVisited")); }, 0},
        {"focus required, not focused", [](kj::Entity*, FarTextSet& last) { last.isPlayerFocusRequired = true; }, 0},
        {"in the one area", [](kj::Entity*, FarTextSet& last) { last.requiredVisitAreas.append(kj::String("Area_Inn")); },
         1},
        {"only visited the one area",
         [](kj::Entity*, FarTextSet& last) { last.requiredVisitAreas.append(kj::String("Area_Marsh")); }, 0},
        {"visited both areas",
         [](kj::Entity*, FarTextSet& last) {
             last.requiredVisitAreas.append(kj::String("Area_Marsh"));
             last.requiredVisitAreas.append(kj::String("Area_Inn"));
         },
         1},
        {"visited one of two",
         [](kj::Entity*, FarTextSet& last) {
             last.requiredVisitAreas.append(kj::String("Area_Marsh"));
             last.requiredVisitAreas.append(kj::String("Area_Ferry"));
         },
         0},
    };
    quests.questFlags.insert(kj::String("MarshVisited"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Entity* talker = addTalker({QuestComponent::s_typeId});
        QuestComponent& quest = component<QuestComponent>(talker);
        // The talker is in the inn now and has visited the inn and the marsh. One required area
        // must be a current one, so the marsh alone fails. Two or more need only have been
        // visited, so marsh and inn pass, while marsh and ferry fail.
        quest.currentAreas.insert(kj::String("Area_Inn"));
        quest.visitedAreas.insert(kj::String("Area_Inn"));
        quest.visitedAreas.insert(kj::String("Area_Marsh"));
        addSet(talker, {"Morning."});
        c.arrange(talker, addSet(talker, {"Evening."}));
        run(0.1f);
        EXPECT_EQ(component<DialogueComponent>(talker).currentFarTextSetIndex, c.expectedIndex);
        removeEntity(talker);
    }
}

TEST_F(FarTexts, NoSetChosenKeepsTheLastChoiceAndAreasHoldWithoutQuestState)
{
    kj::Entity* talker = addTalker();
    FarTextSet& only = addSet(talker, {"Morning."});
    only.farTextSetId = "Greeting";
    // Starts without a choice. The only set has an id, which keeps it from being chosen by
    // conditions, so the index stays -1 and the label is cleared.
    component<DialogueComponent>(talker).currentFarTextSetIndex = -1;
    run(0.1f);
    EXPECT_EQ(component<DialogueComponent>(talker).currentFarTextSetIndex, -1);
    EXPECT_EQ(shown(talker), "-");

    // Without the id the set can be chosen. This talker has no quest component, and its area
    // condition then counts as met.
    only.farTextSetId = kj::String();
    only.requiredVisitAreas.append(kj::String("Area_Inn"));
    run(0.1f);
    EXPECT_EQ(component<DialogueComponent>(talker).currentFarTextSetIndex, 0);
    // Now no set qualifies, yet the index stays at 0: a failed search does not reset an earlier
    // choice.
    only.requiredAllFlags.append(kj::String("Never"));
    run(0.1f);
    EXPECT_EQ(component<DialogueComponent>(talker).currentFarTextSetIndex, 0);
}

TEST_F(FarTexts, TextsFollowEachOtherOnTheirDelaysAndCycleOrStopAtTheLast)
{
    for (bool isCycling : {true, false}) {
        SCOPED_TRACE(isCycling);
        kj::Entity* talker = addTalker();
        FarTextSet& set = addSet(talker, {"The ferry is late.", "Mind<DELAY>0.5</DELAY> the eels."}, 2.0f);
        set.isFarTextCycling = isCycling;
        // The first run shows the first text and starts its 2 seconds, without counting its own
        // 0.25. Then 1.75 leaves 0.25 to go, and the next 0.25 brings the second text. That one
        // replaces the delay with its own 0.5, so the last step ends it exactly. All these steps
        // are exact in binary, so no rounding shifts a change.
        const struct {
            float dt;
            const char* expected;
        } steps[] = {{0.25f, "The ferry is late."}, {1.75f, "The ferry is late."}, {0.25f, "Mind the eels."},
                     {0.5f, isCycling ? "The ferry is late." : "Mind the eels."}};
        for (const auto& step : steps) {
            run(step.dt);
            EXPECT_EQ(shown(talker), step.expected);
        }
        if (!isCycling) {
            // At the end of a set that does not cycle the timer rests at 0, and the next index
            // stays at 2, one past the last text.
            EXPECT_EQ(component<DialogueComponent>(talker).farTextChangeTimer, 0.0f);
            EXPECT_EQ(set.nextFarTextIndex, 2);
        }
        removeEntity(talker);
    }
}

// A stored index below zero (a data file can hold one) starts the set again instead of reading
// before its first text.
TEST_F(FarTexts, ANegativeNextIndexStartsAtTheFirstText)
{
    kj::Entity* talker = addTalker();
    addSet(talker, {"First.", "Second."}).nextFarTextIndex = -3;
    run(0.1f);
    EXPECT_EQ(shown(talker), "First.");
    // The first text was shown and the index moved on from 0, not from the stored -3.
    EXPECT_EQ(component<DialogueComponent>(talker).farTextSets[0].nextFarTextIndex, 1);
}

TEST_F(FarTexts, ATextEmptyAfterItsMarkupClearsTheLabel)
{
    kj::Entity* talker = addTalker();
    // The second text consists of nothing but its tag. Once the first second has passed, it has to
    // clear the label instead of leaving "Hello." standing.
    addSet(talker, {"Hello.", "<DELAY>1</DELAY>"}, 1.0f);
    run(0.1f);
    EXPECT_EQ(shown(talker), "Hello.");
    run(1.0f);
    EXPECT_EQ(shown(talker), "-");
}

TEST_F(FarTexts, ASetShownOnlyInFocusWaitsForThePlayersLook)
{
    kj::Entity* talker = addTalker();
    FarTextSet& set = addSet(talker, {"Psst.", "Over here."}, 5.0f);
    set.isFarTextAllowedOnlyInFocus = true;
    focus(talker);
    run(0.1f);
    EXPECT_EQ(shown(talker), "Psst.");
    focus(nullptr);
    run(0.1f);
    EXPECT_EQ(shown(talker), "-");
    // Losing focus drops the remaining time but keeps the place in the set. When the player looks
    // again, the second text appears at once, although the 5 seconds of the first had not run out.
    EXPECT_EQ(component<DialogueComponent>(talker).farTextChangeTimer, 0.0f);
    focus(talker);
    run(0.1f);
    EXPECT_EQ(shown(talker), "Over here.");
}

TEST_F(FarTexts, AnAggroedCharacterShowsNoFarTextUnlessItsDialogueAllowsIt)
{
    // An entry in the aggro list is not enough by itself. It must be aggroed or have threatening
    // time left, and the dialogue's own permission overrides both.
    const struct {
        bool isAggroedAt;
        float threatening;
        bool isAllowed;
        const char* expected;
    } cases[] = {{true, 0.0f, false, "-"},
                 {false, 1.0f, false, "-"},
                 {false, 0.0f, false, "Halt."},
                 {true, 0.0f, true, "Halt."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isAggroedAt << c.threatening << c.isAllowed);
        kj::Entity* guard = addTalker({AIControlComponent::s_typeId});
        addSet(guard, {"Halt."});
        component<DialogueComponent>(guard).isFarTextAllowedInAggro = c.isAllowed;
        AggroListItem& item = component<AIControlComponent>(guard).s.aggroList.emplace();
        item.isAggroedAt = c.isAggroedAt;
        item.threateningTimer = c.threatening;
        run(0.1f);
        EXPECT_EQ(shown(guard), c.expected);
        removeEntity(guard);
    }
}

TEST_F(FarTexts, TheTimerWaitsWhileTheTalkerIsOutOfViewOrItsLinkedEntitiesAreMissing)
{
    kj::Entity* talker = addTalker({InstanceComponent::s_typeId});
    FarTextSet& set = addSet(talker, {"One.", "Two."}, 1.0f);
    // Makes the timer depend on the player being able to see the change. Both the culled talker
    // and the active screen caption below hold it back.
    set.isOnlyVisibleFarTextChanged = true;
    run(0.1f);
    EXPECT_EQ(shown(talker), "One.");
    component<InstanceComponent>(talker).isCulled = true;
    // Five seconds are far more than the delay of 1, so an unchanged text proves that the timer
    // stood still.
    run(5.0f);
    EXPECT_EQ(shown(talker), "One.");
    component<InstanceComponent>(talker).isCulled = false;
    world.hooks.screenFade = [] {
        HudFadeState fade;
        fade.hasActiveCaption = true;
        return fade;
    };
    run(5.0f);
    EXPECT_EQ(shown(talker), "One.");
    // With the hook removed no caption is active. The full delay of 1 second is then still to run,
    // and a single step of that length brings the second text.
    world.hooks.screenFade = nullptr;
    run(1.0f);
    EXPECT_EQ(shown(talker), "Two.");

    kj::Entity* ferry = addTalker();
    FarTextSet& linked = addSet(ferry, {"Waiting.", "Here he is."}, 1.0f);
    // The missing partner does not hold back the first text, just the change to the next one.
    linked.linkedUniqueIdentifiers.append(kj::String("Ferryman"));
    run(0.1f);
    EXPECT_EQ(shown(ferry), "Waiting.");
    run(5.0f);
    EXPECT_EQ(shown(ferry), "Waiting.");
    kj::Entity* ferryman = commitEntity({NameComponent::s_typeId});
    // The link is resolved by this identifier. The entity needs no dialogue or transform for it,
    // and the timer runs on from the next update.
    component<NameComponent>(ferryman).uniqueIdentifier = "Ferryman";
    run(1.0f);
    EXPECT_EQ(shown(ferry), "Here he is.");
}

TEST_F(FarTexts, TheSingleItemIsTheOneLyingOnTheAreaTheInventoryReaches)
{
    kj::Entity* cook = addTalker({InventoryComponent::s_typeId});
    component<InventoryComponent>(cook).accessLevitatingItemsOnArea = "Area_InnCounter";
    // A delay of 0 leaves no wait between runs, so the same text is expanded anew and follows what
    // lies on the counter.
    addSet(cook, {"Today: <SINGLE_ITEM_ON_AREA>nothing</SINGLE_ITEM_ON_AREA>."}, 0.0f);
    run(0.1f);
    EXPECT_EQ(shown(cook), "Today: nothing.");
    kj::Entity* stew = commitEntity({ItemComponent::s_typeId, TransformComponent::s_typeId, NameComponent::s_typeId});
    component<ItemComponent>(stew).levitatingOnArea = "Area_InnCounter";
    component<NameComponent>(stew).name = "Eel Stew";
    // The dissolved list is keyed by this entity name, not by the displayed one. The match puts
    // "Dissolved" before "Eel Stew" in the text.
    stew->m_name = "Item_EelStew";
    world.dissolvedTemplateNames.insert(kj::String("Item_EelStew"), true);
    run(0.1f);
    EXPECT_EQ(shown(cook), "Today: Dissolved Eel Stew.");
    // An inventory that reaches no area finds no item, not the first one lying nowhere.
    component<InventoryComponent>(cook).accessLevitatingItemsOnArea = kj::String();
    component<ItemComponent>(stew).levitatingOnArea = kj::String();
    run(0.1f);
    EXPECT_EQ(shown(cook), "Today: nothing.");
}

} // namespace
