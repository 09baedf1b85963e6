#include "application/Pelkaton.h"
#include "application/InputScript.h"

#include "session/GameContext.h"
#include "application/StateGame.h"
#include "engine/core/Exception.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/Camera.h"
#include "engine/render/RendererD3D11.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "graphics/GameGraphics.h"
#include "renderer/MeshRenderer.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "ui/StateScreenMainMenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long the tests wait, a millisecond at a time, for another thread to get somewhere: the
// graphics thread compiles the hub's and the world renderer's effects, which takes seconds in a
// sanitizer build on a busy machine.
constexpr int kWaitMilliseconds = 30000;

// One drawn text as the painter received it.
struct Drawn {
    std::string text;
    float x, y, size;
    ScreenAlign align;
    int alpha;
    uint8_t rgb[3];
    bool shadow;
    std::string font;
    float wrapWidth;
};

class RecordingPainter : public ScreenPainter {
public:
    void clear(GameGraphics&) override { ++clears; }
    void begin(GameGraphics&, int32_t width, int32_t height) override
    {
        ++begins;
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
    }
    void drawText(GameGraphics&, const ScreenText& t) override
    {
        texts.push_back({t.text, t.x, t.y, t.size, t.align, t.color[3], {t.color[0], t.color[1], t.color[2]}, t.shadow,
                         t.font ? t.font : "", t.wrapWidth});
    }
    void end(GameGraphics&) override { ++ends; }

    void reset()
    {
        texts.clear();
        clears = begins = ends = 0;
    }
    const Drawn* find(const std::string& text) const
    {
        for (const Drawn& d : texts)
            if (d.text == text)
                return &d;
        return nullptr;
    }

    std::vector<Drawn> texts;
    int clears = 0, begins = 0, ends = 0;
};

// Services with a graphics initialisation the test releases, a clock it sets and a painter that
// records; no sound device, no data archive.
class FakeServices : public PelkatonServices {
public:
    // The tests run jobs of their own: the application's start of the new game is counted.
    bool startNewGame(World&) override
    {
        ++newGamesStarted;
        return true;
    }
    int32_t newGamesStarted = 0;
    int32_t initGraphics(GameGraphics& graphics, GameConfig* config, BackgroundJobQueue* jobQueue) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [this] { return graphicsMayFinish; });
        if (realGraphics)
            return graphics.init(config, jobQueue);
        if (graphicsFailure)
            graphicsFailure();
        return graphicsCode;
    }
    // Without the game's effects there is no mesh renderer to make.
    kj::AutoPtr<MeshRenderer> createMeshRenderer() override
    {
        if (meshRendererFailure)
            meshRendererFailure();
        return realGraphics ? PelkatonServices::createMeshRenderer() : kj::AutoPtr<MeshRenderer>();
    }
    kj::AutoPtr<GameAudio> createAudio(GameConfig& config, kj::FileSystem& files) override
    {
        if (realAudio)
            return PelkatonServices::createAudio(config, files);
        return kj::AutoPtr<GameAudio>(new GameAudio());
    }
    void loadAtlas(GameGraphics&, const char* path) override
    {
        atlases.push_back(path);
        if (missingAtlas && std::string(path).find(missingAtlas) != std::string::npos)
            throw kj::IOException(kj::String::format("texture %s not found!", path));
    }
    kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates() override
    {
        return kj::AutoPtr<kj::EntityTemplateLibrary>(new kj::EntityTemplateLibrary);
    }
    double now() override { return clock; }
    ScreenPainter& painter() override { return realPainter ? gameScreenPainter() : recorder; }

    void releaseGraphics()
    {
        std::lock_guard<std::mutex> lock(mutex);
        graphicsMayFinish = true;
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable released;
    bool graphicsMayFinish = false;
    int32_t graphicsCode = 0;
    std::function<void()> graphicsFailure;
    std::function<void()> meshRendererFailure;
    const char* missingAtlas = nullptr;
    std::vector<std::string> atlases;
    double clock = 0;
    RecordingPainter recorder;
    bool realPainter = false;
    // The hub's own start instead of the code above.
    bool realGraphics = false;
    // The program's own audio on the sound system.
    bool realAudio = false;
};

class PelkatonTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_config = new GameConfig;
        m_config->ensureDefaultBindings();
        installGameConfig(m_config);
        shell().clientSize[0] = 1280;
        shell().clientSize[1] = 720;
        shell().focused = true;
        m_services = new FakeServices;
    }
    void TearDown() override
    {
        if (m_application) {
            m_services->releaseGraphics(); // the destructor waits for the graphics thread
            m_application = kj::AutoPtr<kj::Application>();
        } else if (!m_handedOver) {
            delete m_services;
        }
        m_services = nullptr;
        m_handedOver = false;
        installGameConfig(nullptr);
    }

    void start()
    {
        ApplicationPaths paths{m_dir.path().c_str(), m_dir.path().c_str()};
        m_handedOver = true;
        m_application = Pelkaton::create(paths, kj::AutoPtr<PelkatonServices>(m_services));
        app().onResize(1280, 720);
    }
    Pelkaton& app() { return static_cast<Pelkaton&>(*m_application); }

    // Lets the graphics thread finish and waits until its outcome is published.
    void finishGraphics(int32_t stage)
    {
        m_services->releaseGraphics();
        for (int i = 0; i < kWaitMilliseconds && app().initStage() < stage; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(app().initStage(), stage);
    }
    void frame(float step)
    {
        m_services->clock += step;
        app().update(step);
        m_services->recorder.reset();
        app().render(0);
    }
    World* waitForWorld()
    {
        StateGame* game = app().game();
        if (!game)
            return nullptr;
        for (int i = 0; i < kWaitMilliseconds && !game->world(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return game->world();
    }

    kjtest::TempDir m_dir;
    GameConfig* m_config = nullptr;
    FakeServices* m_services = nullptr; // the application's, once started
    bool m_handedOver = false;
    kj::AutoPtr<kj::Application> m_application;
};

// From the start to "Loading..." and the end of the intro, on a clock of quarter seconds: nothing
// is drawn before the first frame's work; the intro's timers start over on the main thread once
// the graphics are ready; the two lines fade in, hold, fade out and drift left; "Loading..."
// fades in and, once the world's job has finished, out; the intro ends when the third part has
// lasted 9 seconds and the world is collected.
TEST_F(PelkatonTest, StagesFromStartToLoadingAndTheEndOfTheIntro)
{
    start();
    EXPECT_EQ(app().initStage(), 0);
    kj::InputEvent key;
    key.type = kj::kInputKey;
    key.keyCode = kj::KeyCode::Space;
    key.keyPhase = kj::kKeyPressed;
    app().onInputEvent(key); // before the first frame: dropped
    for (int i = 0; i < 8; ++i) {
        frame(0.25f);
        EXPECT_EQ(m_services->recorder.clears + m_services->recorder.begins, 0) << "nothing drawn before stage 2";
    }
    EXPECT_FLOAT_EQ(app().introTotalTime(), 2.0f);
    finishGraphics(1);
    EXPECT_FLOAT_EQ(app().introTotalTime(), 2.0f) << "the graphics thread leaves the intro's timers alone";
    EXPECT_TRUE(m_services->atlases.empty());

    const float w = 1280, h = 720;
    struct Checkpoint {
        int frame;         // quarter seconds since the graphics were ready
        int line;          // the intro line drawn, -1 none
        int lineAlpha;
        float drift;       // how far the line has moved left
        int loadingAlpha;  // -1: "Loading..." not drawn
        int stage;
    };
    const std::vector<Checkpoint> checkpoints = {
        {1, 0, 21, 0.25f, 255, 2},   // fade in; "Loading..." has faded in while the graphics started
        {12, 0, 255, 3.0f, 255, 2},  {20, 0, 255, 5.0f, 255, 2},   {32, 0, 127, 8.0f, 255, 2},
        {36, 0, 0, 9.0f, 255, 2},    {40, 1, 0, 10.0f, 255, 2},    {52, 1, 255, 10.0f, 255, 2},
        {74, 1, 63, 10.0f, 255, 2},  {79, 1, 0, 10.0f, 255, 2},
        // The world's job has finished before frame 80: "Loading..." fades out.
        {80, -1, 0, 0, 212, 2},      {81, -1, 0, 0, 170, 2},       {84, -1, 0, 0, 42, 2},
        {85, -1, 0, 0, -1, 2},
        {115, -1, 0, 0, -1, 2},      {116, -1, 0, 0, -1, 3},
    };
    World* world = nullptr;
    size_t next = 0;
    for (int k = 1; k <= 120 && next < checkpoints.size(); ++k) {
        if (k == 80) {
            world = waitForWorld();
            ASSERT_NE(world, nullptr);
            EXPECT_EQ(world->jobState(), JobState::Idle);
            // A job of the test's own publishes a world of one map.
            World::Impl& impl = world->impl();
            ASSERT_TRUE(impl.startJobThread([&impl] {
                kj::SharedPtr<NewWorld> record(new NewWorld);
                record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
                impl.generatedWorlds.insert(kj::String("test"), record);
                impl.publishWorld(record.get(), JobState::NewGameReady);
            }));
            for (int i = 0; i < kWaitMilliseconds && world->jobState() == JobState::Running; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(world->jobState(), JobState::NewGameReady);
        }
        frame(0.25f);
        if (k == 1) {
            ASSERT_NE(app().context()->input, nullptr);
            EXPECT_EQ(app().context()->input->queuedEvents().count(), 0) << "the early event was not kept";
            EXPECT_FLOAT_EQ(app().introLineTime(), 0.25f) << "the timers started over at the first frame";
            ASSERT_EQ(m_services->atlases.size(), 3u);
        }
        const Checkpoint& c = checkpoints[next];
        if (k != c.frame)
            continue;
        ++next;
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(app().initStage(), c.stage);
        const RecordingPainter& r = m_services->recorder;
        EXPECT_EQ(r.clears, 1);
        if (c.stage == 3) {
            EXPECT_FALSE(app().introRunning());
            EXPECT_TRUE(r.texts.empty());
            EXPECT_TRUE(app().game()->isWorldReady());
            EXPECT_EQ(world->jobState(), JobState::Idle) << "collected";
            EXPECT_EQ(world->impl().publishedWorld.load(), nullptr);
            ASSERT_NE(world->impl().worldMap, nullptr) << "the published world is installed";
            EXPECT_EQ(world->impl().worldMap, (*world->impl().generatedWorlds.find("test"))->worldMap.get());
            EXPECT_TRUE(world->isJobCollectedByWorld());
            EXPECT_EQ(app().game()->updates, 1) << "the game updates from the frame the intro ended";
            EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(app().context()->getCurrentState().get()), nullptr)
                << "the player sees the main menu";
            continue;
        }
        ASSERT_TRUE(app().introRunning());
        EXPECT_EQ(r.begins, 1);
        EXPECT_EQ(r.ends, 1);
        const Drawn* line = c.line < 0 ? nullptr : r.find(Pelkaton::kIntroLines[c.line]);
        EXPECT_EQ(line != nullptr, c.line >= 0);
        EXPECT_EQ(r.find(Pelkaton::kIntroLines[1 - (c.line < 0 ? 0 : c.line)]), nullptr);
        if (line) {
            EXPECT_EQ(line->alpha, c.lineAlpha);
            EXPECT_EQ(line->rgb[0], 200);
            EXPECT_FLOAT_EQ(line->x, (c.line == 0 ? w * 0.25f : w * 0.5f) - c.drift);
            EXPECT_FLOAT_EQ(line->y, c.line == 0 ? h * 0.4f : h * 0.6f);
            EXPECT_FLOAT_EQ(line->size, 28.0f);
            EXPECT_EQ(line->align, ScreenAlign::TopLeft);
            EXPECT_EQ(line->font, "Font-AccidentalPresidency");
        }
        const Drawn* loading = r.find("Loading...");
        EXPECT_EQ(loading != nullptr, c.loadingAlpha >= 0);
        if (loading) {
            EXPECT_EQ(loading->alpha, c.loadingAlpha);
            EXPECT_EQ(loading->rgb[0], 100);
            EXPECT_EQ(loading->align, ScreenAlign::BottomRight);
            EXPECT_FLOAT_EQ(loading->x, w - 2);
            EXPECT_FLOAT_EQ(loading->y, h - 2);
            EXPECT_FLOAT_EQ(loading->size, 20.0f);
            EXPECT_EQ(loading->font, "Font-AccidentalPresidency");
        }
    }
    EXPECT_EQ(next, checkpoints.size());
    EXPECT_EQ(m_services->newGamesStarted, 1) << "the new game starts once, when the world exists";
}

// A world with no job to wait for (none started, or one that failed) ends the loading late in the
// intro's last part: the intro ends after its 9 s and the main menu opens over the world.
TEST_F(PelkatonTest, WithoutAWorldJobTheIntroEndsInTheMainMenu)
{
    start();
    EXPECT_TRUE(shell().relativeMouse) << "the mouse is captured from the start";
    finishGraphics(1);
    frame(0.25f);
    ASSERT_NE(waitForWorld(), nullptr);
    ASSERT_TRUE(app().game()->isInitDone());
    EXPECT_TRUE(shell().relativeMouse) << "and through the intro";
    int frames = 1;
    for (; frames < 200 && app().introRunning(); ++frames) {
        frame(0.25f);
        if (frames == 108) {
            const Drawn* loading = m_services->recorder.find("Loading...");
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->alpha, 255) << "still loading 7.25 s into the last part";
        }
    }
    EXPECT_EQ(frames, 116) << "20 s of lines, then 9 s";
    EXPECT_EQ(app().initStage(), 3);
    EXPECT_TRUE(app().game()->isWorldReady());
    auto* menu = dynamic_cast<StateScreenMainMenu*>(app().context()->getCurrentState().get());
    ASSERT_NE(menu, nullptr);
    frame(0.25f);
    EXPECT_EQ(menu->fadeState, ScreenFadeState::FadeIn) << "the menu runs";
    EXPECT_EQ(app().context()->getCurrentState().get(), menu) << "opened once";
    EXPECT_FALSE(shell().relativeMouse) << "a mouse player points at the menu";
}

// The first frame loads the three atlases, the font atlas under the one name the fonts load it
// by (the font directory of the configuration and its name), so it is loaded once.
// The program's audio reads its sounds from the game's folder, else the data archive: with an
// empty folder the main-menu music comes from the archive the build packs (beside the tests), is
// registered under its file's stem and plays, and the start logs no sound that could not be read.
TEST_F(PelkatonTest, TheMainMenuMusicLoadsFromTheDataArchiveAndPlays)
{
    setenv("ALSOFT_DRIVERS", "null", 1); // OpenAL Soft's output that plays into nothing
    m_services->realAudio = true;
    kjtest::StderrCapture capture;
    start();
    const std::string log = capture.take();
    GameAudio& audio = *app().context()->audio;
    auto* sound = static_cast<kj::SoundSystem*>(audio.soundSystem());
    ASSERT_TRUE(sound && sound->isActive()) << log;
    EXPECT_EQ(log.find("SoundSystem:"), std::string::npos) << log;
    const kj::Handle<Sound> music = findSoundHandle("TrevinorMainMenuV1");
    ASSERT_TRUE(music.hasValue()) << log;
    EXPECT_GT(sound->getSoundLength(music->sfxHandle), 1.0f);
    kj::SoundChannel* channel = audio.playSoundByName("TrevinorMainMenuV1", 1.0f, true, nullptr, false, false, false);
    ASSERT_NE(channel, nullptr);
    sound->update();
    EXPECT_TRUE(sound->isPlaying(channel));
}

// Text parameters in the game's baked default font (glyph metrics only, no texture).
Fonter::Params bakedFontParams()
{
    const std::string fontFile = std::string(KJ_FONT_DATA_DIR) + "/Font-AccidentalPresidency.fnt";
    kj::SharedPtr<kj::SubTexture2D> page =
        kj::makeShared<kj::SubTexture2D>(nullptr, "Glyphs", 1024, 1024, kj::Vector4<float>(1.0f, 1.0f, 0.0f, 0.0f));
    kj::Handle<kj::SubTexture2D> glyphs(
        "Glyphs", kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(new kj::ResourceCell<kj::SubTexture2D>{page}));
    kj::SharedPtr<kj::Font> font = kj::makeFont(fontFile.c_str(), glyphs);
    EXPECT_FALSE(font->getGlyphs().isEmpty()) << fontFile;
    Fonter::Params params;
    params.m_font = kj::Handle<kj::Font>(
        "Font-AccidentalPresidency", kj::SharedPtr<kj::ResourceCell<kj::Font>>(new kj::ResourceCell<kj::Font>{font}));
    return params;
}

// The intro's second line, in the game's baked font at its fixed place, ends inside the window at
// the default size and at 16:9 (the line measured without kerning, which only narrows it).
TEST_F(PelkatonTest, TheSecondIntroLineFitsTheWindow)
{
    Fonter::Params params = bakedFontParams();
    ASSERT_FALSE(params.m_font->getGlyphs().isEmpty());

    start();
    finishGraphics(1);
    while (app().introLine() < 1)
        frame(0.25f);
    for (int i = 0; i < 12; ++i) // fully shown, and drifted as far left as it goes
        frame(0.25f);
    struct Size {
        int width, height;
    };
    for (const Size& size : {Size{665, 499}, Size{1280, 720}, Size{1920, 1080}, Size{1024, 768}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        app().onResize(size.width, size.height);
        frame(0.0f);
        const Drawn* line = m_services->recorder.find(Pelkaton::kIntroLines[1]);
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(line->x, size.width * 0.5f - 10.0f) << "the placement is kept";
        params.m_fontSize = line->size;
        const float width = Fonter::measureText({1e9f, 0.0f}, false, params, Pelkaton::kIntroLines[1]).x;
        EXPECT_LE(line->x + width, float(size.width) - 0.02f * float(size.width)) << "width " << width;
    }
}

TEST_F(PelkatonTest, TheFontAtlasHasTheFontsName)
{
    start();
    finishGraphics(1);
    frame(0.25f);
    ASSERT_EQ(m_services->atlases.size(), 3u);
    EXPECT_EQ(m_services->atlases[0], std::string(m_config->fontDirectory.cStr()) + "Font-Alpha-Atlas");
    for (const std::string& atlas : m_services->atlases) {
        EXPECT_EQ(atlas.rfind("./", 0), std::string::npos) << atlas;
        EXPECT_EQ(atlas.rfind(m_config->fontDirectory.cStr(), 0), 0u) << atlas;
    }
    EXPECT_EQ(app().initStage(), 2);
}

// A failing graphics initialisation, by its code or by an exception on its thread (the hub's or
// the mesh renderer's after it), keeps the text, logs it and shows the error screen; nothing ends
// the process and the stage stays 0.
TEST_F(PelkatonTest, AGraphicsFailureShowsTheErrorScreen)
{
    struct Case {
        int32_t code;
        bool throws;
        const char* text;
        bool meshRendererThrows = false;
    };
    const std::vector<Case> cases = {
        {-1, false, "Error initializing effects"},
        {-2, false, "Error initializing fonts"},
        {-3, false, "Error initializing dynamic data buffers"},
        {-4, false, "Error initializing null data"},
        {7, false, "Error initializing graphics"},
        {0, true, "Error initializing graphics: unable to open file 'Effects/Basic.kjfx'"},
        {0, false, "Error initializing graphics: Resource \"Render_GBufferPass\" (of type RenderEffect) not found", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown(); // a fresh application and configuration for each case
        SetUp();
        m_services->graphicsCode = c.code;
        if (c.throws)
            m_services->graphicsFailure = [] { throw kj::IOException("unable to open file 'Effects/Basic.kjfx'"); };
        if (c.meshRendererThrows)
            m_services->meshRendererFailure = [] {
                throw kj::Exception("Resource \"Render_GBufferPass\" (of type RenderEffect) not found");
            };
        kjtest::StderrCapture capture;
        start();
        m_services->releaseGraphics();
        for (int i = 0; i < kWaitMilliseconds && app().errorText().isEmpty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app().update(0.25f);
        }
        EXPECT_STREQ(app().errorText().cStr(), c.text);
        for (int i = 0; i < 3; ++i)
            frame(0.25f);
        const RecordingPainter& r = m_services->recorder;
        ASSERT_EQ(r.texts.size(), 1u);
        EXPECT_EQ(r.texts[0].text, c.text);
        EXPECT_FLOAT_EQ(r.texts[0].x, 640.0f);
        EXPECT_FLOAT_EQ(r.texts[0].y, 360.0f);
        EXPECT_FLOAT_EQ(r.texts[0].size, 32.0f);
        EXPECT_EQ(r.texts[0].align, ScreenAlign::MiddleCenter);
        EXPECT_TRUE(r.texts[0].shadow);
        EXPECT_EQ(r.texts[0].alpha, 255);
        EXPECT_EQ(app().initStage(), 0);
        EXPECT_TRUE(m_services->atlases.empty());
        m_application = kj::AutoPtr<kj::Application>();
        const std::string log = capture.take();
        EXPECT_NE(log.find(std::string("Error: ") + c.text + "\n"), std::string::npos) << log;
        TearDown();
    }
}

// The error screen of a hub whose start failed part way (no effects, no font) draws nothing
// rather than reading the missing effects.
TEST_F(PelkatonTest, TheErrorScreenOfAHubThatFailedToStartDrawsNothing)
{
    RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
        return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
    });
    ASSERT_EQ(RendererD3D11::initialize({64, 32}, 24, 1), nullptr);
    // An unreadable effect file on disk: its effects are missing when the hub assigns them.
    std::filesystem::create_directories(m_dir.file("Effects"));
    kjtest::writeFile(m_dir.file("Effects/Basic.kjfx"), "{ not an effect file");
    m_services->realGraphics = true;
    m_services->realPainter = true;
    {
        kjtest::StderrCapture capture;
        start();
        m_services->releaseGraphics();
        for (int i = 0; i < kWaitMilliseconds && app().errorText().isEmpty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app().update(0.25f);
        }
        EXPECT_EQ(std::string(app().errorText().cStr()).rfind("Error initializing graphics: ", 0), 0u)
            << app().errorText().cStr();
        EXPECT_NE(app().graphics().resourceManager(), nullptr) << "the hub is half started";
        for (int i = 0; i < 3; ++i)
            frame(0.25f);
        m_application = kj::AutoPtr<kj::Application>();
        capture.take();
    }
    RendererD3D11::release();
}

// A missing atlas page on the first frame becomes the error screen: the update returns, the
// first frame's work stops there and later updates run nothing more.
TEST_F(PelkatonTest, AMissingMenuAtlasPageShowsTheErrorScreen)
{
    m_services->missingAtlas = "Menu-FourChannel-Atlas";
    kjtest::StderrCapture capture;
    start();
    finishGraphics(1);
    EXPECT_NO_THROW(frame(0.25f));
    const std::string expected = "Error starting the game: texture "
                                 "Mods/Trevinor/Textures/CompressedAtlases/Menu-FourChannel-Atlas not found!";
    EXPECT_STREQ(app().errorText().cStr(), expected.c_str());
    EXPECT_EQ(app().initStage(), 1);
    EXPECT_EQ(app().game(), nullptr) << "no new game after the failure";
    ASSERT_EQ(m_services->recorder.texts.size(), 1u);
    EXPECT_EQ(m_services->recorder.texts[0].text, expected);
    frame(0.25f);
    EXPECT_EQ(m_services->atlases.size(), 2u) << "the first frame's work is not tried again";
    m_application = kj::AutoPtr<kj::Application>();
    EXPECT_NE(capture.take().find("Error: " + expected + "\n"), std::string::npos);
}

// An error longer than a small window is wide breaks into lines that all lie inside the window,
// in the game's baked font.
TEST_F(PelkatonTest, ALongErrorIsWrappedInsideASmallWindow)
{
    Fonter::Params params = bakedFontParams();
    ASSERT_FALSE(params.m_font->getGlyphs().isEmpty());
    m_services->missingAtlas = "Menu-FourChannel-Atlas";
    kjtest::StderrCapture capture;
    start();
    finishGraphics(1);
    frame(0.25f);
    ASSERT_FALSE(app().errorText().isEmpty());
    struct Size {
        int width, height;
    };
    for (const Size& size : {Size{832, 467}, Size{640, 360}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        app().onResize(size.width, size.height);
        frame(0.0f);
        const Drawn* error = m_services->recorder.find(app().errorText().cStr());
        ASSERT_NE(error, nullptr);
        params.m_fontSize = error->size;
        ASSERT_GT(Fonter::measureText({0.0f, 0.0f}, false, params, error->text.c_str()).x, float(size.width))
            << "on one line it would run past the edges";
        ASSERT_GT(error->wrapWidth, 0.0f);
        EXPECT_EQ(error->align, ScreenAlign::MiddleCenter);
        EXPECT_GE(error->x - error->wrapWidth * 0.5f, 0.0f);
        EXPECT_LE(error->x + error->wrapWidth * 0.5f, float(size.width));
        const kj::Vector2<float> lines = Fonter::measureText({error->wrapWidth, 0.0f}, true, params, error->text.c_str());
        EXPECT_LE(lines.x, error->wrapWidth);
        EXPECT_GE(error->y - lines.y * 0.5f, 0.0f) << lines.y;
        EXPECT_LE(error->y + lines.y * 0.5f, float(size.height)) << lines.y;
    }
    m_application = kj::AutoPtr<kj::Application>();
    capture.take();
}

// The FPS counter: white, yellow below 30 and red below 20 frames per second; its size is kept
// from its first use.
TEST_F(PelkatonTest, FpsCounterColoursAndSize)
{
    m_config->drawFPS = true;
    start();
    finishGraphics(1);
    struct Case {
        double frameSeconds;
        uint8_t rgb[3];
    };
    const std::vector<Case> cases = {{1.0 / 60, {255, 255, 255}}, {1.0 / 25, {255, 225, 0}}, {1.0 / 15, {225, 25, 0}}};
    bool resized = false;
    for (const Case& c : cases) {
        // One statistics round (61 frames at the target rate of 60) at this frame time.
        for (int i = 0; i < 61; ++i) {
            m_services->clock += c.frameSeconds;
            app().update(float(c.frameSeconds));
            m_services->recorder.reset();
            app().render(0);
        }
        m_services->recorder.reset();
        app().render(0);
        const Drawn* fps = nullptr;
        for (const Drawn& d : m_services->recorder.texts)
            if (d.text.rfind("FPS: ", 0) == 0)
                fps = &d;
        ASSERT_NE(fps, nullptr);
        EXPECT_NEAR(app().measuredFps(), 1.0 / c.frameSeconds, 0.5);
        EXPECT_EQ(fps->rgb[0], c.rgb[0]);
        EXPECT_EQ(fps->rgb[1], c.rgb[1]);
        EXPECT_EQ(fps->rgb[2], c.rgb[2]);
        EXPECT_FLOAT_EQ(fps->size, 24.0f) << "not following the resize";
        EXPECT_FLOAT_EQ(fps->x, 5.0f);
        EXPECT_EQ(fps->align, ScreenAlign::BottomLeft);
        if (!resized) {
            app().onResize(640, 360);
            resized = true;
        }
    }
}

// Once the game runs, a new window size is the configuration's and the cameras' at once, before
// the next render copies it: the frame's update and input already work in it.
TEST_F(PelkatonTest, ANewWindowSizeIsTakenAtOnce)
{
    start();
    finishGraphics(1);
    frame(0.0f);
    ASSERT_GE(app().initStage(), 2);
    app().onResize(640, 360);
    EXPECT_EQ(m_config->windowSize.x, 640);
    EXPECT_EQ(m_config->windowSize.y, 360);
    EXPECT_EQ(cameraClientSize().width, 640);
    EXPECT_EQ(cameraClientSize().height, 360);
}

// Focus changes reach the configuration even while no state exists.
TEST_F(PelkatonTest, FocusIsRecordedWithoutAState)
{
    start();
    app().onFocusChanged(false);
    EXPECT_FALSE(m_config->hasFocus);
    app().onFocusChanged(true);
    EXPECT_TRUE(m_config->hasFocus);
    EXPECT_EQ(app().getTargetFrameRate(), 60);
}

// A scripted run steps at the input script's rate, whatever the state or the monitor.
TEST_F(PelkatonTest, AScriptedRunAsksForTheScriptsFrameRate)
{
    const std::string script = m_dir.file("script.txt");
    kjtest::writeFile(script, "frames 1\n");
    setenv("TREVINOR_INPUT_SCRIPT", script.c_str(), 1);
    start();
    unsetenv("TREVINOR_INPUT_SCRIPT");
    EXPECT_EQ(app().getTargetFrameRate(), InputScript::kFrameRate);
}

// A run timing its frames for a benchmark is not held to the display's rate.
TEST_F(PelkatonTest, ARunTimingItsFramesIsNotHeldToTheDisplaysRate)
{
    setenv("TREVINOR_MEASURE_FRAMES", "world:120:120", 1);
    start();
    unsetenv("TREVINOR_MEASURE_FRAMES");
    EXPECT_GE(app().getTargetFrameRate(), 1000);
}

// The save path is the lowest free number, even when higher ones exist.
TEST(GameConfigSaves, FreeSaveNameIsTheLowestFreeNumber)
{
    kjtest::TempDir dir;
    std::filesystem::create_directories(dir.file("Saves"));
    kjtest::writeFile(dir.file("Saves/1.sav"), "x");
    kjtest::writeFile(dir.file("Saves/3.sav"), "x");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    GameConfig config;
    config.findFreeSaveName(kj::WinFileSystem::instance());
    std::filesystem::current_path(before);
    EXPECT_STREQ(config.savePath.cStr(), "Saves/2");
}

} // namespace
