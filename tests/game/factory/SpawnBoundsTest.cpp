// Spawn bounds: the box of a spawn bounding box by its shape, scale and relative half height,
// or of the instance's box turned a quarter about -z, placed by the template and the spawn, and
// the half height of an instance with and without its model's bind-pose scale.
#include "game/factory/SpawnBounds.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Compares component by component with a small tolerance, since the turned axes and centres come
// out of float quaternion arithmetic and are rarely exact. The label tells which vector of the box
// was wrong.
void expectNear(const kj::Vector3<float>& got, const kj::Vector3<float>& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// A quarter turn, pi / 2 in radians, about a unit axis. fromAxisAngle takes q as its output and
// also returns the result.
kj::Quaternion quarterAbout(kj::Vector3<float> axis)
{
    kj::Quaternion q;
    return kj::Quaternion::fromAxisAngle(q, axis, 1.5707964f);
}

TEST(SpawnBounds, ByShapeScaleAndInstance)
{
    // One row of the table. hasBox and hasInstance decide whether a pointer or null is passed, so
    // the other values of an absent part play no role. wantCenterOffset is measured from the
    // transform's position, not from the world origin.
    struct Case {
        const char* name;
        bool hasBox;
        CollisionShapeType type;
        kj::Vector3<float> boxHalfExtents, boxOffset;
        float radius, height;
        bool relative;
        bool hasInstance;
        float scale;
        kj::Vector3<float> wantHalfExtents, wantCenterOffset, wantAxisX;
    };
    const kj::Vector3<float> x{1, 0, 0}, y{0, 1, 0}, zero{};
    // Worked rows: the sphere's radius 1.5 at scale 2 gives 3, and its offset 1 gives 2. The
    // capsule of radius 2 and height 6 is 1 across, and its 5 along z equals half the height plus
    // the radius, 3 + 2. The relative sphere multiplies radius 1 by the instance's half height 2
    // and by scale 1.5, giving 3, and its offset grows by the same factor; without an instance
    // just the scale is left, 1.5.
    const Case cases[] = {
        {"sphere, offset scaled", true, CollisionShapeType::Sphere, zero, {1, 0, 0}, 1.5f, 0, false, false, 2,
         {3, 3, 3}, {2, 0, 0}, x},
        {"capsule: across half the radius", true, CollisionShapeType::Capsule, zero, zero, 2, 6, false, false, 1,
         {1, 1, 5}, zero, x},
        {"box", true, CollisionShapeType::Box, {1, 2, 3}, {0, 0, 1}, 1, 1, false, false, 2, {2, 4, 6}, {0, 0, 2}, x},
        {"plane: no volume, no offset", true, CollisionShapeType::Plane, {1, 2, 3}, {5, 5, 5}, 1, 1, false, false, 2,
         zero, zero, x},
        {"relative to the half height 2", true, CollisionShapeType::Sphere, zero, {0, 1, 0}, 1, 0, true, true, 1.5f,
         {3, 3, 3}, {0, 3, 0}, x},
        {"relative without an instance", true, CollisionShapeType::Sphere, zero, zero, 1, 0, true, false, 1.5f,
         {1.5f, 1.5f, 1.5f}, zero, x},
        // Turned a quarter about -z: the box's x axis is world y; the centre offset (0.5, 0, 0)
        // is not scaled.
        {"instance box", false, CollisionShapeType::Last, zero, zero, 1, 1, false, true, 2, {2, 4, 4}, {0, 0.5f, 0},
         y},
        {"nothing", false, CollisionShapeType::Last, zero, zero, 1, 1, false, false, 2, zero, zero, x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The orientation stays at its default, so an x axis other than (1, 0, 0) in a row comes
        // from the bounds computation itself and not from the entity.
        TransformComponent transform;
        transform.position = {10, 20, 30};
        transform.scale = c.scale;
        SpawnBoundingBoxComponent box;
        box.type = c.type;
        box.halfExtents = c.boxHalfExtents;
        box.offset = c.boxOffset;
        box.radius = c.radius;
        box.height = c.height;
        box.relative = c.relative;
        InstanceComponent instance;
        instance.aabb.center = {0.5f, 0, 0};
        // The half height that the relative rows use is the z extent, 2. The x extent differs from
        // the other two so that a wrong axis would show there.
        instance.aabb.halfExtents = {1, 2, 2};
        const kj::OrientedBox got =
            computeSpawnBounds(transform, c.hasInstance ? &instance : nullptr, c.hasBox ? &box : nullptr);
        expectNear(got.halfExtents, c.wantHalfExtents, "half extents");
        expectNear(got.center, transform.position + c.wantCenterOffset, "centre");
        expectNear(got.axisX, c.wantAxisX, "x axis");
    }
}

// A model keeps its file's axes, its height along y: its box stands up on the entity's z, turned
// and scaled with the entity, the centre's offset scaled too.
TEST(SpawnBounds, AModelsBoxStandsUpright)
{
    // The three extents differ, so each can be followed to its place: the model's depth 0.12
    // becomes the box's x (0.24 at scale 2), its width 0.4 the box's y (0.8) and its height 1 the
    // box's z (2). The centre (0.1, 1, 0.2) is reordered the same way.
    TransformComponent transform;
    transform.position = {1, 2, 3};
    transform.orientation = quarterAbout({0, 0, 1});
    transform.scale = 2;
    InstanceComponent figure;
    figure.aabb.center = {0.1f, 1, 0.2f};
    figure.aabb.halfExtents = {0.4f, 1, 0.12f};
    const kj::OrientedBox got = computeModelBounds(transform, figure);
    expectNear(got.halfExtents, {0.24f, 0.8f, 2}, "half extents");
    expectNear(got.axisZ, {0, 0, 1}, "up");
    expectNear(got.axisX, {0, -1, 0}, "forward, a quarter turned");
    expectNear(got.axisY, {1, 0, 0}, "left, a quarter turned");
    // The offset (0.4, 0.2, 2) along the turned axes.
    expectNear(got.center, {1 + 0.2f, 2 - 0.4f, 3 + 2}, "centre");
}

// The top of that box: upright the centre plus its height; laid on its side (a quarter about x)
// the model's depth is what stands up.
TEST(SpawnBounds, AModelsTopIsItsBoxsHighestCorner)
{
    // The centre lies as high as the half height, so the model's feet are at the entity's origin.
    // Standing, the top is 1 + 0.95 + 0.95 = 2.9.
    InstanceComponent figure;
    figure.aabb.center = {0, 0.95f, 0};
    figure.aabb.halfExtents = {0.3f, 0.95f, 0.12f};
    TransformComponent standing;
    standing.position = {4, 5, 1};
    EXPECT_NEAR(computeModelTop(standing, &figure), 1 + 1.9f, 1e-5f);
    TransformComponent lying = standing;
    lying.orientation = quarterAbout({1, 0, 0});
    // The entity's y (the model's x, 0.3) turned up; the centre's offset turned off the z axis.
    EXPECT_NEAR(computeModelTop(lying, &figure), 1 + 0.3f, 1e-5f);
}

// The two quarter turns do not commute. In the reversed product the y part of the quaternion would
// be -0.5, and the axes expected below would not come out, so this test fixes the order of the
// multiplication.
TEST(SpawnBounds, TheBoxsTurnComesBeforeTheEntitys)
{
    TransformComponent transform;
    transform.position = {1, 2, 3};
    transform.orientation = quarterAbout({1, 0, 0});
    SpawnBoundingBoxComponent box;
    box.type = CollisionShapeType::Box;
    box.halfExtents = {1, 1, 1};
    // With the box's x axis turned up to world z, this offset of 1 lifts the centre from z = 3 to
    // z = 4 and leaves x and y alone.
    box.offset = {1, 0, 0};
    box.orientation = quarterAbout({0, 0, 1});
    const kj::OrientedBox got = computeSpawnBounds(transform, nullptr, &box);
    // (box turn) x (entity turn) = (0.5, 0.5, 0.5, 0.5), whose rows are z, x and y.
    expectNear(got.axisX, {0, 0, 1}, "x axis");
    expectNear(got.axisY, {1, 0, 0}, "y axis");
    expectNear(got.axisZ, {0, 1, 0}, "z axis");
    expectNear(got.center, {1, 2, 4}, "the offset along the box's x axis");
}

// Adds the model's parts one at a time. Until the asset, its skeleton and a skinning bone are
// there, the half height stays the plain z extent.
TEST(SpawnBounds, HalfHeightTakesTheBindPoseScale)
{
    InstanceComponent instance;
    instance.aabb.halfExtents = {1, 1, 3};
    EXPECT_FLOAT_EQ(instance.getHalfHeight(), 3.0f) << "no model";

    // The handle shares this cell, so what is put into cell->resource later is seen through
    // instance.asset without setting the handle again.
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>());
    cell->resource = kj::SharedPtr<AssetData>(new AssetData());
    instance.asset = kj::Handle<AssetData>("Giant", cell);
    EXPECT_FLOAT_EQ(instance.getHalfHeight(), 3.0f) << "no skeleton";

    // Bone 0 keeps the default scale and bone 1 has scale 2, which tells the two apart in the
    // cases below.
    kj::SharedPtr<StaticSkeleton> skeleton(new StaticSkeleton());
    skeleton->initialize("Giant", 1, 2);
    BonePose root, hip;
    hip.scale = 2.0f;
    skeleton->addPose(0, 0, root);
    skeleton->addPose(0, 1, hip);
    cell->resource->staticSkeleton = skeleton;
    EXPECT_FLOAT_EQ(instance.getHalfHeight(), 3.0f) << "no skinning bone";
    struct Case {
        uint8_t bone;
        float want;
    };
    // The first id in boneIds picks the scale: bone 1 gives 3 x 2 = 6, bone 0 gives 3 x 1 = 3.
    // Bone 7 is not in the two-bone skeleton, and the extent is left as it is.
    for (const Case c : {Case{1, 6.0f}, Case{0, 3.0f}, Case{7, 3.0f}}) {
        // The second id stays 0, so a lookup that used the last bone instead of the first would
        // give 3 in the first case and fail.
        cell->resource->skinningInfo.boneIds = {c.bone, uint8_t(0)};
        EXPECT_FLOAT_EQ(instance.getHalfHeight(), c.want) << "first skinning bone " << int(c.bone);
    }
}

// The gaps matter here: Hut has no spawn bounding box and falls back on its instance, and Ghost
// has a box but no transform to place it with.
const char kTemplates[] = "Tent { TransformComponent { scale = 5 } SpawnBoundingBoxComponent { type = Sphere } }\n"
                          "Hut { TransformComponent {} InstanceComponent {} }\n"
                          "Ghost { SpawnBoundingBoxComponent { type = Sphere } }\n"
                          "EntrancePortal { TransformComponent {} SpawnBoundingBoxComponent { type = Sphere } }\n";

// The factory gets raw pointers to the library, the config and the params. Members are destroyed
// in reverse order of declaration, so the factory has to stay declared after them to go first.
class SpawnBoundsOfTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written before the factory is constructed, so the archive with its inventory config is
        // already there at that point.
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(SpawnBoundsOfTemplates, PlacedByTheTemplateAndTheSpawn)
{
    // These writes change the template's own components, which are what
    // computeSpawnBoundsOfSpawnInfo reads; no entity is spawned in this test.
    factory->getTemplateComponent<TransformComponent>("Tent")->position = {0, 0, 1};
    factory->getTemplateComponent<SpawnBoundingBoxComponent>("Tent")->offset = {0, 0, 1};
    SpawnEntityInfo tent;
    tent.templateName = "Tent";
    tent.position = {10, 0, 0};
    tent.scaleFactor = 2.0f;
    kj::OrientedBox box = computeSpawnBoundsOfSpawnInfo(tent, *factory);
    expectNear(box.halfExtents, {2, 2, 2}, "the spawn's scale replaces the template's 5");
    // Along z the template's position gives 1 and the offset 1 is doubled by the spawn's scale, 1
    // + 2 = 3; x comes from the spawn alone.
    expectNear(box.center, {10, 0, 3}, "template and spawn positions, the offset scaled");

    factory->getTemplateComponent<InstanceComponent>("Hut")->aabb.halfExtents = {1, 2, 3};
    SpawnEntityInfo hut;
    hut.templateName = "Hut";
    hut.scaleFactor = 2.0f;
    box = computeSpawnBoundsOfSpawnInfo(hut, *factory);
    expectNear(box.halfExtents, {2, 4, 6}, "the instance's box");
    expectNear(box.axisX, {0, 1, 0}, "turned a quarter about -z");

    // An unknown template and one without a transform give a box that is zero throughout, its axes
    // included. That differs from a placed object without volume, whose x axis is still (1, 0, 0)
    // in the table above.
    for (const char* name : {"NoSuchTemplate", "Ghost"}) {
        SpawnEntityInfo missing;
        missing.templateName = name;
        box = computeSpawnBoundsOfSpawnInfo(missing, *factory);
        for (const kj::Vector3<float>* v : {&box.center, &box.halfExtents, &box.axisX, &box.axisY, &box.axisZ})
            expectNear(*v, {0, 0, 0}, name);
    }

    box = computeSpawnBoundsOfEntrancePortal("EntrancePortal", {5, 5, 0}, kj::Quaternion(), 2.0f, *factory);
    // The radius of 1 is doubled twice, 1 x 2 x 2 = 4, while the portal's position is not scaled.
    expectNear(box.halfExtents, {4, 4, 4}, "the portal's scale counts twice");
    expectNear(box.center, {5, 5, 0}, "centre");
    // Any placed object's box comes from the template of its own name, not the portal's.
    box = computeSpawnBoundsOfEntrancePortal("Hut", {5, 5, 0}, kj::Quaternion(), 2.0f, *factory);
    // Uses the extents (1, 2, 3) written into the Hut template above, times 2 x 2.
    expectNear(box.halfExtents, {4, 8, 12}, "the hut's instance box, its scale counted twice");
}

} // namespace
