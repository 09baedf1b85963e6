/*
 * Pins down the configuration record GameConfig: the layout its reflection reports, its defaults,
 * its copy and archive behaviour, and the rules that fill in input bindings and the shader
 * quality. The registered field list decides what an archive carries, so members outside it, such
 * as windowSize and modConfig, survive copyFrom but not a write and read. A fresh configuration
 * has no bindings; ensureDefaultBindings adds the missing ones and also normalises shaderDefine,
 * so it has to run after those values are set or read. The tests build their own configurations
 * and share nothing but the registered types.
 */
#include "game/GameConfig.h"

#include "engine/reflection/ReflectionContainers.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Action = InputConfigAction;
using Key = kj::KeyCode;
using Mouse = kj::MouseButton;
using Pad = kj::GamePadButton;

// Collects the names in the order in which the type lists its fields, so that comparing the result
// checks order as well as presence.
std::vector<std::string> fieldNames(const kj::RTTITypeClass* type)
{
    std::vector<std::string> names;
    for (const kj::RTTIField& field : *type->hooks.getFields())
        names.push_back(field.name);
    return names;
}

TEST(GameConfig, RecordsAreRegisteredWithTheirFieldsInFileOrder)
{
    struct Case {
        const kj::RTTITypeClass* type;
        const char* name;
        std::vector<std::string> fields;
    };
    // The GameConfig list has 29 names, the number the archive test finds in the stream's head.
    // windowSize, dataDirectory, hasFocus and modConfig are not among them, which is why they are
    // not archived. Adding, removing or moving a registered field means changing this table, and
    // for GameConfig a new count changes that head too.
    const Case cases[] = {
        {kj::typeOf<GameConfig>(), "GameConfig",
         {"version", "gameLoopMaxIterations", "sensitivityMouse", "sensitivityGamepad", "maxEntitySpawnCountPerFrame",
          "animatedPlants", "forceTexturePacking", "disableTextureCompression", "invertMouseY", "invertGamepadY",
          "isGamePadPS4", "isMinimapRotating", "showMenuDebugRectangles", "drawHUD", "drawFPS",
          "isTerrainRegenerationForced", "isGraphicsSettingsReloadRequested", "isGraphicsTexturesReloadRequested",
          "worldSeed", "endingsSeen", "debugCameraSpeeds", "fontDirectory", "contentDirectory", "graphicsConfigFile",
          "savePath", "graphicsConfig", "displayConfig", "soundConfig", "inputConfig"}},
        {kj::typeOf<GraphicsConfig>(), "GraphicsConfig",
         {"foliageMultiplier", "bestMipMapLevel", "bestMipMapLevelToLoadImmediately", "shadowMapSize", "cascadeCount",
          "cascadeOrientationFit", "shadowMaxRange", "textureStreamingUnloadFrames", "enableBloom",
          "enableChromaticAberration", "enableFilmGrain", "enableLOD", "enableScreenSpaceEffects", "enableDof",
          "enableMotionBlur", "enableFXAA", "enableTemporalAA", "dofScale", "shaderDefine", "terrainTessellationBias",
          "multiThreadedShaderCompilation", "backbufferScale", "objectRenderDistanceMultiplier",
          "terrainRenderDistance"}},
        {kj::typeOf<DisplayConfig>(), "DisplayConfig",
         {"windowMode", "windowPosition", "refreshRate", "windowSizeIndex", "vsyncEnabled"}},
        {kj::typeOf<SoundConfig>(), "SoundConfig", {"soundVolume", "musicVolume", "soundEnabled", "musicEnabled"}},
        {kj::typeOf<InputConfigEntry>(), "InputConfigEntry", {"action", "displayName", "keyboard", "gamePad", "mouse"}},
        {kj::typeOf<ModConfig>(), "ModConfig",
         {"weatherFile", "worldFile", "biomeSettingsFile", "soundSettingsFile", "worldSettingsFile", "generatorFiles",
          "formationFile", "formationMappingFile", "clueFile", "textSequenceFile", "objectGroupFiles", "entityFiles",
          "modelDirs", "textureDirs", "cameraTemplate", "configTemplate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares pointers: the lookup by name must lead to the very object typeOf returns, not
        // to an equal second one.
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        // None of these records has a registered base, so the list compared below is the whole of
        // its fields.
        EXPECT_EQ(c.type->parent, nullptr);
        EXPECT_EQ(fieldNames(c.type), c.fields);
    }
    // The array's registered name is just "Array", without the element type. What it holds can be
    // learned from the value container attribute, which leads to InputConfigEntry.
    const kj::RTTITypeClass* list = kj::typeOf<kj::Array<InputConfigEntry>>();
    EXPECT_STREQ(list->name, "Array");
    EXPECT_TRUE(list->ops.isPlain);
    const auto* attribute = list->findAttrib<kj::RTTIAttribValueContainer>();
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->getValueType(), kj::typeOf<InputConfigEntry>());
}

TEST(GameConfig, EnumsAreRegisteredInValueOrder)
{
    struct Case {
        const kj::RTTITypeEnum* type;
        const char* name;
        std::vector<std::string> values;
    };
    // "Last" is registered like any other value. It stands at index 17 in InputConfigAction, which
    // is also the number of real actions and so of default bindings.
    const Case cases[] = {
        {kj::typeOf<WindowMode>(), "WindowMode", {"Windowed", "WindowedMax", "Borderless", "Fullscreen", "Last"}},
        {kj::typeOf<InputConfigAction>(), "InputConfigAction",
         {"Action", "MoveForward", "MoveBackward", "MoveLeft", "MoveRight", "Jump", "Sneak", "Sprint", "Dodge",
          "QuickSlot1", "QuickSlot2", "QuickSlot3", "QuickSlot4", "UseRightHand", "UseLeftHand", "Inventory", "Map",
          "Last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        EXPECT_EQ(c.type->size, 4u);
        // Has to stop the test on a mismatch, because the loop uses the type's count to index the
        // expected names.
        ASSERT_EQ(c.type->values.count(), int32_t(c.values.size()));
        for (int32_t i = 0; i < c.type->values.count(); ++i) {
            EXPECT_EQ(c.type->values[i].name, c.values[std::size_t(i)]);
            // Values run from 0 without gaps, so a position in the list can stand for the value:
            // Jump is both the sixth name and the value 5.
            EXPECT_EQ(c.type->values[i].value, i);
        }
    }
}

TEST(GameConfig, DefaultsAreThoseOfAFreshConfiguration)
{
    GameConfig config;
    EXPECT_EQ(config.version, 0);
    EXPECT_EQ(config.gameLoopMaxIterations, 3);
    EXPECT_EQ(config.sensitivityMouse, 1.0f);
    EXPECT_EQ(config.sensitivityGamepad, 0.8f);
    EXPECT_EQ(config.maxEntitySpawnCountPerFrame, 40);
    EXPECT_TRUE(config.animatedPlants);
    EXPECT_TRUE(config.isMinimapRotating);
    EXPECT_TRUE(config.drawHUD);
    EXPECT_FALSE(config.drawFPS);
    EXPECT_FALSE(config.invertMouseY);
    EXPECT_EQ(config.worldSeed, 0);
    EXPECT_TRUE(config.endingsSeen.isEmpty());
    EXPECT_EQ(config.debugCameraSpeeds, kj::Vector3<float>(1.0f, 5.0f, 25.0f));
    EXPECT_EQ(config.fontDirectory, "Mods/Trevinor/Textures/CompressedAtlases/");
    EXPECT_EQ(config.contentDirectory, "Mods/Trevinor");
    EXPECT_EQ(config.graphicsConfigFile, "Config/GraphicsConfigHigh.txt");
    EXPECT_TRUE(config.savePath.isEmpty());
    EXPECT_TRUE(config.inputConfig.isEmpty()) << "no bindings until they are ensured";

    // From here to the empty modelDirs come the members that are not registered fields. An archive
    // doesn't carry them, so these defaults are what a fresh configuration still has after being
    // read.
    EXPECT_EQ(config.windowSize, kj::Vector2<int>(0, 0));
    EXPECT_TRUE(config.dataDirectory.isEmpty());
    EXPECT_TRUE(config.hasFocus);
    // The mod configuration starts empty; its usual file names appear only once
    // ModConfig::setDefaults() has been assigned.
    EXPECT_TRUE(config.modConfig.worldFile.isEmpty());
    EXPECT_TRUE(config.modConfig.modelDirs.isEmpty());

    const GraphicsConfig& graphics = config.graphicsConfig;
    EXPECT_EQ(graphics.foliageMultiplier, 1.0f);
    EXPECT_EQ(graphics.bestMipMapLevelToLoadImmediately, 4);
    EXPECT_EQ(graphics.shadowMapSize, 2048);
    EXPECT_EQ(graphics.cascadeCount, 2);
    EXPECT_EQ(graphics.shadowMaxRange, 60.0f);
    EXPECT_EQ(graphics.textureStreamingUnloadFrames, 1400);
    EXPECT_FALSE(graphics.enableChromaticAberration);
    EXPECT_TRUE(graphics.enableTemporalAA);
    EXPECT_EQ(graphics.dofScale, kj::Vector2<float>(0.5f, 0.5f));
    EXPECT_EQ(graphics.shaderDefine, "HIGH_QUALITY");
    EXPECT_EQ(graphics.objectRenderDistanceMultiplier, 1.3f);
    EXPECT_EQ(graphics.terrainRenderDistance, 1000.0f);

    const DisplayConfig& display = config.displayConfig;
    EXPECT_EQ(display.windowMode, WindowMode::Windowed);
    EXPECT_EQ(display.windowPosition, kj::Vector2<int>(0, 0));
    EXPECT_EQ(display.refreshRate, kj::Vector2<int>(60000, 1000));
    EXPECT_EQ(display.windowSizeIndex, 1);
    EXPECT_FALSE(display.vsyncEnabled);

    const SoundConfig& sound = config.soundConfig;
    EXPECT_EQ(sound.soundVolume, 1.0f);
    EXPECT_EQ(sound.musicVolume, 1.0f);
    EXPECT_TRUE(sound.soundEnabled);
    EXPECT_TRUE(sound.musicEnabled);
}

TEST(GameConfig, TypeObjectsMakeRecordsWithTheirDefaults)
{
    const kj::RTTITypeClass* graphicsType = kj::typeOf<GraphicsConfig>();
    // instantiate hands back an untyped pointer which the caller owns. It has to go back through
    // destroy of the same type, as it does below.
    auto* graphics = static_cast<GraphicsConfig*>(graphicsType->ops.instantiate());
    EXPECT_EQ(graphics->shadowMapSize, 2048);
    graphicsType->ops.destroy(graphics);

    // A mod configuration starts from zeroed memory with every string and list empty.
    alignas(ModConfig) unsigned char storage[sizeof(ModConfig)];
    // Fills the storage with a non-zero pattern first. A constructor that counted on memory being
    // zero already would leave garbage in the strings and lists, and the checks below would fail.
    std::memset(storage, 0xAB, sizeof(storage));
    // construct builds the object in the storage given and allocates no room for it. Its partner
    // is therefore destruct, which ends the object but leaves the stack memory alone; destroy
    // belongs to instantiate.
    kj::typeOf<ModConfig>()->ops.construct(storage);
    auto* mod = reinterpret_cast<ModConfig*>(storage);
    EXPECT_TRUE(mod->weatherFile.isEmpty());
    EXPECT_TRUE(mod->entityFiles.isEmpty());
    kj::typeOf<ModConfig>()->ops.destruct(mod);
}

TEST(GameConfig, CopyFromTakesEveryMemberAndSelfCopyChangesNothing)
{
    GameConfig changed;
    // This group of four are members an archive leaves out, and the ones after it are registered
    // fields. copyFrom has to take both kinds.
    changed.windowSize = kj::Vector2<int>(1280, 720);
    changed.dataDirectory = "/opt/game";
    changed.hasFocus = false;
    changed.modConfig = ModConfig::setDefaults();
    changed.worldSeed = 42;
    changed.endingsSeen.append(kj::String("Ingrid"));
    changed.graphicsConfig.cascadeCount = 4;
    changed.ensureDefaultBindings();

    GameConfig copy;
    copy.copyFrom(changed);
    EXPECT_EQ(copy.windowSize, kj::Vector2<int>(1280, 720));
    EXPECT_EQ(copy.dataDirectory, "/opt/game");
    EXPECT_FALSE(copy.hasFocus);
    EXPECT_EQ(copy.modConfig.worldFile, "Worlds/World-Trevinor.txt");
    EXPECT_EQ(copy.worldSeed, 42);
    ASSERT_EQ(copy.endingsSeen.count(), 1);
    EXPECT_EQ(copy.graphicsConfig.cascadeCount, 4);
    // One binding for each of the 17 actions, all added by ensureDefaultBindings on the source.
    EXPECT_EQ(copy.inputConfig.count(), 17);

    // The lists are the risk in a self copy: clearing the target before reading the source would
    // empty both, as they are the same object.
    changed.copyFrom(changed);
    EXPECT_EQ(changed.worldSeed, 42);
    EXPECT_EQ(changed.inputConfig.count(), 17);
    EXPECT_EQ(changed.endingsSeen[0], "Ingrid");

    // A default copied over a changed one resets the runtime members too.
    changed.copyFrom(GameConfig());
    EXPECT_EQ(changed.windowSize, kj::Vector2<int>(0, 0));
    EXPECT_TRUE(changed.hasFocus);
    EXPECT_TRUE(changed.inputConfig.isEmpty());
    EXPECT_TRUE(changed.modConfig.worldFile.isEmpty());
}

TEST(GameConfig, ArchiveRoundTripCarriesTheReflectedFieldsOnly)
{
    GameConfig source;
    // The values are chosen to differ from the defaults, so a field lost on the way can't pass by
    // looking like a fresh one.
    source.version = 3;
    source.worldSeed = -7;
    source.endingsSeen.append(kj::String("Elves"));
    source.displayConfig.windowMode = WindowMode::Borderless;
    source.soundConfig.musicVolume = 0.25f;
    source.graphicsConfig.dofScale = kj::Vector2<float>(0.75f, 1.0f);
    source.savePath = "Saves/2";
    source.ensureDefaultBindings();
    // These members are set as well, so that finding their defaults after reading proves that the
    // stream left them out.
    source.windowSize = kj::Vector2<int>(800, 600);
    source.dataDirectory = "/somewhere";
    source.hasFocus = false;
    source.modConfig = ModConfig::setDefaults();

    kjtest::Bytes bytes = kjtest::writeValue(source);
    GameConfig back;
    // Reads into a fresh object, so what differs from the defaults afterwards can only have come
    // from the stream.
    kjtest::readValue(bytes, back);
    EXPECT_EQ(back.version, 3);
    EXPECT_EQ(back.worldSeed, -7);
    ASSERT_EQ(back.endingsSeen.count(), 1);
    EXPECT_EQ(back.endingsSeen[0], "Elves");
    EXPECT_EQ(back.displayConfig.windowMode, WindowMode::Borderless);
    EXPECT_EQ(back.soundConfig.musicVolume, 0.25f);
    EXPECT_EQ(back.graphicsConfig.dofScale, kj::Vector2<float>(0.75f, 1.0f));
    EXPECT_EQ(back.savePath, "Saves/2");
    ASSERT_EQ(back.inputConfig.count(), 17);
    // Index 13 is the value of UseRightHand, as default bindings are stored in action order. The
    // entry makes a good sample because it uses a mouse button and a pad button while its key is
    // Last, meaning none.
    EXPECT_EQ(back.inputConfig[13].action, Action::UseRightHand);
    EXPECT_EQ(back.inputConfig[13].keyboard, Key::Last);
    EXPECT_EQ(back.inputConfig[13].mouse, Mouse::Left);
    EXPECT_EQ(back.inputConfig[13].gamePad, Pad::RightTrigger);
    EXPECT_EQ(back.inputConfig[13].displayName, "Shoot, hit, kick");

    EXPECT_EQ(back.windowSize, kj::Vector2<int>(0, 0)) << "runtime members are not in the stream";
    EXPECT_TRUE(back.dataDirectory.isEmpty());
    EXPECT_TRUE(back.hasFocus);
    EXPECT_TRUE(back.modConfig.worldFile.isEmpty());

    // The stream starts with the type id and the field count of 29.
    kjtest::Bytes head(bytes.begin(), bytes.begin() + 8);
    // Two 32-bit values make up the 8 bytes: the CRC of the type name, then the field count.
    // Renaming GameConfig or changing its number of registered fields alters the head and fails
    // here.
    EXPECT_EQ(head, kjtest::Builder().u32(kj::crc32("GameConfig")).u32(29).bytes);
}

TEST(GameConfig, ReadingFewerBindingsLeavesExactlyThoseRead)
{
    GameConfig three;
    // On an empty list setBinding appends, so the entries stand in call order and not in action
    // order: Map, whose value is 16, comes before Jump with 5.
    three.setBinding(Action::Map, "Map", Key::M, Mouse::Last, Pad::Back);
    three.setBinding(Action::Jump, "Jump", Key::E, Mouse::Last, Pad::A);
    three.setBinding(Action::Dodge, "Dodge", Key::Alt, Mouse::Last, Pad::RightShoulder);
    kjtest::Bytes bytes = kjtest::writeValue(three);

    GameConfig full;
    full.ensureDefaultBindings();
    ASSERT_EQ(full.inputConfig.count(), 17);
    // The target already holds 17 entries and the stream 3, so reading has to shrink the list. If
    // it only overwrote the first three, 14 old bindings would remain behind them.
    kjtest::readValue(bytes, full);
    ASSERT_EQ(full.inputConfig.count(), 3);
    // Before the read this entry was the binding of Action. Entries are replaced by position and
    // not matched up by their action.
    EXPECT_EQ(full.inputConfig[0].action, Action::Map);
    EXPECT_EQ(full.inputConfig[1].keyboard, Key::E);
    EXPECT_EQ(full.inputConfig[2].action, Action::Dodge);
}

TEST(GameConfig, DefaultBindingsGiveEveryActionItsDevicesInActionOrder)
{
    struct Row {
        Action action;
        const char* name;
        Key key;
        Mouse mouse;
        Pad pad;
    };
    // The rows stand in the order of the action values, which lets row i be compared directly with
    // entry i. Last in a device column means that the action has no binding on that device:
    // MoveForward has the W key and neither a mouse nor a pad button.
    const Row rows[] = {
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
    GameConfig config;
    config.ensureDefaultBindings();
    ASSERT_EQ(config.inputConfig.count(), 17);
    for (int32_t i = 0; i < 17; ++i) {
        const InputConfigEntry& entry = config.inputConfig[i];
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry.action, row.action);
        EXPECT_EQ(entry.displayName, row.name);
        EXPECT_EQ(entry.keyboard, row.key);
        EXPECT_EQ(entry.mouse, row.mouse);
        EXPECT_EQ(entry.gamePad, row.pad);
    }
    // A second call finds an entry for each action and must not append another, so it can be run
    // on a configuration that is already complete.
    config.ensureDefaultBindings();
    EXPECT_EQ(config.inputConfig.count(), 17) << "ensuring again adds nothing";
}

TEST(GameConfig, EnsuringKeepsTheUsersDevicesAndRenewsOnlyTheFirstEntrysName)
{
    GameConfig config;
    // The action has no entry yet, so this creates one with exactly these devices. They differ
    // from the defaults (Space, no mouse button, A) to show whether ensuring overwrites them.
    config.setBinding(Action::Jump, "old name", Key::E, Mouse::Middle, Pad::Y);
    config.setBinding(Action::Sneak, "first", Key::C, Mouse::Last, Pad::B);
    // The duplicate is added to the list by hand, as setBinding would find the existing Sneak
    // entry and change that one instead.
    config.inputConfig.emplace();
    config.inputConfig[2].action = Action::Sneak;
    config.inputConfig[2].displayName = "second";
    config.inputConfig[2].keyboard = Key::Z;

    config.ensureDefaultBindings();
    // Jump and Sneak are taken, so 17 - 2 = 15 actions are missing. The second Sneak entry counts
    // among the 3 that were there but covers no further action.
    ASSERT_EQ(config.inputConfig.count(), 3 + 15);
    // The display name is brought up to the default text while the key, mouse and pad buttons stay
    // as the user had them.
    EXPECT_EQ(config.inputConfig[0].displayName, "Jump, glide");
    EXPECT_EQ(config.inputConfig[0].keyboard, Key::E);
    EXPECT_EQ(config.inputConfig[0].mouse, Mouse::Middle);
    EXPECT_EQ(config.inputConfig[0].gamePad, Pad::Y);
    EXPECT_EQ(config.inputConfig[1].displayName, "Sneak");
    EXPECT_EQ(config.inputConfig[2].displayName, "second") << "only the first entry of an action is renamed";
    EXPECT_EQ(config.inputConfig[2].keyboard, Key::Z);

    // The missing actions follow, in action order.
    std::vector<Action> appended;
    // Skips the three entries that were there before; they keep their places at the front.
    for (int32_t i = 3; i < config.inputConfig.count(); ++i)
        appended.push_back(config.inputConfig[i].action);
    std::vector<Action> expected;
    // Last is the end marker and not an action, so the loop stops at Map, value 16.
    for (int32_t a = 0; a < int32_t(Action::Last); ++a)
        if (Action(a) != Action::Jump && Action(a) != Action::Sneak)
            expected.push_back(Action(a));
    EXPECT_EQ(appended, expected);
}

TEST(GameConfig, SetBindingWithoutANameGivesAnEmptyName)
{
    GameConfig config;
    // A null name is allowed and is stored as an empty string.
    config.setBinding(Action::Map, nullptr, Key::M, Mouse::Last, Pad::Back);
    ASSERT_EQ(config.inputConfig.count(), 1);
    EXPECT_TRUE(config.inputConfig[0].displayName.isEmpty());
    // The action already has an entry, so only its name is taken. The key N is ignored and M
    // stays, which the last check of this test confirms.
    config.setBinding(Action::Map, "Map", Key::N, Mouse::Left, Pad::A);
    EXPECT_EQ(config.inputConfig[0].displayName, "Map");
    // Null is a name like any other here: it replaces "Map" with an empty string and doesn't mean
    // "keep the old name".
    config.setBinding(Action::Map, nullptr, Key::N, Mouse::Left, Pad::A);
    EXPECT_TRUE(config.inputConfig[0].displayName.isEmpty());
    EXPECT_EQ(config.inputConfig[0].keyboard, Key::M);
}

TEST(GameConfig, AnEmptyShaderDefineBecomesHighQuality)
{
    GameConfig config;
    config.graphicsConfig.shaderDefine = "";
    // The shader quality is repaired by the same call that completes the bindings, although its
    // name speaks only of bindings.
    config.ensureDefaultBindings();
    EXPECT_EQ(config.graphicsConfig.shaderDefine, "HIGH_QUALITY");
    // A known quality is the user's choice and has to outlast the call; the fallback is for values
    // that are not recognised.
    config.graphicsConfig.shaderDefine = "LOW_QUALITY";
    config.ensureDefaultBindings();
    EXPECT_EQ(config.graphicsConfig.shaderDefine, "LOW_QUALITY");
}

} // namespace

// A quality the render targets do not know made the particle pass look for a target that was
// never created, every frame.
TEST(GameConfig, ShaderDefineIsNormalisedWhenTheConfigurationIsRead)
{
    // A known name matches in any letter case and is kept in capitals, so "medium_quality" becomes
    // "MEDIUM_QUALITY". Anything else falls back to "HIGH_QUALITY". Spaces are not trimmed, so
    // "LOW_QUALITY " with its trailing space is unknown and ends up high, not low.
    const struct {
        const char* read;
        const char* kept;
    } cases[] = {
        {"LOW_QUALITY", "LOW_QUALITY"},     {"medium_quality", "MEDIUM_QUALITY"}, {"High_Quality", "HIGH_QUALITY"},
        {"ULTRA_QUALITY", "ULTRA_QUALITY"}, {"", "HIGH_QUALITY"},                 {"VERY_HIGH", "HIGH_QUALITY"},
        {"LOW_QUALITY ", "HIGH_QUALITY"},
    };
    for (const auto& c : cases) {
        GameConfig config;
        config.graphicsConfig.shaderDefine = c.read;
        // Assigning the string doesn't normalise it; this call does, so it has to come after the
        // value is in place.
        config.ensureDefaultBindings();
        // The quotes in the message make the empty string and the trailing space visible when a
        // case fails.
        EXPECT_EQ(config.graphicsConfig.shaderDefine, c.kept) << '"' << c.read << '"';
    }
}
