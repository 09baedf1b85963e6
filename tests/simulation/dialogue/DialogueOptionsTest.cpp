// Which dialogue choices the player has, the choice a conversation opens with, and the texts,
// modes and actions of the options.
#include "DialogueSupport.h"

#include <functional>

namespace {

using kjtest::makeChoice;

// Visibility, the opening choice and the options are tested by calling their functions directly on
// the components of the fixture, without start() or pick().
class DialogueChoices : public kjtest::DialogueTest {
protected:
    // Reads the state of the fixture at the time of the call, so a test may change an item, a flag
    // or the hour and ask again.
    bool visible(const DialogueChoice& choice)
    {
        return isDialogueChoiceVisible(choice, get<InteractionComponent>(npcId), get<QuestComponent>(npcId),
                                       get<LevelUpComponent>(playerId), &inventory(), quests, hour);
    }
    // The options of the current choice.
    std::vector<std::string> optionsOf(const kj::SharedPtr<DialogueChoice>& current)
    {
        // Just the current choice is replaced. The line index and the parent choice stay as the
        // test left them and affect the options, so tests set them back between menus. The result
        // goes into the HUD because texts() and modes() read it there.
        dialogue().currentChoice = current;
        hud().questDialogInteractionOptions = buildDialogueOptions(context());
        return texts();
    }
    kj::SharedPtr<QuestDesc> quest(const char* name)
    {
        kj::SharedPtr<QuestDesc> q(new QuestDesc);
        q->name = name;
        return q;
    }
};

// One row of the table: setUp changes the fixture and a fresh choice that has a player text and is
// visible as it stands, and visible is the result expected after that change.
struct VisibilityCase {
    const char* what;
    std::function<void(kjtest::DialogueTest&, DialogueChoice&)> setUp;
    bool visible;
};

TEST_F(DialogueChoices, VisibilityTestsEachConditionOfTheChoice)
{
    using T = kjtest::DialogueTest;
    const VisibilityCase cases[] = {
        {"a player line alone", [](T&, DialogueChoice&) {}, true},
        {"no line at all", [](T&, DialogueChoice& c) { c.playerText = kj::String(); }, false},
        {"a character line alone",
         [](T&, DialogueChoice& c) {
             c.playerText = kj::String();
             c.npcTexts.append(kj::String("Hm?"));
         },
         true},
        {"first-time lines once shown before",
         [](T&, DialogueChoice& c) {
             // Without a player text the lines have to carry the choice, and first-time lines do
             // so until isShownBefore is set.
             c.playerText = kj::String();
             c.npcTextsFirstTime.append(kj::String("Welcome."));
             c.isShownBefore = true;
         },
         false},
        {"first-time lines never shown",
         [](T&, DialogueChoice& c) {
             c.playerText = kj::String();
             c.npcTextsFirstTime.append(kj::String("Welcome."));
         },
         true},
        {"mid-conversation lines shown in this conversation",
         [](T&, DialogueChoice& c) {
             c.playerText = kj::String();
             c.npcTextsMidConversation.append(kj::String("Again?"));
             // isShownBefore alone is not enough for these lines; the next row leaves out the flag
             // of this conversation and is hidden.
             c.isShownBefore = c.isShownInThisConversation = true;
         },
         true},
        {"mid-conversation lines not yet shown in it",
         [](T&, DialogueChoice& c) {
             c.playerText = kj::String();
             c.npcTextsMidConversation.append(kj::String("Again?"));
             c.isShownBefore = true;
         },
         false},
        {"its no-repeat flag set",
         [](T& t, DialogueChoice& c) {
             c.noRepeatFlag = "Asked";
             t.quests.questFlags.insert(kj::String("Asked"));
         },
         false},
        {"its hand-in disabled",
         [](T& t, DialogueChoice& c) {
             // The flag's name is the quest's name with a fixed ending, here "Ferry" and " Choice
             // Disabled"; an accepted quest uses " Accepted" in the same way.
             c.completeQuest = "Ferry";
             t.quests.questFlags.insert(kj::String("Ferry Choice Disabled"));
         },
         false},
        {"its quest accepted",
         [](T& t, DialogueChoice& c) {
             c.addQuest = kj::SharedPtr<QuestDesc>(new QuestDesc);
             c.addQuest->name = "Ferry";
             t.quests.questFlags.insert(kj::String("Ferry Accepted"));
         },
         false},
        {"too little experience",
         [](T& t, DialogueChoice& c) {
             c.requiredExperienceOnShow = 10;
             t.get<LevelUpComponent>(t.playerId)->experience = 9;
         },
         false},
        {"enough experience",
         [](T& t, DialogueChoice& c) {
             // The bound is inclusive: 9 of 10 hides the choice, 10 shows it.
             c.requiredExperienceOnShow = 10;
             t.get<LevelUpComponent>(t.playerId)->experience = 10;
         },
         true},
        {"too little money",
         [](T& t, DialogueChoice& c) {
             c.requiredMoneyOnShow = 3;
             t.inventory().money = 2;
         },
         false},
        {"outside its hours", [](T&, DialogueChoice& c) { c.requiredTimeRange = kj::Vector2<float>(20, 4); }, false},
        {"within its hours past midnight",
         [](T& t, DialogueChoice& c) {
             // A range whose start is above its end runs over midnight: 23 lies in 20 to 4, and
             // the hour of 8 that the rows start with does not.
             c.requiredTimeRange = kj::Vector2<float>(20, 4);
             t.hour = 23.0f;
         },
         true},
        {"a required flag missing", [](T&, DialogueChoice& c) { c.requiredAllFlagsOnShow.append(kj::String("Met")); },
         false},
        {"a forbidden flag set",
         [](T& t, DialogueChoice& c) {
             c.forbiddenAnyFlagOnShow.append(kj::String("Angry"));
             t.quests.questFlags.insert(kj::String("Angry"));
         },
         false},
        {"the character elsewhere", [](T&, DialogueChoice& c) { c.requiredCurrentNpcAreaOnShow = "Dock"; }, false},
        {"the character on its area",
         [](T& t, DialogueChoice& c) {
             c.requiredCurrentNpcAreaOnShow = "Dock";
             t.get<QuestComponent>(t.npcId)->currentAreas.insert(kj::String("Dock"));
         },
         true},
        {"at most no listed item while one is owned",
         [](T& t, DialogueChoice& c) {
             // The list has a comparison mode. With AtMost one apple is already too many; the next
             // row leaves the default mode, which ignores the list.
             c.requiredItemsOnShow.items.append(kj::String("Apple"));
             c.requiredItemsOnShow.mode = RequiredItemComparisonMode::AtMost;
             t.carry("Apple");
         },
         false},
        {"the counted list switched off",
         [](T& t, DialogueChoice& c) {
             c.requiredItemsOnShow.items.append(kj::String("Apple"));
             t.carry("Apple");
         },
         true},
        {"two apples required, one owned",
         [](T& t, DialogueChoice& c) {
             // An item named twice is needed twice, so one apple does not satisfy both entries.
             c.requiredAllItemsOnShow.append(kj::String("Apple"));
             c.requiredAllItemsOnShow.append(kj::String("Apple"));
             t.carry("Apple");
         },
         false},
        {"any of two items, the second owned",
         [](T& t, DialogueChoice& c) {
             c.requiredAnyItemOnShow.append(kj::String("Pear"));
             // The * stands for the rest of the name, so "Ap*" accepts the apple; no pear is
             // owned, and one match is enough.
             c.requiredAnyItemOnShow.append(kj::String("Ap*"));
             t.carry("Apple");
         },
         true},
        {"a forbidden item owned",
         [](T& t, DialogueChoice& c) {
             c.forbiddenItemsOnShow.append(kj::String("Apple"));
             t.carry("Apple");
         },
         false},
        {"a required equipped item only carried",
         [](T& t, DialogueChoice& c) {
             // Carried items do not count for this list; the next row wears the sword and passes.
             c.requiredAllEquippedItemsOnShow.append(kj::String("Sword"));
             t.carry("Sword");
         },
         false},
        {"a required equipped item worn",
         [](T& t, DialogueChoice& c) {
             c.requiredAllEquippedItemsOnShow.append(kj::String("Sword"));
             t.wear("Sword");
         },
         true},
        {"a quest to be completable that is not",
         [](T& t, DialogueChoice& c) {
             // Completable means active and with its requirements met: here the flag "Rowed" is
             // missing, the next row sets it, and the last row has no active quest.
             kj::SharedPtr<QuestDesc> q(new QuestDesc);
             q->name = "Ferry";
             q->requiredFlags.append(kj::String("Rowed"));
             t.quests.activeQuests.append(q);
             c.requiredCompletableQuestsOnShow.append(kj::String("Ferry"));
         },
         false},
        {"a quest to be completable that is",
         [](T& t, DialogueChoice& c) {
             kj::SharedPtr<QuestDesc> q(new QuestDesc);
             q->name = "Ferry";
             q->requiredFlags.append(kj::String("Rowed"));
             t.quests.activeQuests.append(q);
             t.quests.questFlags.insert(kj::String("Rowed"));
             c.requiredCompletableQuestsOnShow.append(kj::String("Ferry"));
         },
         true},
        {"a quest to be completable that is not active",
         [](T&, DialogueChoice& c) { c.requiredCompletableQuestsOnShow.append(kj::String("Ferry")); }, false},
    };
    for (const VisibilityCase& c : cases) {
        // The rows share one fixture, so what one of them changed must be undone before the next.
        // A row that touches further state needs its reset here, or later rows depend on the
        // order.
        quests.questFlags.clear();
        quests.activeQuests.clear();
        inventory().items.clear();
        inventory().itemSlots.clear();
        inventory().money = 0;
        get<LevelUpComponent>(playerId)->experience = 0;
        get<QuestComponent>(npcId)->currentAreas.clear();
        hour = 8.0f;
        kj::SharedPtr<DialogueChoice> choice = makeChoice("Hello.");
        c.setUp(*this, *choice);
        EXPECT_EQ(visible(*choice), c.visible) << c.what;
    }
}

// The container is found by matching the character's pairedContainerUniqueId with the
// uniqueIdentifier of a named entity. With no pairing, or an identifier that matches nothing, both
// lists are passed over as if they were empty.
TEST_F(DialogueChoices, PairedContainerItemsAreTestedOnTheContainerOfThatIdentifier)
{
    const int32_t box = commit({InventoryComponent::s_typeId, NameComponent::s_typeId});
    get<NameComponent>(box)->uniqueIdentifier = "StrongBox";
    get<InventoryComponent>(box)->items.append(record("Apple"));
    kj::SharedPtr<DialogueChoice> choice = makeChoice("Open it.");
    choice->requiredAllPairedContainerItemsOnShow.append(kj::String("Sword"));
    EXPECT_TRUE(visible(*choice)) << "no pairing: the step passes";
    get<InteractionComponent>(npcId)->pairedContainerUniqueId = "StrongBox";
    EXPECT_FALSE(visible(*choice));
    choice->requiredAllPairedContainerItemsOnShow[0] = "Apple";
    EXPECT_TRUE(visible(*choice));
    choice->forbiddenAllPairedContainerItemsOnShow.append(kj::String("Apple"));
    EXPECT_FALSE(visible(*choice));
    get<InteractionComponent>(npcId)->pairedContainerUniqueId = "NoSuchBox";
    EXPECT_TRUE(visible(*choice));
}

// First comes the choice named by currentDialogueChoiceId, searched among the sub-choices as well,
// then the first visible entry. Being named overrides visibility, and a name that is not found
// falls back to the second step.
TEST_F(DialogueChoices, OpeningChoiceIsTheNamedOneElseTheFirstVisibleEntry)
{
    kj::SharedPtr<DialogueChoice> hidden = makeChoice("");
    hidden->dialogueChoiceId = "Secret";
    kj::SharedPtr<DialogueChoice> named = makeChoice("Named.");
    named->dialogueChoiceId = "Named";
    kj::SharedPtr<DialogueChoice> open = makeChoice("Hi.");
    kj::SharedPtr<DialogueChoice> deep = makeChoice("Deep.");
    deep->dialogueChoiceId = "Deep";
    open->choices.append(deep);
    dialogue().choices.append(hidden);
    dialogue().choices.append(named);
    dialogue().choices.append(open);
    auto select = [&] {
        return selectDialogueChoice(dialogue(), get<InteractionComponent>(npcId), get<QuestComponent>(npcId),
                                    get<LevelUpComponent>(playerId), &inventory(), quests, hour)
            .get();
    };
    // The choice in named stands before open in the list and is visible, yet it is passed over
    // until hasSelectableChoiceId is set.
    EXPECT_EQ(select(), open.get()) << "an id makes a choice no entry unless selectable";
    named->hasSelectableChoiceId = true;
    EXPECT_EQ(select(), named.get());
    dialogue().currentDialogueChoiceId = "Secret";
    EXPECT_EQ(select(), hidden.get()) << "named, although invisible";
    dialogue().currentDialogueChoiceId = "Deep";
    EXPECT_EQ(select(), deep.get());
    dialogue().currentDialogueChoiceId = "Nowhere";
    EXPECT_EQ(select(), named.get());
    // "Hi." was given no id; a search without an id must not match it.
    EXPECT_FALSE(findDialogueChoiceById(dialogue().choices, kj::String()));
}

TEST_F(DialogueChoices, OptionTextsFollowTheChoice)
{
    // More lines to come: only "Continue.".
    kj::SharedPtr<DialogueChoice> talk = makeChoice("", {"One.", "Two."});
    talk->choices.append(makeChoice("Bye."));
    EXPECT_EQ(optionsOf(talk), (std::vector<std::string>{"Continue."}));
    // Index 1 is the last of the two lines, so the sub-choices appear, followed by the closing
    // option. That one reads "Leave." without a parent choice and "Back." with one.
    dialogue().currentNpcTextIndex = 1;
    EXPECT_EQ(optionsOf(talk), (std::vector<std::string>{"Bye.", "Leave."}));
    dialogue().parentChoice = talk;
    EXPECT_EQ(optionsOf(talk), (std::vector<std::string>{"Bye.", "Back."}));
    dialogue().parentChoice = kj::SharedPtr<DialogueChoice>();
    dialogue().currentNpcTextIndex = 0;

    // A hidden sub-choice keeps its place; a repeated text is hidden too.
    kj::SharedPtr<DialogueChoice> menu = makeChoice("", {"Yes?"});
    menu->choices.append(makeChoice("Cross the river."));
    menu->choices.append(makeChoice(""));
    menu->choices.append(makeChoice("Cross the river."));
    kj::SharedPtr<DialogueChoice> paid = makeChoice("Carry me.");
    paid->choiceCost = 2;
    menu->choices.append(paid);
    menu->closeChoiceText = "Farewell.";
    inventory().money = 1;
    // Four sub-choices and the closing option make five entries. Hidden ones remain as empty
    // texts, so the index of an option is still the index of its sub-choice. One coin against a
    // price of 2 leaves the option listed as Unavailable.
    EXPECT_EQ(optionsOf(menu), (std::vector<std::string>{"Cross the river.", "", "", "Carry me. (costs 2 G)", "Farewell."}));
    EXPECT_EQ(modes(), (std::vector<QuestDialogOptionMode>{
                           QuestDialogOptionMode::Available, QuestDialogOptionMode::Hidden,
                           QuestDialogOptionMode::Hidden, QuestDialogOptionMode::Unavailable,
                           QuestDialogOptionMode::Available}));
    inventory().money = 2;
    optionsOf(menu);
    EXPECT_EQ(modes()[3], QuestDialogOptionMode::Available);
    paid->choiceCostsOnlyOnceFlag = "FerryPaid";
    quests.questFlags.insert(kj::String("FerryPaid"));
    EXPECT_EQ(optionsOf(menu)[3], "Carry me.") << "paid once: no price shown";

    // A choice without sub-choices closes with "Leave.", or nothing when closing is off.
    kj::SharedPtr<DialogueChoice> last = makeChoice("", {"Off you go."});
    EXPECT_EQ(optionsOf(last), (std::vector<std::string>{"Leave."}));
    dialogue().parentChoice = menu;
    EXPECT_EQ(optionsOf(last), (std::vector<std::string>{"Back."}));
    // With restartOnClose off, closing does not lead back, so the text is "Leave." although a
    // parent choice is still set.
    last->restartOnClose = false;
    EXPECT_EQ(optionsOf(last), (std::vector<std::string>{"Leave."}));
    last->isCloseChoiceEnabled = false;
    EXPECT_TRUE(optionsOf(last).empty());
}

// A choice with addQuest ends in a pair of options instead of the usual closing one. A closing
// text of its own replaces "Decline." and changes the action too: QuestDecline becomes Exit.
TEST_F(DialogueChoices, QuestOfferAcceptsAndDeclinesOrAcceptsAndCloses)
{
    kj::SharedPtr<DialogueChoice> offer = makeChoice("", {"Will you help?"});
    offer->addQuest = quest("Ferry");
    EXPECT_EQ(optionsOf(offer), (std::vector<std::string>{"Accept.", "Decline."}));
    // Refers into the HUD's list, which the next optionsOf() replaces; it must not be read after
    // that.
    const QuestDialogOption& accept = hud().questDialogInteractionOptions[0];
    EXPECT_EQ(accept.action, QuestDialogOptionAction::QuestAccept);
    EXPECT_TRUE(accept.isQuestAdvancing && accept.isPlayingQuestAdvancingSound);
    EXPECT_EQ(hud().questDialogInteractionOptions[1].action, QuestDialogOptionAction::QuestDecline);
    offer->closeChoiceText = "Maybe later.";
    EXPECT_EQ(optionsOf(offer), (std::vector<std::string>{"Accept.", "Maybe later."}));
    EXPECT_EQ(hud().questDialogInteractionOptions[1].action, QuestDialogOptionAction::Exit);
}

// Both choices have no player text, so their texts are made from what is handed over: the quest's
// 5 gold, or the owned plums with their number. They need their lines, as a choice with neither
// text nor lines is hidden.
TEST_F(DialogueChoices, HandInAndGiveAllTextsNameWhatIsGiven)
{
    kj::SharedPtr<QuestDesc> ferry = quest("Ferry");
    ferry->requiredMoney = 5;
    quests.activeQuests.append(ferry);
    kj::SharedPtr<DialogueChoice> menu = makeChoice("", {"Well?"});
    kj::SharedPtr<DialogueChoice> handIn = makeChoice("");
    handIn->completeQuest = "Ferry";
    handIn->npcTexts.append(kj::String("Thanks."));
    kj::SharedPtr<DialogueChoice> plums = makeChoice("");
    plums->choiceRequiredConsumeAllItemsOfType = "Plum";
    plums->npcTexts.append(kj::String("Tasty."));
    menu->choices.append(handIn);
    menu->choices.append(plums);

    carry("Plum");
    // This local hides the fixture's texts() for the rest of the test.
    std::vector<std::string> texts = optionsOf(menu);
    EXPECT_EQ(texts[0], "Give 5 gold to Boatman.");
    EXPECT_EQ(modes()[0], QuestDialogOptionMode::Unavailable) << "the quest cannot be completed";
    EXPECT_TRUE(hud().questDialogInteractionOptions[0].isQuestAdvancing);
    EXPECT_EQ(texts[1], "Give plum.");
    // Building the options also writes the number of owned items into the choice as its reward
    // multiplier, 1 here and 3 after two more.
    EXPECT_EQ(plums->rewardMultiplier, 1);

    carry("Plum");
    wear("Plum");
    // Meets requiredMoney exactly, which is enough to complete the quest.
    inventory().money = 5;
    texts = optionsOf(menu);
    EXPECT_EQ(texts[1], "Give 3 plums.") << "carried and worn";
    EXPECT_EQ(plums->rewardMultiplier, 3);
    EXPECT_EQ(modes()[0], QuestDialogOptionMode::Available);
}

} // namespace
