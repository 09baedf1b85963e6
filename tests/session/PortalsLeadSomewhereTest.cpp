// Every exit portal that a shipped world places leads somewhere a player can arrive: each world is
// made as a new game makes it, and each of its portals whose target the world's generation decided
// is gone through as the live world goes through it (the portal's request, carried out by the
// portal job). Its target world has a file, the entrance it names is in that world and the player
// stands at it; that world has a way back, and the way back leads to an entrance of the world
// left, where the player stands again. The ways back ("<ORIGINATOR>") of a world started as a new
// game lead nowhere yet: they are followed from the worlds that lead in.
//
// Every arrival stands clear of the doors: outside the reach of every portal's trigger by more
// than the player's body, and a player who holds W on from it for two seconds, as one who still
// holds it through the change of world does, goes through none, the locked doors opened.
//
// The inventory and the map open in each world where a player walks about, in every area of it,
// and not where the story keeps them shut.
//
// Then the crypt as a player meets it: the crypt key unlocks the hatch and E takes him down to the
// foot of the crypt's stairs, on the crypt's floor; walking onto the stairs takes him back up,
// beside the hatch and not back into it.
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "data/WorldChangeRequest.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/PlayerPlacement.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/player/PlayerTeleports.h"
#include "world/ExitPortals.h"
#include "world/SaveData.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kFrame = 1.0f / 30.0f;
// How far from its entrance a player placed there may stand: the entrance is snapped to the
// ground, the player's capsule onto it.
constexpr float kAtEntrance = 0.6f;

float across(const V3& a, const V3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::string text(const kj::String& s) { return std::string(s.cStr()); }

struct ShippedWorld {
    const char* name;
    // The world file (a path below the mod folder) and, for a world whose file places no player,
    // the entrance a player is put at, so that he can go through its portals.
    const char* file;
    const char* start;
    // How many exit portals it places at least, and how many of them a new game there decides
    // the target of (those are gone through).
    int portals;
    int followed;
    // Whether the inventory and the map open there, in every area of it: everywhere a player
    // walks about, but not where the story takes them away.
    bool menus;
};

// A placed exit portal: where it stands and the target its generation decided.
struct PlacedPortal {
    int32_t id;
    std::string templateName;
    V3 position;
    kj::SharedPtr<PersistentEntityData> data;
};

std::vector<PlacedPortal> placedPortals(EntityFactory& factory)
{
    std::vector<PlacedPortal> portals;
    for (int32_t id = 0; id < factory.spawnInfos.count(); ++id) {
        const SpawnEntityInfo* info = factory.spawnInfos[id].get();
        if (!info || !factory.getTemplateComponent<ExitPortalComponent>(info->templateName.cStr()))
            continue;
        portals.push_back({id, text(info->templateName), info->position, info->persistentData});
    }
    return portals;
}

std::set<std::string> entranceNames()
{
    std::set<std::string> names;
    for (const shared::EntrancePortalViewCursor* row : findEntrancesByName(kj::String()))
        names.insert(text(row->name->name));
    return names;
}

class PortalsLeadSomewhereTest : public kjtest::PlayedWorldTest, public testing::WithParamInterface<ShippedWorld> {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::MoveForward, kj::KeyCode::W}});
    }
    // The world as a new game makes it; when its file places no player, the game's player is
    // put at the start entrance as a portal puts him.
    void makeNewGame(const ShippedWorld& shipped)
    {
        prepare(shipped.file);
        startNewGame();
        if (registeredView(shared::playerView).isEmpty() && shipped.start) {
            GeneratorParams& generator = impl().worldDescription->generatorParams;
            generator.startPlayerEntity = "Player";
            ASSERT_TRUE(placePlayerAtEntrance(generator, *impl().entityFactory, impl().questStorage, {}, {},
                                              kj::String(shipped.start), {}, nullptr, false, impl().worldId.filename));
        }
        for (int i = 0; i < 5; ++i)
            world->update(kFrame);
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty()) << "a player to go through the portals";
    }
    static V3 playerAt() { return registeredView(shared::playerView)[0].transform->position; }
    // The request the live world makes when the player goes through the portal, carried out.
    void goThrough(const PlacedPortal& portal)
    {
        const PersistentEntityData& d = *portal.data;
        WorldChangeRequest request;
        request.world = d.exitPortalWorldId;
        request.entrance = d.exitPortalEntranceName;
        request.entrancePosition = d.exitPortalEntrancePosition;
        request.objectNameMappingType = d.exitPortalNameMappingType;
        request.compoundWorldDescs = d.exitPortalCompoundWorldDescs;
        request.originatorWorldId = impl().worldMap->worldId;
        request.originatorPlayerPosition = portal.position;
        request.originatorPlayerOrientation = kj::Quaternion();
        request.originatorEntrancePosition = portal.position;
        SaveHeaderAndData snapshot;
        ASSERT_TRUE(collectSaveData(impl(), snapshot)) << "the game can be carried along";
        ASSERT_TRUE(world->startPortalTransition(request, snapshot));
        install(JobState::PortalReady);
        for (int i = 0; i < 5; ++i)
            world->update(kFrame);
    }
    // The player stands at the entrance of that name, which the world has.
    static void expectAtEntrance(const std::string& entrance, const char* where)
    {
        const kj::Array<const shared::EntrancePortalViewCursor*> found = findEntrancesByName(kj::String(entrance.c_str()));
        ASSERT_FALSE(found.isEmpty()) << "Entrance \"" << entrance << "\" not found in " << where;
        float nearest = 1e9f;
        for (const shared::EntrancePortalViewCursor* row : found)
            nearest = std::min(nearest, across(row->transform->position, playerAt()));
        EXPECT_LE(nearest, kAtEntrance) << "the player stands at \"" << entrance << "\" in " << where;
    }
};

TEST_P(PortalsLeadSomewhereTest, EveryPortalLeadsToAnEntranceOfItsWorldAndBack)
{
    const ShippedWorld& shipped = GetParam();
    kjtest::StderrCapture quiet;
    ASSERT_NO_FATAL_FAILURE(makeNewGame(shipped));
    const WorldId home = impl().worldId;
    const std::set<std::string> homeEntrances = entranceNames();
    const std::vector<PlacedPortal> portals = placedPortals(*impl().entityFactory);
    EXPECT_GE(int(portals.size()), shipped.portals);

    int followed = 0;
    for (const PlacedPortal& portal : portals) {
        SCOPED_TRACE(portal.templateName + " at (" + std::to_string(portal.position.x) + ", " +
                     std::to_string(portal.position.y) + ")");
        ASSERT_TRUE(portal.data) << "placed with its state";
        const WorldId target = portal.data->exitPortalWorldId;
        const std::string entrance = text(portal.data->exitPortalEntranceName);
        if (target.filename == "<ORIGINATOR>")
            continue;
        ASSERT_FALSE(target.identifier.isEmpty()) << "the portal leads to no world";
        const kj::String file = worldConfigPathIn(kj::String(KJ_DATA_SOURCE_DIR "/Mods/Trevinor"), target.filename);
        EXPECT_TRUE(std::filesystem::exists(file.cStr())) << "no world file " << file.cStr();

        ASSERT_NO_FATAL_FAILURE(goThrough(portal));
        ASSERT_EQ(text(impl().worldId.identifier), text(target.identifier));
        const std::string there = text(target.filename);
        ASSERT_NO_FATAL_FAILURE(expectAtEntrance(entrance, there.c_str()));
        ++followed;

        // The way back: a portal there leads to an entrance of the world left.
        const std::vector<PlacedPortal> inside = placedPortals(*impl().entityFactory);
        const PlacedPortal* back = nullptr;
        for (const PlacedPortal& out : inside)
            if (out.data && out.data->exitPortalWorldId.identifier == home.identifier)
                back = &out;
        ASSERT_NE(back, nullptr) << "no way back out of " << there;
        const std::string backEntrance = text(back->data->exitPortalEntranceName);
        EXPECT_TRUE(homeEntrances.count(backEntrance)) << back->templateName << " leads to \"" << backEntrance
                                                       << "\", which " << shipped.file << " does not have";
        const PlacedPortal wayBack = *back;
        ASSERT_NO_FATAL_FAILURE(goThrough(wayBack));
        ASSERT_EQ(text(impl().worldId.identifier), text(home.identifier));
        ASSERT_NO_FATAL_FAILURE(expectAtEntrance(backEntrance, shipped.file));
    }
    EXPECT_EQ(followed, shipped.followed);
}

// The player template's body: a capsule of this radius, which a portal's trigger sphere meets.
constexpr float kPlayerRadius = 0.35f;

TEST_P(PortalsLeadSomewhereTest, EveryArrivalIsClearOfTheDoorsAndWalkingOnEntersNone)
{
    const ShippedWorld& shipped = GetParam();
    kjtest::StderrCapture quiet;
    ASSERT_NO_FATAL_FAILURE(makeNewGame(shipped));
    // The new game's fade-in takes the controls for its first seconds.
    for (int i = 0; i < 150; ++i)
        world->update(kFrame);
    struct Arrival {
        std::string name;
        V3 at;
        kj::Quaternion facing;
    };
    std::vector<Arrival> arrivals;
    for (const shared::EntrancePortalViewCursor* row : findEntrancesByName(kj::String()))
        arrivals.push_back({text(row->name->name), row->transform->position, row->transform->orientation});
    ASSERT_FALSE(arrivals.empty());
    EntityFactory& factory = *impl().entityFactory;
    // The locked doors as their keys leave them, open: the player comes back out by them.
    for (const PlacedPortal& portal : placedPortals(factory))
        if (kj::Entity* door = kj::EntityDatabase::findEntity(portal.id))
            door->getComponent<ExitPortalComponent>()->isOpen = true;
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE("\"" + arrival.name + "\" at (" + std::to_string(arrival.at.x) + ", " +
                     std::to_string(arrival.at.y) + ")");
        for (const PlacedPortal& portal : placedPortals(factory)) {
            const ExitPortalComponent* kind = factory.getTemplateComponent<ExitPortalComponent>(portal.templateName.c_str());
            if (!kind->enterRadius.hasValue())
                continue;
            EXPECT_GT(across(arrival.at, portal.position), kind->enterRadius.value() + kPlayerRadius)
                << "within the reach of " << portal.templateName;
        }

        // Placed there as a change of world places him, W held on for two seconds.
        ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), arrival.at, true, arrival.facing, true));
        // The triggers learn of the move in the next steps; the reach was measured above.
        for (int i = 0; i < 3; ++i)
            world->update(kFrame);
        shared::TransitionViewType& transitions = registeredView(shared::transitionView);
        ASSERT_FALSE(transitions.isEmpty());
        ScreenTransitionComponent& transition = *transitions[0].screenTransition;
        transition.worldChangeRequest = {};
        bool held = false;
        holdKey(kj::KeyCode::W, held);
        const V3 from = playerAt();
        for (int frame = 0; frame < 60 && !transition.worldChangeRequest.hasValue(); ++frame) {
            holdKey(kj::KeyCode::W, held);
            world->update(kFrame);
        }
        EXPECT_FALSE(transition.worldChangeRequest.hasValue())
            << "walked from it into a portal towards "
            << text(transition.worldChangeRequest.hasValue() ? transition.worldChangeRequest.value().world.filename
                                                             : kj::String());
        EXPECT_GT(across(playerAt(), from), 1.0f) << "the player walked on";
        releaseKey(kj::KeyCode::W, held);
        transition.worldChangeRequest = {};
        for (int i = 0; i < 5; ++i)
            world->update(kFrame);
    }
}

TEST_P(PortalsLeadSomewhereTest, TheInventoryAndTheMapOpenWhereThePlayerWalksAbout)
{
    const ShippedWorld& shipped = GetParam();
    kjtest::StderrCapture quiet;
    ASSERT_NO_FATAL_FAILURE(makeNewGame(shipped));
    EXPECT_EQ(world->canOpenMenuScreens(), shipped.menus) << "where the player stands";
    QuestComponent& quest = *registeredView(shared::playerView)[0].quest;
    for (const WorldMapArea& area : impl().worldMap->areas) {
        quest.currentAreas.clear();
        quest.currentAreas.insert(area.name);
        EXPECT_EQ(world->canOpenMenuScreens(), shipped.menus) << "in " << text(area.name);
    }
}

// The worlds of SolidWhereDrawnTest: the continent with its landmarks, Oakford, the interiors, the
// dungeons and the ending. Of the interiors and the crypt, only the ways back.
const ShippedWorld kShippedWorlds[] = {
    {"Trevinor", "Worlds/World-Trevinor.txt", nullptr, 4, 4, true},
    {"Oakford", "Worlds/Landmarks/Landmark-Oakford.txt", "Start", 3, 3, true},
    {"ReeveStore", "Worlds/Interiors/Interior-ReeveStore.txt", "Store Door", 1, 0, true},
    {"Mill", "Worlds/Interiors/Interior-Mill.txt", nullptr, 1, 0, true},
    {"Inn", "Worlds/Interiors/Interior-Inn.txt", "Inn Door", 1, 0, true},
    {"Ferryman", "Worlds/Interiors/Interior-Ferryman.txt", "Hut Door", 0, 0, true},
    {"Crypt", "Worlds/Dungeon-Crypt.txt", "Crypt Stairs", 1, 0, true},
    {"Catacombs", "Worlds/Dungeon-Catacombs.txt", "Crypt Stairs", 0, 0, true},
    // The hall of the crypt's old names and the ending's meadow are the story's own.
    {"CryptHall", "Worlds/Rooms/Room-Crypt-Hall.txt", "Hall Stairs", 0, 0, false},
    {"Ending", "Worlds/World-Ending-Grimaldi-001.txt", "Entrance_Fox", 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(ShippedWorlds, PortalsLeadSomewhereTest, testing::ValuesIn(kShippedWorlds),
                         [](const testing::TestParamInfo<ShippedWorld>& world) { return std::string(world.param.name); });

const kj::Entity* findByTemplate(const char* name)
{
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->m_name == name)
            return entry.value;
    return nullptr;
}

class CryptHatchTest : public kjtest::PlayedWorldTest {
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
    // One frame; the drawn frame counts the frames faded out in full, as the renderer does.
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
    void key(kj::KeyCode code, uint32_t phase, bool repeat = false)
    {
        kj::InputEvent event;
        event.type = kj::kInputKey;
        event.keyCode = code;
        event.keyPhase = phase;
        world->handleInput(event, repeat ? &event : nullptr);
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
    static V3 entranceAt(const char* name)
    {
        const kj::Array<const shared::EntrancePortalViewCursor*> found = findEntrancesByName(kj::String(name));
        EXPECT_EQ(found.count(), 1) << name;
        return found.isEmpty() ? V3() : found[0]->transform->position;
    }
    // The height of the ground under the point, from the world's height grid.
    float groundUnder(const V3& at, bool* isRock)
    {
        const WorldMap& map = *impl().worldMap;
        const kj::Vector3<float>& size = impl().worldDescription->generatorParams.worldSize;
        const int32_t x = std::clamp(int32_t(at.x / size.x * float(map.heights.width())), 0, map.heights.width() - 1);
        const int32_t y = std::clamp(int32_t(at.y / size.y * float(map.heights.height())), 0, map.heights.height() - 1);
        const float h = map.heights.at(x, y);
        *isRock = h >= 1.0f;
        return h * size.z;
    }
};

TEST_F(CryptHatchTest, TheKeyTakesThePlayerDownIntoTheCryptAndItsStairsBackUpBesideTheHatch)
{
    kjtest::StderrCapture quiet;
    const kj::Entity* hatch = findByTemplate("CryptHatch");
    ASSERT_NE(hatch, nullptr) << "the continent has the hatch";
    const V3 hatchAt = hatch->getComponent<TransformComponent>()->position;
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), {hatchAt.x, hatchAt.y + 1.8f, hatchAt.z + 1.0f}, true,
                               kj::Quaternion::lookRotation({0.0f, -1.0f, 0.0f}), true));
    for (int i = 0; i < 20; ++i)
        frame();
    ASSERT_EQ(player().interaction->focusedEntity, hatch->m_id) << "the hatch is in the focus";

    // The key from the inn's cellar, carried: E unlocks the hatch and takes the player down.
    player().inventory->items.append(
        impl().entityFactory->createPersistentEntityDataFromTemplate(kj::String("CryptKey")));
    for (int i = 0; i < 5; ++i)
        frame();
    key(kj::KeyCode::E, kj::kKeyPressed);
    key(kj::KeyCode::E, kj::kKeyReleased);
    ASSERT_NO_FATAL_FAILURE(changesWorldTo("Dungeon-Crypt"));

    // At the foot of the stairs, standing on the crypt's floor after some seconds there.
    const V3 foot = entranceAt("Crypt Stairs");
    const V3 arrived = player().transform->position;
    EXPECT_LE(across(arrived, foot), kAtEntrance) << "at the foot of the stairs";
    bool isRock = true;
    const float floor = groundUnder(arrived, &isRock);
    EXPECT_FALSE(isRock) << "in a room of the crypt, not in its rock, at (" << arrived.x << ", " << arrived.y << ")";
    EXPECT_NEAR(arrived.z, floor, 0.3f) << "on the floor";
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_FALSE(transition().worldChangeRequest) << "not straight back up";

    // Facing the stairs, W walks onto them and up to the hatch.
    const kj::Entity* stairs = findByTemplate("CryptStairsUp");
    ASSERT_NE(stairs, nullptr) << "the crypt has its stairs back up";
    const V3 stairsAt = stairs->getComponent<TransformComponent>()->position;
    ASSERT_TRUE(teleportPlayer(impl().bubble->impl(), arrived, true,
                               kj::Quaternion::lookRotation({stairsAt.x - arrived.x, stairsAt.y - arrived.y, 0.0f}),
                               true));
    for (int i = 0; i < 5; ++i)
        frame();
    key(kj::KeyCode::W, kj::kKeyPressed);
    for (int i = 0; i < 120 && !transition().worldChangeRequest; ++i) {
        key(kj::KeyCode::W, kj::kKeyPressed, true);
        frame();
    }
    key(kj::KeyCode::W, kj::kKeyReleased);
    ASSERT_TRUE(transition().worldChangeRequest)
        << "the walk ended " << across(player().transform->position, stairsAt) << " m from the stairs";
    ASSERT_NO_FATAL_FAILURE(changesWorldTo("World-Trevinor"));

    // Beside the hatch, on the ground, and not taken down again.
    const V3 back = player().transform->position;
    EXPECT_LE(across(back, entranceAt("Crypt Hatch")), kAtEntrance);
    EXPECT_GT(across(back, hatchAt), 1.5f) << "outside the hatch's reach";
    EXPECT_LT(across(back, hatchAt), 4.0f) << "beside the hatch";
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_FALSE(transition().worldChangeRequest);
}

} // namespace
