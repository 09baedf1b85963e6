// The new game on the world job thread: the clues and settings read again, the game's identity
// and seed, the quest state reset, the first world generated and populated with its start
// entities, the player placed at the start entrance, and the record handed to the main thread.
#include "data/QuestStorage.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/Log.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "renderer/Terrain.h"
#include "session/GameContext.h"
#include "session/NewGame.h"
#include "session/PlayerPlacement.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "world/StoryFiles.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenWorld.h"
#include "worldgen/MapObject.h"
#include "worldgen/WorldMap.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

using EntityStep = std::function<void(kj::EntityTransaction&)>;

// Runs one step on the current transaction and commits it.
void runEntityStep(const EntityStep& step)
{
    // A step that returns early only leaves its own body, so the commit below still runs; an
    // exception thrown by the step skips the commit.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    step(transaction);
    transaction.commit();
}

// The result is null for a world without a modifier, so callers have to test it before reading the
// camera or the sleep setting.
const WorldModifier* findWorldModifier(const WorldDescription& description, const kj::String& worldName)
{
    return description.worldModifiers.find(worldName);
}

} // namespace

// For "Worlds/World-Trevinor.txt" the scan leaves start at 7, the name becomes
// "World-Trevinor.txt", its last dot sits at index 14 and "World-Trevinor" is returned.
kj::String worldNameOfFile(const kj::String& path)
{
    const char* text = path.cStr();
    int32_t start = 0;
    for (int32_t i = 0; text[i]; ++i)
        if (text[i] == '/' || text[i] == '\\')
            start = i + 1;
    // Directories are cut off before the dot is searched, so a dot in a directory name can't be
    // taken for the start of the extension: "a.b/World" gives "World".
    kj::String name = path.substring(start);
    const char* file = name.cStr();
    int32_t dot = -1;
    for (int32_t i = 0; file[i]; ++i)
        if (file[i] == '.')
            dot = i;
    // The test covers both -1 (no dot) and 0 (a leading dot), where cutting would leave nothing of
    // the name.
    return dot > 0 ? name.substring(0, dot) : name;
}

bool isUndeadFaction(const FactionComponent* faction)
{
    // createInitialEntities passes the result of a template lookup straight in, so a template
    // without a faction arrives here as null and counts as not undead.
    if (!faction || !faction->ownFactions)
        return false;
    for (const kj::String& own : *faction->ownFactions)
        if (own == "Undead")
            return true;
    return false;
}

// The record must already hold its factory, map, description and terrain, since they are
// dereferenced here without a test. The camera and the configuration each get a transaction of
// their own, then the map objects are spawned, and the roads are linked last because that pass
// reads the portals from the entity view.
void createInitialEntities(NewWorld& record, kj::Array<int32_t>& hostileIds, QuestStorage& quests,
                           const ModConfig& mod, bool flag)
{
    EntityFactory& factory = *record.entityFactory;
    WorldMap& map = *record.worldMap;
    const WorldDescription& description = *record.description;
    print_message("Creating entities.\n");
    double started = kj::getTimeSeconds();

    // The mod's camera is the default; a modifier filed under this world's filename replaces it
    // only when it names a camera itself.
    kj::String cameraName = mod.cameraTemplate;
    if (const WorldModifier* modifier = findWorldModifier(description, map.worldId.filename))
        if (!modifier->camera.isEmpty())
            cameraName = modifier->camera;
    // The step captures locals by reference, which holds because it is run right after its
    // definition and not kept.
    const EntityStep spawnCameraTemplate = [&](kj::EntityTransaction& transaction) {
        SpawnEntityInfo info;
        info.templateName = cameraName;
        // Without a camera entity the step ends and playerCameraFov keeps the value it had before.
        kj::Entity* camera = factory.spawn(transaction, info);
        if (!camera)
            return;
        if (const FirstPersonCameraComponent* rig = camera->getComponent<FirstPersonCameraComponent>())
            playerCameraFov = rig->defaultFov;
        // This test comes second, so a template that carries both rigs ends up with the field of
        // view of the third-person one.
        if (const ThirdPersonCameraComponent* rig = camera->getComponent<ThirdPersonCameraComponent>())
            playerCameraFov = rig->defaultFov;
    };
    runEntityStep(spawnCameraTemplate);

    const EntityStep spawnConfigTemplate = [&](kj::EntityTransaction& transaction) {
        // The configuration is read from its template and is not spawned as an entity itself; only
        // the entities its spawners list are made.
        kj::EntityTemplate* config = factory.findTemplate(mod.configTemplate);
        if (!config)
            return;
        const kj::EntityTemplate::ComponentEntry* entry = config->findComponent(SpawnerComponent::s_typeId);
        if (!entry)
            return;
        // The template stores its components untyped. The entry was looked up by the type id of
        // SpawnerComponent, which is what makes this cast valid; the transform below follows the
        // same pattern.
        const SpawnerComponent& spawner =
            *reinterpret_cast<const SpawnerComponent*>(kj::EntityTemplate::objectOf(*entry));
        const kj::EntityTemplate::ComponentEntry* place = config->findComponent(TransformComponent::s_typeId);
        // The transform is optional, and the spawners then run with a null one.
        const TransformComponent* transform =
            place ? reinterpret_cast<const TransformComponent*>(kj::EntityTemplate::objectOf(*place)) : nullptr;
        for (const SpawnerInfo& info : spawner.spawners) {
            // The template's entry is const and stays as it is; the spawner works on a copy that
            // is dropped after the call.
            SpawnerInfo copy = info;
            factory.runSpawner(copy, &transaction, transform);
        }
        // These flags go into the quest storage before applyStoryStateToWorld reads it, so a flag
        // set by the configuration already counts for the fresh world.
        for (const kj::String& name : spawner.setFlags)
            setQuestFlag(quests, name.cStr());
    };
    runEntityStep(spawnConfigTemplate);
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);

    print_message("Generating world objects.\n");
    started = kj::getTimeSeconds();
    // Only the first landmark whose id contains "SnowPeak" is used. If there is none the pointer
    // stays null: the objects below still spawn, but no id is noted.
    const WorldMapLandmark* snowPeak = nullptr;
    for (const WorldMapLandmark& landmark : map.landmarks)
        if (landmark.landmarkId.contains("SnowPeak")) {
            snowPeak = &landmark;
            break;
        }
    kj::Array<kj::AutoPtr<MapObjectBase>> objects;
    const GenWorld& generator = *description.generatorParams.worldGen;
    // The description is const here while populate is called on a non-const generator, hence the
    // cast. The call also takes the terrain, so the terrain must be built before this function
    // runs.
    const_cast<GenWorld&>(generator).populate(objects, record.genContext, *record.terrain, factory);
    for (kj::AutoPtr<MapObjectBase>& object : objects) {
        const int32_t id = object->spawn(nullptr, factory, false, flag, SpawnFilter());
        // An id of -1 marks an object that gave no entity id, and such a value must not get into
        // hostileIds.
        if (id == -1 || !snowPeak)
            continue;
        // Landmarks are compared by address, so map.landmarks must not be rebuilt between the
        // search above and this loop. A second landmark with "SnowPeak" in its id doesn't count.
        if (map.findLandmarkAt({object->position.x, object->position.y}) != snowPeak)
            continue;
        // The faction comes from the template that bears the object's name, not from the spawned
        // entity.
        if (isUndeadFaction(factory.getTemplateComponent<FactionComponent>(object->getName().cStr())))
            hostileIds.append(id);
    }

    // Roads that end at an exit portal lead through it.
    for (const shared::PortalViewCursor& portal : registeredView(shared::portalView)) {
        const kj::Vector3<float>& at = portal.transform->position;
        for (WorldMapRoad& road : map.roads) {
            // The ends are read with points[0] and last(), which need a point to exist, and a road
            // with a single point has no two ends to tell apart.
            if (road.points.count() < 2)
                continue;
            const auto near = [&](const kj::Vector3<float>& p) {
                // Height is ignored and the limit is 1 unit: an offset of (0.6, 0.7) is about 0.92
                // away and counts, while (0.8, 0.8) is about 1.13 away and doesn't.
                return std::hypot(p.x - at.x, p.y - at.y) <= 1.0f;
            };
            if (near(road.points[0].position))
                road.startPortal = portal.exitPortal->entrance;
            // Both ends are tested on their own, so a short road may have both at one portal. When
            // several portals lie near the same end, the last one in the view wins.
            if (near(road.points.last().position))
                road.endPortal = portal.exitPortal->entrance;
        }
    }
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);
}

// This works on the factory's spawn descriptions, so it has to run after createInitialEntities has
// filled them.
void applyStoryStateToWorld(EntityFactory* factory, WorldMap* map, QuestStorage* quests, kj::Random* random)
{
    kj::Set<kj::String>& flags = quests->questFlags;
    // The second flag makes this a one-time event. It is set after the loop even if no character
    // matched, so a later world built with the same quest storage skips the block.
    if (flags.contains(kj::String("MetCommanderInsideMansion")) && !flags.contains(kj::String("PortOfPalmsSlaughtered"))) {
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos) {
            if (!info || !info->persistentData)
                continue;
            // Only templates with character motion are hit; chests, items and other objects in the
            // same landmark stay as they are.
            if (!factory->getTemplateComponent<CharacterMotionComponent>(info->templateName.cStr()))
                continue;
            const WorldMapLandmark* landmark = map->findLandmarkAt({info->position.x, info->position.y});
            if (!landmark || !landmark->landmarkId.contains("MerchantUnion"))
                continue;
            PersistentEntityData& data = *info->persistentData;
            // Damage equal to the full health leaves nothing: a character with 80 health gets 80
            // damage.
            data.healthDamageTaken = data.health;
            // Money survives only with an empty inventory and a draw of at least 0.9; a draw of
            // 0.5 clears it. The && stops early, so a character that carries items uses up no
            // random number, and swapping the operands would shift every later draw.
            if (!(data.inventoryItems.isEmpty() && random->nextUnit() >= 0.9f))
                data.inventoryMoney = 0;
        }
        setQuestFlag(*quests, "PortOfPalmsSlaughtered");
    }
    const EntityStep removePickedUpItems = [&](kj::EntityTransaction& transaction) {
        // The index into spawnInfos doubles as the entity id given to removeEntity, so the list
        // must keep its empty slots, which are skipped below.
        for (int32_t id = 0; id < factory->spawnInfos.count(); ++id) {
            const SpawnEntityInfo* info = factory->spawnInfos[id].get();
            if (!info || !info->persistentData)
                continue;
            if (!factory->getTemplateComponent<CategoryComponent>(info->templateName.cStr()))
                continue;
            // The flag is built from the template name, so "Lamp_PickedUp" would remove each
            // entity made from a template "Lamp" that has a category, not just one of them.
            const kj::String flag = kj::String::format("%s_PickedUp", info->templateName.cStr());
            if (flags.contains(flag))
                factory->removeEntity(transaction, id);
        }
    };
    runEntityStep(removePickedUpItems);
}

// Builds the whole world in a fixed order, as each stage needs the one before: maps, physics
// scene, terrain, entity factory, entities, story state. The table of generated worlds owns the
// result and the caller gets a plain pointer. Null means the record could not be made or the maps
// failed, and nothing was filed then.
NewWorld* World::Impl::generateWorld()
{
    GameConfig& config = *context->config;
    // Until the record is filed at the end, this pointer owns it, so an early return or an
    // exception deletes the half-built world.
    kj::AutoPtr<NewWorld> owned(createWorldRecord(config, worldId.filename));
    if (!owned)
        return nullptr;
    NewWorld& record = *owned;
    WorldDescription& d = *record.description;
    print_message("Generating world terrain.\n");
    double started = kj::getTimeSeconds();
    GenWorld& generator = *d.generatorParams.worldGen;
    // The roads are drawn on a device of the generator's own, made and deleted on this thread.
    const char* deviceError = nullptr;
    kj::AutoPtr<kj::gpu::Device> roadDevice(kj::gpu::createGlDevice(16, 16, &deviceError));
    // A missing device is only logged: generation goes on with a null roadDevice.
    if (!roadDevice)
        print_message("World generation: no device to draw roads on (%s).\n", deviceError ? deviceError : "unknown");
    record.genContext.roadDevice = roadDevice.get();
    const bool generated =
        generator.generateMaps(record.genContext, config.savePath, *record.worldMap, false, true, false);
    // The context lives on inside the record, so its pointer is cleared before the device goes
    // away. Both steps come before the result is tested, so a failed generation cleans up too.
    record.genContext.roadDevice = nullptr;
    roadDevice.reset();
    if (!generated)
        return nullptr;
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);
    physics->createScene(d.generatorParams.worldSize, d.worldParams.gravity);
    BiomeTable& biomes = *record.genContext.biomeTable;
    biomes.collectTerrainTextures(record.worldMap->biomes);

    // The water level is read from the context once generateMaps has run. It has to reach the
    // description and each level of detail before the Terrain below is constructed from those
    // parameters.
    d.generatorParams.waterLevel = record.genContext.waterLevel;
    for (TerrainLodParams& level : d.terrainParams.levelsOfDetail)
        level.params.clipThreshold = record.genContext.waterLevel;

    WorldMap& map = *record.worldMap;
    // A named originator world means that the main world's landmarks are already on hand and must
    // survive. Otherwise this world becomes the main one and overwrites them.
    if (!worldOriginatorParams.worldId.identifier.isEmpty()) {
        print_message("Keep old main world landmarks\n");
    } else {
        mainWorldLandmarks = map.landmarks;
        if (map.landmarkParamsArray.isEmpty())
            mainWorldLandmarkParamsArray.removeAll();
        else
            mainWorldLandmarkParamsArray = map.landmarkParamsArray;
        mainWorldParams = d.worldParams;
        print_message("Set main world landmarks from %s\n", map.worldId.filename.cStr());
    }
    // Both branches end here, so the map carries the main world's landmarks whether it is the main
    // world or not.
    map.mainWorldLandmarks = mainWorldLandmarks;

    // The renderer's terrain keeps a table of its own, built from the same biomes.
    kj::SharedPtr<BiomeTable> terrainBiomes(BiomeTable::create(d.biomeParams).detach());
    terrainBiomes->collectTerrainTextures(map.biomes);
    // The terrain is made from the finished heights and biomes, and it must exist before
    // createInitialEntities, which hands it to populate.
    record.terrain.reset(new Terrain(d.generatorParams.worldSize, d.worldParams, config.graphicsConfig, map.heights,
                                     map.biomes, terrainBiomes, d.terrainParams, context->jobQueue));

    print_message("Initializing entity factory.\n");
    started = kj::getTimeSeconds();
    const kj::Vector2<float> extent{d.generatorParams.worldSize.x, d.generatorParams.worldSize.y};
    record.entityFactory.reset(new EntityFactory(entityTemplates.get(), &config, &d.worldParams, extent));
    // The story generator, quest storage and physics are attached before the first spawn, so that
    // the initial entities are made with all three in place.
    record.entityFactory->storyGenerator = d.storyGenerator;
    record.entityFactory->questStorage = &questStorage;
    // The scene exists already: the bodies of the entities spawned from here on are queued for
    // the first step.
    record.entityFactory->physics = physics.get();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);

    createInitialEntities(record, snowPeakHostiles, questStorage, config.modConfig, false);
    applyStoryStateToWorld(record.entityFactory.get(), record.worldMap.get(), &questStorage, &random);

    // Ownership moves from the AutoPtr to a shared pointer, and the table takes its share.
    kj::SharedPtr<NewWorld> filed(owned.detach());
    generatedWorlds.insert(worldRecordKey(config.savePath, worldId), filed);
    // The local share ends with this return; the pointer stays good for as long as the table keeps
    // the record.
    return filed.get();
}

// Runs the new game from start to end on the job thread. Each path through the try block ends in
// either publishWorld or failJob, and a kj::Exception ends in failJob as well, so the job doesn't
// stay in its running state.
void World::Impl::runNewGame(World* owner)
{
    Impl& w = owner->impl();
    const DataPaths* paths = getDataPaths();
    const kj::String worldFile = paths ? paths->worldFile : kj::String("Worlds/World-Trevinor.txt");
    const kj::String worldName = worldNameOfFile(worldFile);
    // generateWorld takes the filename and the record key from worldId, so it is set before
    // anything is generated.
    w.worldId = WorldId(worldName);
    try {
        reloadSoundSettings(*w.context);
        kj::FileSystem* data = mountDataArchive();
        if (paths) {
            // The clue set is emptied first, so clues from an earlier game don't mix with those
            // read now.
            w.clueSet = ClueSet();
            readClueFile(w.clueSet, paths->clueFile.cStr(), data);
            // The parser fills all three structures, but only the base seed is used here; the rest
            // is dropped at the end of the block.
            WorldParams settings;
            MinimapParams minimap;
            TerrainParams terrain;
            ConfigParser parser(paths->worldSettingsFile.cStr(), data);
            parseWorldSettings(parser, &settings, &minimap, &terrain);
            w.worldSeed = uint32_t(settings.baseSeed());
        } else {
            w.worldSeed = uint32_t(WorldParams().baseSeed());
        }
        // Tests' switch: TREVINOR_WORLD_SEED fixes the seed, so that a new game is the same on
        // every run.
        if (const char* seed = std::getenv("TREVINOR_WORLD_SEED"); seed && *seed)
            w.worldSeed = uint32_t(std::strtoul(seed, nullptr, 10));

        // The state of the previous game is cleared before generateWorld, which reads the
        // originator and sets quest flags. Clearing it later would wipe the flags that the new
        // world has just set.
        w.worldOriginatorParams = WorldOriginatorParams();
        w.worldNameIndexMap.clear();
        w.entrancePortalNameIndexMap.clear();
        // The storage is assigned in place, so its address, which the entity factory receives,
        // stays the same.
        w.questStorage = QuestStorage();
        w.isEntityTemplateNameDissolvedMap.clear();
        w.objectNameMappingType = kj::String();
        w.mainWorldAudibleAmbiences.removeAll();

        NewWorld* record = w.generateWorld();
        if (!record) {
            w.failJob("Error creating a new world", false);
            return;
        }
        const WorldDescription& description = *record->description;
        const GeneratorParams& generator = description.generatorParams;
        const kj::String& entrance = generator.startPlayerEntrance;
        const WorldModifier* modifier = findWorldModifier(description, worldName);
        const bool sleepsAfterWorld = modifier && modifier->isSleepingAfterThisWorld;
        // No position, reference point or save is passed: a new game goes by the entrance name
        // alone, and the character comes from the generator's start template.
        if (!placePlayerAtEntrance(generator, *record->entityFactory, w.questStorage, {}, {}, entrance, {}, nullptr,
                                   sleepsAfterWorld, worldName)) {
            w.failJob(kj::String::format("Entrance \"%s\" not found", entrance.cStr()).cStr(), true);
            return;
        }

        // The current-world pointers move to the new record only once the player stands in it, and
        // w.worldMap below depends on this call.
        w.pointAtRecord(*record);
        if (description.timeParams.startTimeOfDay.hasValue()) {
            w.worldMap->timeOfDay = description.timeParams.startTimeOfDay.value();
            // The day advances only when the description sets a start time.
            ++w.worldMap->dayIndex;
        }
        w.worldMap->timeOfDayStepMultiplier = description.timeParams.timeOfDayStepMultiplier;
        // Publishing comes last because the main thread may collect the record from then on;
        // changes to the world belong above this call.
        w.publishWorld(record, JobState::NewGameReady);
    } catch (const kj::Exception& error) {
        w.failJob(error.what(), true);
    }
}
