// The widget hierarchy built from small menu description files: loading, the kind and layer order
// of building and updating, the hooks, lookups by name, and the errors of an incomplete file; and
// the widgets' behaviour under the pointer (menus, lists, checkboxes, sliders, radio buttons,
// button rectangles, icon grids and slot buttons).
#include "GuiInput.h"
#include "RecordingCanvas.h"

#include "engine/core/Exception.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/io/WinFileSystem.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kjtest {
namespace {

using kj::Gui;

// Two screens: TEST with a menu, labels and images on three layers, and a bare OTHER.
const char* const kMenuFile = R"(
MenuConfig {
    themes = {
        "Plain" : { fontSize = 20 colorDefault = (255, 255, 255) colorHover = (255, 0, 0) colorActive = (0, 255, 0)
                    colorDisabled = (128, 128, 128, 128) soundClick = "Click" soundHover = "Hover" }
    }
    screens = {
        "TEST" : {
            menus = {
                "MAIN" : { theme = "Plain" positionEnd = (100, 100) size = (200, 40) layer = 1
                           items = [ { action = "START" name = "Start" }
                                     { action = "LOAD" name = "Load" isEnabled = false }
                                     { action = "QUIT" name = "Quit" } ] }
            }
            labels = {
                "TITLE" : { theme = "Plain" text = "Title" positionEnd = (100, 20) size = (400, 60) layer = 2 }
                "FOOTER" : { theme = "Plain" text = "Footer" positionEnd = (100, 660) size = (400, 40) }
            }
            images = {
                "BACKGROUND" : { image = "Panel" positionEnd = (0, 0) size = (1280, 720) layer = 0 }
                "BADGE" : { image = "Badge" positionStart = (0, 500) positionEnd = (1000, 500) size = (64, 64) layer = 3 }
            }
        }
        "OTHER" : { }
    }
}
)";

// Google Test builds a new fixture for each test, so each one has its own temporary directory and
// starts with an empty m_logged. The menu text takes the real path: written to disk by put, then
// read back through WinFileSystem by load.
class GuiHierarchyTest : public testing::Test {
protected:
    // Each call in a test uses the same file name, so the path of an earlier call then leads to
    // the later text.
    std::string put(const std::string& text)
    {
        const std::string path = m_dir.file("Menu.txt");
        writeFile(path, text);
        return path;
    }
    // Exceptions of the load pass through, so a test can expect them. The path string is a
    // temporary that lives until the end of the statement, which keeps its c_str() valid for the
    // whole call.
    void load(kj::GuiHierarchy& hierarchy, const std::string& text, const char* screen)
    {
        hierarchy.load(kj::WinFileSystem::instance(), put(text).c_str(), screen);
    }
    // Expects the load to fail: gives back the exception's message and leaves what was written to
    // stderr in m_logged. A load that succeeds gives an empty string and leaves m_logged as it
    // was, so compare the message first. Exceptions that are not a kj::Exception pass through.
    std::string errorOf(const std::string& text, const char* screen)
    {
        kj::GuiHierarchy hierarchy;
        // The capture has to begin before the load, or the logged error would go to the real
        // stderr.
        StderrCapture capture;
        try {
            load(hierarchy, text, screen);
        } catch (const kj::Exception& e) {
            m_logged = capture.take();
            return e.getMessage();
        }
        return "";
    }

    TempDir m_dir;
    // Stderr text of the last expected failure, for comparing the log with the exception's
    // message.
    std::string m_logged;
};

// FOOTER names no layer and stands after TITLE in the file, so finding it first shows both the
// default layer 0 and that the order comes from the layers, not from the file.
TEST_F(GuiHierarchyTest, LoadBuildsEveryWidgetOfTheScreenInLayerOrder)
{
    kj::GuiHierarchy hierarchy;
    load(hierarchy, kMenuFile, "TEST");
    ASSERT_EQ(hierarchy.menus.count(), 1);
    EXPECT_EQ(hierarchy.menuCallbacks.count(), 1);
    // The counts before an index are ASSERTs: a wrong count ends the test instead of letting the
    // next lines read past the array.
    ASSERT_EQ(hierarchy.labels.count(), 2);
    EXPECT_EQ(hierarchy.labels[0]->name, "FOOTER"); // layer 0 before layer 2
    EXPECT_EQ(hierarchy.labels[1]->name, "TITLE");
    ASSERT_EQ(hierarchy.images.count(), 2);
    EXPECT_EQ(hierarchy.images[0]->name, "BACKGROUND");
    // The disabled LOAD entry counts as an item too.
    EXPECT_EQ(hierarchy.menu("MAIN").items.count(), 3);
    EXPECT_EQ(hierarchy.label("TITLE").text, "Title");
    EXPECT_FLOAT_EQ(hierarchy.label("TITLE").style.size, 20.0f); // the theme's
    EXPECT_EQ(hierarchy.screenName(), "TEST");
}

TEST_F(GuiHierarchyTest, UpdateRunsTheWidgetsLayerByLayer)
{
    kj::GuiHierarchy hierarchy;
    load(hierarchy, kMenuFile, "TEST");
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    // update only queues the drawing in the Gui; draw then plays the queue to the canvas, so the
    // recorded calls show the final order across all kinds of widget.
    hierarchy.update(gui, 0.0f, 1.0f);
    RecordingCanvas canvas;
    gui.draw(canvas, false);
    std::vector<std::string> drawn;
    for (const RecordingCanvas::Call& call : canvas.calls)
        drawn.push_back(call.name);
    // The layer outranks the kind. Layer 0 holds Panel and Footer, with the image before the
    // label; layer 1 the three menu items; layer 2 Title; and layer 3 Badge, an image that still
    // comes after all the texts.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Panel", "Footer", "Start", "Load", "Quit", "Title", "Badge"}));
}

TEST_F(GuiHierarchyTest, WidgetsMoveFromTheirStartAsTheScreenFadesIn)
{
    kj::GuiHierarchy hierarchy;
    load(hierarchy, kMenuFile, "TEST");
    const kj::GuiImageRect& badge = hierarchy.image("BADGE");
    EXPECT_FLOAT_EQ(badge.position(0.0f).x, 0.0f);
    // Halfway through the fade the badge is well past the middle, 500: the move is fast at first
    // and slows towards its end. The expected value fits 1 - (1 - 0.5)^3 = 0.875 of the 1000
    // units.
    EXPECT_FLOAT_EQ(badge.position(0.5f).x, 875.0f);
    EXPECT_FLOAT_EQ(badge.position(1.0f).x, 1000.0f);
    // Without a start the widget stays at its end; faded, its colour is too.
    EXPECT_FLOAT_EQ(hierarchy.image("BACKGROUND").position(0.0f).x, 0.0f);
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    // Updating the one widget by itself keeps the others out of the queue, so the canvas gets a
    // single call.
    hierarchy.image("BACKGROUND").update(gui, 0.5f);
    RecordingCanvas canvas;
    gui.draw(canvas, false);
    ASSERT_EQ(canvas.calls.size(), 1u);
    // Half of an opaque 255 is 127.5, which is expected to round up to 128, not to be cut to 127.
    EXPECT_EQ(canvas.calls[0].color.a, 128);
}

// Keeps what it saw and drops the labels.
class DroppingHierarchy : public kj::GuiHierarchy {
public:
    // Returning true keeps the menu. The callback is passed by reference, and what is assigned
    // here is what the hierarchy calls later. It captures this, so it must not be called once this
    // object is gone.
    bool onMenu(const kj::String& name, kj::GuiMenu* menu, MenuCallback& callback) override
    {
        seen.push_back("menu " + std::string(name.cStr()));
        callback = [this](const kj::String& action) { actions.push_back(action.cStr()); };
        return true;
    }
    // Returning false makes the hierarchy drop the widget. The name is noted first, so seen also
    // holds the labels that are missing from the labels array afterwards.
    bool onLabel(const kj::String& name, kj::GuiLabelRect*) override
    {
        seen.push_back("label " + std::string(name.cStr()));
        return false;
    }
    bool onImage(const kj::String& name, kj::GuiImageRect*) override
    {
        seen.push_back("image " + std::string(name.cStr()));
        return true;
    }
    // The hook calls in the order they came, as kind and name.
    std::vector<std::string> seen;
    // The actions the menu passed to the callback set in onMenu.
    std::vector<std::string> actions;
};

TEST_F(GuiHierarchyTest, HooksSeeEveryWidgetInKindOrderAndCanDropThem)
{
    DroppingHierarchy hierarchy;
    load(hierarchy, kMenuFile, "TEST");
    // Menus come before images and images before labels, although the file lists the labels before
    // the images. Within a kind the layer decides: BACKGROUND (0) before BADGE (3), FOOTER (0)
    // before TITLE (2).
    EXPECT_EQ(hierarchy.seen, (std::vector<std::string>{"menu MAIN", "image BACKGROUND", "image BADGE", "label FOOTER",
                                                        "label TITLE"}));
    EXPECT_TRUE(hierarchy.labels.isEmpty());
    EXPECT_EQ(hierarchy.images.count(), 2);

    // The menu's callback is the one the hook set: a click on "Quit" (the third item) reaches it.
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    // The menu starts at (100, 100) and each item is 200 by 40, so the third covers x 100 to 300
    // and y 180 to 220.
    click(gui, 150, 190);
    hierarchy.update(gui, 0.0f, 1.0f);
    EXPECT_EQ(hierarchy.actions, (std::vector<std::string>{"QUIT"}));
    EXPECT_EQ(gui.queuedSounds().count(), 1); // the hover sound as the pointer came over it
}

// Records, when the menu's callback goes, whether the widgets were already deleted and the menu
// description was still there.
class TeardownHierarchy : public kj::GuiHierarchy {
public:
    // Its destructor is the probe: it runs when the last copy of the callback goes and looks at
    // the owner at that moment.
    struct Guard {
        TeardownHierarchy* owner = nullptr;
        std::vector<std::string>* log = nullptr;
        ~Guard()
        {
            // A guard that was never given an owner has nothing to look at and logs nothing.
            if (!owner)
                return;
            // The text is put together from the owner's state at this moment, so a change in the
            // order of teardown changes the logged words. One widget left in any of the three
            // arrays is enough for "left".
            log->push_back(std::string("callback: widgets ") +
                           (owner->menus.isEmpty() && owner->images.isEmpty() && owner->labels.isEmpty() ? "gone"
                                                                                                           : "left") +
                           ", config " + (owner->menuConfig() ? "kept" : "gone"));
        }
    };
    // The log is held by reference and has to outlive the hierarchy, because the entry is written
    // during its teardown.
    explicit TeardownHierarchy(std::vector<std::string>& log) : m_log(log) {}
    bool onMenu(const kj::String&, kj::GuiMenu*, MenuCallback& callback) override
    {
        // A shared pointer, because callbacks may be copied: the copies share one guard, so one
        // line is logged, when the last of them goes. A guard captured by value would log for each
        // copy destroyed.
        auto guard = std::make_shared<Guard>();
        guard->owner = this;
        // m_log is a reference, so this is the address of the test's own vector and not of a
        // member of this object, which is being torn down when the guard writes.
        guard->log = &m_log;
        // The lambda does nothing but hold the guard. Once onMenu returns and its local pointer is
        // gone, only the callback keeps the guard alive.
        callback = [guard](const kj::String&) {};
        return true;
    }

private:
    std::vector<std::string>& m_log;
};

// Teardown deletes every widget first, then the callbacks, and the menu description last.
TEST_F(GuiHierarchyTest, TeardownDeletesWidgetsThenCallbacksThenTheMenuDescription)
{
    // Declared outside the inner block, whose end destroys the hierarchy, so the log can still be
    // read afterwards.
    std::vector<std::string> log;
    {
        TeardownHierarchy hierarchy(log);
        load(hierarchy, kMenuFile, "TEST");
        // Without a callback nothing would be logged, and without widgets "gone" would hold from
        // the start, so both are checked to be there before the teardown.
        ASSERT_EQ(hierarchy.menuCallbacks.count(), 1);
        ASSERT_EQ(hierarchy.images.count() + hierarchy.labels.count(), 4);
    }
    // Comparing the whole vector also shows that the callback was destroyed once and not while the
    // hierarchy was loading.
    EXPECT_EQ(log, (std::vector<std::string>{"callback: widgets gone, config kept"}));
}

TEST_F(GuiHierarchyTest, LoadingAgainReplacesTheWidgets)
{
    kj::GuiHierarchy hierarchy;
    load(hierarchy, kMenuFile, "TEST");
    // OTHER declares no widgets, so whatever the arrays still held after this would be left over
    // from TEST.
    load(hierarchy, kMenuFile, "OTHER");
    EXPECT_TRUE(hierarchy.menus.isEmpty());
    EXPECT_TRUE(hierarchy.menuCallbacks.isEmpty());
    EXPECT_TRUE(hierarchy.images.isEmpty());
    ASSERT_NE(hierarchy.menuConfig(), nullptr);
    // The description keeps both screens of the file, although widgets are built for the named one
    // only.
    EXPECT_EQ(hierarchy.menuConfig()->screens.count(), 2);
}

TEST_F(GuiHierarchyTest, NeverLoadedHierarchyIsEmptyAndTearsDown)
{
    kj::GuiHierarchy hierarchy;
    EXPECT_EQ(hierarchy.menuConfig(), nullptr);
    Gui gui({1280, 720}, {1280, 720});
    // There is nothing to update here; the point is that the call, and the destructor at the end
    // of the test, cope without a menu description.
    hierarchy.update(gui, 0.0f, 1.0f);
    // Building needs a description that has been loaded, and its absence is reported by an
    // exception.
    EXPECT_THROW(hierarchy.buildWidgets("TEST"), kj::Exception);
}

TEST_F(GuiHierarchyTest, MissingPartsAreNamedAndLogged)
{
    // With a lookup the load has to succeed and the search by name fails; without one the load
    // itself has to fail.
    struct Case {
        const char* what;
        std::string file;
        const char* screen;
        const char* lookup; // a menu looked up by name after loading, or null
        const char* message;
    };
    // An empty file is no parse error: it loads as a description without screens, so the error
    // names the screen that was asked for. In the theme case the message names the widget as well,
    // since the theme's name alone would not tell where it is used.
    const Case cases[] = {
        {"screen", kMenuFile, "SCREEN_NONE", nullptr, "screen \"SCREEN_NONE\""},
        {"widget", kMenuFile, "TEST", "PAUSE", "menu \"PAUSE\" of screen \"TEST\""},
        {"theme",
         R"(MenuConfig { screens = { "S" : { labels = { "L" : { theme = "Gone" text = "x" } } } } })", "S", nullptr,
         "theme \"Gone\" of widget \"L\""},
        {"empty file", "", "TEST", nullptr, "screen \"TEST\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        if (c.lookup) {
            kj::GuiHierarchy hierarchy;
            load(hierarchy, c.file, c.screen);
            // The capture begins after the load, so the log holds only what the lookup wrote.
            StderrCapture capture;
            try {
                hierarchy.menu(c.lookup);
            } catch (const kj::Exception& e) {
                message = e.getMessage();
            }
            m_logged = capture.take();
        } else {
            message = errorOf(c.file, c.screen);
        }
        // Only a part of the message is compared, so the text around it may change. If nothing was
        // thrown, message is empty and this check fails.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(m_logged.find(c.message), std::string::npos) << m_logged;
    }
}

TEST_F(GuiHierarchyTest, HostileSizesAndLayersStayInBounds)
{
    kj::GuiHierarchy hierarchy;
    // The extremes are chosen to break plain arithmetic: 1.0e38 divided by 1.0e-30 is 1.0e68,
    // beyond the range of a float, and a layer of 2147483647 used directly as an index would call
    // for an enormous array.
    load(hierarchy, R"(MenuConfig { themes = { "T" : { } } screens = { "S" : {
        iconGrids = { "G" : { theme = "T" columns = 2147483647 rows = -5 } }
        lists = { "L" : { theme = "T" size = (10, 1.0e38) rowHeight = 1.0e-30 } }
        images = { "I" : { image = "Top" layer = 2147483647 } "J" : { image = "Under" layer = -7 } } } } })",
         "S");
    EXPECT_EQ(hierarchy.iconGrid("G").columns, kj::GuiIconGrid::kMaxColumns);
    // A negative row count is raised to one visible row, not to zero.
    EXPECT_EQ(hierarchy.iconGrid("G").visibleRows, 1);
    EXPECT_EQ(hierarchy.list("L").visibleRowCount(), kj::GuiList::kMaxVisibleRows);
    // Layers are clamped at both ends: 2147483647 comes down to kTopLayer and -7 goes up to 0.
    EXPECT_EQ(hierarchy.image("I").layer, Gui::kTopLayer);
    EXPECT_EQ(hierarchy.image("J").layer, 0);
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    hierarchy.update(gui, 0.0f, 1.0f);
    // An image on kTopLayer needs the layers 0 to kTopLayer, which makes kTopLayer + 1 and no
    // more.
    EXPECT_EQ(gui.impl().layers.count(), Gui::kTopLayer + 1);
}

TEST_F(GuiHierarchyTest, MalformedFileIsAParseError)
{
    kj::GuiHierarchy hierarchy;
    // The array opened by [ is closed by a brace, which is an error of syntax and so a ParseError,
    // not the error of a missing part.
    EXPECT_THROW(load(hierarchy, "MenuConfig { screens = { \"S\" : { menus = [ } } }", "S"), kj::ParseError);
    // The failed load leaves no half-read description behind.
    EXPECT_EQ(hierarchy.menuConfig(), nullptr);
}

// ---- Widgets ----

kj::GuiThemeDesc theme()
{
    // Each sound has a name of its own, and the colours keep their defaults; a test that looks at
    // colours sets them itself.
    kj::GuiThemeDesc t;
    t.soundClick = "Click";
    t.soundHover = "Hover";
    t.soundDragRelease = "Drop";
    return t;
}

// Serves the description types that have positionEnd and size. No start is set, so the widget
// rests at (x, y) and covers w by h from there; the caller fills in the rest.
template <class Desc>
Desc placed(float x, float y, float w, float h)
{
    Desc desc;
    desc.positionEnd = {x, y};
    desc.size = {w, h};
    return desc;
}

TEST(GuiMenuTest, ClicksNavigationAndActivation)
{
    // The size is that of one item: the three are stacked and cover y 0 to 50, 50 to 100 and 100
    // to 150.
    kj::GuiMenuDesc desc = placed<kj::GuiMenuDesc>(0, 0, 200, 50);
    desc.items.resize(3);
    desc.items[0].action = "A";
    desc.items[1].action = "B";
    desc.items[1].isEnabled = false;
    desc.items[2].action = "C";
    desc.isSelectable = true;
    kj::GuiMenu menu(desc, theme());
    EXPECT_EQ(menu.highlighted, 0);
    EXPECT_EQ(menu.selected, 0);

    // Next and previous skip the disabled item and wrap.
    menu.selectNext();
    EXPECT_EQ(menu.highlighted, 2);
    menu.selectNext();
    EXPECT_EQ(menu.highlighted, 0);
    menu.selectPrevious();
    EXPECT_EQ(menu.highlighted, 2);

    std::vector<std::string> actions;
    auto record = [&](const kj::String& action) { actions.push_back(action.cStr()); };
    Gui gui({1280, 720}, {1280, 720});
    struct Case {
        int y;
        std::vector<std::string> actions;
        int selected;
    };
    // The menu is shared by the cases, so their order matters: selected carries over wherever a
    // click does nothing. It stays 0 on the disabled item, goes to 2 with "C", back to 0 with "A",
    // and remains 0 for the click below the last item.
    const Case cases[] = {{75, {}, 0} /* disabled */, {125, {"C"}, 2}, {25, {"A"}, 0}, {175, {}, 0} /* below */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        actions.clear();
        gui.beginFrame(0.0f);
        click(gui, 50, c.y);
        menu.update(gui, 0.0f, 1.0f, record);
        // The same Gui serves all cases, so each frame is closed before the next one begins.
        gui.endFrame(false);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(menu.selected, c.selected);
    }
    actions.clear();
    // Runs the callback without any pointer input, under the same rule as a click: a disabled item
    // does nothing.
    menu.activateItem(2, record);
    EXPECT_EQ(actions, (std::vector<std::string>{"C"}));
    menu.activateItem(1, record); // disabled
    EXPECT_EQ(actions.size(), 1u);
}

TEST(GuiListTest, ClickSelectsOnlyWhenAcceptedAndSelectableAndWheelScrolls)
{
    kj::GuiListDesc desc = placed<kj::GuiListDesc>(0, 0, 300, 100);
    // Column 0 covers x 0 to 100 and column 1 x 100 to 300; the height of 100 shows four rows of
    // 25.
    desc.columnWidths = {100.0f, 200.0f};
    desc.columnsSelectable = {false, true};
    desc.rowHeight = 25.0f;
    kj::GuiList list(desc, theme());
    // Ten rows, of which only row 1 is not selectable.
    for (int i = 0; i < 10; ++i)
        list.rows.append({{kj::String::fromInt(i), "row"}, i != 1});
    EXPECT_EQ(list.visibleRowCount(), 4);

    bool accept = true;
    auto onClick = [&](Gui::MouseButton, int32_t, int32_t) { return accept; };
    struct Case {
        int x, y;
        bool accept;
        int row, column; // selection after the click
        int sounds;
    };
    // The selection carries over from case to case, so (0, 1) stays until the last click moves it
    // to row 3 (85 / 25 = 3.4). An accepted click sounds even where nothing can be selected, while
    // a refused one is silent. That 0 also shows that the list queues no hover sound.
    const Case cases[] = {
        {150, 10, true, 0, 1, 1},   // selectable row and column
        {50, 60, true, 0, 1, 1},    // column 0 is not selectable: the click sounds, nothing selected
        {150, 60, false, 0, 1, 0},  // refused
        {150, 35, true, 0, 1, 1},   // row 1 is not selectable
        {150, 85, true, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        accept = c.accept;
        // A new Gui per case, so the count of queued sounds starts from zero.
        Gui gui({1280, 720}, {1280, 720});
        gui.beginFrame(0.0f);
        click(gui, c.x, c.y);
        list.update(gui, 0.0f, 1.0f, onClick, nullptr, nullptr);
        EXPECT_EQ(list.selectedRow, c.row);
        EXPECT_EQ(list.selectedColumn, c.column);
        EXPECT_EQ(gui.queuedSounds().count(), c.sounds);
    }
    // The wheel over the list scrolls it within its rows: towards the user (+) down to the last
    // rows, away from the user (-) back up; scrollToRow brings a row into view.
    const struct {
        int32_t wheel, firstVisibleRow, reported; // reported -1: no scroll to report
    } turns[] = {{-1, 0, -1}, {20, 6, 6}, {-20, 0, 0}, {20, 6, 6}, {-1, 5, 5}};
    // Each turn starts where the last one ended. Ten rows with four visible leave 6 as the highest
    // first row, so 20 steps stop at 6 and the following -1 gives 5. The callback reports the row
    // reached, and only if it changed.
    for (const auto& turn : turns) {
        Gui gui({1280, 720}, {1280, 720});
        gui.handleInput(mouseEvent(kj::MousePhase::Move, 10, 10), nullptr);
        gui.handleInput(wheelEvent(turn.wheel), nullptr);
        int32_t reported = -1;
        list.update(gui, 0.0f, 1.0f, onClick, nullptr, [&](int32_t first) { reported = first; });
        EXPECT_EQ(list.firstVisibleRow, turn.firstVisibleRow) << turn.wheel;
        EXPECT_EQ(reported, turn.reported) << turn.wheel;
    }
    // The list stands at row 5 here. Row 1 lies above the view and becomes its first row. Row 9
    // lies below the view of 1 to 4 and becomes its last, which makes the first 9 - 4 + 1 = 6.
    list.scrollToRow(1);
    EXPECT_EQ(list.firstVisibleRow, 1);
    list.scrollToRow(9);
    EXPECT_EQ(list.firstVisibleRow, 6);
}

// The colour of the queued text, or transparent black when none is queued.
kj::RGBA queuedTextColor(const Gui& gui, const char* text)
{
    // Looks at what update has queued, before any drawing, and takes the first match from the
    // lowest layer up. The kind is tested before params is used, because here params is an index
    // into textStyles.
    for (const kj::Array<Gui::Op>& layer : gui.impl().layers)
        for (const Gui::Op& op : layer)
            if (op.kind == Gui::OpKind::Text && op.name == text)
                return gui.impl().textStyles[op.params].color;
    return {0, 0, 0, 0};
}

// A selected cell's text is drawn dark on a light selection (the key-binding list's pulse is
// opaque white when a capture starts) and in the theme's colour on a faint one.
TEST(GuiListTest, ASelectedCellsTextStaysReadableOnTheSelection)
{
    kj::GuiListDesc desc = placed<kj::GuiListDesc>(0, 0, 300, 100);
    desc.columnWidths = {100.0f, 200.0f};
    desc.rowHeight = 25.0f;
    kj::GuiThemeDesc look = theme();
    look.colorDefault = {235, 230, 215, 255};
    kj::GuiList list(desc, look);
    list.rows.append({{"Sprint", "Shift"}, true});
    // The selection is set directly, so no click is needed and no pointer is over the list.
    list.selectedRow = 0;
    list.selectedColumn = 1;
    const struct {
        kj::RGBA selection;
        bool dark;
    } cases[] = {{{255, 255, 255, 255}, true}, {{160, 160, 160, 200}, true}, {{128, 128, 128, 0}, false}};
    for (const auto& c : cases) {
        list.selectionColor = c.selection;
        Gui gui({1280, 720}, {1280, 720});
        gui.beginFrame(0.0f);
        list.update(gui, 0.0f, 1.0f, nullptr, nullptr, nullptr);
        const kj::RGBA shift = queuedTextColor(gui, "Shift");
        // The theme's red is 235, so a red below 100 can only be the dark text. The limit leaves
        // the exact dark shade open.
        EXPECT_EQ(shift.r < 100, c.dark) << int(c.selection.a);
        // Only one cell of the row is selected, so the name in column 0 must not change with it.
        EXPECT_EQ(queuedTextColor(gui, "Sprint").r, 235) << "an unselected cell keeps the theme's colour";
    }
}

} // namespace
} // namespace kjtest

namespace kjtest {
namespace {

using kj::Gui;

// The unnamed namespace is the same one as above, reopened in the same file, so a second theme()
// would be a redefinition; hence the other name. For the same reason queuedTextColor can be used
// below.
kj::GuiThemeDesc plainTheme()
{
    kj::GuiThemeDesc t;
    t.soundClick = "Click";
    t.soundHover = "Hover";
    t.soundDragRelease = "Drop";
    return t;
}

template <class Desc>
Desc at(float x, float y, float w, float h)
{
    Desc desc;
    desc.positionEnd = {x, y};
    desc.size = {w, h};
    return desc;
}

TEST(GuiControlTest, CheckboxTogglesOnAClick)
{
    kj::GuiCheckbox box(at<kj::GuiCheckboxDesc>(0, 0, 200, 40), plainTheme());
    bool value = false;
    // The box and the value are kept between the two rounds: the first click turns false into
    // true, the second turns it back.
    for (bool expected : {true, false}) {
        Gui gui({1280, 720}, {1280, 720});
        gui.beginFrame(0.0f);
        click(gui, 100, 20);
        // updateBound takes the value by reference and changes it itself, without a callback.
        box.updateBound(gui, 1.0f, value);
        EXPECT_EQ(value, expected);
    }
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    click(gui, 300, 20); // outside
    box.updateBound(gui, 1.0f, value);
    EXPECT_FALSE(value);
}

TEST(GuiControlTest, SliderFollowsThePointerOnItsTrack)
{
    // The track is the right half: x from 200 to 400.
    kj::GuiSliderDesc desc = at<kj::GuiSliderDesc>(0, 0, 400, 40);
    desc.minValue = 10.0f;
    desc.maxValue = 20.0f;
    kj::GuiSlider slider(desc, plainTheme());
    struct Case {
        int pressX, holdX;
        float reported; // -1: no call
    };
    // Position is (x - 200) / 200, so 250 gives 0.25. Once the press began on the track, the
    // slider follows the pointer beyond both ends and clamps to 1 or 0. A press at 100, left of
    // the track, never takes hold, even when the pointer then moves onto it.
    const Case cases[] = {{250, 250, 0.25f}, {300, 450, 1.0f}, {300, 150, 0.0f}, {100, 300, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressX);
        Gui gui({1280, 720}, {1280, 720});
        gui.handleInput(mouseEvent(kj::MousePhase::Move, c.pressX, 20), nullptr);
        // No release follows, so the button is still held when the slider is updated.
        gui.handleInput(mouseEvent(kj::MousePhase::ButtonDown, c.pressX, 20), nullptr);
        gui.handleInput(mouseEvent(kj::MousePhase::Move, c.holdX, 20), nullptr);
        float reported = -1.0f;
        slider.update(gui, 0.0f, 1.0f, 0.5f, [&](float p) { reported = p; });
        EXPECT_FLOAT_EQ(reported, c.reported);
    }
    // 10 + 0.25 * (20 - 10) = 12.5. The way back is clamped: 30 would be position 2 and gives 1.
    EXPECT_FLOAT_EQ(slider.toValue(0.25f), 12.5f);
    EXPECT_FLOAT_EQ(slider.toPosition(30.0f), 1.0f);

    // A caption wider than the left half pushes the track after it (a gap of 12): x from 272.
    slider.captionWidth = 260.0f;
    // The track is now 400 - 272 = 128 wide. 250 was on it before and is left of it now; 336 is
    // its middle, (336 - 272) / 128 = 0.5.
    const Case wide[] = {{250, 250, -1.0f}, {336, 336, 0.5f}};
    for (const Case& c : wide) {
        SCOPED_TRACE(c.pressX);
        Gui gui({1280, 720}, {1280, 720});
        gui.handleInput(mouseEvent(kj::MousePhase::Move, c.pressX, 20), nullptr);
        gui.handleInput(mouseEvent(kj::MousePhase::ButtonDown, c.pressX, 20), nullptr);
        float reported = -1.0f;
        slider.update(gui, 0.0f, 1.0f, 0.0f, [&](float p) { reported = p; });
        EXPECT_FLOAT_EQ(reported, c.reported);
    }
}

TEST(GuiControlTest, RadioButtonSelectsTheClickedOption)
{
    kj::GuiRadioButtonDesc desc = at<kj::GuiRadioButtonDesc>(0, 0, 400, 40);
    desc.options = {"Low", "Medium", "High", "Ultra"}; // 50 units each from x = 200
    kj::GuiRadioButton radio(desc, plainTheme());
    EXPECT_EQ(radio.selected, -1);
    int32_t chosen = -1;
    Gui gui({1280, 720}, {1280, 720});
    // (320 - 200) / 50 = 2.4, which is option 2, counted from 0.
    click(gui, 320, 20);
    radio.update(gui, 0.0f, 1.0f, [&](int32_t option) { chosen = option; });
    EXPECT_EQ(chosen, 2);
    // The button stores the choice itself as well as reporting it.
    EXPECT_EQ(radio.selected, 2);
}

// The chosen option is drawn in the theme's active colour, the others in its default colour:
// the accent colour, dimmed while the group has no focus, read as a disabled option.
TEST(GuiControlTest, RadioButtonDrawsTheChosenOptionInTheActiveColour)
{
    kj::GuiRadioButtonDesc desc = at<kj::GuiRadioButtonDesc>(0, 0, 400, 40);
    desc.options = {"Low", "Medium", "High", "Ultra"};
    kj::GuiThemeDesc look = plainTheme();
    look.colorDefault = {235, 230, 215, 255};
    look.colorActive = {238, 194, 108, 255};
    kj::GuiRadioButton radio(desc, look);
    radio.selected = 2;
    // The accent is set to a colour unlike the other two, so a text drawn in it would fail both
    // checks.
    radio.accentColor = {180, 207, 201, 140};
    Gui gui({1280, 720}, {1280, 720});
    gui.beginFrame(0.0f);
    radio.update(gui, 0.0f, 1.0f, nullptr);
    EXPECT_EQ(queuedTextColor(gui, "High"), look.colorActive);
    EXPECT_EQ(queuedTextColor(gui, "Low"), look.colorDefault);
}

TEST(GuiControlTest, ButtonRectReportsTheRightButtonWhenItActsElseTheLeft)
{
    kj::GuiButtonRect button(at<kj::GuiButtonRectDesc>(0, 0, 100, 40), plainTheme());
    struct Case {
        kj::MouseButton pressed;
        bool released;
        Gui::MouseButton reported;
        uint32_t flags;
    };
    // Press and release reach the button in one update, so Clicked and Released come together; a
    // press without a release gives Held. The middle button is not followed: the state is that of
    // the left one, with nothing but Hovered.
    const Case cases[] = {
        {kj::MouseButton::Left, true, Gui::Left, Gui::Hovered | Gui::Clicked | Gui::Released},
        {kj::MouseButton::Right, true, Gui::Right, Gui::Hovered | Gui::Clicked | Gui::Released},
        {kj::MouseButton::Right, false, Gui::Right, Gui::Hovered | Gui::Held},
        {kj::MouseButton::Middle, true, Gui::Left, Gui::Hovered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pressed));
        Gui gui({1280, 720}, {1280, 720});
        gui.handleInput(mouseEvent(kj::MousePhase::Move, 50, 20), nullptr);
        gui.handleInput(mouseEvent(kj::MousePhase::ButtonDown, 50, 20, c.pressed), nullptr);
        if (c.released)
            gui.handleInput(mouseEvent(kj::MousePhase::ButtonUp, 50, 20, c.pressed), nullptr);
        // The count is needed because the callback also runs when no button acts, as in the
        // middle-button case.
        int calls = 0;
        Gui::ButtonState seen;
        button.update(gui, 0.0f, 1.0f, [&](const Gui::ButtonState& s) {
            ++calls;
            seen = s;
        });
        EXPECT_EQ(calls, 1) << "called every frame";
        EXPECT_EQ(seen.button, c.reported);
        EXPECT_EQ(seen.flags, c.flags);
    }
}

TEST(GuiControlTest, IconGridClicksDragsAndDrops)
{
    kj::GuiIconGridDesc desc = at<kj::GuiIconGridDesc>(0, 0, 50, 50);
    desc.columns = 3;
    desc.rows = 2;
    kj::GuiIconGrid grid(desc, plainTheme());
    // Cells are numbered row by row: 4 = 1 * 3 + 1 is row 1, column 1, which covers 50 to 100 both
    // ways and so holds the point (75, 75).
    grid.cells.resize(6);
    grid.cells[4].icon = "Sword";

    std::vector<std::string> events;
    auto onClick = [&](Gui::MouseButton, int32_t r, int32_t c) {
        events.push_back("click " + std::to_string(r) + "," + std::to_string(c));
        return true;
    };
    auto onDrag = [&](Gui::MouseButton, int32_t r, int32_t c) {
        events.push_back("drag " + std::to_string(r) + "," + std::to_string(c));
        return true;
    };
    auto onDrop = [&](Gui::MouseButton) {
        events.push_back("drop");
        return true;
    };
    Gui gui({1280, 720}, {1280, 720});
    // One Gui and one grid serve all frames, because a press, the distance moved and the drag last
    // over several of them.
    auto frame = [&](std::initializer_list<kj::InputEvent> input) {
        gui.beginFrame(0.0f);
        for (const kj::InputEvent& e : input)
            gui.handleInput(e, nullptr);
        grid.update(gui, 0.0f, 1.0f, onClick, nullptr, onDrag, onDrop);
        gui.endFrame(false);
    };
    using enum kj::MousePhase;
    frame({mouseEvent(Move, 75, 75), mouseEvent(ButtonDown, 75, 75), mouseEvent(ButtonUp, 75, 75)});
    EXPECT_EQ(grid.selectedRow, 1);
    EXPECT_EQ(grid.selectedColumn, 1);
    // A press that moves 4 units is no drag yet; past 5 it is, once.
    frame({mouseEvent(ButtonDown, 75, 75), mouseEvent(Move, 79, 75)});
    frame({mouseEvent(Move, 82, 75)});
    frame({mouseEvent(Move, 90, 75)});
    // Every release over the grid is offered as a drop (a drag may have begun in another grid);
    // this one is a click too, on the cell that was pressed.
    frame({mouseEvent(ButtonUp, 90, 75)});
    // The first click and drop come from the first frame. The move to 82 is 7 units from the press
    // and starts the drag; the move to 90 adds nothing. The release at 90 is still in the pressed
    // cell, which gives the last click and drop.
    EXPECT_EQ(events, (std::vector<std::string>{"click 1,1", "drop", "drag 1,1", "click 1,1", "drop"}));

    // The wheel scrolls by rows, within the rows the cells fill: towards the user down, away up.
    grid.cells.resize(12);
    // Twelve cells in three columns make four rows, of which two are visible, so five steps stop
    // at first row 2.
    frame({mouseEvent(Move, 10, 10), wheelEvent(5)});
    EXPECT_EQ(grid.firstVisibleRow, 2);
    frame({mouseEvent(Move, 10, 10), wheelEvent(-1)});
    EXPECT_EQ(grid.firstVisibleRow, 1);
}

TEST(GuiControlTest, DisabledSlotButtonIsNeitherDrawnNorTested)
{
    kj::GuiSlotButtonDesc desc = at<kj::GuiSlotButtonDesc>(0, 0, 64, 64);
    desc.image = "EmptySlot";
    kj::GuiSlotButton slot(desc, plainTheme());
    int calls = 0;
    auto onButton = [&](Gui::MouseButton, const Gui::ButtonState&) { ++calls; };
    // The enabled round comes first and shows that the click hits and the picture is drawn, so the
    // zeros of the second round can only come from isEnabled.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        slot.isEnabled = enabled;
        calls = 0;
        Gui gui({1280, 720}, {1280, 720});
        click(gui, 30, 30);
        slot.update(gui, 0.0f, 1.0f, onButton, nullptr);
        RecordingCanvas canvas;
        gui.draw(canvas, false);
        EXPECT_EQ(calls, enabled ? 1 : 0);
        EXPECT_EQ(canvas.names(RecordingCanvas::Call::Image),
                  enabled ? std::vector<std::string>{"EmptySlot"} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace kjtest
