/*
 * Turns the texture directory and the biome table's name lists into lists of paths and hands them
 * to the resource manager, the noise first and then the ground arrays. One options object passes
 * through all the registrations with only its sRGB switch changing, so a change to any other
 * option affects every array.
 */
#include "session/WorldTextureArrays.h"

#include "engine/assets/FileSpec.h"
#include "engine/assets/ResourceManager.h"
#include "engine/core/Array.h"
#include "engine/core/Path.h"
#include "engine/core/String.h"
#include "engine/render/TexFormat.h"
#include "worldgen/BiomeTable.h"

namespace {

// Keeps order and count: path i belongs to name i, and an empty list stays empty.
kj::Array<kj::String> joined(const kj::String& directory, const kj::Array<kj::String>& names)
{
    kj::Array<kj::String> paths;
    for (const kj::String& name : names)
        paths.append(kj::joinPath(directory.cStr(), name.cStr()));
    return paths;
}

} // namespace

void registerWorldTextureArrays(kj::ResourceManager& resources, const char* textureDirectory,
                                const BiomeTable& biomes, int32_t mipLevel)
{
    const kj::String textures(textureDirectory ? textureDirectory : "");
    const kj::String ground = textures + "/Ground/";
    const kj::String blueNoise = textures + "/BlueNoise/";

    kj::TextureLoadOptions options;
    options.format = TexFormat(31);
    options.filterMode = 2;
    options.generateMips = false;
    options.skipMipLevels = mipLevel;

    kj::Array<kj::String> noise;
    // Gives BlueNoise-01-SpecialChannel up to BlueNoise-06-SpecialChannel; the literal 0 pads
    // single digits only.
    for (int32_t i = 1; i <= 6; ++i)
        noise.append(kj::joinPath(blueNoise.cStr(), kj::String::format("BlueNoise-0%i-SpecialChannel", i).cStr()));
    options.srgb = false;
    resources.registerTextureArray("blueNoiseTextureArray", noise, options);

    const struct {
        const char* name;
        // A reference into the biome table, not a copy.
        const kj::Array<kj::String>& files;
        bool isAlbedo;
    } arrays[] = {
        {"baseAlbedoTextureArray", biomes.baseAlbedoTextures, true},
        {"baseNormalTextureArray", biomes.baseNormalTextures, false},
        {"coverAlbedoTextureArray", biomes.coverAlbedoTextures, true},
        {"coverNormalTextureArray", biomes.coverNormalTextures, false},
        {"verticalAlbedoTextureArray", biomes.verticalAlbedoTextures, true},
        {"verticalNormalTextureArray", biomes.verticalNormalTextures, false},
    };
    for (const auto& array : arrays) {
        // Set on every pass, since a normal map would otherwise inherit true from the albedo array
        // before it and have its vectors bent by colour decoding.
        options.srgb = array.isAlbedo;
        resources.registerTextureArray(array.name, joined(ground, array.files), options);
    }
}
