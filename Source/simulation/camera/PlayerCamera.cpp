/*
 * Drives what the live world does with its camera, the intro's water and the mouse between ticks.
 * The camera update passes the world's stored camera settings on and then caches the player's
 * position, while the drawn-frame update integrates one shared water level and writes it to the
 * water entities. Mouse motion goes either to an open dialogue's cursor or into the yaw and pitch
 * sums of the camera rigs, and other events fall through to the input queue. The public
 * WorldBubble methods only forward to the Impl versions.
 */
#include "simulation/camera/PlayerCamera.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "game/GameConfig.h"
#include "game/GameShell.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerActions.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <utility>

namespace {

struct RatePoint {
    float level;
    float rate;
};

// Levels must rise strictly from point to point: the lookup stops at the first point at or above
// the level and divides by the difference between neighbours.
constexpr RatePoint kIntroWaterRates[] = {{6.8f, 1.0f}, {7.0f, 0.05f}, {13.0f, 0.2f}, {15.0f, 0.6f}};

bool isMouseMove(const kj::InputEvent& event) noexcept
{
    return event.type == kj::kInputMouse &&
           (event.mousePhase == kj::MousePhase::Move || event.mousePhase == kj::MousePhase::MoveRelative);
}

bool hasMotion(const kj::InputEvent& event) noexcept { return event.motion.x != 0 || event.motion.y != 0; }

} // namespace

float introWaterRiseRate(float level) noexcept
{
    constexpr int32_t count = int32_t(sizeof(kIntroWaterRates) / sizeof(kIntroWaterRates[0]));
    if (level <= kIntroWaterRates[0].level)
        return kIntroWaterRates[0].rate;
    for (int32_t i = 1; i < count; ++i) {
        const RatePoint& a = kIntroWaterRates[i - 1];
        const RatePoint& b = kIntroWaterRates[i];
        if (level <= b.level) {
            // t is the share of the segment already covered. At level 10, between 7 and 13, t = 3
            // / 6 = 0.5 and the rate is 0.05 + 0.5 * 0.15 = 0.125.
            const float t = (std::min(std::max(level, a.level), b.level) - a.level) * (1.0f / (b.level - a.level));
            return a.rate + t * (b.rate - a.rate);
        }
    }
    return kIntroWaterRates[count - 1].rate;
}

void WorldBubble::Impl::updatePlayerCamera(float dt, bool snap, float blend)
{
    // One player row with a teleport waiting is enough to hold the camera where it is for this
    // call.
    bool isTeleportPending = false;
    for (const shared::PlayerViewType::Cursor& row : shared::playerView)
        if (!row.playerControl->teleportToEntrance.isEmpty())
            isTeleportPending = true;
    // The first placement of a world never eases.
    if (!isTeleportPending)
        runGameplayCameraUpdate(physics, dt,
                                {gameplayCameraFov, isFocalPlaneFixed, gameplayCameraFocalPlane,
                                 isPlayerCameraPlaced ? snap : true, blend});
    if (!shared::playerView.isEmpty()) {
        isPlayerCameraPlaced = true;
        playerPosition = shared::playerView[0].transform->position;
    }
}

void WorldBubble::Impl::updateDrawnFrame(float dt, float frameValue)
{
    (void)frameValue;
    if (!worldMap || worldMap->worldId.filename != "World-Intro-Bonfire-001" || !questStorage ||
        !questStorage->questFlags.contains(kj::String("WakeSleepingPlayerUp")))
        return;
    // One step at the rate of the current level: at level 6 with dt 0.1 the rate is 1 and the
    // level becomes 6.1. The world's own copy is the master, so the water entities stay level with
    // each other.
    waterLevel += introWaterRiseRate(waterLevel) * dt;
    for (const shared::WaterViewType::Cursor& row : shared::waterView)
        row.water->waterLevel = waterLevel;
}

bool WorldBubble::Impl::handlePointerEvent(const kj::InputEvent& event, const kj::InputEvent* companion)
{
    // With a dialogue open the mouse moves the dialogue's cursor. An absolute move places it even
    // when it comes without a relative motion (a warped or scripted pointer).
    HUDComponent* hud = shared::hudView.isEmpty() ? nullptr : shared::hudView[0].hud;
    // A focused entity of -1 means no dialogue is open. A relative move without motion is not
    // taken here, nor by the mouse look below, and ends in the queue.
    if (hud && hud->questDialogFocusedEntity != -1 && isMouseMove(event) &&
        (hasMotion(event) || event.mousePhase == kj::MousePhase::Move)) {
        hud->isUsingGamePad = false;
        hud->virtualCursorMousePosition = kj::Vector2<float>(float(event.position.x), float(event.position.y));
        return true;
    }

    if (event.type == kj::kInputMouse && event.mousePhase == kj::MousePhase::MoveRelative && hasMotion(event)) {
        // The world's own config goes before the global one; with neither, sensitivity is 1 and
        // the pitch is not inverted.
        const GameConfig* config = gameConfig ? gameConfig : ::gameConfig();
        const float sensitivity = config ? config->sensitivityMouse : 1.0f;
        const bool invert = config && config->invertMouseY;
        const float yaw = float(event.motion.x) * sensitivity;
        // Vertical motion is negated by default, and the invert option restores its sign: a motion
        // of 10 at sensitivity 0.5 gives -5, or 5 when inverted.
        float pitch = -float(event.motion.y) * sensitivity;
        if (invert)
            pitch = -pitch;
        if (!shared::thirdPersonCameraView.isEmpty()) {
            ThirdPersonCameraComponent& rig = *shared::thirdPersonCameraView[0].thirdPersonCamera;
            if (rig.isControllableByPlayer) {
                // Added rather than assigned, so that several mouse events in a row all count. The
                // third-person rig takes them only while the player controls it; the first-person
                // rig has no such condition.
                rig.yawMouse += yaw;
                rig.pitchMouse += pitch;
            }
        }
        if (!shared::firstPersonCameraView.isEmpty()) {
            FirstPersonCameraComponent& rig = *shared::firstPersonCameraView[0].firstPersonCamera;
            rig.yawMouse += yaw;
            rig.pitchMouse += pitch;
        }
        // Mouse look uses the event up even when no rig took it, so it never reaches the queue.
        return true;
    }

    return queuePointerEvent(event, companion);
}

kj::Maybe<WorldChangeRequest> WorldBubble::Impl::takeWorldChangeRequest()
{
    kj::Maybe<WorldChangeRequest> request = std::move(pendingWorldChange);
    // Empties the slot whatever the move left in it, so a request is handed out once and the next
    // call returns an empty Maybe.
    pendingWorldChange.reset();
    return request;
}

void WorldBubble::updatePlayerCamera(float dt, bool snap, float blend) { m_impl->updatePlayerCamera(dt, snap, blend); }

void WorldBubble::updateDrawnFrame(float dt, float frameValue) { m_impl->updateDrawnFrame(dt, frameValue); }

bool WorldBubble::handlePointerEvent(const kj::InputEvent& event, const kj::InputEvent* companion)
{
    return m_impl->handlePointerEvent(event, companion);
}

kj::Maybe<WorldChangeRequest> WorldBubble::takeWorldChangeRequest() { return m_impl->takeWorldChangeRequest(); }
