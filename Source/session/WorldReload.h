#pragma once
// Hot reload of data files: which changes restart the game, and the removal of a save's files.
#include "engine/core/String.h"

// Whether a changed file restarts the game: a ".txt" under "Mods/" that is none of the
// decoration, camera, map, weather and inventory files (plain, case-sensitive substrings).
bool isGameRestartingChange(const kj::String& path);

// Deletes the save's main file and world cache files ("<savePath>.sav",
// "<savePath>-<world>-<kind>.cache") from the disk; the ".write", ".old" and ".recover" twins and
// other saves stay. Single failures and a missing folder are ignored.
void deleteSaveFiles(const kj::String& savePath);
