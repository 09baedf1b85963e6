// The pools, component copies and container operations the factory relies on: where its records
// and the components it adds come from, what a clone and an instance assignment carry, the
// shared-pointer arrays' takeAt, and the update's reused list of cells.
#include "game/factory/EntityFactory.h"

#include "data/InventoryConfig.h"
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "game/GameConfig.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "support/PoolSupport.h"
#include "support/TypeListSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FactoryPools, TheInventoryConfigurationComesFromAPoolOf256)
{
    kjtest::expectPoolOf<InventoryConfig>(256);
}

// A clone of each component the factory adds is taken from the class's pool.
TEST(FactoryPools, ClonesOfTheComponentsTheFactoryAddsComeFromTheirPools)
{
    // The lambda runs with T bound to each listed class in turn, so the free list and type id it
    // reads are that class's own; the trace names the class when a check fails.
    kjtest::TypeList<FormationComponent, AttachmentComponent, StaticInstanceComponent>::forEach([]<class T>() {
        SCOPED_TRACE(kj::typeOf<T>()->name);
        T original;
        // An empty free list has no head to predict. Without a chunk here, next would be null and
        // the address comparison would fail although the clone did come from the pool.
        if (!T::freeListHead())
            T::allocateChunk();
        // The head has to be read right before cloning, because another pooled allocation of T in
        // between would take this slot. The original is a local variable and uses none.
        void* next = T::freeListHead();
        kj::AutoPtr<kj::ComponentBase> clone = original.clone();
        EXPECT_EQ(static_cast<void*>(clone.get()), next);
        EXPECT_EQ(clone->getTypeId(), T::s_typeId);
        EXPECT_EQ(clone->getType(), kj::typeOf<T>());
        // Resetting clone clears its pointer, so the address is kept beforehand. It is compared
        // and never dereferenced after the release. The slot freed last is the new head, so the
        // next allocation would reuse it.
        kj::ComponentBase* released = clone.get();
        clone.reset();
        EXPECT_EQ(T::freeListHead(), static_cast<void*>(released)) << "deleted back into the pool";
    });
}

TEST(ComponentCopies, AStaticInstanceCloneCarriesItsFourFieldsAndStartsUninitialised)
{
    StaticInstanceComponent original;
    original.isUpdated = true;
    original.isDynamic = false;
    original.cachedIsDirty = false;
    original.cacheIndex = 12;
    // Set to true so that the false read from the clone shows the flag was not carried over with
    // the other four fields.
    original.m_initialized = true;
    kj::AutoPtr<kj::ComponentBase> clone = original.clone();
    const auto& copy = static_cast<const StaticInstanceComponent&>(*clone);
    EXPECT_TRUE(copy.isUpdated);
    EXPECT_FALSE(copy.isDynamic);
    EXPECT_FALSE(copy.cachedIsDirty);
    EXPECT_EQ(copy.cacheIndex, 12);
    EXPECT_FALSE(copy.m_initialized);
}

TEST(ComponentCopies, AnInstanceAssignmentSharesPointersCopiesArraysAndTheInitialisedFlag)
{
    InstanceComponent source;
    source.hideInfo = kj::makeShared<HideInfo>();
    source.currentAssetOverrideSet = kj::makeShared<kj::String>("Hooded");
    source.lodAssets.resize(2);
    source.ghostDistortWeight = 0.25f;
    source.boundingRadius = 7.0f;
    source.isHidden = true;
    source.m_initialized = true;

    InstanceComponent target;
    // The target starts with a weight of its own, so the assignment has to replace an existing 0.5
    // with 0.25 and not merely fill an empty optional.
    target.ghostDistortWeight = 0.5f;
    target = source;
    EXPECT_EQ(target.hideInfo.get(), source.hideInfo.get());
    // One reference belongs to source and one to target: the assignment shares the object and
    // makes no second HideInfo.
    EXPECT_EQ(source.hideInfo.useCount(), 2);
    EXPECT_EQ(target.currentAssetOverrideSet.get(), source.currentAssetOverrideSet.get());
    EXPECT_EQ(target.lodAssets.count(), 2);
    ASSERT_TRUE(target.ghostDistortWeight.hasValue());
    EXPECT_EQ(*target.ghostDistortWeight, 0.25f);
    EXPECT_EQ(target.boundingRadius, 7.0f);
    EXPECT_TRUE(target.isHidden);
    EXPECT_TRUE(target.m_initialized);

    // The target still holds 0.25 from the first assignment. Copying from an empty optional must
    // therefore clear it; skipping unset values would leave the stale weight behind.
    source.ghostDistortWeight.reset();
    target = source;
    EXPECT_FALSE(target.ghostDistortWeight.hasValue()) << "the flag is copied";
}

// Lists the health values in array order, so that a whole array can be compared with an expected
// sequence. Each element is dereferenced, so none may be null.
std::vector<float> healthOf(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items)
{
    std::vector<float> health;
    for (const auto& item : items)
        health.push_back(item->health);
    return health;
}

TEST(SharedPointerArrays, TakeAtHandsTheReferenceOverAndTheLastElementTakesItsPlace)
{
    struct Case {
        int32_t index;
        float taken;
        std::vector<float> left;
    };
    // The array starts as 1, 2, 3, 4. Taking index 0 yields 1 and moves the last element, 4, into
    // the gap, which leaves 4, 2, 3. Removal therefore does not keep the order, and an index held
    // for the last element goes stale.
    const Case cases[] = {
        {0, 1, {4, 2, 3}},
        {1, 2, {1, 4, 3}},
        {3, 4, {1, 2, 3}}, // the last: the others stay in place
    };
    for (const Case& c : cases) {
        kj::Array<kj::SharedPtr<PersistentEntityData>> items;
        for (float health : {1.0f, 2.0f, 3.0f, 4.0f}) {
            items.append(kj::makeShared<PersistentEntityData>());
            items.last()->health = health;
        }
        // A second reference gives the element an identity to compare after it has left the array.
        // The count is 2 before the call (array and held) and 2 after it (held and taken); a
        // reference left behind in the array would make it 3.
        const kj::SharedPtr<PersistentEntityData> held = items[c.index];
        kj::SharedPtr<PersistentEntityData> taken = items.takeAt(c.index);
        EXPECT_EQ(taken.get(), held.get());
        EXPECT_EQ(taken->health, c.taken);
        EXPECT_EQ(held.useCount(), 2) << "the array's reference went to the caller";
        EXPECT_EQ(healthOf(items), c.left) << "index " << c.index;
    }

    kj::Array<kj::String> names;
    names.append("IronOre");
    // The result tells whether the name was added. The repeated "IronOre" is refused by its
    // content and the count stays at 2.
    EXPECT_TRUE(names.appendUnique("Hammer"));
    EXPECT_FALSE(names.appendUnique("IronOre"));
    EXPECT_EQ(names.count(), 2);
}

TEST(SharedRecords, ANewRecordComesFromItsPoolAndACopiedDescriptionSharesIt)
{
    if (!PersistentEntityData::freeListHead())
        PersistentEntityData::allocateChunk();
    void* next = PersistentEntityData::freeListHead();
    kj::SharedPtr<PersistentEntityData> record = kj::makeShared<PersistentEntityData>();
    EXPECT_EQ(static_cast<void*>(record.get()), next);
    EXPECT_EQ(record.useCount(), 1);
    EXPECT_EQ(record->level, 1) << "a default record";

    SpawnEntityInfo original;
    original.templateName = "Wolf";
    original.persistentData = record;
    kj::SharedPtr<SpawnEntityInfo> copy = kj::makeShared<SpawnEntityInfo>(original);
    EXPECT_EQ(copy->templateName, "Wolf");
    EXPECT_EQ(copy->persistentData.get(), record.get()) << "shared, not cloned";
    // The three holders are record, original and copy. Resetting copy destroys its description,
    // which gives back one reference and leaves two.
    EXPECT_EQ(record.useCount(), 3);
    copy.reset();
    EXPECT_EQ(record.useCount(), 2);
}

// Replaces spawning and despawning with stubs that return null, so an update can be run for its
// list of cells without these calls creating or removing entities.
class ReuseFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo&, int32_t) override { return nullptr; }
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

TEST(SpawnCellOrder, TheUpdatesListOfCellsIsKeptFromOneUpdateToTheNext)
{
    // The database is reached through static calls, so whatever earlier tests left in it is
    // dropped before the factory is built.
    kj::EntityDatabase::clear();
    kjtest::GameDir dir;
    dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
    auto library = kjtest::loadText("Beacon { TransformComponent {} HideComponent { hideMax = 100 } }\n");
    GameConfig config;
    WorldParams params;
    ReuseFactory factory(library.get(), &config, &params, {320.0f, 320.0f});
    SpawnEntityInfo beacon;
    beacon.templateName = "Beacon";
    // With cells 32 units wide, 300 falls in cell 9 on both axes, while the reach around (5, 5)
    // runs from 1.875 to 8.125, that is cells 1 to 8. The beacon is about 198 units from the
    // player, beyond its hideMax of 100.
    beacon.position = {300, 300, 0};
    factory.addToSpawnGrid(&beacon, 0);

    // 100 units reach 3.125 cells each way: 8 x 8 cells around (5, 5).
    const kj::Vector3<float> player{160, 160, 0};
    factory.update(kj::EntityDatabase::getTransaction(), &player, false);
    // Bound by reference, because a copy would have storage of its own and the pointer comparison
    // below would say nothing about the list the update reuses.
    const kj::Array<SpawnCellOrderEntry>& order = spawnCellOrder();
    ASSERT_EQ(order.count(), 64);
    // Equal keys are allowed, since several cells can lie at the same distance. The player's own
    // cell comes first with key 0.
    for (int32_t i = 1; i < order.count(); ++i)
        ASSERT_LE(order[i - 1].key, order[i].key) << "sorted by distance from the player's cell";
    EXPECT_EQ(order[0].key, 0.0f);
    const SpawnCellOrderEntry* storage = order.data();
    // 170 / 32 is 5.3 and 150 / 32 is 4.7, so the player's cell changes from (5, 5) to (5, 4) and
    // the second update works from a new centre.
    const kj::Vector3<float> moved{170, 150, 0};
    factory.update(kj::EntityDatabase::getTransaction(), &moved, false);
    EXPECT_EQ(order.data(), storage) << "no new storage for the same reach";
    EXPECT_TRUE(beacon.isEntityInSpawnQueue) << "out of its reach";
}

} // namespace
