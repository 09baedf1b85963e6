#pragma once
// The graphics hub over a copy of the game's effect files (the shader cache is written beside
// them) and baked fonts, with the renderer on the null device and the graphics preset of one quality read from
// the game's own preset files; on OpenGL, and drawing into a target that is read back.
#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/ResourceManager.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/text/ConfigParser.h"
#include "game/ConfigText.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "support/FrameTargetSupport.h"
#include "support/NullRendererSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace graphicstest {

using kjtest::StderrCapture;

class GameGraphicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (onGl()) {
            RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
            StderrCapture capture;
            if (const char* error = RendererD3D11::initialize({64, 32}, 24, 1)) {
                RendererD3D11::release();
                GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
            }
        } else {
            ASSERT_EQ(kjtest::startNullRenderer(), nullptr);
        }
        std::filesystem::copy(KJ_DATA_SOURCE_DIR "/Effects", m_dir.file("Effects"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_dir.file(m_config.fontDirectory.cStr()));
        std::filesystem::copy(KJ_FONT_DATA_DIR, m_dir.file(m_config.fontDirectory.cStr()),
                              std::filesystem::copy_options::recursive);
        m_config.dataDirectory = m_dir.path().c_str();
        m_config.windowSize = {64, 32};
        m_graphics = std::make_unique<GameGraphics>();
    }
    void TearDown() override
    {
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_graphics.reset();
        RendererD3D11::release();
    }

    // Reads "Config/GraphicsConfig<quality>.txt" of the game's data into the configuration.
    void loadPreset(const std::string& quality)
    {
        const std::string path = std::string(KJ_DATA_SOURCE_DIR "/Config/GraphicsConfig") + quality + ".txt";
        m_config.graphicsConfig = GraphicsConfig();
        ConfigParser parser(path.c_str(), &kj::WinFileSystem::instance());
        parseConfigText(parser, &m_config.graphicsConfig);
    }

    // Starts the hub with the configuration, its log in the failure. Where more follows, call it
    // through ASSERT_NO_FATAL_FAILURE.
    void startHub()
    {
        StderrCapture capture;
        const int32_t started = m_graphics->init(&m_config, &m_queue);
        const std::string log = capture.take();
        ASSERT_EQ(started, 0) << log;
    }

    // Whether the renderer runs on OpenGL (llvmpipe) rather than the null device.
    virtual bool onGl() const { return false; }

    void put(const std::string& name, const std::string& bytes) { kjtest::writeFile(m_dir.file(name), bytes); }

    kjtest::TempDir m_dir;
    GameConfig m_config;
    BackgroundJobQueue m_queue;
    std::unique_ptr<GameGraphics> m_graphics;
};

// The same on OpenGL: the programs are linked by the driver, and what they draw can be read back.
class GameGraphicsGlTest : public GameGraphicsTest {
protected:
    bool onGl() const override { return true; }
};

// The hub on OpenGL at the low preset, drawing into an RGBA target of width x height: SetUp
// loads the preset, start() starts the hub and binds the target as the frame buffer.
class GameGraphicsFrameTest : public GameGraphicsGlTest {
protected:
    GameGraphicsFrameTest(int32_t width, int32_t height) : m_width(width), m_height(height) {}

    void SetUp() override
    {
        GameGraphicsGlTest::SetUp();
        if (IsSkipped())
            return;
        loadPreset("Low");
    }
    void TearDown() override
    {
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_target.reset();
        GameGraphicsGlTest::TearDown();
    }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startHub());
        m_target.emplace(m_width, m_height);
        RendererD3D11::setFrameBuffer(m_target->frameBuffer());
    }

    std::vector<uint8_t> readBack() const { return m_target->readBack(); }
    const uint8_t* at(const std::vector<uint8_t>& pixels, int x, int y) const { return m_target->at(pixels, x, y); }

    std::optional<kjtest::FrameTarget> m_target;

private:
    int32_t m_width;
    int32_t m_height;
};

} // namespace graphicstest
