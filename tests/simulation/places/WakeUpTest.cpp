/*
 * Checks what a wake-up sets off in a live world: the placement of the player, the guarded loops
 * that repeat the cycling and transformation rules, and the timer that opens the way out of the
 * intro. The rules are replaced by hooks that count or note their calls, so order and arguments
 * can be read afterwards. Quest flags carry state between the changers, the placement and the
 * ticks. Map, position and flags are set before the placement runs, since they decide what it
 * does.
 */
#include "simulation/places/WakeUp.h"

#include "data/QuestStorage.h"
#include "simulation/WorldTick.h"
#include "simulation/places/PlaceRules.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32_t occurrences(const std::string& text, const std::string& line)
{
    int32_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

class LoopGuards : public kjtest::TickTest {};

TEST_F(LoopGuards, EachGuardStopsAtTheFirstQuietRoundOrAfterFiftyWithItsLineLoggedOnce)
{
    const char* kCyclingLine = "ERROR: Suspected infinite cycling loop.\n";
    const char* kBothLine = "ERROR: Suspected infinite cycling and/or transformation loop.\n";
    // A round that changes something asks for another, so N changing rounds take N + 1: 3 changes
    // end with the quiet fourth round. With 49 the fiftieth round is the quiet one and nothing is
    // logged; with 1000 the fiftieth still changes, so the loop stops there and logs. In the row
    // with 2 and 5 either rule keeps the loop going: cycling is quiet from the third round,
    // transformations from the sixth, which gives 6.
    const struct {
        int32_t cyclingChanges, transformationChanges;
        bool withTransformations;
        int32_t expectedRounds;
        const char* expectedLine;
    } cases[] = {
        {0, 0, false, 1, nullptr},       {3, 0, false, 4, nullptr},       {49, 0, false, 50, nullptr},
        {1000, 0, false, 50, kCyclingLine}, {0, 0, true, 1, nullptr},      {2, 5, true, 6, nullptr},
        {0, 1000, true, 50, kBothLine},  {1000, 0, true, 50, kBothLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cyclingChanges << " " << c.transformationChanges << " "
                                        << c.withTransformations);
        int32_t cycles = 0, transformations = 0;
        GameRuleHooks rules;
        rules.updateCycling = [&](kj::EntityTransaction&, float dt, int day, float hour, bool, bool flag,
                                  EntityFactory*, QuestStorage&) {
            EXPECT_EQ(dt, 0.0f);
            EXPECT_EQ(day, 4);
            EXPECT_EQ(hour, 6.5f);
            EXPECT_TRUE(flag);
            // True for the first cyclingChanges calls, false from then on. The count goes up
            // either way, so afterwards it is the number of calls.
            return cycles++ < c.cyclingChanges;
        };
        rules.updateCharacterTransformations = [&](kj::EntityTransaction&, EntityFactory*, QuestStorage&, bool,
                                                   bool second, double worldTime) {
            EXPECT_FALSE(second);
            EXPECT_EQ(worldTime, transformationWorldTime(4, 6.5f));
            return transformations++ < c.transformationChanges;
        };
        QuestStorage quests;
        kjtest::StderrCapture log;
        const int32_t rounds =
            c.withTransformations ? runCyclingAndTransformationsGuarded(rules, 4, 6.5f, true, true, nullptr, quests)
                                  : runCyclingGuarded(rules, 4, 6.5f, true, nullptr, quests);
        const std::string text = log.take();
        EXPECT_EQ(rounds, c.expectedRounds);
        EXPECT_EQ(cycles, c.expectedRounds);
        // Both counts equal the rounds, so a change by cycling does not skip the transformations
        // of the same round.
        EXPECT_EQ(transformations, c.withTransformations ? c.expectedRounds : 0);
        // The table holds the same pointers as the two constants, so comparing addresses picks the
        // expected line; a null matches neither and asks for no line at all.
        EXPECT_EQ(occurrences(text, kCyclingLine), c.expectedLine == kCyclingLine ? 1 : 0) << text;
        EXPECT_EQ(occurrences(text, kBothLine), c.expectedLine == kBothLine ? 1 : 0) << text;
    }
}

// The hooks note which rule ran and in what state, without changing the world. The map starts at
// 9.0 with one area and a changer for it that sets 7.0, so the clock and the flags tell whether
// the changer fired.
class WakeUp : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        map.worldId = WorldId("World-Oakford");
        map.dayIndex = 2;
        map.timeOfDay = 9.0f;
        GameRuleHooks& rules = world.gameRules;
        rules.updateCycling = [this](kj::EntityTransaction&, float, int, float, bool hasNoLandmarks, bool, EntityFactory*,
                                     QuestStorage&) {
            calls.push_back(std::string("cycling ") + (hasNoLandmarks ? "without landmarks" : "with landmarks"));
            // No change is reported, so a guarded loop ends after one round instead of filling
            // calls with repeats.
            return false;
        };
        rules.updateCharacterTransformations = [this](kj::EntityTransaction&, EntityFactory*, QuestStorage& q,
                                                      bool flag, bool, double) {
            // The suffix is added only when the changer's flag is already set at the time of the
            // call, which makes the order of changers and transformations visible in the list.
            calls.push_back(std::string("transformations ") + (flag ? "loaded" : "running") +
                            (q.questFlags.contains(kj::String("Changer_Morning_Applied")) ? " after the changers" : ""));
            return false;
        };
        rules.updateSpawners = [this](float dt, kj::EntityTransaction* transaction, EntityFactory*,
                                      kj::Set<kj::String>&) {
            EXPECT_EQ(dt, 0.0f);
            EXPECT_NE(transaction, nullptr);
            calls.push_back("spawners");
        };
        rules.updateExperience = [this](kj::EntityTransaction&, EntityFactory*, bool flag) {
            EXPECT_TRUE(flag);
            calls.push_back("experience");
        };
        TimeAndWeatherChanger& morning =
            component<TimeAndWeatherChangerComponent>(commitEntity({TimeAndWeatherChangerComponent::s_typeId}))
                .changers.emplace();
        morning.uniqueId = "Morning";
        morning.weather = "<CURRENT_WEATHER>";
        morning.areaName = "Area_Oakford";
        morning.timeOfDay = 7.0f;
        map.areas.append(kjtest::squareArea("Area_Oakford", {50, 50}, 10, 0.0f, 20.0f));
    }
    kj::Entity* addPlayer(const kj::Vector3<float>& position)
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                           QuestComponent::s_typeId});
        component<TransformComponent>(player).position = position;
        return player;
    }
    std::vector<std::string> calls;
};

TEST_F(WakeUp, ThePlacementBringsTheRulesUpToDateInOrder)
{
    for (bool isRunning : {false, true}) {
        SCOPED_TRACE(isRunning);
        calls.clear();
        // Without this the flags of the first pass would still be there, and the second would note
        // "after the changers" even if they ran too late.
        quests.questFlags.clear();
        kj::Entity* player = addPlayer({50, 50, 1});
        world.placePlayerAfterWakeUp(isRunning);
        // The transformation rule gets the opposite of isRunning: for a placement with false it is
        // told true and notes "loaded".
        const std::string state = isRunning ? "running" : "loaded";
        EXPECT_EQ(calls, (std::vector<std::string>{"transformations " + state + " after the changers", "spawners",
                                                   "cycling without landmarks",
                                                   "transformations " + state + " after the changers",
                                                   "experience"}));
        // The areas came first, so the changer of the player's area fired at once.
        EXPECT_TRUE(quests.questFlags.contains(kj::String("Area_Oakford")));
        EXPECT_EQ(map.timeOfDay, 7.0f);
        removeEntity(player);
    }
}

TEST_F(WakeUp, TheShipwreckSavesOnlyBeforeTheFirstSave)
{
    WorldParams params;
    params.tileScale = 1.0f;
    WorldMapLandmark& field = map.landmarks.emplace();
    field.worldParams = &params;
    field.landmarkId = "Landmark-BarrysField|12|30";
    map.occupation = Grid16(100, 100);
    // The position 60.5, 60.5 lies in the one marked cell, (60, 60), which puts the player on the
    // field.
    map.occupation.at(60, 60) = 1;
    world.playerPosition = kj::Vector3<float>(60.5f, 60.5f, 1.0f);
    int32_t saves = 0;
    // The hook counts and does nothing else, so FirstSave is put in by hand below, before the
    // placement that must not save.
    world.hooks.saveGame = [&saves] { ++saves; };
    addPlayer({60.5f, 60.5f, 1.0f});
    world.placePlayerAfterWakeUp(false);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(calls[2], "cycling with landmarks");
    quests.questFlags.insert(kj::String("FirstSave"));
    world.placePlayerAfterWakeUp(true);
    EXPECT_EQ(saves, 1);
    // Away from the field nothing is saved.
    quests.questFlags.remove(kj::String("FirstSave"));
    // Only world.playerPosition moves; the player entity was left at the field. No save follows,
    // so the place is judged by this position.
    world.playerPosition = kj::Vector3<float>(10.0f, 10.0f, 1.0f);
    world.placePlayerAfterWakeUp(true);
    EXPECT_EQ(saves, 1);
}

TEST_F(WakeUp, TheIntroBonfirePlaysTheStartMusicOnceUntilTheIntroStarts)
{
    WorldParams params;
    WorldMapLandmark& bonfire = map.landmarks.emplace();
    bonfire.worldParams = &params;
    bonfire.landmarkId = "Landmark-BonfireIntro|4|4";
    map.occupation = Grid16(16, 16);
    map.occupation.at(5, 5) = 1;
    world.playerPosition = kj::Vector3<float>(5.5f, 5.5f, 0.0f);
    std::vector<std::string> sounds;
    std::vector<uint64_t> stopped;
    world.hooks.playLoopingSound = [&sounds](const kj::String& name, float volume) {
        sounds.push_back(std::string("loop ") + name.cStr());
        EXPECT_EQ(volume, 1.0f);
        // The world keeps this channel in startNewGameSound, where 0 stands for no start music, so
        // the value must not be 0.
        return uint64_t(77);
    };
    world.hooks.playSound = [&sounds](const kj::String& name, float) { sounds.push_back(name.cStr()); };
    world.hooks.stopSound = [&stopped](uint64_t channel) { stopped.push_back(channel); };

    // Without a player too; a second wake-up keeps the music that plays.
    world.placePlayerAfterWakeUp(false);
    world.placePlayerAfterWakeUp(true);
    EXPECT_EQ(sounds, (std::vector<std::string>{"loop TrevinorMainMenuV1"}));
    EXPECT_EQ(world.startNewGameSound, 77u);

    // The ticks' spawners are not the placement's.
    world.gameRules.updateSpawners = nullptr;
    // These ticks run with 0.1, while the fixture's spawner hook expects a dt of 0. The first one
    // comes before IntroStarted and must leave the music alone.
    world.update(0.1f, 0.1f, camera, false, 1.0f);
    EXPECT_TRUE(stopped.empty());
    // The flag takes effect at the next tick: that tick stops channel 77, plays StartNewGame and
    // sets the kept channel back to 0.
    quests.questFlags.insert(kj::String("IntroStarted"));
    world.update(0.1f, 0.1f, camera, false, 1.0f);
    EXPECT_EQ(stopped, (std::vector<uint64_t>{77}));
    EXPECT_EQ(sounds.back(), "StartNewGame");
    EXPECT_EQ(world.startNewGameSound, 0u);
    // Once the intro has started the bonfire plays nothing.
    world.placePlayerAfterWakeUp(true);
    // The kept channel is 0 again and no longer holds the loop back; IntroStarted does. The two
    // sounds are the first loop and StartNewGame.
    EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(WakeUp, ThePlaceDecidesWhetherThePlayerRevives)
{
    // The fourth row has the place of the third, which does not revive, and differs by the flag
    // alone, so there the flag causes both the revival and the port flag.
    const struct {
        const char* name;
        const char* world;
        const char* area;
        const char* flag;
        bool expectedRevived;
        bool expectedPortFlag;
    } cases[] = {
        {"the frozen lake", "World-Oakford", "Area_FrozenLake_ReviveAfterDrowning", nullptr, true, false},
        {"under water", "Interior-BelowWater-Marsh", nullptr, nullptr, true, false},
        {"anywhere else", "World-Oakford", nullptr, nullptr, false, false},
        {"poisoned in the port", "World-Oakford", nullptr, "WakePoisonedPlayerUpInPortPulgar", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::EntityDatabase::clear();
        quests.questFlags.clear();
        map.worldId = WorldId(c.world);
        map.areas.clear();
        if (c.area)
            map.areas.append(kjtest::squareArea(c.area, {50, 50}, 10, 0.0f, 20.0f));
        if (c.flag)
            quests.questFlags.insert(kj::String(c.flag));
        kj::Entity* player = addPlayer({50, 50, 1});
        addComponent(player, ActionComponent::s_typeId);
        ActionComponent& actions = component<ActionComponent>(player);
        actions.animationSequences.insert(kj::String("Revive"), kj::Array<AnimationDesc>())->emplace().animationName =
            "GetUp";
        ActionDesc& revive = actions.actions.emplace();
        revive.name = "Revive";
        revive.defaultAnimationSequence = "Revive";
        // Set beforehand so that the outcome shows either way: a revival spends the request and
        // makes the sleep finishable, while elsewhere the request stays.
        component<PlayerControlComponent>(player).isSleepFinishRequested = true;
        world.placePlayerAfterWakeUp(false);
        EXPECT_EQ(component<PlayerControlComponent>(player).isSleepFinishable, c.expectedRevived);
        EXPECT_EQ(component<PlayerControlComponent>(player).isSleepFinishRequested, !c.expectedRevived);
        EXPECT_EQ(quests.questFlags.contains(kj::String("PoisonedPlayerWokeUpInPortPulgar")), c.expectedPortFlag);
    }
}

TEST_F(WakeUp, WithoutAWorldMapOrQuestsNothingRuns)
{
    world.worldMap = nullptr;
    world.placePlayerAfterWakeUp(false);
    EXPECT_TRUE(calls.empty());
}

// The exit portals the intro bonfire's timer opens.
class IntroWakeUp : public kjtest::LiveWorldTest {
protected:
    kj::Entity* addPortal(const char* target)
    {
        kj::Entity* portal = commitEntity({ExitPortalComponent::s_typeId, TransformComponent::s_typeId});
        component<ExitPortalComponent>(portal).world = WorldId(target);
        component<ExitPortalComponent>(portal).isOpen = false;
        return portal;
    }
};

TEST_F(IntroWakeUp, TheIntroSetsItsFlagOnceAndThenOpensTheWayOut)
{
    map.worldId = WorldId("World-Intro-Bonfire-001");
    quests.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
    // The order matters: the dream portal is committed first and still passed over, and of the two
    // that follow only the earlier one opens.
    kj::Entity* dream = addPortal("Interior-DreamTalkingHeart");
    kj::Entity* out = addPortal("World-Trevinor");
    kj::Entity* other = addPortal("World-Landmark-Oakford");

    // The timer goes 103.4, 103.6, 103.8, 104.05, 104.25 over the calls below. At 103.4 there is
    // no flag yet, by 103.8 it is set, and at 104.05 the portal opens.
    world.introWakeUpTimer = 103.4f;
    EXPECT_TRUE(updateIntroWakeUp(world, 0.0f));
    EXPECT_FALSE(quests.questFlags.contains(kj::String("IntroTransitionReady")));

    kjtest::StderrCapture log;
    EXPECT_TRUE(updateIntroWakeUp(world, 0.2f));
    EXPECT_TRUE(updateIntroWakeUp(world, 0.2f));
    EXPECT_TRUE(quests.questFlags.contains(kj::String("IntroTransitionReady")));
    EXPECT_FALSE(component<ExitPortalComponent>(out).isOpen) << "at 103.8 s";
    EXPECT_TRUE(updateIntroWakeUp(world, 0.25f));
    EXPECT_TRUE(component<ExitPortalComponent>(out).isOpen) << "past 104 s";
    EXPECT_FALSE(component<ExitPortalComponent>(dream).isOpen);
    EXPECT_FALSE(component<ExitPortalComponent>(other).isOpen) << "the first way out only";
    // With the flag taken out by hand, the last call would put it back if the timer could still
    // set it. The log covers the calls before and after and shows a single setting.
    quests.questFlags.remove(kj::String("IntroTransitionReady"));
    EXPECT_TRUE(updateIntroWakeUp(world, 0.2f));
    EXPECT_EQ(occurrences(log.take(), "Set flag \"IntroTransitionReady\".\n"), 1);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("IntroTransitionReady"))) << "not set again after 104 s";
}

TEST_F(IntroWakeUp, TheIntroTimerRunsOnlyAtTheBonfireWhileThePlayerIsWokenUp)
{
    // Each row after the first breaks one condition: the waking flag is missing or the world is
    // another one. Bonfire-002 shows that the number at the end of the id counts.
    const struct {
        const char* world;
        bool isWaking;
        bool expected;
    } cases[] = {
        {"World-Intro-Bonfire-001", true, true},
        {"World-Intro-Bonfire-001", false, false},
        {"World-Intro-Bonfire-002", true, false},
        {"World-Trevinor-001", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        map.worldId = WorldId(c.world);
        quests.questFlags.clear();
        if (c.isWaking)
            quests.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
        world.introWakeUpTimer = 0.0f;
        EXPECT_EQ(updateIntroWakeUp(world, 1.0f), c.expected);
        // The return value tells whether the timer ran: with true it went from 0 to 1 by the dt,
        // with false it stayed at 0.
        EXPECT_EQ(world.introWakeUpTimer, c.expected ? 1.0f : 0.0f);
    }
}

} // namespace
