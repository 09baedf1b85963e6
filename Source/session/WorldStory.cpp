// The story's steps of World::update: the butterfly dream's slowing, the achievements and the two
// endings that leave the world, the intro's grey, the dream's picture, the song ending's timeline
// and the drift of the town fences.
#include "data/Factions.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/UserConfig.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/StoryEffects.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/TickViews.h"

#include <cmath>

namespace {

constexpr float kFinalEndingDelay = 13.0f;
constexpr int32_t kFinalEndingFadeFrames = 500;

// The name is optional, so a speaker without one still matches the view and its null name has to
// be tested before use.
struct EndingDialogueViewCursor {
    DialogueComponent* dialogue;
    NameComponent* name;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        dialogue = kj::requiredComponent<DialogueComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
    }
    using Fields = kj::CursorFields<DialogueComponent, NameComponent>;
};

using EndingDialogueViewType = tick::RequiringView<EndingDialogueViewCursor, DialogueComponent>;

// Null when no player exists. Otherwise the pointer leads to the view's own first row, so callers
// fetch it anew each time and do not keep it.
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

const shared::WeatherViewCursor* firstWeather()
{
    shared::WeatherViewType& view = registeredView(shared::weatherView);
    return view.isEmpty() ? nullptr : &view[0];
}

} // namespace

// World::update calls this each frame of the dream, and the changes build up in the components
// themselves. Nothing here puts the old speeds or camera values back.
void World::Impl::slowButterflyDream(float dt)
{
    const shared::PlayerViewCursor* player = firstPlayer();
    if (!player)
        return;
    // The share of the remaining way covered this frame: a dt of 0.02 gives 0.003, so each speed
    // below is multiplied by 0.997. Repeated each frame, this is a smooth decay towards zero at
    // nearly the same pace for any frame rate.
    const float h = 0.15f * dt;
    if (CharacterMotionComponent* motion = player->characterMotion) {
        for (float* speed : {&motion->noStaminaSpeed, &motion->walkSpeed, &motion->aggroSpeed, &motion->sprintSpeed,
                             &motion->jumpSpeed})
            *speed *= 1.0f - h;
    }
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (cameras.isEmpty() || !cameras[0].thirdPersonCamera)
        return;
    ThirdPersonCameraComponent& rig = *cameras[0].thirdPersonCamera;
    rig.defaultDistance += (1.35f - rig.defaultDistance) * h;
    rig.yawSpeed *= 1.0f - h;
    rig.pitchSpeed *= 1.0f - h;
    // Both ends of the pitch range close in on -80, leaving the camera less and less room to tilt.
    // With h at 0.003 an end at 0 moves to -0.24, while one already at -80 stays.
    rig.pitchRange.x -= (rig.pitchRange.x + 80.0f) * h;
    rig.pitchRange.y -= (rig.pitchRange.y + 80.0f) * h;
    if (player->transform) {
        const float heading = playerHeading(player->transform->orientation) + 20.0f;
        const float limit = 5.0f * dt;
        // The yaw turns the short way round towards 20 degrees off the player's heading, by no
        // more than 5 degrees per unit of dt. At a dt of 0.02, a gap of 30 degrees is closed by
        // only 0.1.
        const float delta = std::fmin(std::fmax(kj::shortestAngleDelta(rig.yaw, heading, 360.0f), -limit), limit);
        rig.yaw += delta;
    }
}

// Returns true only when a new game has replaced this world; World::update then leaves the frame
// at once, before touching the state it had gathered. It is called only while no job is building a
// world.
bool World::Impl::updateEndings(float dt)
{
    GameConfig* config = context->config;
    const kj::Set<kj::String>& flags = questStorage.questFlags;
    if (config)
        updateAchievements(dt, flags, config->endingsSeen);
    else
        updateAchievements(dt, flags, kj::Array<kj::String>());

    if (flags.contains(kj::String("EndingSongEnds"))) {
        // The ending reached is written at once: the main menu's label must survive a quit.
        if (config) {
            recordStoryEndings(flags, config->endingsSeen);
            try {
                saveUserConfig(*config);
            } catch (const kj::Exception& error) {
                // A failed write is only logged, so the ending still goes on to the new game.
                print_message("%s\n", error.what());
            }
        }
        // The timer serves both endings, and World::update reads a value above zero as an ending
        // in progress, so it must not carry over into the new game.
        endingTimer = 0.0f;
        if (HUDComponent* hud = firstHud(); hud && hud->questDialogFocusedEntity != -1)
            hud->questDialogFocusedEntity = -1;
        // The new game is built behind the main menu, which its installation opens again.
        world->startNewGame(true);
        if (context->mainMenuOpener)
            context->mainMenuOpener(*context);
        return true;
    }
    if (flags.contains(kj::String("FinalCoboldEndsTheWorld"))) {
        // Counts plain dt, not world time, so the frame multiplier does not stretch the wait. The
        // flag stays set after the delay, which is why isFinalEndingClosing has to guard the block
        // below.
        endingTimer += dt;
        // Once: the configuration is written and the window asked to close over its fade.
        if (endingTimer >= kFinalEndingDelay && !isFinalEndingClosing) {
            isFinalEndingClosing = true;
            if (config) {
                // Added before the save so that the written configuration contains it; seeing the
                // ending again adds no second entry.
                config->endingsSeen.appendUnique(kj::String("CoboldEnding"));
                try {
                    saveUserConfig(*config);
                } catch (const kj::Exception& error) {
                    print_message("%s\n", error.what());
                }
            }
            if (context->closeWindowFaded)
                context->closeWindowFaded(kFinalEndingFadeFrames);
        }
    }
    // Also the result while the window is fading out: the world keeps running under the fade.
    return false;
}

// Runs only in the butterfly dream, after runWorld has advanced scaledTime for this frame.
void World::Impl::driftTownFences(float worldDt, float scaledDt)
{
    const shared::PlayerViewCursor* player = firstPlayer();
    if (!worldDescription)
        return;
    FenceDrift drift;
    const kj::Vector3<float>& size = worldDescription->generatorParams.worldSize;
    drift.centre = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    // The angle follows world time and so slows with the frame multiplier, while scaledDt depends
    // on timeScale alone.
    drift.angle = worldDt * 5.0f;
    drift.scaledDt = scaledDt;
    drift.scaledTime = scaledTime;
    drift.playerZ = player && player->transform ? player->transform->position.z : 0.0f;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const shared::TransformViewCursor& row : registeredView(shared::transformView)) {
        if (!row.entity || row.entity->m_name != "TownFenceSandstoneBigRow")
            continue;
        // A moving fence is no longer one of the static instances.
        if (row.staticInstance)
            transaction.removeComponent(row.entity, StaticInstanceComponent::s_typeId);
        driftFence(drift, row.transform->position, row.transform->orientation);
    }
    transaction.commit();
}

// runWorld calls this after the weather's update, so the values written here come later than the
// weather's. Within the method the song ending comes last, and its monochromaticity replaces the
// intro's.
void World::Impl::updateStoryEffects(float dt)
{
    const shared::WeatherViewCursor* weather = firstWeather();
    const kj::Set<kj::String>& flags = questStorage.questFlags;

    // The intro's grey.
    if (weather && weather->postProcessConfig && worldId.filename.contains("World-Intro-Bonfire")) {
        const bool started = flags.contains(kj::String("IntroStarted"));
        // The timer stands still until the flag is set, so the wait before the start does not use
        // up the intro's time.
        if (started)
            installTimer += dt;
        PostProcessConfigComponent& post = *weather->postProcessConfig;
        post.monochromaticity = introMonochromaticity(started, installTimer);
        post.introMonochromaticity = post.monochromaticity;
    }

    // The butterfly dream's picture.
    if (isPlayerButterflyDream && weather && weather->postProcessConfig)
        if (const shared::PlayerViewCursor* player = firstPlayer(); player && player->transform) {
            const ButterflyPostProcess picture = butterflyPostProcess(player->transform->position.z);
            weather->postProcessConfig->sharpness = picture.sharpness;
            weather->postProcessConfig->heatDistortIntensity = picture.heatDistortIntensity;
        }

    // The song ending's timeline.
    if (!flags.contains(kj::String("EndingSongStarts")) || flags.contains(kj::String("EndingSongEnds")))
        return;
    // Advances only between the two song flags; updateEndings sets it back to zero once the song
    // has ended.
    endingTimer += dt;
    const float t = endingTimer;
    // Null means that no mark is due at this time. A flag set here reaches updateEndings in the
    // next frame, as that step runs before the world's.
    if (const char* mark = songEndingMark(t))
        setQuestFlag(questStorage, mark);
    const SongEndingLighting light = songEndingLighting(t);
    // Up to 62 the transition's intensities are left alone, whereas the monochromaticity below
    // follows the timeline from its first frame.
    if (weather && weather->screenTransition && t > 62.0f) {
        ScreenTransitionComponent& fades = *weather->screenTransition;
        fades.directLightIntensity = light.directLight;
        fades.ambientLightIntensity = light.ambientLight;
        fades.pointLightIntensity = light.ambientLight;
        fades.particleIntensity = light.ambientLight;
        fades.fogIntensity = light.fog;
    }
    if (weather && weather->postProcessConfig)
        weather->postProcessConfig->monochromaticity = light.monochromaticity;
    // Static, so that the same view serves every frame. Names and dialogue text are blanked again
    // each frame, which also covers speakers that appear during the song.
    static EndingDialogueViewType speakers;
    for (const EndingDialogueViewCursor& row : registeredView(speakers))
        if (row.name)
            row.name->name = kj::String();
    if (HUDComponent* hud = firstHud()) {
        hud->questDialogOpacity = 0.0f;
        hud->questDialogOptionOpacity = 0.0f;
        hud->questDialogNpcTextAnchor = {0.4f, 0.8f};
    }
    // Every interaction keeps only the first of its target factions.
    for (const shared::InteractionViewCursor& row : registeredView(shared::interactionView)) {
        InteractionComponent& interaction = *row.interaction;
        // An empty list has no first faction to keep, so it must be skipped before element 0 is
        // read.
        if (!interaction.allowedTargetFactions || interaction.allowedTargetFactions->isEmpty())
            continue;
        if (interaction.allowedTargetFactions->count() > 1) {
            // A new list is built instead of trimming the shared one, so any other holder keeps
            // its full list. Three factions become a list of one, and on later frames the count of
            // 1 skips this step.
            kj::Array<kj::String> first;
            first.append((*interaction.allowedTargetFactions)[0]);
            interaction.allowedTargetFactions = kj::SharedPtr<kj::Array<kj::String>>(new kj::Array<kj::String>(first));
        }
        // The bits must be made again from the shortened list, or they would still admit the
        // dropped factions.
        interaction.allowedTargetFactionBits = makeFactionBitSet(*interaction.allowedTargetFactions);
    }
}
