// The world's seven texture arrays, from blue-noise and ground files on disk, through the
// resource manager on the null device.
#include "session/WorldTextureArrays.h"

#include "engine/assets/FileSpec.h"
#include "engine/assets/ResourceManagerFixture.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using assetstest::ResourceManagerTest;

// Keeps the order of the names, which matters because the test compares each array's paths
// position by position.
kj::Array<kj::String> listOf(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.append(kj::String(name));
    return list;
}

TEST_F(ResourceManagerTest, TheWorldsTextureArraysFromTheBiomeTable)
{
    std::filesystem::create_directories(m_dir.file("Textures/BlueNoise"));
    std::filesystem::create_directories(m_dir.file("Textures/Ground"));
    // The leading zero is part of the literal, so the single digits 1 to 6 give
    // BlueNoise-01-SpecialChannel to BlueNoise-06-SpecialChannel.
    for (int i = 1; i <= 6; ++i)
        put("Textures/BlueNoise/BlueNoise-0" + std::to_string(i) + "-SpecialChannel.dds", assetstest::ddsTexture(4, 1));
    // Each ground name used in the biome lists below has its file here.
    for (const char* name : {"Grass", "Rock", "Moss", "GrassN", "RockN", "MossN", "Cliff", "CliffN"})
        put(std::string("Textures/Ground/") + name + ".dds", assetstest::ddsTexture(4, 2));
    kj::AutoPtr<BiomeTable> biomes = BiomeTable::create(BiomeParams());
    // The table holds bare names. The expected paths carry the folder in front and no extension,
    // so "Grass" becomes "Textures/Ground/Grass".
    biomes->baseAlbedoTextures = listOf({"Grass", "Rock"});
    biomes->baseNormalTextures = listOf({"GrassN", "RockN"});
    biomes->coverAlbedoTextures = listOf({"Moss"});
    biomes->coverNormalTextures = listOf({"MossN"});
    biomes->verticalAlbedoTextures = listOf({"Cliff"});
    biomes->verticalNormalTextures = listOf({"CliffN"});

    // The lists must be filled before this call, since the expected paths are built from them.
    registerWorldTextureArrays(*m_manager, "Textures", *biomes, 1);

    struct Expected {
        const char* name;
        std::vector<std::string> paths;
        bool srgb;
    };
    std::vector<std::string> noise;
    for (int i = 1; i <= 6; ++i)
        noise.push_back("Textures/BlueNoise/BlueNoise-0" + std::to_string(i) + "-SpecialChannel");
    // Only the three albedo arrays are expected as sRGB; blue noise and normals are data, not
    // colours. The base arrays have two paths, which also checks the order of the layers.
    const Expected arrays[] = {
        {"blueNoiseTextureArray", noise, false},
        {"baseAlbedoTextureArray", {"Textures/Ground/Grass", "Textures/Ground/Rock"}, true},
        {"baseNormalTextureArray", {"Textures/Ground/GrassN", "Textures/Ground/RockN"}, false},
        {"coverAlbedoTextureArray", {"Textures/Ground/Moss"}, true},
        {"coverNormalTextureArray", {"Textures/Ground/MossN"}, false},
        {"verticalAlbedoTextureArray", {"Textures/Ground/Cliff"}, true},
        {"verticalNormalTextureArray", {"Textures/Ground/CliffN"}, false},
    };
    // All seven arrays go through the same checks, so the trace puts the array's name into a
    // failure message. A failed ASSERT leaves the whole test, not just this round of the loop.
    for (const Expected& e : arrays) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(texture(e.name), nullptr);
        auto specs = m_manager->getFileSpecs(e.name);
        ASSERT_EQ(specs.count(), 1);
        // The cast yields null for any other kind of spec, so the check after it must come before
        // the first use of its fields.
        auto* spec = dynamic_cast<kj::FileSpecTex2DArray*>(specs[0].get());
        ASSERT_NE(spec, nullptr);
        std::vector<std::string> paths;
        for (const kj::String& path : spec->paths)
            paths.push_back(path.cStr());
        EXPECT_EQ(paths, e.paths);
        EXPECT_EQ(spec->options.srgb, e.srgb);
        EXPECT_EQ(int(spec->options.format), 31);
        EXPECT_EQ(spec->options.filterMode, 2);
        EXPECT_FALSE(spec->options.generateMips);
        EXPECT_EQ(spec->options.skipMipLevels, 1);
    }
}

} // namespace
