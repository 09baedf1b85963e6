#pragma once
// The data archive "Trevinor.data" in the game's folder (game/GameDirectory.h), mounted once as
// the process-wide read-only file system. The first call opens it, normally while start-up
// loads the user configuration, before other threads run; later calls, from any thread, return
// the same file system. The archive stays open until unmountDataArchive or the end of the process.
#include "engine/io/ZipFileSystem.h"

inline constexpr const char* kDataArchiveName = "Trevinor.data";

// The mounted archive, never null. Throws kj::IOException, naming the archive's full path, when
// the archive cannot be opened or is no zip archive; nothing is kept then, and the next call
// tries again.
kj::ZipFileSystem* mountDataArchive();
// Closes the archive; the next mountDataArchive opens it again. Only while no stream of the
// archive is open and no other thread uses it (shutdown, tests).
void unmountDataArchive();
