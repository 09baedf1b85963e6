#include "ResourceManagerFixture.h"

#include "engine/assets/TextureCacheFile.h"
#include "support/WholeFileSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace assetstest;

void putU32(std::string& bytes, uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// One cache entry of a width x height texture with levels levels in format, payload from a counter.
std::string cacheEntry(const std::string& name, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t format = 10, uint8_t first = 0)
{
    std::string bytes;
    putU32(bytes, uint32_t(name.size()));
    bytes += name;
    putU32(bytes, width);
    putU32(bytes, height);
    putU32(bytes, levels);
    putU32(bytes, format);
    const int32_t size = kj::textureDataSize(1, int32_t(width), int32_t(height), int32_t(levels), TexFormat(format));
    for (int32_t i = 0; i < size; ++i)
        bytes += char(uint8_t(first + i));
    return bytes;
}

std::string cacheFile(uint32_t count, const std::string& entries)
{
    std::string bytes;
    putU32(bytes, count);
    return bytes + entries;
}

class TextureCacheTest : public ResourceManagerTest {
protected:
    std::string cachePath() const { return m_dir.file("TextureCache.dat"); }
    // A fresh manager, as on the next run.
    void restart() { m_manager = std::make_unique<kj::ResourceManager>(&m_files, &m_queue, m_dir.path().c_str(), 1400); }
};

TEST_F(TextureCacheTest, WrittenAndReadByteForByte)
{
    // 8 x 8 with 4 levels on disk, streamed with one level skipped: the cache keeps 4 x 4, 3 levels.
    put("T.dds", ddsTexture(8, 0, true));
    m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
    const auto reduced = m_manager->findCachedTexture("T");
    ASSERT_NE(reduced.get(), nullptr);
    ASSERT_EQ(reduced->format, TexFormat::R8G8B8A8);
    ASSERT_TRUE(m_manager->writeTextureCache(cachePath().c_str()));

    const std::string file = kjtest::readFile(cachePath());
    ASSERT_EQ(file.size(), 109u);
    EXPECT_EQ(u32At(file, 0), 1u);
    EXPECT_EQ(u32At(file, 4), 1u);
    EXPECT_EQ(file[8], 'T');
    EXPECT_EQ(u32At(file, 9), 4u);
    EXPECT_EQ(u32At(file, 13), 4u);
    EXPECT_EQ(u32At(file, 17), 3u);
    EXPECT_EQ(u32At(file, 21), 10u);
    EXPECT_EQ(file.substr(25), std::string(reinterpret_cast<const char*>(reduced->data), 84));

    // The next run reads it back: the payload is used in place, and a streamed load takes it
    // instead of the file's reduced levels.
    restart();
    EXPECT_TRUE(m_manager->readTextureCache(cachePath().c_str()));
    const auto cached = m_manager->findCachedTexture("T");
    ASSERT_NE(cached.get(), nullptr);
    EXPECT_EQ(cached->policy, TextureDataPolicy::UsePtr);
    EXPECT_EQ(cached->width, 4);
    EXPECT_EQ(cached->mipLevels, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached->data), 84), file.substr(25));
    put("T.dds", ddsTexture(16)); // the file changed; the cache still answers
    m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
    EXPECT_EQ(texture("T")->m_baseWidth, 4);

    // A read cache is never written again, even with entries added since.
    put("U.dds", ddsTexture(8));
    LogCapture capture;
    m_manager->loadTexture2D("U", kj::TextureLoadOptions(), 1);
    EXPECT_NE(capture.take().find("Texture \"U\" not found in texture cache!"), std::string::npos);
    EXPECT_NE(m_manager->findCachedTexture("U").get(), nullptr);
    EXPECT_FALSE(m_manager->writeTextureCache(cachePath().c_str()));
    EXPECT_EQ(kjtest::readFile(cachePath()), file);
}

// Read from the file, a streamed texture starts in its cached version, is raised from its file
// while drawn and falls back to the cached payload when it is not.
TEST_F(TextureCacheTest, StreamedTextureFallsBackToItsCachedPayload)
{
    kjtest::writeFile(cachePath(), cacheFile(1, cacheEntry("T", 2, 2, 1, 10, 7)));
    ASSERT_TRUE(m_manager->readTextureCache(cachePath().c_str()));
    put("T.dds", ddsTexture(8));
    m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
    kj::Texture2D* t = texture("T");
    EXPECT_EQ(t->m_baseWidth, 2);

    setFrame(10);
    t->lastUsedFrame = 10;
    m_manager->update();
    ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedFull == 1; }));
    m_manager->update();
    EXPECT_EQ(t->m_baseWidth, 8);

    setFrame(5000);
    m_manager->update();
    ASSERT_TRUE(waitFor([](const auto& now) { return now.finishedReduced == 1; }));
    m_manager->update();
    EXPECT_EQ(t->m_baseWidth, 2);
    EXPECT_EQ(t->m_numMipLevels, 1);
    EXPECT_EQ(texture("T"), t);
    EXPECT_EQ(m_manager->getStreamingCounts().reduced, 1);
}

TEST_F(TextureCacheTest, NameStoredTwiceFindsTheSecond)
{
    kjtest::writeFile(cachePath(), cacheFile(2, cacheEntry("A", 4, 4, 1, 10, 1) + cacheEntry("A", 2, 2, 1, 10, 2)));
    ASSERT_TRUE(m_manager->readTextureCache(cachePath().c_str()));
    const auto cached = m_manager->findCachedTexture("A");
    ASSERT_NE(cached.get(), nullptr);
    EXPECT_EQ(cached->width, 2);
    EXPECT_EQ(cached->data[0], 2);
}

TEST_F(TextureCacheTest, MissingOrEmptyCacheIsNotLoadedAndIsWrittenAfterwards)
{
    LogCapture capture;
    EXPECT_FALSE(m_manager->readTextureCache(cachePath().c_str()));
    EXPECT_NE(capture.take().find(" Couldn't open texture cache! !\n"), std::string::npos);

    kjtest::writeFile(cachePath(), cacheFile(0, ""));
    EXPECT_FALSE(m_manager->readTextureCache(cachePath().c_str()));
    put("T.dds", ddsTexture(4));
    m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
    EXPECT_EQ(capture.take().find("not found in texture cache"), std::string::npos); // no cache loaded
    EXPECT_TRUE(m_manager->writeTextureCache(cachePath().c_str()));
    EXPECT_EQ(u32At(kjtest::readFile(cachePath()), 0), 1u);

    // A path that cannot be created.
    EXPECT_FALSE(m_manager->writeTextureCache((m_dir.file("T.dds") + "/x/TextureCache.dat").c_str()));
    EXPECT_NE(capture.take().find(" Couldn't open texture cache! !\n"), std::string::npos);
}

// The cache is written whole: a write that fails is logged and leaves the file that was there.
TEST_F(TextureCacheTest, AWriteThatFailsKeepsTheCacheBefore)
{
    const std::string before = cacheFile(1, cacheEntry("Old", 2, 2, 1));
    kjtest::writeFile(cachePath(), before);
    put("T.dds", ddsTexture(4));
    m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
    LogCapture capture;
    {
        kjtest::FailingWholeFileWrites failing;
        EXPECT_FALSE(m_manager->writeTextureCache(cachePath().c_str()));
    }
    EXPECT_NE(capture.take().find(" Couldn't open texture cache! !\n"), std::string::npos);
    EXPECT_EQ(kjtest::readFile(cachePath()), before);
    EXPECT_TRUE(m_manager->writeTextureCache(cachePath().c_str()));
    EXPECT_NE(kjtest::readFile(cachePath()), before);
}

// A cut-short or damaged file is dropped whole: none of its entries is used, the log says so,
// and the next write rebuilds the file.
TEST_F(TextureCacheTest, DamagedCacheIsDroppedAndRebuilt)
{
    const std::string good = cacheFile(1, cacheEntry("T", 4, 4, 3));
    std::string longName = good;
    longName[4] = char(0xFF); // name length 255 in a 109-byte file
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"payload cut short", good.substr(0, good.size() - 1)},
        {"cut inside the fields", good.substr(0, 20)},
        {"count too large", cacheFile(2, cacheEntry("T", 4, 4, 3))},
        {"count past the table", cacheFile(40000, std::string(40000 * 20, '\0'))},
        {"name runs past the end", longName},
        {"second entry cut short", cacheFile(2, cacheEntry("A", 2, 2, 1) + cacheEntry("B", 64, 64, 1).substr(0, 100))},
        {"no format", cacheFile(1, cacheEntry("T", 4, 4, 1, 99))},
        {"format without device storage", cacheFile(1, cacheEntry("T", 4, 4, 1, 19))},
        {"zero width", cacheFile(1, cacheEntry("T", 0, 4, 1))},
        {"too many levels", cacheFile(1, cacheEntry("T", 1, 1, 14))},
        {"three bytes", std::string(3, '\1')},
    };
    put("T.dds", ddsTexture(8));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        kjtest::writeFile(cachePath(), c.bytes);
        LogCapture capture;
        EXPECT_FALSE(m_manager->readTextureCache(cachePath().c_str()));
        EXPECT_NE(capture.take().find("Texture cache " + cachePath() + " is damaged"), std::string::npos);
        EXPECT_EQ(m_manager->findCachedTexture("T").get(), nullptr);
        EXPECT_EQ(m_manager->findCachedTexture("A").get(), nullptr);
        // The streamed texture loads from its file, and the cache is written anew.
        m_manager->loadTexture2D("T", kj::TextureLoadOptions(), 1);
        EXPECT_EQ(capture.take().find("not found in texture cache"), std::string::npos);
        EXPECT_TRUE(m_manager->writeTextureCache(cachePath().c_str()));
        EXPECT_EQ(kjtest::readFile(cachePath()).size(), 109u);
    }
}

TEST(TextureCacheFileTest, EntriesPointAtTheirPayloads)
{
    const std::string file = cacheFile(2, cacheEntry("Rock", 4, 4, 3) + cacheEntry("Moss", 8, 4, 1, 22));
    kj::Array<kj::TextureCacheEntry> entries;
    EXPECT_TRUE(kj::parseTextureCache(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()), entries)
                    .isEmpty());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "Rock");
    EXPECT_EQ(entries[0].payloadOffset, 4 + 4 + 4 + 16);
    EXPECT_EQ(entries[0].payloadSize, 84);
    EXPECT_EQ(entries[1].name, "Moss");
    EXPECT_EQ(entries[1].format, TexFormat::BC3);
    EXPECT_EQ(entries[1].payloadOffset, 28 + 84 + 4 + 4 + 16);
    EXPECT_EQ(entries[1].payloadSize, 32);
    EXPECT_EQ(entries[1].payloadOffset + entries[1].payloadSize, int64_t(file.size()));
}

} // namespace
