#pragma once
// kj::GuiHierarchy: the widgets of one screen description. load reads the menu description file
// and builds the named screen's widgets kind by kind (in ScreenDescription's field order), each
// kind in ascending layers; before a widget is adopted the hook of its kind sees it with its name
// and its callback slots, and a hook that returns false drops it. update runs every adopted widget
// once per frame, layer by layer (within a layer in kind order), with its callbacks.
//
//   class MainMenu : public kj::GuiHierarchy {
//       bool onMenu(const kj::String& name, kj::GuiMenu* menu, MenuCallback& callback) override
//       {
//           callback = [this](const kj::String& action) { ... };
//           return true;
//       }
//   };
//   hierarchy.load(files, "Menu/Menu.txt", "SCREEN_MAIN");  // kj::ParseError, kj::IOException,
//   hierarchy.update(gui, time, fade);                      // or kj::Exception for a missing part
//
// A screen that needs a widget looks it up with menu(name) and its siblings: a missing one is a
// kj::Exception naming it (and logged), never a null pointer.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiWidgets.h"

#include <cstdint>
#include <functional>

namespace kj {

class FileSystem;

class GuiHierarchy : NoCopy {
public:
    static constexpr int32_t kKindCount = 11;

    using MenuCallback = GuiMenu::Callback;
    struct ListCallbacks {
        GuiList::ClickCallback click;
        GuiList::HoverCallback hover;
        GuiList::ScrollCallback scroll;
        std::function<bool(Gui::MouseButton)> backgroundClick; // a click on the list off its cells
    };
    struct IconGridCallbacks {
        GuiIconGrid::ClickCallback click;
        GuiIconGrid::HoverCallback hover;
        GuiIconGrid::DragCallback drag;
        GuiIconGrid::DropCallback drop;
    };
    using CheckboxCallback = GuiCheckbox::Callback;
    using RadioButtonCallback = GuiRadioButton::Callback;
    using SliderCallback = GuiSlider::Callback;
    struct SlotButtonCallbacks {
        GuiSlotButton::ButtonCallback button;
        GuiSlotButton::HoverCallback hover;
    };
    using ButtonCallback = GuiButtonRect::Callback;

    GuiHierarchy();
    virtual ~GuiHierarchy();

    // Parses the file into a new MenuConfig that replaces this one, then builds the screen.
    void load(FileSystem& files, const char* path, const char* screenName);
    // Builds the widgets of a screen of the hierarchy's MenuConfig.
    void buildWidgets(const char* screenName);
    // Replaces the MenuConfig (and drops the widgets built from the old one).
    void setMenuConfig(AutoPtr<MenuConfig> config);
    void update(Gui& gui, float time, float fade);

    // The hooks: true adopts the widget.
    virtual bool onMenu(const String& name, GuiMenu* widget, MenuCallback& callback);
    virtual bool onList(const String& name, GuiList* widget, ListCallbacks& callbacks);
    virtual bool onIconGrid(const String& name, GuiIconGrid* widget, IconGridCallbacks& callbacks);
    virtual bool onTextBox(const String& name, GuiTextBox* widget);
    virtual bool onCheckbox(const String& name, GuiCheckbox* widget, CheckboxCallback& callback);
    virtual bool onRadioButton(const String& name, GuiRadioButton* widget, RadioButtonCallback& callback);
    virtual bool onSlider(const String& name, GuiSlider* widget, SliderCallback& callback);
    virtual bool onSlotButton(const String& name, GuiSlotButton* widget, SlotButtonCallbacks& callbacks);
    virtual bool onImage(const String& name, GuiImageRect* widget);
    virtual bool onLabel(const String& name, GuiLabelRect* widget);
    virtual bool onButton(const String& name, GuiButtonRect* widget, ButtonCallback& callback);

    // Adopted widgets by name; a kj::Exception (logged) when the screen has none of that name.
    GuiMenu& menu(const char* name) const { return find(menus, "menu", name); }
    GuiList& list(const char* name) const { return find(lists, "list", name); }
    GuiIconGrid& iconGrid(const char* name) const { return find(iconGrids, "icon grid", name); }
    GuiTextBox& textBox(const char* name) const { return find(textBoxes, "text box", name); }
    GuiCheckbox& checkbox(const char* name) const { return find(checkBoxes, "checkbox", name); }
    GuiRadioButton& radioButton(const char* name) const { return find(radioButtons, "radio button", name); }
    GuiSlider& slider(const char* name) const { return find(sliders, "slider", name); }
    GuiSlotButton& slotButton(const char* name) const { return find(slotButtons, "slot button", name); }
    GuiImageRect& image(const char* name) const { return find(images, "image", name); }
    GuiLabelRect& label(const char* name) const { return find(labels, "label", name); }
    GuiButtonRect& button(const char* name) const { return find(buttonRects, "button", name); }

    const MenuConfig* menuConfig() const noexcept { return m_menuConfig.get(); }
    const String& screenName() const noexcept { return m_screenName; }

    // The adopted widgets of each kind, in ascending layers, and their callbacks.
    Array<GuiMenu*> menus;
    Array<GuiList*> lists;
    Array<GuiIconGrid*> iconGrids;
    Array<GuiTextBox*> textBoxes;
    Array<GuiCheckbox*> checkBoxes;
    Array<GuiRadioButton*> radioButtons;
    Array<GuiSlider*> sliders;
    Array<GuiSlotButton*> slotButtons;
    Array<GuiImageRect*> images;
    Array<GuiLabelRect*> labels;
    Array<GuiButtonRect*> buttonRects;
    Array<MenuCallback> menuCallbacks;
    Array<ListCallbacks> listCallbacks;
    Array<IconGridCallbacks> iconGridCallbacks;
    Array<CheckboxCallback> checkboxCallbacks;
    Array<RadioButtonCallback> radioButtonCallbacks;
    Array<SliderCallback> sliderCallbacks;
    Array<SlotButtonCallbacks> slotButtonCallbacks;
    Array<ButtonCallback> buttonCallbacks;

private:
    template <class W>
    W& find(const Array<W*>& widgets, const char* kind, const char* name) const
    {
        for (W* widget : widgets)
            if (widget->name == name)
                return *widget;
        throwMissingWidget(kind, name);
    }
    [[noreturn]] void throwMissingWidget(const char* kind, const char* name) const;
    void clearWidgets();
    // Runs the widget of kind at its cursor and advances the cursor.
    void updateOne(int32_t kind, Gui& gui, float time, float fade);
    int32_t layerAt(int32_t kind) const;

    AutoPtr<MenuConfig> m_menuConfig;
    String m_screenName;
    int32_t m_updateCursors[kKindCount] = {};
};

} // namespace kj
