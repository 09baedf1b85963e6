// The sample world's market bell and market gossip, loaded from the packed data and run by the
// world tick.
#include "engine/entity/EntityTemplate.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/TickViews.h"

#include "support/GameDirSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts a player who looks at nothing into Oakford at 10:00, with a HUD entity and the market
// square as the one area added here. The bell and the gossip come from their packed templates.
class PlaceContent : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        commitEntity({HUDComponent::s_typeId});
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId,
                               QuestComponent::s_typeId});
        // No entity has the id -1, so the gossip is not being looked at until a test puts her id
        // here.
        component<InteractionComponent>(player).focusedEntity = -1;
        map.worldId = WorldId("World-Oakford");
        map.timeOfDay = 10.0f;
        map.areas.append(kjtest::squareArea("Oakford-Square", {48, 48}, 8, 0.0f, 30.0f));
    }
    // Leaves the entity where its template puts it. An unknown name fails the test and returns
    // null.
    kj::Entity* spawn(const char* name)
    {
        const kj::EntityTemplate* found = library->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        if (!found)
            return nullptr;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        transaction.commit();
        return entity;
    }
    // Two ticks are needed because the changers run before the areas are found: the first tick
    // notes the new area, the second lets a changer react to it.
    void walkTo(const kj::Vector3<float>& position)
    {
        component<TransformComponent>(player).position = position;
        tick(0.1f);
        tick(0.1f);
    }
    // Text left on a label that is not visible counts as silence and gives "-", the same as no
    // text at all.
    std::string remark(kj::Entity* talker) const
    {
        const LabelComponent& label = component<LabelComponent>(talker);
        return label.nextText.hasValue() && label.state == LabelState::Visible ? label.nextText.value().text.cStr()
                                                                               : "-";
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::Entity* player = nullptr;
};

TEST_F(PlaceContent, TheMarketBellRingsTheEveningInOnTheSquareEachTimeThePlayerComesBack)
{
    ASSERT_NE(spawn("MarketBell"), nullptr);
    walkTo({10, 10, 1});
    EXPECT_EQ(map.timeOfDay, 10.0f);
    EXPECT_EQ(map.weatherNameOverride, "");

    walkTo({48, 48, 1});
    EXPECT_EQ(map.timeOfDay, 19.0f);
    // The day goes up although 19:00 is later than 10:00: a changer that sets the hour adds a day
    // whenever it fires.
    EXPECT_EQ(map.dayIndex, 1);
    EXPECT_EQ(map.weatherNameOverride, "Indoors");
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Market Closed")));
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Oakford-Square")));

    // Leaving the square undoes the evening's weather and flag, and the second visit below shows
    // that the bell is armed again.
    walkTo({10, 10, 1});
    EXPECT_EQ(map.weatherNameOverride, "Temperate");
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Market Closed")));

    // Moved away from 19:00 so that the second ring shows in the hour as well as in the day count.
    map.timeOfDay = 12.0f;
    walkTo({48, 48, 1});
    EXPECT_EQ(map.timeOfDay, 19.0f);
    EXPECT_EQ(map.dayIndex, 2);
}

TEST_F(PlaceContent, TheGossipCallsOutTheNewsWhileInViewAndAsksWhenLookedAt)
{
    kj::Entity* gossip = spawn("MarketGossip");
    ASSERT_NE(gossip, nullptr);
    // The test sets isCulled itself in place of the mesh pass, which lets it turn her view state
    // on and off.
    addComponent(gossip, InstanceComponent::s_typeId);
    // In view: the mesh pass found her on screen.
    component<InstanceComponent>(gossip).isCulled = false;
    component<TransformComponent>(gossip).position = kj::Vector3<float>(46, 50, 1);
    tick(0.1f);
    EXPECT_EQ(remark(gossip), "Fresh bread at the baker's!");
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Market Day")));
    tick(4.0f);
    EXPECT_EQ(remark(gossip), "The mill wheel squeaks again.");
    component<InstanceComponent>(gossip).isCulled = true;
    // Ten seconds would be enough for further lines at the pace above, yet the line stands while
    // she is culled. Back in view, the next line follows and none is skipped.
    tick(10.0f);
    EXPECT_EQ(remark(gossip), "The mill wheel squeaks again.");
    component<InstanceComponent>(gossip).isCulled = false;
    tick(4.0f);
    EXPECT_EQ(remark(gossip), "Has anyone seen the ferryman?");

    quests.questFlags.insert(kj::String("Storm Seen"));
    tick(4.0f);
    EXPECT_EQ(remark(gossip), "A storm over the crypt!");
    // The storm line brings its own waiting time, still whole in the tick that set it.
    EXPECT_EQ(component<DialogueComponent>(gossip).farTextChangeTimer, 6.0f);

    // Being looked at does not wait for that timer: 0.1 seconds later the greeting has replaced
    // the storm line.
    component<InteractionComponent>(player).focusedEntity = gossip->m_id;
    tick(0.1f);
    EXPECT_EQ(remark(gossip), "Looking for something, traveller?");
}

} // namespace
