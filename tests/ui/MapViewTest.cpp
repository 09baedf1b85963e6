// The map view's navigation: pan and zoom limits, the wheel and the drag, the waypoint toggle and
// the sticks with their dead zone; and the map's records: the marker vertex layout and the map
// configuration's text form.
#include "ui/MapConfig.h"
#include "ui/MapView.h"

#include "engine/app/InputEvent.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/render/VertexLayout.h"
#include "game/InputState.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives a MapView without a screen, through direct calls, a simulated pointer and stick values,
// and checks the part of the map it then shows. That part is a rectangle in fractions of the map,
// starting as the whole map at (0, 0, 1, 1), and each input ends up moving or resizing it within
// the map. The later tests cover the vertex layouts of the markers and the reading of the map
// configuration from an archive.
struct Pan {
    float zoom;
    kj::Vector2<float> pan;
    kj::Rect2f expected;
};

TEST(MapViewTest, PanAndZoomStayWithinTheMapAndTheLimits)
{
    const float third = 1.0f / 3.0f;
    // The zoom amount is taken off every side, so -0.02 moves the corner to 0.02 and leaves a
    // width of 1 - 2 * 0.02 = 0.96. A pan is then held so that the view stays on the map: at width
    // 0.6 the corner can go no further than 0.4.
    const Pan cases[] = {
        {0.02f, {0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},            // zooming out of the whole map
        {-0.02f, {0.0f, 0.0f}, {0.02f, 0.02f, 0.96f, 0.96f}},       // one wheel notch in
        {-1.0f, {0.0f, 0.0f}, {0.5f - third / 2, 0.5f - third / 2, third, third}}, // stops at a third, centred
        {-0.2f, {-1.0f, 0.0f}, {0.0f, 0.2f, 0.6f, 0.6f}},           // dragged past the left edge
        {-0.2f, {5.0f, 5.0f}, {0.4f, 0.4f, 0.6f, 0.6f}},            // past the right and bottom edges
    };
    for (const Pan& c : cases) {
        // A new view for each case, since panAndZoom works from the current one.
        MapView view;
        view.panAndZoom(c.zoom, c.pan);
        EXPECT_NEAR(view.view.x, c.expected.x, 1e-6f) << c.zoom;
        EXPECT_NEAR(view.view.y, c.expected.y, 1e-6f) << c.zoom;
        EXPECT_NEAR(view.view.width, c.expected.width, 1e-6f) << c.zoom;
        EXPECT_NEAR(view.view.height, c.expected.height, 1e-6f) << c.zoom;
    }
    MapView view;
    view.panAndZoom(-5.0f, {0.0f, 0.0f});
    uint32_t bits = 0;
    // Compares the bits, because the tolerance of 1e-6 above would let a neighbouring float pass.
    std::memcpy(&bits, &view.view.width, 4);
    EXPECT_EQ(bits, 0x3EAAAAABu) << "the limit is exactly the single-precision third";
}

// A Gui over a 1280 x 720 window with the pointer at p; buttons pressed as given.
struct PointerGui {
    // Window and virtual size are equal, so pointer pixels are also Gui units.
    kj::Gui gui{{1280.0f, 720.0f}, {1280.0f, 720.0f}};
    void moveTo(float x, float y)
    {
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mousePhase = kj::MousePhase::Move;
        e.position = {int32_t(x), int32_t(y)};
        gui.handleInput(e, nullptr);
    }
};

// Sets the on-screen rectangle by hand, as no widget is laid out here; the view still shows the
// whole map.
MapView mapAt(const kj::Rect2f& rect)
{
    MapView view;
    view.screenRect = rect;
    return view;
}

TEST(MapViewTest, TheWheelZoomsOnlyOverTheMap)
{
    PointerGui g;
    MapView view = mapAt({100.0f, 100.0f, 400.0f, 400.0f});
    kj::Gui::ButtonState hover;
    hover.flags = kj::Gui::Hovered;
    g.moveTo(50.0f, 50.0f);
    // Stays set for both onPointer calls, so only the pointer's position differs between them. The
    // state says Hovered both times: it is the rectangle from 100 to 500 that decides.
    g.gui.wheel = -1;
    view.onPointer(g.gui, hover);
    EXPECT_FLOAT_EQ(view.view.width, 1.0f) << "outside the map the wheel does nothing";
    g.moveTo(300.0f, 300.0f);
    view.onPointer(g.gui, hover);
    EXPECT_FLOAT_EQ(view.view.width, 0.96f);
    EXPECT_FLOAT_EQ(view.view.x, 0.02f);
}

TEST(MapViewTest, ADragKeepsTheMapPointUnderThePointer)
{
    PointerGui g;
    MapView view = mapAt({100.0f, 100.0f, 400.0f, 400.0f});
    view.panAndZoom(-0.25f, {0.0f, 0.0f}); // a half-map view at (0.25, 0.25)
    kj::Gui::ButtonState held;
    held.flags = kj::Gui::Held | kj::Gui::Hovered;
    g.moveTo(300.0f, 300.0f);
    // The first held call only starts the drag and notes where the pointer is; the view moves from
    // the next one on.
    view.onPointer(g.gui, held);
    ASSERT_TRUE(view.isDragging);
    g.moveTo(260.0f, 300.0f); // 40 pixels left: a tenth of the map button, a twentieth of the map
    view.onPointer(g.gui, held);
    // The view goes against the pointer: 40 / 400 of a view 0.5 wide is 0.05, added to 0.25.
    EXPECT_NEAR(view.view.x, 0.3f, 1e-6f);
    EXPECT_NEAR(view.view.y, 0.25f, 1e-6f);
    g.moveTo(600.0f, 300.0f); // off the map: the drag ends and nothing moves
    // The rectangle ends at x = 500. The drag has to end here, without a button event, because the
    // pointer has left the map.
    view.followWidget(g.gui, 1.0f);
    EXPECT_FALSE(view.isDragging);
    kj::Gui::ButtonState released;
    released.flags = kj::Gui::Released;
    // Were the drag still on, the 340 pixels since the last move would pull the view back to the
    // left edge.
    view.onPointer(g.gui, released);
    EXPECT_NEAR(view.view.x, 0.3f, 1e-6f);
}

TEST(MapViewTest, ARightClickSetsMovesAndRemovesTheWaypoint)
{
    PointerGui g;
    MapView view = mapAt({0.0f, 0.0f, 1000.0f, 1000.0f});
    kj::Gui::ButtonState click;
    click.button = kj::Gui::Right;
    click.flags = kj::Gui::Clicked | kj::Gui::Hovered;
    kj::Gui::ButtonState held = click;
    // Still the right button, but without the Clicked flag.
    held.flags = kj::Gui::Held;

    struct Step {
        float x, y;
        const kj::Gui::ButtonState* state;
        kj::Vector2<float> waypoint;
        bool hasWaypoint;
    };
    // The steps share one view, so each starts from the waypoint the last one left. On this map
    // 1000 pixels wide, 40 pixels are 0.04, inside the radius; the last click repeats the same
    // spot but finds no waypoint, so it sets one.
    const Step steps[] = {
        {250.0f, 250.0f, &held, {0.0f, 0.0f}, false},    // a held button is no click
        {250.0f, 250.0f, &click, {0.25f, 0.75f}, true},  // y goes up in the world
        {600.0f, 100.0f, &click, {0.6f, 0.9f}, true},    // far away: moved
        {640.0f, 100.0f, &click, {0.64f, 0.9f}, false},  // within 0.05 of it: removed, but moved
        {640.0f, 100.0f, &click, {0.64f, 0.9f}, true},   // set again
    };
    for (const Step& s : steps) {
        g.moveTo(s.x, s.y);
        view.onButton(g.gui, *s.state);
        EXPECT_NEAR(view.waypoint.x, s.waypoint.x, 1e-5f) << s.x;
        EXPECT_NEAR(view.waypoint.y, s.waypoint.y, 1e-5f) << s.x;
        EXPECT_EQ(view.hasWaypoint, s.hasWaypoint) << s.x;
    }
    // The removal radius is the same on screen at every zoom.
    view.panAndZoom(-0.3f, {0.0f, 0.0f});
    g.moveTo(500.0f, 500.0f);
    // The waypoint left at (0.64, 0.9) is far from the centre, so this click moves it and does not
    // remove it.
    view.onButton(g.gui, click);
    ASSERT_TRUE(view.hasWaypoint);
    // In a view 0.4 wide these 40 pixels are only 0.016 of the map, but still 0.04 of the
    // rectangle on screen.
    g.moveTo(540.0f, 500.0f);
    view.onButton(g.gui, click);
    EXPECT_FALSE(view.hasWaypoint);
}

TEST(MapViewTest, TheSticksSteerTheViewAfterTheDeadZone)
{
    struct Stick {
        kj::Point2f left, right;
        kj::Rect2f expected;
    };
    // At full deflection, 0.1 seconds take 0.1 off every side, and a pan shifts the view by 0.1.
    // Panning is tried together with zooming because the whole map leaves no room to move. In the
    // first case an unfiltered 0.2 on the right stick would narrow the view to 0.96.
    const Stick cases[] = {
        {{0.2f, -0.2f}, {0.0f, 0.2f}, {0.0f, 0.0f, 1.0f, 1.0f}},     // inside the dead zone: still
        {{0.0f, 0.0f}, {0.0f, 1.0f}, {0.1f, 0.1f, 0.8f, 0.8f}},      // right stick up zooms in
        {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.2f, 0.1f, 0.8f, 0.8f}},      // and the left one pans
        {{0.0f, 1.0f}, {0.0f, 1.0f}, {0.1f, 0.0f, 0.8f, 0.8f}},      // stick up pans up the map
    };
    for (const Stick& c : cases) {
        MapView view;
        const kj::Point2f l = applyStickDeadZone(c.left), r = applyStickDeadZone(c.right);
        steerMapView(view, {l.x, l.y}, {r.x, r.y}, 0.1f);
        EXPECT_NEAR(view.view.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(view.view.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(view.view.width, c.expected.width, 1e-5f);
    }
}

TEST(MapViewTest, AnIconOnTheRightOrBottomEdgeIsOutsideTheView)
{
    MapView view;
    // Gives a view from 0.25 to 0.75. These values are exact in binary, so the edge checks need no
    // tolerance: the left and top edges belong to the view, the right and bottom ones do not.
    view.panAndZoom(-0.25f, {0.0f, 0.0f});
    EXPECT_TRUE(view.isInView({0.25f, 0.25f}));
    EXPECT_FALSE(view.isInView({0.75f, 0.5f}));
    EXPECT_FALSE(view.isInView({0.5f, 0.75f}));
}

TEST(MapMarkerVertexTest, TheLayoutGivesTheShaderItsThreeInputs)
{
    const kj::SharedPtr<kj::VertexLayout> layout = mapMarkerVertexLayout();
    ASSERT_TRUE(layout);
    // 16 bytes for four floats, 8 for four unsigned shorts and 16 for four floats, with no gaps.
    EXPECT_EQ(layout->stride, 40);
    struct Input {
        const char* name;
        int32_t offset, components;
        VertexDataType type;
    };
    const Input inputs[] = {{"a_positionAndSize", 0, 4, VertexDataType::Float},
                            {"a_texCoord0", 16, 4, VertexDataType::UnsignedShort},
                            {"a_color", 24, 4, VertexDataType::Float}};
    // Must stop the test on failure, as the loop indexes three attributes.
    ASSERT_EQ(layout->attributes.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const VertexAttribute& a = layout->attributes[i];
        EXPECT_STREQ(a.name.cStr(), inputs[i].name);
        EXPECT_EQ(a.byteOffset, inputs[i].offset) << inputs[i].name;
        EXPECT_EQ(a.numComponents, inputs[i].components) << inputs[i].name;
        EXPECT_EQ(a.dataType, inputs[i].type) << inputs[i].name;
        // For the unsigned shorts this maps 65535 to 1.0 in the shader; floats pass unchanged.
        EXPECT_TRUE(a.isNormalized) << inputs[i].name;
    }
    const kj::SharedPtr<kj::VertexLayout> corners = billboardVertexLayout();
    ASSERT_TRUE(corners);
    EXPECT_EQ(corners->stride, 8);
    ASSERT_EQ(corners->attributes.count(), 1);
    EXPECT_EQ(corners->attributes[0].numComponents, 2);
}

TEST(MapConfigTest, TheFileGivesEachKindItsLabelsWithTheDefaults)
{
    kjtest::GameDir dir;
    dir.writeArchive({{"Config/Map.txt", R"(MapConfig {
        landmarks = {
            'Village' : [ {} { mapMarkerName = 'Mill' fontColor = (10, 20, 30, 0) appearsAtZoomLevel = 0.5
                               positionOffset = (2, -1) } ]
            'village' : [ { fontSize = 14 } ]
            'Ruin' : [ ]
        }
    })"}});
    // Lets go of any archive still mounted, so that the read opens the one just written.
    unmountDataArchive();
    MapConfig config;
    readMapConfig(config, "Config/Map.txt");
    const kj::Array<MapLandmarkDesc>* village = config.landmarks.find("Village");
    ASSERT_TRUE(village);
    ASSERT_EQ(village->count(), 2);
    // The empty braces still make an entry, filled with the defaults checked here.
    const MapLandmarkDesc& plain = (*village)[0];
    EXPECT_TRUE(plain.mapMarkerName.isEmpty());
    EXPECT_FLOAT_EQ(plain.fontSize, 10.0f);
    EXPECT_FLOAT_EQ(plain.appearsAtZoomLevel, 1.0f);
    EXPECT_EQ(plain.fontColor.r, 255);
    EXPECT_FLOAT_EQ(plain.positionOffset.x, 0.0f);
    const MapLandmarkDesc& mill = (*village)[1];
    EXPECT_STREQ(mill.mapMarkerName.cStr(), "Mill");
    EXPECT_EQ(mill.fontColor.b, 30);
    EXPECT_FLOAT_EQ(mill.positionOffset.y, -1.0f);
    ASSERT_TRUE(config.landmarks.find("village")) << "kinds differing in case are two kinds";
    EXPECT_FLOAT_EQ((*config.landmarks.find("village"))[0].fontSize, 14.0f);
    // An empty list keeps its key, so a kind without labels can be told from one the file does not
    // mention.
    ASSERT_TRUE(config.landmarks.find("Ruin"));
    EXPECT_EQ(config.landmarks.find("Ruin")->count(), 0);
    unmountDataArchive();
}

} // namespace
