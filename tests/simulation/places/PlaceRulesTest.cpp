/*
 * Checks how the hour, the weather, the quest flags and the inventory react to where the player
 * stands. The tests commit small entities to the shared entity database, lay areas on the map, and
 * then call one rule directly or run a whole tick. The rules pass state to each other through the
 * map, the quest flags and the current areas in QuestComponent: the area update fills those areas
 * and the changers read them, so the order within a tick matters. A changer that fires leaves an
 * applied flag behind, which is why the changer tables clear the flags and the database between
 * rows. The hand-over tests add an entity factory and tell its spawns from their own entities by
 * id.
 */
#include "simulation/places/PlaceRules.h"

#include "data/PersistentEntityData.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/GameRuleBinding.h"
#include "simulation/WorldTick.h"
#include "simulation/items/ItemHooks.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kjtest::names;

// Starts at 10:00 on day 3 in Oakford, so a changed hour or an added day stands out. The changers
// of a test share one entity, and the order in which they are added is the order in which they
// fire.
class PlaceRules : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        map.worldId = WorldId("World-Oakford");
        map.timeOfDay = 10.0f;
        map.dayIndex = 3;
    }

    // The player carries the quest and inventory components that the area and hand-over rules work
    // on; without an argument it stands at the default position.
    kj::Entity* addPlayer(const kj::Vector3<float>& position = {})
    {
        kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                           TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                           QuestComponent::s_typeId, InventoryComponent::s_typeId});
        component<TransformComponent>(player).position = position;
        return player;
    }
    // The entity that holds the changers is committed on the first call and reused after that. A
    // test that clears the database must also set changers back to null, or the next call would
    // append to an entity that is gone.
    TimeAndWeatherChanger& addChanger(const char* id)
    {
        if (!changers)
            changers = commitEntity({TimeAndWeatherChangerComponent::s_typeId});
        TimeAndWeatherChanger& changer = component<TimeAndWeatherChangerComponent>(changers).changers.emplace();
        changer.uniqueId = id;
        // This value keeps the weather override as it is, whereas an empty string would clear it.
        // A changer that sets only the hour therefore leaves the weather alone by default.
        changer.weather = "<CURRENT_WEATHER>";
        return changer;
    }
    bool hasFlag(const char* flag) const { return quests.questFlags.contains(kj::String(flag)); }
    // Runs the changer rule by itself, without a tick, so the current areas stay exactly as the
    // test wrote them.
    void change(bool resetWeather = false) { updateTimeAndWeatherChanger(map, quests, &world.tintColor, resetWeather); }

    kj::Entity* changers = nullptr;
};

TEST_F(PlaceRules, AChangerFiresOnlyWhileAllItsConditionsHold)
{
    // None means that no player entity exists at all, while Elsewhere is a player whose current
    // area is a different one. The two part ways for areaName and notInAreaName: without a player
    // a required area fails, but an avoided area is no obstacle.
    enum Player { None, InMarsh, Elsewhere };
    // Each row sets one condition on a changer that would otherwise fire. The two forbidden lists
    // differ in how much they need: with A and B listed, forbiddenAllFlags blocks only when both
    // are set, so A alone lets the changer through, while forbiddenAnyFlag is already stopped by B
    // alone. requiredAllFlags and requiredAnyFlag mirror this.
    const struct {
        const char* name;
        std::function<void(TimeAndWeatherChanger&)> configure;
        Player player;
        std::vector<const char*> flags;
        bool expectedFired;
    } cases[] = {
        {"no conditions", [](TimeAndWeatherChanger&) {}, None, {}, true},
        {"no id", [](TimeAndWeatherChanger& c) { c.uniqueId = ""; }, None, {}, false},
        {"applied already", [](TimeAndWeatherChanger&) {}, None, {"Changer_Dawn_Applied"}, false},
        {"this world", [](TimeAndWeatherChanger& c) { c.worldNames = names({"World-Marsh", "World-Oakford"}); }, None,
         {}, true},
        {"another world", [](TimeAndWeatherChanger& c) { c.worldNames = names({"World-Marsh"}); }, None, {}, false},
        {"in its area", [](TimeAndWeatherChanger& c) { c.areaName = "Area_Marsh"; }, InMarsh, {}, true},
        {"outside its area", [](TimeAndWeatherChanger& c) { c.areaName = "Area_Marsh"; }, Elsewhere, {}, false},
        {"an area without a player", [](TimeAndWeatherChanger& c) { c.areaName = "Area_Marsh"; }, None, {}, false},
        {"in the area it avoids", [](TimeAndWeatherChanger& c) { c.notInAreaName = "Area_Marsh"; }, InMarsh, {},
         false},
        {"away from the area it avoids", [](TimeAndWeatherChanger& c) { c.notInAreaName = "Area_Marsh"; }, Elsewhere,
         {}, true},
        {"avoiding an area without a player", [](TimeAndWeatherChanger& c) { c.notInAreaName = "Area_Marsh"; }, None,
         {}, true},
        {"all required set", [](TimeAndWeatherChanger& c) { c.requiredAllFlags = names({"A", "B"}); }, None,
         {"A", "B"}, true},
        {"one required missing", [](TimeAndWeatherChanger& c) { c.requiredAllFlags = names({"A", "B"}); }, None,
         {"A"}, false},
        {"one of any set", [](TimeAndWeatherChanger& c) { c.requiredAnyFlag = names({"A", "B"}); }, None, {"B"},
         true},
        {"none of any set", [](TimeAndWeatherChanger& c) { c.requiredAnyFlag = names({"A", "B"}); }, None, {}, false},
        {"all forbidden set", [](TimeAndWeatherChanger& c) { c.forbiddenAllFlags = names({"A", "B"}); }, None,
         {"A", "B"}, false},
        {"some forbidden set", [](TimeAndWeatherChanger& c) { c.forbiddenAllFlags = names({"A", "B"}); }, None,
         {"A"}, true},
        {"a forbidden one set", [](TimeAndWeatherChanger& c) { c.forbiddenAnyFlag = names({"A", "B"}); }, None,
         {"B"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the database destroys the entity behind changers, so the pointer is dropped
        // along with it and addChanger makes a new one for this row.
        kj::EntityDatabase::clear();
        changers = nullptr;
        quests.questFlags.clear();
        map.timeOfDay = 10.0f;
        for (const char* flag : c.flags)
            quests.questFlags.insert(kj::String(flag));
        if (c.player != None) {
            kj::Entity* player = addPlayer();
            // The area is written straight into the player's list, so the row depends neither on
            // the map's areas nor on the area update.
            component<QuestComponent>(player).currentAreas.insert(
                kj::String(c.player == InMarsh ? "Area_Marsh" : "Area_Oakford"));
        }
        TimeAndWeatherChanger& changer = addChanger("Dawn");
        // The hour shows whether the changer fired: it reads 6 if it did and stays at 10 if not.
        changer.timeOfDay = 6.0f;
        c.configure(changer);
        change();
        EXPECT_EQ(map.timeOfDay, c.expectedFired ? 6.0f : 10.0f);
    }
}

TEST_F(PlaceRules, AFiredChangerSetsTheHourTheSpeedTheWeatherAndItsFlagsOnce)
{
    // Negative numbers mean "leave as it is", but zero is a real value: 0.0 sets midnight and adds
    // a day, and a multiplier of 0.0 is stored as 0. Rows that set no hour keep day 3 and get no
    // tint. For the weather, the second row keeps "Fog" through the placeholder, and the third
    // clears it with an empty string.
    const struct {
        float timeOfDay, stepMultiplier;
        const char* weather;
        const char* overrideBefore;
        float expectedHour, expectedMultiplier;
        int32_t expectedDay;
        bool expectedTint;
        const char* expectedOverride;
    } cases[] = {
        {21.5f, 0.5f, "Rain", "", 21.5f, 0.5f, 4, true, "Rain"},
        {0.0f, -1.0f, "<CURRENT_WEATHER>", "Fog", 0.0f, 1.0f, 4, true, "Fog"},
        {-1.0f, 0.0f, "", "Fog", 10.0f, 0.0f, 3, false, ""},
        {-1.0f, -1.0f, "", "", 10.0f, 1.0f, 3, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeOfDay << " " << c.weather);
        kj::EntityDatabase::clear();
        changers = nullptr;
        quests.questFlags.clear();
        map.timeOfDay = 10.0f;
        map.dayIndex = 3;
        map.timeOfDayStepMultiplier = 1.0f;
        map.weatherNameOverride = c.overrideBefore;
        // The tint is emptied for each row, or one left by an earlier row would hide that this one
        // set none.
        world.tintColor.reset();
        TimeAndWeatherChanger& changer = addChanger("Storm");
        changer.timeOfDay = c.timeOfDay;
        changer.timeOfDayStepMultiplier = c.stepMultiplier;
        changer.weather = c.weather;
        changer.setFlags = names({"StormCame"});
        changer.removeFlags = names({"SunnyDay"});
        quests.questFlags.insert(kj::String("SunnyDay"));
        change();
        // The second call must change nothing, because the applied flag from the first one blocks
        // it. If it fired again, the first row would end on day 5 instead of 4.
        change();
        EXPECT_EQ(map.timeOfDay, c.expectedHour);
        EXPECT_EQ(map.timeOfDayStepMultiplier, c.expectedMultiplier);
        EXPECT_EQ(map.dayIndex, c.expectedDay);
        EXPECT_EQ(map.weatherNameOverride, c.expectedOverride);
        // An assertion rather than an expectation, since value() below may be read only when a
        // tint is there.
        ASSERT_EQ(world.tintColor.hasValue(), c.expectedTint);
        if (c.expectedTint) {
            EXPECT_EQ(world.tintColor.value().a, 1.0f);
        }
        EXPECT_TRUE(hasFlag("StormCame"));
        EXPECT_TRUE(hasFlag("Changer_Storm_Applied"));
        EXPECT_FALSE(hasFlag("SunnyDay"));
    }
}

TEST_F(PlaceRules, AChangerThatReArmsItselfFiresOnEveryCallAndReArmsOthers)
{
    TimeAndWeatherChanger& dusk = addChanger("Dusk");
    dusk.timeOfDay = 19.0f;
    TimeAndWeatherChanger& clock = addChanger("MarshClock");
    clock.timeOfDay = 2.0f;
    // The changer names itself as well as the other one, so both applied flags are gone when the
    // call ends.
    clock.resetWeatherChangerIds = names({"MarshClock", "Dusk"});
    change();
    // Both fired in array order: the later hour wins, each added a day.
    EXPECT_EQ(map.timeOfDay, 2.0f);
    EXPECT_EQ(map.dayIndex, 5);
    // The changer's own flag is gone too, so the re-arming has to come after the flag is set; the
    // other way round it would block itself on the next call.
    EXPECT_FALSE(hasFlag("Changer_MarshClock_Applied"));
    EXPECT_FALSE(hasFlag("Changer_Dusk_Applied"));
    change();
    // Both fire again, each adding a day: 3 became 5 in the first call and becomes 7 here.
    EXPECT_EQ(map.dayIndex, 7);
}

TEST_F(PlaceRules, ANewWeatherEmptiesTheWeatherEntitiesOnlyWhenAskedTo)
{
    // The entity carries the whole set of components so that it turns up in the weather view,
    // which the assertion below confirms.
    kj::Entity* weather =
        commitEntity({WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                      DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                      ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId});
    // With an empty view there would be no weather to reset, and the pass with reset off would
    // hold without proving anything.
    ASSERT_FALSE(shared::weatherView.isEmpty());
    WeatherComponent& live = component<WeatherComponent>(weather);
    // The override becomes "Fog" in both passes. Only with reset on are the live names emptied as
    // well.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        live.prevWeather = "Sunny";
        live.currentWeather = "Sunny";
        map.weatherNameOverride = "";
        // Removes the applied flag of the previous pass, so the same changer can fire a second
        // time.
        quests.questFlags.clear();
        // The changer is added in the first pass only; the database is not cleared here, so the
        // second pass finds it still in place.
        if (!changers) {
            addChanger("MarshFog").weather = "Fog";
        }
        change(reset);
        EXPECT_EQ(map.weatherNameOverride, "Fog");
        EXPECT_EQ(live.currentWeather, reset ? "" : "Sunny");
        EXPECT_EQ(live.prevWeather, reset ? "" : "Sunny");
    }
}

TEST_F(PlaceRules, AreasCountTheirEdgesAndSetVisitFlagsOnce)
{
    // The two areas overlap at (50, 50) but differ in height, 2 to 8 against 0 to 20. The walker
    // can leave the marsh by height alone and still be in the ferry area, which shows that areas
    // are judged one by one.
    map.areas.append(kjtest::squareArea("Area_Marsh", {50, 50}, 10, 2.0f, 8.0f));
    map.areas.append(kjtest::squareArea("Area_Ferry", {55, 50}, 10, 0.0f, 20.0f));
    // This entity has no PlayerComponent: the test hands its quest and transform to the area
    // update directly.
    kj::Entity* walker = commitEntity({TransformComponent::s_typeId, QuestComponent::s_typeId});
    QuestComponent& quest = component<QuestComponent>(walker);
    QuestAddFlagsOnVisitAreas& rule = quest.addFlagsOnVisitAreas.emplace();
    rule.requiredVisitArea = "Area_Marsh";
    rule.addFlags = names({"SawTheMarsh"});
    const struct {
        float z;
        bool expectedInMarsh;
    } cases[] = {{1.99f, false}, {2.0f, true}, {8.0f, true}, {8.01f, false}};
    // Both height limits belong to the area: 2.0 and 8.0 are inside, 1.99 and 8.01 are not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        component<TransformComponent>(walker).position = kj::Vector3<float>(50, 50, c.z);
        updateQuestAreas(quest, component<TransformComponent>(walker), map, quests);
        EXPECT_EQ(quest.currentAreas.contains(kj::String("Area_Marsh")), c.expectedInMarsh);
        EXPECT_TRUE(quest.currentAreas.contains(kj::String("Area_Ferry")));
    }
    EXPECT_TRUE(hasFlag("SawTheMarsh"));
    // Leaving and coming back sets nothing again.
    removeFlag(quests.questFlags, kj::String("SawTheMarsh"));
    // Far from both areas, the update must empty the current list instead of adding to it.
    component<TransformComponent>(walker).position = kj::Vector3<float>(0, 0, 5);
    updateQuestAreas(quest, component<TransformComponent>(walker), map, quests);
    EXPECT_EQ(quest.currentAreas.count(), 0);
    component<TransformComponent>(walker).position = kj::Vector3<float>(50, 50, 5);
    updateQuestAreas(quest, component<TransformComponent>(walker), map, quests);
    // The visited areas outlive the current ones. This memory is what tells a return from a first
    // visit, so the flag removed above is not set again.
    EXPECT_TRUE(quest.visitedAreas.contains(kj::String("Area_Marsh")));
    EXPECT_FALSE(hasFlag("SawTheMarsh"));
}

TEST_F(PlaceRules, ThePlayersAreasBecomeFlagsAndARiderCountsWhereItsMountIs)
{
    map.areas.append(kjtest::squareArea("Area_Oakford", {50, 50}, 10, 0.0f, 20.0f));
    // The mount stands inside the area and the rider's own transform far outside it at (200, 200).
    // Finding the area on the player therefore proves that the parent's position was used.
    kj::Entity* wolf = commitEntity({TransformComponent::s_typeId});
    component<TransformComponent>(wolf).position = kj::Vector3<float>(50, 50, 1);
    kj::Entity* player = addPlayer({200, 200, 1});
    addComponent(player, AttachmentComponent::s_typeId);
    component<AttachmentComponent>(player).parentEntityId = wolf->m_id;
    updateAreasAndHandovers(world);
    EXPECT_TRUE(component<QuestComponent>(player).currentAreas.contains(kj::String("Area_Oakford")));
    // For the player, the name of the area itself becomes a quest flag, with no rule on the quest
    // component asking for it.
    EXPECT_TRUE(hasFlag("Area_Oakford"));
}

// The hand-overs through the game's own binding: the items come out of a factory of small
// templates, half a unit from the player.
class HandOvers : public PlaceRules {
protected:
    // A transform is all a spawned item needs here, since the tests look only at its name and
    // place. Bread is the item that no hand-over in these tests takes.
    static constexpr const char* kTemplates = R"(
Chicken_Eaglen_Tamed { TransformComponent {} }
EldestKing_Puppet_Inventory { TransformComponent {} }
Bread { TransformComponent {} }
)";

    void SetUp() override
    {
        PlaceRules::SetUp();
        // spawnedBeside walks this view, so it is registered before a test commits its entities.
        registeredView(shared::transformView);
        map.areas.append(kjtest::squareArea("Area_ElvenCitadel_Gate", {50, 50}, 5, 0.0f, 20.0f));
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // Above the factory's own ids.
        nextId = 1000;
        // The factory is built from pointers to the library, the config and the params, which must
        // outlive it.
        factory.reset(new EntityFactory(library.get(), &config, &params, {400.0f, 400.0f}));
        world.entityFactory = factory.get();
        // Binds the game's own rules, including the spawn from the inventory. A test that wants a
        // different spawn overrides it after this point.
        bindGameRules(world);
    }
    // Entities go first, then the world's pointer to the factory, then the factory itself, so the
    // world is never left pointing at a destroyed one. The base class tears down last, because the
    // steps before it still use the world.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        // The item rules' hooks are process-wide: the other tests see them empty.
        ItemRuleHooks::ejectDeathItem = nullptr;
        ItemRuleHooks::completeCraftingRecipe = nullptr;
        PlaceRules::TearDown();
    }
    // Only the template name is filled in, and entries keep the order in which they were carried.
    void carry(kj::Entity* player, const char* templateName)
    {
        kj::SharedPtr<PersistentEntityData> item = kj::makeShared<PersistentEntityData>();
        item->templateName = templateName;
        component<InventoryComponent>(player).items.append(item);
    }
    // A negative reach turns the hand-over off for this teleporter, even for a player standing
    // right on it.
    kj::Entity* addTeleporter(const kj::Vector3<float>& position, float reach)
    {
        kj::Entity* teleporter = commitEntity({TeleportComponent::s_typeId, TransformComponent::s_typeId});
        component<TransformComponent>(teleporter).position = position;
        component<TeleportComponent>(teleporter).eldestKingActivationDistance = reach;
        return teleporter;
    }
    // The templates of the entities the factory made, each checked half a unit from the player
    // at its height.
    std::vector<std::string> spawnedBeside(kj::Entity* player) const
    {
        std::vector<std::string> spawned;
        const kj::Vector3<float>& at = component<TransformComponent>(player).position;
        for (const shared::TransformViewCursor& row : shared::transformView) {
            // Ids from 1000 up belong to the entities the test committed itself, such as the
            // player and the teleporters; lower ones came from the factory.
            if (row.entity->m_id >= 1000)
                continue;
            spawned.push_back(row.entity->m_name.cStr());
            // The half unit is measured on the ground and the height is checked on its own, so an
            // item dropped above or below the player would fail even at the right distance.
            const kj::Vector3<float> d = row.transform->position - at;
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 0.5f, 1e-4f) << spawned.back();
            EXPECT_NEAR(d.z, 0.0f, 1e-4f) << spawned.back();
        }
        return spawned;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Declared after the objects it was built from, so it would also be destroyed before them.
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(HandOvers, BothTamedChickensLeaveAtTheGateInOneTick)
{
    kj::Entity* player = addPlayer({80, 80, 1});
    // Bread sits between the two chickens on purpose. The hand-over removes entries while it works
    // through the list, and it must neither skip the second chicken nor take the bread along.
    carry(player, "Chicken_Eaglen_Tamed");
    carry(player, "Bread");
    carry(player, "Chicken_Eaglen_Tamed");
    updateAreasAndHandovers(world);
    // At (80, 80) the player is outside the gate's area, so carrying the chickens is not enough.
    EXPECT_TRUE(spawnedBeside(player).empty());
    component<TransformComponent>(player).position = kj::Vector3<float>(50, 50, 1);
    updateAreasAndHandovers(world);
    EXPECT_EQ(spawnedBeside(player), (std::vector<std::string>{"Chicken_Eaglen_Tamed", "Chicken_Eaglen_Tamed"}));
    // Of three entries one is left. The assertion guards the access to items[0] below.
    ASSERT_EQ(component<InventoryComponent>(player).items.count(), 1);
    EXPECT_EQ(component<InventoryComponent>(player).items[0]->templateName, "Bread");
}

TEST_F(HandOvers, ThePuppetLeavesOnlyNearATeleporterThatReachesThePlayer)
{
    // The reach includes its limit: 3.0 hands over at a distance of 3.0 but not at 3.01. A reach
    // of 0 still works when the player stands exactly on the teleporter, which sets it apart from
    // the negative value.
    const struct {
        float reach, distance;
        bool expectedHandedOver;
    } cases[] = {{-1.0f, 0.0f, false}, {3.0f, 3.0f, true}, {3.0f, 3.01f, false}, {0.0f, 0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reach << " " << c.distance);
        kj::EntityDatabase::clear();
        kj::Entity* player = addPlayer({100, 100, 1});
        carry(player, "EldestKing_Puppet_Inventory");
        // The teleporter is moved along one axis only, so the offset is the distance itself.
        addTeleporter({100, 100 + c.distance, 1}, c.reach);
        updateAreasAndHandovers(world);
        EXPECT_EQ(spawnedBeside(player).size(), c.expectedHandedOver ? 1u : 0u);
        // The entry leaves the inventory exactly when the item was spawned, so the puppet is
        // neither lost nor doubled.
        EXPECT_EQ(component<InventoryComponent>(player).items.count(), c.expectedHandedOver ? 0 : 1);
    }
}

TEST_F(HandOvers, AnEntryThatCannotBeSpawnedStaysInTheInventory)
{
    // The player stands in the gate's area from the start, so each update below tries the
    // hand-over, and only the failing spawn keeps the chicken in the inventory.
    kj::Entity* player = addPlayer({50, 50, 1});
    carry(player, "Chicken_Eaglen_Tamed");
    // Without a factory the game's spawn makes nothing.
    world.entityFactory = nullptr;
    updateAreasAndHandovers(world);
    EXPECT_EQ(component<InventoryComponent>(player).items.count(), 1);
    // The factory is put back so that the absent rule is the only reason left for the failure.
    world.entityFactory = factory.get();
    world.gameRules.spawnItemFromInventory = nullptr;
    updateAreasAndHandovers(world);
    EXPECT_EQ(component<InventoryComponent>(player).items.count(), 1);
    // Here the rule exists and runs but reports failure. Its return value decides whether the
    // entry may be removed.
    world.gameRules.spawnItemFromInventory = [](kj::EntityTransaction&, EntityFactory*, kj::PhysicsContext*,
                                                const kj::SharedPtr<PersistentEntityData>&, const TransformComponent&,
                                                float, kj::Random&) { return false; };
    updateAreasAndHandovers(world);
    EXPECT_EQ(component<InventoryComponent>(player).items.count(), 1);
}

TEST_F(PlaceRules, TheTickRunsTheChangersAndTheAreasInTheirSlots)
{
    map.areas.append(kjtest::squareArea("Area_Marsh", {50, 50}, 10, 0.0f, 20.0f));
    TimeAndWeatherChanger& changer = addChanger("MarshNight");
    changer.areaName = "Area_Marsh";
    changer.timeOfDay = 23.0f;
    // The player stands in the area before the first tick, but its list of current areas is still
    // empty when the changers look at it.
    kj::Entity* player = addPlayer({50, 50, 1});
    // The areas are found at step 33, after the changers of step 12: the hour jumps a tick later.
    tick();
    EXPECT_EQ(map.timeOfDay, 10.0f);
    EXPECT_TRUE(component<QuestComponent>(player).currentAreas.contains(kj::String("Area_Marsh")));
    tick();
    EXPECT_EQ(map.timeOfDay, 23.0f);
    // Setting the hour through a full tick fills the world's tint too, just as the direct call
    // does.
    EXPECT_TRUE(world.tintColor.hasValue());
}

} // namespace

namespace {

TEST_F(PlaceRules, APlayerMovedByItsActionsGetsThePlaceAtOnce)
{
    map.areas.append(kjtest::squareArea("Area_FarBank", {50, 50}, 10, 0.0f, 20.0f));
    TimeAndWeatherChanger& changer = addChanger("FarBankEvening");
    changer.areaName = "Area_FarBank";
    changer.timeOfDay = 18.0f;
    kj::Entity* player = addPlayer({0, 0, 1});
    // Replaces the player's actions with a jump into the area. The flag on the tick context
    // reports the jump; without it the tick would have no sign that the place must be worked out
    // again.
    world.tickRules[TickRule::PlayerActions] = [player](TickContext& tick) {
        component<TransformComponent>(player).position = kj::Vector3<float>(50, 50, 1);
        tick.wasPlayerMoved = true;
    };
    // The world's own update when it gives one, else the placement alone, in the same tick.
    int32_t updates = 0;
    // Counts the calls only. When the world supplies this hook, the tick calls it once for the
    // move.
    world.hooks.updateEnvironment = [&updates] { ++updates; };
    tick();
    EXPECT_EQ(updates, 1);
    world.hooks.updateEnvironment = nullptr;
    // Puts back what the first tick may have changed. An area left in the list would let the
    // changer fire in its ordinary slot, and an applied flag would keep it from firing at all;
    // either would spoil the check below.
    component<TransformComponent>(player).position = kj::Vector3<float>(0, 0, 1);
    component<QuestComponent>(player).currentAreas.clear();
    map.timeOfDay = 10.0f;
    quests.questFlags.clear();
    tick();
    // One tick is enough here, whereas a player who is merely standing in an area gets the new
    // hour a tick later.
    EXPECT_EQ(map.timeOfDay, 18.0f);
}

} // namespace
