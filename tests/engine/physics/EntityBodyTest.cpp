// Bodies built from entities: filter words by kind of entity, shape geometry, mass and
// kinematic state, sensors, and taking a body down.
#include "data/components/AbilityComponents.h"
#include "data/components/AnimationComponents.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PhysicsActor.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/SoundComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/Entity.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using kj::CollisionFilter;

constexpr uint32_t bit(CollisionFilter f) { return uint32_t(f); }
constexpr uint32_t kAll = bit(CollisionFilter::All);

kj::SharedPtr<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>> shapeTable()
{
    return kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
}

CollisionShapeInfo sphere(float radius, kj::Vector3<float> offset = {})
{
    CollisionShapeInfo info;
    info.type = CollisionShapeType::Sphere;
    info.radius = radius;
    info.offset = offset;
    return info;
}

template <class T>
T& add(kj::Entity& entity)
{
    auto* component = new T();
    entity.addComponent(kj::AutoPtr<kj::ComponentBase>(component));
    return *component;
}

// Gives a test one physics context with a scene, and entities that it fills in and then builds.
// The order is entity(), changes to components, build(), then checks: createActor works out filter
// words and geometry from what it finds at that moment, so a flag or shape changed afterwards does
// not reach the shapes already made.
class EntityBodyTest : public ::testing::Test {
protected:
    EntityBodyTest() { context.createScene(kj::Vector3<float>(1000, 1000, 1000), kj::Vector3<float>(0, 0, -20)); }

    // An entity with a transform and a physics component holding one sphere named "Body".
    kj::Entity& entity(int id = 1)
    {
        // The entity goes into the owning list at once, so the fixture frees it even when a test
        // stops at a failed ASSERT. Nothing here keeps ids apart, so a test that needs distinct
        // ids passes them.
        auto* made = new kj::Entity(id, "test");
        entities.emplace_back(made);
        add<TransformComponent>(*made);
        PhysicsComponent& physics = add<PhysicsComponent>(*made);
        physics.shapes = shapeTable();
        physics.shapes->insert(kj::String("Body"), sphere(0.5f));
        return *made;
    }

    static PhysicsComponent& physicsOf(kj::Entity& e) { return *e.getComponent<PhysicsComponent>(); }

    // Runs createActor with the entity's own transform and id. The returned vector is the centre
    // worked out for the shapes, which some tests check and others drop. A familyId of -1 stands
    // for no family, and an empty extraScale for no extra scaling.
    kj::Vector3<float> build(kj::Entity& e, kj::Maybe<float> extraScale = {}, int familyId = -1)
    {
        return physicsOf(e).createActor(context, extraScale, *e.getComponent<TransformComponent>(), e, e.m_id,
                                        familyId);
    }

    static kj::PhysicsShape* named(kj::Entity& e, const char* name)
    {
        auto* shape = physicsOf(e).namedShapes.find(kj::String(name));
        return shape ? shape->get() : nullptr;
    }

    // Declared first: the entities hand their bodies to it when they go.
    kj::PhysicsContext context;
    // Holds pointers rather than the entities themselves, so references handed out by entity()
    // stay valid when a later call makes the vector grow.
    std::vector<kj::AutoPtr<kj::Entity>> entities;
};

// One row of the filter table. setUp changes a fresh entity, which starts as a solid static crate.
// The group is the word kept in the component; the "Body" shape carries kCollisionSensed on top of
// it.
struct KindCase {
    const char* kind;
    std::function<void(kj::Entity&, PhysicsComponent&)> setUp;
    uint32_t group;
    uint32_t mask;
};

TEST_F(EntityBodyTest, EachKindOfEntityGetsItsFilterWords)
{
    const uint32_t objects = bit(CollisionFilter::Objects), environment = bit(CollisionFilter::Environment);
    // The rows work by contrast with the plain crate. A solid static body has the environment bit
    // in its group, so making the crate dynamic leaves the objects bit alone, and the two
    // projectiles differ in the same way. Kinds such as water or a door replace the objects bit
    // instead of adding to it.
    const KindCase cases[] = {
        {"crate", [](kj::Entity&, PhysicsComponent&) {}, objects | environment, kAll},
        {"dynamic crate", [](kj::Entity&, PhysicsComponent& p) { p.isDynamic = true; }, objects, kAll},
        {"projectile",
         [](kj::Entity& e, PhysicsComponent& p) {
             p.isDynamic = true;
             add<ProjectileComponent>(e);
         },
         kj::kCollisionProjectile, 0x7FF503FBu},
        {"static projectile", [](kj::Entity& e, PhysicsComponent&) { add<ProjectileComponent>(e); },
         kj::kCollisionProjectile | environment, 0x7FF503FBu},
        {"water",
         [](kj::Entity&, PhysicsComponent& p) {
             p.solid = false;
             p.isWater = true;
         },
         kj::kCollisionWater, bit(CollisionFilter::Damages)},
        {"player",
         [](kj::Entity& e, PhysicsComponent& p) {
             p.isDynamic = true;
             add<CharacterMotionComponent>(e);
             add<PlayerControlComponent>(e);
         },
         bit(CollisionFilter::Characters) | kj::kCollisionReportsTriggers | kj::kCollisionPlayer, 0xFFFFFFFFu},
        {"giant creature",
         [](kj::Entity& e, PhysicsComponent& p) {
             // The giant bit joins the ordinary Characters bit, so a mask that tests for
             // Characters still finds a giant. The Damageables bit comes with the HealthComponent,
             // which the player row does not add.
             p.isDynamic = true;
             add<CharacterMotionComponent>(e).isGiantCharacter = true;
             add<HealthComponent>(e);
         },
         bit(CollisionFilter::Characters) | bit(CollisionFilter::CharactersGiant) | kj::kCollisionReportsTriggers |
             bit(CollisionFilter::Damageables),
         kAll},
        {"collectable coin",
         [](kj::Entity& e, PhysicsComponent& p) {
             // With environment alone in its mask, the coin meets static crates but not a dynamic
             // one, whose group is the objects bit alone.
             p.solid = false;
             p.isDynamic = true;
             add<MoneyComponent>(e).isAutoCollectable = true;
         },
         bit(CollisionFilter::Collectables), environment},
        {"loot drop",
         [](kj::Entity& e, PhysicsComponent& p) {
             // A HealthComponent adds no Damageables bit here, unlike on the barrel below: the
             // loot drop's own bit stands alone in the group.
             p.solid = false;
             add<LootDropComponent>(e);
             add<HealthComponent>(e);
         },
         bit(CollisionFilter::LootDrop), 0x7FF58BFBu},
        {"breakable barrel",
         [](kj::Entity& e, PhysicsComponent&) { add<HealthComponent>(e); },
         bit(CollisionFilter::Damageables) | objects | environment, kAll},
        {"shielding item",
         [](kj::Entity& e, PhysicsComponent& p) {
             p.solid = false;
             add<ItemComponent>(e).isDamageBlocked = true;
         },
         bit(CollisionFilter::Damageables), bit(CollisionFilter::Damages)},
        {"waving grass",
         [](kj::Entity& e, PhysicsComponent& p) {
             // The ghost bit lands in the mask here, while the pushing rock at the end of the
             // table carries it in its group.
             p.solid = false;
             add<WaveAnimationComponent>(e);
             add<InstanceComponent>(e).isGhostShading = true;
         },
         bit(CollisionFilter::Waveables), bit(CollisionFilter::StompSensors) | kj::kCollisionGhost},
        {"door",
         [](kj::Entity& e, PhysicsComponent& p) {
             p.solid = false;
             add<InteractionComponent>(e);
         },
         bit(CollisionFilter::Interactions), bit(CollisionFilter::Sensors)},
        {"carried sword",
         [](kj::Entity& e, PhysicsComponent& p) {
             // The attached body loses the objects bit, but the report bit keeps its group from
             // being zero, so the sword still gets its shapes.
             p.isDynamic = true;
             p.isAttachedOnImpact = true;
             add<AttachmentComponent>(e);
         },
         kj::kCollisionReportsTriggers, kAll},
        {"thrown potion's splash",
         [](kj::Entity& e, PhysicsComponent& p) {
             p.solid = false;
             p.isDynamic = true;
             add<HealthChangeComponent>(e);
         },
         kj::kCollisionReportsTriggers, environment},
        {"potion used from the inventory",
         [](kj::Entity& e, PhysicsComponent& p) {
             // Differs from the splash above by isFromItemUse alone, which takes the report bit
             // away. The group is then zero, and the loop below expects no shape for it.
             p.solid = false;
             p.isDynamic = true;
             add<HealthChangeComponent>(e).isFromItemUse = true;
         },
         0u, environment},
        {"pushing rock",
         [](kj::Entity&, PhysicsComponent& p) {
             p.isPushingOtherObjectsUp = true;
             p.isGhostCollisionEnabled = true;
         },
         objects | environment | kj::kCollisionPushesUp | kj::kCollisionGhost, kAll},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        kj::Entity& e = entity();
        PhysicsComponent& physics = physicsOf(e);
        c.setUp(e, physics);
        build(e);
        EXPECT_EQ(physics.filterGroup, c.group);
        EXPECT_EQ(physics.filterMask, c.mask);
        kj::PhysicsShape* body = named(e, "Body");
        if (c.group == 0) {
            // A zero group word makes no collision shapes at all.
            EXPECT_EQ(body, nullptr);
            EXPECT_FALSE(physics.hasShapes);
            continue;
        }
        ASSERT_NE(body, nullptr);
        // The four words are group, mask, entity id and family id. With build's default family of
        // -1 the last one is 0xFFFFFFFF, which the pair filter treats as no family.
        EXPECT_EQ(body->simulationFilterData.word0, c.group | kj::kCollisionSensed);
        EXPECT_EQ(body->simulationFilterData.word1, c.mask);
        EXPECT_EQ(body->simulationFilterData.word2, uint32_t(e.m_id));
        EXPECT_EQ(body->simulationFilterData.word3, uint32_t(-1));
        EXPECT_EQ(body->queryFilterData.word0, body->simulationFilterData.word0);
    }
}

// A shape named "Body" takes the role of sensor target alone; when there is none, the other named
// shapes all take it. The role shows as the kCollisionSensed bit in word0 and, on the shape, in
// its name.
TEST_F(EntityBodyTest, OnlyTheBodyShapeIsASensorTargetWhenThereIsOne)
{
    kj::Entity& withBody = entity(1);
    physicsOf(withBody).shapes->insert(kj::String("Head"), sphere(0.2f, {0, 0, 2}));
    build(withBody, {}, 7);
    const uint32_t group = bit(CollisionFilter::Objects) | bit(CollisionFilter::Environment);
    kj::PhysicsShape* body = named(withBody, "Body");
    kj::PhysicsShape* head = named(withBody, "Head");
    ASSERT_TRUE(body && head);
    EXPECT_EQ(body->simulationFilterData.word0, group | kj::kCollisionSensed);
    EXPECT_STREQ(body->name, "Collision shape (sensor target)");
    // Without an interaction component the toggle sets the bit.
    EXPECT_EQ(head->simulationFilterData.word0, group | bit(CollisionFilter::Interactions));
    EXPECT_STREQ(head->name, "Collision shape");
    EXPECT_EQ(head->simulationFilterData.word3, 7u);

    kj::Entity& withoutBody = entity(2);
    PhysicsComponent& physics = physicsOf(withoutBody);
    // A new table replaces the one from entity(), whose "Body" sphere would otherwise take the
    // sensor role away from Left and Right.
    physics.shapes = shapeTable();
    physics.shapes->insert(kj::String("Left"), sphere(0.2f));
    physics.shapes->insert(kj::String("Right"), sphere(0.2f, {1, 0, 0}));
    add<InteractionComponent>(withoutBody);
    build(withoutBody);
    for (const char* name : {"Left", "Right"}) {
        kj::PhysicsShape* shape = named(withoutBody, name);
        ASSERT_NE(shape, nullptr);
        // Tested with & because these shapes also carry the objects and environment bits of a
        // static crate. A sensor target of an entity with an InteractionComponent has the
        // Interactions bit as well as the sensed bit.
        EXPECT_TRUE(shape->simulationFilterData.word0 & kj::kCollisionSensed) << name;
        EXPECT_TRUE(shape->simulationFilterData.word0 & bit(CollisionFilter::Interactions)) << name;
    }
}

// The offset is the expected one in engine space after scaling; the test exchanges x and z itself
// to get the local position. The volume is that of the shape before any scaling.
struct GeometryCase {
    const char* what;
    CollisionShapeInfo info;
    float scale;
    kj::Maybe<float> extraScale;
    kj::Vector3<float> size; // sphere (r), capsule (r, half height), box half extents, physics space
    kj::Vector3<float> offset;
    float volume;
};

TEST_F(EntityBodyTest, ShapeGeometryFollowsScaleAndSwapsAxes)
{
    CollisionShapeInfo capsule;
    capsule.type = CollisionShapeType::Capsule;
    capsule.radius = 0.5f;
    capsule.height = 1.0f;
    CollisionShapeInfo box;
    box.type = CollisionShapeType::Box;
    box.boxExtents = {1, 2, 3};
    box.offset = {0, 0, 1};
    CollisionShapeInfo relativeSphere = sphere(1.0f, {1, 0, 0});
    relativeSphere.relative = true;
    // A cylinder plus two half spheres: pi * r * r * (4/3 * r + height), about 1.309 for radius
    // 0.5 and height 1. The height is therefore the straight part alone, and the expected half
    // height is 0.5.
    const float capsuleVolume = 3.14159265f * 0.25f * (4.0f / 3.0f * 0.5f + 1.0f);
    // The box extents serve as half extents with x and z exchanged: {1, 2, 3} becomes {3, 2, 1},
    // and {6, 4, 2} at scale 2. The volume is 1 * 2 * 3 = 6 in both rows, since scale does not
    // enter it. An extra scale of 2 doubles the radius and the offset of a relative shape, and
    // changes nothing on the other sphere.
    const GeometryCase cases[] = {
        {"capsule", capsule, 1.0f, {}, {0.5f, 0.5f, 0}, {}, capsuleVolume},
        {"box", box, 1.0f, {}, {3, 2, 1}, {0, 0, 1}, 6.0f},
        {"box at scale 2", box, 2.0f, {}, {6, 4, 2}, {0, 0, 2}, 6.0f},
        {"extra scale ignored without relative", sphere(1.0f, {1, 0, 0}), 1.0f, kj::Maybe<float>(2.0f), {1, 0, 0},
         {1, 0, 0}, 4.1887903f},
        {"extra scale on a relative shape", relativeSphere, 1.0f, kj::Maybe<float>(2.0f), {2, 0, 0}, {2, 0, 0},
         4.1887903f},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeGeometry g = PhysicsComponent::makeShapeGeometry(c.info, c.scale, c.extraScale);
        ASSERT_TRUE(g.hasGeometry());
        switch (c.info.type) {
        case CollisionShapeType::Sphere:
            EXPECT_FLOAT_EQ(g.sphere.radius, c.size.x);
            break;
        case CollisionShapeType::Capsule:
            EXPECT_FLOAT_EQ(g.capsule.radius, c.size.x);
            EXPECT_FLOAT_EQ(g.capsule.halfHeight, c.size.y);
            break;
        default:
            EXPECT_FLOAT_EQ(g.box.halfExtents.x, c.size.x);
            EXPECT_FLOAT_EQ(g.box.halfExtents.y, c.size.y);
            EXPECT_FLOAT_EQ(g.box.halfExtents.z, c.size.z);
        }
        EXPECT_FLOAT_EQ(g.offset.x, c.offset.x);
        EXPECT_FLOAT_EQ(g.offset.z, c.offset.z);
        // The local pose is in physics space: x and z exchanged.
        EXPECT_FLOAT_EQ(g.localPosition.x, c.offset.z);
        // For the box at scale 2, the offset {0, 0, 2} gives a local position with x = 2 and z =
        // 0.
        EXPECT_FLOAT_EQ(g.localPosition.z, c.offset.x);
        EXPECT_NEAR(g.volume, c.volume, 1e-5f);
    }
    // A plane yields no geometry, so a caller has to ask hasGeometry before it reads a size.
    CollisionShapeInfo plane;
    plane.type = CollisionShapeType::Plane;
    EXPECT_FALSE(PhysicsComponent::makeShapeGeometry(plane, 1.0f, {}).hasGeometry());
}

TEST_F(EntityBodyTest, AStaticBodyReturnsTheVolumeWeightedCentreOfItsShapes)
{
    kj::Entity& e = entity();
    PhysicsComponent& physics = physicsOf(e);
    // The default "Body" sphere has to go, or it would shift the result. Its volume is an eighth
    // of that of the two unit spheres at heights 1 and 3, so the centre would be 4 / 2.125, about
    // 1.88, instead of 2.
    physics.shapes = shapeTable();
    physics.shapes->insert(kj::String("Low"), sphere(1.0f, {0, 0, 1}));
    physics.shapes->insert(kj::String("High"), sphere(1.0f, {0, 0, 3}));
    kj::Vector3<float> centre = build(e);
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.z, 2.0f);
    EXPECT_FALSE(kj::isDynamic(*physics.body));
    EXPECT_EQ(physics.staticBody.get(), physics.body.get());
    EXPECT_EQ(physics.dynamicBody, nullptr);
}

// A dynamic body comes out kinematic by default. A request, or being a character, makes it fully
// simulated; an attachment keeps it kinematic and also sets its mass to zero.
TEST_F(EntityBodyTest, DynamicBodiesAreKinematicUnlessAttachedOrAskedOtherwise)
{
    kj::Entity& plain = entity(1);
    physicsOf(plain).isDynamic = true;
    physicsOf(plain).mass = 2.0f;
    build(plain);
    EXPECT_TRUE(kj::isKinematic(*physicsOf(plain).body));
    EXPECT_FLOAT_EQ(physicsOf(plain).mass, 2.0f);

    kj::Entity& requested = entity(2);
    physicsOf(requested).isDynamic = true;
    physicsOf(requested).mass = 2.0f;
    // The request lasts for one build: createActor acts on it and clears the flag, as the last
    // check on this entity shows.
    physicsOf(requested).isKinematicDisabledRequested = true;
    build(requested);
    EXPECT_FALSE(kj::isKinematic(*physicsOf(requested).body));
    EXPECT_FALSE(physicsOf(requested).isKinematicDisabledRequested);

    kj::Entity& attached = entity(3);
    physicsOf(attached).isDynamic = true;
    physicsOf(attached).mass = 2.0f;
    physicsOf(attached).isAttachedOnImpact = true; // a non-zero group: it keeps its shapes
    // If the shapes counted, this tip would move the centre. Radii 0.5 and 0.1 give volumes of 125
    // to 1, so z would be 5 / 126, about 0.04. The zero expected below shows that an attached body
    // does not take its centre from its shapes.
    physicsOf(attached).shapes->insert(kj::String("Tip"), sphere(0.1f, {0, 0, 5}));
    add<AttachmentComponent>(attached);
    kj::Vector3<float> centre = build(attached);
    EXPECT_TRUE(kj::isKinematic(*physicsOf(attached).body));
    EXPECT_FLOAT_EQ(physicsOf(attached).mass, 0.0f);
    EXPECT_FLOAT_EQ(centre.z, 0.0f);

    kj::Entity& character = entity(4);
    physicsOf(character).isDynamic = true;
    physicsOf(character).mass = 80.0f;
    add<CharacterMotionComponent>(character);
    build(character);
    EXPECT_FALSE(kj::isKinematic(*physicsOf(character).body));
    EXPECT_FALSE(physicsOf(character).isOrientationSimulated);

    // Touch makes it dynamic: forced dynamic, with its centre of mass between its shapes.
    kj::Entity& touchy = entity(5);
    physicsOf(touchy).isDynamicOnTouch = true;
    physicsOf(touchy).mass = 1.0f;
    // Together with the default "Body" sphere of the same radius at height 0, this puts the centre
    // at height 1. The test never sets isDynamic on this entity; build does so because of
    // isDynamicOnTouch.
    physicsOf(touchy).shapes->insert(kj::String("Top"), sphere(0.5f, {0, 0, 2}));
    centre = build(touchy);
    EXPECT_TRUE(physicsOf(touchy).isDynamic);
    EXPECT_NEAR(centre.z, 1.0f, 1e-5f);
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
}

TEST_F(EntityBodyTest, SensorsBecomeNamedTriggersWithTheirWords)
{
    kj::Entity& e = entity();
    auto info = kj::makeShared<CollisionShapeInfo>(sphere(3.0f));
    add<StompComponent>(e).sensor = info;
    add<SensorSoundComponent>(e).sensor = info;
    add<FollowComponent>(e).sensor = info;
    add<ExitPortalComponent>(e).enterRadius = kj::Maybe<float>(4.0f);
    build(e);
    struct Expected {
        kj::PhysicsShape* shape;
        const char* name;
        uint32_t group;
        uint32_t mask;
    };
    const uint32_t sensorGroup = bit(CollisionFilter::Sensors) | kj::kCollisionReportsTriggers;
    // The shape pointers are read after build because build fills them in. The stomp sensor has a
    // group word of its own, while the other three share Sensors with the report bit, without
    // which the pair filter would suppress a trigger.
    const Expected expected[] = {
        {e.getComponent<StompComponent>()->sensorShape.get(), "Stomp sensor", 0x4400u, 0x200u},
        {e.getComponent<SensorSoundComponent>()->physicsSensor.get(), "Sound sensor", sensorGroup, 0x1Cu},
        {e.getComponent<FollowComponent>()->sensorShape.get(), "Follow sensor", sensorGroup, 0x4u},
        {e.getComponent<ExitPortalComponent>()->enterSensor.get(), "Portal enter sensor", sensorGroup, 0x4u},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.name);
        ASSERT_NE(x.shape, nullptr);
        EXPECT_STREQ(x.shape->name, x.name);
        EXPECT_TRUE(x.shape->isTrigger);
        EXPECT_EQ(x.shape->simulationFilterData.word0, x.group);
        EXPECT_EQ(x.shape->simulationFilterData.word1, x.mask);
        EXPECT_EQ(x.shape->body, physicsOf(e).body.get());
    }
    // Sensors are not named shapes: only the collision sphere is.
    EXPECT_EQ(physicsOf(e).namedShapes.count(), 1);
    // One collision sphere plus four sensors.
    EXPECT_EQ(kj::getShapeCount(*physicsOf(e).body), 5);
}

TEST_F(EntityBodyTest, AHealthChangeGetsItsQueryShape)
{
    kj::Entity& e = entity();
    HealthChangeComponent& change = add<HealthChangeComponent>(e);
    change.sensor.type = CollisionShapeType::Box;
    change.sensor.boxExtents = {1, 2, 3};
    change.sensor.offset = {0, 0, 1};
    // Has to be set before build, which scales the query box: after the exchange of axes, x is 3 *
    // 2 = 6 and z is 1 * 2 = 2. The offset in the query stays at 1.
    e.getComponent<TransformComponent>()->scale = 2.0f;
    build(e, {}, 9);
    const kj::SensorQueryShape& query = change.sensorQueryShape;
    ASSERT_TRUE(query.geometry);
    ASSERT_EQ(query.geometry->getType(), kj::PhysicsGeometryType::Box);
    const auto& box = static_cast<const kj::BoxGeometry&>(*query.geometry);
    EXPECT_FLOAT_EQ(box.halfExtents.x, 6.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 2.0f);
    EXPECT_FLOAT_EQ(query.offset.z, 1.0f); // unscaled, engine space
    EXPECT_EQ(query.queryMask, bit(CollisionFilter::Damageables));
    EXPECT_EQ(query.physicsId, e.m_id);
    EXPECT_EQ(query.familyId, 9);
}

// build passes a family of -1 here, so the family in the query comes from the originator. With 4
// the query filter passes over the entity that spawned this one; with isDamagingOwner set it stays
// -1, and the spawner can be hit.
TEST_F(EntityBodyTest, AHealthChangeThatCollidesWithItsFamilySkipsItsOriginator)
{
    // Spawned by entity 4 with no family words (it collides with its family).
    struct Case {
        bool isDamagingOwner;
        int32_t familyId;
    } cases[] = {{false, 4}, {true, -1}};
    for (const Case& c : cases) {
        kj::Entity& e = entity(c.isDamagingOwner ? 11 : 10);
        HealthChangeComponent& change = add<HealthChangeComponent>(e);
        change.sensor.type = CollisionShapeType::Sphere;
        change.physicalOriginatorId = 4;
        change.isDamagingOwner = c.isDamagingOwner;
        build(e);
        EXPECT_EQ(change.sensorQueryShape.familyId, c.familyId) << c.isDamagingOwner;
    }
}

TEST_F(EntityBodyTest, AnEntityWithoutShapesGetsNoneAndTakingTheBodyDownQueuesIt)
{
    kj::Entity& empty = entity(1);
    // A null table is allowed: build then returns a zero centre and makes no shapes.
    physicsOf(empty).shapes = nullptr;
    EXPECT_FLOAT_EQ(build(empty).z, 0.0f);
    EXPECT_FALSE(physicsOf(empty).hasShapes);

    kj::Entity& e = entity(2);
    build(e);
    PhysicsComponent& physics = physicsOf(e);
    kj::PhysicsBody* first = physics.body.get();
    // Set by hand to stand for a body already placed in the scene. Taking such a body down queues
    // it for removal from the scene as well as for release; a body not in the scene is queued for
    // release alone.
    physics.isInScene = true;
    // A second build takes the first body down.
    build(e);
    EXPECT_NE(physics.body.get(), first);
    EXPECT_TRUE(context.queues.actorsToRemove.contains(first));
    EXPECT_TRUE(context.queues.actorsToRelease.contains(first));
    kj::PhysicsBody* second = physics.body.get();
    // The second pointer was saved first because physics refers to the component removed here. The
    // flag set for the first body must not carry over to the second, or this teardown would queue
    // a removal too.
    e.removeComponent(PhysicsComponent::s_typeId);
    EXPECT_TRUE(context.queues.actorsToRelease.contains(second));
    EXPECT_FALSE(context.queues.actorsToRemove.contains(second)); // never queued for the scene
}

// The box each shape fills in the world, as the scene holds it: a turned and raised box, a
// capsule standing upright, the portal's sphere over the shapes, a dynamic body about its centre
// of mass; each in the entity's frame, turned as the entity is turned.
TEST_F(EntityBodyTest, EachShapeFillsItsBoxInTheWorldTurnedWithTheEntity)
{
    using V3 = kj::Vector3<float>;
    kj::Entity& e = entity();
    TransformComponent& transform = *e.getComponent<TransformComponent>();
    transform.position = {10, 20, 3};
    // Turning about z leaves the vertical axis alone, which is why the third expected axis below
    // is a plain {0, 0, 1}.
    kj::Quaternion::fromAxisAngle(transform.orientation, {0, 0, 1}, 0.5f);
    CollisionShapeInfo box;
    box.type = CollisionShapeType::Box;
    box.boxExtents = {2, 0.5f, 1};
    box.offset = {1, 0, 1};
    CollisionShapeInfo capsule;
    capsule.type = CollisionShapeType::Capsule;
    capsule.radius = 0.3f;
    capsule.height = 1;
    capsule.offset = {0, -1, 1};
    physicsOf(e).shapes->clear();
    physicsOf(e).shapes->insert(kj::String("Body"), box);
    physicsOf(e).shapes->insert(kj::String("Leg"), capsule);
    add<ExitPortalComponent>(e).enterRadius = 1.5f;
    // The model's half height 2 sizes the portal's sphere (a relative shape) and no other.
    build(e, 2.0f);

    struct Expected {
        const char* name;
        kj::PhysicsShape* shape;
        V3 centre, halfExtents;
    };
    // The box weighs 1 and the capsule about 0.396, so the mean is about {0.716, -0.284, 1}. The
    // portal row doubles it to {1.433, -0.567, 2}, because the extra scale applies to the offset
    // as well as to the radius, 1.5 * 2 = 3.
    const float boxVolume = 2 * 0.5f * 1, capsuleVolume = 3.14159265f * 0.09f * (0.4f + 1.0f);
    const V3 mean = (box.offset * boxVolume + capsule.offset * capsuleVolume) * (1.0f / (boxVolume + capsuleVolume));
    // The capsule stands along z, where its half height of 0.5 plus the radius of 0.3 gives 0.8.
    const Expected expected[] = {
        {"box", named(e, "Body"), {1, 0, 1}, {2, 0.5f, 1}},
        {"capsule", named(e, "Leg"), {0, -1, 1}, {0.3f, 0.3f, 0.8f}},
        {"portal sphere", e.getComponent<ExitPortalComponent>()->enterSensor.get(), mean * 2.0f, {3, 3, 3}},
    };
    for (const Expected& c : expected) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.shape, nullptr);
        const kj::OrientedBox world = kj::getShapeWorldBox(*c.shape);
        // The centre is given in the entity's frame, so it is turned first and moved afterwards;
        // the other order would turn the entity's position too.
        const V3 centre = transform.position + kj::rotate(transform.orientation, c.centre);
        EXPECT_NEAR(world.center.x, centre.x, 1e-4f);
        EXPECT_NEAR(world.center.y, centre.y, 1e-4f);
        EXPECT_NEAR(world.center.z, centre.z, 1e-4f);
        const V3 axes[3] = {kj::rotate(transform.orientation, V3(1, 0, 0)), kj::rotate(transform.orientation, V3(0, 1, 0)),
                            V3(0, 0, 1)};
        for (int i = 0; i < 3; ++i) {
            // An axis may come out reversed: the box is the same.
            const V3& a = world.axis(i);
            EXPECT_NEAR(std::fabs(a.x * axes[i].x + a.y * axes[i].y + a.z * axes[i].z), 1.0f, 1e-4f) << i;
        }
        // Sizes are compared axis by axis, so the box has to come back in engine order; one left
        // in physics space would have x and z exchanged.
        EXPECT_NEAR(world.halfExtents.x, c.halfExtents.x, 1e-4f);
        EXPECT_NEAR(world.halfExtents.y, c.halfExtents.y, 1e-4f);
        EXPECT_NEAR(world.halfExtents.z, c.halfExtents.z, 1e-4f);
    }

    // A dynamic body turns about its centre of mass; its shapes stay where the entity puts them.
    kj::Entity& ball = entity(2);
    ball.getComponent<TransformComponent>()->position = {5, 5, 5};
    physicsOf(ball).isDynamic = true;
    physicsOf(ball).mass = 1;
    physicsOf(ball).shapes->clear();
    physicsOf(ball).shapes->insert(kj::String("Body"), sphere(0.5f, {0, 0, 2}));
    build(ball);
    const kj::OrientedBox world = kj::getShapeWorldBox(*named(ball, "Body"));
    // The entity's height of 5 plus the offset of 2. Counting the centre of mass a second time
    // would give 9.
    EXPECT_NEAR(world.center.z, 7.0f, 1e-4f);
    EXPECT_NEAR(world.halfExtents.x, 0.5f, 1e-4f);

    // A shape without a body has no place in the world, and the call answers with a box of zero
    // size.
    kj::PhysicsShape loose;
    EXPECT_EQ(kj::getShapeWorldBox(loose).halfExtents.x, 0.0f) << "a shape on no body";
}

} // namespace
