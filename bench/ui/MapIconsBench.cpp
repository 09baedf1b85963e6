// Drawing the map screen's 1,000 icons on OpenGL (llvmpipe): the screen's whole icon step (the
// instance data written per icon, one map and copy, one instanced draw) against the yardstick,
// the same 1,000 quads drawn with one instanced call from instance data written once, with no
// per-icon work. The target is within 1.5 times the yardstick. Each iteration ends with glFinish.
#include "engine/render/Camera.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"
#include "game/DataArchive.h"
#include "game/GameDirectory.h"
#include "session/GameContext.h"
#include "ui/StateScreenMap.h"

#include "HubBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <memory>

namespace {

constexpr auto kCopyAll = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
constexpr int32_t kIcons = 1000;
constexpr int32_t kSize = 512;

// The hub, the packed data beside it, and a map screen over a map with kIcons icons.
struct MapBench {
    Hub hub;
    std::string error;
    GameContext context;
    std::unique_ptr<StateScreenMap> screen;
    ScreenCamera camera;

    MapBench()
    {
        error = hub.start(kSize);
        if (!error.empty())
            return;
        std::filesystem::copy_file(KJ_TREVINOR_DATA_PATH, hub.folder() + "/Trevinor.data",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(KJ_MAP_STAGE_DIR, hub.folder(), kCopyAll);
        setGameDirectory(hub.folder().c_str());
        unmountDataArchive();
        context.config = &hub.config();
        context.graphics = &hub.graphics();
        ScreenWorldCallbacks callbacks;
        callbacks.drawScene = [](kj::FrameBuffer*, bool) {};
        callbacks.onMapClicked = [](const kj::Vector2<float>&, bool, const MapTeleport*) {};
        callbacks.getMapData = [](MapContents& contents) {
            contents.size = {64, 64};
            contents.mapImage.resize(4, 4);
            contents.fogImage.resize(4, 4);
            for (int32_t i = 0; i < kIcons; ++i) {
                MapIcon& icon = contents.icons.emplace();
                icon.textureName = i % 2 ? "MapIcon-Altar" : "MapIcon-Lantern";
                icon.position = {float(i % 40) / 40.0f + 0.01f, float(i / 40) / 25.0f + 0.01f};
                icon.scale = 0.3f;
            }
        };
        screen.reset(StateScreenMap::create(context, callbacks));
        screen->impl().fade = 1.0f;
        RendererD3D11::setFrameBuffer(nullptr);
        camera.setViewport(0, 0, kSize, kSize);
    }
};

MapBench& bench()
{
    static MapBench instance;
    return instance;
}

void BM_MapScreenIcons(benchmark::State& state)
{
    MapBench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    kj::Vector2<float> player;
    bool hasPlayer = false;
    for (auto _ : state) {
        b.screen->drawIcons(b.camera, player, hasPlayer);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_MapScreenIcons)->Unit(benchmark::kMicrosecond);

// The same quads, buffers and effect; the instance data was written once before.
void BM_OneInstancedCallOfTheSameQuads(benchmark::State& state)
{
    MapBench& b = bench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    kj::Vector2<float> player;
    bool hasPlayer = false;
    b.screen->drawIcons(b.camera, player, hasPlayer); // fills the instance buffer and the blocks
    StateScreenMap::Impl& m = b.screen->impl();
    const kj::SharedPtr<kj::ResourceCell<kj::RenderEffect>> cell =
        kj::findResource<kj::RenderEffect>(StateScreenMap::kMarkerEffect);
    kj::RenderEffect& effect = *cell->resource;
    const kj::RTTIType& uniformType = *kj::typeOf<RenderQueueUniforms>();
    const kj::RTTIType& textureType = *kj::typeOf<RenderQueueTextures>();
    RendererD3D11::bindUniformBuffer(uniformType, m.markerUniforms);
    RendererD3D11::bindResourceBuffer(textureType, m.markerTextures.get());
    for (auto _ : state) {
        RendererD3D11::applyRenderStates(effect);
        kj::ShaderProgramD3D11::drawInstanced(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                              static_cast<kj::GeometryD3D11&>(*m.markerGeometry), 0,
                                              StateScreenMap::kMarkerIndexCount,
                                              static_cast<kj::BatchD3D11*>(m.markerInstanceBatch.get()), kIcons);
        glFinish();
    }
    RendererD3D11::unbindResourceBuffer(textureType, m.markerTextures.get());
    RendererD3D11::unbindUniformBuffer(uniformType, m.markerUniforms);
    state.SetItemsProcessed(state.iterations() * kIcons);
}
BENCHMARK(BM_OneInstancedCallOfTheSameQuads)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
