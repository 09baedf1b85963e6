/*
 * Builds the lookup table that ties biome names, 16-bit ids, colours and textures together, and
 * uses it to turn images into biome grids and grids back into images. An id is a hash of the
 * biome's name, and the table's lists run in parallel, so one index reaches all the data of an
 * entry. The table must be created first; collectTerrainTextures then needs a filled grid, because
 * it gathers textures only for biomes that occur in it. Where entries share a name, a colour or an
 * id, the first one wins in lookups.
 */
#include "worldgen/BiomeTable.h"

#include "engine/core/Exception.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Stream.h"
#include "engine/render/Image.h"
#include "worldgen/Grid.h"

#include <cstring>
#include <vector>

namespace {

// Every biome id depends on this seed, so changing it renumbers them all.
constexpr uint32_t kBiomeSeed = 0xcafebabe;

// Needs r from 1 to 31, as a shift by 32 is undefined; the callers here pass 13 and 15.
uint32_t rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

bool sameColor(const kj::RGBA& a, const kj::RGBA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

// The public MurmurHash3 for 32-bit output. Whole 4-byte blocks are mixed first, then the 0 to 3
// bytes left over, then the length. Seven bytes make one block and a tail of three.
uint32_t murmurHash3_x86_32(const void* data, int32_t length, uint32_t seed)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int32_t blocks = length / 4;
    const uint32_t c1 = 0xcc9e2d51, c2 = 0x1b873593;
    uint32_t h = seed;
    for (int32_t i = 0; i < blocks; ++i) {
        // Assembling the block byte by byte fixes the order as little-endian and puts no alignment
        // demand on data, so a name hashes alike on every platform.
        uint32_t k = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                     uint32_t(bytes[4 * i + 3]) << 24;
        k *= c1;
        k = rotl(k, 15);
        k *= c2;
        h ^= k;
        h = rotl(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const uint8_t* tail = bytes + 4 * blocks;
    uint32_t k = 0;
    // The cases fall through on purpose: a tail of three bytes gathers bytes 2, 1 and 0 into k
    // before the single mix in case 1.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= uint32_t(length);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

void murmurHash3_32(const void* data, int32_t length, uint32_t* out)
{
    *out = murmurHash3_x86_32(data, length, kBiomeSeed);
}

// Keeps the low 16 bits, so a hash of 0x12345678 gives the id 0x5678. Different names can
// therefore meet in one id, which BiomeTable::create checks for. The name must not be null.
uint16_t biomeIdOfName(const char* name)
{
    uint32_t hash = 0;
    murmurHash3_32(name, int32_t(std::strlen(name)), &hash);
    return uint16_t(hash & 0xFFFF);
}

BiomeTable::~BiomeTable() = default;

// Appends to all seven lists at once; this keeps them the same length and lets one index serve
// them all.
void BiomeTable::appendEntry(const GenBiome& biome, uint16_t id, const kj::RGBA& minimap, const kj::RGBA& import)
{
    ids.append(id);
    names.append(biome.name);
    baseTextures.append(biome.baseTexture);
    coverTextures.append(biome.coverTexture);
    verticalTextures.append(biome.verticalTexture);
    minimapColors.append(minimap);
    importColors.append(import);
}

kj::AutoPtr<BiomeTable> BiomeTable::create(const BiomeParams& params)
{
    kj::AutoPtr<BiomeTable> table(new BiomeTable());
    const int32_t n = params.biomes.count();
    // Takes the spawners out of params, as copying a GenBiome does. The loop below can still read
    // names, textures and colours there, because those stay in the source.
    table->biomes = params.biomes;
    for (kj::Array<kj::String>* list : {&table->names, &table->baseTextures, &table->coverTextures, &table->verticalTextures})
        list->reserve(n + 2);
    table->ids.reserve(n + 2);
    table->minimapColors.reserve(n + 2);
    table->importColors.reserve(n + 2);

    for (const GenBiome& biome : params.biomes) {
        const uint16_t id = biomeIdOfName(biome.name.cStr());
        // These ids have a meaning of their own in grids, so a configured name that hashes to one
        // is refused.
        if (id == kTransparentId || id == kTransparentBlockingId || id == kNoBiome)
            throw kj::Exception(kj::String::format("BiomeTable: biome \"%s\" has the reserved id 0x%04x!",
                                                   biome.name.cStr(), unsigned(id)));
        // Only different names with one id are an error. Two biomes of the same name both enter
        // the table, and searches by name find the first.
        for (int32_t i = 0; i < table->ids.count(); ++i)
            if (table->ids[i] == id && !(table->names[i] == biome.name))
                throw kj::Exception(kj::String::format("BiomeTable: biomes \"%s\" and \"%s\" share the id 0x%04x!",
                                                       table->names[i].cStr(), biome.name.cStr(), unsigned(id)));
        table->appendEntry(biome, id, biome.minimapColor, biome.importColor);
    }

    // The two transparent entries follow the configured biomes, at indices n and n + 1. They have
    // no textures, and their import colour also serves as the minimap colour.
    GenBiome transparent;
    transparent.name = "Transparent";
    table->biomes.append(transparent);
    table->appendEntry(transparent, kTransparentId, params.importColorTransparentBiome, params.importColorTransparentBiome);
    GenBiome blocking;
    blocking.name = "TransparentBlocking";
    table->biomes.append(blocking);
    table->appendEntry(blocking, kTransparentBlockingId, params.importColorTransparentEnableOccupationWritesBiome,
                       params.importColorTransparentEnableOccupationWritesBiome);
    return table;
}

int32_t BiomeTable::findBiomeIndex(const char* name) const
{
    const char* wanted = name ? name : "";
    for (int32_t i = 0; i < names.count(); ++i)
        if (names[i] == wanted)
            return i;
    return -1;
}

uint16_t BiomeTable::findBiomeId(const char* name) const
{
    const int32_t index = findBiomeIndex(name);
    return index < 0 ? kNoBiome : ids[index];
}

// Samples the image at the centre of each grid cell and stores the id of the entry with that
// import colour. Unless width and height are both positive, the grid takes the image's size. The
// grid is replaced before the first pixel is matched, so after an unknown colour throws it holds
// only part of the result.
Grid16& BiomeTable::loadBiomeImage(Grid16& grid, kj::FileSystem& files, const char* path, int32_t width,
                                   int32_t height) const
{
    kj::Image image;
    {
        kj::AutoPtr<kj::InStream> stream = files.openRead(path);
        image.load(*stream);
    }
    const int32_t W = image.width(), H = image.height();
    const int32_t w = width > 0 && height > 0 ? width : W;
    const int32_t h = width > 0 && height > 0 ? height : H;
    grid = Grid16(w, h);
    const float ratioX = float(W) / float(w), ratioY = float(H) / float(h);
    int32_t lastMatch = -1; // neighbouring pixels mostly share a colour
    for (int32_t j = 0; j < h; ++j) {
        const int32_t sy = int32_t((float(j) + 0.5f) * ratioY);
        for (int32_t i = 0; i < w; ++i) {
            const int32_t sx = int32_t((float(i) + 0.5f) * ratioX);
            // Grid row 0 comes from the bottom of the image's row order. With 4 image rows and 2
            // grid rows, j = 0 gives sy = 1 and reads row 2, and j = 1 gives sy = 3 and reads row
            // 0. The clamps guard against rounding up to the image's size.
            const kj::RGBA& pixel = image.pixel(sx < W ? sx : W - 1, H - 1 - (sy < H ? sy : H - 1));
            int32_t match = -1;
            if (lastMatch >= 0 && sameColor(importColors[lastMatch], pixel)) {
                match = lastMatch;
                // an earlier entry of the same colour would have matched first
                for (int32_t k = 0; k < lastMatch && match == lastMatch; ++k)
                    if (sameColor(importColors[k], pixel))
                        match = k;
            } else {
                // The scan runs in table order, so a configured biome with the import colour of a
                // transparent entry takes that entry's pixels.
                for (int32_t k = 0; k < importColors.count() && match < 0; ++k)
                    if (sameColor(importColors[k], pixel))
                        match = k;
            }
            if (match < 0 || ids[match] == kNoBiome)
                throw kj::Exception(kj::String::format("%s: color (%i, %i, %i, %i) does not match any biome!", path,
                                                       int(pixel.r), int(pixel.g), int(pixel.b), int(pixel.a)));
            lastMatch = match;
            grid.at(i, j) = ids[match];
        }
    }
    return grid;
}

// Gives each table entry the index of its texture set, or -1 if its id is not in the grid. The
// index list is rebuilt on each call, while the sets already collected stay and can be matched
// again.
void BiomeTable::collectTerrainTextures(const Grid16& grid)
{
    // One flag for each value a 16-bit cell can hold, so no cell needs a range check.
    std::vector<bool> present(65536, false);
    bool any = false;
    for (int64_t i = 0; i < grid.cellCount(); ++i) {
        present[grid.cells()[i]] = true;
        any = true;
    }
    textureSetIndices.clear();
    for (int32_t v = 0; v < ids.count(); ++v) {
        int32_t index = -1;
        if (any && present[ids[v]]) {
            // A set is the same when each of the three names is the same (not merely contained);
            // an empty name goes with any set, so the transparent entries take the first one.
            const kj::String baseAlbedo = kj::String::format("%s-Albedo", baseTextures[v].cStr());
            const kj::String coverAlbedo = kj::String::format("%s-Albedo", coverTextures[v].cStr());
            const kj::String verticalAlbedo = kj::String::format("%s-Albedo", verticalTextures[v].cStr());
            // The empty-name rule works one way: a biome without a name for a layer fits any set,
            // but a set created from an empty name is matched by its stored text.
            auto fits = [](const kj::String& name, const kj::String& setName, const kj::String& albedo) {
                return name.isEmpty() || setName == albedo;
            };
            for (int32_t w = 0; w < baseAlbedoTextures.count() && index < 0; ++w)
                if (fits(baseTextures[v], baseAlbedoTextures[w], baseAlbedo) &&
                    fits(coverTextures[v], coverAlbedoTextures[w], coverAlbedo) &&
                    fits(verticalTextures[v], verticalAlbedoTextures[w], verticalAlbedo))
                    index = w;
            if (index < 0) {
                // The index is read before the appends, and the six lists grow together, so it is
                // valid in each of them. Two biomes with the same three names share one set, the
                // first at index 0.
                index = baseAlbedoTextures.count();
                baseAlbedoTextures.append(baseAlbedo);
                baseNormalTextures.append(kj::String::format("%s-Normal", baseTextures[v].cStr()));
                coverAlbedoTextures.append(coverAlbedo);
                coverNormalTextures.append(kj::String::format("%s-Normal", coverTextures[v].cStr()));
                verticalAlbedoTextures.append(verticalAlbedo);
                verticalNormalTextures.append(kj::String::format("%s-Normal", verticalTextures[v].cStr()));
            }
        }
        textureSetIndices.append(index);
    }
}

// Paints each cell in the minimap colour of its id. Pixels follow the grid's cell order, without
// the row reversal of loadBiomeImage.
void fillBiomeColorImage(const BiomeTable& table, const Grid16& grid, kj::Image& image)
{
    // An image that already has the right size keeps its pixel storage and is overwritten in
    // place.
    if (image.width() != grid.width() || image.height() != grid.height())
        image.allocatePixels(grid.width(), grid.height());
    if (grid.isEmpty())
        return;
    // The colour of every id, the first entry of an id winning.
    std::vector<kj::RGBA> colors(65536, kj::RGBA(255, 0, 255, 255));
    // Needed because magenta, the colour of ids that are not in the table, could also be a biome's
    // own colour and so can't mark an unset slot.
    std::vector<bool> seen(65536, false);
    for (int32_t i = 0; i < table.ids.count(); ++i)
        if (!seen[table.ids[i]]) {
            seen[table.ids[i]] = true;
            colors[table.ids[i]] = table.minimapColors[i];
        }
    kj::RGBA* pixels = image.pixels();
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        pixels[i] = colors[grid.cells()[i]];
}
