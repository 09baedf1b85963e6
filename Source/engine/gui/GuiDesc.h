#pragma once
// The menu description file ("Menu/Menu.txt") as reflected records: the themes, one description
// record per widget kind, the screen descriptions that hold them by widget name, and MenuConfig,
// the file as a whole. The field names are the file's keys; a missing key keeps the default
// given here.
//
//   MenuConfig {
//       themes = { "Main" : { fontName = "Accidental Presidency" fontSize = 40 soundClick = "MenuClick" } }
//       screens = {
//           "SCREEN_MAIN" : {
//               menus = { "MAIN" : { theme = "Main" positionStart = (60, 300) positionEnd = (100, 300)
//                                    size = (400, 240) items = [ { action = "START" name = "New game" } ] } }
//               labels = { "TITLE" : { theme = "Main" text = "Trevinor" positionEnd = (100, 100) size = (600, 80) } }
//           }
//       }
//   }
//
// Positions and sizes are in virtual units (1280 x 720 unless virtualScreenSize says otherwise).
// A widget moves from positionStart to positionEnd as its screen fades in (an ease-out cubic);
// a positionStart left at its default (-1, -1) means positionEnd. Colours are (r, g, b, a) in
// 0..255.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/gui/GuiCanvas.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

// Colours, font and sounds that widgets share.
class GuiThemeDesc : public ObjectPoolAllocated<GuiThemeDesc, 256> {
public:
    GuiThemeDesc() = default;
    GuiThemeDesc(const GuiThemeDesc&) = default;
    GuiThemeDesc& operator=(const GuiThemeDesc&) = default;
    virtual ~GuiThemeDesc();

    RGBA colorDefault{255, 255, 255, 255};
    RGBA colorHover{255, 210, 127, 255};
    RGBA colorActive{255, 176, 64, 255};
    RGBA colorDisabled{144, 144, 144, 128};
    String fontName = "Accidental Presidency";
    float fontSize = 32.0f;
    Vector2<float> dropShadowOffset{2.0f, 2.0f};
    RGBA dropShadowColor{0, 0, 0, 255};
    String soundClick;
    String soundHover;
    String soundDragRelease;
    // The nine-slice image framing lists, buttons, slots and text boxes (empty: none), and the
    // size of its corners.
    String frameImage;
    float frameBorder = 12.0f;

    // The theme's text style in colour.
    GuiTextStyle textStyle(RGBA color) const;
};

// What every widget description gives.
class GuiWidgetDesc {
public:
    GuiWidgetDesc() = default;
    GuiWidgetDesc(const GuiWidgetDesc&) = default;
    GuiWidgetDesc& operator=(const GuiWidgetDesc&) = default;
    virtual ~GuiWidgetDesc();

    String theme;                             // a theme of the file's themes
    Vector2<float> positionStart{-1.0f, -1.0f}; // top left while the screen is faded out
    Vector2<float> positionEnd;               // top left when shown
    Vector2<float> size{100.0f, 40.0f};
    int32_t layer = 0; // drawn and updated in ascending layers
};

class GuiMenuItem {
public:
    GuiMenuItem() = default;
    GuiMenuItem(const GuiMenuItem&) = default;
    GuiMenuItem& operator=(const GuiMenuItem&) = default;
    virtual ~GuiMenuItem();

    String action; // what the menu's callback receives
    String name;   // the text shown
    bool isEnabled = true;
};

// A column of items; size.y is the height of one item.
class GuiMenuDesc : public GuiWidgetDesc {
public:
    ~GuiMenuDesc() override;
    Array<GuiMenuItem> items;
    bool isSelectable = false; // a clicked item stays marked as the selected one
    GuiTextAlign alignment = GuiTextAlign::Left;
};

// Rows of cells; one width per column, size.y the height of the whole list.
class GuiListDesc : public GuiWidgetDesc {
public:
    ~GuiListDesc() override;
    Array<float> columnWidths;
    Array<bool> columnsSelectable; // one flag per column; missing flags: not selectable
    float rowHeight = 32.0f;
    RGBA selectionColor{255, 176, 64, 96};
    float borderWidth = 0.0f;
};

// Cells of items; size is one cell's.
class GuiIconGridDesc : public GuiWidgetDesc {
public:
    ~GuiIconGridDesc() override;
    int32_t columns = 4;
    int32_t rows = 4; // visible rows
    int32_t capacity = -1; // most items in all cells together; negative: unlimited
    bool isDraggable = true;
    String cellImage; // drawn under every cell
};

class GuiTextBoxDesc : public GuiWidgetDesc {
public:
    ~GuiTextBoxDesc() override;
    String text;
    GuiTextAlign alignment = GuiTextAlign::Left;
};

class GuiCheckboxDesc : public GuiWidgetDesc {
public:
    ~GuiCheckboxDesc() override;
    String text;
    String imageOn;
    String imageOff;
};

// A caption and its options side by side, in the right half of the widget.
class GuiRadioButtonDesc : public GuiWidgetDesc {
public:
    ~GuiRadioButtonDesc() override;
    String text;
    Array<String> options;
};

// A caption and a track with a knob in the right half of the widget.
class GuiSliderDesc : public GuiWidgetDesc {
public:
    ~GuiSliderDesc() override;
    String text;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    String trackImage;
    String knobImage;
};

// An equipment slot.
class GuiSlotButtonDesc : public GuiWidgetDesc {
public:
    ~GuiSlotButtonDesc() override;
    Array<String> slots; // the equipment slots it shows
    bool hidden = false;
    bool isQuickEquipSlot = false;
    String image; // the empty slot's picture
};

class GuiImageRectDesc : public GuiWidgetDesc {
public:
    ~GuiImageRectDesc() override;
    String image;
    RGBA color{255, 255, 255, 255};
};

class GuiLabelRectDesc : public GuiWidgetDesc {
public:
    ~GuiLabelRectDesc() override;
    String text;
    GuiTextAlign alignment = GuiTextAlign::Left;
    float fontSize = 0.0f; // 0: the theme's
};

class GuiButtonRectDesc : public GuiWidgetDesc {
public:
    ~GuiButtonRectDesc() override;
    String text;
    String image; // drawn over the whole button
};

// The widget descriptions of one screen, by kind and name. The order of the fields is the order
// of the widget kinds everywhere in the toolkit.
class ScreenDescription : public ObjectPoolAllocated<ScreenDescription, 256> {
public:
    ScreenDescription() = default;
    ScreenDescription(const ScreenDescription&) = default;
    ScreenDescription& operator=(const ScreenDescription&) = default;
    virtual ~ScreenDescription();

    Hash<String, GuiMenuDesc> menus;
    Hash<String, GuiListDesc> lists;
    Hash<String, GuiIconGridDesc> iconGrids;
    Hash<String, GuiTextBoxDesc> textBoxes;
    Hash<String, GuiCheckboxDesc> checkBoxes;
    Hash<String, GuiRadioButtonDesc> radioButtons;
    Hash<String, GuiSliderDesc> sliders;
    Hash<String, GuiSlotButtonDesc> slotButtons;
    Hash<String, GuiImageRectDesc> images;
    Hash<String, GuiLabelRectDesc> labels;
    Hash<String, GuiButtonRectDesc> buttonRects;
};

// The menu description file.
class MenuConfig : public ObjectPoolAllocated<MenuConfig, 256> {
public:
    MenuConfig() = default;
    MenuConfig(const MenuConfig&) = default;
    MenuConfig& operator=(const MenuConfig&) = default;
    virtual ~MenuConfig();

    Vector2<float> virtualScreenSize{1280.0f, 720.0f};
    Hash<String, ScreenDescription> screens;
    Hash<String, GuiThemeDesc> themes;

    // The named screen, or a kj::Exception naming it (and logged).
    const ScreenDescription& screen(const char* name) const;
    // The theme a description names, or a kj::Exception naming it and the widget (and logged).
    const GuiThemeDesc& theme(const char* themeName, const char* widgetName) const;
};

// The description of widget name in one of a screen's hashes, or a kj::Exception naming the
// widget, its kind and the screen (and logged).
template <class Desc>
const Desc& requireDesc(const Hash<String, Desc>& descs, const char* kind, const char* name, const char* screen);

// Throws (and logs) the error of a missing part of the menu description file.
[[noreturn]] void throwMissingMenuPart(const String& what);

template <class Desc>
const Desc& requireDesc(const Hash<String, Desc>& descs, const char* kind, const char* name, const char* screen)
{
    if (const Desc* desc = descs.find(name))
        return *desc;
    throwMissingMenuPart(String::format("%s \"%s\" of screen \"%s\"", kind, name, screen));
}

} // namespace kj

KJ_DECLARE_ENUM(kj::GuiTextAlign);
KJ_DECLARE_CLASS(kj::GuiThemeDesc);
KJ_DECLARE_CLASS(kj::GuiWidgetDesc);
KJ_DECLARE_CLASS(kj::GuiMenuItem);
KJ_DECLARE_CLASS(kj::GuiMenuDesc);
KJ_DECLARE_CLASS(kj::GuiListDesc);
KJ_DECLARE_CLASS(kj::GuiIconGridDesc);
KJ_DECLARE_CLASS(kj::GuiTextBoxDesc);
KJ_DECLARE_CLASS(kj::GuiCheckboxDesc);
KJ_DECLARE_CLASS(kj::GuiRadioButtonDesc);
KJ_DECLARE_CLASS(kj::GuiSliderDesc);
KJ_DECLARE_CLASS(kj::GuiSlotButtonDesc);
KJ_DECLARE_CLASS(kj::GuiImageRectDesc);
KJ_DECLARE_CLASS(kj::GuiLabelRectDesc);
KJ_DECLARE_CLASS(kj::GuiButtonRectDesc);
KJ_DECLARE_CLASS(kj::ScreenDescription);
KJ_DECLARE_CLASS(kj::MenuConfig);
