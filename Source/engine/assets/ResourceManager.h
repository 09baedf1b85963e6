#pragma once
// kj::ResourceManager: the library of file-backed graphics resources. It reads effect files and
// registers their render effects, loads 2D textures and texture arrays and registers them by name
// (engine/reflection/Resource.h), and keeps a file record (engine/assets/FileSpec.h) for every
// loaded file under the file's name without extension, newest first.
//
//   kj::ResourceManager resources(&files, &jobQueue, "Data", 1400);
//   resources.registerEffectFile("Effects/Basic.kjfx");           // a parse error is logged
//   resources.loadTexture2D("Textures/Rock", options, 2);           // streamed when options skip < 2
//   resources.update();                                             // once per frame, main thread
//   resources.reloadChangedFiles(watcher.takeChangedFiles());       // rebuilds in place
//
// Streamed textures start in their reduced version (skipping the immediate skip count of mip
// levels, kept in the texture cache) and are raised to full quality by a job on the background
// job queue while they are drawn; a full texture not drawn for the unload frame count drops back
// to its reduced version. update applies finished loads by swapping them into the registered
// texture objects, which never change identity.
//
// Threads: loading calls may run on any thread, at the same time as each other, as the jobs and
// as update. Every access to the file record table, the texture cache and the streaming lists
// holds the manager's mutex; reading files, parsing, compiling and device creation run outside it.
// The owner empties the job queue and waits for its worker before destroying the manager.
#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/FileSpec.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/render/TextureData.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace kj {

class FileSystem;
class InStream;

// The game's effect files, relative to the data folder, in loading order.
inline constexpr const char* kEffectFileNames[] = {
    "Effects/GeometryPass.kjfx", "Effects/Enviroment.kjfx",     "Effects/Particles.kjfx", "Effects/ShadowPass.kjfx",
    "Effects/FXAA.kjfx",         "Effects/SAO_minify.kjfx",     "Effects/SAO_AO.kjfx",    "Effects/Light.kjfx",
    "Effects/DeferredShadow.kjfx", "Effects/Reprojection.kjfx", "Effects/Tonemap.kjfx",   "Effects/Bloom.kjfx",
    "Effects/DOF.kjfx",          "Effects/Basic.kjfx",          "Effects/Text.kjfx",
};

class ResourceManager : NoCopy {
public:
    // A load finished by a job and not yet applied; the texture is owned.
    struct FinishedLoad {
        FileSpecTex2D* spec;
        Texture2D* texture;
    };
    // How many streamed textures stand in each state.
    struct StreamingCounts {
        int32_t reduced = 0;
        int32_t full = 0;
        int32_t finishedReduced = 0;
        int32_t finishedFull = 0;
    };

    // basePath: joined before every name (null: empty). Neither the file system nor the job
    // queue is owned.
    ResourceManager(FileSystem* fileSystem, BackgroundJobQueue* jobQueue, const char* basePath,
                    int32_t textureStreamingUnloadFrames);
    ~ResourceManager();

    // Forgets every effect file: unbinds the pipeline's states, empties the render-effect registry
    // and removes every file record filed under the key of an effect file.
    void unloadRenderEffects();
    // Reads, parses (with shaderDefines) and registers one effect file, named with its
    // extension. A parse error is logged and registers nothing; a missing file (kj::IOException)
    // and a shader that fails to compile (kj::CompileError) pass to the caller.
    void registerEffectFile(const char* name);
    // Loads and registers one 2D texture (name without extension). Streamed when
    // options.skipMipLevels < immediateSkipMipLevels. The loader's kj::IOException passes through.
    void loadTexture2D(const char* name, const TextureLoadOptions& options, int32_t immediateSkipMipLevels);
    // Builds, or rebuilds in place, one array texture from its sources in slice order. Sources of
    // different sizes, level counts or formats throw kj::IOException; a failing source aborts the
    // whole array before anything changes.
    void registerTextureArray(const char* name, const Array<String>& sources, const TextureLoadOptions& options);
    // Loads an atlas page (name without extension; its filter mode and mip generation come from
    // options) and its name + ".atlas" file, registers one sub-texture per entry, the page and a
    // file record. A missing or unreadable atlas file logs "ERROR: unable to load %s.atlas!"
    // and registers nothing; a missing page file's kj::IOException passes through.
    void loadTextureAtlas(const char* name, const TextureLoadOptions& options);
    // Reads an atlas file and registers or updates (in place, through every handle) one
    // sub-texture per entry, on page. The stream's kj::IOException passes through before
    // anything is registered.
    void parseAtlas(InStream& stream, Texture2D* page);

    // Reads the texture cache file at path (a disk path) in one block; its entries become the
    // reduced versions of streamed textures, pointing into the block. True when a file with at
    // least one entry was read. A missing or unreadable file logs " Couldn't open texture cache!
    // !"; a damaged one (a payload outside the file, a texture the device cannot hold) is
    // dropped whole and logged, and the next write rebuilds it.
    bool readTextureCache(const char* path);
    // Writes the texture cache table to path, unless a cache was read (false then). True when
    // the file was written whole; one that cannot be written is logged and the file that was
    // there stays.
    bool writeTextureCache(const char* path);

    // Once per frame on the main thread: applies finished loads and queues new ones. A streamed
    // texture whose full version fails to load keeps its reduced version and is not raised again
    // until its file is reloaded.
    void update();
    // Rebuilds in place every resource filed under each changed file name (relative to the base
    // path, with extension): textures, texture arrays and atlas pages are swapped into the
    // registered objects, sub-textures and render effects are assigned into theirs, so handles
    // stay valid. A file that cannot be read yet is tried again after reloadRetryWait, 21 times
    // in all. Everything that fails is logged; nothing is thrown.
    void reloadChangedFiles(const Array<String>& names);
    // Files spec under key (a copy); entries already under the key stay, found after it.
    void addFileSpec(const String& key, const SharedPtr<FileSpec>& spec);

    // The file records filed under key, newest first.
    Array<SharedPtr<FileSpec>> getFileSpecs(const char* key);
    // The reduced payload kept for a streamed texture, or null.
    SharedPtr<TextureData> findCachedTexture(const char* name);
    StreamingCounts getStreamingCounts();

    // The global shader defines of every effect file parsed; written before effect files load,
    // only read while they load.
    Array<String> shaderDefines;
    // The wait before a rebuild that could not read its file is tried again.
    std::chrono::milliseconds reloadRetryWait{100};

private:
    struct FileJob;
    struct CachedJob;
    static void loadTextureFileJob(void* argument);
    static void loadCachedTextureJob(void* argument);

    // Loads the sources of a texture array; sources that differ from the first in size, levels or
    // format throw kj::IOException.
    void loadArraySlices(const char* name, const Array<String>& sources, const TextureLoadOptions& options,
                         Array<SharedPtr<TextureData>>& payloads, Array<TextureData*>& slices);
    // One rebuild of a reload; throws what its loading throws.
    void rebuildFileSpec(FileSpec& spec, const String& key, const String& full);
    void addFileSpecLocked(const String& key, const SharedPtr<FileSpec>& spec);
    // Removes the entries filed under key that drop selects; the others keep their order.
    template <class Drop>
    void removeFileSpecsLocked(const String& key, Drop drop);

    std::mutex m_mutex;
    FileSystem* m_fileSystem;
    BackgroundJobQueue* m_jobQueue;
    String m_basePath;
    Array<BackgroundJobQueue::Job> m_jobs; // made by one update
    Hash<String, SharedPtr<FileSpec>> m_fileSpecs;
    Array<FileSpecTex2D*> m_reducedTextures;
    Array<FileSpecTex2D*> m_fullTextures;
    Array<FinishedLoad> m_finishedReducedLoads;
    Array<FinishedLoad> m_finishedFullLoads;
    // Every cache block read, kept while entries may point into it.
    Array<uint8_t*> m_textureCacheBlocks;
    Hash<String, SharedPtr<TextureData>> m_textureCache;
    bool m_textureCacheLoaded = false;
    String m_textureCachePath;
    int32_t m_textureStreamingUnloadFrames;
};

} // namespace kj
