// What quests and dialogue ask of the inventory: name patterns over several names, taking the
// required items (loose ones before equipped ones), the completion test of a quest, and the texts
// of rewards and requirements.
#include "data/QuestDesc.h"
#include "data/components/DialogueComponents.h"
#include "game/factory/ItemRules.h"

#include "ItemRulesSupport.h"

#include <initializer_list>
#include <string>

namespace {

kj::Array<kj::String> strings(std::initializer_list<const char*> texts)
{
    kj::Array<kj::String> out;
    for (const char* text : texts)
        out.append(kj::String(text));
    return out;
}

// The lists point to arrays that live only as long as the cases array in the test, so a case must
// not be kept beyond it.
struct PatternCase {
    std::initializer_list<const char*> patterns;
    std::initializer_list<const char*> names;
    bool met;
    int32_t leftOver;
};

TEST(ItemPatterns, EachPatternNeedsANameOfItsOwn)
{
    // Only the part before the star counts, so Apple*Pie accepts AppleTart. A name serves one
    // pattern: two times Apple* need two apples, and a third name such as Pear is the 1 left over.
    // With * and Pear against Plum and Pear, * uses up Plum and leaves Pear for the second
    // pattern.
    const PatternCase cases[] = {
        {{}, {}, true, 0},
        {{}, {"Apple"}, true, 1},
        {{"Apple*"}, {"AppleRed"}, true, 0},
        {{"Apple*"}, {"Pear"}, false, -1},
        {{"Apple*", "Apple*"}, {"AppleRed"}, false, -1},
        {{"Apple*", "Apple*"}, {"AppleRed", "Pear", "AppleGreen"}, true, 1},
        {{"Apple"}, {"AppleRed"}, false, -1},
        {{"Apple*Pie"}, {"AppleTart"}, true, 0},
        {{"*", "Pear"}, {"Plum", "Pear"}, true, 0},
        {{"Pear", "*"}, {"Pear"}, false, -1},
    };
    for (const PatternCase& c : cases) {
        // Not compared when the patterns are not met; the -1 in those cases is only a filler.
        int32_t leftOver = -1;
        const kj::Array<kj::String> patterns = strings(c.patterns);
        const kj::Array<kj::String> names = strings(c.names);
        EXPECT_EQ(containsAllPatterns(patterns, names, &leftOver), c.met)
            << (c.patterns.size() ? *c.patterns.begin() : "(none)");
        if (c.met) {
            EXPECT_EQ(leftOver, c.leftOver);
        }
    }
}

struct CountCase {
    std::initializer_list<const char*> texts;
    const char* joined;
};

TEST(RewardTexts, PartsJoinWithCommasAndACountInFrontOfRepeats)
{
    const CountCase cases[] = {
        {{}, ""},
        {{"25 XP"}, "25 XP"},
        {{"25 XP", "Apple", "Apple"}, "25 XP and 2x Apple"},
        {{"25 XP", "10 gold", "Apple", "Apple"}, "25 XP, 10 gold and 2x Apple"},
        {{"Apple", "Apple", "Apple"}, "3x Apple"},
    };
    for (const CountCase& c : cases) {
        // Equal texts collapse into one entry with a count, so two apples become 2x Apple. The
        // last entry is joined with "and", the ones before it with commas.
        kj::Array<CountedText> list;
        for (const char* text : c.texts)
            addCountedText(list, kj::String(text));
        EXPECT_EQ(std::string(joinItemList(list).cStr()), c.joined);
    }
}

class QuestItems : public kjtest::ItemRulesTest {
protected:
    std::string extraTemplates() const override
    {
        // Apple2 carries the display name Apple, so a text that shows Apple proves that the name
        // came from the template's component, while item patterns such as Apple2 match the
        // template name.
        return R"(
Apple2 { TransformComponent {} NameComponent { name = 'Apple' } ItemComponent { usableSlots = ['Weapon_R'] } }
Bread { TransformComponent {} NameComponent { name = 'Bread' } ItemComponent {} }
)";
    }
    kj::Hash<kj::String, bool, unsigned short> dissolved;
};

TEST_F(QuestItems, RewardTextNamesItemsByTheirTemplatesAndSkipsNamelessOnes)
{
    EXPECT_EQ(formatRewardText(0, 0, {}, *factory, dissolved), "");
    // Sword and Nowhere leave no trace in the text, not even an extra separator.
    EXPECT_EQ(formatRewardText(25, 10, strings({"Apple2", "Apple2", "Sword", "Nowhere"}), *factory, dissolved),
              "25 XP, 10 gold and 2x Apple");
    EXPECT_EQ(formatRewardText(0, 3, strings({"Bread"}), *factory, dissolved), "3 gold and Bread");
    dissolved.insert(kj::String("Bread"), true);
    EXPECT_EQ(formatRewardText(1, 0, strings({"Bread"}), *factory, dissolved), "1 XP and Dissolved Bread");
    // With false as the second argument the whole name comes out in lower case, including the
    // prefix.
    EXPECT_EQ(formatItemName(kj::String("Bread"), false, kj::String("Bread"), dissolved), "dissolved bread");
}

TEST_F(QuestItems, RequirementTextPutsTheMoneyBeforeTheItems)
{
    QuestDesc quest;
    quest.requiredMoney = 5;
    quest.requiredConsumeItems = strings({"Bread"});
    quest.requiredTakeItems = strings({"Apple2", "Apple2"});
    EXPECT_EQ(formatQuestRequirementText(quest, *factory, dissolved), "5 gold, Bread and 2x Apple");

    // The reward list's join: a name taken out leaves its place to the last one, and a name
    // without a template shows as it stands.
    const struct {
        int32_t money;
        std::initializer_list<const char*> consume, take;
        // Trace for Bread, Apple2 and Nowhere: Bread is taken out first and Nowhere moves into its
        // place, so Nowhere comes next and Apple last. A reward text leaves an unknown template
        // out; here it stays, so the requirement remains visible.
        const char* text;
    } cases[] = {
        {0, {"Bread"}, {"Apple2", "Nowhere"}, "Bread, Nowhere and Apple"},
        {2, {}, {"Nowhere"}, "2 gold and Nowhere"},
        {0, {}, {}, ""},
        {7, {}, {}, "7 gold"},
    };
    // One quest serves all cases, so each pass sets all three fields; a skipped one would carry
    // over from the case before.
    for (const auto& c : cases) {
        quest.requiredMoney = c.money;
        quest.requiredConsumeItems = strings(c.consume);
        quest.requiredTakeItems = strings(c.take);
        EXPECT_EQ(formatQuestRequirementText(quest, *factory, dissolved), c.text);
    }
}

TEST_F(QuestItems, TakingPrefersTheLooseCopyAndThenTakesTheEquippedOneWithItsEntity)
{
    const int32_t hero = spawn("Hero");
    kj::SharedPtr<PersistentEntityData> held = record("Apple2");
    InventoryComponent& inventory = *get<InventoryComponent>(hero);
    inventory.items.append(held);
    ASSERT_NE(equip(hero, held), nullptr);
    // Applies the equipping before the id of the live apple is noted below. The id has to be kept
    // in a variable because the slot that holds it is gone at the end.
    kj::EntityDatabase::getTransaction().commit();
    EquipOp baseline;
    baseline.slotName = "Weapon_R";
    baseline.item = held;
    // The baseline and the quick slot also refer to the held apple, which makes four places, with
    // items and itemSlots, that have to let go of it.
    inventory.baselineOps.append(baseline);
    inventory.quickEquipSlotItems.append(held);
    inventory.activeQuickEquipSlot = 0;
    kj::SharedPtr<PersistentEntityData> loose = record("Apple2");
    // Appended after the held apple, so taking this one first cannot come from the order of the
    // list.
    inventory.items.append(loose);
    const int32_t liveApple = inventory.itemSlots[0].entityId;
    ASSERT_TRUE(exists(liveApple));

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Array<kj::SharedPtr<PersistentEntityData>> first =
        takeItemsByPatterns(transaction, strings({"Apple*"}), &inventory, *factory);
    transaction.commit();
    ASSERT_EQ(first.count(), 1);
    EXPECT_EQ(first[0].get(), loose.get());
    EXPECT_EQ(inventory.itemSlots.count(), 1);

    // Only the equipped copy is left now. The pattern that matches nothing is passed over and does
    // not stop the other from being served.
    kj::Array<kj::SharedPtr<PersistentEntityData>> second =
        takeItemsByPatterns(transaction, strings({"Apple*", "Nothing"}), &inventory, *factory);
    transaction.commit();
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(second[0].get(), held.get());
    EXPECT_TRUE(inventory.items.isEmpty());
    EXPECT_TRUE(inventory.itemSlots.isEmpty());
    EXPECT_TRUE(inventory.baselineOps.isEmpty());
    // The entry is emptied and not removed, so other quick slots would keep their indices. The
    // active index goes from 0 to -1 because it pointed to this entry.
    EXPECT_FALSE(inventory.quickEquipSlotItems[0]);
    EXPECT_EQ(inventory.activeQuickEquipSlot, -1);
    EXPECT_FALSE(exists(liveApple));
    EXPECT_TRUE(takeItemsByPatterns(transaction, strings({"Apple*"}), nullptr, *factory).isEmpty());
}

TEST_F(QuestItems, InventoryPatternsCountSlotItemsAndLooseItems)
{
    const int32_t hero = spawn("Hero");
    InventoryComponent& inventory = *get<InventoryComponent>(hero);
    kj::SharedPtr<PersistentEntityData> held = record("Apple2");
    inventory.items.append(held);
    ASSERT_NE(equip(hero, held), nullptr);
    inventory.items.append(record("Bread"));
    EXPECT_TRUE(inventoryHasAllPatterns(strings({"Apple2", "Bread"}), &inventory));
    EXPECT_FALSE(inventoryHasAllPatterns(strings({"Bread", "Bread"}), &inventory));
    // An empty list of patterns is met even without an inventory; as soon as one pattern is asked
    // for, null fails.
    EXPECT_TRUE(inventoryHasAllPatterns({}, nullptr));
    EXPECT_FALSE(inventoryHasAllPatterns(strings({"Bread"}), nullptr));
}

TEST_F(QuestItems, CompletionAsksForMoneyFlagsItemsAndAreas)
{
    QuestDesc quest;
    quest.name = "Ferry";
    InventoryComponent inventory;
    QuestComponent player;
    // A quest without requirements needs neither player nor inventory; null matters only once a
    // requirement looks at it.
    EXPECT_TRUE(quest.isCompletable(nullptr, nullptr, quests));

    quest.requiredMoney = 3;
    EXPECT_FALSE(quest.isCompletable(&player, nullptr, quests));
    inventory.money = 3;
    EXPECT_TRUE(quest.isCompletable(&player, &inventory, quests));

    quest.requiredFlags = strings({"MetFerryman"});
    EXPECT_FALSE(quest.isCompletable(&player, &inventory, quests));
    quests.questFlags.insert(kj::String("MetFerryman"));

    quest.requiredTakeItems = strings({"Bread"});
    // The taken and consumed items are counted together. Checked apart, each list would pass with
    // the same single bread.
    quest.requiredConsumeItems = strings({"Bread"});
    inventory.items.append(record("Bread"));
    EXPECT_FALSE(quest.isCompletable(&player, &inventory, quests)) << "two patterns need two breads";
    inventory.items.append(record("Bread"));
    EXPECT_TRUE(quest.isCompletable(&player, &inventory, quests));

    quest.requiredVisitAreas = strings({"Marsh"});
    EXPECT_FALSE(quest.isCompletable(nullptr, &inventory, quests));
    player.visitedAreas.insert(kj::String("Marsh"));
    EXPECT_FALSE(quest.isCompletable(&player, &inventory, quests)) << "one area: be there now";
    player.currentAreas.insert(kj::String("Marsh"));
    EXPECT_TRUE(quest.isCompletable(&player, &inventory, quests));

    // With two areas visitedAreas decides: Oakford is never put into currentAreas, and the quest
    // still becomes completable.
    quest.requiredVisitAreas = strings({"Marsh", "Oakford"});
    EXPECT_FALSE(quest.isCompletable(&player, &inventory, quests));
    player.visitedAreas.insert(kj::String("Oakford"));
    EXPECT_TRUE(quest.isCompletable(&player, &inventory, quests)) << "several areas: visited once";

    QuestStorage storage;
    // An unnamed quest fills index 0, so the expected 1 shows a real search by name.
    storage.activeQuests.append(kj::SharedPtr<QuestDesc>(new QuestDesc()));
    storage.activeQuests.append(kj::SharedPtr<QuestDesc>(new QuestDesc(quest)));
    EXPECT_EQ(findActiveQuestIndex(kj::String("Ferry"), storage), 1);
    EXPECT_EQ(findActiveQuestIndex(kj::String("Inn"), storage), -1);
}

} // namespace
