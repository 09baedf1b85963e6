// Every still thing a shipped world places with a body is solid where it is drawn, and only there;
// what it places taller than a step has a body; every character it places is drawn.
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
//
// A still thing drawn taller than a step (kStepHeight, the height a walker's raised ray clears)
// has a body: only leaves are walked through, a tree's crown (its parts named "..._Crown") and
// the bushes of kFoliage, so a tree's body is measured against its trunk alone.
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/reflection/Resource.h"
#include "game/GameShell.h"
#include "game/factory/EntityFactory.h"
#include "session/InstalledWorldFixture.h"
#include "session/LocalBox.h"
#include "session/ShippedWorlds.h"
#include "session/WorldImpl.h"

#include "support/CaptureSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace {

using V3 = kj::Vector3<float>;
using kjtest::LocalBox;
using kjtest::addCorners;
using kjtest::inFrameOf;
using kjtest::text;

constexpr float kTolerance = 0.15f;
constexpr float kStepHeight = 0.5f;
// Drawn as leaves all through, with no stem to stop at.
constexpr const char* kFoliage[] = {"HazelBush"};

using kjtest::ShippedWorld;

// How many placed things a world has to measure at least, so that one that places nothing (or
// whose things all went missing) is seen; the rest may place none.
int leastMeasured(const ShippedWorld& world)
{
    static const std::pair<std::string, int> counts[] = {{"Trevinor", 4}, {"Oakford", 4}, {"ReeveStore", 12},
                                                         {"Mill", 19},    {"Inn", 13},     {"Ferryman", 10}};
    for (const auto& [name, count] : counts)
        if (name == world.name)
            return count;
    return 0;
}

bool isCrown(const AssetData* part, const InstanceComponent& instance)
{
    const kj::String* name = findAssetHandleName(part, instance.asset);
    const std::string text = name ? name->cStr() : "";
    return text.size() > 6 && text.compare(text.size() - 6, 6, "_Crown") == 0;
}

// The box the drawn parts fill in the entity's frame, a tree's crown left out, as the renderer
// places them (the world matrix it culls by); empty when nothing is posed.
LocalBox drawnBox(const InstanceComponent& instance, const TransformComponent& transform)
{
    LocalBox drawn;
    InstanceCullRecord record;
    kj::Matrix44 world;
    if (!instance.computeCullBounds(record, world))
        return drawn;
    for (const AssetData* part : instance.resolvedAssets) {
        if (isCrown(part, instance))
            continue;
        const V3& c = part->aabb.center;
        const V3& h = part->aabb.halfExtents;
        for (int i = 0; i < 8; ++i) {
            const float x = c.x + ((i & 1) ? h.x : -h.x), y = c.y + ((i & 2) ? h.y : -h.y),
                        z = c.z + ((i & 4) ? h.z : -h.z);
            drawn.add(inFrameOf(transform, {x * world(0, 0) + y * world(1, 0) + z * world(2, 0) + world(3, 0),
                                            x * world(0, 1) + y * world(1, 1) + z * world(2, 1) + world(3, 1),
                                            x * world(0, 2) + y * world(1, 2) + z * world(2, 2) + world(3, 2)}));
        }
    }
    return drawn;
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
    int measured = 0, unbodied = 0;
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info)
            continue;
        const char* name = info->templateName.cStr();
        const PhysicsComponent* body = factory.getTemplateComponent<PhysicsComponent>(name);
        if ((body && body->isDynamic) || isAttachedSpawn(*info) ||
            factory.getTemplateComponent<CharacterMotionComponent>(name))
            continue;
        if (const InteractionComponent* talk = factory.getTemplateComponent<InteractionComponent>(name);
            talk && talk->type == InteractionType::Talk)
            continue;
        const bool hasBody = body && body->shapes && !body->shapes->isEmpty();
        SCOPED_TRACE(std::string(name) + " at (" + std::to_string(info->position.x) + ", " +
                     std::to_string(info->position.y) + ")");
        const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        ASSERT_NE(entity, nullptr) << "placed, it is in the world";
        // An entity with no place (a story's record, a spawner's state) has nothing drawn.
        const TransformComponent* placed = entity->getComponent<TransformComponent>();
        if (!placed)
            continue;
        const TransformComponent& transform = *placed;
        const InstanceComponent* instance = entity->getComponent<InstanceComponent>();
        const AssetData* model = instance ? instance->asset.get() : nullptr;
        if (entity->getComponent<CharacterMotionComponent>() || (model && model->skinningInfo.bonePerVertex != 0))
            continue;
        if (!hasBody) {
            const bool isFoliage = std::any_of(std::begin(kFoliage), std::end(kFoliage),
                                               [&](const char* leaves) { return std::string(leaves) == name; });
            if (!model || isFoliage)
                continue;
            const LocalBox drawn = drawnBox(*instance, transform);
            ASSERT_FALSE(drawn.isEmpty()) << "posed and drawn";
            EXPECT_LE(drawn.hi.z, kStepHeight) << "drawn taller than a step with no body: " << text(drawn);
            ++unbodied;
            continue;
        }
        const PhysicsComponent* physics = entity->getComponent<PhysicsComponent>();
        ASSERT_NE(physics, nullptr) << "it has its body";
        if (!instance) {
            EXPECT_FALSE(physics->solid) << "solid where nothing is drawn";
            continue;
        }

        const LocalBox drawn = drawnBox(*instance, transform);
        ASSERT_FALSE(drawn.isEmpty()) << "posed and drawn";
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
    EXPECT_GE(measured, leastMeasured(shipped));
    RecordProperty("measured", measured);
    RecordProperty("unbodied", unbodied);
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

INSTANTIATE_TEST_SUITE_P(ShippedWorlds, SolidWhereDrawnTest, testing::ValuesIn(kjtest::kShippedWorlds),
                         kjtest::shippedWorldName);

} // namespace
