#pragma once
// MapView: what part of the map the map screen shows and where, and the waypoint. view is in map
// units (the whole map is the unit square, y downwards as in the map texture); screenRect and the
// pointer are in virtual screen units. The waypoint is in map units with y upwards, as the world
// gives it.
//
//   view.followWidget(gui, fade);               // once a frame, before the widgets update
//   button callback: state.button == Right ? view.toggleWaypoint(gui, state) : view.onPointer(gui, state)
//   view.panAndZoom(-ry * dt, {lx * dt, -ly * dt});   // the sticks
//
// After every panAndZoom the view is square, between 1/3 and 1 on a side, and inside the map.
#include "engine/gui/Gui.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace kj {
class GuiButtonRect;
}

struct MapView {
    static constexpr float kMinSize = 1.0f / 3.0f;
    static constexpr float kMaxSize = 1.0f;
    static constexpr float kWheelStep = 0.02f;
    // A right click this close to the shown waypoint (in view sizes, squared) removes it.
    static constexpr float kRemoveRadiusSquared = 0.0025f;

    kj::GuiButtonRect* widget = nullptr; // "WORLD_MAP"; not owned
    kj::Rect2f view{0.0f, 0.0f, 1.0f, 1.0f};
    kj::Rect2f screenRect{0.0f, 0.0f, 0.0f, 0.0f};
    kj::Vector2<float> dragPointer{0.0f, 0.0f};
    bool isDragging = false;
    kj::Vector2<float> waypoint{0.0f, 0.0f};
    bool hasWaypoint = false;

    // screenRect from the widget's place; a drag ends when the pointer has left it.
    void followWidget(const kj::Gui& gui, float fade);
    // Moves the view by pan and grows it by 2 x zoomStep on a side about its centre, then clamps.
    void panAndZoom(float zoomStep, const kj::Vector2<float>& pan);
    // Left button: dragging and the wheel.
    void onPointer(const kj::Gui& gui, const kj::Gui::ButtonState& state);
    // Right button: a click sets the waypoint, or removes it when it is on the shown one.
    void toggleWaypoint(const kj::Gui& gui, const kj::Gui::ButtonState& state);
    // The map button's callback body.
    void onButton(const kj::Gui& gui, const kj::Gui::ButtonState& state);

    // A map point (y downwards) inside the view: left and top edges in, right and bottom out.
    bool isInView(const kj::Vector2<float>& p) const noexcept;
    // The virtual screen point of a map point (y downwards).
    kj::Vector2<float> toScreen(const kj::Vector2<float>& p) const noexcept;
};

// The gamepad steering of the map with the sticks after the dead zone: the left stick pans, the
// right stick's y zooms (up zooms in).
void steerMapView(MapView& view, const kj::Vector2<float>& leftStick, const kj::Vector2<float>& rightStick, float dt);
