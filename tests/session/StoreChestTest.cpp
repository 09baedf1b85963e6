// The reeve's store as a player meets it: from wherever he walks up to the chest, a tap of the
// action key (pressed and released within one frame) asks for the inventory screen with the
// chest open for looting, and the store lets that screen open.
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

#include <cmath>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class StoreChestTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Action, kj::KeyCode::E}});
        // A new game started in the store itself, at its door, as the door leads a player in.
        const std::string store = "Mods/Trevinor/Worlds/Interiors/Interior-ReeveStore.txt";
        std::string text = kjtest::readDataFile(store);
        const size_t at = text.find("    worldGen =");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, "    startPlayerEntity = 'Player'\n    startPlayerEntrance = 'Store Door'\n");
        prepare("Worlds/Interiors/Interior-ReeveStore.txt", {{store, text}});
        kjtest::StderrCapture quiet;
        startNewGame();
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        // The new game's fade-in and the room's title take the controls for their first seconds.
        for (int i = 0; i < 240; ++i)
            world->update(kFrame);
    }
    void key(kj::KeyCode code, uint32_t phase)
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyPhase = phase;
        event.keyCode = code;
        world->handleInput(event, nullptr);
    }
};

const kj::Entity* findChest()
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->m_name.contains("OakfordStoreChest"))
            return entry.value;
    return nullptr;
}

float flatDistance(const kj::Vector3<float>& a, const kj::Vector3<float>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST_F(StoreChestTest, WalkedUpToFromAnySideTheChestOpensForLootingOnATapOfE)
{
    kjtest::StderrCapture quiet;
    const kj::Entity* chest = findChest();
    ASSERT_NE(chest, nullptr) << "the store has its chest";
    const kj::Vector3<float> at = chest->getComponent<TransformComponent>()->position;
    // The chest stands in the room's north-east corner, 2 m from the east wall and 3 m from the
    // north one: walked up to from the doorway's side, from the south and along the north wall.
    struct Approach {
        const char* name;
        kj::Vector3<float> offset;
    };
    const Approach approaches[] = {{"from the doorway", {-6.0f, -2.0f, 0.0f}},
                                   {"from the south", {0.0f, -6.0f, 0.0f}},
                                   {"along the north wall", {-5.0f, 1.5f, 0.0f}}};
    WorldBubble::Impl& bubble = impl().bubble->impl();
    for (const Approach& approach : approaches) {
        SCOPED_TRACE(approach.name);
        const kj::Vector3<float> start{at.x + approach.offset.x, at.y + approach.offset.y, at.z + 1.0f};
        const kj::Quaternion facing = kj::Quaternion::lookRotation({-approach.offset.x, -approach.offset.y, 0.0f});
        ASSERT_TRUE(teleportPlayer(bubble, start, true, facing, true));
        for (int i = 0; i < 10; ++i)
            world->update(kFrame);
        int frames = 0;
        while (flatDistance(player().transform->position, at) > 1.6f && frames++ < 300) {
            key(kj::KeyCode::W, kj::kKeyPressed);
            world->update(kFrame);
        }
        key(kj::KeyCode::W, kj::kKeyReleased);
        ASSERT_LE(flatDistance(player().transform->position, at), 1.6f) << "the walk reaches the chest";
        for (int i = 0; i < 15; ++i)
            world->update(kFrame);
        EXPECT_EQ(player().interaction->focusedEntity, chest->m_id) << "the chest is in the focus";

        // Pressed and released between two frames.
        key(kj::KeyCode::E, kj::kKeyPressed);
        key(kj::KeyCode::E, kj::kKeyReleased);
        bool requested = false;
        for (int i = 0; i < 30 && !requested; ++i) {
            world->update(kFrame);
            requested = player().player->isInventoryOpenRequested;
        }
        EXPECT_TRUE(requested) << "E asked for the inventory screen";
        EXPECT_TRUE(world->canOpenMenuScreens()) << "and the store lets it open";
        EXPECT_EQ(player().inventory->accessedEntity, chest->m_id);
        EXPECT_EQ(player().inventory->accessKind, InventoryAccess::Loot);

        // The screen is taken as the game takes it, and closed again for the next approach.
        player().player->isInventoryOpenRequested = false;
        player().inventory->accessedEntity = -1;
        player().inventory->accessKind = InventoryAccess::None;
        if (!registeredView(shared::hudView).isEmpty())
            registeredView(shared::hudView)[0].hud->inventoryFocusedEntity = -1;
        for (int i = 0; i < 10; ++i)
            world->update(kFrame);
    }
}

} // namespace
