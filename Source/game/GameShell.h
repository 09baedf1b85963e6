#pragma once
// The game's side of the application shell: the process-wide configuration, the window's
// placement from the display configuration, and the renderer on the OpenGL device (the null
// device where no OpenGL 4.5 context can be made, or where the environment variable
// TREVINOR_GPU_DEVICE is "null"). The application factory is the layer above's
// (application/Pelkaton.h).
#include "engine/app/Shell.h"
#include "game/GameConfig.h"

// The process-wide configuration; null before start-up created it.
GameConfig* gameConfig();
// Replaces the process-wide configuration (start-up; tests); null removes it.
void installGameConfig(GameConfig* config);

// The monitor's size times 0.5, 0.65, 0.8 or 1.0 for the options 0, 1, 2 and 3 or more (a
// negative option counts as 0); 960 x 640 when the monitor is unknown.
void getWindowSizeForOption(int32_t option, int32_t& width, int32_t& height);

namespace kj::gpu {
class Device;
}

// The renderer's device factory: the OpenGL device, else the null device with the reason logged.
kj::gpu::Device* createGameDevice(int32_t width, int32_t height, const char** error);

class GameShellServices : public ShellServices {
public:
    void createConfiguration() override;
    // The game's folder (game/GameDirectory.h): the log is written beside the data.
    kj::String fileDirectory() override;
    void applyDisplayConfiguration(WindowSettings& settings) override;
    int32_t gameLoopMaxIterations() override;

    bool rendererExists() override;
    kj::String initializeRenderer(int32_t width, int32_t height, int32_t depthBits, int32_t sampleCount) override;
    void releaseRenderer() override;
    kj::String resizeRenderer(int32_t width, int32_t height) override;
    void present(int32_t syncInterval) override;
    void setFrameBufferDirty() override;
    void realizePendingResources() override;
};
