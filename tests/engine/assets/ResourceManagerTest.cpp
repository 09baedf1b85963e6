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
#include <string>
#include <thread>
#include <vector>

namespace {

using kjtest::StderrCapture;

const char* const kEffects = R"(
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
// a counter starting at start.
std::string ddsTexture(uint32_t size, uint32_t start = 0)
{
    kjtest::DdsSpec spec;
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

template <class T>
int kindCount(const kj::Array<kj::SharedPtr<kj::FileSpec>>& specs)
{
    int n = 0;
    for (const auto& spec : specs)
        n += dynamic_cast<const T*>(spec.get()) != nullptr;
    return n;
}

TEST_F(ResourceManagerTest, EffectFileRegistersItsEffectsByNameAndFilesItsSpecification)
{
    put("Effects/Fire.kjfx", kEffects);
    put("Effects/Empty.kjfx", "// no effects yet\n");
    StderrCapture capture;
    m_manager->registerEffectFile("Effects/Fire.kjfx");
    m_manager->registerEffectFile("Effects/Empty.kjfx");
    const std::string log = capture.take();
    EXPECT_NE(log.find("Reading \"Effects/Fire.kjfx\".\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Parsing \"Effects/Fire.kjfx\".\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Registering \"Effects/Fire.kjfx\".\n"), std::string::npos) << log;

    kj::Handle<kj::RenderEffect> glow = kj::getResource<kj::RenderEffect>("Glow");
    kj::Handle<kj::RenderEffect> sparks = kj::getResource<kj::RenderEffect>("Sparks");
    EXPECT_EQ(glow->name, "Glow");
    EXPECT_NE(glow->program.get(), nullptr);
    EXPECT_EQ(glow->blendState.get(), sparks->blendState.get());
    EXPECT_THROW(kj::getResource<kj::RenderEffect>("Smoke"), kj::Exception);

    // Filed under the name without extension, also when the file declares no effect.
    EXPECT_EQ(kindCount<kj::FileSpecRenderEffect>(m_manager->getFileSpecs("Effects/Fire")), 1);
    EXPECT_EQ(kindCount<kj::FileSpecRenderEffect>(m_manager->getFileSpecs("Effects/Empty")), 1);
    EXPECT_EQ(m_manager->getFileSpecs("Effects/Fire.kjfx").size(), 0);
}

TEST_F(ResourceManagerTest, EffectFileThatDoesNotParseIsLoggedAndRegistersNothing)
{
    put("Effects/Bad.kjfx", std::string(kEffects) + "RenderEffect Late { blendState = later }\n");
    StderrCapture capture;
    m_manager->registerEffectFile("Effects/Bad.kjfx");
    const std::string log = capture.take();
    EXPECT_NE(log.find("ResourceManager::loadRenderEffects: Parse error in Effects/Bad.kjfx:11:\n"
                       "  unknown referenced blend state: later\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Registering"), std::string::npos) << log;
    EXPECT_FALSE(kj::findResource<kj::RenderEffect>("Glow"));
    EXPECT_EQ(m_manager->getFileSpecs("Effects/Bad").size(), 0);
    EXPECT_THROW(m_manager->registerEffectFile("Effects/Missing.kjfx"), kj::IOException);
}

TEST_F(ResourceManagerTest, EffectFilesAreFoundUnderTheirExactSpelling)
{
    EXPECT_EQ(std::size(kj::kEffectFileNames), 15u);
    EXPECT_STREQ(kj::kEffectFileNames[0], "Effects/GeometryPass.kjfx");
    EXPECT_STREQ(kj::kEffectFileNames[1], "Effects/Enviroment.kjfx");
    EXPECT_STREQ(kj::kEffectFileNames[14], "Effects/Text.kjfx");

    put("Effects/Enviroment.kjfx", kEffects);
    StderrCapture capture;
    m_manager->registerEffectFile(kj::kEffectFileNames[1]);
    EXPECT_TRUE(kj::findResource<kj::RenderEffect>("Glow"));
    EXPECT_EQ(kindCount<kj::FileSpecRenderEffect>(m_manager->getFileSpecs("Effects/Enviroment")), 1);
    // Names are case-sensitive and taken as written.
    EXPECT_THROW(m_manager->registerEffectFile("Effects/Environment.kjfx"), kj::IOException);
    EXPECT_THROW(m_manager->registerEffectFile("effects/enviroment.kjfx"), kj::IOException);
}

TEST_F(ResourceManagerTest, UnloadingEffectsDropsEveryEntryUnderAnEffectFilesKey)
{
    put("Effects/Fire.kjfx", kEffects);
    put("Textures/Rock.dds", ddsTexture(8));
    StderrCapture capture;
    m_manager->registerEffectFile("Effects/Fire.kjfx");
    m_manager->addFileSpec("Effects/Fire", kj::SharedPtr<kj::FileSpec>(kj::makeShared<kj::FileSpecRenderEffect>()));
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 0);
    auto other = m_manager->getFileSpecs("Textures/Rock")[0];
    m_manager->addFileSpec("Effects/Fire", other);
    ASSERT_EQ(m_manager->getFileSpecs("Effects/Fire").size(), 3);

    m_manager->unloadRenderEffects();
    EXPECT_EQ(kj::resourceCount<kj::RenderEffect>(), 0);
    EXPECT_EQ(m_manager->getFileSpecs("Effects/Fire").size(), 0);
    EXPECT_EQ(m_manager->getFileSpecs("Textures/Rock").size(), 1);
    EXPECT_NE(texture("Textures/Rock"), nullptr);
}

TEST_F(ResourceManagerTest, TextureIsStreamedOnlyWhenItsOwnSkipIsBelowTheImmediateOne)
{
    put("Textures/Rock.dds", ddsTexture(16));
    put("Textures/Sand.dds", ddsTexture(16));
    kj::TextureLoadOptions options;
    options.skipMipLevels = 1;
    options.filterMode = 1;

    m_manager->loadTexture2D("Textures/Rock", options, 1); // not streamed: at the options' quality
    kj::Texture2D* rock = texture("Textures/Rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->m_baseWidth, 8);
    EXPECT_EQ(rock->m_numMipLevels, 4);
    EXPECT_EQ(rock->m_filterMode, 4);
    auto specs = m_manager->getFileSpecs("Textures/Rock");
    ASSERT_EQ(specs.size(), 1);
    auto* spec = dynamic_cast<kj::FileSpecTex2D*>(specs[0].get());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->texture.get(), rock);
    EXPECT_EQ(spec->options.filterMode, 1);
    EXPECT_EQ(m_manager->getStreamingCounts().reduced, 0);
    EXPECT_EQ(m_manager->findCachedTexture("Textures/Rock").get(), nullptr);

    m_manager->loadTexture2D("Textures/Sand", options, 2); // streamed: reduced first, kept in the cache
    EXPECT_EQ(texture("Textures/Sand")->m_baseWidth, 4);
    EXPECT_EQ(m_manager->getStreamingCounts().reduced, 1);
    auto cached = m_manager->findCachedTexture("Textures/Sand");
    ASSERT_NE(cached.get(), nullptr);
    EXPECT_EQ(cached->width, 4);

    // A second load of a name files a second specification, found first with the newer texture.
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 0);
    specs = m_manager->getFileSpecs("Textures/Rock");
    ASSERT_EQ(specs.size(), 2);
    EXPECT_EQ(dynamic_cast<kj::FileSpecTex2D&>(*specs[0]).texture.get(), texture("Textures/Rock"));
    EXPECT_EQ(texture("Textures/Rock")->m_baseWidth, 16);
    EXPECT_EQ(dynamic_cast<kj::FileSpecTex2D&>(*specs[1]).texture.get(), rock);

    EXPECT_THROW(m_manager->loadTexture2D("Textures/Missing", options, 2), kj::IOException);
    EXPECT_EQ(texture("Textures/Missing"), nullptr);
    EXPECT_EQ(m_manager->getFileSpecs("Textures/Missing").size(), 0);
    EXPECT_EQ(m_manager->getStreamingCounts().reduced, 1);
}

TEST_F(ResourceManagerTest, NullBasePathIsEmpty)
{
    kj::ResourceManager manager(&m_files, &m_queue, nullptr, 10);
    put("Textures/Rock.dds", ddsTexture(4));
    const std::string name = m_dir.file("Textures/Rock");
    manager.loadTexture2D(name.c_str(), kj::TextureLoadOptions(), 0);
    EXPECT_NE(texture(name.c_str()), nullptr);
}

TEST_F(ResourceManagerTest, RebuiltTextureArrayKeepsItsSpecificationAndTextureObject)
{
    put("Textures/A.dds", ddsTexture(4, 1));
    put("Textures/B.dds", ddsTexture(4, 2));
    put("Textures/C.dds", ddsTexture(4, 3));
    put("Textures/Big.dds", ddsTexture(8));
    kj::Array<kj::String> first;
    first.append(kj::String("Textures/A"));
    first.append(kj::String("Textures/B"));
    m_manager->registerTextureArray("Terrain", first, kj::TextureLoadOptions());
    kj::Texture2D* array = texture("Terrain");
    ASSERT_NE(array, nullptr);
    auto specs = m_manager->getFileSpecs("Terrain");
    ASSERT_EQ(specs.size(), 1);
    auto* spec = dynamic_cast<kj::FileSpecTex2DArray*>(specs[0].get());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->texture.get(), array);
    EXPECT_EQ(m_manager->getFileSpecs("Textures/A")[0].get(), spec);
    EXPECT_EQ(m_manager->getFileSpecs("Textures/B")[0].get(), spec);

    kj::Array<kj::String> second;
    second.append(kj::String("Textures/C"));
    second.append(kj::String("Textures/A"));
    second.append(kj::String("Textures/B"));
    m_manager->registerTextureArray("Terrain", second, kj::TextureLoadOptions());
    EXPECT_EQ(texture("Terrain"), array);
    EXPECT_EQ(kj::resourceCount<kj::Texture2D>(), 1);
    specs = m_manager->getFileSpecs("Terrain");
    ASSERT_EQ(specs.size(), 1);
    EXPECT_EQ(specs[0].get(), spec);
    EXPECT_EQ(spec->paths.size(), 3);
    EXPECT_EQ(spec->texture.get(), array);
    for (const char* source : {"Textures/A", "Textures/B", "Textures/C"})
        EXPECT_EQ(m_manager->getFileSpecs(source).size(), 1) << source;

    // A source of another size aborts the array before anything changes.
    kj::Array<kj::String> mixed(second);
    mixed.append(kj::String("Textures/Big"));
    EXPECT_THROW(m_manager->registerTextureArray("Terrain", mixed, kj::TextureLoadOptions()), kj::IOException);
    mixed.append(kj::String("Textures/Missing"));
    EXPECT_THROW(m_manager->registerTextureArray("Terrain", mixed, kj::TextureLoadOptions()), kj::IOException);
    EXPECT_EQ(spec->paths.size(), 3);
    EXPECT_EQ(m_manager->getFileSpecs("Textures/Big").size(), 0);
    EXPECT_EQ(texture("Terrain"), array);

    // Rebuilt after the registry was emptied: the specification's texture is registered again.
    kj::clearResources<kj::Texture2D>();
    m_manager->registerTextureArray("Terrain", first, kj::TextureLoadOptions());
    EXPECT_EQ(texture("Terrain"), array);
    EXPECT_EQ(spec->paths.size(), 2);
}

TEST_F(ResourceManagerTest, UpdateRaisesDrawnTexturesAndLowersTexturesNotDrawnForTheUnloadFrames)
{
    kj::TextureLoadOptions options; // full: no level skipped; reduced: one
    const char* const names[] = {"Textures/A", "Textures/B", "Textures/C", "Textures/D"};
    for (const char* name : names) {
        put(std::string(name) + ".dds", ddsTexture(8));
        m_manager->loadTexture2D(name, options, 1);
        ASSERT_EQ(texture(name)->m_baseWidth, 4);
    }
    kj::Texture2D* a = texture("Textures/A");
    kj::Texture2D* b = texture("Textures/B");
    kj::Texture2D* c = texture("Textures/C");
    kj::Texture2D* d = texture("Textures/D");

    // Frame 1000 with 1400 unload frames: threshold 0. Drawn textures rise, B and C never drawn.
    setFrame(1000);
    a->lastUsedFrame = 1;
    d->lastUsedFrame = 7;
    m_manager->update();
    ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedFull == 2; }));
    m_manager->update();
    EXPECT_EQ(a->m_baseWidth, 8);
    EXPECT_EQ(d->m_baseWidth, 8);
    EXPECT_EQ(d->lastUsedFrame, 7u); // the stamp survives the swap
    EXPECT_EQ(b->m_baseWidth, 4);
    auto counts = m_manager->getStreamingCounts();
    EXPECT_EQ(counts.full, 2);
    EXPECT_EQ(counts.reduced, 2);

    // Frame 5000: threshold 3600, compared strictly both ways.
    setFrame(5000);
    a->lastUsedFrame = 3599; // lowered
    d->lastUsedFrame = 3600; // stays full
    b->lastUsedFrame = 3601; // raised
    c->lastUsedFrame = 3600; // stays reduced
    m_manager->update();
    ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedFull == 1 && now.finishedReduced == 1; }));
    m_manager->update();
    EXPECT_EQ(a->m_baseWidth, 4);
    EXPECT_EQ(b->m_baseWidth, 8);
    EXPECT_EQ(c->m_baseWidth, 4);
    EXPECT_EQ(d->m_baseWidth, 8);
    EXPECT_EQ(a->lastUsedFrame, 3599u);
    EXPECT_EQ(texture("Textures/A"), a); // swapped in place
    counts = m_manager->getStreamingCounts();
    EXPECT_EQ(counts.full, 2);
    EXPECT_EQ(counts.reduced, 2);
}

TEST_F(ResourceManagerTest, FullLoadThatFailsLeavesTheReducedTextureInPlace)
{
    put("Textures/A.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/A", kj::TextureLoadOptions(), 1);
    std::filesystem::remove(m_dir.file("Textures/A.dds"));
    kj::Texture2D* a = texture("Textures/A");
    setFrame(10);
    a->lastUsedFrame = 10;
    StderrCapture capture;
    m_manager->update();
    drainQueue();
    EXPECT_NE(capture.take().find("WARNING: texture"), std::string::npos);
    m_manager->update();
    EXPECT_EQ(a->m_baseWidth, 4);
    const auto counts = m_manager->getStreamingCounts();
    EXPECT_EQ(counts.full + counts.reduced + counts.finishedFull, 0);
}

// Streamed loads and second loads of the same names on one thread, effect files on another, while
// the main thread runs the update every frame and the worker loads full and reduced versions: the
// tables and lists are only touched under the lock (run under ThreadSanitizer), and no texture is
// lost from the streaming lists. The loads take the texture cache and the specification table
// past their first capacity, so they grow while the jobs read them.
TEST_F(ResourceManagerTest, LoadingOnAnotherThreadWhileTheMainThreadRunsTheUpdate)
{
    constexpr int kNames = 8;
    constexpr int kLoads = 2100;
    constexpr int kEffectLoads = 40;
    for (int i = 0; i < kNames; ++i)
        put("Textures/T" + std::to_string(i) + ".dds", ddsTexture(8, uint32_t(i)));
    put("Effects/States.kjfx", "BlendState add { SrcBlend = ONE }\n");
    m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), 3);
    // The first textures of the names are drawn; the loads below register newer ones.
    std::vector<kj::Texture2D*> drawn;
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "Textures/T" + std::to_string(i);
        m_manager->loadTexture2D(name.c_str(), kj::TextureLoadOptions(), 1);
        drawn.push_back(texture(name.c_str()));
    }

    // The log is not captured here, so that a sanitizer's report shows.
    std::atomic<int> loading{2};
    kjtest::ThreadGroup loader;
    ASSERT_TRUE(loader.start([&] {
        for (int i = 0; i < kLoads; ++i)
            m_manager->loadTexture2D(("Textures/T" + std::to_string(i % kNames)).c_str(), kj::TextureLoadOptions(), 1);
        --loading;
    }));
    // Effect files load on a thread of their own, as the graphics hub loads them in parallel.
    ASSERT_TRUE(loader.start([&] {
        for (int i = 0; i < kEffectLoads; ++i)
            m_manager->registerEffectFile("Effects/States.kjfx");
        --loading;
    }));
    uint64_t frame = 10;
    while (loading > 0) {
        frame += 2;
        setFrame(frame);
        // Draw the textures for a few frames, then leave them for a few.
        if (frame % 16 < 8)
            for (kj::Texture2D* used : drawn)
                used->lastUsedFrame = uint32_t(frame);
        m_manager->update();
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // the rest of a frame
    }
    loader.join();

    // Nothing drawn any more: every texture comes back to its reduced version.
    setFrame(frame + 1000);
    const int streamed = kNames + kLoads;
    bool settled = false;
    for (int i = 0; i < 20000 && !settled; ++i) {
        m_manager->update();
        const auto counts = m_manager->getStreamingCounts();
        settled = counts.reduced == streamed;
        if (!settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto counts = m_manager->getStreamingCounts();
    EXPECT_EQ(counts.reduced, streamed);
    EXPECT_EQ(counts.full + counts.finishedFull + counts.finishedReduced, 0);
    EXPECT_EQ(m_manager->getFileSpecs("Effects/States").size(), kEffectLoads);
}

} // namespace
