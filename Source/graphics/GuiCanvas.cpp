/*
 * Turns the GUI's images and texts into sprites and text of the graphics hub. Calls come between
 * begin, which sets a screen camera and an alpha-blended selection, and end, which puts the
 * earlier selection back. Since a flush draws text above all sprites, each layer is flushed by
 * itself, letting a later layer's images cover an earlier layer's text. Sprite handles and the
 * last font name are cached between calls.
 */
#include "graphics/GuiCanvas.h"

#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "graphics/GameGraphics.h"

namespace {

// The hub's colour word: red in the lowest byte, alpha in the highest.
uint32_t hubColor(kj::RGBA c) noexcept
{
    // Each channel is widened before its shift, as 255 << 24 does not fit a signed int. Red 255,
    // green 128, blue 0, alpha 255 gives 0xFF0080FF.
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// All results are vertically centred, which is why drawText passes the middle of the box as y.
TextAlign hubAlign(kj::GuiTextAlign align) noexcept
{
    switch (align) {
    case kj::GuiTextAlign::Center:
        return TextAlign::MiddleCenter;
    case kj::GuiTextAlign::Right:
        return TextAlign::MiddleRight;
    default:
        return TextAlign::MiddleLeft;
    }
}

} // namespace

// The hub has one slot for a saved selection, so begin and end cannot be nested, and nothing
// between them may save another. The camera is not put back by end.
void GameGraphicsGuiCanvas::begin(const kj::Vector2<float>& windowSize)
{
    ScreenCamera camera;
    camera.setViewport(0, 0, int32_t(windowSize.x), int32_t(windowSize.y));
    m_graphics.setCamera(camera);
    m_graphics.saveRenderQueue();
    m_graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
}

void GameGraphicsGuiCanvas::endLayer()
{
    // Skips the flush for a layer in which nothing was drawn.
    if (m_pending)
        m_graphics.flush();
    m_pending = false;
}

void GameGraphicsGuiCanvas::end()
{
    endLayer();
    m_graphics.restoreRenderQueue();
}

// Returns null for a missing image. A miss is cached too, so an image registered after its first
// failed lookup is still not found here.
const kj::Handle<kj::SubTexture2D>* GameGraphicsGuiCanvas::sprite(const char* image)
{
    if (!*image)
        return &m_plain;
    if (const kj::Handle<kj::SubTexture2D>* known = m_sprites.find(image))
        return known->hasValue() ? known : nullptr;
    // Looked up once: a missing name is kept empty, so it is logged once.
    kj::Handle<kj::SubTexture2D> handle = kj::getOrNullResource<kj::SubTexture2D>(image);
    if (!handle.hasValue())
        print_message("GUI image \"%s\" not found\n", image);
    const kj::Handle<kj::SubTexture2D>* stored = m_sprites.insert(kj::String(image), handle);
    return stored->hasValue() ? stored : nullptr;
}

void GameGraphicsGuiCanvas::drawImage(const kj::Rect2f& rect, const char* image, const kj::Vector4<float>& source,
                                      kj::RGBA color, float rotation)
{
    // The size test is needed: the hub replaces a width or height not above 0 with the sprite's
    // own, so an empty rectangle would otherwise appear at full size.
    if (color.a == 0 || rect.width <= 0.0f || rect.height <= 0.0f)
        return;
    const kj::Handle<kj::SubTexture2D>* handle = sprite(image);
    if (!handle)
        return;
    const uint32_t word = hubColor(color);
    if (rotation != 0.0f) {
        // The hub turns a quad about its centre: a rectangle at (10, 20) of 40 x 20 is passed as
        // centre (30, 30).
        m_graphics.drawSpriteTransformed({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f},
                                         {rect.width, rect.height}, *handle, &source, &word, rotation, 1.0f, 1.0f);
    } else {
        m_graphics.drawSprite(rect, *handle, &source, &word);
    }
    m_pending = true;
}

const kj::String& GameGraphicsGuiCanvas::hubFont(const kj::String& font)
{
    // Remembers one font only. An empty result is looked up again, so text starts to work once the
    // hub has fonts.
    if (!(font == m_lastStyleFont) || m_lastHubFont.isEmpty()) {
        m_lastStyleFont = font;
        m_lastHubFont = hubFontName(font.cStr());
    }
    return m_lastHubFont;
}

// "Accidental Presidency" becomes "Font-AccidentalPresidency". A name no font has falls back to
// the hub's first font, and without fonts the result is empty, which makes the callers skip the
// text.
kj::String GameGraphicsGuiCanvas::hubFontName(const char* font) const
{
    kj::String name = font;
    name.removeChar(' ');
    if (!name.startsWith("Font-"))
        name = kj::concat("Font-", name.cStr());
    for (int32_t i = 0; i < m_graphics.fontCount(); ++i)
        if (m_graphics.fontName(i) == name)
            return name;
    return m_graphics.fontCount() > 0 ? m_graphics.fontName(0) : kj::String();
}

void GameGraphicsGuiCanvas::drawText(const kj::Rect2f& box, const char* text, const kj::GuiTextStyle& style,
                                     kj::GuiTextAlign align)
{
    if (style.color.a == 0)
        return;
    const kj::String& font = hubFont(style.font);
    if (font.isEmpty())
        return;
    m_graphics.setFont(font.cStr());
    m_pending = true;
    // A reference to the hub's own parameters: size, alignment and colours stay set after this
    // call.
    Fonter::Params& params = m_graphics.textParams();
    params.m_fontSize = style.size;
    params.m_align = hubAlign(align);
    params.m_topColor = params.m_bottomColor = style.color;
    if (style.dropShadowColor.a == 0) {
        // No shadow: the hub's plain text is placed by its alignment around a point.
        const float x = align == kj::GuiTextAlign::Center  ? box.x + box.width * 0.5f
                        : align == kj::GuiTextAlign::Right ? box.x + box.width
                                                           : box.x;
        // For a box with x 100 and width 200, x is 100 for left, 200 for centred and 300 for right
        // alignment.
        m_graphics.drawText(x, box.y + box.height * 0.5f, text);
        return;
    }
    m_graphics.drawTextInRectWithShadow(box, false, text, style.dropShadowOffset, hubColor(style.dropShadowColor));
}

kj::Vector2<float> GameGraphicsGuiCanvas::measureText(const char* text, const kj::GuiTextStyle& style)
{
    const kj::String& font = hubFont(style.font);
    if (font.isEmpty())
        return {0.0f, 0.0f};
    m_graphics.setFont(font.cStr());
    // A copy, taken after setFont so that it has the right font; the hub's size is left alone,
    // though its current font does change.
    Fonter::Params params = m_graphics.textParams();
    params.m_fontSize = style.size;
    return Fonter::measureText({0.0f, 0.0f}, false, params, text);
}
