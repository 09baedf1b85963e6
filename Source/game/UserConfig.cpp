#include "game/UserConfig.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/io/WholeFile.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"
#include "game/GameDirectory.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdlib>

namespace {

enum class ReadResult { Loaded, OtherVersion, Damaged };

// Reads the open file into config. A file that cannot be read as an archive is damaged; the
// error's text goes to error.
ReadResult readUserConfig(kj::InStream& stream, GameConfig& config, kj::String& error)
{
    try {
        kj::BinaryInArchiver reader(stream);
        reader.readValue(config);
    } catch (const kj::Exception& failure) {
        error = failure.what();
        return ReadResult::Damaged;
    }
    if (config.version != kUserConfigVersion) {
        error = kj::String::format("Incompatible config version %d (required version is %d)", config.version,
                                   kUserConfigVersion);
        return ReadResult::OtherVersion;
    }
    return ReadResult::Loaded;
}

} // namespace

void loadUserConfig(GameConfig& config)
{
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    kj::FileSystem& data = *mountDataArchive();
    const kj::String path = gameFilePath(kUserConfigPath);

    // A save that was interrupted left its file beside the one it would have replaced.
    const kj::String writePath = gameFilePath(kUserConfigWritePath);
    if (disk.exists(writePath.cStr()) && disk.deleteFile(writePath.cStr()))
        print_message("Removed %s left by an interrupted save.\n", kUserConfigWritePath);

    bool loaded = false;
    if (disk.exists(path.cStr())) {
        // A file that cannot be opened (no permission) ends start-up and stays as it is.
        kj::AutoPtr<kj::InStream> stream = disk.openRead(path.cStr());
        kj::String error;
        ReadResult result = readUserConfig(*stream, config, error);
        stream.reset();
        if (result == ReadResult::Loaded) {
            loaded = true;
        } else if (result == ReadResult::OtherVersion) {
            print_message("Deleting invalid %s: %s\nPress ignore to continue.\n", kUserConfigPath, error.cStr());
            print_message("Deleting invalid %s: %s\n", kUserConfigPath, error.cStr());
            disk.deleteFile(path.cStr());
        } else {
            // Kept for the user to look at; the next save writes a new file.
            const kj::String badPath = gameFilePath(kUserConfigBadPath);
            if (platform::replaceFile(path.cStr(), badPath.cStr()))
                print_message("Moved damaged %s aside as %s: %s\n", path.cStr(), badPath.cStr(), error.cStr());
            else
                print_message("Damaged %s (could not be moved aside as %s): %s\n", path.cStr(), badPath.cStr(),
                              error.cStr());
        }
    }

    if (!loaded) {
        // Undoes whatever an invalid file had set.
        config.copyFrom(GameConfig());
        // Tests' and benchmarks' switch: TREVINOR_GRAPHICS_CONFIG names the preset read instead.
        if (const char* chosen = std::getenv("TREVINOR_GRAPHICS_CONFIG"); chosen && *chosen)
            config.graphicsConfigFile = chosen;
        const char* preset = config.graphicsConfigFile.cStr();
        if (data.exists(preset)) {
            ConfigParser parser(preset, &data);
            parseConfigText(parser, &config.graphicsConfig);
        }
    }

    config.ensureDefaultBindings();
}

void saveUserConfig(GameConfig& config)
{
    config.version = kUserConfigVersion;
    // Written whole, through kUserConfigWritePath beside it.
    kj::WholeFileOutStream out(gameFilePath(kUserConfigPath).cStr());
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(config);
    out.close();
}

const char* const kGraphicsPresetFiles[4] = {"Config/GraphicsConfigLow.txt", "Config/GraphicsConfigMedium.txt",
                                             "Config/GraphicsConfigHigh.txt", "Config/GraphicsConfigUltra.txt"};

bool GameConfig::applyGraphicsPreset(int32_t option)
{
    const char* preset = kGraphicsPresetFiles[std::clamp(option, 0, 3)];
    // Read aside first: a broken file leaves the settings as they are.
    GraphicsConfig values;
    try {
        ConfigParser parser(preset, mountDataArchive());
        parseConfigText(parser, &values);
    } catch (const kj::Exception& error) {
        print_message("ERROR: unable to parse file '%s'\n%s\n", preset, error.what());
        return false;
    }
    graphicsConfigFile = preset;
    graphicsConfig = values;
    isGraphicsSettingsReloadRequested = true;
    return true;
}
