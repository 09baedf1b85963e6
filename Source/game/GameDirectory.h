#pragma once
// The game's folder: the data archive "Trevinor.data", "Config/" and the log "Trevinor.log" are
// found and written there, so the program behaves the same whatever folder it is started from.
// It is the executable's folder unless a test sets another.
//
//   kj::FileInStream archive(gameFilePath("Trevinor.data").cStr());
#include "engine/core/String.h"

// The folder, ending in "/".
kj::String gameDirectory();
// Replaces the folder; null or an empty text goes back to the executable's folder.
void setGameDirectory(const char* directory);
// A relative name ("Config/User.cfg") inside the folder.
kj::String gameFilePath(const char* name);
