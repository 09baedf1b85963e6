#include "game/UserConfig.h"

#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"
#include "platform/File.h"

namespace {

// Reads the file into config; throws for a file of another version and for one that cannot be
// read as an archive.
void readUserConfig(kj::FileSystem& disk, GameConfig& config)
{
    kj::AutoPtr<kj::InStream> stream = disk.openRead(kUserConfigPath);
    kj::BinaryInArchiver reader(*stream);
    reader.readValue(config);
    if (config.version != kUserConfigVersion)
        throw kj::ParseError(kj::String::format("Incompatible config version %d (required version is %d)",
                                                config.version, kUserConfigVersion));
}

} // namespace

void loadUserConfig(GameConfig& config)
{
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    kj::FileSystem& data = *mountDataArchive();

    bool loaded = false;
    if (disk.exists(kUserConfigPath)) {
        try {
            readUserConfig(disk, config);
            loaded = true;
        } catch (const kj::Exception& error) {
            // A wrong version and a damaged file alike: the game starts from the defaults.
            print_message("Deleting invalid %s: %s\nPress ignore to continue.\n", kUserConfigPath, error.what());
            print_message("Deleting invalid %s: %s\n", kUserConfigPath, error.what());
            disk.deleteFile(kUserConfigPath);
        }
    }

    if (!loaded) {
        // Undoes whatever an invalid file had set.
        config.copyFrom(GameConfig());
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
    {
        kj::FileOutStream out(kUserConfigWritePath);
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(config);
        out.close();
    }
    if (!platform::replaceFile(kUserConfigWritePath, kUserConfigPath))
        throw kj::IOException(kj::String::format("unable to write file '%s'", kUserConfigPath));
}
