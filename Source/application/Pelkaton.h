#pragma once
// Pelkaton: the game's application. It owns everything the game needs beside the configuration:
// the graphics hub, the game context with its states, the audio, the input state, the file
// watcher, the world's mesh renderer, the background job queue and two threads (the graphics
// initialisation and the job queue's worker). While the graphics initialise and the first world
// is made it shows a two-line intro and "Loading..."; then it hands each frame to the in-game
// state. Everything except the two threads runs on the main thread.
//
// Stages (initStage): 0 created; 1 graphics ready (the graphics thread's last act); 2 the first
// frame's work done (atlases, input state, new game); 3 the first world collected at the end of
// the intro. Until the main menu starts it, the new game's job starts as soon as the in-game
// state's world exists. A failure (of the graphics initialisation or of the first frame's work) keeps its
// text, logs it and from then on shows only the error screen.
//
//   kj::AutoPtr<kj::Application> game = Pelkaton::create(paths);            // the program
//   kj::AutoPtr<kj::Application> game = Pelkaton::create(paths, services);  // tests: fakes
#include "engine/app/Application.h"
#include "engine/app/Shell.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/entity/EntityTemplate.h"
#include "game/GameShell.h"

#include <cstdint>

class BackgroundJobQueue;
class GameAudio;
class GameConfig;
class GameContext;
class GameGraphics;
class MeshRenderer;
class StateGame;
class World;
namespace kj {
class FileSystem;
}

// Where text goes on screen: the anchor of the text's box at (x, y).
enum class ScreenAlign : int32_t { TopLeft, MiddleCenter, BottomLeft, BottomRight };

// One text the application draws; colour bytes in the order red, green, blue, alpha.
struct ScreenText {
    const char* text = "";
    float x = 0, y = 0;
    float size = 0;
    ScreenAlign align = ScreenAlign::TopLeft;
    uint8_t color[4] = {255, 255, 255, 255};
    bool shadow = false;
    // The font by name; null: the default font.
    const char* font = nullptr;
    int32_t renderMode = 0; // a GameGraphics::DrawMode
    // Above 0: lines break at spaces to fit this width, the box of that width anchored at (x, y).
    float wrapWidth = 0;
};

// The application's own drawing: the intro, "Loading...", the error screen and the FPS counter.
class ScreenPainter {
public:
    virtual ~ScreenPainter() = default;
    // Clears the bound frame buffer's colour targets.
    virtual void clear(GameGraphics& graphics) = 0;
    // A screen camera over width x height, ready for text.
    virtual void begin(GameGraphics& graphics, int32_t width, int32_t height) = 0;
    virtual void drawText(GameGraphics& graphics, const ScreenText& text) = 0;
    // Flushes what was drawn.
    virtual void end(GameGraphics& graphics) = 0;
};

// The hub's painter.
ScreenPainter& gameScreenPainter();

// What the application does through other subsystems; tests replace parts of it.
class PelkatonServices {
public:
    virtual ~PelkatonServices();
    // The graphics initialisation thread's body: GameGraphics::init's code.
    virtual int32_t initGraphics(GameGraphics& graphics, GameConfig* config, BackgroundJobQueue* jobQueue);
    // The world's mesh renderer, made on the same thread once the hub has started; a missing
    // effect throws.
    virtual kj::AutoPtr<MeshRenderer> createMeshRenderer();
    // The game audio over the sound system, which reads its sounds through files (paths relative
    // to the configuration's data directory).
    virtual kj::AutoPtr<GameAudio> createAudio(GameConfig& config, kj::FileSystem& files);
    // Loads a texture atlas of the first frame (the handle is dropped: it stays registered).
    virtual void loadAtlas(GameGraphics& graphics, const char* path);
    // The entity templates of the data archive.
    virtual kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates();
    // The files "Mod.txt" is read from (the data archive) and the saves are looked for in.
    virtual kj::FileSystem& dataFiles();
    virtual kj::FileSystem& saveFiles();
    // Seconds on the engine timer.
    virtual double now();
    virtual ScreenPainter& painter();
    // Starts the game's first world (World::startNewGame); whether the job started. Content
    // without the mod's world file starts nothing (logged), and the loading screen stays.
    virtual bool startNewGame(World& world);
};

class Pelkaton : public kj::Application {
public:
    // The atlases the first frame loads, under the font directory of the configuration's
    // default: the font atlas under the name the fonts load it by.
    static const char* const kAtlasFiles[3];
    static const char* const kMainMenuMusic;
    static const char* const kIntroLines[2];

    // Copies the paths into the configuration's two directories, records the window's size and
    // focus, creates the application and runs initGame; an exception passes on to the caller.
    static kj::AutoPtr<kj::Application> create(const ApplicationPaths& paths);
    static kj::AutoPtr<kj::Application> create(const ApplicationPaths& paths, kj::AutoPtr<PelkatonServices> services);
    // Joins the graphics thread, stops the job queue, deletes the context, shuts the hub down.
    ~Pelkaton() override;

    bool isVSyncEnabled() override;
    int32_t getTargetFrameRate() override;
    void getDisplayMode(int32_t& width, int32_t& height, int32_t& rateNumerator, int32_t& rateDenominator) override;
    void onInputEvent(const kj::InputEvent& event) override;
    void update(float step) override;
    void render(float interpolation) override;
    void onResize(int32_t width, int32_t height) override;
    void onFocusChanged(bool focused) override;
    void setSuspended(bool suspended) override;
    void onReserved() override;

    // What tests look at.
    int32_t initStage() const noexcept;
    const kj::String& errorText() const noexcept;
    bool introRunning() const noexcept;
    int32_t introLine() const noexcept;
    float introLineTime() const noexcept;
    float introTotalTime() const noexcept;
    float measuredFps() const noexcept;
    GameContext* context() const noexcept;
    GameGraphics& graphics() noexcept;
    // The in-game state, once the first frame made it.
    StateGame* game() const noexcept;

    struct Impl;

private:
    Pelkaton(kj::AutoPtr<PelkatonServices> services);
    bool initGame();
    void initGraphics();
    void firstFrame();
    void startNewGame();
    void openMainMenuOnce();

    kj::AutoPtr<Impl> m_impl;
};

// The game's shell services with the application factory.
class PelkatonShellServices : public GameShellServices {
public:
    kj::AutoPtr<kj::Application> createApplication(const ApplicationPaths& paths) override
    {
        return Pelkaton::create(paths);
    }
};
