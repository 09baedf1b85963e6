/*
 * Exercises the owning pointers and small containers by counting destructor and deleter runs, so a
 * leak or a double release shows as a wrong number. The counters are shared by the tests, and each
 * test that reads one sets it to zero first. The threaded cases read their results only after the
 * threads have ended. The pool case counts allocations instead, and needs the engine allocator for
 * that.
 */
#include "engine/core/AutoPtr.h"
#include "engine/core/BitSet.h"
#include "engine/core/ConstArray.h"
#include "engine/core/Maybe.h"
#include "engine/core/Memory.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <vector>


namespace {

// A plain int is enough: when a worker thread runs the deleter, the main thread joins it before it
// reads or changes the count.
int g_deleted = 0;

// Deletes the object as an int, so it may only be attached to objects made with new int.
void countingDeleter(void* object)
{
    ++g_deleted;
    delete static_cast<int*>(object);
}

struct Base {
    virtual ~Base() = default;
};
// Counts its destructor runs, which shows whether a delete through a Base pointer reaches the
// derived destructor.
struct Derived : Base {
    static int destroyed;
    ~Derived() override { ++destroyed; }
};
int Derived::destroyed = 0;

TEST(SharedPtr, DeleterRunsOnceOnTheLastRelease)
{
    g_deleted = 0;
    kj::SharedPtr<int> a;
    a.attachControlBlock(new int(5), &countingDeleter);
    kj::SharedPtr<int> b(a);
    kj::SharedPtr<int> c;
    c = b;
    // The count covers a, its copy b and the assigned c. The first two releases must leave the
    // value readable through c.
    EXPECT_EQ(a.useCount(), 3);
    a.release();
    b.release();
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(*c, 5);
    c.release();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(c.get(), nullptr);

    // An empty pointer can be released and assigned to itself without running a deleter, so the
    // count stays at 1.
    kj::SharedPtr<int> null;
    null.release();
    null = null;
    EXPECT_FALSE(null);
    EXPECT_EQ(g_deleted, 1);
}

TEST(SharedPtr, SelfAssignmentAndReset)
{
    Derived::destroyed = 0;
    kj::SharedPtr<Derived> p(new Derived);
    // The pointer is the sole owner here, so dropping the old reference before taking the new one
    // would destroy the object.
    p = p;
    EXPECT_EQ(p.useCount(), 1);
    // The converted pointer shares the count of p, so the first object outlives the reset of p
    // below and dies with base.
    kj::SharedPtr<Base> base(p);
    EXPECT_EQ(p.useCount(), 2);
    p.reset(new Derived);
    EXPECT_EQ(Derived::destroyed, 0);
    base.reset();
    EXPECT_EQ(Derived::destroyed, 1);
    p.reset(nullptr);
    EXPECT_EQ(Derived::destroyed, 2);
    EXPECT_FALSE(p);
}

// Assigning a pointer held by the object the destination owns alone: the old object goes only
// after the source has been taken (the sanitizer build reads freed memory otherwise).
struct ListNode {
    int value = 0;
    // Each node owns its successor, so destroying an unshared node also releases the rest of the
    // list.
    kj::SharedPtr<ListNode> next;
    ~ListNode() { ++destroyed; }
    static inline int destroyed = 0;
};

TEST(SharedPtr, AssignmentFromInsideTheObjectItReleases)
{
    using Node = ListNode;
    // Both assignments run on a fresh list 1, 2, 3. Copying briefly gives node 2 a second owner,
    // which goes when node 1 dies; moving takes the pointer out of node 1. Either way node 2 ends
    // with a count of 1.
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Node::destroyed = 0;
        kj::SharedPtr<Node> p(new Node{1, {}});
        p->next = kj::SharedPtr<Node>(new Node{2, {}});
        p->next->next = kj::SharedPtr<Node>(new Node{3, {}});
        if (move)
            p = std::move(p->next);
        else
            p = p->next;
        EXPECT_EQ(Node::destroyed, 1);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->value, 2);
        EXPECT_EQ(p.useCount(), 1);
        ASSERT_TRUE(p->next);
        EXPECT_EQ(p->next->value, 3);
        // Dropping node 2 takes node 3 with it, which brings the count from 1 to 3.
        p = kj::SharedPtr<Node>();
        EXPECT_EQ(Node::destroyed, 3);
    }
}

TEST(SharedPtr, CountsAreAtomicAcrossThreads)
{
    g_deleted = 0;
    kj::SharedPtr<int> shared;
    shared.attachControlBlock(new int(1), &countingDeleter);
    {
        // The group lives in its own scope because each thread's function holds a copy of the
        // pointer. Those copies must be gone before the count can be 1 again.
        kjtest::ThreadGroup threads;
        for (int t = 0; t < 4; ++t)
            ASSERT_TRUE(threads.start([shared] {
                // Four threads raise and lower the same count 10000 times each. A lost update
                // would leave it off 1 or run the deleter early.
                for (int i = 0; i < 10000; ++i) {
                    kj::SharedPtr<int> copy(shared);
                    copy.release();
                }
            }));
    }
    EXPECT_EQ(shared.useCount(), 1);
    shared.release();
    EXPECT_EQ(g_deleted, 1);
}

// Pointers made on one thread and let go on another: every control block is a block of its own
// while it is in use, and each deleter runs once, whichever thread hands the block back.
TEST(SharedPtr, PointersMadeAndReleasedOnDifferentThreadsKeepTheirOwnCounts)
{
    g_deleted = 0;
    constexpr int kCount = 1000;
    // Both vectors get their full size up front, so filling an element never moves the others.
    std::vector<kj::SharedPtr<int>> made(kCount);
    std::vector<kj::SharedPtr<int>> copies(kCount);
    // Stores the index as the value, so a pointer that ended up with another one's object is
    // noticed below. The range excludes its end.
    auto make = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            made[size_t(i)].attachControlBlock(new int(i), &countingDeleter);
    };
    {
        kjtest::ThreadGroup threads;
        ASSERT_TRUE(threads.start([&] { make(0, kCount / 2); }));
        // Joining after each phase keeps two threads from touching the vector or the deletion
        // count at the same time.
        threads.join();
        ASSERT_TRUE(threads.start([&] {
            for (int i = 0; i < kCount / 2; i += 2)
                made[size_t(i)].release();
        }));
        threads.join();
        // The blocks handed back on the second thread serve the main thread's new pointers.
        make(kCount / 2, kCount);
        // Refills the even slots released on the second thread, so that all 1000 pointers are set
        // again.
        for (int i = 0; i < kCount / 2; i += 2)
            made[size_t(i)].attachControlBlock(new int(i), &countingDeleter);
    }
    // Every second one of the first 500 was released: 250 deletions, a quarter of kCount.
    EXPECT_EQ(g_deleted, kCount / 4);
    for (int i = 0; i < kCount; ++i)
        copies[size_t(i)] = made[size_t(i)];
    // With one copy each, every count must be exactly 2. Two pointers sharing a control block by
    // mistake would give another number.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(*made[size_t(i)], i);
        ASSERT_EQ(made[size_t(i)].useCount(), 2) << i;
    }
    made.clear();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(copies[size_t(i)].useCount(), 1) << i;
    copies.clear();
    // The 250 early deletions plus one for each of the 1000 live objects make 1250.
    EXPECT_EQ(g_deleted, kCount / 4 + kCount);
}

// Control blocks come from a pool: once it has blocks, making and releasing pointers allocates
// nothing, on a thread that starts after another has ended too (its blocks are handed on).
TEST(SharedPtr, ControlBlocksNeedNoAllocationOnceThePoolHasBlocks)
{
    // Arming the failure doubles as a probe for the engine allocator. It has to be disarmed
    // straight away, or a later allocation would fail.
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "allocations are counted with the engine allocator only";
    kj::stopFailingAllocations();
    // One static object with a deleter that does nothing leaves the control blocks as the only
    // possible source of allocations.
    static int object = 0;
    auto makeAndRelease = [] {
        // The vector is built before the counter starts, so its own storage is not counted.
        std::vector<kj::SharedPtr<int>> held(200);
        kj::AllocationCounter counter;
        for (kj::SharedPtr<int>& p : held)
            p.attachControlBlock(&object, [](void*) {});
        for (kj::SharedPtr<int>& p : held)
            p.release();
        return counter.count();
    };
    // The first round may allocate to fill the pool; the second must find all 200 blocks there.
    makeAndRelease();
    EXPECT_EQ(makeAndRelease(), 0u);
    // Thread after thread, each ending with its blocks spare: the later ones find them all.
    uint64_t laterAllocations = 0;
    // The first 20 threads may still allocate. From then on the sum must stay zero, which fails if
    // blocks are lost when a thread ends.
    for (int t = 0; t < 40; ++t) {
        kjtest::ThreadGroup thread;
        uint64_t allocations = 0;
        ASSERT_TRUE(thread.start([&] { allocations = makeAndRelease(); }));
        thread.join();
        if (t >= 20)
            laterAllocations += allocations;
    }
    EXPECT_EQ(laterAllocations, 0u);
}

TEST(AutoPtr, DeletesThroughTheVirtualDestructor)
{
    Derived::destroyed = 0;
    {
        kj::AutoPtr<Base> owner(new Derived);
        Base* same = owner.get();
        owner = same; // the same object is kept
        EXPECT_EQ(Derived::destroyed, 0);
        owner = new Derived;
        EXPECT_EQ(Derived::destroyed, 1);
        // The move empties the source, so the end of the scope deletes the second object once and
        // the total is 2.
        kj::AutoPtr<Base> moved(std::move(owner));
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(Derived::destroyed, 2);
}

TEST(Maybe, ValueLivesOnlyWhileSet)
{
    Derived::destroyed = 0;
    {
        // Only two values ever exist, in some and in its copy. One dies at the reset and one at
        // the end of the scope; the empty ones must destroy nothing.
        kj::Maybe<Derived> none;
        EXPECT_FALSE(none.hasValue());
        kj::Maybe<Derived> some;
        some.set();
        kj::Maybe<Derived> copy(some);
        EXPECT_TRUE(copy.hasValue());
        kj::Maybe<Derived> emptyCopy(none);
        EXPECT_FALSE(emptyCopy.hasValue());
        copy.reset();
        EXPECT_EQ(Derived::destroyed, 1);
    }
    EXPECT_EQ(Derived::destroyed, 2);

    kj::Maybe<kj::String> text(kj::String("hello"));
    kj::Maybe<kj::String> other;
    other = text;
    EXPECT_STREQ(other->cStr(), "hello");
    other = kj::Maybe<kj::String>();
    EXPECT_FALSE(other);
}

TEST(ConstArray, OwnsOnlyWhatItBuilt)
{
    static const int table[] = {1, 2, 3};
    kj::ConstArray<int> view(table, 3);
    EXPECT_EQ(view.count(), 3);
    // The same address shows that the view refers to the table without copying it.
    EXPECT_EQ(view.begin(), table);
    kj::ConstArray<kj::String> owned{kj::String("a"), kj::String("b")};
    EXPECT_EQ(owned.count(), 2);
    EXPECT_EQ(owned[1], "b");
    kj::ConstArray<int> empty;
    EXPECT_EQ(empty.begin(), empty.end());
}

TEST(BitSet, UnionAndComplementWordWise)
{
    kj::BitSet<128> a, b;
    a.set(0);
    // The bits sit at word edges and in the last word: 97 is 3 * 32 + 1, so it is bit 1 of word 3,
    // the one bit missing from that word of the complement.
    a.set(97);
    b.set(31);
    b.set(127);
    kj::BitSet<128> u = a | b;
    for (int bit : {0, 31, 97, 127})
        EXPECT_TRUE(u.test(bit)) << bit;
    EXPECT_FALSE(u.test(1));
    kj::BitSet<128> c = ~a;
    EXPECT_FALSE(c.test(0));
    EXPECT_TRUE(c.test(1));
    EXPECT_EQ(c.word(3), ~(1u << 1));
    EXPECT_TRUE((a & c).none());
}

} // namespace
