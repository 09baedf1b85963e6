// A world's description files: where a world's own file lies, the lookups with their "Default"
// fallback, the shipped worlds, the checks of the settings, the merge of the object groups and the
// sound settings reload.
#include "session/WorldDescription.h"

#include "engine/core/Exception.h"
#include "engine/sound/GameAudio.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/ModConfig.h"
#include "session/GameContext.h"
#include "session/WorldFixture.h"
#include "worldgen/GenWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::readDataFile;

const std::string kMod = "Mods/Trevinor/";
// Where the mod's files lie in the data folder.
const std::string kModSource = kMod;

// The world settings of a small case: the given fields in each block (a "Default" background
// unless the case gives its own), then further blocks.
std::string worldSettings(const std::string& world, const std::string& minimap = "", const std::string& more = "")
{
    // The fields are searched for the word itself, so a case that gives its own backgrounds must
    // bring the "Default" entry along if it needs one. A second block is not added beside it.
    const std::string background = world.find("background") == std::string::npos ? "background = { 'Default' : { } } " : "";
    return "WorldParams { " + background + "time = { 'Default' : { } } " + world + " }\nMinimapParams { " + minimap +
           " }\n" + more;
}
// The least that loads: the fields left out have defaults that pass the checks.
const std::string kWorldSettings = worldSettings("");
// The water level of 3 is what the terrain levels are expected to take over further down.
const char* const kWorldFile = "GeneratorParams { worldSize = (64, 64, 16) waterLevel = 3 "
                               "worldGen = GenWorldInterior { name = 'Hut' } }";

// A test writes its mod with writeMod and then calls load or failure for a world in it. What it
// changes in the config has to be set before writeMod, which builds the path table from it.
class WorldDescriptionTest : public testing::Test {
protected:
    using Entries = kjtest::GameDir::Entries;

    void SetUp() override
    {
        config.modConfig = ModConfig::setDefaults();
        // The default group files are not in the small archive, so the list is emptied; a test
        // that wants groups names its own.
        config.modConfig.objectGroupFiles.removeAll();
    }
    // The path table outlives the test, while the config and the folder it was built from do not.
    void TearDown() override { buildDataPathTable(nullptr); }

    // An archive of the mod's defaults: the given world settings and world files, empty shared
    // files; extra entries replace or add to them.
    void writeMod(const std::string& worldSettings, const Entries& extra = {})
    {
        Entries entries = {{kMod + "Config/Settings-World.txt", worldSettings},
                           {kMod + "Config/Settings-Biome.txt", ""},
                           {kMod + "Config/Formations.txt", ""},
                           {kMod + "Config/FormationMapping.txt", ""},
                           {kMod + "Config/TextSequences.txt", ""},
                           {kMod + "Config/Settings-Sound.txt", ""},
                           {kMod + "Worlds/Interiors/Interior-Hut.txt", kWorldFile}};
        // An extra file with the path of a default one takes its place, so no path is written into
        // the archive twice.
        for (const auto& [name, text] : extra) {
            bool replaced = false;
            for (auto& entry : entries)
                if (entry.first == name) {
                    entry.second = text;
                    replaced = true;
                }
            if (!replaced)
                entries.emplace_back(name, text);
        }
        // Tests write more than one mod in turn. The archive mounted for the last one is let go
        // first and the table is built last, so that the next load reads the new files.
        unmountDataArchive();
        dir.writeArchive(entries);
        buildDataPathTable(&config);
    }

    // No text sequences are asked for, hence the null. What the loading throws goes on to the
    // test.
    kj::SharedPtr<WorldDescription> load(const char* worldName)
    {
        kj::SharedPtr<WorldDescription> out;
        loadWorldDescription(out, config, kj::String(worldName), nullptr);
        return out;
    }

    // The message of what loading the world throws; empty when nothing is thrown.
    std::string failure(const char* worldName)
    {
        kj::SharedPtr<WorldDescription> out;
        try {
            loadWorldDescription(out, config, kj::String(worldName), nullptr);
        } catch (const kj::Exception& error) {
            // The pointer is filled only by a load that succeeds, so a caller cannot be left with
            // half a description.
            EXPECT_FALSE(out) << "a failed load keeps no description";
            return error.what();
        }
        return {};
    }

    kjtest::GameDir dir;
    GameConfig config;
};

// The parts are looked for anywhere in the name and in a fixed order: Interior, then Landmark,
// then Room. So "Interior-Landmark-Room-X" is an interior and "Room-Landmark-Gate" a landmark.
// Upper and lower case differ: "interior-lower" stays in the Worlds folder itself.
TEST(WorldConfigPath, TheWorldNameChoosesTheFolder)
{
    GameConfig config;
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"Continent", "Mods/Trevinor/Worlds/Continent.txt"},
        {"Interior-Mill", "Mods/Trevinor/Worlds/Interiors/Interior-Mill.txt"},
        {"Castle-Interior-Hall", "Mods/Trevinor/Worlds/Interiors/Castle-Interior-Hall.txt"},
        {"Landmark-Oakford", "Mods/Trevinor/Worlds/Landmarks/Landmark-Oakford.txt"},
        {"Room-Landmark-Gate", "Mods/Trevinor/Worlds/Landmarks/Room-Landmark-Gate.txt"},
        {"Interior-Landmark-Room-X", "Mods/Trevinor/Worlds/Interiors/Interior-Landmark-Room-X.txt"},
        {"Crypt-Room-Hall", "Mods/Trevinor/Worlds/Rooms/Crypt-Room-Hall.txt"},
        {"interior-lower", "Mods/Trevinor/Worlds/interior-lower.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getWorldConfigPath(config, kj::String(c.name)), c.path) << c.name;
}

TEST(WorldConfigPath, NamesThatLeaveTheirFolderAreRefused)
{
    GameConfig config;
    // The name becomes part of a file path, so slashes of either kind and ".." are refused, also
    // behind a prefix that chooses a folder. "Worlds/Continent" fails for its slash alone, and an
    // empty name has no file.
    for (const char* name : {"../User", "Interior-/../../x", "a\\b", "Room-..", "Worlds/Continent", ""})
        EXPECT_THROW(getWorldConfigPath(config, kj::String(name)), kj::Exception) << name;
}

TEST(WorldParamsLookup, NamedEntriesThenTheWorldsOwnThenDefault)
{
    kj::Hash<kj::String, TimeParams> time;
    // The multipliers 1, 2 and 3 serve as marks that tell which entry a lookup returned.
    time.insert(kj::String("Default"), TimeParams())->timeOfDayStepMultiplier = 1.0f;
    time.insert(kj::String("Interior-Crypt"), TimeParams())->timeOfDayStepMultiplier = 2.0f;
    time.insert(kj::String("Night"), TimeParams())->timeOfDayStepMultiplier = 3.0f;
    struct Case {
        const char* name;
        const char* world;
        float start;
    };
    // A given name goes before the world's own entry, so "Night" in the crypt gives 3. Without a
    // name the crypt finds its own entry, 2, and the continent, which has none, falls back to 1.
    const Case cases[] = {{"Night", "Interior-Crypt", 3.0f}, {"", "Interior-Crypt", 2.0f}, {"", "Continent", 1.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(WorldParams::findTime(kj::String(c.name), time, kj::String(c.world))->timeOfDayStepMultiplier, c.start)
            << c.name << " in " << c.world;

    // A named entry that is missing is not replaced by the default.
    try {
        // "Default" is in the table here. Falling back to it would hide a misspelt name in a
        // world's file.
        WorldParams::findTime(kj::String("Dusk"), time, kj::String("Continent"));
        ADD_FAILURE() << "no exception";
    } catch (const kj::Exception& error) {
        // The message names the table and the world's file, so that the faulty entry can be found.
        EXPECT_STREQ(error.what(), "\"Dusk\" not found in time (Continent.txt)!");
    }
    kj::Hash<kj::String, GenBackground> backgrounds;
    backgrounds.insert(kj::String("Isles"), GenBackground());
    // The world's own entry is enough; a "Default" is needed only when the lookup comes as far as
    // that.
    EXPECT_NE(WorldParams::findBackground(kj::String(), backgrounds, kj::String("Isles")), nullptr);
    try {
        WorldParams::findBackground(kj::String(), backgrounds, kj::String("Continent"));
        ADD_FAILURE() << "no exception";
    } catch (const kj::Exception& error) {
        // With no name given and no entry for the world, the last name tried is the one reported.
        EXPECT_STREQ(error.what(), "\"Default\" not found in background (Continent.txt)!");
    }
}

// Every world the game ships reads with the game's own settings.
TEST_F(WorldDescriptionTest, EveryShippedWorldLoads)
{
    // The archive holds just these files, so a world added to the loop below needs its own file
    // here, and so does a group file that Mod.txt comes to name.
    const std::vector<std::string> files = {
        "Config/Settings-World.txt",
        "Config/Settings-Biome.txt",
        "Config/Formations.txt",
        "Config/FormationMapping.txt",
        "Config/TextSequences.txt",
        "Config/Group-Town.txt",
        "Config/Group-Village.txt",
        "Worlds/Continent.txt",
        "Worlds/Isles.txt",
        "Worlds/Dungeon-Crypt.txt",
        "Worlds/Interiors/Interior-Mill.txt",
        "Worlds/Landmarks/Landmark-Oakford.txt",
        "Worlds/Rooms/Room-Crypt-Hall.txt",
    };
    Entries entries = {{kMod + "Mod.txt", readDataFile(kMod + "Mod.txt")}};
    for (const std::string& file : files)
        entries.emplace_back(kMod + file, readDataFile(kModSource + file));
    dir.writeArchive(entries);
    unmountDataArchive();
    // The shipped settings replace the reduced ones from SetUp, the group files among them. The
    // path table depends on the config and is therefore built after it.
    config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
    buildDataPathTable(&config);

    for (const char* world :
         {"Continent", "Isles", "Dungeon-Crypt", "Interior-Mill", "Landmark-Oakford", "Room-Crypt-Hall"}) {
        SCOPED_TRACE(world);
        kj::SharedPtr<WorldDescription> d;
        TextSequenceSet sequences;
        // Unlike load(), this asks for the text sequences too, so that their file is read and
        // checked below.
        ASSERT_NO_THROW(loadWorldDescription(d, config, kj::String(world), &sequences));
        ASSERT_TRUE(d);
        EXPECT_NE(d->generatorParams.worldGen.get(), nullptr);
        EXPECT_GT(d->generatorParams.background.waterTextureName.length(), 0);
        // The clip threshold is not left to the settings: loading puts the world's water level
        // into each level of detail.
        for (const TerrainLodParams& level : d->terrainParams.levelsOfDetail)
            EXPECT_EQ(level.params.clipThreshold, d->generatorParams.waterLevel);
        EXPECT_FALSE(d->formationParams.formations.isEmpty());
        EXPECT_FALSE(d->formationMappingParams.mapping.isEmpty());
        EXPECT_FALSE(d->objectGroupParams.groups.isEmpty());
        // A name that begins with "Dungeon" gets tiles of half the size; of the six worlds that is
        // the crypt alone.
        EXPECT_EQ(d->worldParams.tileScale, std::string(world).find("Dungeon") == 0 ? 0.5f : 1.0f);
        EXPECT_FALSE(sequences.textSequencePoolsById.isEmpty());
    }
}

// The messages are compared with their line numbers and the text of the expressions, so a check
// that moves or is reworded has to be changed in this table as well.
TEST_F(WorldDescriptionTest, EachCheckFailsWithItsLineAndExpression)
{
    struct Case {
        const char* world;
        const char* minimap;
        int line;
        const char* expression;
    };
    // The values lie on or just past the limits. A scale of 0.01 fails because it must be greater
    // than that, and a region fails if either of its sides is not positive. Gravity may only point
    // straight down, so both an upward and a slanting one are refused.
    const Case cases[] = {
        {"regionSize = (0, 32)", "", 291, "p.regionSize.x > 0 && p.regionSize.y > 0"},
        {"regionSize = (32, -1)", "", 291, "p.regionSize.x > 0 && p.regionSize.y > 0"},
        {"tileScale = 0", "", 292, "p.tileScale > 0.0f"},
        {"background = { 'Default' : { waterTextureName = '' } }", "", 293,
         "params->generator.background.waterTextureName.getLength() > 0"},
        {"gravity = (0, 0, 1)", "", 294, "p.gravity.x == 0.0f && p.gravity.y == 0.0f && p.gravity.z <= 0.0f"},
        {"gravity = (1, 0, -9)", "", 294, "p.gravity.x == 0.0f && p.gravity.y == 0.0f && p.gravity.z <= 0.0f"},
        {"", "resolution = 0", 302, "p.resolution > 0"},
        {"", "areaWidth = 0", 303, "p.areaWidth > 0"},
        {"", "scale = 0.01", 307, "p.scale > 0.01f"},
        {"", "scaleHeight = 0", 308, "p.scaleHeight > 0.01f"},
        {"", "scalePlayerMarker = -1", 309, "p.scalePlayerMarker > 0.01f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.world) + c.minimap);
        writeMod(worldSettings(c.world, c.minimap));
        const std::string message = failure("Interior-Hut");
        // For a tile scale of 0 this is the line number 292 between colons, an empty line and then
        // the expression 'p.tileScale > 0.0f' in quotes.
        const std::string tail =
            ":" + std::to_string(c.line) + ":\n\nExpression: '" + std::string(c.expression) + "'\n";
        // Found at position 0, which means that the message begins with these words.
        EXPECT_EQ(message.rfind("Require error in ", 0), 0u) << message;
        // Only the file's own name is compared, whatever folders stand before it.
        EXPECT_NE(message.find("WorldDescription.cpp" + tail), std::string::npos) << message;
    }
    // The first failing check is the one reported; gravity (0, 0, 0) passes.
    writeMod(worldSettings("tileScale = 0 gravity = (0, 0, 1)", "scale = 0"));
    // Three settings are wrong at once: the tile scale, the gravity and the scale of the minimap.
    // The checks run in order, so the line of the tile scale, 292, is reported.
    EXPECT_NE(failure("Interior-Hut").find(":292:"), std::string::npos);
    writeMod(worldSettings("gravity = (0, 0, 0)"));
    EXPECT_EQ(failure("Interior-Hut"), "");
}

TEST_F(WorldDescriptionTest, TerrainLevelsTakeTheWaterLevelAndAreChecked)
{
    // One level leaves the threshold out and the other sets it to 50. Both must end at 3, the
    // water level of the hut, so a value in the settings has no effect.
    writeMod(worldSettings("", "", "TerrainParams { levelsOfDetail = [ { maxDistance = 100 } "
                                     "{ maxDistance = 400 params = { lodLevel = 2 clipThreshold = 50 } } ] }"));
    kj::SharedPtr<WorldDescription> d = load("Interior-Hut");
    ASSERT_EQ(d->terrainParams.levelsOfDetail.count(), 2);
    for (const TerrainLodParams& level : d->terrainParams.levelsOfDetail)
        EXPECT_EQ(level.params.clipThreshold, 3.0f);

    writeMod(worldSettings("", "", "TerrainParams { levelsOfDetail = [ { params = { lodLevel = -1 } } ] }"));
    EXPECT_THROW(load("Interior-Hut"), kj::RequireError);
}

TEST_F(WorldDescriptionTest, TheWorldsLookupsAndItsOwnSettings)
{
    const std::string settings = "WorldParams { tileScale = 2 "
                                 "background = { 'Default' : { } 'Crypt' : { waterTextureName = 'Dark' } } "
                                 "time = { 'Default' : { timeOfDayStepMultiplier = 3 } 'Dungeon-Hut' : { timeOfDayStepMultiplier = 0 } } "
                                 "worldModifiers = { 'Dungeon-Hut' : { name = 'The Hut' } } }\n"
                                 "MinimapParams { }\n";
    // Neither name holds a part that chooses a subfolder, so both files lie in Worlds. One asks
    // for a background that exists, the other for one that does not.
    writeMod(settings, {{kMod + "Worlds/Dungeon-Hut.txt", "GeneratorParams { backgroundType = 'Crypt' }"},
                        {kMod + "Worlds/Dungeon-Shed.txt", "GeneratorParams { backgroundType = 'Cellar' }"}});
    kj::SharedPtr<WorldDescription> hut = load("Dungeon-Hut");
    EXPECT_EQ(hut->generatorParams.background.waterTextureName, "Dark");
    // Zero, from the entry under the world's own name, is a valid value and is not taken for a
    // missing one.
    EXPECT_EQ(hut->timeParams.timeOfDayStepMultiplier, 0.0f);
    // The settings say 2, but a dungeon gets 0.5 all the same; the interior below keeps the 2.
    EXPECT_EQ(hut->worldParams.tileScale, 0.5f);
    ASSERT_NE(hut->worldModifiers.find(kj::String("Dungeon-Hut")), nullptr);

    kj::SharedPtr<WorldDescription> interior = load("Interior-Hut");
    // The "Default" background is an empty block, so the texture is the one built into the type.
    EXPECT_EQ(interior->generatorParams.background.waterTextureName, "Water-01");
    EXPECT_EQ(interior->timeParams.timeOfDayStepMultiplier, 3.0f);
    EXPECT_EQ(interior->worldParams.tileScale, 2.0f);

    // A named background that is missing fails even with a "Default" entry.
    EXPECT_EQ(failure("Dungeon-Shed"), "\"Cellar\" not found in background (Dungeon-Shed.txt)!");
    // The background can be found this time, so the loading gets as far as the time, of which
    // there is no entry at all.
    writeMod("WorldParams { background = { 'Default' : { } } }");
    EXPECT_EQ(failure("Interior-Hut"), "\"Default\" not found in time (Interior-Hut.txt)!");
}

TEST_F(WorldDescriptionTest, LaterObjectGroupFilesWin)
{
    // The order of the list is the order of the merge, and both names must be in it before
    // writeMod builds the path table.
    config.modConfig.objectGroupFiles.append(kj::String("Config/A.txt"));
    config.modConfig.objectGroupFiles.append(kj::String("Config/B.txt"));
    writeMod(kWorldSettings,
             {{kMod + "Config/A.txt", "ObjectGroupParams { groups = { 'Market' : [ SpawnerObject { name = 'Stall' } ] "
                                      "'Well' : [ SpawnerObject { name = 'Well' } ] } }"},
              {kMod + "Config/B.txt",
               "ObjectGroupParams { groups = { 'Market' : [ SpawnerObject { name = 'Cart' } "
               "SpawnerObject { name = 'Crate' } ] } }"}});
    kj::SharedPtr<WorldDescription> d = load("Interior-Hut");
    const auto* market = d->objectGroupParams.groups.find(kj::String("Market"));
    ASSERT_NE(market, nullptr);
    // The later file replaces the whole list of a group and does not add to it: the cart and the
    // crate remain, and with the stall there would be three. A group that only the earlier file
    // has is kept.
    EXPECT_EQ(market->count(), 2);
    EXPECT_NE(d->objectGroupParams.groups.find(kj::String("Well")), nullptr);
}

TEST_F(WorldDescriptionTest, MissingAndMalformedFilesThrow)
{
    writeMod(kWorldSettings);
    // The name is a proper one and passes the check of the path, so it is the reading of the file
    // that fails.
    EXPECT_THROW(load("Interior-Barn"), kj::IOException);
    // The text breaks off within open blocks. The fault is in a file that the worlds share, not in
    // the hut's own, and still stops the loading.
    writeMod(kWorldSettings, {{kMod + "Config/Formations.txt", "FormationParams { formations = { 'x' : { "}});
    EXPECT_THROW(load("Interior-Hut"), kj::ParseError);
}

TEST_F(WorldDescriptionTest, SoundSettingsReloadReplacesThePresets)
{
    writeMod(kWorldSettings,
             {{kMod + "Config/Settings-Sound.txt",
               "SoundParams { echoPresets = { 'Cave' : { delay = 140 } } reverbPresets = { 'Hall' : { } } }"}});
    GameContext context;
    GameAudio audio;
    context.config = &config;
    context.audio = &audio;
    // An old preset is put both into the settings and into the audio. It must be gone from each of
    // them, which shows that the reload replaces the tables and does not merge into them.
    context.soundParams.echoPresets.insert(kj::String("Old"), EchoProperties());
    audio.echoPresets().insert(kj::String("Old"), EchoProperties());
    reloadSoundSettings(context);
    EXPECT_EQ(context.soundParams.echoPresets.find(kj::String("Old")), nullptr);
    ASSERT_NE(audio.echoPresets().find(kj::String("Cave")), nullptr);
    // The value is read back from the audio itself, so the new settings have reached the place
    // where they are used.
    EXPECT_EQ(audio.echoPresets().find(kj::String("Cave"))->delay, 140.0f);
    EXPECT_EQ(audio.echoPresets().find(kj::String("Old")), nullptr);
    EXPECT_NE(audio.reverbPresets().find(kj::String("Hall")), nullptr);
}

} // namespace
