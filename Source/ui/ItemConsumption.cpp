/*
 * Splits eating an item into two steps: prepareConsume applies the effects to the screen's player
 * values and parks an operation in consumeOp, and collectConsumption later runs that operation and
 * lists the item it took. Until then the item stays in its cell. At most one operation is pending,
 * so a new consumption first collects the old one and then looks at the cell again.
 */
#include "ui/ItemConsumption.h"

#include "data/PersistentEntityData.h"
#include "data/components/HudComponents.h"
#include "data/components/ItemComponents.h"
#include "engine/gui/GuiWidgets.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "ui/ItemSounds.h"

#include <algorithm>
#include <cmath>

void collectConsumption(InventoryConsumption& screen)
{
    if (!screen.consumeOp)
        return;
    for (const GuiOpEntry& entry : screen.consumeOp->take(1, nullptr))
        if (entry.item)
            screen.consumedItems.append(entry.item);
    // Clearing the operation makes a second call do nothing.
    screen.consumeOp.reset();
}

void prepareConsume(InventoryConsumption& screen, int32_t column, int32_t row, kj::GuiIconGrid& grid,
                    bool fixedPlacement, float priceFactor, float* stealChance, int32_t* stolenCount,
                    bool* caughtFlag, bool* eatSoundPlayed)
{
    EntityFactory& factory = *screen.entityFactory;
    kj::Gui& gui = *screen.gui;
    // A generic lambda, because both grid operations have these fields but their base class does
    // not.
    auto setUp = [&](auto& op) {
        op.column = column;
        op.row = row;
        op.priceFactor = priceFactor;
        op.stealChance = stealChance;
        op.stolenCount = stolenCount;
        op.caughtFlag = caughtFlag;
        op.mode = screen.containerMode;
    };
    // Static because the operation keeps a reference to the entries and outlives this call while
    // it is pending.
    static const kj::Array<GuiIconGridEntry> kNoEntries;
    auto makeOp = [&]() -> std::unique_ptr<GuiOp> {
        if (fixedPlacement) {
            auto op = std::make_unique<GuiOpIconGrid_FixedPlacement>(
                grid, screen.inventoryEntries ? *screen.inventoryEntries : kNoEntries, factory, gui);
            setUp(*op);
            return op;
        }
        auto op = std::make_unique<GuiOpIconGrid>(grid, factory, gui);
        setUp(*op);
        return op;
    };

    // Peeked first and collected after, so that a refused right click leaves the pending one.
    std::unique_ptr<GuiOp> probe = makeOp();
    kj::Array<GuiOpEntry> first = probe->peekFirst(1);
    if (first.isEmpty() || !first[0].item)
        return;
    // Copied because first is read again below, and the new entry is checked against this name.
    const kj::String templateName = first[0].item->templateName;
    const ItemComponent* item = factory.getTemplateComponent<ItemComponent>(templateName.cStr());
    if (!item || !item->edible)
        return;

    // The pending consumption uses up its item before this one is counted: the effects below are
    // this item's, and the cell may have changed (a free grid drops an emptied cell).
    if (screen.consumeOp) {
        collectConsumption(screen);
        std::unique_ptr<GuiOp> op = makeOp();
        first = op->peekFirst(1);
        // With the template unchanged, the component found above still describes the item;
        // otherwise nothing is applied.
        if (first.isEmpty() || !first[0].item || first[0].item->templateName != templateName)
            return;
        probe = std::move(op);
    }

    if (item->intoxicationFactor != 0.0f)
        screen.drunkenness = std::min(screen.drunkenness + item->intoxicationFactor, item->maxDrunkenness);
    if (item->experience > 0.0f)
        screen.experience += int32_t(std::floor(item->experience + 0.5f));
    // The factor is a share of the maximum: stamina 40 of 100 with factor 0.25 becomes 65, and 90
    // stops at 100. Health works the same way.
    if (item->staminaFactor > 0.0f)
        screen.stamina =
            std::max(0.0f, std::min(screen.stamina + screen.maxStamina * item->staminaFactor, screen.maxStamina));
    if (item->healingFactor > 0.0f)
        screen.health =
            std::max(0.0f, std::min(screen.health + screen.maxHealth * item->healingFactor, screen.maxHealth));

    screen.consumeOp = std::move(probe);

    const bool played = playItemEatSound(templateName, factory, gui);
    if (eatSoundPlayed)
        *eatSoundPlayed = played;

    const NameComponent* name = factory.getTemplateComponent<NameComponent>(templateName.cStr());
    static const DissolvedTemplates kNoneDissolved;
    // The item has not been taken yet, so its own name can still be read through the peeked entry.
    reportConsumptionEffects(screen.drunkenness, item->maxDrunkenness, item->experience, first[0].item->name,
                             name ? name->isProperNoun : true, templateName,
                             screen.dissolvedTemplates ? *screen.dissolvedTemplates : kNoneDissolved);
}
