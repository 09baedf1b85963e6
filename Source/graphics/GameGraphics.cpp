/*
 * Starts, reloads and stops the graphics hub, and keeps the camera, effect and queue that later
 * drawing uses. init builds the resource manager first, then the effects, fonts, buffers and
 * surfaces that depend on it or on the device, and shutdown takes them down again. The state sits
 * in one Impl record, which the drawing code shares. Selecting a mode or camera draws nothing: the
 * flush later reads the stored matrices and walks the queues.
 */
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include "data/AssetData.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Exception.h"
#include "engine/core/SharedCell.h"
#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Matrix.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GraphicsUniforms.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "game/GameConfig.h"
#include "world/render/WorldResources.h"

#include <cstring>
#include <exception>
#include <future>

// The order is fixed by use: setActiveRenderQueue takes effects[mode] with the DrawMode value as
// index, and the flush takes the last entry for its text. A name added or moved here needs the
// same change in DrawMode.
const char* const GameGraphics::kEffectNames[kEffectCount] = {
    "Opaque",         "OpaqueColorize",       "OpaqueColorizeInstanced", "OpaqueDepthless",
    "OpaqueColorOnly", "OpaqueTextureOnly",   "Additive",                "AlphaTest",
    "AlphaBlend",     "AlphaBlendDepthless",  "AlphaBlendColorOnly",     "AlphaBlendMinimap",
    "AlphaBlendIconShadow", "AlphaBlendIconOutline", "Text",
};

namespace {

// A 48-byte uniform buffer in a new shared cell.
kj::SharedCell<kj::UniformBufferBase> createUniformCell()
{
    return kj::makeSharedCell(RendererD3D11::createUniformBuffer(int32_t(sizeof(GraphicsUniforms))));
}

} // namespace

// Nothing is loaded until init; the record starts with the opaque queue active and no effect
// selected.
GameGraphics::GameGraphics() : m_impl(new Impl) {}

GameGraphics::~GameGraphics()
{
    delete m_impl;
}

// A step that returns non-zero is undone by shutdown before its code goes back to the caller. An
// exception from a step leaves directly, without that call.
int32_t GameGraphics::init(GameConfig* config, BackgroundJobQueue* jobQueue)
{
    Impl& g = *m_impl;
    g.config = config;
    print_message("Creating resource manager.\n");
    kj::FileSystem* files = g.files ? g.files : &kj::WinFileSystem::instance();
    auto* manager = new kj::ResourceManager(files, jobQueue, config->dataDirectory.cStr(),
                                            config->graphicsConfig.textureStreamingUnloadFrames);
    // After a shutdown the pointer is null; only an init repeated without one finds an earlier
    // manager to delete.
    if (g.resourceManager && g.resourceManager != manager)
        delete g.resourceManager;
    g.resourceManager = manager;

    // The cell has to be filled before the bind below, which takes the buffer out of it. shutdown
    // unbinds the same buffer.
    g.uniformCell = createUniformCell();
    RendererD3D11::bindUniformBuffer(*kj::typeOf<GraphicsUniforms>(), *g.uniformCell);

    print_message("Initializing effects.\n");
    if (loadRenderEffects() != 0) {
        shutdown();
        return -1;
    }

    print_message("Initializing fonts.\n");
    if (loadFonts() != 0) {
        shutdown();
        return -2;
    }

    print_message("Initializing dynamic data buffers.\n");
    if (createDynamicBuffers() != 0) {
        shutdown();
        return -3;
    }
    print_message("Initializing null data.\n");
    if (createNullData() != 0) {
        shutdown();
        return -4;
    }

    // Needs the loaded effects: loadRenderEffects leaves the current effect empty, and this fills
    // it with effects[3] and makes the opaque queue active.
    setActiveRenderQueue(OpaqueDepthless);
    m_impl->normalMode = 0;

    print_message("Initializing surfaces.\n");
    // The surfaces are cleared through the device's context, which belongs to its thread.
    const kj::gpu::Device* device = RendererD3D11::device();
    // Without a device the flag stays false and the surfaces are made at once; only a device owned
    // by another thread defers them.
    g.surfacesPending = device && !device->onDeviceThread();
    if (!g.surfacesPending)
        initSurfaces(config->windowSize.x, config->windowSize.y);
    return 0;
}

void GameGraphics::setFiles(kj::FileSystem* files)
{
    m_impl->files = files;
}

kj::FileSystem* GameGraphics::files() const
{
    return m_impl->files;
}

// Does nothing when init already made the surfaces or shutdown has run since, so it can be called
// without knowing which thread init ran on.
void GameGraphics::initPendingSurfaces()
{
    Impl& g = *m_impl;
    if (!g.surfacesPending || !g.config)
        return;
    // Cleared before the work, so a second call returns early. The size is read from the
    // configuration now, not remembered from init.
    g.surfacesPending = false;
    initSurfaces(g.config->windowSize.x, g.config->windowSize.y);
}

// Also the cleanup of a failed init, so each step has to cope with parts that were not made yet.
// User resources and surface sub-textures are dealt with before the registries are cleared, while
// their records and buffers still exist; the resource manager goes last.
void GameGraphics::shutdown()
{
    Impl& g = *m_impl;
    g.surfacesPending = false;
    reportLiveUserResources();
    emptySurfaceSubTextures(g);
    releaseDynamicBuffers();
    releaseFonts();
    // Two tests, because the cell itself is empty before init has made it, and a cell can also
    // hold no buffer.
    if (g.uniformCell && *g.uniformCell)
        RendererD3D11::unbindUniformBuffer(*kj::typeOf<GraphicsUniforms>(), *g.uniformCell);
    kj::clearResources<kj::FrameBuffer>();
    kj::clearResources<kj::ColorBuffer>();
    kj::clearResources<kj::DepthStencilBuffer>();
    kj::clearResources<kj::RenderEffect>();
    kj::clearResources<kj::Font>();
    kj::clearResources<AssetData>();
    kj::clearResources<kj::Texture2D>();
    kj::clearResources<kj::SubTexture2D>();
    delete g.resourceManager;
    g.resourceManager = nullptr;
}

// Order matters: old effects are unloaded, the define list is completed, the files are registered,
// and only then are the effects looked up by name. The worker threads share the manager, and this
// function leaves the define list alone while they run.
int32_t GameGraphics::loadRenderEffects()
{
    Impl& g = *m_impl;
    kj::ResourceManager& manager = *g.resourceManager;
    const GraphicsConfig& settings = g.config->graphicsConfig;
    manager.unloadRenderEffects();
    print_message("Loading render effects.\n");

    // A reference to the manager's own list, emptied first so that a reload does not add every
    // define a second time.
    kj::Array<kj::String>& defines = manager.shaderDefines;
    defines.clear();
    for (const kj::String& define : kj::ShaderProgramD3D11::featureLevelDefines())
        if (std::strncmp(define.cStr(), "KJ_FEATURE_LEVEL", 16) == 0)
            defines.append(define);
    // Each entry is a name, a space and a value: a cascadeCount of 4 gives "SPLIT_COUNT 4", and
    // the light cutoff below becomes "LIGHT_CUTOFF 0.120000".
    defines.append(kj::String::format("SPLIT_COUNT %d", settings.cascadeCount));
    defines.append(kj::String::format("SAO_MIP_COUNT %d", 4));
    defines.append(kj::String::format("REPROJECTION_MIP_COUNT %d", 3));
    defines.append(kj::String::format("LIGHT_CUTOFF %f", 0.12));
    defines.append(kj::String(settings.enableScreenSpaceEffects ? "SCREENSPACE_EFFECTS" : "NO_SCREENSPACE_EFFECTS"));
    if (!settings.shaderDefine.isEmpty())
        defines.append(settings.shaderDefine);

    constexpr int32_t fileCount = int32_t(sizeof(kj::kEffectFileNames) / sizeof(kj::kEffectFileNames[0]));
    // File 0 is registered on the calling thread and each other file gets its own thread, so
    // loads[0] stays empty and the joining loop starts at 1.
    if (settings.multiThreadedShaderCompilation) {
        std::future<void> loads[fileCount];
        for (int32_t i = 1; i < fileCount; ++i)
            loads[i] = std::async(std::launch::async,
                                  [&manager, i] { manager.registerEffectFile(kj::kEffectFileNames[i]); });
        // Every load is joined and its result fetched; the first failure in file order goes on,
        // as the sequential path's would.
        std::exception_ptr failure;
        // Caught rather than let through, so that the other loads are still fetched below. Being
        // stored first, a failure of file 0 wins over the others.
        try {
            manager.registerEffectFile(kj::kEffectFileNames[0]);
        } catch (...) {
            failure = std::current_exception();
        }
        for (int32_t i = 1; i < fileCount; ++i) {
            try {
                // get waits for the thread and rethrows its exception here. If files 2 and 5 both
                // fail, file 2's exception is kept, even when file 5 failed earlier in time.
                loads[i].get();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    } else {
        for (int32_t i = 0; i < fileCount; ++i)
            manager.registerEffectFile(kj::kEffectFileNames[i]);
    }

    print_message("Assigning render effects.\n");
    for (int32_t i = 0; i < kEffectCount; ++i)
        g.effects[i] = kj::getResource<kj::RenderEffect>(kEffectNames[i]);
    // Both selections are dropped after a reload, so setActiveRenderQueue has to be called again
    // before currentEffect gives anything. The active queue is unchanged.
    g.currentEffect = kj::Handle<kj::RenderEffect>();
    g.savedEffect = kj::Handle<kj::RenderEffect>();
    return 0;
}

// The viewport changes at once, but the matrices are read only by the flush. Items collected
// before this call and not yet flushed are therefore drawn with the new camera.
void GameGraphics::setCamera(const Camera& camera)
{
    RendererD3D11::setViewport(camera.viewport.x, camera.viewport.y, camera.viewport.width, camera.viewport.height);
    m_impl->projection = camera.projection;
    m_impl->view = camera.view;
}

void GameGraphics::setActiveRenderQueue(int32_t mode)
{
    // The range ends at 13, so the "Text" effect at index 14 cannot be selected as a draw mode.
    // AlphaBlendDepthless, 9, selects effects[9] and the alpha-blend queue; Additive, 6, goes to
    // the opaque queue.
    if (mode < Opaque || mode > AlphaBlendIconOutline) {
        print_message("Don't know which queue to make active!");
        return;
    }
    m_impl->currentEffect = m_impl->effects[mode];
    m_impl->activeQueue = m_impl->queueOfMode(mode);
}

// There is one slot, not a stack: a second save before the restore overwrites the first.
void GameGraphics::saveRenderQueue()
{
    m_impl->savedEffect = m_impl->currentEffect;
    m_impl->savedQueue = m_impl->activeQueue;
}

// Must follow a save. The slot is emptied afterwards, so a restore without one leaves no effect
// and a null active queue.
void GameGraphics::restoreRenderQueue()
{
    m_impl->currentEffect = m_impl->savedEffect;
    m_impl->activeQueue = m_impl->savedQueue;
    m_impl->savedEffect = kj::Handle<kj::RenderEffect>();
    m_impl->savedQueue = nullptr;
}

kj::ResourceManager* GameGraphics::resourceManager() const noexcept
{
    return m_impl->resourceManager;
}

RenderQueue* GameGraphics::activeQueue() const noexcept
{
    return m_impl->activeQueue;
}

kj::RenderEffect* GameGraphics::currentEffect() const noexcept
{
    return m_impl->currentEffect.get();
}

kj::RenderEffect* GameGraphics::effect(int32_t index) const noexcept
{
    // Unlike setActiveRenderQueue, this also reaches the "Text" effect at index 14.
    return index >= 0 && index < kEffectCount ? m_impl->effects[index].get() : nullptr;
}

RenderQueue* GameGraphics::queue(int32_t index) const noexcept
{
    // The same order in which the flush draws them.
    RenderQueue* queues[] = {&m_impl->opaqueQueue, &m_impl->alphaTestQueue, &m_impl->alphaBlendQueue,
                             &m_impl->overlayQueue};
    return index >= 0 && index < 4 ? queues[index] : nullptr;
}
