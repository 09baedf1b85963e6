// The sample world's content resolves: every foliage model the biomes name is a model the build
// makes and the terrain baker can merge, and every object the biomes, forests and the main world's
// landmarks place is a template that draws a model the build makes.
#include "data/components/ComponentTypes.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/Forest.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Spawners.h"

#include "support/EntityDatabaseSupport.h"
#include "support/GameModelsSupport.h"
#include "support/PackedDataSupport.h"
#include "support/SoundNameSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The file system is declared before the parser that holds its address, so it is destroyed after
// it. What is parsed lands in the caller's object, and nothing else outlives the call.
template <class T>
void parseFile(const std::string& path, T& value)
{
    kj::WinFileSystem disk;
    ConfigParser parser(path.c_str(), &disk);
    parser.parse(&value);
}

// Ends in a slash, so callers append a relative path such as "Config/Settings-Biome.txt" directly.
// The macro has to expand to something a std::string can be built from.
const std::string kMod = std::string(KJ_DATA_SOURCE_DIR) + "/Mods/Trevinor/";

// Indexes the models by name for lookup. Each call runs registerGameModels again, and of two
// models with the same name the later one replaces the earlier.
std::map<std::string, kjtest::GameModel> modelsByName()
{
    std::map<std::string, kjtest::GameModel> byName;
    for (const kjtest::GameModel& model : kjtest::registerGameModels())
        byName[model.name] = model;
    return byName;
}

// The names of the objects the spawners place (a spawner without objects places its own name),
// their children's included.
void collectPlacedNames(const GenSpawner& spawner, const std::string& where, std::map<std::string, std::string>& out)
{
    // A spawner of another kind contributes nothing, and the walk does not go below it.
    const auto* object = dynamic_cast<const SpawnerObject*>(&spawner);
    if (!object)
        return;
    // emplace leaves an existing key alone, so a name placed from several sources keeps the first
    // one and a failure message reports that one.
    if (object->objects.isEmpty())
        out.emplace(object->name.cStr(), where);
    for (const kj::String& name : object->objects)
        out.emplace(name.cStr(), where);
    // Entries may be null and are skipped. Children inherit the caller's description of the place,
    // so a nested object is reported under its biome or landmark file.
    for (const kj::SharedPtr<GenSpawner>& child : object->children)
        if (child)
            collectPlacedNames(*child, where, out);
}

// The template's prototype of the component, or null.
template <class T>
const T* prototypeOf(const kj::EntityTemplate& entityTemplate)
{
    // The cast is unchecked: it relies on the entry filed under T's type id holding a T. The
    // returned pointer is borrowed from the template's entry, so it must not be used after the
    // template is gone.
    const kj::EntityTemplate::ComponentEntry* entry = entityTemplate.findComponent(T::s_typeId);
    return entry ? static_cast<const T*>(entry->prototype.get()) : nullptr;
}

// Takes each foliage spawn of each biome through three sources: the biome settings give the model
// name, the model list gives its properties, and the atlas text shows whether its albedo is an
// entry.
TEST(WorldContent, EveryFoliageSpawnIsAModelTheTerrainBakerCanMerge)
{
    const std::map<std::string, kjtest::GameModel> models = modelsByName();
    BiomeParams params;
    parseFile(kMod + "Config/Settings-Biome.txt", params);

    // The foliage atlas's entry that the foliage models map their coordinates into.
    std::ifstream atlasFile(kMod + "Textures/CompressedAtlases/Foliage-Albedo-Atlas.atlas");
    // The atlas is kept as plain text and searched, not parsed. If the file cannot be opened the
    // text stays empty, and the albedo check below fails for each spawn that reaches it.
    std::stringstream atlas;
    atlas << atlasFile.rdbuf();

    // Counts spawn entries over all biomes. Without it a settings file that yields no biomes would
    // pass, because the loops would check nothing.
    int32_t spawns = 0;
    for (const GenBiome& biome : params.biomes)
        for (const FoliageSpawn& spawn : biome.foliageSpawns) {
            ++spawns;
            const std::string name = spawn.assetName.cStr();
            SCOPED_TRACE(std::string(biome.name.cStr()) + ": " + name);
            const auto found = models.find(name);
            // An ASSERT, because the next line dereferences the iterator. It ends the whole test
            // at the first unknown name.
            ASSERT_NE(found, models.end()) << "no model of that name is made";
            const kjtest::GameModel& model = found->second;
            EXPECT_NE(name.find("CPU"), std::string::npos) << "only a model kept on the CPU is merged";
            EXPECT_TRUE(model.hasTangents) << "the baker writes every foliage vertex's tangent";
            EXPECT_GT(model.vertexCount, 0);
            // The trailing space closes the name: an albedo "Fern" searches for "name=Fern " and
            // is not satisfied by an entry "name=Fern-Dry ".
            EXPECT_NE(atlas.str().find("name=" + model.albedo + " "), std::string::npos)
                << model.albedo << " is not an entry of the foliage atlas";
        }
    EXPECT_GE(spawns, 6) << "the grass, steppe, forest, savanna, jungle and swamp biomes grow foliage";
}

// Adds nothing to the database fixture but a suite name. GoogleTest does not let TEST and TEST_F
// share a suite, so this one cannot be called WorldContent.
class WorldContentTemplates : public kjtest::DatabaseTest {};

// First gathers the names that the biome settings and four landmark files place, then loads the
// templates and checks each name against them. A new landmark or entity file has to be added to
// the lists here to be covered.
TEST_F(WorldContentTemplates, EveryPlacedObjectIsATemplateThatDrawsAModel)
{
    // Needed for its side effect as well: the models are registered here, ahead of the
    // findResource checks and the template load below.
    const std::map<std::string, kjtest::GameModel> models = modelsByName();
    // What the other templates of these files name and the build does not make yet.
    for (const char* texture : {"Sky-Cookie-Scattered", "Sky-Cookie-Overcast", "Sky-Dusk-Back", "Sky-Dusk-Front",
                                "Vignette-Soft"})
        kj::registerResource(texture, kj::makeShared<kj::SubTexture2D>());
    // Registered only where findResource comes back empty, so an asset that already exists under
    // the name is kept.
    for (const char* asset : {"StreetLantern", "OilFlask"})
        if (!kj::findResource<AssetData>(asset))
            kj::registerResource(asset, kj::makeShared<AssetData>());

    // name -> where it is placed from.
    std::map<std::string, std::string> placed;
    BiomeParams biomes;
    parseFile(kMod + "Config/Settings-Biome.txt", biomes);
    for (const auto& forest : biomes.forests)
        for (const ForestObjectSet& set : forest.value.objectSets)
            for (const ForestObject& object : set.objects)
                placed.emplace(object.name.cStr(), "a forest");
    for (const GameplayObject& object : biomes.gameplayObjects)
        placed.emplace(object.name.cStr(), "the gameplay objects");
    for (const GenBiome& biome : biomes.biomes)
        for (const kj::AutoPtr<SpawnerObject>& spawner : biome.spawners)
            collectPlacedNames(*spawner, std::string("the biome ") + biome.name.cStr(), placed);
    for (const char* file : {"Worlds/World-Trevinor-Decorations.txt", "Worlds/Landmarks/Landmark-Oakford.txt",
                             "Worlds/Landmarks/Landmark-Oakford-Decorations.txt",
                             "Worlds/Landmarks/Landmark-Crypt-Hatch.txt"}) {
        // A new object for each file, so one landmark's spawners are not walked again under the
        // next file's name. The collected names are std::string copies and outlive it.
        GenLandmarkParams landmark;
        parseFile(kMod + file, landmark);
        for (const kj::SharedPtr<GenSpawner>& spawner : landmark.spawners)
            collectPlacedNames(*spawner, file, placed);
    }
    // The loop over the placed names can only judge what was collected, so it would not notice a
    // name that vanished. This list does; a map's count is 0 or 1.
    for (const char* name : {"OakTree", "HazelBush", "BirchTree", "SpruceTree", "Shrine", "GraveDigSpot", "RockSmall01",
                             "MossPatch", "Camp", "Rock", "Boulder", "Haystack", "Well", "CryptHatch", "Waystone"})
        EXPECT_EQ(placed.count(name), 1u) << name << " is no longer placed: keep this list to the data";

    kjtest::installSoundNameParser();
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt", "Entities/Player.txt", "Entities/Items.txt", "Entities/Wildlife.txt",
         "Entities/Environment.txt", "Entities/Places.txt", "Entities/Hud.txt", "Entities/Dialogues.txt",
         "Entities/Encounters.txt", "Entities/Oakford.txt"});
    // Stops here on a null library, which the loop below would dereference.
    ASSERT_TRUE(library);
    for (const auto& [name, where] : placed) {
        SCOPED_TRACE(name + ", placed by " + where);
        kj::EntityTemplate* entityTemplate = library->getTemplate(name.c_str());
        // Both ASSERTs guard a dereference that follows, so the first name without a template or
        // an instance ends the test. The EXPECTs let the remaining names be checked.
        ASSERT_NE(entityTemplate, nullptr) << "no template of that name";
        const auto* instance = prototypeOf<InstanceComponent>(*entityTemplate);
        ASSERT_NE(instance, nullptr) << "the template draws nothing";
        EXPECT_NE(prototypeOf<TransformComponent>(*entityTemplate), nullptr);
        // What stands is static; what is placed to be carried (a dynamic body) is not.
        const auto* physics = prototypeOf<PhysicsComponent>(*entityTemplate);
        // Exactly one side may be true. Without physics, or with a body that is not dynamic, the
        // right side is false and the static component must exist; with a dynamic body it must be
        // missing.
        EXPECT_NE(prototypeOf<StaticInstanceComponent>(*entityTemplate) != nullptr, physics && physics->isDynamic);
        EXPECT_EQ(models.count(instance->asset.getName().cStr()), 1u)
            << instance->asset.getName().cStr() << " is not a model the build makes";
        // The forests space their trees by this box.
        EXPECT_GT(instance->aabb.halfExtents.x, 0.05f);
        // These are half extents, so the box must be more than 0.1 wide in x and 0.04 in z.
        EXPECT_GT(instance->aabb.halfExtents.z, 0.02f);
    }
}

} // namespace
