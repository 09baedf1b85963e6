// The screen transition: portals entered by the player, the fades channel by channel, the pending
// request carried out once the screen is covered (or held black with its texts done), and the
// fade back in that the story's flags may hold off.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/SharedViews.h"
#include "simulation/GameRuleHooks.h"
#include "simulation/places/ScreenTransition.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// The fixture keeps one transition entity and one inputs struct. Most tests call
// updateScreenTransition(in) directly and set the covered-frame count by hand, since no frame is
// drawn here; two go through the world's own tick instead.
class ScreenTransition : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        // The view is shared between tests, so it is registered only while its index is still
        // negative. This comes before the base SetUp and so before the fixture commits an entity
        // of its own.
        if (shared::portalView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::portalView);
        LiveWorldTest::SetUp();
        withScene();
        map.worldId = WorldId("World-Trevinor");
        kj::Entity* fade = commitEntity({ScreenTransitionComponent::s_typeId});
        // This pointer is used for the whole test, also after doors and balls have been committed,
        // so the component must stay where it is.
        transition = &component<ScreenTransitionComponent>(fade);
        // The start is a fully visible picture. Enter runs from 0 (clear) to 1 (covered), while
        // the intensities run the other way, from 1 down to 0.
        transition->enter = 0.0f;
        for (float* i : intensities())
            *i = 1.0f;
        transition->masterIntensity = 1.0f;
        // With the durations left as they are, a step of 0.25 moves a channel by 0.25, which is
        // where the 0.25 and 0.75 expected below come from.
        in.dt = 0.25f;
        in.physics = &physics;
        in.worldMap = &map;
        in.quests = &quests;
    }

    // Pointers, so that a test can both set and check the channels in a loop. The master intensity
    // is left out because it follows from the others; tests handle it separately.
    std::vector<float*> intensities() const
    {
        return {&transition->directLightIntensity, &transition->ambientLightIntensity,
                &transition->pointLightIntensity, &transition->particleIntensity, &transition->fogIntensity};
    }

    // A portal to the inn with an enter trigger at (10, 0, 0), and the extra components.
    kj::Entity* innDoor(std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{ExitPortalComponent::s_typeId, TransformComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* door = commitEntity(types);
        // The door's place differs from where the tests put the player, so a request shows which
        // of the two positions it recorded.
        component<TransformComponent>(door).position = kj::Vector3<float>(10, 0, 0);
        ExitPortalComponent& portal = component<ExitPortalComponent>(door);
        portal.world = WorldId("Interior-Inn");
        portal.entrance = "Inn Door";
        portal.enterFlags = kjtest::names({"Entered Inn"});
        portal.enterSensor =
            kj::createShape(physics, kj::SphereGeometry(1.5f), kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
        return door;
    }
    // Writes the overlap by hand, keyed by the door's sensor shape with the body as the other
    // side. The door must still have its sensor, and the body needs a PhysicsComponent.
    void touch(kj::Entity* door, kj::Entity* body)
    {
        kj::PhysicsContext::OverlapInfo info;
        info.shape = component<ExitPortalComponent>(door).enterSensor.get();
        info.otherActor = component<PhysicsComponent>(body).body.get();
        physics.triggerOverlaps.emplace(info.shape, info);
    }
    kj::Entity* player(const kj::Vector3<float>& at)
    {
        return commitBall(at, true,
                          {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, InteractionComponent::s_typeId});
    }

    ScreenTransitionComponent* transition = nullptr;
    ScreenTransitionInputs in;
};

TEST_F(ScreenTransition, APortalIsEnteredOnlyByThePlayerInItsTrigger)
{
    kj::Entity* door = innDoor();
    kj::Entity* sheep = commitBall({10, 0, 0}, true);
    // The hero stands 20 units from the door, far outside the sensor's radius of 1.5, so entry is
    // decided by the recorded overlap and not by distance.
    kj::Entity* hero = player({30, 0, 0});
    touch(door, sheep);
    EXPECT_FALSE(updateScreenTransition(in));
    EXPECT_FALSE(transition->worldChangeRequest) << "a sheep in the door";

    component<ExitPortalComponent>(door).isOpen = false;
    touch(door, hero);
    updateScreenTransition(in);
    EXPECT_FALSE(transition->worldChangeRequest) << "a closed door";

    component<ExitPortalComponent>(door).isOpen = true;
    component<ExitPortalComponent>(door).entrancePosition = kj::Vector3<float>(1, 2, 3);
    // One covered frame is enough to carry out a pending request, so a count left from earlier
    // could let the new one go before the screen is dark. Making the request must set it back to
    // 0, which is checked below.
    transition->fullyTransitionedFrameCount = 2;
    EXPECT_FALSE(updateScreenTransition(in));
    ASSERT_TRUE(transition->worldChangeRequest);
    const WorldChangeRequest& request = transition->worldChangeRequest.value();
    EXPECT_EQ(request.world.identifier, "Interior-Inn");
    EXPECT_EQ(request.entrance, "Inn Door");
    ASSERT_EQ(request.flagsToSet.count(), 1);
    EXPECT_EQ(request.flagsToSet[0], "Entered Inn");
    EXPECT_TRUE(request.flagsToRemove.isEmpty());
    // The portal fills in the entrance's name and position but leaves the request's own position
    // empty.
    EXPECT_FALSE(request.position);
    ASSERT_TRUE(request.entrancePosition);
    EXPECT_EQ(request.entrancePosition.value().z, 3.0f);
    EXPECT_EQ(request.originatorWorldId.identifier, "World-Trevinor");
    ASSERT_TRUE(request.originatorPlayerPosition);
    EXPECT_EQ(request.originatorPlayerPosition.value().x, 10.0f) << "the way back is the door";
    EXPECT_EQ(transition->fullyTransitionedFrameCount, 0);
    EXPECT_EQ(transition->enter, 0.25f) << "the fade-out began";
}

TEST_F(ScreenTransition, ThePortalsOwnRequestWaitsWhileAnotherIsPending)
{
    kj::Entity* door = innDoor();
    // Enter radius keeps its default here. Together with the null sensor this makes the door count
    // as entered, so it is the pending request alone that keeps the inn out. The next test sets a
    // radius, and the same null sensor then means no entry.
    component<ExitPortalComponent>(door).enterSensor = nullptr;
    WorldChangeRequest dream;
    dream.world = WorldId("DreamDesert");
    transition->worldChangeRequest = dream;
    updateScreenTransition(in);
    EXPECT_EQ(transition->worldChangeRequest.value().world.identifier, "DreamDesert")
        << "a door without a trigger is entered at once, but adds no second request";
}

TEST_F(ScreenTransition, ADoorWhoseTriggerWasNotBuiltIsNotEntered)
{
    // Its template asks for a trigger, but the door has no body to carry one: nobody walked in.
    kj::Entity* door = innDoor();
    component<ExitPortalComponent>(door).enterRadius = 1.5f;
    component<ExitPortalComponent>(door).enterSensor = nullptr;
    // The player stands exactly on the door, so a fallback to measuring distance would wrongly
    // count as entry.
    player(kj::Vector3<float>(10, 0, 0));
    updateScreenTransition(in);
    EXPECT_FALSE(transition->worldChangeRequest.hasValue());
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Entered Inn")));
}

TEST_F(ScreenTransition, TheRequestWaitsForTheFadeOutAndTheCaptionThenSetsAndRemovesItsFlagsOnce)
{
    WorldChangeRequest request;
    request.world = WorldId("Interior-Inn");
    request.flagsToSet = kjtest::names({"Entered Inn"});
    request.flagsToRemove = kjtest::names({"Outside"});
    transition->worldChangeRequest = request;
    quests.questFlags.insert(kj::String("Outside"));
    // This flag is not among the request's flagsToRemove, yet it is gone afterwards: carrying out
    // a change of world clears it by itself.
    quests.questFlags.insert(kj::String("SuspectInGlassPassage"));

    // The display's own fade is tried in three stages: running, held black with a caption, and
    // held black without one. The request must survive the first two untouched, its flags
    // included.
    in.fade.fadeOut = 0.5f;
    EXPECT_FALSE(updateScreenTransition(in)) << "the display's fade-out runs";
    in.fade.fadeOut = 0.0f;
    in.fade.fadeKeep = 1.0f;
    in.fade.hasActiveCaption = true;
    EXPECT_FALSE(updateScreenTransition(in)) << "held black, a caption still shows";
    EXPECT_EQ(transition->enter, 0.0f) << "its own channels wait meanwhile";
    EXPECT_EQ(transition->fogIntensity, 1.0f);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Entered Inn")));

    in.fade.hasActiveCaption = false;
    // No covered frame has been counted in this test. A screen held black by the display already
    // hides the change, so the request goes without waiting for the count.
    kj::Maybe<WorldChangeRequest> done = updateScreenTransition(in);
    ASSERT_TRUE(done);
    EXPECT_EQ(done.value().world.identifier, "Interior-Inn");
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Entered Inn")));
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Outside")));
    EXPECT_FALSE(quests.questFlags.contains(kj::String("SuspectInGlassPassage")));
    EXPECT_FALSE(transition->worldChangeRequest);
    // The channels jump to covered in this one call, where a step of 0.25 would have brought enter
    // from 0 only to 0.25. The new world therefore starts dark and can fade in from there.
    EXPECT_EQ(transition->enter, 1.0f);
    for (float* i : intensities())
        EXPECT_EQ(*i, 0.0f);
    EXPECT_EQ(transition->masterIntensity, 0.0f);

    // Taking the flag out again makes a second carrying-out visible, because the display is still
    // held black and would let a leftover request through.
    quests.questFlags.remove(kj::String("Entered Inn"));
    EXPECT_FALSE(updateScreenTransition(in)) << "carried out once";
    EXPECT_FALSE(quests.questFlags.contains(kj::String("Entered Inn")));
}

TEST_F(ScreenTransition, WithoutAHeldScreenItFadesOutAndGoesOnceACoveredFrameIsDrawn)
{
    transition->enterDuration = 0.0f;
    transition->directLightFadeDuration = 0.0f;
    transition->ambientLightFadeDuration = 0.0f;
    transition->pointLightFadeDuration = 0.0f;
    transition->particleFadeDuration = 0.0f;
    // Fog is the one slow channel, so after the first call it alone is still lit and the master
    // intensity has to follow it.
    transition->fogFadeDuration = 1.0f;
    transition->worldChangeRequest = WorldChangeRequest();
    int transformations = 0, cycles = 0;
    GameRuleHooks rules;
    rules.updateCharacterTransformations = [&](kj::EntityTransaction&, EntityFactory*, QuestStorage&, bool changes,
                                               bool, double worldTime) {
        EXPECT_TRUE(changes) << "to another world";
        // World time is in seconds: day 1 gives 86400 and half past six gives 23400, together
        // 109800.
        EXPECT_EQ(worldTime, 86400.0 + 6.5 * 3600.0);
        ++transformations;
        return false;
    };
    rules.updateCycling = [&](kj::EntityTransaction&, float, int, float, bool, bool, EntityFactory*, QuestStorage&) {
        // Returns true for the first two rounds and false for the third. The caller repeats while
        // something changed, so a rule that kept returning true would keep it cycling.
        return ++cycles < 3;
    };
    map.dayIndex = 1;
    map.timeOfDay = 6.5f;
    in.rules = &rules;

    EXPECT_FALSE(updateScreenTransition(in));
    EXPECT_EQ(transition->enter, 1.0f) << "a duration of 0 fades at once";
    EXPECT_EQ(transition->directLightIntensity, 0.0f);
    // One step of 0.25 over a duration of 1 takes fog from 1 to 0.75. The other channels are at 0,
    // so the master equals the brightest one left.
    EXPECT_EQ(transition->fogIntensity, 0.75f);
    EXPECT_EQ(transition->masterIntensity, 0.75f);
    transition->fullyTransitionedFrameCount = 1;
    // Fog stood at 0.75 before this call and one step cannot bring it to 0, so a channel still
    // fading does not hold the request back.
    EXPECT_TRUE(updateScreenTransition(in));
    EXPECT_EQ(transformations, 2);
    EXPECT_EQ(cycles, 3) << "cycled until a round changed nothing";
}

TEST_F(ScreenTransition, ThePictureFadesBackInAfterTwoCoveredFramesUnlessTheStoryHoldsItDark)
{
    // The ending song holds the picture dark from its start flag until its end flag, and the intro
    // until the player can wake up. In the fourth case the area flag keeps it dark although the
    // song has ended.
    const struct {
        std::vector<const char*> flags;
        bool fadesIn;
    } cases[] = {
        {{}, true},
        {{"EndingSongStarts"}, false},
        {{"EndingSongStarts", "EndingSongEnds"}, true},
        {{"Area_CoboldEnding_HallOfKings", "EndingSongStarts", "EndingSongEnds"}, false},
        {{"IntroTransitionReady"}, false},
        {{"IntroTransitionReady", "CanWakeUpAtShipwreck"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.empty() ? "none" : c.flags[0]);
        quests.questFlags.clear();
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        transition->enter = 1.0f;
        for (float* i : intensities())
            *i = 0.0f;
        // One covered frame releases a pending request, but with none pending the fade back in
        // needs two.
        transition->fullyTransitionedFrameCount = 1;
        updateScreenTransition(in);
        EXPECT_EQ(transition->enter, 1.0f) << "one covered frame is not enough";
        transition->fullyTransitionedFrameCount = 2;
        updateScreenTransition(in);
        EXPECT_EQ(transition->enter, c.fadesIn ? 0.75f : 1.0f);
        EXPECT_EQ(transition->masterIntensity, c.fadesIn ? 0.25f : 0.0f);
    }
}

TEST_F(ScreenTransition, TheEndingSequenceSlotHandsTheRequestToTheWorld)
{
    kj::Entity* door = innDoor();
    touch(door, player({10, 0, 0}));
    transition->enterDuration = 0.0f;
    // This tick makes the request and, with a duration of 0, covers the screen at once. The count
    // is raised only afterwards, because a new request sets it to 0.
    tick();
    EXPECT_FALSE(world.pendingWorldChange);
    transition->fullyTransitionedFrameCount = 1;
    tick();
    ASSERT_TRUE(world.pendingWorldChange);
    EXPECT_EQ(world.pendingWorldChange.value().entrance, "Inn Door");
}

// The fade runs on the frame's real time, so a change of world goes on while game time is held
// (a tick with dt 0): half a second of frames covers a fade of one second half way.
TEST_F(ScreenTransition, TheFadeRunsOnRealTimeWhileGameTimeIsHeld)
{
    transition->enterDuration = 1.0f;
    transition->worldChangeRequest = WorldChangeRequest();
    // Game time is 0 and the frame's time 0.5. The fixture's own inputs play no part: their step
    // of 0.25 would have given 0.25.
    world.updateTick(0.0f, 0.5f, false, 1.0f, camera);
    EXPECT_FLOAT_EQ(transition->enter, 0.5f);
}

// Several open portals in one tick: the last one entered is carried out, and only that portal
// closes behind the player, and only when it is itself openable. An openable portal counts as
// entered wherever the player stands; a plain one by its trigger.
TEST_F(ScreenTransition, OfSeveralOpenPortalsTheEnteredOneClosesOnlyWhenItIsItselfOpenable)
{
    struct Door {
        bool isOpenable;
        bool isTouched;
    };
    const struct {
        const char* name;
        std::vector<Door> doors; // in the order they are made
        // One value for each door, in the same order. In the fourth case both doors are entered
        // and the plain one comes last; it is not openable, so neither closes, not even the
        // openable door before it.
        std::vector<bool> staysOpen;
    } cases[] = {
        {"openable, then a plain one nobody is in", {{true, false}, {false, false}}, {false, true}},
        {"a plain one nobody is in, then openable", {{false, false}, {true, false}}, {true, false}},
        {"a plain one walked into, then openable", {{false, true}, {true, false}}, {true, false}},
        {"openable, then a plain one walked into", {{true, false}, {false, true}}, {true, true}},
        {"two plain ones, the second walked into", {{false, false}, {false, true}}, {true, true}},
    };
    transition->enterDuration = 0.0f;
    kj::Entity* hero = player({30, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The entries of the case before point at sensors of doors that have since been removed.
        physics.triggerOverlaps.clear();
        std::vector<kj::Entity*> doors;
        for (const Door& d : c.doors) {
            kj::Entity* door = d.isOpenable ? innDoor({ItemComponent::s_typeId}) : innDoor();
            if (d.isOpenable)
                component<ItemComponent>(door).isOpenable = true;
            if (d.isTouched)
                touch(door, hero);
            doors.push_back(door);
        }
        // The first call makes the request and sets the count to 0, so even a screen left covered
        // by the case before does not let it go yet. The second call carries it out.
        EXPECT_FALSE(updateScreenTransition(in));
        ASSERT_TRUE(transition->worldChangeRequest);
        transition->fullyTransitionedFrameCount = 1;
        ASSERT_TRUE(updateScreenTransition(in));
        for (size_t i = 0; i < doors.size(); ++i)
            EXPECT_EQ(component<ExitPortalComponent>(doors[i]).isOpen, c.staysOpen[i]) << "door " << i;
        // An openable door left open would count as entered in the next case too, wherever the
        // player stands, and could be taken for the one that was entered.
        for (kj::Entity* door : doors)
            removeEntity(door);
    }
}

} // namespace
