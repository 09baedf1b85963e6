// The world's share of the window's input (the open screen first, the death text's restart, the
// caption skip, the player's pointer) and the gates the in-game state asks before it opens the
// inventory, the map or the pause screen; on an installed interior of the game's content.
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/PlayerComponents.h"
#include "engine/app/InputEvent.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

kj::InputEvent keyPress(kj::KeyCode key)
{
    kj::InputEvent event;
    event.type = kj::kInputKey;
    event.keyPhase = kj::kKeyPressed;
    event.keyCode = key;
    return event;
}

kj::InputEvent mousePress()
{
    kj::InputEvent event;
    event.type = kj::kInputMouse;
    event.mousePhase = kj::MousePhase::ButtonDown;
    event.mouseButton = kj::MouseButton::Left;
    return event;
}

kj::InputEvent mouseTurn()
{
    kj::InputEvent event;
    event.type = kj::kInputMouse;
    event.mousePhase = kj::MousePhase::MoveRelative;
    event.motion = {12, 0};
    return event;
}

// A screen that takes the events it is told to take and counts the rest.
class ListeningScreen : public State {
public:
    explicit ListeningScreen(bool consumes) : m_consumes(consumes) {}
    bool handleInput(const kj::InputEvent&, const kj::InputEvent*) override
    {
        ++heard;
        return m_consumes;
    }
    int heard = 0;

private:
    bool m_consumes;
};

class WorldGatesTest : public kjtest::InstalledWorldTest {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        InputConfigEntry action;
        action.action = InputConfigAction::Action;
        action.keyboard = kj::KeyCode::E;
        config.inputConfig.append(action);
        prepare("Worlds/Interiors/Interior-Mill.txt");
        kjtest::StderrCapture quiet;
        startNewGame();
        impl().frameHooks.skipCaptions = [this] { ++skips; };
        impl().frameHooks.hasActiveCaption = [this] { return fade.hasActiveCaption; };
        impl().frameHooks.screenFade = [this] { return fade; };
    }
    void TearDown() override
    {
        context.stateManager->currentState = kj::SharedPtr<State>();
        InstalledWorldTest::TearDown();
    }
    ListeningScreen* open(bool consumes)
    {
        ListeningScreen* screen = new ListeningScreen(consumes);
        context.stateManager->currentState = kj::SharedPtr<State>(screen);
        return screen;
    }

    int skips = 0;
    HudFadeState fade;
};

// A screen that takes the event ends it there; one that does not still lets the restart and the
// skip see it, but not the player's pointer.
TEST_F(WorldGatesTest, TheOpenScreenHearsTheEventFirst)
{
    EXPECT_TRUE(world->handleInput(mouseTurn(), nullptr)) << "no screen: the pointer turns the camera";
    ListeningScreen* taking = open(true);
    impl().worldScratch.isDeathMessageShown = true;
    EXPECT_TRUE(world->handleInput(keyPress(kj::KeyCode::E), nullptr));
    EXPECT_EQ(taking->heard, 1);
    EXPECT_EQ(skips, 0);
    EXPECT_EQ(world->jobState(), JobState::Idle) << "no restart";
    impl().worldScratch.isDeathMessageShown = false;

    ListeningScreen* passing = open(false);
    EXPECT_FALSE(world->handleInput(mouseTurn(), nullptr)) << "the pointer is not the player's";
    EXPECT_FALSE(world->handleInput(keyPress(kj::KeyCode::Space), nullptr));
    EXPECT_EQ(passing->heard, 2);
    EXPECT_EQ(skips, 1);
}

// A key press skips captions always; a mouse press only while a caption runs and the screen is
// not waiting to fade out or fading out.
TEST_F(WorldGatesTest, KeysSkipCaptionsAndTheMouseOnlyOutsideAFadeOut)
{
    struct Case {
        const char* what;
        kj::InputEvent event;
        bool caption;
        float waitBeforeFadeOut;
        float fadeOut;
        int skips;
    };
    const Case cases[] = {
        {"key, fading out", keyPress(kj::KeyCode::Space), true, 0.0f, 0.5f, 1},
        {"mouse, fading out", mousePress(), true, 0.0f, 0.5f, 0},
        {"mouse, about to fade out", mousePress(), true, 1.0f, 0.0f, 0},
        {"mouse, no caption", mousePress(), false, 0.0f, 0.0f, 0},
        {"mouse, caption, no fade", mousePress(), true, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        skips = 0;
        fade = HudFadeState();
        fade.hasActiveCaption = c.caption;
        fade.waitBeforeFadeOut = c.waitBeforeFadeOut;
        fade.fadeOut = c.fadeOut;
        world->handleInput(c.event, nullptr);
        EXPECT_EQ(skips, c.skips) << c.what;
    }
    // A held key is no press.
    skips = 0;
    const kj::InputEvent held = keyPress(kj::KeyCode::Space);
    world->handleInput(held, &held);
    EXPECT_EQ(skips, 0);
}

// With the death text up the action key loads the last save, or starts a new game without one.
// The press is the restart's: it skips no caption, which would run on the world the job builds.
TEST_F(WorldGatesTest, TheDeathTextRestartsFromTheSaveOrANewGame)
{
    kjtest::StderrCapture quiet;
    fade.hasActiveCaption = true;
    impl().worldScratch.isDeathMessageShown = true;
    EXPECT_FALSE(world->handleInput(keyPress(kj::KeyCode::Space), nullptr));
    EXPECT_EQ(world->jobState(), JobState::Idle) << "another key";
    EXPECT_EQ(skips, 1) << "another key skips the caption";
    skips = 0;
    EXPECT_TRUE(world->handleInput(keyPress(kj::KeyCode::E), nullptr));
    EXPECT_EQ(skips, 0) << "no skip after the new game is asked";
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::NewGameReady) << "no save to load";
    install(JobState::NewGameReady);

    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    impl().worldScratch.isDeathMessageShown = true;
    EXPECT_TRUE(world->handleInput(keyPress(kj::KeyCode::E), nullptr));
    EXPECT_EQ(skips, 0) << "no skip after the load is asked";
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::LoadReady);
}

// The reasons the restart handed to the screens, in order.
std::vector<std::string> shownFailures;
void recordLoadFailure(GameContext&, const kj::String& reason)
{
    shownFailures.emplace_back(reason.cStr());
}

// A save that is there but refused (here left by a stopped save) is no reason for a new game:
// the action key on the death text keeps the world, starts no job and hands the failure with its
// reason to the screens, every time.
TEST_F(WorldGatesTest, TheDeathTextShowsARefusedSaveInsteadOfANewGame)
{
    kjtest::StderrCapture quiet;
    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    kjtest::writeFile(std::string(config.savePath.cStr()) + ".recover", "a marker the start could not read");
    shownFailures.clear();
    context.loadFailureOpener = &recordLoadFailure;
    const std::string reason = "its save was stopped and could not be repaired ('" +
                               std::string(config.savePath.cStr()) + ".recover' is left)";
    for (int press = 1; press <= 2; ++press) {
        impl().worldScratch.isDeathMessageShown = true;
        EXPECT_TRUE(world->handleInput(keyPress(kj::KeyCode::E), nullptr));
        EXPECT_EQ(skips, 0) << "the press was the restart's";
        EXPECT_EQ(world->jobState(), JobState::Idle) << "no new game, no load";
        EXPECT_EQ(impl().jobThread.get(), nullptr);
        EXPECT_TRUE(world->isUsable()) << "the world stays";
        ASSERT_EQ(shownFailures.size(), size_t(press));
        EXPECT_EQ(shownFailures.back(), reason);
    }
    context.loadFailureOpener = nullptr;
}

// The frame puts the death text up once the player's health is used up, and keeps it down while
// any is left; with it up the action key starts the game again.
TEST_F(WorldGatesTest, TheFrameShowsTheDeathTextOnceThePlayerHasNoHealthLeft)
{
    kjtest::StderrCapture quiet;
    std::vector<std::string> texts;
    impl().frameHooks.setDeathText = [&texts](const char* text) { texts.emplace_back(text); };
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    HealthComponent& health = *players[0].health;
    health.healthDamageTaken = health.health - 1.0f;
    world->update(1.0f / 30.0f);
    EXPECT_FALSE(impl().worldScratch.isDeathMessageShown);
    EXPECT_EQ(texts, std::vector<std::string>{""}) << "alive with a point left";

    health.healthDamageTaken = health.health;
    // The first tick of death takes the player's control away, and him out of the player view.
    for (int frame = 0; frame < 3; ++frame)
        world->update(1.0f / 30.0f);
    EXPECT_TRUE(impl().worldScratch.isDeathMessageShown);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "You are dead. Press [ACTION_ICON] to restart.");
    world->handleInput(keyPress(kj::KeyCode::E), nullptr);
    impl().joinJobThread();
    EXPECT_EQ(world->jobState(), JobState::NewGameReady) << "no save: a new game";
}

// The gates, one condition at a time on the installed mill.
TEST_F(WorldGatesTest, TheScreenGates)
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    shared::HUDViewType& huds = registeredView(shared::hudView);
    ASSERT_FALSE(players.isEmpty());
    ASSERT_FALSE(huds.isEmpty());
    PlayerComponent& player = *players[0].player;
    HUDComponent& hud = *huds[0].hud;
    HealthComponent* health = players[0].health;
    QuestComponent* quest = players[0].quest;
    ASSERT_NE(quest, nullptr);
    WorldMap& map = *impl().worldMap;
    ASSERT_NE(map.findArea(kj::String("Mill-Cellar")), nullptr);
    EXPECT_EQ(map.findArea(kj::String("Mill")), nullptr) << "the whole name only";

    struct Case {
        const char* what;
        std::function<void()> set;
        bool menus;
        bool control;
    };
    const Case cases[] = {
        {"the mill lets the inventory open", [] {}, true, true},
        {"the HUD forbids it", [&] { hud.isInventoryMapQuestsAllowed = false; }, false, true},
        {"allowed by the HUD", [&] { hud.isInventoryMapQuestsAllowed = true; }, true, true},
        {"an area that forbids it",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             map.findArea(kj::String("Mill-Cellar"))->isInventoryMapQuestsAllowed = false;
             quest->currentAreas.insert(kj::String("Mill-Cellar"));
         },
         false, true},
        {"an area that allows it where the HUD does not",
         [&] {
             hud.isInventoryMapQuestsAllowed = false;
             map.findArea(kj::String("Mill-Cellar"))->isInventoryMapQuestsAllowed = true;
             quest->currentAreas.insert(kj::String("Mill-Cellar"));
         },
         true, true},
        {"inventory focus at 0",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             player.inventoryFocusTimer = 0.0f;
         },
         false, true},
        {"a quest dialogue",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             hud.questDialogFocusedEntity = 7;
         },
         false, true},
        {"a caption",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             fade.hasActiveCaption = true;
         },
         false, false},
        {"fading out",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             fade.fadeOut = 0.2f;
         },
         false, false},
        {"fading in, 2 s left",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             fade.fadeIn = 2.0f;
         },
         false, false},
        {"fading in, 1.5 s left",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             fade.fadeIn = 1.5f;
         },
         false, true},
        {"dead",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             health->healthDamageTaken = health->health;
         },
         false, true},
        {"dead in the bonfire's world",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             health->healthDamageTaken = health->health;
             map.worldId.filename = "World-Intro-Bonfire-001";
         },
         true, true},
        {"everything dreams",
         [&] {
             hud.isInventoryMapQuestsAllowed = true;
             impl().questStorage.questFlags.insert(kj::String("EverythingDreams"));
         },
         true, false},
        {"to be woken",
         [&] {
             hud.isInventoryMapQuestsAllowed = false;
             impl().questStorage.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
         },
         false, false},
        {"to be woken at the shipwreck",
         [&] {
             hud.isInventoryMapQuestsAllowed = false;
             impl().questStorage.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
             impl().questStorage.questFlags.insert(kj::String("CanWakeUpAtShipwreck"));
         },
         false, true},
        {"the butterfly dream",
         [&] {
             hud.isInventoryMapQuestsAllowed = false;
             impl().isPlayerButterflyDream = true;
         },
         false, false},
    };
    ASSERT_NE(health, nullptr);
    const bool hudAllows = hud.isInventoryMapQuestsAllowed;
    const WorldId worldId = map.worldId;
    for (const Case& c : cases) {
        hud.isInventoryMapQuestsAllowed = hudAllows;
        hud.questDialogFocusedEntity = -1;
        player.inventoryFocusTimer = -1.0f;
        health->healthDamageTaken = 0.0f;
        quest->currentAreas.clear();
        map.findArea(kj::String("Mill-Cellar"))->isInventoryMapQuestsAllowed = kj::Maybe<bool>();
        map.worldId = worldId;
        impl().questStorage.questFlags.remove(kj::String("EverythingDreams"));
        impl().questStorage.questFlags.remove(kj::String("WakeSleepingPlayerUp"));
        impl().questStorage.questFlags.remove(kj::String("CanWakeUpAtShipwreck"));
        impl().isPlayerButterflyDream = false;
        fade = HudFadeState();
        c.set();
        EXPECT_EQ(world->canOpenMenuScreens(), c.menus) << c.what;
        EXPECT_EQ(world->isPlayerControlAllowed(), c.control) << c.what;
    }
    impl().jobState = JobState::Running;
    EXPECT_FALSE(world->canOpenMenuScreens()) << "a job replaces the world";
    EXPECT_FALSE(world->handleInput(keyPress(kj::KeyCode::Space), nullptr));
    impl().jobState = JobState::Idle;

    // A failed world: the fade and the caption of the world it replaced run down no more, and
    // hold nothing (the pause screen opens over the failure, so the game can be left).
    fade.fadeIn = 3.0f;
    fade.hasActiveCaption = true;
    impl().destroyCurrentWorld();
    EXPECT_FALSE(world->isPlayerControlAllowed()) << "no failure yet";
    impl().errorMessage = "WORLD \"World\" FAILED:\nUnable to create player entity";
    EXPECT_TRUE(world->isPlayerControlAllowed());
}

} // namespace
