// The program's list of entity template files against the game's data folder, read as the
// program reads them: in order, into one library, from the packed archive.
#include "game/Pelkaton.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(EntityTemplateFiles, TheProgramLoadsEveryShippedFileAndAllParse)
{
    std::set<std::string> shipped;
    for (const auto& file : std::filesystem::directory_iterator(std::string(KJ_DATA_SOURCE_DIR) + "/Entities"))
        shipped.insert("Entities/" + file.path().filename().string());
    std::set<std::string> listed(std::begin(kEntityTemplateFiles), std::end(kEntityTemplateFiles));
    EXPECT_EQ(listed, shipped);
    EXPECT_EQ(listed.size(), std::size(kEntityTemplateFiles)) << "a file listed twice";

    kjtest::GameDir dir;
    dir.packGameData();
    int32_t files = 0;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    try {
        library = loadEntityTemplates(*mountDataArchive(), &files);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(files, int32_t(std::size(kEntityTemplateFiles)));
    // One template of each file, the later files' ones built on the earlier files' ones.
    for (const char* name : {"Forge", "Sheep", "Hud", "RainFront", "SilverCoin", "BogWitch", "Ferryman"})
        EXPECT_NE(library->getTemplate(name), nullptr) << name;
}

} // namespace
