// Life and death: an entity dies on the tick its health is used up, plays "Death" and loses its
// living components; its death timer runs out once (never when it starts below zero); its money
// comes out largest coin first and then its items, one per interval; and the body goes only once
// its light, its inventory, its damage display and its label are done.
#include "engine/entity/EntityTemplate.h"
#include "game/DataArchive.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/animation/Actions.h"
#include "simulation/combat/DeathStripping.h"
#include "simulation/combat/Life.h"

#include "../CombatSupport.h"

#include <vector>

namespace {

// Copies each C string into an owned kj::String, in the order given. The order matters where the
// result is a coin list, and an empty list yields an empty array.
kj::Array<kj::String> names(std::initializer_list<const char*> list)
{
    kj::Array<kj::String> result;
    for (const char* name : list)
        result.append(kj::String(name));
    return result;
}

// Each template isolates one way to die. All four with health have 10, so damage of 10 uses it up.
// Mortal and Packmate never lose their body by default, Carcass has a timer of 1 s with a delayed
// flag and a delayed Bronze spawn, and Remains asks for removal but has a timer below zero, which
// keeps the body. The coin values 1, 5 and 20 are what the money tests calculate with.
const char kLifeTemplates[] = R"(
Copper { TransformComponent {} MoneyComponent { value = 1 } }
Bronze { TransformComponent {} MoneyComponent { value = 5 } }
Gold { TransformComponent {} MoneyComponent { value = 20 } }
Pelt { TransformComponent {} ItemComponent {} }
Mortal {
    TransformComponent {}
    HealthComponent { health = 10 deathTimer = -1 removeEntityAfterDeath = false }
    AIControlComponent {}
    LabelComponent {}
    ActionComponent { actions = [ { name = "Death" defaultAnimationSequence = "Death" } ] }
}
Carcass {
    TransformComponent {}
    HealthComponent { health = 10 deathTimer = 1 removeEntityAfterDeath = true delayedDeathSetFlags = ['CarcassTimerRanOut']
                      delayedDeathSpawns = [ { templateName = 'Bronze' } ] }
}
Remains {
    TransformComponent {}
    HealthComponent { health = 10 deathTimer = -1 removeEntityAfterDeath = true }
}
Packmate {
    TransformComponent {}
    PhysicsComponent { isDynamic = true mass = 20 shapes = { 'Body' : { type = Sphere radius = 0.5 } } }
    HealthComponent { health = 10 deathTimer = -1 removeEntityAfterDeath = false }
    CharacterMotionComponent {}
    FactionComponent {}
    AIControlComponent { aggroDistance = 10 }
    SightComponent { sensor = { type = Sphere radius = 30 } }
}
)";

// Drives the death code at two levels: live() runs the whole updateLife step, while the ejection
// tests call the stripping functions directly with a DeathEjection built from the entity's current
// components. Thrown things are checked through the factory's spawn descriptions, not through
// spawned entities, so filed() is the usual measure.
class Life : public kjtest::CombatTest {
public:
    std::string extraTemplates() const override { return kLifeTemplates; }

    // Runs one life step in its own transaction, which is finished when this returns, so a test
    // can look at removed components and entities straight afterwards. The default LifeWorld has
    // nothing set by the test, so the special case of the ending world needs its own call to
    // updateLife.
    void live(float dt = 0.1f)
    {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateLife(transaction, dt, *factory, physics, nullptr, coins, quests.questFlags, LifeWorld());
        });
    }
    // Spawns a Mortal with the given damage already taken. Nothing dies here: the next live()
    // compares the damage with the health of 10.
    int32_t mortal(float damage)
    {
        registeredView(shared::healthView);
        const int32_t id = spawn("Mortal");
        get<HealthComponent>(id)->healthDamageTaken = damage;
        return id;
    }
    // Looks the id up afresh each time, because an Entity pointer must not be used once the entity
    // is removed.
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }
    // The dead entity's inventory, as ejection sees it.
    DeathEjection ejection(int32_t id, bool isPlayer = false)
    {
        // The components are fetched at the moment of the call, so build a new one for each step:
        // a step may remove the inventory, and a kept DeathEjection would still point at it.
        return DeathEjection{id, get<TransformComponent>(id), nullptr, get<InventoryComponent>(id), isPlayer};
    }
    void giveInventory(int32_t id)
    {
        // Adding a component goes through a transaction, so the inventory can be fetched with
        // get() only after this returns.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            transaction.addComponent(kj::EntityDatabase::findEntity(id), kjtest::makeComponent(InventoryComponent::s_typeId));
        });
    }
    // Puts a pelt into the inventory as stored data, not as an entity, so it does not count in
    // filed() until it is thrown. The entity must already have an inventory, since the component
    // is used unchecked.
    void addItem(int32_t id, bool hidden = false)
    {
        kj::SharedPtr<PersistentEntityData> item = factory->createPersistentEntityDataFromTemplate(kj::String("Pelt"));
        // A fatal check in a void helper leaves only the helper; the calling test goes on without
        // the item and then fails on its own counts.
        ASSERT_TRUE(item);
        item->isHiddenItem = hidden;
        get<InventoryComponent>(id)->items.append(item);
    }
    int filed(const char* templateName) const
    {
        // Counts the descriptions with this template name and skips empty slots. The count covers
        // the whole test, so a test that loops or spawns the same template itself compares it with
        // an earlier value.
        int count = 0;
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
            count += info && info->templateName == templateName;
        return count;
    }

    // Listed from smallest to largest value. The wolf test replaces this list with the coins of
    // the game's own templates.
    kj::Array<kj::String> coins = names({"Copper", "Bronze", "Gold"});
};

TEST_F(Life, AnEntityDiesOnTheTickItsHealthIsUsedUp)
{
    struct Case {
        float damage;
        bool dies;
    };
    // The two cases lie on either side of the limit: 10 damage against 10 health kills, 9.99 does
    // not. So equality already counts as death.
    for (const Case& c : {Case{10.0f, true}, Case{9.99f, false}}) {
        SCOPED_TRACE(c.damage);
        const int32_t id = mortal(c.damage);
        live();
        EXPECT_EQ(get<HealthComponent>(id)->isNowDead, c.dies);
        // The ActionComponent is used unchecked for the dead as well, so it must survive the stage
        // that takes the living components away; without it no death clip could be requested.
        EXPECT_EQ(findActionDesc("Death", *get<ActionComponent>(id))->isUseRequested, c.dies) << "the death clip";
        EXPECT_EQ(get<AIControlComponent>(id) == nullptr, c.dies) << "the living components go";
        EXPECT_NE(get<LabelComponent>(id), nullptr) << "the label waits for the timer";
    }
}

TEST_F(Life, ATimerOfZeroRunsOutAtOnceAndOneBelowZeroNever)
{
    // Both start with the template's timer of -1; only the first is then set to 0, so the timer is
    // the one difference that matters between them.
    const int32_t zero = mortal(10.0f);
    const int32_t never = mortal(10.0f);
    for (int32_t id : {zero, never}) {
        HealthComponent& health = *get<HealthComponent>(id);
        // Each entity gets an array of its own holding one distinct flag name, so the quest flags
        // tell afterwards whose timer ran out.
        health.delayedDeathSetFlags = kj::SharedPtr<kj::Array<kj::String>>(new kj::Array<kj::String>());
        health.delayedDeathSetFlags->append(kj::String(id == zero ? "ZeroRanOut" : "NeverRanOut"));
    }
    // Zero is the smallest timer that still runs out. The living stage and the timer's stage must
    // then both happen within the single live() below.
    get<HealthComponent>(zero)->deathTimer = 0.0f;
    live();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("ZeroRanOut")));
    EXPECT_EQ(get<LabelComponent>(zero), nullptr) << "the timer's stage ran on the same tick";
    EXPECT_EQ(get<AIControlComponent>(zero), nullptr) << "and the living stage";

    // With removal now asked for, only the timer below zero can keep this body. Fifty ticks of 0.1
    // s make 5 s, which rules out a stage that is merely late.
    get<HealthComponent>(never)->removeEntityAfterDeath = true;
    for (int i = 0; i < 50; ++i)
        live();
    EXPECT_FALSE(quests.questFlags.contains(kj::String("NeverRanOut")));
    EXPECT_TRUE(exists(never)) << "a timer below zero never lets the body go";
    EXPECT_NE(get<LabelComponent>(never), nullptr);
}

// With 27, half is 13.5, so 20 does not fit and 5 comes out. The same holds at 22, 17 and 12,
// whose halves are 11, 8.5 and 6. At 7 the half is 3.5, so only 1 fits, and from there seven
// single coins follow. The last 1 still comes out although it is more than half of itself.
TEST_F(Life, MoneyComesOutLargestCoinFirstEachAtMostHalfOfTheRest)
{
    const int32_t id = spawn("Mortal");
    giveInventory(id);
    InventoryComponent& inventory = *get<InventoryComponent>(id);
    inventory.money = 27;
    std::vector<int32_t> values;
    // The fatal check inside also ends the loop: if a call could not throw a coin, the money would
    // stay the same and the loop would never finish.
    while (inventory.money > 0) {
        const int32_t before = inventory.money;
        ASSERT_TRUE(ejectDeathMoney(ejection(id), *factory, physics, coins, random));
        // The value of a coin is read from what the inventory lost, so this checks the
        // bookkeeping, while the counts below check that matching coins were really filed.
        values.push_back(before - inventory.money);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{5, 5, 5, 5, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(filed("Bronze"), 4);
    EXPECT_EQ(filed("Copper"), 7);
    EXPECT_EQ(filed("Gold"), 0);
}

TEST_F(Life, MoneyThatNoCoinFitsIsGivenUpAndTheItemsFollow)
{
    // Neither 5 nor 20 fits into 3, and the empty list has no coin at all. Both must end the same
    // way, or money that cannot be paid out would hold back the items for good. The braced list
    // keeps both arrays alive for the whole loop.
    for (const kj::Array<kj::String>& list : {names({"Bronze", "Gold"}), kj::Array<kj::String>()}) {
        const int32_t id = spawn("Mortal");
        giveInventory(id);
        addItem(id);
        InventoryComponent& inventory = *get<InventoryComponent>(id);
        inventory.money = 3;
        // The first step of 0.05 s is shorter than this interval, so it can give up the money but
        // not yet throw the item. The second step of 0.1 s covers the interval.
        inventory.deathEjectMoneyInterval = 0.1f;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateDeathEjection(ejection(id), transaction, 0.05f, *factory, physics, list, quests.questFlags, random);
        });
        EXPECT_EQ(inventory.money, 0);
        EXPECT_EQ(inventory.items.count(), 1);
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateDeathEjection(ejection(id), transaction, 0.1f, *factory, physics, list, quests.questFlags, random);
        });
        EXPECT_EQ(inventory.items.count(), 0) << "the next interval throws the item";
    }
    // One pelt for each of the two lists; the factory is shared by both rounds, so the count adds
    // up.
    EXPECT_EQ(filed("Pelt"), 2);
}

TEST_F(Life, ItemsComeOutOnePerIntervalAndThenTheInventoryGoes)
{
    const int32_t id = spawn("Mortal");
    giveInventory(id);
    addItem(id);
    // The hidden item sits between two ordinary ones, so the test also shows that it does not
    // block the one behind it.
    addItem(id, true);
    addItem(id);
    InventoryComponent& inventory = *get<InventoryComponent>(id);
    // With steps of 0.1 s the delay of 0.25 s is still running after 0.2 s and is over at 0.3 s,
    // so the first pelt comes on the third step. The item interval of 0.2 s then leaves the fourth
    // step empty.
    inventory.deathEjectTimer = 0.25f;
    inventory.deathEjectItemInterval = 0.2f;
    auto step = [&] {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateDeathEjection(ejection(id), transaction, 0.1f, *factory, physics, coins, quests.questFlags, random);
        });
    };
    step();
    step();
    EXPECT_EQ(filed("Pelt"), 0) << "the first delay";
    step();
    EXPECT_EQ(filed("Pelt"), 1);
    step();
    EXPECT_EQ(filed("Pelt"), 1) << "one per interval";
    // The component is looked up before each step because the inventory may go at any of them.
    // After this loop the reference taken above must not be used, which is why the last check asks
    // get() again. The limit of six keeps a failure from looping forever.
    for (int i = 0; i < 6 && get<InventoryComponent>(id); ++i)
        step();
    EXPECT_EQ(filed("Pelt"), 2) << "the hidden item stays out of sight";
    EXPECT_EQ(get<InventoryComponent>(id), nullptr) << "without item slots the inventory goes";
}

TEST_F(Life, AnItemWornForGoodStaysAndTheNextOneComesOut)
{
    const int32_t id = spawn("Mortal");
    giveInventory(id);
    addItem(id);
    addItem(id);
    // The worn item exists twice: as stored data in the inventory and as an entity. Whether it may
    // drop is read from the entity's ItemComponent, so the slot below has to link the two.
    const int32_t worn = spawn("Pelt");
    get<ItemComponent>(worn)->isDroppableAtDeath = false;
    InventoryComponent& inventory = *get<InventoryComponent>(id);
    ItemSlot& slot = inventory.itemSlots.emplace();
    // The slot shares the same stored data as the first inventory entry. That identity marks the
    // entry as worn; an equal but separate pelt would not do.
    slot.item = inventory.items[0];
    slot.entityId = worn;
    // The call reports true although the worn item is left where it is: the index moves from 0 to
    // 1, past it, so the next call starts at the second pelt.
    EXPECT_TRUE(ejectNextDeathItem(ejection(id), *factory, physics, quests.questFlags, random));
    EXPECT_EQ(inventory.items.count(), 2) << "the worn item stays";
    EXPECT_EQ(inventory.deathEjectItemIndex, 1);
    // Counted only now, so that the worn pelt spawned above cannot distort the result; the
    // difference is exactly what the next call files.
    const int32_t before = filed("Pelt");
    EXPECT_TRUE(ejectNextDeathItem(ejection(id), *factory, physics, quests.questFlags, random));
    EXPECT_EQ(inventory.items.count(), 1);
    EXPECT_EQ(filed("Pelt"), before + 1);
    // One item is still in the inventory, but it is the worn one behind the index. False therefore
    // means nothing more can be thrown, not that the inventory is empty.
    EXPECT_FALSE(ejectNextDeathItem(ejection(id), *factory, physics, quests.questFlags, random)) << "nothing left";
}

TEST_F(Life, APlayerKeepsWhatIsLeftAfterTwentyItems)
{
    const int32_t id = spawn("Mortal");
    giveInventory(id);
    addItem(id);
    InventoryComponent& inventory = *get<InventoryComponent>(id);
    // Starts at the limit instead of throwing twenty items first. The one item left must then
    // stay, because the entity is passed as a player.
    inventory.deathEjectedItemCount = kMostPlayerDeathItems;
    // One empty slot is enough to keep the inventory component alive. Without slots it would be
    // removed once ejection is finished, and the reference used below would be gone with it.
    inventory.itemSlots.emplace();
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        updateDeathEjection(ejection(id, true), transaction, 0.1f, *factory, physics, coins, quests.questFlags, random);
    });
    EXPECT_EQ(inventory.items.count(), 1);
    EXPECT_TRUE(inventory.isEverythingDeathEjected) << "with item slots it is marked done";
}

TEST_F(Life, TheBodyGoesOnlyOnceItsLightEjectionDisplayAndLabelAreDone)
{
    // Each case starts from a body that is otherwise ready to go: hold spoils one condition,
    // release puts that same condition right again.
    struct Case {
        const char* what;
        std::function<void(int32_t)> hold, release;
    };
    const Case cases[] = {
        {"a fading light", [](int32_t id) { get<PointLightComponent>(id)->currentIntensity = 0.5f; },
         [](int32_t id) { get<PointLightComponent>(id)->currentIntensity = 0.0f; }},
        {"an inventory not yet out",
         [](int32_t id) {
             get<InventoryComponent>(id)->isEverythingDeathEjected = false;
             // A delay of 100 s cannot run out in a tick of 0.1 s, so the ejection stays
             // unfinished until release sets the timer to 0.
             get<InventoryComponent>(id)->deathEjectTimer = 100.0f;
         },
         [](int32_t id) { get<InventoryComponent>(id)->deathEjectTimer = 0.0f; }},
        {"a damage display behind", [](int32_t id) { get<HealthComponent>(id)->healthDamageTakenVisualization = 4.0f; },
         [](int32_t id) { get<HealthComponent>(id)->healthDamageTakenVisualization = 10.0f; }},
        {"a health change shown", [](int32_t id) { get<HealthComponent>(id)->lastHealthChanges.emplace(); },
         [](int32_t id) { get<HealthComponent>(id)->lastHealthChanges.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = mortal(10.0f);
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            kj::Entity* entity = kj::EntityDatabase::findEntity(id);
            // Mortal has none of these three. The light and the inventory are there to be held
            // back by the cases, and the InstanceComponent shows whether the body is still drawn.
            for (uint32_t type : {PointLightComponent::s_typeId, InventoryComponent::s_typeId, InstanceComponent::s_typeId})
                transaction.addComponent(entity, kjtest::makeComponent(type));
        });
        HealthComponent& health = *get<HealthComponent>(id);
        // The timer runs out on the first tick, so that from then on only the remaining conditions
        // decide when the body goes.
        health.deathTimer = 0.0f;
        health.removeEntityAfterDeath = true;
        // The damage taken is 10 as well, so the display is settled. The case that sets it to 4
        // leaves it 6 behind, more than a single tick should close.
        health.healthDamageTakenVisualization = 10.0f;
        get<InventoryComponent>(id)->isEverythingDeathEjected = true;
        // The shown label holds the body until it has faded.
        get<LabelComponent>(id)->visibility = 0.5f;
        // Must come after the settings above, since it overwrites one of them; run earlier, its
        // effect would be lost.
        c.hold(id);
        live();
        ASSERT_TRUE(exists(id));
        EXPECT_EQ(get<InstanceComponent>(id), nullptr) << "not drawn while it waits";
        c.release(id);
        // An inventory needs a tick to find itself empty.
        for (int i = 0; i < 2 && exists(id); ++i)
            live();
        EXPECT_FALSE(exists(id));
    }
}

// A body restored dead from a save whose timer had run out (below zero) goes after the load, its
// delayed spawns and flags not made again; one saved while its timer still ran, or at zero (killed
// late in a tick and saved at once), makes them when the timer runs out and then goes; a
// template's timer below zero keeps the body whatever the save holds.
TEST_F(Life, ABodySavedAfterItsTimerRanOutGoesAfterTheLoad)
{
    // One row is a template, the timer found in the save and the outcome. The template's timer
    // decides whether the body may ever go, the saved one only whether the delayed effects are
    // still owed.
    struct Case {
        const char* templateName;
        float savedTimer;
        bool flagged; // the delayed flag set and the delayed spawn made
        bool removed;
    };
    // Carcass has a timer of 1, so -0.01 in a save means that it ran out earlier: the body goes,
    // but no flag or coin is made a second time. Remains has -1 in its template, so the same -0.01
    // does not free its body.
    const Case cases[] = {
        {"Carcass", -0.01f, false, true},
        {"Carcass", 0.0f, true, true},
        {"Carcass", 0.5f, true, true},
        {"Remains", -1.0f, false, false},
        {"Remains", -0.01f, false, false},
    };
    registeredView(shared::healthView);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " " + std::to_string(c.savedTimer));
        // The flags outlive a round, so the flag set by an earlier Carcass would otherwise count
        // for the next one. The spawn descriptions are not cleared; they are compared with the
        // count taken before.
        quests.questFlags.clear();
        const int spawnsBefore = filed("Bronze");
        SpawnEntityInfo info;
        info.templateName = c.templateName;
        info.persistentData = factory->createPersistentEntityDataFromTemplate(kj::String(c.templateName));
        ASSERT_TRUE(info.persistentData);
        // Damage equal to health is what makes the restored entity dead on arrival, which the
        // isLoadedDead check confirms before any tick runs.
        info.persistentData->health = 10.0f;
        info.persistentData->healthDamageTaken = 10.0f;
        info.persistentData->deathTimer = c.savedTimer;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        ASSERT_NE(entity, nullptr);
        // The id is kept by value because the entity may be gone after the ticks below, and its
        // pointer with it.
        const int32_t id = entity->m_id;
        ASSERT_TRUE(get<HealthComponent>(id)->isLoadedDead);
        // Twenty ticks of 0.1 s make 2 s, well past the longest saved timer of 0.5 s, so a body
        // still there was kept on purpose.
        for (int tick = 0; tick < 20 && exists(id); ++tick)
            live();
        EXPECT_EQ(!exists(id), c.removed);
        EXPECT_EQ(quests.questFlags.contains(kj::String("CarcassTimerRanOut")), c.flagged);
        EXPECT_EQ(filed("Bronze") - spawnsBefore, c.flagged ? 1 : 0) << "the delayed death spawn";
    }
}

// Friends of the dead that saw it die turn on its killer: a friend not yet aggroed, near enough
// to the dead and to the killer, when the killer is no friend of theirs or the dead was their
// master.
TEST_F(Life, FriendsTakeUpTheFightOfTheDead)
{
    struct Case {
        const char* what;
        float friendAt;   // along x from the dead
        float killerAt;   // along x from the dead
        bool aggroed;     // the friend already fights
        bool deadIsFriend;
        bool killerIsFriend;
        bool deadIsMaster;
        bool hasFactions; // the friend stands for a faction now
        bool alerted;
    };
    // The aggro distance is 10. In the first row the friend is 4 from the dead and 4 from the
    // killer. At 11 it is too far from the dead, though only 3 from the killer. At -4 with the
    // killer at 7 it is near the dead but 11 from the killer. The other rows keep the good
    // distances and change one or two relations.
    const Case cases[] = {
        {"a friend nearby", 4, 8, false, true, false, false, true, true},
        {"already fighting", 4, 8, true, true, false, false, true, false},
        {"the dead too far", 11, 8, false, true, false, false, true, false},
        {"the killer too far from the friend", -4, 7, false, true, false, false, true, false},
        {"the dead no friend", 4, 8, false, false, false, false, true, false},
        {"the killer a friend too", 4, 8, false, true, true, false, true, false},
        {"the killer a friend, the dead the master", 4, 8, false, true, true, true, true, true},
        {"no faction of its own", 4, 8, false, true, false, false, false, false},
    };
    registeredView(shared::healthView);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t dead = spawn("Packmate", {20.0f, 20.0f, 1.0f});
        const int32_t mate = spawn("Packmate", {20.0f + c.friendAt, 20.0f, 1.0f});
        const int32_t killer = spawn("Villager", {20.0f + c.killerAt, 20.0f, 1.0f});
        setFactions(dead, {"Pack"});
        FactionComponent& faction = *get<FactionComponent>(mate);
        // An empty set of bits means the friend stands for no faction at the moment; that alone
        // keeps it out of the fight, even though it still counts Pack as friends.
        faction.factionBits = c.hasFactions ? bits({"Pack"}) : FactionBits();
        faction.friendFactionBits = bits(c.deadIsFriend ? std::initializer_list<const char*>{"Pack"}
                                                        : std::initializer_list<const char*>{"Herd"});
        // Adds the killer's faction to the friends already set, so the dead remains a friend as
        // well. Assigning instead of combining would turn this into a different case.
        if (c.killerIsFriend)
            faction.friendFactionBits = faction.friendFactionBits | bits({"Bandits"});
        if (c.deadIsMaster)
            faction.masterFactionBits = bits({"Pack"});
        get<CharacterMotionComponent>(mate)->aggroed = c.aggroed;
        // The killer is known only through this entry in the dead one's aggro list; the damage
        // below is set directly and names nobody. The entry carries the killer's faction bits,
        // which are compared with the friend's.
        AggroListItem& blow = get<AIControlComponent>(dead)->s.aggroList.emplace();
        blow.entityId = killer;
        blow.factions = bits({"Bandits"});
        blow.isAggroedAt = true;
        // The friend stands in the dead one's sight.
        kj::PhysicsShape* sight = get<SightComponent>(dead)->sensorShape.get();
        ASSERT_NE(sight, nullptr);
        // Overlaps from earlier rounds would still name those rounds' sensors and bodies. After
        // this only the pair made below is left. No physics step runs here, so the overlap has to
        // be filed by hand.
        physics.triggerOverlaps.clear();
        kj::PhysicsContext::OverlapInfo seen;
        seen.shape = sight;
        seen.otherActor = get<PhysicsComponent>(mate)->body.get();
        physics.triggerOverlaps.emplace(sight, seen);
        get<HealthComponent>(dead)->healthDamageTaken = 10.0f;
        live();
        ASSERT_TRUE(get<HealthComponent>(dead)->isNowDead);
        const AIControlComponent& ai = *get<AIControlComponent>(mate);
        EXPECT_EQ(ai.s.wasAttacked, c.alerted);
        // The emptiness check comes first, since reading the first entry of an empty list would be
        // invalid; for the rows without an alert the list may well be empty.
        EXPECT_EQ(!ai.s.aggroList.isEmpty() && ai.s.aggroList[0].entityId == killer, c.alerted);
    }
}

// The player does not die in the cobolds' ending world while a display is there: his health comes
// back, and once no caption shows he is sent to the fox's entrance with the text of burnt paws.
// Elsewhere, without a display, or for anyone but the player, death is death.
TEST_F(Life, ThePlayerInTheCoboldWorldIsSentBackInsteadOfDying)
{
    struct Case {
        const char* what;
        const char* templateName;
        const char* world;
        bool hasHud;
        bool hasCaption;
        bool dies;
        bool sentBack;
    };
    // Only the first two rows meet all three conditions: the player, the ending world and a
    // display. They differ in the caption, which delays the return but not the healing. Each later
    // row breaks one condition and must end in death.
    const Case cases[] = {
        {"a caption shows", "Hero", "World-Ending-Cobold-001", true, true, false, false},
        {"no caption", "Hero", "World-Ending-Cobold-001", true, false, false, true},
        {"no display", "Hero", "World-Ending-Cobold-001", false, false, true, false},
        {"another world", "Hero", "World-Trevinor", true, false, true, false},
        {"not the player", "Villager", "World-Ending-Cobold-001", true, false, true, false},
    };
    registeredView(shared::healthView);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = spawn(c.templateName);
        // Used only to prepare the damage. After the update the component may be gone, so it is
        // fetched again there.
        HealthComponent* spent = get<HealthComponent>(id);
        spent->healthDamageTaken = spent->health;
        spent->healthDamageTakenVisualization = spent->health;
        // LifeWorld keeps a pointer to this string, so it has to live until updateLife has
        // returned.
        const kj::String world(c.world);
        std::vector<std::string> texts;
        LifeWorld life;
        life.worldName = &world;
        life.hasHud = c.hasHud;
        life.hasActiveCaption = c.hasCaption;
        // Records the name instead of showing a text, which lets the test check both that it was
        // asked for and that it was asked for only once.
        life.startText = [&texts](const kj::String& name) {
            texts.emplace_back(name.cStr());
            return true;
        };
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateLife(transaction, 0.1f, *factory, physics, nullptr, coins, quests.questFlags, life);
        });
        // The dead one is stripped, and gone at once (its timer is 0); the living one healed.
        const HealthComponent* health = get<HealthComponent>(id);
        EXPECT_EQ(!health || health->isNowDead, c.dies);
        // Both values must be zero: healing the damage alone would leave the display running down
        // from a full bar of damage.
        EXPECT_EQ(health && health->healthDamageTaken == 0.0f && health->healthDamageTakenVisualization == 0.0f,
                  !c.dies);
        const PlayerControlComponent* control = get<PlayerControlComponent>(id);
        EXPECT_EQ(control && control->teleportToEntrance == "Entrance_Fox_Alternative" &&
                      control->isCameraOrientedToPlayerOnTeleport,
                  c.sentBack);
        EXPECT_EQ(texts, c.sentBack ? std::vector<std::string>{"YouBurnYourPawsWithCobolds"} : std::vector<std::string>{});
    }
}

// The game's wolf: brought to zero health it plays "Death", throws out its coins one by one and
// then its pelt, and is gone.
class WolfDeath : public Life {
public:
    // Packs the game's data into the archive, so that the test below can load the real templates
    // from it.
    void writeArchive() override { dir.packGameData(); }
};

TEST_F(WolfDeath, TheWolfFallsDropsItsCoinsAndPeltAndIsGone)
{
    kj::AutoPtr<kj::EntityTemplateLibrary> game = loadEntityTemplates(*mountDataArchive(), nullptr);
    ASSERT_TRUE(game);
    // The new factory starts without the connections the fixture had made, so the quest storage
    // and the physics have to be set again before anything is spawned.
    factory.reset(new EntityFactory(game.get(), &config, &params, {64.0f, 64.0f}));
    factory->questStorage = &quests;
    factory->physics = &physics;
    coins = names({"CopperCoin", "BronzeCoin", "SilverCoin"});
    registeredView(shared::healthView);
    const int32_t wolf = spawn("Wolf", {10.0f, 10.0f, 1.0f});
    ASSERT_NE(wolf, -1);
    InventoryComponent& inventory = *get<InventoryComponent>(wolf);
    inventory.items.append(factory->createPersistentEntityDataFromTemplate(kj::String("WolfPelt")));
    // Only checked to be above zero: the amount comes from the game's template, so the test relies
    // on the pattern of coins rather than on a fixed number.
    const int32_t money = inventory.money;
    ASSERT_GT(money, 0);
    HealthComponent& health = *get<HealthComponent>(wolf);
    health.healthDamageTaken = health.health;
    // The display starts settled; otherwise the body would also wait for it to catch up with the
    // damage.
    health.healthDamageTakenVisualization = health.health;

    live(1.0f / 60.0f);
    EXPECT_TRUE(findActionDesc("Death", *get<ActionComponent>(wolf))->isUseRequested);
    EXPECT_TRUE(quests.questFlags.contains(kj::String("A wolf was killed")));
    std::vector<int> coinsOut;
    int peltAt = -1;
    // At most 600 ticks of a sixtieth of a second, that is 10 s, for everything to come out and
    // the body to go.
    for (int tick = 0; tick < 600 && exists(wolf); ++tick) {
        live(1.0f / 60.0f);
        const int out = filed("CopperCoin") + filed("BronzeCoin") + filed("SilverCoin");
        // Stores the total only when it changes, so the list holds one entry per change and shows
        // every jump. Two coins in one tick would appear as a step of 2 and fail below.
        if (coinsOut.empty() || out != coinsOut.back())
            coinsOut.push_back(out);
        // Remembers how long the coin list was when the pelt first appeared. A coin thrown later
        // would lengthen the list, and the two lengths would no longer agree at the end.
        if (peltAt < 0 && filed("WolfPelt") > 0)
            peltAt = int(coinsOut.size());
    }
    EXPECT_FALSE(exists(wolf)) << "gone once everything is out";
    // One coin at a time, and the pelt after the last of them.
    for (size_t i = 1; i < coinsOut.size(); ++i)
        EXPECT_EQ(coinsOut[i], coinsOut[i - 1] + 1);
    EXPECT_GT(coinsOut.back(), 1);
    EXPECT_EQ(peltAt, int(coinsOut.size()));
    EXPECT_EQ(filed("WolfPelt"), 1);
}

} // namespace
