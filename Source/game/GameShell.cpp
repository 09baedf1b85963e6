#include "game/GameShell.h"

#include "game/Pelkaton.h"
#include "game/UserConfig.h"
#include "platform/Window.h"

// The shell numbers the window modes as the configuration does.
static_assert(int32_t(WindowMode::Windowed) == kWindowed && int32_t(WindowMode::WindowedMax) == kWindowedMax &&
              int32_t(WindowMode::Borderless) == kBorderless && int32_t(WindowMode::Fullscreen) == kFullscreen);

namespace {

kj::AutoPtr<GameConfig>& configSlot()
{
    static kj::AutoPtr<GameConfig>* slot = new kj::AutoPtr<GameConfig>;
    return *slot;
}

} // namespace

GameConfig* gameConfig()
{
    return configSlot().get();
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
    float scale = kScales[option < 0 ? 0 : option > 3 ? 3 : option];
    width = int32_t(float(monitorWidth) * scale);
    height = int32_t(float(monitorHeight) * scale);
}

void GameShellServices::createConfiguration()
{
    configSlot() = new GameConfig;
    loadUserConfig(*configSlot());
}

void GameShellServices::applyDisplayConfiguration(WindowSettings& settings)
{
    const DisplayConfig& display = gameConfig()->displayConfig;
    settings.placement[0] = display.windowPosition.x;
    settings.placement[1] = display.windowPosition.y;
    getWindowSizeForOption(display.windowSizeIndex, settings.placement[2], settings.placement[3]);
    settings.windowMode = int32_t(display.windowMode);
}

int32_t GameShellServices::gameLoopMaxIterations()
{
    return gameConfig()->gameLoopMaxIterations;
}

kj::AutoPtr<kj::Application> GameShellServices::createApplication(const ApplicationPaths& paths)
{
    return Pelkaton::create(paths);
}
