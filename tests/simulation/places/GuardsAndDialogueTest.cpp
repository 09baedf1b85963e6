/*
 * Checks how guards stop a player, how an arrest ends in a sentence, and how input drives an open
 * dialogue. Guards do not start a conversation themselves: updateGuardedAreas leaves a pending
 * talk on the player's control component, and updatePlayerControl later spends it by asking the
 * startTalkWithEntity rule. The same control step ends arrests, moves the option cursor, confirms
 * options and decides whether in-game control is allowed. The parts that need no world are tested
 * as plain functions over tables, the others on committed entities. Pending ids use -1 for none
 * throughout.
 */
#include "simulation/places/GuardsAndDialogue.h"

#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/GameRuleBinding.h"
#include "simulation/WorldTick.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the order of the request's flags, which the expected lists rely on, and gives gtest a type
// it can compare and print.
std::vector<std::string> flagsOf(const WorldChangeRequest& request)
{
    std::vector<std::string> result;
    for (const kj::String& flag : request.flagsToSet)
        result.emplace_back(flag.cStr());
    return result;
}

// Fills in only the keyboard fields; the pad fields keep their defaults, so the type decides which
// ones count.
kj::InputEvent keyEvent(kj::KeyCode key, uint32_t phase)
{
    kj::InputEvent event;
    event.type = kj::kInputKey;
    event.keyCode = key;
    event.keyPhase = phase;
    return event;
}

kj::InputEvent padEvent(kj::GamePadButton button, uint32_t phase)
{
    kj::InputEvent event;
    event.type = kj::kInputGamepad;
    event.button = button;
    event.gamepadPhase = phase;
    return event;
}

// Runs the guard check alone, without the control step that would spend its result, so the pending
// talk can still be read afterwards.
class Guards : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // The area surrounds the origin and reaches from height 0 to 10. The table below uses
        // those two heights as its bounds.
        map.areas.append(kjtest::squareArea("Area_Oakford_InnYard", {0.0f, 0.0f}, 5.0f, 0.0f, 10.0f));
    }

    // The inventory is there for items that let a player pass, and the interaction camera for the
    // cut that goes with being stopped.
    kj::Entity* addPlayer(const kj::Vector3<float>& position)
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                           InventoryComponent::s_typeId, InteractionCameraComponent::s_typeId});
        component<TransformComponent>(player).position = position;
        return player;
    }
    // The guard's own position plays no part in whether the player is inside the area; it matters
    // when several guards compete to speak.
    kj::Entity* addGuard(const char* area, const kj::Vector3<float>& position, const char* choice)
    {
        kj::Entity* guard =
            commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId});
        component<TransformComponent>(guard).position = position;
        InteractionComponent& interaction = component<InteractionComponent>(guard);
        interaction.guardedAreaName = area;
        interaction.guardedAreaDialogueChoiceId = choice;
        return guard;
    }
    // Puts the item in a right-hand slot. Its template name is what a guard's patterns are matched
    // against.
    static void hold(kj::Entity* player, const char* item)
    {
        ItemSlot& slot = component<InventoryComponent>(player).itemSlots.emplace();
        slot.name = "Hand_R";
        slot.item = kj::makeShared<PersistentEntityData>();
        slot.item->templateName = item;
    }
    void runGuards() { updateGuardedAreas(map); }
};

// Covers the area bounds, the item patterns and a pending teleport. Both height bounds belong to
// the area: 0 and 10 stop the player, -0.01 does not. A pattern ending in a star matches by
// prefix, so "InnKey*" accepts InnKeyBrass, while "InnKey" accepts only that exact name. One
// matching pattern out of several is enough.
TEST_F(Guards, AGuardStopsThePlayerInsideItsAreaUnlessAHeldItemLetsItPass)
{
    const struct {
        const char* name;
        kj::Vector3<float> player;
        const char* guardedArea;
        std::vector<const char*> letsPass;
        const char* held;
        const char* teleport;
        bool expectedStopped;
    } cases[] = {
        {"in the yard", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {}, nullptr, "", true},
        {"on the lower bound", {1.0f, 1.0f, 0.0f}, "Area_Oakford_InnYard", {}, nullptr, "", true},
        {"on the upper bound", {1.0f, 1.0f, 10.0f}, "Area_Oakford_InnYard", {}, nullptr, "", true},
        {"below the yard", {1.0f, 1.0f, -0.01f}, "Area_Oakford_InnYard", {}, nullptr, "", false},
        {"outside the outline", {6.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {}, nullptr, "", false},
        {"a guard of another area", {1.0f, 1.0f, 2.0f}, "Area_Marsh", {}, nullptr, "", false},
        {"a guard of no area", {1.0f, 1.0f, 2.0f}, "", {}, nullptr, "", false},
        {"a prefix pattern passes", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {"InnKey*"}, "InnKeyBrass", "", false},
        {"an exact pattern passes", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {"InnKey"}, "InnKey", "", false},
        {"an exact pattern wants the whole name", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {"InnKey"},
         "InnKeyBrass", "", true},
        {"the wrong item", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {"InnKey*"}, "Bread", "", true},
        {"any of the patterns", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {"Bread", "InnKey*"}, "InnKey", "",
         false},
        {"a player on its way elsewhere", {1.0f, 1.0f, 2.0f}, "Area_Oakford_InnYard", {}, nullptr, "Entrance_Fox",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::EntityDatabase::clear();
        kj::Entity* player = addPlayer(c.player);
        // A player already about to be teleported is left alone, even when standing inside the
        // guarded area.
        component<PlayerControlComponent>(player).teleportToEntrance = c.teleport;
        if (c.held)
            hold(player, c.held);
        kj::Entity* guard = addGuard(c.guardedArea, {3.0f, 0.0f, 0.0f}, "InnGuard_Halt");
        InteractionComponent& interaction = component<InteractionComponent>(guard);
        for (const char* pattern : c.letsPass) {
            // The list is created with the first pattern, so a case without patterns leaves the
            // pointer null. Such a guard still stops the player.
            if (!interaction.guardedAreaRequiredAnyEquippedItem)
                interaction.guardedAreaRequiredAnyEquippedItem = kj::makeShared<kj::Array<kj::String>>();
            interaction.guardedAreaRequiredAnyEquippedItem->append(kj::String(pattern));
        }
        runGuards();
        const PlayerControlComponent& control = component<PlayerControlComponent>(player);
        // Talk id, dialogue choice and camera cut have to agree: a stopped player gets all three,
        // and one let through gets none of them.
        EXPECT_EQ(control.talkEntityId, c.expectedStopped ? guard->m_id : -1);
        EXPECT_EQ(control.talkDialogueChoiceId, kj::String(c.expectedStopped ? "InnGuard_Halt" : ""));
        EXPECT_EQ(component<InteractionCameraComponent>(player).isNextTransitionCut, c.expectedStopped);
    }
}

// The first two guards both stand 2 units from the player, so the order in which they were added
// decides. The third stands 1 unit away and wins although it was added last.
TEST_F(Guards, TheNearestGuardSpeaksAndTheFirstWinsATie)
{
    kj::Entity* player = addPlayer({0.0f, 0.0f, 1.0f});
    kj::Entity* first = addGuard("Area_Oakford_InnYard", {2.0f, 0.0f, 1.0f}, "First");
    addGuard("Area_Oakford_InnYard", {-2.0f, 0.0f, 1.0f}, "Second");
    runGuards();
    EXPECT_EQ(component<PlayerControlComponent>(player).talkEntityId, first->m_id) << "equal distance";

    kj::Entity* nearer = addGuard("Area_Oakford_InnYard", {0.0f, 1.0f, 1.0f}, "Nearer");
    // The talk from the first run is still pending, as nothing has spent it. A new run replaces
    // it, so the guard chosen always matches the latest positions.
    runGuards();
    EXPECT_EQ(component<PlayerControlComponent>(player).talkEntityId, nearer->m_id);
    EXPECT_EQ(component<PlayerControlComponent>(player).talkDialogueChoiceId, kj::String("Nearer"));
}

// The player's own position lies in the yard, but the mount stands at (0, 20), so the yard's guard
// must stay silent. That point is inside both the stables and the stalls. The stalls' guard is 5
// units away and the stables' guard only 1, yet the stalls win because their area comes later in
// the map. Distance decides only among guards of the same area.
TEST_F(Guards, ARiderIsStoppedWhereItsMountIsAndALaterAreaOverridesAnEarlierOne)
{
    map.areas.append(kjtest::squareArea("Area_Oakford_Stables", {0.0f, 20.0f}, 3.0f, 0.0f, 10.0f));
    map.areas.append(kjtest::squareArea("Area_Oakford_Stalls", {0.0f, 20.0f}, 1.0f, 0.0f, 10.0f));
    kj::Entity* player = addPlayer({0.0f, 0.0f, 1.0f});
    kj::Entity* horse = commitEntity({TransformComponent::s_typeId});
    component<TransformComponent>(horse).position = kj::Vector3<float>(0.0f, 20.0f, 1.0f);
    addComponent(player, AttachmentComponent::s_typeId);
    // The attachment to the parent entity is what makes the player a rider; the player's own
    // transform is left where it was.
    component<AttachmentComponent>(player).parentEntityId = horse->m_id;
    addGuard("Area_Oakford_InnYard", {1.0f, 0.0f, 1.0f}, "Yard");
    addGuard("Area_Oakford_Stables", {0.0f, 21.0f, 1.0f}, "Stables");
    kj::Entity* stalls = addGuard("Area_Oakford_Stalls", {0.0f, 25.0f, 1.0f}, "Stalls");
    runGuards();
    EXPECT_EQ(component<PlayerControlComponent>(player).talkEntityId, stalls->m_id);
}

// An ordinary suspect gets the next free numbered flag and the unnumbered one. With _1 and _2
// taken the next is _3, and with 99 taken it is _100. Once 100 are taken no number is added and
// only the plain flag remains. The guilty elf gets no number at all. The expected lists also fix
// the order of the flags.
TEST(ArrestSentence, TheSuspectsFlagsCountUpToAHundred)
{
    const struct {
        const char* name;
        const char* arrested;
        bool isFodder;
        int32_t numberedTaken;
        std::vector<std::string> expected;
    } cases[] = {
        {"the guilty elf", "WoodElf_SnowPeak_05", false, 0,
         {"SuspectInGlassPassage", "GuiltyElfInGlassPassage", "RightElfTypeInGlassPassage"}},
        {"a first suspect", "WoodElf_SnowPeak_02", false, 0, {"SuspectInGlassPassage_1", "SuspectInGlassPassage"}},
        {"of the right kind", "WoodElf_Fodder", true, 2,
         {"SuspectInGlassPassage_3", "RightElfTypeInGlassPassage", "SuspectInGlassPassage"}},
        {"the hundredth", "WoodElf_SnowPeak_02", false, 99, {"SuspectInGlassPassage_100", "SuspectInGlassPassage"}},
        {"the hundred-and-first", "WoodElf_SnowPeak_02", false, 100, {"SuspectInGlassPassage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Set<kj::String> flags;
        // Fills the numbers from 1 without gaps, so the next free number is numberedTaken + 1.
        for (int32_t n = 1; n <= c.numberedTaken; ++n)
            flags.insert(kj::String::format("SuspectInGlassPassage_%d", n));
        const WorldChangeRequest request =
            makeArrestSentence(kj::String(c.arrested), c.isFodder, flags, kj::Vector3<float>(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(flagsOf(request), c.expected);
        EXPECT_EQ(request.world.identifier, kj::String("Interior-SnowPeakCastle"));
        EXPECT_EQ(request.entrance, kj::String("Marker_SnowPeak_GlassPassage_Player"));
        // The position handed in has to travel with the request; y is enough to recognise it,
        // since the three coordinates differ.
        ASSERT_TRUE(request.position.hasValue());
        EXPECT_EQ(request.position->y, 5.0f);
    }
}

// Hidden and unavailable options are skipped, and the cursor does not wrap around at either end.
// An up or down press also switches the HUD to pad use, even when the cursor has nowhere to go.
TEST(DialogueOptions, TheCursorMovesOverSelectableOptionsAndStopsAtBothEnds)
{
    using Mode = QuestDialogOptionMode;
    const struct {
        const char* name;
        std::vector<Mode> modes;
        int32_t current;
        bool isUsingGamePad, up, down;
        int32_t expected;
        bool expectedGamePad;
    } cases[] = {
        {"up on the first", {Mode::Available, Mode::Available}, 0, false, true, false, 0, true},
        {"down on the last", {Mode::Available, Mode::Available}, 1, false, false, true, 1, true},
        {"down skips an unavailable one", {Mode::Available, Mode::Unavailable, Mode::Available}, 0, false, false,
         true, 2, true},
        {"up skips a hidden one", {Mode::Available, Mode::Hidden, Mode::Available}, 2, true, true, false, 0, true},
        {"up wins over down", {Mode::Available, Mode::Available, Mode::Available}, 1, false, true, true, 0, true},
        {"an unselectable current starts from the first", {Mode::Unavailable, Mode::Available, Mode::Available}, 0,
         false, false, true, 2, true},
        {"the mouse's choice stays without a press", {Mode::Available, Mode::Available}, 1, false, false, false, 1,
         false},
        {"the pad snaps to a selectable option", {Mode::Unavailable, Mode::Available}, 0, true, false, false, 1, true},
        {"nothing to select", {Mode::Unavailable}, 0, false, false, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HUDComponent hud;
        for (Mode mode : c.modes)
            hud.questDialogInteractionOptions.emplace().mode = mode;
        // Set after the options are added, since it is an index into them.
        hud.questDialogCurrentInteractionOption = c.current;
        hud.isUsingGamePad = c.isUsingGamePad;
        kj::Array<int> scratch;
        navigateDialogueOptions(hud, c.up, c.down, scratch);
        EXPECT_EQ(hud.questDialogCurrentInteractionOption, c.expected);
        EXPECT_EQ(hud.isUsingGamePad, c.expectedGamePad);
    }
}

// The queue holds the current event first and its earlier state right behind it. Released E and
// pressed E therefore merge into one record, and five queued events become four records.
TEST(PlayerInput, AnEventFollowedByOneOfTheSameKeyTakesItAsItsPrevious)
{
    kj::Array<kj::InputEvent> queued;
    queued.append(keyEvent(kj::KeyCode::E, kj::kKeyReleased));
    queued.append(keyEvent(kj::KeyCode::E, kj::kKeyPressed));
    queued.append(padEvent(kj::GamePadButton::DirPadDown, kj::kGamepadButtonPressed));
    // This event carries no key and follows a pad press, so it must not be taken for that press's
    // earlier state. It becomes a record of its own.
    queued.append(keyEvent(kj::KeyCode::Last, kj::kKeyNone));
    queued.append(keyEvent(kj::KeyCode::Space, kj::kKeyPressed));
    const kj::Array<InputRecord> records = playerInputRecords(queued);
    ASSERT_EQ(records.count(), 4);
    ASSERT_TRUE(records[0].previous.hasValue());
    EXPECT_EQ(records[0].previous->keyPhase, kj::kKeyPressed);
    EXPECT_FALSE(records[1].previous.hasValue()) << "a companion of no key is no previous";
    EXPECT_EQ(records[2].event.keyCode, kj::KeyCode::Last);
    // The last event in the queue has nothing behind it, so it has no previous state.
    EXPECT_FALSE(records[3].previous.hasValue());
}

// Calls updatePlayerControl directly, with one player and one HUD already committed. The guard
// check does not run here, so a pending talk is there only if the test or one of its stubs puts it
// there.
class PlayerControl : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // Binds the Action input to E on the keyboard and A on the pad. The release of E in the
        // tests below confirms an option only through this entry.
        InputConfigEntry& talk = config.inputConfig.emplace();
        talk.action = InputConfigAction::Action;
        talk.keyboard = kj::KeyCode::E;
        talk.gamePad = kj::GamePadButton::A;
        // The world keeps a pointer to the fixture's own config, so a later change to config is
        // seen by the code under test.
        world.gameConfig = &config;
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId,
                               InventoryComponent::s_typeId, ActionComponent::s_typeId});
        hud = commitEntity({HUDComponent::s_typeId});
    }

    PlayerControlComponent& control() { return component<PlayerControlComponent>(player); }
    HUDComponent& hudComponent() { return component<HUDComponent>(hud); }
    // Records the partner on both the HUD and the player, then offers three options with the
    // cursor on the first, so there is room to move down.
    void openDialogue(int32_t with)
    {
        hudComponent().questDialogFocusedEntity = with;
        component<InteractionComponent>(player).focusedEntity = with;
        for (int32_t i = 0; i < 3; ++i)
            hudComponent().questDialogInteractionOptions.emplace();
        hudComponent().questDialogCurrentInteractionOption = 0;
    }
    // Adds a finished record, skipping the pairing of raw events. Records stay until a test
    // removes them, so a second runControl sees the same input again.
    void queue(const kj::InputEvent& event, const kj::InputEvent& previous)
    {
        InputRecord& record = control().inputEvents.emplace();
        record.event = event;
        record.previous = previous;
    }
    // Builds a new context for each run, so a lock applies only to the run that asked for it.
    void runControl(bool lockControl = false)
    {
        TickContext context(world);
        context.lockControl = lockControl;
        updatePlayerControl(context);
    }

    GameConfig config;
    kj::Entity* player = nullptr;
    kj::Entity* hud = nullptr;
};

// Three things can take control away: an open dialogue, a lock, and a dream exit that has reached
// 1. At 0.99 the player still has control.
TEST_F(PlayerControl, InGameControlNeedsNoDialogueNoDreamExitAndNoLock)
{
    kj::Entity* transition = commitEntity({ScreenTransitionComponent::s_typeId});
    const struct {
        const char* name;
        bool isDialogueOpen;
        float dreamExitValue;
        bool lockControl;
        bool expected;
    } cases[] = {
        {"free", false, 0.0f, false, true},
        {"a dialogue open", true, 0.0f, false, false},
        {"leaving a dream", false, 1.0f, false, false},
        {"nearly out of a dream", false, 0.99f, false, true},
        {"locked", false, 0.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hudComponent().questDialogFocusedEntity = c.isDialogueOpen ? 7 : -1;
        component<ScreenTransitionComponent>(transition).dreamExitValue = c.dreamExitValue;
        // Starts from the opposite of the expected result, so a run that leaves the field alone
        // fails in each case.
        control().isInGameControlAllowed = !c.expected;
        runControl(c.lockControl);
        EXPECT_EQ(control().isInGameControlAllowed, c.expected);
    }
}

// The arrest lasts as long as the "UseRightHand" action has a playback. When that goes, one run
// clears the arresting item, gives control back and asks for the earlier equipment to be restored.
TEST_F(PlayerControl, AnArrestLastsWhileTheRightHandIsInUse)
{
    ActionDesc& use = component<ActionComponent>(player).actions.emplace();
    use.name = "UseRightHand";
    use.animationPlayback = kj::makeShared<AnimationPlaybackInfo>();
    control().arrestingItemId = 12;
    control().arrestedEntityId = 13;
    // Starts out false so that the first run shows control is not given back too early.
    control().isInGameControlAllowed = false;
    runControl();
    EXPECT_EQ(control().arrestingItemId, 12);
    EXPECT_FALSE(control().isInGameControlAllowed);

    // The action itself stays in the list; losing its playback is enough to end the arrest.
    use.animationPlayback = nullptr;
    runControl();
    EXPECT_EQ(control().arrestingItemId, -1);
    EXPECT_TRUE(control().isInGameControlAllowed);
    EXPECT_TRUE(component<InventoryComponent>(player).restorePreviouslyEquippedItems);
}

// A talk is tried once. A refusal still clears the target and the choice, so the same talk is not
// asked for again on the next run, but it leaves the sound, the focus and the drawn weapons alone.
TEST_F(PlayerControl, APendingTalkIsSpentWhetherOrNotItOpens)
{
    std::vector<std::string> talks;
    bool opens = false;
    // The stub captures opens by reference, so setting it to true further down changes the answer
    // without binding the rule again.
    world.gameRules.startTalkWithEntity = [&](int32_t playerId, int32_t target, const kj::String& choice) {
        talks.push_back(std::to_string(playerId) + ">" + std::to_string(target) + ":" + choice.cStr());
        return opens;
    };
    // The weapons are drawn; an opened talk puts them away through the game's binding.
    bindGameRules(world);
    addComponent(player, CharacterMotionComponent::s_typeId);
    CharacterMotionComponent& motion = component<CharacterMotionComponent>(player);
    motion.aggroed = true;
    control().talkEntityId = 30;
    control().talkDialogueChoiceId = "InnGuard_Halt";
    runControl();
    EXPECT_EQ(talks, std::vector<std::string>{std::to_string(player->m_id) + ">30:InnGuard_Halt"});
    EXPECT_EQ(control().talkEntityId, -1);
    EXPECT_TRUE(control().talkDialogueChoiceId.isEmpty());
    EXPECT_FALSE(control().isConversationSoundRequested);
    EXPECT_TRUE(motion.aggroed);

    opens = true;
    // Only the target is set again; the choice was cleared by the refused attempt, and a talk
    // opens without one.
    control().talkEntityId = 30;
    runControl();
    EXPECT_EQ(component<InteractionComponent>(player).focusedEntity, 30);
    // The previous focus is set to the same partner as the current one.
    EXPECT_EQ(component<InteractionComponent>(player).focusedEntityPrev, 30);
    EXPECT_TRUE(control().isConversationSoundRequested);
    EXPECT_FALSE(motion.aggroed) << "weapons put away";

    talks.clear();
    control().talkEntityId = 30;
    // A running inventory timer is the exception to the rule that a talk is spent: the rule is not
    // asked and the target stays pending at 30.
    component<PlayerComponent>(player).inventoryFocusTimer = 0.5f;
    runControl();
    EXPECT_TRUE(talks.empty()) << "not while the inventory is about to open";
    EXPECT_EQ(control().talkEntityId, 30);
}

// The same press goes through two runs. Without a dialogue it neither moves the cursor nor
// switches to the pad; once a dialogue is open it moves the cursor from 0 to 1.
TEST_F(PlayerControl, ThePadMovesTheOptionCursorOnlyInAnOpenDialogue)
{
    queue(padEvent(kj::GamePadButton::DirPadDown, kj::kGamepadButtonPressed),
          padEvent(kj::GamePadButton::DirPadDown, kj::kGamepadButtonReleased));
    runControl();
    EXPECT_FALSE(hudComponent().isUsingGamePad) << "no dialogue";

    openDialogue(30);
    runControl();
    EXPECT_EQ(hudComponent().questDialogCurrentInteractionOption, 1);
    EXPECT_TRUE(hudComponent().isUsingGamePad);
    control().inputEvents.removeAll();
    // The stick works like the directional pad, and a previous state of none is as good as
    // released for a new press.
    queue(padEvent(kj::GamePadButton::StickUp, kj::kGamepadButtonPressed),
          padEvent(kj::GamePadButton::StickUp, kj::kGamepadNone));
    runControl();
    EXPECT_EQ(hudComponent().questDialogCurrentInteractionOption, 0);
}

// What confirms is the change from pressed to released. Confirming runs one dialogue step and then
// clears what belonged to the conversation so far: the camera parameters, the permission to
// interact while unconscious and the rescue flag.
TEST_F(PlayerControl, ReleasingTheTalkKeyConfirmsTheOptionAndHoldsControlForAFrame)
{
    std::vector<std::string> steps;
    // Stands in for a dialogue step that hands over to another partner. The pending talk with 31
    // set here is taken up within the same run, which is why the focus ends on 31 and not on 30.
    world.gameRules.updateDialogueScreen = [&](kj::EntityTransaction&, int32_t playerId, int32_t focused) {
        steps.push_back(std::to_string(playerId) + ">" + std::to_string(focused));
        control().talkEntityId = 31;
    };
    world.gameRules.startTalkWithEntity = [](int32_t, int32_t, const kj::String&) { return true; };
    // A fixed frame number makes the expected hold exact: control is allowed again from frame 41 +
    // 1 = 42.
    world.hooks.frameNumber = [] { return 41u; };
    kj::Entity* camera = commitEntity({CameraFollowComponent::s_typeId, TransformComponent::s_typeId,
                                       InteractionCameraComponent::s_typeId});
    component<InteractionCameraComponent>(camera).currentCameraParams = CameraParams();
    quests.questFlags.insert(kj::String("RescuedFromDrowningInElvenCitadel"));
    component<InteractionComponent>(player).isInteractionAllowedWhenUnconscious = true;

    // Queued before the dialogue is open and left in place, so the same release is ignored at
    // first and confirms on the next run.
    queue(keyEvent(kj::KeyCode::E, kj::kKeyReleased), keyEvent(kj::KeyCode::E, kj::kKeyPressed));
    runControl();
    EXPECT_TRUE(steps.empty()) << "no dialogue to confirm";

    openDialogue(30);
    // The capture begins just before the run and is read right after it, so the log line found can
    // only come from this confirmation.
    kjtest::StderrCapture log;
    runControl();
    const std::string logged = log.take();
    EXPECT_EQ(steps, std::vector<std::string>{std::to_string(player->m_id) + ">30"});
    EXPECT_EQ(component<InteractionComponent>(player).focusedEntity, 31) << "the talk the step asked for";
    // A talk that follows out of a dialogue step makes no new conversation sound, unlike one
    // opened from outside a dialogue.
    EXPECT_FALSE(control().isConversationSoundRequested);
    EXPECT_FALSE(component<InteractionCameraComponent>(camera).currentCameraParams.hasValue());
    EXPECT_FALSE(component<InteractionComponent>(player).isInteractionAllowedWhenUnconscious);
    EXPECT_FALSE(quests.questFlags.contains(kj::String("RescuedFromDrowningInElvenCitadel")));
    EXPECT_NE(logged.find("Remove flag \"RescuedFromDrowningInElvenCitadel\".\n"), std::string::npos);
    EXPECT_EQ(control().inGameControlMinFrame, 42u);

    steps.clear();
    control().inputEvents.removeAll();
    // The reverse change, from released to pressed, so only the direction differs from the
    // confirming record.
    queue(keyEvent(kj::KeyCode::E, kj::kKeyPressed), keyEvent(kj::KeyCode::E, kj::kKeyReleased));
    runControl();
    EXPECT_TRUE(steps.empty()) << "a press alone confirms nothing";
}

// Both halves run in one tick: the guard leaves its pending talk and the control step spends it at
// once, so a single tick after the dialogue closes is enough for the rule to be called.
TEST_F(PlayerControl, TheTickRunsTheGuardsOnlyWithoutAnOpenDialogue)
{
    map.areas.append(kjtest::squareArea("Area_Oakford_InnYard", {0.0f, 0.0f}, 5.0f, 0.0f, 10.0f));
    kj::Entity* guard =
        commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId});
    component<InteractionComponent>(guard).guardedAreaName = "Area_Oakford_InnYard";
    component<TransformComponent>(player).position = kj::Vector3<float>(1.0f, 1.0f, 1.0f);
    std::vector<int32_t> talks;
    world.gameRules.startTalkWithEntity = [&](int32_t, int32_t target, const kj::String&) {
        talks.push_back(target);
        // Refuses the talk; the test only needs to know that it was asked for and with whom.
        return false;
    };
    hudComponent().questDialogFocusedEntity = 5;
    tick();
    EXPECT_TRUE(talks.empty());
    hudComponent().questDialogFocusedEntity = -1;
    tick();
    EXPECT_EQ(talks, std::vector<int32_t>{guard->m_id});
}

// The arrested elves, spawned through an entity factory so that the sentence finds their
// templates.
class ArrestWithFactory : public PlayerControl {
protected:
    // Builds from the bottom up: the archive with an inventory config and the template library
    // exist before the factory that is given them, and the world receives its pointer last.
    void SetUp() override
    {
        PlayerControl::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        // The fodder template lists WoodElfFodder among its factions and the guilty one lists
        // none. That gives the sentence two templates to tell apart.
        library = kjtest::loadText("WoodElf_SnowPeak_05 { TransformComponent {} }\n"
                                   "WoodElf_Fodder { TransformComponent {}\n"
                                   "  FactionComponent { ownFactions = ['WoodElf' 'WoodElfFodder'] } }\n");
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        world.entityFactory = factory.get();
        transition = commitEntity({ScreenTransitionComponent::s_typeId});
    }
    // The entities go first, while the factory still exists. The world's pointer is cleared before
    // the factory is destroyed, so the base class does not tear down a world that points at a
    // deleted object.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        PlayerControl::TearDown();
    }
    // Commits before returning, so the elf exists in the database when its id is used for an
    // arrest. A failed spawn gives -1.
    int32_t spawnElf(const char* templateName)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* elf = factory->spawn(transaction, info);
        transaction.commit();
        return elf ? elf->m_id : -1;
    }
    // Arrests the elf and lets the arrest end at once (no right-hand action plays).
    const WorldChangeRequest* sentence(int32_t elf)
    {
        control().arrestingItemId = 3;
        control().arrestedEntityId = elf;
        // Clears the last sentence, so a request found after the run must come from this arrest.
        component<ScreenTransitionComponent>(transition).worldChangeRequest.reset();
        runControl();
        const auto& request = component<ScreenTransitionComponent>(transition).worldChangeRequest;
        // Points into the transition's component, so the result holds only until the next call
        // resets the request or the transition is removed.
        return request ? &*request : nullptr;
    }

    kjtest::GameDir dir;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Declared after the config, parameters and library it was given, so it is also destroyed
    // before them.
    kj::AutoPtr<EntityFactory> factory;
    kj::Entity* transition = nullptr;
};

// Ends four arrests: a fodder elf, the guilty elf, an id that was never spawned, and one with no
// transition. The first two produce a sentence; the other two show that the arrest is over even
// when none can be made.
TEST_F(ArrestWithFactory, TheSentenceReadsTheArrestedElfsTemplateAndNeedsItsSpawnRecord)
{
    const int32_t fodder = spawnElf("WoodElf_Fodder");
    ASSERT_GE(fodder, 0);
    component<TransformComponent>(player).position = kj::Vector3<float>(7.0f, 8.0f, 9.0f);
    const WorldChangeRequest* request = sentence(fodder);
    ASSERT_NE(request, nullptr);
    // No numbered suspect flag is set yet, so the number is 1. The request only lists the flags;
    // it does not put them into the quest flags here.
    EXPECT_EQ(flagsOf(*request), (std::vector<std::string>{"SuspectInGlassPassage_1", "RightElfTypeInGlassPassage",
                                                           "SuspectInGlassPassage"}));
    // The sentence carries the player's position, not that of the arrested elf.
    EXPECT_EQ(request->position->x, 7.0f);

    const int32_t guilty = spawnElf("WoodElf_SnowPeak_05");
    request = sentence(guilty);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(flagsOf(*request)[1], "GuiltyElfInGlassPassage");

    EXPECT_EQ(sentence(999), nullptr) << "no spawn record";
    EXPECT_EQ(control().arrestingItemId, -1) << "the arrest still ends";
    // After this the transition pointer must not be used again. The last arrest is therefore
    // written out by hand, as sentence() would read through that pointer.
    removeEntity(transition);
    control().arrestingItemId = 3;
    control().arrestedEntityId = fodder;
    runControl();
    EXPECT_EQ(control().arrestingItemId, -1) << "without a transition to carry a sentence";
}

} // namespace
