// Applying one health change: the gates that leave a target unaffected, friends, invulnerable and
// unhealable victims, critical hits, the armour split, the repeat-hit factor and knock-back.
#include "simulation/combat/HealthChanges.h"

#include "simulation/combat/LootDrops.h"
#include "simulation/items/Equipping.h"

#include "../CombatSupport.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using kjtest::CombatTest;

// Applies one health change to one victim, without the pass that would look for targets, and
// checks the return value, the damage to health and armour, and the marks left on both sides. Most
// rules are rows of a table, each run in an emptied database with the same random seed. Separate
// tests follow what a row cannot show: a second hit by the same change, the physics commands of a
// knock-back, and the bands of the repeat-hit factor. A second fixture further down adds items,
// for a parry that passes from a shield to its bearer and for a worn item that is dropped.
class ApplyHealthChange : public CombatTest {};

// A hit means that the change was accepted and the victim entered its affected set, not that it
// hurt: a spared friend gives true with 0 damage. The marks isDamaged and isHealed can likewise be
// set while the damage stays as it was.
struct Expected {
    bool hit;
    float healthTaken;
    float armorTaken = 0.0f;
    bool isDamaged = false;
    bool isHealed = false;
};

struct Case {
    const char* name;
    const char* change;
    const char* victim;
    // May be empty. It runs after both entities are spawned and the victim has been made aware, so
    // it can override any of that.
    std::function<void(ApplyHealthChange&, int32_t change, int32_t victim)> setUp;
    Expected expected;
};

TEST_F(ApplyHealthChange, TheCasesOfOneApplication)
{
    const Case cases[] = {
        {"a blow on a dummy", "Blow", "Dummy", {}, {true, 10.0f, 0.0f, true}},
        {"a kick on a villager outside the kickable list", "Kick", "Villager",
         [](ApplyHealthChange&, int32_t, int32_t v) { setFactions(v, {"Villager"}); }, {false, 0.0f}},
        {"a kick on a chicken", "Kick", "Chicken",
         [](ApplyHealthChange&, int32_t, int32_t v) { setFactions(v, {"Chicken"}); }, {true, 10.0f, 0.0f, true}},
        {"the player's blow outside the player-target list", "Blow", "Villager",
         [](ApplyHealthChange& t, int32_t c, int32_t v) {
             setFactions(v, {"Villager"});
             // The blow counts as the player's because its originator is a Hero, placed well away
             // from the victim. The victim's factions then decide: a Villager is refused outright,
             // while the Wolf in the next case takes the full 10.
             get<HealthChangeComponent>(c)->logicalOriginatorId = t.spawn("Hero", {9, 9, 0});
         },
         {false, 0.0f}},
        {"the player's blow on a wolf", "Blow", "Villager",
         [](ApplyHealthChange& t, int32_t c, int32_t v) {
             setFactions(v, {"Wolf"});
             get<HealthChangeComponent>(c)->logicalOriginatorId = t.spawn("Hero", {9, 9, 0});
         },
         {true, 10.0f, 0.0f, true}},
        {"a friend is spared", "Blow", "Villager",
         [](ApplyHealthChange&, int32_t c, int32_t v) {
             // Friendship is an overlap of the victim's friend bits with the originator's
             // factions. The spared friend still counts as hit, so this change will not try it
             // again.
             get<FactionComponent>(v)->friendFactionBits = bits({"Guards"});
             get<HealthChangeComponent>(c)->logicalOriginatorFactions = bits({"Guards"});
         },
         {true, 0.0f}},
        {"a friend that is the target is not", "Blow", "Villager",
         [](ApplyHealthChange&, int32_t c, int32_t v) {
             get<FactionComponent>(v)->friendFactionBits = bits({"Guards"});
             get<HealthChangeComponent>(c)->logicalOriginatorFactions = bits({"Guards"});
             // Naming the victim as the target overrides the friendship set up just above, and the
             // full 10 goes through.
             get<HealthChangeComponent>(c)->targetId = v;
         },
         {true, 10.0f, 0.0f, true}},
        {"friendly fire forced", "Blow", "Villager",
         [](ApplyHealthChange&, int32_t c, int32_t v) {
             get<FactionComponent>(v)->friendFactionBits = bits({"Guards"});
             get<HealthChangeComponent>(c)->logicalOriginatorFactions = bits({"Guards"});
             get<HealthChangeComponent>(c)->isFriendlyFireForced = true;
         },
         {true, 10.0f, 0.0f, true}},
        {"an invulnerable victim is marked, unchanged", "Blow", "Knight",
         [](ApplyHealthChange&, int32_t, int32_t v) { get<HealthComponent>(v)->invulnerable = true; },
         {true, 0.0f, 0.0f, true}},
        {"a critical blow", "Blow", "Dummy",
         [](ApplyHealthChange&, int32_t c, int32_t) { get<HealthChangeComponent>(c)->isCritical = true; },
         {true, 15.0f, 0.0f, true}},
        {"a blow on an unaware character is critical", "Blow", "Villager",
         [](ApplyHealthChange&, int32_t, int32_t v) { get<CharacterMotionComponent>(v)->aggroed = false; },
         {true, 15.0f, 0.0f, true}},
        {"armour takes 80 % of a blow on a character with an inventory", "Blow", "Knight", {},
         {true, 2.0f, 8.0f, true}},
        {"armour of a victim without an inventory takes nothing", "Blow", "Dummy",
         [](ApplyHealthChange&, int32_t, int32_t v) { get<HealthComponent>(v)->armor = 50.0f; },
         {true, 10.0f, 0.0f, true}},
        {"armour used up passes the rest on", "Blow", "Knight",
         [](ApplyHealthChange&, int32_t, int32_t v) { get<HealthComponent>(v)->armorDamageTaken = 45.0f; },
         {true, 5.0f, 50.0f, true}},
        {"the seventh hit of a dealer counts 1.5 times", "Blow", "Dummy",
         [](ApplyHealthChange&, int32_t c, int32_t v) {
             get<HealthChangeComponent>(c)->logicalOriginatorId = 77;
             // The counter is matched by the dealer's id, 77. Its count of 7 lies in the band from
             // 7 to 12 with the factor 1.5, so 10 becomes 15.
             get<HealthComponent>(v)->hitCounters.append(HitCounter{77, 1.0f, 7});
         },
         {true, 15.0f, 0.0f, true}},
        {"the nineteenth three times", "Blow", "Dummy",
         [](ApplyHealthChange&, int32_t c, int32_t v) {
             get<HealthChangeComponent>(c)->logicalOriginatorId = 77;
             // 25 is past the last threshold of 19, so the factor is 3 and 10 becomes 30.
             get<HealthComponent>(v)->hitCounters.append(HitCounter{77, 1.0f, 25});
         },
         {true, 30.0f, 0.0f, true}},
        {"a heal lowers the damage taken, never below 0", "Heal", "Dummy",
         [](ApplyHealthChange&, int32_t, int32_t v) { get<HealthComponent>(v)->healthDamageTaken = 10.0f; },
         {true, 0.0f, 0.0f, false, true}},
        {"an unhealable victim is marked, unchanged", "Heal", "Dummy",
         [](ApplyHealthChange&, int32_t, int32_t v) {
             // There must be damage to heal, or an unchanged value would prove nothing about the
             // refusal.
             get<HealthComponent>(v)->healthDamageTaken = 10.0f;
             get<HealthComponent>(v)->unhealable = true;
         },
         {true, 10.0f, 0.0f, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hit counters, affected sets and the Heroes of earlier cases must not reach the next one.
        kj::EntityDatabase::clear();
        // Seeding for each case keeps its result independent of how many random numbers the
        // earlier cases drew.
        random.seed(11);
        const int32_t change = spawn(c.change);
        const int32_t victim = spawn(c.victim, {3, 0, 0});
        // Aware: a blow on an unaware character is always critical.
        if (CharacterMotionComponent* motion = get<CharacterMotionComponent>(victim))
            motion->aggroed = true;
        // Comes after the victim is made aware, so that the case of the unaware villager can undo
        // it and get its 15.
        if (c.setUp)
            c.setUp(*this, change, victim);
        EXPECT_EQ(apply(change, victim), c.expected.hit);
        const HealthComponent& health = *get<HealthComponent>(victim);
        EXPECT_FLOAT_EQ(health.healthDamageTaken, c.expected.healthTaken);
        // The Knight's armour takes 8 of the 10 and health 2. With 45 of its 50 already used up,
        // the armour can take only 5 more; the missing 3 go to health on top of its 2, which gives
        // 5 and 50.
        EXPECT_FLOAT_EQ(health.armorDamageTaken, c.expected.armorTaken);
        EXPECT_EQ(health.isDamaged, c.expected.isDamaged);
        EXPECT_EQ(health.isHealed, c.expected.isHealed);
        // A refused victim must stay out of the set, so that the same change may still hit it
        // later.
        EXPECT_EQ(get<HealthChangeComponent>(change)->affectedEntities.contains(victim), c.expected.hit);
    }
}

TEST_F(ApplyHealthChange, ASecondHitReturnsFalseUntilTheAffectedSetIsCleared)
{
    const int32_t change = spawn("Blow");
    const int32_t victim = spawn("Dummy", {3, 0, 0});
    EXPECT_TRUE(apply(change, victim));
    EXPECT_FALSE(apply(change, victim));
    EXPECT_FLOAT_EQ(get<HealthComponent>(victim)->healthDamageTaken, 10.0f);
    // The affected set is what blocks the repeat. Emptying it is enough to let the same change hit
    // again.
    get<HealthChangeComponent>(change)->affectedEntities.clear();
    EXPECT_TRUE(apply(change, victim));
    EXPECT_FLOAT_EQ(get<HealthComponent>(victim)->healthDamageTaken, 20.0f);
    // An invulnerable victim's dealer is counted all the same.
    const HitCounter& counter = get<HealthComponent>(victim)->hitCounters[0];
    // Three calls but two counted hits: the refused one must not move the dealer towards a higher
    // repeat-hit factor.
    EXPECT_EQ(counter.count, 2);
}

TEST_F(ApplyHealthChange, KnockBackPushesAwayAndSpinsOnlyLightObjects)
{
    step(); // the bodies into the scene
    for (const char* name : {"Barrel", "Boulder"}) {
        SCOPED_TRACE(name);
        // Drops the commands left from the previous object, so that the checks below see this
        // blow's alone.
        physics.queues.actorCommands.removeAll();
        const int32_t change = spawn("Blow");
        // The offset (3, 4) has length 5, which gives the exact direction (0.6, 0.8) used in the
        // expected velocities.
        const int32_t victim = spawn(name, {3, 4, 0});
        HealthChangeComponent& hc = *get<HealthChangeComponent>(change);
        hc.knockback = 4.0f;
        hc.isCritical = false;
        hc.physicalOriginatorId = 50;
        hc.logicalOriginatorId = 51;
        EXPECT_TRUE(apply(change, victim));
        const std::vector<kj::PhysicsContext::ActorCommand> commands = commandsFor(victim);
        ASSERT_GE(commands.size(), 1u);
        EXPECT_EQ(commands[0].code, int32_t(kj::ActorCommandCode::SetLinearVelocity));
        // Away from the originator at the origin, 4 x 0.5 along the ground and 8 x 0.5 up.
        EXPECT_NEAR(commands[0].vector.x, 4.0f * 0.6f * 0.5f, 1e-4f);
        EXPECT_NEAR(commands[0].vector.y, 4.0f * 0.8f * 0.5f, 1e-4f);
        EXPECT_NEAR(commands[0].vector.z, 4.0f, 1e-4f);
        const bool isLight = std::string(name) == "Barrel";
        // The velocity is queued first and the spin second, and the heavy Boulder gets the
        // velocity alone.
        EXPECT_EQ(commands.size(), isLight ? 2u : 1u) << "only bodies below mass 30 spin";
        if (isLight) {
            EXPECT_EQ(commands[1].code, int32_t(kj::ActorCommandCode::AddAngularVelocityChange));
        }
        // The timer and the ignored pairs do not depend on mass: both objects get them.
        EXPECT_FLOAT_EQ(get<PhysicsComponent>(victim)->impactImpulseTimer, 0.1f);
        EXPECT_NE(physics.ignoredPairs.find(victim), nullptr);
    }
}

TEST_F(ApplyHealthChange, AFriendKeepsTheCollisionPairsButGetsNoVelocity)
{
    step();
    const int32_t change = spawn("Blow");
    const int32_t victim = spawn("Villager", {3, 0, 0});
    HealthChangeComponent& hc = *get<HealthChangeComponent>(change);
    hc.knockback = 4.0f;
    hc.physicalOriginatorId = 50;
    get<FactionComponent>(victim)->friendFactionBits = bits({"Guards"});
    hc.logicalOriginatorFactions = bits({"Guards"});
    // Accepted as a hit although the friend is spared, so the knock-back code is still reached and
    // has to tell the two apart.
    EXPECT_TRUE(apply(change, victim));
    EXPECT_TRUE(commandsFor(victim).empty());
    EXPECT_FLOAT_EQ(get<PhysicsComponent>(victim)->impactImpulseTimer, 0.1f);
    const kj::Array<kj::IgnoredPair>* pairs = physics.ignoredPairs.find(victim);
    // Checked before use, since the lookup gives null for an entity without pairs.
    ASSERT_NE(pairs, nullptr);
    // The dealer is -1 here: no pair is filed with the static world's id.
    ASSERT_EQ(pairs->count(), 1);
    EXPECT_EQ((*pairs)[0].otherEntityId, 50);
}

TEST_F(ApplyHealthChange, RepeatHitFactorByCount)
{
    // Holds both ends of each band, 1 to 6, 7 to 12 and 13 to 18, and for the open last one its
    // start and a far larger count. The factors are exact in binary, so plain equality will do.
    const std::pair<int32_t, float> table[] = {{1, 1.0f}, {6, 1.0f}, {7, 1.5f}, {12, 1.5f},
                                               {13, 2.0f}, {18, 2.0f}, {19, 3.0f}, {40, 3.0f}};
    for (const auto& [count, factor] : table)
        EXPECT_EQ(repeatHitFactor(count), factor) << count;
}

} // namespace

namespace {

// Adds items to the scene: a shield that blocks, a club to wear, an attacker with two actions and
// a blow that is itself an item and so can have a holder.
class ShieldsAndDrops : public kjtest::CombatTest {
public:
    std::string extraTemplates() const override
    {
        return R"(
Shield {
    TransformComponent {}
    PhysicsComponent { shapes = { 'Body' : { type = Sphere radius = 0.3 } } }
    ItemComponent { isDamageBlocked = true usableSlots = ['Weapon_L'] }
}
Attacker {
    TransformComponent {}
    ActionComponent { actions = [ { name = 'Strike' } { name = 'Kick' } ] }
    AnimationComponent {}
}
ArmedBlow { TransformComponent {} ItemComponent {} HealthChangeComponent { amount = -10 knockback = 0 } }
Club {
    TransformComponent {}
    PhysicsComponent { shapes = { 'Body' : { type = Sphere radius = 0.2 } } }
    ItemComponent { usableSlots = ['Weapon_R'] }
}
)";
    }
};

TEST_F(ShieldsAndDrops, AParryOnThePlayersShieldHurtsNobodyAndHoldsTheAttackerBack)
{
    const int32_t hero = spawn("Hero");
    const int32_t shield = spawn("Shield", {0.3f, 0, 1});
    // The parent id is what makes the hero the shield's bearer. The Shield has no HealthComponent,
    // so a hit on it can only be booked on the hero.
    get<ItemComponent>(shield)->parentId = hero;
    const int32_t attacker = spawn("Attacker", {2, 0, 0});
    const int32_t blow = spawn("ArmedBlow");
    // The blow is tied to the attacker twice, as the holder of the item and as the originator of
    // the change.
    get<ItemComponent>(blow)->parentId = attacker;
    get<HealthChangeComponent>(blow)->logicalOriginatorId = attacker;
    // An unaware character takes critical hits, so the hero is made aware to keep that rule out of
    // the parry.
    get<CharacterMotionComponent>(hero)->aggroed = true;
    EXPECT_TRUE(apply(blow, shield));
    const HealthComponent& health = *get<HealthComponent>(hero);
    EXPECT_FLOAT_EQ(health.healthDamageTaken, 0.0f);
    EXPECT_TRUE(health.isDamaged);
    EXPECT_TRUE(get<HealthChangeComponent>(blow)->affectedEntities.contains(hero)) << "the bearer is the victim";
    // The parry holds back both of the attacker's actions, not just the one that might have made
    // the blow.
    for (const ActionDesc& action : get<ActionComponent>(attacker)->actions)
        EXPECT_GE(action.cooldownTimer, 0.5f) << action.name.cStr();
}

TEST_F(ShieldsAndDrops, ABearerDropsAWornItem)
{
    const int32_t knight = spawn("Knight", {1, 1, 0});
    EquipOp op;
    const auto record = factory->createPersistentEntityDataFromTemplate(kj::String("Club"));
    ASSERT_TRUE(factory->getEquipOpForTemplate(record, op));
    InventoryComponent& inventory = *get<InventoryComponent>(knight);
    // The club is entered by hand in both lists before it is equipped. The drop then has to clear
    // three places: the item, its baseline operation and the worn slot.
    inventory.items.append(op.item);
    inventory.baselineOps.append(op);
    ItemSlot* slot = GameSystems::equipItem(op, knight, *factory, physics, -1);
    ASSERT_NE(slot, nullptr);
    // The id is copied because the drop removes the slot, after which the pointer must not be
    // used.
    const int32_t club = slot->entityId;
    ASSERT_NE(club, -1);
    // Counted after equipping, so that only spawns made by the drop can raise it.
    const int32_t before = factory->spawnInfos.count();
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { dropInventoryItem(transaction, club, *factory, physics); });
    EXPECT_TRUE(inventory.itemSlots.isEmpty());
    EXPECT_TRUE(inventory.baselineOps.isEmpty());
    EXPECT_TRUE(inventory.items.isEmpty());
    ASSERT_GT(factory->spawnInfos.count(), before) << "the club flies off as an entity of its own";
    EXPECT_EQ(factory->spawnInfos.last()->templateName, "Club");
    // Nobody wears it now: dropping it again does nothing.
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { dropInventoryItem(transaction, club, *factory, physics); });
}

} // namespace
