/*
 * Decides which item records a name pattern selects and turns quests, rewards and inventories into
 * checks, removals and texts on that basis. The yes-or-no checks gather pointers to names in one
 * scratch list per thread and strike out a name for each pattern, while the removal works on the
 * inventory itself and clears what refers to an equipped item. Records are told apart by pointer,
 * since several can share a template name. Filling an inventory creates its items first, then
 * draws its fractions and drops items already picked up, correcting the stored positions on the
 * way.
 */
#include "game/factory/ItemRules.h"

#include "data/QuestDesc.h"
#include "data/components/ActionComponent.h"
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/text/ConfigParser.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"
#include "game/factory/EntityFactory.h"

#include <algorithm>
#include <cstring>

// The walk ends at the first star of the pattern, and what follows that star is ignored: "Apple*"
// accepts "AppleRed" after five equal characters, and "A*B" accepts "AC". A star in the name is an
// ordinary character.
bool matchesNamePattern(const kj::String& pattern, const kj::String& name)
{
    // One walk: most patterns differ from the name in their first character.
    const char* p = pattern.cStr();
    const char* n = name.cStr();
    for (; *p != '*'; ++p, ++n) {
        // This also stops a pattern that is longer than the name: the name's closing zero differs
        // from the pattern's next character, so n does not run past the end.
        if (*p != *n)
            return false;
        if (*p == 0)
            return pattern == name; // no star: the whole texts decide
    }
    return true;
}

namespace {

// Takes the names of the scratch list one by one; what is left is the names no pattern took.
bool takeAllPatterns(const kj::Array<kj::String>& patterns, kj::Array<const kj::String*>& names, int32_t* leftOver)
{
    for (const kj::String& pattern : patterns) {
        int32_t found = -1;
        for (int32_t i = 0; i < names.count(); ++i)
            if (matchesNamePattern(pattern, *names[i])) {
                found = i;
                break;
            }
        if (found < 0)
            return false;
        // The last name fills the gap, so nothing is shifted, but later patterns search the names
        // in a changed order.
        names[found] = names.last();
        names.removeLast();
    }
    // Written only when every pattern found a name; after a false result the caller's value is
    // untouched.
    if (leftOver)
        *leftOver = names.count();
    return true;
}

// The scratch list of the pattern checks: emptied, never freed.
kj::Array<const kj::String*>& patternScratch()
{
    thread_local kj::Array<const kj::String*> names;
    // The pointers of the previous check may refer to names that are gone by now. Both checks
    // share this list, so a reference to it is good only until the next call on the same thread.
    names.removeAll();
    return names;
}

// Compares records, not template names: with one of two equal swords equipped, the other still
// counts as loose.
bool isSlotItem(const InventoryComponent& inventory, const PersistentEntityData* item)
{
    for (const ItemSlot& slot : inventory.itemSlots)
        if (slot.item.get() == item)
            return true;
    return false;
}

void removeOpsOf(kj::Array<EquipOp>& ops, const PersistentEntityData* item)
{
    // The index stays put after a removal, because another operation has moved into that position
    // and has not been looked at yet.
    for (int32_t i = 0; i < ops.count();)
        if (ops[i].item.get() == item)
            ops.removeAt(i);
        else
            ++i;
}

// Takes the equipped item of the slot out of the inventory with everything that refers to it.
kj::SharedPtr<PersistentEntityData> takeSlotItem(kj::EntityTransaction& transaction, InventoryComponent& inventory,
                                                 int32_t slotIndex, EntityFactory& factory)
{
    // This copy holds the record while the references in the inventory are cleared one by one, so
    // the pointer taken from it stays valid for the comparisons below.
    kj::SharedPtr<PersistentEntityData> item = inventory.itemSlots[slotIndex].item;
    const PersistentEntityData* record = item.get();
    for (int32_t i = 0; i < inventory.items.count(); ++i)
        if (inventory.items[i].get() == record) {
            inventory.items.takeAt(i);
            break;
        }
    removeOpsOf(inventory.baselineOps, record);
    removeOpsOf(inventory.pendingOps, record);
    // There is no break here, so each quick slot that holds the record is emptied. The active slot
    // is reset only if it is one of these.
    for (int32_t i = 0; i < inventory.quickEquipSlotItems.count(); ++i)
        if (inventory.quickEquipSlotItems[i].get() == record) {
            inventory.quickEquipSlotItems[i].reset();
            if (inventory.activeQuickEquipSlot == i)
                inventory.activeQuickEquipSlot = -1;
        }
    // Has to be read before the slot is taken out, as the id is stored in the slot. An id of -1
    // means that there is no live entity to remove.
    const int32_t entityId = inventory.itemSlots[slotIndex].entityId;
    if (entityId != -1)
        factory.removeEntity(transaction, entityId);
    // The last slot moves into this position, so slotIndex means another slot afterwards.
    inventory.itemSlots.takeAt(slotIndex);
    return item;
}

} // namespace

bool containsAllPatterns(const kj::Array<kj::String>& patterns, const kj::Array<kj::String>& names,
                         int32_t* leftOver)
{
    kj::Array<const kj::String*>& scratch = patternScratch();
    for (const kj::String& name : names)
        scratch.append(&name);
    return takeAllPatterns(patterns, scratch, leftOver);
}

bool inventoryHasAllPatterns(const kj::Array<kj::String>& patterns, const InventoryComponent* inventory)
{
    kj::Array<const kj::String*>& scratch = patternScratch();
    if (inventory) {
        for (const ItemSlot& slot : inventory->itemSlots)
            if (slot.item)
                scratch.append(&slot.item->templateName);
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items)
            if (item)
                scratch.append(&item->templateName);
    }
    return takeAllPatterns(patterns, scratch, nullptr);
}

// The patterns come by value because the list is used up: a pattern that got its item is removed,
// and what the first pass leaves goes to the second. With "Apple*" and "Sword", a loose apple and
// an equipped sword, the first pass takes the apple and the second finds the sword in its slot.
kj::Array<kj::SharedPtr<PersistentEntityData>> takeItemsByPatterns(kj::EntityTransaction& transaction,
                                                                   kj::Array<kj::String> patterns,
                                                                   InventoryComponent* inventory,
                                                                   EntityFactory& factory)
{
    kj::Array<kj::SharedPtr<PersistentEntityData>> taken;
    if (!inventory || patterns.isEmpty())
        return taken;
    // Loose items first: a copy in the bag is given before the one in the hand.
    for (int32_t i = 0; i < patterns.count();) {
        int32_t found = -1;
        for (int32_t k = 0; k < inventory->items.count(); ++k) {
            const PersistentEntityData* item = inventory->items[k].get();
            // An equipped record can stand in items as well. Taking it here would leave its slot,
            // operations and live entity behind, so it is left to the second pass.
            if (item && !isSlotItem(*inventory, item) && matchesNamePattern(patterns[i], item->templateName)) {
                found = k;
                break;
            }
        }
        if (found < 0) {
            ++i;
            continue;
        }
        taken.append(inventory->items.takeAt(found));
        // The last pattern takes this place, so i must not advance or that pattern would be
        // skipped.
        patterns.takeAt(i);
    }
    for (int32_t i = 0; i < patterns.count();) {
        int32_t found = -1;
        for (int32_t k = 0; k < inventory->itemSlots.count(); ++k) {
            const PersistentEntityData* item = inventory->itemSlots[k].item.get();
            if (item && matchesNamePattern(patterns[i], item->templateName)) {
                found = k;
                break;
            }
        }
        if (found < 0) {
            ++i;
            continue;
        }
        taken.append(takeSlotItem(transaction, *inventory, found, factory));
        patterns.takeAt(i);
    }
    return taken;
}

bool QuestDesc::isCompletable(const QuestComponent* quest, const InventoryComponent* inventory,
                              const QuestStorage& questStorage) const
{
    // A missing inventory fails here only if money is asked for; a quest that needs neither money
    // nor items can be completed without one.
    if (requiredMoney >= 1 && (!inventory || inventory->money < requiredMoney))
        return false;
    for (const kj::String& flag : requiredFlags)
        if (!questStorage.questFlags.contains(flag))
            return false;
    if (!requiredTakeItems.isEmpty() || !requiredConsumeItems.isEmpty()) {
        // A list apart from patternScratch, which the check below empties and fills with names
        // while it still reads these patterns.
        thread_local kj::Array<kj::String> patterns;
        patterns.removeAll();
        // Items to hand over and items to consume are checked as one list, so that one item cannot
        // serve both: "Apple" in each of them needs two apples.
        for (const kj::String& pattern : requiredTakeItems)
            patterns.append(pattern);
        for (const kj::String& pattern : requiredConsumeItems)
            patterns.append(pattern);
        if (!inventoryHasAllPatterns(patterns, inventory))
            return false;
    }
    if (requiredVisitAreas.isEmpty())
        return true;
    if (!quest)
        return false;
    // One area: be there now; several: have been to each.
    if (requiredVisitAreas.count() == 1)
        return quest->currentAreas.contains(requiredVisitAreas[0]);
    for (const kj::String& area : requiredVisitAreas)
        if (!quest->visitedAreas.contains(area))
            return false;
    return true;
}

// Null entries are passed over but still count in the index. The result is a position, so it holds
// only while activeQuests is unchanged.
int32_t findActiveQuestIndex(const kj::String& name, const QuestStorage& quests)
{
    for (int32_t i = 0; i < quests.activeQuests.count(); ++i)
        if (quests.activeQuests[i] && quests.activeQuests[i]->name == name)
            return i;
    return -1;
}

void addCountedText(kj::Array<CountedText>& list, const kj::String& text)
{
    // Entries keep the order in which their texts first came, and that is the order in which
    // joinItemList prints them.
    for (CountedText& entry : list)
        if (entry.text == text) {
            ++entry.count;
            return;
        }
    list.append(CountedText{text, 1});
}

kj::String joinItemList(const kj::Array<CountedText>& list)
{
    kj::String joined;
    const int32_t n = list.count();
    for (int32_t i = 0; i < n; ++i) {
        // The last part is tested first, so two parts are joined by " and " alone, and no comma
        // stands before the " and " of a longer list.
        if (i > 0)
            joined += i == n - 1 ? " and " : ", ";
        if (list[i].count >= 2)
            joined += kj::String::format("%dx %s", list[i].count, list[i].text.cStr()).cStr();
        else
            joined += list[i].text.cStr();
    }
    return joined;
}

kj::String formatGoldText(int32_t money) { return kj::String::format("%d gold", money); }

void addItemNames(kj::Array<CountedText>& list, const kj::Array<kj::String>& templateNames,
                  const EntityFactory& factory, const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    // Counting goes by the displayed name: two different templates that are both shown as "Apple"
    // become one entry, "2x Apple".
    for (const kj::String& templateName : templateNames)
        if (const NameComponent* name = factory.getTemplateComponent<NameComponent>(templateName.cStr()))
            addCountedText(list, getItemDisplayName(name->name, templateName, dissolvedTemplates));
}

kj::String formatRewardText(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                            const EntityFactory& factory,
                            const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    kj::Array<CountedText> list;
    // The amount is part of the text, so "25 XP" is a single entry with a count of 1 and gets no
    // "x" prefix.
    if (experience >= 1)
        addCountedText(list, kj::String::format("%d XP", experience));
    if (money > 0)
        addCountedText(list, formatGoldText(money));
    addItemNames(list, itemTemplates, factory, dissolvedTemplates);
    return joinItemList(list);
}

kj::String joinRewardList(const kj::Array<kj::String>& itemTemplates, bool isFirstInText, const EntityFactory& factory,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    // The pointer selects the other overload, which does the work.
    return joinRewardList(itemTemplates, isFirstInText, &factory, dissolvedTemplates);
}

kj::String joinRewardList(const kj::Array<kj::String>& itemTemplates, bool isFirstInText, const EntityFactory* factory,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    kj::Array<kj::String> names = itemTemplates;
    kj::String out;
    bool isFirst = true;
    // Each round takes the first name and removes its repeats. For A, B, A, C the first round
    // moves C to the front and counts A twice; then C and B follow, which gives "2x A, C and B".
    while (!names.isEmpty()) {
        const kj::String name = names.takeAt(0);
        int32_t count = 1;
        for (int32_t i = 0; i < names.count();) {
            if (names[i] == name) {
                names.takeAt(i);
                ++count;
            } else {
                ++i;
            }
        }
        // With the repeats gone, an empty list means that this is the last entry. A lone entry
        // that continues a text therefore gets " and ", as in "10 gold and Apple".
        const char* separator = isFirst && isFirstInText ? "" : names.isEmpty() ? " and " : ", ";
        isFirst = false;
        // The count is already settled by template name here, so two templates with the same
        // display name stay separate entries, unlike in addItemNames.
        const NameComponent* named = factory ? factory->getTemplateComponent<NameComponent>(name.cStr()) : nullptr;
        const kj::String shown = named ? getItemDisplayName(named->name, name, dissolvedTemplates) : name;
        out = count == 1 ? kj::String::format("%s%s%s", out.cStr(), separator, shown.cStr())
                         : kj::String::format("%s%s%dx %s", out.cStr(), separator, int(count), shown.cStr());
    }
    return out;
}

kj::String formatSingleItemName(const kj::String& templateName, const EntityFactory& factory,
                                const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    // A list of one name at the start of a text gets neither separator nor count, so only the
    // shown name remains.
    return joinRewardList(kj::Array<kj::String>{templateName}, true, factory, dissolvedTemplates);
}

kj::String formatQuestRequirementText(const QuestDesc& quest, const EntityFactory& factory,
                                      const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    kj::String text = quest.requiredMoney > 0 ? formatGoldText(quest.requiredMoney) : kj::String();
    if (quest.requiredConsumeItems.isEmpty() && quest.requiredTakeItems.isEmpty())
        return text;
    // Joined into one list so that a template in both groups is counted once with its total: 25
    // gold, one Apple to consume and one to hand over read "25 gold and 2x Apple".
    kj::Array<kj::String> items = quest.requiredConsumeItems;
    for (const kj::String& name : quest.requiredTakeItems)
        items.append(name);
    // The items join onto the money as one sentence.
    text += joinRewardList(items, text.isEmpty(), factory, dissolvedTemplates).cStr();
    return text;
}

kj::String formatItemName(const kj::String& name, bool keepCase, const kj::String& templateName,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    // The prefix is added before the case is changed, so a lowered name reads "dissolved sword".
    kj::String shown = getItemDisplayName(name, templateName, dissolvedTemplates);
    return keepCase ? shown : kj::toLower(shown.cStr());
}

kj::String getItemDisplayName(const kj::String& name, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    // A template that is missing from the table counts as not dissolved, the same as one stored
    // with false.
    const bool* dissolved = dissolvedTemplates.find(templateName);
    return dissolved && *dissolved ? kj::String::format("Dissolved %s", name.cStr()) : name;
}

kj::String getItemMessageName(const kj::String& name, bool isProperNoun, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
    kj::String shown = getItemDisplayName(name, templateName, dissolvedTemplates);
    return isProperNoun ? shown : kj::toLower(shown.cStr());
}

kj::Array<GuiIconGridEntry> readInventoryConfigEntries()
{
    ConfigParser parser(kInventoryConfigPath, mountDataArchive());
    InventoryConfig read;
    parseConfigText(parser, &read);
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // list would be copied.
    return std::move(read.entries);
}

void applyInventoryConfigEntries(PersistentEntityData& data, const kj::Array<GuiIconGridEntry>& entries,
                                 bool keepStats)
{
    // The order of the entries matters: the first match ends the search, so a wide "Sword*" hides
    // a later entry for one particular sword. A record that nothing matches keeps its values.
    for (const GuiIconGridEntry& entry : entries) {
        for (const kj::String& pattern : entry.templateNames) {
            if (!matchesNamePattern(pattern, data.templateName))
                continue;
            if (!keepStats) {
                data.itemDamage = entry.damage;
                data.itemDamageByPlayer = entry.damageByPlayer;
                data.armor = entry.armor;
                data.itemUseStaminaCost = entry.useStaminaCost;
                data.itemPrice = entry.price;
            }
            data.itemRequiredLevel = entry.requiredLevel;
            data.itemIsAllowedInMasterInventory = entry.isAllowedInMasterInventory;
            return;
        }
    }
}

// The item must not be null, as it is read at once. Pending operations are not looked at; only a
// baseline operation or a quick slot makes a carried one needless.
bool isCarriedItemOpNeeded(const kj::SharedPtr<PersistentEntityData>& item, const InventoryComponent& inventory)
{
    if (item->itemIsAllowedInInventory)
        return false;
    for (const EquipOp& op : inventory.baselineOps)
        if (op.item.get() == item.get())
            return false;
    for (const kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems)
        if (quick.get() == item.get())
            return false;
    return true;
}

void fillDefaultInventory(PersistentEntityData& data, InventoryComponent& inventory, EntityFactory& factory,
                          const QuestStorage& questStorage, bool isPlayer)
{
    if (inventory.defaultItems) {
        for (const kj::String& templateName : *inventory.defaultItems) {
            kj::SharedPtr<PersistentEntityData> item = factory.createPersistentEntityDataFromTemplate(templateName);
            if (!item)
                continue;
            item->physicsIsDynamicOnPickUpCarry = false;
            inventory.items.append(item);
        }
        // Dropping the list once it is used keeps a later call from adding the same items again;
        // the quick-equip list is treated likewise.
        inventory.defaultItems.reset();
    }
    if (inventory.quickEquipItems) {
        kj::Array<int32_t>& indices = data.quickEquipSlotItemInventoryIndices;
        // Brings the list to exactly three positions so that the loop below can write indices 0 to
        // 2. Positions already present are kept, and new ones start at -1.
        while (indices.count() > 3)
            indices.removeLast();
        while (indices.count() < 3)
            indices.append(-1);
        const kj::Array<kj::String>& names = *inventory.quickEquipItems;
        for (int32_t i = 0; i < std::min(names.count(), int32_t(3)); ++i) {
            kj::SharedPtr<PersistentEntityData> item = factory.createPersistentEntityDataFromTemplate(names[i]);
            // A template that yields no record leaves its position as it was and adds nothing to
            // the items.
            if (!item)
                continue;
            // Taken before the append, the count is the position the item is about to get: after
            // two default items, the first quick item gets 2 and the next one 3.
            indices[i] = inventory.items.count();
            item->physicsIsDynamicOnPickUpCarry = false;
            inventory.items.append(item);
        }
        inventory.quickEquipItems.reset();
    }
    // The quick slots' positions follow their items when picked-up ones are dropped.
    finishInventoryInit(inventory, questStorage, isPlayer, &data.quickEquipSlotItemInventoryIndices);
    inventory.isInited = true;
}

void finishInventoryInit(InventoryComponent& inventory, const QuestStorage& questStorage, bool isPlayer,
                         kj::Array<int32_t>* itemIndices)
{
    // One generator serves all calls. A new one for each call would be seeded from the clock
    // again, and inventories set up together could draw equal fractions.
    static kj::Random random;
    const float third = 1.0f / 3.0f;
    float lower = 0.0f;
    for (float& fraction : inventory.randomFractions) {
        // The second fraction starts at one third, so a draw of 0.5 gives about 0.5. The clamp
        // catches rounding at the upper end of the last third.
        fraction = std::clamp(lower + random.nextUnit() * third, 0.0f, 1.0f);
        lower += third;
    }
    initInventory(inventory, questStorage, isPlayer, itemIndices);
}

void initInventory(InventoryComponent& inventory, const QuestStorage& questStorage, bool isPlayer,
                   kj::Array<int32_t>* itemIndices)
{
    if (isPlayer)
        return;
    kj::Array<kj::SharedPtr<PersistentEntityData>>& items = inventory.items;
    for (int32_t i = 0; i < items.count();) {
        const PersistentEntityData* item = items[i].get();
        // Null entries stay in the list, since they have no template name to look up.
        if (!item || !questStorage.questFlags.contains(kj::String::format("%s_PickedUp", item->templateName.cStr()))) {
            ++i;
            continue;
        }
        // Done while items[i] still holds the record; the assignment further down may release it.
        for (kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems)
            if (quick.get() == item)
                quick.reset();
        const int32_t last = items.count() - 1;
        if (itemIndices)
            for (int32_t& index : *itemIndices)
                index = index == i ? -1 : index == last ? i : index;
        // The moved item has not been checked yet, so the loop comes back to the same i.
        items[i] = items.last();
        items.removeLast();
    }
}

bool isActionAnimationResolvable(const ActionComponent& actions, const ActionDesc& action,
                                 const InventoryComponent*)
{
    // The default counts only when the action names no sequence of its own. A named sequence that
    // the component lacks does not fall back to it, and the result is false.
    const kj::String& sequence = action.animationSequence.isEmpty() ? action.defaultAnimationSequence
                                                                     : action.animationSequence;
    return !sequence.isEmpty() && actions.animationSequences.contains(sequence);
}
