/*
 * Gives the menu description records their lookups, their error path and their reflection entries.
 * The registrations at the end name the fields of each record, with MenuConfig as the root that
 * holds screens and themes by name. Code asks MenuConfig for a screen or theme, and a name that is
 * not there goes to throwMissingMenuPart, so a caller gets a valid reference or an exception.
 */
#include "engine/gui/GuiDesc.h"

#include "engine/core/Exception.h"
#include "engine/gui/Gui.h"
#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

namespace kj {

// The header only declares these virtual destructors, so a new description class needs its
// definition here or the program will not link. Declaring them also keeps the compiler from adding
// move operations: std::move on a description copies it.
GuiThemeDesc::~GuiThemeDesc() = default;
GuiWidgetDesc::~GuiWidgetDesc() = default;
GuiMenuItem::~GuiMenuItem() = default;
GuiMenuDesc::~GuiMenuDesc() = default;
GuiListDesc::~GuiListDesc() = default;
GuiIconGridDesc::~GuiIconGridDesc() = default;
GuiTextBoxDesc::~GuiTextBoxDesc() = default;
GuiCheckboxDesc::~GuiCheckboxDesc() = default;
GuiRadioButtonDesc::~GuiRadioButtonDesc() = default;
GuiSliderDesc::~GuiSliderDesc() = default;
GuiSlotButtonDesc::~GuiSlotButtonDesc() = default;
GuiImageRectDesc::~GuiImageRectDesc() = default;
GuiLabelRectDesc::~GuiLabelRectDesc() = default;
GuiButtonRectDesc::~GuiButtonRectDesc() = default;
ScreenDescription::~ScreenDescription() = default;
MenuConfig::~MenuConfig() = default;

// The caller picks the colour because a theme has four, one per widget state. The size is the
// theme's; a label's own fontSize is not looked at here.
GuiTextStyle GuiThemeDesc::textStyle(RGBA color) const
{
    GuiTextStyle style;
    style.font = fontName;
    style.size = fontSize;
    style.color = color;
    style.dropShadowColor = dropShadowColor;
    style.dropShadowOffset = dropShadowOffset;
    return style;
}

void throwMissingMenuPart(const String& what)
{
    const String message = String::format("Menu description is missing the %s", what.cStr());
    // Logged before the throw, so the message is on record even where a caller swallows the
    // exception.
    print_message("Error: %s\n", message.cStr());
    throw Exception(message);
}

// The reference points into the screens hash, so it lasts no longer than this MenuConfig.
const ScreenDescription& MenuConfig::screen(const char* name) const
{
    if (const ScreenDescription* found = screens.find(name))
        return *found;
    throwMissingMenuPart(String::format("screen \"%s\"", name));
}

// widgetName plays no part in the lookup; it is there so the error can say which widget asked for
// the theme.
const GuiThemeDesc& MenuConfig::theme(const char* themeName, const char* widgetName) const
{
    if (const GuiThemeDesc* found = themes.find(themeName))
        return *found;
    throwMissingMenuPart(String::format("theme \"%s\" of widget \"%s\"", themeName, widgetName));
}

} // namespace kj

KJ_REGISTER_ENUM(kj::GuiTextAlign, KJ_ENUM_VALUE(Left), KJ_ENUM_VALUE(Center), KJ_ENUM_VALUE(Right));
// The file's keys are these field names, so renaming a member changes the file format, and a new
// member needs its own KJ_FIELD entry.
KJ_REGISTER_CLASS(kj::GuiThemeDesc, kj::RTTINoParent, KJ_FIELD(colorDefault), KJ_FIELD(colorHover),
                  KJ_FIELD(colorActive), KJ_FIELD(colorDisabled), KJ_FIELD(fontName), KJ_FIELD(fontSize),
                  KJ_FIELD(dropShadowOffset), KJ_FIELD(dropShadowColor), KJ_FIELD(soundClick), KJ_FIELD(soundHover),
                  KJ_FIELD(soundDragRelease), KJ_FIELD(frameImage), KJ_FIELD(frameBorder));
// The widget kinds below register this class as their parent and so list just their own fields.
KJ_REGISTER_CLASS(kj::GuiWidgetDesc, kj::RTTINoParent, KJ_FIELD(theme), KJ_FIELD(positionStart),
                  KJ_FIELD(positionEnd), KJ_FIELD(size), KJ_FIELD(layer));
KJ_REGISTER_CLASS(kj::GuiMenuItem, kj::RTTINoParent, KJ_FIELD(action), KJ_FIELD(name), KJ_FIELD(isEnabled));
KJ_REGISTER_CLASS(kj::GuiMenuDesc, kj::GuiWidgetDesc, KJ_FIELD(items), KJ_FIELD(isSelectable), KJ_FIELD(alignment));
KJ_REGISTER_CLASS(kj::GuiListDesc, kj::GuiWidgetDesc, KJ_FIELD(columnWidths), KJ_FIELD(columnsSelectable),
                  KJ_FIELD(rowHeight), KJ_FIELD(selectionColor), KJ_FIELD(borderWidth));
KJ_REGISTER_CLASS(kj::GuiIconGridDesc, kj::GuiWidgetDesc, KJ_FIELD(columns), KJ_FIELD(rows), KJ_FIELD(capacity),
                  KJ_FIELD(isDraggable), KJ_FIELD(cellImage));
KJ_REGISTER_CLASS(kj::GuiTextBoxDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(alignment));
KJ_REGISTER_CLASS(kj::GuiCheckboxDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(imageOn), KJ_FIELD(imageOff));
KJ_REGISTER_CLASS(kj::GuiRadioButtonDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(options));
KJ_REGISTER_CLASS(kj::GuiSliderDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(minValue), KJ_FIELD(maxValue),
                  KJ_FIELD(trackImage), KJ_FIELD(knobImage));
KJ_REGISTER_CLASS(kj::GuiSlotButtonDesc, kj::GuiWidgetDesc, KJ_FIELD(slots), KJ_FIELD(hidden),
                  KJ_FIELD(isQuickEquipSlot), KJ_FIELD(image));
KJ_REGISTER_CLASS(kj::GuiImageRectDesc, kj::GuiWidgetDesc, KJ_FIELD(image), KJ_FIELD(color));
KJ_REGISTER_CLASS(kj::GuiLabelRectDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(alignment), KJ_FIELD(fontSize));
KJ_REGISTER_CLASS(kj::GuiButtonRectDesc, kj::GuiWidgetDesc, KJ_FIELD(text), KJ_FIELD(image));
KJ_REGISTER_CLASS(kj::ScreenDescription, kj::RTTINoParent, KJ_FIELD(menus), KJ_FIELD(lists), KJ_FIELD(iconGrids),
                  KJ_FIELD(textBoxes), KJ_FIELD(checkBoxes), KJ_FIELD(radioButtons), KJ_FIELD(sliders),
                  KJ_FIELD(slotButtons), KJ_FIELD(images), KJ_FIELD(labels), KJ_FIELD(buttonRects));
KJ_REGISTER_CLASS(kj::MenuConfig, kj::RTTINoParent, KJ_FIELD(virtualScreenSize), KJ_FIELD(screens), KJ_FIELD(themes));
