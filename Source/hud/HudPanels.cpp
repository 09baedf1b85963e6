// The quick-slot bar and the vitals panel.
#include "hud/HudPanels.h"

#include "hud/Hud.h"
#include "hud/HudDrawing.h"
#include "hud/HudLabels.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "game/DataPaths.h"
#include "game/SharedViews.h"
#include "graphics/GameGraphics.h"

#include "engine/core/Path.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace hud;

namespace {

using V2 = kj::Vector2<float>;

// Looks up a component's prototype in the named template by T's type id, which is what makes the
// static cast valid. The result is null when either the template or the component is absent, so
// callers test it before use. The pointer stays owned by the template and must not be deleted.
template <class T>
const T* templateComponent(const kj::EntityTemplateLibrary& templates, const kj::String& name)
{
    const kj::EntityTemplate* t = templates.getTemplate(name.cStr());
    if (!t)
        return nullptr;
    const kj::EntityTemplate::ComponentEntry* entry = t->findComponent(T::s_typeId);
    return entry ? static_cast<const T*>(entry->prototype.get()) : nullptr;
}

// Icons and slot backgrounds lie in the mod's first texture folder.
kj::Handle<kj::SubTexture2D> iconTexture(GameGraphics& graphics, const kj::String& name)
{
    const DataPaths* paths = getDataPaths();
    // Without data paths or a texture folder the bare name is looked up instead, and the folder
    // array is not indexed while empty.
    if (!paths || paths->textureDirectories.isEmpty())
        return texture(graphics, name.cStr());
    return texture(graphics, kj::joinPath(paths->textureDirectories[0].cStr(), name.cStr()).cStr());
}

// Takes the centre and converts it to the top-left corner that the sprite call needs. A missing
// texture draws nothing, so callers may pass a lookup result unchecked.
void drawCentred(GameGraphics& graphics, const kj::Handle<kj::SubTexture2D>& tex, const V2& centre, const V2& size,
                 kj::RGBA colour)
{
    if (!tex.hasValue())
        return;
    const uint32_t c = packColour(colour);
    graphics.drawSprite({centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y}, tex, nullptr, &c);
}

// A nine-slice panel; nothing when its texture is missing.
void drawPanel(GameGraphics& graphics, const kj::Rect2f& rect, float border, const kj::Handle<kj::SubTexture2D>& tex,
               kj::RGBA colour)
{
    if (tex.hasValue())
        drawNineSlice(graphics, rect, border, tex, colour);
}

uint8_t byteOf(float v) noexcept
{
    // The clamp has to come before the conversion, because converting a float outside the byte's
    // range is undefined. Fractions are cut off, so 254.9 gives 254.
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

bool isGamepadInUse()
{
    // Only the first HUD entry decides. An empty view counts as no gamepad, and that test must
    // come first to keep the index valid.
    return !shared::hudView.isEmpty() && shared::hudView[0].hud->isUsingGamePad;
}

// Indexed by the slot's place in the bar: the weapon first, then up to three quick slots. The
// layout never gives more than four slots, so the index stays in range.
const char* const kSilhouettes[4] = {
    "Inventory-PaperDoll-QuickSlot-Sword-NoCompression", "Inventory-PaperDoll-QuickSlot-Shovel-NoCompression",
    "Inventory-PaperDoll-QuickSlot-Food-NoCompression", "Inventory-PaperDoll-QuickSlot-Drink-NoCompression"};

// Draws the bullet count by the lower part of the slot centred at p: shadow, box, icon, then
// number, each over the one before. The horizontal measures grow with popIn while the heights stay
// fixed, so the box opens sideways.
void drawAmmunition(GameGraphics& graphics, const V2& p, float w, float popIn, float alpha, int32_t bullets,
                    kj::RGBA sprite)
{
    const float H = windowSize().y;
    // With popIn 1 and w 100 the icon starts 44.5 left of the slot centre and 21.5 further along
    // y, and is 25 by 25. At popIn 0.5 its width is only 6.25.
    const float R = p.x - 0.425f * popIn * popIn * w - 2.0f, T = p.y + 0.175f * w + 4.0f;
    const float a = 0.25f * popIn * popIn * w, h = 0.25f * w;
    char text[16];
    std::snprintf(text, sizeof text, "%i", int(bullets));
    const size_t digits = std::strlen(text);
    // The box widens with the digits. At popIn 1 and w 100 one digit gives 45, two give 55, three
    // 65, and four or more 75.
    float boxWidth = popIn * 20.0f + a;
    if (digits >= 4)
        boxWidth += 30.0f;
    else if (digits == 3)
        boxWidth += 20.0f;
    else if (digits == 2)
        boxWidth += 10.0f;
    const kj::Handle<kj::SubTexture2D> box = texture(graphics, "Dialogue-Rectangle");
    // The dark panel goes first, offset by 2 pixels on both axes from the brown one, so that it
    // shows only as a drop shadow.
    drawPanel(graphics, {R - 2, T - 2, boxWidth, h + 6}, H * 0.005f, box, {0, 0, 0, byteOf(popIn * alpha * 150)});
    drawPanel(graphics, {R - 4, T - 4, boxWidth, h + 6}, H * 0.005f, box,
                  {50, 30, 30, byteOf(popIn * alpha * 240)});
    const kj::Handle<kj::SubTexture2D> ammo = texture(graphics, "Inventory-Icon-Ammo");
    if (ammo.hasValue()) {
        const uint32_t c = packColour(sprite);
        graphics.drawSprite({R, T, a, h}, ammo, nullptr, &c);
    }
    const uint8_t textAlpha = byteOf(popIn * alpha * 255);
    // Zero and negative counts both turn the number red.
    const bool empty = bullets < 1;
    const kj::RGBA colour = empty ? kj::RGBA{255, 40, 40, textAlpha} : kj::RGBA{240, 240, 240, textAlpha};
    const kj::RGBA shadow = empty ? kj::RGBA{120, 20, 20, textAlpha} : kj::RGBA{100, 100, 100, textAlpha};
    Fonter::Params& params = graphics.textParams();
    params.m_align = TextAlign::BottomLeft;
    params.m_topColor = params.m_bottomColor = colour;
    graphics.drawTextInRectWithShadow({R + a + 2, T + h + 4, 0.0f, 0.0f}, false, text, {2.0f, 1.0f},
                                      packColour(shadow));
    // The text parameters are shared through graphics, so the corner alignment used for the number
    // must not leak into later centred text.
    params.m_align = TextAlign::MiddleCenter;
}

} // namespace

// Gives the slot size and centres for one weapon slot plus at most three quick slots. All four
// centres are filled in, but only the first count of them are meant to be drawn.
QuickSlotLayout getQuickSlotLayout(const kj::Vector2<float>& window, float s, int quickSlotItemCount, bool isGamepad)
{
    QuickSlotLayout layout;
    const int n = std::clamp(quickSlotItemCount, 0, 3);
    layout.count = n + 1;
    // The slots have gaps of a tenth of their size and together span 250 * s, the width of the
    // vitals bars. With s = 1, no quick slots give one slot of 250, and three give slots of about
    // 58.1.
    const float w = s * 250.0f / (1.1f * float(n) + 1.0f);
    layout.slotSize = w;
    if (isGamepad) {
        // The cross is three slots wide and high, so an offset of 1.5 slots puts its left edge at
        // 0.015 of the window width and its lower edge at 0.985 of the height.
        const V2 c(window.x * 0.014999986f + 1.5f * w, window.y * 0.985f - 1.5f * w);
        layout.crossCentre = c;
        layout.centres[0] = {c.x - w, c.y};
        layout.centres[1] = {c.x, c.y - w};
        layout.centres[2] = {c.x + w, c.y};
        layout.centres[3] = {c.x, c.y + w};
    } else {
        // A row under the vitals bars. At s = 1 and a window 1000 high the slots begin at y 74,
        // while a third vitals bar ends at 62.
        for (int k = 0; k < 4; ++k)
            layout.centres[k] = {window.x * 0.02f + w / 2 + 1.1f * float(k) * w,
                                 window.y * 0.03f + w / 2 + s * 20.0f * 2.2f};
    }
    return layout;
}

// Finds the item shown as the weapon, searching from the newest op back. An item put directly into
// the slot wins over one that merely blocks it, even if the blocking op is later, hence two
// passes. The result belongs to the inventory and may be null.
const PersistentEntityData* findWeaponSlotItem(const InventoryComponent& inventory,
                                               const kj::EntityTemplateLibrary& templates)
{
    const kj::Array<EquipOp>& ops = inventory.baselineOps;
    for (int32_t i = ops.count() - 1; i >= 0; --i)
        if (ops[i].item && ops[i].slotName == "Weapon_R")
            return ops[i].item.get();
    for (int32_t i = ops.count() - 1; i >= 0; --i) {
        if (!ops[i].item)
            continue;
        // The blocked slots are known only to the item's template, and both the component and its
        // list may be absent.
        const ItemComponent* item = templateComponent<ItemComponent>(templates, ops[i].item->templateName);
        if (item && item->wastedSlots)
            for (const kj::String& slot : *item->wastedSlots)
                if (slot == "Weapon_R")
                    return ops[i].item.get();
    }
    return nullptr;
}

// Draws the bar for each player that has an inventory, with popIn widening the pictures sideways.
// The screen pass opened here must be closed at the end, so the loop skips with continue and never
// returns early.
void drawQuickSlotBar(GameGraphics& graphics, const kj::EntityTemplateLibrary& templates, float s, float fontSize,
                      float alpha, float popIn, bool isGamePadPS4)
{
    const V2 win = windowSize();
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    const uint8_t A = uint8_t(a * 255.0f);
    beginScreen(graphics);
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    Fonter::Params& params = graphics.textParams();
    params.m_fontSize = fontSize;
    params.m_topColor = params.m_bottomColor = {255, 255, 255, A};
    kj::RGBA sprite{255, 255, 255, A};

    for (const shared::PlayerViewCursor& player : shared::playerView) {
        if (!player.inventory)
            continue;
        const InventoryComponent& inventory = *player.inventory;
        const QuickSlotLayout layout = getQuickSlotLayout(win, s, inventory.quickEquipSlotItems.count(), isGamepadInUse());
        const float w = layout.slotSize;
        if (isGamepadInUse()) {
            const kj::Handle<kj::SubTexture2D> pad = texture(graphics, "HUD-DirectionalPad");
            if (pad.hasValue()) {
                drawCentred(graphics, pad, layout.crossCentre, {popIn * 0.95f * w, 0.95f * w},
                            {255, 255, 255, byteOf(float(A) * popIn)});
                drawCentred(graphics,
                            texture(graphics, isGamePadPS4 ? "ControllerButton-PS4-Triangle"
                                                           : "ControllerButton-Y-DpadCenter"),
                            layout.crossCentre, {popIn * 0.46f * w, 0.46f * w}, sprite);
            }
        }
        const PersistentEntityData* weapon = findWeaponSlotItem(inventory, templates);
        for (int k = 0; k < layout.count; ++k) {
            // The weapon slot has index -1, so an active slot of -1 highlights the weapon. For the
            // others the index is below the item count, because the layout's count is at most one
            // more than that.
            const int i = k - 1;
            params.m_align = TextAlign::MiddleCenter;
            sprite.a = byteOf(float(sprite.a) * popIn);
            const PersistentEntityData* item = k == 0 ? weapon : inventory.quickEquipSlotItems[i].get();
            // The silhouette stays for an empty slot and for an item whose template has no icon
            // component; such slots also get no background.
            kj::String icon(kSilhouettes[k]);
            bool filled = false;
            if (item)
                if (const InventoryIconComponent* ic =
                        templateComponent<InventoryIconComponent>(templates, item->templateName)) {
                    icon = ic->textureName;
                    filled = true;
                }
            const V2 p = layout.centres[k];
            const V2 size(popIn * w, w);
            if (filled) {
                if (inventory.activeQuickEquipSlot == i)
                    drawCentred(graphics, iconTexture(graphics, kj::String("IconBackground-QuickSlotActive-NoCompression")),
                                p, size * 1.1f, sprite);
                else
                    drawCentred(graphics, iconTexture(graphics, kj::String("IconBackground-QuickSlot-NoCompression")), p,
                                size, sprite);
            }
            drawCentred(graphics, iconTexture(graphics, icon), p, size, sprite);

            const ItemComponent* itemTemplate = item ? templateComponent<ItemComponent>(templates, item->templateName)
                                                     : nullptr;
            // Also keeps the item dereferences below from running on an empty slot.
            if (!itemTemplate)
                continue;
            // The stored counts are only a fallback. If an inventory slot holds this very object,
            // compared by pointer, and its entity is in the item view, the live counts replace
            // them.
            int32_t bullets = item->itemBulletCount, most = itemTemplate->maxBulletCount;
            for (const ItemSlot& slot : inventory.itemSlots)
                if (slot.item.get() == item)
                    if (const shared::ItemViewCursor* live = shared::itemView.find(slot.entityId)) {
                        bullets = live->item->bulletCount;
                        most = live->item->maxBulletCount;
                        break;
                    }
            // Items that take no bullets show no counter, while an emptied magazine still shows
            // its 0.
            if (most > 0)
                drawAmmunition(graphics, p, w, popIn, a, bullets, sprite);
        }
    }
    endScreen(graphics);
    params.m_align = TextAlign::TopLeft;
}

// ---- vitals ------------------------------------------------------------------------------------

kj::Vector2<float> getVitalsBarPosition(const kj::Vector2<float>& window, float s, int index)
{
    // Returns the middle of the bar's lower edge. At s = 1 and a window 1000 high, t is 3 and the
    // step 11, giving y 40, 51 and 62. The max keeps the step from turning negative at a small s,
    // which would stack the bars upwards.
    const float t = window.y * 0.003f, o = 20.0f * s, u = 250.0f * s;
    return {window.x * 0.02f + u / 2, window.y * 0.03f + o / 2 + float(index) * std::max(o - 3 * t, 0.0f)};
}

void drawVitalsPanel(Camera& camera, GameGraphics& graphics, float s, float alpha)
{
    const V2 win = windowSize();
    const float t = win.y * 0.003f, o = 20.0f * s, u = 250.0f * s;
    const uint8_t A = opacityByte(alpha);
    beginScreen(graphics);
    graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
    // The bars are collected first and placed afterwards, so a missing component leaves no gap:
    // with only stamina present, its bar takes index 0. The array outlives the call, but its
    // entries capture references and component pointers valid only during it.
    thread_local kj::Array<VitalsBarDrawer> drawers;
    for (const shared::PlayerViewCursor& player : shared::playerView) {
        drawers.removeAll();
        if (const HealthComponent* health = player.health) {
            drawers.append([&graphics, &camera, A, health, o, u, t, alpha](const V2& at) {
                // The y passed in is the lower edge, so each bar lifts its centre by half its own
                // height. Health of 100 with 30 damage shows 70 of 100. Only this bar receives the
                // changes and the camera.
                drawValueBar(health->health - health->healthDamageTakenVisualization, health->health,
                             {255, 255, 255, A}, {at.x, at.y - o / 2}, {u, o}, t, &camera,
                             health->lastHealthChanges.data(), health->lastHealthChanges.count(), alpha, 0.0f,
                             graphics, true, true);
            });
            drawers.append([&graphics, A, health, o, u, t, alpha](const V2& at) {
                // Full flash while at least 0.3 remains, then a linear fade: 0.15 gives 0.5.
                const float flash = health->armorFlashTime >= 0.3f ? 1.0f
                                    : health->armorFlashTime > 0.0f ? health->armorFlashTime / 0.3f
                                                                    : 0.0f;
                drawValueBar(health->armor - health->armorDamageTaken, health->armor, {10, 125, 200, A},
                             {at.x, at.y - 0.3f * o}, {u, 0.6f * o}, t, nullptr, nullptr, 0, alpha, flash, graphics,
                             false, true);
            });
        }
        if (const StaminaComponent* stamina = player.stamina)
            drawers.append([&graphics, A, stamina, o, u, t, alpha](const V2& at) {
                // The spent maximum shortens the scale itself: stamina 100, maximum spent 20 and
                // spent 30 show 50 of 80.
                drawValueBar(std::max(stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent, 0.0f),
                             stamina->stamina - stamina->maxStaminaSpent, {190, 190, 190, A},
                             {at.x, at.y - 0.15f * o}, {u, 0.3f * o}, t, nullptr, nullptr, 0, alpha, 0.0f, graphics,
                             false, true);
            });
        for (int32_t i = 0; i < drawers.count(); ++i)
            drawers[i](getVitalsBarPosition(win, s, i));
        // A negative multiplier hides the throw bar, while 0 shows it empty. It has its own fixed
        // place and takes no part in the stacking.
        if (const PickUpThrowComponent* pick = player.pickUpThrow; pick && pick->strengthMultiplier >= 0.0f)
            drawValueBar(pick->strengthMultiplier * 100.0f, 100.0f, {128, 160, 192, A}, {win.x / 2, win.y * 0.87f},
                         {u, o}, t, nullptr, nullptr, 0, alpha, 0.0f, graphics, false, true);
    }
    // Drops the last player's captures before the references in them go stale.
    drawers.removeAll();
    endScreen(graphics);
}
