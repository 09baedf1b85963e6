/*
 * Checks that files changed on disk are reloaded into the objects already registered, so that
 * handles taken earlier show the new contents. Most tests load a resource, rewrite its file, pass
 * the changed name to reloadChangedFiles() and then compare object addresses and contents. The
 * captured log shows which kind of reload ran, how often, and whether shaders came from the cache.
 * Names are relative to the data folder and carry their extension, while resources are registered
 * without it. The last test gets its names from a real directory watcher instead of a fixed list.
 */
#include "ResourceManagerFixture.h"

#include "engine/io/FileWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

using namespace assetstest;

// Differs from the fixture's kEffects in three ways that the tests rely on: both shaders have new
// code, Embers is added and Sparks is gone. Glow is in both, so it is the effect that must be
// updated in place.
const char* const kEffectsChanged = R"(
BlendState add { SrcBlend = ONE  DstBlend = ONE }
VertexShader main_vs { Source = """
float4 main(float4 position : POSITION) : SV_Position { return position * 2; }
""" }
PixelShader main_ps { Source = """
float4 main(float4 position : SV_Position) : SV_Target0 { return float4(0, 1, 0, 1); }
""" }
RenderEffect Glow { blendState = add  vertexShader = main_vs  pixelShader = main_ps }
RenderEffect Embers { blendState = add  vertexShader = main_vs  pixelShader = main_ps }
)";

// Builds the array type that reloadChangedFiles() and registerTextureArray() take, from plain
// literals.
kj::Array<kj::String> names(std::initializer_list<const char*> list)
{
    kj::Array<kj::String> out;
    for (const char* name : list)
        out.append(kj::String(name));
    return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Makes path newer than it is by seconds, as a later save would.
void touchLater(const std::string& path, int seconds)
{
    // The shift is relative to the file's own time and not to the clock. Shader cache files are
    // written after the effect file they come from, so a quick second save might not look newer
    // than they are; a shift of ten seconds puts it clearly ahead.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

class HotReloadTest : public ResourceManagerTest {
protected:
    void SetUp() override
    {
        ResourceManagerTest::SetUp();
        // Removes the pause between attempts, which would otherwise slow the test that runs
        // through every retry. It has to follow the base SetUp(), which creates the manager.
        m_manager->reloadRetryWait = std::chrono::milliseconds(0);
    }
    void TearDown() override
    {
        // The base fixture does not clear sub-textures, and the atlas test here registers some.
        kj::clearResources<kj::SubTexture2D>();
        ResourceManagerTest::TearDown();
    }
};

TEST_F(HotReloadTest, ChangedTextureIsSwappedIntoTheRegisteredObject)
{
    put("Textures/Rock.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 0);
    kj::Handle<kj::Texture2D> rock = kj::getResource<kj::Texture2D>("Textures/Rock");
    kj::Texture2D* object = rock.get();
    // An arbitrary mark. It reads 0 after the reload, which shows that this field is reset along
    // with the contents although the object stays the same.
    object->lastUsedFrame = 77;

    put("Textures/Rock.dds", ddsTexture(16));
    LogCapture capture;
    m_manager->reloadChangedFiles(names({"Textures/Rock.dds"}));
    EXPECT_EQ(capture.take(), "RELOAD TEX2D: " + m_dir.file("Textures/Rock") + "\n");
    // The handle and the registry must both still lead to the same address; only what is stored
    // there changes.
    EXPECT_EQ(rock.get(), object);
    EXPECT_EQ(texture("Textures/Rock"), object);
    EXPECT_EQ(object->m_baseWidth, 16);
    EXPECT_EQ(object->m_name, "Textures/Rock");
    EXPECT_EQ(object->lastUsedFrame, 0u);

    // A name under which nothing is filed does nothing.
    m_manager->reloadChangedFiles(names({"Textures/Unknown.png", "Effects/Shaders/Rock.kjfx_main_vs.shaderbinary"}));
    // The second name has the form of a shader cache file, so the engine's own cache writes do not
    // set off another reload.
    EXPECT_EQ(capture.take(), "");
}

// Textures streamed in on the worker while the main thread reloads them from changed files: a
// job reads only what it was handed under the lock (run under ThreadSanitizer); every texture
// stays the registered object, in one of the streaming lists, and shows the new file.
TEST_F(HotReloadTest, AReloadWhileTexturesStreamInRacesWithNothingTheJobsRead)
{
    constexpr int kNames = 16;
    std::vector<std::string> textureNames;
    kj::Array<kj::String> changed;
    for (int i = 0; i < kNames; ++i) {
        textureNames.push_back("Textures/S" + std::to_string(i));
        put(textureNames.back() + ".dds", ddsTexture(8));
        m_manager->loadTexture2D(textureNames.back().c_str(), kj::TextureLoadOptions(), 1);
        changed.append(kj::String((textureNames.back() + ".dds").c_str()));
    }
    // Plain addresses, kept to prove later that no texture was replaced by a new object.
    std::vector<kj::Texture2D*> objects;
    for (const std::string& name : textureNames)
        objects.push_back(texture(name.c_str()));
    // The log is not captured, so that a sanitizer's report shows.
    for (const std::string& name : textureNames)
        put(name + ".dds", ddsTexture(16));
    // Marks all textures as used in the current frame, so that the update below asks for their
    // full versions.
    setFrame(20);
    for (kj::Texture2D* object : objects)
        object->lastUsedFrame = 20;
    m_manager->update();                      // queues the full loads...
    // Called without waiting for the queue, since the overlap with the worker is the point of the
    // test. Draining first would leave nothing to race with.
    m_manager->reloadChangedFiles(changed);   // ...which run while the textures are rebuilt
    // Puts a marker job behind the loads already queued and waits for it. The worker runs jobs in
    // order, so the loads are done once the marker has run.
    drainQueue();
    // The second update takes in the loads that the worker has finished, which is why the finished
    // lists are expected to be empty below.
    m_manager->update();
    const auto counts = m_manager->getStreamingCounts();
    // Only the sum is fixed. Whether a texture ends up full or reduced may depend on timing, but
    // none may be lost or listed twice.
    EXPECT_EQ(counts.full + counts.reduced, kNames);
    EXPECT_EQ(counts.finishedFull + counts.finishedReduced, 0);
    for (int i = 0; i < kNames; ++i) {
        EXPECT_EQ(texture(textureNames[size_t(i)].c_str()), objects[size_t(i)]);
        EXPECT_EQ(objects[size_t(i)]->m_baseWidth, 16) << textureNames[size_t(i)];
        EXPECT_EQ(objects[size_t(i)]->m_name, textureNames[size_t(i)].c_str());
    }
}

TEST_F(HotReloadTest, ChangedEffectFileIsAssignedIntoTheRegisteredEffects)
{
    put("Effects/Fire.kjfx", kEffects);
    LogCapture capture;
    m_manager->registerEffectFile("Effects/Fire.kjfx");
    kj::Handle<kj::RenderEffect> glow = kj::getResource<kj::RenderEffect>("Glow");
    kj::RenderEffect* object = glow.get();
    // Kept only for comparing addresses; it is not read through after the reload.
    const kj::ShaderProgram* before = glow->program.get();

    put("Effects/Fire.kjfx", kEffectsChanged);
    touchLater(m_dir.file("Effects/Fire.kjfx"), 10);
    // Drops the messages of the first load, so that the searches below see the reload alone.
    capture.take();
    m_manager->reloadChangedFiles(names({"Effects/Fire.kjfx"}));
    const std::string log = capture.take();
    EXPECT_NE(log.find("RELOAD RENDER EFFECT: " + m_dir.file("Effects/Fire") + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(glow.get(), object);
    EXPECT_EQ(kj::getResource<kj::RenderEffect>("Glow").get(), object);
    // The effect object stays, but it has to point to a newly built program.
    EXPECT_NE(glow->program.get(), before);
    EXPECT_NE(glow->program.get(), nullptr);
    EXPECT_TRUE(kj::findResource<kj::RenderEffect>("Embers"));  // new: registered
    EXPECT_TRUE(kj::findResource<kj::RenderEffect>("Sparks"));  // gone from the file: stays
    EXPECT_EQ(m_manager->getFileSpecs("Effects/Fire").size(), 1); // no second file record

    // A reload that does not parse leaves the effects as they were.
    put("Effects/Fire.kjfx", "RenderEffect Glow { blendState = missing }\n");
    const kj::ShaderProgram* reloaded = glow->program.get();
    m_manager->reloadChangedFiles(names({"Effects/Fire.kjfx"}));
    EXPECT_NE(capture.take().find("ERROR: unable to parse file 'Effects/Fire'\nParse error in"), std::string::npos);
    // The broken text names Glow too, so this shows that a failed parse changes nothing, not even
    // an effect the file mentions.
    EXPECT_EQ(glow->program.get(), reloaded);
}

// Under an absolute base path the reloaded effect's shaders are cached beside the file, as on the
// first load, and the effect file compared against the cache is the one read.
TEST_F(HotReloadTest, ReloadedShadersUseTheCacheBesideTheEffectFile)
{
    // The test is about absolute base paths, so it stops if the temporary folder is not one.
    ASSERT_EQ(m_dir.path()[0], '/');
    put("Effects/Fire.kjfx", kEffects);
    LogCapture capture;
    m_manager->registerEffectFile("Effects/Fire.kjfx");
    const std::string cacheFolder = m_dir.file("Effects/Shaders");
    std::string log = capture.take();
    // The search text ends after the shader's name, so the rest of the cache file name is left
    // open.
    ASSERT_NE(log.find("Writing the shader to " + cacheFolder + "/Fire.kjfx_main_vs"), std::string::npos) << log;

    // Unchanged on disk: the reload takes the cached code.
    m_manager->reloadChangedFiles(names({"Effects/Fire.kjfx"}));
    log = capture.take();
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading a cached shader from " + cacheFolder + "/Fire.kjfx_main_vs"), std::string::npos)
        << log;
    // Both sides are checked: the cached code was loaded and nothing was compiled and written
    // again.
    EXPECT_EQ(log.find("Writing the shader"), std::string::npos) << log;

    // Saved again, newer than its cache files: compiled again and cached in the same place.
    put("Effects/Fire.kjfx", kEffectsChanged);
    // Without this the new save might not count as newer than the cache files, and the old shader
    // code could be taken again.
    touchLater(m_dir.file("Effects/Fire.kjfx"), 10);
    m_manager->reloadChangedFiles(names({"Effects/Fire.kjfx"}));
    log = capture.take();
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading a cached shader"), std::string::npos) << log;
    EXPECT_NE(log.find("Writing the shader to " + cacheFolder + "/Fire.kjfx_main_vs"), std::string::npos) << log;
    // The file defines two effects but is reloaded once as a whole, so there is one message.
    EXPECT_EQ(occurrences(log, "RELOAD RENDER EFFECT"), 1u);
}

TEST_F(HotReloadTest, ChangedAtlasUpdatesItsSubTexturesAndPageInPlace)
{
    std::filesystem::create_directories(m_dir.file("Gui"));
    put("Gui/Menu.dds", ddsTexture(8));
    put("Gui/Menu.atlas", "atlas name=Menu w=8 h=8 texeloffset=0\n  name=Button x=0 y=0 w=4 h=4\n"
                          "  name=Old x=4 y=4 w=4 h=4\n");
    m_manager->loadTextureAtlas("Gui/Menu", kj::TextureLoadOptions());
    kj::Texture2D* page = texture("Gui/Menu");
    kj::Handle<kj::SubTexture2D> button = kj::getResource<kj::SubTexture2D>("Button");
    kj::Handle<kj::SubTexture2D> old = kj::getResource<kj::SubTexture2D>("Old");

    put("Gui/Menu.dds", ddsTexture(16));
    put("Gui/Menu.atlas", "atlas name=Menu w=16 h=16 texeloffset=0\n  name=Button x=8 y=0 w=8 h=8\n"
                          "  name=New x=0 y=8 w=8 h=8\n");
    LogCapture capture;
    // Only the image is named, yet the atlas text is read again as well, as the button's new width
    // shows. The two files are reloaded as a pair.
    m_manager->reloadChangedFiles(names({"Gui/Menu.dds"}));
    EXPECT_NE(capture.take().find("RELOAD TEX ATLAS: " + m_dir.file("Gui/Menu") + "\n"), std::string::npos);
    EXPECT_EQ(texture("Gui/Menu"), page);
    EXPECT_EQ(page->m_baseWidth, 16);
    EXPECT_EQ(button->container, page);
    EXPECT_EQ(button->width, 8);
    // The button now starts at x=8 on a page 16 wide, so its offset is 8 / 16 = 0.5.
    EXPECT_FLOAT_EQ(button->scaleOffset.z, 0.5f);
    EXPECT_EQ(old->width, 4); // no longer listed: its old rectangle, on the new page image
    EXPECT_EQ(old->container, page);
    EXPECT_EQ(kj::getResource<kj::SubTexture2D>("New")->container, page);
}

TEST_F(HotReloadTest, ChangedArraySourceRebuildsTheWholeArray)
{
    // The second argument is where the texel counter starts, so the two layers have different
    // contents.
    put("Textures/A.dds", ddsTexture(4, 1));
    put("Textures/B.dds", ddsTexture(4, 2));
    m_manager->registerTextureArray("Terrain", names({"Textures/A", "Textures/B"}), kj::TextureLoadOptions());
    kj::Texture2D* array = texture("Terrain");
    // Both files grow to 8 together because the layers of a texture array share one size. Only B
    // is reported as changed below, but the array is rebuilt from all its sources.
    put("Textures/A.dds", ddsTexture(8, 1));
    put("Textures/B.dds", ddsTexture(8, 2));
    LogCapture capture;
    m_manager->reloadChangedFiles(names({"Textures/B.dds"}));
    // An array has no file of its own, so the message gives its registered name instead of a path.
    EXPECT_EQ(capture.take(), "RELOAD TEX2DArray: Terrain\n");
    EXPECT_EQ(texture("Terrain"), array);
    EXPECT_EQ(array->m_baseWidth, 8);
}

TEST_F(HotReloadTest, FileThatCannotBeReadIsTriedTwentyOneTimes)
{
    put("Textures/Rock.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 0);
    std::filesystem::remove(m_dir.file("Textures/Rock.dds"));
    LogCapture capture;
    m_manager->reloadChangedFiles(names({"Textures/Rock.dds"}));
    const std::string log = capture.take();
    // One first attempt and twenty retries, each with its own reload message and warning.
    EXPECT_EQ(occurrences(log, "RELOAD TEX2D: "), 21u);
    EXPECT_EQ(occurrences(log, "WARNING: texture " + m_dir.file("Textures/Rock") + " not found!\n"), 21u);
    EXPECT_EQ(texture("Textures/Rock")->m_baseWidth, 8); // the old contents stay
}

TEST_F(HotReloadTest, ReloadingACachedTextureDeletesTheCacheFile)
{
    put("Textures/Rock.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 1);
    const std::string cache = m_dir.file("TextureCache.dat");
    ASSERT_TRUE(m_manager->writeTextureCache(cache.c_str()));
    // Replaces the manager to imitate a new run that starts from the cache file. The new manager
    // is built before the assignment destroys the old one, so both exist for a moment on the same
    // queue.
    m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), 1400);
    ASSERT_TRUE(m_manager->readTextureCache(cache.c_str()));
    // The new manager has to load the texture itself before a changed file can be matched to it.
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 1);
    LogCapture capture;
    m_manager->reloadChangedFiles(names({"Textures/Rock.dds"}));
    // The cache on disk would hold the old image after the change, so the file is deleted for
    // later runs.
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_NE(m_manager->findCachedTexture("Textures/Rock").get(), nullptr); // the entry in memory stays
}

// The watcher takes a plain function as its clock, so the time is kept in a global. Being atomic,
// it may be read from another thread. Only the test advances it, so the separate read and write in
// the loop lose no step.
std::atomic<double> g_now{0.0};
double fakeNow()
{
    return g_now;
}

// The directory watcher reports the saved file once it is quiet, and its name reloads the texture.
TEST_F(HotReloadTest, SavedFileReachesTheReloadThroughTheDirectoryWatcher)
{
    put("Textures/Rock.dds", ddsTexture(8));
    m_manager->loadTexture2D("Textures/Rock", kj::TextureLoadOptions(), 0);
    kj::Handle<kj::Texture2D> rock = kj::getResource<kj::Texture2D>("Textures/Rock");
    kj::FileWatcher watcher(&m_files, m_dir.path().c_str(), &fakeNow);
    // Leaves the watcher time to settle before the save, since the test depends on that save being
    // noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    put("Textures/Rock.dds", ddsTexture(16));

    LogCapture capture;
    bool reloaded = false;
    // Each round moves the fake clock on by 1.0, so the quiet period passes without waiting for it
    // in real time. The short sleep lets the real file event arrive, and the limit of 5000 rounds
    // ends the test if it never does.
    for (int i = 0; i < 5000 && !reloaded; ++i) {
        g_now = g_now + 1.0;
        // The array is returned by reference, so it is used up within the round, before the next
        // call.
        const kj::Array<kj::String>& changed = watcher.takeChangedFiles();
        for (const kj::String& name : changed)
            reloaded |= name == "Textures/Rock.dds";
        m_manager->reloadChangedFiles(changed);
        if (!reloaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(reloaded);
    // The handle was taken before the save, so this covers the whole path from the write on disk
    // to the object in use.
    EXPECT_EQ(rock->m_baseWidth, 16);
}

} // namespace
