/*
 * Turns pointer, wheel and stick input into the visible part of the map and converts map points to
 * screen points. followWidget sets the screenRect that the pointer code measures against, so it
 * has to run first. Dragging, the wheel and the sticks all end in panAndZoom, which enforces the
 * view's limits.
 */
#include "ui/MapView.h"

#include "engine/gui/GuiWidgets.h"

#include <algorithm>

namespace {

bool isInside(const kj::Rect2f& rect, const kj::Vector2<float>& p) noexcept
{
    return p.x >= rect.x && p.x < rect.x + rect.width && p.y >= rect.y && p.y < rect.y + rect.height;
}

} // namespace

void MapView::followWidget(const kj::Gui& gui, float)
{
    if (widget) {
        // The map does not slide in with the fade.
        screenRect = {widget->positionEnd.x, widget->positionEnd.y, widget->size.x, widget->size.y};
    }
    if (isDragging && !isInside(screenRect, gui.pointer))
        isDragging = false;
}

void MapView::panAndZoom(float zoomStep, const kj::Vector2<float>& pan)
{
    // The corner moves back by zoomStep while the size grows by twice that. With x 0.2, width 0.5
    // and zoomStep 0.02 the view becomes 0.18 and 0.54, its centre still at 0.45.
    view.x += pan.x - zoomStep;
    view.y += pan.y - zoomStep;
    view.width += 2.0f * zoomStep;
    view.height += 2.0f * zoomStep;
    // Negative only when both sides are below the minimum. A side of 0.30 gives about -0.033, so
    // the corner moves back by 0.017, half of what the clamp then adds.
    const float m = std::max(view.width - kMinSize, view.height - kMinSize);
    if (m < 0.0f) {
        // Smaller than the limit: keep the centre through the clamp below.
        view.x += m / 2.0f;
        view.y += m / 2.0f;
    }
    // Sizes are clamped before the corner, whose limit depends on them: a view 0.5 wide can start
    // at 0.5 at most.
    view.height = std::clamp(view.height, kMinSize, kMaxSize);
    view.width = std::clamp(view.width, kMinSize, kMaxSize);
    view.y = std::max(std::min(1.0f - view.height, view.y), 0.0f);
    view.x = std::max(std::min(1.0f - view.width, view.x), 0.0f);
}

void MapView::onPointer(const kj::Gui& gui, const kj::Gui::ButtonState& state)
{
    kj::Vector2<float> delta{0.0f, 0.0f};
    if (!isDragging) {
        if (state.flags & kj::Gui::Held) {
            isDragging = true;
            // Grabbing only records the pointer; delta stays zero, so the map does not jump.
            kj::Vector2<float> p{0.0f, 0.0f};
            gui.getPointerInRect(screenRect, p);
            dragPointer = p;
        }
    } else if (state.flags & kj::Gui::Released) {
        isDragging = false;
    } else if (state.flags & kj::Gui::Hovered) {
        kj::Vector2<float> p{0.0f, 0.0f};
        if (!gui.getPointerInRect(screenRect, p)) {
            p = {0.0f, 0.0f};
            isDragging = false;
        }
        delta = {p.x - dragPointer.x, p.y - dragPointer.y};
        dragPointer = p;
    }
    const float wheel = gui.isPointerInRect(screenRect) ? float(gui.wheel) : 0.0f;
    kj::Vector2<float> pan{0.0f, 0.0f};
    // The view moves against the pointer, so the grabbed map point stays under it: at width 0.5,
    // 40 units right in a 400 unit rectangle pan by -0.05. The check avoids dividing by an empty
    // screenRect.
    if (screenRect.width > 0.0f && screenRect.height > 0.0f)
        pan = {-view.width * delta.x / screenRect.width, -view.height * delta.y / screenRect.height};
    panAndZoom(wheel * kWheelStep, pan);
}

void MapView::toggleWaypoint(const kj::Gui& gui, const kj::Gui::ButtonState& state)
{
    if (!(state.flags & kj::Gui::Clicked))
        return;
    kj::Vector2<float> p{0.0f, 0.0f};
    if (!gui.getPointerInRect(screenRect, p))
        p = {0.0f, 0.0f};
    const float u = screenRect.width > 0.0f ? p.x / screenRect.width : 0.0f;
    const float v = screenRect.height > 0.0f ? p.y / screenRect.height : 0.0f;
    const kj::Vector2<float> old = waypoint;
    // The view's y runs down and the waypoint's up, hence the flip: view.y 0.2, height 0.4 and v
    // 0.5 give 0.4, stored as 0.6.
    waypoint = {view.x + view.width * u, 1.0f - (view.y + view.height * v)};
    // Measured in fractions of the view, so the removal radius, 0.05, covers the same share of the
    // screen at any zoom.
    const float du = u - (old.x - view.x) / view.width;
    const float dv = v - ((1.0f - old.y) - view.y) / view.height;
    hasWaypoint = !(hasWaypoint && du * du + dv * dv < kRemoveRadiusSquared);
}

void MapView::onButton(const kj::Gui& gui, const kj::Gui::ButtonState& state)
{
    if (state.button == kj::Gui::Right)
        toggleWaypoint(gui, state);
    else
        onPointer(gui, state);
}

bool MapView::isInView(const kj::Vector2<float>& p) const noexcept
{
    return isInside(view, p);
}

kj::Vector2<float> MapView::toScreen(const kj::Vector2<float>& p) const noexcept
{
    return {screenRect.x + screenRect.width * (p.x - view.x) / view.width,
            screenRect.y + screenRect.height * (p.y - view.y) / view.height};
}

void steerMapView(MapView& view, const kj::Vector2<float>& leftStick, const kj::Vector2<float>& rightStick, float dt)
{
    // Full right stick up for 0.1 seconds gives a zoomStep of -0.1, which takes 0.2 off each side
    // before the clamp.
    view.panAndZoom(-rightStick.y * dt, {leftStick.x * dt, -leftStick.y * dt});
}
