// A game saved and loaded back: a new game in an interior of the game's own content is
// installed, changed, saved, loaded through the load job and installed again, and its entities,
// inventories, world map, fog of war and time of day are those it was saved with.
#include "data/PersistentEntityData.h"
#include "data/components/InventoryComponent.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayerPlacement.h"
#include "session/WorldFixture.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kMod = "Mods/Trevinor/";

// What a round trip keeps of the game, in a form that compares whole.
struct GameState {
    std::multiset<std::string> entities;    // name and position, to the centimetre
    std::multiset<std::string> inventories; // owner, money and item templates
    std::string player;
    float timeOfDay = 0.0f;
    int32_t dayIndex = 0;
    std::string displayName;
    size_t landmarks = 0;
    std::vector<float> heights;
    std::vector<uint16_t> biomes;
    int32_t fogWidth = 0;
    int32_t fogHeight = 0;
    std::vector<bool> fog;
    std::set<std::string> flags;

    bool operator==(const GameState&) const = default;
};

std::string placeOf(const kj::Entity& entity)
{
    const TransformComponent* at = entity.getComponent<TransformComponent>();
    if (!at)
        return entity.m_name.cStr();
    char text[160];
    std::snprintf(text, sizeof text, "%s (%.2f %.2f %.2f)", entity.m_name.cStr(), double(at->position.x),
                  double(at->position.y), double(at->position.z));
    return text;
}

GameState takeState(World::Impl& w)
{
    GameState state;
    for (const auto& entry : kj::EntityDatabase::entities()) {
        const kj::Entity& entity = *entry.value;
        state.entities.insert(placeOf(entity));
        if (entity.getComponent<PlayerComponent>())
            state.player = placeOf(entity);
        if (const InventoryComponent* inventory = entity.getComponent<InventoryComponent>()) {
            std::string text = std::string(entity.m_name.cStr()) + " $" + std::to_string(inventory->money);
            for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items)
                text += " " + std::string(item ? item->templateName.cStr() : "-");
            state.inventories.insert(text);
        }
    }
    const WorldMap& map = *w.worldMap;
    state.timeOfDay = map.timeOfDay;
    state.dayIndex = map.dayIndex;
    state.displayName = map.displayName.cStr();
    state.landmarks = size_t(map.landmarks.count());
    for (int32_t y = 0; y < map.heights.height(); ++y)
        for (int32_t x = 0; x < map.heights.width(); ++x) {
            state.heights.push_back(map.heights.at(x, y));
            state.biomes.push_back(map.biomes.at(x, y));
        }
    state.fogWidth = map.fogOfWar.width();
    state.fogHeight = map.fogOfWar.height();
    for (int32_t y = 0; y < state.fogHeight; ++y)
        for (int32_t x = 0; x < state.fogWidth; ++x)
            state.fog.push_back(map.fogOfWar.get(x, y));
    for (const kj::String& flag : w.questStorage.questFlags)
        state.flags.insert(flag.cStr());
    return state;
}

class WorldRoundTripTest : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        kjtest::GameDir::Entries entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(KJ_DATA_SOURCE_DIR)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = fs::relative(entry.path(), KJ_DATA_SOURCE_DIR).generic_string();
            entries.emplace_back(name, kjtest::readDataFile(name));
        }
        for (auto& [name, text] : entries) {
            // The player as the save finds it: one that interacts, carries things and lives.
            if (name == kMod + "Entities/Player.txt") {
                const size_t at = text.find("    PlayerComponent {}");
                ASSERT_NE(at, std::string::npos);
                text.insert(at, "    InteractionComponent {}\n    InventoryComponent { money = 5 }\n"
                                "    HealthComponent {}\n");
            }
            if (name == kMod + "Mod.txt") {
                const size_t at = text.find("worldFile = \"");
                const size_t end = text.find('"', at + 13);
                text.replace(at + 13, end - at - 13, "Worlds/Interiors/Interior-Mill.txt");
            }
        }
        unmountDataArchive();
        dir.writeArchive(entries);
        unmountDataArchive();
        config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
        buildDataPathTable(&config);
        for (const char* name : {"Mods/Trevinor/Textures/Water-01-Albedo", "Mods/Trevinor/Textures/Water-01-Normal",
                                 "Mods/Trevinor/Textures/Water-01-Roughness"})
            kj::registerResource<kj::SubTexture2D>(name, kj::Handle<kj::SubTexture2D>::createNew());
        makeWorld();
    }
    void TearDown() override
    {
        if (world)
            finishSave();
        WorldTest::TearDown();
        kj::clearResources<kj::SubTexture2D>();
    }

    void finishSave()
    {
        while (world->updateSave())
            std::this_thread::yield();
    }
    // Runs the job to its end and installs its world.
    void install(JobState expected)
    {
        impl().joinJobThread();
        ASSERT_EQ(world->jobState(), expected) << world->errorMessage().cStr();
        world->collectFinishedJob();
        ASSERT_EQ(world->jobState(), JobState::Idle);
        ASSERT_TRUE(world->errorMessage().isEmpty()) << world->errorMessage().cStr();
        ASSERT_NE(impl().bubble.get(), nullptr);
    }
    void saveAndLoad()
    {
        ASSERT_TRUE(world->saveGame(true));
        finishSave();
        ASSERT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
        ASSERT_STREQ(world->takeSaveCaption().cStr(), "Saving completed.");
        ASSERT_TRUE(world->startLoadGame());
        install(JobState::LoadReady);
    }
};

TEST_F(WorldRoundTripTest, AnInteriorLoadsBackAsItWasSaved)
{
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    // The game goes on a while: the clock, the explored map, the player's purse.
    w.worldMap->timeOfDay = 17.25f;
    w.worldMap->dayIndex = 4;
    ASSERT_GT(w.worldMap->fogOfWar.width(), 3);
    w.worldMap->fogOfWar.set(1, 2, false);
    w.worldMap->fogOfWar.set(3, 0, false);
    kj::Entity* player = nullptr;
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->getComponent<PlayerComponent>())
            player = entry.value;
    ASSERT_NE(player, nullptr);
    InventoryComponent* inventory = player->getComponent<InventoryComponent>();
    ASSERT_NE(inventory, nullptr);
    inventory->money = 123;
    for (const char* name : {"AshSpear", "BeltPouch"}) {
        kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData);
        item->templateName = name;
        inventory->items.append(item);
    }
    TransformComponent& at = *player->getComponent<TransformComponent>();
    at.position.x += 1.5f;
    w.questStorage.questFlags.insert(kj::String("MetTheMiller"));
    playerCameraFov = 71.0f;

    GameState saved = takeState(w);
    saved.flags.insert("FirstSave");
    saved.flags.insert("CanWakeUpAtShipwreck");
    saved.flags.insert("StartIntroCinematicCamera");
    saveAndLoad();
    const GameState loaded = takeState(impl());
    EXPECT_EQ(loaded.player, saved.player);
    EXPECT_EQ(loaded.entities, saved.entities);
    EXPECT_EQ(loaded.inventories, saved.inventories);
    EXPECT_EQ(loaded.inventories.count("Player $123 AshSpear BeltPouch"), 1u);
    EXPECT_EQ(loaded.player, "Player (5.50 32.00 0.00)") << "moved from the door";
    EXPECT_FLOAT_EQ(loaded.timeOfDay, 17.25f);
    EXPECT_EQ(loaded.dayIndex, 4);
    EXPECT_FALSE(impl().worldMap->fogOfWar.get(1, 2));
    EXPECT_TRUE(impl().worldMap->fogOfWar.get(2, 2));
    EXPECT_EQ(loaded.flags, saved.flags);
    EXPECT_FLOAT_EQ(playerCameraFov, 71.0f);
    EXPECT_TRUE(loaded == saved) << "the world map and the fog of war";
    EXPECT_EQ(impl().generatedWorlds.count(), 1);

    // The loaded game saves and loads again to the same state.
    saveAndLoad();
    EXPECT_TRUE(takeState(impl()) == loaded);
}

} // namespace
