// The equipment operations: the first set-up of an inventory (default and quick-equip items,
// automatic equipping into the baseline, picked-up items dropped), the pending queue, the order
// of the baseline and forgetting an item.
#include "simulation/items/EquipmentOps.h"

#include "ItemRulesSupport.h"

namespace {

class EquipmentOps : public kjtest::ItemRulesTest {
protected:
    std::string extraTemplates() const override
    {
        return R"(
Villager {
    TransformComponent {}
    InventoryComponent {
        defaultItems = ['Pebble' 'Sword' 'Hat' 'Buckler' 'Apple']
        quickEquipItems = ['Hat' 'Apple' 'Sword' 'Buckler' 'Hat']
        autoEquipItemCount = 2
    }
}
)";
    }
    // Set-up happens here and not at spawning, so whatever a test wants it to see has to be in
    // place before the first call.
    void run() { updateEquipmentTransactions(*factory, physics, quests); }
    const shared::InventoryViewType::Cursor& ownerRow(int32_t id)
    {
        const shared::InventoryViewType::Cursor* row = registeredView(shared::inventoryView).find(id);
        EXPECT_NE(row, nullptr);
        return *row;
    }
    // An op with a null item is an unequip of the slot; with a record it equips that record there.
    static EquipOp op(const char* slot, const kj::SharedPtr<PersistentEntityData>& item)
    {
        EquipOp made;
        made.slotName = slot;
        made.item = item;
        return made;
    }
};

// Five default items of which the first cannot be equipped: the second and third are.
TEST_F(EquipmentOps, AutoEquipSkipsTheUnusableItemAndEquipsTheNextTwo)
{
    const int32_t villager = spawn("Villager");
    run();
    const InventoryComponent& inventory = *get<InventoryComponent>(villager);
    EXPECT_TRUE(inventory.isInited);
    EXPECT_TRUE(inventory.isEquipmentBaselineReady);
    EXPECT_FALSE(inventory.defaultItems);
    EXPECT_FALSE(inventory.quickEquipItems);
    // The quick items get records of their own even where a default has the same template, so the
    // list holds two hats, two apples and two swords: 5 + 3 = 8.
    ASSERT_EQ(inventory.items.count(), 8) << "five defaults and three quick items";
    EXPECT_EQ(slots(villager), "Weapon_R@Weapon_R Head@Head");
    // The pebble doesn't use up the count of two, and the buckler comes too late for it. Each
    // entry saves the position in the baseline at which it was added.
    ASSERT_EQ(inventory.baselineOps.count(), 2);
    EXPECT_EQ(inventory.baselineOps[0].item->templateName, "Sword");
    EXPECT_EQ(inventory.baselineOps[0].baselineOpIndex, 0);
    EXPECT_EQ(inventory.baselineOps[1].item->templateName, "Hat");
    EXPECT_EQ(inventory.baselineOps[1].baselineOpIndex, 1);
    EXPECT_EQ(inventory.autoEquipItemCount, 0);
    ASSERT_EQ(inventory.quickEquipSlotItems.count(), 3) << "three names of five fill the quick slots";
    EXPECT_EQ(inventory.quickEquipSlotItems[0]->templateName, "Hat");
    EXPECT_EQ(inventory.quickEquipSlotItems[2]->templateName, "Sword");
    // One fraction from each third of the range 0 to 1: for i = 1 it lies between 0.333 and 0.667.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GE(inventory.randomFractions[i], float(i) / 3.0f);
        EXPECT_LE(inventory.randomFractions[i], float(i + 1) / 3.0f);
    }
    EXPECT_TRUE(inventory.pendingOps.isEmpty());
    run();
    EXPECT_EQ(slots(villager), "Weapon_R@Weapon_R Head@Head") << "set up once";
}

TEST_F(EquipmentOps, AnAutoEquippedQuickItemLeavesItsQuickSlot)
{
    const int32_t holder = spawn("Holder");
    InventoryComponent& inventory = *get<InventoryComponent>(holder);
    kj::SharedPtr<PersistentEntityData> sword = record("Sword");
    inventory.items.append(sword);
    // The same record is in both lists, so equipping it from the items also concerns the quick
    // slot. The set-up pads the quick slots to three and empties this one instead of removing it,
    // which keeps the others at their positions.
    inventory.quickEquipSlotItems.append(sword);
    inventory.autoEquipItemCount = 1;
    run();
    EXPECT_EQ(slots(holder), "Weapon_R@Weapon_R");
    ASSERT_EQ(inventory.quickEquipSlotItems.count(), 3);
    EXPECT_FALSE(inventory.quickEquipSlotItems[0]);
}

TEST_F(EquipmentOps, ANonPlayerInventoryLosesItemsPickedUpElsewhere)
{
    // The flag is the template name with _PickedUp after it, and it has to be set before the first
    // run, when the items are dropped.
    quests.questFlags.insert(kj::String("Hat_PickedUp"));
    const int32_t villager = spawn("Villager");
    run();
    const InventoryComponent& inventory = *get<InventoryComponent>(villager);
    for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items)
        EXPECT_NE(item->templateName, "Hat");
    EXPECT_FALSE(inventory.quickEquipSlotItems[0]) << "the hat's quick slot is emptied";
    // The last item took the hat's place: a second sword, equipped over the first.
    EXPECT_EQ(slots(villager), "Weapon_R@Weapon_R");
    // Both hats go, the default and the quick one: 8 - 2 = 6. The first removal puts the last
    // record, the quick sword, in the third place, so the two automatic equips are both swords for
    // Weapon_R and one slot is filled.
    EXPECT_EQ(inventory.items.count(), 6);
}

// name also becomes the name of the test, so it has to be unique and made of letters, digits and
// underscores.
struct QueueCase {
    const char* name;
    bool unequipFirst;
    const char* slots;
};

class QueueCases : public EquipmentOps, public testing::WithParamInterface<QueueCase> {};

TEST_P(QueueCases, ThePendingQueueRunsInOrderAndEmpties)
{
    const int32_t holder = spawn("Holder");
    run();
    InventoryComponent& inventory = *get<InventoryComponent>(holder);
    const EquipOp unequip = op("Weapon_R", {});
    const EquipOp sword = op("Weapon_R", record("Sword"));
    inventory.pendingOps.append(GetParam().unequipFirst ? unequip : sword);
    inventory.pendingOps.append(GetParam().unequipFirst ? sword : unequip);
    applyPendingEquipOps(ownerRow(holder), *factory, physics);
    EXPECT_EQ(slots(holder), GetParam().slots);
    EXPECT_TRUE(inventory.pendingOps.isEmpty());
}

const QueueCase kQueueCases[] = {
    {"UnequipThenEquipLeavesTheSword", true, "Weapon_R@Weapon_R"},
    {"EquipThenUnequipLeavesNothing", false, ""},
};
INSTANTIATE_TEST_SUITE_P(EquipmentOps, QueueCases, testing::ValuesIn(kQueueCases),
                         [](const testing::TestParamInfo<QueueCase>& param) { return param.param.name; });

TEST_F(EquipmentOps, SortingPutsTheUnequipsFirst)
{
    kj::SharedPtr<PersistentEntityData> item = record("Sword");
    kj::Array<EquipOp> ops;
    // Every third op from 0 to 18 is an unequip, seven of twenty, so after sorting they have to
    // fill positions 0 to 6 and the thirteen equips 7 to 19. The order within each group isn't
    // checked.
    for (int32_t i = 0; i < 20; ++i)
        ops.append(op(i % 3 == 0 ? "Empty" : "Full", i % 3 == 0 ? kj::SharedPtr<PersistentEntityData>() : item));
    sortEquipOps(ops.data(), ops.count());
    for (int32_t i = 0; i < ops.count(); ++i)
        EXPECT_EQ(bool(ops[i].item), i >= 7) << i;
}

TEST_F(EquipmentOps, ForgettingAnItemTakesItOutOfBothListsAndTheQuickSlots)
{
    InventoryComponent inventory;
    kj::SharedPtr<PersistentEntityData> sword = record("Sword"), hat = record("Hat");
    inventory.baselineOps.append(op("Weapon_R", sword));
    inventory.baselineOps.append(op("Head", hat));
    inventory.baselineOps[1].baselineOpIndex = 1;
    // Both ops name Weapon_R, but just the one carrying the sword's record may go: the match is by
    // item, and an unequip has none.
    inventory.pendingOps.append(op("Weapon_R", sword));
    inventory.pendingOps.append(op("Weapon_R", {}));
    inventory.quickEquipSlotItems.append(hat);
    inventory.quickEquipSlotItems.append(sword);
    inventory.quickEquipSlotItems.emplace();
    // Slot 1 is the sword's. Forgetting the sword empties that slot, so the active slot has to
    // fall back to -1, while the hat in slot 0 stays where it is.
    inventory.activeQuickEquipSlot = 1;
    removeItemFromEquipment(sword, inventory);
    ASSERT_EQ(inventory.baselineOps.count(), 1);
    EXPECT_EQ(inventory.baselineOps[0].item.get(), hat.get());
    EXPECT_EQ(inventory.baselineOps[0].baselineOpIndex, 1) << "the saved index is kept";
    ASSERT_EQ(inventory.pendingOps.count(), 1);
    EXPECT_FALSE(inventory.pendingOps[0].item);
    EXPECT_FALSE(inventory.quickEquipSlotItems[1]);
    EXPECT_EQ(inventory.quickEquipSlotItems[0].get(), hat.get());
    EXPECT_EQ(inventory.activeQuickEquipSlot, -1);
}

// The hat's live item still says baseline index 1 once the sword's entry has gone; its entry is
// found by its record, not by that index (which now points past the end).
TEST_F(EquipmentOps, ABaselineEntryIsFoundByItsItemOnceTheIndicesAreStale)
{
    const int32_t holder = spawn("Holder");
    InventoryComponent& inventory = *get<InventoryComponent>(holder);
    kj::SharedPtr<PersistentEntityData> sword = record("Sword"), hat = record("Hat");
    inventory.items.append(sword);
    inventory.items.append(hat);
    inventory.autoEquipItemCount = 2;
    run();
    ASSERT_EQ(inventory.itemSlots.count(), 2);
    // Items are equipped in list order, so the second slot is the hat's. The live item is needed
    // because it carries its own copy of the index.
    const ItemComponent* liveHat = get<ItemComponent>(inventory.itemSlots[1].entityId);
    ASSERT_NE(liveHat, nullptr);
    EXPECT_EQ(liveHat->baselineOpIndex, 1);
    removeItemFromEquipment(sword, inventory);
    ASSERT_EQ(inventory.baselineOps.count(), 1);
    EXPECT_EQ(findBaselineOpOfItem(inventory, liveHat->persistentData.get()), &inventory.baselineOps[0]);
    EXPECT_EQ(findBaselineOpOfItem(inventory, sword.get()), nullptr);
    EXPECT_EQ(findBaselineOpOfItem(inventory, nullptr), nullptr);
}

} // namespace
