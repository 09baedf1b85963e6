// A character's body covers what is drawn of it: a creature drawn long (a wolf's head and snout a
// metre ahead of its middle, its tail behind) is solid out to its snout and its tail, so that one
// who meets it stops where it is drawn and not inside it. Measured in world space, in the
// character's own frame, with the models the build makes posed as the animation rules pose them
// (and in their rest pose): every character template with a model, every character a shipped
// world places; and the lane wolf in a fight, drawn beside the player and in the camera's picture
// while it bites him from the front, whether he stands or walks into it.
#include "data/CollisionShapeInfo.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/math/Geometry.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/render/Camera.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"
#include "session/PlayedWorldFixture.h"
#include "session/PosedFigures.h"
#include "session/LocalBox.h"
#include "session/ShippedWorlds.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;
using kjtest::LocalBox;
using kjtest::addCorners;
using kjtest::inFrameOf;
using kjtest::text;

// What a body may fall short of the drawn model on a side: its shapes are capsules and spheres
// about a model that is not quite so, and a player, 0.7 m across, does not tell that much.
constexpr float kTolerance = 0.15f;

// The character's body as the physics scene holds it, in its frame.
LocalBox bodyBox(const kj::Entity& character)
{
    LocalBox solid;
    const TransformComponent& transform = *character.getComponent<TransformComponent>();
    if (const PhysicsComponent* physics = character.getComponent<PhysicsComponent>())
        for (const auto& shape : physics->namedShapes)
            addCorners(solid, transform, kj::getShapeWorldBox(*shape.value));
    return solid;
}

// What is drawn of it, posed as it stands, in its frame.
LocalBox posedBox(const kj::Entity& character, const kjtest::PosedFigures& figures)
{
    LocalBox drawn;
    const TransformComponent& transform = *character.getComponent<TransformComponent>();
    for (const V3& p : figures.points(*character.getComponent<InstanceComponent>()))
        drawn.add(inFrameOf(transform, p));
    return drawn;
}

// The model's box in its rest pose, placed by the transform, in its frame.
LocalBox restBox(const kj::Entity& character)
{
    LocalBox drawn;
    const TransformComponent& transform = *character.getComponent<TransformComponent>();
    addCorners(drawn, transform, computeModelBounds(transform, *character.getComponent<InstanceComponent>()));
    return drawn;
}

// Ahead, behind and to either side, the body reaches out to what is drawn, give or take
// kTolerance.
void expectCovered(const LocalBox& drawn, const LocalBox& solid, const char* pose)
{
    ASSERT_FALSE(drawn.isEmpty()) << pose << ": drawn";
    ASSERT_FALSE(solid.isEmpty()) << "its shapes are in the scene";
    const float shortBy = std::max({solid.lo.x - drawn.lo.x, drawn.hi.x - solid.hi.x, solid.lo.y - drawn.lo.y,
                                    drawn.hi.y - solid.hi.y});
    EXPECT_LE(shortBy, kTolerance) << pose << ": drawn " << text(drawn) << "\n body " << text(solid);
}

// A character as this suite measures it: it walks, it is drawn by a model and it has a body.
bool isDrawnCharacter(EntityFactory& factory, const char* name)
{
    const InstanceComponent* instance = factory.getTemplateComponent<InstanceComponent>(name);
    const PhysicsComponent* physics = factory.getTemplateComponent<PhysicsComponent>(name);
    return factory.getTemplateComponent<CharacterMotionComponent>(name) && instance && instance->asset.get() &&
           physics && physics->shapes && !physics->shapes->isEmpty();
}

class CreatureBodiesTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        // Posed, so that the animation rules pose every instance as the renderer draws it.
        std::map<std::string, Mesh> meshes;
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W}}, kjtest::ModelPoses::Posed, &meshes);
        figures = kj::makeShared<kjtest::PosedFigures>(std::move(meshes));
    }
    void play(const char* worldFile, int frames)
    {
        kjtest::StderrCapture quiet;
        prepare(worldFile);
        startNewGame();
        for (int i = 0; i < frames; ++i)
            frameAllInView(1.0f / 30.0f);
    }
    WorldBubble::Impl& bubble() { return impl().bubble->impl(); }
    kj::SharedPtr<kjtest::PosedFigures> figures;
};

TEST_F(CreatureBodiesTest, EveryCharacterTemplateWithAModelIsSolidOutToWhatItDraws)
{
    play("Worlds/World-Trevinor.txt", 150);
    EntityFactory& factory = *impl().entityFactory;
    std::vector<std::string> names;
    for (const auto& entry : impl().entityTemplates->templates())
        if (isDrawnCharacter(factory, entry.key.cStr()) && !(entry.key == "Player"))
            names.push_back(entry.key.cStr());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    // Each stands 4 m from the next, in a row 12 m beside the player, a little over the ground.
    const V3 start = player().transform->position;
    std::vector<std::pair<std::string, int32_t>> placed;
    for (size_t k = 0; k < names.size(); ++k) {
        SpawnEntityInfo info;
        info.templateName = names[k].c_str();
        info.position = start + V3(4.0f * float(k) - 2.0f * float(names.size()), 12.0f, 0.3f);
        kj::Entity* made = nullptr;
        kjtest::StderrCapture quiet;
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { made = factory.spawn(transaction, info); });
        ASSERT_NE(made, nullptr) << names[k];
        placed.emplace_back(names[k], made->m_id);
    }
    for (int i = 0; i < 3; ++i)
        frameAllInView(1.0f / 30.0f);
    // The player's own figure too, as he stands.
    placed.emplace_back("Player", player().entity->m_id);
    for (const auto& [name, id] : placed) {
        SCOPED_TRACE(name);
        const kj::Entity* character = kj::EntityDatabase::findEntity(id);
        ASSERT_NE(character, nullptr) << "still in the world";
        const LocalBox solid = bodyBox(*character);
        expectCovered(posedBox(*character, *figures), solid, "posed");
        expectCovered(restBox(*character), solid, "at rest");
    }
    RecordProperty("templates", int(names.size()));
}

class PlacedCreatureBodiesTest : public CreatureBodiesTest,
                                 public testing::WithParamInterface<kjtest::ShippedWorld> {};

TEST_P(PlacedCreatureBodiesTest, EveryPlacedCharacterIsSolidOutToWhatItDraws)
{
    const kjtest::ShippedWorld& shipped = GetParam();
    play(shipped.file, 3);
    EntityFactory& factory = *impl().entityFactory;
    int measured = 0;
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info || !isDrawnCharacter(factory, info->templateName.cStr()))
            continue;
        const kj::Entity* character = kj::EntityDatabase::findEntity(id);
        if (!character || !character->getComponent<TransformComponent>() ||
            !character->getComponent<InstanceComponent>())
            continue;
        SCOPED_TRACE(std::string(info->templateName.cStr()) + " at (" + std::to_string(info->position.x) + ", " +
                     std::to_string(info->position.y) + ")");
        const LocalBox solid = bodyBox(*character);
        expectCovered(posedBox(*character, *figures), solid, "posed");
        expectCovered(restBox(*character), solid, "at rest");
        ++measured;
    }
    // The continent places the player and the lane wolf at least; the other worlds may place none.
    EXPECT_GE(measured, std::string(shipped.name) == "Trevinor" ? 2 : 0);
    RecordProperty("measured", measured);
}

INSTANTIATE_TEST_SUITE_P(ShippedWorlds, PlacedCreatureBodiesTest, testing::ValuesIn(kjtest::kShippedWorlds),
                         kjtest::shippedWorldName);

// The lane wolf against the player who stands facing it, the camera behind him as the game puts
// it: it comes at him from in front and bites. From its arrival to its first bite (a hard one
// throws him up and back) it is drawn in front of him and in the camera's picture, and, once it
// stands against him, outside his figure (nothing of it nearer his middle, over his height, than
// his body's surface less kTolerance).
class LaneWolfInViewTest : public CreatureBodiesTest {
protected:
    void TearDown() override
    {
        unsetenv("TREVINOR_WORLD_SEED");
        CreatureBodiesTest::TearDown();
    }
    static const shared::AIViewCursor* wolf() { return laneWolf(); }
};

TEST_F(LaneWolfInViewTest, ItBitesFromTheFrontDrawnBesideThePlayerAndInThePicture)
{
    // The same new game every run.
    setenv("TREVINOR_WORLD_SEED", "7", 1);
    play("Worlds/World-Trevinor.txt", 150);
    ASSERT_NE(wolf(), nullptr) << "the lane wolf is in the world";
    // His figure: the upright column of his body.
    const CollisionShapeInfo& column = *player().physics->shapes->find(kj::String("Body"));
    const float height = column.offset.z + 0.5f * column.height + column.radius;
    // Six metres ahead of the wolf, where it looks, facing it, the camera behind him.
    const V3 at = wolf()->transform->position;
    V3 ahead = kj::rotate(wolf()->transform->orientation, V3(1.0f, 0.0f, 0.0f));
    ahead.z = 0.0f;
    ASSERT_TRUE(ahead.normalize());
    const kj::Quaternion facing = kj::Quaternion::lookRotation(ahead * -1.0f);
    ASSERT_TRUE(teleportPlayer(bubble(), at + ahead * 6.0f + V3(0.0f, 0.0f, 1.0f), true, facing, true));
    registeredView(shared::cameraView)[0].thirdPersonCamera->yaw = cameraYawOf(facing);

    const float dt = 1.0f / 30.0f;
    const float lastDamage = player().entity->getComponent<HealthComponent>()->healthDamageTaken;
    bool bitten = false;
    // A fifth of a second.
    constexpr int kSettling = 6;
    int judged = 0, close = 0, inside = 0, behind = 0, outOfPicture = 0;
    float nearest = 1e9f;
    for (int i = 0; i < 8 * 30 && !bitten; ++i) {
        frameAllInView(dt);
        const shared::AIViewCursor* w = wolf();
        ASSERT_NE(w, nullptr) << "the wolf is still there: the player does not strike here";
        bitten = player().entity->getComponent<HealthComponent>()->healthDamageTaken > lastDamage;
        const V3 p = player().transform->position;
        const V3 q = w->transform->position;
        // Judged: the frames it is close to him, both on their feet.
        if (std::hypot(q.x - p.x, q.y - p.y) > 2.0f || !w->characterMotion->feetContact ||
            !player().characterMotion->feetContact) {
            close = 0;
            continue;
        }
        ++close;
        const std::vector<V3> drawn = figures->points(*w->instance);
        ASSERT_FALSE(drawn.empty()) << "the wolf is posed";
        V3 middle;
        float closest = 1e9f;
        for (const V3& d : drawn) {
            middle += d / float(drawn.size());
            if (d.z >= p.z && d.z <= p.z + height)
                closest = std::min(closest, std::hypot(d.x - p.x, d.y - p.y));
        }
        ++judged;
        // The first frames it runs into him it may reach past his surface; then it stands off.
        if (close > kSettling) {
            nearest = std::min(nearest, closest);
            inside += closest < column.radius - kTolerance ? 1 : 0;
        }
        const V3 face = kj::rotate(player().transform->orientation, V3(1.0f, 0.0f, 0.0f));
        V3 to(q.x - p.x, q.y - p.y, 0.0f);
        behind += !to.normalize() || to.x * face.x + to.y * face.y < std::cos(0.9f) ? 1 : 0;
        outOfPicture += isInView(middle) ? 0 : 1;
    }
    EXPECT_TRUE(bitten) << "it bit him";
    EXPECT_GT(judged, 3) << "it came up to him";
    EXPECT_EQ(inside, 0) << "frames it was drawn inside his figure (" << nearest << " m from his middle at the nearest) of "
                         << judged;
    EXPECT_EQ(behind, 0) << "frames it was at his side or behind him, of " << judged;
    EXPECT_EQ(outOfPicture, 0) << "frames it was out of the picture, of " << judged;
}

} // namespace
