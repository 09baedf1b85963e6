/*
 * Turns one screen of a menu description into live widgets and runs them each frame. load parses
 * the file, setMenuConfig takes over the result, and buildWidgets sends the descriptions through
 * buildKind, where a virtual hook may fill in callbacks or reject the widget. Each kind has an
 * array of owned raw pointers sorted by layer and, if it has callbacks, a second array with
 * matching indices. update merges the sorted arrays with one cursor per kind, so code that changes
 * them must keep both the order and the index pairing.
 */
#include "engine/gui/GuiHierarchy.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/text/ConfigParser.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kj {

namespace {

// The values index m_updateCursors and set the order within a layer. A new kind must also raise
// kKindCount, now 11 for the values 0 to 10, and get a case in layerAt and updateOne.
enum Kind : int32_t {
    MenuKind,
    ListKind,
    IconGridKind,
    TextBoxKind,
    CheckboxKind,
    RadioButtonKind,
    SliderKind,
    SlotButtonKind,
    ImageKind,
    LabelKind,
    ButtonKind,
};

// Used for widgets that name no theme and for kinds built without one. It is static, so a
// reference to it stays valid after buildKind returns.
const GuiThemeDesc& defaultTheme()
{
    static const GuiThemeDesc theme;
    return theme;
}

// The descriptions of one kind in ascending layers, those of a layer in the hash's order.
template <class Desc>
Array<std::pair<const String*, const Desc*>> byLayer(const Hash<String, Desc>& descs)
{
    // Holds pointers into the hash, not copies, so descs must stay unchanged while the result is
    // in use.
    Array<std::pair<const String*, const Desc*>> order;
    for (const auto& entry : descs)
        order.append({&entry.key, &entry.value});
    // Layers 2, 0, 2 come out as 0, the first 2, the second 2; a plain sort could swap the equal
    // ones.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second->layer < b.second->layer; });
    return order;
}

// Builds the widgets of one kind; hook(name, widget, callbacks) adopts or drops each.
template <class Widget, class Desc, class Callbacks, class Hook>
void buildKind(const MenuConfig& config, const Hash<String, Desc>& descs, bool needsTheme, Array<Widget*>& widgets,
               Array<Callbacks>* callbacks, Hook hook)
{
    for (const auto& [name, desc] : byLayer(descs)) {
        // A theme name the config lacks throws here, before the widget exists. With needsTheme
        // false the name is not looked up at all.
        const GuiThemeDesc& theme =
            needsTheme && !desc->theme.isEmpty() ? config.theme(desc->theme.cStr(), name->cStr()) : defaultTheme();
        // AutoPtr owns the widget until detach, so one that its hook rejects, or whose hook
        // throws, is deleted on leaving the iteration.
        AutoPtr<Widget> widget(new Widget(*desc, theme));
        widget->name = *name;
        Callbacks slot{};
        if (!hook(*name, widget.get(), slot))
            continue;
        // Ownership passes to the array. The two appends belong together so that widgets[i] and
        // callbacks[i] match; a rejected widget adds to neither.
        widgets.append(widget.detach());
        if (callbacks)
            callbacks->append(std::move(slot));
    }
}

// Slot type for kinds without callbacks; from a bare nullptr buildKind could not deduce Callbacks.
struct NoCallbacks {};

template <class W>
void deleteAll(Array<W*>& widgets)
{
    for (W* widget : widgets)
        delete widget;
    widgets.clear();
}

} // namespace

GuiHierarchy::GuiHierarchy() = default;

GuiHierarchy::~GuiHierarchy()
{
    clearWidgets();
}

// Callbacks must go together with the widgets: leftover entries would shift the index pairing for
// the next screen.
void GuiHierarchy::clearWidgets()
{
    deleteAll(menus);
    deleteAll(lists);
    deleteAll(iconGrids);
    deleteAll(textBoxes);
    deleteAll(checkBoxes);
    deleteAll(radioButtons);
    deleteAll(sliders);
    deleteAll(slotButtons);
    deleteAll(images);
    deleteAll(labels);
    deleteAll(buttonRects);
    buttonCallbacks.clear();
    slotButtonCallbacks.clear();
    sliderCallbacks.clear();
    radioButtonCallbacks.clear();
    checkboxCallbacks.clear();
    iconGridCallbacks.clear();
    listCallbacks.clear();
    menuCallbacks.clear();
}

void GuiHierarchy::load(FileSystem& files, const char* path, const char* screenName)
{
    ConfigParser parser(path, &files);
    AutoPtr<MenuConfig> config(new MenuConfig());
    // Parsing fills a separate config, so a parse error leaves the current config and widgets as
    // they were. An unknown screenName is found later, in buildWidgets, when the new config is
    // already in place and the old widgets are gone.
    parser.parse(config.get());
    setMenuConfig(std::move(config));
    buildWidgets(screenName);
}

void GuiHierarchy::setMenuConfig(AutoPtr<MenuConfig> config)
{
    // Done before the swap because the widgets were constructed from descriptions and themes
    // inside the old config.
    clearWidgets();
    m_menuConfig = std::move(config);
}

void GuiHierarchy::buildWidgets(const char* screenName)
{
    if (!m_menuConfig)
        throwMissingMenuPart(String::format("screen \"%s\" (no menu description was read)", screenName));
    const MenuConfig& config = *m_menuConfig;
    // Looked up before clearWidgets, so an unknown name throws with the old widgets and
    // m_screenName still in place.
    const ScreenDescription& screen = config.screen(screenName);
    clearWidgets();
    // Set before the hooks run, so a failed lookup inside a hook names this screen. Kinds built
    // earlier can already be found: onButton may call menu(name).
    m_screenName = screenName;

    buildKind(config, screen.menus, true, menus, &menuCallbacks,
              [this](const String& n, GuiMenu* w, MenuCallback& c) { return onMenu(n, w, c); });
    buildKind(config, screen.lists, true, lists, &listCallbacks,
              [this](const String& n, GuiList* w, ListCallbacks& c) { return onList(n, w, c); });
    buildKind(config, screen.iconGrids, true, iconGrids, &iconGridCallbacks,
              [this](const String& n, GuiIconGrid* w, IconGridCallbacks& c) { return onIconGrid(n, w, c); });
    buildKind(config, screen.textBoxes, true, textBoxes, static_cast<Array<NoCallbacks>*>(nullptr),
              [this](const String& n, GuiTextBox* w, NoCallbacks&) { return onTextBox(n, w); });
    buildKind(config, screen.checkBoxes, true, checkBoxes, &checkboxCallbacks,
              [this](const String& n, GuiCheckbox* w, CheckboxCallback& c) { return onCheckbox(n, w, c); });
    buildKind(config, screen.radioButtons, true, radioButtons, &radioButtonCallbacks,
              [this](const String& n, GuiRadioButton* w, RadioButtonCallback& c) { return onRadioButton(n, w, c); });
    buildKind(config, screen.sliders, true, sliders, &sliderCallbacks,
              [this](const String& n, GuiSlider* w, SliderCallback& c) { return onSlider(n, w, c); });
    buildKind(config, screen.slotButtons, true, slotButtons, &slotButtonCallbacks,
              [this](const String& n, GuiSlotButton* w, SlotButtonCallbacks& c) { return onSlotButton(n, w, c); });
    // With false, images get defaultTheme() whatever their theme key says.
    buildKind(config, screen.images, false, images, static_cast<Array<NoCallbacks>*>(nullptr),
              [this](const String& n, GuiImageRect* w, NoCallbacks&) { return onImage(n, w); });
    buildKind(config, screen.labels, true, labels, static_cast<Array<NoCallbacks>*>(nullptr),
              [this](const String& n, GuiLabelRect* w, NoCallbacks&) { return onLabel(n, w); });
    buildKind(config, screen.buttonRects, true, buttonRects, &buttonCallbacks,
              [this](const String& n, GuiButtonRect* w, ButtonCallback& c) { return onButton(n, w, c); });
}

// Peeks at the layer of the kind's next widget in this frame. The int32_t maximum marks a kind
// that is used up, so a widget's own layer has to stay below it.
int32_t GuiHierarchy::layerAt(int32_t kind) const
{
    const int32_t i = m_updateCursors[kind];
    auto at = [i](const auto& widgets) {
        return i < widgets.count() ? widgets[i]->layer : std::numeric_limits<int32_t>::max();
    };
    switch (Kind(kind)) {
    case MenuKind: return at(menus);
    case ListKind: return at(lists);
    case IconGridKind: return at(iconGrids);
    case TextBoxKind: return at(textBoxes);
    case CheckboxKind: return at(checkBoxes);
    case RadioButtonKind: return at(radioButtons);
    case SliderKind: return at(sliders);
    case SlotButtonKind: return at(slotButtons);
    case ImageKind: return at(images);
    case LabelKind: return at(labels);
    case ButtonKind: return at(buttonRects);
    }
    return std::numeric_limits<int32_t>::max();
}

void GuiHierarchy::updateOne(int32_t kind, Gui& gui, float time, float fade)
{
    // The cursor must still be inside the array, which update checks through layerAt. Without the
    // increment the while loop in update would not end.
    const int32_t i = m_updateCursors[kind]++;
    switch (Kind(kind)) {
    case MenuKind:
        menus[i]->update(gui, time, fade, menuCallbacks[i]);
        break;
    case ListKind: {
        // References into the arrays are held while callbacks run, so a list callback must not
        // rebuild or clear them.
        GuiList& list = *lists[i];
        ListCallbacks& callbacks = listCallbacks[i];
        list.update(gui, time, fade, callbacks.click, callbacks.hover, callbacks.scroll);
        if (callbacks.backgroundClick && !list.isHidden) {
            const Rect2f box = list.rect(fade);
            // With 5 rows, firstVisibleRow 2 and space for 6, min(3, 6) gives 3 rows shown. A
            // firstVisibleRow past the last row gives a negative number, hence the max with 0
            // below.
            const int32_t shown = std::min(list.rows.count() - list.firstVisibleRow, list.visibleRowCount());
            // The free strip starts under the last shown row: y 100, border 2 and 3 rows of 32
            // give 198, which leaves 102 of a box 200 high.
            const float rowsEnd = box.y + list.borderWidth + float(std::max(shown, 0)) * list.rowHeight;
            const Rect2f below{box.x, rowsEnd, box.width, box.y + box.height - rowsEnd};
            // Rows that fill the box leave no height and so no background to click. Each button is
            // tested separately, so both can report in one frame.
            for (Gui::MouseButton button : {Gui::Left, Gui::Right})
                if (below.height > 0.0f && (gui.testButton(below, button).flags & Gui::Clicked))
                    callbacks.backgroundClick(button);
        }
        break;
    }
    case IconGridKind: {
        IconGridCallbacks& callbacks = iconGridCallbacks[i];
        iconGrids[i]->update(gui, time, fade, callbacks.click, callbacks.hover, callbacks.drag, callbacks.drop);
        break;
    }
    case TextBoxKind:
        textBoxes[i]->update(gui, fade);
        break;
    case CheckboxKind: {
        GuiCheckbox& box = *checkBoxes[i];
        const CheckboxCallback& callback = checkboxCallbacks[i];
        box.update(gui, fade, box.value, [&](bool value) {
            // Stored before the callback, which can then read the new state from the widget; the
            // value is kept even when no callback was set.
            box.value = value;
            if (callback)
                callback(value);
        });
        break;
    }
    case RadioButtonKind:
        radioButtons[i]->update(gui, time, fade, radioButtonCallbacks[i]);
        break;
    case SliderKind: {
        GuiSlider& slider = *sliders[i];
        const SliderCallback& callback = sliderCallbacks[i];
        slider.update(gui, time, fade, slider.value, [&](float value) {
            slider.value = value;
            if (callback)
                callback(value);
        });
        break;
    }
    case SlotButtonKind: {
        SlotButtonCallbacks& callbacks = slotButtonCallbacks[i];
        slotButtons[i]->update(gui, time, fade, callbacks.button, callbacks.hover);
        break;
    }
    case ImageKind:
        images[i]->update(gui, fade);
        break;
    case LabelKind:
        labels[i]->update(gui, fade);
        break;
    case ButtonKind:
        buttonRects[i]->update(gui, time, fade, buttonCallbacks[i]);
        break;
    }
}

// Each pass finds the lowest layer still waiting and runs its widgets in kind order. With menus in
// layers 0 and 2 and images in 0 and 1, the passes run menu 0 and image 0, then image 1, then menu
// 1. Within a layer menus come before images, so an image that has to run ahead of a menu needs a
// lower layer.
void GuiHierarchy::update(Gui& gui, float time, float fade)
{
    for (int32_t& cursor : m_updateCursors)
        cursor = 0;
    for (;;) {
        int32_t layer = std::numeric_limits<int32_t>::max();
        for (int32_t kind = 0; kind < kKindCount; ++kind)
            layer = std::min(layer, layerAt(kind));
        // Every cursor is past its array's end; a screen without widgets returns here on the first
        // pass.
        if (layer == std::numeric_limits<int32_t>::max())
            return;
        for (int32_t kind = 0; kind < kKindCount; ++kind)
            while (layerAt(kind) == layer)
                updateOne(kind, gui, time, fade);
    }
}

// Also reached for a widget that the description has but its hook dropped, since find searches the
// adopted ones.
void GuiHierarchy::throwMissingWidget(const char* kind, const char* name) const
{
    throwMissingMenuPart(String::format("%s \"%s\" of screen \"%s\"", kind, name, m_screenName.cStr()));
}

// The default hooks adopt the widget and leave its callback slots empty, so a subclass overrides
// just the kinds it wants to wire up or filter.
bool GuiHierarchy::onMenu(const String&, GuiMenu*, MenuCallback&) { return true; }
bool GuiHierarchy::onList(const String&, GuiList*, ListCallbacks&) { return true; }
bool GuiHierarchy::onIconGrid(const String&, GuiIconGrid*, IconGridCallbacks&) { return true; }
bool GuiHierarchy::onTextBox(const String&, GuiTextBox*) { return true; }
bool GuiHierarchy::onCheckbox(const String&, GuiCheckbox*, CheckboxCallback&) { return true; }
bool GuiHierarchy::onRadioButton(const String&, GuiRadioButton*, RadioButtonCallback&) { return true; }
bool GuiHierarchy::onSlider(const String&, GuiSlider*, SliderCallback&) { return true; }
bool GuiHierarchy::onSlotButton(const String&, GuiSlotButton*, SlotButtonCallbacks&) { return true; }
bool GuiHierarchy::onImage(const String&, GuiImageRect*) { return true; }
bool GuiHierarchy::onLabel(const String&, GuiLabelRect*) { return true; }
bool GuiHierarchy::onButton(const String&, GuiButtonRect*, ButtonCallback&) { return true; }

} // namespace kj
