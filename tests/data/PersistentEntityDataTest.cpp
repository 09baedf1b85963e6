// The saved state of an entity: a stored inventory that nests, an older record without
// isSleeping, and copies that share the stored entities and copy the lists.
#include "data/PersistentEntityData.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kjtest::Bytes;

// Sets just the name and the price, so the other fields hold the defaults that the round-trip test
// looks for in nested records.
kj::SharedPtr<PersistentEntityData> item(const char* templateName, int32_t price)
{
    auto made = kj::makeShared<PersistentEntityData>();
    made->templateName = templateName;
    made->itemPrice = price;
    return made;
}

// The template names of an inventory, nested ones in brackets: "Sword Chest[Coin Ring] Bow".
std::string contentsOf(const kj::Array<kj::SharedPtr<PersistentEntityData>>& items)
{
    // Goes depth first and keeps list order, so one string checks names, order and nesting
    // together. A record with an empty inventory gets no brackets, and an empty list gives an
    // empty string.
    std::string text;
    for (const kj::SharedPtr<PersistentEntityData>& entry : items) {
        if (!text.empty())
            text += " ";
        text += entry->templateName.cStr();
        if (entry->inventoryItems.count() > 0)
            text += "[" + contentsOf(entry->inventoryItems) + "]";
    }
    return text;
}

// Builds the record that the tests below share. They rely on its positions: Sword is item 0, Chest
// 1 and Bow 2, with Coin and Ring inside the chest and Gem inside the ring.
PersistentEntityData trader()
{
    PersistentEntityData trader;
    trader.templateName = "Trader";
    trader.inventoryIsInited = true;
    trader.inventoryMoney = 35;
    trader.inventoryItems.append(item("Sword", 12));
    // The local pointer is gone once the function returns, which leaves the inventory as the
    // chest's single owner. The copy test counts on that when it expects a use count of 1.
    kj::SharedPtr<PersistentEntityData> chest = item("Chest", 3);
    chest->inventoryItems.append(item("Coin", 1));
    kj::SharedPtr<PersistentEntityData> ring = item("Ring", 40);
    ring->inventoryItems.append(item("Gem", 90)); // three levels down
    chest->inventoryItems.append(ring);
    trader.inventoryItems.append(chest);
    trader.inventoryItems.append(item("Bow", 20));
    trader.quickEquipSlotItemInventoryIndices.append(2);
    trader.quickEquipSlotItemInventoryIndices.append(-1);
    PersistentEquipOp& op = trader.baselineOps.emplace();
    op.slotName = "Weapon_R";
    op.itemIndex = 0;
    EquipOp& carried = trader.carriedItemOps.emplace();
    carried.slotName = "Back";
    // The same object as inventory item 2, the Bow, so that record has two owners, unlike the
    // chest.
    carried.item = trader.inventoryItems[2];
    trader.exitPortalWorldId.identifier = "Marsh";
    trader.exitPortalWorldId.filename = "Marsh.world";
    trader.aiAggroList.emplace().entityId = 5;
    // Bit 300 lies far beyond one machine word, so a round trip that stored only the start of the
    // set would lose it.
    trader.aiAggroList[0].factions.set(300);
    trader.spawners.emplace().spawn.templateName = "Crow";
    trader.hasGuardedInteractionHappened.append(true);
    trader.hasGuardedInteractionHappened.append(false);
    trader.transformationStartWaitTimes.append(1.0e9);
    trader.playerFace = PlayerFace::Mangled;
    trader.isSleeping = true;
    return trader;
}

// Writes the trader, reads the bytes into a fresh record and compares lists, nested records,
// optional parts and plain values one by one.
TEST(PersistentEntityData, ANestedInventoryRoundTripsWithOrderAndValues)
{
    const PersistentEntityData source = trader();
    PersistentEntityData back;
    kjtest::readValue(kjtest::writeValue(source), back);

    EXPECT_EQ(contentsOf(back.inventoryItems), "Sword Chest[Coin Ring[Gem]] Bow");
    EXPECT_EQ(back.inventoryItems[0]->itemPrice, 12);
    EXPECT_EQ(back.inventoryItems[1]->inventoryItems[1]->inventoryItems[0]->itemPrice, 90);
    EXPECT_EQ(back.inventoryItems[1]->inventoryItems[0]->level, 1) << "nested records keep their defaults";
    EXPECT_TRUE(back.inventoryIsInited);
    EXPECT_EQ(back.inventoryMoney, 35);
    ASSERT_EQ(back.quickEquipSlotItemInventoryIndices.count(), 2);
    EXPECT_EQ(back.quickEquipSlotItemInventoryIndices[1], -1);
    ASSERT_EQ(back.baselineOps.count(), 1);
    EXPECT_EQ(back.baselineOps[0].slotName, "Weapon_R");
    EXPECT_EQ(back.baselineOps[0].itemIndex, 0);
    // The trader never sets this field, so its default of -1 has to come through the archive as
    // well.
    EXPECT_EQ(back.baselineOps[0].baselineOpIndex, -1);
    ASSERT_EQ(back.carriedItemOps.count(), 1);
    ASSERT_TRUE(back.carriedItemOps[0].item);
    // Compared by name only: this does not require the read op to share its record with inventory
    // item 2, as it did in the source.
    EXPECT_EQ(back.carriedItemOps[0].item->templateName, "Bow");
    EXPECT_EQ(back.exitPortalWorldId.filename, "Marsh.world");
    ASSERT_EQ(back.aiAggroList.count(), 1);
    EXPECT_EQ(back.aiAggroList[0].entityId, 5);
    EXPECT_TRUE(back.aiAggroList[0].factions.test(300));
    ASSERT_EQ(back.spawners.count(), 1);
    EXPECT_EQ(back.spawners[0].spawn.templateName, "Crow");
    EXPECT_EQ(back.spawners[0].interval, -1.0f);
    ASSERT_EQ(back.hasGuardedInteractionHappened.count(), 2);
    EXPECT_TRUE(back.hasGuardedInteractionHappened[0]);
    EXPECT_FALSE(back.hasGuardedInteractionHappened[1]);
    EXPECT_EQ(back.transformationStartWaitTimes[0], 1.0e9);
    EXPECT_EQ(back.playerFace, PlayerFace::Mangled);
    EXPECT_TRUE(back.isSleeping);
}

// Makes an older record by cutting the last field off the stored bytes and lowering the field
// count, then reads it over two different starting values.
TEST(PersistentEntityData, AStoredRecordWithoutIsSleepingReadsItAsFalse)
{
    PersistentEntityData source = trader();
    const Bytes stored = kjtest::writeValue(source);

    // An older file: the same record without its last field.
    auto u32At = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, stored.data() + at, 4);
        return v;
    };
    // Starts behind the 8-byte header and steps over all records but the last. With a count of 3
    // it passes records 0 and 1 and stops at the start of record 2.
    std::size_t at = 8;
    const uint32_t count = u32At(4);
    for (uint32_t i = 0; i + 1 < count; ++i)
        at += 8 + u32At(at + 4);
    // The cut works only while isSleeping is the last field. A field added after it makes this
    // fail, and the cut then has to take out the record by its position.
    ASSERT_EQ(u32At(at), kj::crc32("isSleeping"));
    Bytes older(stored.begin(), stored.begin() + std::ptrdiff_t(at));
    const uint32_t olderCount = count - 1;
    // The count has to match the shortened bytes, or the reader would expect one more record past
    // their end.
    std::memcpy(older.data() + 4, &olderCount, 4);

    PersistentEntityData back;
    // Set to true so that "left alone" can be told from "reset to false"; the fresh record further
    // down shows the default.
    back.isSleeping = true;
    kjtest::readValue(older, back);
    EXPECT_TRUE(back.isSleeping) << "a missing field leaves the member alone";
    PersistentEntityData fresh;
    kjtest::readValue(older, fresh);
    EXPECT_FALSE(fresh.isSleeping);

    // Brings the source in line with the one field that was cut, so equal bytes prove that the
    // others were all read back as stored.
    source.isSleeping = false;
    EXPECT_EQ(kjtest::writeValue(fresh), kjtest::writeValue(source)) << "every other field as stored";
}

// A chest in a chest in a chest ..., depth records deep.
PersistentEntityData nestedChests(int depth)
{
    PersistentEntityData outer;
    // Points at the innermost record so far. It stays valid because the inventory of the record
    // above owns what it points at.
    PersistentEntityData* level = &outer;
    // Starts at 1 since the outer record counts as the first level: a depth of 3 adds two chests,
    // and a depth of 50 adds 49.
    for (int i = 1; i < depth; ++i) {
        kj::SharedPtr<PersistentEntityData> inner = item("Chest", i);
        level->inventoryItems.append(inner);
        level = inner.get();
    }
    return outer;
}

// Follows only the first item at each level, which is enough for the single chain that
// nestedChests makes. A record without items has depth 1.
int depthOf(const PersistentEntityData& record)
{
    return record.inventoryItems.count() == 0 ? 1 : 1 + depthOf(*record.inventoryItems[0]);
}

// Shows that 50 levels are read and 100 are refused with a message. The exact limit between them
// is not fixed here.
TEST(PersistentEntityData, InventoriesNestedTooDeepAreRefusedNotOverflowed)
{
    PersistentEntityData fifty;
    kjtest::readValue(kjtest::writeValue(nestedChests(50)), fifty);
    EXPECT_EQ(depthOf(fifty), 50);

    // Writing 100 levels succeeds; the refusal comes from the reader, and just the read runs
    // inside messageOf.
    const Bytes tooDeep = kjtest::writeValue(nestedChests(100));
    kj::MemoryInStream in(tooDeep.data(), int32_t(tooDeep.size()));
    kj::BinaryInArchiver reader(in);
    PersistentEntityData back;
    const std::string message = kjtest::messageOf([&] { reader.readValue(back); });
    EXPECT_NE(message.find("nested deeper than"), std::string::npos) << message;
}

// Copies a record through its type's operations, as generic code does, and checks which parts are
// shared and which are separate.
TEST(PersistentEntityData, ACopySharesTheStoredEntitiesAndCopiesTheLists)
{
    const PersistentEntityData source = trader();
    // Made by the type's instantiate, so it has to be given back through the same type's destroy,
    // as at the end of the test.
    auto* copy = static_cast<PersistentEntityData*>(kj::typeOf<PersistentEntityData>()->ops.instantiate());
    kj::typeOf<PersistentEntityData>()->ops.copy(copy, &source);

    ASSERT_EQ(copy->inventoryItems.count(), 3);
    // Equal pointers: the copy holds further references to the same item records, while the lists
    // that hold those references are its own.
    EXPECT_EQ(copy->inventoryItems[1].get(), source.inventoryItems[1].get());
    EXPECT_EQ(copy->carriedItemOps[0].item.get(), source.inventoryItems[2].get());
    EXPECT_NE(&copy->aiAggroList[0], &source.aiAggroList[0]);
    EXPECT_EQ(copy->aiAggroList[0].entityId, 5);
    copy->exitPortalWorldId.identifier = "Hills";
    EXPECT_EQ(source.exitPortalWorldId.identifier, "Marsh");
    copy->spawners[0].spawn.templateName = "Raven";
    EXPECT_EQ(source.spawners[0].spawn.templateName, "Crow");

    kj::typeOf<PersistentEntityData>()->ops.destroy(copy);
    // The chest had two owners while the copy lived, and destroying the copy has to bring it back
    // to one.
    EXPECT_EQ(source.inventoryItems[1].useCount(), 1) << "the copy's references are gone";
}

} // namespace
