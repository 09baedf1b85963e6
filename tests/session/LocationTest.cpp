// Where the player is: the announcements of places and of a world without landmarks, the two
// first hints, the combat stance by the creatures near and the ground, the continent's names and
// record, and the location record without a world.
#include "data/Factions.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/Location.h"
#include "session/WorldFixture.h"
#include "session/WorldImpl.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

FactionBits factions(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.append(kj::String(name));
    return makeFactionBitSet(list);
}

// The corners go round the outline in order; swapping two neighbours would make the sides cross
// and no longer enclose the rectangle.
kj::Array<kj::Vector2<float>> square(float x0, float y0, float x1, float y1)
{
    kj::Array<kj::Vector2<float>> points;
    points.append({x0, y0});
    points.append({x1, y0});
    points.append({x1, y1});
    points.append({x0, y1});
    return points;
}

class LocationTest : public kjtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Called for its effect, not its result: the three views are registered before any entity
        // is committed. The casts give the different view types one common pointer type for the
        // list.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::playerView),
                                     static_cast<kj::EntityView*>(&shared::aiView),
                                     static_cast<kj::EntityView*>(&shared::hudView)})
            registeredView(*view);
        kj::EntityDatabase::clear();
        makeWorld();
        // Replaces the on-screen message by a record of the place names, in order, which is what
        // the tests compare.
        impl().frameHooks.showLocationMessage = [this](const kj::String& place, const WorldMap&) {
            shown.push_back(place.cStr());
        };
        // Oakford covers the cells (0..3, 0..3), 16 x 16 world units; the meadow east of it
        // bears the village's name too.
        params.tileScale = 4.0f;
        oakford.name = "Oakford";
        // Eight cells of 4 units make a map 32 units wide. A player at (8, 8) stands in cell (2,
        // 2), inside the village, and one at (28, 28) in cell (7, 7), outside both the village and
        // the meadow.
        map.occupation = Grid16(8, 8);
        WorldMapLandmark& landmark = map.landmarks.emplace();
        landmark.params = &oakford;
        landmark.worldParams = &params;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                map.occupation.at(x, y) = 1;
        WorldMapArea& meadow = map.areas.emplace();
        meadow.name = "Oakford-Meadow";
        meadow.displayName = "Oakford";
        meadow.points = square(16.0f, 0.0f, 24.0f, 16.0f);
        meadow.maxZ = 50.0f;
        map.displayName = "The River Country";
        // The world gets a pointer to the fixture's own map, so nothing has to be generated or
        // installed, and a test may change the map between two updates.
        impl().worldMap = &map;
    }
    void TearDown() override
    {
        // The map belongs to the fixture, so the world must let go of it before the base class
        // takes the world down.
        impl().worldMap = nullptr;
        kj::EntityDatabase::clear();
        WorldTest::TearDown();
    }

    kj::Entity* commit(int32_t id, const char* name, std::initializer_list<uint32_t> typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(id, name);
        for (uint32_t typeId : typeIds)
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        // The entity is looked up again by its id once the transaction is committed, so callers
        // get the one that is in the database.
        return kj::EntityDatabase::findEntity(id);
    }
    kj::Entity* commitPlayer(bool withFaction = true)
    {
        std::vector<uint32_t> ids = {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                     TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                     CharacterMotionComponent::s_typeId};
        if (withFaction)
            ids.push_back(FactionComponent::s_typeId);
        // The steps of commit() are repeated here because that helper takes an initializer list,
        // which cannot be extended with the optional faction at run time.
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(1, "Player");
        for (uint32_t typeId : ids)
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        player = kj::EntityDatabase::findEntity(1);
        if (FactionComponent* faction = player->getComponent<FactionComponent>())
            faction->ownFactionBits = factions({"Player"});
        return player;
    }
    // A creature of the AI view at (x, y, 0), of its own factions, hostile to the others.
    void commitCreature(int32_t id, float x, std::initializer_list<const char*> own,
                        std::initializer_list<const char*> hostile)
    {
        // The list has to cover every component type the AI view asks for; with one missing the
        // creature would not be a row of the view, and the stance would be decided as if nobody
        // were near.
        kj::Entity* creature = commit(id, "Creature",
                                      {TransformComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                       AIControlComponent::s_typeId, PhysicsComponent::s_typeId,
                                       AnimationComponent::s_typeId, InstanceComponent::s_typeId,
                                       SightComponent::s_typeId, FactionComponent::s_typeId});
        creature->getComponent<TransformComponent>()->position = {x, 0.0f, 0.0f};
        FactionComponent& faction = *creature->getComponent<FactionComponent>();
        faction.ownFactionBits = factions(own);
        faction.hostileFactionBits = factions(hostile);
    }
    void moveTo(float x, float y, float z = 0.0f)
    {
        // Sets the position directly. No physics or movement runs between the steps, so the player
        // stands exactly where the test puts him.
        player->getComponent<TransformComponent>()->position = {x, y, z};
    }
    // Needs a committed player; the pointer is null until commitPlayer has run.
    PlayerControlComponent& control() { return *player->getComponent<PlayerControlComponent>(); }
    bool hasFlag(const char* flag) { return impl().questStorage.questFlags.contains(kj::String(flag)); }

    WorldParams params;
    GenLandmarkParams oakford;
    WorldMap map;
    kj::Entity* player = nullptr;
    std::vector<std::string> shown;
};

TEST_F(LocationTest, APlaceIsAnnouncedOnEntryAndAgainOnlyAfterThirtySeconds)
{
    commitPlayer();
    struct Step {
        const char* what;
        float x, y, dt;
        std::vector<std::string> shown; // all announcements so far
    };
    // Counted from the first announcement, the steps fall at 0, 1, 2, 12, 22 and 32 seconds. The
    // return at 12 is silent and the one at 32 is announced, although the player had left only ten
    // seconds before it: the span runs from the last announcement, not from the last exit.
    const std::vector<Step> steps = {
        {"the first frame in the meadow", 20.0f, 8.0f, 0.0f, {"Oakford"}},
        {"into the landmark of the same name", 8.0f, 8.0f, 1.0f, {"Oakford"}},
        {"out into the fields", 28.0f, 28.0f, 1.0f, {"Oakford"}},
        {"back in within 30 s", 8.0f, 8.0f, 10.0f, {"Oakford"}},
        {"out again", 28.0f, 28.0f, 10.0f, {"Oakford"}},
        {"back after 30 s", 8.0f, 8.0f, 10.0f, {"Oakford", "Oakford"}},
    };
    for (const Step& step : steps) {
        moveTo(step.x, step.y);
        impl().updateAreaTracking(step.dt);
        // The whole history is compared, so a step that should be silent repeats the list of the
        // step before it.
        EXPECT_EQ(shown, step.shown) << step.what;
    }
    EXPECT_EQ(impl().worldScratch.currentLandmark, &map.landmarks[0]);
    EXPECT_EQ(impl().worldScratch.currentArea, nullptr) << "the landmark has no area at the player";
}

TEST_F(LocationTest, AnAreaAboveTheLandmarkNamesThePlaceAndOneWithoutANameDoesNot)
{
    commitPlayer();
    WorldMapArea& square = map.areas.emplace();
    square.name = "Oakford-Square";
    square.displayName = "Market Square";
    // The local variable hides the helper function of the same name, hence the leading ::.
    square.points = ::square(4.0f, 4.0f, 12.0f, 12.0f);
    square.maxZ = 30.0f;
    WorldMapArea& unnamed = map.areas.emplace();
    unnamed.name = "Well";
    // This area also covers the player's position but has no display name, so it must neither
    // replace "Market Square" nor bring up its own name, "Well".
    unnamed.points = ::square(0.0f, 0.0f, 16.0f, 16.0f);
    unnamed.maxZ = 30.0f;
    moveTo(8.0f, 8.0f, 10.0f);
    impl().updateAreaTracking(0.0f);
    // No time has passed between the two updates, yet the second place is announced: the thirty
    // seconds hold back only a name that was already shown.
    moveTo(8.0f, 8.0f, 40.0f); // above the square's height band
    impl().updateAreaTracking(0.0f);
    EXPECT_EQ(shown, (std::vector<std::string>{"Market Square", "Oakford"}));
    EXPECT_EQ(impl().worldScratch.areasAtPlayer.count(), 0) << "both bands end at 30";
}

TEST_F(LocationTest, AWorldWithoutLandmarksAnnouncesItsNameOnce)
{
    commitPlayer();
    map.landmarks.clear();
    // The updates lie 40 seconds apart, longer than the span after which a place is announced
    // again, so a world's name handled like a place would appear three times.
    for (int32_t i = 0; i < 3; ++i)
        impl().updateAreaTracking(40.0f);
    EXPECT_EQ(shown, (std::vector<std::string>{"The River Country"}));
    // An installation empties the scratch record: the name comes once more.
    impl().worldScratch = World::Impl::WorldScratch();
    impl().updateAreaTracking(0.0f);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(LocationTest, TheTwoFirstHintsAreGivenOnceOutsideTheLandmarks)
{
    commitPlayer();
    impl().questStorage.questFlags.insert(kj::String("Area_BarrysField_Shipwreck"));
    moveTo(8.0f, 8.0f); // in Oakford: no hint
    impl().updateAreaTracking(0.0f);
    EXPECT_TRUE(control().hintText.isEmpty());
    EXPECT_FALSE(hasFlag("PlayerOutOfBarrysField"));

    // Out of the village and the meadow, both flags are due in the same update.
    moveTo(28.0f, 28.0f);
    impl().updateAreaTracking(0.0f);
    EXPECT_STREQ(control().hintText.cStr(), "Press [MAP_ICON] for the map.");
    EXPECT_TRUE(hasFlag("AskToOpenMap"));
    EXPECT_TRUE(hasFlag("PlayerOutOfBarrysField"));

    // The map screen clears the hint; it never comes back.
    control().hintText = kj::String();
    // A second trip through the village and out again repeats the situation that gave the hint,
    // but now AskToOpenMap is already in the storage.
    moveTo(8.0f, 8.0f);
    impl().updateAreaTracking(0.0f);
    moveTo(28.0f, 28.0f);
    impl().updateAreaTracking(0.0f);
    EXPECT_TRUE(control().hintText.isEmpty());
}

// The map's hint waits for a place where the map opens: not in a world whose HUD keeps the map
// shut (the mill, the inn) nor in an area that does, but where an area opens it again.
TEST_F(LocationTest, TheMapHintWaitsForAPlaceWhereTheMapOpens)
{
    commitPlayer();
    HUDComponent& hud = *commit(2, "Hud", {HUDComponent::s_typeId})->getComponent<HUDComponent>();
    WorldMapArea& cellar = map.areas.emplace();
    cellar.name = "Cellar";
    cellar.points = square(24.0f, 24.0f, 32.0f, 32.0f);
    cellar.maxZ = 50.0f;
    struct Step {
        const char* what;
        bool hudAllows;
        // Three states: unset leaves the decision to the HUD's setting, while true or false
        // overrides it for a player in the area.
        kj::Maybe<bool> cellarAllows;
        bool hint;
    };
    const Step steps[] = {
        {"a room that keeps the map shut", false, {}, false},
        {"an area that keeps it shut", true, false, false},
        {"an area that opens it in a room that does not", false, true, true},
    };
    // The steps share one quest storage, so the step that gives the hint has to come last: the
    // flag it sets stays and would upset the expectations of any step after it.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        hud.isInventoryMapQuestsAllowed = step.hudAllows;
        cellar.isInventoryMapQuestsAllowed = step.cellarAllows;
        moveTo(28.0f, 28.0f);
        impl().updateAreaTracking(0.0f);
        EXPECT_EQ(!control().hintText.isEmpty(), step.hint);
        EXPECT_EQ(hasFlag("AskToOpenMap"), step.hint);
    }
}

TEST_F(LocationTest, WithoutAPlayerTheShipwreckFlagIsStillSet)
{
    impl().questStorage.questFlags.insert(kj::String("Area_BarrysField_Shipwreck"));
    impl().updateAreaTracking(0.0f); // the player's place defaults to the origin, inside Oakford
    EXPECT_FALSE(hasFlag("PlayerOutOfBarrysField"));
    // Without its params the landmark can no longer be matched to a position, so the origin now
    // counts as outside.
    map.landmarks[0].worldParams = nullptr; // no landmark is found anywhere
    impl().updateAreaTracking(0.0f);
    EXPECT_TRUE(hasFlag("PlayerOutOfBarrysField"));
    // The map hint is written to a player's control component. With no player there is nobody to
    // give it to, and its flag must stay unset so that the hint is still to come.
    EXPECT_FALSE(hasFlag("AskToOpenMap"));
}

TEST_F(LocationTest, TheCombatStanceByTheCreaturesNearAndTheGround)
{
    struct Case {
        const char* what;
        std::vector<const char*> areas; // "hostile", "peaceful" or "plain", outermost first
        bool mapHasLandmarks;
        const char* creature; // null, "sheep", "villager", "wolf" or "far villager"
        bool floating;
        bool allowed;
    };
    // The rows fix which rule wins. A floating item forbids the stance even on hostile ground, a
    // hostile wolf allows it on peaceful ground, and a friendly villager nearby forbids it on
    // hostile ground. A hostile sheep changes nothing. After that the areas decide, where peaceful
    // ground inside hostile ground still allows it, and if they say nothing, whether the map has
    // landmarks.
    const Case cases[] = {
        {"hostile ground, nobody near", {"hostile"}, true, nullptr, false, true},
        {"peaceful ground inside hostile ground", {"hostile", "peaceful"}, true, nullptr, false, true},
        {"peaceful ground", {"peaceful"}, true, nullptr, false, false},
        {"an area that says nothing: the landmarks decide", {"plain"}, true, nullptr, false, true},
        {"no areas, no landmarks", {}, false, nullptr, false, false},
        {"a hostile sheep leaves it to peaceful ground", {"peaceful"}, true, "sheep", false, false},
        {"a hostile sheep leaves it to hostile ground", {"hostile"}, true, "sheep", false, true},
        {"a friendly villager near on hostile ground", {"hostile"}, true, "villager", false, false},
        {"a villager 12 units away", {"peaceful"}, true, "far villager", false, false},
        {"a hostile wolf on peaceful ground", {"peaceful"}, true, "wolf", false, true},
        {"an item floating before the player", {"hostile"}, true, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row builds its player as entity 1 and its creature as entity 2, so those of the
        // row before must be gone first.
        kj::EntityDatabase::clear();
        commitPlayer();
        kj::Array<WorldMapArea> areas;
        kj::Array<WorldMapArea*> at;
        for (const char* kind : c.areas) {
            WorldMapArea& area = areas.emplace();
            // A "plain" area leaves the value unset, which is different from false: it has no say,
            // whereas a peaceful one does.
            if (std::string(kind) != "plain")
                area.isHostile = std::string(kind) == "hostile";
        }
        // The addresses are collected in a second pass, because adding to the array may move its
        // elements and leave earlier pointers dangling.
        for (WorldMapArea& area : areas)
            at.append(&area);
        if (c.creature) {
            const std::string kind = c.creature;
            if (kind == "sheep")
                commitCreature(2, 2.0f, {"Sheep"}, {"Player"});
            else if (kind == "wolf")
                commitCreature(2, 2.0f, {"Wolf"}, {"Player"});
            else
                commitCreature(2, kind == "villager" ? 2.0f : 12.0f, {"Villager"}, {});
        }
        // Any id other than -1 means that an item floats before the player; no entity 5 exists
        // here.
        player->getComponent<CharacterMotionComponent>()->floatingItemId = c.floating ? 5 : -1;
        // Starts at the opposite of the expected value, so a row cannot pass unless the call
        // really writes the result.
        control().isAggroAllowed = !c.allowed;
        updateCombatStance(at, c.mapHasLandmarks);
        EXPECT_EQ(control().isAggroAllowed, c.allowed);
    }
}

TEST_F(LocationTest, AFactionlessPlayerAsksOnlyTheGroundAndAMotionlessOneNeverFights)
{
    commitPlayer(false);
    commitCreature(2, 2.0f, {"Villager"}, {});
    kj::Array<WorldMapArea*> none;
    control().isAggroAllowed = false;
    // There are no areas, so the landmarks decide and the stance is allowed. With a faction the
    // villager two units away would have forbidden it.
    updateCombatStance(none, true);
    EXPECT_TRUE(control().isAggroAllowed) << "without a faction the creatures are not asked";

    // The same player loses his motion component and the same call is repeated, so the change from
    // allowed to forbidden comes from that component alone.
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    transaction.removeComponent(player, CharacterMotionComponent::s_typeId);
    transaction.commit();
    updateCombatStance(none, true);
    EXPECT_FALSE(control().isAggroAllowed);
}

TEST(WorldNames, TheContinentByItsName)
{
    struct Case {
        const char* name;
        bool continent;
    };
    // A save folder in front and a number behind do not matter, but starting with "World-" is not
    // enough: the intro world is refused.
    const Case cases[] = {
        {"World-Trevinor", true},          {"Saves/3-World-Trevinor-001", true}, {"World-Landmark-Oakford", true},
        {"World-Intro-Bonfire-001", false}, {"Interior-Inn", false},            {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyWorldName(kj::String(c.name)), c.continent) << c.name;
}

TEST_F(LocationTest, TheMainWorldRecordIsTheFirstContinentInTheTable)
{
    EXPECT_EQ(impl().findMainWorldRecord(), nullptr);
    impl().generatedWorlds.insert(kj::String("Interior-Inn"), kj::SharedPtr<NewWorld>(new NewWorld()));
    EXPECT_EQ(impl().findMainWorldRecord(), nullptr);
    // The test keeps its own reference to the record, so the search can be shown to return this
    // very object rather than the interior's record inserted before it.
    kj::SharedPtr<NewWorld> continent(new NewWorld());
    impl().generatedWorlds.insert(kj::String("World-Trevinor"), continent);
    EXPECT_EQ(impl().findMainWorldRecord(), continent.get());
}

TEST_F(LocationTest, TheLocationRecordIsEmptyWithoutAnInstalledWorld)
{
    LocationInfo info;
    // The record is filled with old values first, since a fresh one would look empty even if the
    // call did nothing.
    info.entityCount = 9;
    info.materialName = "Grass";
    world->getLocationInfo(info);
    EXPECT_EQ(info.entityCount, 0);
    EXPECT_TRUE(info.materialName.isEmpty());
    EXPECT_TRUE(info.biomeName.isEmpty());
}

} // namespace
