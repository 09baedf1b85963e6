/*
 * Turns input events into button tests and navigation steps, and records draw and sound requests
 * for later. handleInput maps window pixels to virtual units and appends pointer events, which
 * testButton scans until endFrame drops them. Draw calls put their parameters in side arrays and
 * an operation holding an index into them in a layer; draw walks the layers and converts back to
 * pixels. beginFrame empties layers and side arrays together, so a frame must be drawn before the
 * next one begins. Sounds wait in a queue of their own until playQueuedSounds takes them.
 */
#include "engine/gui/Gui.h"

#include "engine/app/InputEvent.h"
#include "engine/core/Exception.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kj {

namespace {

// Starts fast and settles: t = 0.5 gives u = -0.5 and -0.125 + 1 = 0.875. t is not clamped, so
// values outside 0..1 run past the ends; t = 2 gives 2.
float easeOutCubic(float t) noexcept
{
    const float u = t - 1.0f;
    return u * u * u + 1.0f;
}

// Works in float so that a falling channel keeps its sign: 200 to 100 at 0.875 is 112.5, rounded
// to 113. The clamp comes before the cast because an overshooting t can leave the range of a byte,
// where the conversion is undefined.
uint8_t lerpChannel(uint8_t from, uint8_t to, float t) noexcept
{
    const float value = std::round(float(from) + (float(to) - float(from)) * t);
    return uint8_t(std::clamp(value, 0.0f, 255.0f));
}

// The right and bottom edges are excluded, so a point on the border shared by two adjoining
// rectangles belongs to one of them. A rectangle of zero width or height contains nothing.
bool inside(const Rect2f& rect, const Vector2<float>& point) noexcept
{
    return point.x >= rect.x && point.y >= rect.y && point.x < rect.x + rect.width && point.y < rect.y + rect.height;
}

// The navigation step of a pad button, or false for a button that gives none.
bool navigationStep(int32_t button, int32_t& x, int32_t& y) noexcept
{
    // A button that gives no step leaves x and y untouched, which matters to callers that pass the
    // GUI's own navigation members.
    switch (GamePadButton(button)) {
    case GamePadButton::DirPadLeft:
    case GamePadButton::StickLeft:
        x = -1, y = 0;
        return true;
    case GamePadButton::DirPadRight:
    case GamePadButton::StickRight:
        x = 1, y = 0;
        return true;
    case GamePadButton::DirPadUp:
    case GamePadButton::StickUp:
        x = 0, y = -1;
        return true;
    case GamePadButton::DirPadDown:
    case GamePadButton::StickDown:
        x = 0, y = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

RGBA easeOutCubicLerp(RGBA from, RGBA to, float t)
{
    const float e = easeOutCubic(t);
    return {lerpChannel(from.r, to.r, e), lerpChannel(from.g, to.g, e), lerpChannel(from.b, to.b, e),
            lerpChannel(from.a, to.a, e)};
}

Vector2<float> easeOutCubicLerp(const Vector2<float>& from, const Vector2<float>& to, float t)
{
    const float e = easeOutCubic(t);
    return {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e};
}

// Rounds half up, so 0.5 becomes 127.5 + 0.5 = 128. Opacities outside 0..1 are clamped before the
// cast.
uint8_t alphaByte(float opacity) noexcept
{
    const float value = std::floor(255.0f * opacity + 0.5f);
    return uint8_t(std::clamp(value, 0.0f, 255.0f));
}

RGBA fadeColor(RGBA color, float opacity) noexcept
{
    // The alpha is scaled as a fraction and rounded once at the end: 128 at opacity 0.5 becomes
    // 64.
    color.a = alphaByte(float(color.a) / 255.0f * opacity);
    return color;
}

// ---- Impl ----

int32_t Gui::Impl::addImageParams(const ImageParams& params)
{
    // The returned index goes into Op::params and holds until clearOps. An index stays right when
    // the array grows, where a pointer to the element might not.
    imageParams.append(params);
    return imageParams.count() - 1;
}

int32_t Gui::Impl::addTextStyle(const GuiTextStyle& style)
{
    textStyles.append(style);
    return textStyles.count() - 1;
}

void Gui::Impl::pushOp(Op op, int32_t layer)
{
    // After clearOps topLayer is -1, so the first operation without a layer lands in layer 0.
    // Following an operation on layer 5, a layer of -1 means 5, even if an explicit layer 2 came
    // in between.
    if (layer < 0)
        layer = std::max(topLayer, 0);
    layer = std::min(layer, kTopLayer);
    if (layer >= layers.count())
        layers.resize(layer + 1);
    topLayer = std::max(topLayer, layer);
    layers[layer].append(std::move(op));
}

void Gui::Impl::updateScale()
{
    // A minimised window can report a zero size; the lower bound of one pixel keeps the divisions
    // below defined.
    const float w = std::max(screenSize.x, 1.0f);
    const float h = std::max(screenSize.y, 1.0f);
    // The larger ratio makes the tighter axis fit and leaves bars on the other. 1280 x 720 in a
    // 1920 x 1200 window gives max(0.667, 0.6) = 0.667 and an offset of (0, (800 - 720) / 2) = (0,
    // 40), which is a bar of 60 pixels above and below.
    factor = std::max(virtualSize.x / w, virtualSize.y / h);
    offset = {(w * factor - virtualSize.x) * 0.5f, (h * factor - virtualSize.y) * 0.5f};
}

Vector2<float> Gui::Impl::toPixels(const Vector2<float>& point) const noexcept
{
    return {(point.x + offset.x) / factor, (point.y + offset.y) / factor};
}

// The inverse of toPixels, and it must stay so for clicks to hit what is drawn. Pixels in the bars
// map to points outside the virtual screen, not to its edge.
Vector2<float> Gui::Impl::toVirtual(const Vector2<float>& pixels) const noexcept
{
    return {pixels.x * factor - offset.x, pixels.y * factor - offset.y};
}

// ---- Gui ----

Gui::Gui(const Vector2<float>& virtualSize, const Vector2<float>& screenSize)
{
    m_impl.virtualSize = virtualSize;
    m_impl.screenSize = screenSize;
    m_impl.updateScale();
}

Gui::~Gui() = default;

// Queued operations are kept in virtual units, so a resize between queueing and drawing needs no
// change to them.
void Gui::setScreenSize(const Vector2<float>& screenSize)
{
    m_impl.screenSize = screenSize;
    m_impl.updateScale();
}

void Gui::clearOps()
{
    // The storage stays for the next frame's operations.
    for (Array<Op>& layer : m_impl.layers)
        layer.removeAll();
    // The top layer and the parameter arrays are reset along with the layers, since the operations
    // just removed held the indices into them.
    m_impl.topLayer = -1;
    m_impl.imageParams.removeAll();
    m_impl.textStyles.removeAll();
}

void Gui::beginFrame(float dt)
{
    clearOps();
    // Runs backwards so that removing an entry does not make the loop skip the one after it.
    for (int32_t i = m_recentSounds.count() - 1; i >= 0; --i) {
        m_recentSounds[i].age += dt;
        if (m_recentSounds[i].age >= kSoundWindow)
            m_recentSounds.removeAt(i);
    }
    if (m_heldNavigationButton >= 0) {
        m_navigationTimer -= dt;
        // Fires once per frame at most. The overshoot is carried over to keep the rate steady: a
        // timer at -0.02 restarts at 0.08. After a long frame the sum is clamped to 0, so missed
        // repeats do not follow in a burst.
        if (m_navigationTimer <= 0.0f) {
            navigationStep(m_heldNavigationButton, navigationX, navigationY);
            navigationPending = true;
            m_navigationTimer = std::max(m_navigationTimer + kNavigationRepeat, 0.0f);
        }
    }
}

void Gui::endFrame(bool noFocus)
{
    // The widgets must have run their tests by now, as these events exist for one frame.
    // navigationPending is left alone: a step waits until a screen takes it.
    m_events.removeAll();
    wheel = 0;
    pointerMoved = false;
    // Releases may go unseen without the focus, so held state is dropped here. A release that does
    // arrive later then has no press and cannot count as a click.
    if (noFocus) {
        for (ButtonRecord& button : m_buttons)
            button.down = false;
        m_heldNavigationButton = -1;
    }
}

void Gui::pointerButton(MouseButton button, bool down)
{
    PointerEvent event;
    event.button = button;
    event.down = down;
    event.position = pointer;
    ButtonRecord& record = m_buttons[button];
    if (down) {
        record.down = true;
        record.pressPosition = pointer;
    } else {
        // Both values are read before the record is cleared. The event carries its own copy
        // because another press in the same frame overwrites the record, and each click is judged
        // by its own press.
        event.hadPress = record.down;
        event.pressPosition = record.pressPosition;
        record.down = false;
    }
    m_events.append(event);
}

void Gui::navigationPress(int32_t button)
{
    // The first step is given at once; the longer delay applies only before the repeats. The
    // newest direction replaces one that was already held.
    navigationStep(button, navigationX, navigationY);
    navigationPending = true;
    m_heldNavigationButton = button;
    m_navigationTimer = kNavigationDelay;
}

bool Gui::handleInput(const InputEvent& event, const InputEvent* previous)
{
    switch (event.type) {
    case kInputMouse: {
        const Vector2<float> at = m_impl.toVirtual({float(event.position.x), float(event.position.y)});
        switch (event.mousePhase) {
        case MousePhase::Move:
            // Accumulates over the frame, so a pointer that moves away and back still counts as
            // moved.
            pointerMoved = pointerMoved || at.x != pointer.x || at.y != pointer.y;
            pointer = at;
            return false;
        case MousePhase::Wheel:
            wheel += event.wheel;
            return true;
        case MousePhase::ButtonDown:
        case MousePhase::ButtonUp: {
            // Shifts the engine's button numbers so that Left is 0. This needs the engine's
            // buttons to follow Left in the same order as Gui::MouseButton; others are not taken.
            const int32_t index = int32_t(event.mouseButton) - int32_t(kj::MouseButton::Left);
            if (index < 0 || index >= MouseButtonCount)
                return false;
            // A held button's press comes again every frame from where it began: not a new press.
            if (event.mousePhase == MousePhase::ButtonDown && m_buttons[index].down)
                return true;
            // Must precede pointerButton, which records the current pointer as the place of the
            // event.
            pointer = at;
            pointerButton(MouseButton(index), event.mousePhase == MousePhase::ButtonDown);
            return true;
        }
        default:
            return false;
        }
    }
    case kInputGamepad: {
        int32_t x = 0, y = 0;
        const int32_t button = int32_t(event.button);
        // The step itself is discarded here; the call only tells whether the button is a
        // direction.
        if (!navigationStep(button, x, y))
            return false;
        if (event.gamepadPhase == kGamepadButtonPressed) {
            // A repeated press of the held direction is taken without restarting its delay. If
            // another direction is held, or endFrame let this one go, even a repeat counts as a
            // new press.
            const bool first = !previous || previous->gamepadPhase != kGamepadButtonPressed;
            if (first || m_heldNavigationButton != button)
                navigationPress(button);
            return true;
        }
        if (event.gamepadPhase == kGamepadButtonReleased) {
            // Releasing a direction that was already replaced by a newer one leaves the newer one
            // repeating.
            if (m_heldNavigationButton == button)
                m_heldNavigationButton = -1;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Reads the events without consuming them, so overlapping rectangles can both report the same
// click. As events are recorded, a press and release between two frames still gives a click
// although the button is already up.
Gui::ButtonState Gui::testButton(const Rect2f& rect, MouseButton button) const
{
    ButtonState state;
    state.button = button;
    if (inside(rect, pointer))
        state.flags |= Hovered;
    for (const PointerEvent& event : m_events) {
        if (event.button != button || event.down || !inside(rect, event.position))
            continue;
        state.flags |= Released;
        // The press may date from an earlier frame. A release inside after a press elsewhere sets
        // Released but not Clicked.
        if (event.hadPress && inside(rect, event.pressPosition)) {
            state.flags |= Clicked;
            ++state.clicks;
        }
    }
    const ButtonRecord& record = m_buttons[button];
    // Tests where the press began, not where the pointer is now, so a drag that leaves the
    // rectangle stays Held while Hovered goes away. A drag by (3, 4) gives moved = 5.
    if (record.down && inside(rect, record.pressPosition)) {
        state.flags |= Held;
        const float dx = pointer.x - record.pressPosition.x, dy = pointer.y - record.pressPosition.y;
        state.moved = std::sqrt(dx * dx + dy * dy);
    }
    return state;
}

bool Gui::getPointerInRect(const Rect2f& rect, Vector2<float>& point) const
{
    if (!inside(rect, pointer))
        return false;
    point = {pointer.x - rect.x, pointer.y - rect.y};
    return true;
}

bool Gui::isPointerInRect(const Rect2f& rect) const
{
    return inside(rect, pointer);
}

void Gui::drawImage(const Rect2f& rect, const char* image, RGBA color, int32_t layer, const Vector4<float>& source,
                    float rotation)
{
    Op op;
    op.kind = OpKind::Image;
    op.params = m_impl.addImageParams({source, rotation, color});
    op.rect = rect;
    op.name = image;
    m_impl.pushOp(std::move(op), layer);
}

void Gui::drawText(const Rect2f& box, const char* text, const GuiTextStyle& style, GuiTextAlign align, int32_t layer)
{
    // An empty text queues nothing and so does not raise the top layer either.
    if (!text || !*text)
        return;
    Op op;
    op.kind = OpKind::Text;
    op.params = m_impl.addTextStyle(style);
    op.rect = box;
    op.name = text;
    op.align = align;
    m_impl.pushOp(std::move(op), layer);
}

void Gui::drawBorder(const Rect2f& rect, const char* image, const BorderStyle& style, int32_t layer)
{
    Op op;
    op.kind = OpKind::Frame;
    // Only the colour of these parameters is read for a frame; drawNineSlice sets the source parts
    // itself.
    op.params = m_impl.addImageParams({{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, style.color});
    op.rect = rect;
    op.name = image;
    // Corners are square, so the smaller side counts: a 16 x 8 piece gives a border of 8.
    op.border = std::min(style.pieceWidth, style.pieceHeight);
    m_impl.pushOp(std::move(op), layer);
}

Vector2<float> Gui::measureText(GuiCanvas& canvas, const char* text, const GuiTextStyle& style) const
{
    // Measures at the pixel size that draw will use, then scales back. With a factor of 0.5, size
    // 48 is measured at 96, and an extent of 200 pixels is 100 virtual units.
    GuiTextStyle pixels = style;
    pixels.size = style.size / m_impl.factor;
    const Vector2<float> extent = canvas.measureText(text, pixels);
    return {extent.x * m_impl.factor, extent.y * m_impl.factor};
}

void Gui::draw(GuiCanvas& canvas, bool showDebugRectangles)
{
    const float scale = 1.0f / m_impl.factor;
    // The offset moves the corner only; width and height are just scaled.
    auto toPixels = [&](const Rect2f& rect) {
        const Vector2<float> corner = m_impl.toPixels({rect.x, rect.y});
        return Rect2f(corner.x, corner.y, rect.width * scale, rect.height * scale);
    };
    canvas.begin(m_impl.screenSize);
    for (const Array<Op>& layer : m_impl.layers) {
        for (const Op& op : layer) {
            const Rect2f rect = toPixels(op.rect);
            switch (op.kind) {
            case OpKind::Image: {
                const ImageParams& params = m_impl.imageParams[op.params];
                canvas.drawImage(rect, op.name.cStr(), params.source, params.color, params.rotation);
                break;
            }
            case OpKind::Text: {
                // Works on a copy, so the stored style stays in virtual units and the same
                // operations can be drawn again.
                GuiTextStyle style = m_impl.textStyles[op.params];
                style.size *= scale;
                style.dropShadowOffset = {style.dropShadowOffset.x * scale, style.dropShadowOffset.y * scale};
                canvas.drawText(rect, op.name.cStr(), style, op.align);
                break;
            }
            case OpKind::Frame:
                drawNineSlice(canvas, rect, op.border * scale, op.name.cStr(), m_impl.imageParams[op.params].color);
                break;
            }
            // Drawn after the conversion, so the lines are one pixel thick at any scale, and
            // within the operation's own layer, so higher layers can cover them.
            if (showDebugRectangles) {
                const RGBA debug{255, 0, 255, 160};
                const Vector4<float> all{0.0f, 0.0f, 1.0f, 1.0f};
                canvas.drawImage({rect.x, rect.y, rect.width, 1.0f}, "", all, debug, 0.0f);
                canvas.drawImage({rect.x, rect.y + rect.height - 1.0f, rect.width, 1.0f}, "", all, debug, 0.0f);
                canvas.drawImage({rect.x, rect.y, 1.0f, rect.height}, "", all, debug, 0.0f);
                canvas.drawImage({rect.x + rect.width - 1.0f, rect.y, 1.0f, rect.height}, "", all, debug, 0.0f);
            }
        }
        // Layers kept from earlier frames may be empty now; they are passed over without an
        // endLayer.
        if (!layer.isEmpty())
            canvas.endLayer();
    }
    canvas.end();
}

void Gui::playSound(const char* name, float volume, float pitch, float lowPassCutoff)
{
    if (!name || !*name)
        return;
    // Only the name is compared, so a repeat at another volume is dropped too. A dropped request
    // does not renew the age: a sound asked for every frame plays again once its entry has aged
    // out in beginFrame.
    for (const RecentSound& recent : m_recentSounds)
        if (recent.name == name)
            return;
    m_recentSounds.append({String(name), 0.0f});
    m_queuedSounds.append({String(name), volume, pitch, lowPassCutoff});
}

void Gui::playQueuedSounds(GameAudio& audio)
{
    // Swapping empties the member queue before any return or throw, so sounds that were skipped or
    // not found do not come back next frame.
    Array<QueuedSound> queue;
    queue.swap(m_queuedSounds);
    // A game without a sound device reads no sounds: none is missing, none is played.
    if (!audio.soundSystem() || !audio.soundSystem()->hasOutput())
        return;
    String missing;
    for (const QueuedSound& sound : queue) {
        // A file name ("menu/menu_drop.wav") plays the sound registered under its asset name.
        const Handle<Sound> handle = findSoundHandle(soundAssetName(sound.name.cStr()).cStr());
        if (!handle.hasValue()) {
            missing += missing.isEmpty() ? "" : ", ";
            missing += sound.name.cStr();
            continue;
        }
        audio.playSound(handle, sound.volume, false, sound.pitch, sound.lowPassCutoff, nullptr, false, false, false);
    }
    if (!missing.isEmpty())
        throw Exception(String::format("GUI sound not found: %s", missing.cStr()));
}

// ---- Nine-slice frames ----

void drawNineSlice(GuiCanvas& canvas, const Rect2f& rect, float border, const char* image, RGBA color)
{
    // Keeps the corners just under half of each side, so the middle pieces keep a positive size.
    // For 20 x 100 with a border of 16, k is 9.998 and the middle column is 0.004 wide. A
    // rectangle or border without a positive size draws nothing.
    const float k = std::min({0.4999f * rect.width, 0.499f * rect.height, border});
    if (k <= 0.0f)
        return;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    struct Piece {
        Rect2f destination;
        Vector4<float> source;
    };
    // Rows run from top to bottom. Each corner takes a quarter of the image; edges have a source
    // extent of zero across their stretch and so repeat the image's middle line. At 100 x 60 with
    // k = 16 the top edge starts at x + 16 and is 68 wide. The pieces adjoin without overlapping,
    // so a translucent colour is not blended twice.
    const Piece pieces[9] = {
        {{x, y, k, k}, {0.0f, 0.0f, 0.5f, 0.5f}},
        {{x + k, y, w - 2 * k, k}, {0.5f, 0.0f, 0.0f, 0.5f}},
        {{x + w - k, y, k, k}, {0.5f, 0.0f, 0.5f, 0.5f}},
        {{x, y + k, k, h - 2 * k}, {0.0f, 0.5f, 0.5f, 0.0f}},
        {{x + k, y + k, w - 2 * k, h - 2 * k}, {0.5f, 0.5f, 0.0f, 0.0f}},
        {{x + w - k, y + k, k, h - 2 * k}, {0.5f, 0.5f, 0.5f, 0.0f}},
        {{x, y + h - k, k, k}, {0.0f, 0.5f, 0.5f, 0.5f}},
        {{x + k, y + h - k, w - 2 * k, k}, {0.5f, 0.5f, 0.0f, 0.5f}},
        {{x + w - k, y + h - k, k, k}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Piece& piece : pieces)
        if (piece.destination.width > 0.0f && piece.destination.height > 0.0f)
            canvas.drawImage(piece.destination, image, piece.source, color, 0.0f);
}

} // namespace kj
