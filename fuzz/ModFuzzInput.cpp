/*
 * Packs the input bytes as the single entry of an in-memory zip archive, opens that archive as a
 * file system and loads the mod description from it. Each file entry that the loaded description
 * reports then goes through the data path check. A ParseError or IOException ends the run quietly,
 * while an entry that fails the path check aborts the process, which the fuzzer records as a
 * crash.
 */
#include "ModFuzzInput.h"
#include "FuzzSeed.h"

#include "engine/core/Exception.h"
#include "engine/io/FileSystem.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/ZipFileSystem.h"
#include "game/ModConfig.h"

#include "ZipWriter.h"

#include <cstdio>
#include <cstdlib>

namespace kj::fuzz {

namespace {

constexpr const char* kModPath = "Mods/Trevinor/Mod.txt";

[[noreturn]] void broken(const char* what, const String& entry)
{
    std::fprintf(stderr, "mod fuzz: %s: '%s'\n", what, entry.cStr());
    std::abort();
}

// The IOException has to be caught here: if it reached runModInput, the handler there would take
// it for a refused input and the broken rule would go unnoticed.
void checkInside(const String& entry)
{
    try {
        resolveDataPath("Mods/Trevinor", entry.cStr());
    } catch (const IOException&) {
        broken("an entry leaves the mod folder", entry);
    }
}

} // namespace

void runModInput(const uint8_t* data, std::size_t size)
{
    // An input of exactly 1048576 bytes still passes. The bound also keeps the archive size within
    // the int32_t cast below.
    if (size > (1u << 20))
        return;
    packdata::ZipEntrySpec entry;
    entry.name = kModPath;
    entry.data.assign(data, data + size);
    // Stored means uncompressed, so the entry holds the input bytes as they are.
    entry.method = packdata::kMethodStored;
    packdata::ZipWriter zip;
    if (!zip.add(entry) || !zip.finish())
        return;
    MemoryInStream archive(zip.bytes().data(), int32_t(zip.bytes().size()));
    try {
        ZipFileSystem fileSystem(&archive);
        const ModConfig mod = ModConfig::loadText(kModPath, fileSystem);
        mod.forEachFileEntry(checkInside);
    } catch (const ParseError&) {
    } catch (const IOException&) {
    }
}

void writeModSeeds(const char* folder)
{
    writeSeed(folder, "seed-game", "ModConfig {\n"
                                   "  worldFile = \"Worlds/World.txt\"\n"
                                   "  entityFiles = [ \"Entities/Sounds.txt\" \"Entities/Objects.txt\" ]\n"
                                   "  cameraTemplate = \"GameCameraThirdPerson\"\n"
                                   "}\n");
    // Mixes double, single and triple quotes, and lists of one and two items, so mutations start
    // from each of these forms.
    writeSeed(folder, "seed-every-field",
              "ModConfig {\n"
              "  weatherFile = \"Config/Weather.txt\"\n  worldFile = 'Worlds/World.txt'\n"
              "  biomeSettingsFile = \"Config/Settings-Biome.txt\"\n  soundSettingsFile = \"Config/Settings-Sound.txt\"\n"
              "  worldSettingsFile = \"Config/Settings-World.txt\"\n  generatorFiles = [ \"Config/Generator.txt\" ]\n"
              "  formationFile = \"Config/Formations.txt\"\n  formationMappingFile = \"Config/FormationMapping.txt\"\n"
              "  clueFile = \"Config/Clues.txt\"\n  textSequenceFile = \"\"\"Config/TextSequences.txt\"\"\"\n"
              "  objectGroupFiles = [ \"Config/Group-Town.txt\" ]\n  entityFiles = [ \"Entities/Quests.txt\" ]\n"
              "  modelDirs = [ \"Models\" ]\n  textureDirs = [ \"Textures\" \"Textures/Extra\" ]\n"
              "  cameraTemplate = \"GameCameraThirdPerson\"\n  configTemplate = \"GameConfig\"\n"
              "}\n");
}

} // namespace kj::fuzz
