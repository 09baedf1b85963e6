// World::saveGame over a small world: what the save holds, refusals, a failure reported, a save
// taken while the main thread goes on changing the world, the area it names, the companions that
// travel with the player and the lost items gathered into the master inventory.
#include "data/PersistentEntityData.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/PlayerComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WholeFile.h"
#include "engine/physics/TerrainHeightField.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/SaveSlotNames.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/SaveFiles.h"
#include "session/SaveSlot.h"
#include "game/UserConfig.h"
#include "session/WorldDescription.h"
#include "session/WorldSave.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include "session/SaveFixture.h"
#include "session/WorldFixture.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class WorldSaveTest : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The mod's files, and the inventory configuration that lets coins into the master
        // inventory.
        const std::string mod = "Mods/Trevinor/";
        dir.writeArchive({{mod + "Mod.txt", kModText},
                          {mod + "Entities/Sounds.txt", kjtest::readDataFile(mod + "Entities/Sounds.txt")},
                          {mod + "Entities/Objects.txt", kjtest::readDataFile(mod + "Entities/Objects.txt")},
                          {mod + "Entities/Environment.txt", kjtest::readDataFile(mod + "Entities/Environment.txt")},
                          {kInventoryConfigPath, kInventory}});
        unmountDataArchive();
        makeWorld();
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        streams.append(kj::AutoPtr<kj::InStream>(new kj::MemoryInStream(kTemplates, int32_t(sizeof kTemplates - 1))));
        impl().entityTemplates = loadEntityTemplates(streams);
        // The intro's world saves without a live player.
        NewWorld& first = addWorld(kWorld, "The River Country");
        impl().worldId = WorldId(kWorld);
        impl().worldSeed = 4711;
        impl().questStorage.questFlags.insert(kj::String("MetTheFerryman"));
        impl().terrain = fakeTerrain(); // never read by the save
        makeLiveWorld(first);
    }
    void TearDown() override
    {
        if (world) {
            while (world->updateSave())
                std::this_thread::yield();
            impl().terrain = nullptr;
            impl().worldMap = nullptr;
            impl().entityFactory = nullptr;
        }
        WorldTest::TearDown();
    }
    static Terrain* fakeTerrain() { return reinterpret_cast<Terrain*>(&fakeTerrainByte); }

    NewWorld& addWorld(const char* identifier, const char* displayName)
    {
        kj::SharedPtr<NewWorld> record(new NewWorld);
        record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
        WorldMap& map = *record->worldMap;
        map.worldId = WorldId(identifier);
        map.displayName = displayName;
        map.version = currentSaveVersion;
        map.heights = FloatGrid(16, 16, 0.25f);
        map.biomes = Grid16(16, 16);
        map.landscape = Grid16(16, 16);
        map.occupation = Grid16(16, 16);
        map.biomes.at(3, 4) = 7;
        map.fogOfWar.setSize(16, 16);
        map.fogOfWar.fill(true);
        map.fogOfWar.set(5, 6, false);
        map.timeOfDay = 13.5f;
        map.dayIndex = 2;
        record->entityFactory = kj::SharedPtr<EntityFactory>(
            new EntityFactory(impl().entityTemplates.get(), &config, &params, {64.0f, 64.0f}));
        *impl().generatedWorlds.insert(worldRecordKey(config.savePath, map.worldId), record) = record;
        if (!impl().worldMap) {
            impl().worldMap = record->worldMap.get();
            impl().entityFactory = record->entityFactory.get();
        }
        return *record;
    }
    void finishSave()
    {
        while (world->updateSave())
            std::this_thread::yield();
    }
    // The captions of the saves so far, the last one.
    kj::String lastSaveCaption()
    {
        kj::String last;
        for (kj::String caption = world->takeSaveCaption(); !caption.isEmpty(); caption = world->takeSaveCaption())
            last = caption;
        return last;
    }
    // The live world of the record, over a flat terrain.
    void makeLiveWorld(NewWorld& record)
    {
        generatorParams.worldSize = {64.0f, 64.0f, 16.0f};
        WorldGenContext& context = record.genContext;
        context.worldMap = record.worldMap.get();
        context.worldParams = &params;
        context.generatorParams = &generatorParams;
        context.worldId = record.worldMap->worldId;
        terrain.columns = 3;
        terrain.rows = 3;
        terrain.extentX = 64.0f;
        terrain.extentY = 64.0f;
        terrain.maxHeight = 16.0f;
        for (int i = 0; i < 9; ++i)
            terrain.heights.append(0.0f);
        impl().physics->createScene(generatorParams.worldSize, params.gravity);
        kjtest::StderrCapture quiet;
        impl().bubble = new WorldBubble(context, terrain, *record.entityFactory, *impl().physics, *mountDataArchive());
    }
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& at = {})
    {
        SpawnEntityInfo info;
        info.templateName = name;
        info.position = at;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = impl().entityFactory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << name;
        return entity;
    }
    SaveHeaderAndData saveAndRead()
    {
        EXPECT_TRUE(world->saveGame(true));
        finishSave();
        kj::Maybe<SaveHeaderAndData> save = readSaveHeaderAndData("Saves/3.sav");
        EXPECT_TRUE(save.hasValue());
        return save.hasValue() ? save.value() : SaveHeaderAndData();
    }

    static constexpr const char* kWorld = "World-Intro-Bonfire-001";
    static constexpr const char kTemplates[] =
        "Hero { TransformComponent {} PlayerComponent {} PlayerControlComponent {} InteractionComponent {} }\n"
        "Dog { TransformComponent {} FactionComponent {} CharacterMotionComponent {} AIControlComponent {} }\n"
        "Chest { TransformComponent {} InventoryComponent { isMasterInventory = true } }\n"
        "Sack { TransformComponent {} InventoryComponent {} }\n"
        "Coin { TransformComponent {} LabelComponent {} HideComponent { hideMax = 10 }\n"
        "  ItemComponent { isMovableToMasterInventory = true } }\n"
        "Pebble { TransformComponent {} LabelComponent {} ItemComponent {} }\n";
    static constexpr const char kInventory[] =
        "InventoryConfig { entries = [ { templateNames = [ 'Coin' ] isAllowedInMasterInventory = true } ] }";
    static inline char fakeTerrainByte = 0;
    WorldParams params;
    GeneratorParams generatorParams;
    kj::TerrainSource terrain;
};

TEST_F(WorldSaveTest, ASaveHoldsTheGameAndEveryWorldAndLeavesNothingElse)
{
    addWorld("Interior-Crypt", "The Crypt");
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving completed.");
    EXPECT_TRUE(world->takeSaveCaption().isEmpty());

    const kj::Maybe<SaveHeaderAndData> save = readSaveHeaderAndData("Saves/3.sav");
    ASSERT_TRUE(save.hasValue());
    EXPECT_EQ(save->header.version, currentSaveVersion);
    EXPECT_EQ(save->header.worldSeed, 4711u);
    EXPECT_STREQ(save->header.areaName.cStr(), "The River Country");
    EXPECT_TRUE(save->data.questStorage.questFlags.contains(kj::String("MetTheFerryman")));
    EXPECT_TRUE(save->data.questStorage.questFlags.contains(kj::String("FirstSave")));
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("FirstSave")));

    WorldGenContext genContext;
    genContext.worldId = WorldId(kWorld);
    WorldMap back;
    ASSERT_TRUE(loadWorldDataCache(config.savePath, genContext, back));
    EXPECT_STREQ(back.displayName.cStr(), "The River Country");
    EXPECT_FLOAT_EQ(back.timeOfDay, 13.5f);
    EXPECT_EQ(back.lastVisitedDayIndex, 0) << "the cache holds the map as it was when saved";
    ASSERT_TRUE(loadFogOfWarCache(config.savePath, genContext, back));
    EXPECT_FALSE(back.fogOfWar.get(5, 6));
    EXPECT_TRUE(back.fogOfWar.get(6, 6));

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Saves")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "3.sav" || name.find(".cache") != std::string::npos) << name;
        ++files;
    }
    EXPECT_EQ(files, 1 + 2 * 8) << "the save, and seven caches and the static entities per world";
    EXPECT_EQ(impl().worldMap->lastVisitedDayIndex, 2);
}

TEST_F(WorldSaveTest, NoSaveWithoutAWorldOrWhileAWorldJobRuns)
{
    impl().jobState.store(JobState::Running);
    EXPECT_FALSE(world->saveGame(true));
    impl().jobState.store(JobState::Idle);
    impl().terrain = nullptr;
    EXPECT_FALSE(world->saveGame(true));
    // The terrain without its live world: a job has torn the world down.
    impl().terrain = fakeTerrain();
    impl().bubble = nullptr;
    EXPECT_FALSE(world->saveGame(true));
    EXPECT_FALSE(std::filesystem::exists("Saves"));
    EXPECT_FALSE(impl().isSaving.load());
}

TEST(SaveAreaName, TheWildernessOrTheLandmarkInTheWorldElseTheWorld)
{
    GenLandmarkParams named;
    named.name = "Oakford";
    GenLandmarkParams unnamed;
    WorldMapLandmark inNamed;
    inNamed.params = &named;
    WorldMapLandmark inUnnamed;
    inUnnamed.params = &unnamed;
    const struct {
        const char* world;
        const WorldMapLandmark* landmark;
        const char* displayName;
        const char* area;
    } cases[] = {
        {"World-Random-004", nullptr, "The Marches", "Wilderness in The Marches"},
        {"World-Random-004", &inNamed, "The Marches", "Oakford in The Marches"},
        {"World-Random-004", &inUnnamed, "The Marches", "Wilderness in The Marches"},
        {"World-Random-004", &inNamed, "Oakford", "Oakford"},
        {"World-Random-004", nullptr, "", "Wilderness in "},
        {"World-Trevinor", &inNamed, "Trevinor", "Trevinor"},
        {"Interior-Crypt", nullptr, "The Crypt", "The Crypt"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(saveAreaName(kj::String(c.world), c.landmark, kj::String(c.displayName)).cStr(), c.area)
            << c.world << " " << c.displayName;
}

TEST_F(WorldSaveTest, TheSaveNamesTheLandmarkUnderThePlayer)
{
    impl().worldId = WorldId("World-Random-004");
    impl().worldMap->worldId = impl().worldId;
    ASSERT_NE(spawn("Hero"), nullptr) << "outside the intro a living player saves";
    impl().worldMap->occupation = Grid16(16, 16);
    impl().worldMap->occupation.at(2, 3) = 1;
    impl().worldMap->landmarkParamsArray.emplace().name = "Oakford";
    WorldMapLandmark& landmark = impl().worldMap->landmarks.emplace();
    landmark.params = &impl().worldMap->landmarkParamsArray[0];
    landmark.worldParams = &params;
    params.tileScale = 2.0f;
    WorldBubble::Impl& live = impl().bubble->impl();
    live.playerPosition = {5.0f, 7.0f, 0.0f};
    EXPECT_STREQ(saveAndRead().header.areaName.cStr(), "Oakford in The River Country");
    live.playerPosition = {20.0f, 7.0f, 0.0f};
    EXPECT_STREQ(saveAndRead().header.areaName.cStr(), "Wilderness in The River Country");
}

TEST_F(WorldSaveTest, AFollowerAndTheArrestedTravelWithThePlayer)
{
    kj::Entity* player = spawn("Hero");
    kj::Entity* follower = spawn("Dog", {3.0f, 4.0f, 0.0f});
    kj::Entity* stray = spawn("Dog", {9.0f, 9.0f, 0.0f});
    kj::Entity* arrested = spawn("Dog", {1.0f, 1.0f, 0.0f});
    ASSERT_TRUE(player && follower && stray && arrested);
    follower->getComponent<AIControlComponent>()->s.masterEntity = player->m_id;
    player->getComponent<PlayerControlComponent>()->arrestedEntityId = arrested->m_id;

    const SaveHeaderAndData save = saveAndRead();
    ASSERT_EQ(save.data.entities.count(), 2);
    const SpawnEntityInfo& dog = save.data.entities[0];
    EXPECT_STREQ(dog.templateName.cStr(), "Dog");
    EXPECT_EQ(dog.entityId, -1);
    EXPECT_FALSE(dog.isLoadingAllowed);
    EXPECT_TRUE(dog.entranceName.isEmpty());
    EXPECT_FLOAT_EQ(dog.position.x, 3.0f);
    const SpawnEntityInfo& prisoner = save.data.entities[1];
    EXPECT_STREQ(prisoner.entranceName.cStr(), "Marker_SnowPeak_Mirror");
    EXPECT_FALSE(prisoner.isLoadingAllowed);
    EXPECT_EQ(prisoner.entityId, -1);
    // They are no longer loaded into this world: they travel.
    EXPECT_FALSE(impl().entityFactory->getSpawnEntityInfo(follower->m_id)->isLoadingAllowed);
    EXPECT_FALSE(impl().entityFactory->getSpawnEntityInfo(arrested->m_id)->isLoadingAllowed);
    EXPECT_TRUE(impl().entityFactory->getSpawnEntityInfo(stray->m_id)->isLoadingAllowed);
    EXPECT_EQ(save.header.player.entityId, -1);
    EXPECT_STREQ(save.header.player.templateName.cStr(), "Hero");
}

TEST_F(WorldSaveTest, APlayerSavedInAWorldThatSendsToSleepIsSavedAsleep)
{
    WorldDescription description;
    description.worldModifiers.insert(kj::String(kWorld), WorldModifier())->isSleepingAfterThisWorld = true;
    impl().worldDescription = &description;
    kj::Entity* player = spawn("Hero");
    ASSERT_NE(player, nullptr);
    impl().entityFactory->getSpawnEntityInfo(player->m_id)->persistentData =
        kj::SharedPtr<PersistentEntityData>(new PersistentEntityData);
    const SaveHeaderAndData save = saveAndRead();
    impl().worldDescription = nullptr;
    ASSERT_TRUE(save.header.player.persistentData);
    EXPECT_TRUE(save.header.player.persistentData->isSleeping);
    EXPECT_FALSE(impl().entityFactory->getSpawnEntityInfo(player->m_id)->persistentData->isSleeping)
        << "the player in play stays awake";
}

TEST_F(WorldSaveTest, LostItemsAreGatheredIntoTheMasterInventory)
{
    kj::Entity* chest = spawn("Chest");
    kj::Entity* sack = spawn("Sack");
    kj::Entity* coin = spawn("Coin", {2.0f, 2.0f, 0.0f});
    kj::Entity* pebble = spawn("Pebble", {3.0f, 2.0f, 0.0f});
    ASSERT_TRUE(chest && sack && coin && pebble);
    const int32_t coinId = coin->m_id;
    const int32_t pebbleId = pebble->m_id;
    // Two coins side by side in the sack and a pebble between them and after them.
    kj::Array<kj::SharedPtr<PersistentEntityData>>& held = sack->getComponent<InventoryComponent>()->items;
    for (const char* name : {"Coin", "Coin", "Pebble"}) {
        kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData);
        item->templateName = name;
        item->itemIsAllowedInMasterInventory = item->itemIsMovableToMasterInventory = name[0] == 'C';
        held.append(item);
    }

    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    const InventoryComponent& master = *chest->getComponent<InventoryComponent>();
    ASSERT_EQ(master.items.count(), 3);
    for (const kj::SharedPtr<PersistentEntityData>& item : master.items)
        EXPECT_STREQ(item->templateName.cStr(), "Coin");
    ASSERT_EQ(held.count(), 1);
    EXPECT_STREQ(held[0]->templateName.cStr(), "Pebble");
    EXPECT_EQ(kj::EntityDatabase::findEntity(coinId), nullptr) << "the loose coin was taken";
    EXPECT_NE(kj::EntityDatabase::findEntity(pebbleId), nullptr);
}

// A coin whose description waits in the spawn grid (not spawned) goes to the master inventory at
// every save; the loaded world's loose coin only when lost items are gathered.
TEST_F(WorldSaveTest, WithoutGatheringOnlyTheItemsLeftInTheSpawnGridMove)
{
    kj::Entity* chest = spawn("Chest");
    kj::Entity* coin = spawn("Coin", {2.0f, 2.0f, 0.0f});
    ASSERT_TRUE(chest && coin);
    const int32_t coinId = coin->m_id;
    EntityFactory& factory = *impl().entityFactory;
    kj::SharedPtr<SpawnEntityInfo> waiting(new SpawnEntityInfo());
    waiting->templateName = "Coin";
    waiting->position = {40.0f, 40.0f, 0.0f};
    waiting->persistentData = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData);
    waiting->persistentData->templateName = "Coin";
    waiting->persistentData->itemIsAllowedInMasterInventory = true;
    waiting->persistentData->itemIsMovableToMasterInventory = true;
    waiting->entityId = factory.spawnInfos.count();
    factory.spawnInfos.append(waiting);
    factory.addToSpawnGrid(waiting.get(), waiting->entityId);

    ASSERT_TRUE(world->saveGame(false));
    finishSave();
    const InventoryComponent& master = *chest->getComponent<InventoryComponent>();
    ASSERT_EQ(master.items.count(), 1);
    EXPECT_EQ(master.items[0].get(), waiting->persistentData.get());
    EXPECT_NE(kj::EntityDatabase::findEntity(coinId), nullptr);
}

TEST_F(WorldSaveTest, AnAttachmentWhoseParentIsGoneGoesBeforeTheSave)
{
    kj::Entity* chest = spawn("Chest");
    kj::Entity* pebble = spawn("Pebble");
    ASSERT_TRUE(chest && pebble);
    const int32_t pebbleId = pebble->m_id;
    const int32_t chestId = chest->m_id;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    AttachmentComponent* attachment = new AttachmentComponent();
    attachment->parentEntityId = 999; // no such entity
    transaction.addComponent(pebble, kj::AutoPtr<kj::ComponentBase>(attachment));
    transaction.commit();
    ASSERT_NE(kj::EntityDatabase::findEntity(pebbleId)->getComponent<AttachmentComponent>(), nullptr);

    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    EXPECT_EQ(kj::EntityDatabase::findEntity(pebbleId), nullptr);
    EXPECT_NE(kj::EntityDatabase::findEntity(chestId), nullptr);
}

TEST_F(WorldSaveTest, AFailedSaveIsReportedAndTheOldSaveStays)
{
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    while (!world->takeSaveCaption().isEmpty()) {
    }
    const std::string old = kjtest::readFile("Saves/3.sav");
    // The marker cannot be written: a folder has its name.
    std::filesystem::create_directory("Saves/3.recover.write");
    impl().worldSeed = 99;
    kjtest::StderrCapture capture;
    EXPECT_TRUE(world->saveGame(true)) << "started; the thread finds the failure";
    finishSave();
    const std::string log = capture.take();
    EXPECT_NE(log.find("Saving failed!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Saving completed"), std::string::npos) << log;
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
    EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving FAILED!");
    EXPECT_FALSE(impl().isSaving.load());
    EXPECT_EQ(kjtest::readFile("Saves/3.sav"), old);
}

// A save into a newly prepared slot: one that fails puts the slot back as it was and the game
// goes on in the slot it came from; one that ends whole names the new slot in the configuration.
// Each save logs the first-save flag once at most.
TEST_F(WorldSaveTest, ASaveIntoANewSlotNamesItOnlyOnceItIsWhole)
{
    // The slot "Config/User.cfg" names.
    const auto savedSlot = [] {
        if (!std::filesystem::exists(kUserConfigPath))
            return kj::String();
        kjtest::StderrCapture quiet;
        GameConfig stored;
        loadUserConfig(stored);
        return stored.savePath;
    };
    {
        kjtest::StderrCapture capture;
        ASSERT_TRUE(world->saveGame(true));
        finishSave();
        const std::string log = capture.take();
        const size_t first = log.find("Set flag \"FirstSave\".");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("Set flag \"FirstSave\".", first + 1), std::string::npos) << log;
    }
    kjtest::writeFile("Saves/5.sav", "the own save of slot 5");
    std::filesystem::create_directory("Saves/5.recover.write"); // the marker cannot be written
    {
        kjtest::StderrCapture capture;
        ASSERT_TRUE(prepareSaveSlot("Saves", kj::String("3"), kj::String("5")));
        config.savePath = "Saves/5";
        EXPECT_TRUE(world->saveGame(true));
        finishSave();
        const std::string log = capture.take();
        EXPECT_NE(log.find("the game goes on in \"Saves/3\""), std::string::npos) << log;
    }
    EXPECT_STREQ(config.savePath.cStr(), "Saves/3");
    EXPECT_EQ(kjtest::readFile("Saves/5.sav"), "the own save of slot 5");
    EXPECT_FALSE(std::filesystem::exists("Saves/5.slot"));
    EXPECT_STRNE(savedSlot().cStr(), "Saves/5");

    std::filesystem::remove("Saves/5.recover.write");
    {
        ASSERT_TRUE(prepareSaveSlot("Saves", kj::String("3"), kj::String("5")));
        config.savePath = "Saves/5";
        EXPECT_TRUE(world->saveGame(true));
        finishSave();
    }
    EXPECT_STREQ(config.savePath.cStr(), "Saves/5");
    EXPECT_TRUE(readSaveHeaderAndData("Saves/5.sav").hasValue());
    EXPECT_FALSE(std::filesystem::exists("Saves/5.slot"));
    EXPECT_FALSE(std::filesystem::exists("Saves/5.sav.kept"));
    EXPECT_STREQ(savedSlot().cStr(), "Saves/5");
}

// A save into a slot that holds what a stopped save or slot change left and the start could not
// settle (a damaged marker of either kind, kept files with no marker) is refused before anything
// moves, reported with "Saving FAILED!" and the reason, and every file stays.
TEST_F(WorldSaveTest, ASaveMeetingAStoppedSaveOfItsSlotIsRefused)
{
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    lastSaveCaption();
    const kjtest::FolderSnapshot saved = kjtest::snapshotFolder("Saves");
    const struct {
        const char* what;
        void (*stop)();
        const char* pending;
    } cases[] = {
        {"a damaged slot marker and the kept files", [] { kjtest::stopSlotChangeWithADamagedMarker("Saves", "3", "1"); }, "Saves/3.slot"},
        {"a damaged recovery marker", [] { kjtest::writeFile("Saves/3.recover", "a marker with a changed byte"); },
         "Saves/3.recover"},
        {"a kept file without a marker",
         [] { std::filesystem::rename("Saves/3.sav", "Saves/3.sav.kept"); }, "Saves/3.sav.kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::restoreFolder("Saves", saved);
        c.stop();
        const kjtest::FolderSnapshot stopped = kjtest::snapshotFolder("Saves");
        kjtest::StderrCapture capture;
        EXPECT_FALSE(world->saveGame(true));
        finishSave();
        const std::string log = capture.take();
        EXPECT_NE(log.find("Saving into \"Saves/3\" refused"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("('") + c.pending + "' is left)"), std::string::npos) << log;
        EXPECT_EQ(log.find("Saving completed"), std::string::npos) << log;
        EXPECT_STREQ(lastSaveCaption().cStr(), "Saving FAILED!");
        EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder("Saves"), stopped));
        EXPECT_STREQ(config.savePath.cStr(), "Saves/3");
    }
}

// The disk, slow to write: a save takes a while.
class SlowDisk final : public SaveFileSystem {
public:
    bool exists(const char* path) override { return std::filesystem::is_regular_file(path); }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return kj::writeFileWhole(path, data, size, error);
    }
    bool readWhole(const char* path, kj::Array<uint8_t>& bytes) override
    {
        if (!exists(path))
            return false;
        bytes.clear();
        for (char c : kjtest::readFile(path))
            bytes.append(uint8_t(c));
        return true;
    }
    bool deleteFile(const char* path) override
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return !exists(path);
    }
};

// A load of the slot being saved reads the save once the save has ended: the new one.
TEST_F(WorldSaveTest, ALoadOfTheSlotBeingSavedReadsTheNewSave)
{
    ASSERT_TRUE(world->saveGame(true));
    finishSave();
    SlowDisk slow;
    setSaveFileSystem(&slow);
    impl().worldSeed = 99;
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->saveGame(true));
    ASSERT_TRUE(impl().isSaving.load()) << "the save is still running";
    world->startLoadGame();
    setSaveFileSystem(nullptr);
    impl().joinJobThread();
    const std::string log = quiet.take();
    const size_t read = log.find("Loading Saves/3.sav...");
    ASSERT_NE(read, std::string::npos) << log;
    EXPECT_LT(log.find("Saving completed!"), read) << log;
    EXPECT_EQ(impl().worldSeed, 99u) << log;
}

TEST_F(WorldSaveTest, TheSaveThreadWritesTheStateOfTheCallWhileTheWorldGoesOn)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(world->saveGame(true));
        // The main thread goes on with the world while the thread writes.
        for (int step = 0; step < 200; ++step) {
            impl().worldMap->timeOfDay = float(step);
            impl().worldMap->fogOfWar.set(step % 16, 2, false);
            impl().worldMap->displayName = kj::String::format("Changed %d", step);
        }
        finishSave();
        WorldGenContext genContext;
        genContext.worldId = WorldId(kWorld);
        WorldMap back;
        ASSERT_TRUE(loadWorldDataCache(config.savePath, genContext, back));
        EXPECT_FLOAT_EQ(back.timeOfDay, round == 0 ? 13.5f : 199.0f);
        impl().worldMap->displayName = "The River Country";
    }
}

} // namespace
