// The terrain textures baked from an installed world: the biome masks, the height and noise
// payloads, the in-place replacement of a registered texture, and the splats of placed objects
// (null device).
#include "session/TerrainTextures.h"

#include "support/EntityTemplateSupport.h"
#include "support/NullRendererSupport.h"
#include "data/components/ComponentTypes.h"
#include "data/components/InstanceComponents.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Checks the textures baked from a world's grids and the splat lists gathered from placed objects.
// The first tests build payloads in memory from small grids or seeded noise and need no renderer.
// The TerrainTextureRegistry tests start the null renderer first, since they create and register
// texture objects. The null texture has to be registered before splats are collected, because a
// cover splat without a texture of its own falls back to it.
GenBiome biome(const char* name, kj::RGBA import, const char* base)
{
    GenBiome b;
    b.name = name;
    b.importColor = import;
    b.baseTexture = base;
    return b;
}

TEST(TerrainTextures, BiomeMasksMarkImportColoursAndMaterialLayers)
{
    // The masks expected below follow from these three entries: Import gives 254 in the import
    // mask and the others 0, Blur gives 0 in the blur mask and the others 254, and the blend mask
    // holds the layer number of the base texture.
    BiomeParams params;
    params.biomes.append(biome("Grass", {10, 200, 10, 255}, "Grass"));
    params.biomes.append(biome("Import", {180, 180, 250, 255}, "Rock"));
    params.biomes.append(biome("Blur", {0, 0, 0, 255}, "Grass"));
    kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
    Grid16 grid(5, 2);
    const uint16_t unknown = 0x1234; // no entry: counts as magenta
    const uint16_t cells[10] = {table->ids[0], table->ids[1], table->ids[2], unknown, table->ids[0],
                                table->ids[1], table->ids[1], table->ids[0], table->ids[2], unknown};
    // The cells are laid out row by row, so index i is x + 5 * y. The payloads are read back with
    // the same index, which works only while their rows have no padding.
    std::memcpy(grid.cells(), cells, sizeof(cells));

    BiomeMaskPayloads masks;
    buildBiomeMaskTextures(grid, *table, masks);
    ASSERT_TRUE(masks.importColor && masks.blurMask && masks.blend);
    EXPECT_EQ(masks.importColor->format, TexFormat::A8);
    EXPECT_EQ(masks.importColor->mipLevels, 3); // floor(log2(5) + 1)
    EXPECT_EQ(masks.blurMask->mipLevels, 1);
    EXPECT_EQ(masks.blend->format, TexFormat::L8);
    struct Cell {
        uint8_t import, blur, blend;
    };
    // Grass and Blur share the "Grass" texture set (layer 0); Import has "Rock" (layer 1).
    const Cell expected[10] = {{0, 254, 0}, {254, 254, 1}, {0, 0, 0}, {0, 254, 0}, {0, 254, 0},
                               {254, 254, 1}, {254, 254, 1}, {0, 254, 0}, {0, 0, 0}, {0, 254, 0}};
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(masks.importColor->levels[0][0][i], expected[i].import) << i;
        EXPECT_EQ(masks.blurMask->levels[0][0][i], expected[i].blur) << i;
        EXPECT_EQ(masks.blend->levels[0][0][i], expected[i].blend) << i;
    }

    // An empty grid leaves all three payloads null instead of making textures of size zero.
    BiomeMaskPayloads none;
    buildBiomeMaskTextures(Grid16(), *table, none);
    EXPECT_FALSE(none.importColor || none.blurMask || none.blend);
}

TEST(TerrainTextures, HeightLevelsHalveDownTo256AndAverageTheLevelAbove)
{
    struct Case {
        int32_t width, height, levels;
    };
    // The shorter side decides: levels are added while it is above 256, halving each time. 2048
    // goes through 2048, 1024, 512 and 256, so 4 levels; 257 x 1024 gets 2, where the longer side
    // alone would give 3.
    for (const Case& c : {Case{2048, 2048, 4}, Case{256, 256, 1}, Case{257, 1024, 2}, Case{512, 300, 2}, Case{4, 4, 1}})
        EXPECT_EQ(heightTextureLevels(c.width, c.height), c.levels) << c.width << " x " << c.height;

    // The four cells set at the first corner form one 2 x 2 block, so together they also fix the
    // first value of the next level.
    FloatGrid heights(512, 512, 0.0f);
    heights.at(0, 0) = 1.0f;
    heights.at(1, 0) = 0.5f;     // ceil(32767.5) = 32768
    heights.at(0, 1) = 1e-6f;    // any height above 0 rounds up
    heights.at(1, 1) = 2.0f;     // outside 0..1: the top value, never a wrap
    heights.at(511, 511) = -1.0f;
    kj::AutoPtr<kj::TextureData> data = buildHeightTexture(heights);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->format, TexFormat::R16);
    ASSERT_EQ(data->mipLevels, 2);
    // The level is stored as bytes and R16 takes two per cell, hence the cast. Index 512 is the
    // first cell of the second row, and 513 the one beside it.
    const auto* top = reinterpret_cast<const uint16_t*>(data->levels[0][0]);
    EXPECT_EQ(top[0], 65535);
    EXPECT_EQ(top[1], 32768);
    EXPECT_EQ(top[512], 1);
    EXPECT_EQ(top[513], 65535);
    EXPECT_EQ(top[512 * 512 - 1], 0);
    const auto* reduced = reinterpret_cast<const uint16_t*>(data->levels[0][1]);
    // The sum is taken as int, so it does not wrap at 16 bits: 163839 >> 2 = 40959, with the
    // remainder cut off. The block beside it is all zero.
    EXPECT_EQ(reduced[0], (65535 + 32768 + 1 + 65535) >> 2);
    EXPECT_EQ(reduced[1], 0);
    EXPECT_FALSE(buildHeightTexture(FloatGrid()));
}

TEST(TerrainTextures, NoiseLevelsAreEachTheirOwnNoise)
{
    kj::Random first, second;
    first.seed(4u);
    second.seed(5u);
    kj::AutoPtr<kj::TextureData> a = buildNoiseTexture(32, first);
    kj::AutoPtr<kj::TextureData> b = buildNoiseTexture(32, second);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->mipLevels, 3);
    EXPECT_EQ(a->width, 32);
    int32_t differing = 0, spread = 0;
    uint8_t lo = 255, hi = 0;
    for (int32_t i = 0; i < 32 * 32; ++i) {
        differing += a->levels[0][0][i] != b->levels[0][0][i];
        lo = std::min(lo, a->levels[0][0][i]);
        hi = std::max(hi, a->levels[0][0][i]);
    }
    // Level 2 is 32 halved twice, so 8 x 8 bytes. Counting the cells that differ from the first
    // one tells a filled level from a constant one.
    for (int32_t i = 0; i < 8 * 8; ++i)
        spread += a->levels[0][2][i] != a->levels[0][2][0];
    EXPECT_GT(differing, 512) << "another draw gives another texture";
    EXPECT_GT(hi - lo, 100) << "the noise spans the range around 127.5";
    EXPECT_GT(spread, 0) << "the smallest level is filled too";
    EXPECT_FALSE(buildNoiseTexture(2, first));
}

// Brings up the null renderer and registers the null texture as both Texture2D and SubTexture2D.
// The sub-texture is built on a raw pointer to m_white, so TearDown drops the sub-textures before
// the textures; the renderer goes last, after the textures registered from it.
class TerrainTextureRegistry : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kjtest::startNullRenderer(), nullptr);
        // Splat textures default to the null texture.
        kj::registerResource<kj::Texture2D>(kj::kNullTextureName, m_white);
        kj::registerResource<kj::SubTexture2D>(
            kj::kNullTextureName, kj::makeShared<kj::SubTexture2D>(m_white.get(), kj::String(kj::kNullTextureName), 1, 1,
                                                                   kj::Vector4<float>{1, 1, 0, 0}));
    }
    void TearDown() override
    {
        kj::clearResources<kj::SubTexture2D>();
        kj::clearResources<kj::Texture2D>();
        RendererD3D11::release();
    }

    // Makes a square texture without registering it. The tests hand it straight to
    // registerOrSwapTexture and go on with the pointer that call returns, because on a swap that
    // is the older texture and not this one.
    static kj::Texture2D* texture(const char* name, int32_t side)
    {
        kj::TextureData data(side, side, 1, TexFormat::L8, TextureDataPolicy::CreateMemory, nullptr, false);
        return RendererD3D11::createTexture2D(kj::String(name), int32_t(kj::FilterMode::Bilinear), data, false);
    }

    kj::SharedPtr<kj::Texture2D> m_white = kj::makeShared<kj::Texture2D>();
};

TEST_F(TerrainTextureRegistry, ABakeReplacesTheContentsOfTheRegisteredTexture)
{
    kj::Texture2D* first = registerOrSwapTexture(texture("WorldHeight", 4));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(kj::findResource<kj::Texture2D>("WorldHeight")->resource.get(), first);
    // Same name, other side: the width of 8 checked below tells the new contents from the old 4,
    // while the address stays that of the first.
    kj::Texture2D* second = registerOrSwapTexture(texture("WorldHeight", 8));
    EXPECT_EQ(second, first) << "holders of the texture keep their pointer";
    EXPECT_EQ(kj::findResource<kj::Texture2D>("WorldHeight")->resource.get(), first);
    EXPECT_EQ(first->m_baseWidth, 8) << "with the new contents";
    EXPECT_EQ(first->m_name, "WorldHeight");
    EXPECT_EQ(registerOrSwapTexture(nullptr), nullptr);
}

// Lantern sets only occlusion, Shrine both cover and object, while Quiet and Rock are the cases
// that must add nothing to the lists.
const char kSplatTemplates[] = R"(
Lantern { TransformComponent {} InstanceComponent {}
          MapSplatComponent { aoIntensity = 0.5 } }
Shrine { TransformComponent {} InstanceComponent {}
         MapSplatComponent { coverIntensity = 0.25 objectIntensity = 0.75 objectSplatTextureName = 'Shrine-Splat' } }
Quiet { TransformComponent {} InstanceComponent {}
        MapSplatComponent { aoIntensity = -1 objectIntensity = 1 } }
Rock { TransformComponent {} MapSplatComponent { aoIntensity = 1 } }
)";

TEST_F(TerrainTextureRegistry, PlacedObjectsGiveSplatsOfTheirFootprint)
{
    kj::EntityDatabase::clear();
    kj::AutoPtr<kj::EntityTemplateLibrary> library = kjtest::loadText(kSplatTemplates);
    GameConfig config;
    WorldParams params;
    EntityFactory factory(library.get(), &config, &params, {64.0f, 64.0f});
    // Without a model the bounds are set by hand.
    for (const char* name : {"Lantern", "Shrine", "Quiet"})
        factory.getTemplateComponent<InstanceComponent>(name)->aabb.halfExtents = {2.0f, 1.0f, 1.0f};
    const auto place = [&](const char* name, kj::Vector3<float> at, float scale) {
        kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
        info->templateName = name;
        info->position = at;
        info->scaleFactor = scale;
        factory.spawnInfos.append(info);
    };
    place("Lantern", {10, 20, 3}, 1.0f);
    place("Quiet", {1, 1, 0}, 1.0f);   // a negative intensity and an object splat without a name
    place("Rock", {2, 2, 0}, 1.0f);    // no instance: no splat
    place("Shrine", {30, 40, 0}, 2.0f);
    // A null entry in the spawn list must be passed over without being read.
    factory.spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>());

    kj::Texture2D brush, shrine;
    int32_t asked = 0;
    // Counts the lookups: one for Lantern's occlusion brush and one for Shrine's object texture,
    // whose bare name gets a directory in front. The cover splat takes the null texture without
    // asking, and Quiet and Rock cause no lookup.
    const SplatTextureLookup find = [&](const char* name) -> kj::Texture2D* {
        ++asked;
        if (std::string(name) == kAoSplatTextureName)
            return &brush;
        return std::string(name) == "Mods/Trevinor/Textures/Shrine-Splat" ? &shrine : nullptr;
    };
    TerrainSplatLists splats;
    collectTerrainSplats(factory, find, splats);
    ASSERT_EQ(splats.occlusion.count(), 1);
    ASSERT_EQ(splats.cover.count(), 1);
    ASSERT_EQ(splats.object.count(), 1);
    EXPECT_EQ(asked, 2);
    // The lists are made the size the splats need, not a world's worth.
    EXPECT_EQ(splats.occlusion.capacity(), 1);
    EXPECT_EQ(splats.cover.capacity(), 1);
    EXPECT_EQ(splats.object.capacity(), 1);

    // Identity orientation, half extents (2, 1): turned a quarter, angle -pi/2, footprint 4 x 2.
    const TerrainSplat& ao = splats.occlusion[0];
    EXPECT_EQ(ao.brush, &brush);
    // The first record holds position and angle, the second intensity and size. For occlusion the
    // 4 x 2 footprint is enlarged 3.5 times, giving 14 x 7.
    EXPECT_FLOAT_EQ(ao.records[0].x, 10.0f);
    EXPECT_FLOAT_EQ(ao.records[0].y, 20.0f);
    EXPECT_NEAR(ao.records[0].z, -1.5707964f, 1e-6f);
    EXPECT_EQ(ao.records[0].w, 0.0f);
    EXPECT_EQ(ao.records[1].x, 0.0f);
    EXPECT_FLOAT_EQ(ao.records[1].y, 0.5f);
    EXPECT_NEAR(ao.records[1].z, 14.0f, 1e-4f);
    EXPECT_NEAR(ao.records[1].w, 7.0f, 1e-4f);
    // Scale 2 doubles it; the cover splat's factor is 2, the object's 1.5.
    EXPECT_EQ(splats.cover[0].brush, m_white.get()) << "no cover texture set: the null texture";
    // At scale 2 the footprint is 8 x 4; times 2 that is 16 x 8 for the cover splat, and times 1.5
    // the object splat is 12 along the first side.
    EXPECT_NEAR(splats.cover[0].records[1].z, 16.0f, 1e-4f);
    EXPECT_NEAR(splats.cover[0].records[1].w, 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(splats.cover[0].records[1].y, 0.25f);
    EXPECT_EQ(splats.object[0].brush, &shrine);
    EXPECT_NEAR(splats.object[0].records[1].z, 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(splats.object[0].records[1].y, 0.75f);

    // An object splat whose texture is missing ends the collection with its whole path.
    const SplatTextureLookup missing = [&](const char* name) -> kj::Texture2D* {
        return std::string(name) == kAoSplatTextureName ? &brush : nullptr;
    };
    TerrainSplatLists partial;
    try {
        collectTerrainSplats(factory, missing, partial);
        FAIL() << "no exception";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(),
                     "Resource \"Mods/Trevinor/Textures/Shrine-Splat\" (of type SubTexture2D) not found");
    }
    kj::EntityDatabase::clear();
}

} // namespace
