/*
 * Carries out pending moves of the player and restores the state a sudden jump would upset. A
 * request left in the control component goes to teleportPlayer, directly or by way of an entrance
 * lookup. That streams in the destination, finds the ground if asked, and hands the pose to
 * placeCharacter, which writes the transform and queues the matching physics commands. Streaming
 * has to come first, because the ground ray can only hit bodies that are already in the scene.
 * Afterwards jump state, animation, camera and dialogue opacity are reset, and some destinations
 * start a wake-up action.
 */
#include "simulation/player/PlayerTeleports.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/TerrainHeightField.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/animation/Actions.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/camera/GameplayCamera.h"
#include "simulation/places/PlaceRules.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

// The heading of the orientation's forward axis, as the third-person camera's yaw counts it.
float cameraYawOf(const kj::Quaternion& q)
{
    // Only z and w carry the turn about the vertical axis. When both are nearly 0 there is no
    // heading to read, and the division below would blow up, so 0 is returned.
    const float l = q.z * q.z + q.w * q.w;
    if (l <= 0.00001f)
        return 0.0f;
    const float s = std::clamp(q.z / std::sqrt(l), -1.0f, 1.0f);
    // Twice the arcsine is the turn in degrees, shifted by half a circle for the camera. The
    // identity (z 0, w 1) gives h = 180 and a yaw of -180.
    const float h = 2.0f * std::asin(s) * 180.0f / float(M_PI) + 180.0f;
    // q and -q are the same rotation, so the sign of w picks the form. A quarter turn with z = w =
    // 0.7071 gives -270, and its negation gives 90, which is the same heading a full circle apart.
    return q.w >= 0.0f ? -h : h;
}

namespace {

using V3 = kj::Vector3<float>;

HUDComponent* firstHud() noexcept
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

// False without quest storage, so a true answer also proves that world.questStorage may be
// dereferenced.
bool hasFlag(const WorldBubble::Impl& world, const char* flag)
{
    return world.questStorage && world.questStorage->questFlags.contains(kj::String(flag));
}

// The rider's mount, when the player rides a character.
const shared::CharacterMotionViewType::Cursor* mountOf(const shared::PlayerViewType::Cursor& player)
{
    // A parent id of -1 means attached to nothing. A parent that is not in the character motion
    // view also yields null, and then the player itself is moved.
    if (!player.attachment || player.attachment->parentEntityId == -1)
        return nullptr;
    return registeredView(shared::characterMotionView).find(player.attachment->parentEntityId);
}

void orientCameraTo(const kj::Quaternion& orientation)
{
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (cameras.isEmpty() || !cameras[0].thirdPersonCamera)
        return;
    ThirdPersonCameraComponent& rig = *cameras[0].thirdPersonCamera;
    // The same threshold as in cameraYawOf: without a usable heading the camera keeps its yaw
    // instead of swinging to 0. The pitch is set in either case.
    if (orientation.z * orientation.z + orientation.w * orientation.w > 0.00001f)
        rig.yaw = cameraYawOf(orientation);
    rig.pitch = -14.0f;
}

// Streams in everything pending around the target and lets the new bodies into the scene.
void streamInAround(WorldBubble::Impl& world, const V3& position)
{
    // Each round commits the spawned entities and then steps the physics, so the second update
    // already sees what the first one brought in.
    for (int32_t round = 0; round < 2; ++round) {
        if (world.entityFactory) {
            kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
            world.entityFactory->update(transaction, &position, true);
            transaction.commit();
        }
        if (world.physics && world.physics->hasScene() && !world.physics->isSimulating) {
            // The step is too short to move anything noticeably. It is left out while a simulation
            // is running, since a second one must not be started inside it.
            world.physics->startSimulation(1e-9f);
            world.physics->finishSimulation();
        }
    }
}

// The ray starts above the point so that ground higher than the given z is found too: for z = 0 it
// covers heights from 1000 down to -1000. If nothing is hit the terrain answers, which is -1 off
// its grid.
float groundBelow(WorldBubble::Impl& world, const V3& at)
{
    if (world.physics && world.physics->hasScene()) {
        kj::PhysicsContext::CollisionInfo hit;
        if (world.physics->raycastImpl(V3(at.x, at.y, at.z + 1000.0f), V3(0.0f, 0.0f, -2000.0f), true, true,
                                       uint32_t(kj::CollisionFilter::AllReal), &hit, nullptr, nullptr, 0))
            return hit.point.z;
    }
    return terrainHeightAt(world.terrain, at.x, at.y);
}

// Each command carries both a vector and a rotation; callers pass a default value for the one
// their code does not use.
void queueCommand(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body, const V3& vector,
                  const kj::Quaternion& rotation)
{
    kj::PhysicsContext::ActorCommand& command = physics.queues.actorCommands.emplace();
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
    command.rotation = rotation;
}

bool isWakingAtFire(const kj::String& entrance)
{
    return entrance == "Entrance_ElvenCitadel_Bonfire" || entrance == "Entrance_Campfire";
}

} // namespace

float terrainHeightAt(const kj::TerrainSource* terrain, float x, float y) noexcept
{
    // Besides the missing terrain this keeps the divisions by the extents below from dividing by
    // zero.
    if (!terrain || terrain->columns <= 0 || terrain->rows <= 0 || terrain->extentX <= 0.0f ||
        terrain->extentY <= 0.0f)
        return -1.0f;
    // World units become sample units: with 100 columns over an extent of 200, x = 50 lands on gx
    // = 25.
    const float gx = x * float(terrain->columns) / terrain->extentX;
    const float gy = y * float(terrain->rows) / terrain->extentY;
    // Written as a negated "inside" test so that NaN coordinates are rejected as well. The limit
    // is the last sample, not the extent: with 100 columns over 200 units, an x above 198 already
    // counts as outside.
    if (!(gx >= 0.0f && gy >= 0.0f && gx <= float(terrain->columns - 1) && gy <= float(terrain->rows - 1)))
        return -1.0f;
    const int32_t x0 = std::min(int32_t(gx), terrain->columns - 1), y0 = std::min(int32_t(gy), terrain->rows - 1);
    // On the last column or row the neighbour is clamped to the sample itself; the fraction is 0
    // there, so the height does not change.
    const int32_t x1 = std::min(x0 + 1, terrain->columns - 1), y1 = std::min(y0 + 1, terrain->rows - 1);
    const float fx = gx - float(x0), fy = gy - float(y0);
    const float top = terrain->heightAt(x0, y0) * (1.0f - fx) + terrain->heightAt(x1, y0) * fx;
    const float bottom = terrain->heightAt(x0, y1) * (1.0f - fx) + terrain->heightAt(x1, y1) * fx;
    // Samples are fractions of maxHeight. A top row of 0.2 and 0.4 at fx = 0.25 gives 0.25; with a
    // bottom of 0.6 and fy = 0.5 the blend is 0.425, so a maxHeight of 100 yields 42.5.
    return (top * (1.0f - fy) + bottom * fy) * terrain->maxHeight;
}

// Motion, physics and quest may each be null and their part is then skipped. The transform is
// written before the quest areas are updated, because these are worked out from it.
void placeCharacter(const V3& position, const kj::Quaternion& orientation, TransformComponent& transform,
                    CharacterMotionComponent* motion, PhysicsComponent* physics, QuestComponent* quest,
                    WorldBubble::Impl& world)
{
    if (motion) {
        const V3 forward = orientation.rotateUnitX();
        motion->moveDirection = motion->lookDirection = motion->faceDirection = forward;
        motion->previousVelocity = V3();
    }
    // Previous and current pose are set alike, so that nothing comparing the two takes the jump
    // for a movement.
    transform.position = transform.previousPosition = position;
    transform.orientation = transform.previousOrientation = orientation;
    // A body not yet in the scene takes the commands once it is added, before the step runs.
    if (physics && physics->body && world.physics) {
        // Writing the transform does not move the body, so position and rotation are queued for it
        // too. The zero velocity stops the speed from before the jump from carrying on at the
        // destination.
        kj::PhysicsBody* body = physics->body.get();
        queueCommand(*world.physics, kj::ActorCommandCode::SetPosition, body, position, kj::Quaternion());
        queueCommand(*world.physics, kj::ActorCommandCode::SetRotation, body, V3(), orientation);
        queueCommand(*world.physics, kj::ActorCommandCode::SetLinearVelocity, body, V3(), kj::Quaternion());
    }
    if (quest && world.worldMap && world.questStorage)
        updateQuestAreas(*quest, transform, *world.worldMap, *world.questStorage);
}

bool teleportPlayer(WorldBubble::Impl& world, V3 position, bool snapToGround, const kj::Quaternion& orientation,
                    bool orientCamera)
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (players.isEmpty())
        return false;
    // Must run before groundBelow, or the ray would miss ground that has not been loaded yet. It
    // commits entity changes, so the player view is tested again afterwards and the cursor is
    // taken only then.
    streamInAround(world, position);
    if (snapToGround)
        position.z = groundBelow(world, position);
    if (players.isEmpty())
        return false;
    const shared::PlayerViewType::Cursor player = players[0];
    TransformComponent* transform = player.transform;
    CharacterMotionComponent* motion = player.characterMotion;
    PhysicsComponent* physics = player.physics;
    QuestComponent* quest = player.quest;
    // A rider moves by its mount: these four components are swapped for the mount's, while
    // animation, action and control below stay the player's own.
    if (const shared::CharacterMotionViewType::Cursor* mount = mountOf(player)) {
        transform = mount->transform;
        motion = mount->characterMotion;
        physics = mount->physics;
        quest = mount->quest;
    }
    placeCharacter(position, orientation, *transform, motion, physics, quest, world);
    if (motion) {
        // Clears the jump counters and vertical speed, so that a jump or fall begun at the old
        // place does not count at the new one.
        motion->jumpsSinceLastGroundHit = 0;
        motion->sinceLastJump = motion->sinceLastGroundHit = 0.0f;
        motion->previousVelocity.z = 0.0f;
        motion->jumpRequested = motion->isJumpInitiated = false;
    }
    if (AnimationComponent* animation = player.animation) {
        // Clips queued at the old place are dropped and idle takes over. If no such clip is found
        // the queue stays empty.
        animation->primaryAnimationPlaybackQueue.items.clear();
        AnimationInfo* idle = getAnimation(*animation, player.inventory, "Idle");
        animation->nextPrimaryAnimation = idle;
        animation->nextPrimaryAnimationSpeed = 1.0f;
        animation->nextPrimaryAnimationStartTime = 0.0f;
        if (idle)
            animation->primaryAnimationPlaybackQueue.play(idle, 1.0f, 0.0f, 0.0f);
    }
    // startActionByName stands last in the condition, so the action is started only in a world of
    // this name and with an action component. The sleep flags are touched only if it did start.
    if (world.worldMap && player.action && world.worldMap->worldId.filename.contains("DreamDesert") &&
        startActionByName("Revive", *player.action, player.inventory)) {
        player.playerControl->isSleepFinishable = true;
        player.playerControl->isSleepFinishRequested = false;
    }
    // Posed with the new clip by the next animation update, even while culled or hidden.
    if (player.instance)
        player.instance->isPoseUpdateRequested = true;
    if (orientCamera)
        orientCameraTo(orientation);
    // Comes after the character and the camera yaw are set, so that the camera is worked out from
    // the new pose.
    GameSystems::updateCamera(world.physics, 0.0f, 0.0f, false, 0.0f, true, 1.0f);
    // The view jumps with the player, whichever camera shows it.
    if (!shared::cameraView.isEmpty())
        shared::cameraView[0].camera->isCameraCut = true;
    if (HUDComponent* hud = firstHud())
        hud->questDialogOpacity = hud->questDialogOptionOpacity = 0.0f;
    return true;
}

// The first portal with the name wins if several share it. The height is taken from the portal,
// without a search for ground.
bool teleportToNamedEntrance(WorldBubble::Impl& world, const kj::String& name, bool orientCamera)
{
    for (const shared::EntrancePortalViewType::Cursor& row : registeredView(shared::entrancePortalView))
        if (row.name->name == name) {
            // Position and orientation are copied because teleportPlayer streams entities in and
            // out of the views, so the row may not outlive the call. Returning at once also ends
            // the loop over that view.
            const V3 position = row.transform->position;
            const kj::Quaternion orientation = row.transform->orientation;
            return teleportPlayer(world, position, false, orientation, orientCamera);
        }
    return false;
}

void openTeleportMap(WorldBubble::Impl& world, const kj::String& type)
{
    HUDComponent* hud = firstHud();
    if (!hud)
        return;
    // The dialogue is faded out before the checks below, so this happens even when the map is then
    // refused.
    hud->questDialogOpacity = hud->questDialogOptionOpacity = 0.0f;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (!players.isEmpty() &&
        (players[0].player->inventoryFocusTimer >= 0.0f || players[0].player->isInventoryOpenRequested))
        return;
    if (hud->questDialogFocusedEntity != -1 || !hud->isInventoryMapQuestsAllowed)
        return;
    // The map screen belongs to whoever installs the hook; without one the request ends in a log
    // line.
    if (world.hooks.openTeleportMap)
        world.hooks.openTeleportMap(type);
    else
        print_message("Teleport map: no map screen for \"%s\".\n", type.cStr());
}

// Handles one request per call: the branches exclude each other, so a lower one waits for a later
// call while a higher one is pending. The map does not count as a teleport, since it only opens a
// screen.
bool carryOutTeleportRequests(WorldBubble::Impl& world, const shared::PlayerViewType::Cursor& player)
{
    PlayerControlComponent& control = *player.playerControl;
    bool counted = false;
    if (!control.teleportToEntrance.isEmpty()) {
        const kj::String entrance = control.teleportToEntrance;
        // The result is not looked at: with an unknown name nobody moves, yet the request is spent
        // and reported as carried out.
        teleportToNamedEntrance(world, entrance, control.isCameraOrientedToPlayerOnTeleport);
        if (isWakingAtFire(entrance)) {
            if (player.action) {
                // Running actions are stopped first, so that the waking action does not have to
                // compete with them.
                for (ActionDesc& action : player.action->actions)
                    stopActionNow(action, player.entity->m_id, player.characterMotion, player.headTracking,
                                  player.animation, *player.action, false);
                if (startActionByName("AwakeAtCampfire", *player.action, player.inventory)) {
                    control.isSleepFinishable = true;
                    control.isSleepFinishRequested = false;
                }
            }
            if (world.questStorage && entrance == "Entrance_Campfire")
                removeFlag(world.questStorage->questFlags, kj::String("PlayerEntersCoboldCaveDream"));
            if (entrance == "Entrance_ElvenCitadel_Bonfire")
                control.dreamType = kDreamDormantText;
        } else if (hasFlag(world, "RescuedFromDrowningInElvenCitadel") && player.action &&
                   startActionByName("Revive", *player.action, player.inventory)) {
            control.isSleepFinishable = true;
            control.isSleepFinishRequested = false;
            control.dreamType = kDreamDormantText;
            player.interaction->isInteractionAllowedWhenUnconscious = true;
            // hasFlag has returned true by now, so the quest storage is known to exist and is used
            // without another test.
            if (hasFlag(world, "ElvenCitadelRelicPickedUp"))
                setFlag(world.questStorage->questFlags, kj::String("ElvesTalkAboutMissingElvenCitadelRelic"));
        }
        control.teleportToEntrance = kj::String();
        counted = true;
    } else if (control.teleportToEntityId != -1) {
        // The target comes from the entity's spawn information, so the entity need not be live.
        // Without a factory or such information nobody moves, but the request is still cleared so
        // that it does not repeat.
        if (world.entityFactory)
            if (const SpawnEntityInfo* info = world.entityFactory->getSpawnEntityInfo(control.teleportToEntityId)) {
                const V3 position = info->position;
                const kj::Quaternion orientation = info->orientation;
                teleportPlayer(world, position, true, orientation, control.isCameraOrientedToPlayerOnTeleport);
            }
        control.teleportToEntityId = -1;
        counted = true;
    } else if (control.teleportToPosition) {
        const kj::Vector2<float> at = *control.teleportToPosition;
        // The value was copied above because this empties the optional that holds it.
        control.teleportToPosition.reset();
        // A map position has no height, so 0 is passed and the ground search supplies it. The
        // player keeps its present orientation.
        teleportPlayer(world, V3(at.x, at.y, 0.0f), true, player.transform->orientation,
                       control.isCameraOrientedToPlayerOnTeleport);
        counted = true;
    } else if (!control.teleportOnMapType.isEmpty()) {
        // openTeleportMap refuses while questDialogFocusedEntity is set, so with a dialogue open
        // the talk rule is called first. The map opens only if that field is back at -1
        // afterwards.
        const HUDComponent* hud = firstHud();
        if (hud && hud->questDialogFocusedEntity != -1 && world.gameRules.startTalkWithEntity)
            world.gameRules.startTalkWithEntity(player.entity->m_id, player.interaction->focusedEntity, kj::String());
        const kj::String type = control.teleportOnMapType;
        // Cleared before the attempt, so a refused map is not tried again on the next tick.
        control.teleportOnMapType = kj::String();
        openTeleportMap(world, type);
    }
    // The camera wish belongs to a single teleport and must not leak into the next. A map request
    // leaves it standing.
    if (counted)
        control.isCameraOrientedToPlayerOnTeleport = false;
    return counted;
}

void carryOutRevivalRequest(const shared::PlayerViewType::Cursor& player)
{
    PlayerControlComponent& control = *player.playerControl;
    if (!control.isRevivalRequested)
        return;
    // The sleep state changes only if the action really starts; otherwise the player would be
    // marked as waking without an action to finish.
    if (player.action && startActionByName("Revive", *player.action, player.inventory)) {
        control.isSleepFinishable = true;
        control.isSleepFinishRequested = false;
        control.dreamType = kDreamDormantText;
    }
    control.isRevivalRequested = false;
}
