// Equipping: the live item on its owner's bone or back, the slot rules (weapon permission, empty
// usable slots, wasted slots, the two-handed weapon and the left hand), the equip scale, and
// unequipping back into the inventory record.
#include "simulation/items/Equipping.h"

#include "data/Skeleton.h"

#include "ItemRulesSupport.h"

namespace {

using V3 = kj::Vector3<float>;

// Compares each axis with a tolerance of 0.00001, as positions and offsets are floats that needn't
// match to the last bit; a failure names the axis.
void expectNear(const V3& a, const V3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class Equipping : public kjtest::ItemRulesTest {
protected:
    AttachmentComponent* attachmentOf(const ItemSlot& slot) { return get<AttachmentComponent>(slot.entityId); }
};

// One equipping and its result. slots has the form slot@bone: Weapon_R@Back is an item that fills
// the slot Weapon_R but hangs on the bone Back.
struct EquipCase {
    const char* name;
    const char* owner;
    const char* item;
    bool aggroed;
    bool weaponsAllowed;
    const char* slots; // after equipping; "" when refused
    V3 offset;         // of the live item's attachment
};

class EquipCases : public Equipping, public testing::WithParamInterface<EquipCase> {};

TEST_P(EquipCases, PutsTheLiveItemOnTheChosenBone)
{
    const EquipCase& c = GetParam();
    const int32_t owner = spawn(c.owner);
    // The owners differ in their components, so each flag is set only where its component exists.
    // For the hero aggroed decides between hand and back; the holder has the sword in hand even
    // when it is false.
    if (auto* motion = get<CharacterMotionComponent>(owner))
        motion->aggroed = c.aggroed;
    if (auto* control = get<PlayerControlComponent>(owner))
        control->isWeaponEquippingAllowed = c.weaponsAllowed;
    kj::SharedPtr<PersistentEntityData> item = record(c.item);
    item->itemDamageByPlayer = 4.0f;
    ItemSlot* slot = equip(owner, item);
    EXPECT_EQ(slots(owner), c.slots);
    // A refusal has to show in both ways, no slot returned and none filled, and there is then no
    // live item to look at.
    if (std::string(c.slots).empty()) {
        EXPECT_EQ(slot, nullptr);
        return;
    }
    ASSERT_NE(slot, nullptr);
    // Compared by pointer: the slot and the live item must refer to the very record that was
    // passed in, since unequipping writes the live state back into it.
    EXPECT_EQ(slot->item.get(), item.get());
    const AttachmentComponent* attachment = attachmentOf(*slot);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->parentEntityId, owner);
    EXPECT_EQ(attachment->boneName, slot->attachBoneName);
    expectNear(attachment->positionOffset, c.offset);
    const ItemComponent* live = get<ItemComponent>(slot->entityId);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->parentId, owner);
    EXPECT_EQ(live->persistentData.get(), item.get());
    EXPECT_TRUE(live->isJustEquipped);
}

// Bone and offset change together: in hand the sword sits 0.1 along x, on the back at (0, -0.2,
// 0.3). The last two rows show that the missing permission stops a weapon but not a hat.
const EquipCase kEquipCases[] = {
    {"ACharacterHoldsTheSwordInHand", "Holder", "Sword", false, true, "Weapon_R@Weapon_R", {0.1f, 0, 0}},
    {"ThePlayerOutOfCombatCarriesItOnTheBack", "Hero", "Sword", false, true, "Weapon_R@Back", {0, -0.2f, 0.3f}},
    {"AnAggroedPlayerHoldsItInHand", "Hero", "Sword", true, true, "Weapon_R@Weapon_R", {0.1f, 0, 0}},
    {"WithoutWeaponPermissionTheHandStaysEmpty", "Hero", "Sword", true, false, "", {}},
    {"WithoutWeaponPermissionAHatStillFits", "Hero", "Hat", true, false, "Head@Head", {}},
};
INSTANTIATE_TEST_SUITE_P(Equipping, EquipCases, testing::ValuesIn(kEquipCases),
                         [](const testing::TestParamInfo<EquipCase>& param) { return param.param.name; });

TEST_F(Equipping, RefusesAnItemWithAnEmptySlotListAndAnOwnerWithoutInventory)
{
    const int32_t owner = spawn("Holder");
    EquipOp op;
    op.slotName = "Weapon_R";
    op.item = record("Pebble");
    EXPECT_EQ(GameSystems::equipItem(op, owner, *factory, physics, -1), nullptr);
    EXPECT_EQ(slots(owner), "");
    // A live sword serves as an owner that has no inventory. The item offered to it is one that a
    // Holder takes, so the owner is the reason for the refusal.
    const int32_t bare = spawn("Sword");
    op.item = record("Sword");
    EXPECT_EQ(GameSystems::equipItem(op, bare, *factory, physics, -1), nullptr);
}

// A drawn two-handed weapon sends the left hand's buckler onto the back, still equipped; carried
// on the back itself, it leaves the buckler in the hand.
TEST_F(Equipping, ADrawnTwoHandedWeaponMovesTheLeftHandItemOntoTheBack)
{
    const int32_t owner = spawn("Holder");
    ASSERT_NE(equip(owner, record("Buckler")), nullptr);
    ASSERT_NE(equip(owner, record("GreatSpear")), nullptr);
    // The slot name still says Weapon_L and just the bone has changed, so the buckler keeps its
    // place in the list and its slot stays taken.
    EXPECT_EQ(slots(owner), "Weapon_L@Back Weapon_R@Weapon_R");
    const AttachmentComponent* buckler = attachmentOf(get<InventoryComponent>(owner)->itemSlots[0]);
    ASSERT_NE(buckler, nullptr);
    EXPECT_EQ(buckler->boneName, "Back");
    EXPECT_EQ(buckler->boneIndex, -1);
    expectNear(buckler->positionOffset, {0, -0.25f, 0.2f});

    // The hero isn't aggroed, so the spear goes onto the back and the left hand stays free for the
    // buckler.
    const int32_t hero = spawn("Hero");
    ASSERT_NE(equip(hero, record("Buckler")), nullptr);
    kj::SharedPtr<PersistentEntityData> spear = record("GreatSpear");
    spear->itemDamageByPlayer = 9.0f;
    ASSERT_NE(equip(hero, spear), nullptr);
    EXPECT_EQ(slots(hero), "Weapon_L@Weapon_L Weapon_R@Back");
}

TEST_F(Equipping, SlotFreeingEmptiesTheTargetAndTheWastedSlotsButSparesTheKeptSlot)
{
    const int32_t owner = spawn("Holder");
    ASSERT_NE(equip(owner, record("Buckler")), nullptr);
    ASSERT_NE(equip(owner, record("Sword")), nullptr);
    // Index 1 is the sword, as the buckler was equipped first. The id is read before the pike goes
    // in, because the slot is gone afterwards.
    const int32_t oldSword = get<InventoryComponent>(owner)->itemSlots[1].entityId;
    ASSERT_NE(equip(owner, record("Pike")), nullptr);
    EXPECT_EQ(slots(owner), "Weapon_R@Weapon_R") << "the sword's slot and the wasted left hand are emptied";
    EXPECT_FALSE(exists(oldSword));

    // A pike in hand wastes the left hand: a new buckler frees it, unless the pike's slot is kept.
    ASSERT_NE(equip(owner, record("Buckler"), true, 0), nullptr);
    EXPECT_EQ(slots(owner), "Weapon_R@Weapon_R Weapon_L@Weapon_L");
    // The call before spared slot index 0, the pike's. Without a kept slot this one empties both,
    // Weapon_L with the previous buckler and Weapon_R with the pike, so one buckler is all that
    // remains.
    ASSERT_NE(equip(owner, record("Buckler")), nullptr);
    EXPECT_EQ(slots(owner), "Weapon_L@Weapon_L");
}

TEST_F(Equipping, AnNpcEquipScaleIsUsedAndWithoutOneThePlacementScaleStays)
{
    const int32_t owner = spawn("Holder");
    ItemSlot* hat = equip(owner, record("Hat"));
    ASSERT_NE(hat, nullptr);
    EXPECT_FLOAT_EQ(get<TransformComponent>(hat->entityId)->scale, 0.5f);
    ItemSlot* sword = equip(owner, record("Sword"));
    ASSERT_NE(sword, nullptr);
    EXPECT_FLOAT_EQ(get<TransformComponent>(sword->entityId)->scale, 1.0f);
}

// The owner's posed hand bone is where the item is spawned.
TEST_F(Equipping, APosedOwnerSpawnsTheItemAtItsBone)
{
    const int32_t owner = spawn("Holder");
    kj::Entity* entity = kj::EntityDatabase::findEntity(owner);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    transaction.addComponent(entity, kj::AutoPtr<kj::ComponentBase>(new InstanceComponent()));
    transaction.commit();
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>);
    cell->resource = kj::Handle<AssetData>::createNew();
    cell->resource->staticSkeleton = kj::SharedPtr<StaticSkeleton>(new StaticSkeleton);
    // The bone's place in this list is its index into the poses: Weapon_R is second, so its pose
    // is modelPoses[1].
    cell->resource->staticSkeleton->boneNames.append(kj::String("Hips"));
    cell->resource->staticSkeleton->boneNames.append(kj::String("Weapon_R"));
    InstanceComponent& instance = *get<InstanceComponent>(owner);
    instance.asset = kj::Handle<AssetData>("figure", cell);
    instance.dynamicSkeleton.modelPoses.resize(2);
    // The bone at (3, 4, 5) plus the sword's hand offset of 0.1 along x gives the (3.1, 4, 5)
    // checked below.
    instance.dynamicSkeleton.modelPoses[1].translation = {3, 4, 5};
    instance.isPoseUpdated = true;
    ItemSlot* slot = equip(owner, record("Sword"));
    ASSERT_NE(slot, nullptr);
    expectNear(get<TransformComponent>(slot->entityId)->position, {3.1f, 4, 5});
}

TEST_F(Equipping, UnequippingWritesTheLiveStateBackAndKeepsTheRecordInTheItems)
{
    const int32_t owner = spawn("Holder");
    InventoryComponent& inventory = *get<InventoryComponent>(owner);
    kj::SharedPtr<PersistentEntityData> sword = record("Sword");
    // An item that isn't allowed in the inventory is put down when it is unequipped; with this
    // set, its record stays in the items.
    sword->itemIsAllowedInInventory = true;
    sword->scale = 0.75f;
    inventory.items.append(sword);
    ASSERT_NE(equip(owner, record("Hat")), nullptr);
    ItemSlot* slot = equip(owner, sword);
    ASSERT_NE(slot, nullptr);
    // The id is saved because the slot is gone after the unequip. The bullet count is then set on
    // the live item alone, so a 3 in the record can have come only from the write-back.
    const int32_t live = slot->entityId;
    get<ItemComponent>(live)->bulletCount = 3;
    unequipSlotByName("Weapon_R", owner, get<TransformComponent>(owner), nullptr, nullptr, inventory, *factory, physics);
    // Removing the live item is queued in the transaction, so it counts as gone only after the
    // commit.
    kj::EntityDatabase::getTransaction().commit();
    EXPECT_EQ(slots(owner), "Head@Head") << "the other slots keep their order";
    EXPECT_FALSE(exists(live));
    ASSERT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(inventory.items[0].get(), sword.get());
    EXPECT_EQ(sword->itemBulletCount, 3);
    EXPECT_FLOAT_EQ(sword->scale, 0.75f) << "the worn scale is not written back";
}

TEST_F(Equipping, ATransientItemIsNeitherWrittenBackNorThrown)
{
    const int32_t owner = spawn("Holder");
    InventoryComponent& inventory = *get<InventoryComponent>(owner);
    kj::SharedPtr<PersistentEntityData> sword = record("Sword");
    inventory.items.append(sword);
    ItemSlot* slot = equip(owner, sword);
    ASSERT_NE(slot, nullptr);
    const int32_t live = slot->entityId;
    get<ItemComponent>(live)->isTransientItem = true;
    // This count must not reach the record, which still has 0 at the end.
    get<ItemComponent>(live)->bulletCount = 3;
    // Not allowed in the inventory: without the transient mark it would be put down.
    unequipSlotByName("Weapon_R", owner, get<TransformComponent>(owner), nullptr, nullptr, inventory, *factory, physics);
    kj::EntityDatabase::getTransaction().commit();
    EXPECT_FALSE(exists(live));
    EXPECT_EQ(sword->itemBulletCount, 0);
    EXPECT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(registeredView(shared::itemView).count(), 0) << "nothing was thrown";
}

TEST_F(Equipping, TakeEquippedItemGivesTheSlotsRecordAndName)
{
    const int32_t owner = spawn("Holder");
    InventoryComponent& inventory = *get<InventoryComponent>(owner);
    kj::SharedPtr<PersistentEntityData> hat = record("Hat");
    hat->itemIsAllowedInInventory = true;
    inventory.items.append(hat);
    ItemSlot* slot = equip(owner, hat);
    ASSERT_NE(slot, nullptr);
    // Finds the item by the id of its live entity and not by a slot name; the result carries both
    // the record and the name of the slot it was in.
    const TakenItem taken = takeEquippedItem(slot->entityId, owner, get<TransformComponent>(owner), nullptr, nullptr,
                                             inventory, *factory, physics, {});
    kj::EntityDatabase::getTransaction().commit();
    EXPECT_EQ(taken.item.get(), hat.get());
    EXPECT_EQ(taken.slotName, "Head");
    EXPECT_EQ(slots(owner), "");
    // An id that no slot holds gives an empty result, here even with a null transform, and not an
    // error.
    const TakenItem none = takeEquippedItem(12345, owner, nullptr, nullptr, nullptr, inventory, *factory, physics, {});
    EXPECT_FALSE(none.item);
    EXPECT_TRUE(none.slotName.isEmpty());
}

} // namespace
