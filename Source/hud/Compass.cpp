/*
 * Draws a map disc with its needles and centre marker on the screen, and decides whether the world
 * shows them at all. drawWorldCompass checks the conditions, converts the player's position to map
 * units and collects the fade and gamepad state for drawRadialGauge. That function builds one
 * transform with compassDiscTransform and uses it for the disc, the needles and the marker's
 * position, which keeps them aligned. Vectors are rows, so the left factor of kj::multiply applies
 * first. The disc, the needles and the marker are flushed in that order, so that later parts lie
 * over earlier ones.
 */
#include "hud/Compass.h"

#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/Texture.h"
#include "graphics/GameGraphics.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "session/GameContext.h"
#include "session/Location.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/WorldParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr kj::RGBA kNorthColour{32, 128, 224, 255};
constexpr kj::RGBA kTargetColour{228, 12, 84, 255};
constexpr kj::RGBA kMarkerColour{255, 0, 0, 255};

// The needle: an arrow head at the rim pointing to +y, notched at (0, 275).
const kj::Vector3<float> kNeedle[4] = {{0.0f, 275.0f, 0.0f}, {25.0f, 250.0f, 0.0f}, {0.0f, 312.5f, 0.0f},
                                       {-25.0f, 250.0f, 0.0f}};

// Each channel scaled by alpha, as RGBA bytes in memory order.
uint32_t scaled(kj::RGBA c, float alpha)
{
    // Adding 0.5 rounds to the nearest byte: 255 at alpha 0.5 gives 127.5, then 128. The clamp
    // keeps an alpha outside 0 to 1 from wrapping round in the byte.
    auto channel = [alpha](uint8_t v) {
        return uint8_t(std::clamp(int32_t(float(v) / 255.0f * alpha * 255.0f + 0.5f), 0, 255));
    };
    const kj::RGBA out{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    uint32_t packed = 0;
    std::memcpy(&packed, &out, 4);
    return packed;
}

// Every index of a geometry's index buffer.
int32_t indexCountOf(kj::GeometryBase& geometry)
{
    // The cast is unchecked, so the geometry must be a D3D11 one. Without an index buffer or
    // layout the count is 0.
    const kj::GeometryD3D11& g = static_cast<kj::GeometryD3D11&>(geometry);
    if (!g.indexBuffer || !g.indexLayout)
        return 0;
    // The buffer's size is in bytes: 1200 bytes hold 300 four-byte indices or 600 two-byte ones.
    const int32_t size = g.indexLayout->indexType == IndexDataType::UnsignedInt ? 4 : 2;
    return g.indexBuffer->size / size;
}

kj::Matrix44 rotationZ(float degrees)
{
    kj::Matrix44 m;
    m.rotationAxisAngle({0.0f, 0.0f, 1.0f}, degrees);
    return m;
}

} // namespace

float compassHeading(const Camera& camera)
{
    // The two factors together, about 57.3, turn radians into degrees. Looking along +x gives 0 -
    // 90 = -90, and along +y gives 90 - 90 = 0.
    return std::atan2(camera.target.y - camera.position.y, camera.target.x - camera.position.x) * 0.15915494f * 360.0f -
           90.0f;
}

kj::Vector4<float> compassDiscCut(const kj::Vector3<float>& centre)
{
    // For the centre (100, 50), k is 0.004 and the result (0.004, 0.004, -0.4, -0.2). The map
    // point (350, 50) then lands on (1, 0), on the rim.
    const float k = 1.0f / kCompassRimRadius;
    return {k, k, -centre.x * k, -centre.y * k};
}

kj::Matrix44 compassDiscTransform(const Camera& camera, const MinimapParams& params, bool rotateWithCamera,
                                  bool isUsingGamePad, const kj::Vector2<float>& window)
{
    // The smaller ratio is used so that the disc fits both ways: 1920 x 1080 gives 1.5, and 1280 x
    // 960 gives 1, not 1.33.
    const float s = std::min(window.y / 720.0f, window.x / 1280.0f);
    float ax = s * params.position.x;
    // Mirrors the anchor to the other side. At 1920 x 1080 a position of (100, 90) gives x = 150,
    // or 1770 with a gamepad, and y = 1080 - 135 = 945.
    if (isUsingGamePad)
        ax = window.x - ax;
    const float ay = window.y - s * params.position.y;
    kj::Matrix44 n;
    // The negative y scale turns the map's upward y into the screen's downward y.
    n.scale({s * params.scale, -s * params.scale, s * params.scaleHeight});
    // The heading goes in before the pitch, so the disc turns within its own plane and is tilted
    // afterwards. The other order would swing the tilt round with the camera.
    if (rotateWithCamera)
        n = kj::multiply(n, rotationZ(compassHeading(camera)));
    kj::Matrix44 pitch;
    pitch.rotationAxisAngle({1.0f, 0.0f, 0.0f}, params.pitch);
    n = kj::multiply(n, pitch);
    kj::Matrix44 anchor;
    anchor.translation({ax, ay, 0.0f});
    return kj::multiply(n, anchor);
}

void drawRadialGauge(const Camera& camera, GameGraphics& graphics, kj::Vector3<float>& centre,
                     const MinimapParams& params, kj::GeometryBase* mesh, const kj::SubTexture2D* texture,
                     const kj::Vector2<float>& target, bool hasTarget, float alpha, bool rotateWithCamera,
                     bool isUsingGamePad, const kj::Vector2<float>& window)
{
    if (!mesh)
        return;
    ScreenCamera screen;
    screen.setViewport(0, 0, int32_t(window.x), int32_t(window.y));
    const kj::Matrix44 n = compassDiscTransform(camera, params, rotateWithCamera, isUsingGamePad, window);
    // Moves the map position to the origin, which the disc turns about. The needles are already
    // built round the origin and therefore use n, not m.
    kj::Matrix44 toCentre;
    toCentre.translation({-centre.x, -centre.y, 0.0f});
    const kj::Matrix44 m = kj::multiply(toCentre, n);

    // The disc.
    graphics.setCamera(screen);
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendMinimap);
    graphics.setNormalMode(2);
    // Without an active queue only the disc is left out; the needles and the marker are still
    // drawn.
    if (RenderQueue* queue = graphics.activeQueue()) {
        const kj::SubTexture2D* disc = texture ? texture : graphics.nullTexture().get();
        RenderQueueItem& item = queue->items[queue->allocItem()];
        item.geometry = mesh;
        item.indexCount = indexCountOf(*mesh);
        item.subTexture = disc;
        // The effect cuts the disc round the centre; the map's texture is whole.
        item.textureScaleOffset = compassDiscCut(centre);
        item.colour = scaled(kj::RGBA{255, 255, 255, 255}, alpha);
        item.effect = graphics.currentEffect();
        item.modelMatrix = m;
        // The order list holds indices into items, and this adds that of the item just filled.
        queue->order.append(queue->items.count() - 1);
    }
    // The queue has to be flushed here because the needles switch to another one.
    graphics.flush();

    // The needles, and the marker below, blend like the disc so that they fade with it.
    auto needle = [&](const kj::Matrix44& transform, kj::RGBA colour) {
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        graphics.setNormalMode(2);
        const uint32_t c = scaled(colour, alpha);
        graphics.drawWorldQuads(kNeedle, 4, graphics.nullTexture(), transform, &c);
        graphics.flush();
    };
    needle(n, kNorthColour);
    if (hasTarget) {
        // Measured like compassHeading: 0 for a target along +y, -90 along +x. The turn is
        // multiplied in before n, so the needle turns in the disc's plane and then shares its tilt
        // and place.
        const float t = std::atan2(target.y - camera.position.y, target.x - camera.position.x) * 57.295776f - 90.0f;
        needle(kj::multiply(rotationZ(t), n), kTargetColour);
    }

    // The player marker at the disc's centre.
    const kj::Vector3<float> p{0.0f, 0.0f, centre.z / 2.0f};
    // Transforms p as a row vector with w = 1 and divides by the resulting w, with a guard against
    // zero. The point lies at half the centre's height, so the marker follows the pitch.
    const float w = p.x * n(0, 3) + p.y * n(1, 3) + p.z * n(2, 3) + n(3, 3);
    const float inv = w != 0.0f ? 1.0f / w : 1.0f;
    centre = {(p.x * n(0, 0) + p.y * n(1, 0) + p.z * n(2, 0) + n(3, 0)) * inv,
              (p.x * n(0, 1) + p.y * n(1, 1) + p.z * n(2, 1) + n(3, 1)) * inv,
              (p.x * n(0, 2) + p.y * n(1, 2) + p.z * n(2, 2) + n(3, 2)) * inv};
    const float e = std::min(window.y / 720.0f, window.x / 1280.0f) * params.scalePlayerMarker;
    const float x = centre.x, y = centre.y, z = centre.z;
    // A square of half side e, then a quad whose last two corners coincide, which makes a
    // triangle. With e = 4 and y = 500 the square spans 496 to 504 and the tip is at 480, higher
    // on the screen.
    const kj::Vector3<float> marker[8] = {{x - e, y - e, z}, {x + e, y - e, z}, {x + e, y + e, z}, {x - e, y + e, z},
                                          {x - e, y - e, z}, {x + e, y - e, z}, {x, y - 5.0f * e, z},
                                          {x, y - 5.0f * e, z}};
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    graphics.setNormalMode(1);
    const uint32_t c = scaled(kMarkerColour, alpha);
    // The corners are already screen positions, so n must not be applied again.
    graphics.drawWorldQuads(marker, 8, graphics.nullTexture(), kj::Matrix44(), &c);
    graphics.flush();
    graphics.setNormalMode(0);
}

void drawWorldCompass(GameContext& context, const Camera& camera, World& world)
{
    World::Impl& w = world.impl();
    if (!context.graphics || !context.config || !w.worldDescription || !w.bubble || !w.mapMesh)
        return;
    // Not under a screen: the pause, options and inventory screens show the world without it.
    if (context.stateManager && context.getCurrentState())
        return;
    shared::HUDViewType& huds = registeredView(shared::hudView);
    shared::PlayerViewType& players = registeredView(shared::playerView);
    shared::WeatherViewType& weathers = registeredView(shared::weatherView);
    // Only an existing HUD row can hide the compass; with no row it is still drawn.
    if (!huds.isEmpty() && !huds[0].hud->isPlayerHudDisplayed)
        return;
    if (players.isEmpty() || !hasItem(kj::String("Compass"), players[0].inventory))
        return;
    if (!classifyWorldName(w.worldId.identifier))
        return;
    const float tileScale = w.worldDescription->worldParams.tileScale;
    const kj::Vector3<float>& at = w.bubble->impl().playerPosition;
    // A copy, since drawRadialGauge overwrites centre and the player's position must not change.
    kj::Vector3<float> centre = at;
    // At a tile scale of 2, (500, 300, 20) becomes (250, 150, 10). A scale of zero or less leaves
    // the position unscaled and avoids dividing by zero.
    if (tileScale > 0.0f)
        centre = {at.x / tileScale, at.y / tileScale, at.z / tileScale};
    // Without a weather row or a screen transition alpha stays 0, which scales the colours, alpha
    // channel included, to zero.
    float alpha = 0.0f;
    if (!weathers.isEmpty() && weathers[0].screenTransition)
        alpha = weathers[0].screenTransition->masterIntensity;
    const bool usingPad = !huds.isEmpty() && huds[0].hud->isUsingGamePad;
    const kj::Vector2<int32_t>& size = context.config->windowSize;
    drawRadialGauge(camera, *context.graphics, centre, w.worldDescription->minimapParams, w.mapMesh.get(),
                    w.mapTexture.get(), {w.mapMarkerPosition.x, w.mapMarkerPosition.y}, w.hasMapMarker, alpha,
                    context.config->isMinimapRotating, usingPad, {float(size.x), float(size.y)});
}
