/*
 * Loads textures, texture arrays, atlases and render effects, registers them by name and files
 * records from which changed files are rebuilt in place. A streamed texture starts in a reduced
 * version; update() then moves its record between the reduced and the full list by the frame it
 * was last used in, queues a job that makes the other version and swaps the result in on a later
 * call. The main thread and the jobs share the texture cache and the lists of finished loads,
 * guarded by m_mutex. The cache is either read from a file, whose block then backs the payloads,
 * or filled by loading and written out afterwards.
 */
#include "engine/assets/ResourceManager.h"

#include "engine/assets/AtlasFile.h"
#include "engine/assets/TextureCacheFile.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/io/WholeFile.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"
#include "engine/shader/EffectFile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

namespace kj {

FileSpec::~FileSpec() = default;
FileSpecTex2D::~FileSpecTex2D() = default;
FileSpecTexAtlas::~FileSpecTexAtlas() = default;
FileSpecTex2DArray::~FileSpecTex2DArray() = default;
FileSpecRenderEffect::~FileSpecRenderEffect() = default;

// Job arguments: plain blocks the job queue frees without destructors. What a job reads of its
// file record is copied into the block under the lock when it is queued (a hot reload swaps the
// record's texture on the main thread meanwhile); the record itself is only handed back.
struct ResourceManager::FileJob {
    // This pointer and the ones to the list and the mutex lead into the manager, so the manager
    // has to outlive its queued jobs.
    const String* basePath;
    FileSystem* fileSystem;
    FileSpecTex2D* spec;
    Array<FinishedLoad>* finishedFullLoads;
    std::mutex* mutex;
    TextureLoadOptions options;
    const char* name; // the texture's, copied behind the block
};

struct ResourceManager::CachedJob {
    FileSpecTex2D* spec;
    // The manager's own table, which loadTexture2D may insert into while the job runs: look things
    // up in it only with the mutex held.
    Hash<String, SharedPtr<TextureData>>* textureCache;
    Array<FinishedLoad>* finishedReducedLoads;
    std::mutex* mutex;
    const char* name; // the texture's, copied behind the block
};

namespace {

constexpr int32_t kTableCapacity = 2048;
constexpr int32_t kJobCapacity = 128;

// Every texture made from loaded data: filter mode 4, no generated mips.
constexpr int32_t kLoadedFilterMode = 4;

// The job in one block with a copy of name behind it, which the job's name points at.
template <class Job>
Job* newJobArgument(const Job& job, const String& name)
{
    // TextureLoadOptions is stored by value in FileJob, so giving it a member with a destructor
    // stops the build here.
    static_assert(std::is_trivially_destructible_v<Job>);
    // The + 1 takes the terminating zero along, because the jobs read the name as a C string.
    const size_t length = size_t(name.length()) + 1;
    void* block = kj::allocate(sizeof(Job) + length);
    Job* made = new (block) Job(job);
    char* text = static_cast<char*>(block) + sizeof(Job);
    std::memcpy(text, name.cStr(), length);
    made->name = text;
    return made;
}

// Frees textures that were finished but not yet swapped in by update(). Failed loads have a null
// texture, which delete accepts.
void destroyFinished(Array<ResourceManager::FinishedLoad>& loads) noexcept
{
    for (ResourceManager::FinishedLoad& load : loads)
        delete load.texture;
    loads.clear();
}

// Swaps each finished texture into its file record's texture, keeping the later frame stamp,
// and files its record in list. A failed load (no texture) leaves the texture as it is,
// and its file record goes back to unchanged.
void applyFinished(Array<ResourceManager::FinishedLoad>& loads, Array<FileSpecTex2D*>& list,
                   Array<FileSpecTex2D*>& unchanged, bool fullLoads)
{
    for (ResourceManager::FinishedLoad& load : loads) {
        if (!load.texture) {
            // The flag keeps update() from queueing the same failing full load again and again. A
            // failed reduced load sets no flag, so its record can be queued again from the full
            // list.
            if (fullLoads)
                load.spec->fullLoadFailed = true;
            unchanged.append(load.spec);
            continue;
        }
        Texture2D& registered = *load.spec->texture;
        // The contents are swapped and not the pointer, so whoever holds the registered texture
        // sees the new images. The old ones end up in load.texture and are freed with it below.
        registered.swap(*load.texture);
        // The higher stamp wins: with 500 and 0 the texture keeps 500. Left with 0, it would look
        // long unused to update() and be sent off for reduction again.
        if (load.texture->lastUsedFrame > registered.lastUsedFrame)
            registered.lastUsedFrame = load.texture->lastUsedFrame;
        list.append(load.spec);
        delete load.texture;
        load.texture = nullptr;
    }
    loads.removeAll(); // keeps the room the worker appends into
}

} // namespace

ResourceManager::ResourceManager(FileSystem* fileSystem, BackgroundJobQueue* jobQueue, const char* basePath,
                                 int32_t textureStreamingUnloadFrames)
    : m_fileSystem(fileSystem), m_jobQueue(jobQueue), m_basePath(basePath ? basePath : ""),
      m_textureStreamingUnloadFrames(textureStreamingUnloadFrames)
{
    m_jobs.reserve(kJobCapacity);
    m_fileSpecs.rehash(kTableCapacity);
    m_reducedTextures.reserve(kTableCapacity);
    m_fullTextures.reserve(kTableCapacity);
    m_finishedReducedLoads.reserve(kTableCapacity);
    m_finishedFullLoads.reserve(kTableCapacity);
    m_textureCache.rehash(kTableCapacity);
}

ResourceManager::~ResourceManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    destroyFinished(m_finishedReducedLoads);
    destroyFinished(m_finishedFullLoads);
    // The cache goes before the blocks, since payloads read from a cache file point into them.
    m_textureCache.clear();
    for (uint8_t* block : m_textureCacheBlocks)
        kj::deallocate(block);
}

void ResourceManager::addFileSpec(const String& key, const SharedPtr<FileSpec>& spec)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    addFileSpecLocked(key, spec);
}

// For callers that already hold m_mutex; a std::mutex must not be locked twice by one thread, so
// they cannot go through addFileSpec. One key may have several records, for instance when a file
// is a texture of its own and also a slice of an array.
void ResourceManager::addFileSpecLocked(const String& key, const SharedPtr<FileSpec>& spec)
{
    m_fileSpecs.insert(key, spec); // newest first
}

Array<SharedPtr<FileSpec>> ResourceManager::getFileSpecs(const char* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handing out copies of the shared pointers keeps the records alive and lets
    // reloadChangedFiles work through them without the lock, which rebuildFileSpec takes itself.
    Array<SharedPtr<FileSpec>> specs;
    for (const auto& entry : m_fileSpecs)
        if (entry.key == key)
            specs.append(entry.value);
    // Iteration gives the entries of a key in chain order: newest first.
    return specs;
}

SharedPtr<TextureData> ResourceManager::findCachedTexture(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const SharedPtr<TextureData>* data = m_textureCache.find(name);
    // The pointer from find leads into the table and is good only under the lock, so the shared
    // pointer is copied before the lock is released.
    return data ? *data : SharedPtr<TextureData>();
}

ResourceManager::StreamingCounts ResourceManager::getStreamingCounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A record whose job is still queued or running is in none of the four lists, so the sum can
    // be lower than the number of streamed textures.
    return {m_reducedTextures.size(), m_fullTextures.size(), m_finishedReducedLoads.size(),
            m_finishedFullLoads.size()};
}

void ResourceManager::unloadRenderEffects()
{
    RendererD3D11::resetPipelineState();
    clearResources<RenderEffect>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The keys are collected first because removing records would change the table under the loop.
    // A key collected twice does no harm: the second pass finds nothing left.
    Array<String> keys;
    for (const auto& entry : m_fileSpecs)
        if (dynamic_cast<const FileSpecRenderEffect*>(entry.value.get()))
            keys.append(entry.key);
    for (const String& key : keys)
        removeFileSpecsLocked(key, [](const FileSpec&) { return true; });
}

// Removal from the table goes by key alone, so the records of the key are all taken out and those
// that drop does not pick are put back. The caller holds m_mutex.
template <class Drop>
void ResourceManager::removeFileSpecsLocked(const String& key, Drop drop)
{
    // The entries of a key come out newest first and go back in that order.
    Array<SharedPtr<FileSpec>> kept;
    for (const auto& entry : m_fileSpecs)
        if (entry.key == key && !drop(*entry.value))
            kept.append(entry.value);
    while (m_fileSpecs.remove(key)) {
    }
    // insertLast keeps the order: from C, B, A without B, the kept C, A go back as C, A. With
    // insert, which puts the newest in front, they would come out as A, C.
    for (const SharedPtr<FileSpec>& spec : kept)
        m_fileSpecs.insertLast(key, spec);
}

void ResourceManager::registerEffectFile(const char* name)
{
    print_message("Reading \"%s\".\n", name);
    String text;
    {
        // Opening and reading happen outside the try below, so their exceptions reach the caller;
        // a ParseError is logged and ends there.
        AutoPtr<InStream> stream = m_fileSystem->openRead(joinPath(m_basePath.cStr(), name).cStr());
        text = stream->readAllText();
        stream->close();
    }
    print_message("Parsing \"%s\".\n", name);
    try {
        EffectFileParser parser(shaderDefines, m_basePath);
        // The effects are gathered in a local table first, so a file that fails to parse halfway
        // registers none of them.
        RenderEffectTable effects;
        parser.parseTopLevel(effects, name, text.cStr());
        print_message("Registering \"%s\".\n", name);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : effects)
            registerResource<RenderEffect>(entry.key.cStr(), entry.value);
        // The key has no extension, the same form reloadChangedFiles looks up. The record carries
        // no data, since a reload finds the file again from the key.
        addFileSpecLocked(removeExtension(name), SharedPtr<FileSpec>(makeShared<FileSpecRenderEffect>()));
    } catch (const ParseError& error) {
        print_message("ResourceManager::loadRenderEffects: %s\n", error.what());
    }
}

void ResourceManager::loadTexture2D(const char* name, const TextureLoadOptions& options,
                                    int32_t immediateSkipMipLevels)
{
    const String path = joinPath(m_basePath.cStr(), name);
    // With skipMipLevels 0 and immediateSkipMipLevels 2 the texture is streamed: a version without
    // two of its levels is loaded now and the rest later. With 2 and 2 there is nothing to add
    // later, so it is loaded once and enters no streaming list.
    const bool streamed = options.skipMipLevels < immediateSkipMipLevels;
    SharedPtr<TextureData> data;
    if (streamed) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Without a cache file a missing entry is normal, so a miss is reported only when one was
        // read.
        if (m_textureCacheLoaded) {
            if (const SharedPtr<TextureData>* cached = m_textureCache.find(name))
                data = *cached;
            else
                print_message("Texture \"%s\" not found in texture cache!", name);
        }
        if (!data) {
            // The lock is released while the file is read, so that jobs handing in their results
            // need not wait for the disk.
            lock.unlock();
            TextureLoadOptions reduced = options;
            reduced.skipMipLevels = immediateSkipMipLevels;
            data = loadTexture2DFile(*m_fileSystem, path.cStr(), reduced);
            lock.lock();
            // This entry is what loadCachedTextureJob later returns the texture to, and what
            // writeTextureCache saves.
            m_textureCache.insert(name, data);
        }
    } else {
        data = loadTexture2DFile(*m_fileSystem, path.cStr(), options);
    }

    SharedPtr<Texture2D> texture(RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false));
    registerResource<Texture2D>(name, texture);
    // The record gets the caller's options and not the reduced ones: the full load that update()
    // queues copies them from here.
    auto spec = makeShared<FileSpecTex2D>(texture, options);
    std::lock_guard<std::mutex> lock(m_mutex);
    addFileSpecLocked(name, SharedPtr<FileSpec>(spec));
    // The list holds a plain pointer; the shared pointer just added to the record table keeps the
    // record alive.
    if (streamed)
        m_reducedTextures.append(spec.get());
}

void ResourceManager::loadArraySlices(const char* name, const Array<String>& sources,
                                      const TextureLoadOptions& options, Array<SharedPtr<TextureData>>& payloads,
                                      Array<TextureData*>& slices)
{
    for (const String& source : sources) {
        SharedPtr<TextureData> data =
            loadTexture2DFile(*m_fileSystem, joinPath(m_basePath.cStr(), source.cStr()).cStr(), options);
        // The first slice is compared with itself and passes; later ones must match it, since they
        // become slices of one texture.
        const TextureData* first = slices.isEmpty() ? data.get() : slices[0];
        if (data->width != first->width || data->height != first->height || data->mipLevels != first->mipLevels ||
            data->format != first->format)
            throw IOException(String::format("texture array %s: %s differs from its first slice in size, levels or format",
                                             name, source.cStr()));
        // The plain pointer is taken before the move, which empties data. The payloads own the
        // images, so a caller must keep them until the texture has been created.
        slices.append(data.get());
        payloads.append(std::move(data));
    }
    if (slices.isEmpty())
        throw IOException(String::format("texture array %s has no sources", name));
}

void ResourceManager::registerTextureArray(const char* name, const Array<String>& sources,
                                           const TextureLoadOptions& options)
{
    Array<SharedPtr<TextureData>> payloads;
    Array<TextureData*> slices;
    // Loading and creating come before the lock and before the first change, so an exception here
    // leaves an existing array as it was.
    loadArraySlices(name, sources, options, payloads, slices);
    SharedPtr<Texture2D> texture(RendererD3D11::createTexture2DArray(name, slices));

    std::lock_guard<std::mutex> lock(m_mutex);
    // Holds on to the record while table entries that refer to it are removed; the loop below
    // walks the paths stored inside that very record.
    SharedPtr<FileSpec> held;
    FileSpecTex2DArray* spec = nullptr;
    for (const auto& entry : m_fileSpecs)
        if (entry.key == name)
            if ((spec = dynamic_cast<FileSpecTex2DArray*>(entry.value.get()))) {
                held = entry.value;
                break;
            }
    if (spec) {
        // Rebuilt: forget the old sources' entries of this array, then swap the new images into
        // the texture everything holds.
        for (const String& old : spec->paths)
            removeFileSpecsLocked(old, [name](const FileSpec& other) {
                // Only this array's records go. If a source is also a slice of another array, or a
                // texture in its own right, those records stay under the same key.
                auto* array = dynamic_cast<const FileSpecTex2DArray*>(&other);
                return array && array->texture && array->texture->m_name == name;
            });
        spec->texture->swap(*texture);
        spec->options = options;
        spec->paths = sources;
    } else {
        spec = new FileSpecTex2DArray(texture, options, sources);
        held = SharedPtr<FileSpec>(spec);
        addFileSpecLocked(name, held);
    }
    // Filing the record under its sources as well lets a change to a single slice file find the
    // array.
    for (const String& source : sources)
        addFileSpecLocked(source, held);
    // The file record's texture: on a rebuild the one made above holds the old images now.
    if (!findResource<Texture2D>(name))
        registerResource<Texture2D>(name, spec->texture);
}

void ResourceManager::update()
{
    const RendererD3D11::State* state = RendererD3D11::state();
    const uint32_t frame = state ? uint32_t(state->frameNumber) : 0;
    const uint32_t unload = uint32_t(m_textureStreamingUnloadFrames);
    // Frame 1000 with 300 unload frames gives 700. At frame 100 the unsigned difference would wrap
    // to a huge number and make the textures look unused, so it is held at 0.
    const uint32_t threshold = frame > unload ? frame - unload : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished loads are applied first, so their records are back in a list and can already be
        // judged by the loops below.
        applyFinished(m_finishedFullLoads, m_fullTextures, m_reducedTextures, true);
        applyFinished(m_finishedReducedLoads, m_reducedTextures, m_fullTextures, false);
        m_jobs.removeAll();
        for (int32_t i = 0; i < m_fullTextures.size();) {
            FileSpecTex2D* spec = m_fullTextures[i];
            // A texture last used exactly at the threshold passes neither this test nor the one
            // for reduced textures, so it stays as it is.
            if (spec->texture->lastUsedFrame < threshold) {
                // The last record takes the freed place and i does not advance, so that record is
                // looked at next. The order of the list is not kept.
                m_fullTextures[i] = m_fullTextures.last();
                m_fullTextures.removeLast();
                // From here the record is in no list until the job hands it back through a
                // finished list, which keeps it from being queued twice.
                m_jobs.append({&loadCachedTextureJob,
                               newJobArgument(CachedJob{spec, &m_textureCache, &m_finishedReducedLoads, &m_mutex, nullptr},
                                              spec->texture->m_name)});
            } else {
                ++i;
            }
        }
        for (int32_t i = 0; i < m_reducedTextures.size();) {
            FileSpecTex2D* spec = m_reducedTextures[i];
            // A texture whose full load failed is passed over here until rebuildFileSpec clears
            // the flag.
            if (spec->texture->lastUsedFrame > threshold && !spec->fullLoadFailed) {
                m_reducedTextures[i] = m_reducedTextures.last();
                m_reducedTextures.removeLast();
                m_jobs.append({&loadTextureFileJob,
                               newJobArgument(FileJob{&m_basePath, m_fileSystem, spec, &m_finishedFullLoads, &m_mutex,
                                                      spec->options, nullptr},
                                              spec->texture->m_name)});
            } else {
                ++i;
            }
        }
    }
    // Pushed after the lock is released, since the jobs take the same mutex.
    if (!m_jobs.isEmpty() && m_jobQueue)
        m_jobQueue->push(m_jobs.data(), m_jobs.size());
}

// A load that fails hands back no texture: the texture keeps the version it shows. Nothing may
// leave a job, or the worker would lose the file record from every list.
void ResourceManager::loadTextureFileJob(void* argument)
{
    const FileJob& job = *static_cast<const FileJob*>(argument);
    const String name(job.name);
    // Stays null when loading or creation throws, which applyFinished takes as a failed load.
    Texture2D* texture = nullptr;
    try {
        SharedPtr<TextureData> data =
            loadTexture2DFile(*job.fileSystem, joinPath(job.basePath->cStr(), name.cStr()).cStr(), job.options);
        texture = RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false);
    } catch (const std::exception& error) {
        print_message("WARNING: %s\n", error.what());
    } catch (...) {
        print_message("WARNING: texture %s: unknown exception\n", name.cStr());
    }
    std::lock_guard<std::mutex> lock(*job.mutex);
    // The result is handed back on failure too, and the lock is taken only now, so the slow
    // loading above does not hold up the main thread.
    job.finishedFullLoads->append({job.spec, texture});
}

// The counterpart of loadTextureFileJob: it makes the reduced version from the cached payload
// without reading a file.
void ResourceManager::loadCachedTextureJob(void* argument)
{
    const CachedJob& job = *static_cast<const CachedJob*>(argument);
    const String name(job.name);
    SharedPtr<TextureData> data;
    {
        std::lock_guard<std::mutex> lock(*job.mutex);
        // Only the shared pointer is copied under the lock. It keeps the payload alive while the
        // texture is created without it.
        if (const SharedPtr<TextureData>* cached = job.textureCache->find(name))
            data = *cached;
    }
    Texture2D* texture = nullptr;
    try {
        // Without a reduced payload the texture keeps its full version.
        if (data)
            texture = RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false);
    } catch (const std::exception& error) {
        print_message("WARNING: %s\n", error.what());
    } catch (...) {
        print_message("WARNING: texture %s: unknown exception\n", name.cStr());
    }
    std::lock_guard<std::mutex> lock(*job.mutex);
    job.finishedReducedLoads->append({job.spec, texture});
}

void ResourceManager::loadTextureAtlas(const char* name, const TextureLoadOptions& options)
{
    const String full = joinPath(m_basePath.cStr(), name);
    // The page alone takes its filter mode and mip generation from the options.
    SharedPtr<Texture2D> page = kj::loadTexture2D(*m_fileSystem, full.cStr(), options);
    // The page was loaded before the try, so its exceptions go to the caller. A missing or
    // unreadable .atlas file is logged instead, and the page is dropped without being registered.
    try {
        AutoPtr<InStream> stream = m_fileSystem->openRead(concat(full.cStr(), ".atlas").cStr());
        parseAtlas(*stream, page.get());
        registerResource<Texture2D>(name, page);
        addFileSpec(name, SharedPtr<FileSpec>(makeShared<FileSpecTexAtlas>(page, options)));
        stream->close();
    } catch (const IOException&) {
        print_message("ERROR: unable to load %s.atlas!\n", name);
    }
}

void ResourceManager::parseAtlas(InStream& stream, Texture2D* page)
{
    // Read whole before anything is registered, so that a failing stream leaves no sub-texture
    // on a page that is then dropped.
    const AtlasFile atlas = readAtlasFile(stream);
    for (const AtlasEntry& entry : atlas.entries) {
        const AtlasRect rect = atlasRect(atlas, entry);
        // A sub-texture that exists already is changed in place, so handles to it show the new
        // rectangle after a reload. If a name occurs twice in the atlas, the later line wins.
        Handle<SubTexture2D> sub = getOrNullResource<SubTexture2D>(entry.name.cStr());
        if (!sub.hasValue()) {
            registerResource<SubTexture2D>(entry.name.cStr(), Handle<SubTexture2D>::createNew());
            sub = getResource<SubTexture2D>(entry.name.cStr());
        }
        sub->container = page;
        sub->name = entry.name;
        sub->width = rect.width;
        sub->height = rect.height;
        sub->scaleOffset = rect.scaleOffset;
    }
}

bool ResourceManager::readTextureCache(const char* path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept even when reading fails below: rebuildFileSpec needs the path to delete a cache
        // file that no longer matches a changed texture.
        m_textureCachePath = path;
    }
    uint8_t* block = nullptr;
    int64_t size = 0;
    try {
        FileInStream file(path);
        size = file.getSize();
        // The read below takes a 32-bit count, so a larger file cannot be read in one go.
        if (size > INT32_MAX)
            throw IOException(String::format("texture cache %s: %lld bytes", path, (long long)size));
        // One read of the whole file; the entries point into the block.
        block = static_cast<uint8_t*>(kj::allocate(size_t(size > 0 ? size : 1)));
        if (file.read(block, int32_t(size)) != int32_t(size))
            throw IOException(String::format("texture cache %s ends early", path));
        file.close();
    } catch (const IOException&) {
        kj::deallocate(block);
        print_message(" Couldn't open texture cache! !\n");
        return false;
    } catch (const std::bad_alloc&) {
        print_message(" Couldn't open texture cache! !\n");
        return false;
    }

    // The whole block is parsed before anything is inserted, so a damaged file adds no entries. A
    // file with no entries also returns false, but without a message, and leaves the cache open to
    // be written.
    Array<TextureCacheEntry> entries;
    const String damage = parseTextureCache(block, size, entries);
    if (!damage.isEmpty() || entries.isEmpty()) {
        kj::deallocate(block);
        if (!damage.isEmpty())
            print_message("Texture cache %s is damaged (%s): it is not used and will be rebuilt.\n", path,
                          damage.cStr());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here the manager owns the block. It is not freed before the destructor, because the
    // entries inserted below use their payloads in place.
    m_textureCacheBlocks.append(block);
    for (const TextureCacheEntry& entry : entries)
        m_textureCache.insert(entry.name, makeShared<TextureData>(entry.width, entry.height, entry.mipLevels,
                                                                  entry.format, TextureDataPolicy::UsePtr,
                                                                  block + entry.payloadOffset, false));
    // Makes loadTexture2D look in the cache before reading a file, and writeTextureCache decline
    // to write.
    m_textureCacheLoaded = true;
    return true;
}

bool ResourceManager::writeTextureCache(const char* path)
{
    struct Entry {
        String name;
        SharedPtr<TextureData> data;
    };
    Array<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A cache that came from a file is not written again, so false here means that nothing was
        // written and not that something failed.
        if (m_textureCacheLoaded)
            return false;
        entries.reserve(m_textureCache.count());
        // Names and shared pointers are copied so that the slow writing below runs without the
        // lock while the payloads stay alive.
        for (const auto& entry : m_textureCache)
            entries.append({entry.key, entry.value});
    }
    try {
        // Written whole: a failure on the way leaves the cache that was there.
        WholeFileOutStream file(path);
        file.writeU32(uint32_t(entries.size()));
        for (const Entry& entry : entries) {
            const TextureData& data = *entry.data;
            // The name goes out as its length and its bytes without a terminator: "ui/a" is a 4
            // and four bytes. With width, height, levels and format that makes 24 bytes before the
            // payload. Changes to this layout have to be matched in parseTextureCache.
            file.writeU32(uint32_t(entry.name.length()));
            file.write(entry.name.cStr(), entry.name.length());
            file.writeI32(data.width);
            file.writeI32(data.height);
            file.writeI32(data.mipLevels);
            file.writeU32(uint32_t(data.format));
            // The payload's size is not stored; it follows from the dimensions, the levels and the
            // format.
            file.write(data.data, textureDataSize(data.faces, data.width, data.height, data.mipLevels, data.format));
        }
        file.close();
    } catch (const IOException&) {
        print_message(" Couldn't open texture cache! !\n");
        return false;
    }
    return true;
}

// Picks the rebuild by the record's dynamic type and lets exceptions out to reloadChangedFiles,
// which decides whether to try again. New images are made before the swap, so a failure leaves the
// old ones showing.
void ResourceManager::rebuildFileSpec(FileSpec& spec, const String& key, const String& full)
{
    if (auto* texture = dynamic_cast<FileSpecTex2D*>(&spec)) {
        const String& name = texture->texture->m_name;
        bool cached;
        String cachePath;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A texture that is not in the cache leaves the cache file alone, as that file's
            // contents do not depend on it.
            cached = m_textureCache.contains(name);
            cachePath = m_textureCachePath;
        }
        // The next run rebuilds the cache with the new image; the entry in memory stays.
        if (cached && !cachePath.isEmpty())
            m_fileSystem->deleteFile(cachePath.cStr());
        print_message("RELOAD TEX2D: %s\n", full.cStr());
        // The record's own options are used, so a streamed texture shows its full version right
        // after the reload, whichever list it is in.
        SharedPtr<TextureData> data = loadTexture2DFile(*m_fileSystem, full.cStr(), texture->options);
        std::unique_ptr<Texture2D> made(RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false));
        texture->texture->swap(*made);
        // The new file may load where the old one failed, so update() may queue full loads again.
        texture->fullLoadFailed = false;
    } else if (auto* array = dynamic_cast<FileSpecTex2DArray*>(&spec)) {
        const String name = array->texture->m_name;
        print_message("RELOAD TEX2DArray: %s\n", name.cStr());
        Array<SharedPtr<TextureData>> payloads;
        Array<TextureData*> slices;
        // The slices are all read again even if one file changed, because the array texture is
        // created as a whole.
        loadArraySlices(name.cStr(), array->paths, array->options, payloads, slices);
        std::unique_ptr<Texture2D> made(RendererD3D11::createTexture2DArray(name, slices));
        array->texture->swap(*made);
    } else if (auto* atlas = dynamic_cast<FileSpecTexAtlas*>(&spec)) {
        print_message("RELOAD TEX ATLAS: %s\n", full.cStr());
        SharedPtr<Texture2D> page = kj::loadTexture2D(*m_fileSystem, full.cStr(), atlas->options);
        AutoPtr<InStream> stream = m_fileSystem->openRead(concat(full.cStr(), ".atlas").cStr());
        // The sub-textures are pointed at the registered page and not at the new one, which only
        // lends its images in the swap below and is gone when this branch ends.
        parseAtlas(*stream, atlas->texture.get());
        atlas->texture->swap(*page);
        stream->close();
    } else if (dynamic_cast<FileSpecRenderEffect*>(&spec)) {
        RendererD3D11::resetPipelineState();
        print_message("RELOAD RENDER EFFECT: %s\n", full.cStr());
        // Named by its path below the base path, as the first load names it: the shader cache
        // files sit beside it, and the file compared against them is the one read here.
        const String relative = concat(key.cStr(), ".kjfx");
        String text;
        {
            AutoPtr<InStream> stream = m_fileSystem->openRead(joinPath(m_basePath.cStr(), relative.cStr()).cStr());
            text = stream->readAllText();
            stream->close();
        }
        EffectFileParser parser(shaderDefines, m_basePath);
        RenderEffectTable effects;
        parser.parseTopLevel(effects, relative.cStr(), text.cStr());
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : effects) {
            Handle<RenderEffect> registered = getOrNullResource<RenderEffect>(entry.key.cStr());
            // Overwriting the registered effect keeps handles to it valid and gives them the new
            // version. Names that are new in the file are registered as on a first load.
            if (registered.hasValue())
                *registered.get() = *entry.value;
            else
                registerResource<RenderEffect>(entry.key.cStr(), entry.value);
        }
    }
}

void ResourceManager::reloadChangedFiles(const Array<String>& names)
{
    // 21 attempts with a wait after the first 20, so a file that stays unreadable delays the call
    // by about 20 times reloadRetryWait.
    constexpr int32_t kAttempts = 21;
    for (const String& name : names) {
        // "ui/a.png" becomes "ui/a", the form the records are filed under.
        const String key = removeExtension(name.cStr());
        const String full = joinPath(m_basePath.cStr(), key.cStr());
        // One file can stand behind several records, and they are rebuilt one by one, newest
        // first, with attempts of their own.
        for (const SharedPtr<FileSpec>& spec : getFileSpecs(key.cStr())) {
            for (int32_t attempt = 1; attempt <= kAttempts; ++attempt) {
                try {
                    rebuildFileSpec(*spec, key, full);
                    break;
                } catch (const IOException& error) {
                    // Typically still being written: wait and start the rebuild again.
                    print_message("WARNING: %s\n", error.what());
                    if (attempt < kAttempts)
                        std::this_thread::sleep_for(reloadRetryWait);
                } catch (const ParseError& error) {
                    // Waiting does not mend a parse or compile error, so these end the attempts at
                    // once; the file is tried again when it next appears in names.
                    print_message("ERROR: unable to parse file '%s'\n%s\n", key.cStr(), error.what());
                    break;
                } catch (const CompileError& error) {
                    print_message("ERROR: unable to compile shader:\n%s\n", error.what());
                    break;
                } catch (const std::exception& error) {
                    // Ends the attempts for this record only; the loops go on with the remaining
                    // records and files.
                    print_message("ERROR: %s\n", error.what());
                    break;
                } catch (...) {
                    print_message("ERROR: unknown exception while reloading %s\n", name.cStr());
                    break;
                }
            }
        }
    }
}

} // namespace kj
