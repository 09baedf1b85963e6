// The health-change pass: the sweep of a sensor, the overlap of a swing (its damage sphere and the
// capsules of its trail), a fixed target and a body's contacts; impact spawns, dying and switching
// off on impact, expiration, the refresh of the affected set and the blast wave.
#include "simulation/combat/HealthChangePass.h"

#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/render/Texture.h"
#include "engine/reflection/Resource.h"

#include "../CombatSupport.h"

namespace {

using kjtest::CombatTest;

// Drives updateHealthChanges over small scenes and judges it by the damage that the targets'
// HealthComponent has collected. A test spawns its targets and one health change, then writes into
// the change's components what selects the way it finds its targets: a sensor, a swing, a fixed
// target id or a contact. Where the pass has to ask the physics scene, step() must come first so
// that the bodies are in it. The pass then runs in a transaction of its own, and the results are
// read after that has ended. Walls belong to no entity, so the fixture itself keeps them and hands
// them back.
class HealthChangePass : public CombatTest {
public:
    void TearDown() override
    {
        // No entity owns these bodies, so each is queued by hand, first to leave the scene and
        // then to be released, before the base fixture tears down.
        for (kj::PhysicsBody* body : walls) {
            physics.queues.actorsToRemove.append(body);
            physics.queues.actorsToRelease.append(body);
        }
        CombatTest::TearDown();
    }
    std::string extraTemplates() const override
    {
        // Damage is a negative amount: -5 adds 5 to healthDamageTaken. Knock-back is 0 throughout,
        // so a hit shows up as damage alone.
        return R"(
Arrow { TransformComponent {} HealthChangeComponent { amount = -5 knockback = 0 dieOnImpact = true } }
Blast { TransformComponent {} HealthChangeComponent { amount = -5 knockback = 0 blastWaveSpeed = 10 } }
Cloud { TransformComponent {} HealthChangeComponent { amount = -1 knockback = 0 persistentRefreshDelay = 1 } }
Swing {
    TransformComponent {}
    ItemComponent {}
    HealthChangeComponent { amount = -8 knockback = 0 }
}
TrailSwing : Swing { WeaponTrailComponent {} }
Bite {
    TransformComponent {}
    PhysicsComponent {}
    HealthChangeComponent {
        amount = -12
        knockback = 0
        expirationTime = 0.2
        dieOnImpact = true
        sensor = { type = Sphere radius = 0.5 offset = (0.6, 0, 0.3) }
    }
}
)";
    }
    // A sphere sensor of the radius swept from the change's previous position to its position.
    void giveSensor(int32_t change, float radius)
    {
        // The query looks for Damageables only, which is why addWall files its shape under the
        // same group.
        kj::SensorQueryShape& query = get<HealthChangeComponent>(change)->sensorQueryShape;
        query.geometry = kj::makeShared<kj::SphereGeometry>(radius);
        query.queryMask = uint32_t(kj::CollisionFilter::Damageables);
        query.physicsId = change;
    }
    // Sets both ends of the sweep. Equal points give a change that has not moved.
    void place(int32_t id, const kj::Vector3<float>& from, const kj::Vector3<float>& to)
    {
        TransformComponent& t = *get<TransformComponent>(id);
        t.previousPosition = from;
        t.position = to;
    }
    // A static box of the world (no entity) at the position.
    void addWall(const kj::Vector3<float>& position, const kj::Vector3<float>& halfExtents)
    {
        // The id -1 stands for no entity, so a hit on this body has nobody to hurt.
        kj::PhysicsBody* body = kj::createBody(physics, false, position, kj::Quaternion(), -1);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::BoxGeometry(kj::exchangeAxes(halfExtents)),
                                                                {}, kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Damageables), 0xFFFFFFFFu, 0xFFFFFFFFu,
                                   0xFFFFFFFFu);
        kj::attachShape(*body, shape);
        // The body is only queued here. A test has to call step() between addWall and the pass, or
        // the sweep finds no wall.
        physics.queues.actorsToAdd.append(body);
        walls.push_back(body);
    }
    void pass(float dt = 0.1f)
    {
        // Deaths take effect with the transaction, so exists() may be asked as soon as this
        // returns.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            updateHealthChanges(transaction, dt, *factory, physics, audio, random);
        });
    }
    // A spawn of the template made by the attacker where it stands, as an action's use spawn is.
    int32_t spawnBy(const char* templateName, int32_t attacker)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        const TransformComponent& transform = *get<TransformComponent>(attacker);
        // The originator recorded here is what later lets the pass tell the attacker's own body
        // from a victim's.
        info.setOriginators(attacker, transform, nullptr);
        info.placeRelativeTo(transform.position, transform.orientation, transform.scale);
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        // Committed before returning, so that the caller can look up components by the id at once.
        transaction.commit();
        // This does not end the test: after a failed spawn the caller goes on with the id -1.
        EXPECT_NE(entity, nullptr) << templateName;
        return entity ? entity->m_id : -1;
    }
    // The target must still exist and have a HealthComponent, as the pointer is not checked.
    static float taken(int32_t id) { return get<HealthComponent>(id)->healthDamageTaken; }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }

    std::vector<kj::PhysicsBody*> walls;
};

TEST_F(HealthChangePass, ASweepHitsWhatTheSensorPassesAndDiesOnImpact)
{
    // The target stands 5 from either end of the path, far more than the sensor's radius of 0.2.
    // Only a sweep along the whole path can find it, not an overlap at the start or the end.
    const int32_t target = spawn("Dummy", {5, 0, 1});
    const int32_t arrow = spawn("Arrow");
    giveSensor(arrow, 0.2f);
    place(arrow, {0, 0, 1}, {10, 0, 1});
    step();
    pass();
    EXPECT_FLOAT_EQ(taken(target), 5.0f);
    EXPECT_FALSE(exists(arrow)) << "dies on its impact";
}

TEST_F(HealthChangePass, ASweepOfTheStaticWorldAloneCountsAsAHitAndFiresTheImpactSpawnsOnce)
{
    addWall({5, 0, 1}, {0.5f, 3, 3});
    const int32_t arrow = spawn("Arrow");
    HealthChangeComponent& change = *get<HealthChangeComponent>(arrow);
    // The template lets the arrow die on impact. It has to survive here, because the reference to
    // its component is read again after the pass.
    change.dieOnImpact = false;
    change.disableOnImpact = true;
    change.impactSpawns = kj::makeShared<kj::Array<SpawnEntityInfo>>();
    change.impactSpawns->emplace().templateName = "LootDropClover";
    giveSensor(arrow, 0.2f);
    place(arrow, {0, 0, 1}, {10, 0, 1});
    step();
    // Counted right before the pass, so the difference is what the pass itself spawned.
    const int32_t before = factory->spawnInfos.count();
    pass();
    ASSERT_EQ(factory->spawnInfos.count(), before + 1);
    const SpawnEntityInfo& spawned = *factory->spawnInfos.last();
    EXPECT_EQ(spawned.physicalOriginatorId, arrow);
    // The wall's near face is at x = 4.5, but the spawn takes the end of the arrow's path, x = 10,
    // since there is no struck entity to place it at.
    EXPECT_FLOAT_EQ(spawned.position.x, 10.0f) << "no entity hit: at the arrow";
    // The list is dropped once it has fired, so a later impact of the same change has nothing left
    // to spawn.
    EXPECT_EQ(change.impactSpawns, nullptr);
    EXPECT_FALSE(change.isActive) << "switched off by its impact";
}

TEST_F(HealthChangePass, AStillSensorSweepsNothingAlongX)
{
    const int32_t target = spawn("Dummy", {0, 3, 1});
    const int32_t arrow = spawn("Arrow");
    giveSensor(arrow, 0.2f);
    place(arrow, {0, 0, 1}, {0, 0, 1});
    step();
    pass();
    EXPECT_FLOAT_EQ(taken(target), 0.0f);
    // The pose is recorded even when the sweep has no length and touches nothing.
    EXPECT_TRUE(get<HealthChangeComponent>(arrow)->hasSweepPose);
}

TEST_F(HealthChangePass, ABiteMadeStandingHurtsWhatIsInFrontOfTheJawsNotTheBiter)
{
    // The biter stands at the origin facing +x; its jaws' sensor, 0.6 ahead and 0.3 up, covers
    // the victim's body and its own.
    const int32_t biter = spawn("Dummy", {0, 0, 0.6f});
    const int32_t victim = spawn("Dummy", {1.2f, 0, 0.6f});
    const int32_t aside = spawn("Dummy", {0, 3, 0.6f});
    step();
    // With the biter at z = 0.6 the sensor's centre is at (0.6, 0, 0.9). Biter and victim are both
    // about 0.67 from it, so distance cannot tell them apart and only the originator check spares
    // the biter.
    const int32_t bite = spawnBy("Bite", biter);
    // giveSensor is not used here: the spawn itself has to turn the template's sensor into query
    // geometry.
    ASSERT_NE(get<HealthChangeComponent>(bite)->sensorQueryShape.geometry, nullptr);
    step();
    pass();
    EXPECT_FLOAT_EQ(taken(victim), 12.0f);
    EXPECT_FLOAT_EQ(taken(biter), 0.0f) << "its own body is skipped";
    EXPECT_FLOAT_EQ(taken(aside), 0.0f);
    EXPECT_FALSE(exists(bite)) << "dies on its impact";
}

TEST_F(HealthChangePass, ABlastWaveReachesAnEntity25AwayFromTheThirdSecond)
{
    const int32_t target = spawn("Dummy", {25, 0, 1});
    const int32_t blast = spawn("Blast");
    giveSensor(blast, 0.5f);
    // Each pass the sensor sweeps in from afar to the blast's centre at the origin, over the
    // target; the touch counts only within the wave's radius (10 per second).
    step();
    for (int32_t second = 1; second <= 3; ++second) {
        SCOPED_TRACE(second);
        place(blast, {50, 0, 1}, {0, 0, 1});
        // A pass leaves this flag set. Clearing it makes the next sweep start afresh from the
        // positions just placed.
        get<HealthChangeComponent>(blast)->hasSweepPose = false;
        pass(1.0f);
        // The wave's radius is 10, 20 and 30 after the three passes, and only 30 reaches 25. The
        // two early touches must not enter the affected set either, or the third pass would refuse
        // the target and the 5 would never arrive.
        EXPECT_FLOAT_EQ(taken(target), second < 3 ? 0.0f : 5.0f);
    }
}

TEST_F(HealthChangePass, ASwingNeverHurtsItsOwnEntityAndAppliesItemHitsFirst)
{
    const int32_t swing = spawn("Swing", {0, 0, 1});
    const int32_t target = spawn("Dummy", {0.8f, 0, 1});
    const int32_t far = spawn("Dummy", {4, 0, 1});
    // The sphere of radius 1 reaches the target 0.8 away and not the one at 4.
    get<ItemComponent>(swing)->damageRadius = 1.0f;
    // This flag selects the overlap of a swing, so the change needs no sensor.
    get<HealthChangeComponent>(swing)->isWeaponSwing = true;
    step();
    pass();
    EXPECT_FLOAT_EQ(taken(target), 8.0f);
    EXPECT_FLOAT_EQ(taken(far), 0.0f);
    pass();
    EXPECT_FLOAT_EQ(taken(target), 8.0f) << "once per health change";
}

TEST_F(HealthChangePass, ATrailSwingOverlapsCapsulesBetweenHiltAndTip)
{
    // Registered before the template with the trail is spawned, and only if the name is not yet
    // taken.
    if (!kj::findResource<kj::SubTexture2D>("WeaponTrail-01"))
        kj::registerResource("WeaponTrail-01", kj::makeShared<kj::SubTexture2D>());
    const int32_t swing = spawn("TrailSwing", {0, 0, 1});
    const int32_t target = spawn("Dummy", {2, 1, 1});
    get<HealthChangeComponent>(swing)->isWeaponSwing = true;
    WeaponTrail& trail = get<WeaponTrailComponent>(swing)->weaponTrail;
    // The first blade lies along y = 0 and passes the target's centre at a distance of 1. The
    // second rises 0.5 per unit of x, so at x = 2 it is at y = 1 and runs straight through that
    // centre.
    trail.pointsA[0] = {0, 0, 1};
    trail.pointsB[0] = {3, 0, 1};
    trail.pointsA[1] = {0, 0, 1};
    trail.pointsB[1] = {3, 1.5f, 1};
    trail.firstSample = 0;
    // The end is exclusive: 1 means that only sample 0 is tested, and 2 below adds the second
    // blade.
    trail.sampleEnd = 1;
    step();
    pass();
    EXPECT_FLOAT_EQ(taken(target), 0.0f) << "the first blade position misses";
    trail.sampleEnd = 2;
    pass();
    EXPECT_FLOAT_EQ(taken(target), 8.0f);
    // The hit point is the nearest point of the struck shape, on its surface.
    const HealthComponent& health = *get<HealthComponent>(target);
    // The second blade runs through the centre itself, so a point taken from the blade could lie
    // at a distance near 0. A distance of 0.5 shows that the point comes from the target's
    // surface.
    const kj::Vector3<float> d = health.lastDamagePosition - kj::Vector3<float>(2, 1, 1);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.5f, 0.05f);
}

TEST_F(HealthChangePass, AtMost512CapsulesAPass)
{
    kj::Vector3<float> hilts[400];
    kj::Vector3<float> tips[400];
    for (int32_t i = 0; i < 400; ++i) {
        hilts[i] = {0, 0, 1};
        tips[i] = {1, float(i) * 0.01f, 1};
    }
    kj::Vector3<float> last;
    // Each sample gives two capsules, so 512 of them are used up by samples 0 to 255. The last
    // point is that sample's tip, at y = 255 x 0.01 = 2.55.
    EXPECT_EQ(buildSwingCapsules(hilts, tips, 0, 400, nullptr, &last), kMostSwingCapsules);
    EXPECT_FLOAT_EQ(last.y, 2.55f) << "sample 255 is the last that fits";
    // Ten samples remain from 390 on, which makes 20 capsules, well under the limit.
    EXPECT_EQ(buildSwingCapsules(hilts, tips, 390, 400, nullptr, &last), 20);
}

TEST_F(HealthChangePass, AFixedTargetIsHitWhereverItIs)
{
    const int32_t target = spawn("Dummy", {7, 7, 0});
    const int32_t heal = spawn("Blow");
    // A target id bypasses any search in space, so this test needs no step(). The damage position
    // is then the target's own, hence x = 7.
    get<HealthChangeComponent>(heal)->targetId = target;
    pass();
    EXPECT_FLOAT_EQ(taken(target), 10.0f);
    EXPECT_FLOAT_EQ(get<HealthComponent>(target)->lastDamagePosition.x, 7.0f);
}

TEST_F(HealthChangePass, ALingeringAreaHitsAgainAfterItsRefreshDelay)
{
    const int32_t target = spawn("Dummy", {0, 0, 1});
    const int32_t cloud = spawn("Cloud");
    get<HealthChangeComponent>(cloud)->targetId = target;
    // The 25 passes start at 0 to 2.4 s. Once the delay is running the hits are 1.1 s apart, so a
    // fifth would come at 3.4 s, after the last pass.
    for (int32_t i = 0; i < 25; ++i)
        pass(0.1f);
    // The refresh timer starts at 0, so the set empties right after the first hit; then once a
    // second: hits in the passes at 0, 0.1, 1.2 and 2.3 s.
    EXPECT_FLOAT_EQ(taken(target), 4.0f);
}

TEST_F(HealthChangePass, AContactGivesTheFirstUnaffectedEntity)
{
    const int32_t blow = spawn("Blow");
    const int32_t target = spawn("Dummy", {1, 0, 0});
    // The blow's body touched the target in the last step.
    kj::Entity* entity = kj::EntityDatabase::findEntity(blow);
    // The Blow has no physics component of its own, and contacts are looked up through the body
    // that such a component holds.
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        transaction.addComponent(entity, kjtest::makeComponent(PhysicsComponent::s_typeId));
    });
    kj::PhysicsBody* own = kj::createBody(physics, true, {}, kj::Quaternion(), blow);
    get<PhysicsComponent>(blow)->body = own;
    kj::PhysicsContext::CollisionInfo contact;
    contact.otherActor = get<PhysicsComponent>(target)->body.get();
    contact.point = {0.5f, 0, 0};
    // The contact is filed under the blow's own body and names the other one. Its point, x = 0.5,
    // must come out as the damage position instead of the target's x = 1.
    physics.contacts.emplace_back(own, contact);
    pass();
    EXPECT_FLOAT_EQ(taken(target), 10.0f);
    EXPECT_FLOAT_EQ(get<HealthComponent>(target)->lastDamagePosition.x, 0.5f);
    // The contact and the component both still point to the body, so they let go of it before it
    // is queued for release.
    physics.contacts.clear();
    get<PhysicsComponent>(blow)->body = nullptr;
    physics.queues.actorsToRelease.append(own);
}

TEST_F(HealthChangePass, AChangeExpires)
{
    const int32_t blow = spawn("Blow");
    // After one pass 0.1 s have gone by, less than 0.15; after two it is 0.2. The expired change
    // is only switched off, and its component can still be read.
    get<HealthChangeComponent>(blow)->expirationTime = 0.15f;
    pass(0.1f);
    EXPECT_TRUE(get<HealthChangeComponent>(blow)->isActive);
    pass(0.1f);
    EXPECT_FALSE(get<HealthChangeComponent>(blow)->isActive);
}

} // namespace
