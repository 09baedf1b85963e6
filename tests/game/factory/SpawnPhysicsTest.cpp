// Bodies of spawned entities: built with their owner and family ids and queued for the scene,
// dropped without a shape, made dynamic by the description or by a dynamic parent they are
// attached to, started with the impulse and velocities in the right space and order; and the
// velocities a piece takes over from its originator.
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnPhysics.h"

#include "data/CollisionShapeInfo.h"
#include "data/components/ComponentTypes.h"
#include "data/components/PhysicsActor.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Code = kj::ActorCommandCode;

// Ghost gets no shape in SetUp, unlike Crate, Cart and Wheel, and so covers the case without a
// body. Cart is dynamic by its template, while Crate becomes dynamic only where a description asks
// for it.
const char kTemplates[] = "Crate { TransformComponent {} PhysicsComponent { mass = 2 } }\n"
                          "Ghost { TransformComponent {} PhysicsComponent {} }\n"
                          "Cart { TransformComponent {} PhysicsComponent { isDynamic = true } }\n"
                          "Wheel { TransformComponent {} PhysicsComponent {} InteractionComponent {} }\n"
                          "Lantern { TransformComponent {} AttachmentComponent { boneName = 'Hook' } }\n";

class SpawnPhysics : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kj::EntityDatabase::clear();
        context.createScene({100.0f, 100.0f, 100.0f}, {0.0f, 0.0f, -20.0f});
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->physics = &context;
        // Shapes are put on the template's own component, so later spawns of that template pick
        // them up. The library is loaded anew for each test, which keeps such changes from leaking
        // into the next one.
        for (const char* name : {"Crate", "Cart", "Wheel"}) {
            auto* prototype = factory->getTemplateComponent<PhysicsComponent>(name);
            prototype->shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
            CollisionShapeInfo sphere;
            sphere.type = CollisionShapeType::Sphere;
            sphere.radius = 0.5f;
            // Lifts the sphere's centre to z = 0.5; the first test finds the same value again as
            // the centre of mass offset.
            sphere.offset = {0.0f, 0.0f, 0.5f};
            prototype->shapes->insert(kj::String("Body"), sphere);
        }
    }
    void TearDown() override
    {
        // The entities give their bodies back to the context before it goes.
        kj::EntityDatabase::clear();
    }

    SpawnEntityInfo& add(const char* templateName) { return kjtest::addDescription(*factory, templateName); }

    kj::Entity* spawn(const SpawnEntityInfo& info) { return kjtest::spawnDescription(*factory, info); }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::PhysicsContext context;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Destroyed before the library and the physics context, which it holds pointers to, because
    // members go in reverse order of declaration.
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(SpawnPhysics, ABodyIsBuiltAndQueuedForTheScene)
{
    SpawnEntityInfo& crate = add("Crate");
    // An originator id alone does not change the owner. The crate keeps its own id and has family
    // -1; the shard below, with useParentIdForPhysics set and collideWithFamily cleared, gets 7
    // for both.
    crate.physicalOriginatorId = 7;
    kj::Entity* entity = spawn(crate);
    ASSERT_NE(entity, nullptr);
    PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
    ASSERT_NE(physics, nullptr);
    ASSERT_TRUE(physics->body);
    EXPECT_TRUE(physics->isInScene);
    ASSERT_EQ(context.queues.actorsToAdd.count(), 1);
    EXPECT_EQ(context.queues.actorsToAdd[0], physics->body.get());
    EXPECT_EQ(kj::getPhysicsId(*physics->body), crate.entityId) << "owned by itself";
    EXPECT_EQ(physics->familyId, -1) << "collides with its family";
    EXPECT_NEAR(entity->getComponent<TransformComponent>()->centerOfMassOffset.z, 0.5f, 1e-5f);
    // A body that is not dynamic marks its entity as a static instance.
    EXPECT_TRUE(entity->hasComponent<StaticInstanceComponent>());

    SpawnEntityInfo& shard = add("Crate");
    shard.physicalOriginatorId = 7;
    shard.useParentIdForPhysics = true;
    shard.collideWithFamily = false;
    entity = spawn(shard);
    ASSERT_NE(entity, nullptr);
    physics = entity->getComponent<PhysicsComponent>();
    EXPECT_EQ(kj::getPhysicsId(*physics->body), 7) << "owned by its originator";
    EXPECT_EQ(physics->familyId, 7);
}

TEST_F(SpawnPhysics, WithoutAShapeTheComponentGoes)
{
    // Both ghosts lose their PhysicsComponent, but only the one not made dynamic becomes a static
    // instance. If the dynamic state were read after the removal, the two could no longer be told
    // apart.
    for (bool dynamic : {false, true}) {
        SpawnEntityInfo& ghost = add("Ghost");
        ghost.makeDynamic = dynamic;
        kj::Entity* entity = spawn(ghost);
        ASSERT_NE(entity, nullptr);
        EXPECT_FALSE(entity->hasComponent<PhysicsComponent>());
        EXPECT_EQ(entity->hasComponent<StaticInstanceComponent>(), !dynamic)
            << "dynamic is read before the component goes";
    }
    EXPECT_TRUE(context.queues.actorsToAdd.isEmpty());
}

TEST_F(SpawnPhysics, AnAttachmentFollowsTheDescriptionAndADynamicParent)
{
    // Cart and crate are added but not spawned, so whether the parent is dynamic has to be found
    // without a living parent entity.
    SpawnEntityInfo& cart = add("Cart");
    SpawnEntityInfo& crate = add("Crate");
    // Either the attach flag or a bone name is enough to attach; an originator id by itself is
    // not. The wheel becomes dynamic only when it is attached and its parent is dynamic: the
    // unattached wheel near the same cart stays static. An unknown parent, 99, still yields an
    // attachment but no dynamic body.
    struct Case {
        const char* name;
        int32_t parent;
        bool attach;
        const char* bone;
        bool dynamic, attachment;
    };
    const Case cases[] = {
        {"attached to a dynamic cart", cart.entityId, true, "", true, true},
        {"on a bone of the cart", cart.entityId, false, "Axle", true, true},
        {"near the cart, unattached", cart.entityId, false, "", false, false},
        {"attached to a static crate", crate.entityId, true, "", false, true},
        {"attached to nothing known", 99, true, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnEntityInfo& wheel = add("Wheel");
        wheel.physicalOriginatorId = c.parent;
        wheel.attachToOriginator = c.attach;
        wheel.attachBoneName = c.bone;
        wheel.positionOffset = {0.0f, 2.0f, 0.0f};
        wheel.orientationOffset = kj::Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
        // The two removal flags get opposite values, so that mixing them up in the copy would be
        // noticed.
        wheel.removeIfNoParent = false;
        wheel.removeIfParentDead = true;
        wheel.attachmentWorldUpWeight = 0.75f;
        kj::Entity* entity = spawn(wheel);
        ASSERT_NE(entity, nullptr);
        const PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
        ASSERT_NE(physics, nullptr) << "an interaction's shape keeps the body";
        EXPECT_EQ(physics->isDynamic, c.dynamic);
        // An attached entity must not be a static instance, even when its body is not dynamic, as
        // with the static crate. For the unattached wheel this line demands nothing.
        EXPECT_FALSE(entity->hasComponent<StaticInstanceComponent>() && c.attachment);
        const AttachmentComponent* attachment = entity->getComponent<AttachmentComponent>();
        ASSERT_EQ(attachment != nullptr, c.attachment);
        if (!attachment)
            continue;
        EXPECT_EQ(attachment->parentEntityId, c.parent);
        EXPECT_EQ(attachment->boneName, c.bone);
        // The bone is carried over by name; its index is still -1 after the spawn.
        EXPECT_EQ(attachment->boneIndex, -1);
        EXPECT_EQ(attachment->positionOffset, wheel.positionOffset);
        EXPECT_EQ(attachment->orientationOffset, wheel.orientationOffset);
        EXPECT_FALSE(attachment->removeIfNoParent);
        EXPECT_TRUE(attachment->removeIfParentDead);
        EXPECT_FLOAT_EQ(attachment->worldUpWeight, 0.75f);
    }
}

TEST_F(SpawnPhysics, TheDescriptionsAttachmentTakesTheTemplatesPlace)
{
    SpawnEntityInfo& hung = add("Lantern");
    hung.attachToOriginator = true;
    hung.physicalOriginatorId = 3;
    kj::Entity* entity = spawn(hung);
    ASSERT_NE(entity, nullptr);
    // The template's attachment is replaced as a whole and not merged: the description names no
    // bone, so the result has none, although the template says Hook.
    const AttachmentComponent* attachment = entity->getComponent<AttachmentComponent>();
    EXPECT_EQ(attachment->parentEntityId, 3);
    EXPECT_TRUE(attachment->boneName.isEmpty());

    entity = spawn(add("Lantern"));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getComponent<AttachmentComponent>()->boneName, "Hook") << "unattached: the template's";
}

TEST_F(SpawnPhysics, StartImpulseAndVelocitiesAreQueuedInOrder)
{
    struct Command {
        Code code;
        kj::Vector3<float> vector;
    };
    // The impulse is the normalised direction times magnitude times mass: (2, 0, 0) becomes (1, 0,
    // 0), times 3 times 2 gives 6, turned to (0, -6, 0). The velocities are turned in local space
    // too but not scaled by mass. A magnitude of 0 or a zero velocity queues no command, whereas a
    // zero direction with magnitude 5 queues a zero impulse, since normalising it would divide by
    // zero. Without mass or a dynamic body even a set velocity is dropped.
    struct Case {
        const char* name;
        bool dynamic;
        float mass;
        CoordinateSpace space;
        kj::Vector3<float> direction;
        float magnitude;
        kj::Vector3<float> linear, angular;
        std::vector<Command> want;
    };
    // The spawn is turned a quarter about z: a local x is the engine's (0, -1, 0).
    const Case cases[] = {
        {"all three, local", true, 2, CoordinateSpace::Local, {2, 0, 0}, 3, {1, 0, 0}, {0, 0, 5},
         {{Code::AddImpulse, {0, -6, 0}},
          {Code::SetLinearVelocity, {0, -1, 0}},
          {Code::AddAngularVelocityChange, {0, 0, 5}}}},
        {"world space", true, 2, CoordinateSpace::World, {0, 0, 4}, 1, {1, 0, 0}, {},
         {{Code::AddImpulse, {0, 0, 2}}, {Code::SetLinearVelocity, {1, 0, 0}}}},
        {"a zero direction is not normalised", true, 2, CoordinateSpace::World, {0, 0, 0}, 5, {}, {},
         {{Code::AddImpulse, {0, 0, 0}}}},
        {"velocity only", true, 2, CoordinateSpace::World, {1, 0, 0}, 0, {0, 3, 0}, {},
         {{Code::SetLinearVelocity, {0, 3, 0}}}},
        {"no mass", true, 0, CoordinateSpace::World, {1, 0, 0}, 5, {1, 0, 0}, {}, {}},
        {"static", false, 2, CoordinateSpace::World, {1, 0, 0}, 5, {1, 0, 0}, {}, {}},
        {"nothing to start", true, 2, CoordinateSpace::World, {1, 0, 0}, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is shared by the cases, so commands left from the previous one would spoil
        // the count and the indices.
        context.queues.actorCommands.removeAll();
        // Set on the template before the spawn, because the impulse takes its mass from there.
        // Each case sets it again, so the 0 of one case does not reach the next.
        factory->getTemplateComponent<PhysicsComponent>("Crate")->mass = c.mass;
        SpawnEntityInfo& crate = add("Crate");
        crate.makeDynamic = c.dynamic;
        kj::Quaternion::fromAxisAngle(crate.orientation, {0.0f, 0.0f, 1.0f}, 1.5707964f);
        crate.startImpulseTorqueCoordinateSpace = c.space;
        crate.startImpulseDir = c.direction;
        crate.startImpulseMagnitude = c.magnitude;
        crate.startLinearVelocity = c.linear;
        crate.startAngularVelocity = c.angular;
        kj::Entity* entity = spawn(crate);
        ASSERT_NE(entity, nullptr);
        const PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
        const auto& commands = context.queues.actorCommands;
        // Has to stop the test on a mismatch, since the loop indexes c.want by the number of
        // commands.
        ASSERT_EQ(commands.count(), int32_t(c.want.size()));
        for (int32_t i = 0; i < commands.count(); ++i) {
            EXPECT_EQ(commands[i].code, int32_t(c.want[i].code)) << i;
            EXPECT_EQ(commands[i].actor, physics->dynamicBody.get());
            EXPECT_NEAR(commands[i].vector.x, c.want[i].vector.x, 1e-5f) << i;
            EXPECT_NEAR(commands[i].vector.y, c.want[i].vector.y, 1e-5f) << i;
            EXPECT_NEAR(commands[i].vector.z, c.want[i].vector.z, 1e-5f) << i;
        }
        if (!c.want.empty()) {
            // The flag is already off when spawn returns, without waiting for the queue to be
            // worked. A kinematic body would not respond to the impulse.
            EXPECT_FALSE(kj::isKinematic(*physics->dynamicBody)) << "cleared at once";
        }
    }
}

TEST_F(SpawnPhysics, APieceTakesOverItsOriginatorsVelocity)
{
    SpawnEntityInfo& barrel = add("Crate");
    barrel.makeDynamic = true;
    kj::Entity* entity = spawn(barrel);
    ASSERT_NE(entity, nullptr);
    const PhysicsComponent& physics = *entity->getComponent<PhysicsComponent>();
    kj::PhysicsBody* body = physics.dynamicBody.get();
    // A null body would match the command queued below with a null actor and spoil the check that
    // foreign commands are passed over.
    ASSERT_NE(body, nullptr);
    auto queue = [&](Code code, kj::PhysicsBody* actor, kj::Vector3<float> v) {
        kj::PhysicsContext::ActorCommand& command = context.queues.actorCommands.emplace();
        command.code = int32_t(code);
        command.actor = actor;
        command.vector = v;
    };
    // These commands are still waiting in the queue, so the expected velocities have to be
    // gathered from there. Setting a linear velocity replaces the earlier one, giving (4, 5, 6);
    // angular changes are summed: (0, 0, 1) + (0, 2, 1) = (0, 2, 2).
    queue(Code::SetLinearVelocity, body, {1, 2, 3});
    queue(Code::AddAngularVelocityChange, body, {0, 0, 1});
    queue(Code::SetLinearVelocity, body, {4, 5, 6});
    queue(Code::AddAngularVelocityChange, body, {0, 2, 1});
    // Queued last on purpose: if the actor were not compared, this would win as the latest linear
    // velocity.
    queue(Code::SetLinearVelocity, nullptr, {9, 9, 9});
    SpawnEntityInfo piece;
    copyOriginatorVelocity(piece, physics, context);
    EXPECT_EQ(piece.startLinearVelocity, (kj::Vector3<float>{4, 5, 6})) << "the last one wins";
    EXPECT_EQ(piece.startAngularVelocity, (kj::Vector3<float>{0, 2, 2})) << "the changes add up";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The earlier commands are still queued. One bad component zeroes the whole vector: the linear
    // velocity does not fall back to (4, 5, 6), and the angular sum loses its finite z of 2 as
    // well.
    queue(Code::SetLinearVelocity, body, {nan, 0, 0});
    queue(Code::AddAngularVelocityChange, body, {0, std::numeric_limits<float>::infinity(), 0});
    copyOriginatorVelocity(piece, physics, context);
    EXPECT_EQ(piece.startLinearVelocity, (kj::Vector3<float>{})) << "not finite: zero";
    EXPECT_EQ(piece.startAngularVelocity, (kj::Vector3<float>{}));

    SpawnEntityInfo& crate = add("Crate");
    const PhysicsComponent& still = *spawn(crate)->getComponent<PhysicsComponent>();
    // A value other than zero tells the two outcomes apart: without a dynamic body the description
    // is left as it was, whereas a velocity that is not finite is overwritten with zero.
    piece.startLinearVelocity = {7, 7, 7};
    copyOriginatorVelocity(piece, still, context);
    EXPECT_EQ(piece.startLinearVelocity, (kj::Vector3<float>{7, 7, 7})) << "no dynamic body: unchanged";
}

} // namespace
