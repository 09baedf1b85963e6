#include "engine/assets/ResourceManager.h"

#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/core/Path.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/Stream.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"
#include "engine/shader/EffectFile.h"

#include <new>
#include <type_traits>
#include <utility>

namespace kj {

FileSpec::~FileSpec() = default;
FileSpecTex2D::~FileSpecTex2D() = default;
FileSpecTexAtlas::~FileSpecTexAtlas() = default;
FileSpecTex2DArray::~FileSpecTex2DArray() = default;
FileSpecRenderEffect::~FileSpecRenderEffect() = default;

// Job arguments: plain blocks the job queue frees without destructors.
struct ResourceManager::FileJob {
    const String* basePath;
    FileSystem* fileSystem;
    FileSpecTex2D* spec;
    Array<FinishedLoad>* finishedFullLoads;
    std::mutex* mutex;
};

struct ResourceManager::CachedJob {
    FileSpecTex2D* spec;
    Hash<String, SharedPtr<TextureData>>* textureCache;
    Array<FinishedLoad>* finishedReducedLoads;
    std::mutex* mutex;
    Array<FileSpecTex2D*>* fullTextures;
};

namespace {

constexpr int32_t kTableCapacity = 2048;
constexpr int32_t kJobCapacity = 128;

// Every texture made from loaded data: filter mode 4, no generated mips.
constexpr int32_t kLoadedFilterMode = 4;

template <class Job>
Job* newJobArgument(const Job& job)
{
    static_assert(std::is_trivially_destructible_v<Job>);
    return new (kj::allocate(sizeof(Job))) Job(job);
}

void destroyFinished(Array<ResourceManager::FinishedLoad>& loads) noexcept
{
    for (ResourceManager::FinishedLoad& load : loads)
        delete load.texture;
    loads.clear();
}

// Swaps each finished texture into its specification's texture, keeping the later frame stamp,
// and files the specification in list.
void applyFinished(Array<ResourceManager::FinishedLoad>& loads, Array<FileSpecTex2D*>& list)
{
    for (ResourceManager::FinishedLoad& load : loads) {
        Texture2D& registered = *load.spec->texture;
        registered.swap(*load.texture);
        if (load.texture->lastUsedFrame > registered.lastUsedFrame)
            registered.lastUsedFrame = load.texture->lastUsedFrame;
        list.append(load.spec);
        delete load.texture;
        load.texture = nullptr;
    }
    loads.clear();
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
    m_textureCache.rehash(kTableCapacity);
}

ResourceManager::~ResourceManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    destroyFinished(m_finishedReducedLoads);
    destroyFinished(m_finishedFullLoads);
}

void ResourceManager::addFileSpec(const String& key, const SharedPtr<FileSpec>& spec)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    addFileSpecLocked(key, spec);
}

void ResourceManager::addFileSpecLocked(const String& key, const SharedPtr<FileSpec>& spec)
{
    m_fileSpecs.insert(key, spec); // newest first
}

Array<SharedPtr<FileSpec>> ResourceManager::getFileSpecs(const char* key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    return data ? *data : SharedPtr<TextureData>();
}

ResourceManager::StreamingCounts ResourceManager::getStreamingCounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_reducedTextures.size(), m_fullTextures.size(), m_finishedReducedLoads.size(),
            m_finishedFullLoads.size()};
}

void ResourceManager::unloadRenderEffects()
{
    RendererD3D11::resetPipelineState();
    clearResources<RenderEffect>();
    std::lock_guard<std::mutex> lock(m_mutex);
    Array<String> keys;
    for (const auto& entry : m_fileSpecs)
        if (dynamic_cast<const FileSpecRenderEffect*>(entry.value.get()))
            keys.append(entry.key);
    for (const String& key : keys)
        removeFileSpecsLocked(key, [](const FileSpec&) { return true; });
}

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
    for (const SharedPtr<FileSpec>& spec : kept)
        m_fileSpecs.insertLast(key, spec);
}

void ResourceManager::registerEffectFile(const char* name)
{
    print_message("Reading \"%s\".\n", name);
    String text;
    {
        AutoPtr<InStream> stream = m_fileSystem->openRead(joinPath(m_basePath.cStr(), name).cStr());
        text = stream->readAllText();
        stream->close();
    }
    print_message("Parsing \"%s\".\n", name);
    try {
        EffectFileParser parser(shaderDefines, m_basePath);
        RenderEffectTable effects;
        parser.parseTopLevel(effects, name, text.cStr());
        print_message("Registering \"%s\".\n", name);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : effects)
            registerResource<RenderEffect>(entry.key.cStr(), entry.value);
        addFileSpecLocked(removeExtension(name), SharedPtr<FileSpec>(makeShared<FileSpecRenderEffect>()));
    } catch (const ParseError& error) {
        print_message("ResourceManager::loadRenderEffects: %s\n", error.what());
    }
}

void ResourceManager::loadTexture2D(const char* name, const TextureLoadOptions& options,
                                    int32_t immediateSkipMipLevels)
{
    const String path = joinPath(m_basePath.cStr(), name);
    const bool streamed = options.skipMipLevels < immediateSkipMipLevels;
    SharedPtr<TextureData> data;
    if (streamed) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_textureCacheLoaded) {
            if (const SharedPtr<TextureData>* cached = m_textureCache.find(name))
                data = *cached;
            else
                print_message("Texture \"%s\" not found in texture cache!", name);
        }
        if (!data) {
            lock.unlock();
            TextureLoadOptions reduced = options;
            reduced.skipMipLevels = immediateSkipMipLevels;
            data = loadTexture2DFile(*m_fileSystem, path.cStr(), reduced);
            lock.lock();
            m_textureCache.insert(name, data);
        }
    } else {
        data = loadTexture2DFile(*m_fileSystem, path.cStr(), options);
    }

    SharedPtr<Texture2D> texture(RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false));
    registerResource<Texture2D>(name, texture);
    auto spec = makeShared<FileSpecTex2D>(texture, options);
    std::lock_guard<std::mutex> lock(m_mutex);
    addFileSpecLocked(name, SharedPtr<FileSpec>(spec));
    if (streamed)
        m_reducedTextures.append(spec.get());
}

void ResourceManager::registerTextureArray(const char* name, const Array<String>& sources,
                                           const TextureLoadOptions& options)
{
    Array<SharedPtr<TextureData>> payloads;
    Array<TextureData*> slices;
    for (const String& source : sources) {
        SharedPtr<TextureData> data =
            loadTexture2DFile(*m_fileSystem, joinPath(m_basePath.cStr(), source.cStr()).cStr(), options);
        const TextureData* first = slices.isEmpty() ? data.get() : slices[0];
        if (data->width != first->width || data->height != first->height || data->mipLevels != first->mipLevels ||
            data->format != first->format)
            throw IOException(String::format("texture array %s: %s differs from its first slice in size, levels or format",
                                             name, source.cStr()));
        slices.append(data.get());
        payloads.append(std::move(data));
    }
    if (slices.isEmpty())
        throw IOException(String::format("texture array %s has no sources", name));
    SharedPtr<Texture2D> texture(RendererD3D11::createTexture2DArray(name, slices));

    std::lock_guard<std::mutex> lock(m_mutex);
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
    for (const String& source : sources)
        addFileSpecLocked(source, held);
    // The specification's texture: on a rebuild the one made above holds the old images now.
    if (!findResource<Texture2D>(name))
        registerResource<Texture2D>(name, spec->texture);
}

void ResourceManager::update()
{
    const RendererD3D11::State* state = RendererD3D11::state();
    const uint32_t frame = state ? uint32_t(state->frameNumber) : 0;
    const uint32_t unload = uint32_t(m_textureStreamingUnloadFrames);
    const uint32_t threshold = frame > unload ? frame - unload : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        applyFinished(m_finishedFullLoads, m_fullTextures);
        applyFinished(m_finishedReducedLoads, m_reducedTextures);
        m_jobs.clear();
        for (int32_t i = 0; i < m_fullTextures.size();) {
            FileSpecTex2D* spec = m_fullTextures[i];
            if (spec->texture->lastUsedFrame < threshold) {
                m_fullTextures[i] = m_fullTextures.last();
                m_fullTextures.removeLast();
                m_jobs.append({&loadCachedTextureJob, newJobArgument(CachedJob{spec, &m_textureCache, &m_finishedReducedLoads,
                                                                              &m_mutex, &m_fullTextures})});
            } else {
                ++i;
            }
        }
        for (int32_t i = 0; i < m_reducedTextures.size();) {
            FileSpecTex2D* spec = m_reducedTextures[i];
            if (spec->texture->lastUsedFrame > threshold) {
                m_reducedTextures[i] = m_reducedTextures.last();
                m_reducedTextures.removeLast();
                m_jobs.append({&loadTextureFileJob, newJobArgument(FileJob{&m_basePath, m_fileSystem, spec,
                                                                          &m_finishedFullLoads, &m_mutex})});
            } else {
                ++i;
            }
        }
    }
    if (!m_jobs.isEmpty() && m_jobQueue)
        m_jobQueue->push(m_jobs.data(), m_jobs.size());
}

void ResourceManager::loadTextureFileJob(void* argument)
{
    const FileJob& job = *static_cast<const FileJob*>(argument);
    const String& name = job.spec->texture->m_name;
    Texture2D* texture = nullptr;
    try {
        SharedPtr<TextureData> data =
            loadTexture2DFile(*job.fileSystem, joinPath(job.basePath->cStr(), name.cStr()).cStr(), job.spec->options);
        texture = RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false);
    } catch (const Exception& error) {
        // The texture stays in its reduced version, in no list: it is not tried again.
        print_message("WARNING: %s\n", error.what());
    }
    if (!texture)
        return;
    std::lock_guard<std::mutex> lock(*job.mutex);
    job.finishedFullLoads->append({job.spec, texture});
}

void ResourceManager::loadCachedTextureJob(void* argument)
{
    const CachedJob& job = *static_cast<const CachedJob*>(argument);
    const String& name = job.spec->texture->m_name;
    SharedPtr<TextureData> data;
    {
        std::lock_guard<std::mutex> lock(*job.mutex);
        if (const SharedPtr<TextureData>* cached = job.textureCache->find(name))
            data = *cached;
    }
    Texture2D* texture = data ? RendererD3D11::createTexture2D(name, kLoadedFilterMode, *data, false) : nullptr;
    std::lock_guard<std::mutex> lock(*job.mutex);
    if (texture) {
        job.finishedReducedLoads->append({job.spec, texture});
    } else {
        // No reduced payload: the texture keeps its full version.
        job.fullTextures->append(job.spec);
    }
}

} // namespace kj
