// The player's components: the shelved player written as a nested spawn description, and the
// control state's pending input and hints, which a copy takes whole and the archive leaves alone.
// Every field through the archive: EveryFieldRoundTripTest.cpp.
#include "data/components/ComponentTypes.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Gives both control state tests the same starting values. The input events, the two move input
// lists, the two hint texts and m_initialized are left alone, so each test fills in what it needs.
PlayerControlComponent filledControl()
{
    PlayerControlComponent control;
    control.cameraTargetingZOffset = 0.4f;
    control.goldPullRange = 7.0f;
    control.goldPullMaxStrength = 80.0f;
    control.goldPullZOffset = 0.5f;
    control.goldPullEnabled = 0.0f;
    control.isInGameControlAllowed = false;
    control.isOnlyCinematicCameraInteractionAllowed = true;
    // Above 2147483647, the largest signed 32-bit value, so a round trip through a signed integer
    // would be noticed.
    control.inGameControlMinFrame = 4000000000u;
    control.isWeaponEquippingAllowed = false;
    control.isUnhealedWoundVisible = true;
    control.isAggroAllowed = true;
    control.isRangedWeaponEquipped = true;
    control.isAimingRequested = true;
    control.isShootingRequested = true;
    control.isShootingRequestAllowed = false;
    control.teleportOnMapType = "Village";
    control.isConversationSoundRequested = true;
    control.gamePauseTimer = 1.5f;
    control.armorRegenerationPerSecond = 0.25f;
    control.impulseMagnitude = 2.0f;
    control.maxLateralSpeed = 3.0f;
    control.impulseInterval = 0.5f;
    control.impulseTimer = 0.1f;
    control.timeOfDayChangeTimer = 2.0f;
    control.timeOfDayChangeSpeed = 6.0f;
    control.dreamType = "Forest";
    control.isDreamPlayable = true;
    control.isSleepFinishable = true;
    control.isSleepFinishRequested = true;
    control.isRevivalRequested = true;
    control.cinematicCameraTimer = 4.0f;
    control.nextCinematicCameraIndex = 2;
    control.isNextCinematicCameraTransitionCut = false;
    control.arrestingItemId = 11;
    control.arrestedEntityId = 12;
    control.talkEntityId = 13;
    control.talkDialogueChoiceId = "greeting";
    control.teleportToEntrance = "CaveMouth";
    control.teleportToEntityId = 14;
    control.teleportToPosition.set(kj::Vector2<float>{120.0f, -40.0f});
    control.isCameraOrientedToPlayerOnTeleport = true;
    control.selectedItemTabName = "Weapons";
    control.controllerDirection = {1.0f, -1.0f};
    return control;
}

// Writes a state whose pending members are all filled and reads it into a fresh object. Those
// members must come back empty, while two ordinary fields show that the read really took place.
TEST(PlayerComponents, PendingInputAndHintsStayOutOfTheArchive)
{
    PlayerControlComponent control = filledControl();
    // emplace adds an element and returns it, so its previous event can be set in the same
    // statement.
    control.inputEvents.emplace().previous = kj::InputEvent();
    control.horizontalMoveInputs.append(InputConfigAction::MoveLeft);
    control.verticalMoveInputs.append(InputConfigAction::MoveForward);
    control.actionHintText = "Move to stand up.";
    control.hintText = "Press [ACTION_ICON] to unmount.";

    PlayerControlComponent back;
    kjtest::readValue(kjtest::writeValue(control), back);
    EXPECT_EQ(back.inputEvents.count(), 0);
    EXPECT_EQ(back.horizontalMoveInputs.count(), 0);
    EXPECT_EQ(back.verticalMoveInputs.count(), 0);
    EXPECT_EQ(back.actionHintText, "");
    EXPECT_EQ(back.hintText, "");
    EXPECT_EQ(back.teleportToEntrance, "CaveMouth") << "the fields are stored";
    EXPECT_EQ(back.inGameControlMinFrame, 4000000000u);
}

// Writes the description once inside its component and once alone, then compares bytes, so the
// nested form must carry its own field count just as the standalone form does.
TEST(PlayerComponents, TheShelvedPlayerIsANestedSpawnDescriptionWithItsOwnFieldCount)
{
    PlayerConfigComponent config;
    config.shelvedPlayer.templateName = "Hero";
    kjtest::Bytes object = kjtest::writeValue(config);
    kjtest::Bytes description = kjtest::writeValue(config.shelvedPlayer);

    // The last record is shelvedPlayer: its id, its size, then the description as written alone.
    const std::size_t at = object.size() - description.size() - 8;
    // The 8 is the record header: 4 bytes of id and 4 of size. With an object of 100 bytes and a
    // description of 40, at is 52, the size is at 56 and the description fills 60 to 99. memcpy is
    // used because the offset need not be aligned for a uint32_t. A field written after
    // shelvedPlayer would break this calculation.
    uint32_t id, size;
    std::memcpy(&id, &object[at], 4);
    std::memcpy(&size, &object[at + 4], 4);
    EXPECT_EQ(id, kj::crc32("shelvedPlayer"));
    EXPECT_EQ(size, uint32_t(description.size()));
    EXPECT_EQ(kjtest::Bytes(object.begin() + std::ptrdiff_t(at + 8), object.end()), description);
}

// Exercises two routes, clone into a new object and ops.copy over one already in use, and holds
// both to the same expectations.
TEST(PlayerComponents, AControlStateCopyTakesItsPendingInputAndHintsWhole)
{
    PlayerControlComponent source = filledControl();
    source.inputEvents.emplace().previous = kj::InputEvent();
    source.inputEvents.emplace().previous = kj::InputEvent();
    source.horizontalMoveInputs.append(InputConfigAction::MoveLeft);
    source.horizontalMoveInputs.append(InputConfigAction::MoveRight);
    source.verticalMoveInputs.append(InputConfigAction::MoveForward);
    source.actionHintText = std::string(130, 'h').c_str();
    source.hintText = "Hold [ACTION_ICON] to throw.";
    // Set so that the two routes can be told apart at the end: the clone comes out with the flag
    // false, the assigned object with it true.
    source.m_initialized = true;

    // The AutoPtr owns the clone and cloned only refers to it, so clone has to stay in scope for
    // the rest of the test.
    kj::AutoPtr<kj::ComponentBase> clone = source.clone();
    auto& cloned = static_cast<PlayerControlComponent&>(*clone);
    PlayerControlComponent assigned;
    // Old content of different lengths shows that copy replaces and does not append: two vertical
    // moves must shrink to the source's one, and one event must grow to two.
    assigned.inputEvents.emplace().previous = kj::InputEvent();
    assigned.verticalMoveInputs.append(InputConfigAction::MoveBackward);
    assigned.verticalMoveInputs.append(InputConfigAction::MoveForward);
    // The destination comes first, the source second.
    kj::typeOf<PlayerControlComponent>()->ops.copy(&assigned, &source);

    // The casts give both list elements the same const pointer type, which the braced list needs
    // for its type to be deduced.
    for (const PlayerControlComponent* copy : {static_cast<const PlayerControlComponent*>(&cloned),
                                               static_cast<const PlayerControlComponent*>(&assigned)}) {
        ASSERT_EQ(copy->inputEvents.count(), 2);
        EXPECT_TRUE(bool(copy->inputEvents[1].previous));
        ASSERT_EQ(copy->horizontalMoveInputs.count(), 2);
        EXPECT_EQ(copy->horizontalMoveInputs[1], InputConfigAction::MoveRight);
        ASSERT_EQ(copy->verticalMoveInputs.count(), 1);
        EXPECT_EQ(copy->verticalMoveInputs[0], InputConfigAction::MoveForward);
        EXPECT_EQ(copy->actionHintText, source.actionHintText);
        // Equal text at a different address: each copy has its own buffer and does not share the
        // source's.
        EXPECT_NE(copy->actionHintText.cStr(), source.actionHintText.cStr());
        EXPECT_EQ(copy->hintText, "Hold [ACTION_ICON] to throw.");
        EXPECT_EQ(copy->teleportToEntrance, "CaveMouth");
        EXPECT_EQ(copy->teleportToPosition.value().y, -40.0f);
    }
    EXPECT_FALSE(cloned.m_initialized);
    EXPECT_TRUE(assigned.m_initialized);

    // Growing the clone's list must leave the source at its two entries.
    cloned.horizontalMoveInputs.append(InputConfigAction::MoveLeft);
    EXPECT_EQ(source.horizontalMoveInputs.count(), 2) << "the arrays are the copies' own";
}

} // namespace
