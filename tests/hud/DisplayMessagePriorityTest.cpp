// Display messages over time: a message of higher priority keeps lower ones out while it fades in
// and shows, counted down by the HUD, and lets them in once it fades out.
#include "hud/Hud.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"

#include <gtest/gtest.h>

namespace {

class DisplayMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (shared::displayMessageView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::displayMessageView);
        kj::EntityDatabase::clear();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(1, "Messages");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new DisplayMessageComponent()));
        transaction.commit();
        messages = kj::EntityDatabase::findEntity(1)->getComponent<DisplayMessageComponent>();
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    DisplayMessageComponent* messages = nullptr;
};

TEST_F(DisplayMessages, TheHigherPriorityHoldsTheScreenUntilItsShowTimeIsDown)
{
    // Each step: the HUD's frames of 0.25 s, then a message offered; the text shown afterwards.
    struct Step {
        int32_t frames;
        const char* text;
        int32_t priority;
        const char* shown;
    };
    const Step steps[] = {
        {0, "Level up!", 5, "Level up!"},
        {1, "Found a key.", 3, "Level up!"},     // fading in
        {4, "Found a key.", 3, "Level up!"},     // showing (0.75 s of the show left)
        {0, "Level up again!", 5, "Level up again!"},  // the same priority replaces it
        {1, "Found a coin.", 6, "Found a coin."},      // a higher one too
        {8, "Found a key.", 3, "Found a key."},        // fading out: a lower one gets in
        {1, "Found a coin.", 2, "Found a key."},       // which now holds the screen itself
        {16, "", 0, ""},                               // all phases over: the text goes
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        for (int32_t i = 0; i < step.frames; ++i)
            updateDisplayMessages(0.25f);
        if (*step.text)
            messages->showMessage(kj::String(step.text), step.priority, 1.0f);
        EXPECT_EQ(messages->message, step.shown);
    }
}

TEST_F(DisplayMessages, ANewMessageFadesInFromTheOldOnesOpacity)
{
    messages->showMessageText("Level up!", 5);
    EXPECT_EQ(messages->fadeInTime, 1.0f);
    EXPECT_EQ(messages->showTime, 1.0f);
    EXPECT_EQ(messages->fadeOutTime, 1.0f);
    // Into the fade-out with 0.25 s left: the new fade-in is three quarters.
    for (int32_t i = 0; i < 11; ++i)
        updateDisplayMessages(0.25f);
    ASSERT_FLOAT_EQ(messages->fadeOutTime, 0.25f);
    messages->showMessageText("Found a key.", 3);
    EXPECT_FLOAT_EQ(messages->fadeInTime, 0.75f);

    // Twice as long while a fade-in of factor 1 has 0.5 s left: the fade-in becomes 1 s.
    messages->fadeInTime = 0.5f;
    messages->showMessage(kj::String("Found a coin."), 3, 2.0f);
    EXPECT_FLOAT_EQ(messages->fadeInTime, 1.0f);
    EXPECT_EQ(messages->showTime, 2.0f);
    EXPECT_EQ(messages->fadeOutTime, 2.0f);
}

} // namespace
