// Every door of the shipped worlds that stands open takes the player through when he walks onto
// it, from every side he can come from: the mill's and the inn's doors on the continent, in their
// house fronts, straight on and from either side of the front, the ways out of the interiors from
// the room, straight on and from either side of the doorway. The hatches a key unlocks (the reeve's store's and the crypt's, which their keys
// and then E open) are walked across while locked, like the ground they lie in. The player of the
// game's own template walks on W, as a player does, from a few metres off, facing the door. The
// backs of the house fronts take no one in.
#include "data/WorldChangeRequest.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;

struct DoorWalk {
    const char* name;
    // The world (a path below the mod folder), the entrance a new game there starts at when the
    // world names none, and the door's template.
    const char* world;
    const char* start;
    const char* door;
    // Where the walk starts, from the door, along the door's axes (its x the way it faces).
    V3 from;
};

class DoorsWalkedOntoTest : public kjtest::PlayedWorldTest, public testing::WithParamInterface<DoorWalk> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W}});
        const DoorWalk& walk = GetParam();
        kjtest::GameDir::Entries extra;
        if (walk.start) {
            const std::string file = std::string("Mods/Trevinor/") + walk.world;
            std::string text = kjtest::readDataFile(file);
            const size_t at = text.find("    worldGen =");
            ASSERT_NE(at, std::string::npos);
            text.insert(at, std::string("    startPlayerEntity = 'Player'\n    startPlayerEntrance = '") + walk.start +
                                "'\n");
            extra.emplace_back(file, text);
        }
        prepare(walk.world, extra);
        kjtest::StderrCapture quiet;
        startNewGame();
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        // The new game's fade-in takes the controls for its first seconds.
        for (int i = 0; i < 150; ++i)
            world->update(kFrame);
    }
    void holdW()
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyPhase = kj::kKeyPressed;
        event.keyCode = kj::KeyCode::W;
        world->handleInput(event, m_held ? &event : nullptr);
        m_held = true;
    }

private:
    bool m_held = false;
};

kj::Entity* findByTemplate(const char* name)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->m_name == name)
            return entry.value;
    return nullptr;
}

// A point given along the door's axes, in world axes.
V3 alongDoor(const kj::Entity& door, const V3& p)
{
    return kj::rotate(door.getComponent<TransformComponent>()->orientation, p);
}

TEST_P(DoorsWalkedOntoTest, WalkingOntoTheDoorTakesThePlayerThrough)
{
    kjtest::StderrCapture quiet;
    const DoorWalk& walk = GetParam();
    kj::Entity* door = findByTemplate(walk.door);
    ASSERT_NE(door, nullptr) << "the world has the door";
    const ExitPortalComponent& portal = *door->getComponent<ExitPortalComponent>();
    ASSERT_TRUE(portal.isOpen);
    const V3 at = door->getComponent<TransformComponent>()->position;
    WorldBubble::Impl& bubble = impl().bubble->impl();
    const V3 from = alongDoor(*door, walk.from);
    const V3 start{at.x + from.x, at.y + from.y, at.z + 1.0f};
    ASSERT_TRUE(teleportPlayer(bubble, start, true, kj::Quaternion::lookRotation({-from.x, -from.y, 0.0f}), true));
    for (int i = 0; i < 10; ++i)
        world->update(kFrame);

    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    ASSERT_FALSE(transitions.isEmpty());
    const ScreenTransitionComponent& transition = *transitions[0].screenTransition;
    ASSERT_FALSE(transition.worldChangeRequest.hasValue()) << "not yet, a few metres off";
    // Some four seconds of W: the walk ends on the door, or stopped by something in the way.
    for (int frame = 0; frame < 120 && !transition.worldChangeRequest.hasValue(); ++frame) {
        holdW();
        world->update(kFrame);
    }
    const V3 stood = player().transform->position;
    ASSERT_TRUE(transition.worldChangeRequest.hasValue())
        << "the walk ended " << std::hypot(stood.x - at.x, stood.y - at.y) << " m from the door";
    EXPECT_EQ(transition.worldChangeRequest.value().world.identifier, portal.world.identifier);
}

// Locked, a hatch is no wall: a walk straight across it from a few metres off passes over it and
// comes out beyond it.
class LockedHatchTest : public DoorsWalkedOntoTest {};

TEST_P(LockedHatchTest, WalkedAcrossItStopsNoOne)
{
    kjtest::StderrCapture quiet;
    const DoorWalk& walk = GetParam();
    kj::Entity* door = findByTemplate(walk.door);
    ASSERT_NE(door, nullptr) << "the world has the door";
    ASSERT_FALSE(door->getComponent<ExitPortalComponent>()->isOpen) << "locked until its key opens it";
    const V3 at = door->getComponent<TransformComponent>()->position;
    const V3 off = alongDoor(*door, walk.from);
    const V3 start{at.x + off.x, at.y + off.y, at.z + 1.0f};
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), start, true, kj::Quaternion::lookRotation({-off.x, -off.y, 0.0f}),
                               true));
    for (int i = 0; i < 10; ++i)
        world->update(kFrame);
    const V3 from = player().transform->position;
    const float length = std::hypot(off.x, off.y);
    // Along the walk, how far past the door's middle the player has come.
    const auto past = [&] {
        const V3 p = player().transform->position;
        return ((p.x - at.x) * -off.x + (p.y - at.y) * -off.y) / length;
    };
    for (int frame = 0; frame < 120 && past() < 2.0f; ++frame) {
        holdW();
        world->update(kFrame);
    }
    EXPECT_GE(past(), 2.0f) << "the walk from " << from.x << ", " << from.y << " ended "
                            << std::hypot(player().transform->position.x - at.x, player().transform->position.y - at.y)
                            << " m from the middle of the hatch";
}

// A house front's back is a plain wall: walked into from behind, straight on or from either side,
// for some six seconds, it stops the player and takes him nowhere. The walk starts from the
// front's own axes (its x the way its door looks).
class DoorFrontBackTest : public DoorsWalkedOntoTest {};

TEST_P(DoorFrontBackTest, WalkingIntoTheBackTakesNoOneIn)
{
    kjtest::StderrCapture quiet;
    const DoorWalk& walk = GetParam();
    kj::Entity* front = findByTemplate(walk.door);
    ASSERT_NE(front, nullptr) << "the world has the front";
    const V3 at = front->getComponent<TransformComponent>()->position;
    const V3 off = alongDoor(*front, walk.from);
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {at.x + off.x, at.y + off.y, at.z + 1.0f}, true,
                               kj::Quaternion::lookRotation({-off.x, -off.y, 0.0f}), true));
    for (int i = 0; i < 10; ++i)
        world->update(kFrame);
    const ScreenTransitionComponent& transition = *registeredView(shared::transitionView)[0].screenTransition;
    ASSERT_FALSE(transition.worldChangeRequest.hasValue());
    float closest = std::hypot(off.x, off.y);
    for (int frame = 0; frame < 180 && !transition.worldChangeRequest.hasValue(); ++frame) {
        holdW();
        world->update(kFrame);
        const V3 p = player().transform->position;
        closest = std::min(closest, std::hypot(p.x - at.x, p.y - at.y));
    }
    EXPECT_FALSE(transition.worldChangeRequest.hasValue())
        << "taken in from behind, " << closest << " m from the front's middle";
    // He did walk up to the back: against the wall, not held off somewhere short of it.
    const V3 back = alongDoor(*front, {-1.0f, 0.0f, 0.0f});
    const V3 p = player().transform->position;
    EXPECT_LT((p.x - at.x) * back.x + (p.y - at.y) * back.y, 0.8f) << "the walk stopped short of the back";
}

const char* const kContinent = "Worlds/World-Trevinor.txt";
const char* const kStore = "Worlds/Interiors/Interior-ReeveStore.txt";
const char* const kInn = "Worlds/Interiors/Interior-Inn.txt";
const char* const kMill = "Worlds/Interiors/Interior-Mill.txt";

// The open doors in their fronts from 3.5 m before them, straight on and from either side; the ways out from the room through its doorway
// (each stands a step out beyond the room's west wall, in the middle of a doorway 2 m wide).
const DoorWalk kDoorWalks[] = {
    {"MillDoorStraightOn", kContinent, nullptr, "OakfordMillDoor", {3.5f, 0.0f, 0.0f}},
    {"MillDoorFromTheLeft", kContinent, nullptr, "OakfordMillDoor", {3.5f, -1.5f, 0.0f}},
    {"MillDoorFromTheRight", kContinent, nullptr, "OakfordMillDoor", {3.5f, 1.5f, 0.0f}},
    {"InnDoorStraightOn", kContinent, nullptr, "CrossroadsInnDoor", {3.5f, 0.0f, 0.0f}},
    {"InnDoorFromTheLeft", kContinent, nullptr, "CrossroadsInnDoor", {3.5f, -1.5f, 0.0f}},
    {"InnDoorFromTheRight", kContinent, nullptr, "CrossroadsInnDoor", {3.5f, 1.5f, 0.0f}},
    {"StoreWayOutStraightOn", kStore, "Store Door", "StoreDoorOut", {4.0f, 0.0f, 0.0f}},
    {"StoreWayOutFromTheLeft", kStore, "Store Door", "StoreDoorOut", {4.0f, -1.5f, 0.0f}},
    {"StoreWayOutFromTheRight", kStore, "Store Door", "StoreDoorOut", {4.0f, 1.5f, 0.0f}},
    {"InnWayOutStraightOn", kInn, "Inn Door", "InnDoorOut", {4.0f, 0.0f, 0.0f}},
    {"InnWayOutFromTheLeft", kInn, "Inn Door", "InnDoorOut", {4.0f, -1.5f, 0.0f}},
    {"InnWayOutFromTheRight", kInn, "Inn Door", "InnDoorOut", {4.0f, 1.5f, 0.0f}},
    {"MillWayOutStraightOn", kMill, nullptr, "MillDoorOut", {4.0f, 0.0f, 0.0f}},
    {"MillWayOutFromTheLeft", kMill, nullptr, "MillDoorOut", {4.0f, -1.5f, 0.0f}},
    {"MillWayOutFromTheRight", kMill, nullptr, "MillDoorOut", {4.0f, 1.5f, 0.0f}},
};

const auto kWalkName = [](const testing::TestParamInfo<DoorWalk>& walk) { return std::string(walk.param.name); };

INSTANTIATE_TEST_SUITE_P(ShippedDoors, DoorsWalkedOntoTest, testing::ValuesIn(kDoorWalks), kWalkName);

// The continent's two hatches that a key unlocks, from the four quarters.
const DoorWalk kLockedHatchWalks[] = {
    {"StoreHatchFromTheEast", kContinent, nullptr, "OakfordStoreDoor", {3.5f, 0.0f, 0.0f}},
    {"StoreHatchFromTheWest", kContinent, nullptr, "OakfordStoreDoor", {-3.5f, 0.0f, 0.0f}},
    {"StoreHatchFromTheNorth", kContinent, nullptr, "OakfordStoreDoor", {0.0f, 3.5f, 0.0f}},
    {"StoreHatchFromTheSouth", kContinent, nullptr, "OakfordStoreDoor", {0.0f, -3.5f, 0.0f}},
    {"CryptHatchFromTheEast", kContinent, nullptr, "CryptHatch", {3.5f, 0.0f, 0.0f}},
    {"CryptHatchFromTheWest", kContinent, nullptr, "CryptHatch", {-3.5f, 0.0f, 0.0f}},
    {"CryptHatchFromTheNorth", kContinent, nullptr, "CryptHatch", {0.0f, 3.5f, 0.0f}},
    {"CryptHatchFromTheSouth", kContinent, nullptr, "CryptHatch", {0.0f, -3.5f, 0.0f}},
};

INSTANTIATE_TEST_SUITE_P(ShippedDoors, LockedHatchTest, testing::ValuesIn(kLockedHatchWalks), kWalkName);

// The continent's two house fronts from 3.5 m behind, straight on and from either side.
const DoorWalk kFrontBackWalks[] = {
    {"MillFrontStraightOn", kContinent, nullptr, "OakfordMillFront", {-3.5f, 0.0f, 0.0f}},
    {"MillFrontFromTheLeft", kContinent, nullptr, "OakfordMillFront", {-3.5f, -1.0f, 0.0f}},
    {"MillFrontFromTheRight", kContinent, nullptr, "OakfordMillFront", {-3.5f, 1.0f, 0.0f}},
    {"InnFrontStraightOn", kContinent, nullptr, "CrossroadsInnFront", {-3.5f, 0.0f, 0.0f}},
    {"InnFrontFromTheLeft", kContinent, nullptr, "CrossroadsInnFront", {-3.5f, -1.0f, 0.0f}},
    {"InnFrontFromTheRight", kContinent, nullptr, "CrossroadsInnFront", {-3.5f, 1.0f, 0.0f}},
};

INSTANTIATE_TEST_SUITE_P(ShippedDoors, DoorFrontBackTest, testing::ValuesIn(kFrontBackWalks), kWalkName);

} // namespace
