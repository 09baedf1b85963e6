#pragma once
// SDL2's batched renderer on its "opengl" driver, the yardstick of the 2D drawing benchmarks: a
// hidden window of its own (offscreen unless SDL_VIDEODRIVER says otherwise) and its renderer,
// textured quads for SDL_RenderGeometry, and the end of a frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class SdlRenderer {
public:
    SdlRenderer(const char* title, int size)
    {
        if (!std::getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            m_error = SDL_GetError();
            return;
        }
        m_video = true;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        m_window = SDL_CreateWindow(title, 0, 0, size, size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window)
            m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
        SDL_RendererInfo info{};
        if (!m_renderer || SDL_GetRendererInfo(m_renderer, &info) != 0 || std::string(info.name) != "opengl")
            m_error = std::string("no SDL opengl renderer: ") + SDL_GetError();
    }
    ~SdlRenderer()
    {
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    const std::string& error() const { return m_error; }
    SDL_Renderer* renderer() const { return m_renderer; }

private:
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::string m_error;
};

// The indices of count quads of four corners each, two triangles a quad.
inline std::vector<int> sdlQuadIndices(size_t count)
{
    std::vector<int> indices(count * 6);
    for (size_t i = 0; i < count; ++i) {
        const int base = int(i * 4);
        const int quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        std::copy(quad, quad + 6, indices.begin() + long(i * 6));
    }
    return indices;
}

// The four corners of the rectangle at (x, y) of w x h, the whole texture over it.
inline void putSdlQuad(SDL_Vertex* v, float x, float y, float w, float h, SDL_Color color)
{
    v[0] = {{x, y + h}, color, {0.0f, 1.0f}};
    v[1] = {{x + w, y + h}, color, {1.0f, 1.0f}};
    v[2] = {{x + w, y}, color, {1.0f, 0.0f}};
    v[3] = {{x, y}, color, {0.0f, 0.0f}};
}

// Waits for the driver to draw the frame: one pixel read back.
inline void finishSdlFrame(SDL_Renderer* renderer)
{
    uint32_t pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
}
