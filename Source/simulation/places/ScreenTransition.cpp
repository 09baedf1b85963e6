/*
 * Fades the picture out when a world change is requested, hands the request to the tick once the
 * screen is ready, and fades back in afterwards. The pending request lives in the screen
 * transition component: updatePortals parks one there when an open portal is entered, isRequestDue
 * decides over the following ticks when it may go, and carryOut applies its flags, runs the
 * character rules and clears it. fullyTransitionedFrameCount links the phases: it must reach 1
 * before a request leaves by the transition's own fade, and 2 before the picture may fade in.
 */
#include "simulation/places/ScreenTransition.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/GameRuleHooks.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/places/TextSequences.h"
#include "simulation/places/WakeUp.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The per-tick change of each channel: dt over its duration, all at once without one.
struct FadeRates {
    float enter, directLight, ambientLight, pointLight, particle, fog;
};

// With dt 0.05 and a duration of 0.5 a channel moves 0.1 per tick and needs ten ticks. Without a
// duration the step is infinite, and the min and max in fadeOut and fadeIn turn that into exactly
// 0 or 1 in one tick.
float rate(float dt, float duration) noexcept
{
    return duration > 0.0f ? dt / duration : std::numeric_limits<float>::infinity();
}

FadeRates fadeRates(const ScreenTransitionComponent& t, float dt) noexcept
{
    // The values are matched to the fields of FadeRates by position, so both orders must change
    // together.
    return {rate(dt, t.enterDuration),          rate(dt, t.directLightFadeDuration),
            rate(dt, t.ambientLightFadeDuration), rate(dt, t.pointLightFadeDuration),
            rate(dt, t.particleFadeDuration),     rate(dt, t.fogFadeDuration)};
}

// "enter" runs against the intensities: it rises to 1 while they fall to 0. Each channel has its
// own rate, so they can arrive on different ticks.
void fadeOut(ScreenTransitionComponent& t, const FadeRates& r) noexcept
{
    t.enter = std::min(t.enter + r.enter, 1.0f);
    t.directLightIntensity = std::max(t.directLightIntensity - r.directLight, 0.0f);
    t.ambientLightIntensity = std::max(t.ambientLightIntensity - r.ambientLight, 0.0f);
    t.pointLightIntensity = std::max(t.pointLightIntensity - r.pointLight, 0.0f);
    t.particleIntensity = std::max(t.particleIntensity - r.particle, 0.0f);
    t.fogIntensity = std::max(t.fogIntensity - r.fog, 0.0f);
}

void fadeIn(ScreenTransitionComponent& t, const FadeRates& r) noexcept
{
    t.enter = std::max(t.enter - r.enter, 0.0f);
    t.directLightIntensity = std::min(t.directLightIntensity + r.directLight, 1.0f);
    t.ambientLightIntensity = std::min(t.ambientLightIntensity + r.ambientLight, 1.0f);
    t.pointLightIntensity = std::min(t.pointLightIntensity + r.pointLight, 1.0f);
    t.particleIntensity = std::min(t.particleIntensity + r.particle, 1.0f);
    t.fogIntensity = std::min(t.fogIntensity + r.fog, 1.0f);
}

bool hasFlag(const QuestStorage& quests, const char* flag) { return quests.questFlags.contains(kj::String(flag)); }

// The story flags of the endings and of the intro hold the picture dark.
bool isFadeInAllowed(const QuestStorage& quests)
{
    // No second flag lifts this one, so the picture stays dark as long as it is set. The two tests
    // below each have a flag that ends the hold.
    if (hasFlag(quests, "Area_CoboldEnding_HallOfKings"))
        return false;
    if (hasFlag(quests, "EndingSongStarts") && !hasFlag(quests, "EndingSongEnds"))
        return false;
    if (hasFlag(quests, "IntroTransitionReady") && !hasFlag(quests, "CanWakeUpAtShipwreck"))
        return false;
    return true;
}

// The player is among the bodies overlapping the portal's trigger.
bool isPlayerInTrigger(const ExitPortalComponent& portal, const kj::PhysicsContext* physics)
{
    if (!physics)
        return false;
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    // The result is a range of map entries for this sensor. Each overlapping actor's physics id is
    // looked up among the player rows, so other bodies in the trigger do not count.
    const auto [first, last] = physics->findTriggerOverlaps(portal.enterSensor.get());
    for (auto overlap = first; overlap != last; ++overlap)
        if (overlap->second.otherActor && players.find(kj::getPhysicsId(*overlap->second.otherActor)))
            return true;
    return false;
}

bool isEntered(const shared::PortalViewCursor& row, const kj::PhysicsContext* physics)
{
    // An openable portal needs no trigger: being open, which updatePortals tests first, is enough
    // to enter it.
    if (row.item && row.item->isOpenable)
        return true;
    // A portal without a trigger is entered at once; one whose trigger was asked for but not
    // built (no body yet, or a size the scene refused) waits for it.
    if (!row.exitPortal->enterSensor)
        return !row.exitPortal->enterRadius.hasValue();
    return isPlayerInTrigger(*row.exitPortal, physics);
}

// Copies what the target world needs from the portal and notes where the change began. Without a
// map the originating world and landmark keep their defaults.
WorldChangeRequest portalRequest(const shared::PortalViewCursor& row, const WorldMap* map)
{
    const ExitPortalComponent& portal = *row.exitPortal;
    const TransformComponent& at = *row.transform;
    WorldChangeRequest request;
    request.world = portal.world;
    request.entrance = portal.entrance;
    request.objectNameMappingType = portal.objectNameMappingType;
    request.compoundWorldDescs = portal.compoundWorldDescs;
    request.entrancePosition = portal.entrancePosition;
    request.flagsToSet = portal.enterFlags;
    if (map) {
        request.originatorWorldId = map->worldId;
        if (const WorldMapLandmark* landmark = map->findLandmarkAt(kj::Vector2<float>(at.position.x, at.position.y)))
            request.originatorLandmarkId = landmark->landmarkId;
    }
    // Position and orientation are the portal's own, also for the player fields, so they do not
    // depend on where in the trigger the player stood.
    request.originatorPlayerPosition = at.position;
    request.originatorEntrancePosition = at.position;
    request.originatorPlayerOrientation = at.orientation;
    return request;
}

// The open portals: the last one entered this tick, with a request parked for the first.
ExitPortalComponent* updatePortals(const ScreenTransitionInputs& in, ScreenTransitionComponent& transition,
                                   bool* isEnteredOpenable)
{
    ExitPortalComponent* entered = nullptr;
    for (const shared::PortalViewCursor& row : registeredView(shared::portalView)) {
        if (!row.exitPortal->isOpen || !isEntered(row, in.physics))
            continue;
        // Set on each tick in which a portal is entered, also while a request is waiting, because
        // carryOut needs the portal of the current tick for the sound and for closing it. It is
        // null when the player has left the trigger by then.
        entered = row.exitPortal;
        *isEnteredOpenable = row.item && row.item->isOpenable;
        // A waiting request is never replaced, so neither a second portal nor staying in the
        // trigger restarts the fade or the text sequence.
        if (transition.worldChangeRequest)
            continue;
        transition.worldChangeRequest = portalRequest(row, in.worldMap);
        // A count left over from an earlier transition would otherwise pass the test in
        // isRequestDue before this fade has run.
        transition.fullyTransitionedFrameCount = 0;
        const shared::HUDViewType& huds = registeredView(shared::hudView);
        if (!row.exitPortal->textSequence.isEmpty() && !huds.isEmpty() && in.textSequences)
            startTextSequence(row.exitPortal->textSequence, *in.textSequences, *huds[0].hud);
    }
    return entered;
}

// Whether the pending request may be carried out now; fades the picture out while it waits.
bool isRequestDue(const ScreenTransitionInputs& in, ScreenTransitionComponent& transition, const FadeRates& rates)
{
    const shared::HUDViewType& huds = registeredView(shared::hudView);
    const HUDComponent* hud = huds.isEmpty() ? nullptr : huds[0].hud;
    // The display's own fade goes first: its request not taken yet, or its fade-out still running.
    if ((hud && hud->fadeOutRequestDuration > 0.0f) || in.fade.waitBeforeFadeOut > 0.0f || in.fade.fadeOut > 0.0f)
        return false;
    // The display already holds its fade, so the transition's own fade and its frame count are
    // skipped. Only a caption or text entries still to come delay the change; an empty sequence
    // has index 0 and count 0 and does not count as running.
    if (in.fade.fadeKeep > 0.0f) {
        const bool isTextRunning = hud && hud->textSequenceEntryIndex < hud->textSequence.count();
        return !in.fade.hasActiveCaption && !isTextRunning;
    }
    // This step runs on each waiting tick, before the test, so the picture goes on darkening until
    // the count is reached and the quest dialog has faded away.
    fadeOut(transition, rates);
    return transition.fullyTransitionedFrameCount >= 1 && (!hud || hud->questDialogOpacity <= 0.0f);
}

// Needs in.quests, which updateScreenTransition has tested. The rule is optional, and without it
// no transaction is opened.
void runTransformations(const ScreenTransitionInputs& in, bool worldChanges, double worldTime)
{
    if (!in.rules || !in.rules->updateCharacterTransformations)
        return;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        in.rules->updateCharacterTransformations(transaction, in.factory, *in.quests, worldChanges, false, worldTime);
    });
}

// Must be called with a request pending, since its value is read without a test.
WorldChangeRequest carryOut(const ScreenTransitionInputs& in, ScreenTransitionComponent& transition,
                            ExitPortalComponent* entered, bool isEnteredOpenable)
{
    kj::Set<kj::String>& flags = in.quests->questFlags;
    // These two are cleared before the request's own flags are applied, so a request can set them
    // again.
    removeFlag(flags, kj::String("SuspectInGlassPassage"));
    removeFlag(flags, kj::String("RightElfTypeInGlassPassage"));
    // A copy, because the component's request is reset below while this one is returned.
    WorldChangeRequest request = transition.worldChangeRequest.value();
    // Setting comes before removing, so a flag named in both lists ends up removed.
    setFlags(flags, request.flagsToSet);
    removeFlags(flags, request.flagsToRemove);

    const int32_t day = in.worldMap ? in.worldMap->dayIndex : 0;
    const float hour = in.worldMap ? in.worldMap->timeOfDay : 0.0f;
    const kj::String current = in.worldMap ? in.worldMap->worldId.identifier : kj::String();
    const bool worldChanges = request.world.identifier != current;
    // In seconds since day 0: day 2 at hour 6.5 is 172800 + 23400 = 196200. Computed in double,
    // because a float would lose single seconds after enough days.
    const double worldTime = double(day) * 24.0 * 3600.0 + double(hour) * 3600.0;
    runTransformations(in, worldChanges, worldTime);
    if (in.rules) {
        const bool hasNoLandmarks = !in.worldMap || in.worldMap->landmarks.isEmpty();
        runCyclingGuarded(*in.rules, day, hour, hasNoLandmarks, in.factory, *in.quests);
    }
    // Runs again with the same arguments, so that the transformations also see the quest storage
    // as the cycling rules left it.
    runTransformations(in, worldChanges, worldTime);

    if (entered) {
        if (in.audio) {
            in.audio->tryPlayRandomSound(entered->openSounds.begin(), entered->openSounds.count(),
                                         entered->openSoundVolumeRange, entered->openSoundPitchRange,
                                         entered->waitBeforePlayingOpenSound);
            in.audio->update(0.0f);
        }
        // An openable portal counts as entered for as long as it is open, so without this the next
        // update would enter it again and park a new request.
        if (isEnteredOpenable)
            entered->isOpen = false;
    }

    // Sets every channel to its dark end at once. This is needed when the display's own fade let
    // the request through, as fadeOut may not have run then. The master intensity is set here too,
    // because the caller returns before it recomputes it.
    transition.enter = 1.0f;
    transition.directLightIntensity = 0.0f;
    transition.ambientLightIntensity = 0.0f;
    transition.pointLightIntensity = 0.0f;
    transition.particleIntensity = 0.0f;
    transition.fogIntensity = 0.0f;
    transition.masterIntensity = 0.0f;
    transition.masterIntensityFadeStartPoint = 0.1f;
    transition.stormyWaterIntensity = 0.0f;
    transition.dreamExitValue = 0.0f;
    // Keeps the picture dark after the change: fadeIn waits until this count is back at 2.
    transition.fullyTransitionedFrameCount = 0;
    transition.worldChangeRequest.reset();
    return request;
}

} // namespace

kj::Maybe<WorldChangeRequest> updateScreenTransition(const ScreenTransitionInputs& in)
{
    const shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    // Everything below dereferences the quest storage, so without it nothing happens, not even a
    // fade.
    if (transitions.isEmpty() || !in.quests)
        return {};
    ScreenTransitionComponent& transition = *transitions[0].screenTransition;

    bool isEnteredOpenable = false;
    // Portals come first, so a request parked in this tick already takes the first branch below
    // and starts its fade without a tick of delay.
    ExitPortalComponent* entered = updatePortals(in, transition, &isEnteredOpenable);
    const FadeRates rates = fadeRates(transition, in.dt);
    if (transition.worldChangeRequest) {
        if (isRequestDue(in, transition, rates))
            return carryOut(in, transition, entered, isEnteredOpenable);
    } else if (isFadeInAllowed(*in.quests) && transition.fullyTransitionedFrameCount >= 2) {
        fadeIn(transition, rates);
    }
    // Follows the brightest channel, so it reaches 0 only when all five are dark: 0, 0.2, 0.5, 0
    // and 0.1 give 0.5. "enter" is not part of it.
    transition.masterIntensity =
        std::max({transition.directLightIntensity, transition.ambientLightIntensity, transition.pointLightIntensity,
                  transition.particleIntensity, transition.fogIntensity});
    return {};
}

void installScreenTransitionRules(TickRules& rules)
{
    rules[TickRule::EndingSequence] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        ScreenTransitionInputs in;
        in.dt = tick.frameDt;
        in.factory = world.entityFactory;
        in.physics = world.physics;
        in.audio = world.audio;
        in.worldMap = world.worldMap;
        in.quests = world.questStorage;
        // Read once per tick, so the whole update works with the same state of the display's fade.
        in.fade = world.hooks.fade();
        in.textSequences = world.textSequences;
        in.rules = &world.gameRules;
        // Written only when a request is due, so a request already in the tick context is not
        // overwritten with an empty one.
        if (kj::Maybe<WorldChangeRequest> request = updateScreenTransition(in))
            tick.worldChangeRequest = std::move(request);
    };
}
