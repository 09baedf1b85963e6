/*
 * Drives one frame of the world: it settles whether time stands still, moves the clock, runs the
 * tick, then the story checks and the camera, and last starts the physics step. Dream exits work
 * in two halves: dreamExitProgress turns a position into shares from 0 to 1 without side effects,
 * and StoryDriver acts once a share is full, through quest flags, the optional hooks and a request
 * left on the screen transition. The butterfly dream has its own path, which writes to the
 * bubble's pending world change instead. A pending change or request keeps StoryDriver from
 * running again.
 */
#include "simulation/FrameDriver.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/math/Geometry.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/PhysicsResults.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/interaction/FloatingLabels.h"
#include "world/WorldOriginatorParams.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A static set, so that Flags::all can return a reference even when there is no quest storage.
const kj::Set<kj::String>& noFlags()
{
    static const kj::Set<kj::String> empty;
    return empty;
}

// The world's flags, the setter logging each new one; without quest storage nothing is set.
struct Flags {
    QuestStorage* storage;
    const kj::Set<kj::String>& all() const { return storage ? storage->questFlags : noFlags(); }
    bool has(const char* flag) const { return all().contains(kj::String(flag)); }
    void set(const char* flag) const
    {
        if (storage)
            setFlag(storage->questFlags, kj::String(flag));
    }
};

float clamp01(float value) noexcept { return std::min(std::max(value, 0.0f), 1.0f); }

float distance(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept
{
    const kj::Vector3<float> d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Outside the outline: the distance to it, over 10 units, as a share; inside 0.
float horizontalProgress(const WorldMapArea& area, const kj::Vector2<float>& p) noexcept
{
    // An area without points gives 0, so it can't end a dream by horizontal distance.
    const uint32_t count = uint32_t(area.points.count());
    if (count == 0 || kj::pointInPolygon(p, area.points.data(), count))
        return 0.0f;
    kj::Vector2<float> nearest;
    const float d = kj::nearestPointOnPolygon(p, area.points.data(), count, nearest);
    // Example: 4 units outside the outline gives 0.4, and 10 units or more give 1.
    return std::min(std::max(d, 0.0f), 10.0f) * 0.1f;
}

// Example: between 10 and 20, a height of 15 gives 0.5. The two early returns also cover an area
// whose bottom equals its top, so the division never sees a zero height.
float risingProgress(float z, float bottom, float top) noexcept
{
    if (z <= bottom)
        return 0.0f;
    if (z >= top)
        return 1.0f;
    return (z - bottom) / (top - bottom);
}

// The counterpart for falling: between 10 and 20, a height of 12 gives 0.8. The bottom is tested
// first, so in an area of no height a player exactly at that level has full progress here, but
// none in risingProgress.
float sinkingProgress(float z, float bottom, float top) noexcept
{
    if (z <= bottom)
        return 1.0f;
    if (z >= top)
        return 0.0f;
    return 1.0f - (z - bottom) / (top - bottom);
}

HUDComponent* firstHud() noexcept { return shared::hudView.isEmpty() ? nullptr : shared::hudView[0].hud; }

void playStorySound(const WorldBubble::Impl& world, const char* name, float volume)
{
    if (world.hooks.playSound)
        world.hooks.playSound(kj::String(name), volume);
}

// Lives for one frame on the stack and holds references, so its const methods still change the
// world, the flags and the transition. A hook that isn't set makes its step do nothing, while
// flags and requests are still written.
struct StoryDriver {
    WorldBubble::Impl& world;
    Flags flags;
    ScreenTransitionComponent& transition;

    void text(const char* name) const
    {
        if (world.hooks.startText)
            world.hooks.startText(kj::String(name));
    }
    void moveTo(const char* entrance) const
    {
        if (world.hooks.moveToEntrance)
            world.hooks.moveToEntrance(kj::String(entrance));
    }
    // The day is counted by hand here: advanceHourOfDay takes its starting hour afresh on each
    // call, so it would not notice this jump to 8 o'clock. The hook runs even without a world map.
    void newMorning() const
    {
        if (world.worldMap) {
            world.worldMap->timeOfDayStepMultiplier = 1.0f;
            world.worldMap->timeOfDay = 8.0f;
            world.worldMap->dayIndex += 1;
        }
        if (world.hooks.newMorning)
            world.hooks.newMorning();
    }
    // The map's id comes first; the bubble's own serves when there is no map.
    WorldId currentWorld() const { return world.worldMap ? world.worldMap->worldId : world.worldId; }
    // Holds one request at a time: a later one replaces an earlier one.
    void request(WorldChangeRequest request) const { transition.worldChangeRequest = std::move(request); }
    void requestEntrance(const char* entrance) const
    {
        WorldChangeRequest r;
        r.entrance = entrance;
        request(std::move(r));
    }
    void requestWorld(const char* target, const char* entrance) const
    {
        WorldChangeRequest r;
        r.world = WorldId(target);
        r.entrance = entrance;
        r.originatorWorldId = currentWorld();
        request(std::move(r));
    }
    // Back to where the dream was entered.
    void returnToOriginator(const kj::Vector3<float>& position, const char* replacement) const
    {
        // Without originator parameters the destination fields keep their defaults, and just the
        // fields about the place being left are filled in below.
        WorldChangeRequest r;
        if (const WorldOriginatorParams* origin = world.originatorParams) {
            r.world = origin->worldId;
            r.position = origin->playerPosition;
            r.orientation = origin->playerOrientation;
            r.entrancePosition = origin->entrancePosition;
            r.objectNameMappingType = origin->objectNameMappingType;
            r.compoundWorldDescs = origin->compoundWorldDescs;
        }
        // The replacement steps in when the originator gave no world id; it does not override a
        // known one.
        if (replacement && r.world.identifier.isEmpty())
            r.world = WorldId(replacement);
        // From here on the request describes where the player is now, so the destination can tell
        // where they came from. The landmark id stays unset when no landmark lies at that spot.
        r.originatorWorldId = currentWorld();
        if (world.worldMap)
            if (const WorldMapLandmark* landmark = world.worldMap->findLandmarkAt({position.x, position.y}))
                r.originatorLandmarkId = landmark->landmarkId;
        r.originatorPlayerPosition = position;
        request(std::move(r));
    }

    void forbiddenZone(const shared::PlayerViewType::Cursor& player)
    {
        const kj::Vector3<float> position = player.transform->position;
        PlayerComponent& state = *player.player;
        for (const WorldMapArea& area : world.worldMap->areas) {
            if (area.name != "Area_ElvenCitadel_ForbiddenZone")
                continue;
            // Measuring starts when the player's quest component lists the area, with the current
            // position as the first point. After that, leaving the area does not stop it here; the
            // stored point is cleared once progress is full.
            if (!state.forbiddenAreaPrevPoint && player.quest && player.quest->currentAreas.contains(area.name)) {
                state.forbiddenAreaPrevPoint = position;
                state.forbiddenAreaDistance = 0.0f;
            }
            if (!state.forbiddenAreaPrevPoint)
                continue;
            // Adds up the path walked from frame to frame, not the distance from the start, so
            // pacing back and forth counts as well. 1 unit gives a progress of 0.25, and 4 units
            // give 1.
            state.forbiddenAreaDistance += distance(state.forbiddenAreaPrevPoint.value(), position);
            state.forbiddenAreaPrevPoint = position;
            const float progress = std::min(std::max(state.forbiddenAreaDistance, 0.0f), 4.0f) * 0.25f;
            transition.dreamExitValue = std::max(transition.dreamExitValue, progress);
            if (transition.dreamExitValue >= 1.0f) {
                text("InnerCitadelDream");
                newMorning();
                requestEntrance("Entrance_ElvenCitadel_Bonfire");
                // Clears the point so that a later visit starts again at distance 0.
                state.forbiddenAreaPrevPoint.reset();
            }
        }
    }

    // The first dream exit that the player has reached, with its vertical progress.
    const WorldMapArea* reachedDreamExit(const kj::Vector3<float>& position, float& vertical)
    {
        // Areas are tried in map order, and the transition keeps the highest progress so far. That
        // value is below 1 on entry, so the area which lifts it to 1 is the one returned; vertical
        // is written in that case alone.
        for (const WorldMapArea& area : world.worldMap->areas) {
            if (!area.name.contains("DreamExit"))
                continue;
            const DreamExitProgress progress = dreamExitProgress(area, position, flags.all());
            if (progress.isSkipped)
                continue;
            transition.dreamExitValue =
                std::max({transition.dreamExitValue, progress.vertical, progress.horizontal});
            if (transition.dreamExitValue >= 1.0f) {
                vertical = progress.vertical;
                return &area;
            }
        }
        return nullptr;
    }

    // The phase is read before the new flag is set. The first exit sets DreamDesertSecondPhase and
    // leads to the cart; the next finds that flag, sets DreamDesertThirdPhase and leads to the
    // boat. The pit changes the sound in both phases, but the text in the later one only.
    void desertPhase(bool isInPit)
    {
        const bool second = flags.has("DreamDesertSecondPhase");
        const char* flag = second ? "DreamDesertThirdPhase" : "DreamDesertSecondPhase";
        const char* entrance = second ? "Entrance_DreamDesert_Boat" : "Entrance_DreamDesert_Cart";
        const char* name = second ? (isInPit ? "DreamDesertStartThirdPhaseInPit" : "DreamDesertStartThirdPhaseInDesert")
                                  : "DreamDesertStartSecondPhase";
        const char* sound = second ? (isInPit ? "amb_world_dream_desert_001_spot_well_water_04"
                                              : "amb_world_dream_desert_001_spot_well_scream_05")
                                   : (isInPit ? "amb_world_dream_desert_001_spot_well_water_03"
                                              : "amb_world_dream_desert_001_spot_well_scream_03");
        playStorySound(world, sound, 1.0f);
        flags.set(flag);
        text(name);
        moveTo(entrance);
    }

    // Walking out of the desert in its third phase undoes the player's transformation first.
    void leaveDesert(const shared::PlayerViewType::Cursor& player)
    {
        // The flag makes this happen once. A player without the component gets neither the text
        // nor the flag, and the caller still goes on to request the world change.
        if (!player.characterUndoTransformation || flags.has("YouWalkedOutIntoDesert"))
            return;
        player.characterUndoTransformation->isRestoreRequested = true;
        // The character transformation rule applies the restore at once here, in a committed
        // transaction of its own, once that rule exists; until then it runs with the next tick.
        flags.set("YouWalkedOutIntoDesert");
        text("ExitDesertDreamCrossDesert");
        playStorySound(world, "amb_world_dream_desert_001_spot_well_scream_04", 1.0f);
    }

    // Picks the outcome by parts of the area's name, and the first match wins. The narrow names
    // must therefore stay above the broad ones: "ElvenEnding_Staircase" also contains
    // "ElvenEnding" and would otherwise end in the general case.
    void leaveThrough(const WorldMapArea& area, float vertical, const shared::PlayerViewType::Cursor& player)
    {
        const kj::Vector3<float> position = player.transform->position;
        const kj::String& name = area.name;
        if (name.contains("RootHall_Staircase")) {
            if (flags.has("AscendedRootHall")) {
                text("AscendingRootHallAgain");
            } else {
                flags.set("AscendedRootHall");
                text("AscendingRootHall");
            }
            moveTo("Marker_RootHall_Court");
        } else if (name.contains("RootHall_ThroneRoom")) {
            if (flags.has("DescendedRootHall")) {
                text("DescendingRootHallAgain");
            } else {
                flags.set("DescendedRootHall");
                text("DescendingRootHall");
            }
            moveTo("Entrance_Staircase");
        } else if (name.contains("ElvenEnding_Staircase") || name.contains("IngridEnding_Staircase")) {
            flags.set("PlayerIsInDreamThroneRoom");
            text("StairwayRootHallEnding");
            moveTo("Entrance_ThroneRoom");
        } else if (name.contains("GrimaldiEnding_Staircase")) {
            text("NothingUpStairwellInGusEnding");
            moveTo("Entrance_Fox_Staircase");
        } else if (name.contains("ElvenEnding_ThroneRoom") || name.contains("IngridEnding_ThroneRoom")) {
            text("JumpingFromRootHallAtTheEnd");
            moveTo("Entrance_ThroneRoom_Alternative");
        } else if (name.contains("ElvenEnding") || name.contains("IngridEnding") || name.contains("GrimaldiEnding")) {
            text("NothingAroundRootHallAtTheEnd");
            moveTo("Entrance_Fox_Alternative");
        } else if (name.contains("CoboldEnding")) {
            text("NothingAroundRootHallWithCobolds");
            moveTo("Entrance_Fox_Alternative");
        } else if (name.contains("CoboldCave")) {
            // Without this flag the exit does nothing, although its progress may be full.
            if (flags.has("PlayerEntersCoboldCaveDream")) {
                text("YouExitCoboldCaveDream");
                newMorning();
                requestEntrance("Entrance_Campfire");
            }
        } else if (name.contains("DreamDesert")) {
            // Full vertical progress means that the player went down the pit; otherwise the exit
            // was reached by walking out past the outline.
            if (!flags.has("DreamDesertThirdPhase")) {
                desertPhase(vertical >= 1.0f);
            } else {
                leaveDesert(player);
                returnToOriginator(position, "Interior-SnowPeakTower");
            }
        } else if (name.contains("YoungGus")) {
            requestWorld("Interior-LandCore", "Entrance_LandCore");
            text("GusOutOfMotherDream");
        } else if (name.contains("Area_DreamLimboLabyrinth_DreamExit")) {
            requestWorld("Interior-LimboGuild", "Entrance_LimboGuild_FromTeleport");
        } else {
            returnToOriginator(position, nullptr);
        }
    }

    // Progress is rebuilt from 0 on each run. The forbidden zone goes first, and when it fills the
    // value the dream exits are passed over, so one run does not trigger both.
    void run()
    {
        transition.dreamExitValue = 0.0f;
        for (const shared::PlayerViewType::Cursor& player : shared::playerView) {
            if (!flags.has("PlayerIsEnlightened"))
                forbiddenZone(player);
            // The value is shared by all players: once one of them has filled it, the dream exits
            // are skipped for those after.
            if (transition.dreamExitValue >= 1.0f)
                continue;
            const kj::Vector3<float> position = player.transform->position;
            float vertical = 0.0f;
            if (const WorldMapArea* area = reachedDreamExit(position, vertical))
                leaveThrough(*area, vertical, player);
        }
    }
};

// The butterfly dream: below its rim the pit ends the dream once its text has played out;
// above it the player drifts towards the middle of the world. False when the frame's story
// ends here.
bool updateButterflyDream(WorldBubble::Impl& world, const shared::PlayerViewType::Cursor& player, float fullDt)
{
    TransformComponent& transform = *player.transform;
    const float z = transform.position.z;
    kj::PhysicsBody* body = player.physics ? player.physics->body.get() : nullptr;
    // Touching anything on the way down rings the bells once over the player's own sound.
    if (z < kButterflyBellHeight && body && world.physics) {
        const kj::PhysicsContext::ContactRange contacts = world.physics->findContacts(body);
        SoundComponent* sound = player.sound;
        // The channel is set to 0 below, so further contacts don't ring the bells again unless the
        // sound source gets a new channel.
        if (contacts.first != contacts.second && sound && sound->channelId != 0) {
            if (sound->gameAudio)
                sound->gameAudio->stopSound(sound->channelId);
            sound->channelId = 0;
            sound->timer = 10000.0f;
            playStorySound(world, "ChurchBellsShort", 0.5f);
        }
    }
    if (z < kButterflyPitDepth) {
        world.desertPitTimer += fullDt;
        HUDComponent* hud = firstHud();
        if (!world.isDesertPitTextShown && world.desertPitTimer >= kButterflyPitTextDelay) {
            const bool started =
                hud && world.hooks.startText && world.hooks.startText(kj::String("ExitDesertDreamButterfly"));
            if (started)
                hud->fadeOutRequestDuration = 0.1f;
            // Set whether or not the text could start. The exit below waits for this flag, so a
            // missing HUD or hook must not keep the player in the pit.
            world.isDesertPitTextShown = true;
        }
        // The text is over when its whole sequence has been stepped through and no caption is
        // still active; without a HUD there is nothing to wait for.
        const bool isTextOver = !hud || (hud->textSequenceEntryIndex >= hud->textSequence.count() &&
                                         !world.hooks.fade().hasActiveCaption);
        if (world.isDesertPitTextShown && isTextOver) {
            WorldChangeRequest request;
            request.world = WorldId("Interior-SnowPeakTower");
            request.entrance = "Entrance_AfterSurgery";
            request.originatorWorldId = world.worldMap ? world.worldMap->worldId : world.worldId;
            world.pendingWorldChange = std::move(request);
            if (player.characterUndoTransformation) {
                player.characterUndoTransformation->isRestoreRequested = true;
                // Applied at once by the character transformation rule once it exists; until then
                // with the next tick.
                Flags{world.questStorage}.set("YouJumpedIntoPit");
            }
        }
        // Returns before the drift below, so a player in the pit is no longer pulled towards the
        // middle.
        return false;
    }
    if (z < kButterflyDriftHeight) {
        // The share of the remaining distance covered this frame. Example: at fullDt 0.1 it is
        // 0.015, so in a world 1000 wide a player at x = 100 moves 400 * 0.015 = 6 units, to 106.
        const float k = fullDt * 0.15f;
        kj::Vector3<float> position = transform.position;
        position.x += (world.worldSize.x * 0.5f - position.x) * k;
        position.y += (world.worldSize.y * 0.5f - position.y) * k;
        // With a physics body the move is queued as an actor command and the transform is left
        // alone; without one the transform is written directly.
        if (body && world.physics) {
            kj::PhysicsContext::ActorCommand command;
            command.code = int32_t(kj::ActorCommandCode::SetPosition);
            command.actor = body;
            command.vector = position;
            world.physics->queues.actorCommands.emplace(command);
        } else {
            transform.position = position;
        }
    }
    return true;
}

} // namespace

// A focused entity of -1 means that no quest dialogue is open. A missing HUD counts as no
// dialogue, but the dark fade can still hold the world.
bool isWorldHeldStill(const HUDComponent* hud, const HudFadeState& fade) noexcept
{
    return (hud && hud->questDialogFocusedEntity != -1) || fade.isHeldDark();
}

// While the player's time change runs it replaces the normal passage of time. It uses fullDt, so
// it goes on when the world is held still and tickDt is 0.
void advanceHourOfDay(WorldMap& map, float durationOfDay, PlayerControlComponent* control, float tickDt,
                      float fullDt) noexcept
{
    const float before = map.timeOfDay;
    if (control && control->timeOfDayChangeTimer > 0.0f) {
        control->timeOfDayChangeTimer -= fullDt;
        map.timeOfDay += fullDt * control->timeOfDayChangeSpeed;
    } else if (durationOfDay > 0.0f && std::isfinite(durationOfDay)) {
        // A day of durationOfDay seconds has 24 hours. Example: with 2400 seconds, a multiplier of
        // 1 and a tick of 0.5, the clock moves by 0.005 hours. A zero, negative or endless
        // duration leaves the clock standing.
        map.timeOfDay += tickDt * map.timeOfDayStepMultiplier * 24.0f / durationOfDay;
    }
    map.timeOfDay = wrapHourOfDay(map.timeOfDay);
    // An hour lower than before shows that the clock passed midnight: 23.9 plus 0.2 wraps to 0.1,
    // and the day goes up by one.
    if (before > map.timeOfDay)
        map.dayIndex += 1;
}

// The kind of exit is read from the area's name: combined, by height, by depth, or else by walking
// out. A skipped exit is one that the current story flags or a far-off height rule out, and its
// shares stay unused.
DreamExitProgress dreamExitProgress(const WorldMapArea& area, const kj::Vector3<float>& position,
                                    const kj::Set<kj::String>& flags) noexcept
{
    const kj::String& name = area.name;
    const kj::Vector2<float> p(position.x, position.y);
    const float z = position.z;
    const float bottom = area.minZ;
    const float top = area.maxZ;
    const auto inside = [&] {
        return area.points.count() > 0 && kj::pointInPolygon(p, area.points.data(), uint32_t(area.points.count()));
    };
    const bool inThroneRoom = flags.contains(kj::String("PlayerIsInDreamThroneRoom"));
    DreamExitProgress out;
    // The height counts here even outside the outline, unlike in the two branches below, which
    // demand that the player is inside it.
    if (name.contains("CombinationDreamExit")) {
        out.horizontal = horizontalProgress(area, p);
        out.vertical = risingProgress(z, bottom, top);
    } else if (name.contains("HeightBasedDreamExit")) {
        // The margin of 10 ignores a player far above the staircase: with a top of 50, progress is
        // full from 50 up to just under 60, and from 60 on the exit is skipped.
        if (((name.contains("ElvenEnding") || name.contains("IngridEnding")) && inThroneRoom) ||
            (name.contains("RootHall_Staircase") && z >= top + 10.0f)) {
            out.isSkipped = true;
            return out;
        }
        out.vertical = inside() ? risingProgress(z, bottom, top) : 0.0f;
    } else if (name.contains("DepthBasedDreamExit")) {
        // The pit stops counting in the third desert phase, and the ending throne rooms count only
        // once the player has been moved up there. The last test ignores a player 10 or more units
        // below the hall.
        if ((name.contains("Area_DreamDesert_Pit") && flags.contains(kj::String("DreamDesertThirdPhase"))) ||
            ((name.contains("ElvenEnding_ThroneRoom") || name.contains("IngridEnding_ThroneRoom")) && !inThroneRoom) ||
            (name.contains("RootHall_ThroneRoom") && z <= bottom - 10.0f)) {
            out.isSkipped = true;
            return out;
        }
        out.vertical = inside() ? sinkingProgress(z, bottom, top) : 0.0f;
    } else {
        // Walking out counts only at heights within the area; above or below it the progress is 0.
        out.horizontal = (bottom <= z && z <= top) ? horizontalProgress(area, p) : 0.0f;
    }
    out.horizontal = clamp01(out.horizontal);
    out.vertical = clamp01(out.vertical);
    return out;
}

float WorldBubble::Impl::update(float dt, float fullDt, const PerspectiveCamera& camera, bool isButterflyDream,
                                float soundLevel)
{
    // 1: a dialogue or a dark screen holds the world still.
    const HudFadeState fade = hooks.fade();
    // The fade state is read once, before the tick, and the same snapshot gates the story step
    // further down. tickDt is what stops in a held world, while dt keeps running for the elapsed
    // time, the cinematic timer and the camera.
    const float tickDt = isWorldHeldStill(firstHud(), fade) ? 0.0f : dt;
    elapsedTime += dt;

    // 3: the hour of day.
    if (worldMap) {
        static const TimeParams defaultTime;
        const float durationOfDay = (timeParams ? *timeParams : defaultTime).durationOfDay;
        PlayerControlComponent* control = shared::playerView.isEmpty() ? nullptr : shared::playerView[0].playerControl;
        advanceHourOfDay(*worldMap, durationOfDay, control, tickDt, fullDt);
    }

    // 4
    updateTick(tickDt, dt, isButterflyDream, soundLevel, camera);

    // 5: the intro's start ends the start-of-game music.
    if (startNewGameSound != 0 && questStorage && questStorage->questFlags.contains(kj::String("IntroStarted"))) {
        if (hooks.stopSound)
            hooks.stopSound(startNewGameSound);
        // Zeroed so that the switch of music happens once, even if there is no hook to stop the
        // old sound.
        startNewGameSound = 0;
        playStorySound(*this, "StartNewGame", 1.0f);
    }

    // 7: the player's cinematic shot runs out and hands over to the next one, or back to the
    // gameplay camera.
    if (!shared::playerView.isEmpty()) {
        const shared::PlayerViewType::Cursor& player = shared::playerView[0];
        PlayerControlComponent& control = *player.playerControl;
        // A negative timer means that no cinematic shot is running. Example: 0.01 left and a dt of
        // 0.02 gives -0.01, which triggers the hand-over in this frame.
        if (control.cinematicCameraTimer >= 0.0f) {
            control.cinematicCameraTimer -= dt;
            if (control.cinematicCameraTimer <= 0.0f) {
                const bool cut = control.isNextCinematicCameraTransitionCut;
                // A negative index means that no further shot is queued, so the pending camera
                // slot is applied instead of a cinematic one.
                if (control.nextCinematicCameraIndex < 0)
                    applyPendingCameraSlot(player.cinematicCamera, cameraSlots, cut);
                else
                    selectCameraSlot(control.nextCinematicCameraIndex, player.cinematicCamera, &control, cameraSlots,
                                     cut);
            }
        }
    }

    // 8: dream exits and the forbidden zone, while no transition is under way.
    if (!shared::playerView.isEmpty() && worldMap && !shared::transitionView.isEmpty()) {
        ScreenTransitionComponent& transition = *shared::transitionView[0].screenTransition;
        // A request already made, a caption on screen or a fade still waiting holds the story
        // back; without this test a player standing in an exit would trigger it again in the next
        // frame.
        if (!transition.worldChangeRequest && !pendingWorldChange && !fade.hasActiveCaption &&
            fade.waitBeforeFadeOut <= 0.0f)
            StoryDriver{*this, Flags{questStorage}, transition}.run();
    }

    // 12
    if (isButterflyDream && !shared::playerView.isEmpty())
        updateButterflyDream(*this, shared::playerView[0], fullDt);

    // 13: the camera, then the step that runs while the frame is drawn; a held-still frame
    // starts none.
    updatePlayerCamera(dt, false, 1.0f);
    if (physics)
        updateFloatingLabels(dt, camera, waterLevel, *physics);
    // A second step must not start while one is running, which isStepRunning records. The pass for
    // walkers and floating items comes before startSimulation, so that it applies to this very
    // step.
    if (tickDt > 0.0f && physics && physics->hasScene() && !isStepRunning) {
        letWalkersPassFloatingItems(*physics);
        physics->startSimulation(tickDt);
        isStepRunning = true;
    }
    return 1.0f;
}

float WorldBubble::update(float dt, float fullDt, const PerspectiveCamera& camera, bool isButterflyDream,
                          float soundLevel)
{
    return m_impl->update(dt, fullDt, camera, isButterflyDream, soundLevel);
}
