// World parameters: the settings text and its defaults, the sun angle, dream selection, the seed
// and the copies of the tables the parameters hold.
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"
#include "world/WorldParams.h"
#include "world/WorldRoadSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>

namespace {

// Checks what WorldParams holds after a parse and after a copy, and what is computed from it: the
// sun angle, the base seed, the matching dream and the road settings. Small texts go through
// parseText, while the game's settings file goes through ConfigParser, one pass for each record.
// The tests share no state, since each builds its own parameters. Two results depend on order:
// findDream gives the first recipe in the array that matches, and roadSettingsOf gives the width
// that a lookup finds when a key was inserted twice.
template <class T>
void parseText(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

// Keeps the order of the names, which matters for consumed items: a recipe looks at the end of
// that list.
kj::Array<kj::String> strings(std::initializer_list<const char*> names)
{
    kj::Array<kj::String> list;
    for (const char* name : names)
        list.emplace(name);
    return list;
}

TEST(WorldParams, AnEmptyBlockGivesTheDefaults)
{
    WorldParams params;
    parseText(params, "{ }");
    EXPECT_FALSE(params.seed.hasValue());
    EXPECT_EQ(params.tileScale, 1.0f);
    EXPECT_EQ(params.regionSize.x, 32);
    EXPECT_EQ(params.regionSize.y, 32);
    EXPECT_EQ(params.gravity.z, -9.81f);
    EXPECT_EQ(params.waterTextureName, "Water-01");
    EXPECT_EQ(params.roadSubdivisionCount, 2);
    EXPECT_EQ(params.time.count(), 0);
    EXPECT_EQ(params.dreamRecipes.count(), 0);
    EXPECT_EQ(params.background.count(), 0);
    EXPECT_EQ(params.landmarkEntitySpawners.count(), 0);
    EXPECT_EQ(params.biomeEntitySpawners.count(), 0);

    // The same object is parsed into again. The 'Default' entry gives a sunrise but no sunset, so
    // the sunset of 21 below comes from the defaults of TimeParams, not from the text.
    parseText(params, "{ seed = 1234 time = { 'Default' : { timeOfSunrise = 6 startTimeOfDay = 9 } } }");
    ASSERT_TRUE(params.seed.hasValue());
    EXPECT_EQ(params.baseSeed(), 1234);
    const TimeParams* time = params.time.find("Default");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->timeOfSunrise, 6.0f);
    EXPECT_EQ(time->timeOfSunset, 21.0f);
    ASSERT_TRUE(time->startTimeOfDay.hasValue());
    EXPECT_EQ(*time->startTimeOfDay, 9.0f);
}

// The seed is bracketed by two readings of the same clock, taken right before and after the call.
// Comparing with a single reading would fail whenever a second boundary fell between the two.
TEST(WorldParams, WithoutASeedTheClockGivesIt)
{
    const WorldParams params;
    // The whole seconds of the system clock (std::time may read a coarser clock).
    const auto seconds = [] {
        return int32_t(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    };
    const int32_t before = seconds();
    const int32_t seed = params.baseSeed();
    const int32_t after = seconds();
    EXPECT_TRUE(seed >= before && seed <= after) << seed;
}

// The day maps to 0 to 180 degrees and the night to 180 to 360, each stretched over its own
// length. With the default sunrise at 7 and sunset at 21 the day has 14 hours and the night 10.
// Midnight lies 3 hours into the night, so the angle is 180 + 180 * 3 / 10 = 234, and hour 6 lies
// 9 hours in, which gives 342.
TEST(TimeParams, SunAngleOverTheDayAndAcrossMidnight)
{
    TimeParams shifted;
    // A sunset above 24 means the next day, so hour 0 must be taken as 24 here: 4 of the 8 day
    // hours have passed, which gives 90. Hour 12 counts as 36, which is 8 of the 16 night hours
    // after 28, hence 270.
    shifted.timeOfSunrise = 20.0f; // a day across midnight: 20 to 4
    shifted.timeOfSunset = 28.0f;
    TimeParams still;
    // A day of no length must not lead to a division by zero. The night then lasts 24 hours, so
    // hour 19 is 12 hours in and gives 270, while hour 7 itself counts as sunrise and gives 0.
    still.timeOfSunset = 7.0f; // sunrise and sunset at once
    struct Case {
        const char* what;
        const TimeParams* time;
        float hour;
        float angle;
    };
    const TimeParams defaults;
    const Case cases[] = {
        {"at sunrise", &defaults, 7.0f, 0.0f},
        {"at sunset", &defaults, 21.0f, 180.0f},
        {"mid-day", &defaults, 14.0f, 90.0f},
        {"midnight", &defaults, 0.0f, 234.0f},
        {"midnight as 24", &defaults, 24.0f, 234.0f},
        {"just before sunrise", &defaults, 6.0f, 342.0f},
        {"a negative hour wraps", &defaults, -1.0f, 180.0f + 180.0f * 2.0f / 10.0f},
        {"day across midnight, at 0", &shifted, 0.0f, 90.0f},
        {"day across midnight, night", &shifted, 12.0f, 270.0f},
        {"no day, at sunrise", &still, 7.0f, 0.0f},
        {"no day, half a night on", &still, 19.0f, 270.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tolerance allows for float rounding in the divisions, as with 180 * 3 / 10; a wrong
        // branch or a missed wrap is off by whole degrees.
        EXPECT_NEAR(c.time->sunAngle(c.hour), c.angle, 1e-3f);
    }
}

// A recipe with n required items is held against the last n consumed ones, in either order, and
// each consumed item can serve one requirement only. A star ends the literal part of a name, so
// what follows it is not compared. Flags are a separate condition that must hold as well.
TEST(DreamRecipe, TheFirstRecipeWhoseItemsAndFlagsMatch)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> required;
        std::initializer_list<const char*> consumed;
        bool matched;
    };
    // The case with 'Mush*' and 'MushroomRed' shows why taking the first fit is not enough. If the
    // wildcard took MushroomRed, the exact name would be left with MushroomBlue and fail, although
    // giving the wildcard MushroomBlue satisfies both. In the 'used twice' case the two Apples
    // leave 'Mushroom*' without a partner. 'Apple' followed by 'Bread' fails a recipe for one
    // Apple, because only Bread is looked at.
    const Case cases[] = {
        {"wildcard and exact name", {"Mushroom*", "Apple"}, {"Bread", "Apple", "MushroomRed"}, true},
        {"either order", {"Mushroom*", "Apple"}, {"MushroomRed", "Apple"}, true},
        {"a name used twice", {"Mushroom*", "Apple"}, {"Apple", "Apple"}, false},
        {"only the last items count", {"Apple"}, {"Apple", "Bread"}, false},
        {"too few items", {"Apple", "Bread"}, {"Apple"}, false},
        {"a wildcard taken first must not block an exact name", {"Mush*", "MushroomRed"}, {"MushroomRed", "MushroomBlue"}, true},
        {"a bare star matches anything", {"*"}, {"Stone"}, true},
        {"the prefix is the text before the first star", {"Ap*le*"}, {"Apricot"}, true},
        {"nothing required", {}, {}, true},
    };
    const kj::Set<kj::String> noFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DreamRecipe recipe;
        recipe.requiredItems = strings(c.required);
        EXPECT_EQ(recipe.isMatched(strings(c.consumed), noFlags), c.matched);
    }

    kj::Array<DreamRecipe> recipes;
    // The second recipe requires nothing and so matches whatever was consumed, which keeps the
    // third from being reached. The first one depends on its flag alone.
    parseText(recipes, "[ { world = 'Dream-Marsh' entrance = 'Shore' requiredFlags = ['Ferry Paid'] }"
                       "  { textSequence = 'Dream-Plain' }"
                       "  { world = 'Never' } ]");
    ASSERT_EQ(recipes.count(), 3);
    kj::Set<kj::String> flags;
    // The result points into the array that was passed in, so it can be compared with the address
    // of an element and is good only while that array stays as it is.
    EXPECT_EQ(findDream(recipes, {}, flags), &recipes[1]) << "a missing flag skips the first";
    flags.insert("Ferry Paid");
    EXPECT_EQ(findDream(recipes, {}, flags), &recipes[0]);
    EXPECT_EQ(findDream(kj::Array<DreamRecipe>(), {}, flags), nullptr);
}

// Runs both the copy constructor and assignment over parameters that hold tables, arrays inside
// table entries, optionals and strings. Assignment gets a target that is already filled, since it
// must also drop what was there.
TEST(WorldParams, CopiesOfTheTablesAndRecipes)
{
    struct Case {
        const char* what;
        int entries;        // entries of the source table
        int targetEntries;  // entries already in the target
        int copyCapacity;   // capacity of a copy-constructed table
        int assignCapacity; // capacity of the target after assignment
    };
    // A copy-constructed table gets the entry count rounded up to a power of two, so 5 entries
    // give 8. An assigned table keeps its room when that is enough: the target with 6 old entries
    // has grown to 8 and stays at 8 for 2 new ones, and the one with 3 stays at 4 when emptied.
    const Case cases[] = {
        {"one entry", 1, 0, 1, 1},
        {"five entries", 5, 0, 8, 8},
        {"into a larger table", 2, 6, 2, 8},
        {"an empty source empties the target and keeps its room", 0, 3, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldParams source;
        for (int i = 0; i < c.entries; ++i)
            source.roadModifiers.insert(kj::String(("Road" + std::to_string(i)).c_str()), RoadModifier())->width = float(i + 1);
        source.dreamRecipes.emplace().world = "Dream-Marsh";
        // insert gives access to the stored entry, so the field is set in the table itself and not
        // in the temporary that was passed.
        source.time.insert("Default", TimeParams())->startTimeOfDay = 9.0f;
        source.background.insert("Default", GenBackground())->groups.emplace().objectCount = 7;
        source.biomeEntitySpawners.insert("Forest", DisposableEntitySpawner())->spawns.emplace().templateName = "Wolf";
        source.landmarkEntitySpawners.insert("Ferry", DisposableEntitySpawner())->spawnedEntities.append(12);

        const WorldParams copy(source);
        EXPECT_EQ(copy.roadModifiers.count(), c.entries);
        EXPECT_EQ(copy.roadModifiers.capacity(), c.copyCapacity);

        // The target shares the key 'Default' in its time table and has an unrelated key in its
        // background table. After assignment each must hold one entry, so neither a merge nor a
        // second 'Default' would pass.
        WorldParams target;
        for (int i = 0; i < c.targetEntries; ++i)
            target.roadModifiers.insert(kj::String(("Old" + std::to_string(i)).c_str()), RoadModifier());
        target.dreamRecipes.emplace();
        target.dreamRecipes.emplace();
        target.time.insert("Default", TimeParams());
        target.background.insert("Old", GenBackground());
        target = source;
        EXPECT_EQ(target.roadModifiers.count(), c.entries);
        EXPECT_EQ(target.roadModifiers.capacity(), c.assignCapacity);
        EXPECT_EQ(target.roadModifiers.find("Old0"), nullptr);
        for (int i = 0; i < c.entries; ++i) {
            const RoadModifier* road = target.roadModifiers.find(kj::String(("Road" + std::to_string(i)).c_str()));
            ASSERT_NE(road, nullptr);
            EXPECT_EQ(road->width, float(i + 1));
            EXPECT_EQ(copy.roadModifiers.find(kj::String(("Road" + std::to_string(i)).c_str()))->width, float(i + 1));
        }
        ASSERT_EQ(target.dreamRecipes.count(), 1);
        // Unlike the hash tables, the array does not keep its larger room: it held two recipes
        // before and ends with a capacity of exactly one.
        EXPECT_EQ(target.dreamRecipes.capacity(), 1);
        EXPECT_EQ(target.dreamRecipes[0].world, "Dream-Marsh");
        ASSERT_EQ(target.time.count(), 1);
        EXPECT_EQ(*target.time.find("Default")->startTimeOfDay, 9.0f);
        ASSERT_EQ(target.background.count(), 1);
        EXPECT_EQ(target.background.find("Old"), nullptr);
        EXPECT_EQ(target.background.find("Default")->groups[0].objectCount, 7);
        EXPECT_EQ(target.biomeEntitySpawners.find("Forest")->spawns[0].templateName, "Wolf");
        EXPECT_EQ(target.landmarkEntitySpawners.find("Ferry")->spawnedEntities[0], 12);

        // The copies are their own.
        source.dreamRecipes[0].world = "Changed";
        EXPECT_EQ(copy.dreamRecipes[0].world, "Dream-Marsh");
        // These changes are made one level down, in arrays inside table entries. Copies that
        // shared those inner arrays would pass the checks above and fail here.
        source.background.find("Default")->groups[0].objectCount = 1;
        source.biomeEntitySpawners.find("Forest")->spawns[0].templateName = "Bear";
        EXPECT_EQ(copy.background.find("Default")->groups[0].objectCount, 7);
        EXPECT_EQ(target.biomeEntitySpawners.find("Forest")->spawns[0].templateName, "Wolf");
    }
}

} // namespace

namespace {

TEST(WorldParams, TheGamesSettingsFileGivesItsRecordsAndTheDefaults)
{
    kj::WinFileSystem disk;
    ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-World.txt", &disk);
    WorldParams params;
    parser.parse(&params);
    // The file is read twice because a parse call takes one target; the minimap record gets a
    // parser and a pass of its own.
    ConfigParser minimapParser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-World.txt", &disk);
    MinimapParams minimap;
    minimapParser.parse(&minimap);

    EXPECT_FALSE(params.seed.hasValue()) << "every new game draws its own";
    EXPECT_EQ(params.roadTurnCost, 2.0f);
    EXPECT_EQ(params.noiseTextureSize, 128) << "not given: the default";
    const TimeParams* fallback = params.time.find("Default");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->timeOfSunset, 21.0f);

    const WorldModifier* crypt = params.worldModifiers.find("Interior-Crypt");
    ASSERT_NE(crypt, nullptr);
    EXPECT_TRUE(crypt->hasMultipleInstances);
    EXPECT_EQ(crypt->shadowMaxRange, 0.0f);
    EXPECT_TRUE(crypt->isPlayerHudDisplayed);
    const WorldModifier* dream = params.worldModifiers.find("Dream-Marsh");
    ASSERT_NE(dream, nullptr);
    EXPECT_TRUE(dream->isDreamWorld);
    ASSERT_TRUE(dream->gravity.hasValue());
    EXPECT_EQ(params.landmarkModifiers.find("Landmark-Crypt")->landscapeId, LandscapeId::Grass);
    EXPECT_FALSE(*params.areaModifiers.find("Ferry Landing")->isHostile);
    EXPECT_EQ(params.roadModifiers.find("Road")->width, 4.0f);

    const GenBackground* background = params.background.find("Default");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->waterTextureName, "Water-01") << "not given: the default";
    ASSERT_EQ(background->groups.count(), 1);
    EXPECT_EQ(background->groups[0].objectCount, 24);
    EXPECT_EQ(background->groups[0].distanceRange.y, 120.0f);
    // The spawner of a group is held through a pointer that can be empty, so it must be checked
    // before its fields are read.
    ASSERT_TRUE(background->groups[0].spawner);
    EXPECT_EQ(background->groups[0].spawner->name, "Mountain-Far");
    EXPECT_EQ(background->groups[0].spawner->snapMode, SpawnerSnapMode::Water);
    EXPECT_EQ(params.background.find("Interior-Crypt")->waterTextureName, "Water-Dark");
    // The crypt's background has no groups while 'Default' has one: the two are separate records.
    EXPECT_EQ(params.background.find("Interior-Crypt")->groups.count(), 0);

    const DisposableEntitySpawner* herons = params.landmarkEntitySpawners.find("Landmark-Ferry");
    ASSERT_NE(herons, nullptr);
    EXPECT_EQ(herons->replenishInterval, 600.0f);
    EXPECT_EQ(herons->spawnRangeBiome.x, 5.0f) << "not given: the default";
    EXPECT_EQ(herons->spawnIndex, -1);
    ASSERT_EQ(herons->spawns.count(), 1);
    EXPECT_EQ(herons->spawns[0].countRange.y, 3);
    const DisposableEntitySpawner* wolves = params.biomeEntitySpawners.find("Forest");
    ASSERT_NE(wolves, nullptr);
    ASSERT_EQ(wolves->spawns.count(), 2) << "wolves by night, deer by day";
    EXPECT_EQ(wolves->spawns[0].bossTemplateName, "WolfLeader");
    EXPECT_EQ(wolves->spawns[0].activeTimeRange.x, 20.0f);
    EXPECT_EQ(wolves->spawns[1].templateName, "Deer");
    EXPECT_TRUE(wolves->spawns[1].bossTemplateName.isEmpty());
    EXPECT_EQ(wolves->spawnRangeBiome.y, 40.0f);
    EXPECT_EQ(wolves->activeSpawns.count(), 0);

    // The dreams: the marsh wants the ferry paid, else a mushroom gives the lantern text; three
    // ales make the floor sway.
    ASSERT_EQ(params.dreamRecipes.count(), 3);
    kj::Set<kj::String> flags;
    kj::Array<kj::String> eaten;
    eaten.emplace("Eel");
    eaten.emplace("MushroomRed");
    // Both recipes accept these items, so the flag decides. Without it the first is skipped and
    // the second wins; once it is set, the first wins by its place in the array.
    EXPECT_EQ(findDream(params.dreamRecipes, eaten, flags), &params.dreamRecipes[1]);
    flags.insert("Ferry Paid");
    EXPECT_EQ(findDream(params.dreamRecipes, eaten, flags), &params.dreamRecipes[0]);
    kj::Array<kj::String> drunk;
    for (int32_t i = 0; i < 3; ++i)
        drunk.emplace("MarshAle");
    // The ferry flag is still set, so it is the items that make the first recipe fail here. The
    // search then passes the second and ends at the third.
    EXPECT_EQ(findDream(params.dreamRecipes, drunk, flags), &params.dreamRecipes[2]);
    EXPECT_EQ(params.dreamRecipes[2].textSequence, "AleDream");

    EXPECT_EQ(minimap.fogCellSize, 8.0f);
    EXPECT_EQ(minimap.areaWidth, 540);
    EXPECT_EQ(minimap.position.x, 150.0f);
    EXPECT_EQ(minimap.position.y, 130.0f);
    EXPECT_EQ(minimap.pitch, 40.0f);
    EXPECT_EQ(minimap.scale, 0.4f);
    EXPECT_EQ(minimap.rotation, 0.0f);
    EXPECT_EQ(minimap.maxTrailCells, 24);
}

} // namespace

namespace {

// roadSettingsOf turns the table of modifiers into a table of widths by road type and takes the
// other road fields over. A given 0, as for roadSubdivisionCount, must arrive as 0, and the main
// map dimension, which the text leaves out, as its default of 100.
TEST(WorldParams, TheRoadSettingsCarryTheRoadFieldsAndTheWidthAModifierLookupFinds)
{
    WorldParams params;
    parseText(params, "{ roadTurnCost = 3 sideRoadMapDimensions = 250 roadSubdivisionCount = 0 "
                      "roadWorldHeightCostRange = (1, 9) roadModifiers = { 'RoadMain' : { width = 6 } } }");
    // Inserting a key that is already there does not overwrite the parsed width of 6; it adds a
    // newer entry that hides it. The settings must end with one width for the key, and it must be
    // the 8 that find gives.
    params.roadModifiers.insert(kj::String("RoadMain"), RoadModifier())->width = 8.0f;
    const RoadSettings s = roadSettingsOf(params);
    EXPECT_EQ(s.roadTurnCost, 3.0f);
    EXPECT_EQ(s.sideRoadMapDimensions, 250);
    EXPECT_EQ(s.mainRoadMapDimensions, 100);
    EXPECT_EQ(s.roadSubdivisionCount, 0);
    EXPECT_EQ(s.roadWorldHeightCostRange, (kj::Vector2<float>(1.0f, 9.0f)));
    EXPECT_EQ(s.roadTypeWidths.count(), 1);
    ASSERT_NE(s.roadTypeWidths.find("RoadMain"), nullptr);
    EXPECT_EQ(*s.roadTypeWidths.find("RoadMain"), params.roadModifiers.find("RoadMain")->width);
    EXPECT_EQ(*s.roadTypeWidths.find("RoadMain"), 8.0f); // the newer entry is found first
}

} // namespace
