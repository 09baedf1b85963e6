// The dialogue box: the speaker's name and typed-in line, the sub text, the answer options in
// their panels and the virtual cursor gliding to the selected one.
#include "hud/Hud.h"
#include "hud/HudDrawing.h"

#include "data/components/HudComponents.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"

#include "engine/app/Shell.h"
#include "engine/render/Texture.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>

using namespace hud;

namespace {

// Rounds half up and clamps before the cast, since converting a float outside 0..255 to a byte is
// undefined: 203.5 gives 204, -3 gives 0 and 300 gives 255.
uint8_t roundByte(float v) noexcept
{
    return uint8_t(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
}

// An empty text counts as zero in both directions, so a missing name or sub text adds nothing to
// the dialogue box.
kj::Vector2<float> measureOrZero(GameGraphics& graphics, const kj::String& text)
{
    return text.isEmpty() ? kj::Vector2<float>(0.0f, 0.0f) : measure(graphics, text.cStr());
}

// The geometry of the selected option, kept from the loop over the options for the cursor's glide
// and the marker drawn after it.
struct Target {
    kj::Rect2f marker;
    kj::Vector2<float> size;
    kj::Vector2<float> centre;
};

} // namespace

void drawDialogueBox(GameGraphics& graphics, const GameConfig& config, HUDComponent& hud, float fontSize,
                     bool isGamePadPS4, float dt)
{
    const kj::Vector2<float> win = windowSize();
    const float W = win.x, H = win.y;
    // The opacities stay unrounded floats on the 0..255 scale next to their bytes, because the
    // panels take 0.8 of them and the highlight is worked out from the option opacity.
    const float a = 255.0f * std::clamp(hud.questDialogOpacity, 0.0f, 1.0f);
    const float b = 255.0f * std::clamp(hud.questDialogOptionOpacity, 0.0f, 1.0f);
    const uint8_t A = roundByte(a), B = roundByte(b);
    // The cursor's highlight appears in the second half of the options' fade: b = 127 gives 0, b =
    // 191 gives 64 / 128 * 153 = 76.5, rounded to 77, and b = 255 gives 153.
    const uint8_t highlight = b <= 127.0f ? 0 : b >= 255.0f ? 153 : roundByte((b - 127.0f) / 128.0f * 153.0f);

    beginScreen(graphics);
    graphics.setFont("Font-Majalla");
    Fonter::Params& params = graphics.textParams();
    // The size has to be set before the measuring below, which reads the current text parameters.
    params.m_fontSize = fontSize;
    params.m_align = TextAlign::TopLeft;
    const kj::Handle<kj::SubTexture2D> panel = texture(graphics, "Dialogue-Rectangle");
    const kj::Handle<kj::SubTexture2D> inactive = texture(graphics, "Dialogue-ChoiceInactive");

    // The line types in first, then the sub text.
    const kj::String& line = hud.questDialogMessageText;
    const kj::String& sub = hud.questDialogSubText;
    // The counter is a number of characters over both texts together. With a line of 10 and a
    // counter of 13.7, n is 13: the whole line and three characters of the sub text show. A
    // negative counter shows nothing.
    const int32_t n = int32_t(std::max(hud.questDialogTypeInCounter, 0.0f));
    const kj::String shownLine = line.substring(0, std::min(n, line.length()));
    // While the line is still typing, n - line.length() is negative; the outer max turns that into
    // an empty sub text.
    const kj::String shownSub = sub.substring(0, std::max(std::min(n - line.length(), sub.length()), 0));

    // Measured on the full texts, so the box does not grow while typing.
    const kj::Vector2<float> m = measureOrZero(graphics, line), sz = measureOrZero(graphics, sub),
                             nm = measureOrZero(graphics, hud.questDialogNameText);
    const float bw = std::max({m.x, sz.x, nm.x});
    const float p = 0.5f * fontSize;
    const float ax = W * hud.questDialogNpcTextAnchor.x, ay = H * hud.questDialogNpcTextAnchor.y;
    // Centred on the anchor horizontally, with half a font size of padding on both sides. A name
    // raises the top by p more: with a font size and name height of 40 the top goes from 20 to 40
    // above the line's top, where the name starts.
    kj::Rect2f box(ax - bw / 2 - p, ay - m.y / 2 - nm.y / 2, bw + 2 * p, m.y + sz.y + nm.y + p);
    if (!hud.questDialogNameText.isEmpty()) {
        box.y -= p;
        box.height += p;
    }
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    drawNineSlice(graphics, box, 0.02f * H, panel, {30, 30, 30, roundByte(0.8f * a)});

    auto& options = hud.questDialogInteractionOptions;
    if (!options.isEmpty()) {
        const float e = 0.005f * H;
        // Drawn before the option panels, so it shows around the selected one as a rim of 0.5% of
        // the window height. It uses the position and size reached in the previous frame, as the
        // glide comes at the end of this function.
        const kj::Rect2f cursor(hud.virtualCursorPosition.x - hud.virtualCursorSize.x / 2 - e,
                                hud.virtualCursorPosition.y - hud.virtualCursorSize.y / 2 - e,
                                hud.virtualCursorSize.x + 2 * e, hud.virtualCursorSize.y + 2 * e);
        drawNineSlice(graphics, cursor, 0.02f * H + e, panel, {160, 160, 160, highlight});
    }

    params.m_topColor = params.m_bottomColor = {255, 255, 255, A};
    // Placed by the width of the full texts, so the characters already typed stay where they are
    // while more are added.
    graphics.drawTextWithShadow(ax - bw / 2, ay - m.y / 2, shownLine.cStr());
    if (!hud.questDialogNameText.isEmpty())
        graphics.drawTextWithShadow(ax - nm.x / 2, ay - m.y / 2 - nm.y, hud.questDialogNameText.cStr());
    if (!shownSub.isEmpty()) {
        // The component chooses the sub text's colour, but its alpha is replaced by the box's, so
        // that both fade together.
        kj::RGBA colour = hud.questDialogSubTextColor;
        colour.a = A;
        params.m_topColor = params.m_bottomColor = colour;
        // Right-aligned to the widest text by its full width and set half its own height below the
        // line.
        graphics.drawTextWithShadow(ax + bw / 2 - sz.x, ay + m.y / 2 + sz.y / 2, shownSub.cStr());
    }

    // The options.
    const float exampleHeight = measure(graphics, "Example").y;
    const float markerSize = 1.2f * exampleHeight;
    const float space = measure(graphics, " ").x;
    const bool inverted = hud.questDialogInvertOptionPos;
    // The cursor's size when no option claims it. A selected option replaces it with its panel's
    // size, and an available option the mouse misses sets it to zero.
    kj::Vector2<float> targetSize(0.03f * H, 0.03f * H);
    bool hasSelection = false;
    Target selected{};
    bool first = true;
    float y = H * hud.questDialogOptionAnchor.y;
    for (int32_t i = 0; i < options.count(); ++i) {
        const QuestDialogOption& option = options[i];
        // A hidden option takes up no row, but i still counts it: the current option is an index
        // into the whole array, not a row number.
        if (option.mode == QuestDialogOptionMode::Hidden)
            continue;
        const kj::Vector2<float> t = measureOrZero(graphics, option.text);
        // Inverted, the text starts at the mirrored anchor and the marker stands to its left;
        // otherwise the text ends one space before the anchor and the marker follows. With W =
        // 1280 and an anchor of 0.9, the inverted text starts at 128 and the other ends one space
        // before 1152.
        const float textX = inverted ? (1.0f - hud.questDialogOptionAnchor.x) * W
                                     : W * hud.questDialogOptionAnchor.x - (t.x + space);
        const float bh = t.y + 0.02f * H;
        const float bwOption = t.x + 0.02f * H + markerSize + space;
        const kj::Rect2f optionPanel(textX - 0.01f * H - (inverted ? markerSize : 0.0f), y + 0.65f * t.y - bh / 2,
                                     bwOption, bh);
        int32_t breaks = 0;
        for (int32_t c = 0; c < option.text.length(); ++c)
            breaks += option.text[c] == '\n';
        // Dividing by the number of lines keeps the marker's inset about the same for taller
        // panels: one line with bh = 40 gives 8, and two lines with bh = 80 give 8 too.
        const float q = 0.2f * bh / float(1 + breaks);
        const kj::Rect2f marker(inverted ? optionPanel.x + 0.8f * q : optionPanel.x + optionPanel.width - markerSize - 0.8f * q,
                                optionPanel.y + 0.64f * q, markerSize, markerSize);
        const kj::Vector2<float> centre(optionPanel.x + optionPanel.width / 2, optionPanel.y + optionPanel.height / 2);
        // The reset requests are served at the first option that is not hidden, available or not,
        // and cleared there, so they act once. With no such option they stay set for a later
        // frame.
        if (first) {
            first = false;
            if (hud.questDialogResetVirtualCursorController) {
                hud.virtualCursorPosition = centre;
                hud.questDialogResetVirtualCursorController = false;
            }
            if (hud.questDialogResetVirtualCursorMouse) {
                // Cleared before the focus check, so a request that arrives while the window has
                // no focus is dropped rather than moving the pointer later.
                hud.questDialogResetVirtualCursorMouse = false;
                // The pointer onto the first choice, so that the choice drawn highlighted is the
                // one the action takes. The window system reports no move to where the pointer
                // already is: the position is the dialogue's at once.
                if (shell().focused) {
                    // The 0.5 with the floor rounds to a whole pixel, and 1% of the height shifts
                    // the pointer right and down: at H = 720 a position of 400.2 becomes 407.
                    const float offset = 0.01f * H + 0.5f;
                    const int32_t px = int32_t(std::floor(hud.virtualCursorPosition.x + offset));
                    const int32_t py = int32_t(std::floor(hud.virtualCursorPosition.y + offset));
                    platform::warpMousePointer(px, py);
                    hud.virtualCursorMousePosition = kj::Vector2<float>(float(px), float(py));
                }
            }
        }
        // The first match wins. Skipping the options after it also keeps them from setting the
        // current option back to -1. The pointer was moved above, so this test already sees its
        // new place.
        if (option.mode == QuestDialogOptionMode::Available && !hasSelection) {
            bool isSelected = false;
            if (hud.isUsingGamePad)
                isSelected = hud.questDialogCurrentInteractionOption == i;
            else {
                const kj::Vector2<float>& mouse = hud.virtualCursorMousePosition;
                const bool inside = mouse.x >= optionPanel.x && mouse.x < optionPanel.x + optionPanel.width &&
                                    mouse.y >= optionPanel.y && mouse.y < optionPanel.y + optionPanel.height;
                // A list of exactly one entry is selected wherever the mouse is; hidden entries
                // count towards that number.
                isSelected = options.count() == 1 || inside;
                if (isSelected)
                    hud.questDialogCurrentInteractionOption = i;
                else {
                    hud.questDialogCurrentInteractionOption = -1;
                    targetSize = {0.0f, 0.0f};
                }
            }
            if (isSelected) {
                hasSelection = true;
                selected = {marker, {optionPanel.width, optionPanel.height}, centre};
                targetSize = selected.size;
            }
        }
        drawNineSlice(graphics, optionPanel, 0.02f * H, panel, {30, 30, 30, roundByte(0.8f * b)});
        const uint32_t markerColour = packColour({255, 255, 255, B});
        graphics.drawSprite(marker, inactive, nullptr, &markerColour);
        // An option that is not available is drawn at half the opacity: b = 255 gives 128 and b =
        // 100 gives 50.
        kj::RGBA textColour{255, 255, 255, uint8_t((uint32_t(b) + 1) / 2)};
        if (option.mode == QuestDialogOptionMode::Available)
            textColour = option.isQuestAdvancing ? kj::RGBA{157, 240, 63, B} : kj::RGBA{255, 255, 255, B};
        params.m_topColor = params.m_bottomColor = textColour;
        graphics.drawTextWithShadow(textX, y, option.text.cStr());
        y += t.y + exampleHeight;
    }

    if (hasSelection) {
        // Covers a share of the remaining distance, so the cursor slows as it arrives: a rate of
        // 10 over 0.016 s moves it 16% of the way. The clamp at 1 makes a long frame land on the
        // target instead of passing it.
        const float k = std::clamp(hud.virtualCursorPositionChangeRate * hud.questDialogAccumulatedDt, 0.0f, 1.0f);
        hud.virtualCursorPosition.x += (selected.centre.x - hud.virtualCursorPosition.x) * k;
        hud.virtualCursorPosition.y += (selected.centre.y - hud.virtualCursorPosition.y) * k;
        hud.inventoryIconAnimationTimer += dt;
        // Swells the marker by 0 to 2 pixels on each side. The timer is shared with the action
        // icons.
        const float pulse = std::fabs(2.0f * std::sin(3.0f * hud.inventoryIconAnimationTimer));
        const kj::Rect2f mark(selected.marker.x - pulse, selected.marker.y - pulse, selected.marker.width + 2 * pulse,
                              selected.marker.height + 2 * pulse);
        const uint32_t markerColour = packColour({255, 255, 255, B});
        kj::String glyph;
        if (hud.isUsingGamePad) {
            // Without a glyph for the action, the inactive marker drawn in the loop is what
            // remains visible.
            if (getActionGlyph(InputConfigAction::Action, config.inputConfig, glyph, isGamePadPS4, true)) {
                const kj::Handle<kj::SubTexture2D> tex = texture(graphics, glyph.cStr());
                if (tex.hasValue())
                    graphics.drawSprite(mark, tex, nullptr, &markerColour);
            }
        } else {
            graphics.drawSprite(mark, texture(graphics, "Dialogue-ChoiceActive"), nullptr, &markerColour);
        }
    }
    // The size glides without a selection too, towards the fallback or zero, while the position
    // then stays where it was.
    const float k = std::clamp(hud.virtualCursorSizeChangeRate * hud.questDialogAccumulatedDt, 0.0f, 1.0f);
    hud.virtualCursorSize.x += (targetSize.x - hud.virtualCursorSize.x) * k;
    hud.virtualCursorSize.y += (targetSize.y - hud.virtualCursorSize.y) * k;
    // Spent by both glides, so it is cleared after the second; left standing, the same time would
    // move the cursor again next frame.
    hud.questDialogAccumulatedDt = 0.0f;
    endScreen(graphics);
}
