/*
 * Turns the relative entries of the mod configuration into normalised paths under the content
 * directory and keeps the result behind one function-local static pointer. buildDataPathTable
 * fills a new table and swaps it in at the end, and getDataPaths returns whatever the pointer
 * holds at that moment.
 */
#include "game/DataPaths.h"

#include "engine/core/AutoPtr.h"
#include "engine/core/Path.h"
#include "game/GameConfig.h"

#include <utility>

namespace {

kj::AutoPtr<DataPaths>& table()
{
    static kj::AutoPtr<DataPaths> paths;
    return paths;
}

kj::String resolve(const kj::String& contentDirectory, const kj::String& entry)
{
    // The join comes first, so normalising covers the content directory as well as the entry.
    return kj::normalizePath(kj::joinPath(contentDirectory.cStr(), entry.cStr()).cStr());
}

void resolveAll(kj::Array<kj::String>& paths, const kj::String& contentDirectory, const kj::Array<kj::String>& entries)
{
    for (const kj::String& entry : entries)
        paths.append(resolve(contentDirectory, entry));
}

} // namespace

void buildDataPathTable(const GameConfig* config)
{
    if (!config) {
        table().reset();
        return;
    }
    const kj::String& root = config->contentDirectory;
    const ModConfig& mod = config->modConfig;
    kj::AutoPtr<DataPaths> paths(new DataPaths());
    // A mod configuration not yet read names no model directory.
    if (!mod.modelDirs.isEmpty())
        paths->modelDirectory = resolve(root, mod.modelDirs[0]);
    resolveAll(paths->textureDirectories, root, mod.textureDirs);
    resolveAll(paths->objectGroupFiles, root, mod.objectGroupFiles);
    resolveAll(paths->generatorFiles, root, mod.generatorFiles);
    // Unlike the model directory, these single entries are resolved without a check for emptiness.
    paths->worldFile = resolve(root, mod.worldFile);
    paths->biomeSettingsFile = resolve(root, mod.biomeSettingsFile);
    paths->soundSettingsFile = resolve(root, mod.soundSettingsFile);
    paths->worldSettingsFile = resolve(root, mod.worldSettingsFile);
    paths->weatherFile = resolve(root, mod.weatherFile);
    paths->formationFile = resolve(root, mod.formationFile);
    paths->formationMappingFile = resolve(root, mod.formationMappingFile);
    paths->clueFile = resolve(root, mod.clueFile);
    paths->textSequenceFile = resolve(root, mod.textSequenceFile);
    // The previous table goes here, so a pointer taken from getDataPaths before a rebuild must not
    // be used after it.
    table() = std::move(paths);
}

const DataPaths* getDataPaths()
{
    return table().get();
}
