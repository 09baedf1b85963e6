// World::update, World::updateScreens and World::updateEnvironment: the frame of a running game
// on the main thread.
#include "data/components/ComponentTypes.h"
#include "effects/WeatherSystem.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityView.h"
#include "engine/io/Log.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "game/factory/EntityFactory.h"
#include "renderer/MeshRenderer.h"
#include "renderer/Terrain.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/StoryEffects.h"
#include "session/WorldDescription.h"
#include "session/WorldFrame.h"
#include "session/WorldImpl.h"
#include "world/SaveData.h"
#include "simulation/animation/AnimationUpdate.h"
#include "simulation/animation/Attachments.h"
#include "simulation/animation/PointLightAnimation.h"
#include "simulation/places/Quests.h"
#include "simulation/TickViews.h"
#include "simulation/animation/WeaponTrails.h"
#include "simulation/places/TextSequences.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

struct CinematicCameraViewCursor {
    CinematicCameraComponent* cinematicCamera;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { cinematicCamera = kj::requiredComponent<CinematicCameraComponent>(e); }
    using Fields = kj::CursorFields<CinematicCameraComponent>;
};

using CinematicCameraViewType = tick::RequiringView<CinematicCameraViewCursor, CinematicCameraComponent>;

// The multiplier of the first active cinematic camera; -1 without one.
float activeCinematicMultiplier()
{
    static CinematicCameraViewType view;
    for (const CinematicCameraViewCursor& row : registeredView(view)) {
        const CinematicCameraComponent& c = *row.cinematicCamera;
        if (c.activeCameraIndex < 0)
            continue;
        return c.activeCameraIndex < c.cameras.count() ? c.cameras[c.activeCameraIndex].timeMultiplier : 1.0f;
    }
    return -1.0f;
}

kj::SharedPtr<State> currentScreen(const GameContext& context)
{
    return context.stateManager ? context.getCurrentState() : kj::SharedPtr<State>();
}

const shared::PlayerViewCursor* firstPlayer()
{
    shared::PlayerViewType& view = registeredView(shared::playerView);
    return view.isEmpty() ? nullptr : &view[0];
}

HUDComponent* firstHud()
{
    shared::HUDViewType& view = registeredView(shared::hudView);
    return view.isEmpty() ? nullptr : view[0].hud;
}

// The player's height and the dialogue focus, for the weather's fog and shadows.
WeatherFrameInputs weatherInputs(const kj::EntityTemplateLibrary* templates,
                                 const PerspectiveCamera* camera)
{
    WeatherFrameInputs inputs;
    inputs.particleTemplates = templates;
    if (camera) {
        inputs.hasCamera = true;
        inputs.cameraPosition = camera->position;
    }
    if (const shared::PlayerViewCursor* player = firstPlayer(); player && player->transform) {
        inputs.hasPlayer = true;
        inputs.playerHeight = player->transform->position.z;
    }
    if (const HUDComponent* hud = firstHud())
        inputs.isDialogueFocused = hud->questDialogFocusedEntity != -1;
    return inputs;
}

// A game camera that nothing has placed yet (its eye on its target) looks at the player from
// behind along the rig's yaw, so that the world is seen before the camera rules take it over.
void placeUnplacedCamera(PerspectiveCamera& camera, const ThirdPersonCameraComponent* rig)
{
    if (camera.position.x != camera.target.x || camera.position.y != camera.target.y ||
        camera.position.z != camera.target.z)
        return;
    // The entity the camera follows: the player's, else the first.
    const TransformComponent* followed = nullptr;
    for (const shared::CameraFollowViewCursor& row : registeredView(shared::cameraFollowView))
        if (!followed || row.playerControl) {
            followed = row.transform;
            if (row.playerControl)
                break;
        }
    if (!followed)
        return;
    const float yaw = (rig ? rig->yaw : 0.0f) * float(M_PI) / 180.0f;
    const float distance = std::fmax(rig ? rig->defaultDistance : 0.0f, 5.0f);
    const float lift = rig ? rig->defaultZOffset : 1.0f;
    const kj::Vector3<float>& at = followed->position;
    camera.target = {at.x, at.y, at.z + 1.5f * lift};
    camera.position = {at.x - std::cos(yaw) * distance, at.y - std::sin(yaw) * distance, at.z + 1.5f * lift + 2.0f};
    camera.up = {0.0f, 0.0f, 1.0f};
    camera.updateView();
}

constexpr const char kDeathText[] = "You are dead. Press [ACTION_ICON] to restart.";

} // namespace

void World::updateScreens(float dt, double time)
{
    (void)time;
    if (kj::SharedPtr<State> screen = currentScreen(*m_impl->context))
        screen->update(dt);
}

void World::update(float dt)
{
    Impl& w = *m_impl;
    GameContext& context = *w.context;
    ++context.frameNumber;

    // 1. The intro's waiting stage.
    if (w.introStage == 0) {
        IntroWait wait{w.introStage, w.introWaitPeriods, w.introWaitTimer};
        const bool wakes = advanceIntroWait(wait, dt, w.jobState.load());
        w.introStage = wait.stage;
        w.introWaitPeriods = wait.periods;
        w.introWaitTimer = wait.timer;
        if (wakes)
            if (HUDComponent* hud = firstHud()) {
                startTextSequence(kj::String("WakeUpFromSamarkandDream"), w.textSequences, *hud);
                hud->fadeOutRequestDuration = 0.0f;
            }
    } else if (w.introStage == 1 && w.jobState.load() != JobState::Running) {
        if (!w.frameHooks.hasActiveCaption || !w.frameHooks.hasActiveCaption()) {
            setQuestFlag(w.questStorage, "StartIntroCinematicCamera");
            w.introStage = -1;
        }
    }

    // 2 and 3. Finished jobs; a job thread that has ended is joined.
    const JobState state = w.jobState.load();
    if (w.isJobCollectedByWorld && w.introStage != 0 && isJobResultReady(state)) {
        collectFinishedJob();
    }
    if (w.jobState.load() != JobState::Running && w.jobThread)
        w.joinJobThread();
    // While a job builds a world, the entity database (the player, the HUD, the cameras) and the
    // quest state are the job's: the frame keeps time and runs the screens without them. Only
    // this thread enters Running, so a job seen not running stays so until this thread starts
    // one, which an open screen may do: the state is looked at again after the screen's tick.
    const auto isWorldOurs = [&w] { return w.jobState.load() != JobState::Running; };

    // 4 and 5. The butterfly dream and the frame multiplier.
    const shared::PlayerViewCursor* player = isWorldOurs() ? firstPlayer() : nullptr;
    w.isPlayerButterflyDream = player && player->entity && player->entity->m_name == "PlayerButterfly_Dream";
    const kj::SharedPtr<State> screen = currentScreen(context);
    FrameMultiplierInputs inputs;
    inputs.endingTimer = w.endingTimer;
    inputs.isScreenOpen = bool(screen);
    inputs.hasPlayer = player != nullptr;
    inputs.timeOfDayChangeTimer = player && player->playerControl ? player->playerControl->timeOfDayChangeTimer : 0.0f;
    inputs.isButterflyDream = w.isPlayerButterflyDream;
    if (w.isPlayerButterflyDream && player->transform) {
        inputs.butterflyFactor = butterflyAltitudeFactor(player->transform->position.z);
        w.slowButterflyDream(dt);
    }
    inputs.timeScale = w.timeScale;
    const bool cinematicDecides = !(inputs.endingTimer > 0.0f && !inputs.isScreenOpen) &&
                                  !(inputs.hasPlayer && inputs.timeOfDayChangeTimer > 0.0f) &&
                                  !inputs.isButterflyDream && w.timeScale == 1.0f && isWorldOurs();
    if (cinematicDecides)
        inputs.cinematicMultiplier = activeCinematicMultiplier();
    const float m = frameMultiplier(inputs);

    // 6. The achievements and the endings, never while a job builds a world; the song ending's
    // end leaves the frame.
    if (!w.jobThread && isWorldOurs() && w.updateEndings(dt))
        return;

    // 7. Clocks and the pause.
    const float worldDt = dt * m;
    const float scaledDt = dt * w.timeScale;
    w.gameTime += worldDt;
    bool paused = false;
    if (player && player->playerControl && player->playerControl->gamePauseTimer > 0.0f) {
        player->playerControl->gamePauseTimer -= worldDt;
        if (player->playerControl->gamePauseTimer > 0.0f)
            paused = true;
        else
            player->playerControl->gamePauseTimer = 0.0f;
    }

    // 8. The open screen runs on world time; it says whether the world runs beneath it.
    bool runsWorld = true;
    if (screen) {
        screen->tick(worldDt);
        runsWorld = screen->keepsWorldRunning();
    } else if (w.terrain && w.bubble && isWorldOurs()) {
        w.bubble->updateIntroStart();
    }

    // 9. The live world.
    const bool runs = w.terrain && w.bubble && isWorldOurs() && !paused && runsWorld;
    if (runs)
        w.runWorld(dt, worldDt, scaledDt, m);

    // 10. A finished save thread.
    updateSave();

    // 11. The HUD.
    if (runs) {
        if (w.frameHooks.updateDisplayMessages)
            w.frameHooks.updateDisplayMessages(worldDt);
        if (w.frameHooks.setSavingIndicator)
            w.frameHooks.setSavingIndicator(w.saveThread ? 1.0f : 0.0f);
        if (w.frameHooks.updateHud)
            w.frameHooks.updateHud(scaledDt);
    }

    // 12. Mouse capture.
    HUDComponent* hud = isWorldOurs() ? firstHud() : nullptr;
    bool dialogueOpen = false;
    if (hud && !hud->isUsingGamePad) {
        const bool caption = w.frameHooks.hasActiveCaption && w.frameHooks.hasActiveCaption();
        if (caption && hud->fadeOutRequestDuration <= 0.0f)
            hud->questDialogFocusedEntity = -1;
        dialogueOpen = hud->questDialogFocusedEntity != -1;
    }
    if (screen || (dialogueOpen && w.endingTimer <= 0.0f))
        mouseCaptureRequested = hud && hud->isUsingGamePad;
    else
        mouseCaptureRequested = true;
}

void World::Impl::runWorld(float dt, float worldDt, float scaledDt, float multiplier)
{
    const TerrainParams& terrainParams = worldDescription->terrainParams;
    if (context->meshRenderer)
        context->meshRenderer->updateClock(worldDt, terrainParams.foliageRenderDistance);
    // The actions' clips and the other layered playbacks run on world time.
    GameSystems::advanceSecondaryAnimations(worldDt);

    // The game camera; the frame camera is the free one while it flies.
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (!cameras.isEmpty() && cameras[0].camera)
        activeCamera = &cameras[0].camera->camera;
    // The live world fits the third-person cameras to the window.
    if (context->config) {
        bubble->impl().screenSize = {context->config->windowSize.x, context->config->windowSize.y};
        bubble->impl().backbufferScale = context->config->graphicsConfig.backbufferScale;
    }
    PerspectiveCamera* camera = frameCamera();
    if (!camera)
        return;

    bubbleTimeValue = bubble->update(worldDt, scaledDt, *camera, isPlayerButterflyDream, multiplier);
    if (activeCamera && !cameras.isEmpty())
        placeUnplacedCamera(*activeCamera, cameras[0].thirdPersonCamera);
    waterPlane.centre = {camera->position.x, camera->position.y};
    waterPlane.height = bubble->impl().waterLevel;
    if (isPlayerButterflyDream) {
        scaledTime += scaledDt;
        driftTownFences(worldDt, scaledDt);
    }
    updateMapViewMesh();
    updateAreaTracking(worldDt);
    revealFogAtPlayer();

    const GameConfig* config = context->config;
    if (config) {
        const kj::Vector3<float>& reference = bubble->impl().playerPosition;
        terrain->update(*config, {reference.x, reference.y}, worldDescription->generatorParams.waterLevel,
                        terrainParams.foliageRenderDistance, config->graphicsConfig.terrainRenderDistance,
                        grassBlockerMask, true);
    }

    // The drawn frame: lights, the player's surroundings, the poses at the drawn state, the trails.
    updatePointLights(worldDt);
    bubble->updateDrawnFrame(worldDt, bubbleTimeValue);
    GameSystems::updateAnimation(worldDt, bubbleTimeValue);
    updateAttachments();
    updateWeaponTrailAnimation(worldDt);
    if (weather && terrain && bubble && jobState.load() != JobState::Running) {
        if (worldMap)
            weather->setTimeOfDay(worldMap->timeOfDay);
        weather->update(worldDt, false, weatherInputs(entityTemplates.get(), camera));
    }
    if (particles) {
        ParticleUpdateInputs inputs;
        if (terrain)
            inputs.groundHeight = [t = terrain](float x, float y) {
                kj::Vector3<float> normal;
                return t->getHeight(x, y, normal);
            };
        inputs.waterLevel = bubble->impl().waterLevel;
        particles->update(bubble->impl().particleScratch, worldDt, bubbleTimeValue, *camera, inputs);
    }

    freeCamera.update(dt);
    freeCamera.camera.setPerspective(freeCamera.camera.viewport.x, freeCamera.camera.viewport.y,
                                     freeCamera.camera.viewport.width, freeCamera.camera.viewport.height,
                                     freeCamera.camera.nearPlane, freeCamera.camera.farPlane, playerCameraFov);

    // Quests whose completion flag a rule has set (a dialogue outcome, a transformation, a
    // spawner) are handed in.
    if (const shared::PlayerViewCursor* player = firstPlayer(); player && entityFactory) {
        shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        completeFlaggedQuests(transaction, *player, messages.isEmpty() ? nullptr : messages[0].displayMessage,
                              *entityFactory, questStorage, context->audio, isEntityTemplateNameDissolvedMap);
        transaction.commit();
    }
    updateStoryEffects(dt);

    updateAmbience(worldDt);

    // A requested change of world: the same world moves the player to the entrance.
    kj::Maybe<WorldChangeRequest> change = bubble->takeWorldChangeRequest();
    if (change) {
        const WorldChangeRequest& request = change.value();
        if (!request.world.identifier.isEmpty() && request.world.identifier != worldId.identifier) {
            // The running game goes with the player; the live world is gone afterwards. A game
            // that cannot be saved now (a dead player) drops the request and stays.
            SaveHeaderAndData snapshot;
            if (collectSaveData(*this, snapshot)) {
                world->startPortalTransition(request, snapshot);
                return;
            }
        } else if (const shared::PlayerViewCursor* player = firstPlayer(); player && player->playerControl) {
            player->playerControl->teleportToEntrance = request.entrance;
            player->playerControl->isCameraOrientedToPlayerOnTeleport = true;
        }
    }

    // The death text.
    const bool alive = world->isPlayerAlive();
    worldScratch.isDeathMessageShown = !alive;
    if (frameHooks.setDeathText)
        frameHooks.setDeathText(alive ? "" : kDeathText);
}

void World::updateEnvironment(bool isWakeUp)
{
    Impl& w = *m_impl;
    if (w.bubble)
        w.bubble->placePlayerAfterWakeUp(isWakeUp);
    if (w.weather) {
        if (w.worldMap)
            w.weather->setTimeOfDay(w.worldMap->timeOfDay);
        // A refresh without time passing: the current weather at once.
        w.weather->update(0.0f, true, weatherInputs(w.entityTemplates.get(), w.frameCamera()));
    }
    if (!isWakeUp && w.worldMap && w.terrain) {
        const int32_t width = w.worldMap->heights.width();
        const int32_t height = w.worldMap->heights.height();
        w.grassBlockerMask.resize(int64_t(width) * height);
        for (uint8_t& cell : w.grassBlockerMask)
            cell = 0;
        const kj::Vector3<float>& size = w.terrain->getWorldSize();
        const float cx = w.terrain->getCellsX() > 0 ? size.x / float(w.terrain->getCellsX()) : 0.0f;
        const float cy = w.terrain->getCellsY() > 0 ? size.y / float(w.terrain->getCellsY()) : 0.0f;
        if (w.entityFactory)
            for (const kj::SharedPtr<SpawnEntityInfo>& info : w.entityFactory->spawnInfos) {
                if (!info || info->templateName.isEmpty())
                    continue;
                const char* name = info->templateName.cStr();
                const MapSplatComponent* splat = w.entityFactory->getTemplateComponent<MapSplatComponent>(name);
                const InstanceComponent* instance = w.entityFactory->getTemplateComponent<InstanceComponent>(name);
                if (!splat || !instance)
                    continue;
                const kj::Vector3<float> top = instance->aabb.center + instance->aabb.halfExtents;
                const float radius = std::fmax(top.x, top.y) * info->scaleFactor * splat->grassBlockerScale;
                markGrassBlocker(w.grassBlockerMask, width, height, cx, cy, info->position, radius);
            }
    }
    // The regions near the player are asked for at once.
    const shared::PlayerViewCursor* player = firstPlayer();
    if (player && player->transform && w.terrain && w.worldDescription && w.context->config) {
        const GameConfig& config = *w.context->config;
        const kj::Vector3<float>& at = player->transform->position;
        for (int32_t i = 0; i < 12; ++i)
            w.terrain->update(config, {at.x, at.y}, w.worldDescription->generatorParams.waterLevel,
                              w.worldDescription->terrainParams.foliageRenderDistance,
                              config.graphicsConfig.terrainRenderDistance, w.grassBlockerMask, false);
    }
}
