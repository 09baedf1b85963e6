// The spawn grid: filing descriptions into cells and the near queue, the cells of positions at the
// grid's edges and beyond them, and the update that moves entries in reach into the spawn queue
// within its budget, nearest cells first, and files despawned entities again. Spawning and
// despawning are counted by a test double.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Trees hide at 10 units, wolves (characters) at 10, beacons at 100; chests have no hiding.
const char kTemplates[] = "Tree { TransformComponent {} HideComponent { hideMax = 10 } }\n"
                          "Wolf { TransformComponent {} HideComponent { hideMax = 10 } CharacterMotionComponent {} }\n"
                          "Beacon { TransformComponent {} HideComponent { hideMax = 100 } }\n"
                          "Chest { TransformComponent {} }\n";

// Records what update hands it; a despawned entity's description comes back for filing.
class CountingFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;

    // Returns null in place of an entity, so the tests watch how update treats its queues without
    // anything being built. The mark is checked here because update has to clear it after the
    // build and not before; the test of the queue mark looks at the state afterwards.
    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo& info, int32_t entityId) override
    {
        EXPECT_EQ(info.entityId, entityId);
        EXPECT_TRUE(info.isEntityInSpawnQueue) << "still marked while it is built";
        spawned.push_back(entityId);
        ++spawnedThisFrame;
        return nullptr;
    }
    // Passes on what getSpawnEntityInfo finds, which is null for a description that is removed or
    // awaiting release. With null there is nothing to file again, and that is how id 1 stays out
    // of the queues in the despawn test.
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t& entityId, bool removeEquippedItems) override
    {
        EXPECT_TRUE(removeEquippedItems);
        despawned.push_back(entityId);
        return getSpawnEntityInfo(entityId);
    }

    // Empties the list while returning it, so a test sees the ids of one update and not those of
    // earlier ones.
    std::vector<int32_t> takeSpawned() { return std::exchange(spawned, {}); }

    std::vector<int32_t> spawned;
    std::vector<int32_t> despawned;
};

// A world of 100 x 64 units in cells of 32 x 32: four columns, two rows, eight cells. The
// factory reads an empty inventory configuration.
class SpawnGrid : public ::testing::Test {
protected:
    // The archive has to be written before the factory is made, since the factory reads its
    // configuration from it. The distance multiplier and the entity database are global; they are
    // reset here and in TearDown so that no test inherits another's distances or entities.
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        config.maxEntitySpawnCountPerFrame = 40;
        library = kjtest::loadText(kTemplates);
        g_objectRenderDistanceMultiplier = 1.0f;
        kj::EntityDatabase::clear();
    }
    void TearDown() override
    {
        g_objectRenderDistanceMultiplier = 1.0f;
        kj::EntityDatabase::clear();
    }

    // Builds the factory on first use, so that a test can still change config beforehand. After
    // m_factory is reset, the next call builds a new one with no descriptions and an unlimited
    // budget.
    CountingFactory& factory()
    {
        if (!m_factory)
            m_factory.reset(new CountingFactory(library.get(), &config, &params, {100.0f, 64.0f}));
        return *m_factory;
    }

    // Registers a description under the next id and files it.
    SpawnEntityInfo& add(const char* templateName, kj::Vector3<float> position)
    {
        CountingFactory& f = factory();
        kj::SharedPtr<SpawnEntityInfo> info(new SpawnEntityInfo());
        info->templateName = templateName;
        info->position = position;
        // The id is the count before appending, which makes it the index of the description's own
        // slot: the first add gives 0, the second 1. Tests depend on this when they index
        // spawnInfos by id.
        info->entityId = f.spawnInfos.count();
        f.spawnInfos.append(info);
        f.addToSpawnGrid(info.get(), info->entityId);
        // The local share ends with this function, so the reference relies on the one in
        // spawnInfos. Once an update has emptied that slot, the reference must not be used.
        return *info;
    }

    // Runs one frame and returns the ids in the order they were spawned. A null player leaves no
    // position to measure from, so the cells are not worked; unlimited lifts the limit for this
    // one update.
    std::vector<int32_t> update(const kj::Vector3<float>* player, bool unlimited = false)
    {
        factory().update(kj::EntityDatabase::getTransaction(), player, unlimited);
        return factory().takeSpawned();
    }

    // Counts entries in the near queue and in both grids, so one left behind in a cell out of
    // reach shows up as well.
    int32_t waiting()
    {
        int32_t count = factory().nearQueue.count();
        for (const auto* grid : {&factory().spawnGrid, &factory().characterSpawnGrid})
            for (const EntityFactory::Cell& cell : *grid)
                count += cell.count();
        return count;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Declared last and so destroyed first, while the library, config and params it was given
    // pointers to still exist.
    kj::AutoPtr<CountingFactory> m_factory;
};

using Ids = std::vector<int32_t>;

TEST_F(SpawnGrid, TheGridCoversTheWorldInWholeCells)
{
    // 100 / 32 is 3.125 and rounds up to four columns; 64 / 32 is exactly 2 and adds no spare row.
    // Characters have a grid of their own with the same eight cells. The budget of -1 means
    // unlimited, so a first update is not held to the frame's count.
    EXPECT_EQ(factory().cellsX(), 4);
    EXPECT_EQ(factory().cellsY(), 2);
    EXPECT_EQ(factory().spawnGrid.count(), 8);
    EXPECT_EQ(factory().characterSpawnGrid.count(), 8);
    EXPECT_EQ(factory().spawnBudget, -1);
    EXPECT_TRUE(factory().isLoaded);
}

TEST_F(SpawnGrid, CellIndicesAtTheEdgesAndBeyondThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The flat index is column + row * 4: (127.9, 63.9) is column 3 of row 1, hence 7. Column and
    // row need separate bounds, since (200, -10) is column 6 of row 0, and 6 alone would pass as
    // an index. Huge values and NaN have to be turned away before conversion, because converting a
    // float that does not fit an integer is undefined in C++.
    struct Case {
        float x, y;
        int32_t cell;
    };
    const Case cases[] = {
        {0, 0, 0},
        {31.99f, 0, 0},
        {32, 0, 1},
        {127.9f, 0, 3},  // the last column reaches past the world's 100 units
        {0, 32, 4},
        {127.9f, 63.9f, 7},
        // Truncation toward zero: less than a cell below 0 is still row or column 0.
        {-0.5f, 0, 0},
        {-31.9f, 40, 4},
        {10, -31.9f, 0},
        {-32, 0, -1},
        {0, -32, -1},
        // Past the last column: a flat index alone would wrap into the next row.
        {128, 0, -1},
        {140, 10, -1},
        {200, -10, -1},
        {0, 64, -1},
        {128, 63, -1},
        {1e30f, 0, -1},
        {0, -1e30f, -1},
        {nan, 0, -1},
        {0, nan, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(factory().cellIndexOf({c.x, c.y, 5.0f}), c.cell) << c.x << ", " << c.y;
}

TEST_F(SpawnGrid, ADescriptionBeyondTheLastColumnIsNotFiledAndNeverSpawns)
{
    // Column 4 of row 0 would be flat index 4: the first cell of row 1.
    SpawnEntityInfo& outside = add("Tree", {140, 10, 0});
    EXPECT_FALSE(outside.isEntityInSpawnQueue);
    EXPECT_FALSE(outside.isOriginalStateReady) << "left unchanged";
    EXPECT_EQ(waiting(), 0);

    const kj::Vector3<float> player{10, 40, 0}; // in cell 4
    EXPECT_EQ(update(&player), Ids{});
    // Standing on the entry rules out distance as the reason it does not spawn. The player is
    // outside the grid here too, which update has to cope with.
    const kj::Vector3<float> atIt{140, 10, 0};
    EXPECT_EQ(update(&atIt), Ids{});
}

TEST_F(SpawnGrid, FilingPicksTheQueueByTheTemplatesComponents)
{
    SpawnEntityInfo& tree = add("Tree", {40, 40, 0});
    SpawnEntityInfo& wolf = add("Wolf", {40, 40, 0});
    SpawnEntityInfo& chest = add("Chest", {500, 500, 0});
    SpawnEntityInfo& unknown = add("NoSuchTemplate", {-500, 0, 0});
    // (40, 40) is column 1 of row 1, so cell 1 + 1 * 4 = 5 in both grids. The
    // CharacterMotionComponent sends the wolf to the character grid; the radius kept in the entry
    // is the template's hideMax.
    ASSERT_EQ(factory().spawnGrid[5].count(), 1);
    EXPECT_EQ(factory().spawnGrid[5][0].info, &tree);
    EXPECT_EQ(factory().spawnGrid[5][0].radius, 10.0f);
    ASSERT_EQ(factory().characterSpawnGrid[5].count(), 1);
    EXPECT_EQ(factory().characterSpawnGrid[5][0].info, &wolf);
    // Neither (500, 500) nor (-500, 0) has a cell, yet both descriptions are filed and marked. The
    // chest's infinite radius must stay out of maxHideDistance, which is still 10 below; otherwise
    // the search for cells in reach would have no bound.
    ASSERT_EQ(factory().nearQueue.count(), 2) << "no hiding, or no template: the near queue, wherever it is";
    EXPECT_EQ(factory().nearQueue[0].info, &chest);
    EXPECT_TRUE(std::isinf(factory().nearQueue[0].radius));
    EXPECT_EQ(factory().nearQueue[1].entityId, unknown.entityId);
    for (const SpawnEntityInfo* info : {&tree, &wolf, &chest, &unknown}) {
        EXPECT_TRUE(info->isEntityInSpawnQueue);
        EXPECT_TRUE(info->isOriginalStateReady);
    }
    EXPECT_EQ(factory().maxHideDistance, 10.0f);
    // The beacon raises the maximum from 10 to 100, and the tree filed after it leaves it there.
    // Lowering it would put cells with far-reaching entries outside the search.
    add("Beacon", {0, 0, 0});
    add("Tree", {0, 0, 0});
    EXPECT_EQ(factory().maxHideDistance, 100.0f) << "never lowered";
}

TEST_F(SpawnGrid, BudgetsOfMinusOneZeroAndOne)
{
    // Only -1 lifts the limit of the first update. Starting from 0 or 1 it still spawns as many as
    // the frame's count: one for budget 0 with count 1, two for budget 1 with count 2. The near
    // queue and the cells share that count, so in the second frame of {1, 2} near entry 1 leaves
    // room for one tree, 3, and tree 4 follows a frame later.
    struct Case {
        int32_t budget;         // before the first update
        int32_t perFrame;       // maxEntitySpawnCountPerFrame
        std::vector<Ids> frames; // spawned by three updates
    };
    // Ids 0 to 2 wait in the near queue, 3 and 4 in cells in reach, 5 out of reach.
    const Case cases[] = {
        {-1, 40, {{0, 2, 1, 3, 4}, {}, {}}},
        {-1, 1, {{0, 2, 1, 3, 4}, {}, {}}}, // unlimited until an update with a player
        {-1, 0, {{0, 2, 1, 3, 4}, {}, {}}},
        {0, 1, {{0}, {2}, {1}}},            // the last near entry takes the first one's place
        {1, 2, {{0, 2}, {1, 3}, {4}}},
        {0, 0, {{}, {}, {}}},
    };
    // Trees 3 and 4 are 0 and 5 units from the player, within their 10. Tree 5 is about 58 units
    // away and is expected in no frame.
    const kj::Vector3<float> player{40, 40, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", " << c.perFrame << " per frame");
        // A new factory for each case makes the ids start at 0 again and drops whatever the
        // previous case left waiting.
        m_factory.reset();
        config.maxEntitySpawnCountPerFrame = c.perFrame;
        add("Chest", {0, 0, 0});
        add("Chest", {0, 0, 0});
        add("Chest", {0, 0, 0});
        add("Tree", {40, 40, 0});
        add("Tree", {45, 40, 0});
        add("Tree", {90, 10, 0});
        factory().spawnBudget = c.budget;
        for (std::size_t frame = 0; frame < c.frames.size(); ++frame)
            EXPECT_EQ(update(&player), c.frames[frame]) << "frame " << frame;
    }
}

TEST_F(SpawnGrid, UnlimitedEmptiesTheNearQueueAndWithoutAPlayerTheGridWaits)
{
    config.maxEntitySpawnCountPerFrame = 1;
    for (int i = 0; i < 5; ++i)
        add("Chest", {0, 0, 0});
    add("Tree", {1, 1, 0});
    factory().spawnBudget = 0;
    // Removing entry 0 moves the last entry, 4, into its place, which is then examined next; 3, 2
    // and 1 follow in the same way. The count of 1 does not apply to an unlimited update.
    EXPECT_EQ(update(nullptr, true), (Ids{0, 4, 3, 2, 1}));
    EXPECT_EQ(factory().spawnBudget, -1) << "no player: unlimited next";
    EXPECT_EQ(waiting(), 1) << "the grid needs a player";

    add("Chest", {0, 0, 0});
    add("Chest", {0, 0, 0});
    const kj::Vector3<float> player{0, 0, 0};
    // Chest 7 moves into the place of 6, and the tree with id 5 comes last because the cells are
    // worked after the near queue. It is about 1.4 units from the player.
    EXPECT_EQ(update(&player, true), (Ids{6, 7, 5}));
    EXPECT_EQ(factory().spawnBudget, 1) << "a player: the frame's count next";
    add("Chest", {0, 0, 0});
    add("Chest", {0, 0, 0});
    // The limit of 1 left by the previous update now applies, so 9 keeps waiting behind 8.
    EXPECT_EQ(update(&player), Ids{8});
}

TEST_F(SpawnGrid, SpawningClearsTheQueueMarkAndTheReviveRequest)
{
    SpawnEntityInfo& tree = add("Tree", {1, 1, 0});
    tree.performReviveAction = true;
    const kj::Vector3<float> player{0, 0, 0};
    EXPECT_EQ(update(&player), Ids{0});
    // Both flags are cleared even though the double returned null. Entries pass through spawnNow
    // during an update, and it has to be empty again afterwards.
    EXPECT_FALSE(tree.isEntityInSpawnQueue);
    EXPECT_FALSE(tree.performReviveAction);
    EXPECT_EQ(factory().spawnedThisFrame, 1);
    EXPECT_TRUE(factory().spawnNow.isEmpty());
}

TEST_F(SpawnGrid, AnEntryExactlyAtItsSpawnDistanceWaitsAndJustInsideSpawns)
{
    // The comparison is strict: 60 - 50 = 10 is not less than hideMax 10 times multiplier 1, while
    // 9.999 is. With the multiplier at 1.5 the limit is 15, and the first tree comes into reach
    // without having moved.
    const kj::Vector3<float> player{50, 16, 0};
    add("Tree", {60, 16, 0});        // 10: the hide distance
    add("Tree", {50, 16, 9.999f});   // just inside, above the player
    EXPECT_EQ(update(&player), Ids{1});
    g_objectRenderDistanceMultiplier = 1.5f; // the spawn distance is now 15
    EXPECT_EQ(update(&player), Ids{0});
}

TEST_F(SpawnGrid, CellsAreVisitedNearestFirst)
{
    // The key is the squared distance, in cells, from the player to a cell's lower corner: 1.5 *
    // 1.5 + 0.5 * 0.5 = 2.5 for cell (1, 0). One spawn a frame shows that the nearest cell gets
    // the budget first. The filing order 0, 1, 2 differs from the expected 1, 2, 0, so an unsorted
    // walk would fail.
    config.maxEntitySpawnCountPerFrame = 1;
    // The player at cell coordinates (2.5, 0.5); cells (2, 0), (1, 0) and (0, 0) are keyed 0.5, 2.5
    // and 6.5. A beacon reaches 100 units, so every one is in reach.
    const kj::Vector3<float> player{80, 16, 0};
    add("Beacon", {10, 10, 0});  // cell 0
    add("Beacon", {70, 10, 0});  // cell 2
    add("Beacon", {40, 10, 0});  // cell 1
    // A new factory's budget of -1 would spawn the three beacons in the first update.
    factory().spawnBudget = 0;
    EXPECT_EQ(update(&player), Ids{1});
    EXPECT_EQ(update(&player), Ids{2});
    EXPECT_EQ(update(&player), Ids{0});
}

TEST_F(SpawnGrid, OnlyCellsWithinReachOfTheLargestHideDistanceAreExamined)
{
    const kj::Vector3<float> player{5, 5, 0};
    // The tree lies in cell 7, about 127 units from the player. Filing it left maxHideDistance at
    // 10, so update does not look into that cell, although the radius set below would let the
    // entry spawn. A waiting grid entry's radius must therefore not exceed maxHideDistance.
    SpawnEntityInfo& far = add("Tree", {120, 60, 0});
    // An entry whose radius is larger than any filed hide distance lies outside the reach.
    factory().spawnGrid[7][0].radius = 1000.0f;
    EXPECT_EQ(update(&player), Ids{});
    EXPECT_TRUE(far.isEntityInSpawnQueue);
}

TEST_F(SpawnGrid, ACellsCharactersWaitWhileItsOtherEntriesSpawn)
{
    const kj::Vector3<float> player{40, 40, 0};
    add("Wolf", {41, 40, 0});
    add("Tree", {42, 40, 0});
    add("Wolf", {43, 40, 0});
    // The three share cell 5 within 3 units of the player, and the first update is unlimited, so
    // neither distance nor budget holds the wolves back. They wait because another entry of their
    // cell spawned in this update.
    EXPECT_EQ(update(&player), Ids{1});
    EXPECT_EQ(update(&player), (Ids{0, 2}));
}

TEST_F(SpawnGrid, AMemberWaitsForItsLeaderAndTheEntriesAfterItStillSpawn)
{
    const kj::Vector3<float> player{40, 40, 0};
    SpawnEntityInfo& member = add("Tree", {41, 40, 0});
    member.formationLeaderId = 77;
    add("Tree", {42, 40, 0});
    // The member comes first in the cell, so stopping at it would keep tree 1 from spawning. It
    // stays filed, ready for an update that finds its leader.
    EXPECT_EQ(update(&player), Ids{1});
    EXPECT_EQ(update(&player), Ids{});

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* leader = transaction.createEntity(77, "Leader");
    leader->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
    leader->addComponent(kj::AutoPtr<kj::ComponentBase>(new FormationComponent()));
    transaction.commit();
    // Makes sure the committed leader can be found in the shared view, so that a failure of the
    // update below points at the waiting rule and not at the setup.
    ASSERT_NE(shared::masterView.find(77), nullptr);
    EXPECT_EQ(update(&player), Ids{0});
}

TEST_F(SpawnGrid, RemovedDescriptionsArePurgedFromTheirQueuesAndTheirSlotsEmptied)
{
    const kj::Vector3<float> player{40, 40, 0};
    SpawnEntityInfo& chest = add("Chest", {0, 0, 0});
    add("Chest", {0, 0, 0});
    SpawnEntityInfo& tree = add("Tree", {41, 40, 0});
    SpawnEntityInfo& wolf = add("Wolf", {41, 40, 0});
    SpawnEntityInfo& farTree = add("Tree", {120, 10, 0});
    SpawnEntityInfo& farWolf = add("Wolf", {120, 10, 0});
    // Ids follow the order of adding: chests 0 and 1, tree 2, wolf 3, farTree 4, farWolf 5. The
    // far pair sits in cell 3, about 85 units from the player, where a walk over the cells in
    // reach would miss it. Removal through the factory makes the next update purge those cells
    // too.
    factory().markRemovedInSpawnQueue(chest);
    factory().markRemovedInSpawnQueue(tree);
    factory().markRemovedInSpawnQueue(wolf);
    factory().markRemovedInSpawnQueue(farTree);
    factory().markRemovedInSpawnQueue(farWolf);
    EXPECT_EQ(factory().getSpawnEntityInfo(4), nullptr) << "gone for lookups at once";
    EXPECT_EQ(update(&player), Ids{1});
    // Slots are emptied and not erased, because an id is an index: erasing slot 0 would turn chest
    // 1 into id 0.
    EXPECT_FALSE(factory().spawnInfos[0]);
    EXPECT_TRUE(factory().spawnInfos[1]);
    for (int32_t id : {2, 3, 4, 5})
        EXPECT_FALSE(factory().spawnInfos[id]) << id << ", in reach or not";
    EXPECT_EQ(waiting(), 0);
}

TEST_F(SpawnGrid, AnEntryMarkedRemovedWithoutTheFactoryIsDroppedWhenItsCellIsExamined)
{
    const kj::Vector3<float> player{40, 40, 0};
    // Setting the flag directly bypasses markRemovedInSpawnQueue, so no purge of the whole grid
    // follows. Id 0 goes because cell 5 is in reach; id 2 in cell 3 keeps both its entry and its
    // slot.
    add("Tree", {41, 40, 0}).isEntityRemovedButInSpawnQueue = true;
    add("Tree", {42, 40, 0});
    add("Tree", {120, 10, 0}).isEntityRemovedButInSpawnQueue = true;
    EXPECT_EQ(update(&player), Ids{1});
    EXPECT_FALSE(factory().spawnInfos[0]);
    EXPECT_TRUE(factory().spawnInfos[2]) << "out of reach: waits for a purge";
    EXPECT_EQ(factory().spawnGrid[3].count(), 1);
}

TEST_F(SpawnGrid, DespawnedEntitiesAreFiledAgainUnlessADynamicSaveIsPending)
{
    const kj::Vector3<float> player{40, 40, 0};
    SpawnEntityInfo& tree = add("Tree", {41, 40, 0});
    add("Chest", {0, 0, 0});
    EXPECT_EQ(update(&player), (Ids{1, 0}));

    // A pending save holds back the despawn queue and the release of removed descriptions alike.
    // Id 1 is already refused by lookups while its slot stays filled, so the two states have to be
    // checked separately.
    factory().isDynamicSavePending = true;
    factory().despawnQueue.append(0);
    factory().despawnQueue.append(1);
    factory().pendingRemovals.append(1);
    EXPECT_EQ(factory().getSpawnEntityInfo(1), nullptr) << "awaiting release";
    EXPECT_TRUE(factory().spawnInfos[1]);
    EXPECT_EQ(update(&player), Ids{});
    EXPECT_EQ(factory().despawnQueue.count(), 2) << "held back by the save";
    EXPECT_TRUE(factory().despawned.empty());
    EXPECT_TRUE(factory().spawnInfos[1]);

    factory().isDynamicSavePending = false;
    // The tree is one unit from the player, yet it does not spawn in the update that files it
    // again; its turn comes in the next one. For chest 1 the double returns null, so it is not
    // filed.
    EXPECT_EQ(update(&player), Ids{});
    EXPECT_EQ(factory().despawned, (Ids{1, 0})) << "from the end of the queue";
    EXPECT_TRUE(factory().despawnQueue.isEmpty());
    EXPECT_TRUE(factory().pendingRemovals.isEmpty());
    EXPECT_FALSE(factory().spawnInfos[1]) << "released after the save";
    EXPECT_TRUE(tree.isEntityInSpawnQueue) << "filed again";
    ASSERT_EQ(factory().spawnGrid[5].count(), 1);
    EXPECT_EQ(update(&player), Ids{0});
}

TEST_F(SpawnGrid, ABudgetOfZeroStillWorksOffTheDespawnQueue)
{
    config.maxEntitySpawnCountPerFrame = 0;
    const kj::Vector3<float> player{40, 40, 0};
    SpawnEntityInfo& tree = add("Tree", {41, 40, 0});
    factory().spawnBudget = 0;
    // Clearing the mark and emptying the cell give the tree the state of a spawned entity, so the
    // one entry counted below must come from the despawn.
    tree.isEntityInSpawnQueue = false; // as if alive
    factory().spawnGrid[5].removeAll();
    factory().despawnQueue.append(0);
    EXPECT_EQ(update(&player), Ids{});
    EXPECT_EQ(factory().despawned, Ids{0});
    EXPECT_EQ(factory().spawnGrid[5].count(), 1);
    // The tree is in reach again, but the frame's count of 0 keeps it waiting.
    EXPECT_EQ(update(&player), Ids{});
}

TEST_F(SpawnGrid, LookupsOfDescriptionsGroupsAndTemplates)
{
    SpawnEntityInfo& tree = add("Tree", {1, 1, 0});
    add("Tree", {1, 1, 0}).isEntityRemovedButRetained = true;
    add("Tree", {1, 1, 0}).isEntityRemovedButInSpawnQueue = true;
    // An empty slot like those a purge leaves. It makes four slots, so id 3 meets the null
    // pointer, 4 is the first index past the end, and the negative ids try the other bound.
    factory().spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>());
    struct Case {
        int32_t id;
        const SpawnEntityInfo* info;
    };
    const Case cases[] = {{0, &tree}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}, {-1, nullptr}, {-5, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(factory().getSpawnEntityInfo(c.id), c.info) << c.id;

    factory().namedGroups.insert("Elders", kj::Array<uint32_t>{0u, 2u});
    EXPECT_EQ(factory().findNamedGroup("Elders").count(), 2);
    EXPECT_TRUE(factory().findNamedGroup("Nobody").isEmpty());

    // Names are matched with their case, and a missing template is a null pointer and not an
    // error.
    EXPECT_EQ(factory().findTemplate("Wolf"), library->getTemplate("Wolf"));
    EXPECT_EQ(factory().findTemplate("wolf"), nullptr);
}

TEST_F(SpawnGrid, AWorldThatMakesNoUsableGridIsRefused)
{
    // A cell measures regionSize times tileScale, so zero, negative or NaN factors leave no usable
    // size. Cells of 0.001 in a world of 1e6 units give 1e9 columns and 1e9 rows: each fits 32
    // bits, but their product of 1e18 does not. A world without width is accepted with zero cells.
    struct Case {
        kj::Vector2<int32_t> regionSize;
        float tileScale;
        kj::Vector2<float> worldSize;
        bool refused;
    };
    const Case cases[] = {
        {{32, 32}, 0.0f, {100, 100}, true},
        {{0, 32}, 1.0f, {100, 100}, true},
        {{32, -4}, 1.0f, {100, 100}, true},
        {{32, 32}, std::numeric_limits<float>::quiet_NaN(), {100, 100}, true},
        {{1, 1}, 1e-3f, {1e6f, 1e6f}, true},
        {{32, 32}, 1.0f, {0, 100}, false}, // no cells: nothing is ever filed into the grid
    };
    for (const Case& c : cases) {
        params.regionSize = c.regionSize;
        params.tileScale = c.tileScale;
        bool refused = false;
        try {
            // Built directly because factory() has a fixed world size. The params are set
            // beforehand, since the constructor makes the grid from them and is where a refusal is
            // thrown.
            CountingFactory made(library.get(), &config, &params, c.worldSize);
            EXPECT_EQ(made.cellIndexOf({1, 1, 0}), -1);
        } catch (const kj::Exception& error) {
            refused = true;
            EXPECT_NE(std::string(error.what()).find("entity factory: "), std::string::npos) << error.what();
        }
        EXPECT_EQ(refused, c.refused) << c.regionSize.x << " x " << c.regionSize.y << " by " << c.tileScale;
    }
}

} // namespace
