// Oakford's errand from the packed data: the reeve's quest declined, accepted and
// handed in for coins, experience, his store key and a flag; and the river shrine, whose night
// with the two relics floating in its hollows begins the ending of Gus, the sleeping one.
#include "engine/entity/EntityTemplate.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/factory/ItemRules.h"

#include "DialogueSupport.h"

namespace {

class OakfordContent : public kjtest::DialogueTest {
protected:
    // Unlike the ferryman's fixture, this one also replaces the item factory, so that rewards such
    // as the spear and the key are made from the packed templates.
    void SetUp() override
    {
        DialogueTest::SetUp();
        // The relics lie in the world as item entities, so their view is registered before they
        // are created.
        registeredView(shared::itemView);
        unmountDataArchive();
        dir.packGameData();
        shipped = loadEntityTemplates(*mountDataArchive(), nullptr);
        ASSERT_TRUE(shipped);
        // The reset destroys the factory that services.factory pointed to. The new one therefore
        // needs its quest storage set, and its address stored in services again, before a test
        // runs.
        factory.reset(new EntityFactory(shipped.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
        services.factory = factory.get();
        // The player lies down as the wanderer does.
        ActionComponent& actions = *get<ActionComponent>(playerId);
        AnimationDesc lying;
        lying.animationName = "Sleep";
        actions.animationSequences.insert(kj::String("Sleep"), kj::Array<AnimationDesc>{lying});
        ActionDesc sleep;
        sleep.name = "Sleep";
        sleep.defaultAnimationSequence = "Sleep";
        // The first action added to the player, which is why the shrine test finds it as
        // actions[0].
        actions.actions.append(sleep);
    }

    // Returns -1 when the template is missing. An ASSERT cannot be used here, as it may only stand
    // in functions returning void, so callers check the id themselves.
    int32_t instantiate(const char* name)
    {
        const kj::EntityTemplate* found = shipped->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        if (!found)
            return -1;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        transaction.commit();
        return entity->m_id;
    }
    // A relic lying in one of the shrine's hollows, as the lift of its area leaves it.
    int32_t layRelic(const char* name, const char* hollow)
    {
        const int32_t id = instantiate(name);
        // Writes the area name straight into the item, so no physics or lift has to run before the
        // shrine looks for it.
        if (id != -1)
            get<ItemComponent>(id)->levitatingOnArea = hollow;
        return id;
    }
    bool hasFlag(const char* flag) { return quests.questFlags.contains(kj::String(flag)); }

    kj::AutoPtr<kj::EntityTemplateLibrary> shipped;
};

TEST_F(OakfordContent, TheReeveOffersHisQuestTakesADeclineAndPaysForThePelt)
{
    npcId = instantiate("OakfordReeve");
    ASSERT_NE(npcId, -1);
    // Starts from zero, so the 10 coins checked at the end are the whole reward.
    inventory().money = 0;
    // The one option open at first opens at once.
    ASSERT_TRUE(start());
    EXPECT_EQ(npcLine(),
              "A wolf takes our sheep north of the lane. Take my old spear and bring me its pelt.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Accept.", "Decline."}));
    // Declined, the work stays on offer.
    pick(1);
    // -1 means no active quest of that name. The flag must be missing too, or the second start
    // could not offer the work again.
    EXPECT_EQ(findActiveQuestIndex(kj::String("The Lane Wolf"), quests), -1);
    EXPECT_FALSE(hasFlag("The Lane Wolf Accepted"));
    ASSERT_TRUE(start());
    EXPECT_EQ(texts(), (std::vector<std::string>{"Accept.", "Decline."}));
    pick(0);
    ASSERT_EQ(findActiveQuestIndex(kj::String("The Lane Wolf"), quests), 0);
    EXPECT_TRUE(hasFlag("The Lane Wolf Accepted"));
    // The order is checked as well: gifts are appended, so the apple comes before the spear.
    ASSERT_EQ(inventory().items.count(), 2);
    EXPECT_EQ(inventory().items[0]->templateName, "RussetApple") << "an apple for the road";
    EXPECT_EQ(inventory().items[1]->templateName, "AshSpear") << "and a weapon";

    // Without the pelt there is nothing to hand in: no option is open.
    EXPECT_FALSE(start());
    carry("WolfPeltOfTheLane");
    ASSERT_TRUE(start());
    EXPECT_EQ(npcLine(), "That is the one. Here is the key to my store; what lies in its chest is yours.");
    pick(0);
    // Carries out the actions still pending after the pick, before flags, coins and items are
    // read.
    processPending();
    EXPECT_TRUE(hasFlag("The Lane Wolf Completed"));
    EXPECT_TRUE(hasFlag("Oakford Trusts You"));
    EXPECT_EQ(inventory().money, 10);
    EXPECT_EQ(get<LevelUpComponent>(playerId)->experience, 20);
    std::vector<std::string> carried;
    for (const kj::SharedPtr<PersistentEntityData>& item : inventory().items)
        carried.push_back(item->templateName.cStr());
    // The list went from apple, spear, pelt to apple, spear, key: the pelt left from the end and
    // the key was appended after the others.
    EXPECT_EQ(carried, (std::vector<std::string>{"RussetApple", "AshSpear", "OakfordStoreKey"})) << "the pelt was taken";

    // Now the shrine is the one thing left to ask about.
    ASSERT_TRUE(start());
    EXPECT_EQ(npcLine(), "Its two hollows want their relics: the miller's charm and the river pearl.");
}

TEST_F(OakfordContent, TheShrineDecidesTheEndingFromTheRelicsInItsHollows)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> relics;
        bool isEnding;
    };
    // Either relic may lie in either hollow, but both hollows must be filled. Two relics in the
    // western one leave the eastern one empty, so that case brings no ending.
    const Case cases[] = {
        {"both relics, one in each hollow",
         {{"MillersCharm", "Oakford-Shrine-West-Levitate-RandomHeightNoPlayer"},
          {"RiverPearl", "Oakford-Shrine-East-Levitate-RandomHeightNoPlayer"}},
         true},
        {"the pearl first",
         {{"RiverPearl", "Oakford-Shrine-West-Levitate-RandomHeightNoPlayer"},
          {"MillersCharm", "Oakford-Shrine-East-Levitate-RandomHeightNoPlayer"}},
         true},
        {"the charm alone", {{"MillersCharm", "Oakford-Shrine-West-Levitate-RandomHeightNoPlayer"}}, false},
        {"both in one hollow",
         {{"MillersCharm", "Oakford-Shrine-West-Levitate-RandomHeightNoPlayer"},
          {"RiverPearl", "Oakford-Shrine-West-Levitate-RandomHeightNoPlayer"}},
         false},
        {"empty hollows", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags, focus and the sleep request outlive a case. Without this reset an ending from the
        // first case would make the later ones see its flags.
        quests.questFlags.clear();
        hud().questDialogFocusedEntity = -1;
        get<ActionComponent>(playerId)->actions[0].isUseRequested = false;
        // Collects the shrine and its relics, for removal at the end of the case.
        std::vector<int32_t> placed;
        npcId = instantiate("OakfordRiverShrine");
        ASSERT_NE(npcId, -1);
        placed.push_back(npcId);
        for (const auto& [relic, hollow] : c.relics)
            placed.push_back(layRelic(relic, hollow));
        ASSERT_TRUE(start());
        EXPECT_EQ(npcLine(), "The river goes quiet.") << "one way to pray: it opens at once";
        EXPECT_EQ(hasFlag("GusEndingBegins"), c.isEnding);
        EXPECT_EQ(hasFlag("GusAsleepEnding"), c.isEnding);
        // The sleep state is read from the shrine, not from the player, whose part is the
        // requested action checked below. The reference must not be used after the removal at the
        // end of the case.
        const SleepComponent& sleep = *get<SleepComponent>(npcId);
        EXPECT_EQ(sleep.sleepUntil, 6.0f) << "the player lies down before the shrine";
        EXPECT_TRUE(get<ActionComponent>(playerId)->actions[0].isUseRequested);
        // The failure dream is forced just where the ending does not begin, so prayer leads to
        // sleep in all five cases.
        EXPECT_EQ(sleep.forceSpecificDream, c.isEnding ? "" : "CauldronRitualFailureDream");
        // A relic left behind would still lie in its hollow for the next case and could complete a
        // pair that the case does not list.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            for (int32_t id : placed)
                transaction.removeEntity(id);
        });
    }
}

} // namespace
