/*
 * Runs nights of sleep in a small world and checks what the morning leaves behind. The fixture
 * commits a player and a bed, and its hooks record texts, captions and saves in lists. A night
 * starts with the bed's fade timer: when it runs out, updateSleep chooses the dream or change of
 * world, and the player wakes at once or, with a heads-up display, after that has faded out.
 * Results are read from the map's clock, the quest flags, the components and the request left on
 * the screen transition. Tests that need a display or a transition commit it themselves, because
 * its absence changes what a night does.
 */
#include "simulation/places/Sleep.h"

#include "data/TextSequence.h"
#include "simulation/GameRuleBinding.h"
#include "simulation/WorldTick.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kjtest::names;

class Sleep : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        map.worldId = WorldId("World-Trevinor-001");
        map.timeOfDay = 22.0f;
        map.dayIndex = 4;
        // The world holds pointers to these two fixture members, so a test can add recipes and
        // triggers after SetUp and the next night sees them.
        world.worldParams = &params;
        world.textSequences = &sequences;
        world.hooks.startText = [this](const kj::String& name) {
            texts.emplace_back(name.cStr());
            return true;
        };
        // Reads the member anew on each call, so a test steers the display's fade by changing it
        // between two runs.
        world.hooks.screenFade = [this] { return fade; };
        world.hooks.saveGameGathering = [this](bool gather) { saves.push_back(gather); };
        world.hooks.showCaption = [this](const kj::String& text) { captions.emplace_back(text.cStr()); };
        // The marker goes into the same list as the started texts, so one comparison shows both
        // which text came and whether the current dream was continued instead.
        world.hooks.continueDreamText = [this] { texts.emplace_back("<current dream>"); };
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId,
                               HealthComponent::s_typeId, StaminaComponent::s_typeId,
                               CharacterMotionComponent::s_typeId});
        bed = commitEntity({SleepComponent::s_typeId, TransformComponent::s_typeId});
        component<SleepComponent>(bed).sleepUntil = 6.0f;
    }

    SleepComponent& sleep() { return component<SleepComponent>(bed); }
    // Lies down: the fade runs out in this tick, the sleep is chosen and, without a heads-up
    // display to fade, the player wakes at once.
    TickContext night()
    {
        // The timer is shorter than the frame of 0.02 that follows, so a single call is enough to
        // end the fade.
        sleep().fadeStartTimer = 0.01f;
        return runSleep(0.02f);
    }
    // Runs the sleep step alone, without the rest of the tick. The context is returned because the
    // waking is reported there, and a fresh one is made for each call, so an earlier waking cannot
    // linger.
    TickContext runSleep(float frameDt = 0.016f)
    {
        TickContext context(world);
        context.frameDt = frameDt;
        updateSleep(context);
        return context;
    }
    bool hasFlag(const char* flag) const { return quests.questFlags.contains(kj::String(flag)); }
    // An AI aggroed (or only noticing) the player; a mage's spells are its means of attack, and
    // one without any flees.
    kj::Entity* addEnemy(float distance, bool isAggroed, bool canAttack = true)
    {
        // An enemy without the mage component has no means of attack and therefore flees;
        // canAttack decides this.
        std::vector<uint32_t> types{TransformComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                    AIControlComponent::s_typeId, PhysicsComponent::s_typeId,
                                    AnimationComponent::s_typeId, InstanceComponent::s_typeId,
                                    SightComponent::s_typeId};
        if (canAttack)
            types.push_back(MageComponent::s_typeId);
        kj::Entity* enemy = commitEntity(types);
        // The player is left at its default position, and the distance is laid along one axis.
        component<TransformComponent>(enemy).position = kj::Vector3<float>(0.0f, distance, 0.0f);
        // Being aggroed is recorded twice, on the enemy's motion and in its list entry for the
        // player. Both are set alike; an enemy that has merely noticed the player still has the
        // entry.
        component<CharacterMotionComponent>(enemy).aggroed = isAggroed;
        AggroListItem& item = component<AIControlComponent>(enemy).s.aggroList.emplace();
        item.isPlayer = true;
        item.isAggroedAt = isAggroed;
        return enemy;
    }
    // Returns null both when no transition entity exists and when it has no request. The pointer
    // leads into the component, so it must be fetched again after a night that may replace the
    // request.
    const WorldChangeRequest* pendingChange() const
    {
        shared::TransitionViewType& view = shared::transitionView;
        if (view.isEmpty() || !view[0].screenTransition->worldChangeRequest)
            return nullptr;
        return &*view[0].screenTransition->worldChangeRequest;
    }

    WorldParams params;
    TextSequenceSet sequences;
    // What the display reports about its fade; the default lets the player wake without waiting.
    HudFadeState fade;
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<bool> saves;
    kj::Entity* player = nullptr;
    kj::Entity* bed = nullptr;
};

TEST_F(Sleep, AnAggroedEnemyThatDoesNotFleeKeepsThePlayerAwakeWithinTwentyUnits)
{
    // The limit of 20 units is inclusive: at 20 the enemy still keeps the player awake, at 21 it
    // no longer does. At 5 units an enemy that is not aggroed, or that flees, does not count.
    const struct {
        const char* name;
        float distance;
        bool isAggroed, flees;
        bool expected;
    } cases[] = {
        {"19 units", 19.0f, true, false, false}, {"20 units", 20.0f, true, false, false},
        {"21 units", 21.0f, true, false, true},  {"not aggroed", 5.0f, false, false, true},
        {"fleeing", 5.0f, true, true, true},
    };
    bindGameRules(world);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Entity* enemy = addEnemy(c.distance, c.isAggroed, !c.flees);
        // The bed's flag is worked out again in each run, so a false from one case does not stick
        // once its enemy has been removed.
        runSleep();
        EXPECT_EQ(sleep().isPlayerAbleToSleep, c.expected);
        removeEntity(enemy);
    }
}

TEST_F(Sleep, SleepingPastMidnightWakesOnTheNextDayAtThePlacesHour)
{
    component<HealthComponent>(player).healthDamageTaken = 50.0f;
    // Two frames of 0.02 are needed: the first leaves 0.01 on the timer, and the second uses it
    // up, chooses the sleep and wakes the player in the same call.
    sleep().fadeStartTimer = 0.03f;
    runSleep(0.02f);
    EXPECT_EQ(sleep().timeOfDayChangeTimer, 0.0f) << "still fading";
    const TickContext woken = runSleep(0.02f);
    EXPECT_EQ(sleep().sleepFrom, 22.0f);
    EXPECT_TRUE(woken.hasPlayerWokenUp);
    // From 22 to 6 the night is measured to hour 30. That lies past 24, so the day goes from 4 to
    // 5 and the clock shows 30 - 24 = 6.
    EXPECT_EQ(map.dayIndex, 5);
    EXPECT_EQ(map.timeOfDay, 6.0f);
    // 8 hours of health 100 heal 100 / 6.
    EXPECT_NEAR(component<HealthComponent>(player).healthDamageTaken, 50.0f - 100.0f / 6.0f, 1e-4f);
    // Waking also leaves a tint colour on the world.
    EXPECT_TRUE(world.tintColor.hasValue());
}

TEST_F(Sleep, TheNightIsMeasuredToThePlacesHourAheadOfTheClock)
{
    SleepComponent probe;
    // An hour behind the clock is moved on by 24: from 22, 6 becomes 30, and from 7.5, 7 becomes
    // 31, a sleep of 23.5 hours. An equal hour stays as it is and gives a night of no length.
    const struct {
        float hour, until;
        float expectedUntil;
    } cases[] = {{22.0f, 6.0f, 30.0f}, {2.0f, 6.0f, 6.0f}, {6.0f, 6.0f, 6.0f}, {7.5f, 7.0f, 31.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << " to " << c.until);
        // The function writes its result into this same field, so the place's hour has to be put
        // back for each case.
        probe.sleepUntil = c.until;
        placeSleepUntilAhead(probe, c.hour);
        EXPECT_EQ(probe.sleepUntil, c.expectedUntil);
    }
}

TEST_F(Sleep, AFirstNightPastMidnightDoesNotMakeTheNextOneADayLonger)
{
    night();
    ASSERT_EQ(map.dayIndex, 5);
    // During the night the hour was moved on to 30. Left there, the next night from 2 would last
    // 28 hours and end a day too late, so waking has to bring it back to 6.
    EXPECT_EQ(sleep().sleepUntil, 6.0f) << "the place's hour again";
    map.timeOfDay = 2.0f;
    component<HealthComponent>(player).healthDamageTaken = 20.0f;
    night();
    EXPECT_EQ(map.dayIndex, 5) << "from 2 to 6 on the same day";
    EXPECT_EQ(map.timeOfDay, 6.0f);
    // Four hours heal 100 / 2 * 4 / 24 = 8.33 of the damage.
    EXPECT_NEAR(component<HealthComponent>(player).healthDamageTaken, 20.0f - 100.0f / 12.0f, 1e-4f);
}

TEST_F(Sleep, HalfOfHealthIsHealedPerDayAndNeverMoreThanTheDamage)
{
    // The arguments are damage, health and hours. Two hours heal 50 * 2 / 24 = 4.17; that is more
    // than the damage of 3 in the next check, which therefore stops at 0 and does not turn
    // negative.
    EXPECT_NEAR(healedDamageTaken(10.0f, 100.0f, 2.0f), 10.0f - 4.1667f, 1e-3f);
    EXPECT_EQ(healedDamageTaken(3.0f, 100.0f, 2.0f), 0.0f);
    EXPECT_EQ(healedDamageTaken(0.0f, 100.0f, 8.0f), 0.0f);
    EXPECT_NEAR(healedDamageTaken(80.0f, 100.0f, 24.0f), 30.0f, 1e-4f);
}

TEST_F(Sleep, WakingRestsThePlayer)
{
    commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    component<ThirdPersonCameraComponent>(shared::cameraView[0].entity).roll = 1.5f;
    // The values set from here on are all different from what a rested player has, so a reset that
    // was left out shows up. Both the drunkenness and its target have to go.
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(player);
    motion.drunkenness = 0.8f;
    motion.drunkennessTarget = 1.0f;
    component<StaminaComponent>(player).staminaSpent = 40.0f;
    component<PlayerComponent>(player).consumedItems = names({"Ale"});
    component<PlayerControlComponent>(player).isDreamPlayable = true;
    sleep().addFlagsOnWakeUp = names({"Rested At Inn"});
    night();
    EXPECT_TRUE(component<PlayerControlComponent>(player).isSleepFinishable);
    EXPECT_FALSE(component<PlayerControlComponent>(player).isDreamPlayable);
    EXPECT_EQ(component<StaminaComponent>(player).staminaSpent, 0.0f);
    EXPECT_EQ(motion.drunkenness, 0.0f);
    EXPECT_EQ(motion.drunkennessTarget, 0.0f);
    EXPECT_EQ(component<ThirdPersonCameraComponent>(shared::cameraView[0].entity).roll, 0.0f);
    // The eaten items are used up by the night even though no dream recipe exists here.
    EXPECT_EQ(component<PlayerComponent>(player).consumedItems.count(), 0);
    EXPECT_TRUE(hasFlag("Rested At Inn"));
}

TEST_F(Sleep, TheHeadsUpDisplayFadesOutBeforeThePlayerWakes)
{
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    const TickContext asleep = night();
    EXPECT_FALSE(asleep.hasPlayerWokenUp);
    // Choosing the sleep asks the display for both fades in advance and sets the change timer, but
    // the clock waits until the picture is dark.
    EXPECT_EQ(component<HUDComponent>(hud).fadeOutRequestDuration, 0.5f);
    EXPECT_EQ(component<HUDComponent>(hud).fadeInRequestDuration, 1.5f);
    EXPECT_EQ(sleep().timeOfDayChangeTimer, 1.0f);
    // No display runs here to take up the request, so the test clears it and reports a running
    // fade in its place. The player sleeps on while that fade has time left.
    component<HUDComponent>(hud).fadeOutRequestDuration = 0.0f;
    fade.fadeOut = 0.3f;
    EXPECT_FALSE(runSleep().hasPlayerWokenUp) << "still fading out";
    fade.fadeOut = 0.0f;
    // Two frames of 0.016 have passed since the timer was set to 1, so the end of the fade wakes
    // the player, not a countdown of one second.
    EXPECT_TRUE(runSleep().hasPlayerWokenUp);
    EXPECT_FALSE(runSleep().hasPlayerWokenUp) << "once";
}

TEST_F(Sleep, TheFirstEndingBegunChoosesTheWorldAndTheText)
{
    commitEntity({ScreenTransitionComponent::s_typeId});
    commitEntity({HUDComponent::s_typeId});
    // The flags carry no order of their own; the code tries the endings in a fixed one. The ending
    // of Gus comes before the cobolds' and Ingrid's before Woldomyr's, and two endings can share a
    // text.
    const struct {
        std::vector<const char*> flags;
        const char* expectedWorld;
        const char* expectedText;
    } cases[] = {
        {{"GusEndingBegins", "CoboldEndingBegins"}, "World-Ending-Grimaldi-001", "CauldronRitualCoboldDissolveDream"},
        {{"IngridEndingBegins", "WoldomyrEndingBegins"}, "World-Ending-IngridArmy-001", "CauldronRitualCompleteDream"},
        {{"WoldomyrEndingBegins"}, "World-Ending-ElvenArmy-001", "CauldronRitualCompleteDream"},
        {{"CoboldEndingBegins"}, "World-Ending-Cobold-001", "CauldronRitualCoboldDissolveDream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedWorld);
        quests.questFlags.clear();
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        texts.clear();
        component<TransformComponent>(player).position = kj::Vector3<float>(3.0f, 4.0f, 5.0f);
        // The request of the case before is not reset here, so each night has to replace it with
        // its own.
        night();
        const WorldChangeRequest* request = pendingChange();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->world.identifier, kj::String(c.expectedWorld));
        EXPECT_EQ(request->entrance, kj::String("Entrance_Fox"));
        ASSERT_EQ(request->flagsToSet.count(), 1);
        EXPECT_EQ(request->flagsToSet[0], kj::String("PlayerBecomesFox"));
        EXPECT_EQ(request->originatorWorldId.identifier, kj::String("World-Trevinor-001"));
        ASSERT_TRUE(request->originatorPlayerPosition.hasValue());
        // The position is the player's own, (3, 4, 5), and it is taken when the sleep is chosen.
        EXPECT_EQ(request->originatorPlayerPosition->z, 5.0f);
        EXPECT_EQ(texts, std::vector<std::string>{c.expectedText});
    }
}

TEST_F(Sleep, AStoryDreamIsDreamtOnceOnItsLandscape)
{
    commitEntity({ScreenTransitionComponent::s_typeId});
    // One cell is enough, as each case writes its landscape into it before the night.
    map.landscape = Grid16(1, 1);
    // A dream needs its story flags, its landscape and a seen flag that is not yet set. Once Gus
    // has been seen, the same grass leads on to the elves' dream. The heart asks for no landscape,
    // and a null world means that no dream is due.
    const struct {
        const char* name;
        std::vector<const char*> flags;
        LandscapeId landscape;
        const char* expectedWorld;
        const char* expectedSeen;
    } cases[] = {
        {"Ingrid in the snow", {"CoboldsMet", "Royal Favor Completed"}, LandscapeId::Snow,
         "Interior-DreamIngridBetrayal", "PlayerSawIngridBetrayal"},
        {"Ingrid not on grass", {"CoboldsMet", "Royal Favor Completed"}, LandscapeId::Grass, nullptr, nullptr},
        {"Gus on grass", {"CoboldsMet", "GusMet"}, LandscapeId::Grass, "Interior-DreamGusBetrayal",
         "PlayerSawGusBetrayal"},
        {"Gus seen, the elves next", {"CoboldsMet", "GusMet", "ElvenLordMet", "PlayerSawGusBetrayal"},
         LandscapeId::Grass, "Interior-DreamElvenBetrayal", "PlayerSawElvenBetrayal"},
        {"the heart anywhere", {"PlayerWokeUpAtShipwreck"}, LandscapeId::Desert, "Interior-DreamTalkingHeart",
         "PlayerSawTalkingHeart"},
        {"the heart seen", {"PlayerWokeUpAtShipwreck", "PlayerSawTalkingHeart"}, LandscapeId::Desert, nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quests.questFlags.clear();
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        map.landscape.at(0, 0) = uint16_t(c.landscape);
        // Without this the request of the case before would still be there, and a night without a
        // dream could not be told from one with it.
        shared::transitionView[0].screenTransition->worldChangeRequest.reset();
        night();
        const WorldChangeRequest* request = pendingChange();
        if (!c.expectedWorld) {
            EXPECT_EQ(request, nullptr);
            continue;
        }
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->world.identifier, kj::String(c.expectedWorld));
        // The seen flag is set when the dream is chosen, before its world has been entered.
        EXPECT_TRUE(hasFlag(c.expectedSeen));
    }
}

TEST_F(Sleep, ADreamRecipeTakesTheConsumedItemsWhicheverItChooses)
{
    commitEntity({HUDComponent::s_typeId});
    commitEntity({ScreenTransitionComponent::s_typeId});
    DreamRecipe& feast = params.dreamRecipes.emplace();
    // An asterisk matches whatever was eaten, so three of them ask for at least three items: two
    // fail and four pass.
    feast.requiredItems = names({"*", "*", "*"});
    feast.textSequence = "FeastDream";
    // The first recipe is complete before this second one is added, since adding to the array may
    // move its elements and leave the earlier reference invalid.
    DreamRecipe& marsh = params.dreamRecipes.emplace();
    marsh.requiredItems = names({"MarshHerb"});
    marsh.world = "Interior-DreamMarsh";
    marsh.entrance = "Entrance_DreamMarsh";
    PlayerComponent& eater = component<PlayerComponent>(player);

    eater.consumedItems = names({"Bread", "Ale"});
    night();
    EXPECT_EQ(texts, std::vector<std::string>{"<current dream>"}) << "two items are not a feast";
    // The items are taken although no recipe matched, so they do not count towards a feast on a
    // later night.
    EXPECT_EQ(eater.consumedItems.count(), 0);

    texts.clear();
    eater.consumedItems = names({"Bread", "Ale", "Cheese", "Apple"});
    night();
    EXPECT_EQ(texts, std::vector<std::string>{"FeastDream"});
    EXPECT_EQ(eater.consumedItems.count(), 0);

    // A single item is too few for the feast, so the search goes on to the second recipe, which
    // leads to a world instead of a text.
    eater.consumedItems = names({"MarshHerb"});
    night();
    ASSERT_NE(pendingChange(), nullptr);
    EXPECT_EQ(pendingChange()->world.identifier, kj::String("Interior-DreamMarsh"));
    EXPECT_EQ(pendingChange()->entrance, kj::String("Entrance_DreamMarsh"));
}

TEST_F(Sleep, ATriggeredDreamIsShownOnceAndItsResetSparesSeenDreams)
{
    kj::Array<TextSequenceTrigger> triggers;
    TextSequenceTrigger& ferry = triggers.emplace();
    ferry.flag = "MetTheFerryman";
    ferry.textSequence = "FerrymanDream";
    ferry.resetOnFlag = "FerryReturned";
    TextSequenceTrigger& marsh = triggers.emplace();
    marsh.flag = "SawTheMarshLights";
    marsh.textSequence = "MarshLightsDream";
    kj::Set<kj::String> flags;
    flags.insert(kj::String("MetTheFerryman"));
    flags.insert(kj::String("SawTheMarshLights"));
    flags.insert(kj::String("FerryReturned"));

    // The first trigger's flag is set and its dream unseen, so it is chosen and marked with a flag
    // made of DreamSeen_ and the text's name. Its reset flag is removed in the same call.
    EXPECT_EQ(takeTriggeredDream(triggers, flags), kj::String("FerrymanDream"));
    EXPECT_FALSE(flags.contains(kj::String("FerryReturned"))) << "reset while unseen";
    EXPECT_TRUE(flags.contains(kj::String("DreamSeen_FerrymanDream")));
    flags.insert(kj::String("FerryReturned"));
    // The first trigger is now passed over because its dream has been seen, and its reset flag is
    // left alone. The second has its turn, and after that nothing is left to show.
    EXPECT_EQ(takeTriggeredDream(triggers, flags), kj::String("MarshLightsDream"));
    EXPECT_TRUE(flags.contains(kj::String("FerryReturned"))) << "a seen dream is not reset";
    EXPECT_EQ(takeTriggeredDream(triggers, flags), kj::String());
}

TEST_F(Sleep, TheNightsTextComesFromTheTriggersOnlyWithAHeadsUpDisplay)
{
    TextSequenceTrigger& ferry = sequences.textSequenceTriggers.emplace();
    ferry.flag = "MetTheFerryman";
    ferry.textSequence = "FerrymanDream";
    quests.questFlags.insert(kj::String("MetTheFerryman"));
    // Without a display the triggers are not even looked at, so the dream is not marked as seen
    // and is still there for the first night with one.
    night();
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(hasFlag("DreamSeen_FerrymanDream"));
    commitEntity({HUDComponent::s_typeId});
    night();
    night();
    // The first night with a display spends the trigger; the second finds none and continues the
    // current dream.
    EXPECT_EQ(texts, (std::vector<std::string>{"FerrymanDream", "<current dream>"}));
}

TEST_F(Sleep, AForcedDreamIsSpentEvenWithoutAHeadsUpDisplay)
{
    sleep().forceSpecificDream = "InnkeepersLullaby";
    night();
    EXPECT_TRUE(texts.empty()) << "nothing to show it on";
    // Unlike a triggered dream, which waits for a display, a forced one is cleared by the night
    // whether or not it could be shown.
    EXPECT_TRUE(sleep().forceSpecificDream.isEmpty());

    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    sleep().forceSpecificDream = "InnkeepersLullaby";
    night();
    EXPECT_EQ(texts, std::vector<std::string>{"InnkeepersLullaby"});
    EXPECT_TRUE(sleep().forceSpecificDream.isEmpty());
    EXPECT_EQ(component<HUDComponent>(hud).fadeOutRequestDuration, 0.5f);
}

TEST_F(Sleep, TheWakeUpSavesWithoutGatheringInAnEndingOrTheCaveDream)
{
    int32_t transformations = 0;
    world.gameRules.updateCharacterTransformations = [&](kj::EntityTransaction&, EntityFactory*, QuestStorage&,
                                                         bool first, bool second, double) {
        // Waking calls the transformation rule with false and then true, while a change of world
        // passes true as the first of the two.
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        ++transformations;
        return false;
    };
    // Gathering is off in the cave's dream and as soon as an ending's flag is set; SawTheEnding is
    // enough, though it is not one of the flags that choose an ending world. In the cave, the
    // sacrifice flag makes it an ordinary night again.
    const struct {
        const char* name;
        const char* world;
        std::vector<const char*> flags;
        bool expectedGathering;
    } cases[] = {
        {"an ordinary night", "World-Trevinor-001", {}, true},
        {"an ending begun", "World-Trevinor-001", {"GusEndingBegins"}, false},
        {"any flag of an ending", "World-Trevinor-001", {"SawTheEnding"}, false},
        {"the cave's dream", "Interior-CoboldCave", {"PlayerEntersCoboldCaveDream"}, false},
        {"the cave after the sacrifice", "Interior-CoboldCave", {"CoboldsAppearAfterSacrifice"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map.worldId = WorldId(c.world);
        quests.questFlags.clear();
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        saves.clear();
        transformations = 0;
        // The night before left the clock at its waking hour, so bedtime is put back for each
        // case.
        map.timeOfDay = 22.0f;
        sleep().fadeStartTimer = 0.01f;
        // Game time stands still in this tick, so the bed's timer has to run down on the frame's
        // own time.
        tick(0.0f);
        EXPECT_EQ(saves, std::vector<bool>{c.expectedGathering});
        EXPECT_EQ(transformations, 1);
        tick(0.0f);
        EXPECT_EQ(saves.size(), 1u) << "one save a night";
    }
}

// The wake-up save is taken once the morning is in place: taken before the clock, the place's
// flags and the healing, it would load as an awake player at bedtime, unhealed, the night lost.
TEST_F(Sleep, TheWakeUpSaveHoldsTheMorning)
{
    // The starting values cannot come from a real morning, so a save hook that was not called
    // fails the checks instead of passing by chance.
    struct Saved {
        float hour = -1.0f;
        int32_t day = -1;
        float damageTaken = -1.0f;
        bool isRested = false;
    } saved;
    // Replaces the fixture's hook and copies the state at the moment of saving; reading it after
    // the tick would not show whether the save came too early.
    world.hooks.saveGameGathering = [&](bool) {
        saved = {map.timeOfDay, map.dayIndex, component<HealthComponent>(player).healthDamageTaken, hasFlag("Rested")};
    };
    component<HealthComponent>(player).health = 100.0f;
    component<HealthComponent>(player).healthDamageTaken = 50.0f;
    sleep().addFlagsOnWakeUp = names({"Rested"});
    sleep().fadeStartTimer = 0.01f;
    // A whole tick is run, so the place of the save among the other steps counts as well.
    tick(0.0f);
    EXPECT_EQ(saved.hour, 6.0f);
    EXPECT_EQ(saved.day, 5);
    EXPECT_NEAR(saved.damageTaken, 50.0f - 100.0f / 6.0f, 1e-3f) << "eight hours of healing";
    EXPECT_TRUE(saved.isRested);
}

TEST_F(Sleep, TheCoboldCaveDreamWakesAtMidnightWithItsCaption)
{
    map.worldId = WorldId("Interior-CoboldCave");
    night();
    EXPECT_TRUE(hasFlag("PlayerEntersCoboldCaveDream"));
    EXPECT_TRUE(hasFlag("CoboldsMet"));
    // The place's hour of 6 is overruled: the sleep from 22 ends at 24, which is hour 0 of day 5.
    // A step multiplier of 0 then keeps the clock standing at midnight.
    EXPECT_EQ(map.timeOfDay, 0.0f);
    EXPECT_EQ(map.timeOfDayStepMultiplier, 0.0f);
    EXPECT_EQ(map.dayIndex, 5);
    EXPECT_EQ(captions, std::vector<std::string>{"Cobold Dream"});

    quests.questFlags.clear();
    // With this flag the same cave takes the other branch: a different flag is set and the player
    // sleeps on to the place's hour of 6.
    quests.questFlags.insert(kj::String("CoboldsAppearAfterSacrifice"));
    map.timeOfDay = 22.0f;
    night();
    EXPECT_TRUE(hasFlag("CoboldsDisappearAfterSacrifice"));
    EXPECT_EQ(map.timeOfDay, 6.0f);
}

} // namespace
