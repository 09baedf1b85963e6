/*
 * Builds a complete small world in SetUp, so that a map test can begin with a current continent, a
 * fogged grid and a player it can move. The record made by addRecord holds the description, world
 * map and factory; install points the session at them, and makeLiveWorld constructs the bubble
 * that supplies the player position. Spawn descriptions go into a record's factory, while
 * committed entities go into the static entity database. Map and fog pictures are not made in
 * SetUp: a test calls buildImages once its parameters and fog grid are as it wants them.
 */
#pragma once
// A continent installed for the map: "World-Trevinor", 100 x 100 world units of tiles of 1 unit,
// fog cells of 10 units (a 10 x 10 fog grid, all fogged), an entity factory over a few map
// templates (lanterns and wells with markers, altars and a harbour with teleports, the inn's
// door) and a live world whose player position the tests set.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/MemoryStream.h"
#include "engine/physics/PhysicsContext.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/MapContents.h"
#include "session/WorldDescription.h"
#include "session/WorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kjtest {

class MapTest : public WorldTest {
protected:
    static constexpr const char kTemplates[] =
        "Hero { TransformComponent {} PlayerComponent {} PlayerControlComponent {} InventoryComponent {}\n"
        "  MapMarkerComponent { textureName = 'Map-Marker-Hero' } }\n"
        "Lantern { TransformComponent {} MapMarkerComponent { textureName = 'Map-Marker-Lantern' skip = 1 } }\n"
        "Well { TransformComponent {} MapMarkerComponent { textureName = 'Map-Marker-Well' } }\n"
        "Mill { TransformComponent {} MapMarkerComponent { textureName = 'Map-Marker-Mill' layer = 1 } }\n"
        "Shrine { TransformComponent {} MapMarkerComponent { textureName = 'Map-Marker-Shrine' layer = 5 } }\n"
        "AltarOakford { TransformComponent {} NameComponent { name = 'Altar of Oakford' }\n"
        "  TeleportComponent { cost = 5 isTeleportationEnabled = true } }\n"
        "AltarAsleep { TransformComponent {} NameComponent { name = 'Altar of the Marsh' }\n"
        "  TeleportComponent { isTeleportationEnabled = false } }\n"
        "GuildDoor { TransformComponent {} NameComponent { name = 'Guild Door' }\n"
        "  TeleportComponent { teleportToWorld = 'Interior-LimboGuild-01' teleportToEntrance = 'Hall'\n"
        "    isTeleportationEnabled = true } }\n"
        "Harbour { TransformComponent {} NameComponent { name = 'Oakford Harbour' }\n"
        "  TeleportComponent { teleportType = 'Port' teleportToWorld = 'World-Landmark-Marsh'\n"
        "    teleportToEntrance = 'Jetty' textSequence = 'FerryCrossing' cost = 20 isTeleportationEnabled = true } }\n"
        "InnDoor { TransformComponent {} ExitPortalComponent { world = 'Interior-Inn-01' entrance = 'Door' } }\n";

    void SetUp() override
    {
        WorldTest::SetUp();
        // The casts give the braced list a single element type, which the loop needs if the views
        // are of different classes.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::playerView),
                                     static_cast<kj::EntityView*>(&shared::hudView),
                                     static_cast<kj::EntityView*>(&shared::transitionView)})
            registeredView(*view);
        // The database is static, so entities left by an earlier test would otherwise still be
        // there.
        kj::EntityDatabase::clear();
        makeWorld();
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        // The array's size counts the terminating null, and the minus one keeps it out of the
        // parsed text. This works only while kTemplates is an array and not a pointer.
        streams.append(kj::AutoPtr<kj::InStream>(new kj::MemoryInStream(kTemplates, int32_t(sizeof kTemplates - 1))));
        impl().entityTemplates = loadEntityTemplates(streams);

        description = new WorldDescription();
        // Set before addRecord, which reads the size to give the factory its extent.
        description->generatorParams.worldSize = {100.0f, 100.0f, 16.0f};
        description->worldParams.tileScale = 1.0f;
        description->minimapParams.fogCellSize = 10.0f;
        continent = addRecord("World-Trevinor", kj::SharedPtr<WorldDescription>(description));
        WorldMap& map = *continent->worldMap;
        // One bit per fog cell: 100 units over cells of 10 gives 10 per axis. A change to
        // fogCellSize or worldSize must be matched here.
        map.fogOfWar.setSize(10, 10);
        map.fogOfWar.fill(true);
        map.occupation = Grid16(100, 100);
        map.displayName = "Trevinor";
        install(*continent, "World-Trevinor");
        makeLiveWorld(*continent);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped at a failed ASSERT, so the world may not
        // have been made.
        if (world) {
            // The bubble goes first, because it was constructed over the factory, the physics and
            // the record's context.
            impl().bubble = nullptr;
            impl().worldMap = nullptr;
            impl().entityFactory = nullptr;
            impl().worldDescription = nullptr;
        }
        kj::EntityDatabase::clear();
        WorldTest::TearDown();
    }

    // A world record filed in the table under its save key.
    NewWorld* addRecord(const char* identifier, kj::SharedPtr<WorldDescription> worldDescription)
    {
        kj::SharedPtr<NewWorld> record(new NewWorld);
        record->description = worldDescription;
        record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
        record->worldMap->worldId = WorldId(identifier);
        const kj::Vector3<float>& size = worldDescription->generatorParams.worldSize;
        // The factory receives the template pointer as it is now, so the templates must be loaded
        // before a record is added. Only the horizontal size is passed on; the height is not.
        record->entityFactory = kj::SharedPtr<EntityFactory>(new EntityFactory(
            impl().entityTemplates.get(), &config, &worldDescription->worldParams, {size.x, size.y}));
        *impl().generatedWorlds.insert(worldRecordKey(config.savePath, WorldId(identifier)), record) = record;
        return record.get();
    }
    // The record becomes the current world.
    void install(NewWorld& record, const char* identifier)
    {
        // Only the session's current world changes; the bubble is not rebuilt. A test that
        // installs an interior therefore still moves the player of the bubble made in SetUp.
        impl().worldId = WorldId(identifier);
        impl().worldMap = record.worldMap.get();
        impl().entityFactory = record.entityFactory.get();
        impl().worldDescription = record.description.get();
    }
    // The live world over a flat ground, the player kept at the origin until a test moves it.
    void makeLiveWorld(NewWorld& record)
    {
        generatorParams.worldSize = {100.0f, 100.0f, 16.0f};
        // A reference to the record's own context, not a local copy, so what the bubble is built
        // over outlives this call.
        WorldGenContext& context = record.genContext;
        context.worldMap = record.worldMap.get();
        context.worldParams = &record.description->worldParams;
        context.generatorParams = &generatorParams;
        context.worldId = record.worldMap->worldId;
        ground.columns = 3;
        ground.rows = 3;
        ground.extentX = 100.0f;
        ground.extentY = 100.0f;
        ground.maxHeight = 16.0f;
        // Nine heights for the 3 x 3 grid. They are appended, so a second call on the same fixture
        // would leave eighteen.
        for (int i = 0; i < 9; ++i)
            ground.heights.append(0.0f);
        impl().physics->createScene(generatorParams.worldSize, {0.0f, 0.0f, -9.81f});
        // Lives to the end of the function and so spans the bubble's construction.
        StderrCapture quiet;
        impl().bubble =
            new WorldBubble(context, ground, *record.entityFactory, *impl().physics, *mountDataArchive());
    }
    // Moves the player without uncovering anything; the test calls revealFogAtPlayer afterwards.
    // With cells of 10 units, (55, 35) lies in fog cell (5, 3), and so does (59.9, 30), while (60,
    // 30) is already in (6, 3).
    void standAt(float x, float y) { impl().bubble->impl().playerPosition = {x, y, 0.0f}; }

    // A description of the template at (x, y) in the record's factory; its id.
    int32_t place(NewWorld& record, const char* templateName, float x, float y)
    {
        EntityFactory& factory = *record.entityFactory;
        kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
        info->templateName = templateName;
        info->position = {x, y, 0.0f};
        // Taken before the append, so the id equals the description's index: 0, then 1, then 2.
        // Ids are unique within one factory only; two records can both hold an id 0.
        info->entityId = factory.spawnInfos.count();
        factory.spawnInfos.append(info);
        return info->entityId;
    }
    int32_t place(const char* templateName, float x, float y) { return place(*continent, templateName, x, y); }

    // The fog image with every alpha set to value.
    void setFogAlpha(uint8_t value)
    {
        // Needs buildImages first. Only the image in memory changes: the fog grid keeps its bits,
        // and the texture keeps its pixels until an upload.
        kj::Image& fog = *impl().fogImage;
        for (int32_t i = 0; i < fog.width() * fog.height(); ++i)
            fog.pixels()[i].a = value;
    }
    void buildImages()
    {
        // The fog image takes its alpha from the fog grid and its grey from minimapParams, so a
        // test sets both before this call.
        impl().createMapImage();
        impl().createFogImage();
    }

    kj::Entity* commit(int32_t id, const char* name, std::initializer_list<uint32_t> typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(id, name);
        // Components are attached before the commit, so the entity enters the database complete.
        // The returned pointer is looked up afterwards by id.
        for (uint32_t typeId : typeIds)
            entity->addComponent(makeComponent(typeId));
        transaction.commit();
        return kj::EntityDatabase::findEntity(id);
    }
    kj::Entity* commitPlayer()
    {
        // An id that no description of the tests' factories takes.
        return commit(kPlayerId, "Player",
                      {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                       InteractionComponent::s_typeId, InventoryComponent::s_typeId});
    }

    static constexpr int32_t kPlayerId = 1000;
    // Not owned here: SetUp hands it to a shared pointer that the continent's record keeps. Tests
    // change its parameters through this pointer.
    WorldDescription* description = nullptr;
    NewWorld* continent = nullptr;
    // Separate from the description's parameters of the same name. The record's context points at
    // this member.
    GeneratorParams generatorParams;
    kj::TerrainSource ground;
};

} // namespace kjtest
