// The registry of one resource type: growth by doubling, its limit of names, and emptying it
// while handles still hold resources.
#include "engine/reflection/Resource.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Pebble {
    int weight = 0;
};

class ResourceRegistry : public testing::Test {
protected:
    // The registry outlives a test, so names left by an earlier one would upset the counts and
    // capacities checked here. Clearing on both sides also covers Pebbles registered elsewhere.
    void SetUp() override { kj::clearResources<Pebble>(); }
    void TearDown() override { kj::clearResources<Pebble>(); }
};

TEST_F(ResourceRegistry, GrowsByDoublingFromFourAndFindsEveryEarlierName)
{
    EXPECT_EQ(kj::resourceCount<Pebble>(), 0);
    EXPECT_EQ(kj::findResource<Pebble>("p0"), nullptr) << "an empty registry finds nothing";
    // p0 to p3 fill the first table of four exactly, so capacity stays at 4. The fifth name, p4,
    // forces the step to 8.
    for (int i = 0; i < 4; ++i)
        kj::registerResource(("p" + std::to_string(i)).c_str(), kj::makeShared<Pebble>(Pebble{i}));
    EXPECT_EQ(kj::resourceCapacity<Pebble>(), 4);
    kj::registerResource("p4", kj::makeShared<Pebble>(Pebble{4}));
    EXPECT_EQ(kj::resourceCapacity<Pebble>(), 8);
    EXPECT_EQ(kj::resourceCount<Pebble>(), 5);
    // Looks up names from before and after the growth, so an entry lost in the move would show.
    for (int i = 0; i < 5; ++i) {
        kj::Handle<Pebble> handle;
        kj::getResource(handle, ("p" + std::to_string(i)).c_str());
        EXPECT_EQ(handle->weight, i);
    }
}

TEST_F(ResourceRegistry, ANewNamePastTheLimitIsRefusedAndTheRegistryStaysWhole)
{
    // Null resources are enough, since the limit counts names. Doubling from 4 reaches 32768 after
    // 13 steps, so the table is exactly full with no spare cell.
    for (int64_t i = 0; i < kj::kMaxResources; ++i)
        kj::registerResource(("p" + std::to_string(i)).c_str(), kj::SharedPtr<Pebble>());
    EXPECT_EQ(kj::resourceCount<Pebble>(), 32768);
    EXPECT_EQ(kj::resourceCapacity<Pebble>(), 32768);

    const std::string message = kjtest::messageOf([] { kj::registerResource("one more", kj::makeShared<Pebble>()); });
    EXPECT_NE(message.find("Resource \"one more\""), std::string::npos) << message;
    EXPECT_NE(message.find("the registry is full (32768 names)"), std::string::npos) << message;
    EXPECT_EQ(kj::resourceCount<Pebble>(), 32768);
    // The refused name must leave no trace, not even an empty entry.
    EXPECT_EQ(kj::findResource<Pebble>("one more"), nullptr);

    // A name already there still takes a new resource.
    kj::registerResource("p7", kj::makeShared<Pebble>(Pebble{7}));
    // p7 was registered with a null resource in the loop, so a weight of 7 shows that it was
    // replaced without needing a new place.
    kj::Handle<Pebble> seven;
    kj::getResource(seven, "p7");
    EXPECT_EQ(seven->weight, 7);
    // The last name still has its null resource, yet the lookup is not null: it reports the name's
    // entry, not the resource.
    EXPECT_NE(kj::findResource<Pebble>("p32767"), nullptr);
}

TEST_F(ResourceRegistry, EmptyingKeepsWhatHandlesHoldAndANameRegisteredAgainIsANewCell)
{
    kj::registerResource("granite", kj::makeShared<Pebble>(Pebble{3}));
    kj::Handle<Pebble> held;
    kj::getResource(held, "granite");
    kj::clearResources<Pebble>();
    EXPECT_EQ(kj::resourceCount<Pebble>(), 0);
    EXPECT_EQ(kj::resourceCapacity<Pebble>(), 0) << "the table is freed";
    EXPECT_EQ(kj::findResource<Pebble>("granite"), nullptr);
    // The handle keeps both the resource and its name alive after the table has gone.
    EXPECT_EQ(held->weight, 3);
    EXPECT_EQ(held.getName(), "granite");

    kj::registerResource("granite", kj::makeShared<Pebble>(Pebble{9}));
    kj::Handle<Pebble> fresh;
    kj::getResource(fresh, "granite");
    EXPECT_EQ(fresh->weight, 9);
    // The old handle does not follow the name: it still reads 3 while the new one reads 9.
    EXPECT_EQ(held->weight, 3);
}

} // namespace
