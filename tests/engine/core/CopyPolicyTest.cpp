#include "engine/core/Array.h"
#include "engine/core/CopyPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>

namespace {

struct Body {
    int id = 0;
};

struct Opaque;
struct HoldsOpaque {
    kj::Binding<Opaque> binding;
    kj::InnerPointer<Opaque> inner;
};
static_assert(sizeof(HoldsOpaque) == 2 * sizeof(void*), "declared with an incomplete type, one pointer each");

// A record as a component holds them: a plain field, its own array, a binding to an engine
// object, a pointer to one of its own elements and the id of an engine object.
struct Bound {
    int32_t plain = 0;
    kj::Array<int32_t> items;
    kj::Binding<Body> body;
    kj::InnerPointer<int32_t> current;
    // The id of a voice of the same engine object, under the same policy as body.
    kj::BoundId<uint64_t> voice;
};

void fill(Bound& b, int32_t plain, Body* body)
{
    b.plain = plain;
    b.items = kj::Array<int32_t>{10, 20, 30};
    b.body = body;
    b.current = &b.items[1];
    b.voice = uint64_t(body->id) * 11;
}

TEST(CopyPolicy, PointerAccess)
{
    Body body{7};
    kj::Binding<Body> binding;
    EXPECT_TRUE(binding == nullptr);
    EXPECT_FALSE(binding);
    binding = &body;
    EXPECT_TRUE(binding);
    EXPECT_TRUE(binding != nullptr);
    EXPECT_TRUE(binding == &body);
    EXPECT_EQ(binding.get(), &body);
    EXPECT_EQ(binding->id, 7);
    (*binding).id = 8;
    EXPECT_EQ(body.id, 8);
    binding = nullptr;
    EXPECT_EQ(binding.get(), nullptr);

    int32_t values[2] = {1, 2};
    kj::InnerPointer<int32_t> inner = &values[1];
    EXPECT_EQ(*inner, 2);
    EXPECT_TRUE(&values[1] == inner);
    inner = nullptr;
    EXPECT_FALSE(inner);
}

enum class Holds { null, own, source };

// Each way of copying or moving a Bound, from a source bound to sourceBody onto a destination
// bound to targetBody: the plain field always follows the source; the binding and the inner
// pointer follow their policy.
TEST(CopyPolicy, CopiesAndMovesNeverShareABindingOrAnInnerPointer)
{
    struct Case {
        const char* name;
        std::function<Bound*(Bound& target, Bound& source, Bound& made)> apply; // the result
        bool madeByConstruction;
        Holds body;           // of the result
        bool currentKept;     // the result's inner pointer still points into its own items
        Holds sourceBody;     // what the source holds afterwards (own: the destination's old one)
        bool sourceCurrentKept;
    } cases[] = {
        {"copy construction", [](Bound&, Bound& s, Bound& m) { return new (&m) Bound(s); }, true, Holds::null,
         false, Holds::source, true},
        {"move construction", [](Bound&, Bound& s, Bound& m) { return new (&m) Bound(std::move(s)); }, true,
         Holds::source, false, Holds::null, false},
        {"copy assignment", [](Bound& t, Bound& s, Bound&) { return &(t = s); }, false, Holds::own, false,
         Holds::source, true},
        {"move assignment", [](Bound& t, Bound& s, Bound&) { return &(t = std::move(s)); }, false, Holds::source,
         false, Holds::own, false},
        {"self copy assignment", [](Bound&, Bound& s, Bound&) { return &(s = s); }, false, Holds::source, true,
         Holds::source, true},
    };
    for (const Case& c : cases) {
        Body targetBody{1};
        Body sourceBody{2};
        Bound target;
        fill(target, 100, &targetBody);
        Bound source;
        fill(source, 200, &sourceBody);
        alignas(Bound) unsigned char storage[sizeof(Bound)];
        Bound& made = *reinterpret_cast<Bound*>(storage);

        Bound* result = c.apply(target, source, made);
        const bool self = result == &source;
        auto expected = [&](Holds h) -> Body* {
            return h == Holds::null ? nullptr : h == Holds::own ? &targetBody : &sourceBody;
        };
        EXPECT_EQ(result->plain, 200) << c.name;
        EXPECT_EQ(result->body.get(), expected(c.body)) << c.name;
        auto voiceOf = [&](Holds h) -> uint64_t { return h == Holds::null ? 0 : expected(h)->id * 11; };
        EXPECT_EQ(uint64_t(result->voice), voiceOf(c.body)) << c.name;
        EXPECT_EQ(result->current.get(), c.currentKept ? &result->items[1] : nullptr) << c.name;
        if (!self) {
            EXPECT_EQ(source.body.get(), expected(c.sourceBody)) << c.name;
            EXPECT_EQ(uint64_t(source.voice), voiceOf(c.sourceBody)) << c.name;
            EXPECT_EQ(source.current.get(), c.sourceCurrentKept ? &source.items[1] : nullptr) << c.name;
        }
        EXPECT_EQ(result->items.count(), 3) << c.name;
        if (c.madeByConstruction)
            made.~Bound();
    }
}

TEST(CopyPolicy, SelfMoveAssignmentKeepsBoth)
{
    Body body;
    Bound b;
    fill(b, 5, &body);
    Bound& alias = b;
    b = std::move(alias);
    EXPECT_EQ(b.body.get(), &body);
    EXPECT_EQ(b.current.get(), &b.items[1]);
}

// Growth and removal move records: each binding stays with its record; a copy binds nothing.
TEST(CopyPolicy, ArraysOfRecords)
{
    Body bodies[5];
    kj::Array<Bound> records;
    for (int i = 0; i < 5; ++i) {
        Bound& b = records.emplace();
        fill(b, i, &bodies[i]);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].body.get(), &bodies[i]) << i;
        EXPECT_EQ(records[i].plain, i);
    }
    EXPECT_EQ(records[4].current.get(), &records[4].items[1]) << "set after the last growth";
    EXPECT_EQ(records[0].current.get(), nullptr) << "moved by growth";

    kj::Array<Bound> copy;
    copy = records;
    ASSERT_EQ(copy.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(copy[i].plain, i);
        EXPECT_EQ(copy[i].body.get(), nullptr) << i;
        EXPECT_EQ(copy[i].current.get(), nullptr) << i;
        EXPECT_EQ(records[i].body.get(), &bodies[i]) << i;
    }

    records.removeAt(1);
    ASSERT_EQ(records.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const int was = i < 1 ? i : i + 1;
        EXPECT_EQ(records[i].plain, was);
        EXPECT_EQ(records[i].body.get(), &bodies[was]) << "after removal, " << i;
    }
}

} // namespace
