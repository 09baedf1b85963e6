// Entering a dream: the request rides on the screen transition with where the player was, the
// dream text replaces the HUD's sequence, and without a transition nothing is asked.
#include "data/components/ComponentTypes.h"
#include "simulation/places/DreamEntry.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

namespace {

// Each entity that a dream entry touches has its own helper and none is committed in SetUp, so a
// test models a missing transition, player or HUD simply by not calling the helper.
class DreamEntry : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        // Has to differ from the dream's name, so that the request's originatorWorldId can be told
        // apart from the world it leads to.
        map.worldId = WorldId("World-Trevinor");
    }
    kj::Entity* transition() { return commitEntity({ScreenTransitionComponent::s_typeId}); }
    // Starts with one line and an index of 1, so a replacement shows in two ways: the count goes
    // from 1 to 2 and the index goes back to 0.
    kj::Entity* hud()
    {
        kj::Entity* entity = commitEntity({HUDComponent::s_typeId});
        component<HUDComponent>(entity).textSequence.emplace().text = "The ferry leaves at dawn.";
        component<HUDComponent>(entity).textSequenceEntryIndex = 1;
        return entity;
    }
    // The position (12, 34, 5) has to come back in the request unchanged. Of the orientation, the
    // tests check only that it is present.
    kj::Entity* player()
    {
        kj::Entity* entity = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId});
        component<TransformComponent>(entity).position = kj::Vector3<float>(12, 34, 5);
        component<TransformComponent>(entity).orientation = kj::Quaternion::fromEulerAngles(0, 0, 1);
        return entity;
    }
};

TEST_F(DreamEntry, TheRequestRemembersWhereThePlayerWasAndMakesThePlayerPlayable)
{
    kj::Entity* screen = transition();
    kj::Entity* self = player();
    // The view refers to the player committed just above, so the player has to exist before this
    // call.
    requestDreamWorldChange("Dream-Marsh", "Entrance", map, &shared::playerView[0]);
    const kj::Maybe<WorldChangeRequest>& request = component<ScreenTransitionComponent>(screen).worldChangeRequest;
    ASSERT_TRUE(request.hasValue());
    EXPECT_EQ(request.value().world.identifier, "Dream-Marsh");
    // The single name passed in serves as both identifier and filename.
    EXPECT_EQ(request.value().world.filename, "Dream-Marsh");
    EXPECT_EQ(request.value().entrance, "Entrance");
    EXPECT_EQ(request.value().originatorWorldId.identifier, "World-Trevinor");
    ASSERT_TRUE(request.value().originatorPlayerPosition.hasValue());
    EXPECT_EQ(request.value().originatorPlayerPosition.value(), kj::Vector3<float>(12, 34, 5));
    EXPECT_TRUE(request.value().originatorPlayerOrientation.hasValue());
    EXPECT_TRUE(request.value().originatorLandmarkId.isEmpty()) << "on no landmark";
    EXPECT_TRUE(component<PlayerControlComponent>(self).isDreamPlayable);
}

// A null view means no player. Position and orientation then stay unset instead of becoming zero,
// while the transition alone is enough for the request to be made.
TEST_F(DreamEntry, WithoutAPlayerTheRequestHasNoPlaceButTheTextShows)
{
    kj::Entity* screen = transition();
    kj::Entity* display = hud();
    requestDreamWorldChange("Dream-Marsh", "Entrance", map, nullptr);
    const kj::Maybe<WorldChangeRequest>& request = component<ScreenTransitionComponent>(screen).worldChangeRequest;
    ASSERT_TRUE(request.hasValue());
    EXPECT_FALSE(request.value().originatorPlayerPosition.hasValue());
    EXPECT_FALSE(request.value().originatorPlayerOrientation.hasValue());
    EXPECT_TRUE(request.value().originatorLandmarkId.isEmpty());
    // The HUD began with one line, so a count of 2 means that the dream text took its place.
    EXPECT_EQ(component<HUDComponent>(display).textSequence.count(), 2);
}

// Both side effects depend on the transition: without it the HUD keeps its one line and the player
// does not become playable, so a dream is not half entered.
TEST_F(DreamEntry, WithoutATransitionNothingIsAskedOrShown)
{
    kj::Entity* display = hud();
    kj::Entity* self = player();
    requestDreamWorldChange("Dream-Marsh", "Entrance", map, &shared::playerView[0]);
    EXPECT_EQ(component<HUDComponent>(display).textSequence.count(), 1);
    EXPECT_FALSE(component<PlayerControlComponent>(self).isDreamPlayable);
}

// Calls showDreamText directly, so neither a transition nor a player is needed.
TEST_F(DreamEntry, TheDreamTextReplacesTheSequence)
{
    kj::Entity* display = hud();
    showDreamText();
    const HUDComponent& h = component<HUDComponent>(display);
    // An index left at 1 would begin with the second dream line, so replacing the sequence must
    // reset it too.
    EXPECT_EQ(h.textSequenceEntryIndex, 0);
    EXPECT_EQ(h.fadeKeepRequestDuration, 1.0f);
    ASSERT_EQ(h.textSequence.count(), 2);
    EXPECT_EQ(h.textSequence[0].text, "You dream.");
    EXPECT_EQ(h.textSequence[1].text, "You dream deeper.");
    for (const TextSequenceEntry& line : h.textSequence) {
        EXPECT_EQ(line.duration, 3.0f);
        EXPECT_EQ(line.wait, 1.5f);
        EXPECT_EQ(line.fadeIn, 1.0f);
        EXPECT_EQ(line.fadeOut, 1.0f);
        EXPECT_EQ(line.waitAfterFadeOut, 2.0f);
        EXPECT_EQ(line.finishedAt, -1.0f);
        EXPECT_FALSE(line.isOnSameScreen);
    }
}

// Passed over, not kept for later: a heads-up display that comes afterwards keeps its own text.
TEST_F(DreamEntry, WithoutAHudTheTextIsPassedOver)
{
    showDreamText();
    kj::Entity* display = hud();
    const HUDComponent& h = component<HUDComponent>(display);
    ASSERT_EQ(h.textSequence.count(), 1);
    EXPECT_EQ(h.textSequence[0].text, "The ferry leaves at dawn.");
    EXPECT_EQ(h.textSequenceEntryIndex, 1);
    // hud() does not set this field, so the untouched value is that of a freshly built component.
    EXPECT_EQ(h.fadeKeepRequestDuration, HUDComponent().fadeKeepRequestDuration);
}

} // namespace
