// Item sounds from the "<template>_Sound" templates and the signed stat lines.
#include "ui/ItemSounds.h"

#include "ui/InventoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks which sounds eating and equipping put in the Gui's queue, and how stat changes become
// signed lines of text. The sound test uses the fixture's factory and Gui, while the stat lines
// need neither.
class ItemSounds : public ::testing::Test, public kjtest::InventoryFixture {};

TEST_F(ItemSounds, EatAndEquipSoundsWithTheirFallBacks)
{
    EXPECT_TRUE(playItemEatSound("Apple", *factory, gui));
    EXPECT_FALSE(playItemEatSound("Ale", *factory, gui)); // no sound template: silent
    playItemEquipSound("Spear", *factory, gui);
    playItemEquipSound("Ale", *factory, gui);
    gui.beginFrame(10.0f);
    playItemEquipSound("Helmet", *factory, gui); // an empty list falls back too, at full volume
    const auto& queued = gui.queuedSounds();
    // Apple, Spear, Ale and Helmet, in call order: the silent eating of the ale adds no entry, and
    // beginFrame has not emptied the queue.
    ASSERT_EQ(queued.count(), 4);
    EXPECT_EQ(queued[0].name, "Crunch.wav");
    EXPECT_FLOAT_EQ(queued[0].volume, 0.7f);
    EXPECT_EQ(queued[1].name, "Clank.wav");
    EXPECT_FLOAT_EQ(queued[1].volume, 0.5f);
    EXPECT_EQ(queued[2].name, "menu/menu_drop.wav");
    EXPECT_EQ(queued[3].name, "menu/menu_drop.wav");
    EXPECT_FLOAT_EQ(queued[3].volume, 1.0f);
}

TEST(StatLines, SignedLinesRoundedAsTheDescriptionShowsThem)
{
    struct Case {
        float value;
        const char* line;
    };
    // Halves round up, not away from zero: 2.5 gives 3 but -2.5 gives -2. What rounds to 0 gives
    // no line at all, and neither does NaN.
    const Case cases[] = {
        {5.0f, "Damage: +5\n"}, {-2.0f, "Damage: -2\n"}, {0.0f, ""},    {0.4f, ""},
        {0.5f, "Damage: +1\n"}, {-0.6f, "Damage: -1\n"}, {2.5f, "Damage: +3\n"},
        {-2.5f, "Damage: -2\n"}, {-3.6f, "Damage: -4\n"}, {NAN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(std::string(formatStatDeltaFloat("Damage", c.value).cStr()), c.line);
    }
    EXPECT_EQ(std::string(formatStatDelta("Damage Base", -2).cStr()), "Damage Base: -2\n");
}

} // namespace
