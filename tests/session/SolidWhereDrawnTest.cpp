// Every still thing a shipped world places with a body is solid where it is drawn, and only there;
// every character it places is drawn.
// Each world is made as a new game makes it (its generator, spawners and the entity factory), with
// the models the build makes, posed as the animation rules pose them; then each placed thing with
// a static body is measured twice in its own frame: the box its drawn model fills (the corners the
// renderer culls by, from the world matrix it draws with) and the box its collision shapes fill in
// the physics scene. One that is solid and drawn by no model fails. Characters (those that talk,
// walk, or are drawn by a skeleton) are left out, and so are the bodies that move.
//
// Each face of the one box lies within kTolerance (15 cm) of the other's: the shapes are boxes,
// capsules and spheres about models that are not quite so (a sack's capsule stands 10 cm above
// its top), and a player, 0.7 m across, does not tell that much; a wall drawn a quarter turn off
// its body, or a body standing where a hatch lies flat, is metres out.
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/reflection/Resource.h"
#include "game/GameShell.h"
#include "game/factory/EntityFactory.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"

#include "support/CaptureSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kTolerance = 0.15f;

struct ShippedWorld {
    const char* name;
    const char* file;
    // How many placed things it has to measure at least, so that a world that places nothing
    // (or whose things all went missing) is seen.
    int atLeast;
};

// The least and most of the points along the entity's axes.
struct LocalBox {
    V3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    V3 hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};

    void add(const V3& p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool isEmpty() const { return lo.x > hi.x; }
};

std::string text(const LocalBox& b)
{
    char line[160];
    std::snprintf(line, sizeof(line), "x %.2f..%.2f, y %.2f..%.2f, z %.2f..%.2f", b.lo.x, b.hi.x, b.lo.y, b.hi.y,
                  b.lo.z, b.hi.z);
    return line;
}

// A world-space point in the entity's frame.
V3 inFrameOf(const TransformComponent& transform, const V3& p)
{
    const kj::Quaternion& q = transform.orientation;
    return kj::rotate(kj::Quaternion(-q.x, -q.y, -q.z, q.w), p - transform.position);
}

void addCorners(LocalBox& box, const TransformComponent& transform, const kj::OrientedBox& world)
{
    for (int i = 0; i < 8; ++i) {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        const V3 corner = world.center + world.axisX * (sx * world.halfExtents.x) +
                          world.axisY * (sy * world.halfExtents.y) + world.axisZ * (sz * world.halfExtents.z);
        box.add(inFrameOf(transform, corner));
    }
}

class SolidWhereDrawnTest : public kjtest::InstalledWorldTest, public testing::WithParamInterface<ShippedWorld> {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        installGameConfig(new GameConfig(config));
        kjtest::registerGameModels(kjtest::ModelPoses::Posed);
    }
    void TearDown() override
    {
        installGameConfig(nullptr);
        InstalledWorldTest::TearDown();
        kj::clearResources<AssetData>();
    }
};

TEST_P(SolidWhereDrawnTest, EveryPlacedThingIsSolidWhereItIsDrawn)
{
    const ShippedWorld& shipped = GetParam();
    {
        kjtest::StderrCapture quiet;
        prepare(shipped.file);
        startNewGame();
        // The first frames pose every instance once, as the renderer then draws it.
        for (int i = 0; i < 2; ++i)
            world->update(1.0f / 30.0f);
    }
    EntityFactory& factory = *impl().entityFactory;
    int measured = 0;
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info)
            continue;
        const char* name = info->templateName.cStr();
        const PhysicsComponent* body = factory.getTemplateComponent<PhysicsComponent>(name);
        if (!body || body->isDynamic || !body->shapes || body->shapes->isEmpty() || isAttachedSpawn(*info) ||
            factory.getTemplateComponent<CharacterMotionComponent>(name))
            continue;
        if (const InteractionComponent* talk = factory.getTemplateComponent<InteractionComponent>(name);
            talk && talk->type == InteractionType::Talk)
            continue;
        SCOPED_TRACE(std::string(name) + " at (" + std::to_string(info->position.x) + ", " +
                     std::to_string(info->position.y) + ")");
        const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        ASSERT_NE(entity, nullptr) << "placed, it is in the world";
        const TransformComponent& transform = *entity->getComponent<TransformComponent>();
        const InstanceComponent* instance = entity->getComponent<InstanceComponent>();
        const AssetData* model = instance ? instance->asset.get() : nullptr;
        if (entity->getComponent<CharacterMotionComponent>() || (model && model->skinningInfo.bonePerVertex != 0))
            continue;
        const PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
        ASSERT_NE(physics, nullptr) << "it has its body";
        if (!instance) {
            EXPECT_FALSE(physics->solid) << "solid where nothing is drawn";
            continue;
        }

        LocalBox drawn;
        InstanceCullRecord record;
        kj::Matrix44 matrix;
        ASSERT_TRUE(instance->computeCullBounds(record, matrix)) << "posed and drawn";
        for (const V3& corner : record.corners)
            drawn.add(inFrameOf(transform, corner));
        LocalBox solid;
        for (const auto& shape : physics->namedShapes)
            addCorners(solid, transform, kj::getShapeWorldBox(*shape.value));
        ASSERT_FALSE(solid.isEmpty()) << "its shapes are in the scene";

        const float faces[6] = {drawn.lo.x - solid.lo.x, drawn.lo.y - solid.lo.y, drawn.lo.z - solid.lo.z,
                                drawn.hi.x - solid.hi.x, drawn.hi.y - solid.hi.y, drawn.hi.z - solid.hi.z};
        const float worst = std::max(
            {std::fabs(faces[0]), std::fabs(faces[1]), std::fabs(faces[2]), std::fabs(faces[3]), std::fabs(faces[4]),
             std::fabs(faces[5])});
        EXPECT_LE(worst, kTolerance) << "drawn: " << text(drawn) << "\n body: " << text(solid);
        ++measured;
    }
    EXPECT_GE(measured, shipped.atLeast);
    RecordProperty("measured", measured);
}

// Every character a shipped world places with a solid body (one that talks or walks) is drawn by
// a model: a player must not meet someone unseen.
TEST_P(SolidWhereDrawnTest, EveryPlacedCharacterIsDrawn)
{
    const ShippedWorld& shipped = GetParam();
    {
        kjtest::StderrCapture quiet;
        prepare(shipped.file);
        startNewGame();
        world->update(1.0f / 30.0f);
    }
    EntityFactory& factory = *impl().entityFactory;
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info)
            continue;
        const char* name = info->templateName.cStr();
        const InteractionComponent* talk = factory.getTemplateComponent<InteractionComponent>(name);
        if (!(talk && talk->type == InteractionType::Talk) &&
            !factory.getTemplateComponent<CharacterMotionComponent>(name))
            continue;
        const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        if (!entity)
            continue;
        const PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
        if (!physics || !physics->solid)
            continue;
        const InstanceComponent* instance = entity->getComponent<InstanceComponent>();
        EXPECT_TRUE(instance && instance->asset.get())
            << name << " at (" << info->position.x << ", " << info->position.y << ") is solid and drawn by no model";
    }
}

// The continent with the landmarks placed on it (Oakford with the reeve's store door, the river
// shrine and its hollows; the watchtower, the wayside shrine, the lighthouse, the crypt hatch),
// Oakford as a world of its own, the interiors, the dungeons and the ending's meadow.
const ShippedWorld kShippedWorlds[] = {
    {"Trevinor", "Worlds/World-Trevinor.txt", 4},
    {"Oakford", "Worlds/Landmarks/Landmark-Oakford.txt", 4},
    {"ReeveStore", "Worlds/Interiors/Interior-ReeveStore.txt", 12},
    {"Mill", "Worlds/Interiors/Interior-Mill.txt", 19},
    {"Inn", "Worlds/Interiors/Interior-Inn.txt", 13},
    {"Ferryman", "Worlds/Interiors/Interior-Ferryman.txt", 10},
    {"Crypt", "Worlds/Dungeon-Crypt.txt", 0},
    {"Catacombs", "Worlds/Dungeon-Catacombs.txt", 0},
    {"CryptHall", "Worlds/Rooms/Room-Crypt-Hall.txt", 0},
    {"Ending", "Worlds/World-Ending-Grimaldi-001.txt", 0},
};

INSTANTIATE_TEST_SUITE_P(ShippedWorlds, SolidWhereDrawnTest, testing::ValuesIn(kShippedWorlds),
                         [](const testing::TestParamInfo<ShippedWorld>& world) { return std::string(world.param.name); });

} // namespace
