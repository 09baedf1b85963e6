#pragma once
// The entity template files the game ships and their loading into one template library.
#include "engine/core/AutoPtr.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/io/FileSystem.h"

// The folder of the game's own mod, which the entity template files below are named relative to.
inline constexpr const char* kEntityTemplateFolder = "Mods/Trevinor";

// Every entity template file the game ships in its mod's Entities/, in load order: a template
// comes after the files of the templates it builds on. Each template name is given in one file
// only.
inline constexpr const char* kEntityTemplateFiles[] = {
    "Entities/Sounds.txt",     "Entities/Objects.txt",     "Entities/Buildings.txt",
    "Entities/Quests.txt",     "Entities/Creatures.txt",   "Entities/Player.txt",
    "Entities/Items.txt",      "Entities/Wildlife.txt",    "Entities/Environment.txt",
    "Entities/Places.txt",     "Entities/Hud.txt",         "Entities/Dialogues.txt",
    "Entities/Encounters.txt",
    "Entities/Oakford.txt",
};

// Registers the textures that game components look up when they are made ("null texture", a
// Texture2D and a SubTexture2D of it, for every texture handle; "WeaponTrail-01" for weapon
// trails), empty, unless they are registered already. loadEntityTemplates calls it first.
void registerStartupTextures();

// Installs the parsers of resource names that templates use: a texture or model name that is not
// registered gives a handle to nothing that keeps the name, so that content still missing leaves
// the thing unseen instead of failing the whole library. The asset library's first load installs
// stricter parsers; the game calls this again after it. No other parser may run meanwhile.
void installTemplateHandleParsers();

// Reads the files of kEntityTemplateFiles (under kEntityTemplateFolder) that data holds into one
// library (fileCount, when given,
// gets how many). First registers the empty start-up textures that components look up when they
// are made and the parsers of resource names (a texture, model or sound not yet loaded gives a
// handle to nothing). Throws kj::ParseError, with the file and line, for a malformed file, and
// kj::Exception naming the template for a character whose terminalVelocity is 0 or less.
kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates(kj::FileSystem& data, int32_t* fileCount);
// The same start-up registrations, then one library from the streams, parsed in order (a mod's
// own list of files). Throws as the other does.
kj::AutoPtr<kj::EntityTemplateLibrary> loadEntityTemplates(kj::Array<kj::AutoPtr<kj::InStream>>& streams);
