// The map's pictures: the reveal disc about a fog cell, the cloud grey of the fog image, walking
// uncovering the fog with one upload per uncovered cell, nothing uncovered off the grid or in an
// interior, a loaded fog grid shown cleared, and the map view's area following the player.
#include "session/MapFixture.h"

#include "engine/gpu/Device.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "graphics/GameGraphics.h"
#include "worldgen/Noise.h"

#include "support/FileSupport.h"
#include "support/NullRendererSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

class MapImagesTest : public kjtest::MapTest {
protected:
    uint8_t alphaAt(int32_t x, int32_t y) const { return world->impl().fogImage->pixel(x, y).a; }
};

TEST_F(MapImagesTest, TheRevealDiscClearsItsCoreAndRisesLinearlyToTheRim)
{
    buildImages();
    ASSERT_EQ(impl().fogImage->width(), 10);
    // fogCellSize 10 over tileScale 1: r = 3, m = 2.
    impl().revealFogDisc(5, 5, *continent);
    EXPECT_EQ(alphaAt(5, 5), 0);
    EXPECT_EQ(alphaAt(7, 5), 0) << "distance 2";
    EXPECT_EQ(alphaAt(7, 6), 51) << "distance sqrt(5): (5 - 4) * 255 / 5";
    EXPECT_EQ(alphaAt(5, 3), 0);
    EXPECT_EQ(alphaAt(7, 7), 204) << "distance sqrt(8): (8 - 4) * 255 / 5";
    EXPECT_EQ(alphaAt(8, 5), 255) << "distance 3 is outside the disc";
    EXPECT_EQ(alphaAt(5, 2), 255);

    // A second reveal only lowers alpha; the grey stays.
    const kj::RGBA before = impl().fogImage->pixel(7, 6);
    impl().fogImage->pixels()[6 * 10 + 7].a = 30;
    impl().revealFogDisc(5, 5, *continent);
    EXPECT_EQ(alphaAt(7, 6), 30);
    EXPECT_EQ(impl().fogImage->pixel(7, 6).r, before.r);

    // A disc at the corner stays inside the image.
    impl().revealFogDisc(0, 9, *continent);
    EXPECT_EQ(alphaAt(0, 9), 0);
    EXPECT_EQ(alphaAt(2, 9), 0);
}

TEST_F(MapImagesTest, TheFogImageIsTheCloudGreyOfTheLayeredNoise)
{
    description->minimapParams.fogIntensityScale = 0.5f;
    description->minimapParams.fogIntensityOffset = 0.25f;
    buildImages();
    const kj::Image& fog = *impl().fogImage;
    ASSERT_EQ(fog.width(), 10);
    ASSERT_EQ(fog.height(), 10);
    // Pixel (0, 0) samples the cloud at its first cell.
    const float first = accumulateOctaveNoise(0.0f, 0.0f) * 0.5f + 0.25f;
    EXPECT_EQ(fog.pixel(0, 0).r, uint8_t(first * 255.0f + 0.5f));
    bool varies = false;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const kj::RGBA& p = fog.pixel(x, y);
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.r, p.b);
            EXPECT_EQ(p.a, 255) << "all fogged";
            varies = varies || p.r != fog.pixel(0, 0).r;
        }
    EXPECT_TRUE(varies);
    // The map image: one pixel per tile and one more per axis.
    EXPECT_EQ(impl().mapImage->width(), 101);
    EXPECT_EQ(impl().mapImage->height(), 101);
}

TEST(OctaveNoise, IsNeverNegativeAndItsGridFillMatchesPointByPoint)
{
    std::vector<float> grid(16 * 9, -1.0f);
    fillOctaveNoiseGrid(grid.data(), 16, 9, 0.37f, 2.0f, 0.5f);
    for (int32_t row = 0; row < 9; ++row)
        for (int32_t column = 0; column < 16; ++column) {
            const float n = accumulateOctaveNoise(float(column) * 0.37f, float(row) * 0.37f);
            EXPECT_GE(n, 0.0f);
            EXPECT_FLOAT_EQ(grid[size_t(row) * 16 + size_t(column)], n * 2.0f + 0.5f);
        }
}

class FogUploadTest : public MapImagesTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kjtest::startNullRenderer(), nullptr);
        MapImagesTest::SetUp();
        graphics = std::make_unique<GameGraphics>();
        context.graphics = graphics.get();
        impl().mapTexture = graphics->createUserTexture(10, 10, nullptr);
        buildImages();
    }
    void TearDown() override
    {
        if (world && impl().mapTexture.hasValue())
            graphics->releaseUserTexture(impl().mapTexture);
        context.graphics = nullptr;
        MapImagesTest::TearDown();
        graphics.reset();
        RendererD3D11::release();
    }
    // The texture's pixels as the GPU holds them.
    std::vector<kj::RGBA> uploaded() const
    {
        const kj::SubTexture2D& texture = *world->impl().mapTexture.get();
        std::vector<kj::RGBA> pixels(size_t(texture.width) * size_t(texture.height));
        const auto& gpu = *static_cast<const kj::Texture2D_D3D11*>(texture.container);
        EXPECT_TRUE(RendererD3D11::device()->immediateContext().readTexture(*gpu.deviceTexture(), pixels.data()));
        return pixels;
    }

    std::unique_ptr<GameGraphics> graphics;
};

TEST_F(FogUploadTest, WalkingUncoversEachCellOnceAndUploadsOnlyThen)
{
    standAt(55.0f, 35.0f);
    impl().revealFogAtPlayer();
    EXPECT_FALSE(continent->worldMap->fogOfWar.get(5, 3));
    EXPECT_EQ(alphaAt(5, 3), 0);
    EXPECT_EQ(uploaded()[3 * 10 + 5].a, 0);
    EXPECT_EQ(uploaded()[9 * 10 + 9].a, 255);

    // Standing still, and walking about the same cell, uploads nothing more: a change of the
    // image stays on the CPU.
    impl().fogImage->pixels()[9 * 10 + 9].a = 7;
    impl().revealFogAtPlayer();
    standAt(59.9f, 30.0f);
    impl().revealFogAtPlayer();
    EXPECT_EQ(uploaded()[9 * 10 + 9].a, 255);

    // The next cell uploads the image again.
    standAt(60.0f, 30.0f);
    impl().revealFogAtPlayer();
    EXPECT_FALSE(continent->worldMap->fogOfWar.get(6, 3));
    EXPECT_EQ(uploaded()[9 * 10 + 9].a, 7);
    EXPECT_EQ(uploaded()[3 * 10 + 6].a, 0);
}

TEST_F(FogUploadTest, ATextureOfAnotherSizeIsNotFilledFromTheFogImage)
{
    graphics->releaseUserTexture(impl().mapTexture);
    impl().mapTexture = graphics->createUserTexture(16, 16, nullptr); // larger than the 10 x 10 image
    const std::vector<kj::RGBA> before = uploaded();
    standAt(5.0f, 5.0f);
    impl().revealFogAtPlayer();
    EXPECT_FALSE(continent->worldMap->fogOfWar.get(0, 0)) << "the cell is still uncovered";
    const std::vector<kj::RGBA> after = uploaded();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(FogUploadTest, EachInstallationsMapTextureReplacesThePreviousOne)
{
    graphics->releaseUserTexture(impl().mapTexture);
    for (int i = 0; i < 3; ++i)
        impl().createMapTexture();
    EXPECT_EQ(graphics->userTextures().count(), 1);
    ASSERT_TRUE(impl().mapTexture.hasValue());
    EXPECT_EQ(impl().mapTexture->width, 10);
    // A map without a fog grid gets no texture.
    continent->worldMap->fogOfWar.setSize(0, 0);
    impl().createMapTexture();
    EXPECT_FALSE(impl().mapTexture.hasValue());
    EXPECT_EQ(graphics->userTextures().count(), 0);
}

TEST_F(MapImagesTest, APlayerOffTheFogGridUncoversNothing)
{
    buildImages();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[][2] = {{-0.5f, 5.0f}, {5.0f, -20.0f}, {100.0f, 5.0f}, {5.0f, 100.0f}, {1e30f, 5.0f},
                              {-1e30f, -1e30f}, {nan, 5.0f}};
    for (const auto& at : cases) {
        standAt(at[0], at[1]);
        impl().revealFogAtPlayer();
    }
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            EXPECT_TRUE(continent->worldMap->fogOfWar.get(x, y)) << x << ", " << y;
            EXPECT_EQ(alphaAt(x, y), 255) << x << ", " << y;
        }
}

TEST_F(MapImagesTest, WalkingInAnInteriorLeavesTheContinentsFogAlone)
{
    buildImages();
    kj::SharedPtr<WorldDescription> innDescription(new WorldDescription());
    innDescription->generatorParams.worldSize = {100.0f, 100.0f, 16.0f};
    NewWorld* inn = addRecord("Interior-Inn-01", innDescription);
    inn->worldMap->fogOfWar.setSize(10, 10);
    inn->worldMap->fogOfWar.fill(true);
    install(*inn, "Interior-Inn-01");
    standAt(55.0f, 35.0f);
    impl().revealFogAtPlayer();
    EXPECT_EQ(alphaAt(5, 3), 255);
    EXPECT_TRUE(continent->worldMap->fogOfWar.get(5, 3));
}

TEST_F(MapImagesTest, ALoadedFogGridShowsItsUncoveredCellsClearedAtOnce)
{
    // The fog grid as a save keeps it and the load reads it back.
    BitGrid saved;
    saved.setSize(10, 10);
    saved.fill(true);
    saved.set(2, 7, false);
    saved.set(8, 1, false);
    kjtest::TempDir dir;
    const std::string path = dir.file("World-Trevinor-FogOfWar.cache");
    saved.save(path.c_str());
    continent->worldMap->fogOfWar.load(path.c_str());

    buildImages();
    EXPECT_EQ(alphaAt(2, 7), 0);
    EXPECT_EQ(alphaAt(8, 1), 0);
    EXPECT_EQ(alphaAt(5, 4), 255);
    // A later installation rebuilds the image and shows the same cells.
    impl().fogImage = nullptr;
    impl().createFogImage();
    EXPECT_EQ(alphaAt(2, 7), 0);
    EXPECT_EQ(alphaAt(8, 1), 0);
}

TEST_F(MapImagesTest, TheMapViewAreaMovesInStepsAndStopsAtTheMapsFarHalf)
{
    description->minimapParams.areaWidth = 40;
    description->minimapParams.resolution = 4; // steps of 10 tiles, half 20
    struct Case {
        float x, y;
        int32_t left, top;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0},    {25.0f, 25.0f, 10, 10}, {34.9f, 44.9f, 10, 20},
        {35.0f, 45.0f, 20, 30}, {99.0f, 99.0f, 80, 80}, {-50.0f, 50.0f, 0, 30},
    };
    for (const Case& c : cases) {
        standAt(c.x, c.y);
        impl().updateMapViewMesh();
        const int32_t* rect = impl().worldScratch.mapViewRect;
        EXPECT_EQ(rect[0], c.left) << c.x << ", " << c.y;
        EXPECT_EQ(rect[1], c.top) << c.x << ", " << c.y;
        EXPECT_EQ(rect[2], 40);
        EXPECT_EQ(rect[3], 40);
    }
}

} // namespace
