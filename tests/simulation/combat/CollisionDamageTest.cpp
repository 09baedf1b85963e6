// Collisions: thrown bodies that hurt what they hit (each entity once, themselves at their first
// contact, ended by the ground), bodies that stick where they strike, and frozen props that wake
// when touched and wake what touches them.
#include "simulation/combat/CollisionDamage.h"

#include "engine/physics/PhysicsShape.h"

#include "../CombatSupport.h"

#include <algorithm>
#include <functional>

namespace {

using kjtest::CombatTest;

// Most tests here write contacts by hand with touch() and then run the damage update, so a case
// needs no real collision. The thrown crate test is the exception and steps the physics.
class Collisions : public CombatTest {
public:
    // The spear inherits the crate's collision damage of 7 and adds an item damage of 12, which
    // the test of the greater value relies on. The tree has a transform and a body but no health,
    // so it is something to stick in and not a character.
    std::string extraTemplates() const override
    {
        return R"(
ThrownCrate : Dummy {
    PhysicsComponent { mass = 4 materialName = 'Wood' }
    HealthComponent { health = 20 }
    CollisionDamageComponent { dealDamage = 7 internalDamage = 2 isActive = true logicalOriginatorId = 99 }
}
Spear : ThrownCrate { ItemComponent { damage = 12 } }
Arrow : Dummy { PhysicsComponent { mass = 1 isAttachedOnImpact = true } }
Tree { TransformComponent {} PhysicsComponent { shapes = { 'Trunk' : { type = Box boxExtents = (0.3, 0.3, 3) } } } }
FrozenCrate : Dummy { PhysicsComponent { isDynamicOnTouch = true mass = 5 } }
)";
    }
    // The body of a touched the body of b (or the static world for -1) in the last step.
    void touch(int32_t a, int32_t b, const kj::Vector3<float>& point = {})
    {
        // Files one direction only, with the body of a as the key. A test that needs both sides,
        // as in the stack of crates, calls this twice with the ids swapped.
        kj::PhysicsContext::CollisionInfo contact;
        contact.otherActor = b == -1 ? wall() : get<PhysicsComponent>(b)->body.get();
        contact.point = point;
        // The stable sort keeps contacts of the same body in the order they were filed. std::less
        // also gives an order for unrelated pointers, which a bare < does not guarantee.
        physics.contacts.emplace_back(get<PhysicsComponent>(a)->body.get(), contact);
        // Sorted by body, as a step leaves them: they are looked up by range.
        std::stable_sort(physics.contacts.begin(), physics.contacts.end(),
                         [](const auto& x, const auto& y) { return std::less<>()(x.first, y.first); });
    }
    // Created on first use and then kept, so several touches of the ground in a test share one
    // body.
    kj::PhysicsBody* wall()
    {
        if (!ground) {
            ground = kj::createBody(physics, false, {}, kj::Quaternion(), -1);
            physics.queues.actorsToAdd.append(ground);
        }
        return ground;
    }
    // Contacts hold raw body pointers, so they are dropped before the bodies go. No entity owns
    // the ground body, so it has to be queued for removal and release here, ahead of the base
    // tear-down.
    void TearDown() override
    {
        physics.contacts.clear();
        if (ground) {
            physics.queues.actorsToRemove.append(ground);
            physics.queues.actorsToRelease.append(ground);
        }
        CombatTest::TearDown();
    }
    // The id must belong to an entity with health, since the component is used without a check.
    static float taken(int32_t id) { return get<HealthComponent>(id)->healthDamageTaken; }

    kj::PhysicsBody* ground = nullptr;
};

// Goes the whole way: a spawn through the factory, real physics steps, and contacts the steps
// produce themselves.
TEST_F(Collisions, AThrownCrateDealsCollisionDamageWhenItHits)
{
    const int32_t target = spawn("Dummy", {2.5f, 0, 1});
    // Thrown as the factory throws: a start impulse along +x at 30 units a second.
    SpawnEntityInfo info;
    info.templateName = "ThrownCrate";
    info.position = {0, 0, 1};
    info.startImpulseDir = {1, 0, 0};
    info.startImpulseMagnitude = 30.0f;
    info.startImpulseTorqueCoordinateSpace = CoordinateSpace::World;
    info.logicalOriginatorId = 99;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    const int32_t crate = factory->spawn(transaction, info)->m_id;
    transaction.commit();
    // The damage update follows each step because it reads the contacts of that step. The loop
    // ends at the first damage, and the limit of 30 rounds turns a miss into a failed check
    // instead of an endless loop.
    for (int32_t i = 0; i < 30 && taken(target) == 0.0f; ++i) {
        step();
        GameSystems::updateCollisionDamage(1.0f / 60.0f, physics);
    }
    EXPECT_FLOAT_EQ(taken(target), 7.0f);
    EXPECT_FLOAT_EQ(taken(crate), 2.0f) << "its own damage at its first contact";
    ASSERT_FALSE(get<HealthComponent>(target)->hitCounters.isEmpty());
    // The blow is credited to the logical originator of the throw and not to the crate.
    EXPECT_EQ(get<HealthComponent>(target)->hitCounters[0].dealerId, 99);
}

// Two passes hit three villagers, with the first one touched in both. It must stay at 7 and not
// reach 14, and the boulder takes its own 2 once although it has four contacts.
TEST_F(Collisions, EachEntityOnceItselfOnlyFirstAndTheGroundEndsIt)
{
    const int32_t boulder = spawn("ThrownCrate");
    const int32_t a = spawn("Villager", {1, 0, 0});
    const int32_t b = spawn("Villager", {2, 0, 0});
    const int32_t c = spawn("Villager", {3, 0, 0});
    touch(boulder, a);
    touch(boulder, b);
    GameSystems::updateCollisionDamage(0.0f, physics);
    // No physics step runs here to replace the contacts, so the test clears them; the second pass
    // then sees only a again and the new c.
    physics.contacts.clear();
    touch(boulder, a);
    touch(boulder, c);
    GameSystems::updateCollisionDamage(0.0f, physics);
    for (int32_t id : {a, b, c})
        EXPECT_FLOAT_EQ(taken(id), 7.0f) << id;
    EXPECT_FLOAT_EQ(taken(boulder), 2.0f);
    CollisionDamageComponent& damage = *get<CollisionDamageComponent>(boulder);
    EXPECT_EQ(damage.hitCount, 3);
    physics.contacts.clear();
    // Hitting the static world ends the throw: the damage is switched off, and the list of
    // entities already hit and the count are emptied with it.
    touch(boulder, -1);
    GameSystems::updateCollisionDamage(0.0f, physics);
    EXPECT_FALSE(damage.isActive);
    EXPECT_TRUE(damage.affectedEntityIds.isEmpty());
    EXPECT_EQ(damage.hitCount, 0);
}

// The greater of the two values counts, not their sum: 12 from the item against 7 from the
// collision damage gives 12, not 19.
TEST_F(Collisions, AnItemDealsItsOwnDamageWhenGreater)
{
    const int32_t spear = spawn("Spear");
    const int32_t target = spawn("Dummy", {1, 0, 0});
    touch(spear, target);
    GameSystems::updateCollisionDamage(0.0f, physics);
    EXPECT_FLOAT_EQ(taken(target), 12.0f);
}

TEST_F(Collisions, AnArrowSticksToATreeWhereItWasBeforeTheStep)
{
    const int32_t tree = spawn("Tree", {4, 0, 0});
    const int32_t arrow = spawn("Arrow", {3.9f, 0, 1});
    const int32_t villager = spawn("Villager", {3, 0, 1});
    // A character of the motion view: it has an instance too.
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        transaction.addComponent(kj::EntityDatabase::findEntity(villager),
                                 kjtest::makeComponent(InstanceComponent::s_typeId));
    });
    get<PhysicsComponent>(arrow)->isDynamic = true;
    TransformComponent& t = *get<TransformComponent>(arrow);
    // The two positions differ on purpose: the arrow must stick at 3.5, where it was before the
    // step, and not at 3.9, where the step left it.
    t.previousPosition = {3.5f, 0, 1};
    t.position = {3.9f, 0, 1};
    touch(arrow, villager);
    GameSystems::updateCollisionDamage(0.0f, physics);
    EXPECT_NE(get<PhysicsComponent>(arrow), nullptr) << "characters are passed over";
    // The villager's contact is still listed, and ahead of the tree's. The update therefore has to
    // pass over the character and go on to the next contact.
    touch(arrow, tree);
    GameSystems::updateCollisionDamage(0.0f, physics);
    EXPECT_EQ(get<PhysicsComponent>(arrow), nullptr);
    const AttachmentComponent* attachment = get<AttachmentComponent>(arrow);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->parentEntityId, tree);
    EXPECT_TRUE(attachment->removeIfNoParent);
    EXPECT_TRUE(attachment->isTransferAllowed);
    // The offset is the previous position relative to the tree: 3.5 - 4 = -0.5 along x and 1 - 0 =
    // 1 along z.
    EXPECT_NEAR(attachment->positionOffset.x, -0.5f, 1e-5f);
    EXPECT_NEAR(attachment->positionOffset.z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(get<TransformComponent>(arrow)->position.x, 3.5f);
}

// Losing its physics component is what freezes the arrow. The ground has no entity to serve as a
// parent, so no attachment is made.
TEST_F(Collisions, AnArrowInTheGroundIsFrozenWithoutAnAttachment)
{
    const int32_t arrow = spawn("Arrow", {0, 0, 1});
    get<PhysicsComponent>(arrow)->isDynamic = true;
    touch(arrow, -1);
    GameSystems::updateCollisionDamage(0.0f, physics);
    EXPECT_EQ(get<PhysicsComponent>(arrow), nullptr);
    EXPECT_EQ(get<AttachmentComponent>(arrow), nullptr);
}

// Only a is woken directly. It touches b but not c, so c can wake only if the waking travels on
// from b.
TEST_F(Collisions, TouchingOneFrozenCrateWakesTheStack)
{
    const int32_t a = spawn("FrozenCrate", {0, 0, 0.5f});
    const int32_t b = spawn("FrozenCrate", {0, 0, 1.5f});
    const int32_t c = spawn("FrozenCrate", {0, 0, 2.5f});
    const int32_t apart = spawn("FrozenCrate", {5, 0, 0.5f});
    touch(a, b);
    touch(b, a);
    touch(b, c);
    touch(c, b);
    const shared::PhysicsViewCursor* row = shared::physicsView.find(a);
    ASSERT_NE(row, nullptr);
    makeDynamicOnTouch(*row, physics);
    for (int32_t id : {a, b, c}) {
        const PhysicsComponent& body = *get<PhysicsComponent>(id);
        EXPECT_FALSE(body.isDynamicOnTouch) << id;
        // Each woken crate has the timer set, the ones reached through a neighbour as well as the
        // first.
        EXPECT_FLOAT_EQ(body.propagateDynamicStateOnTouchTimer, 0.25f);
        EXPECT_FALSE(kj::isKinematic(*body.body));
        // The filter word is a set of bits, so a mask tests the one for collision reports and
        // leaves the others open.
        for (const auto& entry : body.namedShapes)
            EXPECT_NE(entry.value->simulationFilterData.word0 & kj::kCollisionReportsTriggers, 0u);
    }
    EXPECT_TRUE(get<PhysicsComponent>(apart)->isDynamicOnTouch);
}

// Calls the function on bare components without entities, with null for the optional ones not
// under test. Of 12 damage only the remaining 10 health is taken, and an armour of 100 neither
// reduces it nor wears down.
TEST_F(Collisions, CollisionDamageKnowsNoArmourAndMarksTheDeadForExperience)
{
    HealthComponent health;
    health.health = 10.0f;
    health.armor = 100.0f;
    ExperienceComponent experience;
    CharacterMotionComponent motion;
    applyCollisionDamage(12.0f, 5, {1, 2, 3}, health, nullptr, nullptr, nullptr, &experience, &motion);
    EXPECT_FLOAT_EQ(health.healthDamageTaken, 10.0f);
    EXPECT_FLOAT_EQ(health.armorDamageTaken, 0.0f);
    EXPECT_TRUE(health.isDamaged);
    EXPECT_TRUE(experience.isExperienceGrantingRequested);
    EXPECT_FLOAT_EQ(motion.momentaryTractionScale, 0.0f);
    // Lowered by hand, because the first call raised it; only then does the second check show that
    // a hit on the dead does nothing.
    health.isDamaged = false;
    applyCollisionDamage(12.0f, 5, {1, 2, 3}, health, nullptr, nullptr, nullptr, &experience, &motion);
    EXPECT_FALSE(health.isDamaged) << "the dead take no more";
}

} // namespace
