// MeshRenderer: construction of the shared buffers and geometry, the mesh effects and their
// choice, the frame clock and the texture slots.
#include "renderer/MeshRenderer.h"

#include "engine/core/Exception.h"
#include "engine/gpu/Device.h"
#include "engine/render/Geometry.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextMeshBuffers.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/VertexLayout.h"
#include "renderer/LightingBlocks.h"
#include "world/render/BufferCells.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstring>

namespace {

// The uniform blocks in the order of the renderer's buffers; the first two are texture buffers.
const kj::RTTIType* uniformBlockType(int32_t index)
{
    // Each case number is also the index of the matching buffer in m_uniforms: uniformBuffer finds
    // a type here and returns the buffer at that index. A new block needs its case, its line in
    // the constructor and kUniformBlockCount changed together.
    switch (index) {
    case 0: return kj::typeOf<TransformsTextureBuffer>();
    case 1: return kj::typeOf<MeshOpacitiesTextureBuffer>();
    case 2: return kj::typeOf<PerObjectUniforms>();
    case 3: return kj::typeOf<InstancingInfoUniforms>();
    case 4: return kj::typeOf<CameraUniforms>();
    case 5: return kj::typeOf<FogUniforms>();
    case 6: return kj::typeOf<WeatherUniforms>();
    case 7: return kj::typeOf<ForwardRendererUniforms>();
    case 8: return kj::typeOf<PostProcessUniforms>();
    case 9: return kj::typeOf<LightUniforms>();
    case 10: return kj::typeOf<PointLightUniforms>();
    case 11: return kj::typeOf<CascadeShadowUniforms>();
    case 12: return kj::typeOf<MaterialUniforms>();
    case 13: return kj::typeOf<TextureUniforms>();
    case 14: return kj::typeOf<TerrainUniforms>();
    default: return nullptr;
    }
}

// The texture-slot records: the texture array, Texture0Resource to Texture12Resource, then the three
// block records.
const kj::RTTIType* resourceBlockType(int32_t index)
{
    // Index 0 is the texture array, so the record of texture slot s sits at s + 1; bindTexture
    // counts on that shift. The constructor also uses cases 0 to 13 to build its records by type.
    switch (index) {
    case 0: return kj::typeOf<TextureArray0Resource>();
    case 1: return kj::typeOf<Texture0Resource>();
    case 2: return kj::typeOf<Texture1Resource>();
    case 3: return kj::typeOf<Texture2Resource>();
    case 4: return kj::typeOf<Texture3Resource>();
    case 5: return kj::typeOf<Texture4Resource>();
    case 6: return kj::typeOf<Texture5Resource>();
    case 7: return kj::typeOf<Texture6Resource>();
    case 8: return kj::typeOf<Texture7Resource>();
    case 9: return kj::typeOf<Texture8Resource>();
    case 10: return kj::typeOf<Texture9Resource>();
    case 11: return kj::typeOf<Texture10Resource>();
    case 12: return kj::typeOf<Texture11Resource>();
    case 13: return kj::typeOf<Texture12Resource>();
    case 14: return kj::typeOf<GBufferResource>();
    case 15: return kj::typeOf<MaterialResource>();
    case 16: return kj::typeOf<TerrainMaterialResource>();
    default: return nullptr;
    }
}

// The registered effect of name; a missing one throws.
kj::Handle<kj::RenderEffect> effectNamed(const kj::String& name)
{
    return kj::getResource<kj::RenderEffect>(name.cStr());
}

// Indexed by bones per vertex; the empty first entry gives the name of the unskinned effect.
const char* const kBoneParts[5] = {"", "BoneCount1", "BoneCount2", "BoneCount3", "BoneCount4"};
// Indexed by variant, with the same numbers chooseEffect works out: 0 plain, 1 alpha-tested, 2
// fading.
const char* const kVariantParts[3] = {"", "AlphaTest", "AlphaTestLodFade"};

// "Render_" + group + bone part + variant part for every bone count and the first variants.
void findBlock(kj::Handle<kj::RenderEffect> (&block)[5][3], const char* group, int32_t variants)
{
    // For group "GBufferPass", b = 2 and v = 1 the name is
    // "Render_GBufferPassBoneCount2AlphaTest". Columns from variants upwards are not assigned, so
    // a block filled with 2 must not be read at column 2.
    for (int32_t b = 0; b < 5; ++b)
        for (int32_t v = 0; v < variants; ++v)
            block[b][v] = effectNamed(kj::String::format("Render_%s%s%s", group, kBoneParts[b], kVariantParts[v]));
}

// Keeps the row inside the five-row effect blocks: -1 becomes 0 and 7 becomes 4.
int32_t clampBones(int32_t boneCount) noexcept
{
    return boneCount < 0 ? 0 : boneCount > 4 ? 4 : boneCount;
}

} // namespace

MeshRenderer::MeshRenderer()
{
    m_mipDirty.reserve(16);
    // Draw entries refer to draw items by pointer, so growth of this array while entries exist
    // would leave them dangling. The whole capacity is therefore set aside up front.
    m_drawItems.reserve(kMaxDrawItems);
    m_opaqueEntries.reserve(kMaxDrawEntries);
    m_alphaEntries.reserve(kMaxDrawEntries);
    m_drawRecords.reserve(2048);
    m_freeSlots.reserve(4096);
    m_slotRecords.reserve(kMaxInstanceSlots);
    m_slotMatrices.reserve(kMaxInstanceSlots);
    // Runs before any buffer is created, so a missing effect throws out of the constructor before
    // that work is done.
    initGBufferEffects();

    // The order must follow uniformBlockType, since lookups pair the two by index alone.
    m_uniforms[0] = makeTextureBufferCell<int32_t(sizeof(TransformsTextureBuffer))>();
    m_uniforms[1] = makeTextureBufferCell<int32_t(sizeof(MeshOpacitiesTextureBuffer))>();
    m_uniforms[2] = makeUniformBufferCell<int32_t(sizeof(PerObjectUniforms))>();
    m_uniforms[3] = makeUniformBufferCell<int32_t(sizeof(InstancingInfoUniforms))>();
    m_uniforms[4] = makeUniformBufferCell<int32_t(sizeof(CameraUniforms))>();
    m_uniforms[5] = makeUniformBufferCell<int32_t(sizeof(FogUniforms))>();
    m_uniforms[6] = makeUniformBufferCell<int32_t(sizeof(WeatherUniforms))>();
    m_uniforms[7] = makeUniformBufferCell<int32_t(sizeof(ForwardRendererUniforms))>();
    m_uniforms[8] = makeUniformBufferCell<int32_t(sizeof(PostProcessUniforms))>();
    m_uniforms[9] = makeUniformBufferCell<int32_t(sizeof(LightUniforms))>();
    m_uniforms[10] = makeUniformBufferCell<int32_t(sizeof(PointLightUniforms))>();
    m_uniforms[11] = makeUniformBufferCell<int32_t(sizeof(CascadeShadowUniforms))>();
    m_uniforms[12] = makeUniformBufferCell<int32_t(sizeof(MaterialUniforms))>();
    m_uniforms[13] = makeUniformBufferCell<int32_t(sizeof(TextureUniforms))>();
    m_uniforms[14] = makeUniformBufferCell<int32_t(sizeof(TerrainUniforms))>();
    // 0x400000 bytes hold the 37449 transform slots of 112 bytes (4194288 bytes) with 16 to spare,
    // and 0x8000 bytes hold 8192 float opacities. Raising kTransformSlots or kOpacitySlots means
    // enlarging these blocks too.
    static_assert(sizeof(TransformsTextureBuffer) == 0x400000 && sizeof(MeshOpacitiesTextureBuffer) == 0x8000);
    // Pins the block layouts, so that an added or reordered member that changes a size stops the
    // build. Direct3D 11 wants constant buffers in multiples of 16 bytes, which all four sizes
    // are.
    static_assert(sizeof(CameraUniforms) == 1136 && sizeof(ForwardRendererUniforms) == 1552);
    static_assert(sizeof(CascadeShadowUniforms) == 560 && sizeof(TerrainUniforms) == 96);

    m_resources[14] = makeResourceBufferCell<GBufferResource>();
    m_resources[15] = makeResourceBufferCell<MaterialResource>();
    m_resources[16] = makeResourceBufferCell<TerrainMaterialResource>();
    for (int32_t i = 0; i < 14; ++i)
        m_resources[i] = kj::makeSharedCell(kj::makeResourceBuffer(*resourceBlockType(i)));

    // One oversized triangle covers the clip square from -1 to 1, leaving no diagonal seam between
    // two triangles. The texture coordinates are stretched to match: at clip (1, 1) they come to
    // (1, 0), at (-1, -1) to (0, 1), so the visible part spans exactly 0 to 1.
    const uint16_t triangle[3] = {0, 1, 2};
    DefaultVertex corners[3];
    corners[0].position = {-1.0f, -1.0f, 1.0f};
    corners[1].position = {3.0f, -1.0f, 1.0f};
    corners[2].position = {-1.0f, 3.0f, 1.0f};
    corners[0].texCoord0 = {0.0f, 1.0f};
    corners[1].texCoord0 = {2.0f, 1.0f};
    corners[2].texCoord0 = {0.0f, -1.0f};
    for (DefaultVertex& corner : corners)
        corner.color = kj::RGBA{255, 255, 255, 255};
    m_fullScreenTriangle = createTriangleGeometry(triangle, corners);

    // A ribbon of 256 segments, five vertices across.
    uint16_t ribbon[kTrailTriangles * 3];
    // Ends at 256 x 4 x 6 = 6144, exactly kTrailTriangles x 3. The loop bounds and the constant
    // must change together, or the writes run past the array.
    int32_t k = 0;
    for (int32_t row = 0; row < 256; ++row)
        for (int32_t column = 0; column < 4; ++column) {
            // The number of the quad's first vertex; n + 5 is the same column one row on. The last
            // quad (row 255, column 3) has n = 1278 and reaches vertex 1284, which is within
            // kTrailVertices and fits 16 bits.
            const int32_t n = 5 * row + column;
            const uint16_t quad[6] = {uint16_t(n), uint16_t(n + 1), uint16_t(n + 5),
                                      uint16_t(n + 1), uint16_t(n + 6), uint16_t(n + 5)};
            for (uint16_t index : quad)
                ribbon[k++] = index;
        }
    m_trailIndexBuffer = RendererD3D11::createIndexBuffer(int32_t(sizeof(ribbon)), 0, ribbon);
    // Created without contents and dynamic, because the ribbon's vertices change while the indices
    // above stay fixed. Users write it through trailVertices().
    m_trailVertexBuffer = RendererD3D11::createVertexBuffer(kTrailVertices * int32_t(sizeof(WeaponTrailVertex)),
                                                            kj::MemoryMappable::kDynamic, nullptr);
    m_trailGeometry = RendererD3D11::createGeometry(kj::createBatch<TriangleU16>(), m_trailIndexBuffer,
                                                    kj::createGeometry<WeaponTrailVertex>(), m_trailVertexBuffer);
    m_lightGeometry = makeDynamicGeometry(3, 3);

    m_lightVolumeInstances = RendererD3D11::createVertexBuffer(
        kLightVolumesPerDraw * int32_t(sizeof(PointLightVolumeInstance)), kj::MemoryMappable::kDynamic, nullptr);
    // The three arrays run in parallel, one entry for each vertex stream. The rate of 1 moves on
    // by one light record per instance.
    kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
    layouts.append(kj::createGeometry<PointLightVolumeInstance>());
    kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    buffers.append(m_lightVolumeInstances);
    kj::Array<int32_t> rates;
    rates.append(1);
    m_lightVolumeBatch = RendererD3D11::createBatch(layouts, buffers, rates);
}

// Defaulted here because the header only forward-declares types its members point to, such as
// DynamicGeometry.
MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::init(GameConfig* config, const kj::String& worldName, float sizeX, float sizeY, float heightScale)
{
    // Only the pointer is kept, so the configuration must outlive every use through config().
    m_config = config;
    m_worldName = worldName;
    // The z component is the height scale, not a third ground extent.
    m_worldSize = {sizeX, sizeY, heightScale};
}

void MeshRenderer::initGBufferEffects()
{
    // Looked up into a new table first, so that a missing effect leaves the one in use whole.
    EffectTable table;
    findBlock(table.gbuffer, "GBufferPass", 3);
    // Two variants only: shadow[b][2] stays empty, and the shadow branch of chooseEffect reads
    // columns 0 and 1.
    findBlock(table.shadow, "ShadowMap", 2);
    table.shadowGhost = effectNamed("Render_ShadowMapGhostShading");
    table.shadowLeaves = effectNamed("Render_ShadowMapLeaves");
    table.shadowLeavesAlphaTest = effectNamed("Render_ShadowMapLeavesAlphaTest");
    table.shadowSmoke = effectNamed("Render_ShadowMapSmoke");
    table.eyesWithBone = effectNamed("Render_GBufferEyesWithBone");
    table.eyes = effectNamed("Render_GBufferEyes");
    findBlock(table.rim, "GBufferRimShading", 3);
    findBlock(table.ghost, "GBufferGhostShading", 3);
    table.glowWithBone = effectNamed("Render_GBufferGlowWithBone");
    table.glow = effectNamed("Render_GBufferGlow");
    // Leaves have no bone dimension, so a skinned leaf part gets the same effect as an unskinned
    // one.
    for (int32_t v = 0; v < 3; ++v)
        table.leaves[v] = effectNamed(kj::String::format("Render_GBufferLeaves%s", kVariantParts[v]));
    table.cloud = effectNamed("Render_GBufferCloud");
    table.glassRefraction = effectNamed("Render_GBufferGlassRefraction");
    table.lightingDisabled = effectNamed("Render_GBufferLightingDisabled");
    table.snow = effectNamed("Render_GBufferSnow");
    table.smoke = effectNamed("Render_GBufferSmoke");
    table.water = effectNamed("Render_GBufferWater");
    m_effects = table;
}

// Decides by elimination: the shadow pass first, then the shaders with a fixed effect, then those
// with variants, and last the plain geometry-buffer block. Every early return depends on that
// order.
kj::RenderEffect* MeshRenderer::chooseEffect(Pass pass, SpecialShader shader, int32_t boneCount,
                                             bool hasAlphaTexture, float opacity) const noexcept
{
    const EffectTable& e = m_effects;
    const int32_t b = clampBones(boneCount);
    // Opacity is not consulted in this branch, so a part at 0.5 gets the same shadow effect as at
    // 1.
    if (pass == Pass::ShadowMap) {
        switch (shader) {
        case SpecialShader::Leaves:
            return hasAlphaTexture ? e.shadowLeavesAlphaTest.get() : e.shadowLeaves.get();
        case SpecialShader::Smoke:
            return e.shadowSmoke.get();
        case SpecialShader::Ghost:
            // The ghost shadow exists only unskinned; with bones the part falls through to the
            // skinned shadow block below.
            if (b == 0)
                return e.shadowGhost.get();
            break;
        default:
            break;
        }
        return e.shadow[b][hasAlphaTexture ? 1 : 0].get();
    }
    // These shaders ignore the alpha texture and the opacity. For glow and eyes only the presence
    // of bones counts, not their number.
    switch (shader) {
    case SpecialShader::Water: return e.water.get();
    case SpecialShader::LightingDisabled: return e.lightingDisabled.get();
    case SpecialShader::GlassRefraction: return e.glassRefraction.get();
    case SpecialShader::Cloud: return e.cloud.get();
    case SpecialShader::Snow: return e.snow.get();
    case SpecialShader::Smoke: return e.smoke.get();
    case SpecialShader::Glow: return b > 0 ? e.glowWithBone.get() : e.glow.get();
    case SpecialShader::Eyes: return b > 0 ? e.eyesWithBone.get() : e.eyes.get();
    default: break;
    }
    // Fading wins over alpha testing: opacity 0.5 gives 2 with or without an alpha texture, while
    // opacity 1 with one gives 1. A plain part with 2 bones at 0.5 thus gets
    // "Render_GBufferPassBoneCount2AlphaTestLodFade".
    const int32_t variant = opacity < 1.0f ? 2 : hasAlphaTexture ? 1 : 0;
    switch (shader) {
    case SpecialShader::Leaves: return e.leaves[variant].get();
    case SpecialShader::Rim: return e.rim[b][variant].get();
    case SpecialShader::Ghost: return e.ghost[b][variant].get();
    default: break;
    }
    // An empty variant falls back to the plain effect of the same bone count. Leaves, rim and
    // ghost returned above without this fallback.
    if (kj::RenderEffect* effect = e.gbuffer[b][variant].get())
        return effect;
    return e.gbuffer[b][0].get();
}

void MeshRenderer::updateClock(float step, float foliageRenderDistance)
{
    // Must be saved before the step is added, since the test below compares the two totals.
    m_previousTotalTime = m_totalTime;
    m_lastTimeStep = step;
    m_foliageRenderDistance = foliageRenderDistance;
    // Summed in double: a float near 131072 seconds could only move in steps of 1/64 second, and
    // short frames would be rounded or lost.
    m_totalTime = m_totalTime + double(step);
    // A step of 0 leaves the totals equal, so the animated time stands still. Only the current
    // step enters the wraps; steps of frames with the flag clear are not added later.
    if (frameParity && m_totalTime != m_previousTotalTime) {
        m_previousWrap01 = m_wrap01;
        // At 60 updates a second each one adds 0.000001, so the value takes about a million
        // updates to return to 0.
        m_wrap01 = std::fmod(step * 0.000001f * 60.0f + m_wrap01, 1.0f);
        // Wrapping at two pi keeps a sine or cosine of this value continuous across the jump.
        m_wrapTau = std::fmod(step + m_wrapTau, 6.2831855f);
    }
}

void MeshRenderer::bindTexture(int32_t slot, kj::Texture2D* texture)
{
    if (slot < 0 || slot > 12)
        return;
    // Slot 0 is record 1, because record 0 is the texture array; slot 12 is record 13.
    kj::ResourceBufferBase& buffer = **m_resources[slot + 1];
    constexpr int32_t kSlotBytes = int32_t(sizeof(kj::Texture2D*));
    void* bytes = buffer.map(0, kSlotBytes);
    // Writes the texture's address, not its pixels, and a null texture clears the slot. The copy
    // takes no reference, so the texture must live as long as draws use the slot.
    if (bytes)
        std::memcpy(bytes, &texture, sizeof(texture));
    // With a single level there is no chain to regenerate, so the list is not searched.
    if (texture && texture->m_numMipLevels >= 2) {
        for (MipDirtyEntry& entry : m_mipDirty) {
            if (entry.texture != texture || !entry.needsMips)
                continue;
            auto* deviceTexture = dynamic_cast<kj::Texture2D_D3D11*>(texture);
            kj::gpu::Device* device = RendererD3D11::device();
            if (deviceTexture && deviceTexture->view() && device)
                device->immediateContext().generateMips(*deviceTexture->view());
            // Later binds of the same target skip the work until it is marked dirty again.
            entry.needsMips = false;
            break;
        }
    }
    buffer.unmap(0, kSlotBytes);
}

void MeshRenderer::bindTextureByName(int32_t slot, const char* name)
{
    bindTexture(slot, kj::getResource<kj::Texture2D>(name).get());
}

void MeshRenderer::bindSubTextureByName(int32_t slot, const char* name)
{
    kj::SubTexture2D* sub = kj::getResource<kj::SubTexture2D>(name).get();
    // The slot gets the whole container; the sub-texture's rectangle is not part of the binding,
    // so the draw has to supply it by other means.
    bindTexture(slot, sub ? sub->container : nullptr);
}

const kj::SharedCell<kj::UniformBufferBase>& MeshRenderer::uniformBuffer(const kj::RTTIType& type) const
{
    // Compares descriptor addresses, so only the exact block type matches, and a type outside the
    // table ends in the exception.
    for (int32_t i = 0; i < kUniformBlockCount; ++i)
        if (uniformBlockType(i) == &type)
            return m_uniforms[i];
    throw kj::Exception(kj::String::format("MeshRenderer: no uniform buffer of type %s", type.name));
}

const kj::SharedCell<kj::ResourceBufferBase>& MeshRenderer::resourceBuffer(const kj::RTTIType& type) const
{
    // The same search by address over the texture-slot records.
    for (int32_t i = 0; i < kResourceBlockCount; ++i)
        if (resourceBlockType(i) == &type)
            return m_resources[i];
    throw kj::Exception(kj::String::format("MeshRenderer: no resource buffer of type %s", type.name));
}

const kj::SharedPtr<kj::GeometryBase>& MeshRenderer::quadList(int32_t quadCount)
{
    // A smaller count rebuilds too, so the geometry always holds exactly the quads asked for.
    // Callers alternating between counts pay for a rebuild each time, and the returned reference
    // shows the new list after the next rebuild.
    if (quadCount != m_quadCapacity) {
        m_quadList = makeQuadListGeometry(quadCount);
        // Set after the build, so if that throws, the old list and its count still agree.
        m_quadCapacity = quadCount;
    }
    return m_quadList;
}

kj::SharedPtr<kj::GeometryBase> makeQuadListGeometry(int32_t quadCount)
{
    // 32-bit indices, as 16 bits would run out after 16384 quads of four vertices.
    kj::Array<uint32_t> indices;
    indices.resize(quadCount * 6);
    for (int32_t q = 0; q < quadCount; ++q) {
        // Quad 2 starts at vertex 8 and draws (8, 9, 10) and (9, 10, 11). Both triangles follow
        // their shared edge in the same direction, so on a flat quad they face opposite ways and
        // back-face culling would drop one.
        const uint32_t first = uint32_t(4 * q);
        uint32_t* quad = &indices[6 * q];
        quad[0] = first;
        quad[1] = first + 1;
        quad[2] = first + 2;
        quad[3] = first + 1;
        quad[4] = first + 2;
        quad[5] = first + 3;
    }
    // A count of 0 passes null instead of asking an empty array for its data.
    const kj::SharedPtr<kj::IndexBufferBase> indexBuffer = RendererD3D11::createIndexBuffer(
        indices.count() * int32_t(sizeof(uint32_t)), 0, indices.count() > 0 ? indices.data() : nullptr);
    // No vertex buffer is attached: the VertexId layout leaves the vertex number as the shader's
    // input.
    return RendererD3D11::createGeometry(kj::createBatch<TriangleU32>(), indexBuffer, kj::createGeometry<VertexId>(),
                                         kj::SharedPtr<kj::VertexBufferBase>());
}
