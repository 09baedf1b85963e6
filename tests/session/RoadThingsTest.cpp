// The road's things as a player meets them in the game's own worlds, placed as a new game places
// them: every thing a quest, a door or the ending needs rests where he can stand within reach of
// it, is drawn in view from there and shows its label while it is his focus (from afar too), and
// what he takes is taken by E and is solid where it is drawn. Things given rather than placed are
// checked where they come from: the reeve who gives the spear and the store key, the store's
// chest that holds the pearl, the lane wolf whose pelt falls where it dies. A relic laid in a
// shrine hollow floats a little over it, in view from where the player lays it.
#include "data/CollisionShapeInfo.h"
#include "data/DialogueChoice.h"
#include "data/EquipOp.h"
#include "data/PersistentEntityData.h"
#include "data/QuestDesc.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Geometry.h"
#include "engine/render/Camera.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"
#include "session/MapContents.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/items/InventoryContents.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;
// How far from a thing's middle the player stands to take it, and to see it from afar (within
// his far sight and the labels' appear distance, beyond his reach).
constexpr float kReach = 1.8f;
constexpr float kAfar = 4.5f;

class RoadThingsTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Action, kj::KeyCode::E}});
    }
    void TearDown() override
    {
        unsetenv("TREVINOR_WORLD_SEED");
        PlayedWorldTest::TearDown();
    }

    // A new game in the world file, started at the entrance when one is named (as its door
    // leads a player in), past its fade-in.
    void play(const char* worldFile, const char* entrance = nullptr)
    {
        kjtest::StderrCapture quiet;
        const std::string file = std::string("Mods/Trevinor/") + worldFile;
        if (entrance) {
            std::string text = kjtest::readDataFile(file);
            const size_t at = text.find("    worldGen =");
            ASSERT_NE(at, std::string::npos);
            text.insert(at, std::string("    startPlayerEntity = 'Player'\n    startPlayerEntrance = '") + entrance +
                                "'\n");
            prepare(worldFile, {{file, text}});
        } else {
            prepare(worldFile);
        }
        startNewGame();
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        start = player().transform->position;
        frames(240);
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            world->update(kFrame);
    }
    void tapE()
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyCode = kj::KeyCode::E;
        event.keyPhase = kj::kKeyPressed;
        world->handleInput(event, nullptr);
        event.keyPhase = kj::kKeyReleased;
        world->handleInput(event, nullptr);
    }
    WorldBubble::Impl& bubble() { return impl().bubble->impl(); }

    // The middle of what is drawn of the entity, or its position without a model.
    static V3 middleOf(const kj::Entity& thing)
    {
        const TransformComponent& transform = *thing.getComponent<TransformComponent>();
        const InstanceComponent* instance = thing.getComponent<InstanceComponent>();
        return instance ? computeModelBounds(transform, *instance).center : transform.position;
    }

    // The player stands `distance` from the thing's middle in direction k of eight, facing it, for
    // a second: true when he stays where he was put (no wall pushed him off, no roof held him up)
    // and the thing became his focus; `type` is the interaction it offers him from there.
    bool standBy(int32_t id, int k, float distance, InteractionType& type)
    {
        const kj::Entity* thing = kj::EntityDatabase::findEntity(id);
        if (!thing)
            return false;
        const V3 middle = middleOf(*thing);
        const float a = float(k) * 0.785398f;
        const V3 spot(middle.x + distance * std::cos(a), middle.y + distance * std::sin(a), middle.z + 1.0f);
        const kj::Quaternion facing = kj::Quaternion::lookRotation({-std::cos(a), -std::sin(a), 0.0f});
        if (!teleportPlayer(bubble(), spot, true, facing, true))
            return false;
        const float ground = player().transform->position.z;
        frames(30);
        const V3 at = player().transform->position;
        type = thing->getComponent<InteractionComponent>()->type;
        return std::hypot(at.x - spot.x, at.y - spot.y) < 0.35f && std::fabs(at.z - ground) < 0.5f &&
               player().interaction->focusedEntity == id;
    }

    // Stands within reach of the thing, on the first of eight sides where it offers him
    // something to do; false when there is none.
    bool standWithinReach(int32_t id)
    {
        for (int k = 0; k < 8; ++k) {
            InteractionType type = InteractionType::Last;
            if (standBy(id, k, kReach, type) && type != InteractionType::FocusOnly && type != InteractionType::Last)
                return true;
        }
        return false;
    }


    // The player turns the view to the thing, as the mouse turns it: round to it, then down a
    // little at a time (as far as half way to straight down) until it comes into view; a second
    // passes for the labels.
    void lookAt(const kj::Entity& thing)
    {
        ThirdPersonCameraComponent& rig = *registeredView(shared::cameraView)[0].thirdPersonCamera;
        const V3 to = middleOf(thing) - player().transform->position;
        rig.yaw = cameraYawOf(kj::Quaternion::lookRotation({to.x, to.y, 0.0f}));
        for (float pitch = -14.0f; pitch >= -45.0f; pitch -= 4.0f) {
            rig.pitch = pitch;
            frames(3);
            if (isInView(middleOf(thing)))
                break;
        }
        frames(30);
    }

    // The player far off at his start: the labels he saw close up go out.
    void walkAway()
    {
        teleportPlayer(bubble(), start, true, player().transform->orientation, true);
        frames(45);
    }

    // From where the player stands: the thing's model is drawn, its middle lies in the camera's
    // view and nothing solid stands between the camera and it.
    void expectDrawnInView(const kj::Entity& thing)
    {
        const InstanceComponent* instance = thing.getComponent<InstanceComponent>();
        ASSERT_NE(instance, nullptr) << "it has a model";
        EXPECT_FALSE(instance->isHidden);
        const kj::OrientedBox box = computeModelBounds(*thing.getComponent<TransformComponent>(), *instance);
        EXPECT_GT(box.halfExtents.x * box.halfExtents.y * box.halfExtents.z, 0.0f) << "the model has a size";
        EXPECT_TRUE(isInView(box.center)) << "in view";
        const PerspectiveCamera& camera = *impl().frameCamera();
        kj::Array<int> ignored;
        ignored.append(thing.m_id);
        ignored.append(player().entity->m_id);
        EXPECT_TRUE(hasLabelLineOfSight(camera, box.center, *impl().physics, ignored)) << "not hidden behind a wall";
    }

    // The lowest and highest corner of the box, along the world's axes.
    static std::pair<V3, V3> spanOf(const kj::OrientedBox& box)
    {
        V3 lo = box.center, hi = box.center;
        for (int i = 0; i < 8; ++i) {
            const V3 corner = box.center + box.axisX * (i & 1 ? box.halfExtents.x : -box.halfExtents.x) +
                              box.axisY * (i & 2 ? box.halfExtents.y : -box.halfExtents.y) +
                              box.axisZ * (i & 4 ? box.halfExtents.z : -box.halfExtents.z);
            lo = V3(std::min(lo.x, corner.x), std::min(lo.y, corner.y), std::min(lo.z, corner.z));
            hi = V3(std::max(hi.x, corner.x), std::max(hi.y, corner.y), std::max(hi.z, corner.z));
        }
        return {lo, hi};
    }

    // A thing to take is solid where it is drawn: its one body shape (a box or a ball) fills the
    // box of its model, to a few centimetres.
    static void expectSolidWhereDrawn(const kj::Entity& thing)
    {
        const TransformComponent& transform = *thing.getComponent<TransformComponent>();
        const PhysicsComponent& physics = *thing.getComponent<PhysicsComponent>();
        ASSERT_TRUE(physics.shapes && physics.shapes->count() == 1) << "one body shape";
        const CollisionShapeInfo& shape = physics.shapes->begin()->value;
        kj::OrientedBox body;
        body.center = transform.position + kj::rotate(transform.orientation, shape.offset * transform.scale);
        body.halfExtents = (shape.type == CollisionShapeType::Box ? shape.boxExtents
                                                                   : V3(shape.radius, shape.radius, shape.radius)) *
                           transform.scale;
        body.axisX = kj::rotate(transform.orientation, V3(1.0f, 0.0f, 0.0f));
        body.axisY = kj::rotate(transform.orientation, V3(0.0f, 1.0f, 0.0f));
        body.axisZ = kj::rotate(transform.orientation, V3(0.0f, 0.0f, 1.0f));
        const auto [bodyLo, bodyHi] = spanOf(body);
        const auto [drawnLo, drawnHi] = spanOf(computeModelBounds(transform, *thing.getComponent<InstanceComponent>()));
        EXPECT_LT((bodyLo - drawnLo).length() + (bodyHi - drawnHi).length(), 0.05f)
            << "body " << bodyLo.x << " " << bodyLo.y << " " << bodyLo.z << " to " << bodyHi.x << " " << bodyHi.y << " "
            << bodyHi.z << ", drawn " << drawnLo.x << " " << drawnLo.y << " " << drawnLo.z << " to " << drawnHi.x << " "
            << drawnHi.y << " " << drawnHi.z;
    }

    // The thing's label is shown, hanging a little over what is drawn of it.
    static void expectLabelShown(const kj::Entity& thing)
    {
        const LabelComponent* label = thing.getComponent<LabelComponent>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isEnabled);
        EXPECT_EQ(label->state, LabelState::Visible);
        EXPECT_GT(label->visibility, 0.9f);
        const TransformComponent& transform = *thing.getComponent<TransformComponent>();
        const InstanceComponent* instance = thing.getComponent<InstanceComponent>();
        const float over = getEntityLabelAnchor(transform, instance, *label, 1.0f).z - computeModelTop(transform, instance);
        EXPECT_TRUE(over >= 0.1f && over <= 1.5f) << "the label hangs " << over << " over its top";
    }

    // The whole rule for one thing: it lies still, above the floor; from afar it becomes the
    // focus with its label shown (when asked); within reach it is drawn in view and labelled.
    void expectSeenInReach(const char* name, bool seenFromAfar)
    {
        SCOPED_TRACE(name);
        const kj::Entity* thing = findThing(name);
        ASSERT_NE(thing, nullptr) << "it is in the world";
        const int32_t id = thing->m_id;
        // It comes to rest within a few seconds: a second in which it moves less than 2 cm.
        V3 rest = thing->getComponent<TransformComponent>()->position;
        float moved = 0.0f;
        for (int second = 0; second < 5 && (second == 0 || moved >= 0.02f); ++second) {
            const V3 before = rest;
            frames(30);
            thing = kj::EntityDatabase::findEntity(id);
            ASSERT_NE(thing, nullptr);
            rest = thing->getComponent<TransformComponent>()->position;
            moved = (rest - before).length();
        }
        EXPECT_LT(moved, 0.02f) << "it comes to rest";
        if (const InstanceComponent* instance = thing->getComponent<InstanceComponent>()) {
            const kj::OrientedBox box = computeModelBounds(*thing->getComponent<TransformComponent>(), *instance);
            const float bottom = box.center.z - std::fabs(box.axisX.z) * box.halfExtents.x -
                                 std::fabs(box.axisY.z) * box.halfExtents.y - std::fabs(box.axisZ.z) * box.halfExtents.z;
            EXPECT_GT(bottom, terrainHeightAt(bubble().terrain, rest.x, rest.y) - 0.35f) << "not sunk in the ground";
        }

        if (seenFromAfar) {
            walkAway();
            ASSERT_EQ(thing->getComponent<LabelComponent>()->state, LabelState::Hidden) << "out of sight at the start";
            bool seen = false;
            for (int k = 0; k < 8 && !seen; ++k) {
                InteractionType type = InteractionType::Last;
                seen = standBy(id, k, kAfar, type) && type == InteractionType::FocusOnly;
            }
            ASSERT_TRUE(seen) << "from afar it becomes the focus the player only looks at";
            lookAt(*thing);
            EXPECT_EQ(player().interaction->focusedEntity, id);
            expectLabelShown(*thing);
        }
        ASSERT_TRUE(standWithinReach(id)) << "a player can stand within reach of it";
        lookAt(*thing);
        EXPECT_EQ(player().interaction->focusedEntity, id);
        expectDrawnInView(*thing);
        expectLabelShown(*thing);
    }

    // The thing the player takes by E from where he stands goes into his inventory.
    void expectTakenByE(const char* name)
    {
        if (const kj::Entity* thing = findThing(name))
            expectSolidWhereDrawn(*thing);
        tapE();
        frames(45);
        const kj::Array<kj::SharedPtr<PersistentEntityData>>& items = player().inventory->items;
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const auto& item) { return item && item->templateName == name; }))
            << name << " taken by E";
        EXPECT_EQ(findThing(name), nullptr) << "it left the world";
    }

    // The relic in the player's bag, then E at the hollow (within reach of it) opens it and the
    // relic goes in, as the inventory screen moves it; the screen closes.
    void layRelic(const char* relic)
    {
        ScreenWorldCallbacks& screen = impl().screenCallbacks;
        InventoryContents carried;
        screen.getInventoryContainers(carried);
        carried.playerItems.append(impl().entityFactory->createPersistentEntityDataFromTemplate(kj::String(relic)));
        screen.setInventoryContainers(carried);
        tapE();
        frames(15);
        ASSERT_TRUE(player().player->isInventoryOpenRequested) << "E opens the hollow";
        ASSERT_EQ(player().inventory->accessKind, InventoryAccess::LevitatingItems);
        InventoryContents contents;
        screen.getInventoryContainers(contents);
        ASSERT_NE(contents.containerFlags & kContainerLevitating, 0);
        const auto laid = std::find_if(contents.playerItems.begin(), contents.playerItems.end(),
                                       [&](const auto& item) { return item && item->templateName == relic; });
        ASSERT_NE(laid, contents.playerItems.end());
        contents.containerItems.append(*laid);
        contents.playerItems.removeAt(int32_t(laid - contents.playerItems.begin()));
        screen.setInventoryContainers(contents);
        player().player->isInventoryOpenRequested = false;
    }

    // The player strikes the lane wolf down from a few steps off; what it carried falls out
    // and comes to rest.
    void strikeDownTheWolf()
    {
        const kj::Entity* wolf = findThing("OakfordLaneWolf");
        ASSERT_NE(wolf, nullptr);
        const V3 at = wolf->getComponent<TransformComponent>()->position;
        ASSERT_TRUE(teleportPlayer(bubble(), {at.x - 8.0f, at.y, at.z + 1.0f}, true,
                                   kj::Quaternion::lookRotation({1.0f, 0.0f, 0.0f}), true));
        frames(5);
        HealthComponent& health = *kj::EntityDatabase::findEntity(wolf->m_id)->getComponent<HealthComponent>();
        health.healthDamageTaken = health.health;
        health.lastHealthChanges.emplace().dealerId = player().entity->m_id;
        // At the sixty frames a second the game asks for.
        for (int i = 0; i < 240; ++i)
            world->update(kFrame);
    }

    static const kj::Entity* findThing(const char* name)
    {
        for (const auto& entry : kj::EntityDatabase::entities())
            if (entry.value->m_name.contains(name) && entry.value->getComponent<TransformComponent>())
                return entry.value;
        return nullptr;
    }

    V3 start;
};

TEST_F(RoadThingsTest, TheMillersCharmLiesInTheMillsHallSeenLabelledAndTakenByE)
{
    play("Worlds/Interiors/Interior-Mill.txt");
    expectSeenInReach("MillersCharm", true);
    expectTakenByE("MillersCharm");
}

TEST_F(RoadThingsTest, TheCryptKeyLiesInTheInnsCellarSeenLabelledAndTakenByE)
{
    play("Worlds/Interiors/Interior-Inn.txt", "Inn Door");
    expectSeenInReach("CryptKey", true);
    expectTakenByE("CryptKey");
}

// The river pearl is taken from the store's chest: the chest holds it.
TEST_F(RoadThingsTest, TheStoresChestHoldingThePearlIsSeenAndLabelledWithinReach)
{
    play("Worlds/Interiors/Interior-ReeveStore.txt", "Store Door");
    expectSeenInReach("OakfordStoreChest", false);
    const kj::Entity* chest = findThing("OakfordStoreChest");
    ASSERT_NE(chest, nullptr);
    const kj::Array<kj::SharedPtr<PersistentEntityData>>& items = chest->getComponent<InventoryComponent>()->items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& item) { return item && item->templateName == "RiverPearl"; }));
}

// On Mill Lane: the reeve, who gives the spear and the store key, and the store's door that key
// opens; the wolf's pelt where it falls when the player kills it.
TEST_F(RoadThingsTest, OnMillLaneTheReeveTheStoreDoorAndTheFallenWolfsPeltAreSeenAndLabelled)
{
    play("Worlds/World-Trevinor.txt");
    expectSeenInReach("OakfordReeve", false);
    const kj::Entity* reeve = findThing("OakfordReeve");
    ASSERT_NE(reeve, nullptr);
    bool spear = false, key = false;
    for (const kj::SharedPtr<DialogueChoice>& choice : reeve->getComponent<DialogueComponent>()->choices)
        if (choice && choice->addQuest) {
            const QuestDesc& quest = *choice->addQuest;
            spear = spear || quest.startRewardItems.contains(kj::String("AshSpear"));
            key = key || quest.completionRewardItems.contains(kj::String("OakfordStoreKey"));
        }
    EXPECT_TRUE(spear && key) << "his errand gives the spear and the key";

    expectSeenInReach("OakfordStoreDoor", true);

    strikeDownTheWolf();
    expectSeenInReach("WolfPeltOfTheLane", true);
    expectTakenByE("WolfPeltOfTheLane");
}

// Each relic laid in its hollow (E at the hollow, the relic moved into it as the inventory
// screen moves it) floats a little over the hollow's stone, drawn in view from where the player
// laid it; the focus there shows its label. The ground at the shrine differs from world to
// world, so a few worlds are tried.
struct LaidRelic {
    const char* seed;
    const char* relic;
    const char* hollow;
};

class RoadRelicTest : public RoadThingsTest, public testing::WithParamInterface<LaidRelic> {};

TEST_P(RoadRelicTest, ARelicLaidInAShrineHollowFloatsALittleOverItInView)
{
    const LaidRelic& c = GetParam();
    setenv("TREVINOR_WORLD_SEED", c.seed, 1);
    play("Worlds/World-Trevinor.txt");
    // The relics are laid once the lane wolf is dead.
    strikeDownTheWolf();
    expectSeenInReach(c.hollow, false);
    const kj::Entity* hollow = findThing(c.hollow);
    ASSERT_NE(hollow, nullptr);
    const float stoneTop =
        computeModelTop(*hollow->getComponent<TransformComponent>(), hollow->getComponent<InstanceComponent>());

    layRelic(c.relic);
    if (HasFatalFailure())
        return;
    frames(150);

    const kj::Entity* laid = findThing(c.relic);
    ASSERT_NE(laid, nullptr) << "laid in the world";
    EXPECT_FALSE(laid->getComponent<ItemComponent>()->levitatingOnArea.isEmpty()) << "it floats";
    const float over = laid->getComponent<TransformComponent>()->position.z - stoneTop;
    // Each item's lift is drawn from its id, from none to the most: one with little lies on the
    // stone, never in it nor far over it.
    EXPECT_TRUE(over >= -0.02f && over <= 1.5f) << "it floats " << over << " over the stone";
    lookAt(*laid);
    expectDrawnInView(*laid);
    expectSolidWhereDrawn(*laid);
    const kj::Entity* focus = kj::EntityDatabase::findEntity(player().interaction->focusedEntity);
    ASSERT_NE(focus, nullptr) << "something there is the focus";
    SCOPED_TRACE(focus->m_name.cStr());
    expectLabelShown(*focus);
}

INSTANTIATE_TEST_SUITE_P(Worlds, RoadRelicTest,
                         testing::Values(LaidRelic{"7", "MillersCharm", "ShrineHollowWest"},
                                         LaidRelic{"123", "RiverPearl", "ShrineHollowEast"},
                                         LaidRelic{"999", "MillersCharm", "ShrineHollowEast"},
                                         LaidRelic{"2024", "RiverPearl", "ShrineHollowWest"}),
                         [](const testing::TestParamInfo<LaidRelic>& param) {
                             return std::string("World") + param.param.seed + param.param.relic + "In" + param.param.hollow;
                         });

// Both relics laid, the player takes the spear in his hand (the models posed, so that the spear
// and its swing are where they are drawn) and goes about the shrine for over a minute, at 30 and
// at 144 frames a second, striking as he goes: through each hollow from eight sides, past its
// relic and on (as from one hollow to the other), up against the relic leaning on it, standing
// by the shrine's body with the relic before him, and come to the hollow in one go (as a loaded
// save or a teleport puts him down where he is at once, under the relic). After each, each relic
// still floats in its own hollow, where the shrine counts it and E at the hollow reaches it, over
// the point of its stone it was laid at.
class LaidRelicsWalkedAboutTest : public RoadThingsTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RoadThingsTest::SetUp();
        installPlayerControls({{InputConfigAction::UseRightHand, kj::KeyCode::F}}, kjtest::ModelPoses::Posed);
    }
    // One frame of dt with the keys held (pressed in the first frame that holds each). Nothing
    // is drawn: the player counts as seen, as the mesh pass marks him, so that his clips run.
    void frame(float dt, std::initializer_list<kj::KeyCode> keys = {})
    {
        for (const kj::KeyCode code : {kj::KeyCode::W, kj::KeyCode::F}) {
            const bool wanted = std::find(keys.begin(), keys.end(), code) != keys.end();
            bool& isHeld = code == kj::KeyCode::W ? m_w : m_f;
            if (wanted)
                holdKey(code, isHeld);
            else if (isHeld)
                releaseKey(code, isHeld);
        }
        if (InstanceComponent* figure = player().entity->getComponent<InstanceComponent>())
            figure->isCulled = false;
        world->update(dt);
        m_seconds += dt;
    }
    // Seconds of frames, W held or not, striking twice a second; how near (across the ground)
    // the player came to the point.
    float go(float seconds, float dt, bool walking, const V3& point)
    {
        float nearest = 1e9f;
        for (float t = 0.0f; t < seconds; t += dt) {
            const bool striking = std::fmod(t, 0.5f) < 0.15f;
            if (walking && striking)
                frame(dt, {kj::KeyCode::W, kj::KeyCode::F});
            else if (walking)
                frame(dt, {kj::KeyCode::W});
            else if (striking)
                frame(dt, {kj::KeyCode::F});
            else
                frame(dt);
            const V3 at = player().transform->position;
            nearest = std::min(nearest, std::hypot(at.x - point.x, at.y - point.y));
            const kj::Entity* spear = kj::EntityDatabase::findEntity(spearId);
            if (spear && spear->getComponent<ItemComponent>()->isInUse)
                ++spearUseFrames;
        }
        return nearest;
    }
    // The spear taken from the bag into the right hand, as the inventory screen equips it; drawn,
    // it is in the hand.
    void takeTheSpearInHand()
    {
        ScreenWorldCallbacks& screen = impl().screenCallbacks;
        InventoryContents contents;
        screen.getInventoryContainers(contents);
        const kj::SharedPtr<PersistentEntityData> spear =
            impl().entityFactory->createPersistentEntityDataFromTemplate(kj::String("AshSpear"));
        ASSERT_TRUE(spear);
        contents.playerItems.append(spear);
        EquipOp equip;
        ASSERT_TRUE(impl().entityFactory->getEquipOpForTemplate(spear, equip));
        contents.equipOps.append(equip);
        screen.setInventoryContainers(contents);
        frames(15);
        const kj::Entity* held = nullptr;
        for (const ItemSlot& slot : player().inventory->itemSlots)
            if (slot.item && slot.item->templateName == "AshSpear")
                held = kj::EntityDatabase::findEntity(slot.entityId);
        ASSERT_NE(held, nullptr) << "the spear is worn";
        const AttachmentComponent* attachment = held->getComponent<AttachmentComponent>();
        ASSERT_NE(attachment, nullptr);
        EXPECT_NE(attachment->boneName, "Back") << "in the hand";
        spearId = held->m_id;
    }
    int32_t spearId = -1;
    // Frames in which the spear was in use: a strike under way.
    int32_t spearUseFrames = 0;
    float m_seconds = 0.0f;

private:
    bool m_w = false, m_f = false;
};

TEST_P(LaidRelicsWalkedAboutTest, EachLaidRelicStaysInItsHollow)
{
    const float dt = 1.0f / float(GetParam());
    setenv("TREVINOR_WORLD_SEED", "7", 1);
    play("Worlds/World-Trevinor.txt");
    strikeDownTheWolf();
    const struct {
        const char* relic;
        const char* hollow;
    } laid[] = {{"RiverPearl", "ShrineHollowWest"}, {"MillersCharm", "ShrineHollowEast"}};
    for (const auto& l : laid) {
        const kj::Entity* hollow = findThing(l.hollow);
        ASSERT_NE(hollow, nullptr);
        ASSERT_TRUE(standWithinReach(hollow->m_id)) << l.hollow;
        layRelic(l.relic);
        if (HasFatalFailure())
            return;
        frames(90);
    }
    V3 laidAt[2];
    for (int i = 0; i < 2; ++i)
        laidAt[i] = findThing(laid[i].relic)->getComponent<TransformComponent>()->position;
    ASSERT_NO_FATAL_FAILURE(takeTheSpearInHand());
    const auto expectInTheirHollows = [&](const std::string& walk) {
        SCOPED_TRACE(walk);
        for (int i = 0; i < 2; ++i) {
            const auto& l = laid[i];
            SCOPED_TRACE(l.relic);
            const kj::Entity* relic = findThing(l.relic);
            ASSERT_NE(relic, nullptr) << "still in the world";
            const kj::String& area = findThing(l.hollow)->getComponent<InventoryComponent>()->accessLevitatingItemsOnArea;
            const V3 at = relic->getComponent<TransformComponent>()->position;
            EXPECT_STREQ(relic->getComponent<ItemComponent>()->levitatingOnArea.cStr(), area.cStr())
                << "floats in its hollow, at " << at.x << " " << at.y << " " << at.z;
            EXPECT_LT(std::hypot(at.x - laidAt[i].x, at.y - laidAt[i].y), 0.05f)
                << "over where it was laid, " << laidAt[i].x << " " << laidAt[i].y << ", at " << at.x << " " << at.y;
        }
    };
    expectInTheirHollows("laid, the spear in hand");

    const kj::Entity* shrine = findThing("OakfordRiverShrine");
    ASSERT_NE(shrine, nullptr);
    const V3 middle = shrine->getComponent<TransformComponent>()->position;
    const kj::OrientedBox body = computeModelBounds(*shrine->getComponent<TransformComponent>(),
                                                    *shrine->getComponent<InstanceComponent>());
    for (int i = 0; i < 2; ++i) {
        const auto& l = laid[i];
        const int32_t hollowId = findThing(l.hollow)->m_id;
        // How near the walks at this hollow brought the player to its relic.
        float nearest = 1e9f;
        for (int k = 0; k < 8; ++k) {
            const V3 relic = findThing(l.relic)->getComponent<TransformComponent>()->position;
            const float a = float(k) * 0.785398f;
            const kj::Quaternion facing = kj::Quaternion::lookRotation({-std::cos(a), -std::sin(a), 0.0f});
            for (const float from : {4.0f, 1.2f}) {
                ASSERT_TRUE(teleportPlayer(bubble(),
                                           {relic.x + from * std::cos(a), relic.y + from * std::sin(a), relic.z + 1.0f},
                                           true, facing, true));
                // Through and on past it; or up to it, leaning on it.
                nearest = std::min(nearest, go(from > 2.0f ? 3.0f : 2.0f, dt, true, relic));
                go(0.5f, dt, false, relic);
                expectInTheirHollows(std::string(from > 2.0f ? "through " : "against ") + l.hollow + " from side " +
                                     std::to_string(k));
                if (HasFailure())
                    return;
            }
        }
        EXPECT_LT(nearest, 0.7f) << "the walks at " << l.hollow << " come up to its relic";

        // By the shrine's body, on the side of this hollow, facing the relic, striking.
        const V3 relic = findThing(l.relic)->getComponent<TransformComponent>()->position;
        V3 out(relic.x - middle.x, relic.y - middle.y, 0.0f);
        out = out * (1.0f / out.length());
        const float reach = std::fabs(out.x) * body.halfExtents.x + std::fabs(out.y) * body.halfExtents.y + 0.4f;
        const V3 by(middle.x + out.x * reach, middle.y + out.y * reach, relic.z + 1.0f);
        ASSERT_TRUE(teleportPlayer(bubble(), by, true, kj::Quaternion::lookRotation({out.x, out.y, 0.0f}), true));
        go(5.0f, dt, false, relic);
        expectInTheirHollows(std::string("striking by the shrine towards ") + l.hollow);
        if (HasFailure())
            return;

        // Far off, then put down at the hollow at once, under its relic, by the world's own
        // teleport in the frame; then striking there and walking on.
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(teleportPlayer(bubble(), {middle.x + 15.0f, middle.y + 15.0f, middle.z + 1.0f}, true,
                                       kj::Quaternion(), true));
            go(1.0f, dt, false, relic);
            player().playerControl->teleportToEntityId = hollowId;
            go(2.0f, dt, false, relic);
            go(1.0f, dt, true, relic);
            expectInTheirHollows(std::string("put down at ") + l.hollow + " " + std::to_string(n));
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(m_seconds, 60.0f) << "a minute about the shrine";
    EXPECT_GT(spearUseFrames, 0) << "his strikes";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LaidRelicsWalkedAboutTest, testing::Values(30, 144),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "FramesASecond";
                         });

// Both relics laid, the player saves standing at the west hollow, under its relic, and loads the
// save (as he does after a death, or the next evening): the loaded game puts him down there at
// once, and both relics float over their stones where they were laid.
TEST_F(RoadThingsTest, ASaveMadeUnderALaidRelicLoadsWithTheRelicsOverTheirStones)
{
    setenv("TREVINOR_WORLD_SEED", "7", 1);
    play("Worlds/World-Trevinor.txt");
    strikeDownTheWolf();
    const char* const relics[] = {"RiverPearl", "MillersCharm"};
    const char* const hollows[] = {"ShrineHollowWest", "ShrineHollowEast"};
    V3 laidAt[2];
    for (int i = 0; i < 2; ++i) {
        const kj::Entity* hollow = findThing(hollows[i]);
        ASSERT_NE(hollow, nullptr);
        ASSERT_TRUE(standWithinReach(hollow->m_id)) << hollows[i];
        layRelic(relics[i]);
        if (HasFatalFailure())
            return;
        frames(90);
        laidAt[i] = findThing(relics[i])->getComponent<TransformComponent>()->position;
    }
    player().playerControl->teleportToEntityId = findThing(hollows[0])->m_id;
    frames(30);
    const V3 at = player().transform->position;
    ASSERT_LT(std::hypot(at.x - laidAt[0].x, at.y - laidAt[0].y), 0.5f) << "under the pearl";
    {
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(world->saveGame(true));
        while (world->updateSave())
            std::this_thread::yield();
        ASSERT_TRUE(world->startLoadGame());
        install(JobState::LoadReady);
    }
    const V3 back = player().transform->position;
    EXPECT_LT(std::hypot(back.x - at.x, back.y - at.y), 0.3f) << "loaded where he saved";
    frames(60);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(relics[i]);
        const kj::Entity* relic = findThing(relics[i]);
        ASSERT_NE(relic, nullptr);
        const V3 p = relic->getComponent<TransformComponent>()->position;
        EXPECT_FALSE(relic->getComponent<ItemComponent>()->levitatingOnArea.isEmpty()) << "floats";
        EXPECT_LT(std::hypot(p.x - laidAt[i].x, p.y - laidAt[i].y), 0.05f)
            << "laid at " << laidAt[i].x << " " << laidAt[i].y << ", now at " << p.x << " " << p.y;
    }
}

// Beside the west hollow, with the shrine in reach too: the hollow is the focus, its label and
// "Lay a relic" shown. The view turns towards the shrine as E goes down (the mouse moves on), so
// the frame that takes the key would find the shrine the focus; E still opens the hollow whose
// label was on screen. Praying instead would lay the player down and save the night over his
// slot.
TEST_F(RoadThingsTest, EAtAHollowActsOnTheHollowShownThoughTheShrineIsInReach)
{
    setenv("TREVINOR_WORLD_SEED", "7", 1);
    play("Worlds/World-Trevinor.txt");
    strikeDownTheWolf();
    const kj::Entity* hollow = findThing("ShrineHollowWest");
    const kj::Entity* shrine = findThing("OakfordRiverShrine");
    ASSERT_TRUE(hollow && shrine);
    const int32_t hollowId = hollow->m_id, shrineId = shrine->m_id;
    const V3 h = hollow->getComponent<TransformComponent>()->position;
    const V3 s = shrine->getComponent<TransformComponent>()->position;
    // Beside the hollow, on the side away from the shrine's middle, within reach of both.
    const V3 across = V3(h.x - s.x, h.y - s.y, 0.0f) * (1.0f / std::hypot(h.x - s.x, h.y - s.y));
    const V3 spot(h.x + 0.8f * across.y, h.y - 0.8f * across.x, h.z + 1.0f);
    ASSERT_LT(std::hypot(spot.x - s.x, spot.y - s.y), 2.5f) << "the shrine is in reach";
    ThirdPersonCameraComponent& rig = *registeredView(shared::cameraView)[0].thirdPersonCamera;
    const auto turnTo = [&](const V3& to) {
        const V3 d = to - player().transform->position;
        rig.yaw = cameraYawOf(kj::Quaternion::lookRotation({d.x, d.y, 0.0f}));
    };
    const auto standFacingTheHollow = [&] {
        ASSERT_TRUE(teleportPlayer(bubble(), spot, true, kj::Quaternion::lookRotation({h.x - spot.x, h.y - spot.y, 0.0f}),
                                   true));
        turnTo(h);
        rig.pitch = -20.0f;
        frames(30);
        ASSERT_EQ(player().interaction->focusedEntity, hollowId) << "the hollow is the focus";
        EXPECT_EQ(findThing("ShrineHollowWest")->getComponent<LabelComponent>()->state, LabelState::Visible);
    };

    // The turn alone, the view easing round, hands the focus to the shrine after a few frames.
    ASSERT_NO_FATAL_FAILURE(standFacingTheHollow());
    turnTo(s);
    int turned = 0;
    while (turned < 30 && player().interaction->focusedEntity == hollowId) {
        world->update(kFrame);
        ++turned;
    }
    ASSERT_EQ(player().interaction->focusedEntity, shrineId) << "the turn takes the focus to the shrine";

    // Again, E pressed in the frame that finds the shrine: the frame before it showed the hollow.
    ASSERT_NO_FATAL_FAILURE(standFacingTheHollow());
    turnTo(s);
    for (int i = 1; i < turned; ++i)
        world->update(kFrame);
    ASSERT_EQ(player().interaction->focusedEntity, hollowId) << "the hollow is shown as E goes down";
    std::string said;
    {
        kjtest::StderrCapture log;
        tapE();
        world->update(kFrame);
        frames(15);
        said = log.take();
    }
    ASSERT_NE(said.find("focus is on \"River Shrine\""), std::string::npos) << "the frame of E found the shrine";
    EXPECT_EQ(said.find("talks with"), std::string::npos) << "no talk with the shrine";
    const HUDComponent& hud = *registeredView(shared::hudView)[0].hud;
    EXPECT_EQ(hud.questDialogFocusedEntity, -1) << "no prayer";
    EXPECT_TRUE(player().player->isInventoryOpenRequested) << "E opens the hollow";
    EXPECT_EQ(player().inventory->accessKind, InventoryAccess::LevitatingItems);
    EXPECT_EQ(player().inventory->accessedEntity, hollowId);
    player().player->isInventoryOpenRequested = false;
}

} // namespace
