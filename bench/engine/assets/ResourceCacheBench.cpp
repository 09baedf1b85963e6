// The texture cache and texture streaming: reading a 64 MiB cache file (one read, payloads used in
// place) against fread of the same bytes into one buffer (target: within 1.1 times); and one
// streaming update over 2,048 streamed textures in steady state, its time and its allocations
// per update counted by the engine's allocator (target: none).
#include "engine/app/BackgroundJobQueue.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Memory.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureData.h"

#include "engine/render/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds its own input files under this relative folder, then times two paths of
// kj::ResourceManager over them. The two cache benchmarks read one file that cachePath writes on
// first use, so their figures cover identical bytes. The update benchmark goes through Streaming,
// which brings up the renderer, a worker thread and the manager, and must be settled before the
// timed loop starts. The files stay on disk afterwards and are written anew by the next run.
const std::string kFolder = "resource_cache_bench";

// Writes the value in the machine's own byte order, with no padding between fields.
void putU32(std::ofstream& out, uint32_t value)
{
    out.write(reinterpret_cast<const char*>(&value), 4);
}

// 1,024 entries of 128 x 128 RGBA with one level: 64 MiB of payload.
const std::string& cachePath()
{
    // The initializer runs once per process, on the first call. Both benchmarks call this ahead of
    // their loops, so writing the file is never timed.
    static const std::string path = [] {
        std::filesystem::create_directories(kFolder);
        const std::string file = kFolder + "/TextureCache.dat";
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        constexpr uint32_t kEntries = 1024, kSize = 128;
        std::vector<char> payload(size_t(kSize) * kSize * 4);
        // The product is shifted and then cut to its low byte: i = 1 gives 2654435761 >> 13 =
        // 324027, stored as byte 187. Every entry gets this same payload of 128 * 128 * 4 = 65,536
        // bytes.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 2654435761u >> 13);
        putU32(out, kEntries);
        // Each entry is the name's length, the name without a terminator, width, height, level
        // count, format, then the payload. The fields are not tagged, so their order and widths
        // must stay what readTextureCache expects.
        for (uint32_t i = 0; i < kEntries; ++i) {
            const std::string name = "Textures/Streamed" + std::to_string(i);
            putU32(out, uint32_t(name.size()));
            out.write(name.data(), std::streamsize(name.size()));
            putU32(out, kSize);
            putU32(out, kSize);
            putU32(out, 1);
            putU32(out, uint32_t(TexFormat::R8G8B8A8));
            out.write(payload.data(), std::streamsize(payload.size()));
        }
        // Leaving the lambda destroys the stream, which flushes and closes the file before any
        // caller gets the path.
        return file;
    }();
    return path;
}

void BM_ReadTextureCache64MiB(benchmark::State& state)
{
    const std::string& path = cachePath();
    kj::WinFileSystem files;
    for (auto _ : state) {
        state.PauseTiming();
        // A new manager for each pass keeps entries from an earlier read out of the next one. It
        // is built with the clock stopped and has no job queue.
        auto manager = std::make_unique<kj::ResourceManager>(&files, nullptr, "", 1400);
        state.ResumeTiming();
        if (!manager->readTextureCache(path.c_str()))
            state.SkipWithError("the cache was not read");
        // Entry 1023 is the last one in the file, so this lookup asks for what the read stored at
        // its very end.
        benchmark::DoNotOptimize(manager->findCachedTexture("Textures/Streamed1023").get());
        // Dropping the manager stays untimed, just as the yardstick leaves out its free.
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    // The file size counts the names and headers too, so the rate covers slightly more than the 64
    // MiB of payload.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
// Wall time is used because a thread waiting for the disk uses no CPU time.
BENCHMARK(BM_ReadTextureCache64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the file's bytes into one buffer of their size.
void BM_FreadTextureCache64MiB(benchmark::State& state)
{
    const std::string& path = cachePath();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        // The allocation is inside the timed part, so the cost of first touching fresh memory
        // counts as part of the read.
        auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(size)));
        benchmark::DoNotOptimize(std::fread(bytes, 1, size_t(size), file));
        std::fclose(file);
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        std::free(bytes);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_FreadTextureCache64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,048 streamed 8 x 8 textures on the null device, shown reduced (4 x 4) after loading.
class Streaming {
public:
    static constexpr int kTextures = 2048;

    // The order matters: the renderer is up before textures load, the files exist before they are
    // asked for, and the worker runs before the manager can queue jobs.
    Streaming()
    {
        // Set ahead of initialize, so that the renderer gets a null device and no graphics
        // hardware is needed.
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        RendererD3D11::initialize({64, 32}, 32, 1);
        const std::string folder = kFolder + "/Textures";
        std::filesystem::create_directories(folder);
        kjtest::DdsSpec spec;
        spec.width = spec.height = 8;
        spec.rgb = true;
        spec.fourCC = "";
        spec.mipCount = 4;
        std::vector<uint8_t> file = kjtest::ddsHeader(spec);
        // Four levels of 8 x 8, 4 x 4, 2 x 2 and 1 x 1 hold 64 + 16 + 4 + 1 = 85 texels, at 4
        // bytes each 340 bytes. A change of size or mipCount above must be matched here.
        kjtest::appendCounter(file, (64 + 16 + 4 + 1) * 4);
        for (int i = 0; i < kTextures; ++i) {
            std::ofstream out(folder + "/S" + std::to_string(i) + ".dds", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        m_worker = std::thread([this] { m_queue.workerLoop(); });
        m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, kFolder.c_str(), 1400);
        for (int i = 0; i < kTextures; ++i) {
            const std::string name = "Textures/S" + std::to_string(i);
            m_manager->loadTexture2D(name.c_str(), kj::TextureLoadOptions(), 1);
            // Keeps a plain pointer that owns nothing; it is good only until the destructor clears
            // the texture resources. The lookup is not checked, so each name must be registered
            // once loadTexture2D returns.
            m_textures.push_back(kj::findResource<kj::Texture2D>(name.c_str())->resource.get());
        }
    }
    ~Streaming()
    {
        // The worker stops first, so no job runs while the manager and the textures are torn down.
        // The renderer goes last, after the textures made on its device.
        m_queue.stop(m_worker);
        m_manager.reset();
        kj::clearResources<kj::Texture2D>();
        RendererD3D11::release();
    }

    // Stamps the first count textures as drawn at the frame and the rest as never drawn, and
    // updates until the streaming lists have settled.
    bool settle(int count, uint64_t frame)
    {
        // Nothing here advances the frame number later, so the ages stay fixed during the timed
        // updates: with frame 5000 a drawn texture has age 0 and the others 5000.
        RendererD3D11::state()->frameNumber = frame;
        for (int i = 0; i < kTextures; ++i)
            m_textures[size_t(i)]->lastUsedFrame = i < count ? uint32_t(frame) : 0;
        for (int i = 0; i < 20000; ++i) {
            m_manager->update();
            const auto counts = m_manager->getStreamingCounts();
            // For count = 1024 this wants 1,024 full and 1,024 reduced. The queue must be empty
            // too, or leftover jobs would run into the measurement.
            if (counts.full == count && counts.reduced == kTextures - count && m_queue.queuedCount() == 0)
                return true;
            // Gives the worker time to finish jobs. With 20,000 rounds of at least 1 ms, giving up
            // takes 20 seconds or more.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    kj::ResourceManager& manager() { return *m_manager; }

private:
    kj::WinFileSystem m_files;
    BackgroundJobQueue m_queue;
    std::thread m_worker;
    std::unique_ptr<kj::ResourceManager> m_manager;
    std::vector<kj::Texture2D*> m_textures;
};

// range(0): how many of the 2,048 are drawn every frame (full); the others are never drawn.
void BM_StreamingUpdate2048(benchmark::State& state)
{
    Streaming streaming;
    if (!streaming.settle(int(state.range(0)), 5000)) {
        state.SkipWithError("the streaming lists did not settle");
        return;
    }
    // Counting starts only after settling, so loading and the first streaming changes are left
    // out.
    kj::AllocationCounter counter;
    for (auto _ : state)
        streaming.manager().update();
    const uint64_t allocations = counter.count();
    state.counters["allocs_per_update"] = double(allocations) / double(state.iterations());
    // When this is 0 allocations cannot be counted, and a zero in allocs_per_update proves
    // nothing.
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
    // One update counts as 2,048 items, so the rate reads as textures per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * Streaming::kTextures);
}
BENCHMARK(BM_StreamingUpdate2048)->Arg(0)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace
