/*
 * Drives whole ticks through a world whose rule slots hold small recording lambdas, so the tests
 * check the scheduling and not the rules themselves. A recorder notes which rule ran, how many
 * entities were committed by then and whether it was handed a transaction; the tests compare that
 * log with the rule table. Other tests hook single slots to watch what the tick passes in the
 * context, or writes back to the world after a rule has filled it. Two plain tests need no world:
 * one walks the rule table, the other checks the conversion of day and hour to seconds.
 */
#include "simulation/WorldTick.h"

#include "simulation/TickViews.h"

#include "TickTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Call {
    TickRule rule;
    int32_t entities;     // committed entities when the rule started
    bool hasTransaction;
};

class WorldTick : public kjtest::TickTest {
protected:
    // Fills every slot with a rule that records its call; a transaction rule queues one new
    // entity, so the next rule sees one more committed entity only if the tick committed.
    void recordEveryRule()
    {
        for (int32_t i = 0; i < kTickRuleCount; ++i) {
            const TickRule rule = TickRule(i);
            world.tickRules[rule] = [this, rule](TickContext& context) {
                // The count is taken before this rule queues its own entity, so a rule sees the
                // additions of earlier rules but not its own.
                calls.push_back({rule, kj::EntityDatabase::entities().count(), context.transaction != nullptr});
                // The call is already in the list, so the numbers start at 1001 and no two calls
                // of a tick share one.
                if (context.transaction)
                    context.transaction->createEntity(1000 + int32_t(calls.size()), nullptr);
                // The recorder stands in for the rules that report these two facts, so it has to
                // set them itself; the tick reads them later to choose its conditional rules.
                if (rule == TickRule::PlayerActions)
                    context.wasPlayerMoved = isPlayerMoved;
                if (rule == TickRule::Sleep)
                    context.hasPlayerWokenUp = hasPlayerWokenUp;
            };
        }
    }
    void addPlayer()
    {
        commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                      InteractionComponent::s_typeId});
    }
    std::vector<TickRule> rules() const
    {
        std::vector<TickRule> result;
        for (const Call& call : calls)
            result.push_back(call.rule);
        return result;
    }

    std::vector<Call> calls;
    bool isPlayerMoved = false;
    bool hasPlayerWokenUp = false;
};

TEST(WorldTickRules, EveryStepHasItsPlaceInOrder)
{
    int32_t previous = 0;
    // Steps count from 1, so the array has one element more than there are steps and element 0 is
    // not checked.
    std::vector<bool> seen(kTickSteps + 1, false);
    for (int32_t i = 0; i < kTickRuleCount; ++i) {
        const TickRuleInfo& info = tickRuleInfo(TickRule(i));
        EXPECT_GE(info.step, previous) << info.name;
        // An assertion that ends the test, because the step is used as an index just below.
        // Several rules may share a step, hence the comparison with the previous one allows
        // equality.
        ASSERT_LE(info.step, kTickSteps) << info.name;
        previous = info.step;
        seen[std::size_t(info.step)] = true;
    }
    // The tick's own steps: the generator, the physics step, the camera slots, the dialogue test
    // and the HUD's previous dialogue.
    for (int32_t own : {1, 2, 5, 13, 17})
        seen[std::size_t(own)] = true;
    for (int32_t step = 1; step <= kTickSteps; ++step)
        EXPECT_TRUE(seen[std::size_t(step)]) << "step " << step;
    EXPECT_EQ(std::string(tickRuleInfo(TickRule::Mage).name), "Mage");
    EXPECT_EQ(std::string(tickRuleInfo(TickRule::EndOfTick).name), "EndOfTick");
}

TEST_F(WorldTick, RunsEveryRuleInOrderAndCommitsAfterEachTransaction)
{
    addPlayer();
    isPlayerMoved = true;
    hasPlayerWokenUp = true;
    world.isStepRunning = true;
    recordEveryRule();
    tick();

    std::vector<TickRule> expected;
    for (int32_t i = 0; i < kTickRuleCount; ++i) {
        expected.push_back(TickRule(i));
        // This rule has one slot but runs twice in a row, so it fills two places in the expected
        // list.
        if (TickRule(i) == TickRule::FactoryUpdateAfterMove)
            expected.push_back(TickRule(i));
    }
    ASSERT_EQ(rules(), expected);

    // Follows the count a rule should find. With the player alone the first transaction rule sees
    // 1, and the rule after it must see 2; a commit that came late or not at all shows up at that
    // very rule.
    int32_t committed = 1; // the player
    int32_t transactions = 0;
    for (const Call& call : calls) {
        const TickRuleInfo& info = tickRuleInfo(call.rule);
        EXPECT_EQ(call.entities, committed) << info.name;
        EXPECT_EQ(call.hasTransaction, info.isTransaction) << info.name;
        if (info.isTransaction) {
            ++committed;
            ++transactions;
        }
    }
    // Catches the last transaction too, which has no later rule to observe it: 1 player and 22
    // additions make 23.
    EXPECT_EQ(kj::EntityDatabase::entities().count(), committed);
    EXPECT_EQ(transactions, 22); // the after-move factory update twice
    EXPECT_TRUE(kj::EntityDatabase::getTransaction().edits().isEmpty());
    EXPECT_FALSE(world.isStepRunning);
}

TEST_F(WorldTick, ConditionalRulesRunOnlyWhenTheirConditionHolds)
{
    struct Case {
        const char* name;
        bool hasPlayer, isMoved, hasWokenUp, isStepRunning, isDialogueOpen;
        // One entry for each missing run, in rule order, because that is how the list it is
        // compared with gets built.
        std::vector<TickRule> skipped;
    };
    // What a player who stayed put switches off. Without a player only the two factory updates of
    // this group drop out, so they depend on both conditions.
    const std::vector<TickRule> afterMove = {TickRule::EnvironmentAfterMove, TickRule::FactoryUpdateAfterMove,
                                             TickRule::FactoryUpdateAfterMove, TickRule::AnimationAfterMove,
                                             TickRule::SettleAfterMove, TickRule::CameraCutAfterMove};
    const std::vector<TickRule> none;
    const Case cases[] = {
        {"all hold", true, true, true, true, false, none},
        {"no physics step", true, true, true, false, false, {TickRule::PhysicsResults}},
        {"dialogue open", true, true, true, true, true, {TickRule::GuardedAreas}},
        {"player not moved", true, false, true, true, false, afterMove},
        {"moved without a player", false, true, true, true, false,
         {TickRule::FactoryUpdateAfterMove, TickRule::FactoryUpdateAfterMove}},
        {"no wake-up", true, true, false, true, false, {TickRule::SaveOnWakeUp, TickRule::TransformationsOnWakeUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so a player or an open dialogue from the case before would
        // otherwise still be there.
        kj::EntityDatabase::clear();
        calls.clear();
        if (c.hasPlayer)
            addPlayer();
        if (c.isDialogueOpen) {
            // A dialogue is open when the HUD names a focused entity; with no HUD entity, as in
            // the other cases, it counts as closed.
            kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
            hud->getComponent<HUDComponent>()->questDialogFocusedEntity = 7;
        }
        isPlayerMoved = c.isMoved;
        hasPlayerWokenUp = c.hasWokenUp;
        // Set anew for each case, since a tick leaves the flag false.
        world.isStepRunning = c.isStepRunning;
        recordEveryRule();
        tick();

        std::vector<TickRule> missing;
        std::vector<TickRule> ran = rules();
        for (int32_t i = 0; i < kTickRuleCount; ++i) {
            const int32_t times = TickRule(i) == TickRule::FactoryUpdateAfterMove ? 2 : 1;
            const int32_t count = int32_t(std::count(ran.begin(), ran.end(), TickRule(i)));
            // Adds the shortfall: a rule due twice that ran once gives one entry, one that never
            // ran gives two.
            for (int32_t k = count; k < times; ++k)
                missing.push_back(TickRule(i));
        }
        EXPECT_EQ(missing, c.skipped);
    }
}

TEST_F(WorldTick, DialogueStateReachesTheRulesAndThePreviousFocus)
{
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    hud->getComponent<HUDComponent>()->questDialogFocusedEntity = 12;
    bool sawOpen = false;
    // Starts at a value other than the expected -1, so the check fails if the rule never runs.
    int32_t previousSeenByWorldEvents = 0;
    world.tickRules[TickRule::PlayerControl] = [&](TickContext& context) { sawOpen = context.isDialogueOpen; };
    world.tickRules[TickRule::WorldEvents] = [&](TickContext&) {
        // Runs before the tick copies the focus to the previous focus, so in the first tick it
        // still finds -1 although 12 is focused already.
        previousSeenByWorldEvents = hud->getComponent<HUDComponent>()->questDialogFocusedEntityPrev;
    };
    tick();
    EXPECT_TRUE(sawOpen);
    EXPECT_EQ(previousSeenByWorldEvents, -1);
    EXPECT_EQ(hud->getComponent<HUDComponent>()->questDialogFocusedEntityPrev, 12);

    hud->getComponent<HUDComponent>()->questDialogFocusedEntity = -1;
    tick();
    EXPECT_FALSE(sawOpen);
    EXPECT_EQ(hud->getComponent<HUDComponent>()->questDialogFocusedEntityPrev, -1);
}

TEST_F(WorldTick, HandsTheFrameToItsRules)
{
    std::vector<float> seen;
    kj::Random* firstRandom = nullptr;
    kj::Random* random = nullptr;
    world.tickRules[TickRule::CharacterMotion] = [&](TickContext& context) {
        seen = {context.dt, context.frameDt, context.soundLevel, context.lockControl ? 1.0f : 0.0f};
        // Keeps the generator of the first tick, to show that the second tick hands out the same
        // object and not a fresh one.
        if (!firstRandom)
            firstRandom = context.random;
        random = context.random;
        EXPECT_EQ(context.camera, &camera);
        // Inside a lambda this leaves only the lambda on failure; the test itself goes on.
        ASSERT_NE(context.dialogueOptions, nullptr);
    };
    // A time step of zero still runs the rule, and the frame's own time arrives separately from
    // it.
    world.updateTick(0.0f, 0.02f, true, 0.5f, camera);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.02f, 0.5f, 1.0f}));
    world.updateTick(0.25f, 0.02f, false, 0.5f, camera);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.02f, 0.5f, 0.0f}));
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random, firstRandom);
}

TEST_F(WorldTick, FillsAnEmptyCameraSlotArrayOnly)
{
    tick();
    EXPECT_EQ(world.cameraSlots.count(), kCameraSlotCount);
    // Any size other than zero must be left alone, even one that differs from the usual count.
    world.cameraSlots.resize(3);
    tick();
    EXPECT_EQ(world.cameraSlots.count(), 3);
}

TEST_F(WorldTick, AnEndingRequestReplacesThePendingWorldChange)
{
    WorldChangeRequest old;
    old.entrance = "Old";
    world.pendingWorldChange = old;
    // No rule asks for a change in this tick, so the pending one has to survive it.
    tick();
    ASSERT_TRUE(world.pendingWorldChange);
    EXPECT_EQ(std::string((*world.pendingWorldChange).entrance.cStr()), "Old");

    world.tickRules[TickRule::EndingSequence] = [](TickContext& context) {
        WorldChangeRequest request;
        request.entrance = "Ending";
        context.worldChangeRequest = request;
    };
    tick();
    ASSERT_TRUE(world.pendingWorldChange);
    EXPECT_EQ(std::string((*world.pendingWorldChange).entrance.cStr()), "Ending");
}

TEST_F(WorldTick, ARuleExceptionPassesThroughAndLeavesNoTransactionBehind)
{
    TickContext* seen = nullptr;
    world.tickRules[TickRule::Mage] = [&](TickContext& context) {
        // Only compared with null later: the context belongs to the tick that threw and must not
        // be read after it.
        seen = &context;
        throw std::runtime_error("mage");
    };
    EXPECT_THROW(tick(), std::runtime_error);
    // Empties the slot, so that the second tick gets past this rule.
    world.tickRules[TickRule::Mage] = nullptr;
    // Starts true, so the test also fails if the observing rule is never reached.
    bool hadTransaction = true;
    world.tickRules[TickRule::MinesHealerAndPickUp] = [&](TickContext& context) {
        hadTransaction = context.transaction != nullptr;
    };
    tick();
    EXPECT_FALSE(hadTransaction);
    EXPECT_NE(seen, nullptr);
}

TEST(TransformationWorldTime, DayAndHourInSeconds)
{
    // Two days are 172800 seconds and six and a half hours 23400, together 196200.
    EXPECT_EQ(transformationWorldTime(2, 6.5f), 196200.0);
    EXPECT_EQ(transformationWorldTime(0, 0.0f), 0.0);
    // The hour's seconds are formed in double precision, late in the day too.
    EXPECT_EQ(transformationWorldTime(1, 0.1f), 86400.0 + double(0.1f) * 3600.0);
    EXPECT_EQ(transformationWorldTime(0, 23.99f), double(23.99f) * 3600.0);
    // Shows that float and double products really differ for this hour, without which the check
    // above could not tell them apart.
    EXPECT_NE(double(23.99f) * 3600.0, double(23.99f * 3600.0f));
}

} // namespace
