#pragma once
// GameConfig: every setting of the game in one process-wide object, made with its defaults at
// start-up and kept until exit. Its reflected fields are what "Config/User.cfg" holds (see
// UserConfig.h); the members before them live only while the program runs.
//
//   GameConfig config;                 // defaults, no bindings
//   loadUserConfig(config);            // the user's file, or the defaults and the preset
//   config.setBinding(InputConfigAction::Jump, "Jump, glide", kj::KeyCode::Space,
//                     kj::MouseButton::Last, kj::GamePadButton::A);
//
// In a binding, Last is "no key" or "no button" of that device.
#include "data/InputConfigAction.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "game/ModConfig.h"

#include <cstdint>

enum class WindowMode : int32_t { Windowed, WindowedMax, Borderless, Fullscreen, Last };

// One graphics quality: the presets "Config/GraphicsConfig{Low,Medium,High,Ultra}.txt" each hold
// one block of it.
class GraphicsConfig : public kj::ObjectPoolAllocated<GraphicsConfig, 256> {
public:
    virtual ~GraphicsConfig();

    float foliageMultiplier = 1.0f;
    int32_t bestMipMapLevel = 0;
    int32_t bestMipMapLevelToLoadImmediately = 4;
    int32_t shadowMapSize = 2048;
    int32_t cascadeCount = 2;
    bool cascadeOrientationFit = true;
    float shadowMaxRange = 60.0f;
    int32_t textureStreamingUnloadFrames = 1400;
    bool enableBloom = true;
    bool enableChromaticAberration = false;
    bool enableFilmGrain = true;
    bool enableLOD = true;
    bool enableScreenSpaceEffects = true;
    bool enableDof = true;
    bool enableMotionBlur = true;
    bool enableFXAA = true;
    bool enableTemporalAA = true;
    kj::Vector2<float> dofScale{0.5f, 0.5f};
    // The quality define of the shaders; an empty one becomes "HIGH_QUALITY" when the bindings
    // are ensured.
    kj::String shaderDefine = "HIGH_QUALITY";
    int32_t terrainTessellationBias = 0;
    bool multiThreadedShaderCompilation = true;
    float backbufferScale = 1.0f;
    float objectRenderDistanceMultiplier = 1.3f;
    float terrainRenderDistance = 1000.0f;
};
KJ_DECLARE_CLASS(GraphicsConfig);

class DisplayConfig : public kj::ObjectPoolAllocated<DisplayConfig, 256> {
public:
    virtual ~DisplayConfig();

    WindowMode windowMode = WindowMode::Windowed;
    kj::Vector2<int> windowPosition{0, 0};
    // Numerator and denominator: 60 Hz.
    kj::Vector2<int> refreshRate{60000, 1000};
    // Into the window-size options of the options screen.
    int32_t windowSizeIndex = 1;
    bool vsyncEnabled = false;
};
KJ_DECLARE_CLASS(DisplayConfig);

class SoundConfig : public kj::ObjectPoolAllocated<SoundConfig, 256> {
public:
    virtual ~SoundConfig();

    float soundVolume = 1.0f;
    float musicVolume = 1.0f;
    bool soundEnabled = true;
    bool musicEnabled = true;
};
KJ_DECLARE_CLASS(SoundConfig);

// One key binding. Entries are made with all three devices given (GameConfig::setBinding) or
// read from the file: the default gamepad button is A, a real button.
class InputConfigEntry : public kj::ObjectPoolAllocated<InputConfigEntry, 256> {
public:
    virtual ~InputConfigEntry();

    InputConfigAction action = InputConfigAction::Action;
    kj::String displayName;
    kj::KeyCode keyboard = kj::KeyCode::None;
    kj::GamePadButton gamePad = kj::GamePadButton::A;
    kj::MouseButton mouse = kj::MouseButton::None;
};
KJ_DECLARE_CLASS(InputConfigEntry);

// The graphics presets by quality option: Low, Medium, High, Ultra.
extern const char* const kGraphicsPresetFiles[4];

// The quality name the shaders and render targets know: "LOW_QUALITY", "MEDIUM_QUALITY",
// "HIGH_QUALITY" or "ULTRA_QUALITY" in any letter case gives that name; anything else (empty, a
// misspelling) gives "HIGH_QUALITY".
void normaliseShaderDefine(kj::String& define);

class GameConfig {
public:
    GameConfig() = default;
    GameConfig(const GameConfig& other) = default;
    GameConfig& operator=(const GameConfig& other) = default;
    virtual ~GameConfig();

    // Copies every member, the runtime ones too; copying an object onto itself changes nothing.
    // Callers that must keep the window size, focus and directories save them around it.
    void copyFrom(const GameConfig& other);

    // Gives the first binding of the action the display name (empty for null) and keeps its
    // devices; appends a binding with the given devices when the action has none.
    void setBinding(InputConfigAction action, const char* displayName, kj::KeyCode key, kj::MouseButton mouse,
                    kj::GamePadButton gamePad);
    // Applies the default bindings through setBinding in action order, so every action has a
    // binding that shows its current name, and normalises the shader define
    // (normaliseShaderDefine).
    void ensureDefaultBindings();
    // Sets savePath to "Saves/<k>" for the lowest k from 1 on of which the file system holds no
    // file in "Saves" (findFreeSaveSlot), even when higher numbers exist.
    void findFreeSaveName(kj::FileSystem& disk);
    // The quality option's preset (clamped to 0..3, "Config/GraphicsConfig{Low,Medium,High,Ultra}
    // .txt") from the data archive: graphicsConfigFile names it, graphicsConfig holds its values
    // over the defaults and isGraphicsSettingsReloadRequested is set. A preset that cannot be read
    // or parsed is logged and changes nothing (false). Defined with the user configuration.
    bool applyGraphicsPreset(int32_t option);

    // Runtime members, not in the configuration file.
    // Client size of the main window, refreshed every frame.
    kj::Vector2<int> windowSize{0, 0};
    // Base directory of the disk resources, watched for changed files; the executable's directory.
    kj::String dataDirectory;
    kj::String secondaryDirectory;
    // The mod's data files: empty until a new game reads "Mod.txt".
    ModConfig modConfig;
    // Whether the main window has the keyboard focus; input is read only while it does.
    bool hasFocus = true;

    // The reflected fields, in file order.
    // The file's version: the user configuration is read only when it is kUserConfigVersion.
    int32_t version = 0;
    int32_t gameLoopMaxIterations = 3;
    float sensitivityMouse = 1.0f;
    float sensitivityGamepad = 0.8f;
    int32_t maxEntitySpawnCountPerFrame = 40;
    bool animatedPlants = true;
    bool forceTexturePacking = false;
    bool disableTextureCompression = false;
    bool invertMouseY = false;
    bool invertGamepadY = false;
    // The PS4 variants of the gamepad button glyphs.
    bool isGamePadPS4 = false;
    bool isMinimapRotating = true;
    bool showMenuDebugRectangles = false;
    bool drawHUD = true;
    bool drawFPS = false;
    bool isTerrainRegenerationForced = false;
    // Requests the in-game state serves and clears at its next tick: reload the render effects,
    // or rebuild the graphics resources without them.
    bool isGraphicsSettingsReloadRequested = false;
    bool isGraphicsTexturesReloadRequested = false;
    // Seed of the last world generated.
    int32_t worldSeed = 0;
    kj::Array<kj::String> endingsSeen;
    kj::Vector3<float> debugCameraSpeeds{1.0f, 5.0f, 25.0f};
    kj::String fontDirectory = "Mods/Trevinor/Textures/CompressedAtlases/";
    // Root of the mod's data: "Mod.txt" and every data path are resolved under it.
    kj::String contentDirectory = "Mods/Trevinor";
    // The preset read into graphicsConfig when no valid user file exists.
    kj::String graphicsConfigFile = "Config/GraphicsConfigHigh.txt";
    // The current save without its ".sav" extension.
    kj::String savePath;
    GraphicsConfig graphicsConfig;
    DisplayConfig displayConfig;
    SoundConfig soundConfig;
    kj::Array<InputConfigEntry> inputConfig;
};
KJ_DECLARE_CLASS(GameConfig);
KJ_DECLARE_ENUM(WindowMode);
