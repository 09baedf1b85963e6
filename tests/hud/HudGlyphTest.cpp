// Button glyphs by pad kind and by the input in use, and the status line's size at a large window.
#include "hud/Hud.h"

#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "graphics/GameGraphics.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/render/Camera.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks how the HUD picks button glyphs, what text size it keeps for the status line, and how
// drawing the dialogue box moves the selection and the cursor. The pad-button test calls its
// lookup directly; the others run with a HUDComponent on entity 1, which the fixture builds and
// lends out by pointer until the database shuts down. The dialogue tests write state into that
// component, draw, and read back what the draw changed. The window size is global, so code that
// changes it saves the old value and puts it back.
TEST(HudGlyphs, GamepadButtonsByPadKind)
{
    struct Case {
        kj::GamePadButton button;
        const char* other;
        const char* ps4;
    };
    // Back and Select share one picture within a pad kind, so a button cannot be told from its
    // glyph's name.
    const Case cases[] = {
        {kj::GamePadButton::A, "ControllerButton-A", "ControllerButton-PS4-Cross"},
        {kj::GamePadButton::Y, "ControllerButton-Y", "ControllerButton-PS4-Triangle"},
        {kj::GamePadButton::RightShoulder, "ControllerButtonSpecial-RB", "ControllerButtonSpecial-PS4-R1"},
        {kj::GamePadButton::Back, "ControllerButtonSpecial-Select", "ControllerButtonSpecial-PS4-Select"},
        {kj::GamePadButton::Select, "ControllerButtonSpecial-Select", "ControllerButtonSpecial-PS4-Select"},
    };
    for (const Case& c : cases) {
        kj::String name;
        ASSERT_TRUE(getGamepadButtonGlyph(c.button, name, false));
        EXPECT_EQ(name, c.other);
        // The same string goes in again, so the lookup has to replace the name left by the first
        // call.
        ASSERT_TRUE(getGamepadButtonGlyph(c.button, name, true));
        EXPECT_EQ(name, c.ps4);
    }
    // A button without a glyph returns false and leaves the caller's string as it was.
    for (kj::GamePadButton none : {kj::GamePadButton::DirPadUp, kj::GamePadButton::LeftTrigger, kj::GamePadButton::Power}) {
        kj::String name = "kept";
        EXPECT_FALSE(getGamepadButtonGlyph(none, name, false));
        EXPECT_EQ(name, "kept");
    }
}

class HudWithEntity : public testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        // The view is a shared object that outlives a single test, so it is registered only while
        // its index is negative.
        if (shared::hudView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::hudView);
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(1, "Hud");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        kj::EntityDatabase::getTransaction().commit();
        // Fetched after the commit, once the database can find the entity. The pointer is borrowed
        // and must not be used after TearDown.
        m_hud = kj::EntityDatabase::findEntity(1)->getComponent<HUDComponent>();
    }
    void TearDown() override { kj::EntityDatabase::shutdown(); }

    HUDComponent* m_hud = nullptr;
};

// With the mouse in use the last argument decides, not the bound key. With the pad in use the
// bindings are searched in order for a button that has a glyph.
TEST_F(HudWithEntity, ActionGlyphFollowsTheInputInUse)
{
    kj::Array<InputConfigEntry> bindings;
    InputConfigEntry& key = bindings.emplace();
    key.action = InputConfigAction::Action;
    key.keyboard = kj::KeyCode::E;
    key.gamePad = kj::GamePadButton::DirPadUp; // no glyph
    InputConfigEntry& pad = bindings.emplace();
    pad.action = InputConfigAction::Action;
    pad.gamePad = kj::GamePadButton::A;

    kj::String name;
    // The binding names the E key, yet the result is the left-click picture; with the last
    // argument false the same call finds nothing.
    EXPECT_TRUE(getActionGlyph(InputConfigAction::Action, bindings, name, false, true));
    EXPECT_EQ(name, "Mods/Trevinor/Textures/MouseIcon-LeftClick-NoCompression");
    EXPECT_FALSE(getActionGlyph(InputConfigAction::Action, bindings, name, false, false)) << "the prompt line";
    EXPECT_FALSE(getActionGlyph(InputConfigAction::Map, bindings, name, false, true));

    // The lookup is not handed this component, so the flag has to reach it through the entity
    // database.
    m_hud->isUsingGamePad = true;
    // DirPadUp in the first entry has no glyph, so the search goes on to A in the second, which
    // gives the Cross on this pad kind.
    EXPECT_TRUE(getActionGlyph(InputConfigAction::Action, bindings, name, true, false));
    EXPECT_EQ(name, "ControllerButton-PS4-Cross") << "the first binding with a glyph";
    EXPECT_FALSE(getActionGlyph(InputConfigAction::Inventory, bindings, name, false, true));
}

TEST_F(HudWithEntity, StatusLineIsScaledOnceByTheWindowHeight)
{
    const CameraClientSize saved = cameraClientSize();
    GameGraphics graphics; // not started: it draws nothing
    GameConfig config;
    kj::EntityTemplateLibrary templates;
    kj::Hash<kj::String, bool, unsigned short> dissolved;
    PerspectiveCamera camera;
    // One HUD serves both window sizes, so a text size changed by the first draw would carry over
    // into the second.
    HUD hud;
    hud.statusCaption.show("Saving completed.");
    for (CameraClientSize size : {CameraClientSize{1280, 720}, CameraClientSize{2560, 1440}}) {
        cameraClientSize() = size;
        {
            // The capture covers the draw alone; the braces end it before the check below.
            kjtest::StderrCapture quiet;
            hud.draw(0.0f, graphics, config, templates, dissolved, nullptr, 0, false, camera, 1.0f, 1.0f, false);
        }
        // Drawn at H / 720 times this: 15.4 pixels at 720, 30.8 at 1440.
        EXPECT_FLOAT_EQ(hud.statusCaption.textSize, 15.4f) << size.height;
    }
    // Failed EXPECT checks do not leave the test, so the global size is still restored for later
    // tests.
    cameraClientSize() = saved;
}

} // namespace

namespace {

// The dialogue box's selection and cursor on a hub that draws nothing (texts measure as empty).
class DialogueBox : public HudWithEntity {
protected:
    void SetUp() override
    {
        // The base comes first: m_hud is null until it has run.
        HudWithEntity::SetUp();
        m_saved = cameraClientSize();
        cameraClientSize() = {1280, 720};
        m_hud->questDialogOpacity = 1.0f;
        m_hud->questDialogOptionOpacity = 1.0f;
        // The cursor's starting place and size differ from the targets the tests expect, so a
        // cursor that failed to move would show.
        m_hud->virtualCursorPosition = {100.0f, 100.0f};
        m_hud->virtualCursorSize = {40.0f, 40.0f};
        m_hud->virtualCursorMousePosition = {5.0f, 5.0f}; // over no option
    }
    void TearDown() override
    {
        cameraClientSize() = m_saved;
        HudWithEntity::TearDown();
    }
    void addOption(QuestDialogOptionMode mode)
    {
        QuestDialogOption& option = m_hud->questDialogInteractionOptions.emplace();
        option.mode = mode;
        option.text = "Go";
    }
    // Draws one frame with the given time to spend. The draw uses that time up, so it is set anew
    // on every call; one second is enough to bring the cursor to its target within the tests'
    // tolerance.
    void draw(float accumulated)
    {
        m_hud->questDialogAccumulatedDt = accumulated;
        kjtest::StderrCapture quiet; // the hub without fonts reports each font it is asked for
        drawDialogueBox(m_graphics, m_config, *m_hud, 26.4f, false, 0.0f);
    }

    GameGraphics m_graphics;
    GameConfig m_config;
    CameraClientSize m_saved;
};

TEST_F(DialogueBox, ASingleOptionIsSelectedWithoutTheMouseAndHiddenOnesCount)
{
    addOption(QuestDialogOptionMode::Available);
    // The mouse is over no option, but with a single option there is nothing to choose, so index 0
    // is selected.
    draw(1.0f);
    EXPECT_EQ(m_hud->questDialogCurrentInteractionOption, 0);
    EXPECT_EQ(m_hud->questDialogAccumulatedDt, 0.0f);
    // The cursor took the option's panel: 0.02 H tall around an empty text.
    EXPECT_NEAR(m_hud->virtualCursorSize.y, 0.02f * 720.0f, 1e-3f);

    // A hidden option still counts towards the total. With two, the mouse at (5, 5) hits neither,
    // the selection becomes -1 and the cursor's height falls from 14.4 to 0.
    addOption(QuestDialogOptionMode::Hidden);
    draw(1.0f);
    EXPECT_EQ(m_hud->questDialogCurrentInteractionOption, -1) << "two options: the mouse decides";
    EXPECT_NEAR(m_hud->virtualCursorSize.y, 0.0f, 1e-3f) << "the missed option shrinks the cursor";
}

TEST_F(DialogueBox, NoAccumulatedTimeLeavesTheCursorAndTheGamepadPicksByIndex)
{
    addOption(QuestDialogOptionMode::Available);
    addOption(QuestDialogOptionMode::Available);
    // With no time to spend, the cursor keeps the size 40 and position 100 from SetUp.
    draw(0.0f);
    EXPECT_EQ(m_hud->virtualCursorSize.x, 40.0f);
    EXPECT_EQ(m_hud->virtualCursorPosition.x, 100.0f);

    m_hud->isUsingGamePad = true;
    // Only indices 0 and 1 exist. The draw keeps the 5 rather than clamping it, and the cursor
    // goes to a default width of 0.03 * 720 = 21.6.
    m_hud->questDialogCurrentInteractionOption = 5; // no such option
    draw(1.0f);
    EXPECT_NEAR(m_hud->virtualCursorSize.x, 0.03f * 720.0f, 1e-3f) << "the default target";
    EXPECT_EQ(m_hud->questDialogCurrentInteractionOption, 5);

    m_hud->questDialogCurrentInteractionOption = 1;
    // A one-time request: the draw clears the flag. The cursor ends at y = 0.4 * 720 = 288 with
    // the height of option 1's panel, 14.4.
    m_hud->questDialogResetVirtualCursorController = true;
    draw(1.0f);
    EXPECT_FALSE(m_hud->questDialogResetVirtualCursorController);
    EXPECT_NEAR(m_hud->virtualCursorPosition.y, 0.4f * 720.0f, 1e-3f) << "at the options' anchor";
    EXPECT_NEAR(m_hud->virtualCursorSize.y, 0.02f * 720.0f, 1e-3f) << "the chosen option's panel";
    EXPECT_EQ(m_hud->questDialogCurrentInteractionOption, 1);
}

} // namespace
