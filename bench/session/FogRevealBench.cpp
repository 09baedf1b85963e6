// The frame's fog reveal while walking across the sample continent (2048 world units, fog cells of
// 8, so a fog of war and a fog image of 256 x 256): each frame the player steps onto a fogged cell,
// which is uncovered as World::Impl::revealFogAtPlayer uncovers it (the cell's bit, the reveal disc
// and the upload of the fog image into the map texture; the bench has no live world to hold the
// player's position, so the cell is handed over directly), on OpenGL. The yardstick is a bare
// glTexSubImage2D of the same 256 x 256 RGBA rectangle into a texture of that size; the target is
// within 2x of it.
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

#include "QuietStderr.h"
#include "RendererBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kFog = 256;
constexpr float kWorldSize = 2048.0f;
constexpr float kFogCell = 8.0f;

// The world with the continent installed as far as the map needs it: its record, its fog grid
// (all fogged), the map texture and the fog image.
struct Continent {
    Continent()
    {
        context.config = &config;
        context.graphics = &graphics;
        world = std::make_unique<World>(context);
        World::Impl& w = world->impl();
        record = kj::SharedPtr<NewWorld>(new NewWorld);
        record->description = kj::SharedPtr<WorldDescription>(new WorldDescription);
        WorldDescription& description = *record->description;
        description.generatorParams.worldSize = {kWorldSize, kWorldSize, 256.0f};
        description.worldParams.tileScale = 1.0f;
        description.minimapParams.fogCellSize = kFogCell;
        record->worldMap = kj::SharedPtr<WorldMap>(new WorldMap);
        record->worldMap->fogOfWar.setSize(kFog, kFog);
        record->worldMap->fogOfWar.fill(true);
        *w.generatedWorlds.insert(kj::String("Saves/1-World-Trevinor-"), record) = record;
        w.worldId = WorldId("World-Trevinor");
        w.worldMap = record->worldMap.get();
        w.worldDescription = record->description.get();
        w.mapTexture = graphics.createUserTexture(kFog, kFog, nullptr);
        w.createFogImage();
    }
    ~Continent()
    {
        World::Impl& w = world->impl();
        graphics.releaseUserTexture(w.mapTexture);
        w.worldMap = nullptr;
        w.worldDescription = nullptr;
        world.reset();
    }

    GameConfig config;
    GameGraphics graphics;
    GameContext context;
    std::unique_ptr<World> world;
    kj::SharedPtr<NewWorld> record;
};

// The walk: cell after cell along the rows, boustrophedon, one new cell a frame.
kj::Vector3<float> stepAt(int64_t frame)
{
    const int64_t row = (frame / kFog) % kFog;
    int64_t column = frame % kFog;
    if (row % 2)
        column = kFog - 1 - column;
    return {(float(column) + 0.5f) * kFogCell, (float(row) + 0.5f) * kFogCell, 0.0f};
}

void BM_FogRevealAndUploadWhileWalking(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    {
        QuietStderr quiet;
        Continent continent;
        World::Impl& w = continent.world->impl();
        BitGrid& fog = w.worldMap->fogOfWar;
        int64_t frame = 0;
        for (auto _ : state) {
            if (frame > 0 && frame % (int64_t(kFog) * kFog) == 0) {
                // The whole map walked: fog it again for the next round.
                state.PauseTiming();
                fog.fill(true);
                state.ResumeTiming();
            }
            const kj::Vector3<float> at = stepAt(frame++);
            const int32_t x = int32_t(at.x / kFogCell), y = int32_t(at.y / kFogCell);
            if (fog.get(x, y)) {
                fog.set(x, y, false);
                w.revealFogDisc(x, y, *continent.record);
                w.updateFogTexture();
            }
            benchmark::ClobberMemory();
        }
        glFinish();
        state.SetItemsProcessed(state.iterations());
    }
    RendererD3D11::release();
}
BENCHMARK(BM_FogRevealAndUploadWhileWalking);

void BM_BareTexSubImageOfTheSameRectangle(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    {
        std::vector<uint32_t> pixels(size_t(kFog) * kFog, 0xFF808080u);
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, kFog, kFog);
        int64_t frame = 0;
        for (auto _ : state) {
            pixels[size_t(frame++ % (kFog * kFog))] = 0x00808080u; // one pixel changes a frame
            glTextureSubImage2D(texture, 0, 0, 0, kFog, kFog, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::ClobberMemory();
        }
        glFinish();
        glDeleteTextures(1, &texture);
        state.SetItemsProcessed(state.iterations());
    }
    RendererD3D11::release();
}
BENCHMARK(BM_BareTexSubImageOfTheSameRectangle);

} // namespace
