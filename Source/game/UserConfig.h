#pragma once
// "Config/User.cfg": the user's settings, the reflected fields of the whole GameConfig as one
// object of the binary archive format, on disk in the game's folder (game/GameDirectory.h).
//
// Loading takes a file of version kUserConfigVersion. A file of another version is logged and
// deleted; one that cannot be read as an archive (damaged, cut short) is logged and moved aside
// as "Config/User.cfg.bad". In both cases the defaults are used with the graphics preset named
// by graphicsConfigFile from the data archive. A file that exists but cannot be opened is left
// alone and its kj::IOException ends start-up. Saving writes a file beside it and renames that
// over the old one, so an interrupted save leaves the old file whole; the next load removes the
// leftover.
#include "game/GameConfig.h"

inline constexpr const char* kUserConfigPath = "Config/User.cfg";
// Where a save writes before it replaces kUserConfigPath.
inline constexpr const char* kUserConfigWritePath = "Config/User.cfg.write";
// Where a damaged file is moved (replacing an older one).
inline constexpr const char* kUserConfigBadPath = "Config/User.cfg.bad";
inline constexpr int32_t kUserConfigVersion = 3;

// Fills a configuration that still has its constructor defaults, mounting the data archive first,
// then ensures the default bindings. Throws kj::IOException when the data archive cannot be
// mounted or the file cannot be opened, and kj::ParseError (with the file and the line) for a
// malformed graphics preset.
void loadUserConfig(GameConfig& config);
// Sets version to kUserConfigVersion and writes the configuration. Throws kj::IOException when
// the file cannot be written; the file on disk is then the one before the call.
void saveUserConfig(GameConfig& config);
