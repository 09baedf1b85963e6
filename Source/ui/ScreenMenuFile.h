#pragma once
// What the menu screens share in building themselves from the menu description file: reading it
// from the data archive, the widgets a screen requires (a missing screen, widget or theme is a
// kj::Exception naming it, never a null widget) and the screen's images.
//
//   kj::MenuConfig config;
//   readMenuFile(config, StateScreen::kMenuConfigPath);          // kj::IOException, kj::ParseError
//   const kj::ScreenDescription& screen = config.screen("SCREEN_PAUSE");
//   kj::AutoPtr<kj::GuiMenu> menu = buildMenu(config, screen, "SCREEN_PAUSE", "MAIN");
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"

// Parses the file of the data archive into config; fields the file does not name keep theirs.
void readMenuFile(kj::MenuConfig& config, const char* path);
// The menu, list or label widgetName of a screen, with the theme its description names.
kj::AutoPtr<kj::GuiMenu> buildMenu(const kj::MenuConfig& config, const kj::ScreenDescription& screen,
                                   const char* screenName, const char* widgetName);
kj::AutoPtr<kj::GuiList> buildList(const kj::MenuConfig& config, const kj::ScreenDescription& screen,
                                   const char* screenName, const char* widgetName);
kj::AutoPtr<kj::GuiLabelRect> buildLabel(const kj::MenuConfig& config, const kj::GuiLabelRectDesc& desc,
                                         const kj::String& name);
// One image widget per image description of the screen, in the order of the screen's hash.
kj::Array<kj::AutoPtr<kj::GuiImageRect>> buildImages(const kj::ScreenDescription& screen);
