#pragma once
// The widgets the screens are built from. Each is made from its description and theme, keeps its
// state between frames and, once per frame in its update, tests the pointer, queues its drawing
// on its layer and reports what happened through the callbacks it is given (an empty callback is
// not called). Updates take the screen's fade weight (0..1): it fades the colours and moves the
// widget from its start to its end position.
//
//   kj::GuiMenu menu(config.screen("SCREEN_MAIN").menus.find("MAIN"), theme);
//   menu.update(gui, time, fade, [&](const kj::String& action) { ... });
//
// Sounds: a click plays the theme's click sound, the pointer entering an item or cell its hover
// sound, a drop its drag-release sound.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiDesc.h"
#include "engine/gui/GuiIconGridEntry.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

class PersistentEntityData;

namespace kj {

// The common shape of the widget kinds.
class GuiWidget {
public:
    GuiWidget(const GuiWidgetDesc& desc, const GuiThemeDesc& theme);
    virtual ~GuiWidget();

    // The top left at the fade weight: the override, else from positionStart to positionEnd.
    Vector2<float> position(float fade) const;
    Rect2f rect(float fade) const;

    String name;
    GuiThemeDesc theme;
    Vector2<float> positionStart;
    Vector2<float> positionEnd;
    Vector2<float> size;
    int32_t layer = 0;
    bool isHidden = false;
    Maybe<Vector2<float>> positionOverride;
};

class GuiMenu : public GuiWidget {
public:
    using Callback = std::function<void(const String& action)>;
    GuiMenu(const GuiMenuDesc& desc, const GuiThemeDesc& theme);

    void update(Gui& gui, float time, float fade, const Callback& callback);
    // Moves the highlight to the next or previous enabled item, wrapping.
    void selectNext();
    void selectPrevious();
    // Calls the callback with the item's action; a selectable menu marks it selected.
    void activateItem(int32_t index, const Callback& callback);
    Rect2f itemRect(int32_t index, float fade) const;

    Array<GuiMenuItem> items;
    int32_t highlighted = 0;
    int32_t selected = -1;
    bool isActive = false; // the highlight is shown while set
    bool isSelectable = false;
    GuiTextAlign alignment = GuiTextAlign::Left;

private:
    void step(int32_t direction);
    int32_t m_hovered = -1;
};

struct GuiListRow {
    Array<String> cells;
    bool isSelectable = true;
};

class GuiList : public GuiWidget {
public:
    using ClickCallback = std::function<bool(Gui::MouseButton, int32_t row, int32_t column)>;
    using HoverCallback = std::function<void(int32_t row, int32_t column)>;
    using ScrollCallback = std::function<void(int32_t firstVisibleRow)>;
    GuiList(const GuiListDesc& desc, const GuiThemeDesc& theme);

    // A click on a cell calls click; on a true answer the click sound plays and a selectable row
    // and column is selected. The wheel over the list scrolls it (a step away from the user, -1,
    // towards the first row). A selected cell's text is dark on a light selection.
    void update(Gui& gui, float time, float fade, const ClickCallback& click, const HoverCallback& hover,
                const ScrollCallback& scroll);
    void scrollToRow(int32_t row);
    // The rows that fit, 1 .. kMaxVisibleRows.
    int32_t visibleRowCount() const;
    static constexpr int32_t kMaxVisibleRows = 1024;

    Array<GuiListRow> rows;
    Array<float> columnWidths;
    Array<bool> columnsSelectable;
    float rowHeight = 32.0f;
    int32_t selectedRow = -1;
    int32_t selectedColumn = -1;
    int32_t firstVisibleRow = 0;
    bool isFocused = false;
    bool isEditing = false;
    RGBA selectionColor;
    float borderWidth = 0.0f;
};

// One cell of an icon grid.
struct GuiIconGridItem {
    Array<PersistentEntityData*> items; // the stack, first item first
    int32_t count = -1;                 // the number shown (ammunition); -1: none
    String icon;                        // the image of the stack, or of the item an empty cell stands for
    String markImage;                   // drawn over the cell
    bool isHidden = false;              // neither drawn nor focusable
    GuiIconGridEntry entry;             // what fixes the cell (the inventory configuration's)
};

class GuiIconGrid : public GuiWidget {
public:
    using ClickCallback = std::function<bool(Gui::MouseButton, int32_t row, int32_t column)>;
    using HoverCallback = std::function<bool(int32_t row, int32_t column, const Vector2<float>& pointer)>;
    using DragCallback = std::function<bool(Gui::MouseButton, int32_t row, int32_t column)>;
    using DropCallback = std::function<bool(Gui::MouseButton)>;
    static constexpr float kDragDistance = 5.0f;
    // A description's columns and visible rows are kept to these.
    static constexpr int32_t kMaxColumns = 64;
    static constexpr int32_t kMaxVisibleRows = 64;
    GuiIconGrid(const GuiIconGridDesc& desc, const GuiThemeDesc& theme);

    // Clicks, hovers, drags (once the held button moved past kDragDistance after a press on a
    // cell of a draggable grid) and drops (a release over the enabled, draggable grid); the wheel
    // scrolls by rows.
    void update(Gui& gui, float time, float fade, const ClickCallback& click, const HoverCallback& hover,
                const DragCallback& drag, const DropCallback& drop);
    Rect2f cellRect(int32_t row, int32_t column, float fade) const;
    int32_t rowCount() const;

    int32_t columns = 4;
    int32_t visibleRows = 4;
    Array<GuiIconGridItem> cells; // cell (c, r) is element r * columns + c
    int32_t capacity = -1;
    int32_t firstVisibleRow = 0;
    int32_t selectedRow = -1;
    int32_t selectedColumn = -1;
    int32_t cursorRow = -1; // the pad cursor
    int32_t cursorColumn = -1;
    bool isDraggable = true;
    bool isEnabled = true;
    String cellImage;
    // The pad: while the grid has the focus mark its cursor follows the Gui's navigation steps
    // (taking them); a step off the left or right edge leaves the cursor and sets focusRequest to
    // -1 or 1 for the screen to pass the focus on. cursorPosition: the cursor cell's centre.
    bool hasFocusMark = false;
    int32_t focusRequest = 0;
    bool canCursorRestOnEmpty = false;
    Vector2<float> cursorPosition;
    // Items carried by the pointer while dragging from this grid, shown beside it (0: none).
    int32_t draggedCount = 0;

private:
    void followNavigation(Gui& gui, float fade);
    bool m_dragStarted = false;
    int32_t m_hoverRow = -1;
    int32_t m_hoverColumn = -1;
};

class GuiTextBox : public GuiWidget {
public:
    GuiTextBox(const GuiTextBoxDesc& desc, const GuiThemeDesc& theme);
    void update(Gui& gui, float fade);

    String text;
    GuiTextAlign alignment = GuiTextAlign::Left;
};

class GuiCheckbox : public GuiWidget {
public:
    using Callback = std::function<void(bool)>;
    GuiCheckbox(const GuiCheckboxDesc& desc, const GuiThemeDesc& theme);

    // Draws value; a click calls the callback with its opposite.
    void update(Gui& gui, float fade, bool value, const Callback& callback);
    // The same over a bool the widget toggles.
    void updateBound(Gui& gui, float fade, bool& value);

    String text;
    String imageOn;
    String imageOff;
    bool value = false; // the hierarchy's copy
    bool isFocused = false;
};

class GuiRadioButton : public GuiWidget {
public:
    using Callback = std::function<void(int32_t option)>;
    GuiRadioButton(const GuiRadioButtonDesc& desc, const GuiThemeDesc& theme);

    // A click on an option selects it and calls the callback with its index. The chosen option is
    // drawn in the theme's active colour over a bar in the accent colour.
    void update(Gui& gui, float time, float fade, const Callback& callback);
    Rect2f optionRect(int32_t option, float fade) const;

    String text;
    Array<String> options;
    int32_t selected = -1;
    RGBA accentColor{255, 176, 64, 255};
    bool isFocused = false;
    bool isEditing = false;
};

class GuiSlider : public GuiWidget {
public:
    using Callback = std::function<void(float)>;
    GuiSlider(const GuiSliderDesc& desc, const GuiThemeDesc& theme);

    // position in 0..1; pressing or dragging on the track calls the callback with the new one.
    void update(Gui& gui, float time, float fade, float position, const Callback& callback);
    Rect2f trackRect(float fade) const;
    // The description's value range mapped to and from 0..1.
    float toValue(float position) const noexcept { return minValue + (maxValue - minValue) * position; }
    float toPosition(float value) const noexcept;

    String text;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    String trackImage;
    String knobImage;
    float value = 0.0f; // the hierarchy's copy, as a position
    RGBA accentColor{255, 176, 64, 255};
    RGBA textColor{255, 255, 255, 255};
    // The drawn width of the caption (virtual units, 0: unknown); the track starts after it.
    float captionWidth = 0.0f;
    bool isFocused = false;
    bool isEditing = false;
};

class GuiSlotButton : public GuiWidget {
public:
    using ButtonCallback = std::function<void(Gui::MouseButton, const Gui::ButtonState&)>;
    using HoverCallback = std::function<void(const Vector2<float>& centre)>;
    // State values.
    enum : int32_t { Holds = 0, CanTake = 1, Dragging = 2, Free = 3, Unavailable = 4 };
    GuiSlotButton(const GuiSlotButtonDesc& desc, const GuiThemeDesc& theme);

    // Disabled slots are neither drawn nor tested.
    void update(Gui& gui, float time, float fade, const ButtonCallback& button, const HoverCallback& hover);

    GuiSlotButtonDesc desc;
    String iconPath;
    String itemName; // empty: the slot is free
    String bulletIconPath;
    PersistentEntityData* item = nullptr;
    GuiSlotButton* mainSlot = nullptr;
    int32_t count = -1;
    int32_t state = Free;
    bool isEnabled = true;
};

class GuiImageRect : public GuiWidget {
public:
    GuiImageRect(const GuiImageRectDesc& desc, const GuiThemeDesc& theme);
    void update(Gui& gui, float fade);

    String image;
    RGBA color;
    float drawnHeight = -1.0f; // negative: the description's height
};

class GuiLabelRect : public GuiWidget {
public:
    GuiLabelRect(const GuiLabelRectDesc& desc, const GuiThemeDesc& theme);
    void update(Gui& gui, float fade);

    String text;
    GuiTextStyle style;
    GuiTextAlign alignment = GuiTextAlign::Left;
};
// The extent of a label's text as drawn, in virtual units.
Vector2<float> measureStyledText(const GuiLabelRect& label, const Gui& gui, GuiCanvas& canvas);
// The text in style as lines no wider than width (virtual units): broken at line feeds and at the
// last space that fits; a word wider than width alone is cut between characters.
Array<String> wrapText(const Gui& gui, GuiCanvas& canvas, const char* text, const GuiTextStyle& style, float width);
// The text when it fits width, else its longest beginning that fits with "..." after it.
String fitText(const Gui& gui, GuiCanvas& canvas, const char* text, const GuiTextStyle& style, float width);

class GuiButtonRect : public GuiWidget {
public:
    using Callback = std::function<void(const Gui::ButtonState&)>;
    GuiButtonRect(const GuiButtonRectDesc& desc, const GuiThemeDesc& theme);

    // Tests the left and the right button and calls the callback every frame: with the right
    // button's state when it was clicked or is held, else with the left button's.
    void update(Gui& gui, float time, float fade, const Callback& callback);

    String text;
    String image;
    String markImage; // drawn over the button
    bool isSelected = false;
};

} // namespace kj
