/*
 * Shows the world map over snapshots of the scene and lets the player set a waypoint or pick a
 * teleport. The constructor takes the snapshots, asks the world for the map contents, makes the
 * icon buffers and loads the widgets, which onImage, onLabel and onButton hook up by name. Each
 * frame updateScreen moves the view and finds the teleport on offer, and draw paints from back to
 * front using the fade it stored. The destructor reports the waypoint and the chosen teleport to
 * the world. Without map contents the screen closes itself, and a refused one is never entered.
 */
#include "ui/StateScreenMap.h"

#include "engine/app/Gamepads.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TexFormat.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"
#include "engine/render/TextMeshBuffers.h"
#include "engine/render/VertexLayout.h"
#include "engine/shader/ShaderProgram.h"
#include "engine/sound/GameAudio.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "graphics/GameGraphics.h"
#include "graphics/GuiCanvas.h"
#include "session/GameContext.h"
#include "ui/ScreenMenuFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// An icon whose texture name contains this text marks the player; writeMarkerVertices looks for
// it.
constexpr const char kPlayerIconTag[] = "Player-";
constexpr const char kTabButtonImage[] = "Mods/Trevinor/Textures/Inventory-TabButton-NoCompression-NoMipMaps";

kj::String textureFolder()
{
    const DataPaths* paths = getDataPaths();
    if (paths && paths->textureDirectories.count() > 0)
        return paths->textureDirectories[0];
    return kj::String("Mods/Trevinor/Textures");
}

kj::TextureLoadParams uiTextureParams()
{
    kj::TextureLoadParams options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    return options;
}

// The named image, or an empty handle when there is none (the lookup's error is logged).
kj::Handle<kj::SubTexture2D> findImage(GameGraphics& graphics, const char* name)
{
    try {
        return graphics.getSubTexture(name, uiTextureParams(), 0);
    } catch (const kj::Exception&) {
        return kj::Handle<kj::SubTexture2D>();
    }
}

// Copies the four bytes in memory order, so on a little-endian machine {255, 255, 255, 0} becomes
// 0x00FFFFFF, with alpha in the top byte.
uint32_t packColor(kj::RGBA c) noexcept
{
    uint32_t packed = 0;
    std::memcpy(&packed, &c, 4);
    return packed;
}

// Only the alpha changes: white goes from transparent at 0 to opaque at 1 along an ease-out curve.
kj::RGBA rampColor(float t)
{
    return kj::easeOutCubicLerp(kj::RGBA{255, 255, 255, 0}, kj::RGBA{255, 255, 255, 255}, t);
}

// The virtual screen's mapping to window pixels, as the Gui keeps it.
struct Letterbox {
    float scale = 1.0f;
    kj::Vector2<float> offset{0.0f, 0.0f};

    // The tighter dimension sets the scale and the other is centred. A 1280 x 720 virtual screen
    // in a 1920 x 1200 window takes the second branch: scale 1.5 and offset (0, 60), so the
    // virtual point (640, 360) lands on pixel (960, 600). The window must not have zero height;
    // draw checks that first.
    Letterbox(const kj::Vector2<float>& virtualSize, const kj::Vector2<float>& window)
    {
        if (window.x / window.y > virtualSize.x / virtualSize.y) {
            scale = window.y / virtualSize.y;
            offset = {(window.x - virtualSize.x * scale) / 2.0f, 0.0f};
        } else {
            scale = window.x / virtualSize.x;
            offset = {0.0f, (window.y - virtualSize.y * scale) / 2.0f};
        }
    }
    kj::Vector2<float> point(const kj::Vector2<float>& p) const
    {
        return {scale * p.x + offset.x, scale * p.y + offset.y};
    }
    // The corner is scaled and shifted, but the size is only scaled, since the offset belongs to
    // positions.
    kj::Rect2f rect(const kj::Rect2f& r) const
    {
        const kj::Vector2<float> corner = point({r.x, r.y});
        return {corner.x, corner.y, r.width * scale, r.height * scale};
    }
};

// The world reports positions with y upwards; the view has y downwards.
kj::Vector2<float> mapPoint(const kj::Vector2<float>& p) noexcept
{
    // Icon, teleport and waypoint positions stay stored with y upwards and are flipped here just
    // before isInView or toScreen. The flip is its own inverse, so applying it twice gives the
    // stored position again.
    return {p.x, 1.0f - p.y};
}

uint16_t fixedPoint(float value) noexcept
{
    // Turns 0..1 into a 16-bit fraction, rounded to nearest: 0.5 becomes 32768, while 1.0 would be
    // 65536 and is held at 65535.
    const float scaled = std::floor(value * 65536.0f + 0.5f);
    // Written as a negated comparison so that NaN gives 0 as well as negative values.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 65535.0f ? uint16_t(65535) : uint16_t(scaled);
}

// The zoom fade of a label shown up to view width z.
float zoomFade(float width, float z) noexcept
{
    // A smaller width means a closer zoom. With z = 0.3 the label is full at width 0.3, half faded
    // at 0.35 and gone from 0.4 on.
    if (width <= z)
        return 1.0f;
    if (width >= z + 0.1f)
        return 0.0f;
    return 1.0f - (width - z) / 0.1f;
}

uint8_t fadedAlpha(float zf, float fade) noexcept
{
    // The product is truncated, so a half fade gives 127; the clamp comes before the narrowing so
    // that a value outside 0..255 cannot wrap round.
    return uint8_t(std::clamp(int32_t(zf * 255.0f * fade), 0, 255));
}

} // namespace

std::function<State*(GameContext&, const ScreenWorldCallbacks&)>& StateScreenMap::inventoryScreenFactory()
{
    // Created on first use and kept for the whole run. The caller gets a reference and may assign
    // to it; while it is empty, switchScreenTab stays on the map.
    static std::function<State*(GameContext&, const ScreenWorldCallbacks&)> factory;
    return factory;
}

namespace {

// A menu file without the map's screen or its parts: the screen does not open, nothing goes back
// and the world keeps its waypoint.
void refuse(StateScreenMap::Impl& m, const kj::Exception& error)
{
    // Dropping the map contents keeps the destructor from reporting a waypoint, and the flag makes
    // enter return false. The object itself remains valid and can be destroyed as usual.
    print_message("Map: the screen does not open: %s\n", error.what());
    m.mapContents = kj::AutoPtr<MapContents>();
    m.isRefused = true;
}

} // namespace

StateScreenMap* StateScreenMap::create(GameContext& context, const ScreenWorldCallbacks& callbacks)
{
    return new StateScreenMap(context, callbacks, kj::String());
}

StateScreenMap::StateScreenMap(GameContext& context_, const ScreenWorldCallbacks& callbacks,
                               const kj::String& teleportGroup)
    : StateScreen(context_), m_impl(new Impl)
{
    Impl& m = *m_impl;
    m.owner = this;
    GameConfig* config = context.config;
    GameGraphics* graphics = context.graphics;

    // A missing or broken map configuration only costs the landmark labels.
    try {
        // If the reading throws, landmarkDescs stays unfilled and drawLabels finds no description
        // for any landmark.
        const kj::String path =
            kj::normalizePath(kj::joinPath(config ? config->contentDirectory.cStr() : "", kMapConfigFile).cStr());
        MapConfig mapConfig;
        readMapConfig(mapConfig, path.cStr());
        m.landmarkDescs = mapConfig.landmarks;
    } catch (const kj::Exception&) {
    }

    backgroundImage = kj::String();
    m.worldCallbacks = callbacks;
    // Tab 1 is the map and tab 0 the inventory; switchScreenTab uses the same numbers.
    m.screenTab = 1;
    m.teleportGroup = teleportGroup;

    // The scene is drawn twice, each time into its own window-sized target and with a different
    // flag, and draw later cross-fades from the first picture to the second. The frame buffer is
    // reset after each one so that later drawing does not land in a snapshot.
    if (graphics && graphics->resourceManager() && config) {
        graphics->setActiveRenderQueue(GameGraphics::OpaqueDepthless);
        const kj::Vector2<int32_t> size = config->windowSize;
        m.worldSnapshot = graphics->createUserRenderTarget(size.x, size.y);
        m.worldCallbacks.drawScene(graphics->userRenderTargetFrameBuffer(m.worldSnapshot), false);
        RendererD3D11::setFrameBuffer(nullptr);
        m.backgroundSnapshot = graphics->createUserRenderTarget(size.x, size.y);
        m.worldCallbacks.drawScene(graphics->userRenderTargetFrameBuffer(m.backgroundSnapshot), true);
        RendererD3D11::setFrameBuffer(nullptr);
    }

    // The screen description and themes are stored in the Impl because menuConfig ends with this
    // block, while drawLabels and updateTeleportSelection need them in later frames.
    try {
        kj::MenuConfig menuConfig;
        readMenuFile(menuConfig, menuConfigPath.cStr());
        m.screenDescription = menuConfig.screen(kScreenName);
        m.menuThemes = menuConfig.themes;
    } catch (const kj::Exception& error) {
        refuse(m, error);
        return;
    }

    kj::AutoPtr<MapContents> contents(new MapContents);
    m.worldCallbacks.getMapData(*contents);
    // An image of width 0 means the world has no map. The contents are then dropped with the local
    // pointer, enter still succeeds, the first updateScreen closes the screen, and the destructor
    // leaves the waypoint alone.
    if (contents->mapImage.width() == 0)
        return;

    // Without graphics the map contents are still kept, so the selection and waypoint logic runs
    // with nothing drawn. The fog image is optional.
    if (graphics && graphics->resourceManager()) {
        m.mapImage = graphics->createUserTexture(contents->mapImage.width(), contents->mapImage.height(),
                                                 contents->mapImage.pixels());
        if (contents->fogImage.width() > 0)
            m.mapOverlay = graphics->createUserTexture(contents->fogImage.width(), contents->fogImage.height(),
                                                       contents->fogImage.pixels());
    }
    // From here on the map counts as present. The reference below refers into mapContents, which
    // refuse frees, so map must not be used after the last catch of this constructor.
    m.mapContents = std::move(contents);
    MapContents& map = *m.mapContents;

    if (RendererD3D11::state()) {
        // The icon quad: four triangles fanned about its centre, and one instance per icon.
        const uint16_t indices[kMarkerIndexCount] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
        const BillboardVertex corners[5] = {{{0.0f, 0.0f}}, {{-1.0f, 1.0f}}, {{-1.0f, -1.0f}}, {{1.0f, -1.0f}},
                                            {{1.0f, 1.0f}}};
        m.markerIndexBuffer = RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices);
        m.markerCornerBuffer = RendererD3D11::createVertexBuffer(int32_t(sizeof(corners)), 0, corners);
        m.markerGeometry = RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), m.markerIndexBuffer,
                                                         billboardVertexLayout(), m.markerCornerBuffer);
        // The instance buffer is sized once for the icons present now, so their number must not
        // grow while the screen lives. With no icons there is no buffer, and drawMarkers returns
        // early.
        if (map.icons.count() > 0) {
            m.markerInstanceBuffer = RendererD3D11::createVertexBuffer(
                map.icons.count() * int32_t(sizeof(MapMarkerVertex)), kj::MemoryMappable::kDynamic, nullptr);
            kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
            layouts.append(mapMarkerVertexLayout());
            kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
            buffers.append(m.markerInstanceBuffer);
            kj::Array<int32_t> rates;
            // A rate of 1 advances the instance data once per icon, while the five corner vertices
            // are reused for each of them.
            rates.append(1);
            m.markerInstanceBatch = RendererD3D11::createBatch(layouts, buffers, rates);
        }
        m.markerUniforms = RendererD3D11::createUniformBuffer(int32_t(sizeof(RenderQueueUniforms)));
        m.markerTextures = RendererD3D11::createResourceBuffer(*kj::typeOf<RenderQueueTextures>());
    }

    if (graphics && graphics->resourceManager()) {
        const kj::TextureLoadParams options = uiTextureParams();
        const kj::String folder = textureFolder();
        // A missing atlas only costs the icons their picture: the error is logged and the screen
        // still opens.
        try {
            m.markerAtlas = graphics->loadTexture(kj::joinPath(folder.cStr(), kMarkerAtlas).cStr(), options);
        } catch (const kj::Exception& error) {
            print_message("WARNING: %s\n", error.what());
        }
        // The icons' atlas rectangles, once.
        for (MapIcon& icon : map.icons) {
            // An icon whose image is not found keeps the atlasRegion it came with. The conversion
            // is done here once because writeMarkerVertices copies the result every frame.
            const kj::Handle<kj::SubTexture2D> image = findImage(*graphics, icon.textureName.cStr());
            if (const kj::SubTexture2D* sub = image.get()) {
                const kj::Vector4<float>& so = sub->scaleOffset;
                const float parts[4] = {so.x, so.y, so.z, so.w};
                for (int32_t i = 0; i < 4; ++i)
                    icon.atlasRegion[i] = fixedPoint(parts[i]);
            }
        }
    }

    // A missing archive is thrown as an exception so that it ends in refuse, just as a failed load
    // or a missing map button does.
    try {
        kj::ZipFileSystem* archive = mountDataArchive();
        if (!archive)
            throw kj::IOException("Map: no data archive");
        m.load(*archive, menuConfigPath.cStr(), kScreenName);
        // The map needs its button.
        m.mapView.widget = &m.button("WORLD_MAP");
    } catch (const kj::Exception& error) {
        refuse(m, error);
    }
}

StateScreenMap::~StateScreenMap()
{
    // The report must come before the Impl is released, because chosenTeleport points into the
    // teleports held by mapContents. The user textures are handed back while their handles still
    // exist.
    Impl& m = *m_impl;
    // A world without a map keeps its waypoint.
    if (m.mapContents && m.worldCallbacks.onMapClicked)
        m.worldCallbacks.onMapClicked(m.mapView.waypoint, m.mapView.hasWaypoint, m.chosenTeleport);
    if (GameGraphics* graphics = context.graphics) {
        for (kj::Handle<kj::SubTexture2D>* handle :
             {&m.mapImage, &m.mapOverlay, &m.worldSnapshot, &m.backgroundSnapshot})
            if (handle->hasValue())
                graphics->releaseUserTexture(*handle);
    }
    m_impl = kj::AutoPtr<Impl>();
}

// Refusing is reserved for a screen that could not be built. One without a map is entered all the
// same, so that updateScreen can close it in the usual way.
bool StateScreenMap::enter()
{
    Impl& m = *m_impl;
    if (m.isRefused)
        return false;
    if (!m.mapContents)
        return true;
    // The view works on its own copy of the world's marker; the destructor passes the result back.
    m.mapView.waypoint = m.mapContents->markerPosition;
    m.mapView.hasWaypoint = m.mapContents->hasMarker;
    if (context.audio)
        context.audio->muffleChannels();
    return true;
}

void StateScreenMap::updateScreen(float dt, float time, float fade)
{
    Impl& m = *m_impl;
    if (!m.mapContents) {
        switchTo(nullptr);
        return;
    }
    // Kept for draw and the functions it calls, which get no fade of their own.
    m.fade = fade;
    const bool usingPad = isPlayerOnGamepad();
    const bool isPs4 = context.config && context.config->isGamePadPS4;
    // The pad hints beside the tabs show only while the player uses a pad, and a PS4 pad gets its
    // own pictures. Either icon may be absent from the menu file.
    if (m.inventoryTabIcon) {
        m.inventoryTabIcon->isHidden = !usingPad;
        if (isPs4)
            m.inventoryTabIcon->image = "ControllerButton-PS4-Triangle";
    }
    if (m.mapTabIcon) {
        m.mapTabIcon->isHidden = !usingPad;
        if (isPs4)
            m.mapTabIcon->image = "ControllerButtonSpecial-PS4-Select";
    }
    // The view has to match its widget before the teleports are tested, since their screen
    // positions and the centre are taken from screenRect.
    m.mapView.followWidget(*gui, fade);
    if (!m.teleportGroup.isEmpty())
        updateTeleportSelection(usingPad);
    // The first connected pad steers the view and further pads are ignored. With none connected
    // both sticks stay at zero.
    if (usingPad) {
        kj::Vector2<float> left{0.0f, 0.0f}, right{0.0f, 0.0f};
        for (const kj::GamepadState& pad : getGamepadStates()) {
            if (!pad.connected)
                continue;
            const kj::Point2f l = applyStickDeadZone(pad.sticks[0]);
            const kj::Point2f r = applyStickDeadZone(pad.sticks[1]);
            left = {l.x, l.y};
            right = {r.x, r.y};
            break;
        }
        steerMapView(m.mapView, left, right, dt);
    }
    m.update(*gui, time, fade);
    const MapView& view = m.mapView;
    kj::Gui::BorderStyle style;
    style.pieceWidth = 32.0f;
    style.pieceHeight = 32.0f;
    style.color = rampColor(fade);
    // The frame stands 20 virtual units outside the view on each side, so a view of 300 x 200 gets
    // a border of 340 x 240.
    gui->drawBorder({view.screenRect.x - 20.0f, view.screenRect.y - 20.0f, view.screenRect.width + 40.0f,
                     view.screenRect.height + 40.0f},
                    "MainMenu-Rectangle", style);
}

void StateScreenMap::updateTeleportSelection(bool usingPad)
{
    Impl& m = *m_impl;
    // The pick is made afresh each frame, so the pad's X cannot act on a teleport that has since
    // left the view.
    m.nearestTeleport = nullptr;
    const kj::GuiButtonRectDesc* desc = m.screenDescription.buttonRects.find("TELEPORT_ALTARS");
    if (!desc)
        return;
    const MapView& view = m.mapView;
    const kj::Vector2<float> centre{view.screenRect.x + view.screenRect.width / 2.0f,
                                    view.screenRect.y + view.screenRect.height / 2.0f};
    // Starting from infinity lets the first teleport in view win. The comparison is strict, so of
    // two at equal distance the earlier one is kept.
    float best = std::numeric_limits<float>::infinity();
    for (MapTeleport& teleport : m.mapContents->teleports) {
        if (teleport.teleportType != m.teleportGroup)
            continue;
        teleport.isHighlighted = false;
        const kj::Vector2<float> p = mapPoint(teleport.mapPosition);
        if (!view.isInView(p))
            continue;
        // This is in virtual screen units, as the description's button size and the gui's hit test
        // are; drawing converts to pixels through Letterbox.
        const kj::Vector2<float> pc = view.toScreen(p);
        if (usingPad) {
            const float dx = pc.x - centre.x, dy = pc.y - centre.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                m.nearestTeleport = &teleport;
            }
        } else {
            const kj::Rect2f rect{pc.x - desc->size.x / 2.0f, pc.y - desc->size.y / 2.0f, desc->size.x, desc->size.y};
            const kj::Gui::ButtonState state = gui->testButton(rect, kj::Gui::Left);
            teleport.isHighlighted = (state.flags & kj::Gui::Hovered) != 0;
            // The click only records the choice and starts closing the screen; the world learns of
            // it when the destructor runs.
            if (state.flags & kj::Gui::Clicked) {
                m.chosenTeleport = &teleport;
                switchTo(nullptr);
            }
        }
    }
    // Done after the loop, because the loop clears the highlight of each teleport in the group and
    // the nearest is known only at its end.
    if (m.nearestTeleport)
        m.nearestTeleport->isHighlighted = true;
}

bool StateScreenMap::handleScreenInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    Impl& m = *m_impl;
    if (isFirstEscapePress(event, previous)) {
        switchTo(nullptr);
        return true;
    }
    // Without a config the two bound actions are skipped, while Escape and the pad's X still work.
    const kj::Array<InputConfigEntry>* bindings = context.config ? &context.config->inputConfig : nullptr;
    if (bindings && isInputEventBoundToAction(InputConfigAction::Inventory, event, previous, *bindings)) {
        if (m.screenTab != 0)
            m.switchScreenTab(0);
        return true;
    }
    // The key that opens the map also closes it: with the map tab current there is nothing to
    // switch to, so the screen ends.
    if (bindings && isInputEventBoundToAction(InputConfigAction::Map, event, previous, *bindings)) {
        if (m.screenTab != 1)
            m.switchScreenTab(1);
        else
            switchTo(nullptr);
        return true;
    }
    // Without a teleport on offer the press is reported as unhandled. nearestTeleport is set only
    // in pad mode and with a teleport group.
    if (isFirstGamepadPress(event, previous, kj::GamePadButton::X)) {
        if (!m.nearestTeleport)
            return false;
        m.chosenTeleport = m.nearestTeleport;
        switchTo(nullptr);
        return true;
    }
    return false;
}

bool StateScreenMap::Impl::onImage(const kj::String& name, kj::GuiImageRect* widget)
{
    // The pointers are kept because updateScreen hides or changes these two icons each frame.
    if (name == "GAMEPAD_ICON_INVENTORY_TAB")
        inventoryTabIcon = widget;
    else if (name == "GAMEPAD_ICON_MAP_TAB")
        mapTabIcon = widget;
    return true;
}

bool StateScreenMap::Impl::onLabel(const kj::String& name, kj::GuiLabelRect* widget)
{
    // The location texts come from the world's map contents, so without them the labels keep the
    // text of the menu file.
    if (!mapContents)
        return true;
    if (name == "LOCATION_NAME_TEXT")
        widget->text = kj::toUpper(mapContents->locationName.cStr());
    else if (name == "LOCATION_DESCRIPTION_SHORT_TEXT")
        widget->text = mapContents->locationDescription;
    return true;
}

bool StateScreenMap::Impl::onButton(const kj::String& name, kj::GuiButtonRect* widget, ButtonCallback& callback)
{
    // Plain buttons act when the left button is released. The callbacks capture this helper by
    // value, since they outlive the call.
    auto onRelease = [](const kj::Gui::ButtonState& state) {
        return state.button == kj::Gui::Left && (state.flags & kj::Gui::Released) != 0;
    };
    if (name == "WORLD_MAP") {
        mapView.widget = widget;
        // The map gets each button state unfiltered, unlike the buttons below, which react to a
        // release only.
        callback = [this](const kj::Gui::ButtonState& state) { mapView.onButton(*owner->gui, state); };
    } else if (name == "BUTTON_BACK") {
        callback = [this, onRelease](const kj::Gui::ButtonState& state) {
            if (onRelease(state))
                owner->switchTo(nullptr);
        };
    } else if (name == "MENU_TOP_BUTTON_MAP") {
        callback = [this, onRelease](const kj::Gui::ButtonState& state) {
            if (onRelease(state))
                switchScreenTab(1);
        };
    } else if (name == "MENU_TOP_BUTTON_INVENTORY") {
        callback = [this, onRelease](const kj::Gui::ButtonState& state) {
            if (onRelease(state))
                switchScreenTab(0);
        };
    }
    return true;
}

void StateScreenMap::Impl::switchScreenTab(int32_t tab)
{
    // Asking for the tab already shown does nothing, so the map button has no effect on the map
    // screen.
    if (tab == screenTab || screenTab < 0 || screenTab > 1)
        return;
    State* next = nullptr;
    if (tab == 0) {
        // The condition tests whether a factory has been assigned. The new screen gets the same
        // world callbacks, and so works on the same world.
        if (const auto& factory = inventoryScreenFactory())
            next = factory(owner->context, worldCallbacks);
    } else if (tab == 1) {
        next = StateScreenMap::create(owner->context, worldCallbacks);
    } else {
        print_message("Invalid tab!");
    }
    if (tab == 0 && !next)
        return; // no inventory screen to switch to
    // The SharedPtr takes ownership of the new screen. Setting the state time to zero together
    // with FadeOut starts the closing fade from its beginning, with next waiting as the successor.
    owner->nextState = next ? kj::SharedPtr<State>(next) : kj::SharedPtr<State>();
    owner->stateTime = 0.0f;
    owner->fadeState = ScreenFadeState::FadeOut;
    if (owner->context.stateManager)
        owner->context.stateManager->reinitGraphics = false;
}

// Drawing.

void StateScreenMap::writeMarkerVertices(kj::Vector2<float>& playerPosition, bool& hasPlayer)
{
    Impl& m = *m_impl;
    const MapContents& map = *m.mapContents;
    const MapView& view = m.mapView;
    const int32_t n = map.icons.count();
    // One vertex is written per icon at the same index, hidden ones included, so the count matches
    // the instance buffer made in the constructor.
    m.markerVertices.resize(n);
    const Letterbox box(virtualScreenSize, gui->impl().screenSize);
    const float w = view.view.width;
    // Icons shrink as the view widens: factor 1 up to width 0.1, 0.75 at 0.25, and 0.5 from 0.4
    // on.
    const float f = w <= 0.1f ? 1.0f : (w >= 0.4f ? 0.5f : 1.0f - (w - 0.1f) * 3.3333333f * 0.5f);
    for (int32_t i = 0; i < n; ++i) {
        const MapIcon& icon = map.icons[i];
        MapMarkerVertex& vertex = m.markerVertices[i];
        const kj::Vector2<float> p = mapPoint(icon.position);
        if (!view.isInView(p)) {
            // Size 0 collapses the quad, so an icon outside the view takes its place in the buffer
            // without showing.
            vertex.positionAndSize.w = 0.0f;
            continue;
        }
        const kj::Vector2<float> pixel = box.point(view.toScreen(p));
        // The size is meant for a window 720 pixels high, and drawMarkers passes the factor for
        // the real height. An icon scale of 0.1 at view width 0.25 gives 0.75 * 400 * 0.1 = 30,
        // which is 45 in a window 1080 high.
        vertex.positionAndSize = {pixel.x, pixel.y, 0.0f, f * 400.0f * icon.scale};
        vertex.texCoord0 = {icon.atlasRegion[0], icon.atlasRegion[1], icon.atlasRegion[2], icon.atlasRegion[3]};
        // Squaring the fade makes the icons come in later than the rest: at fade 0.5 their alpha
        // is 0.25.
        vertex.color = {1.0f, 1.0f, 1.0f, m.fade * m.fade};
        // Reached only for icons in view, so the player is reported only when visible. The
        // position goes out unflipped, with y upwards, and the last matching icon wins.
        if (icon.textureName.contains(kPlayerIconTag)) {
            playerPosition = icon.position;
            hasPlayer = true;
        }
    }
}

void StateScreenMap::drawIcons(const ScreenCamera& camera, kj::Vector2<float>& player, bool& hasPlayer)
{
    if (!m_impl->mapContents)
        return;
    writeMarkerVertices(player, hasPlayer);
    if (m_impl->markerVertices.count() > 0)
        drawMarkers(camera);
}

void StateScreenMap::drawMarkers(const ScreenCamera& camera)
{
    Impl& m = *m_impl;
    const int32_t n = m.markerVertices.count();
    // The buffers are missing when the renderer had no state at construction or the map has no
    // icons; there is then nothing to draw.
    if (n <= 0 || !m.markerInstanceBuffer || !m.markerInstanceBatch || !m.markerGeometry)
        return;
    const int32_t bytes = n * int32_t(sizeof(MapMarkerVertex));
    if (void* mapped = m.markerInstanceBuffer->map(0, bytes))
        std::memcpy(mapped, m.markerVertices.data(), size_t(bytes));
    m.markerInstanceBuffer->unmap(0, bytes);

    // The cell is held until the function returns, which keeps the effect alive during the draw. A
    // missing effect is an error, not a reason to skip the icons.
    const kj::SharedPtr<kj::ResourceCell<kj::RenderEffect>> cell = kj::findResource<kj::RenderEffect>(kMarkerEffect);
    kj::RenderEffect* effect = cell ? cell->resource.get() : nullptr;
    if (!effect)
        throw kj::Exception(
            kj::String::format("Resource \"%s\" (of type %s) not found", kMarkerEffect, "RenderEffect"));

    // The screen camera's projection; x of the texture slot scales the icons to the window.
    RenderQueueUniforms block;
    kj::Matrix44 viewProjection;
    camera.getBiasedViewProjection(viewProjection);
    // Both matrices are the same because the icon positions are already window pixels and need no
    // model transform.
    block.viewProjectionMatrix = viewProjection;
    block.modelViewProjectionMatrix = viewProjection;
    block.textureMainScaleOffset = {gui->impl().screenSize.y / 720.0f, 0.0f, 0.0f, 0.0f};
    block.colorModulation = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(m.markerUniforms->map(0, int32_t(sizeof(block))), &block, sizeof(block));
    m.markerUniforms->unmap(0, int32_t(sizeof(block)));
    static_cast<RenderQueueTextures*>(m.markerTextures->map(0, int32_t(sizeof(RenderQueueTextures))))->mainTexture =
        m.markerAtlas.get();
    m.markerTextures->unmap(0, int32_t(sizeof(RenderQueueTextures)));

    const kj::RTTIType& uniformType = *kj::typeOf<RenderQueueUniforms>();
    const kj::RTTIType& textureType = *kj::typeOf<RenderQueueTextures>();
    RendererD3D11::bindUniformBuffer(uniformType, m.markerUniforms);
    RendererD3D11::bindResourceBuffer(textureType, m.markerTextures.get());
    RendererD3D11::applyRenderStates(*effect);
    // An effect without a program draws nothing, but the buffers bound above are still unbound
    // below.
    if (effect->program)
        kj::ShaderProgramD3D11::drawInstanced(static_cast<kj::ShaderProgramD3D11&>(*effect->program),
                                              static_cast<kj::GeometryD3D11&>(*m.markerGeometry), 0, kMarkerIndexCount,
                                              static_cast<kj::BatchD3D11*>(m.markerInstanceBatch.get()), n);
    RendererD3D11::unbindResourceBuffer(textureType, m.markerTextures.get());
    RendererD3D11::unbindUniformBuffer(uniformType, m.markerUniforms);
}

// Called by draw, which has already made sure of graphics, map contents and a usable window. The
// sprites and texts issued here go out with the flush that follows the call.
void StateScreenMap::drawLabels(const kj::Vector2<float>& window)
{
    Impl& m = *m_impl;
    GameGraphics& g = *context.graphics;
    const MapContents& map = *m.mapContents;
    const MapView& view = m.mapView;
    const Letterbox box(virtualScreenSize, window);
    const kj::Handle<kj::SubTexture2D> tab = findImage(g, kTabButtonImage);
    GameGraphicsGuiCanvas canvas(g);
    // Measures with the hub's current font and size, so both must be set before the call. The
    // plate is the text plus 10 by 4, centred on the point: a text of 80 x 20 gets 90 x 24.
    auto background = [&](const kj::Vector2<float>& at, const char* text, kj::RGBA colour) {
        const kj::Vector2<float> extent = Fonter::measureText({0.0f, 0.0f}, false, g.textParams(), text);
        g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        const uint32_t c = packColor(colour);
        g.drawSprite({at.x - (extent.x + 10.0f) / 2.0f, at.y - (extent.y + 4.0f) / 2.0f, extent.x + 10.0f,
                      extent.y + 4.0f},
                     tab, nullptr, &c);
    };
    auto text = [&](const kj::Vector2<float>& at, const char* label, kj::RGBA colour) {
        // This is a reference to the hub's own parameters, so the alignment and colours set here
        // stay in force for later texts.
        Fonter::Params& params = g.textParams();
        params.m_align = TextAlign::MiddleCenter;
        params.m_topColor = params.m_bottomColor = colour;
        g.drawText(at.x, at.y, label);
    };

    // While a teleport is being chosen, its group's names take the place of the landmark labels,
    // and this branch returns before those.
    if (!m.teleportGroup.isEmpty()) {
        const kj::GuiButtonRectDesc* desc = m.screenDescription.buttonRects.find("TELEPORT_ALTARS");
        const kj::GuiThemeDesc* theme = desc ? m.menuThemes.find(desc->theme) : nullptr;
        if (!desc || !theme)
            return;
        const kj::String font = canvas.hubFontName(theme->fontName.cStr());
        auto offered = [&](const MapTeleport& t) {
            return t.teleportType == m.teleportGroup && view.isInView(mapPoint(t.mapPosition));
        };
        // The first pass draws all the plates and the second all the texts, so that the plate of
        // one label cannot cover the text of a neighbour.
        for (int32_t pass = 0; pass < 2; ++pass)
            for (const MapTeleport& t : map.teleports) {
                if (!offered(t))
                    continue;
                g.setFont(font.cStr());
                // Theme sizes are meant for a height of 720, so size 24 becomes 36 in a window
                // 1080 high.
                g.textParams().m_fontSize = window.y / 720.0f * theme->fontSize;
                const kj::Vector2<float> at = box.point(view.toScreen(mapPoint(t.mapPosition)));
                const kj::String label = kj::toUpper(t.name.cStr());
                if (pass == 0) {
                    background(at, label.cStr(), rampColor(m.fade));
                    continue;
                }
                // The theme colour's own alpha is multiplied by the fade, so 200 at half fade
                // gives 100.
                kj::RGBA colour = t.isHighlighted ? theme->colorHover : theme->colorDefault;
                colour.a = uint8_t(std::clamp(int32_t(float(colour.a) * m.fade), 0, 255));
                text(at, label.cStr(), colour);
                // nearestTeleport stays null while the mouse is used, so the button picture
                // appears only for pad players, next to the teleport that X would choose.
                if (&t == m.nearestTeleport) {
                    const float side = desc->size.y;
                    const bool isPs4 = context.config && context.config->isGamePadPS4;
                    const kj::Handle<kj::SubTexture2D> glyph =
                        findImage(g, isPs4 ? "ControllerButton-PS4-Square" : "ControllerButton-X");
                    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
                    g.drawSprite({at.x + desc->size.x / 2.0f - side / 2.0f, at.y + desc->size.y / 2.0f - side / 2.0f,
                                  side, side},
                                 glyph);
                }
            }
        return;
    }

    // The lower bound of 1 keeps the divisions below from dividing by zero on a map without a
    // size.
    const float sizeX = float(std::max(map.size.x, 1)), sizeY = float(std::max(map.size.y, 1));
    for (int32_t pass = 0; pass < 2; ++pass)
        for (const MapLandmarkLabel& entry : map.landmarkLabels) {
            // Descriptions are keyed by the landmark's file name, and one file may hold several,
            // each drawn as a label of its own.
            const kj::Array<MapLandmarkDesc>* descs = m.landmarkDescs.find(entry.filename);
            if (!descs)
                continue;
            for (const MapLandmarkDesc& d : *descs) {
                // The offset is given in units of the map size and added before y is flipped. On a
                // map 512 high, an offset of 64 to an entry at y = 0.5 gives 0.625, which becomes
                // 0.375 in the view.
                const kj::Vector2<float> p{d.positionOffset.x / sizeX + entry.position.x,
                                           1.0f - (d.positionOffset.y / sizeY + entry.position.y)};
                if (!view.isInView(p))
                    continue;
                // A name in the description takes precedence over the one the world reports.
                const kj::String label =
                    kj::toUpper(d.mapMarkerName.isEmpty() ? entry.name.cStr() : d.mapMarkerName.cStr());
                const uint8_t alpha = fadedAlpha(zoomFade(view.view.width, d.appearsAtZoomLevel), m.fade);
                if (!d.fontName.isEmpty())
                    g.setFont(canvas.hubFontName(d.fontName.cStr()).cStr());
                g.textParams().m_fontSize = window.y / 720.0f * d.fontSize;
                const kj::Vector2<float> at = box.point(view.toScreen(p));
                if (pass == 0)
                    background(at, label.cStr(), kj::RGBA{255, 255, 255, alpha});
                else
                    text(at, label.cStr(), kj::RGBA{d.fontColor.r, d.fontColor.g, d.fontColor.b, alpha});
            }
        }
}

void StateScreenMap::draw(float)
{
    Impl& m = *m_impl;
    GameGraphics* graphics = context.graphics;
    const kj::Vector2<float> window = gui->impl().screenSize;
    // The window test is negated so that NaN is turned away too; a window below one pixel would
    // lead to divisions by zero in Letterbox.
    if (!m.mapContents || !graphics || !(window.x >= 1.0f && window.y >= 1.0f))
        return;
    GameGraphics& g = *graphics;
    const kj::String folder = textureFolder();
    const kj::Handle<kj::SubTexture2D> playerView =
        findImage(g, kj::joinPath(folder.cStr(), "Map-PlayerView-NoCompression-NoMipMaps").cStr());
    const kj::Handle<kj::SubTexture2D> waypointImage =
        findImage(g, kj::joinPath(folder.cStr(), "Map-Waypoint-NoCompression-NoMipMaps").cStr());

    ScreenCamera camera;
    camera.setViewport(0, 0, int32_t(window.x), int32_t(window.y));
    g.clearColorTargets();
    g.setCamera(camera);
    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    const float fade = m.fade;
    // The world snapshot fades out with this colour while the other snapshot fades in with the
    // next one. As the fade runs backwards, closing the screen reverses the exchange.
    const uint32_t plain =
        packColor(kj::easeOutCubicLerp(kj::RGBA{255, 255, 255, 255}, kj::RGBA{255, 255, 255, 0}, fade));
    const uint32_t a = packColor(rampColor(fade));
    // The eighth power holds the map back until the end of the fade: alpha input is about 0.004 at
    // fade 0.5 and 0.43 at 0.9.
    const uint32_t late = packColor(rampColor(std::pow(fade, 8.0f)));
    const kj::Rect2f whole{0.0f, 0.0f, window.x, window.y};
    if (m.worldSnapshot.hasValue())
        g.drawSprite(whole, m.worldSnapshot, nullptr, &plain);
    if (m.backgroundSnapshot.hasValue())
        g.drawSprite(whole, m.backgroundSnapshot, nullptr, &a);
    // Sends the snapshots out before the widgets are drawn, so that they stay beneath them.
    g.flush();

    {
        GameGraphicsGuiCanvas canvas(g);
        gui->draw(canvas, showMenuDebugRectangles);
    }

    const MapView& view = m.mapView;
    const Letterbox box(virtualScreenSize, window);
    const kj::Rect2f mapRect = box.rect(view.screenRect);
    // The visible part of the map as fractions of its image. Map, fog and border fog share it,
    // which keeps them aligned while the view moves and zooms.
    const kj::Vector4<float> source{view.view.x, view.view.y, view.view.width, view.view.height};
    // Camera and queue are set again here, and once more after the icons, so that these sprites do
    // not depend on the state left by the drawing in between.
    g.setCamera(camera);
    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    if (m.mapImage.hasValue()) {
        g.drawSprite(mapRect, m.mapImage, &source, &late);
        g.flush();
    }
    if (m.mapOverlay.hasValue()) {
        g.drawSprite(mapRect, m.mapOverlay, &source, &a);
        g.flush();
    }

    kj::Vector2<float> player{0.0f, 0.0f};
    bool hasPlayer = false;
    // The icons go straight to the renderer and not through the sprite queue, so the map and fog
    // must have been flushed by now or they would cover the icons.
    drawIcons(camera, player, hasPlayer);

    g.setCamera(camera);
    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    g.drawSprite(mapRect,
                 findImage(g, kj::joinPath(folder.cStr(), "WorldMap-BorderFog-Alpha-NoCompression-NoMipMaps").cStr()),
                 &source, &a);

    if (hasPlayer && view.isInView(mapPoint(player))) {
        if (const kj::SubTexture2D* image = playerView.get()) {
            const kj::Vector2<float>& d = m.mapContents->cameraDirection;
            // Converts the camera direction to degrees, less a quarter turn, so that the picture
            // is unrotated for a camera facing up the map: (0, 1) gives 90 - 90 = 0, and (1, 0)
            // gives -90.
            const float angle = std::atan2(d.y, d.x) * 57.295776f - 90.0f;
            g.drawSpriteTransformed(box.point(view.toScreen(mapPoint(player))),
                                    {float(image->width), float(image->height)}, playerView, nullptr, &a, angle, 1.0f,
                                    1.0f);
        }
    }
    // The waypoint picture is never turned and is drawn at 0.4 of its size, so 100 pixels become
    // 40.
    if (view.hasWaypoint && view.isInView(mapPoint(view.waypoint))) {
        if (const kj::SubTexture2D* image = waypointImage.get())
            g.drawSpriteTransformed(box.point(view.toScreen(mapPoint(view.waypoint))),
                                    {float(image->width), float(image->height)}, waypointImage, nullptr, &a, 0.0f, 0.4f,
                                    0.4f);
    }

    // The labels come last so that they lie above the icons, the border fog and the waypoint.
    drawLabels(window);
    g.flush();
}
