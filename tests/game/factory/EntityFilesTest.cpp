// The entity files: writing the static and dynamic files and loading a world from them (the
// table, dropped descriptions, moved objects put back, spawning or filing), taking levitating
// items over from an old file, storing live state before a save, and damaged files.
#include "game/factory/EntityFactory.h"
#include "game/factory/EntityFiles.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/FileStream.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "support/WholeFileSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// Crates have spawn bounds of volume 1, 8 and 27 at scale 1; the giant's sphere is relative to
// the half height of its model, which the test gives.
const char kTemplates[] = "Wolf { TransformComponent {} HealthComponent { health = 40 } AIControlComponent {} }\n"
                          "Rock { TransformComponent {} }\n"
                          "Hook { TransformComponent {} AttachmentComponent {} }\n"
                          "Crate1 { TransformComponent {} SpawnBoundingBoxComponent { type = Sphere radius = 1 } }\n"
                          "Crate8 { TransformComponent {} SpawnBoundingBoxComponent { type = Sphere radius = 2 } }\n"
                          "Crate27 { TransformComponent {} SpawnBoundingBoxComponent { type = Sphere radius = 3 } }\n"
                          "Giant { TransformComponent {} InstanceComponent {}\n"
                          "        SpawnBoundingBoxComponent { type = Sphere radius = 1 relative = true } }\n";

const char kStatic[] = "Save/StaticEntities";
const char kDynamic[] = "Save/DynamicEntities";

using Ids = std::vector<int32_t>;

class EntityFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kjtest::registerViewsAndClear({&persistentDataView, &shared::transformView});
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    kj::AutoPtr<EntityFactory> makeFactory()
    {
        return kj::AutoPtr<EntityFactory>(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // Puts a description into a slot of the table, as registration leaves it.
    static SpawnEntityInfo& put(EntityFactory& factory, int32_t id, SpawnEntityInfo* info, const char* templateName,
                                bool dynamic)
    {
        if (factory.spawnInfos.count() <= id)
            factory.spawnInfos.resize(id + 1);
        info->entityId = id;
        info->templateName = templateName;
        info->isSavedAsDynamic = dynamic;
        factory.spawnInfos[id] = kj::SharedPtr<SpawnEntityInfo>(info);
        return *info;
    }

    // Writes both files of the factory as a save does.
    static void save(EntityFactory& factory)
    {
        factory.collectDynamicEntities();
        factory.saveDynamicEntities(kDynamic);
        factory.saveStaticEntities(kStatic);
    }

    static Ids slotsOf(const EntityFactory& factory)
    {
        Ids held;
        for (int32_t id = 0; id < factory.spawnInfos.count(); ++id)
            if (factory.spawnInfos[id])
                held.push_back(id);
        return held;
    }

    static Bytes fileBytes(const char* path)
    {
        kj::FileInStream in(path);
        Bytes bytes(std::size_t(in.getSize()));
        in.read(bytes.data(), int32_t(bytes.size()));
        return bytes;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
};

TEST_F(EntityFiles, AWorldWrittenToBothFilesLoadsBackWithItsDescriptionsInTheirSlots)
{
    kj::AutoPtr<EntityFactory> saved = makeFactory();
    SpawnEntityInfo& rock = put(*saved, 0, new SpawnEntityInfo(), "Rock", false);
    rock.position = {3.0f, 4.0f, 5.0f};
    rock.uniqueIdentifier = "Gate";
    SpawnEntityInfo& wolf = put(*saved, 1, new SpawnEntityInfo(), "Wolf", true);
    wolf.persistentData = kj::makeShared<PersistentEntityData>();
    wolf.persistentData->health = 12.0f;
    auto* pack = new SpawnMultiEntityInfo();
    pack->spawnCount = 3;
    put(*saved, 3, pack, "Wolf", true).formationSlots.emplace().type = "Flank";
    save(*saved);
    EXPECT_FALSE(saved->isDynamicSavePending);
    EXPECT_EQ(saved->dynamicIds, kj::Array<int32_t>({1, 3}));
    EXPECT_EQ(saved->staticIds, kj::Array<int32_t>({0}));

    // Each file starts with its tagged highest id and count.
    const Bytes heads[] = {fileBytes(kStatic), fileBytes(kDynamic)};
    EXPECT_EQ(Bytes(heads[0].begin(), heads[0].begin() + 16), Builder().tagged("i32", 3).tagged("i32", 1).bytes)
        << "the static file's H is the highest dynamic id when that is higher";
    EXPECT_EQ(Bytes(heads[1].begin(), heads[1].begin() + 16), Builder().tagged("i32", 3).tagged("i32", 2).bytes);

    kj::AutoPtr<EntityFactory> loaded = makeFactory();
    loaded->isLoaded = false;
    loaded->load(transaction(), kStatic, kDynamic, 0);
    EXPECT_TRUE(loaded->isLoaded);
    ASSERT_EQ(loaded->spawnInfos.count(), 4);
    EXPECT_EQ(slotsOf(*loaded), Ids({0, 1, 3}));
    const SpawnEntityInfo& rockBack = *loaded->spawnInfos[0];
    EXPECT_EQ(rockBack.templateName, "Rock");
    EXPECT_EQ(rockBack.position, kj::Vector3<float>(3.0f, 4.0f, 5.0f));
    EXPECT_FALSE(rockBack.isSavedAsDynamic);
    ASSERT_TRUE(loaded->spawnInfos[1]->persistentData);
    EXPECT_EQ(loaded->spawnInfos[1]->persistentData->health, 12.0f);
    const auto* packBack = dynamic_cast<const SpawnMultiEntityInfo*>(loaded->spawnInfos[3].get());
    ASSERT_NE(packBack, nullptr) << "a multi description stays one";
    EXPECT_EQ(packBack->spawnCount, 3);
    ASSERT_EQ(packBack->formationSlots.count(), 1);
    EXPECT_EQ(packBack->formationSlots[0].type, "Flank");

    // Everything waits in the near queue (no template hides) and is in its named group again.
    EXPECT_EQ(loaded->nearQueue.count(), 3);
    for (int32_t id : {0, 1, 3})
        EXPECT_TRUE(loaded->spawnInfos[id]->isEntityInSpawnQueue) << id;
    EXPECT_EQ(loaded->findNamedGroup("Gate"), kj::Array<uint32_t>({0u}));
}

TEST_F(EntityFiles, TheStaticFilesHighestIdAndTheTableSizeFollowTheIdsOfBothKinds)
{
    struct Case {
        const char* name;
        Ids staticIds;
        Ids dynamicIds;
        int32_t staticHighest;
        int32_t dynamicHighest;
        int32_t tableSize;
    };
    const Case cases[] = {
        {"no static description: -1 whatever the dynamic ids", {}, {5}, -1, 5, 6},
        {"a dynamic id above every static one", {0, 1}, {4}, 4, 4, 5},
        {"a static id above every dynamic one", {7}, {2}, 7, 2, 8},
        {"nothing at all", {}, {}, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::AutoPtr<EntityFactory> saved = makeFactory();
        for (int32_t id : c.staticIds)
            put(*saved, id, new SpawnEntityInfo(), "Rock", false);
        for (int32_t id : c.dynamicIds)
            put(*saved, id, new SpawnEntityInfo(), "Wolf", true);
        save(*saved);
        EXPECT_EQ(kjtest::u32At(fileBytes(kStatic), 4), uint32_t(c.staticHighest));
        EXPECT_EQ(kjtest::u32At(fileBytes(kStatic), 12), uint32_t(c.staticIds.size()));
        EXPECT_EQ(kjtest::u32At(fileBytes(kDynamic), 4), uint32_t(c.dynamicHighest));

        kj::AutoPtr<EntityFactory> loaded = makeFactory();
        loaded->load(transaction(), kStatic, kDynamic, 0);
        EXPECT_EQ(loaded->spawnInfos.count(), c.tableSize);
    }
}

TEST_F(EntityFiles, ADescriptionMarkedToSpawnImmediatelyIsSpawnedByTheLoadAndARemovedOneIsKeptUnfiled)
{
    kj::AutoPtr<EntityFactory> saved = makeFactory();
    put(*saved, 0, new SpawnEntityInfo(), "Wolf", true).isSpawnedImmediately = true;
    put(*saved, 1, new SpawnEntityInfo(), "Wolf", true).isEntityRemovedButRetained = true;
    put(*saved, 2, new SpawnEntityInfo(), "Wolf", true).isEntityInSpawnQueue = true;
    save(*saved);

    kj::AutoPtr<EntityFactory> loaded = makeFactory();
    loaded->load(transaction(), kStatic, kDynamic, 0);
    transaction().commit();
    EXPECT_NE(kj::EntityDatabase::findEntity(0), nullptr);
    EXPECT_FALSE(loaded->spawnInfos[0]->isEntityInSpawnQueue);
    EXPECT_EQ(kj::EntityDatabase::findEntity(1), nullptr);
    EXPECT_FALSE(loaded->spawnInfos[1]->isEntityInSpawnQueue) << "kept, neither spawned nor filed";
    ASSERT_EQ(loaded->nearQueue.count(), 1);
    EXPECT_EQ(loaded->nearQueue[0].entityId, 2);
}

// A removal left waiting for a save belongs to the old table: it must not empty a loaded slot.
TEST_F(EntityFiles, ALoadForgetsTheRemovalsOfTheTableItReplaces)
{
    kj::AutoPtr<EntityFactory> saved = makeFactory();
    put(*saved, 0, new SpawnEntityInfo(), "Rock", false);
    save(*saved);

    kj::AutoPtr<EntityFactory> loaded = makeFactory();
    put(*loaded, 0, new SpawnEntityInfo(), "Wolf", true);
    loaded->pendingRemovals.append(0);
    loaded->load(transaction(), kStatic, kDynamic, 0);
    loaded->update(transaction(), nullptr, true);
    ASSERT_TRUE(loaded->spawnInfos[0]);
    EXPECT_EQ(loaded->spawnInfos[0]->templateName, "Rock");
}

// Attachment chains, one slot each: what survives a load.
TEST_F(EntityFiles, DescriptionsAttachedToNothingLoadableOrInALoopAreDropped)
{
    struct Link {
        int32_t id;
        int32_t originator; // -1: not attached
        bool loadingAllowed;
    };
    const Link links[] = {
        {0, -1, true},  // a root
        {1, 0, true},   // on the root
        {2, 1, true},   // on the root through 1
        {3, 9, true},   // on an empty slot
        {4, 3, true},   // on 3, which goes
        {5, -1, false}, // may not be loaded
        {6, 5, true},   // on it
        {7, 8, true},   // 7 and 8 hold each other
        {8, 7, true},
        {10, 10, true}, // on itself
        {11, 40, true}, // outside the table
    };
    kj::AutoPtr<EntityFactory> saved = makeFactory();
    for (const Link& link : links) {
        SpawnEntityInfo& info = put(*saved, link.id, new SpawnEntityInfo(), "Wolf", true);
        info.attachToOriginator = link.originator != -1;
        info.physicalOriginatorId = link.originator;
        info.isLoadingAllowed = link.loadingAllowed;
    }
    // A bone name alone attaches too.
    put(*saved, 12, new SpawnEntityInfo(), "Wolf", true).attachBoneName = "Hand";
    saved->spawnInfos[12]->physicalOriginatorId = 9;
    save(*saved);

    kj::AutoPtr<EntityFactory> loaded = makeFactory();
    loaded->load(transaction(), kStatic, kDynamic, 0);
    EXPECT_EQ(slotsOf(*loaded), Ids({0, 1, 2}));
    EXPECT_EQ(loaded->nearQueue.count(), 3);
    EXPECT_TRUE(loaded->isAttachmentChainLoadable(2));
    EXPECT_FALSE(loaded->isAttachmentChainLoadable(-1));
    EXPECT_FALSE(loaded->isAttachmentChainLoadable(99));
}

// A moved description: where it is now against where it was first filed.
struct Moved {
    const char* templateName;
    kj::Vector3<float> position;
    float turnDegrees; // about z
    bool touched;      // physicsIsDynamicOnTouch changed
};

class ResetOnLoad : public EntityFiles {
protected:
    // Saves the descriptions, each recorded at the origin unturned at scale 1 and then moved,
    // and loads them with the limit; returns the log.
    std::string saveAndLoad(const std::vector<Moved>& moved, int32_t limit)
    {
        kj::AutoPtr<EntityFactory> saved = makeFactory();
        for (std::size_t i = 0; i < moved.size(); ++i) {
            SpawnEntityInfo& info = put(*saved, int32_t(i), new SpawnEntityInfo(), moved[i].templateName, false);
            info.persistentData = kj::makeShared<PersistentEntityData>();
            info.recordOriginalState();
            info.position = moved[i].position;
            const float half = moved[i].turnDegrees * 0.5f * 3.14159265f / 180.0f;
            info.orientation = {0.0f, 0.0f, std::sin(half), std::cos(half)};
            info.scaleFactor = 2.0f;
            info.persistentData->scale = 3.0f;
            info.persistentData->physicsIsDynamicOnTouch = moved[i].touched;
        }
        save(*saved);
        loaded = makeFactory();
        kjtest::StderrCapture capture;
        loaded->load(transaction(), kStatic, kDynamic, limit);
        return capture.take();
    }

    // Whether the description in the slot is back in its original state, wholly.
    bool isReset(int32_t id) const
    {
        const SpawnEntityInfo& info = *loaded->spawnInfos[id];
        const bool back = info.position == kj::Vector3<float>() && info.orientation.z == 0.0f &&
                          info.scaleFactor == 1.0f && info.persistentData->scale == 1.0f &&
                          !info.persistentData->physicsIsDynamicOnTouch;
        const bool moved = info.scaleFactor == 2.0f && info.persistentData->scale == 3.0f;
        EXPECT_TRUE(back || moved) << "slot " << id << " is reset in part";
        return back;
    }

    kj::AutoPtr<EntityFactory> loaded;
};

TEST_F(ResetOnLoad, SmallMovesAreResetSilentlyAndLargerOnesBecomeCandidates)
{
    struct Case {
        const char* name;
        Moved moved;
        int32_t limit;
        bool reset;
        std::string log;
    };
    const Case cases[] = {
        {"moved by exactly 0.25 and turned 2 degrees", {"Rock", {0.25f, 0.0f, 0.0f}, 2.0f, false}, 1, true, ""},
        {"only its touch state changed", {"Rock", {}, 0.0f, true}, 1, true, ""},
        {"moved by 0.26", {"Crate8", {0.0f, 0.26f, 0.0f}, 0.0f, false}, 1, true,
         "  Considering reset #0: Crate8 (linear dist = 0.26, angular dist = 0.00, volume = 64.00)\n"
         "  Resetting #0: Crate8\n"},
        {"turned 4 degrees", {"Rock", {}, 4.0f, false}, 1, true,
         "  Considering reset #0: Rock (linear dist = 0.00, angular dist = 4.00, volume = 0.00)\n"
         "  Resetting #0: Rock\n"},
        {"limit 0: not even a small move", {"Rock", {0.1f, 0.0f, 0.0f}, 0.0f, false}, 0, false, ""},
        {"limit 0: nor a large one", {"Rock", {9.0f, 0.0f, 0.0f}, 0.0f, false}, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveAndLoad({c.moved}, c.limit), c.log);
        EXPECT_EQ(isReset(0), c.reset);
    }
}

TEST_F(ResetOnLoad, TheLargestCandidatesAreResetUpToTheLimit)
{
    // The giant's model: a box of half height 0.5 whose first skinning bone is posed at scale 3,
    // so its relative sphere has the half extents 1.5 at scale 1.
    InstanceComponent* giant = makeFactory()->getTemplateComponent<InstanceComponent>("Giant");
    ASSERT_NE(giant, nullptr);
    giant->aabb.halfExtents = {1.0f, 1.0f, 0.5f};
    kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>());
    cell->resource = kj::SharedPtr<AssetData>(new AssetData());
    kj::SharedPtr<StaticSkeleton> skeleton(new StaticSkeleton());
    skeleton->initialize("Giant", 1, 2);
    BonePose root, hip;
    hip.scale = 3.0f;
    skeleton->addPose(0, 0, root);
    skeleton->addPose(0, 1, hip);
    cell->resource->staticSkeleton = skeleton;
    cell->resource->skinningInfo.boneIds = {uint8_t(1)};
    giant->asset = kj::Handle<AssetData>("Giant", cell);

    struct Case {
        const char* name;
        std::vector<Moved> moved;
        int32_t limit;
        std::string log;
        std::vector<bool> reset;
    };
    // Volumes at the moved scale of 2.
    const Case cases[] = {
        {"three crates of 8, 64 and 216, listed smallest first",
         {{"Crate1", {1.0f, 0.0f, 0.0f}, 0.0f, false},
          {"Crate8", {0.0f, 2.0f, 0.0f}, 0.0f, false},
          {"Crate27", {0.0f, 0.0f, 3.0f}, 0.0f, false}},
         2,
         "  Considering reset #0: Crate1 (linear dist = 1.00, angular dist = 0.00, volume = 8.00)\n"
         "  Considering reset #1: Crate8 (linear dist = 2.00, angular dist = 0.00, volume = 64.00)\n"
         "  Considering reset #2: Crate27 (linear dist = 3.00, angular dist = 0.00, volume = 216.00)\n"
         "  Resetting #2: Crate27\n"
         "  Resetting #1: Crate8\n",
         {false, true, true}},
        {"a relative box measured by the model's posed half height",
         {{"Crate1", {1.0f, 0.0f, 0.0f}, 0.0f, false}, {"Giant", {0.0f, 2.0f, 0.0f}, 0.0f, false}},
         1,
         "  Considering reset #0: Crate1 (linear dist = 1.00, angular dist = 0.00, volume = 8.00)\n"
         "  Considering reset #1: Giant (linear dist = 2.00, angular dist = 0.00, volume = 27.00)\n"
         "  Resetting #1: Giant\n",
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveAndLoad(c.moved, c.limit), c.log);
        for (std::size_t id = 0; id < c.reset.size(); ++id) {
            EXPECT_EQ(isReset(int32_t(id)), c.reset[id]) << "slot " << id;
            if (!c.reset[id]) {
                EXPECT_EQ(loaded->spawnInfos[int32_t(id)]->position, c.moved[id].position) << "keeps its moved state";
            }
        }
    }
}

TEST_F(ResetOnLoad, AttachedOrUnresettableDescriptionsAreNotConsidered)
{
    kj::AutoPtr<EntityFactory> saved = makeFactory();
    for (int32_t id = 0; id < 3; ++id) {
        SpawnEntityInfo& info = put(*saved, id, new SpawnEntityInfo(), "Rock", false);
        info.recordOriginalState();
        info.position = {5.0f, 0.0f, 0.0f};
    }
    saved->spawnInfos[1]->isResetToOriginalStateAllowed = false;
    saved->spawnInfos[2]->attachBoneName = "Hand";
    saved->spawnInfos[2]->physicalOriginatorId = 0;
    SpawnEntityInfo& unrecorded = put(*saved, 3, new SpawnEntityInfo(), "Rock", false);
    unrecorded.position = {5.0f, 0.0f, 0.0f};
    save(*saved);
    kj::AutoPtr<EntityFactory> loaded = makeFactory();
    kjtest::StderrCapture capture;
    loaded->load(transaction(), kStatic, kDynamic, 10);
    EXPECT_EQ(capture.take(), "  Considering reset #0: Rock (linear dist = 5.00, angular dist = 0.00, volume = 0.00)\n"
                              "  Resetting #0: Rock\n");
    EXPECT_EQ(loaded->spawnInfos[0]->position, kj::Vector3<float>());
    for (int32_t id : {1, 2, 3})
        EXPECT_EQ(loaded->spawnInfos[id]->position, kj::Vector3<float>(5.0f, 0.0f, 0.0f)) << id;
}

TEST_F(EntityFiles, LevitatingItemsOfAnOldFileJoinUnderNewIdsInTheOrderOfTheirOldOnes)
{
    kj::AutoPtr<EntityFactory> old = makeFactory();
    const char* areas[] = {"Lake", "", nullptr, "Tower", "Lake"};
    for (int32_t id = 0; id < 5; ++id) {
        SpawnEntityInfo& info = put(*old, id, new SpawnEntityInfo(), "Rock", true);
        info.uniqueIdentifier = kj::String::format("Item%d", id);
        if (areas[id]) {
            info.persistentData = kj::makeShared<PersistentEntityData>();
            info.persistentData->itemLevitatingOnArea = areas[id];
        }
    }
    old->spawnInfos[4]->isSpawnedImmediately = true;
    old->collectDynamicEntities();
    old->saveDynamicEntities(kDynamic);

    kj::AutoPtr<EntityFactory> fresh = makeFactory();
    put(*fresh, 0, new SpawnEntityInfo(), "Rock", false);
    fresh->spawnInfos.resize(2); // slot 1 empty
    fresh->isLoaded = false;
    fresh->loadLevitatingItems(transaction(), kDynamic);
    transaction().commit();
    EXPECT_TRUE(fresh->isLoaded);
    ASSERT_EQ(fresh->spawnInfos.count(), 5);
    const char* names[] = {"Item0", "Item3", "Item4"};
    for (int32_t i = 0; i < 3; ++i) {
        const SpawnEntityInfo& info = *fresh->spawnInfos[2 + i];
        EXPECT_EQ(info.uniqueIdentifier, names[i]);
        EXPECT_EQ(info.entityId, 2 + i);
        EXPECT_EQ(fresh->findNamedGroup(names[i]), kj::Array<uint32_t>({uint32_t(2 + i)}));
    }
    EXPECT_TRUE(fresh->spawnInfos[2]->isEntityInSpawnQueue);
    EXPECT_TRUE(fresh->spawnInfos[3]->isEntityInSpawnQueue);
    EXPECT_NE(kj::EntityDatabase::findEntity(4), nullptr) << "spawned at once under its new id";

    // A file without such items changes nothing but the loaded mark.
    kj::AutoPtr<EntityFactory> none = makeFactory();
    put(*none, 0, new SpawnEntityInfo(), "Rock", true);
    none->collectDynamicEntities();
    none->saveDynamicEntities(kDynamic);
    fresh->isLoaded = false;
    fresh->loadLevitatingItems(transaction(), kDynamic);
    EXPECT_TRUE(fresh->isLoaded);
    EXPECT_EQ(fresh->spawnInfos.count(), 5);
}

TEST_F(EntityFiles, CollectingStoresLiveStateDetachesOrphansAndHoldsRemovalsUntilTheSave)
{
    kj::AutoPtr<EntityFactory> factory = makeFactory();
    SpawnEntityInfo hook;
    hook.templateName = "Hook";
    ASSERT_NE(factory->spawn(transaction(), hook), nullptr);
    transaction().commit();
    SpawnEntityInfo& info = *factory->spawnInfos[0];
    ASSERT_TRUE(info.isSavedAsDynamic);
    info.attachBoneName = "Hand"; // its parent (-1) is gone
    kj::EntityDatabase::findEntity(0)->getComponent<TransformComponent>()->position = {7.0f, 8.0f, 9.0f};

    factory->collectDynamicEntities();
    EXPECT_TRUE(info.attachBoneName.isEmpty());
    EXPECT_FALSE(info.attachToOriginator);
    EXPECT_EQ(info.position, kj::Vector3<float>(7.0f, 8.0f, 9.0f));
    EXPECT_TRUE(info.persistentData) << "a fresh record of the live entity";
    EXPECT_EQ(factory->highestDynamicId, 0);
    EXPECT_TRUE(factory->isDynamicSavePending);
    EXPECT_FALSE(factory->unload(transaction())) << "no unloading while the save thread reads";

    // A save that cannot even create its file still ends the pending save.
    EXPECT_THROW(factory->saveDynamicEntities("Save/No/Such/Folder/DynamicEntities"), kj::IOException);
    EXPECT_FALSE(factory->isDynamicSavePending);
}

// Both files are written whole: a write that fails throws and leaves the files of the last save,
// and the pending dynamic save still ends.
TEST_F(EntityFiles, AWriteThatFailsKeepsTheFilesOfTheLastSave)
{
    kj::AutoPtr<EntityFactory> factory = makeFactory();
    put(*factory, 0, new SpawnEntityInfo(), "Rock", false);
    put(*factory, 1, new SpawnEntityInfo(), "Wolf", true);
    save(*factory);
    const Bytes staticBefore = fileBytes(kStatic);
    const Bytes dynamicBefore = fileBytes(kDynamic);

    put(*factory, 2, new SpawnEntityInfo(), "Rock", false);
    put(*factory, 3, new SpawnEntityInfo(), "Wolf", true);
    factory->collectDynamicEntities();
    {
        kjtest::FailingWholeFileWrites failing;
        EXPECT_THROW(factory->saveDynamicEntities(kDynamic), kj::IOException);
        EXPECT_THROW(factory->saveStaticEntities(kStatic), kj::IOException);
    }
    EXPECT_FALSE(factory->isDynamicSavePending);
    EXPECT_EQ(fileBytes(kStatic), staticBefore);
    EXPECT_EQ(fileBytes(kDynamic), dynamicBefore);
}

// Without a collection there is nothing to write: the save is refused and the file stays.
TEST_F(EntityFiles, ADynamicSaveWithoutAFreshCollectionIsRefused)
{
    kj::AutoPtr<EntityFactory> factory = makeFactory();
    put(*factory, 0, new SpawnEntityInfo(), "Wolf", true);
    EXPECT_THROW(factory->saveDynamicEntities(kDynamic), kj::Exception);
    EXPECT_FALSE(std::filesystem::exists(kDynamic));

    save(*factory);
    const Bytes before = fileBytes(kDynamic);
    // The collection was used by that save; a second one needs a new collection.
    EXPECT_EQ(kjtest::messageOf([&] { factory->saveDynamicEntities(kDynamic); }),
              "saveDynamicEntities: nothing collected, collectDynamicEntities comes first");
    kj::MemoryOutStream stream;
    EXPECT_THROW(factory->saveDynamicEntities(stream), kj::Exception);
    stream.flush();
    EXPECT_EQ(stream.getArray().count(), 0);
    EXPECT_EQ(fileBytes(kDynamic), before);
}

// The save thread writes what collectDynamicEntities saw, while the main thread goes on changing,
// spawning, despawning and removing; run under ThreadSanitizer as well.
TEST_F(EntityFiles, TheSaveThreadWritesTheStateOfTheCollectionWhileTheMainThreadGoesOn)
{
    constexpr int32_t kLive = 64;
    constexpr int32_t kWaiting = 64;
    kj::AutoPtr<EntityFactory> factory = makeFactory();
    SpawnEntityInfo wolf;
    wolf.templateName = "Wolf";
    for (int32_t i = 0; i < kLive; ++i) {
        wolf.position = {float(i), 1.0f, 0.0f};
        ASSERT_NE(factory->spawn(transaction(), wolf), nullptr);
    }
    transaction().commit();
    for (int32_t i = 0; i < kWaiting; ++i) {
        SpawnEntityInfo& info = put(*factory, kLive + i, new SpawnEntityInfo(), "Wolf", true);
        info.position = {float(i), 2.0f, 0.0f};
        info.persistentData = kj::makeShared<PersistentEntityData>();
        info.persistentData->health = float(i);
    }
    factory->collectDynamicEntities();
    ASSERT_EQ(factory->dynamicIds.count(), kLive + kWaiting);
    const int32_t tableAtCollection = factory->spawnInfos.count();
    EXPECT_THROW(factory->collectDynamicEntities(), kj::Exception) << "one save at a time";

    // The state collected; the main thread changes every description before the save starts.
    std::vector<kj::Vector3<float>> positions;
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        positions.push_back(info->position);
    auto change = [&](int32_t id) {
        SpawnEntityInfo& info = *factory->spawnInfos[id];
        info.position.z += 100.0f;
        info.templateName = "Rock";
        info.persistentData = kj::makeShared<PersistentEntityData>();
        info.persistentData->health = -1.0f;
    };
    for (int32_t id = 0; id < tableAtCollection; ++id)
        change(id);

    std::thread saver([&] { factory->saveDynamicEntities(kDynamic); });
    for (int32_t round = 0; round < kLive; ++round) {
        change(kLive + round);
        wolf.position = {float(round), 3.0f, 0.0f};
        EXPECT_NE(factory->spawn(transaction(), wolf), nullptr);
        EXPECT_NE(factory->despawnEntity(transaction(), round, false), nullptr);
        factory->removeEntity(transaction(), kLive + round);
        transaction().commit();
        factory->update(transaction(), nullptr, true);
        transaction().commit();
    }
    saver.join();
    EXPECT_FALSE(factory->isDynamicSavePending);

    kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
    kj::FileInStream file(kDynamic);
    EXPECT_EQ(readEntityFile(file, table), tableAtCollection - 1);
    ASSERT_EQ(table.count(), tableAtCollection) << "nothing spawned after the collection";
    for (int32_t id = 0; id < tableAtCollection; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(table[id]);
        EXPECT_STREQ(table[id]->templateName.cStr(), "Wolf");
        EXPECT_EQ(table[id]->position, positions[size_t(id)]);
        ASSERT_TRUE(table[id]->persistentData);
        if (id >= kLive)
            EXPECT_EQ(table[id]->persistentData->health, float(id - kLive));
        else
            EXPECT_EQ(table[id]->persistentData->health, 40.0f) << "the live wolf's state";
    }

    // With the save done, the removals made during it are worked off.
    factory->update(transaction(), nullptr, true);
    EXPECT_TRUE(factory->pendingRemovals.isEmpty());
    EXPECT_FALSE(factory->spawnInfos[kLive]);
}

// Files built by hand around one record of a Rock description.
Bytes record(int32_t id)
{
    SpawnEntityInfo rock;
    rock.templateName = "Rock";
    const Bytes value = kjtest::writeValue(kj::SharedPtr<SpawnEntityInfo>(new SpawnEntityInfo(rock)));
    Bytes bytes = Builder().tagged("i32", uint32_t(id)).bytes;
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

Bytes file(int32_t highest, int32_t count, const std::vector<int32_t>& ids)
{
    Bytes bytes = Builder().tagged("i32", uint32_t(highest)).tagged("i32", uint32_t(count)).bytes;
    for (int32_t id : ids) {
        const Bytes one = record(id);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

TEST_F(EntityFiles, AFileWithIdsOutsideItsRangeOrOtherDamageIsRefusedAndTheTableKept)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error; // the message, or the start of it
    };
    const Bytes good = file(2, 1, {2});
    Bytes cut(good.begin(), good.end() - 3);
    Bytes wrongTag = good;
    wrongTag[0] ^= 1;
    const std::string damaged = "damaged entity file '<memory>': ";
    const Case cases[] = {
        {"highest below -1", file(-2, 0, {}), damaged + "highest id -2 outside [-1, 16777216)"},
        {"highest at the limit", file(kEntityFileIdLimit, 0, {}), damaged + "highest id 16777216 outside [-1, 16777216)"},
        {"highest at the largest i32", file(std::numeric_limits<int32_t>::max(), 0, {}),
         damaged + "highest id 2147483647 outside [-1, 16777216)"},
        {"a negative id", file(2, 1, {-1}), damaged + "entity id -1 outside [0, 2]"},
        {"an id above the highest", file(2, 2, {1, 3}), damaged + "entity id 3 outside [0, 2]"},
        {"an id in a file without descriptions", file(-1, 1, {0}), damaged + "entity id 0 outside [0, -1]"},
        {"a negative count", file(2, -1, {}), damaged + "record count -1 is negative"},
        {"a wrong tag", wrongTag, damaged + "unmatched basic type: expecting i32, got <unknown>"},
        {"cut short", cut, damaged},
    };
    const Bytes empty = file(-1, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::AutoPtr<EntityFactory> factory = makeFactory();
        put(*factory, 0, new SpawnEntityInfo(), "Wolf", true);
        kj::MemoryInStream staticFile(empty.data(), int32_t(empty.size()));
        kj::MemoryInStream dynamicFile(c.bytes.data(), int32_t(c.bytes.size()));
        try {
            factory->load(transaction(), staticFile, dynamicFile, 0);
            ADD_FAILURE() << "loaded";
        } catch (const kj::Exception& error) {
            EXPECT_TRUE(dynamic_cast<const kj::SerializationError*>(&error) ||
                        dynamic_cast<const kj::IOException*>(&error))
                << error.what();
            EXPECT_EQ(std::string(error.what()).substr(0, c.error.size()), c.error);
        }
        EXPECT_EQ(slotsOf(*factory), Ids({0})) << "the table is kept";
        EXPECT_EQ(factory->spawnInfos[0]->templateName, "Wolf");
    }
}

TEST_F(EntityFiles, AFileTheReaderWouldRefuseIsNotWritten)
{
    kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
    table.resize(3);
    struct Case {
        int32_t highest;
        kj::Array<int32_t> ids;
    };
    const Case cases[] = {{1, {0, 2}}, {-2, {}}, {kEntityFileIdLimit, {}}};
    for (const Case& c : cases) {
        kj::MemoryOutStream out;
        EXPECT_THROW(writeEntityFile(out, c.highest, c.ids, table), kj::SerializationError) << c.highest;
        out.flush();
        EXPECT_EQ(out.getArray().count(), 0) << "nothing written";
    }
}

} // namespace
