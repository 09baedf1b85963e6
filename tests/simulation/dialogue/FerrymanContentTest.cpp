// The sample ferryman from the packed data: his line and options, a fare of two coins paid once,
// the crossing, and his quest offered and handed in.
#include "engine/entity/EntityTemplate.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/factory/ItemRules.h"

#include "DialogueSupport.h"

namespace {

class FerrymanContent : public kjtest::DialogueTest {
protected:
    // The base class has already made a character. It stays in the database, but npcId is moved to
    // the ferryman, so the helpers talk to him.
    void SetUp() override
    {
        DialogueTest::SetUp();
        // Unmounted before packing, so that the mount below opens the data that was just packed.
        unmountDataArchive();
        dir.packGameData();
        shipped = loadEntityTemplates(*mountDataArchive(), nullptr);
        const kj::EntityTemplate* found = shipped->getTemplate("Ferryman");
        ASSERT_NE(found, nullptr);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The library hands out const templates while instantiate needs a mutable one, hence the
        // cast.
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        transaction.commit();
        npcId = entity->m_id;
    }

    // Supplies the ferryman here, while services.factory stays the one set by the base class.
    kj::AutoPtr<kj::EntityTemplateLibrary> shipped;
};

TEST_F(FerrymanContent, TwoCoinsTakeThePlayerAcrossOnce)
{
    inventory().money = 5;
    ASSERT_TRUE(start());
    EXPECT_EQ(npcLine(), "Two coins, and keep your hands inside the boat.");
    // The empty third text shows that an option not on offer keeps its place, so "Leave." is at
    // index 3. The next test finds the rope hand-in at this same index 2.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Here are two coins. (costs 2 G)",
                                                 "I have no coins, but I can mend nets.", "", "Leave."}));
    pick(0);
    EXPECT_EQ(inventory().money, 3);
    EXPECT_EQ(npcLine(), "Hold on to something.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"How long does it take?", "Back."}));
    pick(1);
    EXPECT_EQ(control().teleportToEntrance, "MarshFarBank");
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Ferry Paid")));
    // With the flag set the cost suffix is gone from the text. Money goes 5 - 2 = 3 at the first
    // pick and must still be 3 after the second.
    EXPECT_EQ(texts()[0], "Here are two coins.");
    pick(0);
    EXPECT_EQ(inventory().money, 3) << "the fare is paid once";
}

TEST_F(FerrymanContent, HisNetsAreAQuestToAcceptAndHandIn)
{
    ASSERT_TRUE(start());
    pick(1);
    EXPECT_EQ(npcLine(), "Two lengths of rope, then. The nets will not mend themselves.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Accept.", "Decline."}));
    pick(0);
    // Index 0 means the first active quest, so the quest list was empty before he offered this
    // one.
    ASSERT_EQ(findActiveQuestIndex(kj::String("The Ferryman's Nets"), quests), 0);
    EXPECT_EQ(npcLine(), "Two coins, and keep your hands inside the boat.") << "back at the greeting";
    EXPECT_EQ(modes()[1], QuestDialogOptionMode::Hidden) << "offered no more";

    carry("Rope");
    // Adding an item does not touch the HUD, so the options are rebuilt by hand before their texts
    // and modes are read.
    hud().questDialogInteractionOptions = buildDialogueOptions(context());
    EXPECT_EQ(texts()[2], "I have your rope.");
    EXPECT_EQ(modes()[2], QuestDialogOptionMode::Unavailable) << "one length of two";
    carry("Rope");
    hud().questDialogInteractionOptions = buildDialogueOptions(context());
    EXPECT_EQ(modes()[2], QuestDialogOptionMode::Available);
    pick(2);
    EXPECT_EQ(npcLine(), "Good rope. The fish will not know what hit them.");
    pick(0);
    EXPECT_EQ(hud().questDialogFocusedEntity, -1);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("The Ferryman's Nets Completed")));
    EXPECT_EQ(inventory().money, 2);
    EXPECT_EQ(get<LevelUpComponent>(playerId)->experience, 15);
    // Both lengths of rope were handed over, not just one.
    EXPECT_TRUE(inventory().items.isEmpty());
    // The current set index is resolved to its id, so the check holds if sets are reordered in the
    // data.
    EXPECT_EQ(dialogue().farTextSets[dialogue().currentFarTextSetIndex].farTextSetId, "AfterTheStorm");
}

} // namespace
