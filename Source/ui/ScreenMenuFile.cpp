/*
 * Builds the widgets of a menu screen from a parsed menu description. readMenuFile has to fill the
 * config first; the build functions then combine a widget's description with the theme it names
 * and hand the new widget to the caller, who owns it.
 */
#include "ui/ScreenMenuFile.h"

#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"

namespace {

// Images name no theme.
const kj::GuiThemeDesc& imageTheme()
{
    // Static, so the returned reference outlives the call and the images share one default theme.
    static const kj::GuiThemeDesc theme;
    return theme;
}

} // namespace

void readMenuFile(kj::MenuConfig& config, const char* path)
{
    ConfigParser parser(path, mountDataArchive());
    parser.parse(&config);
}

kj::AutoPtr<kj::GuiMenu> buildMenu(const kj::MenuConfig& config, const kj::ScreenDescription& screen,
                                   const char* screenName, const char* widgetName)
{
    // Looked up before the allocation, so a missing description throws with no widget half built.
    const kj::GuiMenuDesc& desc = kj::requireDesc(screen.menus, "menu", widgetName, screenName);
    kj::AutoPtr<kj::GuiMenu> menu(new kj::GuiMenu(desc, config.theme(desc.theme.cStr(), widgetName)));
    menu->name = widgetName;
    return menu;
}

kj::AutoPtr<kj::GuiList> buildList(const kj::MenuConfig& config, const kj::ScreenDescription& screen,
                                   const char* screenName, const char* widgetName)
{
    const kj::GuiListDesc& desc = kj::requireDesc(screen.lists, "list", widgetName, screenName);
    kj::AutoPtr<kj::GuiList> list(new kj::GuiList(desc, config.theme(desc.theme.cStr(), widgetName)));
    list->name = widgetName;
    return list;
}

// Takes the description itself, unlike the menu and list builders, so the caller does the lookup;
// name also goes to the theme lookup.
kj::AutoPtr<kj::GuiLabelRect> buildLabel(const kj::MenuConfig& config, const kj::GuiLabelRectDesc& desc,
                                         const kj::String& name)
{
    kj::AutoPtr<kj::GuiLabelRect> label(new kj::GuiLabelRect(desc, config.theme(desc.theme.cStr(), name.cStr())));
    label->name = name;
    return label;
}

kj::Array<kj::AutoPtr<kj::GuiImageRect>> buildImages(const kj::ScreenDescription& screen)
{
    kj::Array<kj::AutoPtr<kj::GuiImageRect>> images;
    for (const auto& entry : screen.images) {
        kj::AutoPtr<kj::GuiImageRect> image(new kj::GuiImageRect(entry.value, imageTheme()));
        image->name = entry.key;
        // The move hands ownership to the array. A screen without images gives an empty array.
        images.append(std::move(image));
    }
    return images;
}
