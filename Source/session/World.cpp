// The world object's construction, teardown, entity templates and texture arrays.
#include "session/World.h"

#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/FileSpec.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/SoundMixer.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "session/GameContext.h"
#include "session/WorldFailure.h"
#include "session/WorldImpl.h"
#include "session/WorldTextureArrays.h"
#include "simulation/WorldBubble.h"
#include "worldgen/BiomeTable.h"

#include <cstring>
#include <new>

namespace {

// At least 16, and more when Impl itself asks for it: an alignment of 8 gives 16, one of 32 gives
// 32. The same constant must go to the aligned operator new and to each matching operator delete,
// since memory from the aligned form has to be released with the same alignment.
constexpr std::align_val_t kImplAlignment{alignof(World::Impl) > 16 ? alignof(World::Impl) : 16};

// The particle atlas; an empty handle (logged) when the hub has no resources or the atlas cannot
// be read, so that a missing file leaves the particles without a texture, not the game without
// a world.
// Beside the weather file; read with the entity templates.
constexpr const char* kParticleEffectsFile = "Config/Particles.txt";

// Only a kj::Exception from the load ends in the empty handle. Other exceptions pass on to the
// constructor of World, which takes its half-built state down and rethrows.
kj::Handle<kj::Texture2D> loadParticleAtlas(GameContext& context)
{
    GameGraphics* graphics = context.graphics;
    if (!graphics || !graphics->resourceManager()) {
        print_message("World: no graphics resources, the particles have no atlas.\n");
        return kj::Handle<kj::Texture2D>();
    }
    const kj::String path =
        kj::joinPath(firstTextureDirectory().cStr(), "CompressedAtlases/Particle-DoubleChannel-Atlas");
    kj::TextureLoadParams options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    options.srgb = false;
    options.generateMips = false;
    options.skipMipLevels = 0;
    try {
        return graphics->loadTexture(path.cStr(), options);
    } catch (const kj::Exception& error) {
        print_message("World: the particle atlas could not be loaded: %s\n", error.what());
        return kj::Handle<kj::Texture2D>();
    }
}

// Runs one teardown step, which must not let an exception out of the destructor, and reports it.
template <class Step>
void teardownStep(const World::Impl& impl, const char* name, Step&& step) noexcept
{
    // A std::exception from the step is logged and goes no further, so the steps after this one
    // still run.
    try {
        step();
    } catch (const std::exception& error) {
        print_message("World: teardown step %s failed: %s\n", name, error.what());
    }
    // Sent whether the step succeeded or failed. It has its own try because the function is
    // noexcept: an exception from the notification would otherwise end the program.
    try {
        impl.notifyTeardown(name);
    } catch (...) {
    }
}

} // namespace

// Gives the entry at index 0 by value, and an empty string when there are no data paths or their
// list is empty, so callers need no check of their own before using the result.
kj::String firstTextureDirectory()
{
    const DataPaths* paths = getDataPaths();
    if (!paths || paths->textureDirectories.count() == 0)
        return kj::String();
    return paths->textureDirectories[0];
}

// Keeps the addresses of the owner and of the context, so both must outlive this object; the
// teardown still reads the context. Without a configuration the free camera keeps its default
// speed.
World::Impl::Impl(World& owner, GameContext& gameContext) : world(&owner), context(&gameContext)
{
    if (const GameConfig* config = gameContext.config)
        freeCamera.speed = config->debugCameraSpeeds.y;
}

World::Impl::~Impl()
{
    // Clears the pointer first and reports afterwards, so whoever is notified finds the object
    // already gone.
    const auto release = [this](const char* name, auto& pointer) {
        pointer = nullptr;
        notifyTeardown(name);
    };
    // A thread still running is waited for before its pointer is cleared and before the data below
    // is released.
    if (jobThread && jobThread->joinable())
        jobThread->join();
    release("jobThread", jobThread);
    if (saveThread && saveThread->joinable())
        saveThread->join();
    release("saveThread", saveThread);
    release("entityTemplates", entityTemplates);
    release("weather", weather);
    release("particles", particles);
    generatedWorlds.clear();
    notifyTeardown("generatedWorlds");
    // Last of the explicit releases, after the particles and the generated worlds. Members not
    // named here are destroyed by the language once this body has ended.
    release("physics", physics);
}

World::World(GameContext& context) : m_impl(nullptr)
{
    // The storage is raw, so the object's lifetime and its memory are ended separately everywhere:
    // an explicit destructor call first, then the aligned operator delete.
    void* memory = ::operator new(sizeof(Impl), kImplAlignment);
    std::memset(memory, 0, sizeof(Impl));
    try {
        // When this constructor throws there is no Impl to destroy, so the handler frees the
        // memory alone.
        m_impl = new (memory) Impl(*this, context);
    } catch (...) {
        ::operator delete(memory, kImplAlignment);
        throw;
    }
    try {
        print_message("Initializing particle system.\n");
        // Must come before readEntityTemplates, which loads the particle effects only when the
        // particle system exists.
        m_impl->particles = new ParticleSystem(loadParticleAtlas(context));
        m_impl->particles->useJobQueue(context.jobQueue);
        m_impl->physics = new kj::PhysicsContext();
        // There is no world, job or sound of this game yet: the load alone (the audio belongs to
        // the main thread, and this runs on the in-game state's initialisation thread).
        m_impl->readEntityTemplates();
    } catch (...) {
        // Impl is complete here, so its destructor has to run. C++ does not call ~World for an
        // object whose constructor threw, which makes this handler the only cleanup.
        m_impl->~Impl();
        ::operator delete(memory, kImplAlignment);
        m_impl = nullptr;
        throw;
    }
}

World::~World()
{
    Impl& w = *m_impl;
    // The threads end before anything is dismantled, because the later steps destroy state they
    // may still be working on.
    teardownStep(w, "join saveThread", [&] {
        if (w.saveThread) {
            if (w.saveThread->joinable())
                w.saveThread->join();
            w.saveThread = nullptr;
        }
    });
    teardownStep(w, "join jobThread", [&] { w.joinJobThread(); });
    // The queue is reached through the context and was also handed to the particle system, so its
    // jobs are ended here but the queue itself stays.
    teardownStep(w, "discard background jobs", [&] {
        if (w.context->jobQueue)
            w.context->jobQueue->discardAndWait();
    });
    // The live world goes here rather than only finishing its physics step: its destructor
    // collects the step first, then unloads the factory and releases its bodies while the
    // records, the entity database and the physics context it uses still exist.
    teardownStep(w, "delete bubble", [&] { w.bubble = nullptr; });
    teardownStep(w, "clear terrain", [&] { w.terrain = nullptr; });
    teardownStep(w, "release map texture", [&] {
        if (w.mapTexture.hasValue() && w.context->graphics)
            w.context->graphics->releaseUserTexture(w.mapTexture);
    });
    // The audio belongs to the context and outlives this world, so it must not keep a flags
    // pointer when Impl goes.
    teardownStep(w, "clear audio world flags", [&] {
        if (w.context->audio)
            w.context->audio->setWorldFlags(nullptr);
    });
    teardownStep(w, "clear entity database", [] { kj::EntityDatabase::clear(); });
    m_impl->~Impl();
    ::operator delete(static_cast<void*>(m_impl), kImplAlignment);
    m_impl = nullptr;
}

// The order matters: the job thread may be building a world, so it ends first; then the sound
// stops, and the worlds go before the template library is replaced.
void World::Impl::loadEntityTemplates()
{
    joinJobThread();
    silenceWorld();
    destroyCurrentWorld();
    generatedWorlds.clear();
    readEntityTemplates();
}

// Either installs a complete library or, on a kj::Exception, leaves none and stores the reason in
// errorMessage. Callers must look at entityTemplates for the outcome, as nothing is returned.
void World::Impl::readEntityTemplates()
{
    const GameConfig* config = context->config;
    try {
        // Thrown only to reach the handler below, so a missing configuration is reported like a
        // file that cannot be read.
        if (!config)
            throw kj::Exception("World: no game configuration");
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        const kj::Array<kj::String>& files = config->modConfig.entityFiles;
        if (files.count() > 0) {
            kj::FileSystem& data = *mountDataArchive();
            for (const kj::String& name : files) {
                const kj::String path =
                    kj::normalizePath(kj::joinPath(config->contentDirectory.cStr(), name.cStr()).cStr());
                // One stream per file, in the order of the mod's list. A single file that fails to
                // open abandons the whole load.
                streams.append(data.openRead(path.cStr()));
            }
        }
        // The leading :: is needed: without it the name would find the member function
        // loadEntityTemplates instead of the free one.
        kj::AutoPtr<kj::EntityTemplateLibrary> library = ::loadEntityTemplates(streams);
        entityTemplates = std::move(library);
        if (particles && files.count() > 0) {
            const kj::String path =
                kj::normalizePath(kj::joinPath(config->contentDirectory.cStr(), kParticleEffectsFile).cStr());
            // Has its own handler so that bad particle effects cost only the effects; the
            // templates installed just above stay.
            try {
                particles->loadEffects(path.cStr(), mountDataArchive());
            } catch (const kj::Exception& error) {
                print_message("World: the particle effects could not be read, effects emit nothing: %s\n",
                              error.what());
            }
        }
    } catch (const kj::Exception& error) {
        entityTemplates = nullptr;
        errorMessage = formatWorldFailure(config ? config->savePath : kj::String(), kj::String(), error.what());
        print_message("%s\n", errorMessage.cStr());
    }
}

void World::Impl::registerWorldTextureArrays(const BiomeTable* biomes)
{
    // Without graphics, resources or biomes nothing is registered and nothing is reported.
    kj::ResourceManager* resources = context->graphics ? context->graphics->resourceManager() : nullptr;
    if (!resources || !biomes)
        return;
    const int32_t mipLevel = context->config ? context->config->graphicsConfig.bestMipMapLevel : 0;
    ::registerWorldTextureArrays(*resources, firstTextureDirectory().cStr(), *biomes, mipLevel);
}

void World::Impl::silenceWorld()
{
    GameAudio* audio = context->audio;
    if (!audio)
        return;
    if (kj::SoundMixer* sounds = audio->soundSystem())
        sounds->fadeOutAllChannels();
    audio->clearOneShotChannels();
    audio->clearLoopChannels();
    // Updates the audio at once with no time passing, since loadEntityTemplates goes on to destroy
    // the world without waiting for a frame.
    audio->update(0.0f);
}
