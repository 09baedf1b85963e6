// One HUD frame on OpenGL (llvmpipe): a caption of a text sequence, the prompt line with its key
// cap, and the dialogue box with a name, a line and two options, read back and compared with the
// reference picture kept in reference/HudFrame.png.
#include "hud/BossView.h"
#include "hud/Hud.h"
#include "hud/WorldHud.h"

#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"

#include "data/AssetData.h"
#include "data/PersistentEntityData.h"
#include "game/DataPaths.h"
#include "game/EntityLabels.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"

#include "engine/app/Shell.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <initializer_list>
#include <vector>

namespace {

using namespace graphicstest;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

class HudFrameTest : public GameGraphicsFrameTest {
protected:
    HudFrameTest() : GameGraphicsFrameTest(kWidth, kHeight) {}

    void SetUp() override
    {
        GameGraphicsFrameTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(start());
        m_savedSize = cameraClientSize();
        cameraClientSize() = {kWidth, kHeight};

        kj::EntityDatabase::clear();
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::hudView),
                                     static_cast<kj::EntityView*>(&shared::interactionView),
                                     static_cast<kj::EntityView*>(&shared::displayMessageView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
    }
    void TearDown() override
    {
        kj::EntityDatabase::shutdown();
        cameraClientSize() = m_savedSize;
        for (kj::Handle<kj::SubTexture2D>& t : m_textures)
            m_graphics->releaseUserTexture(t);
        GameGraphicsFrameTest::TearDown();
    }

    // A 4 x 4 texture of one colour with a border of another, registered under name.
    void addTexture(const char* name, kj::RGBA inside, kj::RGBA border)
    {
        uint8_t pixels[4 * 4 * 4];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const kj::RGBA c = (x == 0 || y == 0 || x == 3 || y == 3) ? border : inside;
                uint8_t* p = &pixels[(y * 4 + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        kj::Handle<kj::SubTexture2D> user = m_graphics->createUserTexture(4, 4, pixels);
        kj::registerResource<kj::SubTexture2D>(name, kj::makeShared<kj::SubTexture2D>(*user.get()));
        m_textures.append(user);
    }

    // A texture of one colour, width x height texels, registered under name.
    kj::Handle<kj::SubTexture2D> addSolid(const char* name, int width, int height, kj::RGBA colour)
    {
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = colour.r, pixels[i + 1] = colour.g, pixels[i + 2] = colour.b, pixels[i + 3] = colour.a;
        kj::Handle<kj::SubTexture2D> user = m_graphics->createUserTexture(width, height, pixels.data());
        kj::registerResource<kj::SubTexture2D>(name, kj::makeShared<kj::SubTexture2D>(*user.get()));
        m_textures.append(user);
        return kj::getResource<kj::SubTexture2D>(name);
    }

    // The HUD entity and a player, both in their views.
    void makeHudAndPlayer()
    {
        if (shared::playerView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::playerView);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.createEntity(1, "Hud")->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        kj::Entity* player = transaction.createEntity(2, "Player");
        for (kj::ComponentBase* c : std::initializer_list<kj::ComponentBase*>{
                 new PlayerComponent(), new PlayerControlComponent(), new TransformComponent(),
                 new InteractionComponent(), new CrosshairComponent()})
            player->addComponent(kj::AutoPtr<kj::ComponentBase>(c));
        transaction.commit();
        ASSERT_EQ(shared::playerView.count(), 1);
    }

    // One HUD frame over a plain scene (its colour as RGBA bytes in memory order), read back
    // (with the fixture's configuration unless another is given).
    std::vector<uint8_t> drawFrame(HUD& hud, bool isDeathPromptShown,
                                   const GameConfig* config = nullptr, uint32_t scene = 0xFF806040u)
    {
        GameGraphics& g = *m_graphics;
        g.clearColorTargets();
        ScreenCamera camera;
        camera.setViewport(0, 0, kWidth, kHeight);
        g.setCamera(camera);
        g.setActiveRenderQueue(GameGraphics::OpaqueDepthless);
        g.drawSprite({0, 0, float(kWidth), float(kHeight)}, g.nullTexture(), nullptr, &scene);
        g.flush();
        hud.draw(0.0f, g, config ? *config : m_hudConfig, m_templates, m_dissolved, nullptr, 0, isDeathPromptShown,
                 m_worldCamera, 1.0f, 1.0f, false);
        return readBack();
    }

    template <class Test>
    int count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1, Test test)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(at(pixels, x, y));
        return n;
    }

    kj::Array<kj::Handle<kj::SubTexture2D>> m_textures;
    CameraClientSize m_savedSize;
    GameConfig m_hudConfig; // no bindings: key caps without a letter
    kj::EntityTemplateLibrary m_templates;
    kj::Hash<kj::String, bool, unsigned short> m_dissolved;
    PerspectiveCamera m_worldCamera;
};

TEST_F(HudFrameTest, CaptionPromptAndDialogueBoxMatchTheReference)
{
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    addTexture("InteractionButton-Red", {200, 30, 30, 255}, {120, 10, 10, 255});
    addTexture("Dialogue-ChoiceInactive", {0, 0, 0, 0}, {255, 255, 255, 255});

    kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(1, "Hud");
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
    kj::EntityDatabase::getTransaction().commit();
    HUDComponent& h = *kj::EntityDatabase::findEntity(1)->getComponent<HUDComponent>();
    // Half way through the box's fade-out, as the prompt fades in.
    h.questDialogOpacity = 0.5f;
    h.questDialogOptionOpacity = 1.0f;
    h.questDialogNameText = "FERRYMAN";
    h.questDialogMessageText = "Cross for a coin?";
    h.questDialogTypeInCounter = 100.0f;
    h.questDialogNpcTextAnchor = {0.5f, 0.2f};
    h.questDialogOptionAnchor = {0.95f, 0.4f};
    QuestDialogOption& yes = h.questDialogInteractionOptions.emplace();
    yes.text = "Yes";
    yes.isQuestAdvancing = true;
    h.questDialogInteractionOptions.emplace().text = "No";
    h.virtualCursorMousePosition = {10.0f, 10.0f}; // over no option

    HUD hud;
    HUDCaption& caption = hud.captionQueue.emplace();
    caption.textSize = 28.0f;
    caption.show("The river is wide.");
    caption.fadeInTime = 0.0f;
    hud.captionQueueOffsetY = 10.0f;
    hud.promptText = "Press [ACTION_ICON] to board";
    hud.statusCaption.show("Saving completed.");
    hud.statusCaption.fadeInTime = 0.0f;

    GameConfig config;
    InputConfigEntry& binding = config.inputConfig.emplace();
    binding.action = InputConfigAction::Action;
    binding.keyboard = kj::KeyCode::F;

    const std::vector<uint8_t> pixels = drawFrame(hud, false, &config);

    EXPECT_EQ(h.questDialogCurrentInteractionOption, -1) << "the mouse is over no option";
    EXPECT_EQ(h.questDialogAccumulatedDt, 0.0f);

    auto count = [&](int x0, int y0, int x1, int y1, auto test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(at(pixels, x, y));
        return n;
    };
    auto light = [](const uint8_t* p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; };
    auto red = [](const uint8_t* p) { return p[0] > p[2] + 30 && p[0] > p[1] + 30; };
    auto green = [](const uint8_t* p) { return p[1] > 180 && p[0] < 200 && p[2] < 120; };
    // The dark panels over the scene's blue (0x80).
    auto panel = [](const uint8_t* p) { return p[2] > 70 && p[2] < 110 && p[0] < 70; };
    auto boxed = [](const uint8_t* p) { return p[2] < 60 && p[0] < 30; };
    EXPECT_GT(count(240, 185, 400, 210, light), 150) << "the caption under the centre";
    EXPECT_GT(count(240, 185, 400, 210, boxed), 500) << "its black box";
    EXPECT_GT(count(240, 318, 400, 345, light), 60) << "the prompt near the bottom, half faded in";
    EXPECT_GT(count(290, 318, 320, 345, red), 40) << "the key cap in the prompt";
    EXPECT_GT(count(260, 45, 380, 95, panel), 1500) << "the dialogue panel";
    EXPECT_GT(count(260, 45, 380, 95, light), 100) << "the name and the line";
    EXPECT_GT(count(570, 140, 610, 160, green), 15) << "the quest-advancing option";
    EXPECT_GT(count(500, 0, 640, 20, light), 30) << "the status line, top right";
    const uint8_t* sceneCorner = at(pixels, 2, 350);
    EXPECT_NEAR(sceneCorner[2], 0x80, 2) << "the scene where the HUD draws nothing";

    EXPECT_TRUE(matchesReference("HudFrame", kWidth, kHeight, pixels, {2, 0.002}));
}

// Over a bright sky a caption that fades (in or out) stays white, lighter than its fading box:
// the status line's "Saving completed." and a caption of the column, each half way through its
// fade-out. Dimmed in its colour as well as its alpha, the text turned a grey darker than the box.
TEST_F(HudFrameTest, AFadingCaptionStaysLighterThanItsBoxOverABrightSky)
{
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 255});
    ASSERT_NO_FATAL_FAILURE(makeHudAndPlayer());
    HUD hud;
    hud.statusCaption.show("Saving completed.");
    HUDCaption& caption = hud.captionQueue.emplace();
    caption.textSize = 48.0f;
    caption.show("1.sav loaded!");
    for (HUDCaption* c : {&hud.statusCaption, &caption}) {
        c->fadeInTime = 0.0f;
        c->showTime = 0.0f;
        c->fadeOutTime = 0.5f * c->fadeOutDuration;
    }
    const uint32_t sky = 0xFFF0E8E0u;
    const std::vector<uint8_t> pixels = drawFrame(hud, false, nullptr, sky);

    struct Area {
        const char* name;
        int x0, y0, x1, y1;
    };
    const Area areas[] = {{"the status line", 400, 0, 640, 24}, {"the column", 160, 170, 480, 215}};
    for (const Area& area : areas) {
        SCOPED_TRACE(area.name);
        // The box: the rows and then the columns mostly darker than the sky (the text's shadow
        // spills over the sky beside it); the lightest pixel within it is the text's.
        auto dark = [&](int x, int y) { return at(pixels, x, y)[0] < 0xD0; };
        auto span = [](const std::vector<int>& counts, int first, int& from, int& to) {
            const int most = *std::max_element(counts.begin(), counts.end());
            from = -1, to = -2;
            for (int i = 0; i < int(counts.size()); ++i)
                if (most > 0 && counts[size_t(i)] * 5 >= most * 4) {
                    from = from < 0 ? first + i : from;
                    to = first + i;
                }
        };
        std::vector<int> rows(size_t(area.y1 - area.y0)), columns(size_t(area.x1 - area.x0));
        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                rows[size_t(y - area.y0)] += dark(x, y);
        int top = 0, bottom = 0, left = 0, right = 0;
        span(rows, area.y0, top, bottom);
        ASSERT_LE(top, bottom) << "a box is drawn";
        for (int y = top; y <= bottom; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                columns[size_t(x - area.x0)] += dark(x, y);
        span(columns, area.x0, left, right);
        int lightest = 0, darkest = 255;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                lightest = std::max<int>(lightest, at(pixels, x, y)[0]);
                darkest = std::min<int>(darkest, at(pixels, x, y)[0]);
            }
        // Half faded, the box leaves about two thirds of the sky (0xE0 in red): near 150.
        EXPECT_GT(lightest, 175) << "the text is lighter than its box (darkest " << darkest
                                 << ", box " << left << "," << top << " to " << right << ","
                                 << bottom << ")";
    }
}

// The place banner ("Oakford" over its hour) stands at the top of the world's frame, but not
// under a menu screen (the main menu over the running world, the pause screen): there it is left
// out while its timers run on. The status line stays, in its corner.
TEST_F(HudFrameTest, ThePlaceBannerIsLeftOutUnderAMenuScreen)
{
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    ASSERT_NO_FATAL_FAILURE(makeHudAndPlayer());
    if (shared::transitionView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::transitionView);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    auto* transition = new ScreenTransitionComponent();
    transition->masterIntensity = 1.0f;
    transaction.createEntity(3, "Transition")
        ->addComponent(kj::AutoPtr<kj::ComponentBase>(transition));
    transaction.commit();

    HUD hud;
    hud.captions[0].show("Oakford");
    hud.captions[1].show("9.05 a.m.");
    hud.statusCaption.show("1.sav loaded!");
    for (HUDCaption* c : {&hud.captions[0], &hud.captions[1], &hud.statusCaption})
        c->fadeInTime = 0.0f;
    auto light = [](const uint8_t* p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; };
    for (const bool underScreen : {false, true}) {
        SCOPED_TRACE(underScreen ? "under a screen" : "in the world");
        hud.isUnderScreen = underScreen;
        const std::vector<uint8_t> pixels = drawFrame(hud, false);
        EXPECT_EQ(count(pixels, 200, 10, 440, 70, light) > 100, !underScreen) << "the banner";
        EXPECT_GT(count(pixels, 500, 0, 640, 20, light), 30) << "the status line";
    }
    EXPECT_EQ(hud.captions[0].text, kj::String("Oakford")) << "the banner is kept for the world";
}

// The prompt line shows the world's prompt, else the player's action prompt, else its hint; with
// the death prompt up only the world's.
TEST_F(HudFrameTest, ThePromptFallsBackToThePlayersActionPromptThenItsHint)
{
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    addTexture("InteractionButton-Red", {200, 30, 30, 255}, {120, 10, 10, 255});
    ASSERT_NO_FATAL_FAILURE(makeHudAndPlayer());
    PlayerControlComponent& control = *shared::playerView[0].playerControl;
    struct Case {
        const char* world;
        const char* action;
        const char* hint;
        bool death;
        bool text, cap;
    };
    const Case cases[] = {
        {"", "", "", false, false, false},
        {"", "Press [ACTION_ICON] to unmount.", "", false, true, true},
        {"", "", "Press [MAP_ICON] for the map.", false, true, true},
        {"", "", "Follow the road north.", false, true, false},
        {"", "Hold [ACTION_ICON] to throw.", "Follow the road north.", false, true, true},
        {"Rest here for the night.", "Press [ACTION_ICON] to unmount.", "", false, true, false},
        {"", "Press [ACTION_ICON] to unmount.", "Follow the road north.", true, false, false},
        {"Rest here for the night.", "Press [ACTION_ICON] to unmount.", "", true, true, false},
    };
    auto light = [](const uint8_t* p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; };
    auto red = [](const uint8_t* p) { return p[0] > p[2] + 30 && p[0] > p[1] + 30; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.world << "\", \"" << c.action << "\", \"" << c.hint << "\""
                                        << (c.death ? " with the death prompt" : ""));
        HUD hud;
        hud.promptText = c.world;
        control.actionHintText = c.action;
        control.hintText = c.hint;
        const std::vector<uint8_t> pixels = drawFrame(hud, c.death);
        EXPECT_EQ(count(pixels, 100, 318, 540, 350, light) > 40, c.text);
        EXPECT_EQ(count(pixels, 100, 318, 540, 350, red) > 40, c.cap);
    }
}

// Each player's crosshair stands at its place, its height a share of the window's and its width
// by its texture's aspect; not while the death prompt is up.
TEST_F(HudFrameTest, ThePlayersCrosshairIsDrawnAtItsPlaceAndSize)
{
    ASSERT_NO_FATAL_FAILURE(makeHudAndPlayer());
    CrosshairComponent& crosshair = *shared::playerView[0].crosshair;
    auto green = [](const uint8_t* p) { return p[1] > 180 && p[0] < 60 && p[2] < 60; };
    HUD hud;
    EXPECT_EQ(count(drawFrame(hud, false), 0, 0, kWidth, kHeight, green), 0) << "no texture, no crosshair";

    crosshair.texture = addSolid("Crosshair-Wide", 8, 4, {0, 220, 0, 255});
    crosshair.size = 0.1f;             // 36 pixels tall
    crosshair.position = {0.25f, 0.5f}; // centred at (160, 180)
    const std::vector<uint8_t> pixels = drawFrame(hud, false);
    EXPECT_GT(count(pixels, 126, 164, 194, 196, green), 64 * 32) << "72 by 36 about the centre";
    EXPECT_EQ(count(pixels, 0, 0, kWidth, kHeight, green), count(pixels, 122, 160, 198, 200, green))
        << "nothing beyond it";
    EXPECT_EQ(count(pixels, 0, 0, 120, kHeight, green), 0);

    EXPECT_EQ(count(drawFrame(hud, true), 0, 0, kWidth, kHeight, green), 0) << "the death prompt hides it";
}

// A dialogue that opens while the window has the focus puts the pointer on its first choice: the
// choice drawn highlighted is the one the action key takes, wherever the pointer was. Without the
// focus the pointer stays where it was, over no choice, and nothing is highlighted.
TEST_F(HudFrameTest, AnOpeningDialogueHighlightsTheChoiceUnderThePointerItMovedThere)
{
    ASSERT_NO_FATAL_FAILURE(makeHudAndPlayer());
    HUDComponent& h = *kj::EntityDatabase::findEntity(1)->getComponent<HUDComponent>();
    const bool wasFocused = shell().focused;
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "the window focused" : "the window not focused");
        h.questDialogFocusedEntity = -1; // no dialogue open before this one
        showQuestDialogText(7, kj::String("A wolf takes our sheep."), kj::String());
        h.questDialogOpacity = h.questDialogOptionOpacity = 1.0f;
        h.questDialogTypeInCounter = 100.0f;
        h.questDialogNpcTextAnchor = {0.5f, 0.2f};
        h.questDialogOptionAnchor = {0.95f, 0.4f};
        for (const char* text : {"Accept.", "Decline."})
            h.questDialogInteractionOptions.emplace().text = text;
        h.virtualCursorMousePosition = {10.0f, 10.0f};
        shell().focused = focused;
        HUD hud;
        drawFrame(hud, false);
        shell().focused = wasFocused;
        EXPECT_FALSE(h.questDialogResetVirtualCursorMouse) << "served once";
        EXPECT_EQ(h.questDialogCurrentInteractionOption, focused ? 0 : -1);
        const kj::Vector2<float> pointer = h.virtualCursorMousePosition;
        if (focused) {
            // On the first choice's panel, right of the screen's centre, below the line.
            EXPECT_GT(pointer.x, 0.5f * kWidth);
            EXPECT_NEAR(pointer.y, 0.4f * kHeight, 0.05f * kHeight);
            drawFrame(hud, false);
            EXPECT_EQ(h.questDialogCurrentInteractionOption, 0) << "and stays highlighted while it rests";
        } else {
            EXPECT_EQ(pointer.x, 10.0f);
            EXPECT_EQ(pointer.y, 10.0f);
        }
    }
}

} // namespace

namespace {

// One frame of the panels of play: the innkeeper's label with her health bar and the verb
// "Talk" beside the Action key cap, the boss bar of the marsh troll at the top, the quick-slot
// row with the sword at the top left and the vitals under it, over a plain scene. Compared with
// reference/HudPanels.png.
class HudPanelsFrameTest : public HudFrameTest {
protected:
    void SetUp() override
    {
        HudFrameTest::SetUp();
        if (IsSkipped())
            return;
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::labelView),
                                     static_cast<kj::EntityView*>(&bossView),
                                     static_cast<kj::EntityView*>(&shared::itemView),
                                     static_cast<kj::EntityView*>(&shared::playerView),
                                     static_cast<kj::EntityView*>(&shared::transitionView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
    }

    template <class T>
    T& add(kj::Entity* e)
    {
        T* c = new T();
        e->addComponent(kj::AutoPtr<kj::ComponentBase>(c));
        return *c;
    }

    void addIconTemplate(const char* name, const char* icon)
    {
        kj::AutoPtr<kj::EntityTemplate> t(new kj::EntityTemplate(name));
        kj::EntityTemplate::ComponentEntry entry;
        InventoryIconComponent* c = new InventoryIconComponent();
        c->textureName = icon;
        entry.prototype = kj::AutoPtr<kj::ComponentBase>(c);
        entry.type = entry.prototype->getType();
        t->addComponent(entry);
        m_templates.add(std::move(t));
    }
};

TEST_F(HudPanelsFrameTest, LabelBossBarQuickSlotsAndVitalsMatchTheReference)
{
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    addTexture("InteractionButton-Red", {200, 30, 30, 255}, {120, 10, 10, 255});
    addTexture("HUD-HealthBar-Back", {20, 20, 20, 220}, {0, 0, 0, 255});
    addTexture("HUD-HealthBar-Front", {200, 40, 40, 255}, {120, 20, 20, 255});
    addTexture("HUD-HealthBar-Front-Grayscale", {230, 230, 230, 255}, {150, 150, 150, 255});
    addTexture("HUD-HealthBar-ChangeIndicator", {255, 255, 255, 255}, {255, 255, 255, 255});
    addTexture("IconBackground-QuickSlot-NoCompression", {60, 50, 40, 200}, {160, 140, 100, 255});
    addTexture("IconBackground-QuickSlotActive-NoCompression", {90, 80, 40, 220}, {250, 210, 90, 255});
    addTexture("Icon-Sword", {0, 0, 0, 0}, {200, 210, 230, 255});
    addTexture("Inventory-PaperDoll-QuickSlot-Shovel-NoCompression", {0, 0, 0, 0}, {90, 90, 90, 160});
    addIconTemplate("Sword", "Icon-Sword");

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    HUDComponent& h = add<HUDComponent>(transaction.createEntity(1, "Hud"));
    h.inventoryIconAnimationTimer = 1.0f; // the panels faded in

    kj::Entity* player = transaction.createEntity(2, "Player");
    add<PlayerComponent>(player);
    add<PlayerControlComponent>(player);
    add<TransformComponent>(player);
    add<InteractionComponent>(player).focusedEntity = 3;
    HealthComponent& vitals = add<HealthComponent>(player);
    vitals.healthDamageTakenVisualization = 30.0f;
    vitals.armor = 40.0f;
    add<StaminaComponent>(player).staminaSpent = 50.0f;
    InventoryComponent& inventory = add<InventoryComponent>(player);
    EquipOp& sword = inventory.baselineOps.emplace();
    sword.slotName = "Weapon_R";
    sword.item = kj::makeShared<PersistentEntityData>();
    sword.item->templateName = "Sword";
    inventory.quickEquipSlotItems.append(kj::SharedPtr<PersistentEntityData>());

    kj::Entity* innkeeper = transaction.createEntity(3, "Innkeeper");
    LabelComponent& label = add<LabelComponent>(innkeeper);
    label.visibility = 1.0f;
    label.state = LabelState::Visible;
    label.showBars = true;
    add<TransformComponent>(innkeeper).position = kj::Vector3<float>(0.0f, 0.0f, 1.8f);
    add<NameComponent>(innkeeper).name = "Innkeeper";
    InteractionComponent& talk = add<InteractionComponent>(innkeeper);
    talk.type = InteractionType::Talk;
    talk.isInteractionActionable = true;
    add<HealthComponent>(innkeeper).healthDamageTakenVisualization = 40.0f;

    kj::Entity* troll = transaction.createEntity(4, "MarshTroll");
    BossComponent& boss = add<BossComponent>(troll);
    boss.isVisible = true;
    boss.isNameDisplayed = true;
    add<TransformComponent>(troll);
    add<NameComponent>(troll).name = "The Marsh Troll";
    HealthComponent& trollHealth = add<HealthComponent>(troll);
    trollHealth.armor = 60.0f;
    trollHealth.armorDamageTaken = 20.0f;
    trollHealth.healthDamageTaken = 25.0f;
    transaction.commit();

    m_worldCamera.setPerspective(0, 0, kWidth, kHeight, 0.3f, 300.0f, 60.0f);
    m_worldCamera.position = kj::Vector3<float>(0.0f, -6.0f, 1.2f);
    m_worldCamera.target = kj::Vector3<float>(0.0f, 0.0f, 1.2f);
    m_worldCamera.updateView();

    HUD hud;
    GameConfig config;
    InputConfigEntry& binding = config.inputConfig.emplace();
    binding.action = InputConfigAction::Action;
    binding.keyboard = kj::KeyCode::F;
    const std::vector<uint8_t> pixels = drawFrame(hud, false, &config);

    auto light = [](const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; };
    auto red = [](const uint8_t* p) { return p[0] > p[2] + 60 && p[0] > p[1] + 60; };
    auto blue = [](const uint8_t* p) { return p[2] > 140 && p[0] < 80 && p[1] > 70 && p[1] < 170; };
    auto dark = [](const uint8_t* p) { return p[0] < 0x30 && p[1] < 0x40 && p[2] < 0x50; };
    EXPECT_GT(count(pixels, 200, 5, 440, 30, light), 80) << "the boss's name at the top centre";
    EXPECT_GT(count(pixels, 160, 28, 480, 42, light), 300) << "its health bar";
    EXPECT_GT(count(pixels, 10, 14, 140, 24, blue), 300) << "the player's armour bar under the health bar";
    EXPECT_GT(count(pixels, 0, 0, 140, 80, light), 100) << "the sword and the vitals at the top left";
    EXPECT_GT(count(pixels, 260, 60, 380, 160, light), 40) << "the innkeeper's name above her";
    EXPECT_GT(count(pixels, 260, 60, 400, 200, red), 40) << "her health bar and the key cap of Talk";
    EXPECT_LT(count(pixels, 200, 290, 440, 335, light) + count(pixels, 200, 290, 440, 335, dark), 5)
        << "no throw-strength bar while no throw is charged";
    EXPECT_TRUE(matchesReference("HudPanels", kWidth, kHeight, pixels, {2, 0.002}));
}

} // namespace

namespace {

TEST_F(HudPanelsFrameTest, BarsWhoseTexturesAreMissingDrawNothing)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    add<HUDComponent>(transaction.createEntity(1, "Hud")).inventoryIconAnimationTimer = 1.0f;
    kj::Entity* player = transaction.createEntity(2, "Player");
    add<PlayerComponent>(player);
    add<PlayerControlComponent>(player);
    add<TransformComponent>(player);
    add<InteractionComponent>(player);
    add<HealthComponent>(player).armor = 40.0f;
    add<StaminaComponent>(player);
    transaction.commit();
    HUD hud;
    const std::vector<uint8_t> pixels = drawFrame(hud, false);
    auto scene = [](const uint8_t* p) { return p[0] == 0x40 && p[1] == 0x60 && p[2] == 0x80; };
    EXPECT_EQ(count(pixels, 0, 0, 200, 40, scene), 200 * 40) << "no white boxes where the bars would be";
}

} // namespace

namespace {

// The pictures the build draws for the HUD, loaded as the running game loads them: the atlas by
// WorldHud, the quick-slot images from the mod's texture folder. With a gamepad: the D-pad and its
// Y button, the active and the plain slot background, the empty slots' silhouettes, the
// ammunition icon and the value bars of the vitals. Compared with reference/HudPictures.png.
TEST_F(HudPanelsFrameTest, TheBuiltPicturesDrawThePadTheSlotsAndTheBars)
{
    std::filesystem::copy(KJ_HUD_DATA_DIR, m_dir.file("Mods/Trevinor/Textures"),
                          std::filesystem::copy_options::recursive);
    WorldHud::loadAtlas(*m_graphics);
    ASSERT_TRUE(kj::findResource<kj::SubTexture2D>("HUD-DirectionalPad")) << "the atlas registers its pictures";
    for (const char* marker : {"Dialogue-ChoiceInactive", "Dialogue-ChoiceActive"})
        EXPECT_TRUE(kj::findResource<kj::SubTexture2D>(marker)) << marker << ": a dialogue's answer would get a white square";
    GameConfig paths;
    paths.modConfig.textureDirs.append(kj::String("Textures"));
    buildDataPathTable(&paths);
    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    addTexture("Icon-Sling", {0, 0, 0, 0}, {200, 210, 230, 255});
    addTexture("Icon-Apple", {0, 0, 0, 0}, {90, 200, 60, 255});
    addIconTemplate("Sling", "Icon-Sling");
    addIconTemplate("Apple", "Icon-Apple");
    ItemComponent* sling = new ItemComponent();
    sling->maxBulletCount = 12;
    kj::EntityTemplate::ComponentEntry entry;
    entry.prototype = kj::AutoPtr<kj::ComponentBase>(sling);
    entry.type = entry.prototype->getType();
    m_templates.getTemplate("Sling")->addComponent(entry);

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    HUDComponent& h = add<HUDComponent>(transaction.createEntity(1, "Hud"));
    h.inventoryIconAnimationTimer = 1.0f;
    h.isUsingGamePad = true;
    kj::Entity* player = transaction.createEntity(2, "Player");
    add<PlayerComponent>(player);
    add<PlayerControlComponent>(player);
    add<TransformComponent>(player);
    add<InteractionComponent>(player);
    HealthComponent& vitals = add<HealthComponent>(player);
    vitals.healthDamageTakenVisualization = 35.0f;
    vitals.armor = 40.0f;
    vitals.armorDamageTaken = 10.0f;
    add<StaminaComponent>(player).staminaSpent = 30.0f;
    InventoryComponent& inventory = add<InventoryComponent>(player);
    for (const char* name : {"Sling", "Apple"}) {
        kj::SharedPtr<PersistentEntityData> item = kj::makeShared<PersistentEntityData>();
        item->templateName = name;
        item->itemBulletCount = 7;
        inventory.quickEquipSlotItems.append(item);
    }
    inventory.quickEquipSlotItems.append(kj::SharedPtr<PersistentEntityData>());
    inventory.activeQuickEquipSlot = 0;
    add<PickUpThrowComponent>(player).strengthMultiplier = 0.6f; // a throw being charged
    transaction.commit();

    HUD hud;
    const std::vector<uint8_t> pixels = drawFrame(hud, false);
    buildDataPathTable(nullptr);
    auto red = [](const uint8_t* p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; };
    auto gold = [](const uint8_t* p) { return p[0] > 180 && p[1] > 130 && p[2] < 110; };
    auto dark = [](const uint8_t* p) { return p[0] < 0x30 && p[1] < 0x40 && p[2] < 0x50; };
    EXPECT_GT(count(pixels, 0, 0, 160, 24, red), 200) << "the health bar's red front at the top left";
    EXPECT_GT(count(pixels, 0, 200, 200, 360, gold), 60) << "the Y button and the active slot's rim";
    EXPECT_GT(count(pixels, 0, 200, 200, 360, dark), 800) << "the D-pad and the slots' backgrounds";
    // The throw-strength bar at the bottom centre, its light front over 60% of its dark back.
    auto pale = [](const uint8_t* p) { return p[0] > 110 && p[1] > 130 && p[2] > 150; };
    EXPECT_GT(count(pixels, 250, 300, 330, 322, pale), 100) << "the charged part of the throw-strength bar";
    EXPECT_LT(count(pixels, 340, 300, 390, 322, pale), 5) << "no charge beyond 60%";
    EXPECT_GT(count(pixels, 340, 300, 390, 322, dark), 200) << "the bar's back beyond the charge";
    EXPECT_TRUE(matchesReference("HudPictures", kWidth, kHeight, pixels, {2, 0.002}));
}

// The prompts' pictures the build draws: a key cap for keyboard letters (and one with its E), a
// glyph for every pad button that has one on either kind of pad, and the left-click mouse. The
// map hint then shows the red cap with the bound key's letter in the gap left for it.
TEST_F(HudPanelsFrameTest, TheBuiltKeyCapAndButtonGlyphsShowTheBoundKeyInTheMapHint)
{
    std::filesystem::copy(KJ_HUD_DATA_DIR, m_dir.file("Mods/Trevinor/Textures"),
                          std::filesystem::copy_options::recursive);
    WorldHud::loadAtlas(*m_graphics);
    for (const char* name : {"InteractionButton-Red", "InteractionButton-Red-WithLetterE"})
        EXPECT_TRUE(kj::findResource<kj::SubTexture2D>(name)) << name;
    int glyphs = 0;
    for (int32_t b = 0; b < int32_t(kj::GamePadButton::Last); ++b)
        for (bool isPS4 : {false, true}) {
            kj::String name;
            if (!getGamepadButtonGlyph(kj::GamePadButton(b), name, isPS4))
                continue;
            ++glyphs;
            EXPECT_TRUE(kj::findResource<kj::SubTexture2D>(name.cStr())) << name.cStr();
        }
    EXPECT_EQ(glyphs, 18) << "nine buttons with a glyph, on two kinds of pad";
    EXPECT_TRUE(std::filesystem::exists(std::string(KJ_HUD_DATA_DIR) + "/MouseIcon-LeftClick-NoCompression.png"));

    addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    add<HUDComponent>(transaction.createEntity(1, "Hud")).inventoryIconAnimationTimer = 1.0f;
    transaction.commit();
    GameConfig config;
    config.ensureDefaultBindings(); // the map on M
    HUD hud;
    hud.promptText = "Press [MAP_ICON] for the map.";
    const std::vector<uint8_t> pixels = drawFrame(hud, false, &config);
    // The cap's red in the prompt's line, and the letter's white within the cap.
    auto red = [](const uint8_t* p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; };
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 300; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (red(at(pixels, x, y)))
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(right, 0) << "no key cap in the prompt";
    EXPECT_GT(count(pixels, left, top, right + 1, bottom + 1, red), 100) << "a cap, not a speck";
    EXPECT_LT(right - left, 30) << "one cap";
    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    EXPECT_GT(count(pixels, left, top, right + 1, bottom + 1, white), 15) << "the letter M on the cap";
}

} // namespace

namespace {

// The label pass on screen: one labelled entity in front of the camera, the label's box and
// header over a plain scene, read back. Health fronts and key caps are red.
class LabelPassFrameTest : public HudPanelsFrameTest {
protected:
    void SetUp() override
    {
        HudPanelsFrameTest::SetUp();
        if (IsSkipped())
            return;
        addTexture("Dialogue-Rectangle", {255, 255, 255, 255}, {255, 255, 255, 128});
        addTexture("InteractionButton-Red", {200, 30, 30, 255}, {120, 10, 10, 255});
        addTexture("HUD-HealthBar-Back", {20, 20, 20, 220}, {0, 0, 0, 255});
        addTexture("HUD-HealthBar-Front", {200, 40, 40, 255}, {120, 20, 20, 255});
        m_worldCamera.setPerspective(0, 0, kWidth, kHeight, 0.3f, 300.0f, 60.0f);
        m_worldCamera.position = kj::Vector3<float>(0.0f, -6.0f, 1.2f);
        m_worldCamera.target = kj::Vector3<float>(0.0f, 0.0f, 1.2f);
        m_worldCamera.updateView();
    }

    // The HUD entity, a player focused on focused, and the labelled entity 3, shown in full.
    kj::Entity* addScene(int32_t focused)
    {
        kj::EntityDatabase::clear();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        add<HUDComponent>(transaction.createEntity(1, "Hud")).inventoryIconAnimationTimer = 1.0f; // faded in
        kj::Entity* player = transaction.createEntity(2, "Player");
        add<PlayerComponent>(player);
        add<PlayerControlComponent>(player);
        add<TransformComponent>(player);
        add<InteractionComponent>(player).focusedEntity = focused;
        kj::Entity* e = transaction.createEntity(3, "Villager");
        LabelComponent& label = add<LabelComponent>(e);
        label.visibility = 1.0f;
        label.state = LabelState::Visible;
        label.showBars = true;
        add<TransformComponent>(e).position = kj::Vector3<float>(0.0f, 0.0f, 1.8f);
        add<NameComponent>(e).name = "Villager";
        return e;
    }

    std::vector<uint8_t> draw()
    {
        kj::EntityDatabase::getTransaction().commit();
        HUD hud;
        return drawFrame(hud, false);
    }

    // The first and the last row with a pixel other than the scene's about the middle, -1 for none.
    std::pair<int, int> drawnRows(const std::vector<uint8_t>& pixels)
    {
        std::pair<int, int> rows(-1, -1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 200; x < 440; ++x) {
                const uint8_t* p = at(pixels, x, y);
                if (p[0] != 0x40 || p[1] != 0x60 || p[2] != 0x80) {
                    if (rows.first < 0)
                        rows.first = y;
                    rows.second = y;
                    break;
                }
            }
        return rows;
    }

    template <class T>
    static T& component(kj::Entity* e)
    {
        return *kj::requiredComponent<T>(*e);
    }

    static bool isRed(const uint8_t* p) { return p[0] > p[2] + 60 && p[0] > p[1] + 60; }
};

// The health bar of a label shows while the bar is not full, unless the label hides its bars;
// a threatening enemy shows it whatever it holds.
TEST_F(LabelPassFrameTest, AFullBarIsHiddenUnlessTheEnemyThreatens)
{
    const struct {
        const char* what;
        float damage;
        bool isThreatening, areBarsHidden, isShown;
    } cases[] = {
        {"full", 0.0f, false, false, false},
        {"full, threatening", 0.0f, true, false, true},
        {"damaged", 40.0f, false, false, true},
        {"damaged, bars hidden", 40.0f, false, true, false},
        {"damaged, bars hidden, threatening", 40.0f, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addScene(-1);
        component<LabelComponent>(e).areValueBarsHidden = c.areBarsHidden;
        add<HealthComponent>(e).healthDamageTakenVisualization = c.damage;
        AggroListItem& aggro = add<AIControlComponent>(e).s.aggroList.emplace();
        aggro.isPlayer = true;
        aggro.isAggroedAt = c.isThreatening;
        const std::vector<uint8_t> pixels = draw();
        const int red = count(pixels, 0, 0, kWidth, kHeight, isRed);
        if (c.isShown)
            EXPECT_GT(red, 40);
        else
            EXPECT_EQ(red, 0);
        EXPECT_GT(count(pixels, 260, 40, 380, 160, [](const uint8_t* p) { return p[0] > 150 && p[1] > 150; }), 40)
            << "the name is drawn in every case";
    }
}

// The label is measured first; one whose top would lie 30 pixels above the window is drawn 30
// pixels lower, its top on the window's edge. One inside the window stays where it is asked.
TEST_F(LabelPassFrameTest, ALabelWhoseTopLiesAboveTheWindowIsPushedDownIntoIt)
{
    addScene(-1);
    const std::pair<int, int> natural = drawnRows(draw());
    ASSERT_GT(natural.first, 40) << "the label stands well inside the window";
    const int height = natural.second - natural.first;

    const struct {
        const char* what;
        int raise; // pixels the label is asked to move up
        int top;   // the drawn top row expected
    } cases[] = {
        {"asked to y -30: pushed down by 30", natural.first + 30, 0},
        {"asked to y 10: where it is asked", natural.first - 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addScene(-1);
        component<LabelComponent>(e).textOffset.y = -float(c.raise) / float(kHeight);
        const std::pair<int, int> rows = drawnRows(draw());
        EXPECT_NEAR(rows.first, c.top, 1);
        EXPECT_NEAR(rows.second - rows.first, height, 1) << "the whole label, not cut at the edge";
    }
}

// A Steal names a bone for its verb: the verb and its key cap stand at the bone when the model
// has it, and nowhere when it lacks it, while the label is still drawn.
TEST_F(LabelPassFrameTest, AVerbBoneTheModelLacksDrawsNoPromptButTheLabelStays)
{
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>);
    cell->resource = kj::Handle<AssetData>::createNew();
    cell->resource->staticSkeleton = kj::SharedPtr<StaticSkeleton>(new StaticSkeleton);
    cell->resource->staticSkeleton->boneNames.append(kj::String("Root"));
    cell->resource->staticSkeleton->boneNames.append(kj::String("Hand"));
    const struct {
        const char* what;
        const char* bone;
        bool isPromptShown;
    } cases[] = {{"the model has the bone", "Hand", true}, {"the model lacks the bone", "Tail", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addScene(3);
        InteractionComponent& steal = add<InteractionComponent>(e);
        steal.type = InteractionType::Steal;
        steal.isInteractionActionable = true;
        steal.stealBoneName = c.bone;
        add<InstanceComponent>(e);
        kj::EntityDatabase::getTransaction().commit();
        InstanceComponent& instance = component<InstanceComponent>(e);
        instance.asset = kj::Handle<AssetData>("figure", cell);
        instance.dynamicSkeleton.modelPoses.resize(2);
        instance.dynamicSkeleton.modelPoses[1].translation = kj::Vector3<float>(1.5f, 0.0f, 0.3f);
        const std::vector<uint8_t> pixels = draw();
        // The bone projects right of the label and below it, about (398, 227).
        const int caps = count(pixels, 0, 0, kWidth, kHeight, isRed);
        if (c.isPromptShown) {
            EXPECT_GT(count(pixels, 360, 190, kWidth, kHeight, isRed), 40) << "the key cap at the bone";
            EXPECT_EQ(caps, count(pixels, 360, 190, kWidth, kHeight, isRed)) << "and nowhere else";
        } else {
            EXPECT_EQ(caps, 0) << "no key cap anywhere";
        }
        EXPECT_GT(count(pixels, 260, 40, 380, 160, [](const uint8_t* p) { return p[0] > 150 && p[1] > 150; }), 40)
            << "the label's name";
    }
}

} // namespace
