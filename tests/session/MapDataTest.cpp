// The map screen's snapshot and click: markers thinned per texture and hidden under the fog (an
// icon off the fog image kept), the layer order with the player marker last, on the continent
// and in an interior, the teleport points on offer (the Limbo guild's rule), uncovered landmark
// labels, the harbour's reach, the cost, the moves within the world and to another, and the two
// icon orders against std::sort.
#include "session/MapFixture.h"

#include "data/TextSequence.h"
#include "engine/math/Random.h"
#include "game/WorldFlags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The continent measures 100 by 100 in the snapshot and icon positions are fractions of it, so
// something placed at x = 15 comes out as 0.15. The tests multiply by 100 and round before
// comparing, which keeps float noise out of the exact comparisons.
class MapDataTest : public kjtest::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        buildImages();
        setFogAlpha(0); // everything uncovered unless a test says otherwise
    }
    // Fills a new MapContents for each call, so a test that calls it twice sees nothing left over
    // from its first snapshot.
    MapContents contents()
    {
        MapContents out;
        impl().getMapData(out);
        return out;
    }
    // Takes a fog cell, not a world position: the image is 10 cells wide and one cell spans 10
    // world units, so (15, 15) lies in cell (1, 1). There is no bound check; x and y must stay
    // within 0 to 9, as x = 10 would write into the next row.
    void setFogAlphaAt(int32_t x, int32_t y, uint8_t alpha) { impl().fogImage->pixels()[y * 10 + x].a = alpha; }
};

// The first icon of a run is kept and the next `skip` icons are dropped, then the count starts
// over. With skip 1, 10 is kept, 20 dropped and 30 kept; with skip 2, 20 and 30 both go; with skip
// 0 nothing is dropped.
TEST_F(MapDataTest, ARunOfOneTextureKeepsOneIconThenDropsSkipIcons)
{
    struct Case {
        int32_t skip;
        std::vector<float> keptX;
    };
    const Case cases[] = {{1, {10.0f, 30.0f}}, {0, {10.0f, 20.0f, 30.0f}}, {2, {10.0f}}};
    for (const Case& c : cases) {
        // Removes the lanterns of the case before; otherwise the second case would hold six of
        // them and the run would be longer than the table assumes.
        continent->entityFactory->spawnInfos.clear();
        for (float x : {10.0f, 20.0f, 30.0f})
            place("Lantern", x, 50.0f);
        // The template's skip, as the marker component holds it.
        kj::EntityTemplate* lantern = impl().entityTemplates->getTemplate("Lantern");
        // The cast below holds only because the entry is looked up by MapMarkerComponent's own
        // type id: objectOf hands out an untyped object. The lanterns are already placed when the
        // skip changes, so the test relies on the snapshot seeing the template's value at the time
        // it is taken.
        const kj::EntityTemplate::ComponentEntry* entry = lantern->findComponent(MapMarkerComponent::s_typeId);
        reinterpret_cast<MapMarkerComponent*>(kj::EntityTemplate::objectOf(*entry))->skip = c.skip;
        const MapContents out = contents();
        // The positions are compared in the snapshot's own order, without sorting. All three
        // lanterns share one layer and one y, so the layer order leaves them tied.
        std::vector<float> kept;
        for (const MapIcon& icon : out.icons)
            if (icon.textureName == kj::String("Map-Marker-Lantern"))
                kept.push_back(std::round(icon.position.x * 100.0f));
        EXPECT_EQ(kept, c.keptX) << "skip " << c.skip;
    }
}

TEST_F(MapDataTest, AnIconUnderFogAbove128IsRemovedAndOneOffTheFogImageIsKept)
{
    // The three alphas pin the threshold: 129 and 255 hide the icon, while exactly 128 still shows
    // it.
    setFogAlphaAt(1, 1, 129);
    setFogAlphaAt(2, 1, 128);
    setFogAlphaAt(3, 1, 255);
    // Pixel index for (10, 1) is 1 * 10 + 10 = 20, the same as 2 * 10 + 0 for cell (0, 2). With
    // that cell opaque, an unbounded lookup would wrongly hide the well at x = 100.
    setFogAlphaAt(0, 2, 255); // where a lookup at (10, 1) without a bound would land
    place("Well", 15.0f, 15.0f);  // fog cell (1, 1)
    place("Mill", 25.0f, 15.0f);  // fog cell (2, 1)
    place("Well", 35.0f, 15.0f);  // fog cell (3, 1)
    place("Well", 100.0f, 15.0f); // map position 1.0: off the fog image
    place("Well", 15.0f, 250.0f); // far beyond the map
    const MapContents out = contents();
    // Has to stop the test when the list is empty, since last() and the loop bound below need at
    // least one icon.
    ASSERT_GE(out.icons.count(), 1);
    EXPECT_STREQ(out.icons.last().textureName.cStr(), "Map-Marker-Player-NoCompression-NoMipMaps")
        << "the player marker is added after the fog filter";
    // The loop ends one short of the count to leave out the player marker. The pairs are then
    // sorted by x and y, because what matters here is which icons survive and not their order.
    std::vector<std::pair<float, float>> kept;
    for (int32_t i = 0; i + 1 < out.icons.count(); ++i)
        kept.push_back({std::round(out.icons[i].position.x * 100.0f), std::round(out.icons[i].position.y * 100.0f)});
    std::sort(kept.begin(), kept.end());
    const std::vector<std::pair<float, float>> expected = {{15.0f, 250.0f}, {25.0f, 15.0f}, {100.0f, 15.0f}};
    EXPECT_EQ(kept, expected);
}

TEST_F(MapDataTest, IconsGoByLayerThenDownTheMapAndThePlayerMarkerComesLast)
{
    standAt(50.0f, 60.0f);
    place("Shrine", 10.0f, 10.0f); // layer 5
    // The y values are given out of order, so the order of placing cannot pass for a sorted one.
    // Within a layer the larger y comes first: 80, 60, 40, 30, 20.
    for (float y : {20.0f, 80.0f, 40.0f, 60.0f, 30.0f})
        place("Well", 5.0f, y); // layer 0
    place("Mill", 90.0f, 90.0f);   // layer 1
    place("Hero", 70.0f, 70.0f);   // the player's own marker is never an icon
    const MapContents out = contents();
    // Five wells, the mill, the shrine and the appended player marker make eight; the Hero adds
    // none.
    ASSERT_EQ(out.icons.count(), 8);
    std::vector<float> wellYs;
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(out.icons[i].textureName.cStr(), "Map-Marker-Well");
        wellYs.push_back(std::round(out.icons[i].position.y * 100.0f));
    }
    EXPECT_EQ(wellYs, (std::vector<float>{80.0f, 60.0f, 40.0f, 30.0f, 20.0f}));
    EXPECT_STREQ(out.icons[5].textureName.cStr(), "Map-Marker-Mill");
    EXPECT_STREQ(out.icons[6].textureName.cStr(), "Map-Marker-Shrine");
    const MapIcon& player = out.icons[7];
    EXPECT_STREQ(player.textureName.cStr(), "Map-Marker-Player-NoCompression-NoMipMaps");
    EXPECT_FLOAT_EQ(player.position.x, 0.5f);
    EXPECT_FLOAT_EQ(player.position.y, 0.6f);
    EXPECT_FLOAT_EQ(player.scale, 0.6f);
    // The marker has layer 0, yet stands behind the shrine of layer 5: it is appended after the
    // sort and takes no part in it. Sorting the finished list again would lose that place.
    EXPECT_EQ(player.layer, 0);
    EXPECT_FLOAT_EQ(out.icons[0].scale, 0.3f);
}

// The one icon expected in the interior is the player marker, moved to the position of whichever
// door on the continent leads there.
TEST_F(MapDataTest, InAnInteriorThePlayerMarkerStandsAtTheContinentsWayIn)
{
    kj::SharedPtr<WorldDescription> innDescription(new WorldDescription());
    innDescription->generatorParams.worldSize = {20.0f, 20.0f, 8.0f};
    NewWorld* inn = addRecord("Interior-Inn-01", innDescription);
    install(*inn, "Interior-Inn-01");

    // Without a teleport into it, the exit portal whose world is the interior.
    place("InnDoor", 40.0f, 20.0f);
    // The door at (40, 20) contributes its position but no icon of its own, hence a count of one
    // at (0.4, 0.2).
    MapContents out = contents();
    ASSERT_EQ(out.icons.count(), 1);
    EXPECT_FLOAT_EQ(out.icons[0].position.x, 0.4f);
    EXPECT_FLOAT_EQ(out.icons[0].position.y, 0.2f);
    EXPECT_EQ(out.size, (kj::Vector2<int32_t>{100, 100})) << "the map is the continent's";

    // A teleport whose target world is part of the interior's identifier goes first.
    kj::EntityTemplate* guild = impl().entityTemplates->getTemplate("GuildDoor");
    const kj::EntityTemplate::ComponentEntry* entry = guild->findComponent(TeleportComponent::s_typeId);
    // "Interior-Inn" is a part of the installed identifier "Interior-Inn-01" and need not equal
    // it. The inn's door stays placed at x = 40, so a marker at 0.7 shows that the teleport wins
    // over the portal.
    reinterpret_cast<TeleportComponent*>(kj::EntityTemplate::objectOf(*entry))->teleportToWorld = "Interior-Inn";
    place("GuildDoor", 70.0f, 10.0f);
    out = contents();
    ASSERT_EQ(out.icons.count(), 1);
    EXPECT_FLOAT_EQ(out.icons[0].position.x, 0.7f);

    // A world that nothing on the continent leads to shows no player marker.
    install(*inn, "Interior-Crypt-01");
    // Both doors are still placed, but neither target matches the crypt's identifier, so there is
    // no position to fall back on and the marker is left out.
    EXPECT_EQ(contents().icons.count(), 0);
}

// The enabled altar accounts for one offer in each case; the guild adds the second when either the
// wound or the flag is set.
TEST_F(MapDataTest, TheLimboGuildIsOfferedOnlyOnceRevealedOrWhileTheWoundShows)
{
    place("GuildDoor", 30.0f, 30.0f);
    place("AltarOakford", 60.0f, 40.0f);
    place("AltarAsleep", 20.0f, 20.0f); // not enabled: never offered
    kj::Entity* player = commitPlayer();
    struct Case {
        bool wound;
        bool flag;
        int32_t offered;
    };
    // The flag case has to come last: the loop inserts the flag and does not take it out again.
    // The snapshot after the loop also relies on it to find the guild still on offer.
    const Case cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 2}};
    for (const Case& c : cases) {
        player->getComponent<PlayerControlComponent>()->isUnhealedWoundVisible = c.wound;
        if (c.flag)
            impl().questStorage.questFlags.insert(kj::String("LimboGuildDoorRevelead"));
        const MapContents out = contents();
        EXPECT_EQ(out.teleports.count(), c.offered) << c.wound << c.flag;
    }
    const MapContents out = contents();
    ASSERT_EQ(out.teleports.count(), 2);
    const MapTeleport& guild = out.teleports[0];
    EXPECT_STREQ(guild.name.cStr(), "Guild Door");
    EXPECT_STREQ(guild.teleportToWorld.cStr(), "Interior-LimboGuild-01");
    EXPECT_STREQ(guild.teleportToEntrance.cStr(), "Hall");
    // An id of -1 means there is no entity to move to: the guild is reached through its world and
    // entrance. The altar is the opposite, with an entity id and an empty world name.
    EXPECT_EQ(guild.entityId, -1);
    const MapTeleport& altar = out.teleports[1];
    EXPECT_STREQ(altar.name.cStr(), "of Oakford");
    EXPECT_EQ(altar.entityId, 1);
    EXPECT_EQ(altar.cost, 5);
    EXPECT_TRUE(altar.teleportToWorld.isEmpty());
    EXPECT_FLOAT_EQ(altar.mapPosition.x, 0.6f);
    EXPECT_FLOAT_EQ(altar.worldPosition.y, 40.0f);
}

// The third argument says whether the wound shows. It matters for the guild alone: it cannot make
// up for a missing component or for a teleport that is not enabled, which is how a new
// TeleportComponent starts.
TEST(MapTeleportOffer, NeedsBothComponentsAndAnEnabledTeleport)
{
    TeleportComponent teleport;
    NameComponent name;
    QuestStorage quests;
    EXPECT_FALSE(isTeleportShownOnMap(&teleport, &name, true, quests));
    teleport.isTeleportationEnabled = true;
    EXPECT_TRUE(isTeleportShownOnMap(&teleport, &name, false, quests));
    EXPECT_FALSE(isTeleportShownOnMap(nullptr, &name, true, quests));
    EXPECT_FALSE(isTeleportShownOnMap(&teleport, nullptr, true, quests));
    teleport.teleportToWorld = "Interior-LimboGuild";
    EXPECT_FALSE(isTeleportShownOnMap(&teleport, &name, false, quests));
    // One letter short of the guild's name, the target counts as an ordinary world and is offered
    // without wound or flag.
    teleport.teleportToWorld = "Interior-LimboGuil";
    EXPECT_TRUE(isTeleportShownOnMap(&teleport, &name, false, quests));
}

TEST_F(MapDataTest, UncoveredLandmarksAreLabelledAtTheirCentreOnceEach)
{
    WorldMap& map = *continent->worldMap;
    // The landmarks added below point at these locals and at landmarkParams, so all of them must
    // still be in scope when the snapshot is taken.
    GenLandmarkParams oakford, marsh, nameless;
    oakford.name = "Oakford";
    oakford.filename = "Landmark-Oakford";
    marsh.name = "The Marsh";
    nameless.filename = "Landmark-Ruin";
    WorldParams landmarkParams;
    landmarkParams.tileScale = 2.0f;
    GenLandmarkParams* params[] = {&oakford, &marsh, &nameless};
    const kj::Rect2f areas[] = {{10.0f, 20.0f, 20.0f, 10.0f}, {60.0f, 60.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 4.0f, 4.0f}};
    // The order of adding gives the numbers used in the occupation grid, which are the index plus
    // one: 1 is Oakford, 2 the marsh, 3 the nameless one.
    for (int32_t i = 0; i < 3; ++i) {
        WorldMapLandmark& landmark = map.landmarks.emplace();
        landmark.params = params[i];
        landmark.worldParams = &landmarkParams;
        landmark.areaWU = areas[i];
    }
    // Oakford's cells span two fog cells, one of them uncovered; the marsh lies under fog.
    for (int32_t x = 12; x < 28; ++x)
        map.occupation.at(x, 25) = 1;
    map.occupation.at(65, 65) = 2;
    map.occupation.at(1, 1) = 3;
    map.occupation.at(2, 2) = 9; // no such landmark
    // Cell (2, 2) covers x and y from 20 to 29, so Oakford's tiles at x = 20 to 27 are uncovered
    // while those at 12 to 19 stay under fog. Cell (0, 0) uncovers the tiles numbered 3 and 9.
    map.fogOfWar.set(2, 2, false);
    map.fogOfWar.set(0, 0, false);
    const MapContents out = contents();
    // Eight uncovered tiles of Oakford give one label, not eight. The nameless landmark is
    // uncovered too but has nothing to show, and the number 9 must be passed over without reading
    // beyond the three landmarks.
    ASSERT_EQ(out.landmarkLabels.count(), 1);
    EXPECT_STREQ(out.landmarkLabels[0].name.cStr(), "Oakford");
    EXPECT_STREQ(out.landmarkLabels[0].filename.cStr(), "Landmark-Oakford");
    // The centre (20, 25) over the landmark's own tile scale 2 and the map's 100 tiles.
    EXPECT_FLOAT_EQ(out.landmarkLabels[0].position.x, 0.1f);
    // 25 / 2 / 100 = 0.125, and likewise 20 / 2 / 100 = 0.1 for x.
    EXPECT_FLOAT_EQ(out.landmarkLabels[0].position.y, 0.125f);
}

TEST_F(MapDataTest, TheSnapshotHoldsFlippedImagesThePlaceTheHeadingAndTheMarker)
{
    // The map image is 101 rows high, so its first row ends up as row 100 of the snapshot's copy.
    impl().mapImage->pixels()[0] = kj::RGBA(1, 2, 3, 4);
    kj::Entity* player = commitPlayer();
    player->getComponent<PlayerControlComponent>()->hintText = "Press [MAP_ICON] for the map.";
    PerspectiveCamera camera;
    // From camera to target is (3, 4) on the ground, of length 5, which gives the heading (0.6,
    // 0.8). The drop of 5 in height must not enter the length, or both values would come out
    // smaller.
    camera.position = {10.0f, 10.0f, 5.0f};
    camera.target = {13.0f, 14.0f, 0.0f};
    impl().activeCamera = &camera;
    impl().onMapClicked({0.25f, 0.5f}, true, nullptr);
    const MapContents out = contents();
    // The camera lives on this test's stack. The pointer is cleared before the first ASSERT, which
    // could leave the function early and let the world keep a dangling camera.
    impl().activeCamera = nullptr;
    EXPECT_EQ(out.size, (kj::Vector2<int32_t>{100, 100}));
    ASSERT_EQ(out.mapImage.height(), 101);
    EXPECT_EQ(out.mapImage.pixel(0, 100), kj::RGBA(1, 2, 3, 4));
    EXPECT_EQ(out.fogImage.width(), 10);
    EXPECT_STREQ(out.locationName.cStr(), "Trevinor");
    EXPECT_FLOAT_EQ(out.cameraDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(out.cameraDirection.y, 0.8f);
    EXPECT_TRUE(out.hasMarker);
    EXPECT_FLOAT_EQ(out.markerPosition.x, 0.25f);
    EXPECT_FLOAT_EQ(out.markerPosition.y, 0.5f);
    EXPECT_TRUE(player->getComponent<PlayerControlComponent>()->hintText.isEmpty()) << "the map hint is dismissed";
}

TEST_F(MapDataTest, WithoutTheImagesOrAMainWorldTheSnapshotHoldsAtMostTheSize)
{
    place("Well", 10.0f, 10.0f);
    impl().fogImage = nullptr;
    EXPECT_EQ(contents().size, (kj::Vector2<int32_t>{0, 0}));
    // Puts the fog image back so that the second half differs from a working setup by the world's
    // key alone.
    impl().createFogImage();
    // The continent's record filed under another world's key.
    kj::SharedPtr<NewWorld> record = impl().generatedWorlds.begin()->value;
    // The local `record` shares ownership, so the world survives the clearing and can be filed
    // again under the new key.
    impl().generatedWorlds.clear();
    *impl().generatedWorlds.insert(kj::String("Saves/3-Interior-Inn-01-"), record) = record;
    const MapContents out = contents();
    EXPECT_EQ(out.size, (kj::Vector2<int32_t>{100, 100}));
    EXPECT_EQ(out.icons.count(), 0);
    EXPECT_EQ(out.mapImage.width(), 0);
}

// A click leaves its effects in components and in the quest flags: money and requested moves on
// the player, fades and text on the HUD, the change of world on the transition. The tests read
// them there, without running a frame that would act on them.
class MapClickTest : public MapDataTest {
protected:
    void SetUp() override
    {
        MapDataTest::SetUp();
        player = commitPlayer();
        hud = commit(2, "HUD", {HUDComponent::s_typeId})->getComponent<HUDComponent>();
        transition = commit(3, "Transition", {ScreenTransitionComponent::s_typeId})
                         ->getComponent<ScreenTransitionComponent>();
        // Set beforehand so that a test can tell whether a click used the flag up: sailing from
        // the harbour removes it, other teleports leave it.
        impl().questStorage.questFlags.insert(kj::String("BookedPassageWithRodriguez"));
        harbour.name = "Oakford Harbour";
        harbour.teleportType = "Port";
        harbour.worldPosition = {50.0f, 50.0f, 0.0f};
        harbour.teleportToWorld = "World-Landmark-Marsh";
        harbour.teleportToEntrance = "Jetty";
        harbour.cost = 20;
    }
    int32_t& money() { return player->getComponent<InventoryComponent>()->money; }
    PlayerControlComponent& control() { return *player->getComponent<PlayerControlComponent>(); }

    // These point into the committed entities and own nothing. Once a test removes the player,
    // `player`, money() and control() must not be used any more.
    kj::Entity* player = nullptr;
    HUDComponent* hud = nullptr;
    ScreenTransitionComponent* transition = nullptr;
    MapTeleport harbour;
};

TEST_F(MapClickTest, AHarbourCloserThan50OnlyMovesTheMarker)
{
    struct Case {
        float x;
        bool sails;
    };
    // The harbour is at (50, 50) and the player at the same y, so the distance is x - 50. Exactly
    // 50 is far enough to sail.
    const Case cases[] = {{99.0f, false}, {100.0f, true}}; // distances 49 and 50
    for (const Case& c : cases) {
        // Each case restores whatever a sailing changes, so the values checked below come from its
        // own click: 30 - 20 leaves 10, the flag goes, and the fade-in rises from 0 to 1.5.
        money() = 30;
        setFlag(impl().questStorage.questFlags, kj::String("BookedPassageWithRodriguez"));
        hud->fadeInRequestDuration = 0.0f;
        transition->worldChangeRequest = kj::Maybe<WorldChangeRequest>();
        standAt(c.x, 50.0f);
        impl().onMapClicked({0.1f, 0.2f}, true, &harbour);
        // The marker moves whether or not the ship sails. It is stored in world units, so the
        // click at (0.1, 0.2) becomes (10, 20).
        EXPECT_TRUE(impl().hasMapMarker);
        EXPECT_FLOAT_EQ(impl().mapMarkerPosition.x, 10.0f);
        EXPECT_FLOAT_EQ(impl().mapMarkerPosition.y, 20.0f);
        EXPECT_EQ(impl().questStorage.questFlags.contains(kj::String("BookedPassageWithRodriguez")), !c.sails) << c.x;
        EXPECT_EQ(money(), c.sails ? 10 : 30) << c.x;
        EXPECT_FLOAT_EQ(hud->fadeInRequestDuration, c.sails ? 1.5f : 0.0f) << c.x;
        EXPECT_EQ(transition->worldChangeRequest.hasValue(), c.sails) << c.x;
    }
    // These checks read what the last case left behind, so the sailing case must stay at the end
    // of the table.
    EXPECT_FLOAT_EQ(hud->fadeOutRequestDuration, 0.5f);
    EXPECT_FLOAT_EQ(hud->fadeKeepRequestDuration, 1.0f);
    const WorldChangeRequest& request = transition->worldChangeRequest.value();
    EXPECT_STREQ(request.world.identifier.cStr(), "World-Landmark-Marsh");
    EXPECT_STREQ(request.world.filename.cStr(), "World-Landmark-Marsh");
    EXPECT_STREQ(request.entrance.cStr(), "Jetty");
}

TEST_F(MapClickTest, TheCostNeverTakesTheMoneyBelowZero)
{
    MapTeleport altar;
    altar.entityId = 7;
    // Each row is the money held, the cost and the money left. 3 - 5 stops at 0; with a cost of -1
    // the largest value must stay as it is, where a plain subtraction would overflow.
    const int32_t cases[][3] = {{30, 5, 25}, {3, 5, 0}, {5, 5, 0}, {0, 0, 0}, {12, 0, 12}, {INT32_MAX, -1, INT32_MAX}};
    for (const auto& c : cases) {
        money() = c[0];
        altar.cost = c[1];
        impl().onMapClicked({0.0f, 0.0f}, false, &altar);
        EXPECT_EQ(money(), c[2]) << c[0] << " - " << c[1];
    }
    EXPECT_FALSE(impl().hasMapMarker);
}

// The click moves nobody: it notes an entity id or a position on the player's control component.
TEST_F(MapClickTest, AMoveWithinTheWorldIsLeftToThePlayersRules)
{
    MapTeleport altar;
    altar.entityId = 7;
    impl().onMapClicked({0.0f, 0.0f}, false, &altar);
    EXPECT_EQ(control().teleportToEntityId, 7);
    EXPECT_FALSE(control().teleportToPosition.hasValue());

    // Clears the 7 left by the first click, so that the -1 expected at the end shows the second
    // click set a position and no entity.
    control().teleportToEntityId = -1;
    altar.entityId = -1;
    // With no entity id the map position is used, scaled by the map's 100 tiles: (0.3, 0.7)
    // becomes (30, 70).
    altar.mapPosition = {0.3f, 0.7f};
    impl().onMapClicked({0.0f, 0.0f}, false, &altar);
    ASSERT_TRUE(control().teleportToPosition.hasValue());
    EXPECT_FLOAT_EQ(control().teleportToPosition.value().x, 30.0f);
    EXPECT_FLOAT_EQ(control().teleportToPosition.value().y, 70.0f);
    EXPECT_EQ(control().teleportToEntityId, -1);
    EXPECT_FALSE(transition->worldChangeRequest.hasValue());
}

TEST_F(MapClickTest, WithoutAPlayerAMoveWithinTheWorldChangesNoWorld)
{
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The removal takes effect with the commit, so the click below runs with the HUD and the
    // transition present but no player to take the money from or give the move to.
    transaction.removeEntity(kPlayerId);
    transaction.commit();
    MapTeleport altar;
    altar.entityId = 7;
    impl().onMapClicked({0.0f, 0.0f}, false, &altar);
    EXPECT_FALSE(transition->worldChangeRequest.hasValue());
}

TEST_F(MapClickTest, AnotherWorldsTeleportStartsItsTextAndAsksForTheChange)
{
    TextSequence crossing;
    crossing.textSequence.emplace().text = "The ferryman pushes off into the mist.";
    impl().textSequences.textSequencePoolsById.insert(kj::String("FerryCrossing"), kj::Array<TextSequence>())
        ->append(crossing);
    // It names a world, as the harbour does, but has no "Port" type; that is why the change is
    // requested while the booked passage stays untouched.
    MapTeleport guild;
    guild.teleportToWorld = "Interior-LimboGuild-01";
    guild.teleportToEntrance = "Hall";
    guild.textSequence = "FerryCrossing";
    impl().onMapClicked({0.5f, 0.5f}, true, &guild);
    ASSERT_TRUE(transition->worldChangeRequest.hasValue());
    EXPECT_STREQ(transition->worldChangeRequest.value().world.identifier.cStr(), "Interior-LimboGuild-01");
    EXPECT_STREQ(transition->worldChangeRequest.value().entrance.cStr(), "Hall");
    ASSERT_EQ(hud->textSequence.count(), 1);
    EXPECT_STREQ(hud->textSequence[0].text.cStr(), "The ferryman pushes off into the mist.");
    EXPECT_EQ(hud->textSequenceEntryIndex, 0);
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("BookedPassageWithRodriguez")))
        << "only a harbour books the passage";
}

// Random icons sorted by both orders give the order std::sort gives; names from a small alphabet
// so that runs of one name are long.
TEST(MapIconSort, BothOrdersAgreeWithStdSortFromOneToTwoThousandIcons)
{
    kj::Random random;
    // A fixed seed gives the same icons on each run, so a failing count can be reproduced.
    random.seed(136);
    for (int32_t count : {1, 2, 3, 8, 9, 17, 100, 511, 512, 513, 1000, 2000}) {
        std::vector<MapIcon> icons(static_cast<size_t>(count));
        for (MapIcon& icon : icons) {
            // Seven letters times three final bytes give 21 names, so 2000 icons hold runs of
            // about 95 each.
            const char name[] = {'M', char('a' + random.nextU32() % 7), char(0x80 + random.nextU32() % 3), 0};
            icon.textureName = name;
            icon.layer = int32_t(random.nextU32() % 4);
            // With 4 layers and 50 values of y there are 200 sort keys, so the larger counts are
            // bound to contain ties.
            icon.position = {random.nextUnit(), float(random.nextU32() % 50) / 50.0f};
        }
        std::vector<MapIcon> byName = icons;
        sortMapIcons(byName.data(), count);
        // Compares names and not whole icons: icons of the same name may come out in either order,
        // and both are correct.
        std::vector<std::string> got, want;
        for (const MapIcon& icon : byName)
            got.push_back(icon.textureName.cStr());
        for (const MapIcon& icon : icons)
            want.push_back(icon.textureName.cStr());
        std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        EXPECT_EQ(got, want) << count;

        std::vector<MapIcon> byLayer = icons;
        sortMapIconsByLayer(byLayer.data(), count);
        std::vector<MapIcon> expected = icons;
        // Icons equal in layer and y have no fixed order, so the loop below checks these two
        // fields and leaves out x and the name. The floats are copied and not computed, which
        // makes the exact comparison valid.
        std::sort(expected.begin(), expected.end(), [](const MapIcon& a, const MapIcon& b) {
            return a.layer < b.layer || (a.layer == b.layer && a.position.y > b.position.y);
        });
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(byLayer[size_t(i)].layer, expected[size_t(i)].layer) << count << " at " << i;
            EXPECT_EQ(byLayer[size_t(i)].position.y, expected[size_t(i)].position.y) << count << " at " << i;
        }
    }
}

} // namespace
