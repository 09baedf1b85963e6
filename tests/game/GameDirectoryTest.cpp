/*
 * Checks that the game directory defaults to the running executable's folder, that a set folder
 * gets exactly one trailing slash, and that file paths and the data archive are resolved against
 * that folder. The directory is process-wide state, so each step sets it before reading it back.
 */
#include "game/GameDirectory.h"

#include "game/DataArchive.h"
#include "support/FileSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(GameDirectory, IsTheExecutablesFolderUnlessSet)
{
    setGameDirectory(nullptr);
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    // The slash itself is kept: "/a/b/tests" gives "/a/b/", so a relative name can be appended
    // directly.
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    EXPECT_EQ(std::string(gameDirectory().cStr()), folder);
    EXPECT_EQ(std::string(gameFilePath("Config/User.cfg").cStr()), folder + "Config/User.cfg");

    for (const char* set : {"/tmp/game", "/tmp/game/"}) {
        setGameDirectory(set);
        EXPECT_EQ(std::string(gameDirectory().cStr()), "/tmp/game/") << set;
        EXPECT_EQ(std::string(gameFilePath("Trevinor.data").cStr()), "/tmp/game/Trevinor.data") << set;
    }
    // An empty string unsets the folder just as null does.
    setGameDirectory("");
    EXPECT_EQ(std::string(gameDirectory().cStr()), folder);
}

// The archive is found in the game's folder whatever the working directory is.
TEST(GameDirectory, TheDataArchiveIsFoundFromAnotherWorkingDirectory)
{
    kjtest::GameDir game;
    game.writeArchive({{"Config/A.txt", "a"}});
    kjtest::TempDir elsewhere;
    std::filesystem::current_path(elsewhere.path());
    kj::ZipFileSystem* data = mountDataArchive();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->exists("Config/A.txt"));
}

} // namespace
