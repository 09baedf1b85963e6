// MeshRenderer: the terrain and foliage pass. In the geometry-buffer pass it sets up the ground's
// uniforms and textures, draws a depth pre-pass of the nearest tiles, the meshes, the foliage,
// the tiles and then the water terrain; a shadow pass draws the meshes only.
#include "renderer/MeshRenderer.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/PlayerComponents.h"
#include "engine/render/Camera.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "game/SharedViews.h"
#include "game/WeatherUniformsUpload.h"
#include "renderer/Terrain.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <cstring>

namespace {

// renderTerrainAndFoliage runs one pass over the ground from start to end: camera block first,
// then bindings, then draws, then the matching unbinds. The helpers fill single uniform or texture
// blocks, and drawGeometries issues draws and returns the counts kept in m_groundDraws. One
// material block serves both meshes and foliage, so its refill has to wait until the meshes are
// drawn. The render lists are consumed: either kind of pass empties them, and the caller has to
// fill them again before the next.
kj::Texture2D* textureNamed(const char* name)
{
    return kj::getResource<kj::Texture2D>(name).get();
}

// Applies the effect's states and draws each geometry with its program: the (first index, index
// count) of ranges where given, else every index.
int32_t drawGeometries(const kj::Handle<kj::RenderEffect>& effect,
                       kj::GeometryBase* const* geometries, int32_t count, const kj::Array<kj::Vector2<int32_t>>& ranges = {})
{
    RendererD3D11::applyRenderStates(*effect.get());
    for (int32_t i = 0; i < count; ++i) {
        // Ranges pair with geometries by index; a geometry past the end of ranges gets -1, -1. Two
        // ranges for five geometries leave the last three drawn whole.
        const bool ranged = i < ranges.count();
        if (effect->program && geometries[i])
            kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*effect->program),
                                         static_cast<kj::GeometryD3D11&>(*geometries[i]),
                                         ranged ? ranges[i].x : -1, ranged ? ranges[i].y : -1);
    }
    // Counts what was passed in, so a null geometry skipped above is included.
    return count;
}

// The uniform blocks the pass binds, in binding order, by their index in the renderer's buffers.
const kj::RTTIType* const* boundUniformTypes(int32_t& count)
{
    static const kj::RTTIType* const types[] = {
        kj::typeOf<CameraUniforms>(),        kj::typeOf<MaterialUniforms>(),
        kj::typeOf<LightUniforms>(),         kj::typeOf<TerrainUniforms>(),
        kj::typeOf<WeatherUniforms>(),       kj::typeOf<InstancingInfoUniforms>(),
        kj::typeOf<TransformsTextureBuffer>(), kj::typeOf<MeshOpacitiesTextureBuffer>()};
    // Taken from the array, so a type added to the table is bound and unbound by the pass without
    // another edit.
    count = int32_t(sizeof(types) / sizeof(types[0]));
    return types;
}

const kj::RTTIType* const* boundResourceTypes(int32_t& count)
{
    static const kj::RTTIType* const types[] = {
        kj::typeOf<MaterialResource>(), kj::typeOf<TerrainMaterialResource>(), kj::typeOf<Texture0Resource>(),
        kj::typeOf<Texture1Resource>(), kj::typeOf<Texture3Resource>(),        kj::typeOf<Texture4Resource>(),
        kj::typeOf<Texture5Resource>(), kj::typeOf<Texture6Resource>(),        kj::typeOf<Texture7Resource>(),
        kj::typeOf<TextureArray0Resource>()};
    count = int32_t(sizeof(types) / sizeof(types[0]));
    return types;
}

} // namespace

void fillTerrainUniforms(const kj::Texture2D& blendMap, const TerrainRenderLists& lists,
                         const WeatherComponent* weather, TerrainUniforms& out)
{
    const float width = float(blendMap.m_baseWidth), height = float(blendMap.m_baseHeight);
    out.blendMapSize = {width, height};
    out.invBlendMapSize = {1.0f / width, 1.0f / height};
    out.tileScale = lists.invTileScale;
    if (!weather)
        return;
    const float s = weather->snowShaderStrength, d = weather->desertShaderStrength;
    // Snow strength s blends the tint from (0.8, 0.4, 0.25) at 0 to (0.6, 0.6, 0.8) at 1. The last
    // component is half of d moved towards s by the fraction s: s = 0.5 and d = 1 give 0.5 * 0.75
    // = 0.375.
    out.colorize = {0.8f - 0.19999999f * s, 0.4f + 0.20000002f * s, 0.25f + 0.55f * s, 0.5f * ((s - d) * s + d)};
}

void fillFoliageAtlasMaterial(MaterialResource& out)
{
    out.albedoAndSpec = textureNamed("Mods/Trevinor/Textures/CompressedAtlases/Foliage-Albedo-Atlas");
    out.normalTexture = textureNamed("Mods/Trevinor/Textures/CompressedAtlases/Foliage-Normal-Atlas");
    out.roughnessTexture = textureNamed("Mods/Trevinor/Textures/CompressedAtlases/Foliage-Roughness-Atlas");
    out.alpha = textureNamed("Mods/Trevinor/Textures/CompressedAtlases/Foliage-Alpha-Atlas");
}

void fillWaterTerrainMaterial(const WaterTerrainRenderData& water, MaterialResource& out)
{
    kj::Texture2D* height = textureNamed("WorldHeight");
    out.albedoAndSpec = water.albedo;
    out.normalTexture = water.normal;
    out.roughnessTexture = water.roughness;
    // The water has its height map in the slot where the foliage atlas has its alpha texture, so a
    // shader used with this material must read that slot as height.
    out.alpha = height;
}

void MeshRenderer::renderTerrainAndFoliage(const Camera& camera, TerrainRenderLists& lists,
                                           const WaterTerrainRenderData& water, Pass pass)
{
    const bool gbuffer = pass == Pass::GBuffer;
    // Must precede setupCameraUniforms, which copies these members into the camera block. With
    // several player rows the last one wins; a shadow pass keeps the values of the last
    // geometry-buffer pass.
    if (gbuffer)
        for (const shared::PlayerViewCursor& row : shared::playerView) {
            playerFootLeft = findBonePosition(row.instance, "Foot_L");
            playerFootRight = findBonePosition(row.instance, "Foot_R");
            playerHandLeft = findBonePosition(row.instance, "Hand_L");
            playerHandRight = findBonePosition(row.instance, "Hand_R");
            playerOrigin = findBonePosition(row.instance, "Master");
            if (row.player)
                playerFluteIntensity = row.player->fluteIntensity;
        }

    kj::Matrix44 viewProjection;
    // The matrix returned here also drives the culling of draw entries and the shadow draws below.
    setupCameraUniforms(viewProjection, camera, gbuffer ? kGBufferPass : kShadowPass);
    const kj::Matrix44 view = camera.view;

    int32_t uniformCount = 0, resourceCount = 0;
    const kj::RTTIType* const* uniformTypes = boundUniformTypes(uniformCount);
    const kj::RTTIType* const* resourceTypes = boundResourceTypes(resourceCount);
    for (int32_t i = 0; i < uniformCount; ++i)
        RendererD3D11::bindUniformBuffer(*uniformTypes[i], *uniformBuffer(*uniformTypes[i]));
    for (int32_t i = 0; i < resourceCount; ++i)
        RendererD3D11::bindResourceBuffer(*resourceTypes[i], (*resourceBuffer(*resourceTypes[i])).get());

    const shared::WeatherViewCursor* weather = shared::weatherView.isEmpty() ? nullptr : &shared::weatherView[0];
    if (gbuffer) {
        m_groundDraws = GroundDrawCounts{};
        // Flipped after the camera block was written, so that block carries the parity from before
        // this pass. Shadow passes do not flip it.
        frameParity = !frameParity;
        kj::SubTexture2D* nullSub = kj::getResource<kj::SubTexture2D>("null texture").get();
        kj::Texture2D* nullTexture = nullSub ? nullSub->container : nullptr;
        // Fixed indices stand for block types: 15 is mapped as MaterialResource here and again for
        // the foliage, so renumbering the buffers means changing both places.
        kj::ResourceBufferBase& material = **m_resources[15];
        if (auto* slots = static_cast<MaterialResource*>(material.map(0, int32_t(sizeof(MaterialResource))))) {
            // Replaces the foliage atlas that the previous geometry-buffer pass left in this
            // block.
            slots->albedoAndSpec = slots->normalTexture = slots->roughnessTexture = slots->alpha = nullTexture;
        }
        material.unmap(0, int32_t(sizeof(MaterialResource)));
        fillTerrainMaterialResource(**m_resources[16], nullTexture);

        // The slot numbers follow the TextureN types in the bound table; slot 2 appears in
        // neither.
        bindTextureByName(0, "SimplexNoiseTexture");
        bindTextureByName(1, "WorldBlendTexture");
        bindSubTextureByName(3, "PreviousDepth");
        bindSubTextureByName(4, "TerrainCover");
        bindTextureByName(5, "BiomeImportColor");
        bindSubTextureByName(6, "TerrainColor");
        bindTextureByName(7, "TerrainBlurMaskTexture");

        // With no weather entity the weather block and the tint keep what they held.
        if (weather)
            uploadWeatherUniforms(*m_uniforms[6], *weather);
        kj::UniformBufferBase& terrainBlock = **m_uniforms[14];
        // This texture must be loaded before the pass, because its size is read through the
        // pointer.
        kj::Texture2D* blend = textureNamed("WorldBlendTexture");
        if (auto* block = static_cast<TerrainUniforms*>(terrainBlock.map(0, int32_t(sizeof(TerrainUniforms)))))
            fillTerrainUniforms(*blend, lists, weather ? weather->weather : nullptr, *block);
        terrainBlock.unmap(0, int32_t(sizeof(TerrainUniforms)));
        kj::ResourceBufferBase& arrays = **m_resources[0];
        kj::Texture2D* blueNoise = textureNamed("blueNoiseTextureArray");
        // The block holds a texture pointer, so the bytes copied are those of the pointer and not
        // texels.
        if (void* bytes = arrays.map(0, int32_t(sizeof(kj::Texture2D*))))
            std::memcpy(bytes, &blueNoise, sizeof(blueNoise));
        arrays.unmap(0, int32_t(sizeof(kj::Texture2D*)));

        // Takes the front of the list, so lists.terrain must arrive ordered nearest first; the
        // minimum covers a list shorter than kDepthPassTiles.
        m_groundDraws.depthTiles =
            drawGeometries(kj::getResource<kj::RenderEffect>("Render_DepthPassTerrain"), lists.terrain.data(),
                           std::min(kDepthPassTiles, lists.terrain.count()));
    } else {
        bindSubTextureByName(0, "null texture");
    }

    clearDrawEntries();
    // In the geometry-buffer pass the meshes come after the depth pass's tiles: what the terrain
    // proves hidden behind those passes no sample.
    MeshOcclusion occlusion;
    const MeshOcclusion* used = nullptr;
    // Declared outside the branch because occlusion.wind may point at it until collectDrawEntries
    // returns.
    kj::Vector3<float> wind;
    if (gbuffer && lists.ground) {
        used = &occlusion;
        const Terrain* ground = lists.ground;
        const kj::Vector3<float> eye = camera.getPosition();
        occlusion.isBoxHidden = [ground, eye](const kj::Vector3<float>& lo,
                                              const kj::Vector3<float>& hi) {
            return ground->isBoxHidden(eye, lo, hi);
        };
        if (weather) {
            wind = weather->particleGlobalForce->globalForce;
            occlusion.wind = &wind;
        }
    }
    // Collecting only appends, hence the clear above. Sorting also moves the hidden entries to
    // their own list, so it must run before the draws.
    collectDrawEntries(pass, viewProjection, used);
    sortDrawEntries();
    if (gbuffer) {
        drawInstanceBatches(view, water);
        // Comes after the draw, since it overwrites the previous poses with the current ones, and
        // before the clear, since it walks the entry lists.
        refreshPreviousPoses();
    } else {
        drawShadowInstanceBatches(viewProjection);
        ++shadowPassCounter;
    }
    // The entries point into m_drawItems, which beginMeshes empties, so none may outlive the pass.
    clearDrawEntries();

    if (gbuffer) {
        const kj::Handle<kj::RenderEffect> foliage = kj::getResource<kj::RenderEffect>("Render_GBufferPassFoliageAnimated");
        kj::ResourceBufferBase& material = **m_resources[15];
        MaterialResource atlas;
        fillFoliageAtlasMaterial(atlas);
        if (auto* slots = static_cast<MaterialResource*>(material.map(0, int32_t(sizeof(MaterialResource))))) {
            slots->albedoAndSpec = atlas.albedoAndSpec;
            slots->normalTexture = atlas.normalTexture;
            slots->roughnessTexture = atlas.roughnessTexture;
            slots->alpha = atlas.alpha;
        }
        material.unmap(0, int32_t(sizeof(MaterialResource)));
        m_groundDraws.foliage = drawGeometries(foliage, lists.foliage.data(), lists.foliage.count(),
                                               lists.foliageRanges);
    }
    // Ranges match foliage by index, so the two are emptied together, in a shadow pass as well.
    lists.foliage.removeAll();
    lists.foliageRanges.removeAll();
    if (gbuffer) {
        // Draws the whole list, including the tiles already laid down by the depth pass, so the
        // list is emptied only after this.
        m_groundDraws.tiles = drawGeometries(kj::getResource<kj::RenderEffect>("Render_GBufferPassTerrain"),
                                             lists.terrain.data(), lists.terrain.count());
        // After the opaque ground, whose depth leaves the water's shader only the open water.
        drawWaterTerrain(water);
    }
    lists.terrain.removeAll();

    // Walks the same tables as the binding above, so nothing bound from them stays bound for later
    // passes.
    for (int32_t i = resourceCount - 1; i >= 0; --i)
        RendererD3D11::unbindResourceBuffer(*resourceTypes[i], (*resourceBuffer(*resourceTypes[i])).get());
    for (int32_t i = 0; i < uniformCount; ++i)
        RendererD3D11::unbindUniformBuffer(*uniformTypes[i], *uniformBuffer(*uniformTypes[i]));
}
