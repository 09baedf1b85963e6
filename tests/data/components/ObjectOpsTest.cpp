// The operations of component and record type objects: the refusals of the "Component" level,
// pooled instantiate and destroy, and zero-filled construction.
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"
#include "support/PoolSupport.h"
#include "support/TypeListSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes a snapshot of the raw object representation, so two storages, or one storage before and
// after a call, can be compared with ==. Padding bytes are part of the snapshot and must match
// too. The caller passes a size no larger than the storage behind the pointer.
Bytes bytesOf(const void* object, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(object);
    return Bytes(p, p + size);
}

// Walks the parent links from the class to its "Component" level, to ComponentBase and then to
// null, and asks isDerivedFrom in both directions so that a symmetric answer would fail.
TEST(ComponentLevel, TheChainRunsFromTheClassThroughComponentToComponentBase)
{
    const kj::RTTITypeClass* type = kj::typeOf<TeleportComponent>();
    const kj::RTTITypeClass* level = kj::typeOf<kj::Component<TeleportComponent>>();
    const kj::RTTITypeClass* root = kj::typeOf<kj::ComponentBase>();
    EXPECT_EQ(type->parent, level);
    EXPECT_EQ(level->parent, root);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_TRUE(type->isDerivedFrom(root));
    EXPECT_TRUE(level->isDerivedFrom(root));
    EXPECT_FALSE(level->isDerivedFrom(type)) << "the level is a base of the class, not the other way";
    EXPECT_FALSE(root->isDerivedFrom(level));

    // Found through the parent link and the getter only.
    EXPECT_EQ(kj::findTypeByName("Component"), nullptr);
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("Component")), nullptr);
    EXPECT_EQ(kj::findTypeByName("ComponentBase"), root);
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("ComponentBase")), root);
    EXPECT_EQ(kj::findTypeByName("TeleportComponent"), type);

    // Comparing addresses checks that repeated calls hand back one field list instead of building
    // a new one. The list is empty because the level adds no fields of its own.
    EXPECT_EQ(&level->fields(), &level->fields());
    EXPECT_EQ(level->fields().count(), 0);
    EXPECT_FALSE(level->ops.isPlain);
}

TEST(ComponentLevel, ConstructAndInstantiateRefuseWithTheRunTimeName)
{
    const kj::RTTITypeClass* level = kj::typeOf<kj::Component<TeleportComponent>>();
    alignas(TeleportComponent) unsigned char storage[sizeof(TeleportComponent)];
    // A non-zero pattern makes a stray write visible, even one that only clears the storage. The
    // snapshot has to be taken before construct is called.
    std::memset(storage, 0x5a, sizeof(storage));
    const Bytes before = bytesOf(storage, sizeof(storage));

    // The capture has to be in place before the two calls, since their messages are checked as one
    // string in call order.
    kjtest::StderrCapture capture;
    EXPECT_EQ(level->ops.instantiate(), nullptr);
    level->ops.construct(storage);
    // No line end: the two messages run on together.
    EXPECT_EQ(capture.take(), "trying to instantiate non-constructible type 'kj::Component<TeleportComponent>'!"
                              "trying to construct non-constructible type 'kj::Component<TeleportComponent>'!");
    EXPECT_EQ(bytesOf(storage, sizeof(storage)), before) << "construct leaves the storage untouched";
}

// The object is made through the class and released through its level, so the level's operations
// must run for the complete component and not just for the base part.
TEST(ComponentLevel, DestroyAndDestructWorkOnTheWholeComponent)
{
    using T = TeleportComponent;
    const kj::RTTITypeClass* level = kj::typeOf<kj::Component<T>>();
    // Null has to be accepted here; there is nothing to compare, the call only has to return.
    level->ops.destroy(nullptr);

    void* object = kj::typeOf<T>()->ops.instantiate();
    level->ops.destroy(object);
    EXPECT_EQ(T::freeListHead(), object) << "destroy through the level returns the storage to the class pool";

    // Caller-owned storage separates destruct from destroy: the destructor runs, but the memory
    // belongs to the stack and must never enter the pool. The alignas is needed because a plain
    // byte array has no such alignment. The list head is read after construct, so only destruct
    // can account for a change.
    alignas(T) unsigned char storage[sizeof(T)];
    kj::typeOf<T>()->ops.construct(storage);
    void* head = T::freeListHead();
    level->ops.destruct(storage);
    EXPECT_EQ(T::freeListHead(), head) << "destruct frees nothing";
}

// A pooled type and its chunk size.
struct PooledCase {
    const char* name;
    // Counted in objects, not bytes.
    int chunk;
    // Plain function pointers let cases for different classes share one array; the pool heads
    // themselves are static members of each class.
    void* (*freeListHead)();
    void* (*chunkListHead)();
};

// Captureless lambdas convert to the function pointers in PooledCase, which binds the static
// getters of T without storing any state.
template <class T>
PooledCase pooled(const char* name, int chunk)
{
    return {name, chunk, [] { return T::freeListHead(); }, [] { return T::chunkListHead(); }};
}

// With a chunk of 256, object 0 sits at the chunk's start, object i at start + i * size, and
// object 255 uses up the free list. The 257th instantiate must then move the chunk list head.
TEST(Pools, InstantiateFillsOneChunkInAddressOrderBeforeAddingTheNext)
{
    const PooledCase cases[] = {
        pooled<TeleportComponent>("TeleportComponent", 1024),
        pooled<CameraParams>("CameraParams", 256),
        pooled<SpawnEntityInfoFormationSlot>("SpawnEntityInfoFormationSlot", 256),
        pooled<PersistentEntityData>("PersistentEntityData", 256),
    };
    for (const PooledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kj::RTTIType* type = kj::findTypeByName(c.name);
        ASSERT_NE(type, nullptr);
        std::vector<void*> live;
        // Emptying the free list first forces the next instantiate to add a chunk. A leftover slot
        // would be handed out instead and the address checks below would fail. The drained objects
        // stay in live so the end of the loop can give them back.
        while (c.freeListHead()) // the free list left by earlier tests
            live.push_back(type->ops.instantiate());

        void* first = type->ops.instantiate();
        // Read after the first instantiate, because that call is what adds the chunk. Equality
        // with the first object also shows that no header lies in front of the objects.
        char* chunk = static_cast<char*>(c.chunkListHead());
        EXPECT_EQ(first, chunk) << "a fresh chunk hands out its first object";
        live.push_back(first);
        // Starts at 1 since object 0 is already taken. The step is the registered type->size, so
        // the slots must lie back to back with no gap between them.
        for (int i = 1; i < c.chunk; ++i) {
            void* object = type->ops.instantiate();
            ASSERT_EQ(object, chunk + std::size_t(i) * type->size) << i;
            live.push_back(object);
        }
        EXPECT_EQ(c.chunkListHead(), chunk) << c.chunk << " objects share one chunk";
        EXPECT_EQ(c.freeListHead(), nullptr);

        void* next = type->ops.instantiate();
        EXPECT_NE(c.chunkListHead(), chunk);
        EXPECT_EQ(next, c.chunkListHead()) << "object " << c.chunk + 1 << " opens a second chunk";
        live.push_back(next);

        // The storage destroyed last is handed out next.
        void* released = live[live.size() / 2];
        // The object comes from the middle of live, so its slot is not simply the most recent one.
        // Reuse returns the same address, which leaves the entry in live valid, and the final loop
        // still destroys each object exactly once.
        type->ops.destroy(released);
        void* reused = type->ops.instantiate();
        EXPECT_EQ(reused, released);

        // The head is saved after the reuse above, so a null pushed on the list by destroy would
        // show as a changed head.
        void* head = c.freeListHead();
        type->ops.destroy(nullptr);
        type->ops.construct(nullptr);
        EXPECT_EQ(c.freeListHead(), head) << "null is ignored";
        for (void* object : live)
            type->ops.destroy(object);
    }
}

// Covers both ways an object comes to be: construct over the caller's storage, and instantiate
// over a recycled pool slot.
TEST(ZeroFill, MarkedTypesStartClearedWhateverTheStorageHeld)
{
    const char* const names[] = {"SightComponent",   "HeadTrackingComponent", "CameraComponent",
                                 "InventoryComponent", "ItemComponent",       "SoundComponent",
                                 "SensorSoundComponent", "DisplayMessageComponent", "LevelUpComponent",
                                 "EventSoundComponent", "ItemSlot"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const kj::RTTIType* type = kj::findTypeByName(name);
        ASSERT_NE(type, nullptr);
        const std::size_t size = type->size;

        // construct: the same bytes over clean and over dirty storage.
        alignas(16) unsigned char clean[4096] = {};
        // Both buffers have the same size and alignment and differ only in content. The size
        // assertion that follows must come before construct, which would otherwise write past them
        // for a larger type.
        alignas(16) unsigned char dirty[4096];
        ASSERT_LE(size, sizeof(clean));
        // A byte the constructor leaves alone, padding included, would stay 0xa5 here but 0 in the
        // clean buffer, and the comparison would fail.
        std::memset(dirty, 0xa5, sizeof(dirty));
        type->ops.construct(clean);
        type->ops.construct(dirty);
        EXPECT_EQ(bytesOf(dirty, size), bytesOf(clean, size));
        // Only the dirty object ends here. The clean one stays constructed as the reference for
        // the pool check and is destructed last.
        type->ops.destruct(dirty);

        // instantiate: storage reused from the pool, dirtied past its free-list link.
        void* object = type->ops.instantiate();
        type->ops.destroy(object);
        // The first pointer-sized bytes of a freed slot hold the link to the next free slot.
        // Overwriting them would corrupt the pool, so the dirt starts after them: with 8-byte
        // pointers, a 100-byte type gets 92 dirty bytes.
        std::memset(static_cast<char*>(object) + sizeof(void*), 0xa5, size - sizeof(void*));
        void* again = type->ops.instantiate();
        // If another slot came back, the dirt would lie elsewhere and the byte comparison would
        // prove nothing.
        ASSERT_EQ(again, object);
        EXPECT_EQ(bytesOf(again, size), bytesOf(clean, size));
        type->ops.destroy(again);
        type->ops.destruct(clean);
    }
}

} // namespace

namespace {

// True when T or one of its bases declares a usable operator new at class scope. For other types
// the expression is ill-formed, which inside requires gives false rather than a compile error.
template <class T>
constexpr bool kPooled = requires { T::operator new(sizeof(T)); };

// The types the general heap serves and those that come from pools, each checked by allocating.
TEST(Pools, FourRecordsComeFromTheGeneralHeapAndTheRestFromPools)
{
    // The compile-time half of the check: giving one of these a class operator new breaks the
    // build. The calls below then check the same types by really allocating.
    static_assert(!kPooled<WeaponTrail> && !kPooled<AIControlStatus> && !kPooled<SpawnEntityInfo> &&
                  !kPooled<SpawnMultiEntityInfo>);
    {
        SCOPED_TRACE("WeaponTrail");
        kjtest::expectGeneralHeap<WeaponTrail>();
    }
    {
        SCOPED_TRACE("AIControlStatus");
        kjtest::expectGeneralHeap<AIControlStatus>();
    }
    {
        SCOPED_TRACE("SpawnEntityInfo");
        kjtest::expectGeneralHeap<SpawnEntityInfo>();
    }
    {
        SCOPED_TRACE("SpawnMultiEntityInfo");
        kjtest::expectGeneralHeap<SpawnMultiEntityInfo>();
    }
    // The lambda is called once per listed type, and the trace names the type in a failure. The
    // 256 agrees with the chunk size used above for CameraParams, SpawnEntityInfoFormationSlot and
    // PersistentEntityData.
    kjtest::TypeList<CameraParams, TalkWithActionDesc, SpawnEntityInfoFormationSlot, PersistentEntityData,
                     AggroListItem, EquipOp, PersistentEquipOp, SpawnerInfo, RequiredItemDesc, QuestDesc, QuestStorage,
                     DialogueChoice, DialogueChoiceAction, DialogueNpcGreetingInfo, FarTextSet, CompoundWorldDesc,
                     LabelText, QuestDialogOption, ShoutEntry, QuestAddFlagsOnVisitAreas, TextSequenceEntry,
                     TextSequence, TextSequenceTrigger, TextSequenceSet, Dream>::forEach([]<class T>() {
        SCOPED_TRACE(kj::typeOf<T>()->name);
        kjtest::expectPoolOf<T>(256);
    });
    // These components use 1024, as TeleportComponent does in the chunk test.
    kjtest::TypeList<MoneyComponent, DialogueComponent>::forEach([]<class T>() {
        SCOPED_TRACE(kj::typeOf<T>()->name);
        kjtest::expectPoolOf<T>(1024);
    });
    static_assert(!kPooled<WorldId> && !std::is_polymorphic_v<WorldId>, "a plain world record");
    // Having no virtual table pointer is also what lets the next test expect every byte of a
    // constructed WeaponTrail to be zero.
    static_assert(!std::is_polymorphic_v<WeaponTrail>, "the one game type without virtual functions");
}

// Stricter than the comparison used for the marked types: here the result must be all zeros, not
// merely the same over clean and dirty storage.
TEST(ZeroFill, AWeaponTrailIsClearedBeforeItIsConstructed)
{
    const kj::RTTITypeClass* type = kj::typeOf<WeaponTrail>();
    ASSERT_EQ(type->size, sizeof(WeaponTrail));
    Bytes zeros(sizeof(WeaponTrail), 0);
    auto dirty = std::make_unique<unsigned char[]>(sizeof(WeaponTrail));
    // make_unique clears the array, so without this fill the zero check would pass even if
    // construct wrote nothing.
    std::memset(dirty.get(), 0xa5, sizeof(WeaponTrail));
    type->ops.construct(dirty.get());
    EXPECT_EQ(bytesOf(dirty.get(), sizeof(WeaponTrail)), zeros);
    type->ops.destruct(dirty.get());

    // instantiate obtains its own storage, so clearing is checked on that path as well.
    void* object = type->ops.instantiate();
    EXPECT_EQ(bytesOf(object, sizeof(WeaponTrail)), zeros);
    type->ops.destroy(object);
    type->ops.destroy(nullptr);
}

} // namespace
