// Drawing the HUD: the nine-slice panel and the text box, the captions and display messages,
// button glyphs and prompts, and the layers of HUD::draw.
#include "hud/Hud.h"
#include "hud/HudDrawing.h"
#include "hud/HudLabels.h"
#include "hud/HudPanels.h"

#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "graphics/GameGraphics.h"

#include "engine/core/Set.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"

#include <algorithm>
#include <cmath>

namespace hud {

// The client size as floats. The layout in this file is computed from it on each call, so a
// resized window needs no further notice.
kj::Vector2<float> windowSize() noexcept
{
    const CameraClientSize& size = cameraClientSize();
    return {float(size.width), float(size.height)};
}

// The smaller of the two ratios, so a 1280 x 720 layout fits in both directions: 1920 x 1080 gives
// 1.5, 2560 x 1080 also 1.5, and 1280 x 1024 gives 1.
float hudScale() noexcept
{
    const kj::Vector2<float> w = windowSize();
    return std::min(w.y / 720.0f, w.x / 1280.0f);
}

// Red goes into the lowest byte and alpha into the highest: {255, 0, 0, 128} becomes 0x800000FF.
// Widening to unsigned before the shift keeps alpha out of a signed integer's sign bit.
uint32_t packColour(kj::RGBA c) noexcept
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Scales the colour channels together with alpha: 0.5 gives 128 in all four. A caller that wants
// plain white with a fading alpha takes just the a of the result.
kj::RGBA whiteTimes(float o) noexcept
{
    const uint8_t v = uint8_t(std::clamp(255.0f * o + 0.5f, 0.0f, 255.0f));
    return {v, v, v, v};
}

kj::Handle<kj::SubTexture2D> texture(GameGraphics& graphics, const char* name)
{
    // A name that failed once is not tried again every frame.
    thread_local kj::Set<kj::String> missing;
    // Loaded textures are looked up before the list of failed names, so a name that failed here is
    // still found once it has been loaded elsewhere.
    if (kj::findResource<kj::SubTexture2D>(name))
        return kj::getResource<kj::SubTexture2D>(name);
    const kj::String key(name);
    // Without a resource manager the result is an empty handle, but the name is not recorded as
    // missing, so a later call can still load it.
    if (missing.contains(key) || !graphics.resourceManager())
        return {};
    try {
        return graphics.getSubTexture(name, kj::TextureLoadParams(), 0);
    } catch (const kj::Exception&) {
        missing.insert(kj::String(key));
        return {};
    }
}

// Measures with the current font, size and alignment, so callers set the text parameters first.
// Without a font the size is zero, which layouts take as an empty text.
kj::Vector2<float> measure(GameGraphics& graphics, const char* text)
{
    if (!graphics.textParams().m_font.hasValue())
        return {0.0f, 0.0f};
    return Fonter::measureText({1.0e7f, 0.0f}, true, graphics.textParams(), text);
}

// Opens a block of drawing in window pixels, with the camera covering the client area; endScreen
// closes it. Font, alignment and render queue are left to the caller.
void beginScreen(GameGraphics& graphics)
{
    const kj::Vector2<float> w = windowSize();
    ScreenCamera camera;
    camera.setViewport(0, 0, int32_t(w.x), int32_t(w.y));
    graphics.setCamera(camera);
    graphics.setNormalMode(1);
}

void endScreen(GameGraphics& graphics)
{
    // The flush comes before the normal mode is set back, so that what was queued in this block is
    // drawn under the mode it was queued with. The camera is not put back.
    graphics.flush();
    graphics.setNormalMode(0);
}

} // namespace hud

using namespace hud;

// ---- primitives ------------------------------------------------------------------------------

void drawNineSlice(GameGraphics& graphics, const kj::Rect2f& rect, float border,
                   const kj::Handle<kj::SubTexture2D>& tex, kj::RGBA colour)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // Staying just under half keeps a thin strip between the corners: at a width of 100 the border
    // is at most 49.99 and the middle 0.02 wide. A rectangle with no width or height ends up with
    // no piece to draw.
    const float k = std::min({0.4999f * w, 0.499f * h, border});
    const uint32_t c = packColour(colour);
    struct Piece {
        kj::Rect2f dest;
        kj::Vector4<float> source;
    };
    // Each source is x, y, width and height as shares of the texture. A zero width or height
    // samples the line through the middle, which is what lets edges and centre stretch evenly. For
    // a 100 x 60 rectangle with a border of 10, the corners are 10 x 10, the top edge 80 x 10 and
    // the centre 80 x 40.
    const Piece pieces[9] = {
        {{x, y, k, k}, {0.0f, 0.0f, 0.5f, 0.5f}},
        {{x + k, y, w - 2 * k, k}, {0.5f, 0.0f, 0.0f, 0.5f}},
        {{x + w - k, y, k, k}, {0.5f, 0.0f, 0.5f, 0.5f}},
        {{x, y + k, k, h - 2 * k}, {0.0f, 0.5f, 0.5f, 0.0f}},
        {{x + k, y + k, w - 2 * k, h - 2 * k}, {0.5f, 0.5f, 0.0f, 0.0f}},
        {{x + w - k, y + k, k, h - 2 * k}, {0.5f, 0.5f, 0.5f, 0.0f}},
        {{x, y + h - k, k, k}, {0.0f, 0.5f, 0.5f, 0.5f}},
        {{x + k, y + h - k, w - 2 * k, k}, {0.5f, 0.5f, 0.0f, 0.5f}},
        {{x + w - k, y + h - k, k, k}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Piece& p : pieces)
        // A piece of no area would take the sprite's own size.
        if (p.dest.width > 0.0f && p.dest.height > 0.0f)
            graphics.drawSprite(p.dest, tex, &p.source, &c);
}

// The panel is at least 5% of the window wide, plus 1% of the window height on either side, and as
// high as the text. Size and font must be set before the call, as the text is measured here. Full
// opacity gives an alpha of 170, so the scene still shows through.
void drawTextBox(GameGraphics& graphics, const kj::String& text, const kj::Vector2<float>& anchor, float opacity)
{
    const kj::Vector2<float> w = windowSize();
    const kj::Vector2<float> size = measure(graphics, text.cStr());
    const float d = std::max(size.x, 0.05f * w.x);
    const kj::Rect2f box(anchor.x - d / 2 - 0.01f * w.y, anchor.y, d + 0.02f * w.y, size.y);
    const uint8_t a = uint8_t(std::clamp(170.0f * opacity + 0.5f, 0.0f, 255.0f));
    drawNineSlice(graphics, box, 0.015f * w.y, texture(graphics, "Dialogue-Rectangle"), {0, 0, 0, a});
}

// ---- captions and display messages -----------------------------------------------------------

namespace {

// Scales the size by the window height alone, unlike hudScale: 48 becomes 72 at a height of 1080.
// It selects no font, so whoever draws a caption must have set one.
void beginCaption(GameGraphics& graphics, float textSize)
{
    beginScreen(graphics);
    graphics.textParams().m_fontSize = windowSize().y / 720.0f * textSize;
    graphics.textParams().m_align = TextAlign::TopCenter;
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
}

} // namespace

// Separate from drawText so that a caller can put several backgrounds down before the first text.
// It leaves the alignment centred; drawText is the one that sets it back.
void HUDCaption::drawBackground(GameGraphics& graphics, const kj::Vector2<float>& position, float alpha) const
{
    if (text.isEmpty())
        return;
    beginCaption(graphics, textSize);
    drawTextBox(graphics, text, position, getOpacity() * alpha);
    endScreen(graphics);
}

void HUDCaption::drawText(GameGraphics& graphics, const kj::Vector2<float>& position, float alpha) const
{
    if (text.isEmpty())
        return;
    beginCaption(graphics, textSize);
    // White that fades by its alpha alone: the text blends by straight alpha, so a colour dimmed
    // with it would turn grey, darker than its fading box and than a bright sky behind it.
    const uint8_t a = whiteTimes(getOpacity() * alpha).a;
    const kj::RGBA colour{255, 255, 255, a};
    graphics.textParams().m_topColor = colour;
    graphics.textParams().m_bottomColor = colour;
    graphics.drawTextWithShadow(position.x, position.y, text.cStr());
    endScreen(graphics);
    // The text parameters are shared by the whole HUD, and other layers expect top-left alignment.
    graphics.textParams().m_align = TextAlign::TopLeft;
}

void drawDisplayMessages(GameGraphics& graphics)
{
    const kj::Vector2<float> w = windowSize();
    const float s = hudScale();
    beginScreen(graphics);
    graphics.setFont("Font-AccidentalPresidency");
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    for (const shared::DisplayMessageViewCursor& row : registeredView(shared::displayMessageView)) {
        const DisplayMessageComponent& m = *row.displayMessage;
        // A message whose three times have all run down is finished, even if it is still enabled
        // and has a text.
        if (!m.isEnabled || !(m.fadeInTime > 0.0f || m.showTime > 0.0f || m.fadeOutTime > 0.0f) || m.message.isEmpty())
            continue;
        // The phases are tested in the order they run, and the durations stretch with the time
        // scale: 0.25 s left of a 0.5 s fade-in at a scale of 2 gives 1 - 0.25 / 1 = 0.75. A
        // duration of zero would divide by zero, so it counts as fully faded in, or fully faded
        // out.
        float f = 1.0f;
        if (m.fadeInTime > 0.0f)
            f = m.timeScale * m.fadeInDuration > 0.0f ? 1.0f - m.fadeInTime / (m.timeScale * m.fadeInDuration) : 1.0f;
        else if (m.showTime > 0.0f)
            f = 1.0f;
        else
            f = m.timeScale * m.fadeOutDuration > 0.0f ? m.fadeOutTime / (m.timeScale * m.fadeOutDuration) : 0.0f;
        f = std::clamp(f, 0.0f, 1.0f);
        // Smoothstep, which eases both ends of the fade: 0.5 stays 0.5 and 0.75 becomes about
        // 0.84.
        const float a = f * f * (3.0f - 2.0f * f);
        float size = s * m.textSize;
        // A short pop on appearing: half a sine wave over the first 0.15 s, 5% larger at 0.075 s
        // and back to normal at the end.
        if (m.age < 0.15f)
            size *= 1.0f + 0.05f * std::sin(std::clamp(m.age, 0.0f, 0.15f) * 6.6666665f * float(M_PI));
        graphics.textParams().m_fontSize = size;
        // Positions scale separately by width and height, while the text size uses the smaller
        // ratio: in a very wide window the messages spread out but their letters do not grow.
        const kj::Vector2<float> anchor(m.position.x * w.x / 1280.0f, m.position.y * w.y / 720.0f);
        drawTextBox(graphics, m.message, anchor, a);
        const kj::RGBA colour = whiteTimes(a);
        graphics.textParams().m_topColor = colour;
        graphics.textParams().m_bottomColor = colour;
        graphics.textParams().m_align = TextAlign::TopCenter;
        graphics.drawTextWithShadow(anchor.x, anchor.y, m.message.cStr());
        graphics.textParams().m_align = TextAlign::TopLeft;
    }
    endScreen(graphics);
}

// ---- glyphs and prompts ----------------------------------------------------------------------

bool getGamepadButtonGlyph(kj::GamePadButton button, kj::String& name, bool isPS4)
{
    struct Glyph {
        kj::GamePadButton button;
        const char* other;
        const char* ps4;
    };
    // Back and Select share one picture in both sets. Buttons not listed here make the function
    // return false.
    static const Glyph kGlyphs[] = {
        {kj::GamePadButton::A, "ControllerButton-A", "ControllerButton-PS4-Cross"},
        {kj::GamePadButton::B, "ControllerButton-B", "ControllerButton-PS4-Circle"},
        {kj::GamePadButton::X, "ControllerButton-X", "ControllerButton-PS4-Square"},
        {kj::GamePadButton::Y, "ControllerButton-Y", "ControllerButton-PS4-Triangle"},
        {kj::GamePadButton::LeftShoulder, "ControllerButtonSpecial-LB", "ControllerButtonSpecial-PS4-L1"},
        {kj::GamePadButton::RightShoulder, "ControllerButtonSpecial-RB", "ControllerButtonSpecial-PS4-R1"},
        {kj::GamePadButton::Start, "ControllerButtonSpecial-Start", "ControllerButtonSpecial-PS4-Start"},
        {kj::GamePadButton::Back, "ControllerButtonSpecial-Select", "ControllerButtonSpecial-PS4-Select"},
        {kj::GamePadButton::Select, "ControllerButtonSpecial-Select", "ControllerButtonSpecial-PS4-Select"},
    };
    // The name is written on a match alone, so getActionGlyph can try one binding after another
    // with the same string.
    for (const Glyph& g : kGlyphs)
        if (g.button == button) {
            name = isPS4 ? g.ps4 : g.other;
            return true;
        }
    return false;
}

namespace {

// Without a HUD entity the answer is no, and the keyboard and mouse icons apply.
bool isGamePadInUse()
{
    return !shared::hudView.isEmpty() && shared::hudView[0].hud->isUsingGamePad;
}

} // namespace

bool getActionGlyph(InputConfigAction action, const kj::Array<InputConfigEntry>& bindings, kj::String& name, bool isPS4,
                    bool allowMouse)
{
    // Bindings are tried in order, and one whose button has no glyph does not end the search. With
    // the gamepad in use there is no fallback to the mouse picture.
    if (isGamePadInUse()) {
        for (const InputConfigEntry& entry : bindings)
            if (entry.action == action && getGamepadButtonGlyph(entry.gamePad, name, isPS4))
                return true;
        return false;
    }
    if (allowMouse && action == InputConfigAction::Action) {
        name = "Mods/Trevinor/Textures/MouseIcon-LeftClick-NoCompression";
        return true;
    }
    return false;
}

void drawActionButtonIcon(InputConfigAction action, float x, float y, float size, uint8_t alpha,
                          GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings, bool isPS4,
                          bool allowMouse, HUDComponent& hud, float dt)
{
    // The timer lives in the component so that the pulse carries on between frames. HUD::draw
    // advances the same timer for the fade of its panels.
    hud.inventoryIconAnimationTimer += dt;
    // The inset swings between 0 and 1.6 pixels, taken from all four sides, so the icon shrinks
    // about its own centre. That centre lies 5% of the size right of x and 8% below y: with size
    // 40 and p = 1 the icon is 38 wide and starts at x - 17.
    const float p = std::fabs(std::sin(0.5f * hud.inventoryIconAnimationTimer) * 1.6f);
    kj::Rect2f rect(x - 0.5f * size + 0.05f * size + p, y - 0.5f * size + 0.08f * size + p, size - 2 * p, size - 2 * p);
    const uint32_t colour = packColour({255, 255, 255, alpha});
    // Stays 0 while the gamepad is in use or when no binding of the action has a key; the cap is
    // then drawn blank.
    char letter = 0;
    if (!isGamePadInUse())
        for (const InputConfigEntry& entry : bindings)
            if (entry.action == action && (uint32_t(entry.keyboard) & ~uint32_t(256)) != 0) {
                // The first binding with a key decides. A value with no bit set besides 256 counts
                // as no key, and the letter is the low byte.
                letter = char(uint32_t(entry.keyboard) & 0xFF);
                break;
            }
    kj::String glyph;
    // A known glyph ends the function even if its texture cannot be loaded; the key cap is for
    // actions without a glyph.
    if (getActionGlyph(action, bindings, glyph, isPS4, allowMouse)) {
        if (allowMouse)
            rect.x -= 0.1f * size;
        const kj::Handle<kj::SubTexture2D> tex = texture(graphics, glyph.cStr());
        if (tex.hasValue())
            graphics.drawSprite(rect, tex, nullptr, &colour);
        return;
    }
    // This key has a texture with the letter already in it, so no text is drawn over it.
    if (letter == 'E' || letter == 'e') {
        const kj::Handle<kj::SubTexture2D> tex = texture(graphics, "InteractionButton-Red-WithLetterE");
        if (tex.hasValue())
            graphics.drawSprite(rect, tex, nullptr, &colour);
        return;
    }
    const kj::Handle<kj::SubTexture2D> cap = texture(graphics, "InteractionButton-Red");
    if (!cap.hasValue())
        return;
    graphics.drawSprite(rect, cap, nullptr, &colour);
    if (!letter)
        return;
    Fonter::Params& params = graphics.textParams();
    params.m_align = TextAlign::MiddleCenter;
    // The letter shrinks along with the pulsing cap: size 40 gives 36 at rest and 31.2 at the
    // largest inset of 1.6.
    params.m_fontSize = 0.9f * size - 3.0f * p;
    params.m_topColor = params.m_bottomColor = {255, 255, 255, alpha};
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    const char text[2] = {char(std::toupper(static_cast<unsigned char>(letter))), 0};
    // The outline goes first so that the letter lies on top of it.
    graphics.drawTextOutlined({x, y, 0.0f, 0.0f}, false, text, packColour({20, 0, 0, alpha}));
    graphics.drawText(x, y, text);
    params.m_align = TextAlign::TopLeft;
}

void drawButtonPrompt(float iconX, float iconY, float iconSize, const kj::String& text, float textX, float textY,
                      float fontSize, uint8_t alpha, GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings,
                      bool isPS4, bool allowMouse, HUDComponent& hud, float dt)
{
    // The icon comes before the text settings, because drawing a key letter changes the size,
    // colour and alignment for itself.
    drawActionButtonIcon(InputConfigAction::Action, iconX, iconY, iconSize, alpha, graphics, bindings, isPS4,
                         allowMouse, hud, dt);
    Fonter::Params& params = graphics.textParams();
    params.m_fontSize = fontSize;
    params.m_align = TextAlign::MiddleRight;
    params.m_topColor = params.m_bottomColor = {255, 255, 255, alpha};
    graphics.drawTextOutlined({textX, textY, 0.0f, 0.0f}, false, text.cStr(), packColour({0, 0, 0, alpha}));
    graphics.drawTextWithShadow(textX, textY, text.cStr());
    params.m_align = TextAlign::TopLeft;
}

// ---- the HUD's layers ------------------------------------------------------------------------

namespace {

// Each player's crosshair: size times the window height tall, as wide as its texture's aspect
// gives, centred at position (shares of the window), in the graphics' own sprite colour.
void drawCrosshairs(GameGraphics& graphics)
{
    const kj::Vector2<float> win = windowSize();
    bool begun = false;
    for (const shared::PlayerViewCursor& row : shared::playerView) {
        const CrosshairComponent* crosshair = row.crosshair;
        const kj::SubTexture2D* tex = crosshair ? crosshair->texture.get() : nullptr;
        // Testing for not above zero also rejects a size that is not a number. The height test
        // keeps the aspect below from dividing by zero.
        if (!tex || tex->width <= 0 || tex->height <= 0 || !(crosshair->size > 0.0f))
            continue;
        // The screen block is opened by the first crosshair that can be drawn, so a frame without
        // one leaves camera and render state alone.
        if (!begun) {
            beginScreen(graphics);
            graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
            begun = true;
        }
        // With a window height of 720 and a size of 0.05 the crosshair is 36 pixels high, and a 64
        // x 32 texture makes it 72 wide.
        const float height = win.y * crosshair->size;
        const float width = height * float(tex->width) / float(tex->height);
        graphics.drawSpriteTransformed({win.x * crosshair->position.x, win.y * crosshair->position.y},
                                       {width, height}, crosshair->texture, nullptr, nullptr, 0.0f, 1.0f, 1.0f);
    }
    if (begun)
        endScreen(graphics);
}

} // namespace

// The order of the layers is the order of overlap. Info lines, dialogue, messages, panels,
// crosshairs, prompt and title come before the screen fade and darken with it; the caption column,
// the status line and the skip prompt come after it and stay readable on black. The layers share
// one set of text parameters, so a new layer has to set what it uses.
void HUD::draw(float dt, GameGraphics& graphics, const GameConfig& config, const kj::EntityTemplateLibrary& templates,
               const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, const kj::String* infoLines,
               int infoLineCount, bool isDeathPromptShown, Camera& camera, float promptOpacityLimit, float blend,
               bool isGamePadPS4)
{
    if (shared::hudView.isEmpty())
        return;
    HUDComponent& hc = *shared::hudView[0].hud;
    const kj::Vector2<float> win = windowSize();
    const float W = win.x, H = win.y;
    const float s = hudScale();
    const float f = 22.0f * s;
    Fonter::Params& params = graphics.textParams();

    // Info lines, right-aligned just above the bottom edge.
    if (infoLineCount > 0) {
        beginScreen(graphics);
        graphics.setFont("Font-AccidentalPresidency");
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        params.m_align = TextAlign::TopLeft;
        params.m_topColor = params.m_bottomColor = {255, 255, 255, 255};
        params.m_fontSize = f;
        for (int i = 0; i < infoLineCount; ++i) {
            const kj::Vector2<float> size = measure(graphics, infoLines[i].cStr());
            // The block grows upwards from the bottom edge. Three lines of 20 at H = 720 and s = 1
            // start at 652, 672 and 692, which leaves the last one ending 8 pixels above the edge.
            graphics.drawTextWithShadow(0.99f * W - size.x, H - 8.0f * s + float(i) * size.y - float(infoLineCount) * size.y,
                                        infoLines[i].cStr());
        }
        endScreen(graphics);
    }

    if (hc.questDialogOpacity > 0.0f)
        drawDialogueBox(graphics, config, hc, 1.2f * f, isGamePadPS4, dt);

    drawDisplayMessages(graphics);

    // Prompt and panels give way as the dialogue appears: a dialogue opacity of 0.3 leaves 0.7,
    // unless the caller's limit is lower.
    const float u = std::max(std::min(1.0f - hc.questDialogOpacity, promptOpacityLimit), 0.0f);
    // A copy, because the marker in it is replaced further down while promptText has to keep it
    // for the next frame.
    kj::String prompt = promptText;
    if (!isDeathPromptShown && hc.questDialogOpacity < 1.0f) {
        const bool timeChanging = !shared::playerView.isEmpty() &&
                                  shared::playerView[0].playerControl->timeOfDayChangeTimer > 0.0f;
        const bool talking = shared::interactionView.find(hc.questDialogFocusedEntity) != nullptr;
        // A change of time, a conversation, a running caption or the wait before a fade-out hides
        // the panels and crosshairs and the player's own hints. A prompt set in promptText is
        // still drawn.
        if (!timeChanging && !talking && !hasActiveCaption() && !(screenWaitBeforeFadeOutTime > 0.0f)) {
            // Without a prompt of the world's own, the player's action prompt, else its hint.
            if (!shared::playerView.isEmpty() && prompt.isEmpty()) {
                const PlayerControlComponent& control = *shared::playerView[0].playerControl;
                prompt = control.actionHintText.isEmpty() ? control.hintText : control.actionHintText;
            }
            if (hc.questDialogOpacity > 0.0f) {
                // Held at zero while the dialogue box is partly visible, so the panels begin their
                // fade from the start once it is gone.
                hc.inventoryIconAnimationTimer = 0.0f;
            } else {
                // At 4.8 per second the fade takes about a fifth of a second. Capping dt at 0.2
                // limits one long frame to a step of 0.96.
                hc.inventoryIconAnimationTimer += 4.8f * std::min(dt, 0.2f);
                // The quick-slot bar, the boss bar with the entity labels and the vitals panel,
                // faded in by the timer and out while a dream is left.
                const float g = std::clamp(hc.inventoryIconAnimationTimer, 0.0f, 1.0f) * 0.999f + 0.001f;
                // Goes from 1 to 0 as the dream exit advances: a value of 0.25 leaves 0.75, and 1
                // or more hides the panels.
                float dream = 1.0f;
                if (!shared::transitionView.isEmpty())
                    if (const float v = shared::transitionView[0].screenTransition->dreamExitValue; v > 0.0f)
                        dream = v >= 1.0f ? 0.0f : 1.0f - v;
                // Doubling g brings these panels to full strength halfway through the timer's run;
                // the quick-slot bar receives g itself as well.
                const float panels = std::min(2.0f * g, 1.0f) * u * dream;
                if (hc.isPlayerHudDisplayed)
                    drawQuickSlotBar(graphics, templates, s, f, u * dream, g, isGamePadPS4);
                if (hc.isLabelRenderingEnabled)
                    drawBossBarAndLabels(camera, graphics, config.inputConfig, dissolvedTemplates, panels, blend,
                                         isGamePadPS4, dt);
                if (hc.isPlayerHudDisplayed)
                    drawVitalsPanel(camera, graphics, s, panels);
            }
            drawCrosshairs(graphics);
        }
    }

    // The prompt line with the icon of its first marker.
    if (!prompt.isEmpty() && hc.isPlayerHudDisplayed) {
        // Taken before the marker is replaced. The spaces go in at the same place, so the index
        // still tells where the icon belongs.
        const int32_t bracket = prompt.find("[");
        bool hasIcon = false;
        InputConfigAction iconAction = InputConfigAction::Action;
        if (bracket >= 0) {
            struct Marker {
                const char* text;
                InputConfigAction action;
            };
            static const Marker kMarkers[] = {{"[ACTION_ICON]", InputConfigAction::Action},
                                              {"[INVENTORY_ICON]", InputConfigAction::Inventory},
                                              {"[MAP_ICON]", InputConfigAction::Map}};
            // The table's order decides, and one marker is replaced at most. The six spaces keep
            // room in the line for the icon.
            for (const Marker& m : kMarkers)
                if (prompt.replaceFirst(m.text, "      ")) {
                    hasIcon = true;
                    iconAction = m.action;
                    break;
                }
        }
        beginScreen(graphics);
        graphics.setFont("Font-AccidentalPresidency");
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        const uint8_t alpha = opacityByte(u);
        params.m_fontSize = 1.3f * f;
        params.m_align = TextAlign::TopCenter;
        params.m_topColor = params.m_bottomColor = {255, 255, 255, alpha};
        // Runs after the replacement and with the size set, so the box is measured on the text
        // that is really shown.
        drawTextBox(graphics, prompt, {0.5f * W, 0.9f * H}, u);
        graphics.drawTextWithShadow(0.5f * W, 0.9f * H, prompt.cStr());
        params.m_align = TextAlign::TopLeft;
        const float y = 0.9f * H + 0.5f * 1.3f * f;
        if (hasIcon) {
            const float iconSize = 1.25f * 1.3f * f;
            // Leaves out the character before the bracket, normally a space: in "Press
            // [ACTION_ICON] to open" the bracket is at 6 and the prefix is "Press". A bracket at 0
            // or 1 has an empty prefix.
            const kj::String prefix = bracket > 1 ? prompt.substring(0, bracket - 1) : kj::String();
            const float width = measure(graphics, prompt.cStr()).x;
            const float prefixWidth = measure(graphics, prefix.cStr()).x;
            // The centred text starts at half the window less half its width; the prefix and a
            // little over half an icon lead to the icon's centre. With W = 1280, a width of 300, a
            // prefix of 60 and an icon of 35.75 that is about 569.7. The mouse picture is not
            // allowed here, so keyboard players see the key.
            drawActionButtonIcon(iconAction, 0.5f * W - 0.5f * width + prefixWidth + 0.55f * iconSize, y, iconSize, alpha,
                                 graphics, config.inputConfig, isGamePadPS4, false, hc, dt);
        }
        endScreen(graphics);
    }

    // Title and subtitle: all backgrounds, then all texts.
    const float m = shared::transitionView.isEmpty() ? 0.0f : shared::transitionView[0].screenTransition->masterIntensity;
    kj::Vector2<float> anchors[2];
    float y = 0.05f * H;
    for (int i = 0; i < 2; ++i) {
        // Each caption moves the next one down by 1.22 of its own size. At H = 720 with both at
        // 48, the anchors are at 60 and 118.56.
        const float k = H / 720.0f * captions[i].textSize;
        anchors[i] = {0.5f * W, y + 0.5f * k};
        y += 0.5f * k + 0.72f * k;
    }
    // Also serves the caption column and the status line further down, since drawing a caption
    // selects no font itself.
    graphics.setFont("Font-AccidentalPresidency");
    if (!isUnderScreen) {
        for (int i = 0; i < 2; ++i)
            captions[i].drawBackground(graphics, anchors[i], m);
        for (int i = 0; i < 2; ++i)
            captions[i].drawText(graphics, anchors[i], m);
    }

    // The screen fade.
    float v = 1.0f;
    if (screenFadeOutTime > 0.0f)
        v = std::clamp(screenFadeOutTime / std::max(screenFadeOutDuration, 0.01f), 0.0f, 1.0f);
    else if (screenFadeKeepTime > 0.0f)
        v = 0.0f;
    else if (screenFadeInTime > 0.0f)
        v = 1.0f - std::clamp(screenFadeInTime / std::max(screenFadeInDuration, 0.01f), 0.0f, 1.0f);
    // Squared, so the screen gets dark faster than the time runs: a quarter of the fade-out left
    // gives 0.0625 and a black of alpha 239. The skip prompt uses this value too.
    const float v2 = v * v;
    if (v < 1.0f && v2 < 1.0f) {
        beginScreen(graphics);
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        const uint32_t black = packColour({0, 0, 0, uint8_t(255.0f - 255.0f * v2 + 0.5f)});
        graphics.drawSprite({0.0f, 0.0f, W, H}, graphics.nullTexture(), nullptr, &black);
        endScreen(graphics);
    }

    // The caption column of a text sequence.
    float columnY = 0.5f * H + captionQueueOffsetY;
    for (const HUDCaption& caption : captionQueue) {
        caption.drawBackground(graphics, {0.5f * W, columnY}, 1.0f);
        caption.drawText(graphics, {0.5f * W, columnY}, 1.0f);
        // The column moves on by the text size even for a caption with no text, so the others keep
        // their places when one is emptied.
        columnY += H / 720.0f * caption.textSize;
    }

    // The status line, top right. Its size is the reference size 15.4 scaled once by the
    // caption drawing's H / 720.
    statusCaption.textSize = 0.7f * 22.0f;
    if (!statusCaption.text.isEmpty()) {
        // Must match the size beginCaption sets, or the width measured here would not fit the text
        // drawn.
        params.m_fontSize = H / 720.0f * statusCaption.textSize;
        const kj::Vector2<float> size = measure(graphics, statusCaption.text.cStr());
        // Captions are placed by their top centre, so half the width is taken off to end the text
        // at 98% of the window: at W = 1280 a width of 200 gives 1154.4.
        const kj::Vector2<float> at(0.98f * W - 0.5f * size.x, 0.5f * size.y);
        statusCaption.drawBackground(graphics, at, 1.0f);
        statusCaption.drawText(graphics, at, 1.0f);
    }

    // "Skip", only over a darkened screen.
    if (skipPromptTime >= 0.0f && skipPromptTime < 4.0f) {
        const float t = skipPromptTime;
        // Fades in over 0.3 s, holds until 3.7 s and is gone at 4 s: t = 0.15 and t = 3.85 both
        // give about 127.5. A negative time, the default, means no prompt.
        float alpha = t < 0.3f ? 255.0f * t / 0.3f : t < 3.7f ? 255.0f : 255.0f - 255.0f * (t - 3.7f) * 3.333334f;
        // Scaled by how dark the fade has made the screen, so over a clear scene the alpha comes
        // to 0.
        alpha *= std::clamp(1.0f - v2, 0.0f, 1.0f);
        const float P = 20.0f * H / 720.0f;
        beginScreen(graphics);
        graphics.setFont("Font-AccidentalPresidency");
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        params.m_fontSize = P;
        const float w = measure(graphics, "Skip").x;
        // The text ends at 97% of the width, and the icon's centre lies half an icon, 0.75 P, left
        // of where the text starts, so the two stand side by side.
        drawButtonPrompt(0.97f * W - w - 0.75f * P, 0.97f * H, 1.5f * P, kj::String("Skip"), 0.97f * W, 0.97f * H, P,
                         uint8_t(std::clamp(alpha, 0.0f, 255.0f)), graphics, config.inputConfig, isGamePadPS4, true, hc,
                         dt);
        endScreen(graphics);
    }
}
