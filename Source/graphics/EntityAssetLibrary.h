#pragma once
// EntityAssetLibrary: loads what entity templates name, into the registries where their handles
// find it: the compressed atlases and object-set textures (kj::Texture2D, kj::SubTexture2D), one
// AssetData per mesh node of every POD file (device geometry or a CPU mesh, textures, skeleton,
// skinning, special shader, child assets) and every WAV sound (Sound). It keeps nothing itself.
//
//   EntityAssetLibrary library(config, graphics, audio);
//   library.load("Mods/Trevinor/Models", textureDirs);    // logs each step and its time
//   ...
//   library.reloadChanged(changedPaths, textureDirs, audio); // changed models and sounds, in place
//
// Lives in the graphics layer: textures load through the graphics hub (GameGraphics).
//
// Names decide behaviour (compared byte for byte, anywhere in the name):
//   object-set texture path ending "Cube.dds"           not loaded
//   ... containing "Inventory-" or "Trevinor-Logo"      full resolution, at once
//   ... containing "Albedo"                             sRGB
//   model name containing "CPU"                         a CPU mesh with atlas-mapped UVs, no geometry
//   ... "RepeatUV"                                      float UVs in the vertex buffer
//   ... "Eyes" / "CloudShader" / "SmokePuff" /          special shader Eyes / Cloud / Smoke / Snow /
//       "SnowShader" / "Glow" / "Leaves", "Leaf",       Glow / Leaves / Water, the first that holds
//       "Foliage" / "Water"
//   POD files: a file, then the files whose path holds its stem + "_", form one group (a model and
//   its animations): with sorted paths Tree.pod gathers Tree_Idle.pod and Tree_Walk.pod.
//
// Failures: a texture that cannot be loaded is logged and skipped; a model file that cannot be
// read or is damaged is logged naming the file, its group is skipped and the other groups load
// (loadModel then returns false); a sound that cannot be loaded is logged and skipped. A "CPU"
// model without a registered albedo sub-texture, a missing "null texture" or a child without an
// asset throws kj::Exception out of loadModel and load.
//
// Threads: load runs on one thread while nothing else uses the registries; reloadChanged on the
// main thread.
#include "data/AssetData.h"
#include "data/PodImport.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <cstdint>

class GameAudio;
class GameConfig;
class GameGraphics;

namespace kj {
class GeometryBase;
}

// The drawables built for one file group, by POD mesh index: mesh nodes that instance one mesh
// share one geometry.
using MeshGeometryCache = kj::Hash<int32_t, kj::SharedPtr<kj::GeometryBase>, uint16_t>;

class EntityAssetLibrary {
public:
    // The scratch sizes of one loadModel call; they grow when a mesh needs more.
    static constexpr int32_t kVertexScratchBytes = 2 * 1024 * 1024;
    static constexpr int32_t kIndexScratchCount = 512 * 1024;
    static constexpr int32_t kModelReserve = 512;
    // Listed recursively for "wav" files in the game's folder (the configuration's data
    // directory), through the hub's files: the folder on disk, else the data archive.
    static constexpr const char* kSoundDirectory = "Mods/Trevinor/Sounds";

    // None is owned; all outlive the library.
    EntityAssetLibrary(const GameConfig& config, GameGraphics& graphics, GameAudio& audio);

    // The handle parser, then textures, models and sounds, each step logged with its time.
    void load(const char* modelRoot, const kj::Array<kj::String>& textureDirs);
    // The texture cache, the five atlases and every object-set texture; always true.
    bool loadTextures(const kj::Array<kj::String>& textureDirs);
    // The texture cache file: the content directory's "TextureCache.dat" in the data directory.
    kj::String textureCachePath() const;
    // Every "pod" file below modelRoot, sorted; loadModel's result.
    bool loadModels(const char* modelRoot, const kj::Array<kj::String>& textureDirs);
    // Reads and imports one group of model files (from the game's files when the hub has them).
    void importGroup(kj::Array<ImportedModel>& models, kj::Array<kj::String>& group) const;
    // Imports files group by group. Assets already registered are set up again only with reload.
    // False when a group could not be imported.
    bool loadModel(const kj::Array<kj::String>& files, const kj::Array<kj::String>& textureDirs, bool reload);
    // Every sound below kSoundDirectory, in path order, loaded under its path relative to the
    // game's folder; always true.
    bool loadSounds();
    // Loads the changed "pod" paths again (as groups, in the order given) and then the changed
    // "wav" paths, in place. False when a sound could not be loaded.
    bool reloadChanged(const kj::Array<kj::String>& changedPaths, const kj::Array<kj::String>& textureDirs,
                       GameAudio& audio);

    // Fills asset from model: geometry (or the CPU mesh), box, textures, skinning, skeleton and
    // special shader.
    static void setupMaterials(AssetData& asset, MeshGeometryCache& meshGeometryCache, const ImportedModel& model,
                               kj::Array<uint16_t>& indexScratch, kj::Array<uint8_t>& vertexScratch);
    // Rebuilds each model's asset's children from its child names, each asset once.
    static void linkChildren(const kj::Array<ImportedModel>& models);

private:
    const GameConfig& m_config;
    GameGraphics& m_graphics;
    GameAudio& m_audio;
};

// Lets text files name an asset by a quoted string; once per process.
void registerAssetHandleParser();
