// Placing the player over a small template library: the entrance chosen by name and distance,
// the saved companions in a ring that follow the new player, the dreamer's return with the
// dream's items and the higher level, and the pit's face mark set once.
#include "session/PlayerPlacement.h"

#include "data/GameEnums.h"
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/components/CharacterComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/SaveData.h"
#include "world/WorldParams.h"
#include "worldgen/GeneratorParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Dreamer inherits Hero's components, so both are players and share the list in which Hero is
// index 0 and Dreamer index 1. Charm is the one item marked as retrievable from a dream; Stone is
// its counterpart without the mark. Dog is the one template with an AIControlComponent, which lets
// a test recognise companions by that component.
const char kTemplates[] = "Camera { TransformComponent {} CameraComponent {} ThirdPersonCameraComponent {} }\n"
                          "Hero { TransformComponent {} PlayerComponent {}\n"
                          "  PlayerConfigComponent { playerTemplateNames = ['Hero' 'Dreamer'] } }\n"
                          "Dreamer : Hero {}\n"
                          "Dog { TransformComponent {} AIControlComponent {} }\n"
                          "Gate { TransformComponent {} NameComponent { name = 'Gate' } EntrancePortalComponent {} }\n"
                          "Charm { TransformComponent {} ItemComponent { isRetrievableFromDream = true } }\n"
                          "Stone { TransformComponent {} ItemComponent {} }\n";

// Each test gets its own library, factory and quest storage, but the entity database is static and
// shared by the whole process. It is therefore cleared both before the set-up spawns anything and
// after the test, so that no entity leaks from one test into the next.
class PlayerPlacementTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kj::EntityDatabase::clear();
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        generator.startPlayerEntity = "Hero";
        spawn("Camera", {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The transaction is committed before returning, so the entity is in the database for whatever
    // the test looks up next. Entities spawned by successive calls are therefore committed in call
    // order, which the entrance test relies on for its "first" gate.
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& at, const kj::Quaternion& turn = {})
    {
        SpawnEntityInfo info;
        info.templateName = name;
        info.position = at;
        info.orientation = turn;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        return entity;
    }
    // Returns the first entity found with a PlayerComponent, not specifically the one just placed.
    // A caller that places more than once must remove the earlier player or clear the database in
    // between. A failed placement is recorded without stopping the test, and the search then
    // yields null if no player exists.
    kj::Entity* place(SaveHeaderAndData* save, const kj::String& entrance,
                      const kj::Maybe<kj::Vector3<float>>& reference = {})
    {
        kjtest::StderrCapture quiet;
        EXPECT_TRUE(placePlayerAtEntrance(generator, *factory, quests, {}, {}, entrance, reference, save, false,
                                          kj::String("World")));
        for (const auto& entry : kj::EntityDatabase::entities())
            if (entry.value->getComponent<PlayerComponent>())
                return entry.value;
        return nullptr;
    }
    // With data left out, the record has a null persistentData. Several tests use exactly that
    // state: a saved character known by template name alone.
    static SpawnEntityInfo character(const char* name, kj::SharedPtr<PersistentEntityData> data = {})
    {
        SpawnEntityInfo info;
        info.templateName = name;
        info.persistentData = data;
        return info;
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    // The factory is given pointers to the library, config and params declared above it. Members
    // are destroyed in reverse order, so those three outlive it; keep it below them.
    kj::AutoPtr<EntityFactory> factory;
    GeneratorParams generator;
    QuestStorage quests;
};

TEST_F(PlayerPlacementTest, TheNamedEntranceFirstInViewOrderOrNearestTheReference)
{
    const kj::Quaternion turned(0.0f, 0.0f, 1.0f, 0.0f);
    spawn("Gate", {5.0f, 0.0f, 0.0f}, turned);
    spawn("Gate", {1.0f, 0.0f, 0.0f});
    spawn("Gate", {-1.0f, 0.0f, 0.0f});
    struct Case {
        const char* name;
        kj::Maybe<kj::Vector3<float>> reference;
        float x;
    };
    // Gates stand at x = 5, 1 and -1, in spawn order. From reference x = 4 the distances are 1, 3
    // and 5, so the gate at 5 wins. From 0 they are 5, 1 and 1, and the tie goes to the gate
    // spawned earlier, at x = 1.
    const Case cases[] = {
        {"no reference: the first", {}, 5.0f},
        {"the nearest", kj::Vector3<float>{4.0f, 0.0f, 0.0f}, 5.0f},
        {"two as near: the first of them", kj::Vector3<float>{0.0f, 0.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Entity* player = place(nullptr, kj::String("Gate"), c.reference);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->getComponent<TransformComponent>()->position.x, c.x);
        // Without this, the search in place() could return this case's player for the next case.
        // The gates stay for all cases and for the count below.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& t) { t.removeEntity(player->m_id); });
    }
    EXPECT_EQ(findEntrancesByName(kj::String()).count(), 3) << "every entrance for no name";
}

TEST_F(PlayerPlacementTest, SavedCompanionsStandInARingAndFollowTheNewPlayer)
{
    SaveHeaderAndData save;
    save.header.player = character("Hero");
    for (int i = 0; i < 4; ++i)
        save.data.entities.append(character("Dog"));
    int32_t playerId = -1;
    kjtest::StderrCapture quiet;
    const kj::Maybe<kj::Entity*> player =
        spawnPlayer(playerId, generator, *factory, quests, {10.0f, 20.0f, 3.0f}, kj::Quaternion(), &save, false,
                    kj::String("World"));
    ASSERT_TRUE(player.hasValue());
    EXPECT_EQ(player.value()->m_id, playerId);
    int dogs = 0;
    // Four companions are spread a quarter turn apart, 0.5 from the player at (10, 20): the one at
    // 90 degrees stands at (10, 20.5). The tolerance below absorbs rounding. Which dog gets which
    // place is left open, since the loop follows the database's order.
    const float expected[4][2] = {{10.5f, 20.0f}, {10.0f, 20.5f}, {9.5f, 20.0f}, {10.0f, 19.5f}};
    for (const auto& entry : kj::EntityDatabase::entities()) {
        const AIControlComponent* ai = entry.value->getComponent<AIControlComponent>();
        if (!ai)
            continue;
        const kj::Vector3<float>& at = entry.value->getComponent<TransformComponent>()->position;
        bool matched = false;
        for (const auto& e : expected)
            matched = matched || (std::fabs(at.x - e[0]) < 1e-4f && std::fabs(at.y - e[1]) < 1e-4f);
        EXPECT_TRUE(matched) << at.x << ", " << at.y;
        EXPECT_EQ(at.z, 3.0f);
        EXPECT_EQ(ai->s.masterEntity, playerId);
        ++dogs;
    }
    // The checks above run only for dogs that are found, so this count is what fails if companions
    // are missing.
    EXPECT_EQ(dogs, 4);
}

TEST_F(PlayerPlacementTest, TheDreamerComesBackWithTheDreamsItemsAndTheHigherLevel)
{
    SaveHeaderAndData save;
    kj::SharedPtr<PersistentEntityData> dreaming = factory->createPersistentEntityDataFromTemplate(kj::String("Hero"));
    dreaming->isSleeping = true;
    dreaming->level = 4;
    dreaming->inventoryItems.append(factory->createPersistentEntityDataFromTemplate(kj::String("Charm")));
    dreaming->inventoryItems.append(factory->createPersistentEntityDataFromTemplate(kj::String("Stone")));
    kj::SharedPtr<PersistentEntityData> waiting =
        factory->createPersistentEntityDataFromTemplate(kj::String("Dreamer"));
    waiting->level = 2;
    // The save shares these data objects with the test instead of copying them, so what the
    // placement writes to the shelved character can be read through waiting afterwards.
    save.header.player = character("Hero", dreaming);
    save.data.shelvedPlayer = character("Dreamer", waiting);
    kj::Entity* player = place(&save, kj::String());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_name, "Dreamer");
    // The higher of 4 and 2 is kept. Of the two items carried in the dream, only the Charm is
    // handed over.
    EXPECT_EQ(waiting->level, 4);
    ASSERT_EQ(waiting->inventoryItems.count(), 1);
    EXPECT_EQ(waiting->inventoryItems[0]->templateName, "Charm");
    EXPECT_EQ(player->getComponent<PlayerConfigComponent>()->currentPlayerIndex, 1);
}

// In the tower the shelved character takes the saved player's dream items and level: a save
// whose player has no persistent data there is refused and places nobody.
TEST_F(PlayerPlacementTest, TheTowerRefusesASavedPlayerWithoutItsData)
{
    const kj::String tower("Interior-SnowPeakTower");
    SaveHeaderAndData save;
    save.header.player = character("Hero");
    kj::SharedPtr<PersistentEntityData> waiting =
        factory->createPersistentEntityDataFromTemplate(kj::String("Dreamer"));
    waiting->level = 2;
    save.data.shelvedPlayer = character("Dreamer", waiting);
    kj::String reason;
    EXPECT_FALSE(isSavedPlayerPlaceable(save, tower, &reason));
    EXPECT_STREQ(reason.cStr(), "The saved player in \"Interior-SnowPeakTower\" has no persistent data");
    // The same save passes for another interior, so the refusal depends on the world's name as
    // well as on the absent data. A null reason is accepted when the caller doesn't want the text.
    EXPECT_TRUE(isSavedPlayerPlaceable(save, kj::String("Interior-Crypt"), nullptr)) << "the saved player comes back";

    int32_t playerId = -1;
    kjtest::StderrCapture capture;
    const kj::Maybe<kj::Entity*> refused =
        spawnPlayer(playerId, generator, *factory, quests, {1.0f, 2.0f, 0.0f}, kj::Quaternion(), &save, false, tower);
    EXPECT_NE(capture.take().find("The saved player in \"Interior-SnowPeakTower\" has no persistent data!"),
              std::string::npos);
    EXPECT_FALSE(refused.hasValue());
    EXPECT_EQ(playerId, -1);
    for (const auto& entry : kj::EntityDatabase::entities())
        EXPECT_EQ(entry.value->getComponent<PlayerComponent>(), nullptr) << "nobody placed";
    // The refusal leaves the shelved character's data as it was, so the same save can be used
    // again below.
    EXPECT_EQ(waiting->level, 2);

    // With the player's data the shelved character comes back, as the rule says.
    save.header.player.persistentData = factory->createPersistentEntityDataFromTemplate(kj::String("Hero"));
    // Unlike in the dream test, isSleeping is not set here: the tower's name is enough to bring
    // the shelved character back. Level 5 then replaces his 2.
    save.header.player.persistentData->level = 5;
    EXPECT_TRUE(isSavedPlayerPlaceable(save, tower, nullptr));
    const kj::Maybe<kj::Entity*> placed =
        spawnPlayer(playerId, generator, *factory, quests, {1.0f, 2.0f, 0.0f}, kj::Quaternion(), &save, false, tower);
    ASSERT_TRUE(placed.hasValue());
    EXPECT_EQ(placed.value()->m_name, "Dreamer");
    EXPECT_EQ(waiting->level, 5);
}

TEST_F(PlayerPlacementTest, ThePitsFaceMarkIsSetOnce)
{
    quests.questFlags.insert(kj::String("YouJumpedIntoPit"));
    SaveHeaderAndData save;
    save.header.player = character("Hero");
    place(&save, kj::String());
    ASSERT_TRUE(save.header.player.persistentData.get() == nullptr) << "the save's record is not changed";
    EXPECT_TRUE(quests.questFlags.contains(kj::String("YourFaceIsMangledUp")));
    // The save's record stays without data, so the mark has to be looked for in the factory's own
    // spawn record. Holding a shared pointer keeps that record alive, so the second half can tell
    // it apart by address.
    kj::SharedPtr<SpawnEntityInfo> marked;
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        if (info && info->templateName == "Hero")
            marked = info;
    ASSERT_TRUE(marked);
    ASSERT_TRUE(marked->persistentData);
    EXPECT_EQ(marked->persistentData->playerFace, PlayerFace::Mangled);

    // The flag is there now: the next spawn leaves the face alone.
    kj::EntityDatabase::clear();
    // Clearing the database took the set-up's camera with it. The quest flags live in the fixture
    // and survive, which is what makes this a second spawn with the mark already recorded.
    spawn("Camera", {0.0f, 0.0f, 0.0f});
    place(nullptr, kj::String());
    // The factory was not reset, so the first spawn's record may still be listed and is skipped by
    // address. A record without persistent data carries no face to check.
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        if (info && info.get() != marked.get() && info->templateName == "Hero" && info->persistentData) {
            EXPECT_EQ(info->persistentData->playerFace, PlayerFace::Normal);
        }
}

} // namespace
