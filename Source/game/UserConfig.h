#pragma once
// "Config/User.cfg": the user's settings, the reflected fields of the whole GameConfig as one
// object of the binary archive format, on disk relative to the working directory.
//
// Loading takes a file of version kUserConfigVersion. A file of another version, or one that
// cannot be read (damaged, cut short), is logged and deleted, and the defaults are used with the
// graphics preset named by graphicsConfigFile from the data archive. Saving writes a file beside
// it and renames that over the old one, so an interrupted save leaves the old file whole.
#include "game/GameConfig.h"

inline constexpr const char* kUserConfigPath = "Config/User.cfg";
// Where a save writes before it replaces kUserConfigPath.
inline constexpr const char* kUserConfigWritePath = "Config/User.cfg.write";
inline constexpr int32_t kUserConfigVersion = 3;

// Fills a configuration that still has its constructor defaults, mounting the data archive first,
// then ensures the default bindings. Throws kj::IOException when the data archive cannot be
// mounted, and kj::ParseError (with the file and the line) for a malformed graphics preset.
void loadUserConfig(GameConfig& config);
// Sets version to kUserConfigVersion and writes the configuration. Throws kj::IOException when
// the file cannot be written; the file on disk is then the one before the call.
void saveUserConfig(GameConfig& config);
