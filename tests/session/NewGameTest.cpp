// A new game on the game's own content, from the start of the job to the installed world: the
// player at the start entrance with the camera's heading, the water, weather and live world of
// the installation; the failures of the job and of the installation; the heading rule.
#include "data/SpawnerInfo.h"
#include "data/components/CameraComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/DialogueComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/Location.h"
#include "session/NewGame.h"
#include "session/PlayerPlacement.h"
#include "session/WorldDescription.h"
#include "session/WorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/StoryGenerator.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMod = "Mods/Trevinor/";
const char* const kWaterTextures[] = {"Mods/Trevinor/Textures/Water-01-Albedo",
                                      "Mods/Trevinor/Textures/Water-01-Normal",
                                      "Mods/Trevinor/Textures/Water-01-Roughness"};

// Replaces the first occurrence of from in text.
void replaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The player entity (the one with a PlayerComponent), or null.
kj::Entity* findPlayer()
{
    kj::Entity* found = nullptr;
    int32_t count = 0;
    for (const auto& entry : kj::EntityDatabase::entities())
        if (entry.value->getComponent<PlayerComponent>()) {
            found = entry.value;
            ++count;
        }
    EXPECT_LE(count, 1) << "one player";
    return found;
}

class NewGameTest : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(KJ_DATA_SOURCE_DIR)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = fs::relative(entry.path(), KJ_DATA_SOURCE_DIR).generic_string();
            files[name] = kjtest::readDataFile(name);
        }
        useWorld("Worlds/Interiors/Interior-Mill.txt");
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        kj::clearResources<kj::SubTexture2D>();
    }

    // The new game starts in the world of that file.
    void useWorld(const std::string& worldFile)
    {
        std::string& mod = files[kMod + "Mod.txt"];
        const size_t at = mod.find("worldFile = \"");
        const size_t end = mod.find('"', at + 13);
        mod.replace(at + 13, end - at - 13, worldFile);
    }
    // Registers the water textures that the graphics would load.
    static void registerWaterTextures()
    {
        for (const char* name : kWaterTextures)
            kj::registerResource<kj::SubTexture2D>(name, kj::Handle<kj::SubTexture2D>::createNew());
    }

    // Writes the archive, makes the world and runs the new game's job to its end.
    JobState runNewGame(bool behindMainMenu = false)
    {
        unmountDataArchive();
        kjtest::GameDir::Entries entries(files.begin(), files.end());
        dir.writeArchive(entries);
        unmountDataArchive();
        config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
        buildDataPathTable(&config);
        makeWorld();
        kjtest::StderrCapture quiet;
        EXPECT_TRUE(world->startNewGame(behindMainMenu));
        impl().joinJobThread();
        log = quiet.take();
        return world->jobState();
    }

    std::map<std::string, std::string> files;
    std::string log;
};

TEST_F(NewGameTest, ANewGameInAnInteriorEndsInstalledWithThePlayerAtTheStartEntrance)
{
    registerWaterTextures();
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    World::Impl& w = impl();
    EXPECT_EQ(w.worldId.filename, "Interior-Mill");
    ASSERT_NE(w.worldMap, nullptr);
    EXPECT_EQ(w.generatedWorlds.count(), 1);
    EXPECT_TRUE(w.questStorage.questFlags.contains(kj::String("GameStarted"))) << "the configuration template";
    // The game camera has both rigs: the third person's field of view wins.
    EXPECT_FLOAT_EQ(playerCameraFov, 65.0f);

    const kj::Array<const shared::EntrancePortalViewCursor*> doors = findEntrancesByName(kj::String("Mill Door"));
    ASSERT_EQ(doors.count(), 1);
    kj::Entity* player = findPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_name, "Player");
    const TransformComponent& at = *player->getComponent<TransformComponent>();
    const TransformComponent& door = *doors[0]->transform;
    EXPECT_FLOAT_EQ(at.position.x, door.position.x);
    EXPECT_FLOAT_EQ(at.position.y, door.position.y);
    EXPECT_FLOAT_EQ(at.position.z, door.position.z);
    EXPECT_FLOAT_EQ(at.orientation.z, door.orientation.z);
    EXPECT_FLOAT_EQ(at.orientation.w, door.orientation.w);
    ASSERT_FALSE(shared::cameraView.isEmpty());
    EXPECT_FLOAT_EQ(shared::cameraView[0].thirdPersonCamera->yaw, playerHeading(door.orientation));
    EXPECT_FLOAT_EQ(shared::cameraView[0].thirdPersonCamera->pitch, -14.0f);

    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    const std::string installLog = quiet.take();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_EQ(w.publishedWorld.load(), nullptr);
    EXPECT_TRUE(world->errorMessage().isEmpty()) << world->errorMessage().cStr();
    ASSERT_NE(w.bubble.get(), nullptr);
    ASSERT_NE(w.weather.get(), nullptr);
    EXPECT_EQ(w.weather->weatherTemplate(), "Indoors");
    EXPECT_EQ(w.waterPlane.albedo.getName(), kWaterTextures[0]);
    EXPECT_EQ(w.waterPlane.roughness.getName(), kWaterTextures[2]);
    const kj::Entity* water = kj::EntityDatabase::findEntity(2147483647);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->m_name, "Water");
    EXPECT_FLOAT_EQ(water->getComponent<WaterComponent>()->waterLevel, w.worldDescription->generatorParams.waterLevel);
    // The player is still the one the job placed, and still alone (a new game has no companions).
    kj::Entity* installed = findPlayer();
    ASSERT_NE(installed, nullptr);
    EXPECT_FLOAT_EQ(installed->getComponent<TransformComponent>()->position.x, door.position.x);
    EXPECT_NE(installLog.find("CLUES\n"), std::string::npos) << installLog;
}

// The world's modifier says whether display messages show; a world without one leaves them be.
TEST_F(NewGameTest, TheWorldsModifierLetsDisplayMessagesShowOrNot)
{
    registerWaterTextures();
    const struct {
        bool hasModifier;
        bool isDisplayed;
        bool wasEnabled;
        bool isEnabled;
    } cases[] = {{true, false, true, false}, {true, true, false, true}, {false, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hasModifier) + std::to_string(c.isDisplayed));
        ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
        World::Impl& w = impl();
        kj::Hash<kj::String, WorldModifier>& modifiers = w.worldDescription->worldModifiers;
        modifiers.remove(w.worldId.filename);
        if (c.hasModifier)
            modifiers.insert(w.worldId.filename, WorldModifier())->isDisplayMessageDisplayed = c.isDisplayed;
        // The first entity with messages: the new game's Hud when the data gives it messages, else
        // one made here.
        if (shared::displayMessageView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::displayMessageView);
        if (shared::displayMessageView.isEmpty())
            kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
                transaction.createEntity(2147483000, "Messages")
                    ->addComponent(kj::AutoPtr<kj::ComponentBase>(new DisplayMessageComponent()));
            });
        ASSERT_FALSE(shared::displayMessageView.isEmpty());
        DisplayMessageComponent* messages = shared::displayMessageView[0].displayMessage;
        messages->isEnabled = c.wasEnabled;
        kjtest::StderrCapture quiet;
        world->collectFinishedJob();
        ASSERT_EQ(world->jobState(), JobState::Idle);
        ASSERT_TRUE(world->errorMessage().isEmpty()) << world->errorMessage().cStr();
        ASSERT_FALSE(shared::displayMessageView.isEmpty());
        ASSERT_EQ(shared::displayMessageView[0].displayMessage, messages);
        EXPECT_EQ(messages->isEnabled, c.isEnabled);
    }
}

// The intro's world opens the main menu through the game context's opener, until the intro has
// started; any other world does not, unless its new game was started behind the main menu (the
// pause screen's way back to the menu), and that only once.
TEST_F(NewGameTest, TheIntrosWorldOpensTheMainMenuOverIt)
{
    registerWaterTextures();
    const std::string bonfire = "Worlds/Interiors/Interior-World-Intro-Bonfire.txt";
    files[kMod + bonfire] = files[kMod + "Worlds/Interiors/Interior-Mill.txt"];
    struct Case {
        const char* worldFile;
        bool isIntroStarted;
        int menus;
        bool behindMainMenu = false;
    };
    const Case cases[] = {
        {"Worlds/Interiors/Interior-World-Intro-Bonfire.txt", false, 1},
        {"Worlds/Interiors/Interior-World-Intro-Bonfire.txt", true, 0},
        {"Worlds/Interiors/Interior-Mill.txt", false, 0},
        {"Worlds/Interiors/Interior-Mill.txt", false, 1, true},
        {"Worlds/Interiors/Interior-Mill.txt", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.worldFile) + (c.isIntroStarted ? " after the intro" : "") +
                     (c.behindMainMenu ? " behind the main menu" : ""));
        useWorld(c.worldFile);
        ASSERT_EQ(runNewGame(c.behindMainMenu), JobState::NewGameReady) << world->errorMessage().cStr() << log;
        static int menus;
        static GameContext* openedOver;
        menus = 0;
        openedOver = nullptr;
        context.mainMenuOpener = [](GameContext& opened) {
            openedOver = &opened;
            ++menus;
        };
        if (c.isIntroStarted)
            impl().questStorage.questFlags.insert(kj::String("IntroStarted"));
        kjtest::StderrCapture quiet;
        world->collectFinishedJob();
        EXPECT_EQ(world->jobState(), JobState::Idle);
        EXPECT_EQ(menus, c.menus);
        if (c.menus > 0) {
            EXPECT_EQ(openedOver, &context);
        }
        EXPECT_FALSE(impl().isNewGameBehindMainMenu) << "the next world closes the screens again";
    }
}

TEST_F(NewGameTest, ANewGameOnTheContinentEndsInstalledWithThePlayerAtTheStartEntrance)
{
    useWorld("Worlds/World-Trevinor.txt");
    registerWaterTextures();
    const JobState state = runNewGame();
    const std::string failure = world->errorMessage().cStr();
    ASSERT_EQ(state, JobState::NewGameReady) << failure << log;
    const GeneratorParams& generator = impl().worldDescription->generatorParams;
    const kj::Array<const shared::EntrancePortalViewCursor*> starts =
        findEntrancesByName(generator.startPlayerEntrance);
    ASSERT_GE(starts.count(), 1) << generator.startPlayerEntrance.cStr();
    kj::Entity* player = findPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->getComponent<TransformComponent>()->position.x, starts[0]->transform->position.x);
    EXPECT_FLOAT_EQ(player->getComponent<TransformComponent>()->position.y, starts[0]->transform->position.y);
    EXPECT_FLOAT_EQ(shared::cameraView[0].thirdPersonCamera->yaw, playerHeading(starts[0]->transform->orientation));
    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_TRUE(world->errorMessage().isEmpty()) << world->errorMessage().cStr();
    EXPECT_NE(impl().bubble.get(), nullptr);
    EXPECT_EQ(impl().weather->weatherTemplate(), "Temperate");
    // The installation's refresh wrote the live weather from the weather file's Temperate.
    kj::Entity* weather = kj::EntityDatabase::findEntity(impl().weather->weatherEntityId());
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->getComponent<WeatherComponent>()->currentWeather, "Temperate");
    EXPECT_FLOAT_EQ(weather->getComponent<DirectionalLightComponent>()->horizontalAngle, 200.0f);
    const float night = weather->getComponent<FogComponent>()->nightAmount;
    // Its exposure goes from 0.75 by day to 1.6 at night.
    EXPECT_NEAR(weather->getComponent<PostProcessConfigComponent>()->exposure, 0.75f + night * 0.85f, 1e-5f);
}

// An interior has no landmarks: its own name is announced once, and its camera slots stay
// whatever the player does.
TEST_F(NewGameTest, TheInstalledInteriorAnnouncesItsNameOnceAndKeepsItsCameraSlots)
{
    registerWaterTextures();
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    std::vector<std::string> shown;
    impl().frameHooks.showLocationMessage = [&shown](const kj::String& place, const WorldMap&) {
        shown.push_back(place.cStr());
    };
    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    ASSERT_NE(impl().bubble.get(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], impl().worldMap->displayName.cStr());
    kj::Array<CameraSlot>& slots = impl().bubble->impl().cameraSlots;
    EXPECT_EQ(slots.count(), 0) << "the mill has no camera file; the first tick fills the slots";
    slots.resize(kCameraSlotCount);
    slots[5].isEmpty = false;
    slots[5].dofFocalPlane = 6.5f;
    for (int32_t i = 0; i < 3; ++i)
        impl().updateAreaTracking(20.0f);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(slots[5].isEmpty);
    EXPECT_FLOAT_EQ(slots[5].dofFocalPlane, 6.5f);
}

// The installation follows the player at once: the new game on the continent starts in Oakford,
// whose name is announced where the clock may be shown, and the location record describes the
// start.
TEST_F(NewGameTest, TheInstalledContinentAnnouncesWhereThePlayerStands)
{
    useWorld("Worlds/World-Trevinor.txt");
    registerWaterTextures();
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    std::vector<std::string> shown;
    impl().frameHooks.showLocationMessage = [&shown](const kj::String& place, const WorldMap& map) {
        shown.push_back(place.cStr());
        EXPECT_TRUE(map.isTimeDisplayAllowed);
    };
    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    ASSERT_NE(impl().bubble.get(), nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Oakford"});
    ASSERT_NE(impl().worldScratch.currentLandmark, nullptr);
    EXPECT_EQ(impl().worldScratch.currentLandmark->params->name, "Oakford");

    LocationInfo info;
    world->getLocationInfo(info);
    const kj::Vector3<float>& at = impl().bubble->impl().playerPosition;
    EXPECT_FLOAT_EQ(info.playerPosition.x, at.x);
    EXPECT_FLOAT_EQ(info.playerPosition.y, at.y);
    EXPECT_GT(info.entityCount, 0);
    EXPECT_FALSE(info.landscapeName.isEmpty());
    EXPECT_FALSE(info.materialName.isEmpty()) << "a name, or None";
    EXPECT_NE(info.biomeName, "None") << "the start stands on a biome of the table";
}

// A missing water texture fails the installation once: the text names the texture, the record is
// dropped, the state is Idle and the next frame installs nothing again.
TEST_F(NewGameTest, AFailedInstallationRunsOnceAndReportsItsError)
{
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    const std::string text = world->errorMessage().cStr();
    EXPECT_EQ(text.rfind("<<  3  >>\n\nWORLD \"Interior-Mill\" FAILED:\n", 0), 0u) << text;
    EXPECT_NE(text.find("Resource \"Mods/Trevinor/Textures/Water-01-Albedo\" (of type SubTexture2D) not found"),
              std::string::npos)
        << text;
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_EQ(impl().publishedWorld.load(), nullptr);
    EXPECT_EQ(impl().generatedWorlds.count(), 0);
    EXPECT_EQ(impl().worldMap, nullptr);
    EXPECT_EQ(impl().bubble.get(), nullptr);
    EXPECT_EQ(kj::EntityDatabase::findEntity(2147483647), nullptr) << "no water entity is left";
    world->collectFinishedJob();
    EXPECT_EQ(kj::EntityDatabase::findEntity(2147483647), nullptr) << "nothing runs a second time";
    EXPECT_EQ(world->errorMessage().cStr(), text);
}

TEST_F(NewGameTest, TheJobsFailuresAndTheirTexts)
{
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* message; // empty: the job succeeds
    };
    const Case cases[] = {
        {"a player template that cannot be spawned", "startPlayerEntity = 'Player'",
         "startPlayerEntity = 'Nobody'", "Entrance \"Mill Door\" not found"},
        {"a world whose description cannot be read", "worldGen = GenWorldInterior", "worldGen = NoSuchGenerator",
         "Error creating a new world"},
    };
    const std::map<std::string, std::string> original = files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files = original;
        replaceFirst(files[kMod + "Worlds/Interiors/Interior-Mill.txt"], c.from, c.to);
        EXPECT_EQ(runNewGame(), JobState::Idle);
        EXPECT_EQ(impl().publishedWorld.load(), nullptr);
        const std::string text = world->errorMessage().cStr();
        EXPECT_EQ(text, std::string("<<  3  >>\n\nWORLD \"Interior-Mill\" FAILED:\n") + c.message) << text;
    }
}

// The world's factory works on the world's quest state: the flags the new game set and one set
// later reach its spawners.
TEST_F(NewGameTest, TheFactorysSpawnersSeeTheWorldsFlagsAsTheyAreNow)
{
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    ASSERT_NE(impl().entityFactory, nullptr);
    EntityFactory& factory = *impl().entityFactory;
    SpawnerInfo spawner;
    spawner.spawn.templateName = "NoSuchTemplate"; // dropped, but it counts as spawned
    spawner.requireFlags.append(kj::String("GameStarted"));
    spawner.requireFlags.append(kj::String("MillBurnt"));
    factory.runSpawner(spawner, nullptr, nullptr);
    EXPECT_FALSE(spawner.isSpawned);
    impl().questStorage.questFlags.insert(kj::String("MillBurnt"));
    factory.runSpawner(spawner, nullptr, nullptr);
    EXPECT_TRUE(spawner.isSpawned);
}

// The game reads the clue file and the story files through their checks: a clue line that does
// not parse and a range that ends below its start fail the game when the file is read, naming the
// file and the line, and a second story file adds its forms to the first one's.
TEST_F(NewGameTest, TheClueAndStoryFilesAreCheckedAsTheGameReadsThem)
{
    struct Case {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
        const char* failure; // the job's failure text after the frame; empty: the job succeeds
        const char* logged;  // a text the log holds
    };
    const Case cases[] = {
        {"a clue line that does not parse", "Config/Clues.txt", "'The old roads are not safe after dark.'",
         "'The old roads ] are not safe.'", "Parse error in Mods/Trevinor/Config/Clues.txt:8:",
         "unexpected ]"},
        {"a range that ends below its start", "Config/Story.txt", "moneyRange = (5, 20)", "moneyRange = (20, 5)",
         "Error creating a new world",
         "Parse error in Mods/Trevinor/Config/Story.txt:16:\n  entity form 'Villager': moneyRange (20, 5) ends "
         "below its start"},
        {"a second story file", "Mod.txt", "generatorFiles = [ \"Config/Story.txt\" ]",
         "generatorFiles = [ \"Config/Story.txt\" \"Config/Story-Hermit.txt\" ]", "", ""},
    };
    files[kMod + "Config/Story-Hermit.txt"] = "StoryGenerator { entityForms = { 'Hermit' : { names = [ 'Agna' ] } } }";
    const std::map<std::string, std::string> original = files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files = original;
        replaceFirst(files[kMod + c.file], c.from, c.to);
        const JobState state = runNewGame();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (*c.failure == 0) {
            ASSERT_EQ(state, JobState::NewGameReady) << world->errorMessage().cStr() << log;
            const StoryGenerator& story = *impl().worldDescription->storyGenerator;
            EXPECT_NE(story.entityForms.find(kj::String("Villager")), nullptr) << "the first file's form stays";
            EXPECT_NE(story.entityForms.find(kj::String("Hermit")), nullptr);
            continue;
        }
        EXPECT_EQ(state, JobState::Idle);
        const std::string text = world->errorMessage().cStr();
        EXPECT_EQ(text.rfind(std::string("<<  3  >>\n\nWORLD \"Interior-Mill\" FAILED:\n") + c.failure, 0), 0u)
            << text;
    }
}

// A start entrance that names no entrance is no failure: the player stands at the origin.
TEST_F(NewGameTest, AStartEntranceThatMatchesNothingLeavesThePlayerAtTheOrigin)
{
    replaceFirst(files[kMod + "Worlds/Interiors/Interior-Mill.txt"], "startPlayerEntrance = 'Mill Door'",
                 "startPlayerEntrance = 'Nowhere'");
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    kj::Entity* player = findPlayer();
    ASSERT_NE(player, nullptr);
    const TransformComponent& at = *player->getComponent<TransformComponent>();
    EXPECT_EQ(at.position.x, 0.0f);
    EXPECT_EQ(at.position.y, 0.0f);
    EXPECT_EQ(at.orientation.w, 1.0f);
    EXPECT_FLOAT_EQ(shared::cameraView[0].thirdPersonCamera->yaw, -180.0f);
}

// The settings' seed fixes the game's seed on every new game.
TEST_F(NewGameTest, ASeedInTheWorldSettingsGivesTheSameSeedEveryTime)
{
    replaceFirst(files[kMod + "Config/Settings-World.txt"], "WorldParams {", "WorldParams {\n    seed = 4242");
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    EXPECT_EQ(impl().worldSeed, 4242u);
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    EXPECT_EQ(impl().worldSeed, 4242u);
}

TEST(PlayerHeading, FollowsTheTurnAboutTheVerticalAxis)
{
    const double s = std::sqrt(0.5);
    struct Case {
        kj::Quaternion orientation;
        float heading;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, -180.0f},        // w >= 0 negates 0 + 180
        {{0.0f, 0.0f, float(s), float(s)}, -270.0f}, // a quarter turn
        {{0.0f, 0.0f, 1.0f, 0.0f}, -360.0f},         // a half turn, w = 0 still negates
        {{0.0f, 0.0f, float(s), -float(s)}, 270.0f},
        {{1.0f, 0.0f, 0.0f, 0.0f}, 0.0f}, // no z turn at all
    };
    for (const Case& c : cases)
        EXPECT_NEAR(playerHeading(c.orientation), c.heading, 1e-3f) << c.orientation.z << " " << c.orientation.w;
}

TEST(WorldNameOfFile, CutsTheFolderAndTheExtension)
{
    EXPECT_EQ(worldNameOfFile(kj::String("Mods/Trevinor/Worlds/World.txt")), "World");
    EXPECT_EQ(worldNameOfFile(kj::String("Worlds\\Interiors\\Interior-Mill.txt")), "Interior-Mill");
    EXPECT_EQ(worldNameOfFile(kj::String("Worlds/.hidden")), ".hidden");
    EXPECT_EQ(worldNameOfFile(kj::String("World.Old.txt")), "World.Old");
}

// The environment update places the player first: the changers, quest areas and the other
// rules of the place are brought up to date at once, without waiting for a tick.
TEST_F(NewGameTest, TheEnvironmentUpdateBringsThePlacesRulesUpToDateAtOnce)
{
    registerWaterTextures();
    ASSERT_EQ(runNewGame(), JobState::NewGameReady) << world->errorMessage().cStr() << log;
    kjtest::StderrCapture quiet;
    world->collectFinishedJob();
    ASSERT_NE(impl().bubble.get(), nullptr);
    kj::Entity* player = findPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->getComponent<QuestComponent>(), nullptr);

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* bell = transaction.createEntity(90000, nullptr);
    bell->addComponent(kjtest::makeComponent(TimeAndWeatherChangerComponent::s_typeId));
    transaction.commit();
    TimeAndWeatherChanger& changer = bell->getComponent<TimeAndWeatherChangerComponent>()->changers.emplace();
    changer.uniqueId = "MillDusk";
    changer.worldNames.append(kj::String("Interior-Mill"));
    changer.weather = "<CURRENT_WEATHER>";
    changer.timeOfDay = 20.0f;
    const int32_t day = impl().worldMap->dayIndex;

    world->updateEnvironment(true);
    EXPECT_EQ(impl().worldMap->timeOfDay, 20.0f);
    EXPECT_EQ(impl().worldMap->dayIndex, day + 1);
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("Changer_MillDusk_Applied")));
}

} // namespace

TEST(NewGameFactionTest, TheSnowPeaksHostilesAreThoseWhoseFactionsIncludeUndead)
{
    struct Case {
        std::vector<const char*> factions;
        bool undead;
    };
    const Case cases[] = {
        {{"Undead"}, true},
        {{"Undead", "BossFight"}, true},
        {{"Goblin", "Undead"}, true},
        {{"Goblin"}, false},
        {{"undead"}, false},
        {{"UndeadKing"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        FactionComponent faction;
        faction.ownFactions = kj::makeShared<kj::Array<kj::String>>();
        for (const char* name : c.factions)
            faction.ownFactions->append(kj::String(name));
        EXPECT_EQ(isUndeadFaction(&faction), c.undead) << c.factions.size();
    }
    FactionComponent none;
    EXPECT_FALSE(isUndeadFaction(&none));
    EXPECT_FALSE(isUndeadFaction(nullptr));
}
