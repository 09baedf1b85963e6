/*
 * Checks how a mod description inside the data archive becomes a ModConfig, and how the archive
 * itself is mounted. Most tests create a GameDir, write an archive into it, load the description
 * and compare the result, flattened to strings, with the defaults. The GameDir has to come first,
 * because loading mounts the archive found in the game's folder. A successful mount is kept and
 * handed out again, so each case that needs different archive content makes its own GameDir.
 */
#include "game/DataArchive.h"
#include "game/ModConfig.h"

#include "engine/core/Exception.h"
#include "support/ArchiveSupport.h"
#include "support/FileSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kjtest::GameDir;
using kjtest::toVector;
using Strings = std::vector<std::string>;

// A path inside the archive, not on disk; parse errors are expected to quote it in front of the
// line number.
const char* const kModPath = "Mods/Trevinor/Mod.txt";

// Every field of a mod configuration, lists joined, in field order.
Strings describe(const ModConfig& mod)
{
    // The bar goes in only once there is text before it, so "A.txt" and "B.txt" give "A.txt|B.txt"
    // and an empty list gives an empty string.
    auto join = [](const kj::Array<kj::String>& list) {
        std::string text;
        for (const kj::String& entry : list)
            text += std::string(text.empty() ? "" : "|") + entry.cStr();
        return text;
    };
    // The positions here are the indexes used by the merge test, from 0 for weatherFile to 15 for
    // configTemplate. A field added in the middle shifts the later ones, so kDefaults and the case
    // numbers have to move with it.
    return {mod.weatherFile.cStr(),      mod.worldFile.cStr(),         mod.biomeSettingsFile.cStr(),
            mod.soundSettingsFile.cStr(), mod.worldSettingsFile.cStr(), join(mod.generatorFiles),
            mod.formationFile.cStr(),    mod.formationMappingFile.cStr(), mod.clueFile.cStr(),
            mod.textSequenceFile.cStr(), join(mod.objectGroupFiles),   join(mod.entityFiles),
            join(mod.modelDirs),         join(mod.textureDirs),        mod.cameraTemplate.cStr(),
            mod.configTemplate.cStr()};
}

// Holds one string per entry of describe(), in the same order; list fields are written already
// joined, as with the four entity files.
const Strings kDefaults = {"Config/Weather.txt",
                           "Worlds/World-Trevinor.txt",
                           "Config/Settings-Biome.txt",
                           "Config/Settings-Sound.txt",
                           "Config/Settings-World.txt",
                           "Config/Generator.txt",
                           "Config/Formations.txt",
                           "Config/FormationMapping.txt",
                           "Config/Clues.txt",
                           "Config/TextSequences.txt",
                           "Config/Group-Town.txt",
                           "Entities/Sounds.txt|Entities/Objects.txt|Entities/Buildings.txt|Entities/Quests.txt",
                           "Models",
                           "Textures",
                           "GameCameraThirdPerson",
                           "GameConfig"};

// The description's text loaded from a fresh archive that holds it.
ModConfig loadMod(const std::string& text)
{
    // The folder lasts only for this call; the configuration is returned by value and is used
    // after the folder is gone.
    GameDir dir;
    dir.writeArchive({{kModPath, text}});
    return ModConfig::loadText(kModPath);
}

TEST(ModConfig, SetDefaultsNamesTheGamesFiles)
{
    EXPECT_EQ(describe(ModConfig::setDefaults()), kDefaults);
}

TEST(ModConfig, NoDescriptionGivesExactlyTheDefaults)
{
    GameDir dir;
    // An archive has to exist, since a missing one throws instead of giving defaults. The
    // description of another mod in it must have no effect.
    dir.writeArchive({{"Mods/Other/Mod.txt", "ModConfig { worldFile = \"Elsewhere.txt\" }"}});
    EXPECT_EQ(describe(ModConfig::loadText(kModPath)), kDefaults);
}

TEST(ModConfig, TheDescriptionIsMergedOverTheDefaults)
{
    struct Case {
        const char* text;
        int field; // the one field of describe() that differs from the defaults, -1 for none
        const char* value;
    };
    // An empty string or empty list leaves the default in place, while a list with entries
    // replaces the default list instead of extending it: one entity file given means one in the
    // result, not five.
    const Case cases[] = {
        {"ModConfig { textureDirs = [ \"HiresTextures\" ] }", 13, "HiresTextures"},
        {"ModConfig { worldFile = \"\" }", -1, ""},
        {"ModConfig { entityFiles = [ ] }", -1, ""},
        {"ModConfig { }", -1, ""},
        {"ModConfig { worldFile = \"Worlds/Isle.txt\" }", 1, "Worlds/Isle.txt"},
        {"ModConfig { generatorFiles = [ \"A.txt\" \"B.txt\" ] }", 5, "A.txt|B.txt"},
        {"ModConfig { entityFiles = [ \"Entities/Mine.txt\" ] }", 11, "Entities/Mine.txt"},
        {"ModConfig { modelDirs = [ \"Meshes\" \"Models\" ] }", 12, "Meshes|Models"},
        {"ModConfig { cameraTemplate = \"FirstPerson\" }", 14, "FirstPerson"},
        {"ModConfig { configTemplate = \"ModSettings\" }", 15, "ModSettings"},
        // The clue and text-sequence files follow the description like every other file.
        {"ModConfig { clueFile = \"Config/MyClues.txt\" }", 8, "Config/MyClues.txt"},
        {"ModConfig { textSequenceFile = \"Config/MyTexts.txt\" }", 9, "Config/MyTexts.txt"},
        // Blocks of other registered types are read and dropped.
        {"SoundConfig { soundVolume = 0.5 }\nModConfig { weatherFile = \"W.txt\" }", 0, "W.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Strings expected = kDefaults;
        // The guard keeps -1 from being cast to a huge index. For field 1 only expected[1]
        // changes, so comparing the whole list also catches a value that spills into another
        // field.
        if (c.field >= 0)
            expected[std::size_t(c.field)] = c.value;
        EXPECT_EQ(describe(loadMod(c.text)), expected);
    }
}

TEST(ModConfig, AMalformedDescriptionGivesTheParseErrorWithFileAndLine)
{
    struct Case {
        const char* text;
        const char* place;
        const char* message;
    };
    const Case cases[] = {
        {"ModConfig {\n  worldFile = \n}\n", "Mods/Trevinor/Mod.txt:3:", "expecting"},
        {"ModConfig { }\n\nModConfig { }", "Mods/Trevinor/Mod.txt:3:", "duplicate config element: ModConfig"},
        {"ModSettings { }\n", "Mods/Trevinor/Mod.txt:1:", "unknown config element"},
        {"ModConfig {\n  worldFile = \"a\"\n  levelFile = \"b\"\n}\n", "Mods/Trevinor/Mod.txt:3:",
         "field 'levelFile' not found in object 'ModConfig'"},
        {"ModConfig { worldFile = [ \"a\" ] }", "Mods/Trevinor/Mod.txt:1:", "expecting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameDir dir;
        dir.writeArchive({{kModPath, c.text}});
        try {
            ModConfig::loadText(kModPath);
            // Reached only if loading did not throw. The failure is recorded without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            std::string message = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the message begins with the place.
            EXPECT_EQ(message.rfind(std::string("Parse error in ") + c.place, 0), 0u) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

// An entry that names a file outside the mod folder is refused at its string, with the file and
// the line; entries that stay inside, ".." steps and all, are kept.
TEST(ModConfig, EntriesThatLeaveTheModFolderAreRefusedWithFileAndLine)
{
    struct Case {
        const char* text;
        const char* place; // empty: loads
        const char* entry;
    };
    const Case cases[] = {
        {"ModConfig {\n  weatherFile = \"../../../../etc/passwd\"\n}\n", "Mods/Trevinor/Mod.txt:2:",
         "../../../../etc/passwd"},
        {"ModConfig {\n  worldFile = \"Worlds/World.txt\"\n  entityFiles = [\n    \"Entities/A.txt\"\n"
         "    \"Entities/../../B.txt\"\n  ]\n}\n",
         "Mods/Trevinor/Mod.txt:5:", "Entities/../../B.txt"},
        {"ModConfig { textureDirs = [ \"/usr/share\" ] }", "Mods/Trevinor/Mod.txt:1:", "/usr/share"},
        {"ModConfig {\n\n  clueFile = 'C:\\clues.txt'\n}", "Mods/Trevinor/Mod.txt:3:", "C:\\clues.txt"},
        {"ModConfig { worldFile = \"Worlds/../Worlds/Mine.txt\" }", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameDir dir;
        dir.writeArchive({{kModPath, c.text}});
        if (!*c.place) {
            // The accepted entry is kept as written, with its ".." step not folded away.
            EXPECT_EQ(ModConfig::loadText(kModPath).worldFile, "Worlds/../Worlds/Mine.txt");
            continue;
        }
        try {
            ModConfig::loadText(kModPath);
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            std::string message = error.what();
            EXPECT_EQ(message.rfind(std::string("Parse error in ") + c.place, 0), 0u) << message;
            EXPECT_NE(message.find(std::string("the entry '") + c.entry + "' leaves the mod folder"), std::string::npos)
                << message;
        }
    }
}

TEST(ModConfig, TheGamesOwnDescriptionParses)
{
    GameDir dir;
    dir.packGameData();
    ModConfig mod = ModConfig::loadText(kModPath);
    EXPECT_EQ(mod.worldFile, "Worlds/World-Trevinor.txt");
    // Order is compared as well as content, and the list starts with the four default entity files
    // because the description must repeat them to keep them.
    EXPECT_EQ(toVector(mod.entityFiles),
              Strings({"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
                       "Entities/Creatures.txt", "Entities/Player.txt", "Entities/Items.txt", "Entities/Wildlife.txt",
                       "Entities/Environment.txt", "Entities/Places.txt", "Entities/Hud.txt",
                       "Entities/Dialogues.txt", "Entities/Encounters.txt", "Entities/Oakford.txt"}));
    EXPECT_EQ(toVector(mod.objectGroupFiles), Strings({"Config/Group-Town.txt", "Config/Group-Village.txt"}));
}

TEST(DataArchive, MountsOnceAndEveryCallGetsTheSameFileSystem)
{
    GameDir dir;
    dir.writeArchive({{"Config/A.txt", "a"}});
    kj::ZipFileSystem* first = mountDataArchive();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->exists("Config/A.txt"));
    // Comparing pointers shows that the second call returns the existing mount instead of opening
    // the archive again.
    EXPECT_EQ(mountDataArchive(), first);
}

// One GameDir serves all three stages, missing, broken and valid, so the last mount succeeds only
// if the earlier failures were not remembered.
TEST(DataArchive, AMissingOrBrokenArchiveThrowsAndTheNextCallTriesAgain)
{
    GameDir dir;
    // The full path that was looked at.
    const std::string missing = "unable to open file '" + dir.file("Trevinor.data") + "'";
    EXPECT_EQ(kjtest::messageOf([] { mountDataArchive(); }), missing);
    // Loading a description mounts the archive itself, so the same error comes through; only a
    // description absent from a mounted archive falls back to the defaults.
    EXPECT_EQ(kjtest::messageOf([] { ModConfig::loadText(kModPath); }), missing);

    // The file can now be opened but not read as a zip, which gives a different message with the
    // same full path.
    kjtest::writeFile(dir.file("Trevinor.data"), "no zip here");
    EXPECT_EQ(kjtest::messageOf([] { mountDataArchive(); }), "not a zip archive: '" + dir.file("Trevinor.data") + "'");

    dir.writeArchive({{"Config/A.txt", "a"}});
    kj::ZipFileSystem* mounted = mountDataArchive();
    ASSERT_NE(mounted, nullptr);
    EXPECT_TRUE(mounted->exists("Config/A.txt"));
}

} // namespace
