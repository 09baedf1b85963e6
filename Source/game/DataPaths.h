#pragma once
// DataPaths: the process-wide table of the mod's data paths, each entry of the mod configuration
// joined to the content directory and normalised ("Mods/Trevinor/Worlds/World.txt"). The in-game
// state builds it when it is made and drops it when it goes; every new game builds it again after
// reading "Mod.txt". Readers take it through getDataPaths.
//
// The entity files and the two template names are read from the mod configuration itself.
#include "engine/core/Array.h"
#include "engine/core/String.h"

class GameConfig;

struct DataPaths {
    // From the first model directory; empty when the mod configuration names none.
    kj::String modelDirectory;
    kj::Array<kj::String> textureDirectories;
    kj::Array<kj::String> objectGroupFiles;
    kj::Array<kj::String> generatorFiles;
    kj::String worldFile;
    kj::String biomeSettingsFile;
    kj::String soundSettingsFile;
    kj::String worldSettingsFile;
    kj::String weatherFile;
    kj::String formationFile;
    kj::String formationMappingFile;
    kj::String clueFile;
    kj::String textSequenceFile;
};

// Replaces the table with one built from the configuration's contentDirectory and modConfig;
// null deletes the table. Not synchronised: readers on other threads must not run meanwhile.
void buildDataPathTable(const GameConfig* config);
// The table, or null when none is built.
const DataPaths* getDataPaths();
