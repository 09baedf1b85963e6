// The pictures the heads-up display asks for by name are the pictures the build draws: a table of
// the atlas's names and of the texture folder's files the drawing asks for, checked against the
// built atlas and folder; and the drawing's own sources name no atlas picture the table lacks, so
// a picture added to the drawing and not to the atlas is caught here, not as a missing box on
// the screen.
#include "hud/Hud.h"

#include "engine/app/InputEvent.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Asked for through texture(graphics, ...): the HUD atlas's pictures.
const char* const kAtlasPictures[] = {
    "Dialogue-Rectangle",
    "Dialogue-ChoiceInactive",
    "Dialogue-ChoiceActive",
    "HUD-HealthBar-Back",
    "HUD-HealthBar-Front",
    "HUD-HealthBar-Front-Grayscale",
    "HUD-HealthBar-ChangeIndicator",
    "HUD-DirectionalPad",
    "ControllerButton-Y-DpadCenter",
    "ControllerButton-PS4-Triangle",
    "Inventory-Icon-Ammo",
    "InteractionButton-Red",
    "InteractionButton-Red-WithLetterE",
};

// Asked for through iconTexture(graphics, ...): files of the mod's texture folder.
const char* const kFolderPictures[] = {
    "IconBackground-QuickSlot-NoCompression",
    "IconBackground-QuickSlotActive-NoCompression",
    "Inventory-PaperDoll-QuickSlot-Sword-NoCompression",
    "Inventory-PaperDoll-QuickSlot-Shovel-NoCompression",
    "Inventory-PaperDoll-QuickSlot-Food-NoCompression",
    "Inventory-PaperDoll-QuickSlot-Drink-NoCompression",
};

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> atlasNames()
{
    std::istringstream lines(readText(std::string(KJ_HUD_DATA_DIR) + "/CompressedAtlases/HUD-FourChannel-Atlas.atlas"));
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  name=", 0) == 0)
            names.insert(line.substr(7, line.find(' ', 7) - 7));
    return names;
}

// The quoted names in the arguments of every call of `function` in the text.
std::set<std::string> namesPassedTo(const std::string& text, const std::string& function)
{
    std::set<std::string> names;
    const std::string call = function + "(graphics,";
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
        const char before = at > 0 ? text[at - 1] : ' ';
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
            continue;
        int depth = 0;
        for (size_t i = at + function.size(); i < text.size(); ++i) {
            if (text[i] == '(')
                ++depth;
            else if (text[i] == ')' && --depth == 0)
                break;
            else if (text[i] == '"') {
                const size_t end = text.find('"', i + 1);
                if (end == std::string::npos)
                    break;
                names.insert(text.substr(i + 1, end - i - 1));
                i = end;
            }
        }
    }
    return names;
}

TEST(HudPictureNames, EveryPictureOfTheTableIsBuilt)
{
    const std::set<std::string> atlas = atlasNames();
    ASSERT_FALSE(atlas.empty()) << "the built HUD atlas names its pictures";
    for (const char* name : kAtlasPictures)
        EXPECT_TRUE(atlas.count(name)) << name << " is not in the built HUD atlas";
    for (const char* name : kFolderPictures)
        EXPECT_TRUE(std::filesystem::exists(std::string(KJ_HUD_DATA_DIR) + "/" + name + ".png"))
            << name << " is not among the built textures";
    // The prompts' pad glyphs, named by the button.
    for (int32_t b = 0; b < int32_t(kj::GamePadButton::Last); ++b)
        for (bool isPS4 : {false, true}) {
            kj::String name;
            if (getGamepadButtonGlyph(kj::GamePadButton(b), name, isPS4)) {
                EXPECT_TRUE(atlas.count(name.cStr())) << name.cStr() << " is not in the built HUD atlas";
            }
        }
}

TEST(HudPictureNames, TheDrawingAsksForNoPictureBeyondTheTable)
{
    const std::set<std::string> atlasTable(std::begin(kAtlasPictures), std::end(kAtlasPictures));
    const std::set<std::string> folderTable(std::begin(kFolderPictures), std::end(kFolderPictures));
    std::set<std::string> asked;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KJ_HUD_SOURCE_DIR)) {
        if (entry.path().extension() != ".cpp")
            continue;
        ++files;
        const std::string text = readText(entry.path());
        for (const std::string& name : namesPassedTo(text, "texture")) {
            asked.insert(name);
            EXPECT_TRUE(atlasTable.count(name)) << entry.path().filename().string() << " asks for \"" << name
                                                << "\", which the table of atlas pictures lacks";
        }
        for (const std::string& name : namesPassedTo(text, "iconTexture"))
            EXPECT_TRUE(folderTable.count(name)) << entry.path().filename().string() << " asks for \"" << name
                                                 << "\", which the table of texture files lacks";
    }
    EXPECT_GT(files, 3) << "the drawing's sources were read";
    EXPECT_GE(asked.size(), 10u) << "the drawing's calls were found";
}

// The scan finds a name in every form a call takes: on one line, chosen by a condition, broken
// over lines; a longer function's name that ends the same is not taken for it.
TEST(HudPictureNames, TheScanFindsNamesInEveryFormOfTheCall)
{
    const std::string text = "a = texture(graphics, \"One\");\n"
                             "b = texture(graphics, isX ? \"Two\"\n  : \"Three\");\n"
                             "c = drawPanel(graphics, r, texture(graphics, \"Four\"), colour(\"NotAName\"));\n"
                             "d = iconTexture(graphics, kj::String(\"Five\"));\n";
    EXPECT_EQ(namesPassedTo(text, "texture"), (std::set<std::string>{"One", "Two", "Three", "Four"}));
    EXPECT_EQ(namesPassedTo(text, "iconTexture"), (std::set<std::string>{"Five"}));
}

} // namespace
