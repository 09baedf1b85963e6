// A game saved and loaded back: a new game on the game's own content (an interior, the continent)
// is installed, changed, saved, loaded through the load job and installed again, and its
// entities, inventories, world map, fog of war and time of day are those it was saved with; saves
// of older versions and outdated world caches load too.
#include "data/PersistentEntityData.h"
#include "data/SpawnerInfo.h"
#include "data/WorldEnums.h"
#include "data/components/ComponentTypes.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayerPlacement.h"
#include "session/SaveFiles.h"
#include "session/WorldDescription.h"
#include "session/WorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/animation/Attachments.h"
#include "simulation/items/InventoryContents.h"
#include "world/SaveData.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMod = "Mods/Trevinor/";

// What a round trip keeps of the game, in a form that compares whole.
struct GameState {
    std::multiset<std::string> entities;    // name and position, to the centimetre
    std::multiset<std::string> inventories; // owner, money and item templates
    std::multiset<std::string> descriptions; // the factory's: template and position
    std::string player;
    float timeOfDay = 0.0f;
    int32_t dayIndex = 0;
    std::string displayName;
    size_t landmarks = 0;
    std::vector<float> heights; // kept to the height cache's 16 bits
    std::vector<uint16_t> biomes;
    int32_t fogWidth = 0;
    int32_t fogHeight = 0;
    std::vector<bool> fog;
    std::set<std::string> flags;

    bool operator==(const GameState&) const = default;
};

// A coordinate to two decimals; a body settled a hair below zero reads as zero, not "-0.00".
double hundredths(float value)
{
    const double rounded = std::round(double(value) * 100.0) / 100.0;
    return rounded == 0.0 ? 0.0 : rounded;
}

std::string placeOf(const kj::Entity& entity)
{
    const TransformComponent* at = entity.getComponent<TransformComponent>();
    if (!at)
        return entity.m_name.cStr();
    char text[160];
    std::snprintf(text, sizeof text, "%s (%.2f %.2f %.2f)", entity.m_name.cStr(), hundredths(at->position.x),
                  hundredths(at->position.y), hundredths(at->position.z));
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
    for (const kj::SharedPtr<SpawnEntityInfo>& info : w.entityFactory->spawnInfos) {
        if (!info)
            continue;
        char text[160];
        std::snprintf(text, sizeof text, "%s (%.2f %.2f %.2f)", info->templateName.cStr(), hundredths(info->position.x),
                      hundredths(info->position.y), hundredths(info->position.z));
        state.descriptions.insert(text);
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

// What one of two lists holds and the other does not, each side named, for a failure's message
// (gtest prints only the beginning of a long list).
std::string differences(const std::multiset<std::string>& loaded, const std::multiset<std::string>& saved)
{
    std::vector<std::string> onlyLoaded, onlySaved;
    std::set_difference(loaded.begin(), loaded.end(), saved.begin(), saved.end(), std::back_inserter(onlyLoaded));
    std::set_difference(saved.begin(), saved.end(), loaded.begin(), loaded.end(), std::back_inserter(onlySaved));
    std::string text;
    for (const std::string& entry : onlyLoaded)
        text += "\n  loaded only: " + entry;
    for (const std::string& entry : onlySaved)
        text += "\n  saved only: " + entry;
    return text;
}

// The loaded game against the saved one, field by field and then whole.
void expectSameGame(GameState loaded, const GameState& saved)
{
    EXPECT_EQ(loaded.player, saved.player);
    EXPECT_EQ(loaded.entities, saved.entities) << differences(loaded.entities, saved.entities);
    EXPECT_EQ(loaded.descriptions, saved.descriptions) << differences(loaded.descriptions, saved.descriptions);
    EXPECT_EQ(loaded.inventories, saved.inventories);
    EXPECT_EQ(loaded.landmarks, saved.landmarks);
    EXPECT_EQ(loaded.flags, saved.flags);
    EXPECT_FLOAT_EQ(loaded.timeOfDay, saved.timeOfDay);
    EXPECT_EQ(loaded.dayIndex, saved.dayIndex);
    ASSERT_EQ(loaded.heights.size(), saved.heights.size());
    for (size_t i = 0; i < loaded.heights.size(); ++i)
        ASSERT_NEAR(loaded.heights[i], saved.heights[i], 1.0 / 65535.0) << "height " << i;
    loaded.heights = saved.heights;
    EXPECT_TRUE(loaded == saved) << "the world map and the fog of war";
}

class WorldRoundTripTest : public kjtest::WorldTest {
protected:
    // Writes the archive of the game's content with the new game starting in worldFile, each
    // file's text through edit when given, and makes the world.
    void prepare(const char* worldFile, const std::function<void(const std::string& name, std::string& text)>& edit = {})
    {
        kjtest::GameDir::Entries entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(KJ_DATA_SOURCE_DIR)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = fs::relative(entry.path(), KJ_DATA_SOURCE_DIR).generic_string();
            entries.emplace_back(name, kjtest::readDataFile(name));
        }
        for (auto& [name, text] : entries) {
            // The player carries only some money, so that the inventory has something to keep.
            if (name == kMod + "Entities/Player.txt") {
                const std::string line = "    InventoryComponent {";
                const size_t at = text.find(line);
                ASSERT_NE(at, std::string::npos);
                text.replace(at, text.find('\n', at) - at, "    InventoryComponent { money = 5 }");
            }
            if (name == kMod + "Mod.txt") {
                const size_t at = text.find("worldFile = \"");
                const size_t end = text.find('"', at + 13);
                text.replace(at + 13, end - at - 13, worldFile);
            }
            if (edit)
                edit(name, text);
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
    // Saves the game; the state as saved (the quest flags with those the load adds).
    GameState save()
    {
        EXPECT_TRUE(world->saveGame(true));
        finishSave();
        EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
        EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving completed.");
        GameState saved = takeState(impl());
        for (const char* flag : {"CanWakeUpAtShipwreck", "StartIntroCinematicCamera"})
            saved.flags.insert(flag);
        return saved;
    }
    void load()
    {
        ASSERT_TRUE(world->startLoadGame());
        install(JobState::LoadReady);
    }
};

TEST_F(WorldRoundTripTest, AnInteriorLoadsBackAsItWasSaved)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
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
    // What hangs on him goes with him, as each drawn frame places it.
    updateAttachments();
    w.questStorage.questFlags.insert(kj::String("MetTheMiller"));
    playerCameraFov = 71.0f;
    ASSERT_FALSE(shared::hudView.isEmpty());
    shared::hudView[0].hud->isUsingGamePad = true;

    const GameState saved = save();
    load();
    const GameState loaded = takeState(impl());
    expectSameGame(loaded, saved);
    EXPECT_TRUE(loaded.flags.count("FirstSave"));
    EXPECT_EQ(loaded.inventories.count("Player $123 AshSpear BeltPouch"), 1u);
    EXPECT_EQ(loaded.player, "Player (5.50 32.00 0.00)") << "moved from the door";
    EXPECT_FLOAT_EQ(loaded.timeOfDay, 17.25f);
    EXPECT_EQ(loaded.dayIndex, 4);
    EXPECT_FALSE(impl().worldMap->fogOfWar.get(1, 2));
    EXPECT_TRUE(impl().worldMap->fogOfWar.get(2, 2));
    EXPECT_FLOAT_EQ(playerCameraFov, 71.0f);
    ASSERT_FALSE(shared::hudView.isEmpty());
    EXPECT_TRUE(shared::hudView[0].hud->isUsingGamePad);
    EXPECT_EQ(impl().generatedWorlds.count(), 1);
    // The loaded world's factory tests the flags the load restored, and those set afterwards.
    SpawnerInfo miller;
    miller.requireFlags.append(kj::String("MetTheMiller"));
    miller.requireFlags.append(kj::String("MillerSlept"));
    impl().questStorage.questFlags.insert(kj::String("MillerSlept"));
    EXPECT_TRUE(EntityFactory::isSpawnerReady(miller, impl().entityFactory->quests().questFlags));
    impl().questStorage.questFlags.remove(kj::String("MillerSlept"));

    // The loaded game saves and loads again to the same state.
    save();
    load();
    expectSameGame(takeState(impl()), loaded);
}

// The inventory screen's two callbacks reach the installed world's player.
TEST_F(WorldRoundTripTest, TheInventoryCallbacksReachTheInstalledWorld)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    ASSERT_TRUE(w.screenCallbacks.getInventoryContainers);
    ASSERT_TRUE(w.screenCallbacks.setInventoryContainers);
    InventoryContents contents;
    w.screenCallbacks.getInventoryContainers(contents);
    EXPECT_EQ(contents.money, 5);
    EXPECT_EQ(contents.containerLabel, "THROW AWAY");
    contents.money = 12;
    w.screenCallbacks.setInventoryContainers(contents);
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    ASSERT_NE(players[0].inventory, nullptr);
    EXPECT_EQ(players[0].inventory->money, 12);
}

// The write-back re-evaluates the focused entity's interaction with the inventory the player has
// once the screen closes: a key handed back makes the locked door's Unlock possible.
TEST_F(WorldRoundTripTest, TheWriteBackRefreshesTheFocusedInteraction)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* door = transaction.createEntity(0x7FFF0000, nullptr);
    auto* lock = new InteractionComponent();
    lock->unlockItems.append(kj::String("Key"));
    door->addComponent(kj::AutoPtr<kj::ComponentBase>(lock));
    door->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
    door->addComponent(kj::AutoPtr<kj::ComponentBase>(new PhysicsComponent()));
    door->addComponent(kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
    transaction.commit();
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    players[0].interaction->focusedEntity = door->m_id;
    ASSERT_EQ(lock->type, InteractionType::Last);

    InventoryContents contents;
    w.screenCallbacks.getInventoryContainers(contents);
    kj::SharedPtr<PersistentEntityData> key = kj::makeShared<PersistentEntityData>();
    key->templateName = "Key";
    key->itemIsAllowedInInventory = true;
    contents.playerItems.append(key);
    w.screenCallbacks.setInventoryContainers(contents);
    EXPECT_EQ(lock->type, InteractionType::Unlock);
    EXPECT_TRUE(lock->isInteractionActionable);
}

TEST_F(WorldRoundTripTest, TheContinentLoadsBackAsItWasSaved)
{
    prepare("Worlds/World-Trevinor.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    // The live world's first frame spawns what the factory holds, as the load does.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    w.entityFactory->update(transaction, nullptr, true);
    transaction.commit();
    // What was spawned so comes to rest first, as the install's things do, so that the save
    // does not catch a body still falling.
    w.bubble->settlePhysics();
    w.worldMap->timeOfDay = 5.5f;
    w.worldMap->dayIndex = 9;
    ASSERT_GT(w.worldMap->fogOfWar.width(), 6);
    w.worldMap->fogOfWar.set(6, 1, false);
    const GameState saved = save();
    ASSERT_GT(saved.entities.size(), 6u);
    ASSERT_GT(saved.landmarks, 0u);
    const std::string heightCache =
        formatWorldCacheFileName(config.savePath.cStr(), impl().worldId.identifier.cStr(), "Height").cStr();
    const std::string heights = kjtest::readFile(heightCache);
    ASSERT_FALSE(heights.empty()) << heightCache;
    load();
    const GameState loaded = takeState(impl());
    expectSameGame(loaded, saved);
    EXPECT_FLOAT_EQ(loaded.timeOfDay, 5.5f);
    EXPECT_FALSE(impl().worldMap->fogOfWar.get(6, 1));
    // Saved again at once, the heights come back byte for byte: none moved a step.
    save();
    EXPECT_TRUE(kjtest::readFile(heightCache) == heights) << "the Height cache changed";
}

// The continent has its map: the installation makes the map and fog images, the
// map view and the map's callbacks, a frame uncovers the cell the player stands on, and the cells
// uncovered before the save are clear on the map of the loaded game.
TEST_F(WorldRoundTripTest, TheContinentsUncoveredFogIsClearOnTheMapOfTheLoadedGame)
{
    prepare("Worlds/World-Trevinor.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    ASSERT_TRUE(w.mapImage);
    ASSERT_TRUE(w.fogImage);
    ASSERT_TRUE(w.screenCallbacks.getMapData);
    ASSERT_TRUE(w.screenCallbacks.onMapClicked);
    EXPECT_GT(w.worldScratch.mapViewRect[2], 0) << "the map view is built at installation";
    const int32_t height = w.fogImage->height();
    ASSERT_GT(w.fogImage->width(), 6);
    ASSERT_TRUE(w.worldMap->fogOfWar.get(6, 1));
    EXPECT_EQ(w.fogImage->pixel(6, 1).a, 255);
    w.worldMap->fogOfWar.set(6, 1, false);
    // A frame with the player moved onto a fogged cell uncovers it.
    const float cell = w.worldDescription->minimapParams.fogCellSize;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    ASSERT_TRUE(w.worldMap->fogOfWar.get(20, 30));
    players[0].transform->position.x = 20.5f * cell;
    players[0].transform->position.y = 30.5f * cell;
    world->update(0.016f);
    world->update(0.016f);
    EXPECT_FALSE(w.worldMap->fogOfWar.get(20, 30));
    EXPECT_EQ(w.fogImage->pixel(20, 30).a, 0);
    save();
    load();
    ASSERT_TRUE(impl().fogImage);
    EXPECT_EQ(impl().fogImage->pixel(6, 1).a, 0);
    EXPECT_EQ(impl().fogImage->pixel(20, 30).a, 0);
    MapContents contents;
    impl().screenCallbacks.getMapData(contents);
    const kj::Vector3<float>& size = impl().worldDescription->generatorParams.worldSize;
    const float tileScale = impl().worldDescription->worldParams.tileScale;
    EXPECT_EQ(contents.size, (kj::Vector2<int32_t>{int32_t(std::ceil(size.x / tileScale)),
                                                   int32_t(std::ceil(size.y / tileScale))}));
    ASSERT_EQ(contents.fogImage.height(), height);
    EXPECT_EQ(contents.fogImage.pixel(6, height - 2).a, 0) << "the snapshot's rows are flipped";
}

// Rewrites the world's "Data" cache with change made to its records.
void rewriteDataCache(const kj::String& savePath, const char* world, const std::function<void(WorldMap&)>& change)
{
    WorldGenContext context;
    context.worldId = WorldId(world);
    WorldMap map;
    ASSERT_TRUE(loadWorldDataCache(savePath, context, map));
    change(map);
    kj::MemoryOutStream stream;
    kj::BinaryOutArchiver archiver(stream);
    archiver.writeObject(kj::typeOf<WorldMap>(), &map);
    stream.flush();
    const kj::Array<uint8_t> bytes = encodeWorldDataFile(stream.getArray());
    const kj::String path = formatWorldCacheFileName(savePath.cStr(), world, "Data");
    std::ofstream out(path.cStr(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.count()));
    ASSERT_TRUE(out.good());
}

// Rewrites the world's "Data" cache as of an older map version.
void writeDataCacheVersion(const kj::String& savePath, const char* world, uint32_t version)
{
    rewriteDataCache(savePath, world, [&](WorldMap& map) { map.version = version; });
}

// Saves of older versions load: their clues come from the clue file and the old dream flag goes;
// a "Data" cache of an older version has the world's entities made anew around the saved player.
TEST_F(WorldRoundTripTest, OlderSavesAndOutdatedCachesLoad)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    impl().worldMap->fogOfWar.set(1, 2, false);
    kj::Entity* player = nullptr;
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->getComponent<PlayerComponent>())
            player = entry.value;
    ASSERT_NE(player, nullptr);
    player->getComponent<TransformComponent>()->position.x += 1.5f;
    updateAttachments();
    const GameState saved = save();
    fs::copy("Saves", "Saves.kept", fs::copy_options::recursive);
    quiet.take();

    ClueSet fromFile;
    ConfigParser(getDataPaths()->clueFile.cStr(), mountDataArchive()).parse(&fromFile);
    ASSERT_FALSE(fromFile.relicLandmarkIds.isEmpty());
    const struct {
        uint32_t saveVersion;
        uint32_t cacheVersion;
        bool isClueFileRead;
    } cases[] = {{14, 34, true}, {33, 34, true}, {34, 34, false}, {34, 33, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "save " << c.saveVersion << ", cache " << c.cacheVersion);
        fs::remove_all("Saves");
        fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
        kj::Maybe<SaveHeaderAndData> save = readSaveHeaderAndData("Saves/3.sav");
        ASSERT_TRUE(save.hasValue());
        save->header.version = c.saveVersion;
        save->data.clueSet = ClueSet();
        save->data.clueSet.relicLandmarkIds.append(kj::String("Landmark-Kept"));
        for (const char* flag : {"EverythingDreams", "EndingSea", "SawTheEndingTree"})
            save->data.questStorage.questFlags.insert(kj::String(flag));
        writeSaveFile("Saves/3.sav", *save);
        if (c.cacheVersion != currentSaveVersion)
            writeDataCacheVersion(config.savePath, "Interior-Mill", c.cacheVersion);

        kjtest::StderrCapture loading;
        ASSERT_TRUE(world->startLoadGame());
        install(JobState::LoadReady);
        const std::string log = loading.take();
        const World::Impl& w = impl();
        const kj::Array<kj::String>& relics = w.clueSet.relicLandmarkIds;
        ASSERT_EQ(relics.count(), 1);
        EXPECT_EQ(relics[0], c.isClueFileRead ? fromFile.relicLandmarkIds[0] : kj::String("Landmark-Kept"));
        EXPECT_EQ(w.questStorage.questFlags.contains(kj::String("EverythingDreams")), !c.isClueFileRead);
        EXPECT_FALSE(w.questStorage.questFlags.contains(kj::String("EndingSea")));
        EXPECT_FALSE(w.questStorage.questFlags.contains(kj::String("SawTheEndingTree")));
        const GameState loaded = takeState(impl());
        EXPECT_EQ(loaded.player, saved.player);
        EXPECT_EQ(loaded.entities, saved.entities) << "made anew, the same population";
        EXPECT_FALSE(w.worldMap->fogOfWar.get(1, 2)) << "the player's fog of war is kept";
        const bool isMadeAnew = log.find("Creating entities.") != std::string::npos;
        EXPECT_EQ(isMadeAnew, c.cacheVersion < currentSaveVersion) << log;
    }
}

// A grid cache that is missing, damaged or of another shape: the grids are made again from the
// seed and the things of the world come from the entity caches as for a whole save: a thing the
// player moved, one taken into the bag and one dropped stay as saved, and so do the clock and the
// fog of war. The fog of war starts unexplored when its own cache is the lost one, and the log
// says so.
TEST_F(WorldRoundTripTest, AWorldWhoseGridCacheIsDamagedIsMadeAgainFromItsSeed)
{
    // The inn, a room of people and things, with the player coming in at its door.
    prepare("Worlds/Interiors/Interior-Inn.txt", [](const std::string& name, std::string& text) {
        if (name == kMod + "Worlds/Interiors/Interior-Inn.txt")
            text.replace(text.find("    worldGen = "), 0, "    startPlayerEntity = 'Player'\n    startPlayerEntrance = 'Inn Door'\n");
    });
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    World::Impl& w = impl();
    w.worldMap->fogOfWar.set(1, 2, false);
    w.worldMap->timeOfDay = 17.25f;
    w.worldMap->dayIndex = 4;
    // The innkeeper moved, the crypt key taken into the bag and a spear dropped on the floor.
    EntityFactory& factory = *w.entityFactory;
    kj::Entity* innkeeper = nullptr;
    kj::Entity* key = nullptr;
    for (const auto& entry : kj::EntityDatabase::entities()) {
        const SpawnEntityInfo* info = factory.spawnInfoAt(entry.value->m_id);
        if (info && info->templateName == "InnkeeperHobb")
            innkeeper = entry.value;
        if (info && info->templateName == "CryptKey")
            key = entry.value;
    }
    ASSERT_TRUE(innkeeper && key);
    innkeeper->getComponent<TransformComponent>()->position.x -= 2.5f;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    kj::SharedPtr<PersistentEntityData> bagged(new PersistentEntityData);
    bagged->templateName = "CryptKey";
    players[0].inventory->items.append(bagged);
    SpawnEntityInfo drop;
    drop.templateName = "AshSpear";
    drop.makeDynamic = true;
    drop.position = players[0].transform->position + kj::Vector3<float>{1.0f, 0.5f, 0.0f};
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        factory.removeEntity(transaction, key->m_id);
        ASSERT_NE(factory.spawn(transaction, drop), nullptr);
        transaction.commit();
    }
    const GameState saved = save();
    const auto named = [](const GameState& state, const std::string& name) {
        return std::count_if(state.entities.begin(), state.entities.end(),
                             [&](const std::string& e) { return e.rfind(name + " (", 0) == 0; });
    };
    ASSERT_EQ(saved.inventories.count("Player $5 CryptKey"), 1u);
    ASSERT_EQ(named(saved, "CryptKey"), 0);
    ASSERT_EQ(named(saved, "AshSpear"), 1);
    GameState unexplored = saved;
    unexplored.fog.assign(saved.fog.size(), true);
    fs::copy("Saves", "Saves.kept", fs::copy_options::recursive);
    quiet.take();
    const struct {
        const char* kind;
        bool isFogLost;
    } kinds[] = {{"Height", false}, {"Biome", false}, {"Landscape", false}, {"Occupation", false}, {"FogOfWar", true}};
    for (const auto& k : kinds)
        for (const char* how : {"missing", "cut short", "of another shape"}) {
            SCOPED_TRACE(testing::Message() << k.kind << ", " << how);
            fs::remove_all("Saves");
            fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
            const std::string cache = formatWorldCacheFileName(config.savePath.cStr(), "Interior-Inn", k.kind).cStr();
            if (how == std::string("missing")) {
                fs::remove(cache);
            } else if (how == std::string("cut short")) {
                fs::resize_file(cache, fs::file_size(cache) / 2);
            } else {
                // The same cells, w/2 x 2h, 2w x h/2 or in one row: the header's two sizes.
                std::string bytes = kjtest::readFile(cache);
                int32_t width = 0, height = 0;
                std::memcpy(&width, bytes.data(), 4);
                std::memcpy(&height, bytes.data() + 4, 4);
                if (width % 2 == 0) {
                    width /= 2;
                    height *= 2;
                } else if (height % 2 == 0) {
                    width *= 2;
                    height /= 2;
                } else {
                    width *= height;
                    height = 1;
                }
                std::memcpy(bytes.data(), &width, 4);
                std::memcpy(bytes.data() + 4, &height, 4);
                kjtest::writeFile(cache, bytes);
            }
            kjtest::StderrCapture loading;
            ASSERT_TRUE(world->startLoadGame());
            install(JobState::LoadReady);
            const std::string log = loading.take();
            EXPECT_NE(log.find("The grids of the saved world \"Interior-Inn\" are made again from its seed"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find("Creating entities."), std::string::npos) << "its things are not made anew: " << log;
            EXPECT_EQ(log.find("the map starts unexplored") != std::string::npos, k.isFogLost) << log;
            expectSameGame(takeState(impl()), k.isFogLost ? unexplored : saved);
        }
}

// The worlds that hold landmarks, their Height cache lost: made again from the seed they hold the
// saved landmarks, so the load is not refused and the game comes back under them.
class LandmarkWorldRemadeTest : public WorldRoundTripTest, public testing::WithParamInterface<const char*> {};

TEST_P(LandmarkWorldRemadeTest, ASaveWhoseHeightCacheIsLostLoadsUnderItsLandmarks)
{
    const std::string file = GetParam();
    prepare(file.c_str(), [&](const std::string& name, std::string& text) {
        // Oakford's own file names no start: the player comes in at its "Start".
        if (name == kMod + file && text.find("startPlayerEntrance") == std::string::npos)
            text.replace(text.find("    worldGen = "), 0,
                         "    startPlayerEntity = 'Player'\n    startPlayerEntrance = 'Start'\n");
    });
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    const GameState saved = save();
    ASSERT_GT(saved.landmarks, 0u);
    fs::remove(formatWorldCacheFileName(config.savePath.cStr(), impl().worldId.identifier.cStr(), "Height").cStr());
    quiet.take();
    kjtest::StderrCapture loading;
    ASSERT_TRUE(world->startLoadGame()) << world->loadRefusal().cStr();
    install(JobState::LoadReady);
    const std::string log = loading.take();
    EXPECT_NE(log.find("are made again from its seed"), std::string::npos) << log;
    const GameState loaded = takeState(impl());
    EXPECT_EQ(loaded.landmarks, saved.landmarks);
    EXPECT_EQ(loaded.player, saved.player);
}

INSTANTIATE_TEST_SUITE_P(Worlds, LandmarkWorldRemadeTest,
                         testing::Values("Worlds/World-Trevinor.txt", "Worlds/Landmarks/Landmark-Oakford.txt"));

// A world whose grids are made again but whose landmarks are not those its "Data" cache holds
// (its files changed since the save) is not the world the saved things were in: the load is
// refused before the world in play goes, and says why, rather than putting them into another
// world or ending the game in play.
TEST_F(WorldRoundTripTest, AWorldMadeAgainThatIsNotTheOneSavedFailsItsLoad)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    const GameState saved = save();
    quiet.take();
    rewriteDataCache(config.savePath, "Interior-Mill",
                     [](WorldMap& map) { map.landmarks.emplace().landmarkId = "Landmark-Gone|3|4"; });
    fs::copy("Saves", "Saves.kept", fs::copy_options::recursive);
    const auto cacheOf = [&](const char* kind) {
        return std::string(formatWorldCacheFileName(config.savePath.cStr(), "Interior-Mill", kind).cStr());
    };
    const struct {
        const char* kind;
        bool isCut; // cut in half, else missing
        std::string lost;
    } cases[] = {
        {"Height", false, "'" + cacheOf("Height") + "' is missing"},
        {"Occupation", true, cacheOf("Occupation") + ": "},
        {"FogOfWar", false, "'" + cacheOf("FogOfWar") + "' is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all("Saves");
        fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
        if (c.isCut)
            fs::resize_file(cacheOf(c.kind), fs::file_size(cacheOf(c.kind)) / 2);
        else
            fs::remove(cacheOf(c.kind));
        const std::string saveFile = kjtest::readFile("Saves/3.sav");
        kjtest::StderrCapture loading;
        EXPECT_FALSE(world->startLoadGame());
        const std::string log = loading.take();
        const std::string refusal = world->loadRefusal().cStr();
        EXPECT_EQ(refusal.find("its grid caches cannot be loaded (" + c.lost), 0u) << refusal;
        EXPECT_NE(refusal.find("), and its world made again from its seed would lack its landmark \"Landmark-Gone\""),
                  std::string::npos)
            << refusal;
        EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": " + refusal + "!"), std::string::npos) << log;
        EXPECT_EQ(log.find("Destroying the previous world."), std::string::npos) << log;
        EXPECT_EQ(world->jobState(), JobState::Idle);
        EXPECT_EQ(impl().jobThread.get(), nullptr) << "no job started";
        ASSERT_TRUE(impl().terrain && impl().bubble) << "the world in play stays";
        EXPECT_EQ(takeState(impl()).player, saved.player);
        EXPECT_EQ(kjtest::readFile("Saves/3.sav"), saveFile);
    }
}

// A save that names a player template or a world the game does not have (one changed letter,
// or a mod no longer installed) is refused before the world in play goes, with the reason; the
// player, the world and the save's files stay as they were.
TEST_F(WorldRoundTripTest, ASaveNamingAnUnknownPlayerOrWorldIsRefusedAndKeepsTheWorld)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    const GameState saved = save();
    quiet.take();
    kj::Maybe<SaveHeaderAndData> kept = readSaveHeaderAndData("Saves/3.sav");
    ASSERT_TRUE(kept.hasValue());
    ASSERT_EQ(kept->header.player.templateName, "Player");
    const struct {
        const char* what;
        std::function<void(SaveHeaderAndData&)> change;
        const char* reason;
    } cases[] = {
        {"player", [](SaveHeaderAndData& s) { s.header.player.templateName = "Qlayer"; },
         "its player template \"Qlayer\" does not exist"},
        {"shelved player", [](SaveHeaderAndData& s) { s.data.shelvedPlayer.templateName = "Gone"; },
         "its player template \"Gone\" does not exist"},
        {"world", [](SaveHeaderAndData& s) { s.data.worldId.filename = "Interior-Mikl"; },
         "its world \"Interior-Mikl\" does not exist ('Mods/Trevinor/Worlds/Interiors/Interior-Mikl.txt' is missing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveHeaderAndData changed;
        changed.header = kept->header;
        changed.data = kept->data;
        c.change(changed);
        writeSaveFile("Saves/3.sav", changed);
        const std::string saveFile = kjtest::readFile("Saves/3.sav");
        kjtest::StderrCapture loading;
        EXPECT_FALSE(world->startLoadGame());
        const std::string log = loading.take();
        EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": " + std::string(c.reason) + "!"), std::string::npos) << log;
        EXPECT_EQ(log.find("Destroying the previous world."), std::string::npos) << log;
        EXPECT_STREQ(world->loadRefusal().cStr(), c.reason);
        EXPECT_EQ(world->jobState(), JobState::Idle);
        EXPECT_EQ(impl().jobThread.get(), nullptr) << "no job started";
        ASSERT_TRUE(impl().terrain && impl().bubble) << "the world in play stays";
        EXPECT_EQ(takeState(impl()).player, saved.player);
        EXPECT_EQ(kjtest::readFile("Saves/3.sav"), saveFile);
    }
}

// An enum value that names none of its enum's values (a flipped byte) in the save or in one of
// its entity caches is damage, as a wrong type is: the load is refused before the world in play
// goes, with the reason naming the file, where a data file's number would be taken as it is.
TEST_F(WorldRoundTripTest, AnEnumValueWithoutANameInTheSaveOrItsCachesIsRefused)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    const GameState saved = save();
    fs::copy("Saves", "Saves.kept", fs::copy_options::recursive);
    quiet.take();
    const kj::RTTITypeEnum* snapMode = kj::typeOf<SpawnerSnapMode>();
    const uint32_t number = 0xA0AD1F5Eu;
    const std::string unnamed = "invalid enum value " + std::to_string(int32_t(number)) + " for SpawnerSnapMode";
    const std::string dynamicCache =
        formatWorldCacheFileName(config.savePath.cStr(), "Interior-Mill", "DynamicEntities").cStr();
    const std::string staticCache =
        formatWorldCacheFileName(config.savePath.cStr(), "Interior-Mill", "StaticEntities").cStr();
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {"Saves/3.sav", "damaged save file 'Saves/3.sav': " + unnamed},
        {dynamicCache, "its entity cache '" + dynamicCache + "' is missing or damaged"},
        {staticCache, "its entity cache '" + staticCache + "' is missing or damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all("Saves");
        fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
        // The first stored SpawnerSnapMode: its type id, then the crc of its value's name.
        std::string bytes = kjtest::readFile(c.file);
        size_t at = 0;
        for (; at + 8 <= bytes.size(); ++at) {
            uint32_t words[2];
            std::memcpy(words, bytes.data() + at, 8);
            if (words[0] == snapMode->id && snapMode->findValueByCrc(words[1]))
                break;
        }
        ASSERT_LE(at + 8, bytes.size()) << "a snap mode is stored";
        std::memcpy(bytes.data() + at + 4, &number, 4);
        kjtest::writeFile(c.file, bytes);
        kjtest::StderrCapture loading;
        EXPECT_FALSE(world->startLoadGame());
        const std::string log = loading.take();
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("using value as-is"), std::string::npos) << log;
        EXPECT_EQ(log.find("Destroying the previous world."), std::string::npos) << log;
        EXPECT_EQ(std::string(world->loadRefusal().cStr()), c.reason);
        EXPECT_EQ(world->jobState(), JobState::Idle);
        ASSERT_TRUE(impl().terrain && impl().bubble) << "the world in play stays";
        EXPECT_EQ(takeState(impl()).player, saved.player);
    }
}

// A "Data", "DynamicEntities" or "StaticEntities" cache cut in half, zeroed, with its first byte
// flipped or missing is refused before the world in play goes, with the reason. (Static entities
// made again would not match the ids of the saved dynamic ones, so the changes of the game, here
// a thing the player moved, could not be put back over them.)
TEST_F(WorldRoundTripTest, ADamagedCacheIsRefusedBeforeTheWorldGoes)
{
    prepare("Worlds/Interiors/Interior-Mill.txt");
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->startNewGame());
    install(JobState::NewGameReady);
    // An item of the world (a dynamic thing), moved by the player before the save.
    EntityFactory& factory = *impl().entityFactory;
    kj::Entity* moved = nullptr;
    for (int32_t id = 0; id < factory.spawnInfos.count() && !moved; ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        if (info && info->isSavedAsDynamic && entity && entity->getComponent<ItemComponent>() &&
            entity->getComponent<TransformComponent>())
            moved = entity;
    }
    ASSERT_NE(moved, nullptr);
    const int32_t movedId = moved->m_id;
    moved->getComponent<TransformComponent>()->position.x += 2.5f;
    const kj::Vector3<float> movedTo = moved->getComponent<TransformComponent>()->position;
    const GameState saved = save();
    fs::copy("Saves", "Saves.kept", fs::copy_options::recursive);
    quiet.take();
    for (const char* kind : {"Data", "DynamicEntities", "StaticEntities"})
        for (const char* how : {"cut in half", "zeroed", "first byte flipped", "missing"}) {
            SCOPED_TRACE(testing::Message() << kind << ", " << how);
            fs::remove_all("Saves");
            fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
            const std::string cache = formatWorldCacheFileName(config.savePath.cStr(), "Interior-Mill", kind).cStr();
            std::string bytes = kjtest::readFile(cache);
            if (how == std::string("cut in half"))
                bytes.resize(bytes.size() / 2);
            else if (how == std::string("zeroed"))
                bytes.assign(bytes.size(), '\0');
            else
                bytes[0] = char(bytes[0] ^ 0x20);
            if (how == std::string("missing"))
                fs::remove(cache);
            else
                kjtest::writeFile(cache, bytes);
            kjtest::StderrCapture loading;
            ASSERT_FALSE(world->startLoadGame());
            const std::string log = loading.take();
            EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": its "), std::string::npos) << log;
            EXPECT_NE(log.find(cache), std::string::npos) << "the reason names the cache: " << log;
            EXPECT_NE(std::string(world->loadRefusal().cStr()).find(cache), std::string::npos)
                << world->loadRefusal().cStr();
            EXPECT_EQ(log.find("Destroying the previous world."), std::string::npos) << log;
            EXPECT_EQ(world->jobState(), JobState::Idle);
            ASSERT_TRUE(impl().terrain && impl().bubble) << "the world in play stays";
            EXPECT_EQ(takeState(impl()).player, saved.player);
            const kj::Entity* still = kj::EntityDatabase::findEntity(movedId);
            ASSERT_NE(still, nullptr);
            EXPECT_EQ(still->getComponent<TransformComponent>()->position.x, movedTo.x) << "the move stays";
        }
    // The whole save loads with the move.
    fs::remove_all("Saves");
    fs::copy("Saves.kept", "Saves", fs::copy_options::recursive);
    load();
    const kj::Entity* loaded = kj::EntityDatabase::findEntity(movedId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NEAR(loaded->getComponent<TransformComponent>()->position.x, movedTo.x, 0.01f);
}

} // namespace
