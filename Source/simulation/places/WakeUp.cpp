/*
 * Brings a world up to date and then wakes the player in the way the place asks for.
 * placePlayerAfterWakeUp runs the world's rules in a fixed order, each in a transaction of its
 * own, before it looks up the player and starts an action, camera or sound. The guarded runners
 * repeat cycling, alone or with transformations, until a round changes nothing or the limit is
 * reached. updateIntroWakeUp is separate: called with time steps, it counts the intro's wake-up
 * and opens the way out.
 */
#include "simulation/places/WakeUp.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/places/PlaceRules.h"
#include "worldgen/WorldMap.h"

namespace {

constexpr int32_t kIntroCameraSlot = 6;

// One round in its own transaction; the result tells whether anything changed. An empty rule
// reports no change, which lets the guarded loops end in their first round.
bool runCycling(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay, bool flag, EntityFactory* factory,
                QuestStorage& quests)
{
    bool changed = false;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        if (rules.updateCycling)
            changed = rules.updateCycling(transaction, 0.0f, dayIndex, timeOfDay, flag, true, factory, quests);
    });
    return changed;
}

bool runTransformations(const GameRuleHooks& rules, EntityFactory* factory, QuestStorage& quests, bool flag,
                        double worldTime)
{
    bool changed = false;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        if (rules.updateCharacterTransformations)
            changed = rules.updateCharacterTransformations(transaction, factory, quests, flag, false, worldTime);
    });
    return changed;
}

bool hasFlag(const QuestStorage& quests, const char* flag) { return quests.questFlags.contains(kj::String(flag)); }

// The first exit portal whose world's name holds part; null when none does.
ExitPortalComponent* findExitPortal(const char* part)
{
    // The order of the view decides when several portals match.
    for (const shared::PortalViewType::Cursor& row : registeredView(shared::portalView))
        if (row.exitPortal->world.identifier.contains(part))
            return row.exitPortal;
    return nullptr;
}

bool revive(const shared::PlayerViewType::Cursor& player)
{
    // The sleep marks are touched only once the action has started, and the result lets a caller
    // hold back a flag that must go with it.
    if (!player.action || !startActionByName("Revive", *player.action, player.inventory))
        return false;
    player.playerControl->isSleepFinishable = true;
    player.playerControl->isSleepFinishRequested = false;
    return true;
}

} // namespace

// Returns the number of the first round without a change, so 1 means there was nothing to do. The
// limit itself is returned both when the last allowed round was quiet and when it was not; only
// the message tells them apart.
int32_t runCyclingGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay, bool flag,
                          EntityFactory* factory, QuestStorage& quests)
{
    for (int32_t round = 1; round <= kMostGuardedRounds; ++round)
        if (!runCycling(rules, dayIndex, timeOfDay, flag, factory, quests))
            return round;
    print_message("ERROR: Suspected infinite cycling loop.\n");
    return kMostGuardedRounds;
}

int32_t runCyclingAndTransformationsGuarded(const GameRuleHooks& rules, int32_t dayIndex, float timeOfDay,
                                            bool cyclingFlag, bool transformationFlag, EntityFactory* factory,
                                            QuestStorage& quests)
{
    const double worldTime = transformationWorldTime(dayIndex, timeOfDay);
    for (int32_t round = 1; round <= kMostGuardedRounds; ++round) {
        // Both results are stored before the test so that both rules run in each round. Joining
        // the calls in one condition would skip the transformations whenever cycling had changed
        // something, and either rule can make new work for the other.
        const bool cycled = runCycling(rules, dayIndex, timeOfDay, cyclingFlag, factory, quests);
        const bool transformed = runTransformations(rules, factory, quests, transformationFlag, worldTime);
        if (!cycled && !transformed)
            return round;
    }
    print_message("ERROR: Suspected infinite cycling and/or transformation loop.\n");
    return kMostGuardedRounds;
}

// Does nothing without a map and quest storage. The order counts: areas, clock and weather come
// first, then one round of transformations, the spawners, and the guarded rounds that settle what
// these have left.
void WorldBubble::Impl::placePlayerAfterWakeUp(bool isRunning)
{
    if (!worldMap || !questStorage)
        return;
    QuestStorage& quests = *questStorage;
    WorldMap& map = *worldMap;

    updateAreasAndHandovers(*this);
    updateTimeAndWeatherChanger(map, quests, &tintColor, true);
    runTransformations(gameRules, entityFactory, quests, !isRunning, transformationWorldTime(map.dayIndex, map.timeOfDay));
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        if (gameRules.updateSpawners)
            gameRules.updateSpawners(0.0f, &transaction, entityFactory, quests.questFlags);
    });
    // The cycling flag is true for a map without landmarks, and the transformation flag is true
    // when the world is not running yet.
    runCyclingAndTransformationsGuarded(gameRules, map.dayIndex, map.timeOfDay, map.landmarks.isEmpty(), !isRunning,
                                        entityFactory, quests);
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        if (gameRules.updateExperience)
            gameRules.updateExperience(transaction, entityFactory, true);
    });
    // A time step of 0 updates the actions without letting time pass.
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        if (entityFactory)
            updateActions(transaction, 0.0f, *entityFactory);
    });

    // Waking by place.
    shared::PlayerViewType& players = registeredView(shared::playerView);
    // Looked up only now, because the spawners and transformations above can change which entities
    // exist.
    const shared::PlayerViewType::Cursor* player = players.isEmpty() ? nullptr : &players[0];
    // Uses the stored player position, not the player's transform, so the landmark is found even
    // without a player entity.
    const WorldMapLandmark* landmark = map.findLandmarkAt(kj::Vector2<float>(playerPosition.x, playerPosition.y));
    const auto isAt = [landmark](const char* name) { return landmark && landmark->landmarkId.contains(name); };
    if (!hasFlag(quests, "IntroStarted") && isAt("Landmark-BonfireIntro")) {
        if (player)
            selectCameraSlot(kIntroCameraSlot, player->cinematicCamera, player->playerControl, cameraSlots, false);
        // A handle other than 0 means the sound was already started, so a repeated call does not
        // start a second loop.
        if (startNewGameSound == 0 && hooks.playLoopingSound)
            startNewGameSound = hooks.playLoopingSound(kj::String("TrevinorMainMenuV1"), 1.0f);
    }
    if (player) {
        // Only the first matching place acts; the frozen lake's area goes before the world's name
        // and the landmarks.
        if (player->quest && player->quest->currentAreas.contains(kj::String("Area_FrozenLake_ReviveAfterDrowning"))) {
            revive(*player);
        } else if (map.worldId.filename.contains("Interior-BelowWater")) {
            revive(*player);
        } else if (isAt("Landmark-BarrysField")) {
            // Starts the action directly and not through revive, so the sleep marks of the player
            // stay as they are here.
            if (hasFlag(quests, "WakeSleepingPlayerUp") && !hasFlag(quests, "PlayerWokeUpAtShipwreck") &&
                player->action)
                startActionByName("Revive", *player->action, player->inventory);
            if (!hasFlag(quests, "FirstSave") && hooks.saveGame)
                hooks.saveGame();
        } else if (isAt("Landmark-DreamDesert")) {
            revive(*player);
        }
    }
    // The poisoned wake-up in the port.
    if (hasFlag(quests, "WakePoisonedPlayerUpInPortPulgar") && !hasFlag(quests, "PoisonedPlayerWokeUpInPortPulgar")) {
        // The flag is set only when the action did start; otherwise the next call tries again.
        if (!players.isEmpty() && revive(players[0]))
            setFlag(quests.questFlags, kj::String("PoisonedPlayerWokeUpInPortPulgar"));
    }
}

void WorldBubble::placePlayerAfterWakeUp(bool isRunning) { m_impl->placePlayerAfterWakeUp(isRunning); }

// True while the intro world is waiting for its wake-up, false anywhere else or before the flag is
// set. The timer grows only while these conditions hold and is not reset here.
bool updateIntroWakeUp(WorldBubble::Impl& world, float dt)
{
    if (!world.worldMap || !world.questStorage || world.worldMap->worldId.filename != "World-Intro-Bonfire-001" ||
        !hasFlag(*world.questStorage, "WakeSleepingPlayerUp"))
        return false;
    world.introWakeUpTimer += dt;
    // Stays true once reached, so the portal is set open again on each later call with the same
    // result.
    if (world.introWakeUpTimer >= kIntroPortalOpenSeconds) {
        if (ExitPortalComponent* portal = findExitPortal("World-"))
            portal->isOpen = true;
    } else if (world.introWakeUpTimer >= kIntroTransitionReadySeconds) {
        setFlag(world.questStorage->questFlags, kj::String("IntroTransitionReady"));
    }
    return true;
}
