// The terrain bakes: splats, the colour bake and the large-scale occlusion bake.
#include "renderer/TerrainBake.h"

#include "engine/io/Log.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "renderer/LightingBlocks.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Hands out a raw pointer, so callers hold no reference of their own to the texture.
kj::Texture2D* namedTexture(const char* name)
{
    return kj::getResource<kj::Texture2D>(name).get();
}

} // namespace

// The records are read in pairs, one pair to a quad, and go up through a uniform buffer in
// batches. The vertex shader finds its pair by vertex number, so every batch is copied to the
// start of the buffer and drawn from index 0.
SplatDrawCount drawSplatMap(MeshRenderer& renderer, const kj::Array<kj::Vector4<float>>& records,
                            kj::RenderEffect& effect, kj::Texture2D& brush)
{
    SplatDrawCount drawn;
    const int32_t count = records.count();
    if (count == 0)
        return drawn;
    // Half a quad cannot be drawn, so a lone record is logged and nothing is bound.
    if (count == 1) {
        print_message("Too few data points (%d) in draw splat map!\n", count);
        return drawn;
    }
    bindResources<Texture0Resource>(renderer);
    bindUniforms<TransformsTextureBuffer>(renderer);
    bindUniforms<TextureUniforms>(renderer);
    // The shared quad list holds 131,072 quads, exactly what a full batch of 262,144 records
    // needs, so one list serves every batch.
    const kj::SharedPtr<kj::GeometryBase>& quads = renderer.quadList(kSplatQuadCapacity);

    const kj::Vector3<float>& world = renderer.worldSize();
    writeUniforms<TextureUniforms>(renderer, [&](TextureUniforms& block) {
        block.texSize = {float(brush.m_baseWidth), float(brush.m_baseHeight)};
        // Despite its name this holds one over the world's x and y extent, not one over the brush
        // size: a world 1000 units wide gives 0.001.
        block.invTexSize = {1.0f / world.x, 1.0f / world.y};
    });
    renderer.bindTexture(0, &brush);
    RendererD3D11::applyRenderStates(effect);

    kj::UniformBufferBase& buffer = **renderer.uniformBuffer(*kj::typeOf<TransformsTextureBuffer>());
    constexpr int32_t kRecordBytes = int32_t(sizeof(kj::Vector4<float>));
    // For example, 300,000 records go up as 262,144 and then 37,856, drawing 131,072 + 18,928 =
    // 150,000 quads. The batch size is even, so the two records of a quad are never split between
    // uploads.
    for (int32_t first = 0; first < count; first += kSplatBatchRecords) {
        const int32_t batch = std::min(kSplatBatchRecords, count - first);
        if (void* bytes = buffer.map(0, buffer.size))
            std::memcpy(bytes, &records[first], size_t(batch) * size_t(kRecordBytes));
        buffer.unmap(0, buffer.size);
        // The division drops an odd last record, and each quad takes six indices.
        const int32_t quadCount = batch / 2;
        if (effect.program && quads && quadCount > 0)
            kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                         static_cast<kj::GeometryD3D11&>(*quads), 0, quadCount * 6);
        ++drawn.batches;
        drawn.quads += quadCount;
    }

    unbindResources<Texture0Resource>(renderer);
    unbindUniforms<TextureUniforms>(renderer);
    unbindUniforms<TransformsTextureBuffer>(renderer);
    return drawn;
}

// Stores raw pointers in a block that the caller has mapped, so it must run before the caller
// unmaps it.
void bindTerrainTextureArrays(TerrainMaterialResource& block)
{
    block.baseAlbedoAndSpecArray = namedTexture("baseAlbedoTextureArray");
    block.baseNormalAndGlossArray = namedTexture("baseNormalTextureArray");
    block.coverAlbedoAndSpecArray = namedTexture("coverAlbedoTextureArray");
    block.coverNormalAndGlossArray = namedTexture("coverNormalTextureArray");
    block.verticalAlbedoAndSpecArray = namedTexture("verticalAlbedoTextureArray");
    block.verticalNormalAndGlossArray = namedTexture("verticalNormalTextureArray");
}

// Binds the resource buffers first, then fills the material block and the texture slots, writes
// the uniforms and draws one triangle over the target. The caller has to bind and clear the
// target, and "TerrainCover" must be finished by then because it is sampled here.
void bakeTerrainColor(MeshRenderer& renderer, kj::Texture2D* waterAlbedo, float waterHeight)
{
    // The same list drives binding and unbinding, so a type added here is released at the end as
    // well.
    const kj::RTTIType* const slots[] = {kj::typeOf<TerrainMaterialResource>(), kj::typeOf<Texture0Resource>(),
                                         kj::typeOf<Texture1Resource>(),        kj::typeOf<Texture2Resource>(),
                                         kj::typeOf<Texture3Resource>(),        kj::typeOf<Texture4Resource>(),
                                         kj::typeOf<Texture5Resource>()};
    for (const kj::RTTIType* type : slots)
        RendererD3D11::bindResourceBuffer(*type, renderer.resourceBuffer(*type)->get());
    bindUniforms<TerrainUniforms>(renderer);

    kj::ResourceBufferBase& material = **renderer.resourceBuffer(*kj::typeOf<TerrainMaterialResource>());
    constexpr int32_t kMaterialBytes = int32_t(sizeof(TerrainMaterialResource));
    // A map that gives null skips the fill.
    if (auto* block = static_cast<TerrainMaterialResource*>(material.map(0, kMaterialBytes)))
        bindTerrainTextureArrays(*block);
    material.unmap(0, kMaterialBytes);

    renderer.bindTextureByName(0, "WorldBlendTexture");
    renderer.bindSubTextureByName(1, "TerrainCover");
    // Kept in a local because its width is needed again for the uniforms, where a null texture
    // counts as width 1.
    kj::Texture2D* height = namedTexture("WorldHeight");
    renderer.bindTexture(3, height);
    renderer.bindTexture(4, waterAlbedo);
    renderer.bindTextureByName(5, "BiomeImportColor");

    // Looked up only for its size, which goes into the uniforms. The draw itself goes to whatever
    // target is bound.
    kj::SharedPtr<kj::FrameBuffer>* colour = findFrameBuffer("TerrainColor");
    if (!colour || !*colour)
        throw kj::Exception(kj::String::format("Resource \"%s\" (of type %s) not found", "TerrainColor", "FrameBuffer"));
    writeUniforms<TerrainUniforms>(renderer, [&](TerrainUniforms& block) {
        fillBakeTerrainUniforms(block, renderer.worldSize(), height ? height->m_baseWidth : 1, waterHeight,
                                (*colour)->width, (*colour)->height);
    });
    renderer.drawFullScreenTriangle("Render_TerrainColor");

    unbindUniforms<TerrainUniforms>(renderer);
    for (const kj::RTTIType* type : slots)
        RendererD3D11::unbindResourceBuffer(*type, renderer.resourceBuffer(*type)->get());
}

// Covers the whole target, so it has to run before the occlusion splats, which are drawn over its
// result.
void bakeTerrainLargeScaleAO(MeshRenderer& renderer)
{
    bindUniforms<TerrainUniforms>(renderer);
    bindResources<Texture0Resource>(renderer);
    renderer.bindTextureByName(0, "WorldHeight");
    // The whole block goes up, so that the fields this bake leaves keep their values on the GPU.
    writeUniforms<TerrainUniforms>(renderer, [&](TerrainUniforms& block) { block.worldMapScale = renderer.worldSize(); });
    renderer.drawFullScreenTriangle("Render_TerrainLargeScaleAO");
    unbindResources<Texture0Resource>(renderer);
    unbindUniforms<TerrainUniforms>(renderer);
}

// Gathers neighbouring splats with one brush into a single draw, since drawSplatMap takes one
// brush per call. The caller's list is left in sorted order, and scratch holds the last run's
// records.
SplatDrawCount drawSplatList(MeshRenderer& renderer, kj::Array<TerrainSplat>& list, const char* effect,
                             kj::Array<kj::Vector4<float>>& scratch)
{
    SplatDrawCount drawn;
    // Returns before the effect is looked up, so a world without such splats does not need the
    // effect at all.
    if (list.isEmpty())
        return drawn;
    // The stable sort keeps splats of one brush in list order, so where they overlap they are
    // drawn in the order they were added. Splats without a brush compare as an empty name and come
    // first.
    std::stable_sort(list.begin(), list.end(), [](const TerrainSplat& a, const TerrainSplat& b) {
        const char* x = a.brush ? a.brush->m_name.cStr() : "";
        const char* y = b.brush ? b.brush->m_name.cStr() : "";
        return std::strcmp(x, y) < 0;
    });
    kj::RenderEffect& splatEffect = *kj::getResource<kj::RenderEffect>(effect).get();
    for (int32_t first = 0; first < list.count();) {
        int32_t end = first + 1;
        // Runs are split by pointer while the sort goes by name, so two different textures with
        // the same name still get separate draws. Brushes A, A, B give the runs [0, 2) and [2, 3).
        while (end < list.count() && list[end].brush == list[first].brush)
            ++end;
        scratch.removeAll();
        // Two records per splat keep the count even and at least 2, so the "Too few data points"
        // case of drawSplatMap does not arise from here.
        for (int32_t i = first; i < end; ++i) {
            scratch.append(list[i].records[0]);
            scratch.append(list[i].records[1]);
        }
        // A run without a brush is passed over and adds nothing to the counts.
        if (list[first].brush) {
            const SplatDrawCount run = drawSplatMap(renderer, scratch, splatEffect, *list[first].brush);
            drawn.batches += run.batches;
            drawn.quads += run.quads;
        }
        first = end;
    }
    return drawn;
}

double bakeWorldTerrain(MeshRenderer& renderer, TerrainSplatLists& splats, kj::Texture2D* waterAlbedo,
                        float waterHeight, kj::Array<kj::Vector4<float>>& scratch)
{
    const auto start = std::chrono::steady_clock::now();
    // Binds the named target and clears it to one grey value with alpha 1, so nothing from an
    // earlier bake shows through.
    const auto bind = [&](const char* name, float value) {
        kj::FrameBuffer& target = renderer.setRenderTarget(name);
        const float colour[1][4] = {{value, value, value, 1.0f}};
        RendererD3D11::clearColorBuffers(target, 1, colour);
    };
    bind("TerrainAO", 1.0f);
    bakeTerrainLargeScaleAO(renderer);
    drawSplatList(renderer, splats.occlusion, "Render_AoSplat", scratch);
    // The cover has to be complete before the colour bake below, which samples it as a texture.
    bind("TerrainCover", 0.0f);
    drawSplatList(renderer, splats.cover, "Render_CoverSplat", scratch);
    bind("TerrainColor", 0.0f);
    bakeTerrainColor(renderer, waterAlbedo, waterHeight);
    drawSplatList(renderer, splats.object, "Render_ObjectSplat", scratch);
    // Leaves the back buffer bound, so that later drawing does not land in the terrain colour.
    if (RendererD3D11::State* state = RendererD3D11::state())
        RendererD3D11::setFrameBuffer(state->backBufferFrameBuffer);
    // This is time spent on the CPU issuing the work; the GPU may finish the draws later.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_message("Object ao splat time: %.3f secs\n", seconds);
    return seconds;
}
