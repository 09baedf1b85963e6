#pragma once
// Reading a landmark's description and the decoration files that add spawners to it.
#include "data/WorldEnums.h"
#include "engine/core/String.h"

struct GenLandmarkParams;
struct WorldGenContext;
namespace kj {
class FileSystem;
}

// Appends the spawners of the decoration file at path (one GenLandmarkParams block, of which only
// the spawners count) to target's, shared. Object spawners take type and a baked scale, portal
// spawners the type. A file the file system does not hold changes nothing.
void loadDecorations(const char* path, kj::FileSystem& files, GenLandmarkParams& target, DecorationType type);

// Fills params from "Worlds/Landmarks/<fileName>" below the context's content folder; fields the
// file leaves out keep their values. With decorations, the file whose name has the first ".txt"
// replaced by "-Decorations.txt" adds its spawners as landmark decorations. A missing or broken
// landmark file throws (kj::IOException, kj::ParseError).
void loadLandmarkParams(GenLandmarkParams& params, const char* fileName, const WorldGenContext& context,
                        kj::FileSystem& files, bool withDecorations);
