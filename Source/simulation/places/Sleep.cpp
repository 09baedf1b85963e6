/*
 * Runs the night of a sleep place, driven once per tick by updateSleep with the first player and
 * the first heads-up display, either of which may be missing. The countdown in fadeStartTimer ends
 * in fallAsleep, which fixes the wake-up hour and the healing, picks what the night shows and asks
 * for a fade. A positive timeOfDayChangeTimer then marks the place as sleeping until the fade-out
 * has run, and wakeUp moves the clock and restores the player. The choice of night goes from
 * endings to story dreams to ordinary dreams, and the first that applies ends it. Quest flags
 * carry the memory between nights, so the points at which they are read and set matter.
 */
#include "simulation/places/Sleep.h"

#include "data/QuestStorage.h"
#include "data/TextSequence.h"
#include "data/WorldChangeRequest.h"
#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LandscapeLookup.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/places/DreamEntry.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace {

// Compared with the whole file name of the world, both when the night is chosen and on waking; the
// two places have to agree on it.
const char* const kCaveWorld = "Interior-CoboldCave";

// A quest flag and the world the night leads to while that flag is set. The flag is not removed
// here, so a further sleep would choose the same ending again.
struct Ending {
    const char* flag;
    const char* world;
};
// Tested in this order.
constexpr Ending kEndings[] = {
    {"GusEndingBegins", "World-Ending-Grimaldi-001"},
    {"IngridEndingBegins", "World-Ending-IngridArmy-001"},
    {"WoldomyrEndingBegins", "World-Ending-ElvenArmy-001"},
    {"CoboldEndingBegins", "World-Ending-Cobold-001"},
};

// A dream played in a world of its own, shown once. It needs its required flags, where a null
// entry counts as fulfilled, and the landscape the player sleeps in.
struct StoryDream {
    const char* seenFlag;
    const char* requiredFlags[2];
    LandscapeId landscape; // Last: anywhere
    const char* world;
    const char* entrance;
};
// The first row that passes wins, one per night. When both grass dreams are open, the Gus row
// comes first and the elven one waits for a later night on grass.
constexpr StoryDream kStoryDreams[] = {
    {"PlayerSawIngridBetrayal", {"CoboldsMet", "Royal Favor Completed"}, LandscapeId::Snow,
     "Interior-DreamIngridBetrayal", "Entrance_DreamIngridBetrayal"},
    {"PlayerSawGusBetrayal", {"CoboldsMet", "GusMet"}, LandscapeId::Grass, "Interior-DreamGusBetrayal",
     "Entrance_DreamGusBetrayal"},
    {"PlayerSawElvenBetrayal", {"CoboldsMet", "ElvenLordMet"}, LandscapeId::Grass, "Interior-DreamElvenBetrayal",
     "Entrance_DreamElvenBetrayal"},
    {"PlayerSawTalkingHeart", {"PlayerWokeUpAtShipwreck", nullptr}, LandscapeId::Last, "Interior-DreamTalkingHeart",
     "Entrance_DreamTalkingHeart"},
};

bool hasFlag(const kj::Set<kj::String>& flags, const char* flag) { return flags.contains(kj::String(flag)); }

float distanceBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept
{
    const kj::Vector3<float> d = a - b;
    return std::sqrt(dot(d, d));
}

HUDComponent* firstHud() noexcept
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

// A sleeping player keeps its sleep going; true unless an enemy that does not flee is aggroed
// at the player near by.
bool keepSleeping(WorldBubble::Impl& world, const shared::PlayerViewType::Cursor& player)
{
    PlayerControlComponent& control = *player.playerControl;
    // A finish request is used up here, and on that tick no sleeping action is started again, so
    // the player can get up.
    if (control.isSleepFinishRequested) {
        control.dreamType = kj::String();
        control.isSleepFinishable = false;
        control.isSleepFinishRequested = false;
    } else if (player.action) {
        // Only the first of the three found playing is started again; the break keeps a second
        // start from following in the same tick.
        for (const char* name : {"Sleep", "AwakeAtCampfire", "Revive"})
            if (isActionPlaying(name, *player.action)) {
                startActionByName(name, *player.action, player.inventory);
                break;
            }
    }
    for (const shared::AIViewType::Cursor& ai : registeredView(shared::aiView)) {
        // Without the rule no enemy counts as fleeing, so any aggroed one near by prevents sleep.
        if (world.gameRules.shouldAIFlee && world.gameRules.shouldAIFlee(ai))
            continue;
        // Both marks are needed on the same entry: aggro at something other than the player does
        // not disturb the sleep.
        const bool isAggroed = std::any_of(ai.aiControl->s.aggroList.begin(), ai.aiControl->s.aggroList.end(),
                                           [](const AggroListItem& item) { return item.isPlayer && item.isAggroedAt; });
        // The distance includes height, and exactly 20 units still counts as near.
        if (isAggroed && distanceBetween(ai.transform->position, player.transform->position) <= kAwakeningEnemyDistance)
            return false;
    }
    return true;
}

void startText(WorldBubble::Impl& world, const kj::String& name)
{
    if (world.hooks.startText)
        world.hooks.startText(name);
}

// Builds the change to an ending's world. The place of origin is filled in only with a player, and
// its landmark only when one lies at the player's position; otherwise those fields keep their
// defaults.
WorldChangeRequest endingRequest(const char* target, const WorldMap& map, const shared::PlayerViewType::Cursor* player)
{
    WorldChangeRequest request;
    request.world = WorldId(target);
    request.entrance = "Entrance_Fox";
    request.flagsToSet.append(kj::String("PlayerBecomesFox"));
    request.originatorWorldId = map.worldId;
    if (player) {
        const TransformComponent& transform = *player->transform;
        if (const WorldMapLandmark* landmark =
                map.findLandmarkAt(kj::Vector2<float>(transform.position.x, transform.position.y)))
            request.originatorLandmarkId = landmark->landmarkId;
        request.originatorPlayerPosition = transform.position;
        request.originatorPlayerOrientation = transform.orientation;
    }
    return request;
}

// An ending or a story dream; false when the night is an ordinary one.
bool chooseStoryNight(WorldBubble::Impl& world, const shared::PlayerViewType::Cursor* player, LandscapeId landscape)
{
    kj::Set<kj::String>& flags = world.questStorage->questFlags;
    const WorldMap& map = *world.worldMap;
    // Endings are tested before the story dreams and return true even when no screen transition
    // exists to take the request, so a set ending flag rules out every other kind of night.
    for (const Ending& ending : kEndings) {
        if (!hasFlag(flags, ending.flag))
            continue;
        tick::TransitionViewType& transitions = tick::transitionView();
        if (!transitions.isEmpty()) {
            transitions[0].screenTransition->worldChangeRequest = endingRequest(ending.world, map, player);
            if (firstHud())
                startText(world, kj::String(hasFlag(flags, "CoboldEndingBegins") ? "CauldronRitualCoboldDissolveDream"
                                                                                  : "CauldronRitualCompleteDream"));
        }
        return true;
    }
    for (const StoryDream& dream : kStoryDreams) {
        if (hasFlag(flags, dream.seenFlag))
            continue;
        // Null entries pass, so a row with one required flag needs no second one.
        if (!std::all_of(std::begin(dream.requiredFlags), std::end(dream.requiredFlags),
                         [&flags](const char* flag) { return !flag || hasFlag(flags, flag); }))
            continue;
        if (dream.landscape != LandscapeId::Last && dream.landscape != landscape)
            continue;
        requestDreamWorldChange(kj::String(dream.world), kj::String(dream.entrance), map, player);
        // Marked as seen as soon as the world change is requested, not on return from the dream;
        // the next night passes over this row.
        setFlag(flags, kj::String(dream.seenFlag));
        return true;
    }
    return false;
}

// Tries the cave dream, the forced dream, the recipe, the triggers and last the running dream
// text. Each step that applies returns, so the later ones neither show anything nor use up their
// flags.
void chooseOrdinaryNight(WorldBubble::Impl& world, SleepComponent& sleep, const shared::PlayerViewType::Cursor* player)
{
    kj::Set<kj::String>& flags = world.questStorage->questFlags;
    HUDComponent* hud = firstHud();
    // Applies only until wakeUp sets PlayerEntersCoboldCaveDream, after which nights in the cave
    // go on to the steps below.
    if (world.worldMap->worldId.filename == kCaveWorld && !hasFlag(flags, "PlayerEntersCoboldCaveDream") &&
        !hasFlag(flags, "RevivedAfterSacrifice")) {
        if (player && world.entityFactory) {
            const int32_t id = player->entity->m_id;
            world.entityFactory->storeDynamicEntityState(id, world.entityFactory->getSpawnEntityInfo(id),
                                                         player->transform, player->attachment);
        }
        showDreamText();
        return;
    }
    if (!sleep.forceSpecificDream.isEmpty()) {
        // Without a heads-up display the dream is not shown, and still spent.
        if (hud)
            startText(world, sleep.forceSpecificDream);
        sleep.forceSpecificDream = kj::String();
        return;
    }
    const DreamRecipe* recipe = nullptr;
    if (player) {
        if (world.worldParams)
            recipe = findDream(world.worldParams->dreamRecipes, player->player->consumedItems, flags);
        // Emptied only after findDream has read the items, and also when no recipe matches, so
        // that food eaten today does not count towards a later night.
        player->player->consumedItems.removeAll();
    }
    // A recipe's world goes before its text. A matching recipe ends the choice even if it can show
    // nothing, for instance a text without a display.
    if (recipe) {
        if (!recipe->world.isEmpty())
            requestDreamWorldChange(recipe->world, recipe->entrance, *world.worldMap, player);
        else if (!recipe->textSequence.isEmpty() && hud)
            startText(world, recipe->textSequence);
        return;
    }
    // Leaves before takeTriggeredDream, which marks its dream as seen; without a display that
    // dream would be spent unshown.
    if (!hud)
        return;
    kj::String triggered =
        world.textSequences ? takeTriggeredDream(world.textSequences->textSequenceTriggers, flags) : kj::String();
    if (!triggered.isEmpty())
        startText(world, triggered);
    else if (world.hooks.continueDreamText)
        world.hooks.continueDreamText();
}

// Runs once per sleep, on the tick the countdown runs out. The wake-up hour is settled first
// because the healing is worked out from the hours up to it.
void fallAsleep(WorldBubble::Impl& world, SleepComponent& sleep, const shared::PlayerViewType::Cursor* player)
{
    WorldMap& map = *world.worldMap;
    const float hour = map.timeOfDay;
    sleep.sleepFrom = hour;
    placeSleepUntilAhead(sleep, hour);
    LandscapeId landscape = LandscapeId::Unset;
    if (player) {
        // The healed value is fixed now and written back by wakeUp, so damage taken in between is
        // replaced by it. With damage 50, health 100 and sleep from 22 to 30, 8 hours heal about
        // 16.7 and leave about 33.3.
        if (const HealthComponent* health = player->health) {
            sleep.playerHealthDamageTakenFrom = health->healthDamageTaken;
            sleep.playerHealthDamageTakenTo =
                healedDamageTaken(health->healthDamageTaken, health->health, sleep.sleepUntil - hour);
        }
        // Without world parameters the landscape stays Unset, and then only the story dream that
        // is allowed anywhere can match.
        if (world.worldParams)
            landscape = getLandscapeIdAt(player->transform->position, *world.worldParams, map);
        player->playerControl->isDreamPlayable = false;
    }
    if (!chooseStoryNight(world, player, landscape))
        chooseOrdinaryNight(world, sleep, player);
    // Written after the night is chosen, so these values replace fade requests the choice may have
    // left on the display. The positive fade-out request also keeps updateSleep from waking the
    // player in this same tick.
    if (HUDComponent* hud = firstHud()) {
        hud->fadeOutRequestDuration = 0.5f;
        hud->fadeInRequestDuration = 1.5f;
    }
    // Serves as a mark: this code tests only whether it is positive and does not count it down.
    // wakeUp sets it back to 0.
    sleep.timeOfDayChangeTimer = 1.0f;
}

// Ends the sleep: first the flags and the clock, which need no player, then the player's own
// state.
void wakeUp(TickContext& tick, SleepComponent& sleep, const shared::PlayerViewType::Cursor* player)
{
    WorldBubble::Impl& world = tick.world;
    WorldMap& map = *world.worldMap;
    kj::Set<kj::String>& flags = world.questStorage->questFlags;
    // Cleared at once so that the next tick does not wake the player again and move the day on a
    // second time.
    sleep.timeOfDayChangeTimer = 0.0f;
    const bool isInCave = map.worldId.filename == kCaveWorld;
    // Read before the place's own flags are added below, since those could include the very flag
    // tested here and turn the dream into an ordinary waking.
    const bool isCaveDream = isInCave && !hasFlag(flags, "CoboldsAppearAfterSacrifice");
    // Decided before the place's wake-up flags are set; the save itself follows in its own slot.
    tick.hasPlayerWokenUp = true;
    tick.isSaveGatheringLostItems = !(isAnyEndingFlagSet(flags) || isCaveDream);

    setFlags(flags, sleep.addFlagsOnWakeUp);
    if (isInCave && !isCaveDream)
        setFlag(flags, kj::String("CoboldsDisappearAfterSacrifice"));
    // The cave dream ignores the place's wake-up hour: the clock goes to hour 0 of the next day
    // with a step multiplier of 0, and newMorning is not called.
    if (isCaveDream) {
        setFlag(flags, kj::String("PlayerEntersCoboldCaveDream"));
        setFlag(flags, kj::String("CoboldsMet"));
        map.timeOfDayStepMultiplier = 0.0f;
        map.timeOfDay = 0.0f;
        map.dayIndex += 1;
        world.tintColor.set(kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
        if (world.hooks.showCaption)
            world.hooks.showCaption(kj::String("Cobold Dream"));
    } else {
        // A value of 24 or more lies past midnight: 30 gives the next day at 6, while 9 stays on
        // the same day.
        if (sleep.sleepUntil >= 24.0f)
            map.dayIndex += 1;
        map.timeOfDay = wrapHourOfDay(sleep.sleepUntil);
        world.tintColor.set(kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
        if (world.hooks.newMorning)
            world.hooks.newMorning();
    }
    // The place's hour returns into the day, so that the next sleep is measured from it again.
    if (sleep.sleepUntil >= 24.0f)
        sleep.sleepUntil = wrapHourOfDay(sleep.sleepUntil);

    if (!player)
        return;
    player->playerControl->isSleepFinishable = true;
    if (player->health)
        player->health->healthDamageTaken = sleep.playerHealthDamageTakenTo;
    if (player->stamina)
        player->stamina->staminaSpent = 0.0f;
    if (player->characterMotion) {
        player->characterMotion->drunkennessTarget = 0.0f;
        player->characterMotion->drunkenness = 0.0f;
    }
    if (player->animation)
        player->animation->randomPlayback = AnimationPlaybackInfo();
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (!cameras.isEmpty() && cameras[0].thirdPersonCamera)
        cameras[0].thirdPersonCamera->roll = 0.0f;
    // Needed besides the emptying in chooseOrdinaryNight, because endings, story dreams, the cave
    // dream and forced dreams return before reaching it.
    player->player->consumedItems.removeAll();
}

} // namespace

// With damage 30 and health 100, 12 hours heal 25 and leave 5; 24 hours would heal 50, and the
// result stops at 0.
float healedDamageTaken(float damageTaken, float health, float hoursSlept) noexcept
{
    return std::max(0.0f, damageTaken - (1.0f / 24.0f) * (0.5f * health * hoursSlept));
}

// At hour 22 a place set to 6 becomes 30, that is 22 plus 8 hours. At hour 3 it stays 6, and an
// hour equal to sleepUntil is left alone too, giving a sleep of no length.
void placeSleepUntilAhead(SleepComponent& sleep, float hour) noexcept
{
    if (hour > sleep.sleepUntil)
        sleep.sleepUntil = hour + wrapHourOfDay(sleep.sleepUntil - hour);
}

// Matches part of the name, so this is wider than the table of four: other flags that contain the
// word count as well.
bool isAnyEndingFlagSet(const kj::Set<kj::String>& flags)
{
    for (const kj::String& flag : flags)
        if (flag.contains("Ending"))
            return true;
    return false;
}

kj::String takeTriggeredDream(const kj::Array<TextSequenceTrigger>& triggers, kj::Set<kj::String>& flags)
{
    // The reset applies to dreams not seen yet, so a dream once seen is never shown again by its
    // trigger; removing the unset seen-marker changes nothing.
    for (const TextSequenceTrigger& trigger : triggers) {
        const kj::String seen = kj::String::format("DreamSeen_%s", trigger.textSequence.cStr());
        if (flags.contains(seen) || trigger.resetOnFlag.isEmpty() || !flags.contains(trigger.resetOnFlag))
            continue;
        // All resets are done before a dream is picked, so a trigger whose flag is the reset flag
        // of another can lose it here and not fire this night.
        removeFlag(flags, trigger.resetOnFlag);
        removeFlag(flags, seen);
    }
    // The order of the array decides, and at most one dream is taken per call; other triggers that
    // are ready keep their flags for later nights.
    for (const TextSequenceTrigger& trigger : triggers) {
        kj::String seen = kj::String::format("DreamSeen_%s", trigger.textSequence.cStr());
        if (!flags.contains(trigger.flag) || flags.contains(seen))
            continue;
        setFlag(flags, seen);
        return trigger.textSequence;
    }
    return kj::String();
}

void updateSleep(TickContext& tick)
{
    WorldBubble::Impl& world = tick.world;
    if (!world.worldMap || !world.questStorage)
        return;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    const shared::PlayerViewType::Cursor* player = players.isEmpty() ? nullptr : &players[0];
    // Asked once per tick and shared by all sleep places, because keepSleeping also restarts the
    // action and uses up the finish request. Without a player sleep counts as possible.
    const bool isAbleToSleep = !player || keepSleeping(world, *player);

    for (const tick::SleepViewType::Cursor& row : tick::sleepView()) {
        SleepComponent& sleep = *row.sleep;
        // The test for a positive timer lets the crossing happen once: 0.01 less a frame of 0.016
        // falls below 0 and starts the sleep, and the next tick skips the block.
        if (sleep.fadeStartTimer > 0.0f) {
            sleep.fadeStartTimer -= tick.frameDt;
            if (sleep.fadeStartTimer <= 0.0f)
                fallAsleep(world, sleep, player);
        }
        const HUDComponent* hud = firstHud();
        // Waking waits for both the running fade-out and a request not yet taken up; testing only
        // the first would wake the player before the fade had begun.
        if (sleep.timeOfDayChangeTimer > 0.0f && world.hooks.fade().fadeOut <= 0.0f &&
            (!hud || hud->fadeOutRequestDuration <= 0.0f))
            wakeUp(tick, sleep, player);
        sleep.isPlayerAbleToSleep = isAbleToSleep;
    }
}

// The save passes on the lost-items choice that wakeUp stored in the tick. The transformations
// read the map's day and hour when their slot runs, so they work with the clock as wakeUp moved
// it.
void installSleepRules(TickRules& rules)
{
    rules[TickRule::Sleep] = updateSleep;
    rules[TickRule::SaveOnWakeUp] = [](TickContext& tick) {
        if (tick.world.hooks.saveGameGathering)
            tick.world.hooks.saveGameGathering(tick.isSaveGatheringLostItems);
    };
    rules[TickRule::TransformationsOnWakeUp] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        if (!world.gameRules.updateCharacterTransformations || !world.questStorage || !world.worldMap)
            return;
        world.gameRules.updateCharacterTransformations(
            *tick.transaction, world.entityFactory, *world.questStorage, false, true,
            transformationWorldTime(world.worldMap->dayIndex, world.worldMap->timeOfDay));
    };
}
