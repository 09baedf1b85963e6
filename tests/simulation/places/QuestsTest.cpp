// Quests and their rewards: accepting puts a quest first and grants its start rewards, handing it
// in takes the money and items (carried before equipped), pays the giver, grants, shows and plays
// once, and the reward lists name their items with counts.
#include "simulation/places/Quests.h"

#include "data/QuestDesc.h"
#include "data/components/HudComponents.h"
#include "game/WorldFlags.h"

#include "../items/ItemRulesSupport.h"
#include "support/CaptureSupport.h"
#include "support/LoopbackAudioSupport.h"

#include <initializer_list>
#include <set>
#include <string>

namespace {

kj::Array<kj::String> strings(std::initializer_list<const char*> texts)
{
    kj::Array<kj::String> out;
    for (const char* text : texts)
        out.append(kj::String(text));
    return out;
}

// Supplies the item templates, sounds and empty components that the quest functions take as
// arguments. The player cursor starts with null pointers, so a test that completes quests first
// points it at an inventory and a level-up component.
class Quests : public kjtest::ItemRulesTest {
protected:
    void SetUp() override
    {
        ItemRulesTest::SetUp();
        // The handles are kept because played() and playCount() recognise a sound by identity, not
        // by name.
        fanfare3 = sound.addSound("Fanfare3", 0.05);
        fanfare10 = sound.addSound("Fanfare10", 0.05);
    }
    // Each template covers one case: Arrow can be equipped, Ingot has a display name that differs
    // from its template name, and Nameless has no name component, so its template name has to
    // stand in.
    std::string extraTemplates() const override
    {
        return R"(
Arrow { TransformComponent {} NameComponent { name = 'Arrow' } ItemComponent { usableSlots = ['Weapon_R'] } }
Bread { TransformComponent {} NameComponent { name = 'Bread' } ItemComponent {} }
Ingot { TransformComponent {} NameComponent { name = 'Iron Ingot' } ItemComponent {} }
Nameless { TransformComponent {} ItemComponent {} }
)";
    }

    // Everything but the name keeps its default, so a test sets only the requirements and rewards
    // it is about.
    kj::SharedPtr<QuestDesc> quest(const char* name)
    {
        kj::SharedPtr<QuestDesc> desc(new QuestDesc());
        desc->name = name;
        return desc;
    }
    // The volume the named sound last played at as a one-shot, or -1.
    float played(const kj::Handle<Sound>& which)
    {
        // No real volume is negative, so a sound that never played fails every volume check. Later
        // records overwrite earlier ones, which leaves the last.
        float volume = -1.0f;
        for (const GameAudio::ChannelRecord& record : sound.audio().oneShotChannels())
            if (record.sound.get() == which.get())
                volume = record.volume;
        return volume;
    }
    int playCount(const kj::Handle<Sound>& which)
    {
        int count = 0;
        for (const GameAudio::ChannelRecord& record : sound.audio().oneShotChannels())
            count += record.sound.get() == which.get();
        return count;
    }
    // Joins the template names with spaces in inventory order, so a comparison checks order and
    // repeats as well as content.
    static std::string templates(const InventoryComponent& inventory)
    {
        std::string out;
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items)
            out += std::string(out.empty() ? "" : " ") + item->templateName.cStr();
        return out;
    }
    // Hands in by name within its own transaction and commits it, so removed entities are gone
    // when the test looks. Both the giver and the message component may be null.
    void complete(const char* name, shared::InteractionViewCursor* giver, DisplayMessageComponent* shown)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        completeQuest(transaction, kj::String(name), giver, player, shown, *factory, quests, &sound.audio(),
                      dissolved);
        transaction.commit();
    }

    kjtest::LoopbackAudio sound;
    kj::Handle<Sound> fanfare3;
    kj::Handle<Sound> fanfare10;
    DissolvedTemplateMap dissolved;
    InventoryComponent inventory;
    LevelUpComponent levelUp;
    DisplayMessageComponent messages;
    shared::PlayerViewCursor player{};
};

TEST_F(Quests, AcceptingPutsTheQuestFirstSetsItsFlagAndGrantsTheStartRewards)
{
    kj::SharedPtr<QuestDesc> first = quest("Cold Forge");
    first->startRewardExperience = 10;
    first->startRewardMoney = 3;
    // The unknown name stands between two real ones, so the test also shows that skipping it does
    // not end the loop: both loaves arrive and the message counts only them.
    first->startRewardItems = strings({"Bread", "NoSuchTemplate", "Bread"});
    kj::SharedPtr<QuestDesc> second = quest("Lost Ring");
    // The 3 gold of the start reward are added to these 4, giving 7.
    inventory.money = 4;

    acceptQuest(first, &inventory, &levelUp, &messages, *factory, quests, &sound.audio(), dissolved, true);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Cold Forge Accepted")));
    EXPECT_EQ(levelUp.experience, 10);
    EXPECT_EQ(inventory.money, 7);
    EXPECT_EQ(templates(inventory), "Bread Bread") << "a reward without a template is passed over";
    EXPECT_STREQ(messages.message.cStr(), "You received 10 XP, 3 gold and 2x Bread.");
    EXPECT_EQ(messages.currentPriority, 2);
    EXPECT_FLOAT_EQ(played(fanfare10), 0.2f);

    // Cleared so that any text found after the second acceptance must come from that acceptance.
    messages.message = kj::String();
    acceptQuest(second, &inventory, &levelUp, &messages, *factory, quests, &sound.audio(), dissolved, false);
    ASSERT_EQ(quests.activeQuests.count(), 2);
    EXPECT_EQ(quests.activeQuests[0].get(), second.get()) << "the newest first";
    EXPECT_EQ(quests.activeQuests[1].get(), first.get());
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Lost Ring Accepted")));
    EXPECT_TRUE(messages.message.isEmpty()) << "no rewards, no message";
    EXPECT_EQ(playCount(fanfare10), 1) << "no fanfare asked for";
}

// The 9 gold and the bread have nowhere to go and are dropped, while the quest still becomes
// active. Message component and audio are null as well, so acceptance has to cope without all
// three.
TEST_F(Quests, AcceptingWithoutAnInventoryGrantsOnlyTheExperience)
{
    kj::SharedPtr<QuestDesc> desc = quest("Errand");
    desc->startRewardExperience = 5;
    desc->startRewardMoney = 9;
    desc->startRewardItems = strings({"Bread"});
    acceptQuest(desc, nullptr, &levelUp, nullptr, *factory, quests, nullptr, dissolved, true);
    EXPECT_EQ(levelUp.experience, 5);
    EXPECT_EQ(quests.activeQuests.count(), 1);
}

// Sets up a hero and a quest giver as live entities, with two quests accepted. "Other" is accepted
// last and so stands first in the active list, which means handing in "Cold Forge" has to find it
// by name and not by position.
class QuestHandIn : public Quests {
protected:
    void SetUp() override
    {
        Quests::SetUp();
        hero = spawn("Hero");
        keeper = spawn("Holder");
        heroInventory = get<InventoryComponent>(hero);
        player.inventory = heroInventory;
        player.levelUp = &levelUp;
        giver.inventory = get<InventoryComponent>(keeper);

        kj::SharedPtr<QuestDesc> desc = quest("Cold Forge");
        desc->requiredMoney = 30;
        // The entry "Arrow*" is met by a plain Arrow. Items on this list pass to the giver,
        // whereas the bread on the consume list leaves the hero without reaching anyone.
        desc->requiredTakeItems = strings({"Arrow*", "Ingot"});
        desc->requiredConsumeItems = strings({"Bread"});
        desc->completionRewardExperience = 50;
        desc->completionRewardMoney = 10;
        desc->completionRewardItems = strings({"Arrow", "Arrow"});
        // Accepted without messages, audio or fanfare, so whatever the tests later read or count
        // comes from the hand-in.
        acceptQuest(desc, heroInventory, &levelUp, nullptr, *factory, quests, nullptr, dissolved, false);
        acceptQuest(quest("Other"), heroInventory, &levelUp, nullptr, *factory, quests, nullptr, dissolved, false);
    }
    // An arrow in the hand, then a loose one, the ingot and bread.
    void carry()
    {
        // The equipped arrow goes into the inventory first, so taking simply the first match would
        // pick it. Only a real preference for loose items leaves it in the hand.
        equipped = record("Arrow");
        heroInventory->items.append(equipped);
        ASSERT_NE(equip(hero, equipped), nullptr);
        kj::EntityDatabase::getTransaction().commit();
        loose = record("Arrow");
        heroInventory->items.append(loose);
        heroInventory->items.append(record("Ingot"));
        heroInventory->items.append(record("Bread"));
    }

    int32_t hero = -1;
    int32_t keeper = -1;
    // Points into the hero entity's own component and is not owned here, so it is valid only while
    // that entity lives.
    InventoryComponent* heroInventory = nullptr;
    shared::InteractionViewCursor giver{};
    // Both records are kept so that a test can tell by pointer which of two otherwise equal arrows
    // changed hands.
    kj::SharedPtr<PersistentEntityData> equipped;
    kj::SharedPtr<PersistentEntityData> loose;
};

TEST_F(QuestHandIn, TheGiverGetsTheMoneyAndTheLooseItemsAndThePlayerTheRewardsOnce)
{
    carry();
    // Less than the price of 30 on purpose: completion does not turn the hero away, but takes what
    // he has and stops at zero.
    heroInventory->money = 20;
    // Capturing starts before the first hand-in, because the flag's log line is counted further
    // down.
    kjtest::StderrCapture log;
    complete("Cold Forge", &giver, &messages);
    // The repeat must change nothing: the quest has left the active list, so there is no second
    // payment, reward, fanfare or log line.
    complete("Cold Forge", &giver, &messages);
    const std::string text = log.take();

    EXPECT_EQ(heroInventory->money, 10) << "20 paid down to 0, then 10 granted";
    EXPECT_EQ(giver.inventory->money, 30) << "the full price";
    EXPECT_EQ(templates(*giver.inventory), "Arrow Ingot");
    ASSERT_EQ(giver.inventory->items.count(), 2);
    EXPECT_EQ(giver.inventory->items[0].get(), loose.get()) << "the carried arrow before the equipped one";
    EXPECT_EQ(heroInventory->itemSlots.count(), 1) << "the equipped arrow stays in its slot";
    // Of the four items carried, the loose arrow, the ingot and the bread are gone; the equipped
    // arrow remains and two arrows are granted.
    EXPECT_EQ(templates(*heroInventory), "Arrow Arrow Arrow") << "the equipped one and the two rewards";
    EXPECT_EQ(levelUp.experience, 50);

    EXPECT_TRUE(quests.questFlags.contains(kj::String("Cold Forge Completed")));
    ASSERT_EQ(quests.completedQuests.count(), 1) << "the second hand-in finds no active quest";
    EXPECT_EQ(quests.completedQuests[0]->name, "Cold Forge");
    ASSERT_EQ(quests.activeQuests.count(), 1);
    EXPECT_EQ(quests.activeQuests[0]->name, "Other");

    EXPECT_STREQ(messages.message.cStr(), "\"COLD FORGE\"\nReceived 50 XP, 10 gold and 2x Arrow.");
    EXPECT_EQ(messages.currentPriority, 4);
    EXPECT_EQ(playCount(fanfare3), 1);
    EXPECT_FLOAT_EQ(played(fanfare3), 0.7f);
    size_t logged = 0;
    // Counts the occurrences by searching on from one character past each hit, so a flag that was
    // set twice would show as two.
    for (size_t at = text.find("Set flag \"Cold Forge Completed\"."); at != std::string::npos;
         at = text.find("Set flag \"Cold Forge Completed\".", at + 1))
        ++logged;
    EXPECT_EQ(logged, 1u) << text;
}

TEST_F(QuestHandIn, TheEquippedItemGoesWhenNoCarriedOneIsLeft)
{
    equipped = record("Arrow");
    heroInventory->items.append(equipped);
    ASSERT_NE(equip(hero, equipped), nullptr);
    kj::EntityDatabase::getTransaction().commit();
    // Read before the hand-in, since the slot that holds the id is emptied by it.
    const int32_t liveArrow = heroInventory->itemSlots[0].entityId;
    complete("Cold Forge", &giver, nullptr);
    // Only the arrow arrives: the hero has no ingot to give, and the missing item does not stop
    // the hand-in.
    ASSERT_EQ(giver.inventory->items.count(), 1);
    EXPECT_EQ(giver.inventory->items[0].get(), equipped.get());
    EXPECT_TRUE(heroInventory->itemSlots.isEmpty());
    EXPECT_FALSE(exists(liveArrow)) << "the item's entity leaves with it";
}

TEST_F(QuestHandIn, WithoutAGiverInventoryTheTakenThingsVanishAndTheFanfareStillPlays)
{
    carry();
    heroInventory->money = 100;
    // The cursor itself is there but its inventory pointer is null, unlike the tests that pass no
    // giver at all.
    shared::InteractionViewCursor bare{};
    complete("Cold Forge", &bare, nullptr);
    EXPECT_EQ(heroInventory->money, 100 - 30 + 10);
    // The keeper's inventory was never passed in, so it must stay as it was.
    EXPECT_EQ(giver.inventory->money, 0);
    EXPECT_TRUE(giver.inventory->items.isEmpty());
    EXPECT_EQ(templates(*heroInventory), "Arrow Arrow Arrow");
    EXPECT_FLOAT_EQ(played(fanfare3), 0.7f) << "no message component, the fanfare all the same";
}

TEST_F(QuestHandIn, AQuestWithoutRewardsShowsOnlyItsNameAndAnInactiveOneDoesNothing)
{
    // An unknown name has to return before any effect, so message, fanfare count and flag are all
    // checked before a real quest is completed.
    complete("Not Taken", nullptr, &messages);
    EXPECT_TRUE(messages.message.isEmpty());
    EXPECT_EQ(playCount(fanfare3), 0);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Not Taken Completed")));

    complete("Other", nullptr, &messages);
    // The line break after the name stays even when no reward text follows it.
    EXPECT_STREQ(messages.message.cStr(), "\"OTHER\"\n");
    EXPECT_EQ(playCount(fanfare3), 1);
}

// A rule that sets a quest's completion flag hands the quest in: "Wolves Completed" completes
// "Wolves" once; the name is what stands before the last " Completed".
TEST_F(Quests, ACompletionFlagCompletesItsQuestOnce)
{
    player.levelUp = &levelUp;
    player.inventory = &inventory;
    // The third name contains " Completed" itself. Its flag, "The Completed Map Completed", must
    // be cut at the last match; cutting at the first would look for a quest called "The".
    for (const char* name : {"Wolves", "Bears", "The Completed Map"}) {
        kj::SharedPtr<QuestDesc> desc = quest(name);
        desc->completionRewardExperience = 5;
        acceptQuest(desc, &inventory, &levelUp, nullptr, *factory, quests, nullptr, dissolved, false);
    }
    setFlag(quests.questFlags, kj::String("Wolves Completed"));
    setFlag(quests.questFlags, kj::String("The Completed Map Completed"));
    // Accepting had already set this flag. It is here to show that only the completion ending
    // hands a quest in, so Bears stays active.
    setFlag(quests.questFlags, kj::String("Bears Accepted"));
    // The flags stay set after the first pass, so the second meets them again and must find no
    // active quest. Two quests at 5 XP each give 10, not 20.
    for (int pass = 0; pass < 2; ++pass) {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        completeFlaggedQuests(transaction, player, &messages, *factory, quests, &sound.audio(), dissolved);
        transaction.commit();
    }
    EXPECT_EQ(levelUp.experience, 10) << "each rewarded once";
    EXPECT_EQ(playCount(fanfare3), 2);
    ASSERT_EQ(quests.completedQuests.count(), 2);
    // Collected into a set, so the check does not depend on the order in which the flags are
    // visited.
    std::set<std::string> completed;
    for (const kj::SharedPtr<QuestDesc>& done : quests.completedQuests)
        completed.insert(done->name.cStr());
    EXPECT_EQ(completed, (std::set<std::string>{"The Completed Map", "Wolves"}));
    ASSERT_EQ(quests.activeQuests.count(), 1);
    EXPECT_EQ(quests.activeQuests[0]->name, "Bears");

    // A flag for a quest never accepted completes nothing.
    setFlag(quests.questFlags, kj::String("Owls Completed"));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    completeFlaggedQuests(transaction, player, &messages, *factory, quests, &sound.audio(), dissolved);
    transaction.commit();
    EXPECT_EQ(quests.completedQuests.count(), 2);
}

TEST_F(Quests, RewardListsCountRepeatsAndJoinWithCommasAndAnd)
{
    // One row of the table: the template names that go in, whether the list opens the text, and
    // the exact text expected.
    struct Case {
        std::initializer_list<const char*> names;
        bool isFirstInText;
        const char* text;
    };
    // Names come out in the order they are taken, not the order given. For Arrow, Bread, Ingot,
    // the arrow is taken first and the ingot moves into its place, so the ingot is named before
    // the bread. When the list does not open the text it starts with a separator: " and " if a
    // single entry follows, ", " if there are more.
    const Case cases[] = {
        {{}, true, ""},
        {{"Bread"}, true, "Bread"},
        {{"Bread"}, false, " and Bread"},
        {{"Arrow", "Bread", "Ingot"}, true, "Arrow, Iron Ingot and Bread"},
        {{"Arrow", "Arrow", "Bread"}, true, "2x Arrow and Bread"},
        {{"Arrow", "Bread", "Arrow"}, false, ", 2x Arrow and Bread"},
        {{"Bread", "Arrow", "Arrow", "Bread", "Arrow"}, true, "2x Bread and 3x Arrow"},
        {{"Nameless", "NoSuchTemplate"}, true, "Nameless and NoSuchTemplate"},
        // The last name fills the first one's place, so the bread comes before the untemplated text.
        {{"Arrow", "Arrow", "5 gold", "Bread"}, true, "2x Arrow, Bread and 5 gold"},
    };
    for (const Case& c : cases) {
        const kj::String joined = joinRewardList(strings(c.names), c.isFirstInText, *factory, dissolved);
        // Names the failing row by its first entry; the size check keeps the empty row from
        // reading past its list.
        EXPECT_STREQ(joined.cStr(), c.text) << (c.names.size() ? *c.names.begin() : "(none)");
    }
    // Gold already opens the sentence, so the list is told it is not first and brings its own
    // comma. Two different items follow, hence ", " and not " and ".
    const kj::String afterGold = kj::String::format(
        "%s%s", formatGoldAmount(5).cStr(),
        joinRewardList(strings({"Arrow", "Arrow", "Bread"}), false, *factory, dissolved).cStr());
    EXPECT_STREQ(afterGold.cStr(), "5 gold, 2x Arrow and Bread");
}

TEST_F(Quests, ASingleItemIsNamedByItsTemplateAndADissolvedOneSaysSo)
{
    EXPECT_STREQ(formatSingleItemName(kj::String("Ingot"), *factory, dissolved).cStr(), "Iron Ingot");
    // The map is keyed by template name, "Ingot", while the text shows the display name, "Iron
    // Ingot", behind the prefix.
    dissolved.insert(kj::String("Ingot"), true);
    EXPECT_STREQ(formatSingleItemName(kj::String("Ingot"), *factory, dissolved).cStr(), "Dissolved Iron Ingot");
    // Zero is written out like any other amount; leaving gold out of a message is up to the
    // caller.
    EXPECT_STREQ(formatGoldAmount(0).cStr(), "0 gold");
}

} // namespace
