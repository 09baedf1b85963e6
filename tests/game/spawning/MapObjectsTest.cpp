// Spawners, map objects, formations and exit portals over a real entity factory and story
// generator: what a fixed seed places, the portal names, formations and their spawn
// descriptions, compound worlds, registration with the factory and the refusals of bad data.
#include "data/SpawnEntityInfo.h"
#include "engine/core/Exception.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/ExitPortals.h"
#include "world/StoryGenerator.h"
#include "world/WorldModifiers.h"
#include "world/WorldOriginatorParams.h"
#include "world/WorldParams.h"
#include "worldgen/CompoundWorlds.h"
#include "worldgen/Formations.h"
#include "worldgen/MapObject.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include "game/SharedViews.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Birch is the one template here with a hide distance, so the registration test can expect birches
// in the spawn grid and the rest in the near queue. EntrancePortal needs its NameComponent, and a
// test below swaps in a library without it to see the spawn fail. No template or group is called
// "Nobody", which lets that name stand for an unknown one.
const char kTemplates[] = "Wolf { TransformComponent {} }\n"
                          "Birch { TransformComponent {} HideComponent { hideMax = 10 } }\n"
                          "Rock { TransformComponent {} }\n"
                          "Guard { TransformComponent {} }\n"
                          "Captain { TransformComponent {} }\n"
                          "EntrancePortal { TransformComponent {} NameComponent {} }\n"
                          "CaveDoor { TransformComponent {} ExitPortalComponent { world = 'Dungeon-Cave' "
                          "entrance = 'Gate' } }\n";

// The spawners of the tests, read as object groups; "Camp" and "Loop" are groups proper.
const char kGroups[] =
    "ObjectGroupParams { groups = {\n"
    "  'Camp' : [ SpawnerObject { name = 'Rock' angleJitterMax = (0, 0, 0) } ]\n"
    "  'Loop' : [ SpawnerObject { name = 'Ring' } ]\n"
    "  'Ring' : [ SpawnerObject { name = 'Loop' } ]\n"
    "  'Empty' : [ ]\n"
    "  'Kept' : [ SpawnerObject { objects = ['Wolf' 'Birch' 'Rock'] objectCountRange = (3, 4)\n"
    "             positionJitterMin = (-4, -4, 0) positionJitterMax = (4, 4, 1) scaleRange = (0.5, 1.5)\n"
    "             children = [ SpawnerObject { name = 'Rock' spawnChance = 50 position = (1, 0, 0) } ] } ]\n"
    "  'UsesCamp' : [ SpawnerObject { name = 'Camp' children = [ SpawnerObject { name = 'Wolf' } ] } ]\n"
    "  'UsesEmpty' : [ SpawnerObject { name = 'Empty' children = [ SpawnerObject { name = 'Wolf' } ] } ]\n"
    "  'Portals' : [ SpawnerEntrancePortal { name = '<UNIQUE>' } SpawnerEntrancePortal { name = '<UNIQUE>' }\n"
    "                SpawnerEntrancePortal { name = 'Gate' position = (2, 0, 0) } ]\n"
    "  'Door' : [ SpawnerObject { name = 'CaveDoor' } ]\n"
    "} }\n";

// The role 'Nobody' has no entry in the mappings below, so its slot drops out and the members
// number three: Lead, Left and Right. Right carries its own quarter turn about z, written x, y, z,
// w, which is later combined with the spawner's facing.
const char kFormations[] = "FormationParams { formations = {\n"
                           "  'Patrol' : { leaderType = 'Lead' positionOffsetOutsideLeader = (3, 4)\n"
                           "    slots = [ { type = 'Left' positionOffset = (2, 0) }\n"
                           "              { type = 'Nobody' positionOffset = (5, 5) }\n"
                           "              { type = 'Right' positionOffset = (-2, 0)\n"
                           "                orientationOffset = (0, 0, 0.70710678, 0.70710678) } ] }\n"
                           "} }\n";

// 'NoLeader' maps neither Lead nor Right, so a formation built with it holds the single member
// Left, which then has to lead.
const char kMappings[] = "FormationMappingParams { mapping = {\n"
                         "  'Bandits' : { types = { 'Lead' : 'Captain' 'Left' : 'Guard' 'Right' : 'Guard' } }\n"
                         "  'NoLeader' : { types = { 'Left' : 'Guard' } }\n"
                         "} }\n";

// A chain of two worlds, a world with two compounds chosen by mapping type, and plain worlds.
const char kCave[] = "CompoundWorldParams { compounds = [ { entranceName = 'Mouth' objectNameMappingType = 'Cave'\n"
                     "  worlds = [ { worldName = 'Dungeon-Deep' countRange = (2, 2) }\n"
                     "             { worldName = 'Dungeon-Lair' countRange = (1, 1) } ] } ] }\n";
// Each compound has one world with a fixed count of 1, so the entrance and world that come out
// tell which compound was chosen. Mapping types 'A' and 'B' each match one; a type such as 'C'
// matches neither and leaves the choice to a draw.
const char kTwoCompounds[] =
    "CompoundWorldParams { compounds = [\n"
    "  { entranceName = 'EntryA' objectNameMappingType = 'A' worlds = [ { worldName = 'Dungeon-A' countRange = (1, 1) } ] }\n"
    "  { entranceName = 'EntryB' objectNameMappingType = 'B' worlds = [ { worldName = 'Dungeon-B' countRange = (1, 1) } ] }\n"
    "] }\n";

// A chain whose second world's count range ends below its start: the file is malformed there.
const char kBrokenRange[] =
    "CompoundWorldParams { compounds = [ { entranceName = 'Mouth'\n"
    "  worlds = [ { worldName = 'Dungeon-Deep' countRange = (2, 2) }\n"
    "             { worldName = 'Dungeon-Lair' countRange = (3, 1) } ] } ] }\n";

// Turns an engine string into a std::string, so that EXPECT_EQ against a literal compares
// characters and a failure prints readable text.
[[maybe_unused]] std::string text(const kj::String& s) { return std::string(s.cStr()); }

// Shared fixture: googletest builds a new one for each test, so groups, counts, factory and random
// sequence start afresh. The entity database, the registered view and formationCounter live
// outside it and carry over between tests in one process, which is why SetUp clears or guards the
// first two and tests compare the counter only with an earlier reading.
class MapObjects : public ::testing::Test {
protected:
    // The order matters: the archive is written before it is mounted by the first parser, the
    // library exists before the factory takes its pointer, and the ground is derived only once the
    // context is filled in.
    void SetUp() override
    {
        // The paths under Mods/Trevinor/Worlds match the contentDirectory given to the context
        // below. Dungeon-Missing is deliberately not among them, since the last test needs a world
        // whose file cannot be found.
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"},
                          {"Config/Groups.txt", kGroups},
                          {"Config/Formations.txt", kFormations},
                          {"Config/FormationMapping.txt", kMappings},
                          {"Mods/Trevinor/Worlds/Dungeon-Cave.txt", kCave},
                          {"Mods/Trevinor/Worlds/Dungeon-Deep.txt", "GeneratorParams { }"},
                          {"Mods/Trevinor/Worlds/Dungeon-Lair.txt", "GeneratorParams { }"},
                          {"Mods/Trevinor/Worlds/Dungeon-Two.txt", kTwoCompounds},
                          {"Mods/Trevinor/Worlds/Dungeon-Broken.txt", kBrokenRange},
                          {"Mods/Trevinor/Worlds/Dungeon-A.txt", ""},
                          {"Mods/Trevinor/Worlds/Dungeon-B.txt", ""},
                          {"Mods/Trevinor/Worlds/Interiors/Interior-Inn.txt", ""}});
        // The library has to be loaded before the factory is built, because the factory is handed
        // a plain pointer to it.
        library = kjtest::loadText(kTemplates);
        // The view is a shared object that outlives the fixture. A negative index means it is not
        // registered yet, so the first test in the process registers it and later ones skip this.
        if (shared::transformView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::transformView);
        // Removes entities an earlier test may have left behind, since several tests below count
        // the whole database.
        kj::EntityDatabase::clear();
        // The literal seed is repeated in the kept-list test, which seeds again to replay the same
        // draws. Changing it here alone would break that test's expected list.
        random.seed(12345u);
        // The library, config and params are passed by address and must stay alive as long as the
        // factory. The 64 by 64 extent matches the x and y of worldSize.
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        ConfigParser("Config/Groups.txt", mountDataArchive()).parse(&groups);
        ConfigParser("Config/Formations.txt", mountDataArchive()).parse(&formations);
        ConfigParser("Config/FormationMapping.txt", mountDataArchive()).parse(&mappings);

        // A slope rising 1 raw unit over 8 cells in x, 8 world units a cell, 10 height units.
        worldMap.heights = FloatGrid(8, 8, 0.0f);
        // With the height scale of 10, the ground at world x stands at x * 10 / 64. The usual
        // spawn origin at x = 16 is cell 2, raw height 0.25, and so ground height 2.5.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                worldMap.heights.at(x, y) = float(x) / 8.0f;
        // The context mostly points into the fixture instead of holding copies, so a test can
        // change the originator or the counts between two calls and the next call sees it. Both
        // count tables are empty at this point, so portal and instance numbers begin at 01 in each
        // test.
        context.worldSize = &worldSize;
        context.worldMap = &worldMap;
        context.tileScale = 8.0f;
        context.worldId = WorldId("W");
        context.storyGenerator = &story;
        context.objectGroupParams = &groups;
        context.formationParams = &formations;
        context.formationMappingParams = &mappings;
        context.portalCounts = &portalCounts;
        context.worldInstanceCounts = &instanceCounts;
        context.contentDirectory = "Mods/Trevinor";
        context.dataFiles = mountDataArchive();
        // Derived from the world size, height map and tile scale set just above, so it has to stay
        // the last step.
        ground = SpawnGround::ofContext(context);
    }
    // TearDown runs before the fixture's members are destroyed, so the entities are gone before
    // the factory and the template library they were built from.
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The first spawner of the named test group.
    const GenSpawner& spawner(const char* name)
    {
        // The name must belong to a group with at least one spawner, so 'Empty' cannot be fetched
        // this way. The returned reference points into the groups member and stays good while that
        // list is unchanged.
        const kj::Array<kj::SharedPtr<GenSpawner>>* list = groups.groups.find(kj::String(name));
        EXPECT_TRUE(list && !list->isEmpty()) << name;
        return *(*list)[0];
    }

    // Spawns at the given place with the fixture's factory, context and ground. A result without a
    // value means the spawner was rejected; a value holding an empty list means it ran and placed
    // nothing. The random generator is shared and advances with the draws, so two runs in one test
    // differ unless it is seeded again.
    SpawnResult run(const GenSpawner& s, const kj::Vector3<float>& origin = {16.0f, 16.0f, 0.0f},
                    const kj::Quaternion& facing = kj::Quaternion(), const SpawnAccept& accept = {})
    {
        SpawnResult result;
        s.spawn(result, *factory, context, origin, facing, ground, accept, random);
        return result;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    // Members are destroyed in reverse order of declaration, so keeping the library, config and
    // params above the factory lets the factory go first, while its pointers are still valid.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    // The story generator has its own fixed seed, apart from the random member whose draws are
    // counted in some tests.
    StoryGenerator story{7u};
    ObjectGroupParams groups;
    FormationParams formations;
    FormationMappingParams mappings;
    // Remembers how many unique portal names were handed out, which is what carries the numbering
    // from one run to the next within a test.
    kj::Hash<kj::String, int32_t> portalCounts;
    kj::Hash<kj::String, int32_t> instanceCounts;
    // Eight cells of 8 world units give the 64 by 64 area; the z of 10 is the factor from raw
    // heights to world heights.
    kj::Vector3<float> worldSize{64.0f, 64.0f, 10.0f};
    WorldMap worldMap;
    WorldGenContext context;
    SpawnGround ground;
    kj::Random random;
};

// The kept list of a fixed seed: names, positions on the slope (z from the ground plus the
// rotated jitter z), turns about z and scales, the children's rocks one unit along x.
TEST_F(MapObjects, AFixedSeedPlacesTheKeptList)
{
    // Writes an object as one line: name, position, orientation as x, y, z, w, then scale. Three
    // decimals hide the last bits of float rounding while still showing a changed draw.
    const auto describe = [](const SpawnResult& result) {
        std::vector<std::string> lines;
        for (const kj::AutoPtr<MapObjectBase>& object : *result) {
            char line[512];
            std::snprintf(line, sizeof line, "%s (%.3f, %.3f, %.3f) (%.3f, %.3f, %.3f, %.3f) %.3f",
                          object->getName().cStr(), double(object->position.x), double(object->position.y),
                          double(object->position.z), double(object->orientation.x), double(object->orientation.y),
                          double(object->orientation.z), double(object->orientation.w), double(object->scale));
            lines.push_back(line);
        }
        return lines;
    };
    // Four parents were drawn from the range (3, 4): Rock, Birch, Wolf, Birch. The chance of 50
    // gave two of them a child rock, listed right after its parent, exactly one unit away and at
    // scale 1. A child has no jitter and sits on the slope: at x = 18.875 its z is 18.875 * 10 /
    // 64 = 2.949. Adding, dropping or reordering a draw in the spawner changes this list.
    const std::vector<std::string> kept = {
        "Rock (16.901, 16.273, 3.249) (0.000, 0.000, 0.147, -0.989) 0.788",
        "Birch (13.969, 15.804, 2.400) (0.000, 0.000, 0.800, 0.600) 1.284",
        "Wolf (19.517, 18.302, 3.770) (0.000, 0.000, 0.906, -0.423) 1.232",
        "Rock (18.875, 19.069, 2.949) (0.000, 0.000, 0.242, -0.970) 1.000",
        "Birch (19.451, 12.484, 3.338) (0.000, 0.000, 0.999, -0.046) 1.099",
        "Rock (18.456, 12.577, 2.884) (0.000, 0.000, 0.140, -0.990) 1.000",
    };
    const SpawnResult first = run(spawner("Kept"));
    ASSERT_TRUE(first.hasValue());
    EXPECT_EQ(describe(first), kept);
    // The first run advanced the generator, so it has to be put back to the starting seed before
    // the run can be replayed.
    random.seed(12345u);
    const SpawnResult again = run(spawner("Kept"));
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(describe(again), describe(first)) << "the same seed places the same objects";
}

// Covers the cases where a spawner places nothing and tells them apart: a failed chance and an
// unknown name give an empty list, while a refused object gives no value at all.
TEST_F(MapObjects, SpawnerObjectEdgeCases)
{
    // A chance of 0 draws once and gives an empty list, not a rejection.
    SpawnerObject never;
    never.name = "Wolf";
    never.spawnChance = 0.0f;
    // A copy of the generator's state, taken before the run. Draws are counted by advancing such a
    // copy by the expected number and checking that both generators then give the same next value.
    const kj::Random before = random;
    SpawnResult none = run(never);
    ASSERT_TRUE(none.hasValue());
    EXPECT_TRUE(none->isEmpty());
    kj::Random expected = before;
    expected.nextU32();
    EXPECT_EQ(random.nextU32(), expected.nextU32()) << "one draw for the chance";

    // Outside the grid the ground height is -1 plus the rotated jitter z.
    SpawnerObject outside;
    // Equal minimum and maximum pin the jitter to 0.5 whatever is drawn, so the expected height is
    // -1 + 0.5 = -0.5. The origin's x of -100 lies off the map, and its z of 40 plays no part
    // because the object is snapped to the ground.
    outside.name = "Wolf";
    outside.positionJitterMin = outside.positionJitterMax = kj::Vector3<float>(0.0f, 0.0f, 0.5f);
    SpawnResult off = run(outside, {-100.0f, 5.0f, 40.0f});
    ASSERT_TRUE(off.hasValue() && off->count() == 1);
    EXPECT_FLOAT_EQ((*off)[0]->position.z, -0.5f);

    // An unknown name places nothing and is no failure; a rejected object rejects the call.
    SpawnerObject unknown;
    // The name matches neither a template nor an object group.
    unknown.name = "Nobody";
    SpawnResult nothing = run(unknown);
    ASSERT_TRUE(nothing.hasValue());
    EXPECT_TRUE(nothing->isEmpty());
    // The camp's rock is accepted and placed first, then the wolf child is refused. The call as a
    // whole comes back without a value, so a caller never receives a half-placed arrangement from
    // this spawner.
    SpawnResult refused = run(spawner("UsesCamp"), {16.0f, 16.0f, 0.0f}, kj::Quaternion(),
                              [](const MapObjectBase& object) { return object.getName() != "Wolf"; });
    EXPECT_FALSE(refused.hasValue()) << "the child's rejection rejects the rock placed before it";
}

// A spawner whose name is that of an object group runs the group's spawners where it would have
// placed a single object, and then its own children.
TEST_F(MapObjects, ObjectGroupsRunInPlaceOfTheirName)
{
    SpawnResult camp = run(spawner("UsesCamp"));
    ASSERT_TRUE(camp.hasValue());
    ASSERT_EQ(camp->count(), 2);
    EXPECT_EQ(text((*camp)[0]->getName()), "Rock") << "the group's objects, then the children's";
    EXPECT_EQ(text((*camp)[1]->getName()), "Wolf");

    SpawnResult empty = run(spawner("UsesEmpty"));
    ASSERT_TRUE(empty.hasValue());
    ASSERT_EQ(empty->count(), 1) << "an empty group places nothing, the children still run";
    EXPECT_EQ(text((*empty)[0]->getName()), "Wolf");
}

// A dungeon room's group places its members about the room's centre, its offset and rotation
// taken onto the caller's; a member that is rejected leaves the others' objects in the list.
TEST_F(MapObjects, ARoomGroupPlacesItsMembersAboutItsPlace)
{
    // The raw pointers are handed to shared pointers when appended to members below, which own
    // them from then on. The rock's angle jitter is zeroed because its orientation is checked
    // later; the wolf keeps the default, as only its position is compared.
    auto* rock = new SpawnerObject();
    rock->name = "Rock";
    rock->position = kj::Vector3<float>(2.0f, 0.0f, 0.0f);
    // Without snapping, z stays at the room's height of 1 and does not follow the slope, which
    // keeps the expected positions simple.
    rock->snapMode = SpawnerSnapMode::None;
    rock->angleJitterMax = kj::Vector3<float>(0.0f, 0.0f, 0.0f);
    auto* gate = new SpawnerEntrancePortal();
    gate->name = "Gate";
    gate->position = kj::Vector3<float>(0.0f, 1.0f, 0.0f);
    auto* wolf = new SpawnerObject();
    wolf->name = "Wolf";
    wolf->snapMode = SpawnerSnapMode::None;
    kj::Array<kj::SharedPtr<GenSpawner>> members;
    members.append(kj::SharedPtr<GenSpawner>(rock));
    members.append(kj::SharedPtr<GenSpawner>(gate));
    members.append(kj::SharedPtr<GenSpawner>(wolf));
    // Sine and cosine of 45 degrees, the half angle of a quarter turn, as a quaternion stores it.
    const float s = std::sqrt(0.5f);
    // A quarter turn about z, taken as every spawner takes the caller's: the group's x runs along
    // the caller's -y.
    const kj::Quaternion quarter(0.0f, 0.0f, s, s);
    // The room's own offset is (4, 0, 1) and its own rotation a quarter turn; the caller adds
    // another place and another quarter turn when the group is run.
    const SpawnerGroup room({4.0f, 0.0f, 1.0f}, quarter, members);

    // The caller's turn takes the offset (4, 0) to (0, -4), so the centre is (10, 20 - 4, 0 + 1) =
    // (10, 16, 1). Both turns together make a half turn, which flips the members' offsets: the
    // rock's (2, 0) lands at x = 8 and the gate's (0, 1) at y = 15.
    SpawnResult placed = run(room, {10.0f, 20.0f, 0.0f}, quarter);
    ASSERT_TRUE(placed.hasValue());
    ASSERT_EQ(placed->count(), 3);
    // An entrance portal is identified by its own name field, here "Gate"; for the other objects
    // getName gives the template's name.
    const auto nameOf = [](const MapObjectBase& object) {
        const auto* portal = dynamic_cast<const MapObjectEntrancePortal*>(&object);
        return text(portal ? portal->name : object.getName());
    };
    // The tolerance absorbs the float rounding of two chained rotations.
    const auto expectAt = [&](int32_t i, const char* name, const kj::Vector3<float>& at) {
        const MapObjectBase& object = *(*placed)[i];
        EXPECT_EQ(nameOf(object), name);
        EXPECT_NEAR(object.position.x, at.x, 1e-4f) << name;
        EXPECT_NEAR(object.position.y, at.y, 1e-4f) << name;
        EXPECT_NEAR(object.position.z, at.z, 1e-4f) << name;
    };
    // The room's centre at (10, 16, 1), turned a half turn in all.
    expectAt(0, "Rock", {8.0f, 16.0f, 1.0f});
    expectAt(1, "Gate", {10.0f, 15.0f, 1.0f});
    expectAt(2, "Wolf", {10.0f, 16.0f, 1.0f});
    // A quaternion and its negation describe the same rotation, so the sign of z is left open.
    EXPECT_NEAR(std::fabs((*placed)[0]->orientation.z), 1.0f, 1e-4f) << "a half turn about z";

    // The same refusal as in the edge cases above, with a different outcome: a SpawnerGroup drops
    // the refused member and keeps the rest in their order, where a spawner with children gives up
    // the whole call.
    SpawnResult withoutWolf = run(room, {10.0f, 20.0f, 0.0f}, quarter,
                                  [](const MapObjectBase& object) { return object.getName() != "Wolf"; });
    ASSERT_TRUE(withoutWolf.hasValue()) << "a rejected member rejects only itself";
    ASSERT_EQ(withoutWolf->count(), 2);
    EXPECT_EQ(nameOf(*(*withoutWolf)[0]), "Rock");
    EXPECT_EQ(nameOf(*(*withoutWolf)[1]), "Gate");
}

// The spawner inside 'Loop' is run directly, so 'Ring' is the first group entered by name. It
// leads to 'Loop', which names 'Ring' again, and there the cycle is noticed. That is why the
// message is expected to name 'Ring' and not 'Loop'.
TEST_F(MapObjects, AGroupThatNamesItselfIsAnErrorNamingIt)
{
    try {
        run(spawner("Loop"));
        FAIL() << "no error";
    } catch (const kj::Exception& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("object group \"Ring\""), std::string::npos) << message;
        EXPECT_NE(message.find("names itself"), std::string::npos) << message;
    }
}

// A range whose end lies below its start must stop the parse, and the message must show the field
// with both numbers so that the bad entry can be found in the file.
TEST_F(MapObjects, EmptyIntegerRangesAreRefusedWhenRead)
{
    const struct {
        const char* text;
        const char* refusal;
    } cases[] = {
        {"ObjectGroupParams { groups = { 'G' : [ SpawnerObject { objectCountRange = (3, 1) } ] } }",
         "objectCountRange (3, 1)"},
        {"CompoundWorldParams { compounds = [ { worlds = [ { worldName = 'X' countRange = (2, 1) } ] } ] }",
         "countRange (2, 1)"},
    };
    // SetUp has already mounted an archive, so it is unmounted before the new one is written and
    // mounted; this is repeated for each case because both use the same file name.
    for (const auto& c : cases) {
        unmountDataArchive();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}, {"Bad.txt", c.text}});
        ObjectGroupParams groupsRead;
        CompoundWorldParams compoundsRead;
        try {
            ConfigParser parser("Bad.txt", mountDataArchive());
            // A test for the text's beginning: the root's type name decides which kind of object
            // the parser has to fill.
            if (std::string(c.text).rfind("Object", 0) == 0)
                parser.parse(&groupsRead);
            else
                parser.parse(&compoundsRead);
            ADD_FAILURE() << c.text << " was read";
        } catch (const kj::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// The placeholder name '<UNIQUE>' becomes the world's name, "-Portal-" and a two-digit number,
// while a plain name is kept and takes no number.
TEST_F(MapObjects, UniquePortalNamesAreNumberedPerWorld)
{
    SpawnResult first;
    // Called only for its check that the group exists and is not empty; the loop below needs the
    // whole list, not just the first spawner.
    spawner("Portals");
    const kj::Array<kj::SharedPtr<GenSpawner>>& portals = *groups.groups.find(kj::String("Portals"));
    std::vector<std::string> names;
    // Three rounds in W with two unique portals each count up to 06, and the 'Gate' between them
    // leaves no gap. V starts again at 01, so the count belongs to the world and not to the run.
    for (const char* world : {"W", "W", "W", "V"}) {
        context.worldId = WorldId(world);
        for (const kj::SharedPtr<GenSpawner>& portal : portals) {
            SpawnResult placed = run(*portal);
            ASSERT_TRUE(placed.hasValue() && placed->count() == 1);
            names.push_back(text(static_cast<const MapObjectEntrancePortal&>(*(*placed)[0]).name));
        }
        if (std::string(world) == "V")
            break;
    }
    const std::vector<std::string> expected = {"W-Portal-01", "W-Portal-02", "Gate", "W-Portal-03", "W-Portal-04",
                                               "Gate", "W-Portal-05", "W-Portal-06", "Gate", "V-Portal-01",
                                               "V-Portal-02", "Gate"};
    EXPECT_EQ(names, expected);

    // Identity rotation: the portal faces a half turn about z; the name is its entity's.
    SpawnResult gate = run(*portals[2], {1.0f, 1.0f, 3.0f});
    MapObjectBase& portal = *(*gate)[0];
    EXPECT_NEAR(portal.orientation.z, 1.0f, 1e-6f);
    EXPECT_NEAR(portal.orientation.w, 0.0f, 1e-6f);
    EXPECT_EQ(portal.position, kj::Vector3<float>(3.0f, 1.0f, 3.0f)) << "no snap by default";
    EXPECT_FALSE(portal.hasBounds());
    // Even without a transaction, a portal is built and committed within the call, unlike the
    // plain map objects below, which wait in the factory's queues. The name can therefore be
    // looked up straight away.
    const int32_t id = portal.clone()->spawn(nullptr, *factory, false, false, SpawnFilter());
    ASSERT_GE(id, 0) << "built at once";
    const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
    ASSERT_NE(entity, nullptr) << "committed";
    EXPECT_EQ(text(factory->spawnInfoAt(id)->persistentData->name), "Gate");
}

TEST_F(MapObjects, APortalWhoseTemplateHasNoNameLeavesNothing)
{
    // The factory keeps a plain pointer to its library, so replacing the library means building a
    // new factory at once, before anything is spawned.
    library = kjtest::loadText("EntrancePortal { TransformComponent {} }\n");
    factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    MapObjectEntrancePortal portal("Gate", {1.0f, 1.0f, 0.0f}, kj::Quaternion(), DecorationType::None);
    // A failed portal has to undo its work: the call returns -1, no entity remains and slot 0, the
    // first of this new factory, holds no description.
    EXPECT_EQ(portal.spawn(nullptr, *factory, false, false, SpawnFilter()), -1);
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 0);
    EXPECT_EQ(factory->getSpawnEntityInfo(0), nullptr) << "the slot is emptied";
}

// A formation turned a quarter turn: the leader at the spawner's place, the members at their
// offsets along the turned axes (the turned x axis is rotateUnitX, (0, -1) here) in slot order (an unmapped role leaves no gap), facing offset times the turn.
TEST_F(MapObjects, FormationsPlaceTheLeaderAndTheMappedSlots)
{
    // Snapping is off, so the origin's height of 5 is kept and the formation's position can be
    // compared exactly.
    SpawnerFormation s;
    s.name = "Patrol";
    s.mapping = "Bandits";
    s.snapMode = SpawnerSnapMode::None;
    kj::Quaternion quarter;
    kj::Quaternion::fromAxisAngle(quarter, kj::Vector3<float>(0.0f, 0.0f, 1.0f), 1.5707964f);
    SpawnResult placed = run(s, {20.0f, 20.0f, 5.0f}, quarter);
    ASSERT_TRUE(placed.hasValue() && placed->count() == 1);
    const MapObjectFormation& formation = static_cast<const MapObjectFormation&>(*(*placed)[0]);
    // The leader comes first, followed by the mapped slots in file order. The 'Nobody' slot
    // between Left and Right is skipped, so Right has index 2.
    ASSERT_EQ(formation.slots.count(), 3);
    // With the x axis turned to (0, -1), Left's offset (2, 0) becomes (0, -2) and puts it at y =
    // 18; Right's (-2, 0) becomes (0, 2) and puts it at y = 22.
    const struct {
        const char* type;
        const char* templateName;
        float x, y;
    } expected[] = {{"Lead", "Captain", 20.0f, 20.0f}, {"Left", "Guard", 20.0f, 18.0f}, {"Right", "Guard", 20.0f, 22.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        const MapObjectFormationSlot& slot = formation.slots[i];
        EXPECT_EQ(text(slot.type), expected[i].type);
        EXPECT_EQ(text(slot.object->getName()), expected[i].templateName);
        EXPECT_NEAR(slot.object->position.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(slot.object->position.y, expected[i].y, 1e-5f) << i;
    }
    // Right's own quarter turn from the formation file is combined with the spawner's, giving a
    // half turn with z = 1.
    const kj::Quaternion right = formation.slots[2].object->orientation;
    EXPECT_NEAR(right.z, 1.0f, 1e-5f) << "two quarter turns";
    EXPECT_EQ(formation.positionOffsetOutsideLeader, kj::Vector2<float>(3.0f, 4.0f));
    EXPECT_EQ(formation.position, kj::Vector3<float>(20.0f, 20.0f, 5.0f));

    // Without the leader's role the first mapped slot leads; the base is its place less its offset.
    s.mapping = "NoLeader";
    // Here the facing is the identity: Left stands at (22, 20, 5), and taking its offset (2, 0)
    // off again gives the base (20, 20, 5).
    SpawnResult led = run(s, {20.0f, 20.0f, 5.0f});
    const MapObjectFormation& noLeader = static_cast<const MapObjectFormation&>(*(*led)[0]);
    ASSERT_EQ(noLeader.slots.count(), 1);
    EXPECT_EQ(noLeader.position, kj::Vector3<float>(20.0f, 20.0f, 5.0f));

    // A missing mapping gives a formation without members and a zero outside offset.
    s.mapping = "Nobody";
    // The result still holds one formation object; only its slot list is empty. Its bounds are a
    // zero box at the world's origin, not at the spawner's place.
    SpawnResult empty = run(s);
    const MapObjectFormation& none = static_cast<const MapObjectFormation&>(*(*empty)[0]);
    EXPECT_TRUE(none.slots.isEmpty());
    EXPECT_EQ(none.positionOffsetOutsideLeader, kj::Vector2<float>(0.0f, 0.0f));
    const AABB box = (*empty)[0]->getBounds();
    EXPECT_EQ(box.center, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.halfExtents, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
    // The counter is global and keeps running across tests, so it is read first and compared with
    // itself.
    const int32_t counter = formationCounter;
    EXPECT_EQ((*empty)[0]->spawn(nullptr, *factory, false, false, SpawnFilter()), -1);
    EXPECT_EQ(formationCounter, counter) << "an empty formation takes no serial number";
}

// The members' spawn descriptions: the formation's serial number, the first registered member as
// leader, the slot list up to and including it.
TEST_F(MapObjects, FormationMembersCarryTheirFormationToTheFactory)
{
    SpawnerFormation s;
    s.name = "Patrol";
    s.mapping = "Bandits";
    SpawnResult placed = run(s);
    MapObjectFormation& formation = static_cast<MapObjectFormation&>(*(*placed)[0]);
    // The value before the spawn is the serial number this formation will take; the counter moves
    // on by one for the formation as a whole, not once per member.
    const int32_t serial = formationCounter;
    // The returned id is that of the first registered member, the leader. The remaining members
    // take the ids right after it in slot order, which the loop below relies on.
    const int32_t first = formation.spawn(nullptr, *factory, false, true, SpawnFilter());
    ASSERT_GE(first, 0);
    EXPECT_EQ(formationCounter, serial + 1);
    const SpawnEntityInfo* leader = factory->getSpawnEntityInfo(first);
    ASSERT_NE(leader, nullptr);
    // The leader refers to no other leader, hence -1. It alone carries the slot list; the members
    // point back to it through formationLeaderId.
    EXPECT_EQ(leader->formationLeaderId, -1);
    EXPECT_EQ(leader->formationId, serial);
    EXPECT_EQ(leader->formationSlots.count(), 3);
    EXPECT_TRUE(leader->isCharacterTransformationChainFullyExhaustible);
    for (int32_t id = first + 1; id <= first + 2; ++id) {
        const SpawnEntityInfo* member = factory->getSpawnEntityInfo(id);
        ASSERT_NE(member, nullptr) << id;
        EXPECT_EQ(member->formationLeaderId, first);
        EXPECT_EQ(member->formationId, serial);
        EXPECT_TRUE(member->formationSlots.isEmpty());
        EXPECT_EQ(text(member->formationType), id == first + 1 ? "Left" : "Right");
    }
}

// Registering a populated list: every object waits in the factory's queues under the id its
// spawn returned, each in the cell of its position when its template hides.
TEST_F(MapObjects, RegistrationFilesEveryObjectIntoTheSpawnGrid)
{
    kj::Array<kj::AutoPtr<MapObjectBase>> objects;
    // Twenty origins from x = 8 to x = 46. The count range guarantees at least three parents a
    // run, so at least 60 objects, well over the 40 asked for below.
    for (int32_t i = 0; i < 20; ++i) {
        SpawnResult placed = run(spawner("Kept"), {8.0f + float(i) * 2.0f, 30.0f, 0.0f});
        for (kj::AutoPtr<MapObjectBase>& object : *placed)
            objects.append(std::move(object));
    }
    ASSERT_GT(objects.count(), 40);
    // Kept parallel to objects: the id at index i belongs to the object at index i, and both the
    // lookup and the final loop depend on that.
    std::vector<int32_t> ids;
    for (kj::AutoPtr<MapObjectBase>& object : objects)
        ids.push_back(object->spawn(nullptr, *factory, false, false, SpawnFilter()));
    int32_t filed = 0;
    // Checks one cell or queue. An entry is traced back to its object through the position of its
    // id in ids, then compared by place and by kind. Birch alone has a hide distance, so it alone
    // may be in the grid, and the cell's address must be that of the cell computed from its
    // position.
    const auto count = [&](const EntityFactory::Cell& cell, bool isGrid) {
        for (const SpawnQueueEntry& entry : cell) {
            ++filed;
            ASSERT_GE(entry.entityId, 0);
            const MapObjectBase& object = *objects[int32_t(std::find(ids.begin(), ids.end(), entry.entityId) - ids.begin())];
            EXPECT_EQ(entry.info->position, object.position);
            EXPECT_EQ(isGrid, text(object.getName()) == "Birch");
            if (isGrid) {
                EXPECT_EQ(&cell, &factory->spawnGrid[factory->cellIndexOf(object.position)]);
            }
        }
    };
    // The near queue takes the objects without a hide distance. It and the grid are counted
    // together, so the total below would show an object that is lost or filed twice.
    count(factory->nearQueue, false);
    for (const EntityFactory::Cell& cell : factory->spawnGrid)
        count(cell, true);
    EXPECT_EQ(filed, objects.count());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], int32_t(i)) << "spawn ids in order";
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 0) << "nothing is built yet";

    // The player comes near: the objects without a hide distance and the birches close by are
    // built, the far birches still wait.
    const kj::Vector3<float> player(8.0f, 30.0f, 0.0f);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The update puts the entities that are due into the transaction; they can be found in the
    // database only after the commit that follows.
    factory->update(transaction, &player, true);
    transaction.commit();
    // Count the birches that were really tested on each side, so the test cannot pass merely
    // because none happened to stand near or far enough.
    int32_t near = 0;
    int32_t far = 0;
    for (int32_t i = 0; i < objects.count(); ++i) {
        const bool built = kj::EntityDatabase::findEntity(ids[size_t(i)]) != nullptr;
        const kj::Vector3<float> d = objects[i]->position - player;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // Birches hide at 10 units but are filed by cell, so the distances from 4 to 40 are left
        // unchecked and only the clear cases on either side are asserted. The farthest origin is
        // 38 units from the player, so a birch beyond 40 also needs jitter that carries it
        // outward.
        if (text(objects[i]->getName()) != "Birch") {
            EXPECT_TRUE(built) << i;
        } else if (distance < 4.0f) {
            EXPECT_TRUE(built) << i << " at " << distance;
            ++near;
        } else if (distance > 40.0f) {
            EXPECT_FALSE(built) << i << " at " << distance;
            ++far;
        }
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
}

// A spawner's exit portal gets its target in its entity data.
TEST_F(MapObjects, ExitPortalsOfSpawnedObjectsCarryTheirTarget)
{
    // The template's own target is Dungeon-Cave with the entrance 'Gate'. Because that world's
    // file describes a compound, the object's data receives the first world of the chain and the
    // compound's entrance and mapping type in their place.
    SpawnResult placed = run(spawner("Door"));
    ASSERT_TRUE(placed.hasValue() && placed->count() == 1);
    const PersistentEntityData* data = (*placed)[0]->getSource();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(text(data->exitPortalWorldId.identifier), "Dungeon-Deep") << "the cave starts a chain";
    EXPECT_EQ(text(data->exitPortalEntranceName), "Mouth");
    EXPECT_EQ(text(data->exitPortalNameMappingType), "Cave");
    ASSERT_EQ(data->exitPortalCompoundWorldDescs.count(), 2);
}

// What a single object hands to the factory, and its filter with and without a transaction.
TEST_F(MapObjects, SingleObjectsSpawnTheirDescription)
{
    // Builds a fresh object for each case, with scale 2 and a slightly tilted unit orientation
    // (0.1 squared plus 0.99498744 squared is 1), varying only the decoration type and whether the
    // scale is baked.
    const auto make = [&](DecorationType decoration, bool isScaleBaked) {
        kj::Quaternion tilted(0.0f, 0.1f, 0.0f, 0.99498744f);
        return MapObject(*factory, factory->createPersistentEntityDataFromTemplate(kj::String("Wolf")),
                         kj::String("Grey"), {3.0f, 4.0f, 5.0f}, tilted, kj::Quaternion(), 2.0f, decoration,
                         SpawnerSnapMode::Ground, 0.5f, isScaleBaked);
    };
    // The scale of 2 goes to exactly one of two places: the spawn factor normally, or the
    // persistent data when baked, with the other left at 1. A decoration also asks for persistent
    // data and fixes its original orientation.
    const struct {
        const char* name;
        DecorationType decoration;
        bool isScaleBaked;
        float scaleFactor, dataScale;
        bool isPersistentDataRequested, isOrientationOriginalModifiable;
    } cases[] = {
        {"plain", DecorationType::None, false, 2.0f, 1.0f, false, true},
        {"decoration", DecorationType::Wilderness, false, 2.0f, 1.0f, true, false},
        {"baked scale", DecorationType::None, true, 1.0f, 2.0f, false, true},
    };
    for (const auto& c : cases) {
        MapObject object = make(c.decoration, c.isScaleBaked);
        // Without a transaction the object is only registered and no entity exists yet for the
        // filter to judge, so even a filter that refuses everything still yields an id.
        const int32_t id = object.spawn(nullptr, *factory, true, false, [](kj::EntityProxy) { return false; });
        ASSERT_GE(id, 0) << c.name << ": without a transaction the filter is not used";
        const SpawnEntityInfo& info = *factory->getSpawnEntityInfo(id);
        EXPECT_EQ(text(info.templateName), "Wolf") << c.name;
        EXPECT_EQ(text(info.formName), "Grey") << c.name;
        EXPECT_EQ(info.position, kj::Vector3<float>(3.0f, 4.0f, 5.0f)) << c.name;
        EXPECT_EQ(info.scaleFactor, c.scaleFactor) << c.name;
        EXPECT_EQ(info.persistentData->scale, c.dataScale) << c.name;
        EXPECT_EQ(info.isPersistentDataRequested, c.isPersistentDataRequested) << c.name;
        EXPECT_EQ(info.isOrientationOriginalModifiable, c.isOrientationOriginalModifiable) << c.name;
        EXPECT_TRUE(info.putToSleepOnInit) << c.name;
        EXPECT_TRUE(info.isStaticInstanceDisabled) << c.name;
        EXPECT_EQ(info.decorationType, c.decoration) << c.name;
        EXPECT_EQ(info.snapMode, SpawnerSnapMode::Ground) << c.name;
    }

    MapObject object = make(DecorationType::None, false);
    const AABB box = object.getBounds();
    EXPECT_EQ(box.center, object.position) << "no InstanceComponent: a point box";
    EXPECT_EQ(box.halfExtents, kj::Vector3<float>(0.0f, 0.0f, 0.0f));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // With a transaction the entity is built at once and shown to the filter. The refusal returns
    // -1 and takes the entity back out, so the same transaction can serve the next, accepted
    // spawn.
    EXPECT_EQ(object.spawn(&transaction, *factory, false, false, [](kj::EntityProxy) { return false; }), -1);
    const int32_t built = object.spawn(&transaction, *factory, false, false, SpawnFilter());
    // Both attempts are committed together; the lookup and the count of 1 are meaningful only
    // after this.
    transaction.commit();
    ASSERT_GE(built, 0);
    EXPECT_NE(kj::EntityDatabase::findEntity(built), nullptr);
    EXPECT_EQ(kj::EntityDatabase::entities().count(), 1) << "the refused entity was removed";
}

TEST_F(MapObjects, ACloneOfAFormationTakesItsMembers)
{
    SpawnerFormation s;
    s.name = "Patrol";
    s.mapping = "Bandits";
    SpawnResult placed = run(s);
    // Cloning a formation hands its member objects over to the copy. The original keeps its three
    // slots and its position, but the slots' object pointers are empty, so it must not be spawned
    // or have its members read afterwards.
    kj::AutoPtr<MapObjectBase> copy = (*placed)[0]->clone();
    const MapObjectFormation& original = static_cast<const MapObjectFormation&>(*(*placed)[0]);
    const MapObjectFormation& cloned = static_cast<const MapObjectFormation&>(*copy);
    ASSERT_EQ(cloned.slots.count(), 3);
    ASSERT_EQ(original.slots.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(cloned.slots[i].object) << i;
        EXPECT_FALSE(original.slots[i].object) << i;
    }
    EXPECT_EQ(cloned.position, original.position);
}

// Adds helpers for resolving exit portals on top of the same archive, context and random sequence.
class CompoundWorlds : public MapObjects {
protected:
    // Resolves one portal and expects success, so cases meant to fail call createExitPortals
    // directly. It draws from the shared generator, which is what the tests that count draws
    // observe.
    ExitPortalTarget portal(const char* world, const char* entrance = "Gate", const char* mapping = "")
    {
        ExitPortalTarget target;
        EXPECT_TRUE(createExitPortals(kj::String(world), kj::String(entrance), kj::String(mapping), context, random,
                                      target))
            << world;
        return target;
    }
    // Writes the worlds still ahead in a chain as "name index/count;", so a whole list can be
    // compared with one string.
    static std::string descs(const ExitPortalTarget& target)
    {
        std::string out;
        for (const CompoundWorldDesc& d : target.compoundWorldDescs)
            out += std::string(d.worldName.cStr()) + " " + std::to_string(d.index) + "/" + std::to_string(d.count) + ";";
        return out;
    }
    // Has no effect until a test stores its address in context.originator; later changes to it are
    // then seen without storing it again.
    WorldOriginatorParams originator;
};

TEST_F(CompoundWorlds, AChainLeadsThroughItsWorldsInOrder)
{
    // The chain runs Deep, Deep, Lair. The portal leads into the first Deep, so the list holds
    // what remains: Deep with index 1 of 2, then Lair with index 0 of 1.
    ExitPortalTarget entry = portal("Dungeon-Cave");
    EXPECT_EQ(text(entry.worldId.identifier), "Dungeon-Deep");
    EXPECT_EQ(text(entry.entranceName), "Mouth");
    EXPECT_EQ(descs(entry), "Dungeon-Deep 1/2;Dungeon-Lair 0/1;");

    // Inside the chain every exit portal leads on, whatever it names.
    originator.compoundWorldDescs = entry.compoundWorldDescs;
    context.originator = &originator;
    ExitPortalTarget second = portal("Interior-Inn");
    EXPECT_EQ(text(second.worldId.identifier), "Dungeon-Deep");
    EXPECT_EQ(descs(second), "Dungeon-Lair 0/1;");
    // The context already points to originator, so moving one world further takes only the new
    // list.
    originator.compoundWorldDescs = second.compoundWorldDescs;
    // This takes the last entry and leaves the list empty. Once an empty list is stored in the
    // originator, a portal's own world name counts again.
    ExitPortalTarget last = portal("Interior-Inn");
    EXPECT_EQ(text(last.worldId.identifier), "Dungeon-Lair");
    EXPECT_EQ(descs(last), "");
    originator.compoundWorldDescs = last.compoundWorldDescs;
    EXPECT_EQ(text(portal("Interior-Inn").worldId.identifier), "Interior-Inn") << "used up: the portal's own";
}

// The world read with its empty range is left out of the chain, rather than drawn a count from
// a wrapped span; the error in the file is logged.
TEST_F(CompoundWorlds, AWorldWhoseCountRangeEndsBelowItsStartIsLeftOut)
{
    // Whatever the draw, across several seeds.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        random.seed(seed);
        // The capture has to be in place before the portal is resolved, since the warning is
        // logged during that call. A new one for each seed keeps an earlier warning from
        // satisfying a later check.
        kjtest::StderrCapture capture;
        ExitPortalTarget entry = portal("Dungeon-Broken");
        EXPECT_EQ(text(entry.worldId.identifier), "Dungeon-Deep") << seed;
        EXPECT_EQ(descs(entry), "Dungeon-Deep 1/2;") << seed;
        EXPECT_NE(capture.take().find("WARNING: "), std::string::npos) << seed;
    }
}

TEST_F(CompoundWorlds, TheMappingTypeChoosesACompoundWithoutADraw)
{
    // The state before the first call, from which the expected number of draws is counted forward.
    const kj::Random before = random;
    ExitPortalTarget b = portal("Dungeon-Two", "Gate", "B");
    EXPECT_EQ(text(b.worldId.identifier), "Dungeon-B");
    EXPECT_EQ(text(b.entranceName), "EntryB");
    EXPECT_EQ(text(b.nameMappingType), "B");
    kj::Random one = before;
    one.nextU32(); // the count of its one world
    // The comparison draws from temporary copies, so neither generator advances and both can be
    // used for the next step.
    EXPECT_EQ(kj::Random(random).nextU32(), kj::Random(one).nextU32());

    // No compound has the type 'C', so one draw picks the compound and another its world's count.
    // Added to the single draw before, that makes three since the start.
    portal("Dungeon-Two", "Gate", "C");
    kj::Random three = one;
    three.nextU32();
    three.nextU32();
    EXPECT_EQ(kj::Random(random).nextU32(), kj::Random(three).nextU32()) << "the choice and the count";

    // A mapping set on the context takes precedence in the result: the portal asks for 'A' and
    // comes back with 'Night'.
    context.objectNameMapping = "Night";
    EXPECT_EQ(text(portal("Dungeon-Two", "Gate", "A").nameMappingType), "Night");
}

TEST_F(CompoundWorlds, InstancesOriginatorAndFailures)
{
    kj::Hash<kj::String, WorldModifier> modifiers;
    // The insert gives access to the stored modifier, so the flag is set on the table's entry
    // itself.
    modifiers.insert(kj::String("Interior-Inn"), WorldModifier())->hasMultipleInstances = true;
    context.worldModifiers = &modifiers;
    // Each resolved portal gets a new numbered instance as its identifier, while the filename
    // stays that of the shared world file.
    for (const char* expected : {"Interior-Inn-Instance-01", "Interior-Inn-Instance-02", "Interior-Inn-Instance-03"}) {
        const ExitPortalTarget t = portal("Interior-Inn");
        EXPECT_EQ(text(t.worldId.identifier), expected);
        EXPECT_EQ(text(t.worldId.filename), "Interior-Inn");
    }

    // No originator is set on the context yet, so there is no world to return to. This and the
    // empty world name are ordinary refusals: the call returns false and leaves the target as it
    // was.
    ExitPortalTarget untouched;
    EXPECT_FALSE(createExitPortals(kj::String("<ORIGINATOR>"), kj::String("Gate"), kj::String(), context, random,
                                   untouched))
        << "no originating world";
    EXPECT_FALSE(createExitPortals(kj::String(), kj::String("Gate"), kj::String(), context, random, untouched));
    EXPECT_TRUE(untouched.worldId.identifier.isEmpty());

    // The modifier for Interior-Inn still asks for multiple instances, yet going back must reach
    // the world the player came from and not open a fourth one.
    originator.worldId = WorldId("Interior-Inn");
    originator.entrancePosition.set(kj::Vector3<float>(1.0f, 2.0f, 3.0f));
    originator.objectNameMappingType = "Old";
    context.originator = &originator;
    // The entrance name comes from the portal itself, while the world, entrance position and
    // mapping type come from the originator.
    const ExitPortalTarget back = portal("<ORIGINATOR>", "Door");
    EXPECT_EQ(text(back.worldId.identifier), "Interior-Inn") << "no new instance";
    EXPECT_EQ(text(back.entranceName), "Door");
    EXPECT_EQ(text(back.nameMappingType), "Old");
    ASSERT_TRUE(back.entrancePosition.hasValue());

    // The originator is still set, but its chain is empty and so does not redirect the portal. A
    // world whose file is not there raises an exception, unlike the refusals above, which return
    // false.
    ExitPortalTarget missing;
    EXPECT_THROW(createExitPortals(kj::String("Dungeon-Missing"), kj::String("Gate"), kj::String(), context, random,
                                   missing),
                 kj::Exception);
}

} // namespace
