/*
 * Moves items between inventory grids and equipment slots, settling sales, repairs and thefts on
 * the way. A transfer peeks at the source, asks the target how many it accepts, takes that number
 * and puts each entry into the target; entries that the target returns go on to the overflow.
 * Taking is where money changes hands or a thief is caught, and a refused take yields no entries.
 * When both sides name the same wallet, nothing is settled. Entries carry a name and a pointer to
 * the item, so moving one rearranges pointers and copies no item data.
 */
#include "ui/InventoryItemOps.h"

#include "data/PersistentEntityData.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/ItemComponents.h"
#include "engine/core/Path.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiWidgets.h"
#include "game/DataPaths.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kCoinSounds[] = {"amb_spot_coins_07", "amb_spot_coins_08", "amb_spot_coins_09"};
const char kRepairSound[] = "HitHard-02.wav";

const ItemComponent* itemTemplate(EntityFactory& factory, const PersistentEntityData& item)
{
    return factory.getTemplateComponent<ItemComponent>(item.templateName.cStr());
}

// Only a positive maxBulletCount counts as ammunition. The free grid's put also treats a negative
// one specially, so the two tests are not interchangeable.
bool isAmmunition(const ItemComponent* component)
{
    return component && component->maxBulletCount > 0;
}

// Halves round upward: 2.5 becomes 3 and -2.5 becomes -2.
int32_t roundedAmount(float value)
{
    return int32_t(std::floor(value + 0.5f));
}

// Rounded for each item, before any summing: three items of price 5 at factor 0.5 cost 3 each, 9
// together, not the 8 that rounding 7.5 would give.
int32_t priceOf(const PersistentEntityData& item, float priceFactor)
{
    return roundedAmount(float(item.itemPrice) * priceFactor);
}

// The price scaled by the damaged share of the armor: price 200 with 30 damage on 120 armor costs
// 50. Armor must be above zero, which both callers test before calling.
int32_t repairCostOf(const PersistentEntityData& item)
{
    return roundedAmount(float(item.itemPrice) * item.armorDamageTaken / item.armor);
}

void playCoinSound(kj::Gui& gui, kj::Random& random)
{
    // The modulus must equal the length of kCoinSounds.
    gui.playSound(kCoinSounds[random.nextU32() % 3u], 0.6f, 1.0f);
}

GuiOpEntry entryOf(PersistentEntityData* item)
{
    return GuiOpEntry{item->name, item};
}

// The cell an operation works on, or null while its column and row name none.
template <class Op>
kj::GuiIconGridItem* cellOf(Op& op)
{
    // The column needs its own check: in a grid of 4 columns, column 5 of row 0 would otherwise
    // give index 5, a cell of the next row.
    if (op.column < 0 || op.row < 0 || op.column >= op.grid.columns)
        return nullptr;
    // Computed in 64 bits so that a large row cannot overflow. The last row may be partly filled,
    // hence the test against the cell count.
    const int64_t index = int64_t(op.row) * op.grid.columns + op.column;
    return index < op.grid.cells.count() ? &op.grid.cells[int32_t(index)] : nullptr;
}

// A negative n means the whole stack. With lastFirst the entries come in the order in which
// takeFromCell removes them, so peekLast previews a take.
template <class Op>
kj::Array<GuiOpEntry> peekCell(Op& op, int32_t n, bool lastFirst)
{
    kj::Array<GuiOpEntry> result;
    kj::GuiIconGridItem* cell = cellOf(op);
    if (!cell)
        return result;
    const int32_t size = cell->items.count();
    const int32_t k = n < 0 ? size : std::min(n, size);
    for (int32_t i = 0; i < k; ++i)
        result.append(entryOf(cell->items[lastFirst ? size - 1 - i : i]));
    return result;
}

// A negative capacity means no limit. Otherwise the free room caps n: with capacity 20 and 18
// items held, a request for 5 gives 2. A limited grid answers 0 to a negative n, so callers pass a
// real count here, not -1 for everything.
template <class Op>
int32_t countAcceptableInGrid(Op& op, int32_t n)
{
    if (op.grid.capacity < 0)
        return n;
    int64_t held = 0;
    // Capacity counts the items in the stacks, not the cells.
    for (const kj::GuiIconGridItem& cell : op.grid.cells)
        held += cell.items.count();
    // A grid already over its capacity takes nothing (not a negative count, which take would
    // read as the whole stack).
    return int32_t(std::max<int64_t>(0, std::min<int64_t>(n, op.grid.capacity - held)));
}

// The payment, repair and steal test of a take of the last k items of the stack; false when the
// take does not happen (and for a repair, which leaves the items where they are).
template <class Op>
bool settleGridTake(Op& op, const kj::Array<PersistentEntityData*>& stack, int32_t k, int32_t* counterpartWallet)
{
    // The same wallet on both sides means that the items stay with one owner. A null counterpart
    // does not match here, so the rules of the mode still apply to it.
    if (counterpartWallet && counterpartWallet == op.wallet)
        return true;
    // takeFromCell removes from the end, so the items priced here must be the last k.
    const int32_t first = stack.count() - k;
    // The modes are tested in this order, so with several bits set trading wins over repairing,
    // and repairing over stealing.
    if (op.mode & GuiOp::Trading) {
        int32_t total = 0;
        for (int32_t i = first; i < stack.count(); ++i)
            total += priceOf(*stack[i], op.priceFactor);
        // Tested before either wallet is written, so a refused purchase changes nothing.
        if (counterpartWallet && *counterpartWallet < total)
            return false;
        if (counterpartWallet)
            *counterpartWallet -= total;
        if (op.wallet)
            *op.wallet += total;
        playCoinSound(op.gui, Op::random());
        return true;
    }
    // Money flows the other way than in a sale: the grid's own wallet pays and the counterpart
    // receives.
    if (op.mode & GuiOp::Repairing) {
        int32_t total = 0;
        // Undamaged items cost nothing, and the armor test keeps repairCostOf from dividing by
        // zero.
        for (int32_t i = first; i < stack.count(); ++i)
            if (stack[i]->armorDamageTaken > 0.0f && stack[i]->armor > 0.0f)
                total += repairCostOf(*stack[i]);
        if (op.wallet && *op.wallet < total)
            return false;
        if (op.wallet)
            *op.wallet -= total;
        if (counterpartWallet)
            *counterpartWallet += total;
        for (int32_t i = first; i < stack.count(); ++i)
            if (stack[i]->armorDamageTaken > 0.0f)
                stack[i]->armorDamageTaken = 0.0f;
        return false;
    }
    // Without a stolenCount the take succeeds with no draw at all.
    if ((op.mode & GuiOp::Stealing) && op.stolenCount) {
        // The low 28 bits over 2^28 give a fraction in [0, 1). With a chance of 0.3 a draw of 0.25
        // succeeds and one of 0.31 is caught. A missing chance counts as 0. One draw decides for
        // the whole take.
        const float r = float(Op::random().nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
        if (r > (op.stealChance ? *op.stealChance : 0.0f)) {
            if (op.caughtFlag)
                *op.caughtFlag = true;
            return false;
        }
        // Counts thefts, not items: taking a stack of five adds one.
        ++*op.stolenCount;
    }
    return true;
}

template <class Op>
kj::Array<GuiOpEntry> takeFromCell(Op& op, int32_t n, int32_t* counterpartWallet, bool isFixed)
{
    kj::Array<GuiOpEntry> result;
    kj::GuiIconGridItem* cell = cellOf(op);
    if (!cell)
        return result;
    // A negative n, or one beyond the stack, takes everything.
    const int32_t size = cell->items.count();
    const int32_t k = (n >= 0 && n < size) ? n : size;
    // An empty take stops before settling, so it plays no coin sound and risks no theft draw.
    if (k <= 0 || !settleGridTake(op, cell->items, k, counterpartWallet))
        return result;
    for (int32_t i = 0; i < k; ++i) {
        // Taken from the end, so the result lists the stack's last item first.
        result.append(entryOf(cell->items.last()));
        cell->items.removeLast();
    }
    if (cell->items.isEmpty()) {
        // A fixed cell outlives its items because put finds it again by position and tab. In the
        // free grid the cell is erased and later cells move down by one.
        if (isFixed) {
            cell->count = -1;
        } else {
            // The index comes from the pointer's distance to the first cell. The pointer must not
            // be used after the removal.
            op.grid.cells.removeAt(int32_t(cell - op.grid.cells.data()));
            const int32_t columns = std::max(op.grid.columns, 1);
            // Pulls the selection up when the last row has vanished: 9 cells in 4 columns end in
            // row 2, 8 cells in row 1.
            op.grid.selectedRow = std::min(op.grid.selectedRow, (op.grid.cells.count() - 1) / columns);
        }
    }
    return result;
}

bool slotsContain(const kj::GuiSlotButton& button, const kj::String& name)
{
    return button.desc.slots.contains(name);
}

void clearSlot(kj::GuiSlotButton& button)
{
    button.iconPath = kj::String();
    button.itemName = kj::String();
    button.bulletIconPath = kj::String();
    button.item = nullptr;
    button.mainSlot = nullptr;
    button.count = -1;
}

} // namespace

GuiOp::~GuiOp() = default;

// Joined to the first texture directory only; with no directories configured the name is returned
// as it is.
kj::String itemIconPath(const kj::String& textureName)
{
    const DataPaths* paths = getDataPaths();
    if (!paths || paths->textureDirectories.isEmpty())
        return textureName;
    return kj::joinPath(paths->textureDirectories[0].cStr(), textureName.cStr());
}

// Ammunition is merged, not stacked: a cell showing 30 that receives an item with 12 bullets shows
// 42 and still holds one item. Other items are appended to the stack.
void addItemToGridCell(PersistentEntityData& item, kj::GuiIconGridItem& cell, EntityFactory& entityFactory)
{
    if (isAmmunition(itemTemplate(entityFactory, item))) {
        if (!cell.items.isEmpty()) {
            // The count shown starts at -1 for a cell filled by other means.
            cell.count = std::max(cell.count, 0) + item.itemBulletCount;
            // The first item carries the sum, so that a later take hands over all the bullets with
            // it.
            cell.items[0]->itemBulletCount = cell.count;
            return;
        }
        cell.count = item.itemBulletCount;
    }
    cell.items.append(&item);
}

// The free grid.

kj::Random& GuiOpIconGrid::random()
{
    // Static, since the shared templates reach it through the operation's type as Op::random().
    static kj::Random generator;
    return generator;
}

kj::Array<GuiOpEntry> GuiOpIconGrid::peekFirst(int32_t n)
{
    return peekCell(*this, n, false);
}

kj::Array<GuiOpEntry> GuiOpIconGrid::peekLast(int32_t n)
{
    return peekCell(*this, n, true);
}

kj::Array<GuiOpEntry> GuiOpIconGrid::take(int32_t n, int32_t* counterpartWallet)
{
    return takeFromCell(*this, n, counterpartWallet, false);
}

int32_t GuiOpIconGrid::countAcceptable(int32_t n)
{
    return countAcceptableInGrid(*this, n);
}

kj::Array<GuiOpEntry> GuiOpIconGrid::put(const GuiOpEntry& entry)
{
    // A take from an empty slot yields an entry with a null item, which is ignored here.
    if (!entry.item || entry.name.isEmpty())
        return {};
    PersistentEntityData& item = *entry.item;
    const ItemComponent* component = itemTemplate(entityFactory, item);
    // Any nonzero maxBulletCount gets a cell of its own, even beside an equal item. Only a
    // positive one sets the count shown.
    if (component && component->maxBulletCount != 0) {
        kj::GuiIconGridItem& cell = grid.cells.append(kj::GuiIconGridItem());
        cell.items.append(&item);
        if (component->maxBulletCount > 0)
            cell.count = item.itemBulletCount;
        return {};
    }
    for (kj::GuiIconGridItem& cell : grid.cells) {
        // Template and name must both agree. The first item speaks for the whole stack, since
        // items are added here only when they match it.
        if (!cell.items.isEmpty() && cell.items[0]->templateName == item.templateName &&
            cell.items[0]->name == item.name) {
            cell.items.append(&item);
            return {};
        }
    }
    grid.cells.append(kj::GuiIconGridItem()).items.append(&item);
    return {};
}

// The player's fixed grid.

kj::Random& GuiOpIconGrid_FixedPlacement::random()
{
    static kj::Random generator;
    return generator;
}

kj::Array<GuiOpEntry> GuiOpIconGrid_FixedPlacement::peekFirst(int32_t n)
{
    return peekCell(*this, n, false);
}

kj::Array<GuiOpEntry> GuiOpIconGrid_FixedPlacement::peekLast(int32_t n)
{
    return peekCell(*this, n, true);
}

kj::Array<GuiOpEntry> GuiOpIconGrid_FixedPlacement::take(int32_t n, int32_t* counterpartWallet)
{
    return takeFromCell(*this, n, counterpartWallet, true);
}

int32_t GuiOpIconGrid_FixedPlacement::countAcceptable(int32_t n)
{
    return countAcceptableInGrid(*this, n);
}

kj::Array<GuiOpEntry> GuiOpIconGrid_FixedPlacement::put(const GuiOpEntry& entry)
{
    if (!entry.item || entry.name.isEmpty())
        return {};
    PersistentEntityData& item = *entry.item;
    // Set before the search, so an item that finds no cell is marked as well.
    item.hasPlayerSeenThisInInventory = true;
    // Configuration order decides: the first entry with a matching pattern and an existing cell
    // receives the item. A match whose cell is absent from the grid does not end the search.
    for (const GuiIconGridEntry& config : entries) {
        for (const kj::String& pattern : config.templateNames) {
            if (!matchesNamePattern(pattern, item.templateName))
                continue;
            for (kj::GuiIconGridItem& cell : grid.cells) {
                if (cell.entry.position == config.position && cell.entry.tab == config.tab) {
                    addItemToGridCell(item, cell, entityFactory);
                    return {};
                }
            }
        }
    }
    // No cell takes it: it goes back, so that the overflow receives it instead of losing it.
    kj::Array<GuiOpEntry> displaced;
    displaced.append(entry);
    return displaced;
}

// Slot buttons.

GuiOpSlotButton::GuiOpSlotButton(kj::GuiSlotButton& button, EntityFactory& entityFactory, kj::Gui& gui,
                                 const kj::Array<kj::GuiSlotButton*>& buttons, int32_t mode, float priceFactor,
                                 int32_t* wallet)
    : buttons(buttons), button(button), entityFactory(entityFactory), gui(gui), priceFactor(priceFactor),
      wallet(wallet), mode(mode)
{
}

kj::Random& GuiOpSlotButton::random()
{
    static kj::Random generator;
    return generator;
}

// Looks at this button alone. One that is merely covered by another slot's item has a null item
// and gives nothing, whereas peekLast follows mainSlot to the button that holds it.
kj::Array<GuiOpEntry> GuiOpSlotButton::peekFirst(int32_t n)
{
    kj::Array<GuiOpEntry> result;
    if (n != 0 && button.item)
        result.append(GuiOpEntry{button.itemName, button.item});
    return result;
}

kj::Array<GuiOpEntry> GuiOpSlotButton::peekLast(int32_t n)
{
    kj::Array<GuiOpEntry> result;
    if (n == 0)
        return result;
    const kj::GuiSlotButton& slot = button.mainSlot ? *button.mainSlot : button;
    // Appended for an empty slot too, so the count is 1 and the item null; each put ignores such
    // an entry.
    result.append(GuiOpEntry{slot.itemName, slot.item});
    return result;
}

// A slot holds one item, so any nonzero n takes it. On a covered button the work is done on the
// main slot.
kj::Array<GuiOpEntry> GuiOpSlotButton::take(int32_t n, int32_t* counterpartWallet)
{
    kj::Array<GuiOpEntry> result;
    if (n == 0)
        return result;
    kj::GuiSlotButton& slot = button.mainSlot ? *button.mainSlot : button;
    // Copied out now, because clearSlot wipes the name and the pointer further down.
    GuiOpEntry entry{slot.itemName, slot.item};

    // Two null wallets are equal as well, which is how put clears other buttons without a payment.
    if (counterpartWallet != wallet) {
        if (mode & Trading) {
            const int32_t total = entry.item ? priceOf(*entry.item, priceFactor) : 0;
            if (counterpartWallet && *counterpartWallet < total)
                return result;
            if (counterpartWallet)
                *counterpartWallet -= total;
            if (wallet)
                *wallet += total;
            playCoinSound(gui, random());
        } else if (mode & Repairing) {
            const int32_t total = entry.item && entry.item->armor > 0.0f ? repairCostOf(*entry.item) : 0;
            if (wallet && *wallet < total)
                return result;
            if (wallet)
                *wallet -= total;
            if (counterpartWallet)
                *counterpartWallet += total;
            if (entry.item && entry.item->armorDamageTaken > 0.0f)
                entry.item->armorDamageTaken = 0.0f;
            gui.playSound(kRepairSound, 1.0f, 1.0f);
            // The result is still empty: a repaired item stays in its slot and the transfer moves
            // nothing.
            return result;
        }
    }

    if (entry.item) {
        const ItemComponent* component = itemTemplate(entityFactory, *entry.item);
        // An item in a slot that it fits also occupies its wastedSlots. The buttons showing it
        // there are released together with it, or they would go on pointing at an emptied main
        // slot.
        if (component && component->fitsSlot(&slot) && component->wastedSlots) {
            for (kj::GuiSlotButton* other : buttons) {
                for (const kj::String& wasted : *component->wastedSlots) {
                    if (slotsContain(*other, wasted)) {
                        other->iconPath = kj::String();
                        other->itemName = kj::String();
                        other->item = nullptr;
                        other->mainSlot = nullptr;
                        break;
                    }
                }
            }
        }
    }
    clearSlot(slot);
    result.append(std::move(entry));
    return result;
}

kj::Array<GuiOpEntry> GuiOpSlotButton::put(const GuiOpEntry& entry)
{
    kj::Array<GuiOpEntry> result;
    if (!entry.item)
        return result;
    PersistentEntityData& item = *entry.item;
    item.hasPlayerSeenThisInInventory = true;

    kj::String iconPath;
    kj::String bulletIconPath;
    if (const auto* icon = entityFactory.getTemplateComponent<InventoryIconComponent>(item.templateName.cStr())) {
        iconPath = itemIconPath(icon->textureName);
        bulletIconPath = icon->bulletTextureName;
    }
    const ItemComponent* component = itemTemplate(entityFactory, item);
    if (!component || !component->canGoIntoSlot(&button, true))
        return result;

    // The former contents leave first and are returned to the caller as displaced entries.
    for (GuiOpEntry& previous : take(-1, nullptr))
        result.append(std::move(previous));

    auto takeOutOf = [&](kj::GuiSlotButton& other) {
        // The null wallet equals the null counterpart passed to take, so the removal is neither
        // sold nor repaired.
        GuiOpSlotButton op(other, entityFactory, gui, buttons, mode, 0.0f, nullptr);
        for (GuiOpEntry& taken : op.take(-1, nullptr))
            result.append(std::move(taken));
    };

    if (component->fitsSlot(&button) && component->wastedSlots) {
        for (kj::GuiSlotButton* other : buttons) {
            for (const kj::String& wasted : *component->wastedSlots) {
                if (!slotsContain(*other, wasted))
                    continue;
                // A covered button has a name but no item, so both are tested. Taking from it
                // follows its mainSlot and removes the item that covers it.
                if (!other->itemName.isEmpty() || other->item)
                    takeOutOf(*other);
                // Filled after the take, which would wipe these fields. The button shows the icon
                // and name but holds no item; mainSlot leads a later take back to this button.
                other->iconPath = iconPath;
                other->itemName = entry.name;
                other->item = nullptr;
                other->mainSlot = &button;
                break;
            }
        }
    }

    // The opposite case: an item worn elsewhere may occupy this very slot, and it has to leave as
    // well. An item in a button that it does not fit covers nothing and is passed over.
    for (kj::GuiSlotButton* other : buttons) {
        if (!other->item)
            continue;
        const ItemComponent* held = itemTemplate(entityFactory, *other->item);
        if (!held || !held->fitsSlot(other) || !held->wastedSlots)
            continue;
        for (const kj::String& wasted : *held->wastedSlots) {
            if (slotsContain(button, wasted)) {
                takeOutOf(*other);
                break;
            }
        }
    }

    // Written last, because taking out an item that wasted this slot clears this button's icon,
    // name, item and mainSlot.
    button.iconPath = iconPath;
    button.itemName = entry.name;
    button.item = &item;
    button.mainSlot = nullptr;
    button.bulletIconPath = bulletIconPath;
    if (isAmmunition(component))
        button.count = item.itemBulletCount;
    return result;
}

// With 10 items in the stack, a count of 5 and room for 3, three entries are taken. The target is
// asked first because take settles payment for exactly what it removes. When nothing is accepted,
// take(0) returns at once and nothing is charged.
void GuiOpTransfer::execute()
{
    const int32_t available = source->peekLast(count).count();
    const int32_t accepted = target->countAcceptable(available);
    for (const GuiOpEntry& entry : source->take(accepted, wallet)) {
        for (const GuiOpEntry& displaced : target->put(entry))
            if (overflow)
                overflow->put(displaced);
    }
}

// Free buttons are searched before occupied ones, whose contents a later put would displace.
// Within each pass the order of the array decides; null means that no button suits.
kj::GuiSlotButton* findSlotButtonForItem(const kj::Array<kj::GuiSlotButton*>& buttons, const ItemComponent& item)
{
    auto takes = [&](const kj::GuiSlotButton* button) {
        // A button that lists no slots accepts any equippable item that is not edible. Hidden and
        // quick equip buttons are never chosen.
        return !button->desc.hidden && !button->desc.isQuickEquipSlot && item.isEquippableInInventory &&
               !item.edible && (button->desc.slots.isEmpty() || item.fitsSlot(button));
    };
    // Tests the name, not the item, so a button covered by another slot's item counts as occupied.
    for (kj::GuiSlotButton* button : buttons)
        if (button->itemName.isEmpty() && takes(button))
            return button;
    for (kj::GuiSlotButton* button : buttons)
        if (!button->itemName.isEmpty() && takes(button))
            return button;
    return nullptr;
}
