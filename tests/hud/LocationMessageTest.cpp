// The place caption: the clock's texts and when the time is shown under the place's name.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "hud/Hud.h"
#include "hud/LocationMessage.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

namespace {

// Checks the clock's wording and the two captions that announce a place. Fractional hours become
// twelve-hour text in steps of five minutes; the place's name goes into caption 0 and, if the
// world allows it, the time into caption 1. A player without the hourglass gets no time, while
// having no player at all does not prevent it. The player is found through the entity database and
// not passed in, so the database and the HUD are reset before each case.
TEST(ClockText, HoursAndMinutesInStepsOfFive)
{
    struct Case {
        float hours;
        const char* text;
    };
    // 2.5 minutes past gives .00 and 3.5 gives .05. The carry into the next hour comes before the
    // choice of a.m. or p.m.: 11.99 is 59.4 minutes past eleven, becomes twelve and reads p.m.
    // Hours 0 and 12 both print as 12.
    const Case cases[] = {
        {14.5f, "2.30 p.m."},  {0.0f, "12.00 a.m."},  {9.1f, "9.05 a.m."},   {12.0f, "12.00 p.m."},
        {23.75f, "11.45 p.m."}, {9.0f + 2.5f / 60.0f, "9.00 a.m."},
        {9.0f + 3.5f / 60.0f, "9.05 a.m."}, {9.0f + 57.5f / 60.0f, "9.55 a.m."},
        // The last two minutes of an hour read as the next hour, not as "9.60".
        {9.0f + 58.5f / 60.0f, "10.00 a.m."}, {11.99f, "12.00 p.m."}, {23.99f, "12.00 a.m."},
        // Hours outside the day are wrapped into it.
        {24.0f, "12.00 a.m."}, {-1.5f, "10.30 p.m."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(formatTimeOfDay(c.hours).cStr(), c.text) << c.hours;
}

class LocationMessageTest : public testing::Test {
protected:
    void SetUp() override
    {
        registeredView(shared::playerView);
        kj::EntityDatabase::clear();
        // Six minutes past nine, which the captions show as 9.05.
        map.timeOfDay = 9.1f;
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    void commitPlayer(const char* carried)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // The id is fixed, so the database must be cleared before another player is committed.
        kj::Entity* player = transaction.createEntity(1, "Player");
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(new PlayerComponent()));
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(new PlayerControlComponent()));
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(new InteractionComponent()));
        InventoryComponent* inventory = new InventoryComponent();
        kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData());
        item->templateName = carried;
        inventory->items.append(item);
        // The inventory is filled before the entity takes ownership of it.
        player->addComponent(kj::AutoPtr<kj::ComponentBase>(inventory));
        transaction.commit();
    }

    WorldMap map;
    HUD hud;
};

TEST_F(LocationMessageTest, TheTimeComesUnderThePlaceWithTheHourglass)
{
    struct Case {
        const char* what;
        const char* carried; // null: no player
        bool timeAllowed;
        const char* time;
    };
    const Case cases[] = {
        {"the hourglass carried", "Hourglass", true, "9.05 a.m."},
        {"something else carried", "Sword", true, ""},
        {"no player: no item test", nullptr, true, "9.05 a.m."},
        {"a world without the time", "Hourglass", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the case with no player would still find the one carrying the sword, and
        // show no time.
        kj::EntityDatabase::clear();
        // A fresh HUD, so that an empty caption 1 means no time was set and a text left by the
        // case before cannot pass for a new one.
        hud = HUD();
        if (c.carried)
            commitPlayer(c.carried);
        map.isTimeDisplayAllowed = c.timeAllowed;
        showLocationMessage(kj::String("Oakford"), map, hud);
        EXPECT_STREQ(hud.captions[0].text.cStr(), "Oakford");
        EXPECT_TRUE(hud.captions[0].isRunning());
        EXPECT_STREQ(hud.captions[1].text.cStr(), c.time);
        // The duration is checked only where a time is expected.
        if (*c.time) {
            EXPECT_FLOAT_EQ(hud.captions[1].showTime, 4.0f);
        }
    }
}

} // namespace
