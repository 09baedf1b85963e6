/*
 * Bakes the terrain's lookup textures from the world's grids and gathers the ground splats of its
 * placed objects. The build functions only fill payloads in memory; createAndRegister then makes a
 * texture of each, puts it under its fixed name and frees the payload.
 * World::Impl::bakeTerrainTextures runs the whole sequence: masks, heights, noise, then splats,
 * and at the end hands the splats to bakeWorldTerrain. World::onResize repeats it, and
 * registerOrSwapTexture lets that happen without changing the address of a registered D3D11
 * texture.
 */
#include "session/TerrainTextures.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/InstanceComponents.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TexFormat.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureEnums.h"
#include "engine/render/TextureFile.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "game/State.h"
#include "game/factory/EntityFactory.h"
#include "renderer/MeshRenderer.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"
#include "worldgen/Noise.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace {

bool sameColour(const kj::RGBA& a, const kj::RGBA& b) noexcept
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

[[noreturn]] void throwMissing(const char* name, const char* type)
{
    throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found", name, type));
}

kj::AutoPtr<kj::TextureData> newPayload(int32_t width, int32_t height, int32_t levels, TexFormat format)
{
    return kj::AutoPtr<kj::TextureData>(
        new kj::TextureData(width, height, levels, format, TextureDataPolicy::CreateMemory, nullptr, false));
}

void createAndRegister(const char* name, kj::FilterMode filter, kj::AutoPtr<kj::TextureData>& payload, bool generateMips)
{
    // A null payload, as an empty grid gives, changes nothing: a texture registered earlier under
    // this name stays in place.
    if (!payload)
        return;
    registerOrSwapTexture(RendererD3D11::createTexture2D(kj::String(name), int32_t(filter), *payload, generateMips));
    payload.reset();
}

} // namespace

void buildBiomeMaskTextures(const Grid16& grid, BiomeTable& table, BiomeMaskPayloads& out)
{
    // Cleared before the early return, so an empty grid cannot leave the payloads of an earlier
    // call in out.
    out = BiomeMaskPayloads();
    // Must run before the loop, which reads the table's textureSetIndices.
    table.collectTerrainTextures(grid);
    const int32_t width = grid.width(), height = grid.height();
    if (grid.isEmpty() || width < 1 || height < 1)
        return;
    // The full chain down to one texel: 1024 x 512 gives log2(1024) + 1 = 11 levels, before the
    // cap. Only level 0 is written here.
    const int32_t chain = int32_t(std::floor(std::log2(double(std::max(width, height))) + 1.0));
    out.importColor = newPayload(width, height, std::min(chain, kj::TextureData::kMaxMipLevels), TexFormat::A8);
    out.blurMask = newPayload(width, height, 1, TexFormat::L8);
    out.blend = newPayload(width, height, 1, TexFormat::L8);

    const kj::RGBA importColour(180, 180, 250, 255), blurColour(0, 0, 0, 255), noBiome(255, 0, 255, 255);
    uint8_t* import = out.importColor->levels[0][0];
    uint8_t* blur = out.blurMask->levels[0][0];
    uint8_t* blend = out.blend->levels[0][0];
    // The lookup of the last id seen; neighbouring cells mostly share it.
    int32_t lastId = -1, lastIndex = -1;
    const int64_t cells = grid.cellCount();
    for (int64_t i = 0; i < cells; ++i) {
        const uint16_t id = grid.cells()[i];
        // Ids are 16 bits wide, so the initial -1 equals none of them and the first cell does a
        // search. An unknown id is remembered too, with lastIndex -1, so a run of such cells is
        // searched only once.
        if (int32_t(id) != lastId) {
            lastId = id;
            lastIndex = -1;
            for (int32_t b = 0; b < table.ids.count(); ++b)
                if (table.ids[b] == id) {
                    lastIndex = b;
                    break;
                }
        }
        const kj::RGBA& colour = lastIndex >= 0 ? table.importColors[lastIndex] : noBiome;
        import[i] = sameColour(colour, importColour) ? kBiomeMaskSet : 0;
        // The sense is the reverse of the import mask: a match gives 0.
        blur[i] = sameColour(colour, blurColour) ? 0 : kBiomeMaskSet;
        // The index is checked against this array separately, because it was found in ids; a biome
        // without an entry here uses layer 0.
        const int32_t layer = lastIndex >= 0 && lastIndex < table.textureSetIndices.count()
                                  ? table.textureSetIndices[lastIndex]
                                  : 0;
        blend[i] = uint8_t(layer & 0xFF);
    }
}

void createBiomeMaskTextures(BiomeMaskPayloads& payloads)
{
    // Only this payload has room for more than one level, so only here are mips generated. The
    // blur mask is sampled with Nearest, which keeps its values from mixing between cells.
    createAndRegister("BiomeImportColor", kj::FilterMode::Bilinear, payloads.importColor, true);
    createAndRegister("TerrainBlurMaskTexture", kj::FilterMode::Nearest, payloads.blurMask, false);
    createAndRegister("WorldBlendTexture", kj::FilterMode::Bilinear, payloads.blend, false);
}

int32_t heightTextureLevels(int32_t width, int32_t height) noexcept
{
    int32_t levels = 1;
    // A smaller side of 1024 goes 1024, 512, 256 and gives 3 levels; 256 or less gives 1. The
    // longer side has no influence.
    for (int32_t side = std::min(width, height); side > 256 && levels < kj::TextureData::kMaxMipLevels; side /= 2)
        ++levels;
    return levels;
}

kj::AutoPtr<kj::TextureData> buildHeightTexture(const FloatGrid& heights)
{
    const int32_t width = heights.width(), height = heights.height();
    if (heights.isEmpty() || width < 1 || height < 1)
        return kj::AutoPtr<kj::TextureData>();
    const int32_t levels = heightTextureLevels(width, height);
    kj::AutoPtr<kj::TextureData> data = newPayload(width, height, levels, TexFormat::R16);
    auto* top = reinterpret_cast<uint16_t*>(data->levels[0][0]);
    const int64_t cells = heights.cellCount();
    for (int64_t i = 0; i < cells; ++i) {
        // Heights are fractions of the world's extent; one outside 0..1 would wrap.
        const float h = std::clamp(heights.cells()[i], 0.0f, 1.0f);
        // Rounding up keeps any height clearly above zero from becoming 0: 0.5 gives 32767.5 and
        // is stored as 32768, while 1.0 gives 65535.
        top[i] = uint16_t(std::ceil(h * 65535.0f));
    }
    int32_t w = width, h = height;
    for (int32_t l = 1; l < levels; ++l) {
        // Each level is made from the one just above it, so they must be built in order. w and h
        // hold the extent of that upper level and also serve as its row stride.
        const auto* above = reinterpret_cast<const uint16_t*>(data->levels[0][l - 1]);
        auto* below = reinterpret_cast<uint16_t*>(data->levels[0][l]);
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        for (int32_t y = 0; y < nh; ++y)
            for (int32_t x = 0; x < nw; ++x) {
                // The clamps matter only for an extent of 1. With an odd width such as 5, the
                // lower level has 2 columns that read columns 0 to 3, so the last one does not
                // enter the average.
                const int32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                const int32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                // Summed in 32 bits, since four texels can reach 262140. The shift divides by 4
                // and rounds down.
                const uint32_t sum = uint32_t(above[int64_t(y0) * w + x0]) + above[int64_t(y0) * w + x1] +
                                     above[int64_t(y1) * w + x0] + above[int64_t(y1) * w + x1];
                below[int64_t(y) * nw + x] = uint16_t(sum >> 2);
            }
        w = nw;
        h = nh;
    }
    return data;
}

kj::AutoPtr<kj::TextureData> buildNoiseTexture(int32_t side, kj::Random& random)
{
    // The third level has a quarter of the side, which would be less than one texel.
    if (side < 4)
        return kj::AutoPtr<kj::TextureData>();
    kj::AutoPtr<kj::TextureData> data = newPayload(side, side, 3, TexFormat::L8);
    for (int32_t l = 0; l < 3; ++l) {
        const int32_t L = kj::textureLevelExtent(side, l);
        // The low 28 bits of a draw are scaled to 0..1 and then to -16..16; a draw of 0x08000000
        // gives 0. Each level takes three draws, so the number and order of draws decide the
        // picture for a given random state.
        float offsets[3];
        for (float& offset : offsets)
            offset = float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f) * 32.0f - 16.0f;
        uint8_t* texels = data->levels[0][l];
        // Every level spans the same 256 units of noise: a side of 128 steps by 2, a side of 64 by
        // 4.
        const float step = 256.0f / float(L);
        for (int32_t i = 0; i < L * L; ++i) {
            // The third coordinate grows by about 85.33 with each texel, not each row, so
            // neighbouring texels come from distant slices of the noise and do not blend smoothly
            // into one another.
            const float n = simplexNoise3D(float(i % L) * step + offsets[0], float(i / L) * step + offsets[1],
                                           float(i) * 256.0f * (1.0f / 3.0f) + offsets[2]);
            // Maps -1..1 to 0..255, with 0 becoming 127. The clamp comes before the narrowing, so
            // a slight overshoot cannot wrap round.
            texels[i] = uint8_t(std::clamp(int32_t(n * 0.5f * 255.0f + 127.5f), 0, 255));
        }
    }
    return data;
}

kj::Texture2D* registerOrSwapTexture(kj::Texture2D* texture)
{
    if (!texture)
        return nullptr;
    const kj::String name = texture->m_name;
    // Swapping needs both objects to be D3D11 textures. In any other case the new one is
    // registered under the name instead.
    if (kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> cell = kj::findResource<kj::Texture2D>(name.cStr()))
        if (kj::Texture2D* registered = cell->resource.get())
            if (dynamic_cast<kj::Texture2D_D3D11*>(registered) && dynamic_cast<kj::Texture2D_D3D11*>(texture)) {
                // After the swap the new object holds the old contents, so deleting it frees
                // those. The caller's pointer is then dead, and only the returned one may be used.
                registered->swap(*texture);
                delete texture;
                return registered;
            }
    kj::SharedPtr<kj::Texture2D> shared(texture);
    kj::registerResource<kj::Texture2D>(name.cStr(), shared);
    return texture;
}

TerrainSplat makeTerrainSplat(kj::Texture2D* brush, const kj::Vector3<float>& position,
                              const kj::Quaternion& orientation, const kj::Vector3<float>& halfExtents, float scale,
                              float intensity, float footprint)
{
    // A turn of 90 degrees about the vertical axis, computed once on first use.
    static const kj::Quaternion quarterTurn = [] {
        kj::Quaternion q;
        return kj::Quaternion::fromAxisAngle(q, {0.0f, 0.0f, 1.0f}, 1.57079637f);
    }();
    const kj::Quaternion q = quarterTurn * orientation;
    const kj::Vector3<float> u = kj::rotate(q, {1.0f, 0.0f, 0.0f});
    // The splat's heading is that of the turned x axis seen from above; any tilt is left out.
    const float angle = std::atan2(u.y, u.x);
    const kj::Vector3<float> e = kj::rotate(q, halfExtents);
    // Turning the extents and projecting them back on the splat's own axes restores x and y for an
    // upright object; for a tilted one the vertical extent enters too. The factor 2 makes full
    // sizes of half extents. Half extents (1, 2) at scale 1.5 give w = 3 and h = 6, and a
    // footprint of 2 makes them 6 and 12.
    const float k = 2.0f * scale, c = std::cos(angle), s = std::sin(angle);
    const float w = k * (e.x * c + e.y * s), h = k * (-e.x * s + e.y * c);
    TerrainSplat splat;
    splat.brush = brush;
    splat.records[0] = {position.x, position.y, angle, 0.0f};
    splat.records[1] = {0.0f, intensity, w * footprint, h * footprint};
    return splat;
}

kj::Texture2D* findRegisteredSplatTexture(const char* name)
{
    kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> cell = kj::findResource<kj::SubTexture2D>(name);
    // A cell can exist without a resource in it, so both are tested.
    return cell && cell->resource ? cell->resource->container : nullptr;
}

void collectTerrainSplats(const EntityFactory& factory, const SplatTextureLookup& find, TerrainSplatLists& out)
{
    const auto brush = [&](const char* name) {
        kj::Texture2D* texture = find(name);
        if (!texture)
            throwMissing(name, "SubTexture2D");
        return texture;
    };
    // Each list is made the size the factory's splats need before any is added.
    int32_t counts[3] = {};
    // This pass must use the same conditions as the one that adds, or the reserved sizes would not
    // fit. The comparisons count as 0 or 1.
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory.spawnInfos) {
        if (!info || info->templateName.isEmpty())
            continue;
        const char* name = info->templateName.cStr();
        const MapSplatComponent* splat = factory.getTemplateComponent<MapSplatComponent>(name);
        if (!splat || !factory.getTemplateComponent<InstanceComponent>(name))
            continue;
        counts[0] += splat->aoIntensity > 0.0f;
        counts[1] += splat->coverIntensity > 0.0f;
        counts[2] += splat->objectIntensity > 0.0f && !splat->objectSplatTextureName.isEmpty();
    }
    // The present count is included because splats already in out are kept and the new ones go
    // after them.
    out.occlusion.reserveExactly(out.occlusion.count() + counts[0]);
    out.cover.reserveExactly(out.cover.count() + counts[1]);
    out.object.reserveExactly(out.object.count() + counts[2]);
    kj::Texture2D* aoSplat = nullptr; // found with the first splat that needs it
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory.spawnInfos) {
        if (!info || info->templateName.isEmpty())
            continue;
        const char* name = info->templateName.cStr();
        const MapSplatComponent* splat = factory.getTemplateComponent<MapSplatComponent>(name);
        const InstanceComponent* instance = factory.getTemplateComponent<InstanceComponent>(name);
        if (!splat || !instance)
            continue;
        const auto add = [&](kj::Array<TerrainSplat>& list, kj::Texture2D* texture, float intensity, float footprint) {
            list.append(makeTerrainSplat(texture, info->position, info->orientation, instance->aabb.halfExtents,
                                         info->scaleFactor, intensity, footprint));
        };
        // The shared brush is looked up only when needed, so a missing one does not throw in a
        // world without occlusion splats.
        if (splat->aoIntensity > 0.0f) {
            if (!aoSplat)
                aoSplat = brush(kAoSplatTextureName);
            add(out.occlusion, aoSplat, splat->aoIntensity, 3.5f);
        }
        // Unlike the other two kinds, the cover texture comes from the component itself, and a
        // missing one is passed on as null instead of throwing.
        if (splat->coverIntensity > 0.0f) {
            const kj::SubTexture2D* cover = splat->coverSplatTexture.get();
            add(out.cover, cover ? cover->container : nullptr, splat->coverIntensity, 2.0f);
        }
        if (splat->objectIntensity > 0.0f && !splat->objectSplatTextureName.isEmpty()) {
            const kj::String path = "Mods/Trevinor/Textures/" + splat->objectSplatTextureName;
            add(out.object, brush(path.cStr()), splat->objectIntensity, 1.5f);
        }
    }
}

void World::Impl::bakeTerrainTextures()
{
    if (!worldMap || !biomeTable)
        return;
    BiomeMaskPayloads masks;
    buildBiomeMaskTextures(worldMap->biomes, *biomeTable, masks);
    createBiomeMaskTextures(masks);
    kj::AutoPtr<kj::TextureData> heights = buildHeightTexture(worldMap->heights);
    createAndRegister("WorldHeight", kj::FilterMode::Bilinear, heights, false);
    kj::Random noiseRandom;
    // Without a world description the side is 128, giving levels of 128, 64 and 32.
    kj::AutoPtr<kj::TextureData> noise =
        buildNoiseTexture(worldDescription ? worldDescription->worldParams.noiseTextureSize : 128, noiseRandom);
    createAndRegister("SimplexNoiseTexture", kj::FilterMode::Bilinear, noise, false);

    TerrainSplatLists splats;
    // A load failure is swallowed here, and the registry lookup then gives null.
    // collectTerrainSplats turns that null into its own exception, which nothing in this function
    // catches; the masks, heights and noise are registered by then.
    const SplatTextureLookup find = [this](const char* name) {
        if (GameGraphics* graphics = context->graphics)
            try {
                // Loaded on first use; a missing file is the lookup's failure.
                kj::TextureLoadParams options;
                graphics->getSubTexture(name, options, 0);
            } catch (const kj::Exception&) {
            }
        return findRegisteredSplatTexture(name);
    };
    // Without a factory the lists stay empty, and the terrain is still baked.
    if (entityFactory)
        collectTerrainSplats(*entityFactory, find, splats);

    // Without a renderer only the final bake is left out; the textures above have already been
    // replaced.
    MeshRenderer* renderer = context->meshRenderer;
    if (!renderer)
        return;
    // Two records a splat of the longest list: the most one brush's run can need.
    kj::Array<kj::Vector4<float>> scratch;
    // With 10 occlusion, 4 cover and 7 object splats this reserves 20 vectors, enough for each
    // list in turn.
    scratch.reserveExactly(2 * std::max({splats.occlusion.count(), splats.cover.count(), splats.object.count()}));
    const kj::SubTexture2D* water = waterPlane.albedo.get();
    bakeWorldTerrain(*renderer, splats, water ? water->container : nullptr, waterPlane.height, scratch);
}

void World::bakeTerrainTextures()
{
    m_impl->bakeTerrainTextures();
}

void World::onResize(int32_t width, int32_t height)
{
    Impl& w = *m_impl;
    GameContext& context = *w.context;
    if (const kj::SharedPtr<State> screen = context.stateManager ? context.getCurrentState() : kj::SharedPtr<State>())
        screen->resize(width, height);
    const float scale = context.config ? context.config->graphicsConfig.backbufferScale : 1.0f;
    // Near plane, far plane and field of view are handed back unchanged, so only the view size
    // differs. A width of 1920 at scale 0.5 becomes 960; fractions are cut off.
    if (PerspectiveCamera* camera = w.activeCamera)
        camera->setPerspective(0, 0, int32_t(float(width) * scale), int32_t(float(height) * scale), camera->nearPlane,
                               camera->farPlane, camera->fieldOfView);
    PerspectiveCamera& free = w.freeCamera.camera;
    free.setPerspective(0, 0, width, height, free.nearPlane, free.farPlane, free.fieldOfView);
    // While a job is running the bake is skipped and the textures stay as they were; this function
    // does not make up for it later.
    if (w.terrain && w.bubble && w.jobState.load() != JobState::Running)
        w.bakeTerrainTextures();
}
