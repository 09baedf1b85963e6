// Darting creatures (what they fear, the six draws, the wait while nothing qualifies), treasure
// locators marking dig spots once, growth over world time and the collision shapes rebuilt at a
// new scale.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldTick.h"
#include "world/WorldParams.h"

#include "CreatureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs four creature rules on small hand-built entities: darting, treasure location, growth and
// the rescaling of collision shapes. The darting tests call their rule directly and read the
// commands queued for the body, while the locator tests run whole ticks and read the spawn
// requests filed with the entity factory. Growth writes the transform's scale, and rescaling then
// brings the physics shapes in line with it, so the last two fixtures cover two halves of one
// path. Random results are checked by replaying the same seed in the same order of draws.
class Darting : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        rabbit = commitBall({10, 10, 1}, false,
                            {DartingComponent::s_typeId, FactionComponent::s_typeId, SightComponent::s_typeId});
        setFactions(component<FactionComponent>(rabbit), {"Rabbit"}, {"Player"});
        DartingComponent& darting = component<DartingComponent>(rabbit);
        // With these numbers the strength lies between 15 and 25, the spin limit between 3 and 5
        // and the wait between 1.5 and 2.5.
        darting.impulseMagnitudeBase = 20.0f;
        darting.impulseMagnitudeRange = 5.0f;
        darting.angularVelocityBase = 4.0f;
        darting.angularVelocityRange = 1.0f;
        darting.impulseMultiplierZ = 0.5f;
        darting.intervalBase = 2.0f;
        darting.intervalRange = 0.5f;
        sensor = giveSensor(rabbit);
    }
    // A dead neighbour gets both the flag and damage equal to its full health, so the two signs of
    // death agree. The neighbour counts as seen only because its overlap with the rabbit's sensor
    // is reported here; its distance plays no part in that.
    kj::Entity* addNeighbour(const kj::Vector3<float>& position, const char* faction, bool isDead = false)
    {
        kj::Entity* other = commitBall(position, false, {FactionComponent::s_typeId, HealthComponent::s_typeId});
        setFactions(component<FactionComponent>(other), {faction});
        HealthComponent& health = component<HealthComponent>(other);
        health.isNowDead = isDead;
        health.healthDamageTaken = isDead ? health.health : 0.0f;
        overlap(sensor, other);
        return other;
    }
    // Runs the darting rule alone with the fixture's generator, so a test can seed that generator
    // and know which draws the rule will take.
    void dart(float dt = 0.1f) { updateDarting(dt, physics, random); }

    kj::Entity* rabbit = nullptr;
    kj::PhysicsShape* sensor = nullptr;
};

TEST_F(Darting, NothingFearedInSightKeepsTheTimerAtZeroAndLooksAgainEveryTick)
{
    // One neighbour is alive but not feared, the other feared but dead, so neither may set off a
    // dart.
    addNeighbour({12, 10, 1}, "Rabbit");
    addNeighbour({12, 10, 1}, "Player", true);
    // Less than one step of 0.1, so the timer runs out on the first pass and must stop at 0
    // instead of going to -0.05.
    component<DartingComponent>(rabbit).timer = 0.05f;
    for (int tick = 0; tick < 3; ++tick) {
        dart();
        EXPECT_EQ(component<DartingComponent>(rabbit).timer, 0.0f);
        EXPECT_TRUE(commandsFor(rabbit).empty());
    }
    addNeighbour({10, 13, 1}, "Player");
    dart();
    ASSERT_EQ(commandsFor(rabbit).size(), 2u) << "a living player in sight: one dart, two commands";
    // The shortest wait is 2 - 0.5 = 1.5, far longer than the next step of 0.1, so the second
    // dart() must add nothing.
    EXPECT_GT(component<DartingComponent>(rabbit).timer, 1.5f);
    dart();
    EXPECT_EQ(commandsFor(rabbit).size(), 2u) << "then it waits";
}

TEST_F(Darting, TheSixDrawsGiveThePushTheSpinAndTheWaitAlongTheDirectionOfTheFeared)
{
    // The third neighbour stands 4 higher than the rabbit, which shows that height does not enter
    // the direction of the push.
    const struct {
        float impulseBase;
        kj::Vector3<float> neighbour;
    } cases[] = {{20.0f, {13, 14, 1}}, {-20.0f, {13, 14, 1}}, {20.0f, {7, 10, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.impulseBase << " at " << c.neighbour.x << ", " << c.neighbour.y);
        // Neighbours of earlier cases stay in the database, but without their overlaps the rabbit
        // no longer sees them, and the queue holds only this case's commands.
        physics.queues.actorCommands.clear();
        physics.triggerOverlaps.clear();
        addNeighbour(c.neighbour, "Player");
        DartingComponent& darting = component<DartingComponent>(rabbit);
        darting.impulseMagnitudeBase = c.impulseBase;
        darting.timer = 0.0f;
        // Two generators with one seed give the same sequence, so the expected values hold only
        // while the rule takes its draws in the order written below: strength, spin limit, z, y,
        // x, wait.
        random.seed(42);
        kj::Random draws;
        draws.seed(42);
        // Maps a draw from 0 to 1 onto base - range to base + range: a draw of 0.75 with 20 and 5
        // gives 0.5 * 5 + 20 = 22.5.
        auto around = [&](float base, float range) { return (2.0f * draws.nextUnit() - 1.0f) * range + base; };
        const float magnitude = around(c.impulseBase, 5.0f);
        const float spin = around(4.0f, 1.0f);
        // Each axis lies between -spin and +spin: a spin of 4 and a draw of 0.25 give -4 + 0.25 *
        // 8 = -2. The z axis is drawn first, so swapping these lines would change the expected
        // vector.
        const float z = -spin + draws.nextUnit() * (2.0f * spin);
        const float y = -spin + draws.nextUnit() * (2.0f * spin);
        const float x = -spin + draws.nextUnit() * (2.0f * spin);
        const float wait = around(2.0f, 0.5f);

        dart();
        const std::vector<kj::PhysicsContext::ActorCommand> commands = commandsFor(rabbit);
        ASSERT_EQ(commands.size(), 2u);
        // For the neighbour at (13, 14) the offset is (3, 4) with length 5, so the direction is
        // (0.6, 0.8); a strength of 20 would then push by (12, 16, 10).
        const kj::Vector2<float> offset(c.neighbour.x - 10.0f, c.neighbour.y - 10.0f);
        const kj::Vector2<float> toward = offset / offset.length();
        EXPECT_EQ(commands[0].code, int32_t(kj::ActorCommandCode::AddImpulse));
        EXPECT_FLOAT_EQ(commands[0].vector.x, magnitude * toward.x);
        EXPECT_FLOAT_EQ(commands[0].vector.y, magnitude * toward.y);
        EXPECT_FLOAT_EQ(commands[0].vector.z, magnitude * 0.5f);
        // The dot product with a unit direction gives back the signed strength, so its sign tells
        // towards from away.
        EXPECT_EQ(commands[0].vector.x * toward.x + commands[0].vector.y * toward.y > 0.0f, c.impulseBase > 0.0f)
            << "towards the feared with a positive strength, away with a negative one";
        EXPECT_EQ(commands[1].code, int32_t(kj::ActorCommandCode::AddAngularVelocityChange));
        // Exact equality works because the expected values repeat the same arithmetic on the same
        // draws; regrouping the terms could change the last bits.
        EXPECT_EQ(commands[1].vector, kj::Vector3<float>(x, y, z));
        EXPECT_EQ(darting.timer, wait);
    }
}

TEST_F(Darting, ANeighbourStraightAboveIsPassedOverForTheNextOne)
{
    // Straight above, the horizontal offset is (0, 0), whose length of 0 gives no direction to
    // divide out. The other neighbour lies 2 along -y, hence a push with x exactly 0 and y
    // negative.
    addNeighbour({10, 10, 4}, "Player");
    addNeighbour({10, 8, 1}, "Player");
    dart();
    const std::vector<kj::PhysicsContext::ActorCommand> commands = commandsFor(rabbit);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].vector.x, 0.0f);
    EXPECT_LT(commands[0].vector.y, 0.0f) << "pushed towards the one beside it";
}

const char kMarkers[] = "GraveMarker { TransformComponent {} }\n";

class TreasureLocators : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::transformView, &shared::dummyView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        CreatureTest::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kMarkers);
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
        world.entityFactory = factory.get();
        nextId = 1000;
    }
    void TearDown() override
    {
        // Entities go first and the world drops its plain pointer before the factory is destroyed,
        // so nothing is left pointing at a deleted factory when the base class tears down.
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        CreatureTest::TearDown();
    }
    kj::Entity* addSpot(const kj::Vector3<float>& position)
    {
        kj::Entity* spot = commitEntity({TransformComponent::s_typeId, DigSpotComponent::s_typeId});
        component<TransformComponent>(spot).position = position;
        return spot;
    }
    kj::Entity* addLocator(const kj::Vector3<float>& position, float distance)
    {
        kj::Entity* locator = commitEntity({TransformComponent::s_typeId, TreasureLocatorComponent::s_typeId});
        component<TransformComponent>(locator).position = position;
        component<TreasureLocatorComponent>(locator).markerEntity = "GraveMarker";
        component<TreasureLocatorComponent>(locator).distance = distance;
        return locator;
    }
    // Where the markers filed so far stand.
    std::vector<kj::Vector3<float>> markers() const
    {
        std::vector<kj::Vector3<float>> found;
        // The list can hold null entries, hence the test of info. Counting requests instead of
        // entities means a marker is found even if it has not been spawned yet.
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
            if (info && info->templateName == "GraveMarker") {
                EXPECT_TRUE(info->performReviveAction);
                EXPECT_TRUE(info->isPersistentDataRequested);
                found.push_back(info->position);
            }
        return found;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// The limit is inclusive and measured in three dimensions: the second spot lies directly above the
// locator and is out of range by its height alone.
TEST_F(TreasureLocators, ASpotAtExactlyTheDistanceIsMarkedAndTheLocatorIsDoneAfterOneTick)
{
    addSpot({23, 14, 0});     // 5 away: (3, 4, 0)
    addSpot({20, 10, 5.01f}); // just beyond
    kj::Entity* locator = addLocator({20, 10, 0}, 5.0f);
    tick();
    EXPECT_EQ(markers(), (std::vector<kj::Vector3<float>>{{23, 14, 0}}));
    // Losing the component is what makes the locator work once: the second tick has no locator
    // left to act on, though the spot is still in range.
    EXPECT_FALSE(locator->hasComponent<TreasureLocatorComponent>());
    tick();
    EXPECT_EQ(markers().size(), 1u) << "marked once";
}

TEST_F(TreasureLocators, ALocatorWithNoSpotInRangeIsDoneAllTheSame)
{
    addSpot({90, 90, 0});
    kj::Entity* locator = addLocator({20, 10, 0}, 5.0f);
    tick();
    EXPECT_TRUE(markers().empty());
    EXPECT_FALSE(locator->hasComponent<TreasureLocatorComponent>());
    // Only the locator component goes; the entity itself stays with its other components.
    EXPECT_TRUE(locator->hasComponent<TransformComponent>());
}

class Growth : public kjtest::CreatureTest {
protected:
    kj::Entity* addPlant(double start, double duration)
    {
        kj::Entity* plant = commitEntity({GrowthComponent::s_typeId, TransformComponent::s_typeId,
                                          LabelComponent::s_typeId, InteractionComponent::s_typeId});
        GrowthComponent& growth = component<GrowthComponent>(plant);
        growth.startWorldTime = start;
        growth.duration = duration;
        growth.targetScale = 2.0f;
        // Starts as true so that the growing cases prove the rule clears the flag, not merely that
        // it leaves it unset.
        growth.isFullyGrownTransformUpdated = true;
        return plant;
    }
};

TEST_F(Growth, TheScaleEasesOutAndTheLabelAndInteractionWaitForTheFullyGrown)
{
    const struct {
        double start, now;
        float scale;
        bool isGrown;
    } cases[] = {
        {1000, 1050, 2.0f * 0.75f, false}, // halfway: f 0.5, 0.5 x 1.5
        {1000, 900, 0.0f, false},          // a start in the future
        {1000, 1000, 0.0f, false},
        {1000, 1100, 2.0f, true},
        {1000, 5000, 2.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now);
        // Removes the plant of the previous case, so updateGrowth() works on a single plant.
        kj::EntityDatabase::clear();
        kj::Entity* plant = addPlant(c.start, 100.0);
        updateGrowth(c.now);
        EXPECT_FLOAT_EQ(component<TransformComponent>(plant).scale, c.scale);
        EXPECT_EQ(component<LabelComponent>(plant).isEnabled, c.isGrown);
        EXPECT_EQ(component<InteractionComponent>(plant).isEnabled, c.isGrown);
        EXPECT_EQ(component<GrowthComponent>(plant).isFullyGrownTransformUpdated, c.isGrown);
        // The elapsed time stops at 0 for a start in the future but has no upper limit: at 5000 it
        // is 4000, although the plant was grown after 100.
        EXPECT_EQ(component<GrowthComponent>(plant).elapsedTime, std::max(0.0, c.now - c.start));
    }
}

TEST_F(Growth, TheTickTakesWorldTimeFromTheDayAndHourInDoublePrecision)
{
    // Two days of 86400 seconds make 172800, and 6.5 hours add 23400. The plant below started 50
    // seconds earlier, half its duration, so its scale is 2 * 0.75 = 1.5.
    EXPECT_EQ(growthWorldTime(2, 6.5f), 196200.0);
    map.dayIndex = 2;
    map.timeOfDay = 6.5f;
    kj::Entity* plant = addPlant(196150.0, 100.0);
    tick();
    EXPECT_FLOAT_EQ(component<TransformComponent>(plant).scale, 1.5f);
}

class ShapeRescaling : public kjtest::CreatureTest {
protected:
    // A kinematic ball at the origin whose only collision shape, "Body", has radius 0.5 at scale 1.
    kj::Entity* addBall()
    {
        // Read before the entity is made, so that the body and the shape's filter data can carry
        // the entity's id.
        const int32_t id = nextId;
        kj::Entity* ball = commitEntity({TransformComponent::s_typeId, PhysicsComponent::s_typeId});
        kj::PhysicsBody* made = kj::createBody(physics, true, kj::Vector3<float>(), kj::Quaternion(), id);
        kj::SharedPtr<kj::PhysicsShape> shape =
            kj::createShape(physics, kj::SphereGeometry(0.5f), kj::Vector3<float>(), kj::Quaternion(), nullptr, false);
        physics.setShapeFilterData(shape.get(), 0x1u, 0xFFFFFFFFu, uint32_t(id), 0xFFFFFFFFu);
        kj::attachShape(*made, shape);
        kj::setMassAndUpdateInertia(*made, 1.0f, false);
        kj::setKinematic(*made, true);
        physics.queues.actorsToAdd.append(made);
        bodies.push_back(made);

        PhysicsComponent& body = component<PhysicsComponent>(ball);
        body.body = made;
        body.isInScene = true;
        // The description keeps the radius at scale 1, while namedShapes holds the live shape
        // under the same name. shapeScale records the scale the live shape was built for, so all
        // three must agree here for the first rescale to start from a true state.
        body.shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
        CollisionShapeInfo info;
        info.type = CollisionShapeType::Sphere;
        info.radius = 0.5f;
        body.shapes->insert(kj::String("Body"), info);
        body.namedShapes.insert(kj::String("Body"), shape);
        body.shapeScale = 1.0f;
        step();
        return ball;
    }
    // Whether a ray straight down at x = 0.8 meets the ball, after a step.
    bool reaches()
    {
        // The ray passes 0.8 from the ball's centre, so it misses a radius of 0.5 and meets a
        // radius of 1. The step comes first so that queued changes are in the scene before the
        // query.
        step();
        return physics.raycast({0.8f, 0.0f, 5.0f}, {0.0f, 0.0f, -10.0f}, true, true, 0xFFFFFFFFu, nullptr, nullptr, -1);
    }
};

TEST_F(ShapeRescaling, ANewScaleRebuildsTheShapesAndZeroKeepsThem)
{
    kj::Entity* ball = addBall();
    EXPECT_FALSE(reaches());
    component<TransformComponent>(ball).scale = 2.0f;
    rescaleShapes();
    EXPECT_EQ(component<PhysicsComponent>(ball).shapeScale, 2.0f);
    EXPECT_TRUE(reaches()) << "radius 1 at scale 2";
    // A plant at the start of its growth has this scale, so the rule has to cope with it; the old
    // shapes and the recorded scale of 2 both stay.
    component<TransformComponent>(ball).scale = 0.0f;
    rescaleShapes();
    EXPECT_EQ(component<PhysicsComponent>(ball).shapeScale, 2.0f);
    EXPECT_TRUE(reaches()) << "a scale of 0 leaves the shapes as they were";
    component<TransformComponent>(ball).scale = 1.0f;
    tick(); // the growth step rebuilds them too
    EXPECT_FALSE(reaches());
}

} // namespace
