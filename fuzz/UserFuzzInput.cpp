/*
 * Takes one input through load, repair and save of a GameConfig held in memory, so the writer also
 * runs on whatever values the reader accepted. The seeds go through the same save.
 */
#include "UserFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "game/GameConfig.h"
#include "game/UserConfig.h"

namespace kj::fuzz {

namespace {

void save(GameConfig& config, MemoryOutStream& out)
{
    BinaryOutArchiver writer(out);
    writer.writeValue(config);
    out.flush();
}

} // namespace

void runUserInput(const uint8_t* data, std::size_t size)
{
    // At most 16 MiB, which also keeps the cast to int32_t below in range.
    if (size > (1u << 24))
        return;
    GameConfig config;
    bool loaded = false;
    try {
        MemoryInStream in(data, int32_t(size));
        BinaryInArchiver reader(in);
        reader.readValue(config);
        loaded = config.version == kUserConfigVersion;
    } catch (const SerializationError&) {
    } catch (const IOException&) {
    }
    // A throw can come after some fields were read, so a fresh configuration replaces them all
    // before the repair and the save.
    if (!loaded)
        config.copyFrom(GameConfig());
    config.ensureDefaultBindings();
    config.version = kUserConfigVersion;
    MemoryOutStream out;
    save(config, out);
}

void writeUserSeeds(const char* folder)
{
    GameConfig config;
    config.ensureDefaultBindings();
    config.version = kUserConfigVersion;
    MemoryOutStream current;
    save(config, current);
    writeSeed(folder, "seed-defaults", current.getArray().data(), current.getArray().count());
    // One version off: the archive still reads whole, but the input path then takes the defaults.
    config.version = kUserConfigVersion - 1;
    MemoryOutStream older;
    save(config, older);
    writeSeed(folder, "seed-older-version", older.getArray().data(), older.getArray().count());
}

} // namespace kj::fuzz
