#include "game/factory/ItemRules.h"

#include "data/components/ActionComponent.h"
#include "data/components/InventoryComponent.h"
#include "engine/math/Random.h"
#include "engine/text/ConfigParser.h"
#include "game/ConfigText.h"
#include "game/DataArchive.h"
#include "game/factory/EntityFactory.h"

#include <algorithm>
#include <cstring>

bool matchesNamePattern(const kj::String& pattern, const kj::String& name)
{
    // One walk: most patterns differ from the name in their first character.
    const char* p = pattern.cStr();
    const char* n = name.cStr();
    for (; *p != '*'; ++p, ++n) {
        if (*p != *n)
            return false;
        if (*p == 0)
            return pattern == name; // no star: the whole texts decide
    }
    return true;
}

kj::String getItemDisplayName(const kj::String& name, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates)
{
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
    return std::move(read.entries);
}

void applyInventoryConfigEntries(PersistentEntityData& data, const kj::Array<GuiIconGridEntry>& entries,
                                 bool keepStats)
{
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
        inventory.defaultItems.reset();
    }
    if (inventory.quickEquipItems) {
        kj::Array<int32_t>& indices = data.quickEquipSlotItemInventoryIndices;
        while (indices.count() > 3)
            indices.removeLast();
        while (indices.count() < 3)
            indices.append(-1);
        const kj::Array<kj::String>& names = *inventory.quickEquipItems;
        for (int32_t i = 0; i < std::min(names.count(), int32_t(3)); ++i) {
            kj::SharedPtr<PersistentEntityData> item = factory.createPersistentEntityDataFromTemplate(names[i]);
            if (!item)
                continue;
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
    static kj::Random random;
    const float third = 1.0f / 3.0f;
    float lower = 0.0f;
    for (float& fraction : inventory.randomFractions) {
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
        if (!item || !questStorage.questFlags.contains(kj::String::format("%s_PickedUp", item->templateName.cStr()))) {
            ++i;
            continue;
        }
        for (kj::SharedPtr<PersistentEntityData>& quick : inventory.quickEquipSlotItems)
            if (quick.get() == item)
                quick.reset();
        const int32_t last = items.count() - 1;
        if (itemIndices)
            for (int32_t& index : *itemIndices)
                index = index == i ? -1 : index == last ? i : index;
        items[i] = items.last();
        items.removeLast();
    }
}

bool isActionAnimationResolvable(const ActionComponent& actions, const ActionDesc& action,
                                 const InventoryComponent*)
{
    const kj::String& sequence = action.animationSequence.isEmpty() ? action.defaultAnimationSequence
                                                                     : action.animationSequence;
    return !sequence.isEmpty() && actions.animationSequences.contains(sequence);
}
