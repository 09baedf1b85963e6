// The program's list of entity template files against the game's data folder, read as the
// program reads them: in order, into one library, from the packed archive.
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "game/EntityTemplateFiles.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

TEST(EntityTemplateFiles, TheProgramLoadsEveryShippedFileAndAllParse)
{
    std::set<std::string> shipped;
    for (const auto& file : std::filesystem::directory_iterator(std::string(KJ_DATA_SOURCE_DIR) + "/Mods/Trevinor/Entities"))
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

    // The ferryman who talks is the one with the name and the label.
    const kj::EntityTemplate* ferryman = library->getTemplate("Ferryman");
    ASSERT_NE(ferryman, nullptr);
    EXPECT_NE(ferryman->findComponent(DialogueComponent::s_typeId), nullptr);
    EXPECT_NE(ferryman->findComponent(LabelComponent::s_typeId), nullptr);
    const auto* name = ferryman->findComponent(NameComponent::s_typeId);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(static_cast<const NameComponent&>(*name->prototype).name, "Ferryman");
}

// A later file's template of the same name replaces the earlier one whole, so a name given in two
// files loses one of them: every top-level template name is shipped once.
TEST(EntityTemplateFiles, NoTemplateNameIsShippedTwice)
{
    std::map<std::string, std::string> fileOf;
    for (const char* file : kEntityTemplateFiles) {
        std::ifstream in(std::string(KJ_DATA_SOURCE_DIR) + "/Mods/Trevinor/" + file);
        ASSERT_TRUE(in) << file;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])))
                continue;
            const std::string name = line.substr(0, line.find_first_of(" :{"));
            const auto [at, added] = fileOf.emplace(name, file);
            EXPECT_TRUE(added) << name << " in " << at->second << " and " << file;
        }
    }
    EXPECT_GT(fileOf.size(), std::size(kEntityTemplateFiles));
}

// A character that could never stop falling is refused, naming its template.
TEST(EntityTemplateFiles, ATerminalVelocityOfZeroOrLessIsRefused)
{
    const struct {
        const char* value;
        bool isRefused;
    } cases[] = {{"0", true}, {"-3", true}, {"0.5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("Faller { CharacterMotionComponent { terminalVelocity = ") + c.value +
                                 " } }\nWalker { CharacterMotionComponent {} }\n";
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        streams.append(kj::AutoPtr<kj::InStream>(new kjtest::NamedTextStream("Creatures.txt", text)));
        try {
            kj::AutoPtr<kj::EntityTemplateLibrary> library = loadEntityTemplates(streams);
            EXPECT_FALSE(c.isRefused);
            EXPECT_NE(library->getTemplate("Faller"), nullptr);
        } catch (const kj::Exception& error) {
            EXPECT_TRUE(c.isRefused) << error.what();
            EXPECT_NE(std::string(error.what()).find("template Faller: terminalVelocity must be above 0"),
                      std::string::npos)
                << error.what();
        }
    }
}

} // namespace
