/*
 * Exercises loading and saving of the user settings on real files in a test game directory,
 * checking both the configuration and what is left on disk. A load yields the defaults overlaid by
 * the archive's graphics preset, and a valid user file wins over both. A rejected file leaves
 * version 0 with defaults and preset, while an accepted one gives version 3. Tests tell these
 * outcomes apart by that version, by marker values such as the world seed, by captured stderr, and
 * by which of the user, ".bad" and ".write" files exist.
 */
#include "game/UserConfig.h"

#include "engine/core/Exception.h"
#include "engine/text/ConfigParser.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/GameDirSupport.h"
#include "support/WholeFileSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

using kjtest::GameDir;
using Action = InputConfigAction;

// The values differ from the built-in ones (cascadeCount is 2 by default, 1 here), so a test can
// tell whether a value came from the preset. shadowMaxRange is left out on purpose of the check
// that omitted fields keep their default.
const char* const kLowPreset = "// a test preset\n"
                               "GraphicsConfig {\n"
                               "    shadowMapSize = 512\n"
                               "    cascadeCount = 1\n"
                               "    shaderDefine = \"LOW_QUALITY\"\n"
                               "}\n";

// A working directory whose archive holds a preset under the default preset name.
class UserConfigTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir.writeArchive({{"Config/GraphicsConfigHigh.txt", kLowPreset}}); }

    bool userFileExists() const { return std::filesystem::exists(m_dir.file(kUserConfigPath)); }
    bool badFileExists() const { return std::filesystem::exists(m_dir.file(kUserConfigBadPath)); }
    // The log line of a damaged file moved aside.
    std::string movedAside() const
    {
        // Stops at the colon, before the reason for the move, so one search string fits whatever
        // kind of damage was found.
        return "Moved damaged " + m_dir.file(kUserConfigPath) + " aside as " + m_dir.file(kUserConfigBadPath) + ": ";
    }
    std::string userFile() const { return kjtest::readFile(m_dir.file(kUserConfigPath)); }
    void writeUserFile(const std::string& bytes) const
    {
        // SetUp writes only the archive, so the folder may not exist yet. The call also succeeds
        // when it does, which lets the loops below rewrite the file again and again.
        std::filesystem::create_directories(m_dir.file("Config"));
        kjtest::writeFile(m_dir.file(kUserConfigPath), bytes);
    }

    // Saves a configuration that differs from the defaults and the preset in many fields.
    GameConfig saveChanged() const
    {
        GameConfig config;
        // Loading first fills the 17 default bindings, which the indexing by action below depends
        // on, and puts the preset's cascadeCount of 1 into what gets saved.
        loadUserConfig(config);
        config.worldSeed = 1234;
        config.endingsSeen.append(kj::String("SirCobold"));
        config.savePath = "Saves/3";
        config.invertMouseY = true;
        config.graphicsConfig.shadowMapSize = 4096;
        config.displayConfig.windowPosition = kj::Vector2<int>(100, 50);
        config.soundConfig.soundEnabled = false;
        // Indexing by action works because entry i holds the binding of Action(i) after a load.
        config.inputConfig[int32_t(Action::Jump)].keyboard = kj::KeyCode::E;
        saveUserConfig(config);
        // Returned after the save so that callers can see the version the save stamped on it: 0
        // after the load, 3 now.
        return config;
    }

    // The bytes of a saved file whose version is then set to the given one.
    std::string fileOfVersion(int32_t version) const
    {
        GameConfig config;
        // The object is serialized directly, because saveUserConfig would replace this version
        // with the current one.
        config.version = version;
        // A marker: if a rejected file's values leaked into the result, the seed would be 99
        // instead of 0.
        config.worldSeed = 99;
        kjtest::Bytes bytes = kjtest::writeValue(config);
        return std::string(bytes.begin(), bytes.end());
    }

    GameDir m_dir;
};

TEST_F(UserConfigTest, NoFileGivesTheDefaultsThePresetAndTheBindings)
{
    GameConfig config;
    loadUserConfig(config);
    EXPECT_EQ(config.version, 0);
    EXPECT_EQ(config.graphicsConfig.shadowMapSize, 512) << "read from the archive's preset";
    EXPECT_EQ(config.graphicsConfig.cascadeCount, 1);
    EXPECT_EQ(config.graphicsConfig.shaderDefine, "LOW_QUALITY");
    EXPECT_EQ(config.graphicsConfig.shadowMaxRange, 60.0f) << "fields the preset leaves out keep their defaults";
    EXPECT_EQ(config.inputConfig.count(), 17);
    EXPECT_FALSE(userFileExists()) << "nothing is written until a save";
}

TEST_F(UserConfigTest, SaveThenLoadGivesBackEveryField)
{
    GameConfig saved = saveChanged();
    EXPECT_EQ(saved.version, kUserConfigVersion);
    ASSERT_TRUE(userFileExists());
    // The temporary file is renamed over the user file, so none may remain after a successful
    // save.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(kUserConfigWritePath)));

    GameConfig loaded;
    loadUserConfig(loaded);
    // The literal, unlike the constant above, makes this test fail when the version is raised, as
    // do the log texts further down.
    EXPECT_EQ(loaded.version, 3);
    EXPECT_EQ(loaded.worldSeed, 1234);
    ASSERT_EQ(loaded.endingsSeen.count(), 1);
    EXPECT_EQ(loaded.endingsSeen[0], "SirCobold");
    EXPECT_EQ(loaded.savePath, "Saves/3");
    EXPECT_TRUE(loaded.invertMouseY);
    EXPECT_EQ(loaded.graphicsConfig.shadowMapSize, 4096) << "a valid file wins over the preset";
    EXPECT_EQ(loaded.graphicsConfig.cascadeCount, 1) << "the preset's value the file was saved with";
    EXPECT_EQ(loaded.displayConfig.windowPosition, kj::Vector2<int>(100, 50));
    EXPECT_FALSE(loaded.soundConfig.soundEnabled);

    // Must be an ASSERT, since the loop and the jump lookup below index up to the last entry. A
    // file that repeated the defaults on top of the loaded bindings would give 34.
    ASSERT_EQ(loaded.inputConfig.count(), 17) << "each default binding once";
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(loaded.inputConfig[i].action, Action(i));
    const InputConfigEntry& jump = loaded.inputConfig[int32_t(Action::Jump)];
    EXPECT_EQ(jump.keyboard, kj::KeyCode::E) << "the user's key stays";
    EXPECT_EQ(jump.displayName, "Jump, glide");

    // Saving what was loaded writes the same bytes.
    std::string first = userFile();
    saveUserConfig(loaded);
    EXPECT_EQ(userFile(), first);
}

TEST_F(UserConfigTest, AFileOfAnotherVersionIsLoggedDeletedAndReplacedByDefaults)
{
    writeUserFile(fileOfVersion(2));
    GameConfig config;
    kjtest::StderrCapture capture;
    loadUserConfig(config);
    std::string log = capture.take();

    // Searching for the three lines as one string also checks their order and that nothing is
    // printed between them.
    const char* expected = "Deleting invalid Config/User.cfg: Incompatible config version 2 (required version is 3)\n"
                           "Press ignore to continue.\n"
                           "Deleting invalid Config/User.cfg: Incompatible config version 2 (required version is 3)\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_FALSE(userFileExists());
    EXPECT_EQ(config.version, 0);
    EXPECT_EQ(config.worldSeed, 0) << "what the invalid file set is undone";
    EXPECT_EQ(config.graphicsConfig.shadowMapSize, 512);
    EXPECT_EQ(config.inputConfig.count(), 17);

    // The next start finds no file and says nothing of it.
    GameConfig again;
    kjtest::StderrCapture second;
    loadUserConfig(again);
    EXPECT_EQ(second.take().find("Deleting invalid"), std::string::npos);
}

// The type header alone is well formed, so the read succeeds and the version stays at its default
// of 0. That is not 3, so the file is treated as one of another version rather than as a damaged
// one.
TEST_F(UserConfigTest, AFileWithoutAVersionReadsAsVersionZero)
{
    // A GameConfig object with no fields at all.
    kjtest::Bytes bytes = kjtest::Builder().u32(kj::crc32("GameConfig")).u32(0).bytes;
    writeUserFile(std::string(bytes.begin(), bytes.end()));
    GameConfig config;
    kjtest::StderrCapture capture;
    loadUserConfig(config);
    EXPECT_NE(capture.take().find("Incompatible config version 0"), std::string::npos);
    EXPECT_FALSE(userFileExists());
}

TEST_F(UserConfigTest, AFileThatSetsAnEmptyShaderDefineLoadsWithHighQuality)
{
    GameConfig config;
    loadUserConfig(config);
    config.graphicsConfig.shaderDefine = "";
    saveUserConfig(config);

    GameConfig loaded;
    loadUserConfig(loaded);
    EXPECT_EQ(loaded.version, 3);
    // The result is neither the file's value nor the preset's LOW_QUALITY: the fallback is fixed,
    // and version 3 shows the file itself was accepted.
    EXPECT_EQ(loaded.graphicsConfig.shaderDefine, "HIGH_QUALITY");
}

// Loads the file as it is on disk: no exception, and a configuration the game can run with.
void expectLoadsSafely(const std::string& what, const std::string& movedAside)
{
    SCOPED_TRACE(what);
    GameConfig config;
    kjtest::StderrCapture capture;
    // Caught here so that the failure is reported with the trace naming the damaged offset.
    try {
        loadUserConfig(config);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "load threw: " << error.what();
        return;
    }
    std::string log = capture.take();
    bool deleted = log.find("Deleting invalid Config/User.cfg: ") != std::string::npos;
    bool moved = log.find(movedAside) != std::string::npos;
    if (deleted || moved) {
        // A file of another version is deleted and an unreadable one is moved aside; one load may
        // do only one of the two.
        EXPECT_FALSE(deleted && moved) << log;
        EXPECT_EQ(config.version, 0);
        EXPECT_EQ(config.graphicsConfig.shadowMapSize, 512) << "the defaults with the preset";
        // The bare relative paths work because the test's directory is the working directory.
        EXPECT_FALSE(std::filesystem::exists(kUserConfigPath));
        EXPECT_EQ(std::filesystem::exists(kUserConfigBadPath), moved);
        // Clears the way for the next call: a leftover file would break the check above when the
        // next damage leads to deletion. Removing a file that does not exist is not an error.
        std::filesystem::remove(kUserConfigBadPath);
    } else {
        // Damage inside a plain value can still read as a valid file, so this outcome is allowed
        // too, but only with the current version.
        EXPECT_EQ(config.version, 3);
    }
    // Every action has a binding whatever the file held.
    for (int32_t a = 0; a < int32_t(Action::Last); ++a) {
        bool found = false;
        // Searched rather than indexed, because the damage may have changed the entries of the
        // file; only the presence of each action is required.
        for (const InputConfigEntry& entry : config.inputConfig)
            found = found || entry.action == Action(a);
        EXPECT_TRUE(found) << "action " << a;
    }
}

// A damaged file is kept, byte for byte, as "Config/User.cfg.bad" (replacing an older one).
TEST_F(UserConfigTest, AFileCutShortAtAnyByteIsMovedAsideAndGivesTheDefaults)
{
    saveChanged();
    const std::string whole = userFile();
    // Guards the loop: with an empty or tiny file it would pass while testing next to nothing.
    ASSERT_GT(whole.size(), 1000u);
    // Starts with an empty file and ends one byte short of the whole, since the whole file is
    // valid.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        writeUserFile(cut);
        GameConfig config;
        kjtest::StderrCapture capture;
        ASSERT_NO_THROW(loadUserConfig(config)) << "cut at " << length;
        std::string log = capture.take();
        ASSERT_NE(log.find(movedAside()), std::string::npos) << "cut at " << length << "\n" << log;
        // A cut file must not take the path of a wrong version, which would delete the user's
        // settings instead of keeping them.
        ASSERT_EQ(log.find("Deleting invalid"), std::string::npos) << "cut at " << length;
        ASSERT_FALSE(userFileExists());
        // Each round leaves its ".bad" file in place, so a match with the current cut also proves
        // that the older one was replaced.
        ASSERT_EQ(kjtest::readFile(m_dir.file(kUserConfigBadPath)), cut) << "cut at " << length;
        ASSERT_EQ(config.worldSeed, 0);
        ASSERT_EQ(config.graphicsConfig.shadowMapSize, 512);
        ASSERT_EQ(config.inputConfig.count(), 17);
    }
}

TEST_F(UserConfigTest, AFileDamagedAtAnyByteLoadsOrGivesTheDefaults)
{
    saveChanged();
    const std::string whole = userFile();
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string damaged = whole;
        // XOR with a nonzero value changes every byte, whatever it was: 0x03 becomes 0x59, for
        // example.
        damaged[at] = char(damaged[at] ^ 0x5A);
        writeUserFile(damaged);
        expectLoadsSafely("damaged at " + std::to_string(at), movedAside());
        // The helper's EXPECTs do not stop this loop, so it ends here at the first bad offset
        // instead of repeating the failure for the rest.
        if (HasFailure())
            return;
    }
}

TEST_F(UserConfigTest, ASaveKilledBeforeItsRenameLeavesThePreviousFileReadable)
{
    saveChanged();
    const std::string previous = userFile();

    // What a save leaves when the process dies between writing and renaming: the new file half
    // written beside the old one.
    GameConfig next;
    loadUserConfig(next);
    next.worldSeed = 5678;
    // Written by hand, since saveUserConfig would go on to rename the file. The seeds tell the two
    // apart: 1234 is the finished save, 5678 the interrupted one.
    kjtest::Bytes bytes = kjtest::writeValue(next);
    kjtest::writeFile(m_dir.file(kUserConfigWritePath), std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));

    GameConfig loaded;
    kjtest::StderrCapture capture;
    loadUserConfig(loaded);
    EXPECT_NE(capture.take().find("Removed Config/User.cfg.write left by an interrupted save.\n"), std::string::npos);
    EXPECT_EQ(userFile(), previous);
    EXPECT_EQ(loaded.version, 3);
    EXPECT_EQ(loaded.worldSeed, 1234);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(kUserConfigWritePath))) << "the leftover goes at the next start";

    // The next save goes through over the leftover.
    loaded.worldSeed = 5678;
    saveUserConfig(loaded);
    GameConfig after;
    loadUserConfig(after);
    EXPECT_EQ(after.worldSeed, 5678);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(kUserConfigWritePath)));
}

TEST_F(UserConfigTest, ASaveThatCannotWriteThrowsAndKeepsTheOldFile)
{
    saveChanged();
    const std::string previous = userFile();
    // The file the save writes first cannot be created.
    std::filesystem::create_directory(m_dir.file(kUserConfigWritePath));

    GameConfig config;
    // The load runs with the directory already in the way and must leave it there, or the save
    // below would not fail.
    loadUserConfig(config);
    config.worldSeed = 1;
    EXPECT_EQ(kjtest::messageOf([&] { saveUserConfig(config); }),
              "unable to open file '" + m_dir.file(kUserConfigWritePath) + "'");
    EXPECT_EQ(config.version, 3);
    EXPECT_EQ(userFile(), previous);
}

TEST_F(UserConfigTest, ASaveThatFailsOnTheWayThrowsAndKeepsTheOldFile)
{
    saveChanged();
    const std::string previous = userFile();
    GameConfig config;
    loadUserConfig(config);
    config.worldSeed = 1;
    {
        kjtest::FailingWholeFileWrites failing;
        EXPECT_THROW(saveUserConfig(config), kj::IOException);
    }
    EXPECT_EQ(userFile(), previous);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(kUserConfigWritePath)));
}

// A file that cannot be opened is not read, so it is neither deleted nor moved: start-up ends
// with the error, naming the full path.
TEST_F(UserConfigTest, AUserFileThatCannotBeOpenedEndsStartUpAndIsLeftAlone)
{
    const std::string path = m_dir.file(kUserConfigPath);
    struct Case {
        const char* what;
        bool needsPermissions; // root opens a file whatever its permissions
    };
    const Case cases[] = {{"a directory in its place", false}, {"no read permission", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the directory of the previous case, which would otherwise block the save of the
        // next one.
        std::filesystem::remove_all(path);
        if (c.needsPermissions) {
            if (geteuid() == 0) {
                std::cout << "skipped as root: " << c.what << "\n";
                continue;
            }
            saveChanged();
            std::filesystem::permissions(path, std::filesystem::perms::none);
        } else {
            std::filesystem::create_directories(path);
        }
        GameConfig config;
        kjtest::StderrCapture capture;
        // Both cases must give the same message, whether the path is a directory or an unreadable
        // file.
        EXPECT_EQ(kjtest::messageOf([&] { loadUserConfig(config); }), "unable to open file '" + path + "'");
        EXPECT_EQ(capture.take().find("invalid"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_FALSE(badFileExists());
        if (c.needsPermissions) {
            // Access is restored so that a second load can prove the contents survived.
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            GameConfig again;
            loadUserConfig(again);
            EXPECT_EQ(again.worldSeed, 1234) << "the settings are still there";
        }
    }
}

// A plain TEST, because the fixture would write an archive. Even with no user file to read, a load
// needs the archive for the preset.
TEST(UserConfigStart, AMissingDataArchiveEndsStartUp)
{
    GameDir dir;
    GameConfig config;
    EXPECT_EQ(kjtest::messageOf([&] { loadUserConfig(config); }),
              "unable to open file '" + dir.file("Trevinor.data") + "'");
}

TEST(UserConfigStart, AMissingPresetKeepsTheGraphicsDefaults)
{
    GameDir dir;
    // The archive opens but lacks the preset's name. The value 4 in the other entry must not be
    // picked up, so the default of 2 stays.
    dir.writeArchive({{"Config/Other.txt", "GraphicsConfig { cascadeCount = 4 }"}});
    GameConfig config;
    loadUserConfig(config);
    EXPECT_EQ(config.graphicsConfig.cascadeCount, 2);
    EXPECT_EQ(config.inputConfig.count(), 17);
}

TEST(UserConfigStart, AMalformedPresetGivesTheParseErrorWithFileAndLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"GraphicsConfig {\n    cascadeCount = 2\n    shadowMapSize = \n}\n", "Parse error in Config/GraphicsConfigHigh.txt:4:"},
        {"GraphicsConfig { }\nGraphicsConfig { }\n", "duplicate config element: GraphicsConfig"},
        {"GraphicsSettings { }\n", "unknown config element"},
        {"GraphicsConfig {\n  noSuchField = 1\n}\n",
         "Config/GraphicsConfigHigh.txt:2:\n  field 'noSuchField' not found in object 'GraphicsConfig'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameDir dir;
        dir.writeArchive({{"Config/GraphicsConfigHigh.txt", c.text}});
        GameConfig config;
        // The exception type matters here: anything other than a ParseError escapes the handler
        // and fails the test.
        try {
            loadUserConfig(config);
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // Two of the expected texts do not name the file, so it is checked separately for all
            // cases.
            EXPECT_NE(message.find("Config/GraphicsConfigHigh.txt"), std::string::npos) << message;
        }
    }
}

// The game's own presets, packed as the build packs them.
TEST(UserConfigStart, TheGamesPresetsParse)
{
    struct Case {
        const char* file;
        const char* define;
    };
    const Case cases[] = {
        {"Config/GraphicsConfigLow.txt", "LOW_QUALITY"},
        {"Config/GraphicsConfigMedium.txt", "MEDIUM_QUALITY"},
        {"Config/GraphicsConfigHigh.txt", "HIGH_QUALITY"},
        {"Config/GraphicsConfigUltra.txt", "ULTRA_QUALITY"},
    };
    GameDir dir;
    dir.packGameData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh object for each preset, so no define carries over from the one before. For the
        // high preset the define equals the default, so that case mainly shows that it parses.
        GraphicsConfig graphics;
        ConfigParser parser(c.file, mountDataArchive());
        parser.parse(&graphics);
        EXPECT_EQ(graphics.shaderDefine, c.define);
    }
    // Start-up reads the high preset, which holds the defaults.
    GameConfig config;
    loadUserConfig(config);
    GameConfig defaults;
    // Comparing the serialized bytes covers all written fields at once. Changing a graphics
    // default therefore means changing the high preset with it, and the other way round.
    EXPECT_EQ(kjtest::writeValue(config.graphicsConfig), kjtest::writeValue(defaults.graphicsConfig));
}

} // namespace
