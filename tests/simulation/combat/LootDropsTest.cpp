// Loot: how many pick-ups creatures and objects leave, which table entry a draw picks, how a
// thrown entity is placed and turned, and the pair it files against its thrower.
#include "simulation/combat/LootDrops.h"

#include "../CombatSupport.h"

#include <set>

namespace {

using kjtest::CombatTest;

// Calls dropLoot and the throwing functions directly and reads the result from the factory's spawn
// descriptions. The table only grows during a test, so everything is counted from a slot noted
// beforehand.
class LootDrops : public CombatTest {
protected:
    // The loot descriptions registered since the table had `before` slots.
    int32_t lootSince(int32_t before) const
    {
        // Goes by slot number, skips empty slots and counts only names that begin with LootDrop,
        // so other things filed in between do not disturb the result.
        int32_t count = 0;
        for (int32_t i = before; i < factory->spawnInfos.count(); ++i)
            if (const SpawnEntityInfo* info = factory->spawnInfos[i].get())
                if (info->templateName.startsWith("LootDrop"))
                    ++count;
        return count;
    }
    // The counts of one hundred drops of a character of the given kind.
    std::set<int32_t> counts(bool isCritical, bool fodder, bool giant)
    {
        const int32_t id = spawn("Villager");
        // The motion data is a local object passed by pointer, not the villager's own component,
        // so the kind of character can be changed without another template.
        CharacterMotionComponent motion;
        motion.isFodderCharacter = fodder;
        motion.isGiantCharacter = giant;
        InstanceComponent instance;
        std::set<int32_t> seen;
        for (int32_t i = 0; i < 100; ++i) {
            const int32_t before = factory->spawnInfos.count();
            dropLoot(isCritical, id, *get<TransformComponent>(id), instance, &motion, nullptr, *factory, physics,
                     random);
            // A set keeps just the distinct counts. It shows which results are possible, not how
            // often each one came up.
            seen.insert(lootSince(before));
        }
        return seen;
    }
};

TEST_F(LootDrops, CountsByKindOfCharacterAndCause)
{
    // A fixed seed makes the hundred draws repeatable; with a random one a rare count might be
    // missing and the exact sets below would fail now and then.
    random.seed(12345);
    // A count of 2 is not in the expected set: a normal death leaves 1, 3 or 4.
    EXPECT_EQ(counts(false, false, false), (std::set<int32_t>{1, 3, 4})) << "a normal character's death";
    EXPECT_EQ(counts(false, true, false), (std::set<int32_t>{0, 1})) << "a fodder character's death";
    EXPECT_EQ(counts(true, false, false), (std::set<int32_t>{0})) << "a critical hit on an ordinary character";
    const std::set<int32_t> giantDeath = counts(false, false, true);
    // The set is sorted, so its first and last elements are the smallest and largest counts.
    // Giants have a wide range, and a hundred draws need not touch both ends, so only the bounds
    // are checked.
    EXPECT_GE(*giantDeath.begin(), 3);
    EXPECT_LE(*giantDeath.rbegin(), 13);
    const std::set<int32_t> giantHit = counts(true, false, true);
    EXPECT_GE(*giantHit.begin(), 2);
    EXPECT_LE(*giantHit.rbegin(), 10);
}

TEST_F(LootDrops, ALootCountForASeedRepeats)
{
    const int32_t id = spawn("Villager");
    CharacterMotionComponent motion;
    InstanceComponent instance;
    auto run = [&] {
        // Seeding inside the run is the point: both runs must start from the same state of the
        // generator. The table has grown by the second run, which is why the start slot is taken
        // anew.
        random.seed(99);
        const int32_t before = factory->spawnInfos.count();
        for (int32_t i = 0; i < 10; ++i)
            dropLoot(false, id, *get<TransformComponent>(id), instance, &motion, nullptr, *factory, physics, random);
        return lootSince(before);
    };
    const int32_t first = run();
    EXPECT_EQ(run(), first);
    // Ten deaths with 1 to 4 pick-ups each give between 10 and 40.
    EXPECT_GE(first, 10);
    EXPECT_LE(first, 40);
}

TEST_F(LootDrops, AnObjectDropsOneInTwenty)
{
    const int32_t id = spawn("Barrel");
    InstanceComponent instance;
    random.seed(3);
    const int32_t before = factory->spawnInfos.count();
    // The null motion makes this an object rather than a character. One in twenty of 2000 gives
    // about 100, and the limits of 60 and 140 leave about four standard deviations on either side.
    for (int32_t i = 0; i < 2000; ++i)
        dropLoot(false, id, *get<TransformComponent>(id), instance, nullptr, nullptr, *factory, physics, random);
    const int32_t dropped = lootSince(before);
    EXPECT_GT(dropped, 60);
    EXPECT_LT(dropped, 140);
}

TEST_F(LootDrops, TheTablePicksByWeight)
{
    // Each pair of neighbours encloses a change of entry: 0.3 still picks entry 0 and 0.31 picks
    // 1, then 0.55 and 0.56, then 0.95 and 0.96. The last value stays just under 1.
    const std::pair<float, int32_t> table[] = {{0.0f, 0}, {0.3f, 0}, {0.31f, 1}, {0.55f, 1},
                                               {0.56f, 2}, {0.95f, 2}, {0.96f, 3}, {0.9999f, 3}};
    for (const auto& [u, entry] : table)
        EXPECT_EQ(pickLootEntry(u), entry) << u;
}

TEST_F(LootDrops, LootLiesFlatAndOtherThingsTumble)
{
    const int32_t id = spawn("Villager");
    AABB box{{0, 0, 0.5f}, {0.5f, 0.5f, 0.5f}};
    for (const char* name : {"LootDropHealth", "Barrel"}) {
        const int32_t thrown = ejectEntity({-3, 3}, {10, 10}, 0.75f, id, name, *get<TransformComponent>(id), nullptr,
                                           {}, *factory, random, box, physics);
        ASSERT_GE(thrown, 0) << name;
        const SpawnEntityInfo& info = *factory->spawnInfos[thrown];
        EXPECT_TRUE(info.makeDynamic);
        EXPECT_EQ(info.startImpulseTorqueCoordinateSpace, CoordinateSpace::World);
        // The squared length is compared with 1, which is the same as asking for a unit direction.
        EXPECT_NEAR(info.startImpulseDir.x * info.startImpulseDir.x + info.startImpulseDir.y * info.startImpulseDir.y +
                        info.startImpulseDir.z * info.startImpulseDir.z,
                    1.0f, 1e-4f);
        // Turned about the vertical only: the local up stays up.
        const kj::Vector3<float> up = kj::rotate(info.orientation, kj::Vector3<float>(0, 0, 1));
        // Only the loot is held to lying flat. Converting to std::string compares the text;
        // comparing the two pointers would not.
        if (std::string(name) == "LootDropHealth") {
            EXPECT_NEAR(up.z, 1.0f, 1e-4f) << name;
        }
        EXPECT_EQ(info.physicalOriginatorId, id);
    }
}

// A thrown entity is kept off its thrower; a refused spawn files no pair at all (an id of -1
// would be the static world's, which the thrower would then fall through).
TEST_F(LootDrops, ARefusedSpawnFilesNoCollisionPair)
{
    const int32_t id = spawn("Villager");
    SpawnEntityInfo refused;
    refused.templateName = "LootDropHealth";
    // A chance of 0 makes the factory refuse the spawn, the one way here to get -1 back.
    refused.chance = 0;
    EXPECT_EQ(ejectSpawn({-3, 3}, {10, 10}, 0.75f, id, refused, *get<TransformComponent>(id), nullptr, {}, *factory,
                         random, AABB{}, physics),
              -1);
    EXPECT_EQ(physics.ignoredPairs.find(id), nullptr);
    EXPECT_EQ(physics.ignoredPairs.find(-1), nullptr);

    // The same throw without the refusal shows that a pair is normally filed, so its absence above
    // means something. The pair is stored under the thrower's id, names the thrown entity and
    // lasts for a limited number of steps.
    const int32_t thrown = ejectEntity({-3, 3}, {10, 10}, 0.75f, id, "LootDropHealth", *get<TransformComponent>(id),
                                       nullptr, {}, *factory, random, AABB{}, physics);
    ASSERT_GE(thrown, 0);
    const kj::Array<kj::IgnoredPair>* pairs = physics.ignoredPairs.find(id);
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(pairs->count(), 1);
    EXPECT_EQ((*pairs)[0].otherEntityId, thrown);
    EXPECT_EQ((*pairs)[0].stepsLeft, kEjectIgnoreSteps);
}

} // namespace
