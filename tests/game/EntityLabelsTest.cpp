// The entity labels: setting and clearing a label's text and opening the quest dialogue on a
// speaker's line, through the shared HUD and label views.
#include "game/EntityLabels.h"
#include "game/SharedViews.h"

#include "engine/entity/EntityDatabase.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kHudId = 1;
constexpr int32_t kSpeakerId = 7;

// Runs the label functions against the real entity database. The functions take an entity id or a
// label and no HUD, so a test decides what they find by which entities it has committed
// beforehand.
class EntityLabels : public testing::Test {
protected:
    void SetUp() override
    {
        // Starts without entities. The loop below registers a view only when its index is
        // negative, so a view that is still registered is not added a second time.
        kj::EntityDatabase::clear();
        // A previous test's shutdown forgot the global views.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::hudView), static_cast<kj::EntityView*>(&shared::labelView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
    }
    void TearDown() override { kj::EntityDatabase::shutdown(); }

    // Creates the HUD entity and returns its component, which the database owns. The entity is
    // looked up again by id after the commit, so the tests work on what the database really holds.
    static HUDComponent* makeHud()
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(kHudId, "Hud");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        kj::EntityDatabase::getTransaction().commit();
        return kj::EntityDatabase::findEntity(kHudId)->getComponent<HUDComponent>();
    }

    // A speaker with a label, a transform and, as asked, a dialogue whose current far text set
    // holds one line, and an interaction.
    static kj::Entity* makeSpeaker(bool withFarText, bool withInteraction = false)
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(kSpeakerId, "Ferryman");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new LabelComponent()));
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
        if (withFarText) {
            // Filled through a raw pointer first, because ownership passes to the entity with the
            // AutoPtr below. Index 0 selects the set that was just added.
            auto* dialogue = new DialogueComponent();
            dialogue->farTextSets.emplace().farTexts.append("Cross for a coin!");
            dialogue->currentFarTextSetIndex = 0;
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(dialogue));
        }
        if (withInteraction)
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new InteractionComponent()));
        kj::EntityDatabase::getTransaction().commit();
        return kj::EntityDatabase::findEntity(kSpeakerId);
    }

    static LabelComponent* labelOf(kj::Entity* entity) { return entity->getComponent<LabelComponent>(); }
};

TEST_F(EntityLabels, SettingATextShowsItAsTheNextTextWithTheHudsAppearDistance)
{
    HUDComponent* hud = makeHud();
    hud->labelAppearDistance = 8.0f;
    LabelComponent* label = labelOf(makeSpeaker(false));
    // This duration and the subscript below are leftovers of an earlier text; setting a new text
    // has to remove both.
    label->textShowDuration.set(3.0f);
    label->nextText.set().subscriptText = "old";

    setEntityLabel(*label, "Ferryman", true);
    ASSERT_TRUE(label->nextText.hasValue());
    EXPECT_EQ(label->nextText->text, "Ferryman");
    EXPECT_EQ(label->nextText->subscriptText, "");
    EXPECT_EQ(label->state, LabelState::Visible);
    EXPECT_TRUE(label->isInBold);
    EXPECT_FALSE(label->textShowDuration.hasValue());
    ASSERT_TRUE(label->appearDistance.hasValue());
    EXPECT_EQ(label->appearDistance.value(), 8.0f);

    // The call above copied the HUD's 8 because the label had no distance yet. With 2 set on the
    // label, the next call must not overwrite it.
    label->appearDistance.set(2.0f);
    setEntityLabel(*label, "Ferryman", false);
    EXPECT_EQ(label->appearDistance.value(), 2.0f) << "a distance of its own is kept";
    EXPECT_FALSE(label->isInBold);
}

TEST_F(EntityLabels, AnEmptyTextOrNoHudChangesNothing)
{
    // The speaker is committed but no HUD is, so the call has to give up before it touches the
    // label.
    LabelComponent* label = labelOf(makeSpeaker(false));
    setEntityLabel(*label, "Ferryman", true);
    EXPECT_FALSE(label->nextText.hasValue()) << "no HUD";
    EXPECT_EQ(label->state, LabelState::Hidden);

    makeHud();
    // Now the HUD exists, which leaves the empty text as the sole reason for refusing. The
    // distance stays unset too, so the check comes before any of the label's fields is written.
    setEntityLabel(*label, "", true);
    EXPECT_FALSE(label->nextText.hasValue());
    EXPECT_FALSE(label->appearDistance.hasValue());
    EXPECT_EQ(label->state, LabelState::Hidden);
}

TEST_F(EntityLabels, ClearingHidesTheLabelEmptiesItsTextAndForgetsTheGreeting)
{
    HUDComponent* hud = makeHud();
    // Made without far text, so the clear below goes through although it is not forced.
    kj::Entity* speaker = makeSpeaker(false, true);
    LabelComponent* label = labelOf(speaker);
    setEntityLabel(*label, "Ferryman", true);
    speaker->getComponent<InteractionComponent>()->hasGreetedPlayer = true;
    hud->questDialogFocusedEntity = kSpeakerId;

    clearEntityLabel(kSpeakerId, false);
    ASSERT_TRUE(label->nextText.hasValue());
    // nextText still has a value after clearing: it holds an empty string and is not reset to
    // having none.
    EXPECT_EQ(label->nextText->text, "");
    EXPECT_EQ(label->state, LabelState::Hidden);
    EXPECT_FALSE(label->isInBold);
    EXPECT_TRUE(label->areValueBarsHidden);
    EXPECT_FALSE(speaker->getComponent<InteractionComponent>()->hasGreetedPlayer);
    EXPECT_EQ(hud->questDialogFocusedEntity, -1);

    // No entity has id 99. The focus is reset to -1 without a label having been found for the id.
    hud->questDialogFocusedEntity = 99;
    clearEntityLabel(99, false);
    EXPECT_EQ(hud->questDialogFocusedEntity, -1) << "an entity without a label still loses the focus";
}

TEST_F(EntityLabels, TimeLeftOnAnUninterruptibleTextRefusesEvenAForcedClear)
{
    struct Case {
        float duration;
        bool interruptible;
        bool cleared;
    };
    // A clear is refused while time is left and the text can't be interrupted. NaN counts as time
    // left, so the check can't be a plain "duration > 0", which is false for NaN and would let the
    // clear through. A duration of 0 is over, and an interruptible text gives way even with 2
    // seconds left.
    const Case cases[] = {
        {2.0f, false, false},
        {std::numeric_limits<float>::quiet_NaN(), false, false},
        {0.0f, false, true},
        {2.0f, true, true},
    };
    HUDComponent* hud = makeHud();
    LabelComponent* label = labelOf(makeSpeaker(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << (c.interruptible ? " interruptible" : ""));
        // Puts the label back to visible with its text for each case. It has to come before the
        // duration is set, since setting a text drops the duration.
        setEntityLabel(*label, "Ferryman", true);
        label->textShowDuration.set(c.duration);
        label->isTextShowDurationInterruptible = c.interruptible;
        hud->questDialogFocusedEntity = kSpeakerId;

        clearEntityLabel(kSpeakerId, true);
        EXPECT_EQ(label->state, c.cleared ? LabelState::Hidden : LabelState::Visible);
        EXPECT_EQ(label->nextText->text, c.cleared ? "" : "Ferryman");
        // A clear that goes through also removes the duration, while a refused one leaves it on
        // the label.
        EXPECT_EQ(label->textShowDuration.hasValue(), !c.cleared);
        // A refused clear keeps the dialogue focus as well, unlike the far text case in the next
        // test.
        EXPECT_EQ(hud->questDialogFocusedEntity, c.cleared ? -1 : kSpeakerId);
    }
}

TEST_F(EntityLabels, FarTextKeepsTheLabelUnlessForcedButTheFocusGoes)
{
    HUDComponent* hud = makeHud();
    LabelComponent* label = labelOf(makeSpeaker(true));
    setEntityLabel(*label, "Ferryman", true);
    hud->questDialogFocusedEntity = kSpeakerId;

    // Unforced, the far text protects the label's state and text, but the dialogue focus is
    // released all the same.
    clearEntityLabel(kSpeakerId, false);
    EXPECT_EQ(label->state, LabelState::Visible);
    EXPECT_EQ(label->nextText->text, "Ferryman");
    EXPECT_EQ(hud->questDialogFocusedEntity, -1);

    // The label has no show duration here, so forcing is enough to get past the far text.
    clearEntityLabel(kSpeakerId, true);
    EXPECT_EQ(label->state, LabelState::Hidden);
}

TEST_F(EntityLabels, AQuestDialogLineOpensTheDialogueWithItsTextWrapped)
{
    HUDComponent* hud = makeHud();
    LabelComponent* label = labelOf(makeSpeaker(false));
    // This and the HUD values below start away from what the call should leave behind, so a reset
    // that is skipped shows up as a failure.
    label->scaleTimer = 0.7f;
    hud->questDialogLineLength = 41;
    hud->questDialogOptionDelay = 0.8f;
    hud->questDialogTypeInCounter = 12.0f;
    hud->questDialogOptionOpacity = 1.0f;
    hud->questDialogCurrentInteractionOption = 2;
    hud->questDialogInteractionOptions.emplace().text = "Pay.";
    const kj::String line = "The river is high tonight and the ferry will not cross before the morning bell.";

    // The line has 79 characters against a line length of 41, so it can't stay on one line.
    showQuestDialogText(kSpeakerId, line, "(You have 3 coins.)");
    EXPECT_TRUE(hud->questDialogResetVirtualCursorMouse);
    EXPECT_TRUE(hud->questDialogResetVirtualCursorController);
    EXPECT_EQ(hud->questDialogFocusedEntity, kSpeakerId);
    EXPECT_EQ(hud->questDialogFocusedEntityPrev, kSpeakerId);
    EXPECT_EQ(hud->questDialogTypeInCounter, 0.0f);
    // The option timer starts from the HUD's questDialogOptionDelay, not from 0 like the type-in
    // counter.
    EXPECT_EQ(hud->questDialogOptionTimer, 0.8f);
    EXPECT_EQ(hud->questDialogOptionOpacity, 0.0f);
    // The expected text comes from the same wordWrap with the HUD's line length of 41. The next
    // check makes sure that this wrapping changed something, as the comparison would otherwise
    // pass for an unwrapped line too.
    EXPECT_EQ(hud->questDialogMessageText, line.wordWrap(20, 41));
    EXPECT_NE(hud->questDialogMessageText, line) << "the line is wrapped";
    EXPECT_EQ(hud->questDialogSubText, "(You have 3 coins.)");
    // The selection goes back to -1 together with the emptied list; the old index 2 would point
    // past its end.
    EXPECT_EQ(hud->questDialogCurrentInteractionOption, -1);
    EXPECT_TRUE(hud->questDialogInteractionOptions.isEmpty());
    EXPECT_EQ(label->scaleTimer, 0.0f);
    ASSERT_TRUE(label->appearDistance.hasValue());
    EXPECT_EQ(label->appearDistance.value(), hud->labelAppearDistance);

    // A second line while the dialogue is open asks only for the controller's reset.
    hud->questDialogResetVirtualCursorMouse = false;
    hud->questDialogResetVirtualCursorController = false;
    // A sub text alone is enough for the call to act. The focus is still on the speaker from the
    // first line, which is what sets this call apart from the one above.
    showQuestDialogText(kSpeakerId, "", "(You have 2 coins.)");
    EXPECT_FALSE(hud->questDialogResetVirtualCursorMouse);
    EXPECT_TRUE(hud->questDialogResetVirtualCursorController);
    EXPECT_EQ(hud->questDialogSubText, "(You have 2 coins.)");

    hud->questDialogResetVirtualCursorController = false;
    // With nothing to show the call leaves the HUD as it was, so the sub text of the previous line
    // stays.
    showQuestDialogText(kSpeakerId, "", "");
    EXPECT_FALSE(hud->questDialogResetVirtualCursorController) << "both texts empty";
    EXPECT_EQ(hud->questDialogSubText, "(You have 2 coins.)");
}

} // namespace
