// The hub's fonts and text drawing: every font of the font directory with its text mesh, the
// current font and text parameters, and the four ways of writing text into the current mesh.
#include "engine/assets/ResourceManager.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/render/Font.h"
#include "engine/render/TextMesh.h"
#include "engine/render/TextureFile.h"
#include "engine/shader/SamplerState.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include <cstring>

namespace {

// Keeps one text mesh per loaded font and appends text to the current one. loadFonts must succeed
// first; it makes the first font current, and setFont later switches mesh, font and index
// together. While no mesh is current, the drawing methods do nothing. Otherwise they hand
// Fonter::addText the shared parameters, recoloured for shadows and outlines.
constexpr int32_t kTextIndexCapacity = 0x6000;
constexpr int32_t kTextVertexCapacity = 0x4000;
constexpr const char* kFontAtlas = "Font-Alpha-Atlas";
constexpr const char* kDefaultFont = "Font-AccidentalPresidency";

// A colour of RGBA bytes in memory order.
kj::RGBA rgba(uint32_t colour) noexcept
{
    // The lowest address is red. On a little-endian machine 0x80FF0000 gives red 0, green 0, blue
    // 255, alpha 128.
    uint8_t bytes[4];
    std::memcpy(bytes, &colour, sizeof(bytes));
    return kj::RGBA(bytes[0], bytes[1], bytes[2], bytes[3]);
}

} // namespace

int32_t GameGraphics::loadFonts()
{
    Impl& g = *m_impl;
    const kj::String& dir = g.config->fontDirectory;
    const kj::String diskDir = kj::joinPath(g.config->dataDirectory.cStr(), dir.cStr());
    // With no font file there is no first font to make current.
    // Through the hub's files when it has them (the data archive among them), else the disk.
    const bool throughFiles = g.files != nullptr;
    // Checked before anything is loaded. As with the later failures, fonts from an earlier load
    // are released as well, leaving no current mesh.
    if ((throughFiles ? kj::listFontNames(diskDir.cStr(), *g.files) : kj::listFontNames(diskDir.cStr())).isEmpty()) {
        print_message("Couldn't load font!\n");
        releaseFonts();
        return kj::kFontNotFound;
    }

    kj::TextureLoadOptions options;
    options.format = TexFormat::DontCare;
    options.filterMode = int32_t(kj::FilterMode::Trilinear);
    // The atlas values are to be sampled as stored, without sRGB decoding.
    options.srgb = false;
    options.generateMips = false;
    options.skipMipLevels = 0;
    // Takes the path relative to the data directory, while the font files are read through
    // diskDir.
    g.resourceManager->loadTextureAtlas(kj::concat(dir.cStr(), kFontAtlas).cStr(), options);

    kj::Array<kj::LoadedFont> loaded;
    if ((throughFiles ? kj::loadFontDirectory(diskDir.cStr(), loaded, *g.files)
                      : kj::loadFontDirectory(diskDir.cStr(), loaded)) != 0) {
        print_message("Couldn't load font!\n");
        releaseFonts();
        return kj::kFontNotFound;
    }
    // currentTextMesh came from these slots, so it must not be used until it is set after the loop
    // or nulled by releaseFonts.
    g.fonts.clear();
    g.fonts.reserve(loaded.count());
    for (kj::LoadedFont& font : loaded) {
        FontSlot& slot = g.fonts.emplace();
        slot.name = font.name;
        slot.glyphs = font.glyphs;
        slot.mesh = new TextMesh(kTextIndexCapacity, kTextVertexCapacity);
        // One unusable font fails the whole load, so after success every slot has a valid mesh and
        // glyphs.
        slot.font = font.font;
        // A file that could not be read or held no character gives a font without glyphs.
        if (!slot.mesh->isValid() || !slot.font.hasValue() || slot.font->getGlyphs().isEmpty()) {
            print_message("Couldn't load font!\n");
            releaseFonts();
            return kj::kFontNotFound;
        }
    }

    // Index, mesh and font must refer to the same slot; setFont keeps them in step too.
    g.currentFontIndex = 0;
    g.currentTextMesh = g.fonts[0].mesh.get();
    g.textParams.m_font = g.fonts[0].font;
    g.textParams.m_fontSize = 1.0f;
    g.textShadowOffset = {2.0f, 2.0f};
    return 0;
}

void GameGraphics::releaseFonts()
{
    Impl& g = *m_impl;
    g.fonts.clear();
    // The slots owned the mesh. Null makes the drawing methods return early.
    g.currentTextMesh = nullptr;
    g.currentFontIndex = 0;
}

void GameGraphics::setFont(const char* name)
{
    Impl& g = *m_impl;
    if (!name)
        name = kDefaultFont;
    // The bounds check covers an empty font list, where index 0 has no slot.
    if (g.currentFontIndex < g.fonts.count() && g.fonts[g.currentFontIndex].name == name)
        return;
    for (int32_t i = 0; i < g.fonts.count(); ++i) {
        if (g.fonts[i].name == name) {
            g.currentTextMesh = g.fonts[i].mesh.get();
            g.textParams.m_font = g.fonts[i].font;
            g.currentFontIndex = i;
            return;
        }
    }
    // An unknown name leaves the current font in place.
    print_message("Index %i out of bounds", -1);
}

void GameGraphics::drawText(float x, float y, const char* text)
{
    Impl& g = *m_impl;
    if (!g.currentTextMesh)
        return;
    kj::Rect2f box(x, y, 0.0f, 0.0f);
    Fonter::addText(*g.currentTextMesh, box, false, g.textParams, text);
}

void GameGraphics::drawTextWithShadow(float x, float y, const char* text)
{
    Impl& g = *m_impl;
    if (!g.currentTextMesh)
        return;
    const Fonter::Params saved = g.textParams;
    // The shadow takes the alpha of the top colour, so faded text gets an equally faded shadow.
    const kj::RGBA shadow(0, 0, 0, g.textParams.m_topColor.a);
    g.textParams.m_topColor = shadow;
    g.textParams.m_bottomColor = shadow;
    kj::Rect2f shadowBox(x + g.textShadowOffset.x, y + g.textShadowOffset.y, 0.0f, 0.0f);
    Fonter::addText(*g.currentTextMesh, shadowBox, false, g.textParams, text);
    // Restored before the second call, which writes the text itself in its own colours, after the
    // shadow.
    g.textParams = saved;
    kj::Rect2f box(x, y, 0.0f, 0.0f);
    Fonter::addText(*g.currentTextMesh, box, false, g.textParams, text);
}

void GameGraphics::drawTextInRectWithShadow(const kj::Rect2f& box, bool wrap, const char* text,
                                            const kj::Vector2<float>& offset, uint32_t shadowColor)
{
    Impl& g = *m_impl;
    if (!g.currentTextMesh)
        return;
    // Works on a copy, so the shared parameters stay untouched. Offset and colour come from the
    // caller; textShadowOffset plays no part here.
    Fonter::Params params = g.textParams;
    params.m_topColor = params.m_bottomColor = rgba(shadowColor);
    kj::Rect2f shadowBox(box.x + offset.x, box.y + offset.y, box.width, box.height);
    Fonter::addText(*g.currentTextMesh, shadowBox, wrap, params, text);
    kj::Rect2f textBox = box;
    Fonter::addText(*g.currentTextMesh, textBox, wrap, g.textParams, text);
}

void GameGraphics::drawTextOutlined(const kj::Rect2f& box, bool wrap, const char* text, uint32_t outlineColor)
{
    Impl& g = *m_impl;
    if (!g.currentTextMesh)
        return;
    Fonter::Params params = g.textParams;
    params.m_topColor = params.m_bottomColor = rgba(outlineColor);
    // One unit right, left, down and up. No copy is written at the box itself, so the text's face
    // needs its own call.
    const kj::Vector2<float> moves[4] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
    for (const kj::Vector2<float>& move : moves) {
        kj::Rect2f moved(box.x + move.x, box.y + move.y, box.width, box.height);
        Fonter::addText(*g.currentTextMesh, moved, wrap, params, text);
    }
}

// A live reference: changes apply to text written later. Changing m_font here does not switch the
// mesh; setFont does both.
Fonter::Params& GameGraphics::textParams() noexcept
{
    return m_impl->textParams;
}

// Read by drawTextWithShadow only.
kj::Vector2<float>& GameGraphics::textShadowOffset() noexcept
{
    return m_impl->textShadowOffset;
}

int32_t GameGraphics::fontCount() const noexcept
{
    return m_impl->fonts.count();
}

const kj::String& GameGraphics::fontName(int32_t index) const noexcept
{
    // Static, so the reference returned for a bad index stays valid.
    static const kj::String kNone;
    return index >= 0 && index < m_impl->fonts.count() ? m_impl->fonts[index].name : kNone;
}

// The mesh belongs to its slot; the pointer ends with the next loadFonts or releaseFonts.
TextMesh* GameGraphics::fontMesh(int32_t index) const noexcept
{
    return index >= 0 && index < m_impl->fonts.count() ? m_impl->fonts[index].mesh.get() : nullptr;
}

// Also 0 when no font is loaded; fontCount tells the two apart.
int32_t GameGraphics::currentFontIndex() const noexcept
{
    return m_impl->currentFontIndex;
}
