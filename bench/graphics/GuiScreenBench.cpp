// A menu screen of 200 widgets per frame: 200 button rectangles, each a textured quad of one page
// with an eight-character label, in a 10 x 20 grid on the 1280 x 720 virtual screen, letterboxed
// into a 1024 x 1024 target. The GUI side builds the frame (begin, every widget's pointer test and
// draw operations through the hierarchy's update, end) and draws it through the graphics hub's GUI
// canvas on the engine's OpenGL device; the yardstick is SDL2's batched renderer on its "opengl"
// driver drawing the same rectangles and the same glyph quads (laid out once, outside the loop)
// with SDL_RenderGeometry, one call per texture. Both on Mesa in the same run, each frame ending
// in a wait for the driver (glFinish, a one-pixel SDL_RenderReadPixels). The target is cleared once
// before the loop on both sides (a screen draws over the scene; the hub's clear also clears depth,
// SDL's does not). The pictures' contents differ (a generated page on both sides); their sizes,
// blending and quads are the same. Counted: the engine allocator's allocations per GUI frame in the
// steady state.
#include "engine/core/Memory.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiHierarchy.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/TextLayout.h"
#include "graphics/GuiCanvas.h"

#include "HubBenchSupport.h"
#include "SdlRendererBenchSupport.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTarget = 1024;
constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr int kWidgets = kColumns * kRows;
constexpr int kPage = 64; // the button picture, kPage x kPage

std::string label(int i)
{
    char text[16];
    std::snprintf(text, sizeof(text), "Item %03d", i);
    return text;
}

// The screen's description: one theme without a frame or a shadow, 200 buttons.
kj::AutoPtr<kj::MenuConfig> screen()
{
    kj::AutoPtr<kj::MenuConfig> config(new kj::MenuConfig());
    kj::GuiThemeDesc* theme = config->themes.insert(kj::String("Plain"), kj::GuiThemeDesc());
    theme->fontName = "Accidental Presidency";
    theme->fontSize = 24.0f;
    theme->dropShadowColor = {0, 0, 0, 0};
    kj::ScreenDescription* description = config->screens.insert(kj::String("BENCH"), kj::ScreenDescription());
    for (int i = 0; i < kWidgets; ++i) {
        kj::GuiButtonRectDesc desc;
        desc.theme = "Plain";
        desc.text = label(i).c_str();
        desc.image = "Bench-Button";
        desc.positionEnd = {float(i % kColumns) * 128.0f, float(i / kColumns) * 36.0f};
        desc.size = {124.0f, 32.0f};
        description->buttonRects.insert(kj::String(kj::String::format("BUTTON_%03d", i)), desc);
    }
    return config;
}

std::vector<uint8_t> buttonTexels()
{
    std::vector<uint8_t> out(size_t(kPage * kPage * 4));
    for (int y = 0; y < kPage; ++y)
        for (int x = 0; x < kPage; ++x) {
            uint8_t* p = &out[size_t(y * kPage + x) * 4];
            p[0] = uint8_t(40 + y);
            p[1] = uint8_t(50 + x);
            p[2] = 90;
            p[3] = 220;
        }
    return out;
}

void BM_GuiScreenOf200Widgets(benchmark::State& state)
{
    Hub hub;
    if (const std::string error = hub.start(kTarget); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameGraphics& g = hub.graphics();
    const std::vector<uint8_t> texels = buttonTexels();
    kj::Handle<kj::SubTexture2D> user = g.createUserTexture(kPage, kPage, texels.data());
    kj::registerResource<kj::SubTexture2D>(
        "Bench-Button", kj::makeShared<kj::SubTexture2D>(user->container, kj::String("Bench-Button"), kPage, kPage,
                                                         user->scaleOffset));

    kj::GuiHierarchy hierarchy;
    hierarchy.setMenuConfig(screen());
    hierarchy.buildWidgets("BENCH");
    kj::Gui gui({1280.0f, 720.0f}, {float(kTarget), float(kTarget)});
    GameGraphicsGuiCanvas canvas(g);
    float time = 0.0f;

    g.clearColorTargets();
    auto frame = [&] {
        gui.beginFrame(1.0f / 60.0f);
        hierarchy.update(gui, time, 1.0f);
        gui.endFrame(false);
        gui.draw(canvas, false);
        glFinish();
        time += 1.0f / 60.0f;
    };
    frame(); // the operation lists and the hub's buffers grow once
    kj::AllocationCounter allocations;
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["engine_allocs_per_frame"] = frames > 0 ? double(allocations.count()) / frames : 0.0;
    state.SetItemsProcessed(state.iterations() * kWidgets);
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    g.releaseUserTexture(user);
}
BENCHMARK(BM_GuiScreenOf200Widgets)->Unit(benchmark::kMicrosecond);

// The quads both sides draw, in target pixels: the buttons' rectangles and the glyphs of their
// labels as the hub's font lays them out.
struct Quads {
    std::vector<SDL_FRect> buttons;
    std::vector<DefaultVertex> glyphs; // four corners each
    int fontPageWidth = 1024;
    int fontPageHeight = 1024;
};

Quads sameQuads()
{
    Quads quads;
    Hub hub;
    if (!hub.start(64).empty())
        return quads;
    GameGraphics& g = hub.graphics();
    GameGraphicsGuiCanvas canvas(g);
    g.setFont(canvas.hubFontName("Accidental Presidency").cStr());
    kj::Gui gui({1280.0f, 720.0f}, {float(kTarget), float(kTarget)});
    const float scale = 1.0f / gui.impl().factor;
    Fonter::Params params = g.textParams();
    params.m_fontSize = 24.0f * scale;
    params.m_align = TextAlign::TopLeft;
    TextBuffer buffer(6 * 16 * kWidgets, 4 * 16 * kWidgets);
    for (int i = 0; i < kWidgets; ++i) {
        const kj::Vector2<float> corner =
            gui.impl().toPixels({float(i % kColumns) * 128.0f, float(i / kColumns) * 36.0f});
        quads.buttons.push_back({corner.x, corner.y, 124.0f * scale, 32.0f * scale});
        kj::Rect2f box(corner.x, corner.y, 0.0f, 0.0f);
        Fonter::addText(buffer, box, false, params, label(i).c_str());
    }
    quads.glyphs.assign(buffer.vertices.data(), buffer.vertices.data() + buffer.vertexCount);
    return quads;
}

void BM_SdlRenderGeometrySameQuads(benchmark::State& state)
{
    const Quads quads = sameQuads();
    if (quads.glyphs.empty()) {
        state.SkipWithError("the hub did not start to lay the labels out");
        return;
    }
    SdlRenderer sdl("gui", kTarget);
    if (!sdl.error().empty()) {
        state.SkipWithError(sdl.error().c_str());
        return;
    }
    SDL_Renderer* r = sdl.renderer();
    const std::vector<uint8_t> texels = buttonTexels();
    SDL_Texture* button = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kPage, kPage);
    std::vector<uint8_t> page(size_t(quads.fontPageWidth) * size_t(quads.fontPageHeight) * 4, 255);
    for (size_t i = 3; i < page.size(); i += 8)
        page[i] = 0;
    SDL_Texture* font = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, quads.fontPageWidth,
                                          quads.fontPageHeight);
    if (!button || !font) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_UpdateTexture(button, nullptr, texels.data(), kPage * 4);
    SDL_UpdateTexture(font, nullptr, page.data(), quads.fontPageWidth * 4);
    for (SDL_Texture* t : {button, font}) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    const std::vector<int> buttonIndices = sdlQuadIndices(quads.buttons.size());
    const std::vector<int> glyphIndices = sdlQuadIndices(quads.glyphs.size() / 4);
    std::vector<SDL_Vertex> buttonVertices(quads.buttons.size() * 4);
    std::vector<SDL_Vertex> glyphVertices(quads.glyphs.size());
    const SDL_Color tint{255, 255, 255, 255};

    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    auto frame = [&] {
        SDL_Vertex* v = buttonVertices.data();
        for (const SDL_FRect& b : quads.buttons) {
            putSdlQuad(v, b.x, b.y, b.w, b.h, tint);
            v += 4;
        }
        for (size_t i = 0; i < quads.glyphs.size(); ++i) {
            const DefaultVertex& g = quads.glyphs[i];
            glyphVertices[i] = {{g.position.x, g.position.y}, tint, {g.texCoord0.x, g.texCoord0.y}};
        }
        SDL_RenderGeometry(r, button, buttonVertices.data(), int(buttonVertices.size()), buttonIndices.data(),
                           int(buttonIndices.size()));
        SDL_RenderGeometry(r, font, glyphVertices.data(), int(glyphVertices.size()), glyphIndices.data(),
                           int(glyphIndices.size()));
        finishSdlFrame(r);
    };
    frame();
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kWidgets);
    state.counters["glyph_quads"] = double(quads.glyphs.size() / 4);
    SDL_DestroyTexture(font);
    SDL_DestroyTexture(button);
}
BENCHMARK(BM_SdlRenderGeometrySameQuads)->Unit(benchmark::kMicrosecond);

} // namespace
