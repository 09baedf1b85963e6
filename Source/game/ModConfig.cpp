/*
 * Builds the mod's file list in two layers: built-in defaults first, then whatever non-empty
 * values the description gives. loadText parses the description into a separate, empty ModConfig,
 * checks its file entries, and only then moves its values over the defaults. The check has to come
 * before the merge, because merging moves strings out of the parsed object. A missing description
 * is no error and leaves the defaults as they are.
 */
#include "game/ModConfig.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"

#include <initializer_list>
#include <utility>

// A new field needs more than its entry here: without a merge line in loadText its parsed value is
// dropped, and without a place in forEachFileEntry a file name in it goes unchecked.
KJ_REGISTER_CLASS(ModConfig, kj::RTTINoParent,
                  KJ_FIELD(weatherFile),
                  KJ_FIELD(worldFile),
                  KJ_FIELD(biomeSettingsFile),
                  KJ_FIELD(soundSettingsFile),
                  KJ_FIELD(worldSettingsFile),
                  KJ_FIELD(generatorFiles),
                  KJ_FIELD(formationFile),
                  KJ_FIELD(formationMappingFile),
                  KJ_FIELD(clueFile),
                  KJ_FIELD(textSequenceFile),
                  KJ_FIELD(objectGroupFiles),
                  KJ_FIELD(entityFiles),
                  KJ_FIELD(modelDirs),
                  KJ_FIELD(textureDirs),
                  KJ_FIELD(cameraTemplate),
                  KJ_FIELD(configTemplate));

namespace {

kj::Array<kj::String> listOf(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.append(kj::String(name));
    return list;
}

// Empty means "not given", so a description can't blank out a default. The value is moved, so
// parsed must not be read for it afterwards.
void mergeString(kj::String& merged, kj::String& parsed)
{
    if (!parsed.isEmpty())
        merged = std::move(parsed);
}

// A description listing one entity file leaves a merged list of one, not the four defaults plus
// one. An empty list keeps the default.
void mergeList(kj::Array<kj::String>& merged, kj::Array<kj::String>& parsed)
{
    if (!parsed.isEmpty())
        merged = std::move(parsed);
}

// Uses the path resolver purely as a test: the resolved path is discarded, and a kj::IOException
// is taken to mean that the entry leaves the folder.
bool leavesModFolder(const kj::String& entry)
{
    try {
        kj::resolveDataPath("", entry.cStr());
    } catch (const kj::IOException&) {
        return true;
    }
    return false;
}

// Throws a kj::ParseError at the first string of the description that names a file outside the
// mod folder (an absolute path, or one that climbs out with "..").
void refuseEntriesOutsideTheFolder(ConfigParser& parser, const ModConfig& parsed)
{
    // Points into parsed, so it stays valid until the error text is built. The visit can't be
    // stopped early; the !bad test keeps the first offender, which is first in forEachFileEntry's
    // order and not necessarily in the text.
    const kj::String* bad = nullptr;
    parsed.forEachFileEntry([&](const kj::String& entry) {
        if (!bad && leavesModFolder(entry))
            bad = &entry;
    });
    if (!bad)
        return;
    // Point at the string that gave the entry, for its line.
    parser.setSource(parser.getPath().cStr(), parser.getText().cStr());
    kj::Tokenizer& tokens = parser.getTokenizer();
    // Stops at the first string token whose text equals the entry, leaving it current when
    // makeError is called. If no token matches, the scan ends at the end of the text or at an
    // invalid token and the error is still thrown.
    while (tokens.current.kind != kj::TokenType::EndOfStream && tokens.current.kind != kj::TokenType::Invalid) {
        if (tokens.current.kind == kj::TokenType::String && tokens.getText(tokens.current) == *bad)
            break;
        tokens.next();
    }
    throw parser.makeError(kj::String::format("the entry '%s' leaves the mod folder", bad->cStr()).cStr());
}

} // namespace

ModConfig ModConfig::setDefaults()
{
    ModConfig config;
    config.weatherFile = "Config/Weather.txt";
    config.worldFile = "Worlds/World-Trevinor.txt";
    config.biomeSettingsFile = "Config/Settings-Biome.txt";
    config.soundSettingsFile = "Config/Settings-Sound.txt";
    config.worldSettingsFile = "Config/Settings-World.txt";
    config.generatorFiles = listOf({"Config/Generator.txt"});
    config.formationFile = "Config/Formations.txt";
    config.formationMappingFile = "Config/FormationMapping.txt";
    config.clueFile = "Config/Clues.txt";
    config.textSequenceFile = "Config/TextSequences.txt";
    config.objectGroupFiles = listOf({"Config/Group-Town.txt"});
    config.entityFiles =
        listOf({"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt"});
    config.modelDirs = listOf({"Models"});
    config.textureDirs = listOf({"Textures"});
    config.cameraTemplate = "GameCameraThirdPerson";
    config.configTemplate = "GameConfig";
    return config;
}

ModConfig ModConfig::loadText(const char* path)
{
    return loadText(path, *mountDataArchive());
}

ModConfig ModConfig::loadText(const char* path, kj::FileSystem& data)
{
    ModConfig merged = setDefaults();
    if (!data.exists(path))
        return merged;
    // Starts empty rather than from the defaults, so a field still empty after parsing is one the
    // description left out or left blank.
    ModConfig parsed;
    ConfigParser parser(path, &data);
    parseConfigText(parser, &parsed);
    refuseEntriesOutsideTheFolder(parser, parsed);

    mergeString(merged.weatherFile, parsed.weatherFile);
    mergeString(merged.worldFile, parsed.worldFile);
    mergeString(merged.biomeSettingsFile, parsed.biomeSettingsFile);
    mergeString(merged.soundSettingsFile, parsed.soundSettingsFile);
    mergeString(merged.worldSettingsFile, parsed.worldSettingsFile);
    mergeString(merged.formationFile, parsed.formationFile);
    mergeString(merged.formationMappingFile, parsed.formationMappingFile);
    // The clue and text-sequence files are the mod's to choose like every other file.
    mergeString(merged.clueFile, parsed.clueFile);
    mergeString(merged.textSequenceFile, parsed.textSequenceFile);
    mergeString(merged.configTemplate, parsed.configTemplate);
    mergeString(merged.cameraTemplate, parsed.cameraTemplate);
    mergeList(merged.entityFiles, parsed.entityFiles);
    mergeList(merged.modelDirs, parsed.modelDirs);
    mergeList(merged.textureDirs, parsed.textureDirs);
    mergeList(merged.objectGroupFiles, parsed.objectGroupFiles);
    mergeList(merged.generatorFiles, parsed.generatorFiles);
    return merged;
}
