// Picking up, opening, lifting, putting down and throwing, with the services they share: health
// change records, stamina spending, chime categories and the carried-object slot.
#include "simulation/items/PickUpThrow.h"

#include "simulation/items/ItemSlots.h"

#include "ItemRulesSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

// A hero serves as the picker, with direct pointers to its inventory and control components. The
// pointers stay good only while the picker's set of components is unchanged; HoldCases adds
// components and therefore fetches them again.
class PickUp : public kjtest::ItemRulesTest {
protected:
    std::string extraTemplates() const override
    {
        return "Message { DisplayMessageComponent {} }\n";
    }
    void SetUp() override
    {
        ItemRulesTest::SetUp();
        picker = spawn("Hero");
        inventory = get<InventoryComponent>(picker);
        control = get<PlayerControlComponent>(picker);
    }
    // Passing withInventory as false hides the inventory from the call although the picker still
    // owns the component. Without a stamina argument the call gets null, and a crate can then
    // still be lifted, which liftCrate relies on.
    bool pickUp(int32_t target, bool withInventory = true, StaminaComponent* stamina = nullptr)
    {
        return pickUpOrOpen(*factory, physics, nullptr, quests, factory->inventoryEntries, target, picker, nullptr,
                            withInventory ? inventory : nullptr, stamina, nullptr, control);
    }
    bool flag(const char* name) const { return quests.questFlags.contains(kj::String(name)); }
    // Counts world entities through the shared item view, not records in an inventory. After a
    // throw, a count of 1 therefore means that no second copy of the crate stayed behind.
    int32_t countOf(const char* templateName) const
    {
        int32_t n = 0;
        for (const shared::ItemViewType::Cursor& row : shared::itemView)
            n += row.entity->m_name == templateName;
        return n;
    }

    int32_t picker = -1;
    InventoryComponent* inventory = nullptr;
    PlayerControlComponent* control = nullptr;
};

struct InteractionCase {
    const char* name;
    const char* target;
    bool withInventory;
    bool result;
    bool targetRemains;
    int32_t items; // in the inventory afterwards
    int32_t money;
    const char* flag; // set afterwards; "" for none
};

class InteractionCases : public PickUp, public testing::WithParamInterface<InteractionCase> {};

TEST_P(InteractionCases, DoWhatTheTargetAsksFor)
{
    const InteractionCase& c = GetParam();
    const int32_t target = spawn(c.target);
    EXPECT_EQ(pickUp(target, c.withInventory), c.result);
    EXPECT_EQ(exists(target), c.targetRemains);
    EXPECT_EQ(inventory->items.count(), c.items);
    EXPECT_EQ(inventory->money, c.money);
    // An empty name skips the check, so such a case does not prove that no flag was set.
    if (*c.flag) {
        EXPECT_TRUE(flag(c.flag)) << c.flag;
    }
}

const InteractionCase kInteractionCases[] = {
    {"AnItemGoesIntoTheInventory", "Apple", true, true, false, 1, 0, "AppleTaken"},
    {"CoinsGoIntoThePurseOnly", "Coin", true, true, false, 0, 7, ""},
    {"WithoutInventoryNothingIsPickedUp", "Apple", false, false, true, 0, 0, ""},
    {"ADoorOpensWithoutInventory", "Gate", false, true, true, 0, 0, "GateOpened"},
    {"AHolderIsNoInteractiveItem", "Holder", true, false, true, 0, 0, ""},
};
// Google Test builds each test's name from the case name, so these have to be unique and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(PickUp, InteractionCases, testing::ValuesIn(kInteractionCases),
                         [](const testing::TestParamInfo<InteractionCase>& param) { return param.param.name; });

TEST_F(PickUp, ADoorIsOpenedAndAChestIsKilledByOpeningIt)
{
    const int32_t gate = spawn("Gate");
    ASSERT_TRUE(pickUp(gate, false));
    EXPECT_TRUE(get<ExitPortalComponent>(gate)->isOpen);
    const int32_t chest = spawn("Chest");
    ASSERT_TRUE(pickUp(chest, false));
    // Damage taken that equals the health leaves the chest with 0. The chest must also end up not
    // invulnerable.
    const HealthComponent& health = *get<HealthComponent>(chest);
    EXPECT_FLOAT_EQ(health.healthDamageTaken, health.health);
    EXPECT_FALSE(health.invulnerable);
}

TEST_F(PickUp, TheFirstPickUpHintComesOnceAndWaitsWhileAnotherHintShows)
{
    // With the hint line occupied, the pick-up itself succeeds but must not set the flag, because
    // a set flag would keep the hint from ever coming later.
    control->hintText = "Another hint";
    ASSERT_TRUE(pickUp(spawn("Apple")));
    EXPECT_FALSE(flag(kFirstPickUpFlag)) << "left for a later pick-up";
    control->hintText = kj::String();
    ASSERT_TRUE(pickUp(spawn("Apple")));
    EXPECT_EQ(control->hintText, kFirstPickUpHint);
    EXPECT_TRUE(flag(kFirstPickUpFlag));
    // Emptied again so that the third pick-up has room for the hint; only the flag can hold it
    // back now.
    control->hintText = kj::String();
    ASSERT_TRUE(pickUp(spawn("Apple")));
    EXPECT_TRUE(control->hintText.isEmpty());
}

// Arrows join the first carried quiver, never a second one too; without a quiver they are stored.
TEST_F(PickUp, ArrowsAreAddedToTheFirstMatchingQuiverOnly)
{
    ASSERT_TRUE(pickUp(spawn("Arrows")));
    ASSERT_EQ(inventory->items.count(), 1) << "no quiver: the arrows are an item";
    inventory->items.clear();
    kj::SharedPtr<PersistentEntityData> first = record("Quiver"), second = record("Quiver");
    first->itemBulletCount = 2;
    second->itemBulletCount = 4;
    inventory->items.append(first);
    inventory->items.append(second);
    ASSERT_TRUE(pickUp(spawn("Arrows")));
    EXPECT_EQ(inventory->items.count(), 2);
    // The arrows bring 5: the first quiver goes from 2 to 7 and the second keeps its 4. The
    // records are shared with the inventory, so the test reads the change through its own
    // pointers.
    EXPECT_EQ(first->itemBulletCount, 7);
    EXPECT_EQ(second->itemBulletCount, 4);
}

// Without the saved state of the target nothing could be stored: the target stays in the world.
TEST_F(PickUp, AnItemWhoseSavedStateCannotBeBuiltStaysInTheWorld)
{
    const int32_t apple = spawn("Apple");
    // An unloaded factory makes building the saved state fail. The apple is spawned before this
    // and the factory is set back before the checks, so only the pick-up runs in this state.
    factory->isLoaded = false;
    kjtest::StderrCapture capture;
    EXPECT_FALSE(pickUp(apple));
    factory->isLoaded = true;
    EXPECT_TRUE(exists(apple));
    EXPECT_EQ(inventory->items.count(), 0);
    EXPECT_FALSE(flag("AppleTaken"));
}

struct LiftCase {
    const char* name;
    float stamina;
    float spent;
    // True also when the lift is refused with a message; lifted tells whether the crate really
    // left the world.
    bool result;
    bool lifted;
    const char* message;
    float spentAfter;
};

class LiftCases : public PickUp, public testing::WithParamInterface<LiftCase> {};

TEST_P(LiftCases, LiftingCostsStaminaOrIsRefused)
{
    const LiftCase& c = GetParam();
    const int32_t banner = spawn("Message");
    const int32_t crate = spawn("Crate", {2, 0, 0});
    StaminaComponent stamina;
    stamina.stamina = c.stamina;
    stamina.staminaSpent = c.spent;
    // The weapons are drawn: a lift puts them away first.
    CharacterMotionComponent& motion = *get<CharacterMotionComponent>(picker);
    motion.aggroed = true;
    EXPECT_EQ(pickUp(crate, true, &stamina), c.result);
    EXPECT_EQ(exists(crate), !c.lifted);
    // A refused lift must not put the weapons away: aggroed changes only together with the crate
    // leaving the world.
    EXPECT_EQ(motion.aggroed, !c.lifted) << "weapons drawn";
    EXPECT_EQ(slots(picker), c.lifted ? "Weapon_R@Weapon_R" : "");
    EXPECT_EQ(get<DisplayMessageComponent>(banner)->message, c.message);
    EXPECT_FLOAT_EQ(stamina.staminaSpent, c.spentAfter);
    EXPECT_FLOAT_EQ(stamina.regenerationDelay, c.lifted ? 0.5f : 0.0f);
    if (c.lifted) {
        // The carried object is an entry in the item slots, here at index 0, and is not in items,
        // so a search of items alone would miss it.
        const kj::Maybe<int32_t> carried = findFirstSlotItemIndex(inventory);
        ASSERT_TRUE(carried);
        EXPECT_EQ(*carried, 0);
        EXPECT_EQ(inventory->items.count(), 0) << "a carried object is not stored";
    }
}

// Lifting costs 1 here. With a ceiling of 10 and 9.5 spent, 0.5 is left: too little now but enough
// after a rest, so the message is shown and the call returns true. With a ceiling of 0.5 the cost
// can never be paid, so the call returns false and shows nothing.
const LiftCase kLiftCases[] = {
    {"EnoughStaminaLiftsAndSpendsTheCost", 10.0f, 0.0f, true, true, "", 1.0f},
    {"TooTiredShowsTheMessage", 10.0f, 9.5f, true, false, kTooTiredToLift, 9.5f},
    {"ACeilingBelowTheCostDoesNothing", 0.5f, 0.0f, false, false, "", 0.0f},
};
INSTANTIATE_TEST_SUITE_P(PickUp, LiftCases, testing::ValuesIn(kLiftCases),
                         [](const testing::TestParamInfo<LiftCase>& param) { return param.param.name; });

class Release : public PickUp {
protected:
    // Lifts a crate at (2, 0, 0) into the picker's hands; the carried slot's index.
    int32_t liftCrate()
    {
        // EXPECT and not ASSERT, because the fatal macros need a function that returns void. A
        // failed lift is therefore reported and the function goes on to return -1.
        EXPECT_TRUE(pickUp(spawn("Crate", {2, 0, 0})));
        EXPECT_TRUE(findFirstSlotItemIndex(inventory));
        return findFirstSlotItemIndex(inventory) ? *findFirstSlotItemIndex(inventory) : -1;
    }
    void release(int32_t slot, kj::Maybe<float> strength)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        releaseSlotItem(transaction, slot, picker, get<TransformComponent>(picker), nullptr,
                        get<PickUpThrowComponent>(picker), *inventory, *factory, physics, strength);
        // The tests look at the world and the spawn data right after this call, so the changes
        // queued in the transaction have to be applied first.
        transaction.commit();
    }
    // The description of the one crate entity in the world.
    const SpawnEntityInfo* flyingCrate()
    {
        // Takes the first crate it meets, which is unambiguous only while one exists. The spawn
        // data holds the starting impulse, so no physics step is needed to see the throw.
        for (const shared::ItemViewType::Cursor& row : shared::itemView)
            if (row.entity->m_name == "Crate")
                return factory->getSpawnEntityInfo(row.entity->m_id);
        return nullptr;
    }
};

struct ThrowCase {
    const char* name;
    // False hands over an empty Maybe, and strength is then not passed on. The sign of strength
    // still selects the direction check, so it needs a sensible value even then.
    bool requested;
    float strength;
    float magnitude;
    // For the aim (1, 0, 0.2) the length is sqrt(1.04), about 1.0198, which gives x = 1 / 1.0198 =
    // 0.98058 and z = 0.2 / 1.0198 = 0.19612. The y part is not compared.
    V3 direction;
};

class ThrowCases : public Release, public testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowCases, TheCarriedObjectLeavesTheHands)
{
    const ThrowCase& c = GetParam();
    const int32_t slot = liftCrate();
    release(slot, c.requested ? kj::Maybe<float>(c.strength) : kj::Maybe<float>());
    EXPECT_EQ(slots(picker), "");
    EXPECT_EQ(countOf("Crate"), 1);
    const SpawnEntityInfo* info = flyingCrate();
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->startImpulseMagnitude, c.magnitude, 1e-4f);
    EXPECT_TRUE(info->makeDynamic);
    if (c.strength >= 0.0f) {
        EXPECT_NEAR(info->startImpulseDir.x, c.direction.x, 1e-4f);
        EXPECT_NEAR(info->startImpulseDir.z, c.direction.z, 1e-4f);
    } else {
        // A negative strength leaves the heading open, so only the upward part can be checked: the
        // sine of 45 degrees, 0.7071.
        EXPECT_NEAR(info->startImpulseDir.z, std::sqrt(0.5f), 1e-4f) << "45 degrees up";
    }
    const int32_t thrown = info->entityId;
    const kj::Array<kj::IgnoredPair>* ignored = physics.ignoredPairs.find(thrown);
    ASSERT_NE(ignored, nullptr) << "the thrower is ignored for a while";
    bool withPicker = false;
    for (const kj::IgnoredPair& pair : *ignored)
        withPicker = withPicker || pair.otherEntityId == picker;
    EXPECT_TRUE(withPicker);
}

// Facing +x the aim is (1, 0, 0.2) normalised; the picker does not move.
const ThrowCase kThrowCases[] = {
    {"WithoutARequestACrateIsPutDown", false, 3.0f, 3.0f, {0.9805807f, 0, 0.1961161f}},
    {"AThrowFliesAlongTheAim", true, 12.0f, 12.0f, {0.9805807f, 0, 0.1961161f}},
    {"AThrowOfStrengthZeroTakesTheOwnersVelocityOnly", true, 0.0f, 0.0f, {0, 0, 0}},
    {"ATossFliesAtTenInAnyHeading", true, -1.0f, 10.0f, {}},
};
INSTANTIATE_TEST_SUITE_P(PickUp, ThrowCases, testing::ValuesIn(kThrowCases),
                         [](const testing::TestParamInfo<ThrowCase>& param) { return param.param.name; });

TEST_F(Release, AnInventoryItemWithoutARequestGoesBackIntoTheInventory)
{
    kj::SharedPtr<PersistentEntityData> apple = record("Apple");
    // With this mark and no strength given, the apple is stored; the same kind of release puts a
    // crate down in the world.
    apple->itemIsAllowedInInventory = true;
    inventory->items.append(apple);
    ASSERT_NE(equip(picker, apple), nullptr);
    release(0, {});
    EXPECT_EQ(slots(picker), "");
    EXPECT_EQ(countOf("Apple"), 0);
    ASSERT_EQ(inventory->items.count(), 1);
    EXPECT_EQ(inventory->items[0].get(), apple.get());
}

TEST_F(Release, AThrownInventoryItemLeavesTheInventory)
{
    kj::SharedPtr<PersistentEntityData> apple = record("Apple");
    apple->itemIsAllowedInInventory = true;
    inventory->items.append(apple);
    ASSERT_NE(equip(picker, apple), nullptr);
    // A given strength wins over the permission to store: the apple becomes a world entity, and
    // its record has to leave items or the apple would exist twice.
    release(0, kj::Maybe<float>(10.0f));
    EXPECT_EQ(countOf("Apple"), 1);
    EXPECT_EQ(inventory->items.count(), 0);
}

// An item that is neither live nor known is not thrown: it must not vanish from the inventory.
TEST_F(Release, ThrowingAnItemThatDoesNotExistKeepsItInTheInventory)
{
    kj::SharedPtr<PersistentEntityData> apple = record("Apple");
    inventory->items.append(apple);
    ItemSlot& slot = inventory->itemSlots.emplace();
    slot.name = "Weapon_R";
    slot.item = apple;
    slot.entityId = 4321;
    kjtest::StderrCapture capture;
    // Calls throwItem directly, without the slot handling of release. The lookup of the item has
    // to fail before the record is taken out of items; the other order would lose the apple.
    throwItem(kj::EntityDatabase::getTransaction(), 0, picker, get<TransformComponent>(picker), nullptr, *inventory,
              10.0f, true, *factory, physics);
    EXPECT_NE(capture.take().find("Trying to throw an item that does not exist."), std::string::npos);
    ASSERT_EQ(inventory->items.count(), 1);
    EXPECT_EQ(inventory->items[0].get(), apple.get());
}

TEST(HealthChanges, MergeByDealerAndSignOnly)
{
    HealthComponent health;
    health.health = 50.0f;
    health.healthDamageTaken = 10.0f;
    // Dealer 7 twice with negative amounts: -5 and -3 become one entry of -8. The health left is
    // 50 - 10 = 40. The flags are joined, so one forced or critical hit marks the whole entry.
    health.recordHealthChange(-5.0f, {1, 2, 3}, false, 7, false);
    health.recordHealthChange(-3.0f, {9, 9, 9}, true, 7, true);
    // The heal has the same dealer but the other sign, the -2 has another dealer, and the 0 has
    // neither sign, so each opens its own entry: four in all.
    health.recordHealthChange(4.0f, {}, false, 7, false);
    health.recordHealthChange(-2.0f, {}, false, 8, false);
    health.recordHealthChange(0.0f, {}, false, 8, false);
    ASSERT_EQ(health.lastHealthChanges.count(), 4);
    const HealthChangeDisplayInfo& merged = health.lastHealthChanges[0];
    EXPECT_FLOAT_EQ(merged.amount, -8.0f);
    EXPECT_FLOAT_EQ(merged.at, 40.0f);
    EXPECT_FLOAT_EQ(merged.hitPosition.x, 1.0f) << "the first position stays";
    EXPECT_TRUE(merged.isHitPositionForced);
    EXPECT_TRUE(merged.isCriticalHit);
    EXPECT_FLOAT_EQ(health.lastHealthChanges[1].amount, 4.0f) << "a heal starts its own entry";
    EXPECT_EQ(health.lastHealthChanges[2].dealerId, 8);
    EXPECT_FLOAT_EQ(health.lastHealthChanges[3].amount, 0.0f) << "zero joins only zero";
    // Dealer 7 and a negative amount would fit entry 0, but with isAccumulating false it is closed
    // and the change becomes the fifth entry.
    health.lastHealthChanges[0].isAccumulating = false;
    health.recordHealthChange(-1.0f, {}, false, 7, false);
    EXPECT_EQ(health.lastHealthChanges.count(), 5) << "a closed entry takes no more";
}

TEST(Stamina, OnlyAPositiveAmountIsSpentAndThePauseOnlyGrows)
{
    StaminaComponent stamina;
    stamina.spendStamina(0.0f, 3.0f);
    EXPECT_FLOAT_EQ(stamina.staminaSpent, 0.0f);
    EXPECT_FLOAT_EQ(stamina.regenerationDelay, 0.0f);
    stamina.spendStamina(2.0f, 1.0f);
    // The amounts add up, 2 + 1 = 3, while the delays do not: the larger one stays, so 0.5 cannot
    // shorten the 1.0 already set.
    stamina.spendStamina(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(stamina.staminaSpent, 3.0f);
    EXPECT_FLOAT_EQ(stamina.regenerationDelay, 1.0f);
}

TEST(ChimeCategories, AreTheNineExactNames)
{
    for (const char* chime : {"Quest Item", "Utility Item", "Key", "Ingredient", "Material", "Transformation Potion",
                              "Ring", "Belt Item", "Potion"})
        EXPECT_TRUE(isChimeItemCategory(kj::String(chime))) << chime;
    for (const char* other : {"Relic", "key", "Potions", ""})
        EXPECT_FALSE(isChimeItemCategory(kj::String(other))) << other;
}

TEST_F(PickUp, NoInventoryHasNoCarriedObject) { EXPECT_FALSE(findFirstSlotItemIndex(nullptr)); }

} // namespace

namespace {

TEST(ThrowCharge, GrowsFromTheTapLimitToTheChargeTime)
{
    // Up to 0.2 seconds is a tap with charge 0. Beyond it, 0.6 of 1.0 gives (0.6 - 0.2) / (1.0 -
    // 0.2) = 0.5, and the charge stops at 1. A charge time at or below 0.2 leaves no span to
    // divide by, so the charge jumps from 0 to 1 past the tap limit.
    const struct {
        float seconds, chargeTime, charge;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {0.2f, 1.0f, 0.0f}, {0.6f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f},
                 {3.0f, 1.0f, 1.0f}, {0.1f, 0.2f, 0.0f}, {0.3f, 0.2f, 1.0f}, {0.3f, 0.1f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(throwCharge(c.seconds, c.chargeTime), c.charge) << c.seconds << " of " << c.chargeTime;
}

// The rule over a hold: lift, hold the button for a while, let go; what leaves the hands at what
// strength, and what it costs.
struct HoldCase {
    const char* name;
    float seconds;
    float cost;      // the crate's carryStaminaCost
    float available; // stamina left before the throw
    float magnitude; // of the released crate
    float spent;
};

class HoldCases : public Release, public testing::WithParamInterface<HoldCase> {
protected:
    void SetUp() override
    {
        Release::SetUp();
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = kj::EntityDatabase::findEntity(picker);
        transaction.addComponent(entity, kjtest::makeComponent(ActionComponent::s_typeId));
        transaction.addComponent(entity, kjtest::makeComponent(StaminaComponent::s_typeId));
        transaction.commit();
        // Adding components moves the others.
        inventory = get<InventoryComponent>(picker);
        control = get<PlayerControlComponent>(picker);
    }
    void update(float dt)
    {
        GameSystems::updatePickUpThrow(dt, *factory, physics, nullptr, quests, factory->inventoryEntries);
    }
};

TEST_P(HoldCases, ReleaseAfterAHold)
{
    const HoldCase& c = GetParam();
    const int32_t slot = liftCrate();
    // Set on the live entity in the slot, after the lift, so that the cost counts for the throw
    // only.
    get<ItemComponent>(inventory->itemSlots[slot].entityId)->carryStaminaCost = c.cost;
    StaminaComponent& stamina = *get<StaminaComponent>(picker);
    stamina.stamina = 10.0f;
    // Turns the wanted rest into an amount spent: -2 available gives 12 spent of 10, which is how
    // a thrower gets below zero.
    stamina.staminaSpent = 10.0f - c.available;
    const float before = stamina.staminaSpent;
    PickUpThrowComponent& hold = *get<PickUpThrowComponent>(picker);
    hold.buttonIsDown = true;
    update(c.seconds);
    EXPECT_EQ(slots(picker), "Weapon_R@Weapon_R") << "held, not yet thrown";
    // Fetched anew, as an update can change the entity's components and leave the earlier
    // reference dangling.
    get<PickUpThrowComponent>(picker)->buttonIsDown = false;
    // The release is seen in a step of length 0, which adds nothing to the hold time.
    update(0.0f);
    EXPECT_EQ(slots(picker), "");
    const SpawnEntityInfo* info = flyingCrate();
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->startImpulseMagnitude, c.magnitude, 1e-4f);
    EXPECT_NEAR(get<StaminaComponent>(picker)->staminaSpent - before, c.spent, 1e-4f);
    EXPECT_EQ(get<StaminaComponent>(picker)->regenerationDelay >= 0.5f, c.spent > 0.0f);
    EXPECT_EQ(get<PickUpThrowComponent>(picker)->strengthMultiplier, -1.0f);
    EXPECT_TRUE(get<InventoryComponent>(picker)->restorePreviouslyEquippedItems);
}

// A tap has charge 0, so the crate is put down at strength 3 whatever its cost. With cost 10 and 4
// left, strength and cost shrink to 4 / 10: half a charge gives 10.5 * 0.4 = 4.2 and spends 5 *
// 0.4 = 2, and a full one spends all 4. With 0 left the strength is 0 and the crate just drops;
// below 0 it is tossed at 10, like a negative strength in ThrowCases.
const HoldCase kHoldCases[] = {
    {"ATapPutsItDownForFree", 0.2f, 10.0f, 4.0f, 3.0f, 0.0f},
    {"HalfAChargeWithoutCost", 0.6f, 0.0f, 4.0f, 10.5f, 0.0f},
    {"AFullChargeLimitedByStamina", 1.0f, 10.0f, 4.0f, 6.0f, 4.0f},
    {"HalfAChargeLimitedByStamina", 0.6f, 10.0f, 4.0f, 4.2f, 2.0f},
    {"NoStaminaLeftDropsIt", 1.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    {"AnExhaustedThrowerTossesIt", 1.0f, 10.0f, -2.0f, 10.0f, 0.0f},
};
INSTANTIATE_TEST_SUITE_P(PickUp, HoldCases, testing::ValuesIn(kHoldCases),
                         [](const testing::TestParamInfo<HoldCase>& param) { return param.param.name; });

// A press that lifts something is done: held on, it neither charges nor throws.
TEST_F(HoldCases, APressThatLiftsIsDoneUntilLetGo)
{
    // This is a plain test on a parameterised fixture: it has no case, so GetParam must not be
    // called here or in SetUp.
    const int32_t crate = spawn("Crate", {2, 0, 0});
    PickUpThrowComponent& hold = *get<PickUpThrowComponent>(picker);
    hold.buttonIsDown = true;
    hold.focusedEntity = crate;
    update(0.1f);
    EXPECT_TRUE(get<PickUpThrowComponent>(picker)->actionPerformed);
    // Two seconds would be a full charge if the press still counted; actionPerformed keeps it out,
    // so the multiplier stays at its idle -1.
    update(2.0f);
    EXPECT_EQ(get<PickUpThrowComponent>(picker)->strengthMultiplier, -1.0f);
    get<PickUpThrowComponent>(picker)->buttonIsDown = false;
    update(0.0f);
    EXPECT_EQ(slots(picker), "Weapon_R@Weapon_R") << "still carried";
    EXPECT_FALSE(get<PickUpThrowComponent>(picker)->actionPerformed);
}

} // namespace
