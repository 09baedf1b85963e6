#include "ResourceManagerFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace assetstest;

template <class T>
int kindCount(const kj::Array<kj::SharedPtr<kj::FileSpec>>& specs)
{
    int n = 0;
    for (const auto& spec : specs)
        n += dynamic_cast<const T*>(spec.get()) != nullptr;
    return n;
}

TEST_F(ResourceManagerTest, EffectFileRegistersItsEffectsByNameAndFilesItsFileRecord)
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
    EXPECT_EQ(rock->m_filterMode, kj::FilterMode(4));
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

    // A second load of a name files a second file record, found first with the newer texture.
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

TEST_F(ResourceManagerTest, RebuiltTextureArrayKeepsItsFileRecordAndTextureObject)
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

    // Rebuilt after the registry was emptied: the file record's texture is registered again.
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

// A full-version load that throws keeps the texture in its reduced version and in the reduced
// list; it is not raised again while drawn until its file is reloaded.
TEST_F(ResourceManagerTest, FullLoadOfAFileThatIsGoneKeepsTheReducedTexture)
{
    put("Textures/A.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/A", kj::TextureLoadOptions(), 1);
    std::filesystem::remove(m_dir.file("Textures/A.dds"));
    kj::Texture2D* a = texture("Textures/A");
    setFrame(10);
    a->lastUsedFrame = 10;
    LogCapture capture;
    m_manager->update();
    drainQueue();
    m_manager->update();
    EXPECT_NE(capture.take().find("WARNING: texture"), std::string::npos);
    EXPECT_EQ(a->m_baseWidth, 4);
    auto counts = m_manager->getStreamingCounts();
    EXPECT_EQ(counts.reduced, 1);
    EXPECT_EQ(counts.full + counts.finishedFull, 0);

    // Still drawn: no new load is queued.
    setFrame(11);
    a->lastUsedFrame = 11;
    m_manager->update();
    EXPECT_EQ(m_queue.queuedCount(), 0);
    EXPECT_EQ(m_manager->getStreamingCounts().reduced, 1);

    // Its file is back and reloaded: drawn again, it is raised.
    put("Textures/A.dds", ddsTexture(8));
    kj::Array<kj::String> changed;
    changed.append(kj::String("Textures/A.dds"));
    m_manager->reloadChangedFiles(changed);
    a->lastUsedFrame = 11;
    m_manager->update();
    ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedFull == 1; }));
    m_manager->update();
    EXPECT_EQ(m_manager->getStreamingCounts().full, 1);
    EXPECT_EQ(a->m_baseWidth, 8);
}

// Memory runs out at each allocation of the full load on the worker in turn: whatever is thrown
// (std::bad_alloc too) is caught by the job and logged as a warning, and the texture stays reduced.
TEST_F(ResourceManagerTest, FullLoadThatRunsOutOfMemoryKeepsTheReducedTexture)
{
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "no engine allocator in this build";
    kj::stopFailingAllocations();
    put("Textures/A.dds", ddsTexture(8));
    bool sawBadAllocation = false;
    for (uint32_t k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), 1400);
        kj::clearResources<kj::Texture2D>();
        m_manager->loadTexture2D("Textures/A", kj::TextureLoadOptions(), 1);
        // The worker's allocation number k from now on fails.
        auto* argument = static_cast<uint32_t*>(kj::allocate(sizeof(uint32_t)));
        *argument = k;
        const BackgroundJobQueue::Job job = {
            [](void* count) { kj::failAllocationAfter(*static_cast<uint32_t*>(count)); }, argument};
        m_queue.push(&job, 1);
        kj::Texture2D* a = texture("Textures/A");
        setFrame(10);
        a->lastUsedFrame = 10;
        LogCapture capture;
        m_manager->update();
        drainQueue();
        m_manager->update();
        const std::string log = capture.take();
        const BackgroundJobQueue::Job stop = {[](void*) { kj::stopFailingAllocations(); },
                                              kj::allocate(sizeof(uint32_t))};
        m_queue.push(&stop, 1);
        drainQueue();
        EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
        if (log.find("WARNING: ") == std::string::npos) {
            EXPECT_EQ(m_manager->getStreamingCounts().full, 1); // k past the load's allocations
            break;
        }
        sawBadAllocation |= log.find("WARNING: bad allocation") != std::string::npos;
        EXPECT_EQ(a->m_baseWidth, 4);
        const auto counts = m_manager->getStreamingCounts();
        EXPECT_EQ(counts.reduced, 1);
        EXPECT_EQ(counts.full + counts.finishedFull, 0);
    }
    EXPECT_TRUE(sawBadAllocation);
}

// One streamed texture per row, starting reduced or full, last drawn at a frame, then one update
// at a frame with an unload frame count.
TEST_F(ResourceManagerTest, StreamingTransitionsByFrameNumber)
{
    enum Version { Reduced, Full };
    const struct {
        const char* what;
        Version start;
        uint32_t lastUsed;
        uint64_t frame;
        int32_t unloadFrames;
        Version after;
    } rows[] = {
        {"never drawn stays reduced", Reduced, 0, 1000, 1400, Reduced},
        {"drawn once before the threshold is reached: load", Reduced, 1, 1000, 1400, Full},
        {"threshold 0 keeps any full one", Full, 0, 1000, 1400, Full},
        {"frame equal to the unload frames: threshold 0, keep", Full, 0, 1400, 1400, Full},
        {"one frame later: threshold 1, reduce", Full, 0, 1401, 1400, Reduced},
        {"drawn before the threshold: reduce", Full, 3599, 5000, 1400, Reduced},
        {"drawn at the threshold: keep full", Full, 3600, 5000, 1400, Full},
        {"drawn after the threshold: load", Reduced, 3601, 5000, 1400, Full},
        {"drawn at the threshold: keep reduced", Reduced, 3600, 5000, 1400, Reduced},
        {"drawn this frame: keep full", Full, 5000, 5000, 1400, Full},
        {"unload after one frame: last frame's draw is kept", Full, 4999, 5000, 1, Full},
        {"unload after one frame: older draws unload", Full, 4998, 5000, 1, Reduced},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string name = "Textures/Row" + std::to_string(row++);
        put(name + ".dds", ddsTexture(8));
        m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), r.unloadFrames);
        m_manager->loadTexture2D(name.c_str(), kj::TextureLoadOptions(), 1);
        kj::Texture2D* t = texture(name.c_str());
        if (r.start == Full) {
            setFrame(2);
            t->lastUsedFrame = 2;
            m_manager->update();
            ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedFull == 1; }));
            m_manager->update();
            ASSERT_EQ(m_manager->getStreamingCounts().full, 1);
        }
        setFrame(r.frame);
        t->lastUsedFrame = r.lastUsed;
        m_manager->update();
        drainQueue();
        m_manager->update();
        const auto counts = m_manager->getStreamingCounts();
        EXPECT_EQ(counts.full, r.after == Full ? 1 : 0);
        EXPECT_EQ(counts.reduced, r.after == Reduced ? 1 : 0);
        EXPECT_EQ(t->m_baseWidth, r.after == Full ? 8 : 4);
        EXPECT_EQ(t->lastUsedFrame, r.lastUsed); // the stamp survives every swap
        EXPECT_EQ(texture(name.c_str()), t);
    }
}

// Streamed loads and second loads of the same names on one thread, effect files on another, while
// the main thread runs the update every frame and the worker loads full and reduced versions: the
// tables and lists are only touched under the lock (run under ThreadSanitizer), and no texture is
// lost from the streaming lists. The loads take the texture cache and the file record table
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
