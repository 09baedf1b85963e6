// Indoors the camera stays in the room: in each shipped interior, the player standing a couple of
// metres off the middle of each wall piece, on the side of the room's arrival, with his back to
// it, is seen by a camera on his own side of the wall, not from behind it or inside it; and in
// the mill so after a save and its load too.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;
// How far off a wall the player stands, and how far past its face (half its thickness) the
// camera may be and still be in the room.
constexpr float kOff = 2.0f;
constexpr float kFace = 0.15f;

struct Interior {
    const char* name;
    const char* file;
    // The entrance a new game there starts at, when the world names none.
    const char* start;
};

class CameraInsideTheRoomTest : public kjtest::PlayedWorldTest, public testing::WithParamInterface<Interior> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        const Interior& room = GetParam();
        kjtest::GameDir::Entries extra;
        if (room.start) {
            const std::string file = std::string("Mods/Trevinor/") + room.file;
            std::string text = kjtest::readDataFile(file);
            const size_t at = text.find("    worldGen =");
            ASSERT_NE(at, std::string::npos);
            text.insert(at, std::string("    startPlayerEntity = 'Player'\n    startPlayerEntrance = '") + room.start +
                                "'\n");
            extra.emplace_back(file, text);
        }
        kjtest::StderrCapture quiet;
        prepare(room.file, extra);
        startNewGame();
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        for (int i = 0; i < 150; ++i)
            world->update(kFrame);
        arrival = player().transform->position;
    }

    struct Wall {
        V3 middle;
        // Across the wall, towards the arrival.
        V3 inward;
    };
    std::vector<Wall> walls() const
    {
        std::vector<Wall> found;
        for (const auto& entry : kj::EntityDatabase::entities()) {
            const std::string name = entry.value->m_name.cStr();
            if (name != "StoreWall" && name != "StoreWallShort")
                continue;
            const TransformComponent& placed = *entry.value->getComponent<TransformComponent>();
            // A wall piece lies along its x; across it is its y.
            V3 across = kj::rotate(placed.orientation, V3(0.0f, 1.0f, 0.0f));
            across.z = 0.0f;
            if ((arrival.x - placed.position.x) * across.x + (arrival.y - placed.position.y) * across.y < 0.0f)
                across = across * -1.0f;
            found.push_back({placed.position, across});
        }
        return found;
    }
    // The camera's distance past the wall's plane on the arrival's side (negative: behind it).
    static float cameraSide(const Wall& wall)
    {
        const V3 camera = registeredView(shared::thirdPersonCameraView)[0].camera->camera.position;
        return (camera.x - wall.middle.x) * wall.inward.x + (camera.y - wall.middle.y) * wall.inward.y;
    }
    void standBefore(const Wall& wall)
    {
        const V3 at = wall.middle + wall.inward * kOff;
        ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {at.x, at.y, wall.middle.z + 1.0f}, true,
                                   kj::Quaternion::lookRotation({wall.inward.x, wall.inward.y, 0.0f}), true));
        for (int i = 0; i < 60; ++i)
            world->update(kFrame);
    }

    V3 arrival;
};

TEST_P(CameraInsideTheRoomTest, WithHisBackToAWallThePlayerIsSeenFromInsideTheRoom)
{
    kjtest::StderrCapture quiet;
    const std::vector<Wall> pieces = walls();
    ASSERT_GE(pieces.size(), 4u) << "the room has its walls";
    for (const Wall& wall : pieces) {
        ASSERT_NO_FATAL_FAILURE(standBefore(wall));
        EXPECT_GT(cameraSide(wall), kFace) << "the wall at (" << wall.middle.x << ", " << wall.middle.y
                                           << "): the camera stands behind it";
    }
}

TEST_P(CameraInsideTheRoomTest, AfterASaveAndItsLoadTheCameraIsInTheRoom)
{
    kjtest::StderrCapture quiet;
    const std::vector<Wall> pieces = walls();
    ASSERT_FALSE(pieces.empty());
    // The wall farthest from the arrival: the room's end.
    Wall end = pieces[0];
    for (const Wall& wall : pieces)
        if ((wall.middle - arrival).length() > (end.middle - arrival).length())
            end = wall;
    ASSERT_NO_FATAL_FAILURE(standBefore(end));
    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    ASSERT_TRUE(world->startLoadGame());
    install(JobState::LoadReady);
    for (int i = 0; i < 30; ++i) {
        world->update(kFrame);
        EXPECT_GT(cameraSide(end), kFace) << "frame " << i << " after the load: the camera stands behind the end wall";
    }
}

const Interior kInteriors[] = {
    {"Mill", "Worlds/Interiors/Interior-Mill.txt", nullptr},
    {"Store", "Worlds/Interiors/Interior-ReeveStore.txt", "Store Door"},
    {"Inn", "Worlds/Interiors/Interior-Inn.txt", "Inn Door"},
    {"FerrymansHut", "Worlds/Interiors/Interior-Ferryman.txt", "Hut Door"},
};

INSTANTIATE_TEST_SUITE_P(ShippedInteriors, CameraInsideTheRoomTest, testing::ValuesIn(kInteriors),
                         [](const testing::TestParamInfo<Interior>& room) { return std::string(room.param.name); });

} // namespace
