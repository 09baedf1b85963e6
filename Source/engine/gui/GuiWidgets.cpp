/*
 * Turns descriptions and a theme into widgets that are tested and drawn in one pass: an update
 * asks the Gui about the pointer over a rectangle, queues images and text there and calls back
 * before it returns. The rectangles of items, cells and boxes start from GuiWidget::position, so
 * what is drawn and what is tested agree while a widget slides in. State that must outlive a frame
 * (selection, scroll row, last hovered cell, a drag in progress) sits in members, while a slider's
 * position or a checkbox's state is passed in by the caller. The free text functions measure
 * through the Gui and keep no state.
 */
#include "engine/gui/GuiWidgets.h"

#include <algorithm>
#include <cmath>

namespace kj {

namespace {

constexpr Vector4<float> kWholeImage{0.0f, 0.0f, 1.0f, 1.0f};

// style with its text and shadow colours faded.
GuiTextStyle fadedStyle(GuiTextStyle style, float fade)
{
    // style is a copy, so the caller's colours keep their full strength and fading does not add up
    // from frame to frame.
    style.color = fadeColor(style.color, fade);
    style.dropShadowColor = fadeColor(style.dropShadowColor, fade);
    return style;
}

GuiTextStyle fadedStyle(const GuiThemeDesc& theme, RGBA color, float fade)
{
    return fadedStyle(theme.textStyle(color), fade);
}

void drawFrame(Gui& gui, const GuiThemeDesc& theme, const Rect2f& rect, float fade, int32_t layer)
{
    // A theme without a frame image gives frameless widgets, so callers need no test of their own.
    if (theme.frameImage.isEmpty())
        return;
    Gui::BorderStyle style;
    style.pieceWidth = style.pieceHeight = theme.frameBorder;
    style.color = fadeColor({255, 255, 255, 255}, fade);
    gui.drawBorder(rect, theme.frameImage.cStr(), style, layer);
}

bool clicked(const Gui::ButtonState& state)
{
    return (state.flags & Gui::Clicked) != 0;
}

constexpr RGBA kDarkText{24, 22, 20, 255};

// Whether a selection of this colour, laid over the menus' dark panels, is light enough that the
// themes' light text cannot be read on it.
bool isLightSelection(RGBA selection) noexcept
{
    // The usual brightness weights for red, green and blue, scaled by alpha because a thin overlay
    // lets the dark panel through. {255, 176, 64} gives about 187 at alpha 255 and counts as
    // light; at alpha 128 it gives about 94 and does not.
    const float lightness = (0.299f * float(selection.r) + 0.587f * float(selection.g) + 0.114f * float(selection.b)) *
                            float(selection.a) / 255.0f;
    return lightness > 110.0f;
}

} // namespace

// ---- GuiWidget ----

GuiWidget::GuiWidget(const GuiWidgetDesc& desc, const GuiThemeDesc& theme_)
    : theme(theme_), positionStart(desc.positionStart), positionEnd(desc.positionEnd), size(desc.size),
      layer(std::clamp(desc.layer, 0, Gui::kTopLayer))
{
    // A start of exactly (-1, -1) means that none was given: the widget then stays at its end
    // position for every fade. With just one component at -1 the start is used as it stands.
    if (positionStart.x == -1.0f && positionStart.y == -1.0f)
        positionStart = positionEnd;
}

GuiWidget::~GuiWidget() = default;

Vector2<float> GuiWidget::position(float fade) const
{
    // An override ignores the fade weight, so the widget stops sliding while its colours still
    // fade.
    if (positionOverride)
        return *positionOverride;
    // The clamp keeps a weight outside 0..1 from carrying the widget past its start or end.
    return easeOutCubicLerp(positionStart, positionEnd, std::clamp(fade, 0.0f, 1.0f));
}

Rect2f GuiWidget::rect(float fade) const
{
    const Vector2<float> at = position(fade);
    return {at.x, at.y, size.x, size.y};
}

// ---- GuiMenu ----

GuiMenu::GuiMenu(const GuiMenuDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), items(desc.items), selected(desc.isSelectable ? 0 : -1),
      isSelectable(desc.isSelectable), alignment(desc.alignment)
{
}

// In a menu, size is the size of one item, so rect() covers the first item alone. With the menu at
// y 100 and a size.y of 30, item 2 starts at 160.
Rect2f GuiMenu::itemRect(int32_t index, float fade) const
{
    const Vector2<float> at = position(fade);
    return {at.x, at.y + float(index) * size.y, size.x, size.y};
}

void GuiMenu::update(Gui& gui, float time, float fade, const Callback& callback)
{
    if (isHidden)
        return;
    // Found afresh in each update; m_hovered keeps the previous result for the sound test after
    // the loop.
    int32_t hovered = -1;
    for (int32_t i = 0; i < items.count(); ++i) {
        const GuiMenuItem& item = items[i];
        const Rect2f box = itemRect(i, fade);
        const Gui::ButtonState state = gui.testButton(box, Gui::Left);
        // A disabled item never becomes hovered, so it gets neither the highlight nor the hover
        // sound.
        if ((state.flags & Gui::Hovered) && item.isEnabled) {
            hovered = i;
            // The highlight follows the pointer only when the pointer moves. Otherwise a resting
            // pointer would take it back each frame after selectNext or selectPrevious.
            if (gui.pointerMoved && highlighted != i)
                highlighted = i;
        }
        // The order of the tests is the priority: disabled wins over selected, and selected over
        // hovered or highlighted. The highlight needs isActive; hovering shows without it.
        RGBA color = theme.colorDefault;
        if (!item.isEnabled)
            color = theme.colorDisabled;
        else if (i == selected)
            color = theme.colorActive;
        else if (i == hovered || (isActive && i == highlighted))
            color = theme.colorHover;
        gui.drawText(box, item.name.cStr(), fadedStyle(theme, color, fade), alignment, layer);
        if (item.isEnabled && clicked(state))
            activateItem(i, callback);
    }
    // Plays on entering an item, including a move straight from one item to another. Leaving the
    // items sets m_hovered to -1, so coming back to the same item plays it again.
    if (hovered >= 0 && hovered != m_hovered)
        gui.playSound(theme.soundHover.cStr());
    m_hovered = hovered;
}

void GuiMenu::step(int32_t direction)
{
    // Tries up to n places, the last being the highlighted item itself, so the highlight stays put
    // when no other item is enabled. An empty menu skips the loop and with it the division by n.
    const int32_t n = items.count();
    for (int32_t k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the second + n and % n.
        // With 4 items, highlight 0 and direction -1, the first try is (-1 + 4) % 4 = 3, the last
        // item.
        const int32_t index = ((highlighted + direction * k) % n + n) % n;
        if (items[index].isEnabled) {
            highlighted = index;
            return;
        }
    }
}

void GuiMenu::selectNext()
{
    step(1);
}

void GuiMenu::selectPrevious()
{
    step(-1);
}

void GuiMenu::activateItem(int32_t index, const Callback& callback)
{
    // Callers may pass any index, highlighted included, which is 0 even for an empty menu; an
    // index outside the items or a disabled item does nothing.
    if (index < 0 || index >= items.count() || !items[index].isEnabled)
        return;
    // selected and highlighted are set before the callback runs, so it already sees the new state.
    if (isSelectable)
        selected = index;
    highlighted = index;
    if (callback)
        callback(items[index].action);
}

// ---- GuiList ----

GuiList::GuiList(const GuiListDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), columnWidths(desc.columnWidths), columnsSelectable(desc.columnsSelectable),
      rowHeight(std::max(desc.rowHeight, 1.0f)), selectionColor(desc.selectionColor),
      borderWidth(desc.borderWidth)
{
    // Without column widths the list is a single column as wide as the widget, so the column loop
    // in update still has a cell to draw and test.
    if (columnWidths.isEmpty())
        columnWidths.append(size.x);
}

int32_t GuiList::visibleRowCount() const
{
    // In float first: a description may give any size.
    const float rows = (size.y - 2.0f * borderWidth) / rowHeight;
    // The range is checked before the cast, since converting a float too large for int32_t is
    // undefined. A size.y of 200 with a border of 4 and rows of 32 gives 192 / 32 = 6. A list too
    // low for one row still reports 1. The local rows hides the member array of that name here.
    return rows >= 1.0f && rows < float(kMaxVisibleRows) ? int32_t(rows) : rows >= 1.0f ? kMaxVisibleRows : 1;
}

// Scrolls by the least amount that brings the row into view. With 6 visible rows starting at 0,
// asking for row 9 makes 4 the first, showing 4 to 9; a row already in view changes nothing.
void GuiList::scrollToRow(int32_t row)
{
    const int32_t visible = visibleRowCount();
    if (row < firstVisibleRow)
        firstVisibleRow = row;
    else if (row >= firstVisibleRow + visible)
        firstVisibleRow = row - visible + 1;
    // Stops at the last full page. When fewer rows exist than fit, the upper limit is 0, which
    // keeps it from going below the lower one as std::clamp requires.
    firstVisibleRow = std::clamp(firstVisibleRow, 0, std::max(rows.count() - visible, 0));
}

void GuiList::update(Gui& gui, float time, float fade, const ClickCallback& click, const HoverCallback& hover,
                     const ScrollCallback& scroll)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    drawFrame(gui, theme, box, fade, layer);
    const int32_t visible = visibleRowCount();
    if (gui.wheel != 0 && gui.isPointerInRect(box)) {
        // scroll is told only of a real change, so turning the wheel at either end of the list
        // reports nothing.
        const int32_t before = firstVisibleRow;
        firstVisibleRow = std::clamp(firstVisibleRow + gui.wheel, 0, std::max(rows.count() - visible, 0));
        if (firstVisibleRow != before && scroll)
            scroll(firstVisibleRow);
    }
    const float top = box.y + borderWidth, inner = box.x + borderWidth;
    // Rows are limited to those in view, so the cost of a frame does not grow with the length of
    // the list.
    for (int32_t r = firstVisibleRow; r < std::min(rows.count(), firstVisibleRow + visible); ++r) {
        const GuiListRow& row = rows[r];
        float x = inner;
        const float y = top + float(r - firstVisibleRow) * rowHeight;
        // Runs over the columns, not the row's cells: a row with fewer cells than columns still
        // has its empty places tested and reported to hover and click.
        for (int32_t c = 0; c < columnWidths.count(); ++c) {
            const Rect2f cell{x, y, columnWidths[c], rowHeight};
            x += columnWidths[c];
            // A negative selectedColumn with a valid selectedRow selects the whole row, so code
            // can mark a row without choosing a column.
            const bool isSelected = r == selectedRow && (c == selectedColumn || selectedColumn < 0);
            if (isSelected)
                gui.drawImage(cell, "", fadeColor(selectionColor, fade), layer);
            const Gui::ButtonState left = gui.testButton(cell, Gui::Left);
            const Gui::ButtonState right = gui.testButton(cell, Gui::Right);
            if ((left.flags & Gui::Hovered) && hover)
                hover(r, c);
            if (c < row.cells.count()) {
                const RGBA color = row.isSelectable ? theme.colorDefault : theme.colorDisabled;
                GuiTextStyle style = fadedStyle(theme, color, fade);
                // Judged by the unfaded selection colour, so the text does not switch between dark
                // and light while the screen fades. The shadow is made fully transparent for the
                // dark text.
                if (isSelected && isLightSelection(selectionColor)) {
                    style.color = fadeColor(kDarkText, fade);
                    style.dropShadowColor.a = 0;
                }
                gui.drawText(cell, row.cells[c].cStr(), style, GuiTextAlign::Left, layer);
            }
            // Both buttons take the same path. The answer of click decides: on false, or with no
            // callback, there is neither a sound nor a selection.
            for (const Gui::ButtonState* state : {&left, &right}) {
                if (!clicked(*state) || !click || !click(state->button, r, c))
                    continue;
                gui.playSound(theme.soundClick.cStr());
                // columnsSelectable may be shorter than columnWidths; a column without an entry
                // counts as not selectable. The click itself has been reported by then in any
                // case.
                const bool columnSelectable = c < columnsSelectable.count() && columnsSelectable[c];
                if (row.isSelectable && columnSelectable) {
                    selectedRow = r;
                    selectedColumn = c;
                }
            }
        }
    }
}

// ---- GuiIconGrid ----

GuiIconGrid::GuiIconGrid(const GuiIconGridDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), columns(std::clamp(desc.columns, 1, kMaxColumns)),
      visibleRows(std::clamp(desc.rows, 1, kMaxVisibleRows)),
      capacity(desc.capacity), isDraggable(desc.isDraggable), cellImage(desc.cellImage)
{
}

// Rounds up, so a partly filled last row counts: 9 cells in 4 columns give (9 + 3) / 4 = 3. The
// constructor keeps columns at 1 or more, which the division relies on.
int32_t GuiIconGrid::rowCount() const
{
    return (cells.count() + columns - 1) / columns;
}

// size is one cell, and the row counts from the first visible one. With the grid at y 100, cells
// 64 high and firstVisibleRow 3, row 5 starts at 228. A row scrolled off the top lands above the
// grid.
Rect2f GuiIconGrid::cellRect(int32_t row, int32_t column, float fade) const
{
    const Vector2<float> at = position(fade);
    return {at.x + float(column) * size.x, at.y + float(row - firstVisibleRow) * size.y, size.x, size.y};
}

void GuiIconGrid::followNavigation(Gui& gui, float fade)
{
    if (hasFocusMark && gui.navigationPending) {
        // Takes the step, so that a grid updated later in the same frame does not move on it as
        // well.
        gui.navigationPending = false;
        // The first step after having no cursor just places it on the top left cell; its direction
        // is not used.
        if (cursorRow < 0 || cursorColumn < 0) {
            cursorRow = cursorColumn = 0;
        } else {
            // A step past the side leaves the column alone and asks for a focus change instead;
            // the vertical part of the step still applies. Nothing in this class puts focusRequest
            // back to 0.
            const int32_t column = cursorColumn + gui.navigationX;
            if (column < 0 || column >= columns)
                focusRequest = column < 0 ? -1 : 1;
            else
                cursorColumn = column;
            // The cursor cannot leave the existing rows; in a grid without cells the limit becomes
            // 0 and it rests on row 0.
            cursorRow = std::clamp(cursorRow + gui.navigationY, 0, std::max(rowCount() - 1, 0));
        }
        // Scrolls just far enough to show the cursor: with 4 visible rows from 0, a cursor on row
        // 6 makes row 3 the first.
        if (cursorRow < firstVisibleRow)
            firstVisibleRow = cursorRow;
        else if (cursorRow >= firstVisibleRow + visibleRows)
            firstVisibleRow = cursorRow - visibleRows + 1;
    }
    // Comes after the scrolling because cellRect depends on firstVisibleRow. It is refreshed even
    // without a step, so it follows a grid that is sliding in.
    if (cursorRow >= 0 && cursorColumn >= 0) {
        const Rect2f cell = cellRect(cursorRow, cursorColumn, fade);
        cursorPosition = {cell.x + cell.width * 0.5f, cell.y + cell.height * 0.5f};
    }
}

void GuiIconGrid::update(Gui& gui, float time, float fade, const ClickCallback& click, const HoverCallback& hover,
                         const DragCallback& drag, const DropCallback& drop)
{
    if (isHidden)
        return;
    // Runs before anything is drawn, so a pad step shows its new cursor and scroll row in the same
    // frame.
    followNavigation(gui, fade);
    const Vector2<float> at = position(fade);
    // Covers all the visible rows even if there are fewer cells; the wheel and drops work over
    // this full area.
    const Rect2f whole{at.x, at.y, size.x * float(columns), size.y * float(visibleRows)};
    if (gui.wheel != 0 && gui.isPointerInRect(whole))
        firstVisibleRow = std::clamp(firstVisibleRow + gui.wheel, 0, std::max(rowCount() - visibleRows, 0));

    int32_t hoverRow = -1, hoverColumn = -1;
    bool anyHeld = false;
    // Walks the places on screen, not the stored cells. A place past the end of cells gets the
    // cell image and is tested like the others, so callbacks can receive a row and column with no
    // element behind them.
    for (int32_t r = firstVisibleRow; r < firstVisibleRow + visibleRows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t index = r * columns + c;
            const Rect2f cell = cellRect(r, c, fade);
            if (!cellImage.isEmpty())
                gui.drawImage(cell, cellImage.cStr(), fadeColor(theme.colorDefault, fade), layer);
            const GuiIconGridItem* item = index < cells.count() ? &cells[index] : nullptr;
            // Leaves out everything below for this place: icon, marks, frame and pointer tests.
            // The cell image above has been drawn by then.
            if (item && item->isHidden)
                continue;
            // An icon over an empty stack stands for an item kept elsewhere (one worn in a
            // slot): drawn in the disabled colour, as a slot draws an item it does not hold.
            if (item && !item->icon.isEmpty())
                gui.drawImage(cell, item->icon.cStr(),
                              fadeColor(item->items.isEmpty() ? theme.colorDisabled : theme.colorDefault, fade),
                              layer);
            if (item && !item->markImage.isEmpty())
                gui.drawImage(cell, item->markImage.cStr(), fadeColor(theme.colorDefault, fade), layer);
            // A count of 0 is drawn; a negative one means no number.
            if (item && item->count >= 0)
                gui.drawText(cell, String::fromInt(item->count).cStr(), fadedStyle(theme, theme.colorDefault, fade),
                             GuiTextAlign::Right, layer);
            // The clicked cell and the pad cursor share one frame, and a cell that is both gets it
            // once.
            if ((r == selectedRow && c == selectedColumn) || (hasFocusMark && r == cursorRow && c == cursorColumn))
                drawFrame(gui, theme, cell, fade, layer);
            // A disabled grid still draws and scrolls, but its cells report no hover, click or
            // drag.
            if (!isEnabled)
                continue;
            for (Gui::MouseButton button : {Gui::Left, Gui::Right}) {
                const Gui::ButtonState state = gui.testButton(cell, button);
                // Hovering is read from the left button's state alone, so that a cell is not
                // recorded twice.
                if (button == Gui::Left && (state.flags & Gui::Hovered)) {
                    hoverRow = r;
                    hoverColumn = c;
                }
                if (clicked(state) && click && click(button, r, c)) {
                    selectedRow = r;
                    selectedColumn = c;
                    gui.playSound(theme.soundClick.cStr());
                }
                if (state.flags & Gui::Held) {
                    anyHeld = true;
                    // One press starts at most one drag: m_dragStarted blocks further calls, in
                    // other cells too, until a frame finds no cell held. kDragDistance keeps a
                    // slightly shaky click from becoming a drag.
                    if (isDraggable && !m_dragStarted && state.moved > kDragDistance) {
                        m_dragStarted = true;
                        if (drag)
                            drag(button, r, c);
                    }
                }
            }
        }
    }
    // Needs the whole loop finished, since any one of the cells may be the held one.
    if (!anyHeld)
        m_dragStarted = false;
    if (hoverRow >= 0) {
        Vector2<float> pointer;
        gui.getPointerInRect(whole, pointer);
        // The sound plays on entering a cell, while hover is called in every frame the pointer
        // stays there.
        if (hoverRow != m_hoverRow || hoverColumn != m_hoverColumn)
            gui.playSound(theme.soundHover.cStr());
        if (hover)
            hover(hoverRow, hoverColumn, pointer);
    }
    m_hoverRow = hoverRow;
    m_hoverColumn = hoverColumn;
    // A single dragged item shows no number. The top layer is the highest a widget's layer is
    // clamped to, so no widget is given a layer above the number.
    if (draggedCount > 1 && (gui.isButtonDown(Gui::Left) || gui.isButtonDown(Gui::Right)))
        gui.drawText({gui.pointer.x + 8.0f, gui.pointer.y + 8.0f, size.x, size.y * 0.5f},
                     String::fromInt(draggedCount).cStr(), fadedStyle(theme, theme.colorDefault, fade),
                     GuiTextAlign::Left, Gui::kTopLayer);
    // A drop is tested on the whole grid and after the cells, so the click and drag callbacks of
    // this frame come first. The sound plays only if drop accepts.
    if (isEnabled && isDraggable) {
        for (Gui::MouseButton button : {Gui::Left, Gui::Right})
            if ((gui.testButton(whole, button).flags & Gui::Released) && drop && drop(button))
                gui.playSound(theme.soundDragRelease.cStr());
    }
}

// ---- GuiTextBox ----

GuiTextBox::GuiTextBox(const GuiTextBoxDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), alignment(desc.alignment)
{
}

void GuiTextBox::update(Gui& gui, float fade)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    // The frame is queued ahead of the text that belongs on it.
    drawFrame(gui, theme, box, fade, layer);
    gui.drawText(box, text.cStr(), fadedStyle(theme, theme.colorDefault, fade), alignment, layer);
}

// ---- GuiCheckbox ----

GuiCheckbox::GuiCheckbox(const GuiCheckboxDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), imageOn(desc.imageOn), imageOff(desc.imageOff)
{
}

// current belongs to the caller: it is drawn and its opposite reported, while the member value is
// neither read nor written here.
void GuiCheckbox::update(Gui& gui, float fade, bool current, const Callback& callback)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    const Gui::ButtonState state = gui.testButton(box, Gui::Left);
    const bool hot = (state.flags & Gui::Hovered) || isFocused;
    const RGBA color = hot ? theme.colorHover : theme.colorDefault;
    gui.drawText({box.x, box.y, box.width - box.height, box.height}, text.cStr(), fadedStyle(theme, color, fade),
                 GuiTextAlign::Left, layer);
    // The mark is a square as high as the box at its right end, and the caption gets the rest. A
    // box of 300 by 40 has a caption 260 wide and the mark from 260 to 300.
    const Rect2f mark{box.x + box.width - box.height, box.y, box.height, box.height};
    const String& image = current ? imageOn : imageOff;
    gui.drawImage(mark, image.cStr(), fadeColor(current ? theme.colorActive : theme.colorDefault, fade), layer);
    // The image is already queued with the old state, so the change shows on the next update.
    if (clicked(state)) {
        gui.playSound(theme.soundClick.cStr());
        if (callback)
            callback(!current);
    }
}

void GuiCheckbox::updateBound(Gui& gui, float fade, bool& bound)
{
    // The lambda holds a reference to bound, which is fine because update calls it before
    // returning and does not store it.
    update(gui, fade, bound, [&](bool next) { bound = next; });
}

// ---- GuiRadioButton ----

GuiRadioButton::GuiRadioButton(const GuiRadioButtonDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), options(desc.options)
{
}

// The caption has the left half and the options share the right half equally. In a box 400 wide
// with 4 options each is 50 wide, and option 2 starts at 200 + 100 = 300. Taking at least 1 avoids
// dividing by zero when there are none.
Rect2f GuiRadioButton::optionRect(int32_t option, float fade) const
{
    const Rect2f box = rect(fade);
    const float width = box.width * 0.5f / float(std::max(options.count(), 1));
    return {box.x + box.width * 0.5f + float(option) * width, box.y, width, box.height};
}

void GuiRadioButton::update(Gui& gui, float time, float fade, const Callback& callback)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    const RGBA captionColor = isFocused ? theme.colorHover : theme.colorDefault;
    gui.drawText({box.x, box.y, box.width * 0.5f, box.height}, text.cStr(), fadedStyle(theme, captionColor, fade),
                 GuiTextAlign::Left, layer);
    for (int32_t i = 0; i < options.count(); ++i) {
        const Rect2f option = optionRect(i, fade);
        const Gui::ButtonState state = gui.testButton(option, Gui::Left);
        GuiTextStyle style = fadedStyle(theme, theme.colorDefault, fade);
        if (i == selected) {
            style.color = fadeColor(theme.colorActive, fade);
            // The bar is a twelfth or so of the option's height but never thinner than 2 units,
            // and 0.15 + 0.7 + 0.15 centres it along the bottom edge.
            const float barHeight = std::max(option.height * 0.08f, 2.0f);
            gui.drawImage({option.x + option.width * 0.15f, option.y + option.height - barHeight, option.width * 0.7f,
                           barHeight},
                          "", fadeColor(accentColor, fade), layer);
        } else if (state.flags & Gui::Hovered) {
            style.color = fadeColor(theme.colorHover, fade);
        }
        gui.drawText(option, options[i].cStr(), style, GuiTextAlign::Center, layer);
        // Clicking the option already selected calls the callback again. This option has been
        // drawn by now, so its active colour and bar appear on the next update.
        if (clicked(state)) {
            selected = i;
            gui.playSound(theme.soundClick.cStr());
            if (callback)
                callback(i);
        }
    }
}

// ---- GuiSlider ----

GuiSlider::GuiSlider(const GuiSliderDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), minValue(desc.minValue), maxValue(desc.maxValue),
      trackImage(desc.trackImage), knobImage(desc.knobImage)
{
}

float GuiSlider::toPosition(float v) const noexcept
{
    // A range of no width would divide by zero; its one value sits at the start. A reversed range
    // works: from 10 down to 0, the value 5 gives -5 / -10 = 0.5.
    if (maxValue == minValue)
        return 0.0f;
    return std::clamp((v - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

Rect2f GuiSlider::trackRect(float fade) const
{
    const Rect2f box = rect(fade);
    // The right half, or what the caption leaves of it, keeping at least a quarter of the box.
    constexpr float kGap = 12.0f;
    // In a box 400 wide, an unknown caption width (0) starts the track at 200, a caption of 230 at
    // 242, and one of 350 at 300, where the upper limit leaves 100 for the track.
    const float start = std::min(std::max(box.width * 0.5f, captionWidth + kGap), box.width * 0.75f);
    return {box.x + start, box.y + box.height * 0.4f, box.width - start, box.height * 0.2f};
}

void GuiSlider::update(Gui& gui, float time, float fade, float current, const Callback& callback)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    const Rect2f track = trackRect(fade);
    // The track is only a fifth of the box high, so the pointer is tested over the full height.
    // Sharing the track's left edge and width keeps the hit area in line with the position worked
    // out below.
    const Rect2f hit{track.x, box.y, track.width, box.height};
    const RGBA caption = isFocused ? fadeColor(theme.colorHover, fade) : fadeColor(textColor, fade);
    GuiTextStyle style = fadedStyle(theme, theme.colorDefault, fade);
    style.color = caption;
    gui.drawText({box.x, box.y, track.x - box.x, box.height}, text.cStr(), style, GuiTextAlign::Left, layer);
    gui.drawImage(track, trackImage.cStr(), fadeColor(theme.colorDefault, fade), layer);
    // current is already a position in 0..1, not a value in the description's range. The clamp
    // keeps the filled part and the knob on the track.
    const float position = std::clamp(current, 0.0f, 1.0f);
    gui.drawImage({track.x, track.y, track.width * position, track.height}, trackImage.cStr(),
                  fadeColor(accentColor, fade), layer);
    const float knob = box.height * 0.5f;
    // The knob is centred on the position, so at either end half of it reaches past the track.
    gui.drawImage({track.x + track.width * position - knob * 0.5f, box.y + box.height * 0.25f, knob, knob},
                  knobImage.cStr(), fadeColor(theme.colorDefault, fade), layer);
    const Gui::ButtonState state = gui.testButton(hit, Gui::Left);
    // Held lets the knob follow a drag, and Clicked covers the frame that completes a click. The
    // width test guards the division below.
    if ((state.flags & (Gui::Held | Gui::Clicked)) && track.width > 0.0f) {
        // With the track at 300 and 200 wide, a pointer at 350 gives 0.25. Dragging beyond an end
        // gives 0 or 1.
        const float next = std::clamp((gui.pointer.x - track.x) / track.width, 0.0f, 1.0f);
        // The slider does not store the result: the caller has to pass it back as current in the
        // next update. If it does not, the knob stays where it was and the callback repeats while
        // the button is held.
        if (next != position && callback)
            callback(next);
        if (clicked(state))
            gui.playSound(theme.soundClick.cStr());
    }
}

// ---- GuiSlotButton ----

GuiSlotButton::GuiSlotButton(const GuiSlotButtonDesc& desc_, const GuiThemeDesc& theme_)
    : GuiWidget(desc_, theme_), desc(desc_)
{
    isHidden = desc.hidden;
}

void GuiSlotButton::update(Gui& gui, float time, float fade, const ButtonCallback& button, const HoverCallback& hover)
{
    if (!isEnabled || isHidden)
        return;
    const Rect2f box = rect(fade);
    // Unavailable and CanTake have tints of their own; the other states look alike here.
    const RGBA tint = state == Unavailable ? fadeColor(theme.colorDisabled, fade)
                      : state == CanTake   ? fadeColor(theme.colorActive, fade)
                                           : fadeColor(theme.colorDefault, fade);
    drawFrame(gui, theme, box, fade, layer);
    // An icon set at run time replaces the description's picture, which serves as the placeholder
    // without one.
    const String& picture = iconPath.isEmpty() ? desc.image : iconPath;
    if (!picture.isEmpty())
        gui.drawImage(box, picture.cStr(), tint, layer);
    // Placed in the lower left corner: 0.6 down plus 0.4 high ends exactly at the bottom edge.
    if (!bulletIconPath.isEmpty())
        gui.drawImage({box.x, box.y + box.height * 0.6f, box.width * 0.4f, box.height * 0.4f},
                      bulletIconPath.cStr(), tint, layer);
    if (count >= 0)
        gui.drawText(box, String::fromInt(count).cStr(), fadedStyle(theme, theme.colorDefault, fade),
                     GuiTextAlign::Right, layer);
    for (Gui::MouseButton which : {Gui::Left, Gui::Right}) {
        const Gui::ButtonState s = gui.testButton(box, which);
        // Reports the centre of the slot rather than the pointer, so the value stays still while
        // the pointer moves inside a resting slot.
        if (which == Gui::Left && (s.flags & Gui::Hovered) && hover)
            hover({box.x + box.width * 0.5f, box.y + box.height * 0.5f});
        // Called in each frame a button is held as well as on click and release, so the receiver
        // must look at the flags. Both buttons can report in the same frame.
        if ((s.flags & (Gui::Clicked | Gui::Held | Gui::Released)) && button)
            button(which, s);
    }
}

// ---- GuiImageRect ----

GuiImageRect::GuiImageRect(const GuiImageRectDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), image(desc.image), color(desc.color)
{
}

void GuiImageRect::update(Gui& gui, float fade)
{
    if (isHidden)
        return;
    Rect2f box = rect(fade);
    // Replaces the height and leaves the top edge in place, so the image shrinks or grows at the
    // bottom. 0 is a real height; negative values alone fall back to size.y.
    if (drawnHeight >= 0.0f)
        box.height = drawnHeight;
    gui.drawImage(box, image.cStr(), fadeColor(color, fade), layer, kWholeImage);
}

// ---- GuiLabelRect ----

GuiLabelRect::GuiLabelRect(const GuiLabelRectDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), style(theme_.textStyle(theme_.colorDefault)), alignment(desc.alignment)
{
    // A font size of 0 or less keeps the size the theme's style came with.
    if (desc.fontSize > 0.0f)
        style.size = desc.fontSize;
}

void GuiLabelRect::update(Gui& gui, float fade)
{
    if (isHidden)
        return;
    // Fades a copy, leaving style at full strength for later frames and for measureStyledText.
    gui.drawText(rect(fade), text.cStr(), fadedStyle(style, fade), alignment, layer);
}

Vector2<float> measureStyledText(const GuiLabelRect& label, const Gui& gui, GuiCanvas& canvas)
{
    return gui.measureText(canvas, label.text.cStr(), label.style);
}

namespace {

// The byte after the UTF-8 character that starts at i.
int32_t nextCharacter(const String& text, int32_t i)
{
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 picks out. For "é", stored as
    // C3 A9, index 0 gives 2. The result never passes the end, even if the text stops inside a
    // character.
    ++i;
    while (i < text.length() && (uint8_t(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

Array<String> wrapText(const Gui& gui, GuiCanvas& canvas, const char* text, const GuiTextStyle& style, float width)
{
    // Measures the joined line as a whole instead of adding up word widths, so the spaces between
    // words are counted too.
    const auto fits = [&](const String& line) { return gui.measureText(canvas, line.cStr(), style).x <= width; };
    Array<String> lines;
    // Null text is treated as empty. A paragraph that is empty or all spaces adds no line, so
    // blank lines do not survive wrapping.
    for (const String& paragraph : String(text ? text : "").splitLines()) {
        String line;
        int32_t i = 0;
        const int32_t n = paragraph.length();
        while (i < n) {
            // Spaces are skipped here and one is put back when joining, so indents disappear and
            // runs of spaces shrink to one.
            while (i < n && paragraph[i] == ' ')
                ++i;
            int32_t end = i;
            while (end < n && paragraph[end] != ' ')
                ++end;
            if (i == end)
                break;
            const String word = paragraph.substring(i, end - i);
            const String joined = line.isEmpty() ? word : line.concat(String(" ")).concat(word);
            if (fits(joined)) {
                line = joined;
                i = end;
                continue;
            }
            // The line is full: store it and go round again with i still at the same word, which
            // then starts the new line. If "hello wide" fits and "hello wide world" does not, the
            // first is stored and "world" is tried alone.
            if (!line.isEmpty()) {
                lines.append(std::move(line));
                // A moved-from string is not certain to be empty, and the next pass depends on
                // line.isEmpty().
                line = String();
                continue;
            }
            // Alone too wide: as many characters as fit, at least one.
            int32_t cut = nextCharacter(paragraph, i);
            // Starting from one whole character guarantees progress even at width 0, so the outer
            // loop ends. Whatever is left of the word is read again as a word, and the words after
            // it can join its last piece.
            for (int32_t next = cut; next < end; next = nextCharacter(paragraph, next)) {
                const int32_t after = nextCharacter(paragraph, next);
                if (!fits(paragraph.substring(i, after - i)))
                    break;
                cut = after;
            }
            lines.append(paragraph.substring(i, cut - i));
            i = cut;
        }
        if (!line.isEmpty())
            lines.append(std::move(line));
    }
    return lines;
}

String fitText(const Gui& gui, GuiCanvas& canvas, const char* text, const GuiTextStyle& style, float width)
{
    const String whole(text ? text : "");
    const auto fits = [&](const String& line) { return gui.measureText(canvas, line.cStr(), style).x <= width; };
    if (fits(whole))
        return whole;
    // The smallest answer, returned even when the dots alone are wider than width.
    String best = "...";
    for (int32_t end = 0; end < whole.length();) {
        end = nextCharacter(whole, end);
        int32_t kept = end;
        // Drops spaces before the dots: "New game" cut after its fourth character gives "New..."
        // rather than "New ...".
        while (kept > 0 && whole[kept - 1] == ' ')
            --kept;
        const String cut = kj::concat(whole.substring(0, kept).cStr(), "...");
        // Tries one more character at a time and stops at the first beginning that is too wide;
        // best holds the last one that fitted.
        if (!fits(cut))
            break;
        best = cut;
    }
    return best;
}

// ---- GuiButtonRect ----

GuiButtonRect::GuiButtonRect(const GuiButtonRectDesc& desc, const GuiThemeDesc& theme_)
    : GuiWidget(desc, theme_), text(desc.text), image(desc.image)
{
}

void GuiButtonRect::update(Gui& gui, float time, float fade, const Callback& callback)
{
    if (isHidden)
        return;
    const Rect2f box = rect(fade);
    const Gui::ButtonState left = gui.testButton(box, Gui::Left);
    const Gui::ButtonState right = gui.testButton(box, Gui::Right);
    // Selection wins over hovering, so a selected button does not change colour under the pointer.
    const RGBA color = isSelected                    ? theme.colorActive
                           : (left.flags & Gui::Hovered) ? theme.colorHover
                                                         : theme.colorDefault;
    drawFrame(gui, theme, box, fade, layer);
    if (!image.isEmpty())
        gui.drawImage(box, image.cStr(), fadeColor(color, fade), layer);
    gui.drawText(box, text.cStr(), fadedStyle(theme, color, fade), GuiTextAlign::Center, layer);
    if (!markImage.isEmpty())
        gui.drawImage(box, markImage.cStr(), fadeColor(theme.colorDefault, fade), layer);
    // One sound even if both buttons click in the same frame.
    if (clicked(left) || clicked(right))
        gui.playSound(theme.soundClick.cStr());
    // The callback gets one state per update, idle frames included, so it must check the flags
    // itself. A right button that was merely released, without a click, is not passed on: the left
    // state goes out instead.
    if (callback)
        callback((right.flags & (Gui::Clicked | Gui::Held)) ? right : left);
}

} // namespace kj
