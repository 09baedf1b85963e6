#pragma once
// A world over a game folder whose data archive holds the mod description and some of the game's
// own entity template files under the content directory, as the world reads them; a game context
// with the configuration and a game audio without a device, and no graphics hub.
#include "engine/entity/EntityDatabase.h"
#include "engine/sound/GameAudio.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/ModConfig.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kjtest {

inline std::string readDataFile(const std::string& name)
{
    std::ifstream in(std::string(KJ_DATA_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WorldTest : public testing::Test {
protected:
    // The mod's entity files: the sample's, Environment.txt holding the weathers.
    static constexpr const char* kModText = "ModConfig { entityFiles = [ \"Entities/Sounds.txt\" "
                                            "\"Entities/Objects.txt\" \"Entities/Environment.txt\" ] }";

    void SetUp() override
    {
        kj::EntityDatabase::clear();
        writeArchive(readDataFile("Mods/Trevinor/Entities/Environment.txt"));
        config.savePath = "Saves/3";
        config.debugCameraSpeeds = {1.0f, 7.0f, 25.0f};
        config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
        buildDataPathTable(&config);
        context.config = &config;
        context.audio = &audio;
    }
    void TearDown() override
    {
        world.reset();
        buildDataPathTable(nullptr);
    }

    // The archive, with environment as the text of "Entities/Environment.txt".
    void writeArchive(const std::string& environment)
    {
        const std::string mod = "Mods/Trevinor/";
        dir.writeArchive({{mod + "Mod.txt", kModText},
                          {mod + "Entities/Sounds.txt", readDataFile(mod + "Entities/Sounds.txt")},
                          {mod + "Entities/Objects.txt", readDataFile(mod + "Entities/Objects.txt")},
                          {mod + "Entities/Environment.txt", environment}});
        unmountDataArchive();
    }

    World& makeWorld()
    {
        world.reset(new World(context));
        return *world;
    }
    World::Impl& impl() { return world->impl(); }

    GameDir dir;
    GameConfig config;
    GameAudio audio;
    GameContext context;
    std::unique_ptr<World> world;
};

} // namespace kjtest
