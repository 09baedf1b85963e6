#pragma once
// GameGraphicsGuiCanvas: the GUI toolkit's canvas on the graphics hub. Images are the hub's
// sprites of the named sub-textures (atlas entries and textures registered by name; an empty name
// is the plain white texture, so the colour alone shows), text is the hub's shadowed text in the
// font the style names, all in the alpha-blended depthless queue through a screen camera over the
// whole window. Each GUI layer is flushed before the next, so that a layer's text lies under the
// pictures of the layers above it.
//
//   GameGraphicsGuiCanvas canvas(graphics);
//   gui.draw(canvas, false);       // sets the screen camera; the caller's camera is not restored
//
// A font is named as in the menu description ("Accidental Presidency") or as the hub names it
// ("Font-AccidentalPresidency"); an unknown font draws in the hub's first font. An image name that
// nothing is registered under is logged once and not drawn.
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/gui/GuiCanvas.h"
#include "engine/reflection/Resource.h"

#include <cstdint>

class GameGraphics;

namespace kj {
class SubTexture2D;
}

class GameGraphicsGuiCanvas : public kj::GuiCanvas {
public:
    explicit GameGraphicsGuiCanvas(GameGraphics& graphics) noexcept : m_graphics(graphics) {}

    void begin(const kj::Vector2<float>& windowSize) override;
    void end() override;
    void endLayer() override;
    void drawImage(const kj::Rect2f& rect, const char* image, const kj::Vector4<float>& source, kj::RGBA color,
                   float rotation) override;
    void drawText(const kj::Rect2f& box, const char* text, const kj::GuiTextStyle& style,
                  kj::GuiTextAlign align) override;
    kj::Vector2<float> measureText(const char* text, const kj::GuiTextStyle& style) override;

    // The hub's name of a style's font, or the first font's when it has none of that name.
    kj::String hubFontName(const char* font) const;

private:
    // The sub-texture of an image name, looked up once; null when none is registered.
    const kj::Handle<kj::SubTexture2D>* sprite(const char* image);
    // hubFontName of the style's font, kept for the next text of the same font.
    const kj::String& hubFont(const kj::String& font);

    GameGraphics& m_graphics;
    kj::Hash<kj::String, kj::Handle<kj::SubTexture2D>> m_sprites;
    kj::Handle<kj::SubTexture2D> m_plain;
    kj::String m_lastStyleFont;
    kj::String m_lastHubFont;
    bool m_pending = false; // drawn since the last flush
};
