// The sample creatures in combat, from the packed data: the player's blows reach wolves and sheep,
// a kick a sheep but not a wolf, both stumble on a critical hit, and the four loot
// pick-ups of the loot table exist.
#include "engine/entity/EntityTemplate.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/combat/LootDrops.h"

#include "support/GameDirSupport.h"

#include "../CombatSupport.h"

namespace {

// Two sources of templates meet here: spawn() of the base class supplies the hero and the blows,
// while make() takes the creatures from the packed game data.
class CombatContent : public kjtest::CombatTest {
public:
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // the library without checking it again.
    void SetUp() override
    {
        CombatTest::SetUp();
        game = loadEntityTemplates(*mountDataArchive(), nullptr);
        ASSERT_TRUE(game);
    }
    void writeArchive() override { dir.packGameData(); }
    // The template instantiated as it stands, with the factions its equipment rule would give it.
    int32_t make(const char* name)
    {
        // The name must exist in the packed library. ASSERT works only in functions that return
        // nothing, which is why this is an EXPECT.
        kj::EntityTemplate* found = game->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // Ids count up from 300, so creatures made in one test do not share one.
        kj::Entity* entity = found->instantiate(transaction, nextId++);
        transaction.commit();
        if (FactionComponent* faction = entity->getComponent<FactionComponent>())
            faction->factionBits = faction->ownFactionBits;
        if (CharacterMotionComponent* motion = entity->getComponent<CharacterMotionComponent>())
            motion->aggroed = true;
        return entity->m_id;
    }

    kj::AutoPtr<kj::EntityTemplateLibrary> game;
    int32_t nextId = 300;
};

// The third row sends a blow without the player as originator, which shows that a wolf is hit
// either way. The result of apply() and the damaged flag must agree in each row.
TEST_F(CombatContent, ThePlayersBlowsReachWolvesAndSheepAndKicksOnlySheep)
{
    const int32_t hero = spawn("Hero", {9, 9, 0});
    struct Case {
        const char* change;
        const char* creature;
        bool byPlayer;
        bool hit;
    };
    for (const Case& c : {Case{"Blow", "Wolf", true, true}, Case{"Blow", "Sheep", true, true},
                          Case{"Blow", "Wolf", false, true},
                          Case{"Kick", "Sheep", true, true}, Case{"Kick", "Wolf", false, false}}) {
        SCOPED_TRACE(std::string(c.change) + " " + c.creature);
        // A new blow and a new creature for each case, so no earlier hit can affect the result.
        const int32_t change = spawn(c.change);
        if (c.byPlayer)
            get<HealthChangeComponent>(change)->logicalOriginatorId = hero;
        const int32_t creature = make(c.creature);
        EXPECT_EQ(apply(change, creature), c.hit);
        EXPECT_EQ(get<HealthComponent>(creature)->isDamaged, c.hit);
    }
}

TEST_F(CombatContent, WolvesAndSheepStumbleOnACriticalHitAndTheLootExists)
{
    for (const char* name : {"Wolf", "Sheep"}) {
        const int32_t creature = make(name);
        ActionComponent* action = get<ActionComponent>(creature);
        ASSERT_NE(action, nullptr) << name;
        bool hasCriticalHit = false;
        // The flag stays set once the name is found, wherever in the list the action stands.
        for (const ActionDesc& desc : action->actions)
            hasCriticalHit = hasCriticalHit || desc.name == "CriticalHit";
        EXPECT_TRUE(hasCriticalHit) << name;
        EXPECT_GT(get<HealthComponent>(creature)->armor, 0.0f) << name;
    }
    // Looks at the templates themselves, so no loot has to be spawned: each entry of the table
    // must name a template that exists and carries a loot drop component.
    for (const LootEntry& entry : kLootTable) {
        kj::EntityTemplate* loot = game->getTemplate(entry.templateName);
        ASSERT_NE(loot, nullptr) << entry.templateName;
        EXPECT_NE(loot->findComponent(LootDropComponent::s_typeId), nullptr) << entry.templateName;
    }
}

} // namespace
