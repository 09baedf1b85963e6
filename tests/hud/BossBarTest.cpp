// Which boss the boss bar shows, and the sample world's boss with its armour.
#include "hud/BossView.h"

#include "support/PackedDataSupport.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"

#include <gtest/gtest.h>

namespace {

// The entity database and bossView are shared by the whole process, so entities are cleared on
// both sides of each test.
class BossBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs once per test, but the view is registered only while its index is still
        // negative.
        if (bossView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&bossView);
        kj::EntityDatabase::clear();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }
};

TEST_F(BossBar, TheSampleWorldsOgreIsABossInArmour)
{
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library =
        data.loadTemplates({"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Encounters.txt"});
    ASSERT_TRUE(library);
    kj::EntityTemplate* ogre = library->getTemplate("CausewayOgre");
    ASSERT_NE(ogre, nullptr);
    ogre->instantiate(kj::EntityDatabase::getTransaction(), 10);
    // The view is read only after the commit, which carries out what the transaction gathered.
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(bossView.count(), 1);
    const BossViewCursor& row = bossView[0];
    EXPECT_EQ(row.name->name, "The Causeway Ogre");
    // Health is optional in a row: the bosses of the next test have none and are still found.
    ASSERT_NE(row.health, nullptr);
    EXPECT_EQ(row.health->armor, 120.0f);

    // Only x and y count: sqrt(400 + 400) is about 28.3, while the height of 50 would make it
    // 57.4. The next position is about 32.0 away, so the limit lies between the two.
    updateBossVisibility(kj::Vector3<float>(20.0f, 20.0f, 50.0f));
    EXPECT_TRUE(row.boss->isVisible) << "28 away on the ground";
    updateBossVisibility(kj::Vector3<float>(25.0f, 20.0f, 0.0f));
    EXPECT_FALSE(row.boss->isVisible);
}

TEST_F(BossBar, TheFirstVisibleBossDecides)
{
    kj::EntityTransaction& t = kj::EntityDatabase::getTransaction();
    BossComponent* bosses[3];
    for (int i = 0; i < 3; ++i) {
        kj::Entity* e = t.createEntity(20 + i, "Boss");
        // The entity takes ownership through the AutoPtr; the raw pointers kept here serve to set
        // flags and compare results.
        bosses[i] = new BossComponent();
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(bosses[i]));
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(new NameComponent()));
    }
    t.commit();
    const struct {
        const char* what;
        bool visible[3];
        bool named[3];
        int expected; // index into bosses, -1 for no bar
    } cases[] = {
        {"two in reach: the first", {true, true, false}, {true, true, true}, 0},
        {"the first out of reach: the later one", {false, true, true}, {true, true, true}, 1},
        {"the first hides its name: no bar", {true, true, false}, {false, true, true}, -1},
        {"none in reach", {false, false, false}, {true, true, true}, -1},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            // Set by hand, as updateBossVisibility is not called here and so does not overwrite
            // it.
            bosses[i]->isVisible = c.visible[i];
            bosses[i]->isNameDisplayed = c.named[i];
        }
        const BossViewCursor* shown = findShownBoss();
        // In the third case boss 1 is visible and named, yet the result is null: the search stops
        // at the first visible boss, even one with its name hidden.
        EXPECT_EQ(shown ? shown->boss : nullptr, c.expected < 0 ? nullptr : bosses[c.expected]) << c.what;
    }
}

} // namespace
