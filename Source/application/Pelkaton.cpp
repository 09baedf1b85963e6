#include "application/Pelkaton.h"
#include "application/InputScript.h"

#include "application/StateGame.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/FileWatcher.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Random.h"
#include "engine/reflection/Resource.h"
#include "engine/gpu/Device.h"
#include "engine/io/FileStream.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/TextLayout.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TexFormat.h"
#include "engine/render/TextureFile.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundSystem.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/GameFiles.h"
#include "game/InputState.h"
#include "renderer/MeshRenderer.h"
#include "renderer/Terrain.h"
#include "graphics/GameGraphics.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"
#include "session/GameContext.h"
#include "session/SaveRecovery.h"
#include "session/World.h"
#include "ui/StateScreenLoadGame.h"
#include "ui/StateScreenInventory.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenMap.h"
#include "ui/StateScreenOptions.h"
#include "ui/StateScreenPause.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

const char* const Pelkaton::kAtlasFiles[3] = {
    "Mods/Trevinor/Textures/CompressedAtlases/Font-Alpha-Atlas",
    "Mods/Trevinor/Textures/CompressedAtlases/Menu-FourChannel-Atlas",
    "Mods/Trevinor/Textures/CompressedAtlases/Menu-PS4-FourChannel-Atlas",
};
const char* const Pelkaton::kMainMenuMusic = "Mods/Trevinor/Sounds/music/TrevinorMainMenuV1.wav";
const char* const Pelkaton::kIntroLines[2] = {
    "We closed our eyes and wrote everything down.",
    "That's when we realized they weren't just dreams.",
};

namespace {

// The graphics thread's outcome, published once it is done.
enum : int32_t { kGraphicsPending = 0, kGraphicsReady = 1, kGraphicsFailed = 2 };

const char* graphicsInitError(int32_t code)
{
    switch (code) {
    case -1:
        return "Error initializing effects";
    case -2:
        return "Error initializing fonts";
    case -3:
        return "Error initializing dynamic data buffers";
    case -4:
        return "Error initializing null data";
    default:
        return "Error initializing graphics";
    }
}

TextAlign textAlign(ScreenAlign align)
{
    switch (align) {
    case ScreenAlign::MiddleCenter:
        return TextAlign::MiddleCenter;
    case ScreenAlign::BottomLeft:
        return TextAlign::BottomLeft;
    case ScreenAlign::BottomRight:
        return TextAlign::BottomRight;
    case ScreenAlign::TopLeft:
        break;
    }
    return TextAlign::TopLeft;
}

// Through the hub's fonts. A hub whose start failed part way (no text effect or no font) draws
// nothing: the window stays black.
bool canDrawText(GameGraphics& graphics)
{
    return graphics.resourceManager() && graphics.fontCount() > 0 && graphics.effect(GameGraphics::kEffectCount - 1);
}

class HubScreenPainter final : public ScreenPainter {
public:
    void clear(GameGraphics& graphics) override
    {
        if (canDrawText(graphics))
            graphics.clearColorTargets();
    }
    void begin(GameGraphics& graphics, int32_t width, int32_t height) override
    {
        if (!canDrawText(graphics))
            return;
        RendererD3D11::setFrameBuffer(nullptr);
        ScreenCamera camera;
        camera.setViewport(0, 0, width, height);
        graphics.setCamera(camera);
        graphics.setNormalMode(1);
    }
    void drawText(GameGraphics& graphics, const ScreenText& text) override
    {
        if (!canDrawText(graphics))
            return;
        graphics.setActiveRenderQueue(text.renderMode);
        graphics.setFont(text.font);
        Fonter::Params& params = graphics.textParams();
        params.m_align = textAlign(text.align);
        params.m_fontSize = text.size;
        params.m_topColor = params.m_bottomColor = kj::RGBA{text.color[0], text.color[1], text.color[2], text.color[3]};
        if (text.wrapWidth > 0.0f) {
            const float width = text.wrapWidth;
            const float left = text.align == ScreenAlign::MiddleCenter  ? text.x - width * 0.5f
                               : text.align == ScreenAlign::BottomRight ? text.x - width
                                                                        : text.x;
            // The shadow as drawTextWithShadow draws it: black at the text's alpha.
            const uint32_t shadow = text.shadow ? uint32_t(text.color[3]) << 24 : 0u;
            graphics.drawTextInRectWithShadow({left, text.y, width, 0.0f}, true, text.text,
                                              graphics.textShadowOffset(), shadow);
            return;
        }
        if (text.shadow)
            graphics.drawTextWithShadow(text.x, text.y, text.text);
        else
            graphics.drawText(text.x, text.y, text.text);
    }
    void end(GameGraphics& graphics) override
    {
        if (!canDrawText(graphics))
            return;
        graphics.flush();
        graphics.setNormalMode(0);
    }
};

// Tests' switch: TREVINOR_SCREENSHOT names a TGA file that the back buffer is written to once,
// after the first frame drawn at TREVINOR_SCREENSHOT_AT seconds of intro time or later (21 by
// default: after both lines); after the intro the time since its end counts on. With
// TREVINOR_SCREENSHOT_WORLD_FRAME = N it is the Nth frame (from 1) that shows the world with no
// screen over it instead.
// Writes the back buffer as it is now (the frame just drawn) to a TGA file; logs the outcome.
bool writeBackBuffer(const char* path)
{
    RendererD3D11::State* state = RendererD3D11::state();
    kj::gpu::Device* device = RendererD3D11::device();
    if (!state || !device || !state->backBufferView)
        return false;
    kj::gpu::Texture2D& target = state->backBufferView->texture();
    kj::Image image;
    image.allocatePixels(int32_t(target.desc().width), int32_t(target.desc().height));
    if (!device->immediateContext().readTexture(target, image.pixels())) {
        print_message("Screenshot failed: the back buffer cannot be read.\n");
        return false;
    }
    try {
        kj::FileOutStream file(path);
        image.writeTo(file);
        file.close();
        print_message("Screenshot written to %s.\n", path);
        return true;
    } catch (const kj::Exception& error) {
        print_message("Screenshot failed: %s\n", error.what());
        return false;
    }
}

// Tests' switch: TREVINOR_RANDOM_SEED gives every generator made without a seed (the tick's,
// the sounds', the AI's) that seed, so a scripted run plays the same every time.
void fixRandomSeedWhenAsked()
{
    const char* text = std::getenv("TREVINOR_RANDOM_SEED");
    if (!text || !*text)
        return;
    char* end = nullptr;
    const unsigned long seed = std::strtoul(text, &end, 10);
    if (*end) {
        print_message("TREVINOR_RANDOM_SEED \"%s\" is not a number: the generators seed from the clock.\n", text);
        return;
    }
    kj::Random::setDefaultSeed(uint32_t(seed));
    print_message("Random generators start from the seed %lu.\n", seed);
}

void takeScreenshotWhenAsked(float introTotalTime, int32_t worldFrames)
{
    static bool taken = false;
    const char* path = std::getenv("TREVINOR_SCREENSHOT");
    if (taken || !path || !*path)
        return;
    if (const char* frame = std::getenv("TREVINOR_SCREENSHOT_WORLD_FRAME")) {
        if (worldFrames < std::max(1, std::atoi(frame)))
            return;
    } else {
        const char* at = std::getenv("TREVINOR_SCREENSHOT_AT");
        if (introTotalTime < (at ? float(std::atof(at)) : 21.0f))
            return;
    }
    if (!RendererD3D11::state() || !RendererD3D11::device())
        return;
    taken = true;
    writeBackBuffer(path);
}

// A scripted run plays the same on any machine: before a frame it waits for the work on other
// threads that the frame would otherwise find finished only at a later one, on a slower or
// busier machine: a world job, a save, and the background queue's region bakes and loads.
void waitForOtherThreads(GameContext& context, World* world)
{
    if (world) {
        world->waitForJob();
        world->waitForSave();
    }
    if (context.jobQueue)
        context.jobQueue->waitUntilIdle();
}

// What the frame just drawn shows that takes input, by the input script's names; null for
// anything else (the intro, a screen fading, one about to be replaced).
const char* shownForInputScript(GameContext& context, bool worldShown)
{
    State* current = context.getCurrentState().get();
    if (context.stateManager->pendingState.get() != current)
        return nullptr;
    if (!current)
        return worldShown ? "world" : nullptr;
    auto* screen = dynamic_cast<StateScreen*>(current);
    if (!screen || !screen->acceptsInput())
        return nullptr;
    if (dynamic_cast<StateScreenMainMenu*>(screen))
        return "main-menu";
    if (dynamic_cast<StateScreenPause*>(screen))
        return "pause";
    if (auto* slots = dynamic_cast<StateScreenLoadGame*>(screen))
        return slots->impl().isSaveMode ? "save" : "load";
    if (dynamic_cast<StateScreenOptions*>(screen))
        return "options";
    if (dynamic_cast<StateScreenInventory*>(screen))
        return "inventory";
    if (dynamic_cast<StateScreenMap*>(screen))
        return "map";
    return nullptr;
}

// Tests' switch: TREVINOR_MENU_ACTION names a main-menu action ("START") that is chosen once, as
// soon as the main menu takes input, as if the player had picked it.
void chooseMenuActionWhenAsked(GameContext& context)
{
    static bool chosen = false;
    static const char* const action = std::getenv("TREVINOR_MENU_ACTION");
    if (chosen || !action || !*action)
        return;
    auto* menu = dynamic_cast<StateScreenMainMenu*>(context.getCurrentState().get());
    if (!menu || !menu->acceptsInput())
        return;
    chosen = true;
    print_message("Main menu: \"%s\" chosen by TREVINOR_MENU_ACTION.\n", action);
    menu->onMenuAction(kj::String(action));
}

// Benchmarks' switch: TREVINOR_MEASURE_FRAMES = "loading:<n>[:<skip>]" or "world:<n>[:<skip>]"
// times n frames of the loading screen (once fonts are up) or of the world with no screen over
// it, after the first skip of them, logs "Measured %d frames in %.3f s (%.2f fps), resident %.0f
// MiB, at peak %.0f MiB, main thread CPU %.3f s, %.3f s of it in the frames" (the process's
// resident memory then, and its most so far; the CPU time this thread spent in the measured
// frames, and the part of it from each frame's update to its drawing's end, which leaves out the
// loop's wait for the next frame) and closes the window. With TREVINOR_NO_FINE_CULLING=alternate
// it also logs "Measured the culling in turns: %d frames culled finely in %.3f s, %d without in
// %.3f s", that part split by whether the frame's view was culled finely. While it is on, frames
// are not held to the display's rate (an input script holds them to its own), so that the time
// is the frames' own work.
class FrameMeasure {
public:
    static constexpr int32_t kUnpacedFrameRate = 1000000;

    FrameMeasure()
    {
        const char* text = std::getenv("TREVINOR_MEASURE_FRAMES");
        if (!text)
            return;
        m_cullingInTurns = Terrain::takesFineCullingInTurns();
        if (std::strncmp(text, "loading:", 8) == 0)
            m_world = false;
        else if (std::strncmp(text, "world:", 6) != 0)
            return;
        const char* count = std::strchr(text, ':') + 1;
        m_frames = std::atoi(count);
        if (const char* skip = std::strchr(count, ':'))
            m_skip = std::max(0, std::atoi(skip + 1));
    }
    bool isOn() const { return m_frames > 0; }
    // As a frame's update begins.
    void frameStarted()
    {
        if (m_frames > 0 && !m_done && m_counted > 0)
            m_frameStart = threadCpuSeconds();
    }
    // After each drawn frame; true once the measured frames are done.
    bool frameDrawn(bool isLoading, bool isWorld, double now)
    {
        if (m_frames <= 0 || m_done || (m_world ? !isWorld : !isLoading))
            return false;
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        if (m_counted++ == 0) {
            m_start = now;
            m_cpuStart = threadCpuSeconds();
            return false;
        }
        if (m_frameStart >= 0) {
            const int culled = Terrain::wasLastViewFinelyCulled() ? 1 : 0;
            m_inFrames[culled] += threadCpuSeconds() - m_frameStart;
            ++m_framesBy[culled];
        }
        m_frameStart = -1;
        if (m_counted <= m_frames)
            return false;
        m_done = true;
        const double seconds = now - m_start;
        const platform::MemoryStatus memory = platform::getMemoryStatus();
        constexpr double kMiB = 1024.0 * 1024.0;
        print_message("Measured %d frames in %.3f s (%.2f fps), resident %.0f MiB, at peak %.0f MiB, main thread CPU "
                      "%.3f s, %.3f s of it in the frames\n",
                      m_frames, seconds, seconds > 0 ? double(m_frames) / seconds : 0.0,
                      double(memory.processWorkingSetBytes) / kMiB, double(memory.processPeakWorkingSetBytes) / kMiB,
                      threadCpuSeconds() - m_cpuStart, m_inFrames[0] + m_inFrames[1]);
        if (m_cullingInTurns)
            print_message("Measured the culling in turns: %d frames culled finely in %.3f s, %d without in %.3f s\n",
                          m_framesBy[1], m_inFrames[1], m_framesBy[0], m_inFrames[0]);
        return true;
    }

private:
    static double threadCpuSeconds()
    {
        timespec t{};
        return clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0 ? double(t.tv_sec) + double(t.tv_nsec) * 1e-9 : 0.0;
    }

    bool m_world = true;
    int32_t m_frames = 0;
    int32_t m_skip = 0;
    int32_t m_counted = 0;
    double m_start = 0;
    double m_cpuStart = 0;
    double m_frameStart = -1;
    // The frames' own CPU time and their count, by whether the frame was culled finely (always,
    // but under the culling in turns).
    bool m_cullingInTurns = false;
    double m_inFrames[2] = {};
    int32_t m_framesBy[2] = {};
    bool m_done = false;
};

// Benchmarks' switch: TREVINOR_MEASURE_UPDATES = "<n>:<skip>:<path>" times the in-game state's
// tick (the world's update on this thread, not the draw) of n frames of the world with no screen
// over it, after the first skip of them, writes each time in milliseconds to path, one a line,
// logs "Measured %d updates" and closes the window.
class UpdateMeasure {
public:
    UpdateMeasure()
    {
        const char* text = std::getenv("TREVINOR_MEASURE_UPDATES");
        if (!text)
            return;
        char* end = nullptr;
        const long count = std::strtol(text, &end, 10);
        if (*end != ':')
            return;
        const long skip = std::strtol(end + 1, &end, 10);
        if (*end != ':' || !end[1] || count <= 0 || count > 1000000)
            return;
        m_count = int32_t(count);
        m_skip = int32_t(std::max(0L, skip));
        m_path = end + 1;
        m_times.reserve(size_t(m_count));
    }
    bool isOn() const { return m_count > 0; }
    // After each tick with its time; true once the measured ones are written.
    bool ticked(bool isWorld, double seconds)
    {
        if (m_count <= 0 || m_done || !isWorld)
            return false;
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        m_times.push_back(seconds * 1000.0);
        if (int32_t(m_times.size()) < m_count)
            return false;
        m_done = true;
        if (FILE* file = std::fopen(m_path.c_str(), "w")) {
            for (double ms : m_times)
                std::fprintf(file, "%.4f\n", ms);
            std::fclose(file);
            print_message("Measured %d updates into %s\n", m_count, m_path.c_str());
        } else {
            print_message("Error: the measured updates could not be written to %s\n",
                          m_path.c_str());
        }
        return true;
    }

private:
    int32_t m_count = 0;
    int32_t m_skip = 0;
    std::string m_path;
    std::vector<double> m_times;
    bool m_done = false;
};

} // namespace

ScreenPainter& gameScreenPainter()
{
    static HubScreenPainter painter;
    return painter;
}

PelkatonServices::~PelkatonServices() = default;

int32_t PelkatonServices::initGraphics(GameGraphics& graphics, GameConfig* config, BackgroundJobQueue* jobQueue)
{
    return graphics.init(config, jobQueue);
}

kj::AutoPtr<MeshRenderer> PelkatonServices::createMeshRenderer()
{
    return kj::AutoPtr<MeshRenderer>(new MeshRenderer);
}

kj::AutoPtr<GameAudio> PelkatonServices::createAudio(GameConfig& config, kj::FileSystem& files)
{
    kj::AutoPtr<kj::SoundSystem> sound(new kj::SoundSystem());
    sound->setFiles(&files, config.dataDirectory.cStr());
    return kj::AutoPtr<GameAudio>(new GameAudio(kj::AutoPtr<kj::SoundMixer>(sound.detach()),
                                                config.soundConfig.soundVolume, config.soundConfig.soundEnabled));
}

void PelkatonServices::loadAtlas(GameGraphics& graphics, const char* path)
{
    kj::TextureLoadParams options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    graphics.loadTexture(path, options);
}

kj::AutoPtr<kj::EntityTemplateLibrary> PelkatonServices::loadEntityTemplates()
{
    int32_t files = 0;
    kj::AutoPtr<kj::EntityTemplateLibrary> library = ::loadEntityTemplates(*mountDataArchive(), &files);
    print_message("Trevinor: %d entity templates read from %d files of the data archive.\n", library->count(), files);
    return library;
}

kj::FileSystem& PelkatonServices::dataFiles()
{
    return *mountDataArchive();
}

kj::FileSystem& PelkatonServices::saveFiles()
{
    return kj::WinFileSystem::instance();
}

bool PelkatonServices::startNewGame(World& world)
{
    const DataPaths* paths = getDataPaths();
    if (paths && !dataFiles().exists(paths->worldFile.cStr())) {
        // The game's content has no first world yet: the loading screen stays.
        print_message("New game: the world file \"%s\" is not in the game's data; no new game is started.\n",
                      paths->worldFile.cStr());
        return false;
    }
    return world.startNewGame();
}

double PelkatonServices::now()
{
    return kj::getTimeSeconds();
}

ScreenPainter& PelkatonServices::painter()
{
    return gameScreenPainter();
}

struct Pelkaton::Impl {
    kj::AutoPtr<PelkatonServices> services;
    GameConfig* config = nullptr;
    // The graphics resources' and the sounds' files (the game's folder, else the data archive);
    // they outlive the hub and the audio.
    kj::AutoPtr<GameFiles> files;
    GameGraphics graphics;
    kj::AutoPtr<std::thread> graphicsInitThread;
    std::atomic<int32_t> initStage{0};
    // Written by the graphics thread before it publishes graphicsOutcome; read after it.
    std::atomic<int32_t> graphicsOutcome{kGraphicsPending};
    kj::String graphicsError;
    bool graphicsSeen = false;
    // Until the main menu starts one, a new game starts as soon as the world exists; its start
    // time, for the log line of the installation.
    bool isNewGameStarted = false;
    double newGameStartTime = 0;
    int32_t loadingFadeOut = 0;
    float loadingFadeTime = 0;
    kj::AutoPtr<GameContext> context;
    kj::AutoPtr<GameAudio> audio;
    kj::AutoPtr<InputState> input;
    kj::AutoPtr<kj::FileWatcher> fileWatcher;
    kj::AutoPtr<MeshRenderer> meshRenderer;
    kj::AutoPtr<std::thread> jobWorkerThread;
    BackgroundJobQueue jobQueue;
    kj::String errorText;
    int32_t width = 0, height = 0;
    kj::AutoPtr<kj::EntityTemplateLibrary> templates;

    // The program tests' input (TREVINOR_INPUT_SCRIPT), played a step a drawn frame.
    kj::AutoPtr<InputScript> inputScript;
    // The intro and the frame statistics (main thread).
    bool introRunning = true;
    int32_t introLine = 0;
    float introLineTime = 0;
    float introTotalTime = 0;
    float afterIntroTime = 0;
    int32_t worldFrames = 0; // drawn with no screen over the world
    FrameMeasure frameMeasure;
    UpdateMeasure updateMeasure;
    uint32_t updateCount = 0, drawCount = 0, frameCount = 0, reportCount = 0;
    double updateTime = 0, drawTime = 0;
    double statisticsStart = 0;
    float averageUpdate = 0, averageDraw = 0;
    float measuredFps = 0;
    float fpsTextSize = 0; // kept from its first use

    float uiScale() const { return std::min(float(width) * 0.00078125f, float(height) * 0.0013888889f); }
    State* activeState() const { return context ? context->stateManager->activeState.get() : nullptr; }
    StateGame* game() const { return static_cast<StateGame*>(activeState()); }
    World* world() const
    {
        StateGame* g = game();
        return g ? g->world() : nullptr;
    }
};

Pelkaton::Pelkaton(kj::AutoPtr<PelkatonServices> services) : m_impl(new Impl)
{
    m_impl->services = std::move(services);
}

kj::AutoPtr<kj::Application> Pelkaton::create(const ApplicationPaths& paths)
{
    return create(paths, kj::AutoPtr<PelkatonServices>(new PelkatonServices));
}

kj::AutoPtr<kj::Application> Pelkaton::create(const ApplicationPaths& paths, kj::AutoPtr<PelkatonServices> services)
{
    GameConfig* config = gameConfig();
    if (config) {
        config->dataDirectory = paths.dataDirectory;
        config->secondaryDirectory = paths.secondaryDirectory;
        config->windowSize = {shell().clientSize[0], shell().clientSize[1]};
        config->hasFocus = shell().focused;
    }
    fixRandomSeedWhenAsked();
    kj::AutoPtr<Pelkaton> application(new Pelkaton(std::move(services)));
    application->m_impl->templates = application->m_impl->services->loadEntityTemplates();
    application->initGame();
    return kj::AutoPtr<kj::Application>(application.detach());
}

bool Pelkaton::initGame()
{
    Impl& a = *m_impl;
    print_message("Initializing game.\n");
    mouseCaptureRequested = true;
    shell().relativeMouse = true;
    a.inputScript = InputScript::fromEnvironment();
    // The world's update queues bakes and loads: as batch work the worker waits for a free core
    // rather than taking the main thread's.
    a.jobWorkerThread = new std::thread(platform::startThread([&a] {
        platform::markCurrentThreadAsBatchWork();
        a.jobQueue.workerLoop();
    }));
    a.config = gameConfig();
    a.width = a.config->windowSize.x;
    a.height = a.config->windowSize.y;
    a.files = new GameFiles(kj::WinFileSystem::instance(), a.config->dataDirectory.cStr());
    a.audio = a.services->createAudio(*a.config, *a.files);
    a.fileWatcher = new kj::FileWatcher(&kj::WinFileSystem::instance(), a.config->dataDirectory.cStr());
    print_message("Initializing game context.\n");
    a.context = new GameContext;
    a.context->config = a.config;
    a.context->graphics = &a.graphics;
    a.context->audio = a.audio.get();
    a.context->fileWatcher = a.fileWatcher.get();
    a.context->jobQueue = &a.jobQueue;
    a.context->mainMenuOpener = &openMainMenu;
    a.context->loadFailureOpener = &openLoadFailure;
    // The inventory and map screens switch to each other through their tabs.
    StateScreenInventory::makeMapScreen = [](GameContext& c, const ScreenWorldCallbacks& w) -> State* {
        return StateScreenMap::create(c, w);
    };
    StateScreenMap::inventoryScreenFactory() = [](GameContext& c, const ScreenWorldCallbacks& w) -> State* {
        return StateScreenInventory::create(c, w);
    };
    a.audio->loadSound(kMainMenuMusic, false);
    a.graphics.setFiles(a.files.get());
    a.graphicsInitThread = new std::thread(platform::startThread([this] { initGraphics(); }));
    return true;
}

// A failure is kept for the main thread rather than thrown here, where nothing would catch it.
void Pelkaton::initGraphics()
{
    Impl& a = *m_impl;
    kj::String error;
    try {
        const int32_t code = a.services->initGraphics(a.graphics, a.config, &a.jobQueue);
        if (code == 0) {
            a.meshRenderer = a.services->createMeshRenderer();
            a.context->meshRenderer = a.meshRenderer.get();
            a.initStage.fetch_add(1);
            a.graphicsOutcome.store(kGraphicsReady);
            return;
        }
        error = graphicsInitError(code);
    } catch (const std::exception& e) {
        error = kj::String::format("%s: %s", graphicsInitError(1), e.what());
    } catch (...) {
        error = kj::String::format("%s: %s", graphicsInitError(1), "Unknown exception!");
    }
    a.graphicsError = error;
    a.graphicsOutcome.store(kGraphicsFailed);
}

Pelkaton::~Pelkaton()
{
    Impl& a = *m_impl;
    if (a.graphicsInitThread) {
        a.graphicsInitThread->join();
        a.graphicsInitThread = kj::AutoPtr<std::thread>();
    }
    if (a.jobWorkerThread) {
        a.jobQueue.stop(*a.jobWorkerThread);
        a.jobWorkerThread = kj::AutoPtr<std::thread>();
    }
    a.context = kj::AutoPtr<GameContext>();
    if (a.graphics.resourceManager())
        a.graphics.shutdown();
    kj::clearResources<kj::RenderEffect>();
    clearSoundAssets();
    kj::EntityDatabase::shutdown();
}

bool Pelkaton::isVSyncEnabled()
{
    return m_impl->config && m_impl->config->displayConfig.vsyncEnabled;
}

int32_t Pelkaton::getTargetFrameRate()
{
    if (m_impl->inputScript)
        return InputScript::kFrameRate;
    if (m_impl->frameMeasure.isOn())
        return FrameMeasure::kUnpacedFrameRate;
    State* state = m_impl->activeState();
    return state && m_impl->config ? state->getTargetFrameRate(*m_impl->config) : 60;
}

void Pelkaton::getDisplayMode(int32_t& width, int32_t& height, int32_t& rateNumerator, int32_t& rateDenominator)
{
    getWindowSizeForOption(m_impl->config ? m_impl->config->displayConfig.windowSizeIndex : 1, width, height);
    rateNumerator = platform::getMonitorRefreshRate();
    rateDenominator = 1;
}

void Pelkaton::onInputEvent(const kj::InputEvent& event)
{
    if (m_impl->input)
        m_impl->input->onInputEvent(event);
}

void Pelkaton::update(float step)
{
    Impl& a = *m_impl;
    a.frameMeasure.frameStarted();
    // The shell reads the mouse as the states last asked for it: relative and captured in the
    // world, as a pointer while a screen is open (and on the error screen).
    struct FollowCaptureRequest {
        Impl& a;
        ~FollowCaptureRequest() { shell().relativeMouse = mouseCaptureRequested && a.errorText.isEmpty(); }
    } followCaptureRequest{a};
    // The graphics thread's outcome, seen here first: the intro starts over once the graphics
    // are ready, and a failure becomes the error screen.
    if (!a.graphicsSeen) {
        const int32_t outcome = a.graphicsOutcome.load();
        if (outcome != kGraphicsPending) {
            a.graphicsSeen = true;
            a.introLineTime = 0;
            a.introTotalTime = 0;
            if (outcome == kGraphicsFailed && a.errorText.isEmpty()) {
                a.errorText = a.graphicsError;
                print_message("Error: %s\n", a.errorText.cStr());
            }
        }
    }

    if (a.introRunning && !a.isNewGameStarted && a.world()) {
        a.isNewGameStarted = true;
        a.newGameStartTime = a.services->now();
        if (!a.services->startNewGame(*a.world()) && !a.world()->errorMessage().isEmpty()) {
            a.errorText = a.world()->errorMessage();
            print_message("Error: %s\n", a.errorText.cStr());
        }
    }
    if (a.introRunning) {
        a.introLineTime += step;
        a.introTotalTime += step;
        World* world = a.world();
        // Loading is over once the first world job has finished; a world with no job to wait for
        // (none was started, or it failed) late in the intro's last part, so that "Loading..." has
        // faded out when the intro would end.
        const bool isLoaded =
            world && (world->hasFinishedJob() || (a.introLine >= 2 && a.introLineTime >= 7.5f &&
                                                  a.game()->isInitDone() && world->jobState() == JobState::Idle));
        if (a.introLine < 2) {
            if (a.introLineTime >= 10.0f) {
                a.introLineTime -= 10.0f;
                ++a.introLine;
            }
        } else if (a.introLineTime >= 9.0f && a.initStage.load() >= 2 && a.loadingFadeOut == 1 &&
                   a.loadingFadeTime >= 1.5f && isLoaded) {
            const bool hadResult = world->hasFinishedJob();
            world->setJobCollectedByWorld();
            world->collectFinishedJob();
            if (!world->errorMessage().isEmpty()) {
                if (a.errorText.isEmpty()) {
                    a.errorText = world->errorMessage();
                    print_message("Error: %s\n", a.errorText.cStr());
                }
            } else if (hadResult) {
                print_message("New game: the world was installed %.2f seconds after its start.\n",
                              a.services->now() - a.newGameStartTime);
            }
            a.game()->setWorldReady();
            a.initStage.fetch_add(1);
            a.introRunning = false;
            openMainMenuOnce();
        }
        if (world && a.isNewGameStarted && world->jobState() == JobState::Idle && a.errorText.isEmpty() &&
            !world->errorMessage().isEmpty()) {
            // The job failed: there is no world to wait for.
            a.errorText = world->errorMessage();
            print_message("Error: %s\n", a.errorText.cStr());
        }
        if (a.initStage.load() >= 2 && isLoaded && a.loadingFadeOut == 0) {
            if (world->hasFinishedJob())
                print_message("New game: the world was ready %.2f seconds after its start.\n",
                              a.services->now() - a.newGameStartTime);
            a.loadingFadeOut = 1;
            a.loadingFadeTime = 0;
        }
        a.loadingFadeTime += step;
    } else {
        a.afterIntroTime += step;
    }

    const double t0 = a.services->now();
    // The in-game state takes the changed data files in its tick.
    if (!a.errorText.isEmpty())
        return;
    if (a.inputScript && a.inputScript->waitsForOtherThreads() && !a.introRunning)
        waitForOtherThreads(*a.context, a.world());
    if (a.initStage.load() >= 2 && a.graphics.resourceManager())
        a.graphics.resourceManager()->update();
    a.context->applyPendingState();
    if (a.initStage.load() == 1)
        firstFrame();
    if (!a.errorText.isEmpty())
        return;
    if (!a.introRunning)
        chooseMenuActionWhenAsked(*a.context);
    if (State* state = a.activeState()) {
        state->update(step);
        if (a.config->hasFocus && a.input)
            a.input->update(*state);
        const bool isWorld = !a.introRunning && a.world() && !a.context->getCurrentState();
        const double tickStart = a.updateMeasure.isOn() ? a.services->now() : 0.0;
        state->tick(step);
        const double tickTime = a.updateMeasure.isOn() ? a.services->now() - tickStart : 0.0;
        if (a.updateMeasure.isOn() && a.updateMeasure.ticked(isWorld, tickTime) &&
            a.context->closeWindow)
            a.context->closeWindow();
    }
    a.audio->update(step);
    ++a.updateCount;
    a.updateTime += a.services->now() - t0;
}

// Any failure here (a missing atlas page, a malformed mod description) becomes the error screen
// rather than leaving the update.
void Pelkaton::firstFrame()
{
    Impl& a = *m_impl;
    recoverInterruptedSaves();
    try {
        a.graphics.initPendingSurfaces();
        for (const char* atlas : kAtlasFiles)
            a.services->loadAtlas(a.graphics, atlas);
        a.input = new InputState;
        a.context->input = a.input.get();
        startNewGame();
        a.initStage.fetch_add(1);
    } catch (const std::exception& e) {
        a.errorText = kj::String::format("%s: %s", "Error starting the game", e.what());
        print_message("Error: %s\n", a.errorText.cStr());
    }
}

// The player sees the main menu once loading is over, unless the installed world opened it (or
// another screen) already. A menu that cannot be built becomes the error screen.
void Pelkaton::openMainMenuOnce()
{
    Impl& a = *m_impl;
    if (a.context->getCurrentState() || a.context->stateManager->pendingState)
        return;
    try {
        openMainMenuOnBlack(*a.context);
    } catch (const std::exception& e) {
        a.errorText = kj::String::format("%s: %s", "Error opening the main menu", e.what());
        print_message("Error: %s\n", a.errorText.cStr());
    }
}

void Pelkaton::startNewGame()
{
    Impl& a = *m_impl;
    GameContext& context = *a.context;
    if (context.stateManager->activeState)
        return;
    a.config->findFreeSaveName(a.services->saveFiles());
    kj::String modFile = a.config->contentDirectory;
    modFile.appendPath("Mod.txt");
    a.config->modConfig = ModConfig::loadText(modFile.cStr(), a.services->dataFiles());
    context.stateManager->activeState = kj::SharedPtr<State>(new StateGame(context));
}

void Pelkaton::render(float interpolation)
{
    Impl& a = *m_impl;
    RendererD3D11::setFrameBuffer(nullptr);
    ScreenPainter& painter = a.services->painter();
    GameGraphics& g = a.graphics;
    const float scale = a.uiScale();

    if (!a.errorText.isEmpty()) {
        if (RendererD3D11::State* s = RendererD3D11::state())
            ++s->frameNumber;
        painter.clear(g);
        painter.begin(g, a.width, a.height);
        ScreenText error;
        error.text = a.errorText.cStr();
        error.x = float(a.width) * 0.5f;
        error.y = float(a.height) * 0.5f;
        error.size = scale * 32.0f;
        error.align = ScreenAlign::MiddleCenter;
        error.shadow = true;
        error.renderMode = GameGraphics::AlphaBlendDepthless;
        // A long reason takes several lines rather than running past the window's edges.
        error.wrapWidth = std::max(float(a.width) - 2.0f * error.size, error.size);
        painter.drawText(g, error);
        painter.end(g);
        return;
    }
    if (a.initStage.load() < 2)
        return;

    a.config->windowSize = {a.width, a.height};
    // The cameras, the HUD and the on-screen tests of the world work in the window's size.
    cameraClientSize() = {a.width, a.height};
    const double t0 = a.services->now();
    if (RendererD3D11::State* s = RendererD3D11::state())
        ++s->frameNumber;
    painter.clear(g);

    // A frame of the world with no screen over it.
    bool worldShown = false;
    if (a.introRunning) {
        painter.begin(g, a.width, a.height);
        ScreenText line;
        line.font = "Font-AccidentalPresidency";
        line.size = scale * 28.0f;
        line.align = ScreenAlign::TopLeft;
        line.renderMode = GameGraphics::OpaqueDepthless;
        if (a.introLine < 2) {
            const float t = a.introLineTime;
            float alpha = t <= 0 ? 0.0f : t < 3 ? t / 3.0f * 255.0f : t <= 7 ? 255.0f : t < 9 ? 255.0f - (t - 7) * 0.5f * 255.0f : 0.0f;
            const float drift = a.introTotalTime <= 0 ? 0.0f : 10.0f * std::min(a.introTotalTime, 10.0f) / 10.0f;
            line.text = kIntroLines[a.introLine];
            line.x = float(a.width) * (a.introLine == 0 ? 0.25f : 0.5f) - drift;
            line.y = float(a.height) * (a.introLine == 0 ? 0.4f : 0.6f);
            line.color[0] = line.color[1] = line.color[2] = 200;
            line.color[3] = uint8_t(alpha);
            painter.drawText(g, line);
        }
        const float f = a.loadingFadeTime;
        float alpha;
        if (a.loadingFadeOut == 0)
            alpha = f <= 0 ? 0.0f : f < 1.5f ? f * (2.0f / 3.0f) * 255.0f : 255.0f;
        else
            alpha = f <= 0 ? 255.0f : f < 1.5f ? 255.0f - f * (2.0f / 3.0f) * 255.0f : 0.0f;
        if (alpha > 0) {
            ScreenText loading = line;
            loading.text = "Loading...";
            loading.color[0] = loading.color[1] = loading.color[2] = 100;
            loading.color[3] = uint8_t(alpha);
            loading.align = ScreenAlign::BottomRight;
            loading.size = scale * 20.0f;
            loading.x = float(a.width - 2);
            loading.y = float(a.height - 2);
            if (loading.color[3] > 0)
                painter.drawText(g, loading);
        }
        painter.end(g);
        takeScreenshotWhenAsked(a.introTotalTime, 0);
    } else if (State* state = a.activeState()) {
        state->draw(interpolation);
        worldShown = !a.context->getCurrentState();
        a.worldFrames += worldShown ? 1 : 0;
        takeScreenshotWhenAsked(a.introTotalTime + a.afterIntroTime, a.worldFrames);
    }
    if (a.frameMeasure.frameDrawn(a.introRunning, worldShown, a.services->now()) && a.context->closeWindow)
        a.context->closeWindow();
    if (a.inputScript) {
        InputScript::Hooks hooks;
        hooks.writeFrame = writeBackBuffer;
        hooks.closeWindow = a.context->closeWindow;
        World* world = a.world();
        hooks.playerAim = [world](InputScript::Aim& aim) {
            return world && world->getPlayerAim(aim.feet, aim.eye, aim.direction, aim.forward);
        };
        hooks.locate = [world](const kj::String& name, kj::Vector3<float>& at) {
            return world && world->findNamedEntity(name, at);
        };
        a.inputScript->frameDrawn(a.introRunning ? nullptr : shownForInputScript(*a.context, worldShown), hooks);
    }

    if (a.config->drawFPS) {
        painter.begin(g, a.width, a.height);
        if (a.fpsTextSize == 0)
            a.fpsTextSize = scale * 24.0f;
        const kj::String text = kj::String::format("FPS: %.1f", double(a.measuredFps));
        ScreenText fps;
        fps.text = text.cStr();
        fps.x = 5;
        fps.y = float(a.height);
        fps.size = a.fpsTextSize;
        fps.align = ScreenAlign::BottomLeft;
        fps.shadow = true;
        fps.renderMode = GameGraphics::OpaqueDepthless;
        if (a.measuredFps < 20) {
            const uint8_t red[4] = {225, 25, 0, 255};
            std::copy(red, red + 4, fps.color);
        } else if (a.measuredFps < 30) {
            const uint8_t yellow[4] = {255, 225, 0, 255};
            std::copy(yellow, yellow + 4, fps.color);
        }
        painter.drawText(g, fps);
        painter.end(g);
    }

    const double now = a.services->now();
    ++a.drawCount;
    a.drawTime += now - t0;
    ++a.frameCount;
    if (int32_t(a.frameCount) > getTargetFrameRate()) {
        a.averageUpdate = a.updateCount ? float(a.updateTime * 1000.0 / a.updateCount) : 0.0f;
        a.averageDraw = float(a.drawTime * 1000.0 / a.drawCount);
        a.measuredFps = now > a.statisticsStart ? float(a.frameCount / (now - a.statisticsStart)) : 0.0f;
        if (++a.reportCount > 60) {
            print_message("Frame Stats: \navg. fps: %.3f\navg. update: %.3f ms\navg. draw: %.3f ms\n",
                          double(a.measuredFps), double(a.averageUpdate), double(a.averageDraw));
            a.reportCount = 0;
        }
        a.updateCount = a.drawCount = a.frameCount = 0;
        a.updateTime = a.drawTime = 0;
        a.statisticsStart = now;
    }
}

void Pelkaton::onResize(int32_t width, int32_t height)
{
    Impl& a = *m_impl;
    const bool changed = width != a.width || height != a.height;
    a.width = width;
    a.height = height;
    // Before the first frame's work the size is only kept; the render passes it on.
    if (!changed || a.initStage.load() < 2 || !a.config)
        return;
    // The screens, the cameras and the render targets take the new size at once, so the next
    // frame is drawn and hit-tested at it.
    a.config->windowSize = {width, height};
    cameraClientSize() = {width, height};
    if (State* state = a.activeState())
        state->resize(width, height);
}

void Pelkaton::onFocusChanged(bool focused)
{
    if (m_impl->config)
        m_impl->config->hasFocus = focused;
    if (State* state = m_impl->activeState())
        state->onFocusChanged(focused);
}

void Pelkaton::setSuspended(bool suspended)
{
    if (State* state = m_impl->activeState())
        state->setSuspended(suspended);
}

void Pelkaton::onReserved()
{
    if (State* state = m_impl->activeState())
        state->onReserved();
}

int32_t Pelkaton::initStage() const noexcept { return m_impl->initStage.load(); }
const kj::String& Pelkaton::errorText() const noexcept { return m_impl->errorText; }
bool Pelkaton::introRunning() const noexcept { return m_impl->introRunning; }
int32_t Pelkaton::introLine() const noexcept { return m_impl->introLine; }
float Pelkaton::introLineTime() const noexcept { return m_impl->introLineTime; }
float Pelkaton::introTotalTime() const noexcept { return m_impl->introTotalTime; }
float Pelkaton::measuredFps() const noexcept { return m_impl->measuredFps; }
GameContext* Pelkaton::context() const noexcept { return m_impl->context.get(); }
GameGraphics& Pelkaton::graphics() noexcept { return m_impl->graphics; }
StateGame* Pelkaton::game() const noexcept { return m_impl->game(); }
