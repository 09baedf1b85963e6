#pragma once
// ModConfig: the data files of the mod, each named relative to the configuration's content
// directory ("Mods/Trevinor" by default). The mod describes itself in "Mod.txt" there, inside the
// data archive: one ModConfig block whose non-empty fields replace the defaults.
//
//   config.modConfig = ModConfig::loadText(kj::joinPath(config.contentDirectory.cStr(), "Mod.txt").cStr());
//
// A list in the description replaces the default list as a whole; it is never added to it.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/reflection/Reflection.h"

#include <initializer_list>

class ModConfig {
    // Built from zeroed memory, as the type object's construct and instantiate do.
    KJ_ZERO_FILLED

public:
    // Every string and list empty; setDefaults gives the mod's usual files.
    ModConfig() = default;

    // The defaults of the mod's files.
    static ModConfig setDefaults();
    // The defaults merged with the description at path in the process-wide data archive (mounted
    // here when it is not yet); the defaults alone when the archive has no such file. Throws
    // kj::IOException when the archive cannot be mounted, kj::ParseError (with the file and the
    // line) for a malformed description.
    static ModConfig loadText(const char* path);
    // The same over another file system.
    static ModConfig loadText(const char* path, kj::FileSystem& data);

    // Calls visit(entry) for every entry that names a file or folder of the mod: the single
    // files, then the entries of the lists.
    template <class Visit>
    void forEachFileEntry(Visit&& visit) const
    {
        for (const kj::String* file : {&weatherFile, &worldFile, &biomeSettingsFile, &soundSettingsFile,
                                       &worldSettingsFile, &formationFile, &formationMappingFile, &clueFile,
                                       &textSequenceFile})
            visit(*file);
        for (const kj::Array<kj::String>* list : {&entityFiles, &modelDirs, &textureDirs, &objectGroupFiles,
                                                  &generatorFiles})
            for (const kj::String& entry : *list)
                visit(entry);
    }

    kj::String weatherFile;
    kj::String worldFile;
    kj::String biomeSettingsFile;
    kj::String soundSettingsFile;
    kj::String worldSettingsFile;
    kj::String formationFile;
    kj::String formationMappingFile;
    kj::String clueFile;
    kj::String textSequenceFile;
    // Entity template files, in load order.
    kj::Array<kj::String> entityFiles;
    // The first model directory is the one the game reads.
    kj::Array<kj::String> modelDirs;
    kj::Array<kj::String> textureDirs;
    kj::Array<kj::String> objectGroupFiles;
    kj::Array<kj::String> generatorFiles;
    // Names of entity templates: the game camera and the configuration entity.
    kj::String cameraTemplate;
    kj::String configTemplate;
};
KJ_DECLARE_CLASS(ModConfig);
