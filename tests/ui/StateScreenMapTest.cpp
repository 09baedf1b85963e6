// The map screen over fake world callbacks: the snapshot it takes, the teleports it offers, what
// it hands back when it closes, and its two failures (a world without a map, a menu without the
// map button).
#include "ui/StateScreenMap.h"

#include "MenuScreenSupport.h"
#include "support/CaptureSupport.h"

#include "engine/core/Exception.h"

#include <cstring>
#include <string>

namespace {

using kjtest::MenuScreenTest;

struct HandedBack {
    int calls = 0;
    kj::Vector2<float> waypoint{-1.0f, -1.0f};
    bool hasWaypoint = false;
    std::string teleport; // its name; empty for none
};

class MapScreenTest : public MenuScreenTest {
protected:
    // A screen still open hands its waypoint back as it goes: let it go while the callbacks'
    // counters are still here.
    void TearDown() override
    {
        context.stateManager->pendingState = kj::SharedPtr<State>();
        context.stateManager->currentState = kj::SharedPtr<State>();
    }
    // A 4 x 4 map (none with mapWidth 0) with an Oakford altar at the map's centre, a harbour
    // beside it and the waypoint (0.25, 0.75).
    ScreenWorldCallbacks callbacks(int mapWidth = 4)
    {
        ScreenWorldCallbacks c;
        c.getMapData = [this, mapWidth](MapContents& contents) {
            ++snapshots;
            contents.size = {64, 64};
            if (mapWidth > 0) {
                contents.mapImage.resize(mapWidth, 4);
                contents.fogImage.resize(mapWidth, 4);
            }
            contents.locationName = "Oakford Mill";
            contents.locationDescription = "A mill by the ford";
            MapTeleport& altar = contents.teleports.emplace();
            altar.name = "Oakford";
            altar.teleportType = "Altar";
            altar.mapPosition = {0.5f, 0.5f};
            MapTeleport& port = contents.teleports.emplace();
            port.name = "Harbour";
            port.teleportType = "Port";
            port.mapPosition = {0.3f, 0.3f};
            contents.markerPosition = {0.25f, 0.75f};
            contents.hasMarker = true;
        };
        c.onMapClicked = [this](const kj::Vector2<float>& waypoint, bool hasWaypoint, const MapTeleport* teleport) {
            ++back.calls;
            back.waypoint = waypoint;
            back.hasWaypoint = hasWaypoint;
            back.teleport = teleport ? teleport->name.cStr() : "";
        };
        c.drawScene = [](kj::FrameBuffer*, bool) {};
        return c;
    }
    // The map button covers (290, 190) to (990, 680): the pixel of map point (x, y), y up.
    static kj::Vector2<float> pixelOf(float x, float y) { return {290.0f + 700.0f * x, 190.0f + 490.0f * (1.0f - y)}; }

    void rightClick(float x, float y)
    {
        kj::SharedPtr<State> current = context.getCurrentState();
        kj::InputEvent e;
        e.type = kj::kInputMouse;
        e.mouseButton = kj::MouseButton::Right;
        e.position = {int32_t(x), int32_t(y)};
        e.mousePhase = kj::MousePhase::ButtonDown;
        current->handleInput(e, nullptr);
        kj::InputEvent up = e;
        up.mousePhase = kj::MousePhase::ButtonUp;
        current->handleInput(up, &e);
        frame();
    }

    int snapshots = 0;
    HandedBack back;
};

TEST_F(MapScreenTest, TheSnapshotFillsTheLabelsAndTheWaypointGoesBackOnClosing)
{
    StateScreenMap& map = open(StateScreenMap::create(context, callbacks()));
    EXPECT_EQ(snapshots, 1);
    EXPECT_FALSE(map.showsWorld());
    EXPECT_STREQ(map.impl().label("LOCATION_NAME_TEXT").text.cStr(), "OAKFORD MILL");
    EXPECT_STREQ(map.impl().label("LOCATION_DESCRIPTION_SHORT_TEXT").text.cStr(), "A mill by the ford");
    EXPECT_FLOAT_EQ(map.impl().mapView.waypoint.x, 0.25f);
    EXPECT_TRUE(map.impl().mapView.hasWaypoint);

    const kj::Vector2<float> at = pixelOf(0.6f, 0.4f);
    rightClick(at.x, at.y);
    EXPECT_NEAR(map.impl().mapView.waypoint.x, 0.6f, 0.01f);
    EXPECT_EQ(back.calls, 0) << "nothing goes back while the map is open";
}

TEST_F(MapScreenTest, BackHandsTheMovedWaypointToTheWorld)
{
    open(StateScreenMap::create(context, callbacks()));
    const kj::Vector2<float> at = pixelOf(0.6f, 0.4f);
    rightClick(at.x, at.y);
    click(1170.0f, 674.0f); // BUTTON_BACK
    EXPECT_EQ(afterLeaving(), nullptr);
    ASSERT_EQ(back.calls, 1);
    EXPECT_NEAR(back.waypoint.x, 0.6f, 0.01f);
    EXPECT_NEAR(back.waypoint.y, 0.4f, 0.01f);
    EXPECT_TRUE(back.hasWaypoint);
    EXPECT_EQ(back.teleport, "");
}

TEST_F(MapScreenTest, TeleportModeOffersItsGroupAndHandsBackTheClickedPoint)
{
    StateScreenMap& map = open(new StateScreenMap(context, callbacks(), kj::String("Altar")));
    // The harbour is of another group: a click on it chooses nothing.
    const kj::Vector2<float> harbour = pixelOf(0.3f, 0.3f);
    click(harbour.x, harbour.y);
    EXPECT_EQ(map.impl().chosenTeleport, nullptr);
    EXPECT_FALSE(map.impl().mapContents->teleports[1].isHighlighted);
    // The altar's label: hovered it lights up, clicked the map closes and the world gets it.
    const kj::Vector2<float> altar = pixelOf(0.5f, 0.5f);
    click(altar.x + 80.0f, altar.y);
    EXPECT_EQ(afterLeaving(), nullptr);
    ASSERT_EQ(back.calls, 1);
    EXPECT_EQ(back.teleport, "Oakford");
    EXPECT_FLOAT_EQ(back.waypoint.x, 0.25f) << "the world's waypoint goes back unchanged";
    EXPECT_TRUE(back.hasWaypoint);
}

TEST_F(MapScreenTest, BrowsingOffersNoTeleport)
{
    StateScreenMap& map = open(StateScreenMap::create(context, callbacks()));
    const kj::Vector2<float> altar = pixelOf(0.5f, 0.5f);
    click(altar.x, altar.y);
    EXPECT_EQ(map.impl().chosenTeleport, nullptr);
    EXPECT_EQ(context.getCurrentState().get(), &map);
}

TEST_F(MapScreenTest, AWorldWithoutAMapClosesAtOnceAndKeepsItsWaypoint)
{
    StateScreenMap* map = StateScreenMap::create(context, callbacks(0));
    EXPECT_FALSE(map->impl().mapContents);
    EXPECT_TRUE(map->impl().buttonRects.isEmpty()) << "no widgets are built";
    context.setNextState(map);
    context.applyPendingState();
    EXPECT_EQ(afterLeaving(), nullptr);
    EXPECT_EQ(back.calls, 0) << "the stored waypoint must not be cleared";
}

TEST_F(MapScreenTest, TheInventoryTabOpensTheInventoryScreenAndTheMapTabNothing)
{
    StateScreenMap& map = open(StateScreenMap::create(context, callbacks()));
    click(760.0f, 48.0f); // MENU_TOP_BUTTON_MAP
    EXPECT_EQ(map.fadeState, ScreenFadeState::Shown);

    State* inventory = nullptr;
    StateScreenMap::inventoryScreenFactory() = [&inventory](GameContext&, const ScreenWorldCallbacks& c) {
        EXPECT_TRUE(bool(c.getMapData)) << "the same callbacks";
        inventory = new State;
        return inventory;
    };
    click(540.0f, 48.0f); // MENU_TOP_BUTTON_INVENTORY
    EXPECT_EQ(afterLeaving(), inventory);
    EXPECT_NE(inventory, nullptr);
    StateScreenMap::inventoryScreenFactory() = nullptr;
    EXPECT_EQ(back.calls, 1) << "the waypoint goes back on the way to the inventory too";
}

// A menu file whose map screen lacks its map button, or has no map screen, keeps the map shut as
// the inventory does: the missing part is logged, the world's waypoint stays as it was.
TEST_F(MapScreenTest, AMenuWithoutTheMapButtonOrTheScreenIsLoggedAndKeepsTheMapShut)
{
    struct Case {
        const char* from;
        const char* to;
        const char* named;
    };
    const Case cases[] = {{"\"WORLD_MAP\" :", "\"OTHER_MAP\" :", "WORLD_MAP"},
                          {"\"SCREEN_MAP\" :", "\"SCREEN_ATLAS\" :", "SCREEN_MAP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::string menu = kjtest::gameMenuFile();
        const size_t at = menu.find(c.from);
        ASSERT_NE(at, std::string::npos);
        menu.replace(at, std::strlen(c.from), c.to);
        writeMenu(menu);
        back = HandedBack();
        kjtest::StderrCapture capture;
        try {
            context.setNextState(StateScreenMap::create(context, callbacks()));
            context.applyPendingState();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the error left the screen: " << error.what();
        }
        const std::string log = capture.take();
        EXPECT_EQ(context.getCurrentState().get(), nullptr) << "the map does not open";
        EXPECT_NE(log.find("Map: the screen does not open"), std::string::npos) << log;
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        context.stateManager->pendingState = kj::SharedPtr<State>();
        EXPECT_EQ(back.calls, 0) << "the stored waypoint is left alone";
    }
}

} // namespace
