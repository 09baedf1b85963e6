// 10,000 sprites of one 16 x 16 texture per frame, alpha-blended 8 x 8 quads scattered over a
// 256 x 256 target: through the graphics hub (drawSprite into the quad batcher, 255 quads per draw
// item, a full batcher flushing, the frame's flush) on the engine's OpenGL device, against SDL2's
// own batched renderer drawing the same quads with SDL_RenderGeometry on its "opengl" driver
// (an offscreen window unless SDL_VIDEODRIVER says otherwise), both on Mesa in the same run.
// Each frame clears, fills its vertices from the sprite list, draws and finishes: glFinish on the
// engine's context, a one-pixel SDL_RenderReadPixels on SDL's, so the driver's work is counted.
// The two sides run one after the other, each with its own context made and dropped around it.
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#include "HubBenchSupport.h"
#include "SdlRendererBenchSupport.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSprites = 10000;
constexpr int kTarget = 256;

struct Sprite {
    float x, y;
};

// The same scattered positions for both sides, for sprites of size x size pixels.
std::vector<Sprite> sprites(float size)
{
    std::vector<Sprite> out;
    uint32_t seed = 12345u;
    for (int i = 0; i < kSprites; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed >> 8 & 0xFF) * (float(kTarget) - size) / 255.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = float(seed >> 8 & 0xFF) * (float(kTarget) - size) / 255.0f;
        out.push_back({x, y});
    }
    return out;
}

// A 16 x 16 RGBA picture: a soft disc.
std::vector<uint8_t> texels()
{
    std::vector<uint8_t> out(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            const float d = dx * dx + dy * dy;
            uint8_t* p = &out[size_t(y * 16 + x) * 4];
            p[0] = uint8_t(200 + x * 3);
            p[1] = uint8_t(100 + y * 8);
            p[2] = 60;
            p[3] = d < 56.0f ? 255 : d < 64.0f ? 128 : 0;
        }
    return out;
}

void BM_HubSpritesThroughTheFlush(benchmark::State& state)
{
    Hub hub;
    if (const std::string error = hub.start(kTarget); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameGraphics& g = hub.graphics();
    const std::vector<uint8_t> pixels = texels();
    kj::Handle<kj::SubTexture2D> texture = g.createUserTexture(16, 16, pixels.data());
    ScreenCamera camera;
    camera.setViewport(0, 0, kTarget, kTarget);
    g.setCamera(camera);
    g.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    const float size = float(state.range(0));
    const std::vector<Sprite> list = sprites(size);

    auto frame = [&] {
        g.clearColorTargets();
        for (const Sprite& s : list)
            g.drawSprite({s.x, s.y, size, size}, texture);
        g.flush();
        glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    g.releaseUserTexture(texture);
}
BENCHMARK(BM_HubSpritesThroughTheFlush)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SdlRenderGeometrySameSprites(benchmark::State& state)
{
    SdlRenderer sdl("sprites", kTarget);
    if (!sdl.error().empty()) {
        state.SkipWithError(sdl.error().c_str());
        return;
    }
    SDL_Renderer* r = sdl.renderer();
    const std::vector<uint8_t> pixels = texels();
    SDL_Texture* texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 16 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    const float kSize = float(state.range(0));
    const std::vector<Sprite> list = sprites(kSize);
    std::vector<SDL_Vertex> vertices(size_t(kSprites) * 4);
    const std::vector<int> indices = sdlQuadIndices(size_t(kSprites));
    const SDL_Color white{255, 255, 255, 255};

    auto frame = [&] {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_Vertex* v = vertices.data();
        for (const Sprite& s : list) {
            putSdlQuad(v, s.x, s.y, kSize, kSize, white);
            v += 4;
        }
        SDL_RenderGeometry(r, texture, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
        finishSdlFrame(r);
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kSprites);
    using GetString = const unsigned char* (*)(unsigned int);
    if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
        state.SetLabel(reinterpret_cast<const char*>(getString(GL_RENDERER)));
    SDL_DestroyTexture(texture);
}
BENCHMARK(BM_SdlRenderGeometrySameSprites)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
