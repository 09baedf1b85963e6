// The reeve's spear in the player's hand against the lane wolf of the installed continent, with
// the models the build makes posed and their clips played, as the game draws them: a thrust
// lands on a wolf in front of him, near or at the spear's length, and not on one behind him, at a
// slow and at a fast frame rate. The wolf's mind is taken away, so that it stands where each case
// puts it (its centre that far along his facing).
//
// And what those blows rest on in the content: a swung item is drawn along the z its trail is
// measured on (its model's box, longest along z, in the item's own axes), and an item's action
// overrides name an action and a sequence that a character has.
#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "data/components/InstanceComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/items/Equipping.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using V3 = kj::Vector3<float>;

class SpearStrikeTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::UseRightHand, kj::KeyCode::F}}, kjtest::ModelPoses::Posed);
        prepare("Worlds/World-Trevinor.txt");
        kjtest::StderrCapture quiet;
        startNewGame();
        // The new game's fade-in takes the controls for its first seconds.
        for (int i = 0; i < 150; ++i)
            world->update(1.0f / 30.0f);
    }
    const kj::Hash<kj::String, kj::EntityTemplate*>& templates()
    {
        return impl().bubble->impl().entityFactory->templateLibrary->templates();
    }
};

// Where the lane wolf's centre stands, along the player's facing from his centre.
struct WolfPlace {
    const char* name;
    float ahead;
    bool isStruck;
};

TEST_F(SpearStrikeTest, AThrustLandsOnAWolfInFrontAndNotOnOneBehind)
{
    kj::Entity* wolf = stillLaneWolf();
    ASSERT_NE(wolf, nullptr) << "the lane wolf is in the world";
    kjtest::StderrCapture capture;
    ASSERT_TRUE(equipAtOnce("AshSpear"));
    WorldBubble::Impl& bubble = impl().bubble->impl();
    // Six metres west of the wolf, facing east (+x), the way it lies.
    const V3 at = wolf->getComponent<TransformComponent>()->position;
    ASSERT_TRUE(teleportPlayer(bubble, {at.x - 6.0f, at.y, at.z + 1.0f}, true, kj::Quaternion(), true));
    for (int i = 0; i < 30; ++i)
        frameAllInView(1.0f / 30.0f);
    const V3 stand = player().transform->position;
    const kj::Quaternion facing = player().transform->orientation;
    const V3 forward = kj::rotate(facing, V3(1.0f, 0.0f, 0.0f));
    // The wolf faces him.
    kj::Quaternion towards;
    kj::Quaternion::fromAxisAngle(towards, V3(0.0f, 0.0f, 1.0f), float(M_PI));
    towards = (towards * facing).normalized();

    HealthComponent& health = *wolf->getComponent<HealthComponent>();
    bool held = false;
    // One thrust: F held for two frames, then a second for the blow to play out. Whether it
    // took any of the wolf's health.
    auto thrust = [&](float dt) {
        const float before = health.healthDamageTaken;
        holdKey(kj::KeyCode::F, held);
        for (int i = 0; i < int(std::ceil(1.2f / dt)); ++i) {
            if (i == 2)
                releaseKey(kj::KeyCode::F, held);
            frameAllInView(dt);
        }
        return health.healthDamageTaken > before;
    };
    // A thrust with the wolf six metres off draws the spear and hurts nothing.
    EXPECT_FALSE(thrust(1.0f / 30.0f)) << "the wolf six metres off was struck";

    const WolfPlace places[] = {{"close in front", 0.75f, true},
                                {"in front, at the spear's length", 1.5f, true},
                                {"behind", -1.0f, false}};
    for (const int rate : {30, 144}) {
        for (const WolfPlace& place : places) {
            SCOPED_TRACE(std::string(place.name) + " at " + std::to_string(rate) + " fps");
            ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
            // The same stand each time, the wolf whole and still.
            ASSERT_TRUE(teleportPlayer(bubble, stand, false, facing, true));
            health.healthDamageTaken = 0.0f;
            health.armorDamageTaken = 0.0f;
            // Nothing drives it on: the speed its mind last asked for is spent.
            CharacterMotionComponent& motion = *wolf->getComponent<CharacterMotionComponent>();
            motion.controlSpeed = 0.0f;
            motion.forcedSpeed = 0.0f;
            const V3 w = stand + forward * place.ahead;
            placeCharacter({w.x, w.y, stand.z}, towards, *wolf->getComponent<TransformComponent>(),
                           wolf->getComponent<CharacterMotionComponent>(), wolf->getComponent<PhysicsComponent>(),
                           nullptr, bubble);
            for (int i = 0; i < 5; ++i)
                frameAllInView(1.0f / float(rate));
            const V3 p = player().transform->position;
            const V3 q = wolf->getComponent<TransformComponent>()->position;
            ASSERT_LT(std::hypot(q.x - w.x, q.y - w.y), 0.15f) << "the wolf stands where it was put";
            ASSERT_LT(std::hypot(p.x - stand.x, p.y - stand.y), 0.3f) << "the player stands where he was put";
            EXPECT_EQ(thrust(1.0f / float(rate)), place.isStruck);
        }
    }
    const std::string log = capture.take();
    EXPECT_NE(log.find("Hit: \"OakfordLaneWolf\" loses "), std::string::npos) << log;
}

// The swing's trail runs along the item's z over its model's box: twice the box's z half extent
// about its z centre. So a swung item's box is longest along z, and its model is drawn in the
// item's own axes (the box's z where the trail runs, over the same length), not turned by the
// import as the models authored Y up are.
TEST_F(SpearStrikeTest, EveryItemWithAWeaponTrailIsDrawnAlongItsTrail)
{
    int32_t swung = 0;
    for (const auto& named : templates()) {
        const auto* trail = named.value->findComponent(WeaponTrailComponent::s_typeId);
        const auto* instance = named.value->findComponent(InstanceComponent::s_typeId);
        if (!trail || !instance)
            continue;
        SCOPED_TRACE(named.key.cStr());
        const InstanceComponent& drawn = static_cast<const InstanceComponent&>(*instance->prototype);
        const AssetData* asset = kj::findResource<AssetData>(drawn.asset.getName().cStr())
                                     ? kj::getResource<AssetData>(drawn.asset.getName().cStr()).get()
                                     : nullptr;
        ASSERT_NE(asset, nullptr) << "its model " << drawn.asset.getName().cStr() << " is made";
        ++swung;
        const V3 h = asset->aabb.halfExtents;
        EXPECT_GT(h.z, 2.0f * std::max(h.x, h.y)) << "its box is longest along z: " << h.x << ", " << h.y << ", " << h.z;
        // The box's corners as the renderer places them at the item's origin (InstanceComponent's
        // world matrix from its root pose) span the same z, and only as far across.
        ASSERT_TRUE(asset->staticSkeleton);
        InstanceComponent at;
        at.asset = drawn.asset;
        at.aabb = asset->aabb;
        at.dynamicSkeleton.computeModelPoses(V3(0.0f, 0.0f, 0.0f), kj::Quaternion(), 1.0f, *asset->staticSkeleton, false);
        InstanceCullRecord record;
        kj::Matrix44 matrix;
        ASSERT_TRUE(at.computeCullBounds(record, matrix));
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const V3& c : record.corners) {
            const float v[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        const V3 centre = asset->aabb.center;
        EXPECT_NEAR(lo[2], centre.z - h.z, 1e-3f) << "drawn where its trail starts";
        EXPECT_NEAR(hi[2], centre.z + h.z, 1e-3f) << "drawn out to where its trail ends";
        EXPECT_NEAR(hi[0] - lo[0], 2.0f * h.x, 1e-3f);
        EXPECT_NEAR(hi[1] - lo[1], 2.0f * h.y, 1e-3f);
    }
    EXPECT_GE(swung, 1) << "the spear has a trail";
}

// An item's override of its holder's action sequence is looked up by the action's name: each
// names an action that a character template has, and a sequence of that character's.
TEST_F(SpearStrikeTest, EveryItemsActionOverrideNamesACharactersActionAndSequence)
{
    int32_t overrides = 0;
    for (const auto& named : templates()) {
        const auto* item = named.value->findComponent(ItemComponent::s_typeId);
        if (!item)
            continue;
        const ItemComponent& it = static_cast<const ItemComponent&>(*item->prototype);
        if (!it.useOwnerActionAnimationSequenceOverrides)
            continue;
        for (const auto& entry : *it.useOwnerActionAnimationSequenceOverrides) {
            SCOPED_TRACE(std::string(named.key.cStr()) + ": " + entry.key.cStr() + " to " + entry.value.cStr());
            ++overrides;
            bool found = false;
            for (const auto& holder : templates()) {
                const auto* actions = holder.value->findComponent(ActionComponent::s_typeId);
                if (!actions)
                    continue;
                const ActionComponent& a = static_cast<const ActionComponent&>(*actions->prototype);
                bool hasAction = false;
                for (const ActionDesc& desc : a.actions)
                    hasAction = hasAction || desc.name == entry.key;
                found = found || (hasAction && a.animationSequences.find(entry.value) != nullptr);
            }
            EXPECT_TRUE(found) << "no character has the action and the sequence";
        }
    }
    EXPECT_GE(overrides, 2) << "the spear's thrust and the flute's tune";
}

} // namespace
