/*
 * Checks how pairs of shapes are allowed or refused, from filter words alone and without a physics
 * scene. For a simulated pair, decidePair weighs the kinds of body, the shader's verdict on the
 * words, and a callback that looks the pair up in a table of ignored pairs. That table is filled
 * by ignoreCollisionsBetween and counted down by ageIgnoredPairs, and the callback reads it
 * through a pointer, so later changes count at once. Scene queries have separate filters, which
 * share the family rule but not the table.
 */
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using kj::CollisionFilter;
using kj::FilterBodyKind;
using kj::FilterResult;
using kj::FilterWords;
using kj::IgnoredPairs;
using kj::QueryHitType;
namespace PairFlag = kj::PairFlag;

constexpr uint32_t kNone = 0xFFFFFFFFu; // an id word of -1
constexpr uint32_t kCharacters = uint32_t(CollisionFilter::Characters);
constexpr uint32_t kEnvironment = uint32_t(CollisionFilter::Environment);
constexpr uint32_t kObjects = uint32_t(CollisionFilter::Objects);
constexpr uint32_t kSensors = uint32_t(CollisionFilter::Sensors);
constexpr uint32_t kAll = uint32_t(CollisionFilter::All);

// Id and family default to -1, which matches nothing: two shapes without ids are judged by their
// groups alone instead of passing for one entity.
FilterWords words(uint32_t group, uint32_t mask, uint32_t id = kNone, uint32_t family = kNone)
{
    return FilterWords{group, mask, id, family};
}

// Groups must meet both ways, each mask holding a bit of the other's group. A pair is also refused
// when the ids are equal, when one side's family is the other's id, or when both have the same
// family. A trigger pair needs the report bit on either side as well, and gets Default where a
// contact gets Callback.
TEST(PhysicsFilter, ShaderDecidesByFamilyGroupsTriggersAndPushing)
{
    struct Case {
        const char* name;
        bool aTrigger;
        FilterWords a;
        bool bTrigger;
        FilterWords b;
        FilterResult result;
        uint32_t pairFlags;
    } cases[] = {
        {"groups meet both ways", false, words(kObjects, kAll, 1), false, words(kEnvironment, kAll, 2), FilterResult::Callback,
         0x60D},
        {"no ids: groups alone", false, words(kObjects, kAll), false, words(kObjects, kAll), FilterResult::Callback, 0x60D},
        {"a's mask misses b", false, words(kObjects, kCharacters, 1), false, words(kEnvironment, kAll, 2),
         FilterResult::Suppress, 0},
        {"b's mask misses a", false, words(kObjects, kAll, 1), false, words(kEnvironment, kCharacters, 2),
         FilterResult::Suppress, 0},
        {"same entity", false, words(kObjects, kAll, 7), false, words(kObjects, kAll, 7), FilterResult::Suppress, 0},
        {"b's family is a", false, words(kObjects, kAll, 7), false, words(kObjects, kAll, 8, 7), FilterResult::Suppress, 0},
        {"a's family is b", false, words(kObjects, kAll, 8, 7), false, words(kObjects, kAll, 7), FilterResult::Suppress, 0},
        {"one family", false, words(kObjects, kAll, 8, 7), false, words(kObjects, kAll, 9, 7), FilterResult::Suppress, 0},
        {"trigger without the report bit", true, words(kSensors, kAll, 1), false, words(kCharacters, kAll, 2),
         FilterResult::Suppress, 0},
        {"trigger, report bit on the trigger", true, words(kSensors | kj::kCollisionReportsTriggers, kAll, 1), false,
         words(kCharacters, kAll, 2), FilterResult::Default, 0x414},
        {"trigger, report bit on the other", false, words(kCharacters | kj::kCollisionReportsTriggers, kAll, 2), true,
         words(kSensors, kAll, 1), FilterResult::Default, 0x414},
        {"trigger of the same entity", true, words(kSensors | kj::kCollisionReportsTriggers, kAll, 1), false,
         words(kCharacters, kAll, 1), FilterResult::Suppress, 0},
        {"trigger outside the groups", true, words(kSensors | kj::kCollisionReportsTriggers, kObjects, 1), false,
         words(kCharacters, kAll, 2), FilterResult::Suppress, 0},
        {"a pushes up", false, words(kObjects | kj::kCollisionPushesUp, kAll, 1), false, words(kCharacters, kAll, 2),
         FilterResult::Callback, 0x60F},
        {"b pushes up", false, words(kCharacters, kAll, 2), false, words(kObjects | kj::kCollisionPushesUp, kAll, 1),
         FilterResult::Callback, 0x60F},
        {"pushing against the player", false, words(kObjects | kj::kCollisionPushesUp, kAll, 1), false,
         words(kCharacters | kj::kCollisionPlayer, kAll, 2), FilterResult::Callback, 0x60D},
        {"the player against pushing", false, words(kCharacters | kj::kCollisionPlayer, kAll, 2), false,
         words(kObjects | kj::kCollisionPushesUp, kAll, 1), FilterResult::Callback, 0x60D},
        {"two pushing, no player", false, words(kObjects | kj::kCollisionPushesUp, kAll, 1), false,
         words(kObjects | kj::kCollisionPushesUp, kAll, 2), FilterResult::Callback, 0x60F},
    };
    // Ties the literals in the table to the named flags. A pair in which one side pushes up gets
    // 0x60F, the contact flags plus bit 0x2, unless a side carries the player bit; a suppressed
    // pair gets no flags.
    static_assert(PairFlag::TriggerDefault == 0x414 && PairFlag::ContactDefault == 0x60D);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::PairFilter filter = kj::physicsFilterShader(c.aTrigger, c.a, c.bTrigger, c.b);
        EXPECT_EQ(filter.result, c.result);
        EXPECT_EQ(filter.pairFlags, c.pairFlags);
    }
}

// At least one side has to be dynamic for a pair to be kept, whatever its words say.
TEST(PhysicsFilter, StaticAndKinematicBodiesNeverMeetEachOther)
{
    struct Case {
        FilterBodyKind a, b;
        bool suppressed;
    } cases[] = {
        {FilterBodyKind::Static, FilterBodyKind::Static, true},
        {FilterBodyKind::Static, FilterBodyKind::Kinematic, true},
        {FilterBodyKind::Kinematic, FilterBodyKind::Static, true},
        {FilterBodyKind::Kinematic, FilterBodyKind::Kinematic, true},
        {FilterBodyKind::Static, FilterBodyKind::Dynamic, false},
        {FilterBodyKind::Kinematic, FilterBodyKind::Dynamic, false},
        {FilterBodyKind::Dynamic, FilterBodyKind::Dynamic, false},
    };
    // An empty table, so that a suppressed pair in this test cannot be the callback's doing.
    IgnoredPairs none;
    kj::CustomSimulationFilterCallback callback(&none);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.a) * 10 + int(c.b));
        EXPECT_EQ(kj::isSuppressedByKind(c.a, c.b), c.suppressed);
        // Even a trigger that reports touches.
        kj::FilterObject a{words(kSensors | kj::kCollisionReportsTriggers, kAll, 1), true, c.a};
        kj::FilterObject b{words(kObjects, kAll, 2), false, c.b};
        // The words let this trigger pair through, so the kind of body alone decides. Kept pairs
        // come out as Default, the shader's answer for a trigger.
        EXPECT_EQ(kj::decidePair(a, b, callback).result, c.suppressed ? FilterResult::Suppress : FilterResult::Default);
    }
}

TEST(PhysicsFilter, IgnoredPairsSuppressThroughEitherIdOfEitherSide)
{
    IgnoredPairs pairs;
    kj::CustomSimulationFilterCallback callback(&pairs);
    // Nothing ignored: the shader's decision stands.
    EXPECT_EQ(callback.pairFound(words(kObjects, kAll, 1), words(kObjects, kAll, 2)), FilterResult::Default);

    // Files 20 under key 10 for 30 steps; the 30 is a count and has nothing to do with entity 30
    // in the rows below. The callback was made before this call and still sees the entry.
    kj::ignoreCollisionsBetween(pairs, 10, 20, 30);
    struct Case {
        const char* name;
        FilterWords a, b;
        FilterResult result;
    } cases[] = {
        {"a then b", words(kObjects, kAll, 10), words(kObjects, kAll, 20), FilterResult::Suppress},
        {"b then a (found through b's partner list)", words(kObjects, kAll, 20), words(kObjects, kAll, 10),
         FilterResult::Suppress},
        {"a shape of b's family", words(kObjects, kAll, 10), words(kObjects, kAll, 21, 20), FilterResult::Suppress},
        {"a shape of a's family", words(kObjects, kAll, 11, 10), words(kObjects, kAll, 20), FilterResult::Suppress},
        {"a and someone else", words(kObjects, kAll, 10), words(kObjects, kAll, 30), FilterResult::Default},
        {"strangers", words(kObjects, kAll, 40), words(kObjects, kAll, 50), FilterResult::Default},
    };
    // Each row asks the callback directly, then through decidePair with two dynamic solid bodies,
    // where the shader answers Callback and the callback's result replaces it. Suppression also
    // clears the contact flags.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callback.pairFound(c.a, c.b), c.result);
        kj::FilterObject a{c.a, false, FilterBodyKind::Dynamic};
        kj::FilterObject b{c.b, false, FilterBodyKind::Dynamic};
        kj::PairFilter decision = kj::decidePair(a, b, callback);
        EXPECT_EQ(decision.result, c.result);
        EXPECT_EQ(decision.pairFlags, c.result == FilterResult::Default ? 0x60Du : 0u);
    }
}

// The table as {key: [(partner, steps left)]}.
std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> contentsOf(const IgnoredPairs& pairs)
{
    // A std::map sorts the keys, so comparisons do not depend on the order of the hash table. The
    // order of partners within a list is kept and does count.
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> contents;
    for (const IgnoredPairs::Entry& entry : pairs) {
        // Indexing creates the key even for an empty list, so a list left behind without partners
        // would show up in a comparison.
        auto& list = contents[entry.key];
        for (const kj::IgnoredPair& pair : entry.value)
            list.emplace_back(pair.otherEntityId, pair.stepsLeft);
    }
    return contents;
}

TEST(PhysicsFilter, IgnoringAPairAgainReplacesItsStepsUnderWhicheverIdListsIt)
{
    IgnoredPairs pairs;
    kj::ignoreCollisionsBetween(pairs, 1, 2, 30);
    // The pair is already listed, so its steps go from 30 to 5 and no second entry appears, even
    // though the new count is lower.
    kj::ignoreCollisionsBetween(pairs, 1, 2, 5);
    kj::ignoreCollisionsBetween(pairs, 1, 3, 100);
    // 4 has no list but 1 has: 4 joins 1's list. Neither 5 nor 2 has one: a new list under 5.
    kj::ignoreCollisionsBetween(pairs, 4, 1, 7);
    kj::ignoreCollisionsBetween(pairs, 5, 2, 9);
    using Contents = std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>;
    EXPECT_EQ(contentsOf(pairs), (Contents{{1, {{2, 5}, {3, 100}, {4, 7}}}, {5, {{2, 9}}}}));
    // A new list starts with room for 4 partners, kept while it has no more.
    EXPECT_EQ(pairs.find(5)->capacity(), 4);
    EXPECT_EQ(pairs.find(1)->capacity(), 4);
}

TEST(PhysicsFilter, AnEntryGivenNStepsHoldsForTheNextNStepsThenItsListGoes)
{
    IgnoredPairs pairs;
    kj::CustomSimulationFilterCallback callback(&pairs);
    kj::ignoreCollisionsBetween(pairs, 1, 2, 3);
    kj::ignoreCollisionsBetween(pairs, 1, 3, 1);
    kj::ignoreCollisionsBetween(pairs, 1, 4, 2);
    kj::ignoreCollisionsBetween(pairs, 5, 6, 0); // still covers the next step
    using Contents = std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>;

    // The first ageing takes 2 from 3 steps to 2 and 4 from 2 to 1. Partner 3 had one step and
    // goes, and key 5 goes with its single entry.
    kj::ageIgnoredPairs(pairs);
    // 3 expired: the last entry (4) took its place.
    EXPECT_EQ(contentsOf(pairs), (Contents{{1, {{2, 2}, {4, 1}}}}));
    kj::ageIgnoredPairs(pairs);
    EXPECT_EQ(contentsOf(pairs), (Contents{{1, {{2, 1}}}}));
    // With one step left the pair is still suppressed, here asked with the ids the other way
    // round. The third ageing then removes it, so an entry given 3 steps outlasts two ageings.
    EXPECT_EQ(callback.pairFound(words(kObjects, kAll, 2), words(kObjects, kAll, 1)), FilterResult::Suppress);
    kj::ageIgnoredPairs(pairs);
    EXPECT_TRUE(pairs.isEmpty());
    EXPECT_EQ(callback.pairFound(words(kObjects, kAll, 2), words(kObjects, kAll, 1)), FilterResult::Default);
    kj::ageIgnoredPairs(pairs);
    EXPECT_TRUE(pairs.isEmpty());
}

TEST(PhysicsFilter, AgeingExaminesTheEntryMovedIntoAnExpiredPlace)
{
    IgnoredPairs pairs;
    kj::ignoreCollisionsBetween(pairs, 1, 2, 1);
    kj::ignoreCollisionsBetween(pairs, 1, 3, 5);
    kj::ignoreCollisionsBetween(pairs, 1, 4, 1);
    // Place 0 is examined until an entry stays: 2 expires and 4 moves in, 4 expires and 3 moves
    // in, and 3 goes from 5 to 4. Stepping on after the first move would leave 4 behind with no
    // steps.
    kj::ageIgnoredPairs(pairs);
    // 4 moved into 2's place and expired there too.
    using Contents = std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>;
    EXPECT_EQ(contentsOf(pairs), (Contents{{1, {{3, 4}}}}));
}

TEST(PhysicsFilter, QueryFiltersSkipIgnoredBodiesOwnFamilyAndOtherGroups)
{
    const int32_t ignored[] = {5, 6};
    kj::CustomQueryFilterCallback ray(ignored, 2);
    kj::CustomQueryFilterCallback rayWithoutList(nullptr, 0);
    // The same query is put to a ray filter with an ignore list, a ray filter without one, and the
    // batch shader. The batch shader takes no body id and answers Touch where the rays answer
    // Block.
    struct Case {
        const char* name;
        FilterWords query;
        int32_t actorId;
        FilterWords shape;
        QueryHitType ray, rayWithoutList, batch;
    } cases[] = {
        {"mask meets group", words(kAll, kEnvironment), 9, words(kEnvironment, kAll, 9), QueryHitType::Block,
         QueryHitType::Block, QueryHitType::Touch},
        {"mask misses group", words(kAll, kObjects), 9, words(kEnvironment, kAll, 9), QueryHitType::None,
         QueryHitType::None, QueryHitType::None},
        {"an ignored body", words(kAll, kEnvironment), 6, words(kEnvironment, kAll, 6), QueryHitType::None,
         QueryHitType::Block, QueryHitType::Touch},
        {"the terrain (-1) is never ignored", words(kAll, kEnvironment), -1, words(kEnvironment, kAll), QueryHitType::Block,
         QueryHitType::Block, QueryHitType::Touch},
        {"the query's own entity", words(kAll, kEnvironment, 9), 9, words(kEnvironment, kAll, 9), QueryHitType::None,
         QueryHitType::None, QueryHitType::None},
        {"the query's family", words(kAll, kEnvironment, 9, 3), 8, words(kEnvironment, kAll, 8, 3), QueryHitType::None,
         QueryHitType::None, QueryHitType::None},
        {"ids 0 (as rays pass them) skip shapes of id 0", words(kAll, kEnvironment, 0, 0), 0, words(kEnvironment, kAll, 0),
         QueryHitType::None, QueryHitType::None, QueryHitType::None},
        {"ids 0 pass other shapes", words(kAll, kEnvironment, 0, 0), 9, words(kEnvironment, kAll, 9), QueryHitType::Block,
         QueryHitType::Block, QueryHitType::Touch},
    };
    // The query's mask is tested against the shape's group. The family rule is the one used for
    // pairs, so a query with id 0 skips shapes of id 0, while -1 would match none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ray.preFilter(c.query, c.actorId, c.shape), c.ray);
        EXPECT_EQ(rayWithoutList.preFilter(c.query, c.actorId, c.shape), c.rayWithoutList);
        EXPECT_EQ(kj::batchQueryPreFilterShader(c.query, c.shape), c.batch);
    }
    EXPECT_EQ(ray.postFilter(), QueryHitType::None);
}

} // namespace
