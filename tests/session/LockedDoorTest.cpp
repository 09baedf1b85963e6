// The locked doors of the continent as a player meets them: the key unlocks the door and opens
// it, and is spent; from then on the door stays unlocked, after a change of world (through the
// door itself, into the mill and back) and across a save and its load: E opens it with no key,
// and its label no longer asks for one. The store's door is saved and loaded in the store too.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/player/PlayerTeleports.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// A locked door of the shipped worlds, its key, and what it says before and after.
struct LockedDoor {
    const char* templateName;
    const char* key;
    const char* unlockText;
    const char* openName;
    // The world it leads into and the way back out of it; none: the change of world it asks for
    // is not followed here.
    const char* inside;
    const char* wayOut;
};

const kj::Entity* findEntity(const char* templateName)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->m_name == templateName)
            return entry.value;
    return nullptr;
}

bool holds(const InventoryComponent& inventory, const char* templateName)
{
    for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items)
        if (item && item->templateName == templateName)
            return true;
    return false;
}

class LockedDoorTest : public kjtest::PlayedWorldTest, public testing::WithParamInterface<LockedDoor> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W},
                               {InputConfigAction::Action, kj::KeyCode::E}});
        prepare("Worlds/World-Trevinor.txt");
        kjtest::StderrCapture quiet;
        startNewGame();
        settle();
    }
    // One frame. The drawn frame counts the frames faded out in full; nothing is drawn here.
    void frame()
    {
        world->update(kFrame);
        shared::TransitionViewType& transitions = registeredView(shared::transitionView);
        if (transitions.isEmpty())
            return;
        ScreenTransitionComponent& transition = *transitions[0].screenTransition;
        if (transition.enter >= 1.0f && transition.masterIntensity <= 0.0f)
            transition.fullyTransitionedFrameCount = std::min(transition.fullyTransitionedFrameCount + 1, 2);
    }
    // The fade-in and the place's title take the controls for a world's first seconds.
    void settle()
    {
        for (int i = 0; i < 240; ++i)
            frame();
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
    static const ScreenTransitionComponent& transition()
    {
        return *registeredView(shared::transitionView)[0].screenTransition;
    }
    // Frames until the live world hands its change of world to a job; that world installed.
    void changesWorldTo(const char* filename)
    {
        for (int i = 0; i < 600 && world->jobState() == JobState::Idle; ++i)
            frame();
        ASSERT_NE(world->jobState(), JobState::Idle) << "no change of world towards " << filename;
        install(JobState::PortalReady);
        ASSERT_STREQ(impl().worldId.filename.cStr(), filename);
        settle();
    }
    // E at the door: through it into the world it leads to, or, for a door not followed here,
    // its change of world asked for and carried out, the door shut again behind it.
    void goThrough(const kj::Entity& door)
    {
        tapE();
        if (GetParam().inside) {
            changesWorldTo(GetParam().inside);
            return;
        }
        bool asked = false;
        for (int i = 0; i < 600 && !(asked && !transition().worldChangeRequest); ++i) {
            frame();
            asked = asked || transition().worldChangeRequest;
        }
        ASSERT_TRUE(asked) << "the opened door asks for its change of world";
        ASSERT_FALSE(transition().worldChangeRequest) << "and it is carried out";
        ASSERT_EQ(world->jobState(), JobState::Idle) << "it leads into a world: give its case the way back";
        EXPECT_FALSE(door.getComponent<ExitPortalComponent>()->isOpen) << "shut behind the player";
        settle();
    }
    // The player stands before the door, facing it; it is in his focus.
    void faceTheDoor(const kj::Entity& door)
    {
        const kj::Vector3<float> at = door.getComponent<TransformComponent>()->position;
        ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {at.x, at.y + 1.8f, at.z + 1.0f}, true,
                                   kj::Quaternion::lookRotation({0.0f, -1.0f, 0.0f}), true));
        for (int i = 0; i < 20; ++i)
            frame();
        ASSERT_EQ(player().interaction->focusedEntity, door.m_id) << "the door is in the focus";
    }
    // The door once unlocked, in the focus: openable, E opens it without a key, its label and its
    // verb say so and no longer ask for the key.
    void expectUnlocked(const char* when)
    {
        SCOPED_TRACE(when);
        const LockedDoor& c = GetParam();
        const kj::Entity* door = findEntity(c.templateName);
        ASSERT_NE(door, nullptr);
        ASSERT_NO_FATAL_FAILURE(faceTheDoor(*door));
        const ItemComponent* item = door->getComponent<ItemComponent>();
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isOpenable) << "kept unlocked";
        const InteractionComponent& interaction = *door->getComponent<InteractionComponent>();
        EXPECT_EQ(interaction.type, InteractionType::Open);
        EXPECT_TRUE(interaction.isInteractionActionable) << "E opens it";
        EXPECT_FALSE(holds(*player().inventory, c.key));
        EXPECT_STREQ(door->getComponent<NameComponent>()->name.cStr(), c.openName);
        const LabelComponent& label = *door->getComponent<LabelComponent>();
        EXPECT_STRNE(label.text.text.cStr(), c.unlockText);
        if (label.nextText) {
            EXPECT_STRNE(label.nextText->text.cStr(), c.unlockText);
        }
        const kj::String verb = getInteractionVerb(door->m_id, interaction, &label, item, nullptr, nullptr, nullptr,
                                                   *player().interaction, player().inventory, nullptr, nullptr);
        EXPECT_STREQ(verb.cStr(), "Open");
        EXPECT_FALSE(door->getComponent<ExitPortalComponent>()->isOpen) << "shut until E opens it";
    }

public:
    // Out of the world the door led into, by its way out, walked into.
    void leave()
    {
        const kj::Entity* out = findEntity(GetParam().wayOut);
        ASSERT_NE(out, nullptr);
        const kj::Vector3<float> at = out->getComponent<TransformComponent>()->position;
        ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {at.x, at.y, at.z + 1.0f}, true,
                                   kj::Quaternion::lookRotation({-1.0f, 0.0f, 0.0f}), true));
        changesWorldTo("World-Trevinor");
    }
    // Into the mill by its door on the continent and back out by the mill's: put in the door's
    // reach, just before it (the continent's stands in a solid front).
    void visitTheMill()
    {
        for (const auto& [name, filename] :
             {std::pair{"OakfordMillDoor", "Interior-Mill"}, std::pair{"MillDoorOut", "World-Trevinor"}}) {
            const kj::Entity* door = findEntity(name);
            ASSERT_NE(door, nullptr) << name;
            const TransformComponent& placed = *door->getComponent<TransformComponent>();
            const kj::Vector3<float> before = kj::rotate(placed.orientation, kj::Vector3<float>(0.9f, 0.0f, 0.0f));
            const kj::Vector3<float> at = placed.position + before;
            ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {at.x, at.y, at.z + 1.0f}, true,
                                       kj::Quaternion::lookRotation({-before.x, -before.y, 0.0f}), true));
            ASSERT_NO_FATAL_FAILURE(changesWorldTo(filename));
        }
    }
    void saveAndLoad()
    {
        ASSERT_TRUE(world->saveGame(true));
        while (world->updateSave())
            std::this_thread::yield();
        EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving 3.sav...");
        EXPECT_STREQ(world->takeSaveCaption().cStr(), "Saving completed.");
        ASSERT_TRUE(world->startLoadGame());
        install(JobState::LoadReady);
        settle();
    }
};

TEST_P(LockedDoorTest, StaysUnlockedAcrossChangesOfWorldSavesAndLoads)
{
    kjtest::StderrCapture quiet;
    const LockedDoor& c = GetParam();
    const kj::Entity* door = findEntity(c.templateName);
    ASSERT_NE(door, nullptr) << "the continent has the door";
    ASSERT_NO_FATAL_FAILURE(faceTheDoor(*door));
    const InteractionComponent& lock = *door->getComponent<InteractionComponent>();
    EXPECT_EQ(lock.type, InteractionType::Unlock);
    EXPECT_FALSE(lock.isInteractionActionable) << "not without the key";
    {
        const LabelComponent& label = *door->getComponent<LabelComponent>();
        EXPECT_TRUE((label.nextText && label.nextText->text == c.unlockText) || label.text.text == c.unlockText)
            << "without the key the label says what opens the door";
    }
    tapE();
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_FALSE(door->getComponent<ExitPortalComponent>()->isOpen) << "no way in without the key";
    EXPECT_FALSE(transition().worldChangeRequest);

    // With the key: E unlocks the door and opens it; the key is spent.
    player().inventory->items.append(impl().entityFactory->createPersistentEntityDataFromTemplate(kj::String(c.key)));
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(lock.type, InteractionType::Unlock);
    EXPECT_TRUE(lock.isInteractionActionable);
    const LabelComponent& label = *door->getComponent<LabelComponent>();
    EXPECT_TRUE((label.nextText && label.nextText->text == c.unlockText) || label.text.text == c.unlockText)
        << "the label asks for the key";
    ASSERT_NO_FATAL_FAILURE(goThrough(*door));
    EXPECT_FALSE(holds(*player().inventory, c.key)) << "the key is spent";
    if (c.inside) {
        ASSERT_NO_FATAL_FAILURE(leave());
    }

    struct Step {
        const char* when;
        void (LockedDoorTest::*before)();
    };
    const Step steps[] = {
        {"once unlocked", nullptr},
        {"back from the mill", &LockedDoorTest::visitTheMill},
        {"after a save and a load on the continent", &LockedDoorTest::saveAndLoad},
    };
    for (const Step& step : steps) {
        if (step.before) {
            ASSERT_NO_FATAL_FAILURE((this->*step.before)());
        }
        ASSERT_NO_FATAL_FAILURE(expectUnlocked(step.when));
    }

    // E opens it with no key and the player goes through again; a door that leads into a world
    // is saved and loaded there too, and found as it was left on the way back out.
    ASSERT_NO_FATAL_FAILURE(goThrough(*findEntity(c.templateName)));
    if (c.inside) {
        ASSERT_NO_FATAL_FAILURE(saveAndLoad());
        ASSERT_STREQ(impl().worldId.filename.cStr(), c.inside);
        ASSERT_NO_FATAL_FAILURE(leave());
        ASSERT_NO_FATAL_FAILURE(expectUnlocked("after a save and a load inside"));
        ASSERT_NO_FATAL_FAILURE(goThrough(*findEntity(c.templateName)));
    }
    // The log tells the unlock once, then the opening by E.
    const std::string log = quiet.take();
    const std::string unlocks = "Interaction: the player unlocks \"Locked " + std::string(c.openName) + "\".";
    const std::string opens = "Interaction: the player opens \"" + std::string(c.openName) + "\".";
    const size_t unlocked = log.find(unlocks);
    ASSERT_NE(unlocked, std::string::npos) << log;
    EXPECT_EQ(log.find(unlocks, unlocked + 1), std::string::npos) << "unlocked once";
    EXPECT_NE(log.find(opens, unlocked), std::string::npos) << log;
}

// The store's door leads into the store and the crypt's hatch down into the crypt; each has its
// way back out.
INSTANTIATE_TEST_SUITE_P(ShippedWorlds, LockedDoorTest,
                         testing::Values(LockedDoor{"OakfordStoreDoor", "OakfordStoreKey", "Opens with a Store Key.",
                                                    "Store Door", "Interior-ReeveStore", "StoreDoorOut"},
                                         LockedDoor{"CryptHatch", "CryptKey", "Opens with a Crypt Key.", "Crypt Hatch",
                                                    "Dungeon-Crypt", "CryptStairsUp"}),
                         [](const testing::TestParamInfo<LockedDoor>& door) {
                             return std::string(door.param.templateName);
                         });

} // namespace
