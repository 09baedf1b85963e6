// Using items in the world: the use window arms and disarms the damage dealer, eating heals and
// leaves nothing to eat again, the quick slot refills, a quick-slot use runs over two ticks, the
// player's weapon moves between hand and back, and an inventory's sensor collects each thing once.
#include "simulation/GameRuleBinding.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/EquipmentOps.h"
#include "simulation/items/EquipmentUpdate.h"
#include "simulation/items/InventoryCollection.h"
#include "simulation/items/ItemHooks.h"
#include "simulation/items/ItemUse.h"
#include "simulation/player/PlayerUpkeep.h"

#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"

#include "ItemRulesSupport.h"

#include <string>
#include <vector>

namespace {

// Runs the item-use pass by hand, one tick per call, on items that are really equipped. Equipment
// and inventory passes are called separately by the tests that need them, so each test decides
// which rules run and in what order.
class ItemUse : public kjtest::ItemRulesTest {
protected:
    std::string extraTemplates() const override
    {
        // GlowCap and Marshroot heal the same 0.25 under different names, while Berry heals 0.1
        // and has no HealthComponent; the eating and refill tests depend on these differences.
        // Ring adds a faction without hiding the owner's, whereas Mask and Cloak hide it.
        return R"(
Fighter {
    TransformComponent {}
    InventoryComponent {}
    StaminaComponent { stamina = 50 }
    StatComponent { damageBase = 2 }
}
Eater {
    TransformComponent {}
    InventoryComponent {}
    PlayerControlComponent {}
    CharacterMotionComponent {}
    HealthComponent { health = 100 healthDamageTaken = 50 }
    ActionComponent { actions = [ { name = "UseLeftHand" defaultAnimationSequence = "Eat" } ] }
}
Axe {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] damage = 5 damageByPlayer = 8 useStaminaCost = 4 bulletCount = 1 }
}
GlowCap {
    TransformComponent {}
    NameComponent { name = 'Glow cap' }
    HealthComponent { health = 1 }
    ItemComponent { usableSlots = ['Weapon_R'] edible = true healingFactor = 0.25 }
}
Marshroot {
    TransformComponent {}
    HealthComponent { health = 1 }
    ItemComponent { usableSlots = ['Weapon_R'] edible = true healingFactor = 0.25 }
}
Berry {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_R'] edible = true healingFactor = 0.1 }
}
Tonic {
    TransformComponent {}
    ItemComponent { usableSlots = ['Weapon_L'] edible = true healingFactor = 0.5 }
}
Piper {
    TransformComponent {}
    InventoryComponent {}
    PlayerComponent {}
    PlayerControlComponent {}
    InteractionComponent {}
    PhysicsComponent {}
}
Flute_Yours { TransformComponent {} ItemComponent { usableSlots = ['Weapon_L'] } }
FoxDraught {
    TransformComponent {}
    HealthComponent { health = 1 }
    ItemComponent { usableSlots = ['Weapon_R'] transformIntoTemplateName = 'Fox' }
}
Shapeshifter {
    TransformComponent {}
    InventoryComponent {}
    CharacterTransformationComponent { transformations = [ { templateName = 'Hare' } ] }
}
Spy {
    TransformComponent {}
    InventoryComponent {}
    StatComponent { damageBase = 2 }
    FactionComponent { ownFactions = ['Townsfolk'] }
}
Ring { TransformComponent {} ItemComponent { usableSlots = ['Finger'] addFactions = ['Elves'] damageBaseChange = 0.25 } }
Mask {
    TransformComponent {}
    ItemComponent { usableSlots = ['Head'] addFactions = ['Bandits'] isOwnerFactionHidden = true damageBaseChange = 1 }
}
Cloak {
    TransformComponent {}
    ItemComponent { usableSlots = ['Torso'] addFactions = ['Guards'] isOwnerFactionHidden = true damageBaseChange = 0.5 }
}
Spear {
    TransformComponent {}
    ItemComponent {
        usableSlots = ['Weapon_R'] damageByPlayer = 6 isTwoHanded = true
        equipPositionOffset = (0.1, 0, 0) equipOnBackPositionOffset = (0, -0.2, 0.3)
    }
}
)";
    }
    // One tick of the use rule, with the item held in a use window or not.
    void tick(int32_t itemId, bool inUse)
    {
        // The flags are cleared first and isInUse is set afterwards; the other way round the
        // clearing could wipe the use just requested. Several calls in a row with inUse true make
        // one window, and a call with false ends it.
        clearItemTickFlags();
        if (inUse)
            get<ItemComponent>(itemId)->isInUse = true;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        GameSystems::updateItemUse(transaction, *factory, physics, nullptr, quests, dissolved);
        // Committing here lets the test see removed entities and components as gone right after
        // the tick.
        transaction.commit();
    }
    // Equips a fresh record of the template, kept in the owner's items; the live item's id.
    int32_t hold(int32_t owner, const kj::SharedPtr<PersistentEntityData>& item)
    {
        // The same record sits in the items and in the slot, so a test can check that using up the
        // live item also takes its record out of the items.
        get<InventoryComponent>(owner)->items.append(item);
        ItemSlot* slot = equip(owner, item);
        kj::EntityDatabase::getTransaction().commit();
        // A refused equip gives -1, which callers check before they go on.
        return slot ? slot->entityId : -1;
    }
    // A piper that holds its flute and has played it for one tick; flute gets the live flute.
    int32_t playFlute(int32_t& flute)
    {
        // The live flute comes back through the parameter and the player through the return value,
        // so a test can play on with tick(flute, true).
        registeredView(shared::physicsView);
        const int32_t piper = spawn("Piper");
        flute = hold(piper, record("Flute_Yours"));
        EXPECT_TRUE(exists(flute));
        tick(flute, true);
        return piper;
    }
    // Kept for the whole test, so successive ticks work on the same table.
    kj::Hash<kj::String, bool, unsigned short> dissolved;
};

// Three ticks in use form a single window: the one bullet and the 4 stamina are taken once, not
// three times, which would cost 12.
TEST_F(ItemUse, TheUseWindowArmsTheDamageDealerOnceAndTheTickAfterItDisarmsIt)
{
    const int32_t fighter = spawn("Fighter");
    const int32_t axe = hold(fighter, record("Axe"));
    ASSERT_TRUE(exists(axe));
    // Has to come before the first use, because the expected amount of 7 includes the holder's
    // summed base damage of 2.
    GameSystems::updateEquipment(0.0f, *factory, physics); // sums the base damage

    for (int i = 0; i < 3; ++i)
        tick(axe, true);
    const HealthChangeComponent* dealer = get<HealthChangeComponent>(axe);
    ASSERT_NE(dealer, nullptr);
    // Damage is a negative health change: -(5 + 2) = -7. The axe's damageByPlayer of 8 plays no
    // part, as a Fighter has no player components.
    EXPECT_FLOAT_EQ(dealer->amount, -7.0f) << "damage 5 and the holder's base damage 2";
    EXPECT_TRUE(dealer->affectedEntities.contains(fighter)) << "the holder is never hit";
    EXPECT_TRUE(dealer->isFromItemUse);
    EXPECT_TRUE(dealer->isWeaponSwing) << "searched as a swing: an item has no contacts of its own";
    EXPECT_EQ(dealer->physicalOriginatorId, axe);
    EXPECT_EQ(dealer->logicalOriginatorId, fighter);
    EXPECT_EQ(get<ItemComponent>(axe)->bulletCount, 0);
    EXPECT_FLOAT_EQ(get<StaminaComponent>(fighter)->staminaSpent, 4.0f) << "paid once per window";

    // One tick out of use closes the window: the dealer component is removed, which leaves the
    // pointer above stale, and the item becomes ready to arm again.
    tick(axe, false);
    EXPECT_EQ(get<HealthChangeComponent>(axe), nullptr);
    EXPECT_TRUE(get<ItemComponent>(axe)->isReadyForUse);
    tick(axe, true);
    // The count is already 0 here, so an item that has run out of bullets still arms its damage
    // dealer.
    EXPECT_NE(get<HealthChangeComponent>(axe), nullptr) << "the next window arms it again";
    EXPECT_EQ(get<ItemComponent>(axe)->bulletCount, 0) << "never below 0";
}

// The eaten record is referenced from three places, the items, the quick slot and a baseline
// operation, and the use has to let go of it in all of them.
TEST_F(ItemUse, EatingHealsRemovesTheItemAndRefillsTheQuickSlot)
{
    const int32_t eater = spawn("Eater");
    InventoryComponent& inventory = *get<InventoryComponent>(eater);
    kj::SharedPtr<PersistentEntityData> eaten = record("GlowCap");
    kj::SharedPtr<PersistentEntityData> root = record("Marshroot");
    kj::SharedPtr<PersistentEntityData> spare = record("GlowCap");
    // hold() puts the eaten cap first, so the items read cap, root, cap. The root comes before the
    // spare and heals as much, which shows that the template decides the refill and not the
    // position.
    const int32_t cap = hold(eater, eaten);
    inventory.items.append(root);
    inventory.items.append(spare);
    inventory.quickEquipSlotItems.append(eaten);
    EquipOp worn;
    worn.slotName = "Weapon_R";
    worn.item = eaten;
    inventory.baselineOps.append(worn);
    // A stale index: the operation that wears the item is found by the record.
    get<ItemComponent>(cap)->baselineOpIndex = 5;

    tick(cap, true);
    // The healing factor is a fraction of full health, not of the damage: 50 - 0.25 x 100 = 25. A
    // quarter of the damage would have left 37.5.
    EXPECT_FLOAT_EQ(get<HealthComponent>(eater)->healthDamageTaken, 25.0f);
    // GlowCap has a HealthComponent, so the live entity is still there after the tick, with damage
    // equal to its health of 1.
    const HealthComponent* capHealth = get<HealthComponent>(cap);
    ASSERT_NE(capHealth, nullptr);
    EXPECT_FLOAT_EQ(capHealth->healthDamageTaken, capHealth->health) << "killed, its death runs";
    EXPECT_EQ(inventory.items.indexOf(eaten), -1);
    EXPECT_EQ(inventory.quickEquipSlotItems[0].get(), spare.get()) << "the same template first";
    // The operation itself stays in the list and just loses its item.
    EXPECT_FALSE(inventory.baselineOps[0].item);
}

// Covers the fallbacks below a same-template match, on a bare inventory with no owner and nothing
// equipped: a healer with an equal factor, then any healer, then an empty slot.
TEST_F(ItemUse, TheQuickSlotTakesALikeHealerAndEmptiesWithoutOne)
{
    InventoryComponent inventory;
    kj::SharedPtr<PersistentEntityData> used = record("GlowCap");
    kj::SharedPtr<PersistentEntityData> berry = record("Berry");
    kj::SharedPtr<PersistentEntityData> root = record("Marshroot");
    inventory.items.append(berry);
    inventory.items.append(root);
    inventory.quickEquipSlotItems.append(used);
    // The berry (0.1) comes first in the items and the root (0.25) second; the used cap also heals
    // 0.25, so the root is picked past the berry.
    refillQuickEquipSlot(inventory, used, *factory);
    EXPECT_EQ(inventory.quickEquipSlotItems[0].get(), root.get()) << "the same healing factor before any healer";
    // Held in a pointer of its own, because the refill overwrites the slot it was read from.
    kj::SharedPtr<PersistentEntityData> rootUsed = inventory.quickEquipSlotItems[0];
    // Index 1 is the root, which leaves the weaker berry as the sole candidate.
    inventory.items.removeAt(1);
    refillQuickEquipSlot(inventory, rootUsed, *factory);
    EXPECT_EQ(inventory.quickEquipSlotItems[0].get(), berry.get()) << "any healer";
    inventory.items.clear();
    refillQuickEquipSlot(inventory, berry, *factory);
    // The slot is emptied but not removed, so index 0 can still be read and the other quick slots
    // would keep their positions.
    EXPECT_FALSE(inventory.quickEquipSlotItems[0]);
}

// An eaten item with no health to lose would stay to be eaten again: it leaves through the factory.
TEST_F(ItemUse, AnEatenItemWithoutHealthIsRemoved)
{
    const int32_t eater = spawn("Eater");
    // A Berry has no HealthComponent to carry lethal damage, unlike a GlowCap, so the entity
    // itself has to be gone once the tick is committed.
    const int32_t berry = hold(eater, record("Berry"));
    ASSERT_TRUE(exists(berry));
    tick(berry, true);
    EXPECT_FALSE(exists(berry));
}

TEST_F(ItemUse, PlayingTheFluteEnlightensThePlayerAndLetsThemPassLikeAGhost)
{
    int32_t flute = -1;
    const int32_t piper = playFlute(flute);
    EXPECT_TRUE(quests.questFlags.contains(kj::String(kFluteFlag)));
    EXPECT_FLOAT_EQ(get<PlayerComponent>(piper)->fluteIntensityTarget, 1.0f);
    EXPECT_TRUE(get<PhysicsComponent>(piper)->isGhostCollisionEnabled);
    EXPECT_TRUE(get<PhysicsComponent>(piper)->isGhostCollisionChanged);
    // Both results of the first tick are undone by hand, while isGhostCollisionEnabled stays set.
    // The next tick then shows which of them is written anew: the intensity target is, the change
    // mark is not.
    get<PhysicsComponent>(piper)->isGhostCollisionChanged = false;
    get<PlayerComponent>(piper)->fluteIntensityTarget = 0.0f;
    tick(flute, true);
    EXPECT_FLOAT_EQ(get<PlayerComponent>(piper)->fluteIntensityTarget, 1.0f) << "every tick of the window";
    EXPECT_FALSE(get<PhysicsComponent>(piper)->isGhostCollisionChanged) << "switched on once";
}

// The ghost bit reaches the body's filter on the next pass, which also clears it, so it is gone
// from the pass after unless the flute plays on.
TEST_F(ItemUse, TheFlutesGhostCollisionLastsOneFilterPass)
{
    int32_t flute = -1;
    const int32_t piper = playFlute(flute);
    // The reference is kept across ticks and filter passes, so the checks below follow one and the
    // same component.
    PhysicsComponent& body = *get<PhysicsComponent>(piper);
    ASSERT_TRUE(body.isGhostCollisionEnabled);
    // The pass moves the request into the filter group and drops the request, so both have to be
    // checked: the bit is set while isGhostCollisionEnabled is already false.
    updateCollisionFilters(nullptr);
    EXPECT_NE(body.filterGroup & kj::kCollisionGhost, 0u) << "set by the flute";
    EXPECT_FALSE(body.isGhostCollisionEnabled);
    updateCollisionFilters(nullptr);
    EXPECT_EQ(body.filterGroup & kj::kCollisionGhost, 0u) << "cleared on the next pass";

    tick(flute, true);
    // The filter pass has cleared the enabled flag, so this use counts as a new switch-on. While
    // the flag is still set, a further use leaves the change mark alone.
    EXPECT_TRUE(body.isGhostCollisionChanged) << "switched on again by the next use";
    updateCollisionFilters(nullptr);
    EXPECT_NE(body.filterGroup & kj::kCollisionGhost, 0u);
}

// A Shapeshifter starts with a Hare transformation in its list. Drinking must replace that entry
// and not add to it, hence the count of one.
TEST_F(ItemUse, ADraughtReplacesTheTransformationTheOwnerWasAboutToPerform)
{
    const int32_t owner = spawn("Shapeshifter");
    kj::SharedPtr<PersistentEntityData> draught = record("FoxDraught");
    const int32_t live = hold(owner, draught);
    ASSERT_TRUE(exists(live));
    tick(live, true);
    // Fetched after the tick, so the checks look at the state that the commit left behind.
    const CharacterTransformationComponent* change = get<CharacterTransformationComponent>(owner);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->transformations.count(), 1);
    EXPECT_EQ(change->transformations[0].templateName, "Fox");
    EXPECT_TRUE(change->transformations[0].useOriginatorScale);
    // The request is an optional value: the first check makes sure it is set, and the second reads
    // it.
    ASSERT_TRUE(change->transformations[0].isRequested);
    EXPECT_TRUE(*change->transformations[0].isRequested);
    const InventoryComponent& inventory = *get<InventoryComponent>(owner);
    // The owner is told to put its earlier equipment back on, while the draught leaves the items
    // and its live entity takes its full health of 1 as damage.
    EXPECT_TRUE(inventory.restorePreviouslyEquippedItems);
    EXPECT_EQ(inventory.items.indexOf(draught), -1);
    EXPECT_FLOAT_EQ(get<HealthComponent>(live)->healthDamageTaken, 1.0f);
}

// Needs no fixture, as the answer depends on the name alone.
TEST(ItemSounds, NamesThatLeaveTheSoundFolderAreRefused)
{
    // Subfolders are accepted. A step to the parent is refused at the start and also after a
    // folder name, as in "eat/../../x", and so is a leading slash of either kind; "\\share" holds
    // a single backslash once compiled.
    const struct {
        const char* name;
        bool isInside;
    } cases[] = {{"eat/Munch1.wav", true}, {"Gulp.wav", true}, {"", false},       {"../Config/User.cfg", false},
                 {"/etc/passwd", false},   {"eat/../../x", false}, {"\\share", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSoundNameInsideFolder(kj::String(c.name)), c.isInside) << c.name;
}

TEST_F(ItemUse, AQuickSlotUseEquipsOnTheFirstTickAndStartsTheActionOnTheNext)
{
    const int32_t eater = spawn("Eater");
    InventoryComponent& inventory = *get<InventoryComponent>(eater);
    kj::SharedPtr<PersistentEntityData> cap = record("GlowCap");
    inventory.items.append(cap);
    // The quick slot and the items share one record; the slot refers to the item and is not a
    // second copy of it.
    inventory.quickEquipSlotItems.append(cap);
    // The request is the index of a quick slot, with -1 for none. updateEquipment() consumes it,
    // as the check for -1 further down shows.
    inventory.quickEquipItemActionRequestForSlot = 0;
    inventory.isQuickEquipActiveSlotInUse = false;

    GameSystems::updateEquipment(0.0f, *factory, physics);
    // The cap goes into the right hand within the same tick and no operation is left pending, yet
    // the action has not begun: the request is handed over through
    // isQuickEquipItemActionRequested.
    EXPECT_EQ(slots(eater), "Weapon_R@Weapon_R");
    EXPECT_TRUE(inventory.isQuickEquipItemActionRequested);
    EXPECT_TRUE(inventory.isQuickEquipActiveSlotInUse);
    EXPECT_EQ(inventory.quickEquipItemActionRequestForSlot, -1);
    EXPECT_TRUE(inventory.pendingOps.isEmpty());
    // A reference, so the checks after the second call see the same action change.
    const ActionDesc& use = get<ActionComponent>(eater)->actions[0];
    EXPECT_FALSE(use.isUseRequested);

    // The second half of the use turns the handed-over request into a use of the action, takes the
    // animation from the action's default sequence and clears the request so that it starts once.
    GameSystems::updateEquipmentActionRequests();
    EXPECT_TRUE(use.isUseRequested);
    EXPECT_EQ(use.animationSequence, "Eat");
    EXPECT_FALSE(inventory.isQuickEquipItemActionRequested);
}

TEST_F(ItemUse, AnUnhurtOwnerDoesNotEatAHealer)
{
    const int32_t eater = spawn("Eater");
    InventoryComponent& inventory = *get<InventoryComponent>(eater);
    // An Eater spawns with 50 damage, so it has to be made whole before the refusal can be seen.
    get<HealthComponent>(eater)->healthDamageTaken = 0.0f;
    kj::SharedPtr<PersistentEntityData> cap = record("Tonic");
    inventory.items.append(cap);
    inventory.quickEquipSlotItems.append(cap);
    EXPECT_FALSE(canUseQuickSlot(inventory, get<HealthComponent>(eater), nullptr, 0, *factory));
    // With -1 no quick slot is meant, so there is no healer to hold back and the answer is true
    // even for an unhurt owner.
    EXPECT_TRUE(canUseQuickSlot(inventory, get<HealthComponent>(eater), nullptr, -1, *factory));
    get<HealthComponent>(eater)->healthDamageTaken = 1.0f;
    // One point of damage is enough to allow the healer, even though the Tonic would restore far
    // more.
    EXPECT_TRUE(canUseQuickSlot(inventory, get<HealthComponent>(eater), nullptr, 0, *factory));
    inventory.quickEquipSlotItems[0].reset();
    // The empty slot is refused although no health component is given, so the answer does not
    // depend on the owner being unhurt.
    EXPECT_FALSE(canUseQuickSlot(inventory, nullptr, nullptr, 0, *factory)) << "an empty slot";
}

// One state of the player and the bone on which each hand's item must then hang. The bones belong
// to the slots Weapon_R and Weapon_L, which keep their names when the item moves to the back.
struct SheathCase {
    bool aggroAllowed;
    const char* rightBone;
    const char* leftBone;
};

TEST_F(ItemUse, ThePlayersSpearHangsOnTheBackOutsideCombatAndTheShieldTakesTheOtherPlace)
{
    // The third row repeats the first, so the way back from combat is tested as well as the way
    // into it. The two-handed spear and the shield swap places: whichever is not in hand hangs on
    // the back.
    const SheathCase cases[] = {{false, "Back", "Weapon_L"}, {true, "Weapon_R", "Back"}, {false, "Back", "Weapon_L"}};
    const int32_t hero = spawn("Hero");
    kj::SharedPtr<PersistentEntityData> buckler = record("Buckler");
    hold(hero, buckler);
    hold(hero, record("Spear"));
    for (const SheathCase& c : cases) {
        // The flag has to be set before the update, which derives both the bones and the aggroed
        // state from it.
        get<PlayerControlComponent>(hero)->isAggroAllowed = c.aggroAllowed;
        GameSystems::updateEquipment(0.0f, *factory, physics);
        const InventoryComponent& inventory = *get<InventoryComponent>(hero);
        for (const ItemSlot& slot : inventory.itemSlots) {
            const char* expected = slot.name == "Weapon_R" ? c.rightBone : c.leftBone;
            EXPECT_EQ(slot.attachBoneName, expected) << slot.name.cStr() << " aggro " << c.aggroAllowed;
            // The slot and the live item's attachment each store the bone, and the two must agree
            // or the item would hang somewhere other than the inventory says.
            EXPECT_EQ(get<AttachmentComponent>(slot.entityId)->boneName, expected);
        }
        EXPECT_EQ(get<CharacterMotionComponent>(hero)->aggroed, c.aggroAllowed);
    }
    // The last row has left the spear on the back and the buckler in the left hand, which still
    // counts as having a weapon equipped. A null inventory is allowed and gives false.
    EXPECT_TRUE(hasWeaponEquipped(get<InventoryComponent>(hero)));
    EXPECT_FALSE(hasWeaponEquipped(nullptr));
}

// The equipped items add their factions to the owner's; a disguise hides the owner's own, and
// two disguises give the union of theirs. The items' damage changes add to the base damage.
TEST_F(ItemUse, DisguisesReplaceTheOwnersFactionsAndItemsAddToTheBaseDamage)
{
    registeredView(shared::factionView);
    const int32_t spy = spawn("Spy");
    const FactionComponent& faction = *get<FactionComponent>(spy);
    // Copied before anything is worn, so the sums below have the owner's untouched factions to
    // compare with.
    const FactionBits own = faction.ownFactionBits;
    // With no faction of its own the spy would look the same hidden or not, and the steps below
    // would prove nothing.
    ASSERT_FALSE(own == FactionBits());
    // The steps build on one another, as nothing is taken off: 2 + 0.25 = 2.25, then + 1 = 3.25,
    // then + 0.5 = 3.75.
    const struct {
        const char* item;
        bool isOwnHidden;
        float damageBaseTotal;
    } steps[] = {{"Ring", false, 2.25f}, {"Mask", true, 3.25f}, {"Cloak", true, 3.75f}};
    FactionBits worn;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        const int32_t item = hold(spy, record(step.item));
        ASSERT_GE(item, 0);
        ASSERT_FALSE(get<ItemComponent>(item)->addFactionBits == FactionBits());
        // Collects the factions of all items worn so far. The Ring's faction stays in the sum
        // after the Mask is put on, so a disguise hides the owner's own factions but not those of
        // other items.
        worn = worn | get<ItemComponent>(item)->addFactionBits;
        GameSystems::updateEquipment(0.0f, *factory, physics);
        EXPECT_TRUE(faction.factionBits == (step.isOwnHidden ? worn : (own | worn)));
        EXPECT_FLOAT_EQ(get<StatComponent>(spy)->damageBaseTotal, step.damageBaseTotal);
    }
}

TEST_F(ItemUse, ACraftingWithARecipeThatIsGoneIsResetAndGivesItsItemsBack)
{
    const int32_t fighter = spawn("Fighter");
    InventoryComponent& inventory = *get<InventoryComponent>(fighter);
    inventory.craftingRecipes.emplace();
    // There is a single recipe, at index 0, so 3 points past the end of the list, as it would if
    // recipes had been taken away during the crafting.
    inventory.craftingCurrentRecipeIndex = 3;
    inventory.craftingItems.append(record("Berry"));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    GameSystems::updateInventory(transaction, 0.1f, *factory, physics, nullptr, quests, 1.0e9);
    transaction.commit();
    // -1 marks an idle container. The berry moves from the crafting items back to the ordinary
    // ones, so the ingredient is not lost.
    EXPECT_EQ(inventory.craftingCurrentRecipeIndex, -1);
    EXPECT_TRUE(inventory.craftingItems.isEmpty());
    ASSERT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(inventory.items[0]->templateName, "Berry");
}

TEST_F(ItemUse, ACraftingWaitsForItsHoursAndAProductWaitsToBeTaken)
{
    const int32_t fighter = spawn("Fighter");
    InventoryComponent& inventory = *get<InventoryComponent>(fighter);
    // The recipe names a product, which is why the container stays occupied after the time is up.
    inventory.craftingRecipes.emplace().producedItems.append("Stew");
    inventory.craftingCurrentRecipeIndex = 0;
    inventory.craftingWaitTimeInHours = 2.0f;
    // Started on day 3 at 23:00 with two hours to wait, the crafting is due on day 4 at 1:00, so
    // the wait also crosses midnight.
    inventory.craftingStartWorldTime = inventoryWorldSeconds(3, 23.0f);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // A hundredth of an hour too early nothing is ready, while exactly 1:00 is enough: the end of
    // the wait is inclusive.
    GameSystems::updateInventory(transaction, 0.1f, *factory, physics, nullptr, quests, inventoryWorldSeconds(4, 0.99f));
    EXPECT_FALSE(inventory.isCraftingProductReady);
    GameSystems::updateInventory(transaction, 0.1f, *factory, physics, nullptr, quests, inventoryWorldSeconds(4, 1.0f));
    transaction.commit();
    EXPECT_TRUE(inventory.isCraftingProductReady);
    // The index still names the recipe, so the container is not free until the product has been
    // taken.
    EXPECT_EQ(inventory.craftingCurrentRecipeIndex, 0);
}

// Through the game's rules a recipe that makes nothing to take completes once its hours are
// over: its flags are set and the container is free again.
TEST_F(ItemUse, ARecipeWithoutProductsCompletesThroughTheGameRules)
{
    WorldBubble::Impl live;
    // Binds the real completion rule to the static hooks, which the inventory update calls
    // through.
    bindGameRules(live);
    const int32_t fighter = spawn("Fighter");
    InventoryComponent& inventory = *get<InventoryComponent>(fighter);
    // The recipe lists a flag but no produced items, so there is nothing to wait for once its time
    // is over.
    inventory.craftingRecipes.emplace().producedFlags.append("StewCooked");
    inventory.craftingCurrentRecipeIndex = 0;
    inventory.craftingItems.append(record("Berry"));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    GameSystems::updateInventory(transaction, 0.1f, *factory, physics, nullptr, quests, 1.0e9);
    transaction.commit();
    // The hooks are static and would stay bound after the local bubble is gone, so they are reset
    // for the tests that follow.
    ItemRuleHooks::ejectDeathItem = nullptr;
    ItemRuleHooks::completeCraftingRecipe = nullptr;
    EXPECT_TRUE(quests.questFlags.contains(kj::String("StewCooked")));
    EXPECT_EQ(inventory.craftingCurrentRecipeIndex, -1);
    EXPECT_TRUE(inventory.craftingItems.isEmpty());
}

// Three items are thrown away together, but each update lets go of one, so three ticks are needed.
TEST_F(ItemUse, ThrownAwayItemsLeaveOnePerTickFirstThenLast)
{
    const int32_t fighter = spawn("Fighter");
    InventoryComponent& inventory = *get<InventoryComponent>(fighter);
    for (const char* name : {"Berry", "Axe", "GlowCap"})
        inventory.throwAwayItems.append(record(name));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // Gathers the number left after each tick into one string, so a single comparison covers the
    // whole course: "210" means 2, 1 and then 0 remain.
    std::string left;
    for (int i = 0; i < 3; ++i) {
        GameSystems::updateInventory(transaction, 0.1f, *factory, physics, nullptr, quests, 0.0);
        transaction.commit();
        left += std::to_string(inventory.throwAwayItems.count());
    }
    EXPECT_EQ(left, "210");
    int32_t thrown = 0;
    // A parent of -1 marks an item that hangs on no owner. The Fighter carries nothing else, so
    // the count is exactly the thrown items lying in the world.
    for (const shared::ItemViewCursor& row : registeredView(shared::itemView))
        thrown += row.item->parentId == -1 ? 1 : 0;
    EXPECT_EQ(thrown, 3);
}

} // namespace

namespace {

// Collectors and coins with bodies outside any scene: the sensor's overlaps are written by hand,
// as a physics step would report them.
class SensorCollection : public kjtest::ItemRulesTest {
protected:
    std::string extraTemplates() const override
    {
        // Purse and Heart have health, so collecting them kills them and does not remove them at
        // once. The numbers of Wounded, Helm, Mail and Heart are chosen together for the loot-drop
        // test.
        return "Collector { TransformComponent {} PhysicsComponent {} InventoryComponent {} }\n"
               "Purse { TransformComponent {} HealthComponent { health = 1 } MoneyComponent { value = 7 } }\n"
               "Wounded { TransformComponent {} PhysicsComponent {} InventoryComponent {}\n"
               "  HealthComponent { health = 100 armor = 10 } StaminaComponent { stamina = 50 staminaSpent = 20 }\n"
               "  LevelUpComponent { level = 2 experienceRequiredToLevelUp = 100\n"
               "                     experienceRequiredMultiplierOnLevelUp = 1.5 } }\n"
               "Helm { TransformComponent {} ItemComponent { usableSlots = ['Head'] }\n"
               "  HealthComponent { health = 5 armorDamageTaken = 3 } }\n"
               "Mail { TransformComponent {} ItemComponent { usableSlots = ['Torso'] }\n"
               "  HealthComponent { health = 5 armorDamageTaken = 4 } }\n"
               "Strongbox { TransformComponent {} InventoryComponent { triggerItem = 'Apple'\n"
               "  triggerSetFlags = ['AppleKept'] ejectItemsWhenPlayerOnArea = 'Cellar' ejectItems = ['Apple']\n"
               "  setFlagsWhenPlayerOnArea = ['CellarOpened' 'AppleKept'] } }\n"
               "Visitor { TransformComponent {} PlayerComponent {} PlayerControlComponent {} InteractionComponent {}\n"
               "  QuestComponent {} }\n"
               "Heart { TransformComponent {} HealthComponent { health = 1 }\n"
               "  LootDropComponent { health = 0.5 armor = 0.5 stamina = 0.2 experience = 0.1 } }\n";
    }
    void TearDown() override
    {
        // The fixture holds plain pointers, so it has to hand the bodies to the release queue
        // itself. That comes before the scene is released, and the base class clears the entities
        // last.
        for (kj::PhysicsBody* body : bodies)
            physics.queues.actorsToRelease.append(body);
        physics.releaseScene();
        kjtest::ItemRulesTest::TearDown();
    }
    // The entity id is stored with the body, which is how an overlap leads back to its entity. The
    // PhysicsComponent is optional: without one, as on a Purse, the body exists just for the
    // overlap.
    kj::PhysicsBody* giveBody(int32_t id)
    {
        kj::PhysicsBody* body = kj::createBody(physics, false, {}, kj::Quaternion(), id);
        // Each call makes another body, even for the same entity, and the component keeps the
        // latest; this list holds them all so that none is missed at teardown.
        bodies.push_back(body);
        if (PhysicsComponent* component = get<PhysicsComponent>(id)) {
            component->body = body;
            // Set although the context has no scene, so the component looks like that of a
            // simulated body.
            component->isInScene = true;
        }
        return body;
    }
    int32_t collector()
    {
        const int32_t id = spawn("Collector");
        giveBody(id);
        // The radius has no influence on the tests, as no physics step runs to find overlaps.
        get<InventoryComponent>(id)->physicsSensor =
            kj::createShape(physics, kj::SphereGeometry(1.0f), {}, kj::Quaternion(), nullptr, true);
        return id;
    }
    void touch(int32_t collectorId, int32_t thingId)
    {
        kj::PhysicsShape* sensor = get<InventoryComponent>(collectorId)->physicsSensor.get();
        // The sensor is the key and may have several entries, one for each thing on it. The
        // fixture does not take an entry out after a tick, so a thing already collected is still
        // listed on the next one.
        physics.triggerOverlaps.emplace(sensor, kj::PhysicsContext::OverlapInfo{sensor, giveBody(thingId), nullptr});
    }
    // One inventory tick with its own commit, so a collected thing that was removed is gone before
    // the next run.
    void run()
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        GameSystems::updateInventory(transaction, 0.02f, *factory, physics, nullptr, quests, 0.0);
        transaction.commit();
    }
    std::vector<kj::PhysicsBody*> bodies;
};

TEST_F(SensorCollection, TwoCoinsOnOneSensorAreTakenOnTwoTicksAndEachOnlyOnce)
{
    const int32_t purse = collector();
    const int32_t first = spawn("Coin");
    const int32_t second = spawn("Coin");
    touch(purse, first);
    touch(purse, second);
    std::string money;
    // The third run has no coin left to take but still finds the old overlaps, so a total that
    // stays at 14 shows that neither coin is paid out again.
    for (int i = 0; i < 3; ++i) {
        run();
        money += std::to_string(get<InventoryComponent>(purse)->money) + " ";
    }
    EXPECT_EQ(money, "7 14 14 ");
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
}

// A coin is removed when collected; a purse with health is killed, and dies only later in the
// tick: either way the second sensor finds nothing to take.
TEST_F(SensorCollection, ACoinTouchingTwoSensorsGoesToOneOfThem)
{
    // The Coin has no health and the Purse has 1, which covers both ways of using money up. Each
    // round makes new collectors, so their totals start from zero.
    for (const char* money : {"Coin", "Purse"}) {
        const int32_t a = collector();
        const int32_t b = collector();
        const int32_t coin = spawn(money);
        touch(a, coin);
        touch(b, coin);
        run();
        // The sum is checked because it does not matter which collector wins; 14 would mean that
        // both were paid.
        EXPECT_EQ(get<InventoryComponent>(a)->money + get<InventoryComponent>(b)->money, 7) << money;
        // The second run catches a late payment to the collector that came away empty.
        run();
        EXPECT_EQ(get<InventoryComponent>(a)->money + get<InventoryComponent>(b)->money, 7) << money;
    }
}

// A loot drop heals a fraction of full health up to the damage taken, repairs a fraction of the
// armour over the slots in order, rests and teaches a fraction of one level, rounded half up.
TEST_F(SensorCollection, ALootDropRestoresHealthArmourStaminaAndExperience)
{
    // The drop restores up to 0.5 of 100 health, so 80 falls to 30, while 30 falls to 0 and not to
    // -20. Damage of 100 equals full health, so that hero is dead and stays so.
    const struct {
        const char* what;
        float damageTaken, expectedDamage;
        bool isHealSpawned;
    } cases[] = {
        {"the heal is capped at the damage", 30.0f, 0.0f, true},
        {"a part heal", 80.0f, 30.0f, true},
        {"unhurt: no heal", 0.0f, 0.0f, false},
        {"dead: no heal", 100.0f, 100.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Overlaps of the previous case name its own sensor and body; they are dropped so that the
        // new hero's is the sole one.
        physics.triggerOverlaps.clear();
        const int32_t hero = spawn("Wounded");
        giveBody(hero);
        get<InventoryComponent>(hero)->physicsSensor =
            kj::createShape(physics, kj::SphereGeometry(1.0f), {}, kj::Quaternion(), nullptr, true);
        ItemSlot* helmSlot = equip(hero, record("Helm"));
        ASSERT_NE(helmSlot, nullptr);
        // The id is copied before the next equip, because adding a slot may move the earlier ones
        // and leave the pointer stale.
        const int32_t helm = helmSlot->entityId;
        ItemSlot* mailSlot = equip(hero, record("Mail"));
        ASSERT_NE(mailSlot, nullptr);
        const int32_t mail = mailSlot->entityId;
        kj::EntityDatabase::getTransaction().commit();
        HealthComponent& health = *get<HealthComponent>(hero);
        // Set after the equipping is committed, right before the drop is touched, so the case
        // starts from exactly this damage.
        health.healthDamageTaken = c.damageTaken;
        const int32_t heart = spawn("Heart");
        touch(hero, heart);
        run();

        EXPECT_FLOAT_EQ(health.healthDamageTaken, c.expectedDamage);
        // Compared in all four cases, as are the armour, stamina and experience below: an unhurt
        // or dead hero gets no heal but still receives the rest of the drop.
        EXPECT_EQ(health.isHealed, c.isHealSpawned);
        // 0.5 of 10 armour: the helm's 3 first, then 2 of the mail's 4.
        EXPECT_FLOAT_EQ(get<HealthComponent>(helm)->armorDamageTaken, 0.0f);
        EXPECT_FLOAT_EQ(get<HealthComponent>(mail)->armorDamageTaken, 2.0f);
        // 20 spent less 0.2 x 50 leaves 10.
        EXPECT_FLOAT_EQ(get<StaminaComponent>(hero)->staminaSpent, 10.0f) << "0.2 of 50";
        // One level: 100 x 1.5^2 = 225; a tenth of it, 22.5, rounds up.
        EXPECT_EQ(get<LevelUpComponent>(hero)->experience, 23);
        EXPECT_FLOAT_EQ(get<HealthComponent>(heart)->healthDamageTaken, 1.0f) << "the drop is used up";
    }
}

// A carried trigger item sets its flags; a player on the area makes the inventory throw out the
// named items it does not hide, and sets the area's flags, every frame it stays there.
TEST_F(SensorCollection, TheTriggerItemAndTheAreaSetTheirFlagsAndTheAreaEjects)
{
    registeredView(shared::playerView);
    const int32_t box = spawn("Strongbox");
    InventoryComponent& inventory = *get<InventoryComponent>(box);
    // The Coin is neither the trigger item nor on the eject list, so it serves to show that other
    // items are left alone.
    inventory.items.append(record("Coin"));
    run();
    EXPECT_EQ(quests.questFlags.count(), 0) << "no trigger item, no player on the area";

    // Carries the same template name as the shown apple, so the hidden mark is the one thing that
    // can keep it from being thrown out.
    kj::SharedPtr<PersistentEntityData> hidden = record("Apple");
    hidden->isHiddenItem = true;
    inventory.items.append(hidden);
    inventory.items.append(record("Apple"));
    run();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("AppleKept")));
    // CellarOpened belongs to the area alone, so its absence shows that the apple by itself sets
    // just the trigger flags.
    EXPECT_FALSE(quests.questFlags.contains(kj::String("CellarOpened")));
    EXPECT_EQ(inventory.items.count(), 3) << "nothing ejected while no player is on the area";

    const int32_t visitor = spawn("Visitor");
    // The area is entered by hand, as no quest update runs here to work it out from the visitor's
    // position.
    get<QuestComponent>(visitor)->currentAreas.insert(kj::String("Cellar"));
    // Cleared so that the flags found after the next run were set by that run and are not left
    // over from the earlier one.
    quests.questFlags.clear();
    run();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("CellarOpened")));
    EXPECT_TRUE(quests.questFlags.contains(kj::String("AppleKept")));
    ASSERT_EQ(inventory.items.count(), 2) << "the shown apple is thrown out; the coin and the hidden one stay";
    EXPECT_EQ(inventory.items[0]->templateName, "Coin");
    EXPECT_EQ(inventory.items[1].get(), hidden.get());
    // Thrown items show up as spawn requests held by the factory. Its list may contain null
    // entries, so each is tested before its name is read.
    int32_t apples = 0;
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        apples += info && info->templateName == "Apple";
    EXPECT_EQ(apples, 1) << "thrown into the world";
}

// An Apple has a name and no money, so it goes into the items as a record, whereas a coin just
// raises the money.
TEST_F(SensorCollection, AnItemWithANameJoinsTheItemsForOneTick)
{
    const int32_t bag = collector();
    const int32_t apple = spawn("Apple");
    touch(bag, apple);
    run();
    const InventoryComponent& inventory = *get<InventoryComponent>(bag);
    ASSERT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(inventory.items[0]->templateName, "Apple");
    // Marks the tick in which something was collected. The second run takes nothing new, although
    // the overlap is still listed, and the mark falls back to false.
    EXPECT_TRUE(inventory.collectingNow);
    run();
    EXPECT_FALSE(inventory.collectingNow);
}

} // namespace
