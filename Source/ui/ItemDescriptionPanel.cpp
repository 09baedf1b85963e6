/*
 * Fills and places the floating description of the item under the pointer, with its name, price,
 * level line, stats and button hints. Each update first blanks all the widgets, then waits out a
 * delay on the same item, and only then writes the texts and measures them. The layout comes last
 * because the panel's height and the place of each block depend on those texts. Authored positions
 * are only read, and results go to positionOverride, so no shift builds up from frame to frame.
 */
#include "ui/ItemDescriptionPanel.h"

#include "data/PersistentEntityData.h"
#include "data/components/ItemComponents.h"
#include "engine/core/Array.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/items/InventoryContents.h"
#include "ui/ItemSounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char kRightClickIcon[] = "Mods/Trevinor/Textures/MouseIcon-RightClick-NoCompression";

// Halves go up, for negative numbers too: 2.5 gives 3 and -2.5 gives -2.
int32_t roundToInt(float x)
{
    return int32_t(std::floor(x + 0.5f));
}

bool contains(const kj::String& text, const char* part)
{
    return std::strstr(text.cStr(), part) != nullptr;
}

int32_t lineBreaks(const kj::String& text)
{
    int32_t n = 0;
    for (int32_t i = 0; i < text.length(); ++i)
        n += text.cStr()[i] == '\n';
    return n;
}

// The authored place of a widget.
kj::Vector2<float> authored(const kj::GuiWidget* widget)
{
    return widget ? widget->positionEnd : kj::Vector2<float>{0.0f, 0.0f};
}

float fontSize(const kj::GuiLabelRect* label)
{
    return label ? label->style.size : 0.0f;
}

// Expects s from 0 to 1 and channels up to 255, so that each product fits in a byte.
kj::RGBA scaled(float s, float r, float g, float b, float a)
{
    return {uint8_t(roundToInt(s * r)), uint8_t(roundToInt(s * g)), uint8_t(roundToInt(s * b)),
            uint8_t(roundToInt(s * a))};
}

} // namespace

ItemDescriptionPanel::ItemDescriptionPanel() = default;

// Returns the name of the first widget that is not set, or null when all are there. update relies
// on that null before it uses the widgets without further checks.
const char* ItemDescriptionPanel::missingWidget() const
{
    static const char* const kHintTexts[3] = {"ITEM_HINT_TEXT_1", "ITEM_HINT_TEXT_2", "ITEM_HINT_TEXT_3"};
    static const char* const kHintIcons[3] = {"ITEM_HINT_ICON_1", "ITEM_HINT_ICON_2", "ITEM_HINT_ICON_3"};
    if (!nameLabel)
        return "ITEM_NAME_TEXT";
    if (!priceLabel)
        return "ITEM_PRICE_TEXT";
    if (!descriptionLabel)
        return "ITEM_DESCRIPTION_TEXT";
    if (!attributeLabel)
        return "ITEM_ATTRIBUTE_TEXT";
    if (!requiredLevelLabel)
        return "ITEM_REQUIRED_LEVEL_TEXT";
    for (int32_t i = 0; i < 3; ++i) {
        if (!hintLabels[i])
            return kHintTexts[i];
        if (!hintIcons[i])
            return kHintIcons[i];
    }
    if (!detailsRectangle)
        return "PLAYER_ITEMS_DETAILS_RECTANGLE";
    if (!detailsTopBar)
        return "PLAYER_ITEMS_DETAILS_TOP_BAR";
    if (!goldIcon)
        return "ITEM_ICON_GOLD";
    if (!hintExtraIcon)
        return "ITEM_HINT_EXTRA_ICON_1";
    return nullptr;
}

// Tests each pointer because update calls it before it knows that all widgets exist.
void ItemDescriptionPanel::reset()
{
    for (kj::GuiLabelRect* label : {nameLabel, priceLabel, descriptionLabel, requiredLevelLabel, attributeLabel})
        if (label)
            label->text = kj::String();
    for (kj::GuiImageRect* image : {detailsRectangle, detailsTopBar, goldIcon, hintIcons[0], hintIcons[1],
                                    hintIcons[2], hintExtraIcon})
        if (image)
            image->isHidden = true;
    for (kj::GuiLabelRect* label : hintLabels)
        if (label)
            label->text = kj::String();
}

void ItemDescriptionPanel::update(const Frame& frame)
{
    reset();
    // The wait starts again when the item changes, or when the pointer moves before the wait is
    // over. Once the panel is showing, moving over the same item keeps it open. Items are compared
    // by address, not by content.
    if (!frame.item || frame.item != describedItem || (delay > 0.0f && frame.pointerMoved)) {
        describedItem = frame.item;
        delay = kDelay;
        flashTime = 0.0f;
        return;
    }
    delay -= frame.dt;
    if (delay > 0.0f)
        return;
    // Held at exactly zero, so the pointer test above stays off while this item is described.
    delay = 0.0f;
    if (missingWidget())
        return; // the screen refuses such a description; nothing to place
    const PersistentEntityData& item = *frame.item;

    detailsRectangle->isHidden = false;
    detailsTopBar->isHidden = false;
    static const kj::Hash<kj::String, bool> kNoneDissolved;
    nameLabel->text = getItemDisplayName(item.name, item.templateName,
                                         dissolvedTemplates ? *dissolvedTemplates : kNoneDissolved);

    // The factor is applied before rounding: a price of 15 at 0.5 gives 7.5 and shows 8. A result
    // that rounds to 0 shows neither number nor coin.
    const int32_t price = roundToInt(float(item.itemPrice) * frame.priceFactor);
    if (price > 0)
        priceLabel->text = kj::String::format("%d", price);
    goldIcon->isHidden = price == 0;

    if (item.hasDescription)
        descriptionLabel->text = kj::String::format("%s\n", item.description.cStr());

    const int32_t level = item.itemRequiredLevel;
    if (level > 0) {
        const kj::String& name = item.templateName;
        const char* line = nullptr;
        // The first match wins, so an item that deals damage reads as a weapon even if it also has
        // armor. A template name containing "Shields" or "Masks" fails that test and falls through
        // to the later ones. With no match the label stays empty.
        if (contains(name, "PlayerWeapon") || item.itemDamageByPlayer > 0.0f)
            line = "LEVEL %d WEAPON\n";
        else if (contains(name, "Shield") && !contains(name, "Shields"))
            line = "LEVEL %d SHIELD\n";
        else if (contains(name, "Mask") && !contains(name, "Masks"))
            line = "LEVEL %d MASK\n";
        else if (item.armor > 0.0f)
            line = "LEVEL %d ARMOR\n";
        if (line)
            requiredLevelLabel->text = kj::String::format(line, level);
        // For a player below the level, the requirement replaces the line chosen above.
        if (frame.playerLevel < level) {
            requiredLevelLabel->text = kj::String::format("REQUIRES LEVEL: %d\n", level);
            flashTime += frame.dt;
            // Pulses between transparent and full red: the factor is 0 at flashTime 0, about 1 at
            // 0.5 and about 0 again at 1.
            const float s = std::fabs(std::sin(3.14f * flashTime));
            requiredLevelLabel->style.color = scaled(s, 255.0f, 50.0f, 50.0f, 255.0f);
            requiredLevelLabel->style.dropShadowColor = {80, 20, 20, 255};
        } else {
            // The pulse writes into the label's own style, so the normal colour has to be put
            // back.
            requiredLevelLabel->style.color = requiredLevelStyle.color;
        }
    }

    const ItemComponent* component =
        entityFactory ? entityFactory->getTemplateComponent<ItemComponent>(item.templateName.cStr()) : nullptr;
    kj::String stats = formatStatDeltaFloat("Damage", item.itemDamageByPlayer);
    const int32_t armor = roundToInt(item.armor);
    // Tested after rounding, which also keeps the division below from dividing by zero. Armor 50
    // with 41 damage taken leaves 9, a share of 0.18, and so adds the critical line.
    if (armor > 0) {
        const int32_t left = roundToInt(item.armor - item.armorDamageTaken);
        stats += (kj::String::format("Armor: %d/%d\n", left, armor)).cStr();
        if (float(left) / float(armor) <= 0.2f)
            stats += "Critical Condition!\n";
    }
    stats += (formatStatDeltaFloat("Damage Base", item.itemDamageBaseChange)).cStr();
    stats += (formatStatDeltaFloat("Use Stamina Cost", item.itemUseStaminaCost)).cStr();
    if (component) {
        if (component->healingFactor > 0.0f)
            stats += (kj::String::format("Healing: %d%%\n", roundToInt(component->healingFactor * 100.0f))).cStr();
        else if (component->healingFactor < 0.0f)
            stats += (kj::String::format("Poisoning: %d%%\n", roundToInt(-component->healingFactor * 100.0f))).cStr();
        if (component->staminaFactor > 0.0f)
            stats += (kj::String::format("Stamina: %d%%\n", roundToInt(component->staminaFactor * 100.0f))).cStr();
    }
    attributeLabel->text = stats;

    int32_t used = 0;
    // Fills the hint rows from the top without gaps; used is both the next free row and the count
    // that the layout gets.
    auto hint = [&](const char* image, const char* text) {
        if (used >= 3)
            return;
        hintIcons[used]->image = image;
        hintIcons[used]->isHidden = false;
        hintLabels[used]->text = text;
        ++used;
    };
    if (component) {
        const bool crafting = (frame.mode & (kContainerBoil | kContainerNamed)) != 0;
        if (frame.isPlayerSide && !crafting) {
            if (frame.isGamepadInUse) {
                // Counts the buttons that would take the item. Two or more change the hint to the
                // "+" text and show the extra icon, whose gap is the run of spaces in that text.
                int32_t fitting = 0;
                if (frame.slotButtons)
                    for (const kj::GuiSlotButton* button : *frame.slotButtons)
                        fitting += component->canGoIntoSlot(button, true);
                if (frame.slot || fitting > 0) {
                    hint(frame.isGamePadPS4 ? "ControllerButton-PS4-Square" : "ControllerButton-X",
                         frame.slot ? "Unequip" : fitting < 2 ? "Equip" : "+        Equip");
                    if (!frame.slot && fitting >= 2)
                        hintExtraIcon->isHidden = false;
                }
            }
            if (component->edible)
                hint(frame.isGamepadInUse ? (frame.isGamePadPS4 ? "ControllerButton-PS4-Cross" : "ControllerButton-A")
                                          : kRightClickIcon,
                     "Eat/Drink");
        }
        // Moving an item out of a grid cell is hinted only for a gamepad. The mode bits are tested
        // in order, so trading wins over stealing if both are set.
        if (frame.isGamepadInUse && !frame.slot) {
            const char* text;
            if (frame.isPlayerSide)
                text = (frame.mode & kContainerTrade)   ? "Sell"
                       : (frame.mode & kContainerSteal) ? "Put Back"
                       : (frame.mode & (kContainerBoil | kContainerNamed | kContainerLevitating)) ? "Put In"
                                                                                                    : "Throw Away";
            else
                text = (frame.mode & kContainerTrade) ? "Buy" : (frame.mode & kContainerSteal) ? "Steal" : "Pick Up";
            hint(frame.isGamePadPS4 ? "ControllerButton-PS4-Circle" : "ControllerButton-B", text);
        }
    }

    const float textHeight =
        frame.canvas && frame.gui ? measureStyledText(*descriptionLabel, *frame.gui, *frame.canvas).y : 0.0f;
    // The toolkit centres a text's lines in the label's box, and the layout places texts that run
    // down from their tops: each box as high as its text.
    if (frame.canvas && frame.gui)
        for (kj::GuiLabelRect* label : {descriptionLabel, requiredLevelLabel, attributeLabel})
            label->size.y = std::max(measureStyledText(*label, *frame.gui, *frame.canvas).y, fontSize(label));
    layOut(frame, used, textHeight);
}

void ItemDescriptionPanel::layOut(const Frame& frame, int32_t usedHints, float textHeight)
{
    // Offsets are taken from the authored corner of the rectangle, so the panel keeps its inner
    // arrangement wherever it is put.
    const kj::Vector2<float> origin = authored(detailsRectangle);
    auto offset = [&](const kj::GuiWidget* widget) { return authored(widget) - origin; };
    const float d = offset(nameLabel).y;
    const float hN = fontSize(nameLabel), hD = fontSize(descriptionLabel), hR = fontSize(requiredLevelLabel),
                hA = fontSize(attributeLabel);
    const float n = float(lineBreaks(attributeLabel->text));
    const float base = d + hN + textHeight;
    // Space taken by the level line: one description line as a gap plus the line itself, or just
    // the gap if there are only stats, or nothing if there are neither.
    const float s1 = !requiredLevelLabel->text.isEmpty() ? hD + hR : !attributeLabel->text.isEmpty() ? hD : 0.0f;

    float hintsShift = base + s1 + n * hA;
    // With d 10, font sizes 20 (name), 16 (description), 16 (level) and 14 (stats), a description
    // 48 high, a level line and three stat lines: base is 78, s1 is 32, the hints start at 152 and
    // the height without hints is 168.
    float height = d + hN + hD + textHeight + s1 + n * hA;
    kj::Vector2<float> shifts[3];
    for (int32_t k = 0; k < 3; ++k) {
        shifts[k] = {0.0f, hintsShift};
        // Unused rows are placed after the last used one but add no height; reset has already
        // hidden them.
        if (k < usedHints) {
            hintsShift += fontSize(hintLabels[k]);
            height += hintIcons[k]->size.y;
        }
    }

    const float W = frame.virtualScreenSize.x, Hs = frame.virtualScreenSize.y;
    const kj::Vector2<float> p = frame.position;
    // In the lower half of the screen the panel opens upwards: at y 900 of 1080 with height 300 it
    // starts at 600.
    float y = p.y >= Hs * 0.5f ? p.y - height : p.y;
    // Moves left by whatever would stick out on the right: x 1800 with width 400 on a 1920 screen
    // becomes 1520.
    const float x = p.x - std::max(0.0f, p.x + detailsRectangle->size.x - W);
    y = std::max(y, 0.0f);
    // Runs after the top limit and so has the last word on y.
    y -= std::max(0.0f, y + height - Hs);
    const kj::Vector2<float> at{x, y};

    auto place = [&](kj::GuiWidget* widget, float shift) {
        widget->positionOverride = at + offset(widget) + kj::Vector2<float>{0.0f, shift};
    };
    detailsRectangle->positionOverride = at;
    detailsTopBar->positionOverride = at;
    detailsRectangle->drawnHeight = height;
    place(nameLabel, 0.0f);
    place(priceLabel, 0.0f);
    place(goldIcon, 0.0f);
    place(descriptionLabel, 0.0f);
    // Without text the gap is left out, matching s1, so the stats and hints below follow the same
    // sums.
    place(requiredLevelLabel, base + (requiredLevelLabel->text.isEmpty() ? 0.0f : hD));
    place(attributeLabel, base + s1);
    place(hintExtraIcon, base + s1 + n * hA);
    for (int32_t k = 0; k < 3; ++k) {
        place(hintIcons[k], shifts[k].y);
        place(hintLabels[k], shifts[k].y);
    }
}
