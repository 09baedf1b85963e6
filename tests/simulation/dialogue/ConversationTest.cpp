// A conversation from the greeting to its end: options picked, costs paid once, outcomes applied
// once the conversation moved on, time and world changes, and the character's damage.
#include "DialogueSupport.h"

namespace {

using kjtest::makeChoice;

// Tests either drive a whole conversation with start() and pick(), or skip it and apply the
// outcome of a single choice through outcome() and applyOutcome().
class Conversation : public kjtest::DialogueTest {
protected:
    // "Two coins." with the options "Cross. (costs 2 G)", paid once, and "Leave.".
    kj::SharedPtr<DialogueChoice> ferryman()
    {
        kj::SharedPtr<DialogueChoice> greet = makeChoice("", {"Two coins."});
        kj::SharedPtr<DialogueChoice> cross = makeChoice("Cross.", {"Hold on."});
        cross->choiceCost = 2;
        // Set with the payment; while the flag is there the choice is free and its text shows no
        // price.
        cross->choiceCostsOnlyOnceFlag = "FerryPaid";
        cross->teleportToEntrance = "FarShore";
        greet->choices.append(cross);
        dialogue().choices.append(greet);
        return greet;
    }
    // Makes a choice without lines and keeps it in pending. The next call replaces pending, so a
    // reference from an earlier call must not be used after it.
    DialogueChoice& outcome()
    {
        kj::SharedPtr<DialogueChoice> choice = makeChoice("Do it.");
        pending = choice;
        return *choice;
    }
    // Applies the outcome of the choice made by outcome().
    void applyOutcome()
    {
        // No option is picked here, so visibility, costs and the list of pending actions play no
        // part; the test sees the outcome alone.
        DialogueChoiceAction action;
        action.choice = pending;
        action.questTakerId = playerId;
        action.questGiverId = npcId;
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { applyDialogueOutcome(action, context(&transaction)); });
    }
    kj::SharedPtr<DialogueChoice> pending;
};

TEST_F(Conversation, TheFerrymanGreetsTakesTwoCoinsOnceAndSendsThePlayerAcross)
{
    ferryman();
    inventory().money = 5;
    ASSERT_TRUE(start());
    EXPECT_EQ(hud().questDialogFocusedEntity, npcId);
    EXPECT_EQ(npcLine(), "Two coins.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cross. (costs 2 G)", "Leave."}));

    // The cost falls due at the pick, 5 - 2 = 3. The teleport belongs to the outcome, which is
    // applied as the player picks again and moves on.
    pick(0);
    EXPECT_EQ(inventory().money, 3);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("FerryPaid")));
    EXPECT_EQ(npcLine(), "Hold on.");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Back."}));
    EXPECT_TRUE(control().teleportToEntrance.isEmpty()) << "the outcome waits for the next pick";

    pick(0);
    EXPECT_EQ(control().teleportToEntrance, "FarShore");
    EXPECT_EQ(npcLine(), "Two coins.") << "back at the greeting";
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cross.", "Leave."}));

    pick(0);
    EXPECT_EQ(inventory().money, 3) << "paid once";
    pick(0);
    pick(1);
    EXPECT_EQ(hud().questDialogFocusedEntity, -1);
    EXPECT_FALSE(dialogue().currentChoice);
    EXPECT_TRUE(quests.pendingDialogueChoiceActions.isEmpty());
}

// One coin does not meet the price of 2, so the pick has to change nothing: line, purse and flag
// stay as they were.
TEST_F(Conversation, AChoiceThePlayerCannotPayForIsNotTaken)
{
    ferryman();
    inventory().money = 1;
    ASSERT_TRUE(start());
    pick(0);
    EXPECT_EQ(npcLine(), "Two coins.");
    EXPECT_EQ(inventory().money, 1);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("FerryPaid")));
    EXPECT_EQ(hud().questDialogCurrentInteractionOption, 0) << "stays highlighted";
}

// Two carried plums and a worn one make the 3 in the option's text, which is generated because the
// choice has no player text. The pick itself removes them from the item list and the slots; the
// apple shows that other kinds stay.
TEST_F(Conversation, ConsumingAllOfAKindTakesCarriedAndWornItems)
{
    kj::SharedPtr<DialogueChoice> greet = makeChoice("", {"Plums?"});
    kj::SharedPtr<DialogueChoice> give = makeChoice("", {"Thank you."});
    give->choiceRequiredConsumeAllItemsOfType = "Plum";
    give->rewardMoney = 2;
    greet->choices.append(give);
    dialogue().choices.append(greet);
    carry("Plum");
    carry("Plum");
    wear("Plum");
    carry("Apple");
    ASSERT_TRUE(start());
    EXPECT_EQ(texts()[0], "Give 3 plums.");
    pick(0);
    ASSERT_EQ(inventory().items.count(), 1);
    EXPECT_EQ(inventory().items[0]->templateName, "Apple");
    EXPECT_TRUE(inventory().itemSlots.isEmpty());
}

// The drink has two lines, so picking it offers "Continue.", which moves to the next line within
// the same choice. The outcome is held back until a pick leaves the choice; then drunkennessTarget
// goes from 0 to 0.8.
TEST_F(Conversation, ContinueKeepsOutcomesPendingAndAnyOtherPickAppliesThem)
{
    kj::SharedPtr<DialogueChoice> greet = makeChoice("", {"Drink?"});
    kj::SharedPtr<DialogueChoice> drink = makeChoice("Cheers.", {"Another.", "And another."});
    drink->setPlayerDrunkenness = 0.8f;
    greet->choices.append(drink);
    dialogue().choices.append(greet);
    ASSERT_TRUE(start());
    pick(0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Continue."}));
    pick(0);
    EXPECT_EQ(npcLine(), "And another.");
    EXPECT_EQ(get<CharacterMotionComponent>(playerId)->drunkennessTarget, 0.0f);
    processPending();
    EXPECT_EQ(quests.pendingDialogueChoiceActions.count(), 1) << "the drink's, while it is on";
    EXPECT_EQ(get<CharacterMotionComponent>(playerId)->drunkennessTarget, 0.0f);
    pick(0);
    EXPECT_EQ(get<CharacterMotionComponent>(playerId)->drunkennessTarget, 0.8f);
    EXPECT_TRUE(drink->isShownBefore);
}

TEST_F(Conversation, TalkingWhileAConversationIsOpenClosesIt)
{
    ferryman();
    ASSERT_TRUE(start());
    EXPECT_FALSE(start());
    EXPECT_EQ(hud().questDialogFocusedEntity, -1);
    EXPECT_FALSE(dialogue().currentChoice);
}

// Without a line there is nothing to show, so start() reports false and no focus is set. The flags
// of the selection are set even so, as they do not wait for an outcome.
TEST_F(Conversation, AnOpeningChoiceWithoutALineOpensNothingButHasActed)
{
    kj::SharedPtr<DialogueChoice> mute = makeChoice("Hello?");
    mute->addFlagsOnSelect.append(kj::String("Greeted"));
    dialogue().choices.append(mute);
    EXPECT_FALSE(start());
    EXPECT_TRUE(quests.questFlags.contains(kj::String("Greeted")));
    EXPECT_EQ(hud().questDialogFocusedEntity, -1);
}

// The jump finds the entity whose dialogue holds the choice id and leaves both in control() for
// the talk to go on there. The current choice stays empty and nothing is pending, so no outcome
// follows later.
TEST_F(Conversation, AJumpHandsTheTalkOverAndLeavesNoOutcome)
{
    const int32_t other = commit({DialogueComponent::s_typeId});
    kj::SharedPtr<DialogueChoice> there = makeChoice("", {"Over here."});
    there->dialogueChoiceId = "SisterSpeaks";
    get<DialogueComponent>(other)->choices.append(there);
    kj::SharedPtr<DialogueChoice> jump = makeChoice("Ask her.");
    jump->jumpToOtherNpcDialogueChoiceId = "SisterSpeaks";
    kj::SharedPtr<DialogueChoice> sleep = makeChoice("Sleep.");
    sleep->sleepUntil = 7.0f;
    sleep->jumpToOtherNpcDialogueChoiceId = "SisterSpeaks";
    EXPECT_TRUE(executeDialogueChoiceAction(jump, kj::SharedPtr<DialogueChoice>(), context()));
    EXPECT_EQ(control().talkEntityId, other);
    EXPECT_EQ(control().talkDialogueChoiceId, "SisterSpeaks");
    EXPECT_FALSE(dialogue().currentChoice);
    EXPECT_TRUE(quests.pendingDialogueChoiceActions.isEmpty());

    // Back to -1, so that a jump made by the sleeping choice would show.
    control().talkEntityId = -1;
    executeDialogueChoiceAction(sleep, kj::SharedPtr<DialogueChoice>(), context());
    EXPECT_EQ(control().talkEntityId, -1) << "a sleeping choice only sleeps";
    EXPECT_EQ(dialogue().currentChoice.get(), sleep.get());
}

// Hours are counted forward, and a short way gets a whole day on top: 8 to 10 is 2 + 24 = 26, 22
// to 7 is 9 + 24 = 33, but 8 to 21 stays 13. With a duration, speed and timer are set and the hour
// does not change yet; with 0 the clock jumps at once, and the added day shows as day 1.
TEST_F(Conversation, TimeRunsForwardToTheHourOverTheDuration)
{
    struct Case {
        float from;
        float to;
        float duration;
        float speed;
        float timer;
        float hourAfter;
        int32_t dayAfter;
    };
    const Case cases[] = {
        {8.0f, 10.0f, 5.0f, 26.0f / 5.0f, 5.0f, 8.0f, 0},
        {8.0f, 21.0f, 5.0f, 13.0f / 5.0f, 5.0f, 8.0f, 0},
        {22.0f, 7.0f, 2.0f, 9.0f / 2.0f + 12.0f, 2.0f, 22.0f, 0},
        {8.0f, 10.0f, 0.0f, 0.0f, 0.0f, 10.0f, 1},
    };
    for (const Case& c : cases) {
        hour = c.from;
        day = 0;
        // The case with duration 0 expects both at 0, so values from the previous case must not
        // remain.
        control().timeOfDayChangeSpeed = control().timeOfDayChangeTimer = 0.0f;
        DialogueChoice& choice = outcome();
        choice.setTimeOfDay = c.to;
        choice.timeOfDayChangeDuration = c.duration;
        applyOutcome();
        EXPECT_FLOAT_EQ(control().timeOfDayChangeSpeed, c.speed) << c.from << " to " << c.to;
        EXPECT_FLOAT_EQ(control().timeOfDayChangeTimer, c.timer);
        EXPECT_FLOAT_EQ(hour, c.hourAfter);
        EXPECT_EQ(day, c.dayAfter);
    }
}

// A request that is already waiting wins. The later one is dropped together with its flags, so
// EnteredChurch is not set for a place the player does not reach.
TEST_F(Conversation, AWorldChangeWhileAnotherIsPendingIsDropped)
{
    DialogueChoice& choice = outcome();
    choice.teleportToWorld = "Interior-Mill";
    choice.teleportToEntrance = "MillDoor";
    choice.addFlags.append(kj::String("EnteredMill"));
    applyOutcome();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("EnteredMill"))) << "no transition: only the flags";

    // Cleared so that a flag set directly by the second run would be noticed; this time the flags
    // have to travel in the request.
    quests.questFlags.clear();
    const int32_t transition = commit({ScreenTransitionComponent::s_typeId});
    applyOutcome();
    ScreenTransitionComponent& screen = *get<ScreenTransitionComponent>(transition);
    ASSERT_TRUE(screen.worldChangeRequest);
    EXPECT_EQ(screen.worldChangeRequest.value().world.filename, "Interior-Mill");
    EXPECT_EQ(screen.worldChangeRequest.value().entrance, "MillDoor");
    ASSERT_EQ(screen.worldChangeRequest.value().flagsToSet.count(), 1);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("EnteredMill"))) << "the world change sets them";

    DialogueChoice& other = outcome();
    other.teleportToWorld = "Interior-Church";
    other.addFlags.append(kj::String("EnteredChurch"));
    applyOutcome();
    EXPECT_EQ(screen.worldChangeRequest.value().world.filename, "Interior-Mill");
    EXPECT_FALSE(quests.questFlags.contains(kj::String("EnteredChurch")));
}

// The component sits on the player and is used again for the next hit. A spent one is inactive and
// lists the character as affected, so a new outcome must switch it on, empty both lists and set
// the new amount. Damage is stored negative, 15 as -15.
TEST_F(Conversation, CharacterDamageWorksAgainAfterItWasUsed)
{
    DialogueChoice& choice = outcome();
    choice.npcDamage = 15.0f;
    applyOutcome();
    HealthChangeComponent* change = get<HealthChangeComponent>(playerId);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->targetId, npcId);
    EXPECT_FLOAT_EQ(change->amount, -15.0f);
    EXPECT_TRUE(change->disableOnImpact && change->isFriendlyFireForced && change->isActive);
    // The health-change pass spends it on the character.
    change->isActive = false;
    change->affectedEntities.insert(npcId);
    change->soundedMaterials.append(kj::String("Character"));

    choice.npcDamage = 20.0f;
    applyOutcome();
    EXPECT_TRUE(change->isActive);
    EXPECT_FALSE(change->affectedEntities.contains(npcId));
    EXPECT_TRUE(change->soundedMaterials.isEmpty());
    EXPECT_FLOAT_EQ(change->amount, -20.0f);
}

// The whole 100 is asked for, but 5 must remain, so 95 is booked. The second time nothing is left
// to take: the damage stays 95 while the same hit counter goes up to 2.
TEST_F(Conversation, PlayerDamageThatMayNotKillStopsAtATwentiethOfHealth)
{
    HealthComponent& health = *get<HealthComponent>(playerId);
    health.health = 100.0f;
    DialogueChoice& choice = outcome();
    choice.playerDamagePercentage = 1.0f;
    choice.isPlayerDamageAllowedToBeLethal = false;
    applyOutcome();
    EXPECT_FLOAT_EQ(health.healthDamageTaken, 95.0f);
    EXPECT_TRUE(health.isDamaged);
    applyOutcome();
    EXPECT_FLOAT_EQ(health.healthDamageTaken, 95.0f);
    ASSERT_EQ(health.hitCounters.count(), 1);
    EXPECT_EQ(health.hitCounters[0].count, 2) << "booked as a hit both times";
}

// 4 times 3 gives the 12 in the message, so the text is made from the multiplied sum.
TEST_F(Conversation, RewardsAreMultipliedAndAnnounced)
{
    DialogueChoice& choice = outcome();
    choice.rewardMoney = 4;
    choice.rewardMultiplier = 3;
    applyOutcome();
    EXPECT_EQ(std::string(get<DisplayMessageComponent>(hudId)->message.cStr()), "Received 12 gold.");
}

} // namespace
