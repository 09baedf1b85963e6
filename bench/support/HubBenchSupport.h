#pragma once
// The graphics hub on the OpenGL device for the drawing benchmarks, over a data folder of its own
// with the game's effect files and baked fonts (KJ_DATA_SOURCE_DIR, KJ_FONT_DATA_DIR).
#include "engine/app/BackgroundJobQueue.h"
#include "engine/render/RendererD3D11.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"

#include "QuietStderr.h"
#include "RendererBenchSupport.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The hub on the OpenGL device over a data folder with the game's effects and fonts; the log
// goes to /dev/null while it lives.
class Hub {
public:
    Hub()
    {
        m_folder = makeDataFolder();
        std::filesystem::copy(KJ_DATA_SOURCE_DIR "/Effects", m_folder + "/Effects",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        const std::string fonts = m_folder + "/" + m_config.fontDirectory.cStr();
        std::filesystem::create_directories(fonts);
        std::filesystem::copy(KJ_FONT_DATA_DIR, fonts, std::filesystem::copy_options::recursive);
        m_config.dataDirectory = m_folder.c_str();
        m_quiet.emplace();
    }
    ~Hub()
    {
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_graphics.reset();
        RendererD3D11::release();
        m_quiet.reset();
        std::filesystem::remove_all(m_folder);
    }

    // The renderer with a size x size back buffer, and the hub; an empty text when both started.
    std::string start(int32_t size)
    {
        m_config.windowSize = {size, size};
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        if (const char* error = RendererD3D11::initialize({size, size}, 24, 1))
            return error;
        m_graphics = std::make_unique<GameGraphics>();
        try {
            if (m_graphics->init(&m_config, &m_queue) != 0)
                return "the hub did not start";
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::string();
    }

    GameGraphics& graphics() { return *m_graphics; }
    GameConfig& config() { return m_config; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    GameConfig m_config;
    BackgroundJobQueue m_queue;
    std::unique_ptr<GameGraphics> m_graphics;
    std::optional<QuietStderr> m_quiet;
};

