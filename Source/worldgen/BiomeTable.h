#pragma once
// BiomeTable: the biome lookup of one generated world, built once from its BiomeParams. Biome
// grids (Grid16) hold biome ids: the low 16 bits of MurmurHash3_x86_32 of the name with the
// seed 0xcafebabe. After the configured biomes come two entries: "Transparent" (id 0) and
// "TransparentBlocking" (id 0xFFFE); 0xFFFF means no biome. All per-entry lists are index-aligned.
//
//   kj::AutoPtr<BiomeTable> table = BiomeTable::create(params);
//   uint16_t grass = table->findBiomeId("Grass");     // 0xFFFF when there is none
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "worldgen/BiomeParams.h"

#include <cstdint>

class Grid16;
namespace kj {
class FileSystem;
class Image;
}

// MurmurHash3_x86_32 of length bytes with a seed; murmurHash3_32 uses the seed of biome ids.
uint32_t murmurHash3_x86_32(const void* data, int32_t length, uint32_t seed);
void murmurHash3_32(const void* data, int32_t length, uint32_t* out);
// The id a biome name gets.
uint16_t biomeIdOfName(const char* name);

class BiomeTable {
public:
    static constexpr uint16_t kTransparentId = 0;
    static constexpr uint16_t kTransparentBlockingId = 0xFFFE;
    static constexpr uint16_t kNoBiome = 0xFFFF;

    // Builds the table. Two different names with the same id, or a name whose id is one of the
    // three reserved ones, throw kj::Exception (a name configured twice keeps its first entry).
    static kj::AutoPtr<BiomeTable> create(const BiomeParams& params);
    ~BiomeTable();

    int32_t count() const noexcept { return ids.count(); }
    // Position of the first entry of that exact name, -1 when none (null reads as "").
    int32_t findBiomeIndex(const char* name) const;
    // Its id, or kNoBiome.
    uint16_t findBiomeId(const char* name) const;

    // Reads the image at path from files (bottom row into grid row 0) and fills grid with the id
    // of the first entry whose import colour equals each sampled pixel; the grid takes the
    // image's size when width or height is 0 or less, else width x height sampled at cell
    // centres. A pixel matching no entry throws kj::Exception "%s: color (%i, %i, %i, %i) does
    // not match any biome!"; the file system's and the decoder's exceptions pass through.
    Grid16& loadBiomeImage(Grid16& grid, kj::FileSystem& files, const char* path, int32_t width, int32_t height) const;

    // Gives every entry whose id occurs in the grid the texture set of its base, cover and
    // vertical texture names, appending the sets still missing (sets of earlier calls stay);
    // an empty name fits any set's name. Entries that do not occur get -1.
    void collectTerrainTextures(const Grid16& grid);

    kj::Array<GenBiome> biomes;
    kj::Array<uint16_t> ids;
    kj::Array<kj::String> names;
    kj::Array<kj::String> baseTextures;
    kj::Array<kj::String> coverTextures;
    kj::Array<kj::String> verticalTextures;
    kj::Array<int32_t> textureSetIndices;
    kj::Array<kj::String> baseAlbedoTextures;
    kj::Array<kj::String> baseNormalTextures;
    kj::Array<kj::String> coverAlbedoTextures;
    kj::Array<kj::String> coverNormalTextures;
    kj::Array<kj::String> verticalAlbedoTextures;
    kj::Array<kj::String> verticalNormalTextures;
    kj::Array<kj::RGBA> minimapColors;
    kj::Array<kj::RGBA> importColors;

private:
    BiomeTable() = default;
    void appendEntry(const GenBiome& biome, uint16_t id, const kj::RGBA& minimap, const kj::RGBA& import);
};

// Writes the minimap colour of each cell's biome into the image (given the grid's size); ids no
// entry carries are opaque magenta (255, 0, 255, 255).
void fillBiomeColorImage(const BiomeTable& table, const Grid16& grid, kj::Image& image);
