#pragma once
// The resource manager's test fixture: the renderer on the null device, a data folder on disk, the
// job queue with its worker and a manager over them.
#include "engine/assets/ResourceManager.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureFileWriter.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace assetstest {

using kjtest::StderrCapture;

// Captures the standard error stream while it lives; take() returns what was written since the
// last take and goes on capturing.
class LogCapture {
public:
    std::string take()
    {
        std::string text = m_capture->take();
        m_capture.emplace();
        return text;
    }

private:
    std::optional<StderrCapture> m_capture{std::in_place};
};

inline const char* const kEffects = R"(
BlendState add { SrcBlend = ONE  DstBlend = ONE }
VertexShader main_vs { Source = """
float4 main(float4 position : POSITION) : SV_Position { return position; }
""" }
PixelShader main_ps { Source = """
float4 main(float4 position : SV_Position) : SV_Target0 { return float4(1, 1, 1, 1); }
""" }
RenderEffect Glow { blendState = add  vertexShader = main_vs  pixelShader = main_ps }
RenderEffect Sparks { blendState = add  vertexShader = main_vs  pixelShader = main_ps }
)";

// An uncompressed 32-bit DDS file of size x size with its mip levels down to 1 x 1, texels from
// a counter starting at start; BGRA, or RGBA when rgba is set.
inline std::string ddsTexture(uint32_t size, uint32_t start = 0, bool rgba = false)
{
    kjtest::DdsSpec spec;
    if (rgba) {
        spec.red = 0x000000FF;
        spec.blue = 0x00FF0000;
    }
    spec.width = spec.height = size;
    spec.rgb = true;
    spec.fourCC = "";
    uint32_t levels = 0;
    size_t bytes = 0;
    for (uint32_t s = size; s >= 1; s /= 2) {
        ++levels;
        bytes += size_t(s) * s * 4;
    }
    spec.mipCount = levels;
    std::vector<uint8_t> file = kjtest::ddsHeader(spec);
    kjtest::appendCounter(file, bytes, start);
    return std::string(file.begin(), file.end());
}

// The renderer on the null device, a data folder on disk, the job queue with its worker and a
// manager over them.
class ResourceManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
        std::filesystem::create_directories(m_dir.file("Effects"));
        std::filesystem::create_directories(m_dir.file("Textures"));
        m_worker = std::thread([this] { m_queue.workerLoop(); });
        m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), 1400);
    }
    void TearDown() override
    {
        m_queue.stop(m_worker);
        m_manager.reset();
        kj::clearResources<kj::RenderEffect>();
        kj::clearResources<kj::Texture2D>();
        RendererD3D11::release();
    }

    void put(const std::string& name, const std::string& bytes) { kjtest::writeFile(m_dir.file(name), bytes); }
    static void setFrame(uint64_t frame) { RendererD3D11::state()->frameNumber = frame; }
    static kj::Texture2D* texture(const char* name)
    {
        auto cell = kj::findResource<kj::Texture2D>(name);
        return cell ? cell->resource.get() : nullptr;
    }
    // Waits (up to 20 s) until the counts satisfy done.
    bool waitFor(const std::function<bool(const kj::ResourceManager::StreamingCounts&)>& done)
    {
        for (int i = 0; i < 20000; ++i) {
            if (done(m_manager->getStreamingCounts()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Returns once every job queued so far has run (the worker runs them in order).
    void drainQueue()
    {
        std::atomic<bool> done{false};
        auto* argument = static_cast<std::atomic<bool>**>(kj::allocate(sizeof(std::atomic<bool>*)));
        *argument = &done;
        const BackgroundJobQueue::Job job = {[](void* flag) { (*static_cast<std::atomic<bool>**>(flag))->store(true); },
                                             argument};
        m_queue.push(&job, 1);
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    kjtest::TempDir m_dir;
    kj::WinFileSystem m_files;
    BackgroundJobQueue m_queue;
    std::thread m_worker;
    std::unique_ptr<kj::ResourceManager> m_manager;
};

} // namespace assetstest
