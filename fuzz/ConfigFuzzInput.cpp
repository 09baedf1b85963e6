/*
 * Wraps the input in an in-memory zip archive and runs one configuration reader over it, chosen by
 * the first byte. The other bytes become the single entry kPath, stored without compression, so a
 * changed input byte reaches the parser as it is. Each reader gets a ConfigParser opened on that
 * entry and parses into objects that are dropped on return. The seeds put a reader's index in
 * front of a small text for it.
 */
#include "ConfigFuzzInput.h"
#include "FuzzSeed.h"

#include "data/InventoryConfig.h"
#include "data/TextSequence.h"
#include "engine/core/Exception.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"
#include "engine/reflection/Reflect.h"
#include "engine/text/ConfigParser.h"
#include "world/SoundParams.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/Formations.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/GeneratorParams.h"

#include "ZipWriter.h"

#include <string>
#include <utility>

namespace kj::fuzz {

namespace {

constexpr const char* kPath = "Mods/Trevinor/Config/Fuzz.txt";

template <class T>
void parseAs(ConfigParser& parser)
{
    T read;
    parser.parse(&read);
}

// The world settings file holds the world and minimap parameters side by side.
void parseWorldSettings(ConfigParser& parser)
{
    WorldParams world;
    MinimapParams minimap;
    kj::Array<const RTTIType*> types;
    types.append(typeOf<WorldParams>());
    types.append(typeOf<MinimapParams>());
    kj::Array<void*> objects;
    // Types and objects run in parallel: index 0 is the world, index 1 the minimap, in both
    // arrays.
    objects.append(&world);
    objects.append(&minimap);
    parser.setSource(parser.getPath().cStr(), parser.getText().cStr());
    parser.parseAll(types, std::move(objects));
}

using Reader = void (*)(ConfigParser&);
// The order is part of the input format: the first byte modulo the count of 11 picks the reader,
// so 13 picks index 2, the biomes. Moving a row changes what kept inputs and the seed numbers
// below mean; adding one changes the modulus for bytes of 11 and above.
constexpr Reader kReaders[] = {
    parseWorldSettings,
    parseAs<GeneratorParams>,
    parseAs<BiomeParams>,
    parseAs<FormationParams>,
    parseAs<FormationMappingParams>,
    parseAs<ObjectGroupParams>,
    parseAs<TextSequenceSet>,
    parseAs<SoundParams>,
    parseAs<InventoryConfig>,
    parseAs<GenLandmarkParams>,
    parseAs<GenLayoutParams>,
};
constexpr std::size_t kReaderCount = sizeof(kReaders) / sizeof(kReaders[0]);

} // namespace

void runConfigInput(const uint8_t* data, std::size_t size)
{
    // One byte is enough: it picks the reader and leaves an empty file to parse.
    if (size < 1 || size > (1u << 20))
        return;
    const Reader read = kReaders[data[0] % kReaderCount];
    packdata::ZipEntrySpec entry;
    entry.name = kPath;
    entry.data.assign(data + 1, data + size);
    entry.method = packdata::kMethodStored;
    packdata::ZipWriter zip;
    if (!zip.add(entry) || !zip.finish())
        return;
    MemoryInStream archive(zip.bytes().data(), int32_t(zip.bytes().size()));
    try {
        ZipFileSystem files(&archive);
        ConfigParser parser(kPath, &files);
        read(parser);
    } catch (const ParseError&) {
    } catch (const IOException&) {
    }
}

void writeConfigSeeds(const char* folder)
{
    const struct {
        const char* name;
        char reader;
        const char* text;
    } seeds[] = {
        {"seed-world-settings", 0, "WorldParams { tileScale = 2.0 }\nMinimapParams { fogCellSize = 8.0 }\n"},
        {"seed-generator", 1, "GeneratorParams { waterLevel = 12.5 worldSize = (64, 64, 16) }\n"},
        {"seed-biomes", 2, "BiomeParams { biomes = [ { name = \"Grass\" } { name = \"Road\" } ] }\n"},
        {"seed-formations", 3, "FormationParams {}\n"},
        {"seed-formation-mapping", 4, "FormationMappingParams {}\n"},
        {"seed-groups", 5, "ObjectGroupParams {}\n"},
        {"seed-text-sequences", 6, "TextSequenceSet {}\n"},
        {"seed-sounds", 7, "SoundParams {}\n"},
        {"seed-inventory", 8, "InventoryConfig { entries = [ { templateNames = [ 'Coin' ] } ] }\n"},
        {"seed-room", 9, "GenLandmarkParams { name = \"Crypt\" }\n"},
        {"seed-layout", 10, "GenLayoutParams {}\n"},
    };
    // The selector is added as a one-character string because reader 0 is a NUL, which C text
    // would drop.
    for (const auto& seed : seeds)
        writeSeed(folder, seed.name, std::string(1, seed.reader) + seed.text);
    writeSeed(folder, "deep-nesting", std::string(1, '\x02') + "BiomeParams " + deepNesting());
}

} // namespace kj::fuzz
