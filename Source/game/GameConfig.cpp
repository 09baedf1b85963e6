/*
 * Describes the configuration types to the reflection system and fills in what a configuration may
 * lack. The registrations list the fields that reflection can reach, from the nested graphics,
 * display, sound and input types up to GameConfig, which contains them. ensureDefaultBindings then
 * completes the input bindings from a constant table and brings the shader quality to a known
 * spelling, leaving existing key choices alone. findFreeSaveName is independent of both and sets
 * the save path.
 */
#include "game/GameConfig.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/SaveSlotNames.h"

#include <cstddef>
#include <strings.h>

// Registrations, fields in file order.

KJ_REGISTER_ENUM(WindowMode, KJ_ENUM_VALUE(Windowed), KJ_ENUM_VALUE(WindowedMax), KJ_ENUM_VALUE(Borderless),
                 KJ_ENUM_VALUE(Fullscreen), KJ_ENUM_VALUE(Last));

GraphicsConfig::~GraphicsConfig() = default;
// Reflection knows a field only through this list, so a field added to the class has to be added
// here as well, at the place it should take in the file.
KJ_REGISTER_CLASS(GraphicsConfig, kj::RTTINoParent,
                  KJ_FIELD(foliageMultiplier),
                  KJ_FIELD(bestMipMapLevel),
                  KJ_FIELD(bestMipMapLevelToLoadImmediately),
                  KJ_FIELD(shadowMapSize),
                  KJ_FIELD(cascadeCount),
                  KJ_FIELD(cascadeOrientationFit),
                  KJ_FIELD(shadowMaxRange),
                  KJ_FIELD(textureStreamingUnloadFrames),
                  KJ_FIELD(enableBloom),
                  KJ_FIELD(enableChromaticAberration),
                  KJ_FIELD(enableFilmGrain),
                  KJ_FIELD(enableLOD),
                  KJ_FIELD(enableScreenSpaceEffects),
                  KJ_FIELD(enableDof),
                  KJ_FIELD(enableMotionBlur),
                  KJ_FIELD(enableFXAA),
                  KJ_FIELD(enableTemporalAA),
                  KJ_FIELD(dofScale),
                  KJ_FIELD(shaderDefine),
                  KJ_FIELD(terrainTessellationBias),
                  KJ_FIELD(multiThreadedShaderCompilation),
                  KJ_FIELD(backbufferScale),
                  KJ_FIELD(objectRenderDistanceMultiplier),
                  KJ_FIELD(terrainRenderDistance));

DisplayConfig::~DisplayConfig() = default;
KJ_REGISTER_CLASS(DisplayConfig, kj::RTTINoParent, KJ_FIELD(windowMode), KJ_FIELD(windowPosition),
                  KJ_FIELD(refreshRate), KJ_FIELD(windowSizeIndex), KJ_FIELD(vsyncEnabled));

SoundConfig::~SoundConfig() = default;
KJ_REGISTER_CLASS(SoundConfig, kj::RTTINoParent, KJ_FIELD(soundVolume), KJ_FIELD(musicVolume), KJ_FIELD(soundEnabled),
                  KJ_FIELD(musicEnabled));

InputConfigEntry::~InputConfigEntry() = default;
// These names describe one element of the inputConfig list; the list type itself is registered
// separately below.
KJ_REGISTER_CLASS(InputConfigEntry, kj::RTTINoParent, KJ_FIELD(action), KJ_FIELD(displayName), KJ_FIELD(keyboard),
                  KJ_FIELD(gamePad), KJ_FIELD(mouse));

// The binding list's type object exists before main, as the registered types' do.
static const kj::TypeRegistrar s_bindingListRegistrar(kj::typeOf<kj::Array<InputConfigEntry>>());

GameConfig::~GameConfig() = default;
// The last four fields are nested: three configuration objects and the binding list, whose types
// are registered above.
KJ_REGISTER_CLASS(GameConfig, kj::RTTINoParent,
                  KJ_FIELD(version),
                  KJ_FIELD(gameLoopMaxIterations),
                  KJ_FIELD(sensitivityMouse),
                  KJ_FIELD(sensitivityGamepad),
                  KJ_FIELD(maxEntitySpawnCountPerFrame),
                  KJ_FIELD(animatedPlants),
                  KJ_FIELD(forceTexturePacking),
                  KJ_FIELD(disableTextureCompression),
                  KJ_FIELD(invertMouseY),
                  KJ_FIELD(invertGamepadY),
                  KJ_FIELD(isGamePadPS4),
                  KJ_FIELD(isMinimapRotating),
                  KJ_FIELD(showMenuDebugRectangles),
                  KJ_FIELD(drawHUD),
                  KJ_FIELD(drawFPS),
                  KJ_FIELD(isTerrainRegenerationForced),
                  KJ_FIELD(isGraphicsSettingsReloadRequested),
                  KJ_FIELD(isGraphicsTexturesReloadRequested),
                  KJ_FIELD(worldSeed),
                  KJ_FIELD(endingsSeen),
                  KJ_FIELD(debugCameraSpeeds),
                  KJ_FIELD(fontDirectory),
                  KJ_FIELD(contentDirectory),
                  KJ_FIELD(graphicsConfigFile),
                  KJ_FIELD(savePath),
                  KJ_FIELD(graphicsConfig),
                  KJ_FIELD(displayConfig),
                  KJ_FIELD(soundConfig),
                  KJ_FIELD(inputConfig));

namespace {

// A default for one action on three devices. A device without a binding holds the Last value of
// its enum: MoveForward has the W key but Last for both mouse and pad. The columns run key, mouse,
// pad like the parameters of setBinding, whereas InputConfigEntry registers the pad before the
// mouse, so take care when copying between them.
struct DefaultBinding {
    InputConfigAction action;
    const char* displayName;
    kj::KeyCode key;
    kj::MouseButton mouse;
    kj::GamePadButton gamePad;
};

using Key = kj::KeyCode;
using Mouse = kj::MouseButton;
using Pad = kj::GamePadButton;
using Action = InputConfigAction;

// One row per action, in action order.
constexpr DefaultBinding kDefaultBindings[] = {
    {Action::Action, "Talk, examine, open, etc.", Key::E, Mouse::Last, Pad::X},
    {Action::MoveForward, "Move forward", Key::W, Mouse::Last, Pad::Last},
    {Action::MoveBackward, "Move backward", Key::S, Mouse::Last, Pad::Last},
    {Action::MoveLeft, "Move left", Key::A, Mouse::Last, Pad::Last},
    {Action::MoveRight, "Move right", Key::D, Mouse::Last, Pad::Last},
    {Action::Jump, "Jump, glide", Key::Space, Mouse::Last, Pad::A},
    {Action::Sneak, "Sneak", Key::Control, Mouse::Last, Pad::B},
    {Action::Sprint, "Sprint", Key::Shift, Mouse::Last, Pad::LeftShoulder},
    {Action::Dodge, "Dodge", Key::Alt, Mouse::Last, Pad::RightShoulder},
    {Action::QuickSlot1, "Quick slot #1", Key::Num1, Mouse::Last, Pad::DirPadLeft},
    {Action::QuickSlot2, "Quick slot #2", Key::Num2, Mouse::Last, Pad::DirPadUp},
    {Action::QuickSlot3, "Quick slot #3", Key::Num3, Mouse::Last, Pad::DirPadRight},
    {Action::QuickSlot4, "Quick slot #4", Key::Num4, Mouse::Last, Pad::DirPadDown},
    {Action::UseRightHand, "Shoot, hit, kick", Key::Last, Mouse::Left, Pad::RightTrigger},
    {Action::UseLeftHand, "Aim", Key::Last, Mouse::Right, Pad::LeftTrigger},
    {Action::Inventory, "Inventory", Key::I, Mouse::Last, Pad::Y},
    {Action::Map, "Map", Key::M, Mouse::Last, Pad::Back},
};

// Adding an action ahead of Last stops the build until the table has a row for it; at present
// there are 17. Only the number of rows is compared, so giving each action exactly one row remains
// a rule for whoever edits the table.
static_assert(sizeof(kDefaultBindings) / sizeof(kDefaultBindings[0]) == std::size_t(InputConfigAction::Last),
              "one default binding per action");

} // namespace

void GameConfig::copyFrom(const GameConfig& other)
{
    if (this != &other)
        *this = other;
}

// Adds a binding for an action that has none. If the action is already in the list, its display
// name is refreshed and its key, mouse and pad stay as they are. A player who moved Jump to F
// keeps F when the defaults, which say Space, are applied, but sees the current wording "Jump,
// glide".
void GameConfig::setBinding(InputConfigAction action, const char* displayName, kj::KeyCode key, kj::MouseButton mouse,
                            kj::GamePadButton gamePad)
{
    for (InputConfigEntry& entry : inputConfig) {
        if (entry.action == action) {
            entry.displayName = displayName ? displayName : "";
            // The search stops at the first entry for the action, so a further entry for the same
            // action would keep its old name.
            return;
        }
    }
    // The reference points into the list and is good only until the list grows again, so the new
    // entry is filled at once.
    InputConfigEntry& entry = inputConfig.emplace();
    entry.action = action;
    entry.displayName = displayName ? displayName : "";
    entry.keyboard = key;
    entry.gamePad = gamePad;
    entry.mouse = mouse;
}

// Can be called repeatedly: a second call finds an entry for every action and adds nothing.
// Missing actions are appended in table order, so the list need not be in action order. A list
// that holds only Map keeps it in front and gains the other 16 behind it. Look entries up by
// action, not by position.
void GameConfig::ensureDefaultBindings()
{
    for (const DefaultBinding& binding : kDefaultBindings)
        setBinding(binding.action, binding.displayName, binding.key, binding.mouse, binding.gamePad);
    // The shader quality is put right in the same call, so one call after reading a configuration
    // covers both.
    normaliseShaderDefine(graphicsConfig.shaderDefine);
}

// Matches the whole text without regard to case and writes back the exact spelling, since names of
// shader defines are case-sensitive: "ultra_quality" becomes "ULTRA_QUALITY". Text that matches
// none of the four, such as "VERY_LOW", becomes "HIGH_QUALITY", so the result is one of the four
// whatever was read.
void normaliseShaderDefine(kj::String& define)
{
    static const char* const kQualities[] = {"LOW_QUALITY", "MEDIUM_QUALITY", "HIGH_QUALITY", "ULTRA_QUALITY"};
    for (const char* quality : kQualities)
        if (strcasecmp(define.cStr(), quality) == 0) {
            define = quality;
            return;
        }
    define = "HIGH_QUALITY";
}

// Replaces savePath, whatever it held. The folder appears twice, once for the search and once in
// the resulting path, and the two must stay the same: a slot called Slot3 gives "Saves/Slot3".
void GameConfig::findFreeSaveName(kj::FileSystem& disk)
{
    savePath = kj::String::format("Saves/%s", findFreeSaveSlot(disk, "Saves").cStr());
}
