#include "engine/core/Exception.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/TerrainHeightField.h"

#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kj::HeightFieldSample;
using kj::PhysicsContext;
using kj::PhysicsMaterial;
using kj::TerrainBiome;
using kj::TerrainSource;
using kj::Vector3;

constexpr uint32_t kAll = uint32_t(kj::CollisionFilter::All);

// A terrain of columns x rows samples over 2 units a sample, every height `height`, biome 1
// everywhere; biomes 1 "BiomeGrass" (Grass), 2 "BiomeRock" (Rock), 3 "BiomeHole".
TerrainSource makeTerrain(int32_t columns, int32_t rows, float height = 0.5f)
{
    TerrainSource terrain;
    terrain.columns = columns;
    terrain.rows = rows;
    terrain.extentX = 2.0f * float(columns);
    terrain.extentY = 2.0f * float(rows);
    terrain.maxHeight = 8.0f;
    terrain.biomeColumns = columns;
    terrain.biomeRows = rows;
    for (int32_t i = 0; i < columns * rows; ++i) {
        terrain.heights.append(height);
        terrain.biomeIds.append(1);
    }
    terrain.biomes.append(TerrainBiome{1, "BiomeGrass", "Grass", 0.8f, 0.7f, 0.1f});
    terrain.biomes.append(TerrainBiome{2, "BiomeRock", "Rock", 0.9f, 0.9f, 0.0f});
    terrain.biomes.append(TerrainBiome{3, "BiomeHole", "", 0.0f, 0.0f, 0.0f});
    return terrain;
}

class TerrainTest : public testing::Test {
protected:
    void SetUp() override
    {
        context.createScene(Vector3<float>(300, 300, 40), Vector3<float>(0, 0, -10));
        materials.append(context.acquireMaterial("Water", 3.0f, 3.0f, 0.4f, false));
        materials.append(context.acquireMaterial("", 3.0f, 3.0f, 0.4f, false));
        materials.append(context.acquireMaterial("Grass", 0.8f, 0.7f, 0.1f, false));
        materials.append(context.acquireMaterial("Rock", 0.9f, 0.9f, 0.0f, false));
    }

    void TearDown() override
    {
        for (kj::PhysicsBody* body : balls)
            context.queues.actorsToRelease.append(body);
        kj::destroyTerrainHeightField(&field);
        context.releaseScene();
        for (PhysicsMaterial* material : materials)
            context.releaseMaterial(material);
    }

    void build(const TerrainSource& terrain)
    {
        kj::createTerrainHeightField(&field, terrain, context, materials);
        context.startSimulation(1.0f / 60.0f);
        context.finishSimulation();
    }

    void step(int count)
    {
        for (int i = 0; i < count; ++i) {
            context.startSimulation(1.0f / 60.0f);
            context.finishSimulation();
        }
    }

    // A dynamic ball of radius 0.4 at an engine position, of the given material, queued for the
    // next step; released with the scene.
    kj::PhysicsBody* ball(const Vector3<float>& at, PhysicsMaterial* material = nullptr)
    {
        kj::PhysicsBody* body = kj::createBody(context, true, at, kj::Quaternion(), int32_t(balls.size()) + 1);
        kj::SharedPtr<kj::PhysicsShape> shape =
            kj::createShape(context, kj::SphereGeometry(0.4f), Vector3<float>(), kj::Quaternion(), material, false);
        context.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Objects), kAll, uint32_t(balls.size()) + 1,
                                   uint32_t(-1));
        kj::attachShape(*body, shape);
        kj::setMassAndUpdateInertia(*body, 1.0f, false);
        context.queues.actorsToAdd.append(body);
        balls.push_back(body);
        return body;
    }

    PhysicsContext context;
    kj::Array<PhysicsMaterial*> materials;
    kj::TerrainHeightField field;
    std::vector<kj::PhysicsBody*> balls;
};

// The flat inner cells stand at 16383 / 32767 of 8.
constexpr float kGround = 16383.0f * 8.0f / 32767.0f;

TEST_F(TerrainTest, RaysMeetTheTerrainWithTheBiomeMaterials)
{
    TerrainSource terrain = makeTerrain(5, 5);
    terrain.biomeIds[1 * 5 + 2] = 2;   // the cell at grid (2, 1): rock
    terrain.biomeIds[2 * 5 + 1] = 3;   // the cell at grid (1, 2): a hole
    build(terrain);

    struct Case {
        float x, y;
        const char* material;
    };
    // The flat inner cells, each 2 x 2, at height 0.5 of 8.
    const Case cases[] = {{3, 3, "Grass"}, {5, 3, "Rock"}, {5, 5, "Grass"}, {3.1f, 2.2f, "Grass"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        PhysicsContext::CollisionInfo hit;
        ASSERT_TRUE(context.raycast(Vector3<float>(c.x, c.y, 20), Vector3<float>(0, 0, -30), false, true, kAll, &hit,
                                    nullptr, -1));
        EXPECT_EQ(hit.otherShape, &field.shape);
        EXPECT_EQ(hit.otherActor, field.actor);
        EXPECT_NEAR(hit.point.z, 16383.0f * 8.0f / 32767.0f, 1e-3f);
        EXPECT_NEAR(hit.point.x, c.x, 1e-3f);
        EXPECT_NEAR(hit.point.y, c.y, 1e-3f);
        EXPECT_NEAR(hit.normal.z, 1.0f, 1e-3f);
        ASSERT_NE(hit.otherMaterialName, nullptr);
        EXPECT_STREQ(hit.otherMaterialName->cStr(), c.material);
    }

    // The hole lets rays through, any hit or closest.
    for (bool closest : {true, false})
        EXPECT_FALSE(context.raycast(Vector3<float>(3, 5, 20), Vector3<float>(0, 0, -30), false, closest, kAll,
                                     nullptr, nullptr, -1));
    // The outer ring stands at the maximum height: the edge cell slopes from 8 down to 4.
    PhysicsContext::CollisionInfo wall;
    ASSERT_TRUE(context.raycast(Vector3<float>(0.5f, 3, 20), Vector3<float>(0, 0, -30), false, true, kAll, &wall,
                                nullptr, -1));
    EXPECT_NEAR(wall.point.z, 7.0f, 1e-2f);
    // A query of another mask does not see the terrain.
    EXPECT_FALSE(context.raycast(Vector3<float>(3, 3, 20), Vector3<float>(0, 0, -30), false, true,
                                 uint32_t(kj::CollisionFilter::Objects), nullptr, nullptr, -1));
}

// A thin tile thrown down fast passes ten times its half thickness in a step: it lands on the
// ground instead of passing through it, and still falls through a hole.
TEST_F(TerrainTest, AThinTileThrownDownFastLandsOnTheGroundAndFallsThroughAHole)
{
    TerrainSource terrain = makeTerrain(6, 6);
    terrain.biomeIds[2 * 6 + 2] = 3; // the cell at grid (2, 2), engine x and y 4 to 6: a hole
    build(terrain);
    struct Case {
        const char* what;
        float x, y;
        bool isHole;
    };
    const Case cases[] = {{"over the ground", 7, 5, false}, {"over the hole", 5, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::PhysicsBody* tile = kj::createBody(context, true, Vector3<float>(c.x, c.y, kGround + 2.0f), kj::Quaternion(),
                                               int32_t(balls.size()) + 1);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(context, kj::BoxGeometry(Vector3<float>(0.05f, 0.4f, 0.4f)),
                                                                Vector3<float>(), kj::Quaternion(), nullptr, false);
        context.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Objects), kAll,
                                   uint32_t(balls.size()) + 1, uint32_t(-1));
        kj::attachShape(*tile, shape);
        kj::setMassAndUpdateInertia(*tile, 1.0f, false);
        context.queues.actorsToAdd.append(tile);
        balls.push_back(tile);
        step(1);
        PhysicsContext::ActorCommand down;
        down.code = int32_t(kj::ActorCommandCode::SetLinearVelocity);
        down.actor = tile;
        down.vector = Vector3<float>(0, 0, -30);
        context.queues.actorCommands.append(down);
        step(30);
        const float z = kj::getPosition(*tile).z;
        if (c.isHole)
            EXPECT_LT(z, kGround - 1.0f) << "through the hole";
        else
            EXPECT_NEAR(z, kGround + 0.05f, 0.05f) << "on the ground";
    }
}

// Thin boxes (a folded pelt) dropped two metres onto uneven ground, lying flat or in turned
// poses, many of them over the edges between the terrain's triangles: every one comes to rest
// on the ground; none sinks through an edge.
TEST_F(TerrainTest, ThinBoxesDroppedOnUnevenGroundComeToRestOnIt)
{
    TerrainSource terrain = makeTerrain(40, 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            terrain.heights[y * 40 + x] = 0.3f + 0.02f * float((x * 7 + y * 13) % 5);
    build(terrain);
    std::vector<kj::PhysicsBody*> tiles;
    for (int32_t i = 0; i < 140; ++i) {
        // Every other tile over a column of samples; the second half turned.
        const Vector3<float> at(6.0f + float(i % 14) * 5.0f, 6.0f + float(i / 14) * 5.0f, 5.0f);
        const float t = float(i);
        const kj::Quaternion pose =
            i < 70 ? kj::Quaternion() : kj::Quaternion::fromEulerAngles(0.7f * t, 1.3f * t, 2.1f * t);
        kj::PhysicsBody* tile = kj::createBody(context, true, at, pose, int32_t(balls.size()) + 1);
        kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(
            context, kj::BoxGeometry(Vector3<float>(0.12f, 0.25f, 0.4f)), Vector3<float>(), kj::Quaternion(), nullptr, false);
        context.setShapeFilterData(shape.get(), uint32_t(kj::CollisionFilter::Objects), kAll,
                                   uint32_t(balls.size()) + 1, uint32_t(-1));
        kj::attachShape(*tile, shape);
        kj::setMassAndUpdateInertia(*tile, 2.0f, false);
        context.queues.actorsToAdd.append(tile);
        balls.push_back(tile);
        tiles.push_back(tile);
    }
    step(240);
    int32_t sunk = 0;
    for (kj::PhysicsBody* tile : tiles)
        sunk += kj::getPosition(*tile).z < 0.3f * 8.0f - 0.2f;
    EXPECT_EQ(sunk, 0) << "of " << tiles.size();
}

// Every inner cell of a larger terrain of 128 x 96 samples is met at its height, at each corner
// region of the cell.
TEST_F(TerrainTest, RaysMeetEveryCellOfALargerTerrain)
{
    TerrainSource terrain = makeTerrain(128, 96);
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x)
            terrain.heights[y * 128 + x] = float(x + y) / 256.0f;
    build(terrain);
    int misses = 0;
    for (int32_t y = 1; y < 94; ++y) {
        for (int32_t x = 1; x < 126; ++x) {
            for (auto [dx, dy] : {std::pair{0.3f, 0.4f}, std::pair{1.7f, 1.6f}}) {
                PhysicsContext::CollisionInfo hit;
                Vector3<float> at(2.0f * float(x) + dx, 2.0f * float(y) + dy, 30);
                if (misses > 10)
                    break;
                if (!context.raycast(at, Vector3<float>(0, 0, -40), false, true, kAll, &hit, nullptr, -1)) {
                    ++misses;
                    continue;
                }
                // The plane through the samples: height 8 (x + y) / 256 at grid (x, y).
                EXPECT_NEAR(hit.point.z, (at.x + at.y) / 2.0f / 32.0f, 2e-3f) << at.x << ", " << at.y;
            }
        }
    }
    EXPECT_EQ(misses, 0);
}

// A hole lets everything through: bodies fall, overlaps and sweeps find no terrain there, while
// the cell beside it holds them all.
TEST_F(TerrainTest, BodiesOverlapsAndSweepsPassThroughAHole)
{
    TerrainSource terrain = makeTerrain(6, 6);
    terrain.biomeIds[2 * 6 + 2] = 3; // the cell at grid (2, 2), engine x and y 4 to 6: a hole
    build(terrain);
    struct Case {
        const char* what;
        float x, y;
        bool isHole;
    };
    const Case cases[] = {{"over the hole", 5, 5, true}, {"over the ground beside it", 7, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sphere touching the cell's surface.
        kj::SphereGeometry probe(0.6f);
        const kj::PhysicsGeometry* geometries[] = {&probe};
        const PhysicsContext::PhysicsPose poses[] = {{Vector3<float>(kGround + 0.3f, c.y, c.x), kj::Quaternion()}};
        int overlaps = 0;
        context.batchOverlap(geometries, poses, 1, [&](const PhysicsContext::OverlapInfo& touch) {
            overlaps += touch.otherShape == &field.shape;
            return true;
        });
        EXPECT_EQ(overlaps, c.isHole ? 0 : 1);

        kj::SensorQueryShape query;
        query.geometry = kj::makeShared<kj::SphereGeometry>(0.4f);
        std::vector<PhysicsContext::CollisionInfo> sweeps;
        context.batchSweep(query, Vector3<float>(c.x, c.y, 8), kj::Quaternion(), Vector3<float>(0, 0, -1), 7.0f,
                           [&](const PhysicsContext::CollisionInfo& hit) { return sweeps.push_back(hit), true; });
        ASSERT_EQ(sweeps.size(), c.isHole ? 0u : 1u);
        if (!c.isHole) {
            EXPECT_EQ(sweeps[0].otherShape, &field.shape);
            EXPECT_NEAR(sweeps[0].point.z, kGround + 0.4f, 1e-2f);
        }
    }

    kj::PhysicsBody* overHole = ball(Vector3<float>(5, 5, 6));
    kj::PhysicsBody* overGround = ball(Vector3<float>(7, 5, 6));
    step(90);
    EXPECT_LT(kj::getPosition(*overHole).z, 0.0f);
    EXPECT_NEAR(kj::getPosition(*overGround).z, kGround + 0.4f, 0.05f);
}

// A contact with the terrain names the material of the face it touches and takes that face's
// friction and restitution, combined with the other shape's.
TEST_F(TerrainTest, ContactsNameTheFacesMaterialAndTakeItsCoefficients)
{
    TerrainSource terrain = makeTerrain(6, 6);
    terrain.biomeIds[2 * 6 + 2] = 2; // the cell at grid (2, 2): rock
    build(terrain);
    PhysicsMaterial* rubber = context.acquireMaterial("Rubber", 0.5f, 0.5f, 0.5f, false);
    materials.append(rubber);
    kj::PhysicsBody* onRock = ball(Vector3<float>(5, 5, kGround + 0.45f), rubber);
    kj::PhysicsBody* onGrass = ball(Vector3<float>(7, 5, kGround + 0.45f), rubber);
    step(20);

    struct Case {
        kj::PhysicsBody* body;
        const char* material;
        float friction;    // the face's dynamic friction times the ball's 0.5
        float restitution; // the face's restitution times the ball's 0.5
    };
    const Case cases[] = {{onRock, "Rock", 0.45f, 0.0f}, {onGrass, "Grass", 0.35f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.material);
        auto [first, last] = context.findContacts(c.body);
        ASSERT_NE(first, last);
        EXPECT_EQ(first->second.otherShape, &field.shape);
        ASSERT_NE(first->second.otherMaterialName, nullptr);
        EXPECT_STREQ(first->second.otherMaterialName->cStr(), c.material);
        // The terrain's side of the report for the same contact names the ball's material.
        bool found = false;
        for (auto [at, end] = context.findContacts(field.actor); at != end; ++at) {
            if (at->second.otherActor == c.body) {
                found = true;
                ASSERT_NE(at->second.otherMaterialName, nullptr);
                EXPECT_STREQ(at->second.otherMaterialName->cStr(), "Rubber");
            }
        }
        EXPECT_TRUE(found);

        btDispatcher* dispatcher = kj::getBulletWorld(context)->getDispatcher();
        int points = 0;
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
            if (manifold->getBody0() != c.body->getObject() && manifold->getBody1() != c.body->getObject())
                continue;
            for (int p = 0; p < manifold->getNumContacts(); ++p, ++points) {
                EXPECT_NEAR(manifold->getContactPoint(p).m_combinedFriction, c.friction, 1e-5f);
                EXPECT_NEAR(manifold->getContactPoint(p).m_combinedRestitution, c.restitution, 1e-5f);
            }
        }
        EXPECT_GT(points, 0);
    }
}

// A record destroyed and freed as soon as its header allows: until the step takes the body out,
// rays still meet the terrain, through the body's own shape, and no ray cache slot names the
// freed one.
TEST_F(TerrainTest, ADestroyedAndFreedRecordIsNeverReadAgain)
{
    TerrainSource terrain = makeTerrain(5, 5);
    terrain.biomeIds[1 * 5 + 2] = 2; // the cell at grid (2, 1): rock
    terrain.biomeIds[2 * 5 + 1] = 3; // the cell at grid (1, 2): a hole
    auto* record = new kj::TerrainHeightField;
    kj::createTerrainHeightField(record, terrain, context, materials);
    step(1);
    PhysicsContext::CollisionInfo hit;
    int cache = -1;
    ASSERT_TRUE(context.raycast(Vector3<float>(5, 3, 20), Vector3<float>(0, 0, -30), false, true, kAll, &hit, &cache, -1));
    ASSERT_GE(cache, 0);
    const kj::PhysicsShape* freed = &record->shape;
    kj::PhysicsBody* body = record->actor;
    kj::destroyTerrainHeightField(record);
    delete record;
    {
        std::lock_guard<std::mutex> lock(PhysicsContext::queryCacheMutex());
        for (const PhysicsContext::QueryCache& slot : context.queryCaches)
            EXPECT_NE(slot.shape, freed);
    }

    for (int* slot : {&cache, static_cast<int*>(nullptr)}) {
        ASSERT_TRUE(context.raycast(Vector3<float>(5, 3, 20), Vector3<float>(0, 0, -30), false, true, kAll, &hit, slot, -1));
        EXPECT_EQ(hit.otherActor, body);
        EXPECT_NE(hit.otherShape, freed);
        ASSERT_NE(hit.otherMaterialName, nullptr);
        EXPECT_STREQ(hit.otherMaterialName->cStr(), "Rock");
        EXPECT_FALSE(context.raycast(Vector3<float>(3, 5, 20), Vector3<float>(0, 0, -30), false, true, kAll, nullptr,
                                     nullptr, -1));
    }
    step(1);
    EXPECT_FALSE(context.raycast(Vector3<float>(5, 3, 20), Vector3<float>(0, 0, -30), false, true, kAll, &hit, &cache, -1));
    EXPECT_EQ(cache, -1);
}

TEST_F(TerrainTest, SamplesOfASmallTerrain)
{
    TerrainSource terrain = makeTerrain(3, 3, 0.25f);
    terrain.biomeIds[0 * 3 + 1] = 2;   // the cell of the centre sample (1, 1) is at (1, 0)
    kj::createTerrainHeightField(&field, terrain, context, materials);
    ASSERT_EQ(field.samples.count(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const HeightFieldSample& sample = field.samples[i];
        EXPECT_EQ(sample.height, i == 4 ? int16_t(0.25f * 32767.0f) : 32767);
        EXPECT_EQ(sample.materialIndex0, i == 4 ? 3 : 0);
        EXPECT_EQ(sample.materialIndex1, sample.materialIndex0);
    }
    EXPECT_FLOAT_EQ(field.columnScale, 2.0f);
    EXPECT_FLOAT_EQ(field.heightScale, 8.0f * 3.0518509e-5f);
}

TEST_F(TerrainTest, HeightsBecomeSamples)
{
    for (auto [height, sample] : {std::pair{0.0f, 0}, std::pair{0.5f, 16383}, std::pair{1.0f, 32767}}) {
        SCOPED_TRACE(height);
        kj::TerrainHeightField one;
        kj::createTerrainHeightField(&one, makeTerrain(3, 3, height), context, materials);
        EXPECT_EQ(one.samples[4].height, sample);
        context.queues.actorsToRelease.append(one.actor);
    }
}

TEST_F(TerrainTest, TerrainWhoseGridsDoNotMatchIsRefused)
{
    TerrainSource terrain = makeTerrain(4, 4);
    terrain.heights.removeLast();
    EXPECT_THROW(kj::createTerrainHeightField(&field, terrain, context, materials), kj::Exception);
    EXPECT_TRUE(context.queues.actorsToAdd.isEmpty());
}

// The sample materials of a list of 256: the biome's material at each index.
TEST(TerrainSampleMaterial, IndexRangeAndLookUp)
{
    struct Case {
        int32_t index;
        bool isSet;
    };
    const Case cases[] = {{0, true}, {2, true}, {126, true}, {127, false}, {128, false}, {255, false}};
    TerrainSource terrain = makeTerrain(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        kj::Array<PhysicsMaterial*> list;
        for (int32_t i = 0; i < 256; ++i) {
            auto* material = new PhysicsMaterial(0.8f, 0.7f, 0.1f);
            material->userData = new kj::String(i == c.index ? "Grass" : "Other");
            list.append(material);
        }
        HeightFieldSample sample{100, 5, 5};
        testing::internal::CaptureStderr();
        kj::setHeightFieldSampleMaterial(sample, 1, 2, terrain, list);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sample.materialIndex0, c.isSet ? c.index : 5);
        EXPECT_EQ(sample.materialIndex1, sample.materialIndex0);
        EXPECT_EQ(log.empty(), c.isSet) << log;
        for (PhysicsMaterial* material : list) {
            delete material->userData;
            material->release();
        }
    }
}

TEST(TerrainSampleMaterial, BiomesHolesAndUnknownIds)
{
    TerrainSource terrain = makeTerrain(4, 4);
    terrain.biomeIds[0] = 3;    // grid (0, 0): a hole
    terrain.biomeIds[1] = 9;    // grid (1, 0): unknown
    kj::Array<PhysicsMaterial*> list;
    const char* names[] = {"Water", "Grass", "Grass", "Grass"};
    const float friction[] = {3.0f, std::nextafter(0.8f, 1.0f), 0.8f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        auto* material = new PhysicsMaterial(friction[i], 0.7f, 0.1f);
        material->userData = new kj::String(names[i]);
        list.append(material);
    }
    // A friction one bit off is not a match; the first exact one is.
    EXPECT_EQ(kj::findPhysicsMaterialIndex(list, terrain.biomes[0]), 2);
    EXPECT_EQ(kj::findPhysicsMaterialIndex(list, terrain.biomes[1]), -1);

    HeightFieldSample hole;
    kj::setHeightFieldSampleMaterial(hole, 0, 1, terrain, list);
    EXPECT_EQ(hole.materialIndex0, kj::kHoleMaterial);
    EXPECT_EQ(hole.materialIndex1, kj::kHoleMaterial);

    for (auto [x, y] : {std::pair{1, 1}, std::pair{2, 0}}) {   // unknown id; off the grid (0xFFFF)
        HeightFieldSample sample{0, 1, 1};
        testing::internal::CaptureStderr();
        kj::setHeightFieldSampleMaterial(sample, x, y, terrain, list);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("No valid biome found!"), std::string::npos);
        EXPECT_EQ(sample.materialIndex0, 1);
    }
    for (PhysicsMaterial* material : list) {
        delete material->userData;
        material->release();
    }
}

} // namespace
