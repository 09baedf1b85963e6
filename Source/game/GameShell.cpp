/*
 * Gives the application shell its configuration, window placement and renderer. One slot holds the
 * configuration; the placement and loop calls read through it, so createConfiguration or
 * installGameConfig must have filled it first. Renderer calls pass on to RendererD3D11, which gets
 * its device from createGameDevice. Their failures come back as text, and an empty text means
 * success.
 */
#include "game/GameShell.h"

#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameDirectory.h"
#include "game/UserConfig.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The shell numbers the window modes as the configuration does.
static_assert(int32_t(WindowMode::Windowed) == kWindowed && int32_t(WindowMode::WindowedMax) == kWindowedMax &&
              int32_t(WindowMode::Borderless) == kBorderless && int32_t(WindowMode::Fullscreen) == kFullscreen);

namespace {

kj::AutoPtr<GameConfig>& configSlot()
{
    // The slot is never freed, so the configuration in it is not destroyed during static
    // destruction.
    static kj::AutoPtr<GameConfig>* slot = new kj::AutoPtr<GameConfig>;
    return *slot;
}

} // namespace

GameConfig* gameConfig()
{
    return configSlot().get();
}

void installGameConfig(GameConfig* config)
{
    // Pointers kept from an earlier gameConfig() call do not follow this change and must be
    // fetched again.
    configSlot() = config;
}

void getWindowSizeForOption(int32_t option, int32_t& width, int32_t& height)
{
    static const float kScales[] = {0.5f, 0.65f, 0.8f, 1.0f};
    int32_t monitorWidth = 0, monitorHeight = 0;
    if (!platform::getMonitorSize(monitorWidth, monitorHeight) || monitorWidth <= 0 || monitorHeight <= 0) {
        width = 960;
        height = 640;
        return;
    }
    // The option is clamped before it indexes the table, and the casts below drop fractions:
    // option 2 on a 1366 x 768 monitor gives 1092 x 614.
    float scale = kScales[option < 0 ? 0 : option > 3 ? 3 : option];
    width = int32_t(float(monitorWidth) * scale);
    height = int32_t(float(monitorHeight) * scale);
}

void GameShellServices::createConfiguration()
{
    // The object is in the slot before the file is read, so gameConfig() already answers while
    // loading runs.
    configSlot() = new GameConfig;
    loadUserConfig(*configSlot());
}

kj::String GameShellServices::fileDirectory()
{
    return gameDirectory();
}

void GameShellServices::applyDisplayConfiguration(WindowSettings& settings)
{
    const DisplayConfig& display = gameConfig()->displayConfig;
    // The placement holds x, y, width and height, in that order.
    settings.placement[0] = display.windowPosition.x;
    settings.placement[1] = display.windowPosition.y;
    getWindowSizeForOption(display.windowSizeIndex, settings.placement[2], settings.placement[3]);
    // Tests' and benchmarks' switch: TREVINOR_WINDOW_SIZE = "<width>x<height>" sizes the window.
    if (const char* size = std::getenv("TREVINOR_WINDOW_SIZE")) {
        int width = 0, height = 0;
        // Both numbers must parse and be above zero, or the option's size stays: "1280x720" is
        // taken, "1280" is not.
        if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            settings.placement[2] = width;
            settings.placement[3] = height;
        }
    }
    settings.windowMode = int32_t(display.windowMode);
}

int32_t GameShellServices::gameLoopMaxIterations()
{
    return gameConfig()->gameLoopMaxIterations;
}

kj::gpu::Device* createGameDevice(int32_t width, int32_t height, const char** error)
{
    // A negative size would turn into a huge unsigned one, so it counts as 0.
    const uint32_t w = uint32_t(width < 0 ? 0 : width), h = uint32_t(height < 0 ? 0 : height);
    const char* chosen = std::getenv("TREVINOR_GPU_DEVICE");
    if (chosen && std::strcmp(chosen, "null") == 0) {
        print_message("  TREVINOR_GPU_DEVICE is null: drawing nothing.\n");
        return kj::gpu::createNullDevice(w, h);
    }
    if (kj::gpu::Device* device = kj::gpu::createGlDevice(width, height, error))
        return device;
    // error must point to a valid pointer, since the reason is read through it. It is cleared
    // afterwards because the caller does get a device and must not take the old reason for a
    // failure.
    print_message("  No OpenGL 4.5 core context (%s): drawing nothing.\n", *error ? *error : "no reason given");
    *error = nullptr;
    return kj::gpu::createNullDevice(w, h);
}

bool GameShellServices::rendererExists()
{
    return RendererD3D11::state() != nullptr;
}

kj::String GameShellServices::initializeRenderer(int32_t width, int32_t height, int32_t depthBits, int32_t sampleCount)
{
    // The factory must be set before initialize, which needs it to make the device.
    RendererD3D11::setDeviceFactory(&createGameDevice);
    if (const char* failure = RendererD3D11::initialize({width, height}, depthBits, sampleCount))
        return kj::String(failure);
    return kj::String();
}

void GameShellServices::releaseRenderer()
{
    RendererD3D11::release();
}

kj::String GameShellServices::resizeRenderer(int32_t width, int32_t height)
{
    if (const char* failure = RendererD3D11::resize({width, height}))
        return kj::String(failure);
    return kj::String();
}

void GameShellServices::present(int32_t syncInterval)
{
    // Without a device there is nothing to show, and the call does nothing.
    if (kj::gpu::Device* device = RendererD3D11::device())
        device->swapChain().present(syncInterval);
}

void GameShellServices::setFrameBufferDirty()
{
    if (RendererD3D11::State* state = RendererD3D11::state())
        state->frameBufferDirty = true;
}

void GameShellServices::realizePendingResources()
{
    if (kj::gpu::Device* device = RendererD3D11::device())
        device->realizePending();
}
