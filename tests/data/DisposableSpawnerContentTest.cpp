// The disposable spawners of the game's own data: every group of the world settings (landmarks
// and biomes) and of the roads of each world names a template that the packed archive holds, and
// every spawner that may choose a group again has a replenish pause.
#include "data/components/ComponentTypes.h"
#include "engine/io/WinFileSystem.h"
#include "engine/text/ConfigParser.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/sound/Sound.h"
#include "engine/text/ReflectParser.h"
#include "world/WorldParams.h"
#include "worldgen/GeneratorParams.h"

#include "support/PackedDataSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Sound names resolve as the game resolves them: a name with no sound gives a handle to nothing.
void installSoundParser()
{
    static const bool installed = [] {
        kj::ReflectParser::registerCustomParser<kj::Handle<Sound>>([](kj::ReflectParser& parser, kj::Handle<Sound>* handle) {
            kj::String name = parser.parseString();
            if (handle)
                *handle = findSoundHandle(name.cStr());
        });
        return true;
    }();
    (void)installed;
}

template <class T>
void parseFile(const char* path, T& value)
{
    kj::WinFileSystem disk;
    ConfigParser parser(path, &disk);
    parser.parse(&value);
}

void expectTemplatesExist(const kj::EntityTemplateLibrary& library, const kj::String& key,
                          const DisposableEntitySpawner& spawner)
{
    SCOPED_TRACE(key.cStr());
    EXPECT_FALSE(spawner.spawns.isEmpty());
    for (const DisposableEntitySpawnDesc& spawn : spawner.spawns) {
        EXPECT_NE(library.getTemplate(spawn.templateName.cStr()), nullptr) << spawn.templateName.cStr();
        if (!spawn.bossTemplateName.isEmpty()) {
            EXPECT_NE(library.getTemplate(spawn.bossTemplateName.cStr()), nullptr) << spawn.bossTemplateName.cStr();
        }
        EXPECT_LE(spawn.countRange.x, spawn.countRange.y);
    }
    if (spawner.spawns.count() > 1) {
        EXPECT_GE(spawner.replenishInterval, 0.0f) << "without a pause the first group would stay for good";
    }
}

TEST(DisposableSpawnerContent, EveryGroupOfTheSampleWorldsNamesAPackedTemplate)
{
    installSoundParser();
    kjtest::registerGameModels(); // the creatures name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt", "Entities/Player.txt", "Entities/Items.txt", "Entities/Wildlife.txt"});
    ASSERT_TRUE(library);

    WorldParams params;
    parseFile(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-World.txt", params);
    EXPECT_FALSE(params.landmarkEntitySpawners.isEmpty());
    EXPECT_FALSE(params.biomeEntitySpawners.isEmpty());
    for (const auto& entry : params.landmarkEntitySpawners)
        expectTemplatesExist(*library, entry.key, entry.value);
    for (const auto& entry : params.biomeEntitySpawners)
        expectTemplatesExist(*library, entry.key, entry.value);

    for (const char* world : {"Continent.txt", "World-Trevinor.txt"}) {
        GeneratorParams generator;
        parseFile((kj::String(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Worlds/") + world).cStr(), generator);
        EXPECT_FALSE(generator.roadSpawners.isEmpty()) << world;
        for (const auto& entry : generator.roadSpawners)
            expectTemplatesExist(*library, entry.key, entry.value);
    }
}

} // namespace
