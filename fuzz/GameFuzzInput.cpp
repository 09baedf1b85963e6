/*
 * Reads the input as one of the game's serialized records or as an entity file and drops the
 * result. The first byte picks a reader from one of two tables and the rest goes to that reader;
 * serialization and stream errors are accepted ends. Most readers fill one local value, while the
 * load path drives a factory and the global entity database, which live on between inputs and are
 * therefore emptied around each use. The seed writer serializes values built by hand, each behind
 * the selector byte of its reader, so its numbers must follow the table positions.
 */
#include "GameFuzzInput.h"
#include "FuzzSeed.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/MemoryStream.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/EntityFiles.h"
#include "world/SaveData.h"
#include "world/WorldParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldMap.h"

#include "support/EntityTemplateSupport.h"

namespace kj::fuzz {

namespace {

// The value is local, so an input that fails halfway also exercises the destruction of a partly
// read object. Bytes left over after the value are not looked at.
template <class T>
void readAs(const uint8_t* data, std::size_t size)
{
    MemoryInStream in(data, int32_t(size));
    BinaryInArchiver reader(in);
    T value;
    reader.readValue(value);
}

// A save file: the header object, then the data object.
void readSave(const uint8_t* data, std::size_t size)
{
    MemoryInStream in(data, int32_t(size));
    BinaryInArchiver reader(in);
    SaveHeaderAndData save;
    reader.readValue(save.header);
    reader.readValue(save.data);
}

// Unless the first byte is 0x20 to 0x2F (the entity files, below), its low five bits pick the
// type the rest is read as; slots without a type of their own read the first one. New types take
// the free slots, so kept inputs keep their type.
using Reader = void (*)(const uint8_t*, std::size_t);
// The position is the selector, so rows must keep their place. Slots 17 to 31 are not listed and
// are therefore null; runGameInput replaces a null with slot 0. Only the low five bits count: 0x41
// reads slot 1, the same as 0x01.
const Reader kReaders[32] = {
    &readAs<SharedPtr<SpawnEntityInfo>>,
    &readAs<Array<SpawnEntityInfo>>,
    &readAs<LevelUpComponent>,
    &readAs<ItemComponent>,
    &readAs<MapMarkerComponent>,
    &readAs<MoneyComponent>,
    &readAs<SharedPtr<Array<TalkWithActionDesc>>>,
    &readAs<SharedPtr<PersistentEntityData>>,
    &readAs<DialogueComponent>,
    &readAs<QuestStorage>,
    &readAs<InventoryComponent>,
    &readSave,
    &readAs<Array<SavePaths>>,
    &readAs<GeneratorParams>,
    &readAs<BiomeParams>,
    &readAs<Array<GenLandmarkParams>>,
    &readAs<WorldMap>,
};

// An entity file read into a table of descriptions.
void readEntityFileAs(const uint8_t* data, std::size_t size)
{
    MemoryInStream in(data, int32_t(size));
    // The table is dropped on return: this reader covers the file format alone, without a factory
    // or the entity database.
    Array<SharedPtr<SpawnEntityInfo>> table;
    readEntityFile(in, table);
}

// A factory whose entities are not built: loading runs up to filing and spawning.
class FilingFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    // Loading sees a null entity for every spawn, so an input costs no components and needs no
    // assets for them.
    Entity* spawnEntity(EntityTransaction&, const SpawnEntityInfo&, int32_t) override { return nullptr; }
};

// One factory for every input, over a world of 64 x 64 cells with a template that hides (filed
// into the grid), one with spawn bounds (a reset candidate's volume) and one without either.
EntityFactory& fileFactory()
{
    // These statics are built on the first call and destroyed in reverse order. The factory holds
    // on to the other three by pointer, so it has to stay the last one declared, to be gone before
    // them.
    static const GameConfig config;
    static const WorldParams params;
    static const AutoPtr<EntityTemplateLibrary> library =
        kjtest::loadText("Tree { TransformComponent {} HideComponent { hideMax = 10 } }\n"
                         "Crate { TransformComponent {} SpawnBoundingBoxComponent { type = Sphere radius = 2 } }\n"
                         "Rock { TransformComponent {} }\n");
    // The extent is 64 cells of 64 units, so 4096 units a side.
    static FilingFactory factory(library.get(), &config, &params, {64.0f * 64.0f, 64.0f * 64.0f});
    return factory;
}

// The bytes as the dynamic file of a load (after an empty static file), putting back up to three
// moved objects; then as an old dynamic file whose levitating items join.
void loadEntityFiles(const uint8_t* data, std::size_t size)
{
    static const uint8_t emptyFile[] = {0x0D, 0x1D, 0xFB, 0x84, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0x0D, 0x1D, 0xFB, 0x84, 0x00, 0x00, 0x00, 0x00};
    EntityFactory& factory = fileFactory();
    // The database is global to the process, so it is emptied before the load as well as after it.
    EntityDatabase::clear();
    // The factory keeps nothing from one input to the next: pooled records must not outlive
    // their pools at exit.
    struct Emptied {
        // Cleaning up in a destructor covers the exception path too, which is how a malformed file
        // usually leaves this function. The guard is declared before the load, so it also runs
        // when the load itself throws. The factory's spawn records go first, then the database.
        EntityFactory& factory;
        ~Emptied()
        {
            factory.clearSpawnInfos();
            EntityDatabase::clear();
        }
    } emptied{factory};
    MemoryInStream staticFile(emptyFile, int32_t(sizeof(emptyFile)));
    MemoryInStream dynamicFile(data, int32_t(size));
    factory.load(EntityDatabase::getTransaction(), staticFile, dynamicFile, 3);
    // The load has already moved the first stream on, so the second pass gets a new stream over
    // the same bytes.
    MemoryInStream again(data, int32_t(size));
    factory.loadLevitatingItems(EntityDatabase::getTransaction(), again);
}

// A first byte of 0x20 to 0x2F picks one of these by its low four bits; free slots read the
// first one.
const Reader kEntityFileReaders[16] = {
    &readEntityFileAs,
    &loadEntityFiles,
};

} // namespace

void runGameInput(const uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte. The limit of 16 MiB also keeps the sizes well inside
    // the int32_t the streams take.
    if (size == 0 || size > (1u << 24))
        return;
    // The high four bits choose the table: 0x21 has a high part of 2 and picks entity reader 1,
    // the load. 0x31 stays with the other table, where 0x31 & 31 is 17, a free slot, and so reads
    // slot 0.
    const bool entityFile = (data[0] >> 4) == 2;
    const Reader* readers = entityFile ? kEntityFileReaders : kReaders;
    Reader reader = readers[entityFile ? data[0] & 15 : data[0] & 31];
    if (!reader)
        reader = readers[0];
    try {
        // The selector is cut off here, so a reader sees only its own format; with a one-byte
        // input it gets a size of 0.
        reader(data + 1, size - 1);
    } catch (const SerializationError&) {
    } catch (const IOException&) {
    }
}

void writeGameSeeds(const char* folder)
{
    // Writes one value as a seed file. The selector goes straight to the stream rather than
    // through the archiver, because runGameInput removes it before an archiver sees the data. The
    // stream is flushed before its array is read.
    auto write = [folder](const char* name, uint8_t selector, auto&& value) {
        MemoryOutStream out;
        BinaryOutArchiver writer(out);
        out.writeU8(selector);
        writer.writeValue(value);
        out.flush();
        writeSeed(folder, name, out.getArray().data(), out.getArray().count());
    };

    auto* multi = new SpawnMultiEntityInfo;
    multi->templateName = "Wolf";
    multi->spawnCount = 3;
    multi->formationSlots.emplace().type = "Flank";
    multi->physicalOriginatorPosition.set(Vector3<float>{1.0f, 2.0f, 3.0f});
    multi->logicalOriginatorFactions.set(17);
    // Held through a pointer to the base class, so the seed covers a derived object in a base
    // slot, not just the plain description.
    SharedPtr<SpawnEntityInfo> spawn(multi);
    write("seed-spawn-multi", 0, spawn);

    // These two descriptions are used again below: in the level-up, the saved state, the save file
    // and the first entity file.
    Array<SpawnEntityInfo> spawns;
    spawns.emplace().templateName = "Torch";
    spawns.emplace().uniqueIdentifier = "Gate";
    write("seed-spawn-list", 1, spawns);

    LevelUpComponent levelUp;
    levelUp.levelUpSpawns = makeShared<Array<SpawnEntityInfo>>(spawns);
    levelUp.levelUpAction = "Cheer";
    write("seed-level-up", 2, levelUp);

    ItemComponent item;
    item.addFactions = makeShared<Array<String>>();
    item.addFactions->append(String("Elves"));
    item.maxBulletCount = 6;
    write("seed-item", 3, item);

    MapMarkerComponent marker;
    marker.textureName = "Icons/Camp";
    write("seed-map-marker", 4, marker);

    MoneyComponent money;
    write("seed-money", 5, money);

    auto talks = makeShared<Array<TalkWithActionDesc>>();
    talks->emplace().action = "Wave";
    write("seed-talk-actions", 6, talks);

    auto saved = makeShared<PersistentEntityData>();
    saved->templateName = "Trader";
    // The chest is both an inventory item and the item of a carried operation, so one shared
    // object turns up twice in the same value. It also holds an empty record, which adds a second
    // level of nesting.
    auto chest = makeShared<PersistentEntityData>();
    chest->templateName = "Chest";
    chest->inventoryItems.append(makeShared<PersistentEntityData>());
    saved->inventoryItems.append(chest);
    saved->carriedItemOps.emplace().item = chest;
    saved->baselineOps.emplace().itemIndex = 0;
    saved->spawners.emplace().spawn = spawns[0];
    saved->aiAggroList.emplace().factions.set(3);
    saved->exitPortalEntrancePosition.set(Vector3<float>{4.0f, 5.0f, 6.0f});
    saved->hasTalkedAutomatically.append(true);
    write("seed-saved-state", 7, saved);

    DialogueComponent dialogue;
    auto greet = makeShared<DialogueChoice>();
    greet->playerText = "Hello.";
    greet->choices.append(makeShared<DialogueChoice>());
    greet->addQuest = makeShared<QuestDesc>();
    greet->spawns.emplace().templateName = "Fish";
    greet->isHighlighted.set(true);
    dialogue.choices.append(greet);
    // The current choice is the same object as the one in the list, again a shared reference met
    // twice.
    dialogue.currentChoice = greet;
    dialogue.npcGreetings.emplace().text = "Ahoy.";
    dialogue.farTextSets.emplace().farTexts.append(String("Ferry!"));
    write("seed-dialogue", 8, dialogue);

    QuestStorage quests;
    quests.activeQuests.append(makeShared<QuestDesc>());
    // Reuses the dialogue's choice, so this seed carries a whole choice tree inside a pending
    // action.
    quests.pendingDialogueChoiceActions.emplace().choice = greet;
    quests.questFlags.insert(String("Ferry Paid"));
    write("seed-quest-storage", 9, quests);

    InventoryComponent inventory;
    // The same chest lies in the items and in a slot, as in a real inventory where a slot refers
    // to an item.
    inventory.items.append(chest);
    inventory.craftingRecipes.emplace().requiredItems.append(String("Ore*"));
    inventory.itemSlots.emplace().item = chest;
    inventory.pendingOps.emplace().slotName = "Back";
    inventory.sensor = makeShared<CollisionShapeInfo>();
    write("seed-inventory", 10, inventory);

    {
        // The write helper takes a single value, but a save is two in a row, so this seed is put
        // together by hand with selector 11, the slot of readSave.
        MemoryOutStream out;
        BinaryOutArchiver writer(out);
        out.writeU8(11);
        SaveHeaderAndData save;
        save.header.version = currentSaveVersion;
        save.header.areaName = "Wilderness";
        save.header.player.templateName = "Player";
        save.data.worldId = WorldId("Interior-Crypt");
        *save.data.worldNameIndexMap.insert("Interior-Crypt", 0) = 1;
        save.data.questStorage = quests;
        *save.data.isEntityTemplateNameDissolvedMap.insert("Ghost", false) = true;
        save.data.entities = spawns;
        save.data.clueSet.npcCategories.insert("Guard", ClueSetByNpcCategory())
            ->leadingToRelicAt.insert("Landmark-Crypt", ClueSetByRelic())
            ->insidePublic.append(String("Below the altar."));
        save.data.mainWorldParams.background.insert("Default", GenBackground())->groups.emplace();
        save.data.mainWorldParams.biomeEntitySpawners.insert("Forest", DisposableEntitySpawner())->spawns.emplace();
        save.data.mainWorldParams.dreamRecipes.emplace().requiredItems.append(String("Eel"));
        save.data.worldOriginatorParams.playerOrientation.set(Quaternion());
        save.data.worldOriginatorParams.compoundWorldDescs.emplace().worldName = "Tower";
        save.data.textSequenceTriggers.emplace().flag = "Dreamt";
        save.data.snowPeakHostiles.append(4);
        // Header first, then data: readSave reads them in this order, and the format has to match
        // on both sides.
        writer.writeValue(save.header);
        writer.writeValue(save.data);
        out.flush();
        writeSeed(folder, "seed-save", out.getArray().data(), out.getArray().count());

        // The same save with the main world's landmarks and their parameters.
        MemoryOutStream more;
        BinaryOutArchiver moreWriter(more);
        more.writeU8(11);
        // Added after seed-save has been written, so that seed stays free of landmarks and the two
        // files differ in just this part.
        WorldMapLandmark& crypt = save.data.mainWorldLandmarks.emplace();
        crypt.landmarkId = "Landmark-Crypt.txt-40-12";
        crypt.areaWU = {320.0f, 96.0f, 48.0f, 32.0f};
        crypt.baseObjectZ.set(14.0f);
        crypt.spawnedEntities.append(1207);
        GenLandmarkParams& params = save.data.mainWorldLandmarkParamsArray.emplace();
        params.filename = "Landmark-Crypt.txt";
        // The list holds pointers to the base spawner, so the concrete class has to survive the
        // round trip.
        params.spawners.append(SharedPtr<GenSpawner>(new SpawnerEntrancePortal()));
        params.areas.emplace().points.append(Vector2<float>{1.0f, 2.0f});
        params.roads.emplace().points.emplace().connections.emplace().roadIndex = 1;
        moreWriter.writeValue(save.header);
        moreWriter.writeValue(save.data);
        more.flush();
        writeSeed(folder, "seed-save-landmarks", more.getArray().data(), more.getArray().count());
    }

    Array<SavePaths> worlds;
    worlds.emplace().savePath = "Saves/Slot1.sav";
    // The second entry has no path and turns the flag off, beside a first entry with a path and
    // the default flag.
    worlds.emplace().isSavingNeeded = false;
    write("seed-recovery-marker", 12, worlds);

    GeneratorParams generator;
    // This first form has no world generator set here. The seeds after it reuse the same object,
    // so they keep these sizes, names and mappings and differ in worldGen.
    generator.worldSize = {512.0f, 512.0f, 64.0f};
    generator.defaultBiome = "Grass";
    generator.forests.append(String("Oak"));
    generator.roadSpawners.insert("Main", DisposableEntitySpawner())->spawns.emplace().templateName = "Wolf";
    *generator.objectNameMapping.insert("Winter", Hash<String, String>())->insert("Tree", String()) = "SnowTree";
    write("seed-generator", 13, generator);

    // One seed per generator class, each with the records it holds.
    auto* continent = new GenWorldContinent();
    continent->name = "Trevinor";
    continent->terrain.nodes.emplace().reset(new GenerateFlat());
    // An empty pointer after a filled one: the reader has to cope with null elements in the list,
    // not just with objects.
    continent->terrain.nodes.emplace();
    continent->importLandmarks.emplace().elevation.set(12.0f);
    // The generator takes over the raw pointer. The next reset replaces the object, so continent
    // must not be used after that; the same goes for the other generators below.
    generator.worldGen.reset(continent);
    write("seed-generator-continent", 13, generator);
    generator.worldGen.reset(new GenWorldContinentSimple());
    write("seed-generator-prebuilt", 13, generator);
    auto* grown = new GenWorldFromLandmark();
    grown->landmarkParamsArray.emplace().roads.emplace().points.emplace();
    generator.worldGen.reset(grown);
    write("seed-generator-landmark", 13, generator);
    auto* interior = new GenWorldInterior();
    interior->areas.emplace().points.append(Vector2<float>{4.0f, 5.0f});
    interior->roads.emplace().points.emplace().connections.emplace();
    interior->spawners.append(SharedPtr<GenSpawner>(new SpawnerFormation()));
    generator.worldGen.reset(interior);
    write("seed-generator-interior", 13, generator);
    auto* dungeonWorld = new GenWorldDungeon();
    // The command is held through its base, like the spawner below it, so this seed nests two
    // kinds of class choice inside a third.
    dungeonWorld->params.socketCommands.emplace().reset(new GenCmdRoomCenter());
    dungeonWorld->spawners.append(SharedPtr<GenSpawner>(new SpawnerObject()));
    generator.worldGen.reset(dungeonWorld);
    write("seed-generator-dungeon", 13, generator);

    BiomeParams biomes;
    GenBiome& grass = biomes.biomes.emplace();
    grass.name = "Grass";
    grass.foliageSpawns.emplace().assetName = "Tuft";
    grass.landscapeId = LandscapeId::Grass;
    // Written before spawners and forests are added, which gives the fuzzer a small biome file
    // beside the fuller one below.
    write("seed-biomes", 14, biomes);

    auto* rock = new SpawnerObject();
    rock->name = "Rock";
    rock->objects.append(String("Rock-01"));
    rock->children.append(SharedPtr<GenSpawner>(new SpawnerEntrancePortal()));
    // An empty child next to a real one; the biome's own spawner list gets the same pair below.
    rock->children.emplace();
    biomes.biomes[0].spawners.emplace().reset(rock);
    biomes.biomes[0].spawners.emplace();
    biomes.gameplayObjects.emplace().name = "Shrine";
    // The pointer leads into the table's own entry. It is used up before Snow is inserted, so
    // nothing here relies on an entry staying in place across an insert.
    Forest* oaks = biomes.forests.insert(LandscapeId::Grass, Forest());
    oaks->brushes.append(String("Blob"));
    ForestObjectSet& set = oaks->objectSets.emplace();
    set.brushSizeRangeInMeters.set(Vector2<float>{4.0f, 6.0f});
    set.objects.emplace().name = "Oak";
    biomes.forests.insert(LandscapeId::Snow, Forest());
    write("seed-biomes-forests", 14, biomes);

    {
        // Entity files: a plain, a multi and a levitating description; then a load with an
        // attachment chain that loops, an orphan, a moved crate and a filed tree.
        auto entityFile = [&](const char* name, uint8_t selector, const Array<SharedPtr<SpawnEntityInfo>>& table) {
            MemoryOutStream out;
            out.writeU8(selector);
            Array<int32_t> ids;
            // Ends as the highest id in use, or -1 for a table with no entries, since ids rise
            // through the loop. With slots 0, 1 and 3 filled, the ids are 0, 1, 3 and the highest
            // is 3.
            int32_t highest = -1;
            for (int32_t id = 0; id < table.count(); ++id)
                if (table[id])
                    ids.append(highest = id);
            writeEntityFile(out, highest, ids, table);
            out.flush();
            writeSeed(folder, name, out.getArray().data(), out.getArray().count());
        };
        Array<SharedPtr<SpawnEntityInfo>> table;
        // Slot 2 stays null, so the file has a gap in its ids and the reader has to place entry 3
        // by its id.
        table.resize(4);
        table[0] = SharedPtr<SpawnEntityInfo>(new SpawnEntityInfo(spawns[0]));
        table[1] = spawn;
        table[3] = makeShared<SpawnEntityInfo>();
        table[3]->templateName = "Rock";
        table[3]->persistentData = makeShared<PersistentEntityData>();
        table[3]->persistentData->itemLevitatingOnArea = "Lake";
        entityFile("seed-entity-file", 0x20, table);

        Array<SharedPtr<SpawnEntityInfo>> world;
        const char* names[] = {"Rock", "Rock", "Rock", "Crate", "Tree", "Rock"};
        // Indexed by entity id: 0 is attached to 1 and 1 to 0, which closes the loop; 2 is
        // attached to 9, which is not among the six, which makes it the orphan. The value -1 means
        // not attached.
        const int32_t originators[] = {1, 0, 9, -1, -1, -1};
        for (int32_t id = 0; id < 6; ++id) {
            SharedPtr<SpawnEntityInfo>& info = world.emplace(makeShared<SpawnEntityInfo>());
            info->entityId = id;
            info->templateName = names[id];
            info->attachToOriginator = originators[id] != -1;
            info->physicalOriginatorId = originators[id];
            info->persistentData = makeShared<PersistentEntityData>();
            // Recorded before the positions below are set, so the crate at x = 4 differs from its
            // recorded state and is a candidate for being put back. Recording after the changes
            // would leave no moved object in the seed.
            info->recordOriginalState();
        }
        world[3]->position = {4.0f, 0.0f, 0.0f};
        world[4]->position = {100.0f, 200.0f, 0.0f};
        world[5]->isSpawnedImmediately = true;
        // Gives the second pass of loadEntityFiles, the one for levitating items, something to
        // pick up.
        world[5]->persistentData->itemLevitatingOnArea = "Tower";
        entityFile("seed-entity-load", 0x21, world);
    }

    Array<GenLandmarkParams> landmarks;
    // This reference, and dungeon below, point into the array. The second landmark is added only
    // after their last use, because growing the array may move its elements.
    GenLandmarkParams& village = landmarks.emplace();
    village.name = "Oakford";
    village.type = GenLandmarkType::VillageBranch;
    village.position.set(Vector2<float>{3.0f, 4.0f});
    village.elevation.set(6.0f);
    village.spawners.emplace();
    village.paramsVillage.set().socketParams.emplace().type = LandmarkVillageSocketType::Gate;
    GenDungeonParams& dungeon = village.paramsBspDungeon.set();
    dungeon.roomDescs.emplace().contentFile = "Crypt-Altar.txt";
    dungeon.socketCommands.emplace().reset(new GenCmdRoomWalls());
    dungeon.socketCommands.emplace();
    // A second landmark with its rotation cleared, so the list also covers an optional field
    // without a value.
    landmarks.emplace().rotation.reset();
    write("seed-landmarks", 15, landmarks);

    // Fetched by index again, as the array has grown since village was taken. The earlier seed is
    // already written, so roads and areas appear only from here on.
    WorldMapRoad& lane = landmarks[0].roads.emplace();
    lane.name = "Mill Lane";
    lane.points.emplace().connections.emplace().pointIndex = 2;
    lane.points.emplace();
    landmarks[0].areas.emplace().points.append(Vector2<float>{1.0f, 2.0f});
    write("seed-landmarks-roads", 15, landmarks);

    WorldMap map;
    map.landmarks.emplace().landmarkId = "Landmark-Oakford.txt-1-1";
    map.landmarks[0].baseObjectZ.set(2.0f);
    // Takes the landmarks as they stand now, roads and areas included, so the map seed nests
    // everything built above.
    map.landmarkParamsArray = landmarks;
    map.roads.emplace().points.emplace().connections.emplace();
    map.areas.emplace().points.append(Vector2<float>{1.0f, 2.0f});
    map.roadSegmentSpawners.emplace().spawns.emplace().templateName = "Wolf";
    map.worldId = WorldId("Interior-Mill");
    map.displayName = "The Mill";
    map.dayIndex = 3;
    // Selector 16 is the last slot in use in kReaders; its byte, 0x10, lies just below the range
    // kept for entity files.
    write("seed-world-map", 16, map);
}

} // namespace kj::fuzz
