// The game's "Menu/Menu.txt": every screen the game opens builds from it, with the widgets the
// screens look up by name, every theme a widget names exists and every image is an entry of the
// menu atlas.
#include "engine/gui/GuiHierarchy.h"
#include "engine/io/WinFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kjtest {
namespace {

// The directory comes from the build as a string literal, which the compiler joins with the rest
// of the path. The test thus reads the game's own file and not a copy made for it.
constexpr const char* kMenuFile = KJ_DATA_SOURCE_DIR "/Menu/Menu.txt";

// One screen and the names that must be found on it, sorted by the lookup that has to find them.
struct ScreenWidgets {
    const char* screen;
    // All the lists have the same type and are filled by position, so a row in kScreens needs its
    // {} for the kinds it skips. A list in the wrong place still compiles, and its names are then
    // looked up as the wrong kind.
    std::vector<const char*> menus, lists, grids, checkBoxes, sliders, radios, slots, images, labels, buttons;
};

// These are minimum lists: a widget of the file that is not named here causes no failure. When a
// screen comes to look up another widget, its name belongs here too.
const ScreenWidgets kScreens[] = {
    {"SCREEN_MAIN", {"MAIN"}, {}, {}, {}, {}, {}, {}, {}, {"MAIN_MENU_INSTRUCTIONS", "MAIN_MENU_ENDING_GUS_AWAKE_TEXT",
                                                           "MAIN_MENU_ENDING_COBOLDS_TEXT"}, {}},
    {"SCREEN_PAUSE", {"MAIN"}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
    {"SCREEN_SAVELOADGAME", {"MAIN"}, {"SAVE_GAMES"}, {}, {}, {}, {}, {}, {}, {}, {}},
    {"SCREEN_OPTIONS",
     {"MAIN"},
     {"KEYBINDS"},
     {},
     {"TAB_GAME_SHOW_HUD", "TAB_GAME_SHOW_FPS", "TAB_GAME_INVERT_MOUSE_Y", "TAB_GAME_INVERT_GAMEPAD_Y",
      "TAB_GAME_GAMEPAD_PS4", "TAB_GAME_MINIMAP_ROTATION", "TAB_VIDEO_ENABLEVSYNC", "TAB_VIDEO_ENABLEMOTIONBLUR",
      "TAB_VIDEO_ENABLELOD", "TAB_VIDEO_ENABLEBLOOM", "TAB_VIDEO_ENABLECHROMATICABERRATION", "TAB_VIDEO_ENABLEFXAA",
      "TAB_VIDEO_ENABLETEMPORALAA", "TAB_VIDEO_ANIMATEDPLANTS", "TAB_AUDIO_ENABLESOUND"},
     {"TAB_GAME_SENSITIVITY_MOUSE", "TAB_GAME_SENSITIVITY_GAMEPAD", "TAB_VIDEO_BACKBUFFERSCALE",
      "TAB_VIDEO_OBJECTRENDERDISTANCE", "TAB_VIDEO_TERRAINRENDERDISTANCE", "TAB_AUDIO_SOUNDVOLUME"},
     {"TAB_VIDEO_WINDOWMODE", "TAB_VIDEO_WINDOWSIZE", "TAB_VIDEO_QUALITYMODE"},
     {},
     {},
     {},
     {}},
    {"SCREEN_INVENTORY",
     {},
     {},
     {"INVENTORY", "CONTAINER"},
     {},
     {},
     {},
     {"DRAG_SINK", "EQUIPMENT_SLOT_WEAPON_R", "QUICK_EQUIP_SLOT_1", "QUICK_EQUIP_SLOT_2", "QUICK_EQUIP_SLOT_3"},
     {"PAPER_DOLL_MALE", "GAMEPAD_ICON_INVENTORY_TAB", "GAMEPAD_ICON_MAP_TAB", "GAMEPAD_ICON_ITEM_CATEGORY_LEFT",
      "GAMEPAD_ICON_ITEM_CATEGORY_RIGHT", "GAMEPAD_ICON_QUICK_EQUIP_DIRECTIONAL_PAD",
      "KEYBOARD_MOUSE_CONTAINER_ORANGE_RECTANGLE", "GAMEPAD_CONTAINER_ORANGE_RECTANGLE",
      "KEYBOARD_MOUSE_STATS_DARK_RECTANGLE", "GAMEPAD_STATS_DARK_RECTANGLE", "KEYBOARD_MOUSE_HEALTH_DARK_RECTANGLE",
      "GAMEPAD_HEALTH_DARK_RECTANGLE", "PLAYER_ITEMS_DETAILS_RECTANGLE", "PLAYER_ITEMS_DETAILS_TOP_BAR",
      "ITEM_ICON_GOLD", "ITEM_HINT_ICON_1", "ITEM_HINT_ICON_3", "ITEM_HINT_EXTRA_ICON_1"},
     {"ITEM_NAME_TEXT", "ITEM_PRICE_TEXT", "ITEM_DESCRIPTION_TEXT", "ITEM_ATTRIBUTE_TEXT", "ITEM_REQUIRED_LEVEL_TEXT",
      "ITEM_HINT_TEXT_1", "ITEM_HINT_TEXT_3", "QUICK_EQUIP_TEXT", "PLAYER_MONEY_TEXT", "PLAYER_STEALING_CHANCE_TEXT",
      "KEYBOARD_MOUSE_CONTAINER_TEXT", "GAMEPAD_CONTAINER_TEXT", "KEYBOARD_MOUSE_CONTAINER_TEXT_SHADOW",
      "GAMEPAD_CONTAINER_TEXT_SHADOW", "KEYBOARD_MOUSE_PLAYER_LEVEL_TEXT", "GAMEPAD_PLAYER_HEALTH_NUMBER"},
     {"BUTTON_BACK", "MENU_TOP_BUTTON_MAP", "MENU_TOP_BUTTON_INVENTORY", "TAB_QUEST_ITEMS"}},
    {"SCREEN_MAP",
     {},
     {},
     {},
     {},
     {},
     {},
     {},
     {"GAMEPAD_ICON_INVENTORY_TAB", "GAMEPAD_ICON_MAP_TAB"},
     {"LOCATION_NAME_TEXT", "LOCATION_DESCRIPTION_SHORT_TEXT"},
     {"WORLD_MAP", "TELEPORT_ALTARS", "BUTTON_BACK", "MENU_TOP_BUTTON_MAP", "MENU_TOP_BUTTON_INVENTORY"}},
};

TEST(MenuFileTest, EveryScreenBuildsWithTheWidgetsItNeeds)
{
    for (const ScreenWidgets& s : kScreens) {
        SCOPED_TRACE(s.screen);
        kj::GuiHierarchy hierarchy;
        // A screen that fails to load ends the whole test, so the screens after it are not checked
        // in that run.
        ASSERT_NO_THROW(hierarchy.load(kj::WinFileSystem::instance(), kMenuFile, s.screen));
        // A lookup throws when there is no such widget. The checks are EXPECTs, so one run names
        // all the missing widgets of a screen and not just the first.
        for (const char* n : s.menus)
            EXPECT_NO_THROW(hierarchy.menu(n)) << n;
        for (const char* n : s.lists)
            EXPECT_NO_THROW(hierarchy.list(n)) << n;
        for (const char* n : s.grids)
            EXPECT_NO_THROW(hierarchy.iconGrid(n)) << n;
        for (const char* n : s.checkBoxes)
            EXPECT_NO_THROW(hierarchy.checkbox(n)) << n;
        for (const char* n : s.sliders)
            EXPECT_NO_THROW(hierarchy.slider(n)) << n;
        for (const char* n : s.radios)
            EXPECT_NO_THROW(hierarchy.radioButton(n)) << n;
        for (const char* n : s.slots)
            EXPECT_NO_THROW(hierarchy.slotButton(n)) << n;
        for (const char* n : s.images)
            EXPECT_NO_THROW(hierarchy.image(n)) << n;
        for (const char* n : s.labels)
            EXPECT_NO_THROW(hierarchy.label(n)) << n;
        for (const char* n : s.buttons)
            EXPECT_NO_THROW(hierarchy.button(n)) << n;
    }
}

TEST(MenuFileTest, OptionsTabsAreInTheOrderTheScreenReadsThem)
{
    kj::GuiHierarchy hierarchy;
    hierarchy.load(kj::WinFileSystem::instance(), kMenuFile, "SCREEN_OPTIONS");
    // A reference into the hierarchy, not a copy, so it must not be used after the widgets are
    // built again.
    const kj::GuiMenu& tabs = hierarchy.menu("MAIN");
    std::vector<std::string> actions;
    for (const kj::GuiMenuItem& item : tabs.items)
        actions.push_back(item.action.cStr());
    // The whole list is compared, so an added, missing or swapped tab fails as well as a renamed
    // one. BACK is an item of the same menu, after the four tabs.
    EXPECT_EQ(actions, (std::vector<std::string>{"TAB_VIDEO", "TAB_AUDIO", "TAB_GAME", "TAB_KEYBINDS", "BACK"}));
    EXPECT_TRUE(tabs.isSelectable);
    EXPECT_EQ(hierarchy.radioButton("TAB_VIDEO_QUALITYMODE").options.count(), 4);
}

// The names of the entries of the menu atlas the build draws.
std::set<std::string> atlasEntries()
{
    std::ifstream in(KJ_MENU_ATLAS_DIR "/Menu-FourChannel-Atlas.atlas");
    std::set<std::string> names;
    std::string line;
    // A file that cannot be opened gives no lines and so an empty set, which the caller has to
    // check for.
    while (std::getline(in, line)) {
        const size_t at = line.find("  name=");
        // Only lines that begin with the seven characters of the prefix count. The name runs to
        // the next space: in "  name=Panel x" that space is at 12, which gives 12 - 7 = 5
        // characters. Without a space, find gives npos, and substr takes the rest of the line.
        if (at == 0)
            names.insert(line.substr(7, line.find(' ', 7) - 7));
    }
    return names;
}

TEST(MenuFileTest, EveryPictureIsInTheMenuAtlas)
{
    const std::set<std::string> entries = atlasEntries();
    // Without entries nearly every picture would be reported as missing, which would hide the real
    // cause.
    ASSERT_FALSE(entries.empty());
    kj::GuiHierarchy hierarchy;
    // The load needs some screen to build, but it reads the description of all of them, which the
    // loop then walks through.
    hierarchy.load(kj::WinFileSystem::instance(), kMenuFile, "SCREEN_MAIN");
    for (const auto& screen : hierarchy.menuConfig()->screens) {
        SCOPED_TRACE(screen.key.cStr());
        // Builds from the description already loaded, without reading the file again. The loop is
        // running over that description, so it relies on buildWidgets leaving it in place.
        hierarchy.buildWidgets(screen.key.cStr());
        std::vector<std::string> pictures;
        for (const kj::GuiImageRect* image : hierarchy.images)
            pictures.push_back(image->image.cStr());
        for (const kj::GuiButtonRect* button : hierarchy.buttonRects)
            pictures.push_back(button->image.cStr());
        // A checkbox shows one picture at a time, so both are collected whatever its state.
        for (const kj::GuiCheckbox* box : hierarchy.checkBoxes) {
            pictures.push_back(box->imageOn.cStr());
            pictures.push_back(box->imageOff.cStr());
        }
        for (const kj::GuiIconGrid* grid : hierarchy.iconGrids)
            pictures.push_back(grid->cellImage.cStr());
        for (const kj::GuiSlotButton* slot : hierarchy.slotButtons)
            pictures.push_back(slot->desc.image.cStr());
        for (const std::string& picture : pictures) {
            // An empty name means that the widget has no picture, which is allowed.
            if (!picture.empty()) {
                EXPECT_TRUE(entries.count(picture)) << picture;
            }
        }
    }
    // Themes belong to the whole file and not to a screen, so their frames are checked once, after
    // the loop, including those of themes no widget uses.
    for (const auto& theme : hierarchy.menuConfig()->themes) {
        const std::string frame = theme.value.frameImage.cStr();
        if (!frame.empty()) {
            EXPECT_TRUE(entries.count(frame)) << frame;
        }
    }
}

} // namespace
} // namespace kjtest
