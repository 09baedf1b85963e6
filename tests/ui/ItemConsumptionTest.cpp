// Eating and drinking out of the inventory: the effects on the screen's player values, the
// message that tells of them, and the pending operation that uses the item up.
#include "ui/ItemConsumption.h"

#include "data/components/HudComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"

#include "ui/InventoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Eats items out of a small bag and checks what the player gains, what the message says and which
// items are used up. Preparing a consumption changes the player values and sends the message at
// once; collectConsumption then finishes the pending operation and puts the used items in
// consumedItems. The message is read back from entity 1 of the static entity database, which is
// therefore cleared around each test. Health starts at 10 of 40 and stamina at 35 of 40, the base
// of the sums below.
class Consumption : public ::testing::Test, public kjtest::InventoryFixture {
protected:
    void SetUp() override
    {
        // The registration can outlast a test, and one test below undoes it with shutdown, so the
        // view is registered only while its index is negative.
        if (shared::displayMessageView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::displayMessageView);
        kj::EntityDatabase::clear();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.createEntity(1, "Messages")
            ->addComponent(kj::AutoPtr<kj::ComponentBase>(new DisplayMessageComponent()));
        transaction.commit();
        // Borrowed from entity 1: the pointer dies with the entity, so a test that clears the
        // database must look it up again before it calls shown.
        messages = kj::EntityDatabase::findEntity(1)->getComponent<DisplayMessageComponent>();

        bag = grid();
        bag->cells.append(kj::GuiIconGridItem());
        eating.entityFactory = factory.get();
        eating.gui = &gui;
        eating.dissolvedTemplates = &dissolved;
        eating.health = 10.0f;
        eating.maxHealth = 40.0f;
        eating.stamina = 35.0f;
        eating.maxStamina = 40.0f;
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    void eat(const char* templateName, int32_t count = 1)
    {
        if (bag->cells.isEmpty()) // a free grid drops the cell it emptied
            bag->cells.append(kj::GuiIconGridItem());
        // Null for a template without a NameComponent; the item is then made without a display
        // name.
        const auto* name = factory->getTemplateComponent<NameComponent>(templateName);
        for (int32_t i = 0; i < count; ++i)
            bag->cells[0].items.append(item(templateName, 0, name ? name->name.cStr() : nullptr));
        // One item is eaten per call whatever count is: count only says how many go into cell 0
        // first.
        prepareConsume(eating, 0, 0, *bag, false, 1.0f, nullptr, nullptr, nullptr, &soundPlayed);
    }
    std::string shown() const { return messages->message.cStr(); }

    DisplayMessageComponent* messages = nullptr;
    std::unique_ptr<kj::GuiIconGrid> bag;
    DissolvedTemplates dissolved;
    InventoryConsumption eating;
    bool soundPlayed = false;
};

TEST_F(Consumption, FoodHealsAndRestoresUpToTheMaximaAndSaysHowItTasted)
{
    eat("Apple");
    // 10 + 20 from the apple, still below the maximum of 40.
    EXPECT_FLOAT_EQ(eating.health, 30.0f);
    EXPECT_FLOAT_EQ(eating.stamina, 40.0f); // 35 + 10, capped
    EXPECT_TRUE(soundPlayed);
    EXPECT_EQ(shown(), "The apple was delicious.");
    collectConsumption(eating);
    ASSERT_EQ(eating.consumedItems.count(), 1);
    EXPECT_TRUE(bag->cells.isEmpty());
}

TEST_F(Consumption, TheMessagesOfDrinksExperienceGhoulsAndDissolvedItems)
{
    struct Case {
        const char* templateName;
        float drunkenness; // before
        bool dissolve;
        const char* text;
        float drunkennessAfter;
    };
    // An ale adds 0.3 and the sum stops at 0.8, so 0.6 + 0.3 ends at 0.8 and not 0.9. Dissolving
    // changes the words but not the drunkenness.
    const Case cases[] = {
        {"Ale", 0.0f, false, "The ale was delicious.", 0.3f},
        {"Ale", 0.6f, false, "You feel nauseous.", 0.8f}, // held at the most
        {"Ale", 0.0f, true, "The dissolved ale burns your throat.", 0.3f},
        {"Apple", 0.0f, true, "The dissolved apple burns in your stomach.", 0.0f},
        {"GhoulMeat", 0.0f, false, "The ghoul meat was disgusting.", 0.0f},
        {"WiseNut", 0.0f, false, "You feel different.", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One fixture serves all the cases, so a template dissolved in an earlier one must not
        // colour the next message.
        dissolved.clear();
        if (c.dissolve)
            dissolved.insert(kj::String(c.templateName), true);
        eating.drunkenness = c.drunkenness;
        // Drops the priority left by the previous message, so that each case starts alike.
        messages->currentPriority = 0;
        eat(c.templateName);
        EXPECT_EQ(shown(), c.text);
        EXPECT_FLOAT_EQ(eating.drunkenness, c.drunkennessAfter);
        // Finishes this case's operation; otherwise the next item would join a cell whose
        // consumption is still pending.
        collectConsumption(eating);
    }
    // The sum over all six cases.
    EXPECT_EQ(eating.experience, 1); // 0.5 rounds up

    messages->currentPriority = 0;
    reportConsumptionEffects(0.0f, 0.0f, 150.0f, "Tome", true, "Tome", dissolved);
    EXPECT_EQ(shown(), ""); // from 100 on, an empty message
    messages->currentPriority = 0;
    reportConsumptionEffects(0.0f, 0.0f, 0.0f, "", false, "GhoulMeat", dissolved);
    EXPECT_EQ(shown(), "Disgusting.");
}

TEST_F(Consumption, WhatIsNotEdibleChangesNothingAndKeepsThePendingOne)
{
    eat("Apple");
    // Kept only to compare addresses: the refused stone must leave this very operation in place,
    // not an equal new one.
    GuiOp* pending = eating.consumeOp.get();
    bag->cells.append(kj::GuiIconGridItem()).items.append(item("Stone"));
    prepareConsume(eating, 1, 0, *bag, false, 1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(eating.consumeOp.get(), pending);
    EXPECT_FLOAT_EQ(eating.health, 30.0f);
}

TEST_F(Consumption, TwoConsumptionsBeforeOneCollectionConsumeTwoItems)
{
    eat("Apple", 3);
    prepareConsume(eating, 0, 0, *bag, false, 1.0f, nullptr, nullptr, nullptr, nullptr);
    // 10 + 20 + 20 would be 50; the maximum holds it at 40.
    EXPECT_FLOAT_EQ(eating.health, 40.0f); // both applied
    collectConsumption(eating);
    // A single collection settles both operations. The third apple remains, so the cell is not
    // dropped.
    EXPECT_EQ(eating.consumedItems.count(), 2);
    ASSERT_EQ(bag->cells.count(), 1);
    EXPECT_EQ(bag->cells[0].items.count(), 1);
}

// In play no rule may have asked for the message view before the inventory screen eats: the
// message still reaches the message entity.
TEST_F(Consumption, TheMessageShowsBeforeAnyoneHasAskedForTheMessageView)
{
    kj::EntityDatabase::shutdown(); // forgets every view
    kj::EntityDatabase::clear();
    ASSERT_LT(shared::displayMessageView.registrationIndex(), 0);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    transaction.createEntity(1, "Messages")
        ->addComponent(kj::AutoPtr<kj::ComponentBase>(new DisplayMessageComponent()));
    transaction.commit();
    // The pointer from SetUp went with the old entity.
    messages = kj::EntityDatabase::findEntity(1)->getComponent<DisplayMessageComponent>();
    eat("Apple");
    EXPECT_EQ(shown(), "The apple was delicious.");
    EXPECT_GT(messages->fadeInTime, 0.0f);
}

TEST_F(Consumption, WithNoMessageEntityNothingIsShownAndNothingFails)
{
    // From here messages dangles, so the test must not call shown; it passes by returning.
    kj::EntityDatabase::clear();
    reportConsumptionEffects(0.0f, 0.0f, 0.0f, "Apple", false, "Apple", dissolved);
}

} // namespace
