/*
 * Checks the shared table of data paths that buildDataPathTable makes from a GameConfig and
 * getDataPaths hands out as a pointer. The tests fill a configuration, build the table and compare
 * its entries with forward-slash paths made of the content directory and the names in modConfig.
 * The table is global state that outlives a test body, so the fixture drops it afterwards. A build
 * has to come before any use of the pointer, which is null while there is no table.
 */
#include "game/DataPaths.h"
#include "game/GameConfig.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::toVector;
using Strings = std::vector<std::string>;

// Drops the table at the end of each test.
class DataPathsTest : public ::testing::Test {
protected:
    // GoogleTest runs this even when a failed ASSERT has left the test body early, so a broken
    // test can't hand its table to the next one.
    void TearDown() override { buildDataPathTable(nullptr); }
};

TEST_F(DataPathsTest, TheDefaultsResolveUnderTheContentDirectory)
{
    // contentDirectory keeps its default, "Mods/Trevinor", which is the prefix of the paths
    // expected below.
    GameConfig config;
    config.modConfig = ModConfig::setDefaults();
    EXPECT_EQ(getDataPaths(), nullptr);
    buildDataPathTable(&config);
    const DataPaths* paths = getDataPaths();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->modelDirectory, "Mods/Trevinor/Models");
    EXPECT_EQ(toVector(paths->textureDirectories), Strings({"Mods/Trevinor/Textures"}));
    EXPECT_EQ(toVector(paths->objectGroupFiles), Strings({"Mods/Trevinor/Config/Group-Town.txt"}));
    EXPECT_EQ(toVector(paths->generatorFiles), Strings({"Mods/Trevinor/Config/Generator.txt"}));
    EXPECT_EQ(paths->worldFile, "Mods/Trevinor/Worlds/World-Trevinor.txt");
    EXPECT_EQ(paths->biomeSettingsFile, "Mods/Trevinor/Config/Settings-Biome.txt");
    EXPECT_EQ(paths->soundSettingsFile, "Mods/Trevinor/Config/Settings-Sound.txt");
    EXPECT_EQ(paths->worldSettingsFile, "Mods/Trevinor/Config/Settings-World.txt");
    EXPECT_EQ(paths->weatherFile, "Mods/Trevinor/Config/Weather.txt");
    EXPECT_EQ(paths->formationFile, "Mods/Trevinor/Config/Formations.txt");
    EXPECT_EQ(paths->formationMappingFile, "Mods/Trevinor/Config/FormationMapping.txt");
    EXPECT_EQ(paths->clueFile, "Mods/Trevinor/Config/Clues.txt");
    EXPECT_EQ(paths->textSequenceFile, "Mods/Trevinor/Config/TextSequences.txt");
}

TEST_F(DataPathsTest, PathsAreNormalised)
{
    struct Case {
        const char* contentDirectory;
        const char* worldFile;
        const char* expected;
    };
    // A slash at the start of a file name doesn't make it absolute; it still lands under the
    // content directory. With an empty content directory no slash may be put in front, or the
    // relative path would turn into an absolute one.
    const Case cases[] = {
        {"Mods/Trevinor/", "Worlds/World.txt", "Mods/Trevinor/Worlds/World.txt"},
        {"Mods\\Trevinor", "Worlds\\World.txt", "Mods/Trevinor/Worlds/World.txt"},
        {"Mods/Trevinor", "/Worlds//World.txt", "Mods/Trevinor/Worlds/World.txt"},
        {"Mods/Trevinor", "./Worlds/../Worlds/World.txt", "Mods/Trevinor/Worlds/World.txt"},
        {"", "Worlds/World.txt", "Worlds/World.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.contentDirectory) + " + " + c.worldFile);
        GameConfig config;
        config.contentDirectory = c.contentDirectory;
        config.modConfig = ModConfig::setDefaults();
        config.modConfig.worldFile = c.worldFile;
        buildDataPathTable(&config);
        ASSERT_NE(getDataPaths(), nullptr);
        EXPECT_EQ(getDataPaths()->worldFile, c.expected);
    }
}

TEST_F(DataPathsTest, EveryListEntryIsResolvedInOrderAndTheFirstModelDirectoryIsTaken)
{
    GameConfig config;
    config.contentDirectory = "Mods/Isle";
    config.modConfig = ModConfig::setDefaults();
    // Appended to the defaults, so modelDirs now holds "Models" and "MoreModels". The table has
    // room for one model directory and takes the first; the texture and generator lists keep both
    // entries.
    config.modConfig.modelDirs.append(kj::String("MoreModels"));
    config.modConfig.textureDirs.append(kj::String("MoreTextures"));
    config.modConfig.generatorFiles.append(kj::String("Config/Generator2.txt"));
    buildDataPathTable(&config);
    const DataPaths* paths = getDataPaths();
    EXPECT_EQ(paths->modelDirectory, "Mods/Isle/Models");
    EXPECT_EQ(toVector(paths->textureDirectories), Strings({"Mods/Isle/Textures", "Mods/Isle/MoreTextures"}));
    EXPECT_EQ(toVector(paths->generatorFiles),
              Strings({"Mods/Isle/Config/Generator.txt", "Mods/Isle/Config/Generator2.txt"}));
}

TEST_F(DataPathsTest, ARebuildReplacesTheTableAndNullDropsIt)
{
    GameConfig config;
    config.modConfig = ModConfig::setDefaults();
    buildDataPathTable(&config);
    config.contentDirectory = "Mods/Other";
    buildDataPathTable(&config);
    EXPECT_EQ(getDataPaths()->worldFile, "Mods/Other/Worlds/World-Trevinor.txt");
    // A rebuild that appended to the old lists would give 2 here.
    EXPECT_EQ(getDataPaths()->textureDirectories.count(), 1) << "nothing left of the first table";
    buildDataPathTable(nullptr);
    EXPECT_EQ(getDataPaths(), nullptr);
    // Dropping a table that is already gone must be harmless: TearDown does it once more after
    // this test.
    buildDataPathTable(nullptr);
    EXPECT_EQ(getDataPaths(), nullptr);
}

TEST_F(DataPathsTest, AModConfigurationNotYetReadGivesATableWithoutModelDirectory)
{
    GameConfig config; // modConfig is empty until a new game reads "Mod.txt"
    buildDataPathTable(&config);
    const DataPaths* paths = getDataPaths();
    ASSERT_NE(paths, nullptr);
    // With modelDirs empty there is no first entry to take, and the result is an empty string, not
    // the bare content directory.
    EXPECT_TRUE(paths->modelDirectory.isEmpty());
    EXPECT_TRUE(paths->textureDirectories.isEmpty());
}

} // namespace
