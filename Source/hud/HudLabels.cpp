// The value bar, the entity label, the boss bar and the label pass.
#include "hud/HudLabels.h"

#include "hud/BossView.h"
#include "hud/Hud.h"
#include "hud/HudDrawing.h"

#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"
#include "graphics/GameGraphics.h"
#include "simulation/camera/InteractionCamera.h"
#include "simulation/interaction/FloatingLabels.h"

#include "engine/math/Geometry.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace hud;

namespace {

using V2 = kj::Vector2<float>;

constexpr float kPi = 3.14159265358979f;

kj::RGBA withAlpha(kj::RGBA c, uint8_t a) noexcept
{
    c.a = a;
    return c;
}

// Giving the top and bottom colours one value keeps the text flat, with no gradient. The setting
// stays on the shared text parameters until the next call, so each piece of text sets its own
// colour before it is drawn.
void setTextColour(GameGraphics& graphics, kj::RGBA colour)
{
    graphics.textParams().m_topColor = colour;
    graphics.textParams().m_bottomColor = colour;
}

// Where value lies in the range: 0 below its start, 1 above its end, linear between.
float rangePosition(float value, const kj::Vector2<float>& range) noexcept
{
    // These two tests also cover a range whose ends are equal: such a value returns 0 or 1 here
    // and never reaches the division, so the range acts as a step. For the range (2, 6) a value of
    // 3 gives 0.25.
    if (value <= range.x)
        return 0.0f;
    if (value >= range.y)
        return 1.0f;
    return (value - range.x) / (range.y - range.x);
}

// A null component counts as none. drawLabels asks this before it makes the focused entity bold,
// so an entity that can only be focused keeps its plain label.
bool hasRealInteraction(const InteractionComponent* interaction) noexcept
{
    return interaction && interaction->type != InteractionType::FocusOnly && interaction->type != InteractionType::Last;
}

// A nine-slice panel; nothing when its texture is missing.
void drawPanel(GameGraphics& graphics, const kj::Rect2f& rect, float border, const kj::Handle<kj::SubTexture2D>& tex,
               kj::RGBA colour)
{
    if (tex.hasValue())
        drawNineSlice(graphics, rect, border, tex, colour);
}

} // namespace

// ---- value bars --------------------------------------------------------------------------------

int getChangeNumber(float amount) noexcept
{
    // An amount past the integers (or not a number) would not convert.
    if (!(std::fabs(amount) < 2.0e9f))
        return std::isnan(amount) ? 0 : amount > 0.0f ? 2000000000 : -2000000000;
    // Halves round up towards positive infinity: 2.5 gives 3 and -2.5 gives -2. The range test
    // above must come first, since converting a float that does not fit an int is undefined.
    return int(std::floor(amount + 0.5f));
}

// The brightness rises over the first 0.1 of t, holds to 0.4 and falls to nothing at 0.5, so t =
// 0.05 and t = 0.45 both give 127.5. Past 0.5 no branch applies and g keeps its starting 0.
float getChangeIndicatorGrey(float t) noexcept
{
    float g = 0.0f;
    if (t <= 0.0f)
        g = 0.0f;
    else if (t < 0.1f)
        g = t * 10.0f;
    else if (t <= 0.4f)
        g = 1.0f;
    else if (t <= 0.5f)
        g = 1.0f - (t - 0.4f) * 10.0f;
    return 255.0f * std::clamp(g, 0.0f, 1.0f);
}

// Draws the frame, the filled front, an optional flash and then the recent changes as numbers. The
// caller must have set the font. On return the queue is AlphaBlend and the last number's font size
// and colours are still set, so callers set their own before drawing more text.
void drawValueBar(float value, float maximum, const kj::RGBA& colour, const kj::Vector2<float>& centre,
                  const kj::Vector2<float>& size, float unit, const Camera* camera, const HealthChangeDisplayInfo* changes,
                  int changeCount, float alpha, float flash, GameGraphics& graphics, bool isColoured, bool isSignTinted)
{
    const V2 win = windowSize();
    const float s = hudScale();
    // A zero maximum or a value at or below zero gives an empty bar, which also keeps the division
    // away from zero.
    const float f = value > 0.0f && maximum > 0.0f ? value / maximum : 0.0f;
    const float left = centre.x - size.x / 2, top = centre.y - size.y / 2;
    const uint8_t a = opacityByte(alpha);
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlend);

    drawPanel(graphics, {left - unit, top - unit, size.x + 2 * unit, size.y + 2 * unit}, 3 * unit,
                  texture(graphics, "HUD-HealthBar-Back"), {255, 255, 255, a});
    if (f > 0.0f) {
        // Whatever is left shows as at least 4 scaled pixels: at scale 1, 1% of a 200 pixel bar
        // would be 2 pixels wide and is drawn 4 wide.
        const kj::Rect2f front(left, top, std::max(f * size.x, 4.0f * s), size.y);
        const kj::Handle<kj::SubTexture2D> tex =
            texture(graphics, isColoured ? "HUD-HealthBar-Front" : "HUD-HealthBar-Front-Grayscale");
        drawPanel(graphics, front, 3 * unit, tex, colour);
        if (flash > 0.0f) {
            // The flash is added on top of the front, so its strength is carried by the colour
            // while alpha stays 255: a channel of 125 with alpha 1 and flash 0.5 adds 62. The cap
            // at 255 keeps the conversion to a byte within range.
            const auto lit = [&](uint8_t c) { return uint8_t(std::min(float(c) * alpha * flash, 255.0f)); };
            graphics.setActiveRenderQueue(GameGraphics::Additive);
            drawPanel(graphics, front, 3 * unit, tex, {lit(colour.r), lit(colour.g), lit(colour.b), 255});
            graphics.setActiveRenderQueue(GameGraphics::AlphaBlend);
        }
    }

    Fonter::Params& params = graphics.textParams();
    for (int i = 0; i < changeCount; ++i) {
        const HealthChangeDisplayInfo& change = changes[i];
        const float t = change.timer;
        // The 0.99 keeps a change at full value just inside the right end. A change at 50 of 100
        // on a 200 pixel bar lands 99 pixels from the left.
        const float x = maximum > 0.0f ? std::clamp(change.at / maximum, 0.0f, 1.0f) * size.x * 0.99f : 0.0f;
        // Only the last entry gets the bright marker on the bar, while the entries before it still
        // get their numbers.
        if (i == changeCount - 1) {
            // Under additive blending the grey level is the marker's brightness and black adds
            // nothing, so it fades through colour with alpha left at 255.
            const uint8_t g = uint8_t(getChangeIndicatorGrey(t));
            const uint32_t grey = packColour({g, g, g, 255});
            const kj::Handle<kj::SubTexture2D> indicator = texture(graphics, "HUD-HealthBar-ChangeIndicator");
            if (indicator.hasValue()) {
                graphics.setActiveRenderQueue(GameGraphics::Additive);
                graphics.drawSprite({left + x - 2.15f, top + size.y / 2 - 14.1f, 4.3f, 28.2f}, indicator, nullptr,
                                    &grey);
                graphics.setActiveRenderQueue(GameGraphics::AlphaBlend);
            }
        }

        // k runs from 1 at t = 0 to 0 at t = 0.5, and k * (2 - k) makes the fade start slowly and
        // end quickly: at t = 0.25, k is 0.5 and the number still has 0.75 of its opacity. Later
        // numbers have zero alpha.
        const float k = t <= 0.0f ? 1.0f : 1.0f - 2.0f * std::min(t, 0.5f);
        const uint8_t numberAlpha = uint8_t(std::clamp(float(a) * k * (2.0f - k), 0.0f, 255.0f));
        const float P = 44.0f * s;
        float swell = P;
        if (t < 0.2f) {
            // The angle climbs from 0 to pi at t = 0.1 and returns to 0 at t = 0.2, so the two
            // halves meet without a jump. At scale 1 the size goes from 44 up to 57.2 and back.
            const float theta = t < 0.1f ? 10.0f * kPi * t : kPi * (1.0f - 10.0f * (t - 0.1f));
            swell = P + 0.3f * P * (1.0f - std::cos(theta)) / 2.0f;
        }
        const float rise = 22.0f * s * std::min(2.0f * t, 1.0f);
        kj::RGBA tint{255, 255, 255, numberAlpha};
        V2 at(left + x, top);
        // A forced hit position moves the number from the bar to the projected point in the world.
        // This needs a camera, so drawBossBar, which passes none, keeps its numbers on the bar. A
        // point that does not project, or lies outside the depth range, drops the number but not
        // the marker already drawn.
        if (change.isHitPositionForced && camera) {
            float px = 0.0f, py = 0.0f, depth = 0.0f;
            const kj::Vector3<float>& hit = change.hitPosition;
            if (!kj::projectToScreen(hit.x, hit.y, hit.z, camera->view, camera->projection,
                                     kj::Rect2i(0, 0, int32_t(win.x), int32_t(win.y)), px, py, depth) ||
                depth < 0.0f || depth > 1.0f)
                continue;
            // Projected y runs opposite to the y used for drawing, so it is flipped here, as
            // drawLabels does for its anchors and bones.
            at = V2(px, win.y - py);
            if (isSignTinted)
                tint = change.amount <= 0.0f ? kj::RGBA{255, 0, 0, numberAlpha} : kj::RGBA{0, 255, 0, numberAlpha};
        }
        const kj::String number = kj::String::format("%d", getChangeNumber(change.amount));
        params.m_fontSize = swell;
        params.m_align = TextAlign::MiddleCenter;
        setTextColour(graphics, tint);
        // Moving the centre left by half a minus sign centres the digits themselves over the
        // point. The font size has to be set before this, as the sign is measured at the current
        // size.
        if (change.amount < 0.0f)
            at.x -= measure(graphics, "-").x / 2;
        // The offset uses the unswollen size P, so the swelling does not shift the number's
        // centre. With scale 1 and a 20 pixel bar it starts 32 pixels below the bar's top and ends
        // 10 below it, at the bar's middle.
        const float y = at.y + size.y / 2 + P / 2 - rise;
        graphics.drawTextWithShadow(at.x, y, number.cStr());
        if (change.isCriticalHit) {
            // Measured while the font still has the number's size; after the next line the width
            // would be that of smaller text and the word would not line up with the number's left
            // edge.
            const float numberWidth = measure(graphics, number.cStr()).x;
            params.m_fontSize = 0.75f * swell;
            params.m_align = TextAlign::MiddleLeft;
            setTextColour(graphics, {255, 150, 0, numberAlpha});
            graphics.drawTextWithShadow(at.x - numberWidth / 2, y + 0.6f * swell, "CRITICAL!");
        }
        params.m_align = TextAlign::TopLeft;
    }
}

// ---- one label ---------------------------------------------------------------------------------

void drawEntityLabel(kj::Vector2<float>& top, kj::Vector2<float>& position, LabelComponent& label, HUDComponent& hud,
                     const kj::String& name, const kj::RGBA& headerColour, float headerFontSize, bool isBold,
                     const HealthComponent* health, const kj::String& verb, const Camera& camera,
                     GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings, float alpha, bool threatMark,
                     bool actionableMark, bool drawPass, bool isGamePadPS4, float dt)
{
    // The layout climbs from position: bars, then text, then header, each taking its height off
    // position.y. drawLabels calls this twice, first with drawPass false to learn top and then to
    // draw, so every change to position has to happen in both passes and only the drawing may
    // depend on drawPass.
    const V2 win = windowSize();
    const float W = win.x, H = win.y;
    const float opacity = alpha * label.visibility;
    const float boxOpacity = std::clamp(opacity, 0.0f, 1.0f);
    const uint8_t a = opacityByte(opacity);
    const float u = 0.003f * H;
    // position moves as the layout climbs, so the starting point is kept for the verb, which sits
    // below it.
    const V2 entry = position;
    Fonter::Params& params = graphics.textParams();

    // 1: the header's size.
    const float headerSize = H / 720.0f * headerFontSize;
    params.m_fontSize = headerSize;
    // The header's size is also the unit for the bars and gaps, so a nameless label measures a
    // single letter to keep them from collapsing to nothing.
    const V2 header = measure(graphics, name.isEmpty() ? "A" : name.cStr());
    const float hw = header.x, hh = header.y;

    // 2: armour, then health, the first lowest.
    if (label.showBars && health) {
        ValueBarEntry bars[2];
        int count = 0;
        if (health->armor > 0.0f) {
            ValueBarEntry& b = bars[count++];
            b.colour = {10, 125, 200, a};
            b.sizeFactors = label.armorBarScale;
            b.value = health->armor - health->armorDamageTaken;
            b.maximum = health->armor;
            // Full flash from 0.3 upwards, then a linear fade: 0.15 gives 0.5.
            b.flash = std::clamp(health->armorFlashTime * 10.0f / 3.0f, 0.0f, 1.0f);
        }
        if (health->health > 0.0f) {
            ValueBarEntry& b = bars[count++];
            b.colour = {255, 255, 255, a};
            b.sizeFactors = label.healthBarScale;
            // This subtracts the damage kept for display, whereas drawBossBar subtracts
            // healthDamageTaken, so the two bars can differ for the same component.
            b.value = health->health - health->healthDamageTakenVisualization;
            b.maximum = health->health;
            b.changes = health->lastHealthChanges.data();
            b.changeCount = health->lastHealthChanges.count();
            b.isColouredFront = true;
        }
        for (int i = 0; i < count; ++i) {
            const ValueBarEntry& b = bars[i];
            // An undamaged bar stays hidden unless the entity is a threat; 80 of 100 shows it,
            // provided areValueBarsHidden is not set. A threat overrides that flag but not
            // isHealthBarEnabled. A hidden bar takes no room, so the next one moves down into its
            // place.
            const bool shown = label.isHealthBarEnabled &&
                               (threatMark || (b.value < b.maximum && !label.areValueBarsHidden));
            if (!shown)
                continue;
            const V2 size(hw * b.sizeFactors.x, hh * b.sizeFactors.y);
            if (drawPass)
                drawValueBar(b.value, b.maximum, b.colour, position, size, u, &camera, b.changes, b.changeCount,
                             opacity, b.flash, graphics, b.isColouredFront, false);
            position.y -= 2 * u + size.y;
        }
        // count holds the bars that were built, shown or not, so a label with health and no
        // visible bar also moves down by 4 * u.
        if (count > 0)
            position.y += 4 * u;
    }

    // 3
    position.y -= 0.3f * hh;

    // 4: the text line.
    float shownWidth = 0.0f, th = 0.0f, textFade = 0.0f;
    kj::String wrapped;
    if (label.state == LabelState::Visible && !label.text.text.isEmpty()) {
        const int32_t lineLength = hud.labelTextLineLength;
        wrapped = label.text.text.wordWrap(lineLength / 2, lineLength);
        params.m_fontSize = H / 720.0f * label.textSize;
        const V2 text = measure(graphics, wrapped.cStr());
        th = text.y;
        // Two ranges read the same visibility: this one drives the text's opacity and how far the
        // header is pushed up, the other drives the width of the box. With a fade range of (0.5,
        // 1) a visibility of 0.75 gives 0.5, and the header has risen by half the text's height.
        textFade = rangePosition(label.textVisibility, hud.labelTextFadeRange);
        shownWidth = text.x * rangePosition(label.textVisibility, hud.labelTextBaseFadeRange);
        position.y -= th * textFade;
    }
    const float textY = position.y;

    // 5: the header.
    if (!name.isEmpty())
        position.y -= hh;
    const float headerY = position.y;

    if (drawPass) {
        // 6: the box behind the header and the text.
        const float scale = isBold ? 1.0f + 0.2f * label.scaleTimer : 1.0f;
        // A bold header grows by up to a fifth as scaleTimer goes to 1. The growth is left out of
        // position, so it extends down from a fixed top edge and top is the same in both passes.
        const float headerWidth = name.isEmpty() ? 0.0f : hw * scale;
        const float w = std::max(shownWidth, headerWidth);
        const float total = th + (name.isEmpty() ? 0.0f : hh * scale);
        // Step 7 lines the verb up with the box's right edge through d, so it needs a value even
        // when no box is drawn.
        float d = w;
        if (w > 0.0f && total > 0.0f) {
            d = std::max(w, 0.05f * W);
            // The plain box has 0.55 of the bold one's strength (170 * 0.55 = 93.5), the same
            // factor that dims a plain header below.
            const float boxAlpha = (isBold ? 170.0f : 93.5f) * boxOpacity;
            drawPanel(graphics, {position.x - d / 2 - 0.01f * H, position.y, d + 0.02f * H, total},
                          isBold ? 0.015f * H : 0.005f * H, texture(graphics, "Dialogue-Rectangle"),
                          {0, 0, 0, uint8_t(std::clamp(boxAlpha, 0.0f, 255.0f))});
        }
        // drawValueBar leaves the queue at AlphaBlend, so it is set again for the text and the
        // prompt.
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        if (textFade > 0.0f) {
            params.m_fontSize = H / 720.0f * label.textSize;
            params.m_align = TextAlign::TopLeft;
            setTextColour(graphics, withAlpha(headerColour, uint8_t(float(a) * textFade)));
            // The left edge follows the shown width, not the full one, so the text slides left as
            // the box opens: 200 pixels of text at half width start 50 pixels left of the centre.
            graphics.drawText(position.x - shownWidth / 2, textY, wrapped.cStr());
        }
        if (!name.isEmpty()) {
            const float headerAlpha = isBold ? float(a) : float(a) * 0.55f * boxOpacity;
            params.m_fontSize = headerSize * scale;
            params.m_align = TextAlign::TopCenter;
            setTextColour(graphics, withAlpha(headerColour, uint8_t(std::clamp(headerAlpha, 0.0f, 255.0f))));
            graphics.drawText(position.x, headerY, name.cStr());
            params.m_align = TextAlign::TopLeft;
        }
        // 7: the verb beside its button.
        if (isBold && actionableMark && !verb.isEmpty()) {
            const float k = H / 720.0f * label.interactionTextSize;
            const float r = position.x + d / 2;
            const float y = entry.y + k / 2 + 2 * u;
            params.m_fontSize = k;
            const float verbWidth = measure(graphics, verb.cStr()).x;
            // The verb ends at r and the button's centre lies half an icon before the verb's
            // start. With k = 20, r = 500 and a verb 60 wide, the button is centred on 425 and
            // spans 410 to 440, and the verb fills 440 to 500.
            drawButtonPrompt(r - verbWidth - 0.75f * k, y, 1.5f * k, verb, r, y, k, a, graphics, bindings,
                             isGamePadPS4, false, hud, dt);
        }
    }
    // 8
    top = position;
}

// ---- the label pass ----------------------------------------------------------------------------

namespace {

// Focus outranks bold, and bold outranks nearness to the window's centre. Equal entries compare
// false both ways, which the scans in quickSort rely on. OrderKey packs the same three criteria,
// so a change here must be made there too.
bool comesBefore(const ProjectedLabel& a, const ProjectedLabel& b) noexcept
{
    if (a.isFocused != b.isFocused)
        return a.isFocused;
    if (a.isBold != b.isBold)
        return a.isBold;
    return a.distance < b.distance;
}

// A projected label's place in the order as one number: not focused, not bold, then the bits of
// its distance, which order as the distances do while none is negative or NaN; below them its
// index in the list, which the order does not read.
struct OrderKey {
    // Bits 63 and 62 hold the two flags, 31 to 61 the distance and 0 to 30 the index. A float
    // without its sign bit fits in 31 bits, and so does any non-negative int32_t index, so the
    // fields cannot overlap.
    static constexpr int kIndexBits = 31;
    static constexpr uint64_t kIndexMask = (uint64_t(1) << kIndexBits) - 1;
    uint64_t value;
};

bool comesBefore(OrderKey a, OrderKey b) noexcept
{
    // Shifting the index out leaves keys with equal flags and distance tied, just as their entries
    // are. Comparing whole values would break ties by index and give a different order from the
    // direct sort.
    return (a.value >> OrderKey::kIndexBits) < (b.value >> OrderKey::kIndexBits);
}

template <class T>
void insertionSort(T* entries, int32_t count)
{
    for (int32_t i = 1; i < count; ++i) {
        // The entry is copied out first because the shifting below overwrites its slot. It stops
        // at an equal entry, so ties keep their order here.
        const T item = entries[i];
        int32_t j = i;
        for (; j > 0 && comesBefore(item, entries[j - 1]); --j)
            entries[j] = entries[j - 1];
        entries[j] = item;
    }
}

// The middle of three entries by the order.
template <class T>
const T& medianOf(const T& a, const T& b, const T& c) noexcept
{
    if (comesBefore(a, b))
        return comesBefore(b, c) ? b : (comesBefore(a, c) ? c : a);
    return comesBefore(a, c) ? a : (comesBefore(b, c) ? c : b);
}

template <class T>
void quickSort(T* entries, int32_t count)
{
    while (count > 8) {
        // The pivot: the median of the first, middle and last of nine samples' medians.
        const int32_t step = count / 8;
        // The pivot is a copy, since the swaps below move the sampled entries and a reference
        // would change value midway. More than 8 entries make step at least 1, and 7 * step stays
        // inside the list: 20 entries give step 2 and samples 0, 2, 4 up to 14, then 19.
        const T pivot = medianOf(medianOf(entries[0], entries[step], entries[2 * step]),
                                 medianOf(entries[3 * step], entries[4 * step], entries[5 * step]),
                                 medianOf(entries[6 * step], entries[7 * step], entries[count - 1]));
        int32_t i = 0, j = count - 1;
        while (i <= j) {
            // Both scans stop at entries equal to the pivot, which keeps them inside the list
            // without a bounds test. Afterwards entries up to j do not come after the pivot and
            // those from i do not come before it; a single entry left between them is already in
            // place.
            while (comesBefore(entries[i], pivot))
                ++i;
            while (comesBefore(pivot, entries[j]))
                --j;
            if (i <= j)
                std::swap(entries[i++], entries[j--]);
        }
        // The smaller side by recursion, the larger by the loop.
        if (j + 1 < count - i) {
            // Recursing only into the smaller side at least halves the count each time, so the
            // stack depth stays logarithmic even when the splits are poor.
            quickSort(entries, j + 1);
            entries += i;
            count -= i;
        } else {
            quickSort(entries + i, count - i);
            count = j + 1;
        }
    }
    insertionSort(entries, count);
}

} // namespace

void sortProjectedLabels(ProjectedLabel* entries, int32_t count)
{
    // A long list is sorted as keys, which make the same moves as the entries would, and then put
    // in their order; a distance that is negative or NaN keeps the entries' own comparison.
    thread_local kj::Array<OrderKey> keys;
    // The buffers are per thread, so calls on different threads do not share them, and they
    // persist between calls for reuse.
    thread_local kj::Array<ProjectedLabel> copies;
    if (count > 8) {
        keys.resizeForOverwrite(count);
        bool isKeyed = true;
        for (int32_t i = 0; i < count && isKeyed; ++i) {
            const ProjectedLabel& p = entries[i];
            const uint32_t bits = std::bit_cast<uint32_t>(p.distance);
            // Non-negative floats order like their bit patterns: 1.0 is 0x3f800000 and 2.0 is
            // 0x40000000. The limit is positive infinity; NaNs with a clear sign bit lie above it,
            // and so does everything with the sign bit set, including -0. One such distance ends
            // the keying, and the untouched entries are sorted directly.
            isKeyed = bits <= 0x7f800000u;
            // The flags are inverted because the smaller key comes first: a focused entry has bit
            // 63 clear and so precedes every unfocused one, whatever the bold flag and distance
            // say.
            keys[i].value = uint64_t(!p.isFocused) << 63 | uint64_t(!p.isBold) << 62 |
                            uint64_t(bits) << OrderKey::kIndexBits | uint64_t(i);
        }
        if (isKeyed) {
            quickSort(keys.data(), count);
            // The entries are copied before any is written back, as writing in place would
            // overwrite ones still to be read. If the sorted keys carry indices 2, 0, 1, the first
            // slot takes copies[2].
            copies.removeAll();
            for (int32_t i = 0; i < count; ++i)
                copies.append(entries[i]);
            for (int32_t i = 0; i < count; ++i)
                entries[i] = copies[int32_t(keys[i].value & OrderKey::kIndexMask)];
            return;
        }
    }
    quickSort(entries, count);
}

// Walks the sorted list once and keeps its order, so the best entries win the places: five without
// character motion, five characters and one giant, eleven at most.
kj::Array<ProjectedLabel> selectProjectedLabels(const kj::Array<ProjectedLabel>& sorted)
{
    kj::Array<ProjectedLabel> selection;
    int things = 0, characters = 0;
    bool hasGiant = false;
    for (const ProjectedLabel& p : sorted) {
        // The place a label would take; one whose place is taken up is passed over unread.
        const CharacterMotionComponent* motion = p.cursor->characterMotion;
        const bool isThing = !motion;
        // Only the first visible giant takes the giant's place. Later ones count as ordinary
        // characters, so three giants at the head of the list use that place and two of the five.
        const bool isGiant = !isThing && motion->isGiantCharacter && !hasGiant;
        if (isThing ? things >= 5 : !isGiant && characters >= 5)
            continue;
        // Written as a negated comparison so that a NaN visibility is rejected as well. This comes
        // before the counting, so an invisible label uses up no place.
        if (!(p.cursor->label->visibility > 0.0f))
            continue;
        if (isThing)
            ++things;
        else if (isGiant)
            hasGiant = true;
        else
            ++characters;
        selection.append(p);
        // Every place taken: nothing further can be.
        if (things == 5 && characters == 5 && hasGiant)
            break;
    }
    return selection;
}

// Appends to projected without clearing it. The entries point into shared::labelView, so they hold
// only while that view's rows stay where they are.
void projectLabels(const Camera& camera, float blend, kj::Array<ProjectedLabel>& projected)
{
    const V2 win = windowSize();
    const float W = win.x, H = win.y;
    const InteractionComponent* playerInteraction =
        shared::playerView.isEmpty() ? nullptr : shared::playerView[0].interaction;
    const int32_t f = playerInteraction ? playerInteraction->focusedEntity : -1;
    // The focused entity's row, found once; ids are unique, so a row is focused if it is this one.
    const shared::LabelViewCursor* const focusedRow = shared::labelView.find(f);
    const kj::Rect2i viewport(0, 0, int32_t(W), int32_t(H));
    // The update's projections stand while the camera and the anchors are the same.
    const uint32_t generation = findLabelProjectionGeneration(camera, viewport, blend);
    for (const shared::LabelViewCursor& row : shared::labelView) {
        if (!row.label->isEnabled || !(row.label->visibility > 0.0f))
            continue;
        ProjectedLabel p;
        if (!findKeptLabelProjection(generation, *row.transform, row.instance, *row.label, p.screenX, p.screenY,
                                     p.depth)) {
            const kj::Vector3<float> anchor = getEntityLabelAnchor(*row.transform, row.instance, *row.label, blend);
            if (!kj::projectToScreen(anchor.x, anchor.y, anchor.z, camera.view, camera.projection, viewport,
                                     p.screenX, p.screenY, p.depth))
                continue;
        }
        // The address of the view's own row is stored, so the loop must take its rows by
        // reference; a copy would be gone after each pass.
        p.cursor = &row;
        // Pixels from the window's centre. The unflipped y does no harm, as the flip mirrors about
        // that centre: in a 1280 by 720 window (670, 400) is 30 and 40 away, giving 50.
        p.distance = std::sqrt((p.screenX - W / 2) * (p.screenX - W / 2) + (p.screenY - H / 2) * (p.screenY - H / 2));
        p.isFocused = &row == focusedRow;
        p.isBold = row.label->isInBold;
        projected.append(p);
    }
}

namespace {

void drawBossBar(GameGraphics& graphics, float alpha)
{
    const V2 win = windowSize();
    const float W = win.x, H = win.y;
    const BossViewCursor* boss = findShownBoss();
    if (!boss)
        return;
    const uint8_t A = opacityByte(alpha);
    Fonter::Params& params = graphics.textParams();
    params.m_fontSize = H / 720.0f * 30.0f;
    params.m_align = TextAlign::TopLeft;
    setTextColour(graphics, {220, 220, 220, A});
    const kj::String& name = boss->name->name;
    const V2 size = measure(graphics, name.cStr());
    graphics.drawTextWithShadow(W / 2 - size.x / 2, H * 0.025f, name.cStr());

    const float u = H * 0.003f;
    if (const HealthComponent* health = boss->health) {
        // Both bars are always added, so a boss with no armour shows an empty frame: drawValueBar
        // draws the back and skips the front.
        kj::Array<ValueBarEntry> bars;
        ValueBarEntry& armour = bars.emplace();
        armour.colour = {10, 125, 200, A};
        armour.sizeFactors = {4.0f, 0.2f};
        armour.value = health->armor - health->armorDamageTaken;
        armour.maximum = health->armor;
        armour.isColouredFront = true;
        ValueBarEntry& life = bars.emplace();
        life.colour = {255, 255, 255, A};
        life.sizeFactors = {4.0f, 0.4f};
        life.value = health->health - health->healthDamageTaken;
        life.maximum = health->health;
        life.changes = health->lastHealthChanges.data();
        life.changeCount = health->lastHealthChanges.count();
        // y is the centre of a bar, as drawValueBar expects, and the stack grows downwards here,
        // unlike the bars of drawEntityLabel.
        float y = 6 * u + size.y + H * 0.025f;
        for (const ValueBarEntry& b : bars) {
            const V2 barSize(size.x * b.sizeFactors.x, size.y * b.sizeFactors.y);
            drawValueBar(b.value, b.maximum, b.colour, {W / 2, y}, barSize, u, nullptr, b.changes, b.changeCount,
                         alpha, b.flash, graphics, b.isColouredFront, false);
            y += 2 * u + barSize.y;
        }
    }
}

void drawLabels(Camera& camera, GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings,
                const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, float alpha, float blend,
                bool isGamePadPS4, float dt)
{
    const V2 win = windowSize();
    const float W = win.x, H = win.y;
    // The first rows are read without a test; drawBossBarAndLabels returns early when either view
    // is empty, so any new caller needs the same check.
    HUDComponent& hc = *shared::hudView[0].hud;
    const InteractionComponent* playerInteraction = shared::playerView[0].interaction;
    const InventoryComponent* playerInventory = shared::playerView[0].inventory;
    const int32_t f = playerInteraction ? playerInteraction->focusedEntity : -1;
    const kj::Rect2i viewport(0, 0, int32_t(W), int32_t(H));

    kj::Array<ProjectedLabel> projected;
    projectLabels(camera, blend, projected);
    sortProjectedLabels(projected.data(), projected.count());
    const kj::Array<ProjectedLabel> selection = selectProjectedLabels(projected);

    // The selection runs from most to least important, so drawing it backwards puts the focused
    // label over the ones it overlaps. Each label has its own beginScreen and endScreen, whose
    // flush finishes it before the next one starts.
    for (int32_t i = selection.count() - 1; i >= 0; --i) {
        const ProjectedLabel& p = selection[i];
        const shared::LabelViewCursor& row = *p.cursor;
        LabelComponent& label = *row.label;
        beginScreen(graphics);
        graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
        V2 position(p.screenX + W * label.textOffset.x, (H - p.screenY) + H * label.textOffset.y);

        kj::String name;
        if (row.name && row.name->isDisplayedOnLabel) {
            name = getItemDisplayName(row.name->name, row.entity->m_name, dissolvedTemplates);
            if (row.name->isAllCaps)
                name = kj::toUpper(name.cStr());
        }

        kj::String verb, bone;
        kj::RGBA stealColour;
        if (row.interaction && playerInteraction)
            verb = getInteractionVerb(row.entity->m_id, *row.interaction, &label, row.item, row.dialogue,
                                      row.cinematicCamera, row.characterTransformation, *playerInteraction,
                                      playerInventory, &stealColour, &bone);
        const bool aggroed = row.characterMotion && row.characterMotion->aggroed;
        // A verb that belongs to a bone keeps the label from being bold. drawEntityLabel draws the
        // verb only on bold labels, so it appears once, at the bone below.
        const bool bold = bone.isEmpty() && (label.isInBold || aggroed ||
                                             (row.entity->m_id == f && hasRealInteraction(row.interaction)));
        const kj::RGBA colour = bold      ? label.labelHeaderTextColorFocus
                                : aggroed ? label.labelHeaderTextColorAggro
                                          : label.labelHeaderTextColorNoFocus;
        const float fontSize = bold ? label.labelHeaderFontSizeFocus : label.labelHeaderFontSizeNoFocus;
        const bool threat = aggroed || isThreateningPlayer(row.aiControl);
        const bool actionable = row.interaction && row.interaction->isInteractionActionable;

        V2 top, at = position;
        drawEntityLabel(top, at, label, hc, name, colour, fontSize, bold, row.health, verb, camera, graphics, bindings,
                        alpha, threat, actionable, false, isGamePadPS4, dt);
        // The measuring pass shows whether the label sticks out above the window: a top of -12
        // moves the start down by 12. Both passes work on the copy in at, because drawEntityLabel
        // changes the position it is given.
        if (top.y < 0.0f)
            position.y -= top.y;
        at = position;
        drawEntityLabel(top, at, label, hc, name, colour, fontSize, bold, row.health, verb, camera, graphics, bindings,
                        alpha, threat, actionable, true, isGamePadPS4, dt);

        // The verb at its bone, when it names one the model has and it projects near the window.
        if (!bone.isEmpty() && row.instance)
            if (const kj::Maybe<kj::Vector3<float>> at3 = findBonePosition(*row.instance, bone.cStr())) {
                // The point may lie up to 200 pixels outside the window, so a prompt is not cut
                // off the moment its bone crosses the edge.
                float bx = 0.0f, by = 0.0f, depth = 0.0f;
                if (kj::projectToScreen(at3->x, at3->y, at3->z, camera.view, camera.projection, viewport, bx, by,
                                        depth) &&
                    bx >= -200.0f && bx <= W + 200.0f && by >= -200.0f && by <= H + 200.0f && depth >= 0.0f &&
                    depth <= 1.0f) {
                    const float s = H / 720.0f * label.interactionTextSize;
                    graphics.textParams().m_fontSize = s;
                    // The icon on the bone, the verb right of it.
                    const float x = bx + measure(graphics, verb.cStr()).x + 0.75f * s;
                    drawButtonPrompt(bx, H - by, 1.5f * s, verb, x, H - by, s, 255, graphics, bindings, isGamePadPS4,
                                     false, hc, dt);
                }
            }
        endScreen(graphics);
    }
}

} // namespace

void drawBossBarAndLabels(Camera& camera, GameGraphics& graphics, const kj::Array<InputConfigEntry>& bindings,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates, float alpha,
                          float blend, bool isGamePadPS4, float dt)
{
    // Returning before saveRenderQueue keeps the save and the restore at the end paired. Any later
    // early exit would have to restore the queue.
    if (shared::hudView.isEmpty() || shared::playerView.isEmpty())
        return;
    graphics.saveRenderQueue();
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    // The font must be set before either part draws, since measure gives (0, 0) without one and
    // the layouts are built on those sizes.
    graphics.setFont("Font-AccidentalPresidency");
    beginScreen(graphics);
    drawBossBar(graphics, alpha);
    // The boss bar's screen group is closed first because drawLabels opens one for each label;
    // this also puts the labels on top of the bar.
    endScreen(graphics);
    drawLabels(camera, graphics, bindings, dissolvedTemplates, alpha, blend, isGamePadPS4, dt);
    graphics.restoreRenderQueue();
}
