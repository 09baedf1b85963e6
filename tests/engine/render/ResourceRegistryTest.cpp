// The renderer's named registries (render targets, effects, sub-textures): lookups and their
// failure text, one entry per name found newest-first however the table grows, release on
// emptying; the shared cell; sub-textures made and shared by name.
#include "engine/core/SharedCell.h"
#include "engine/reflection/Resource.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Texture.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A buffer the registry holds but never looks into: the render-target classes are only declared
// here, so the pointer stands for one and its deleter counts the releases.
template <class T>
kj::SharedPtr<T> trackedBuffer(int& released)
{
    kj::SharedPtr<T> buffer;
    // The counter's own address serves as the object pointer and must never be dereferenced as a
    // T. The counter also has to outlive every copy: a tracked buffer left registered at the end
    // of a test would be released by TearDown, after the test's local counter is gone.
    buffer.adopt(reinterpret_cast<T*>(&released), [](void* counter) { ++*static_cast<int*>(counter); }, &released);
    return buffer;
}

class RenderRegistries : public testing::Test {
protected:
    void SetUp() override { clearAll(); }
    void TearDown() override { clearAll(); }
    // The registries outlive a single test, so they are emptied both before and after each one.
    // Every type has its own registry and needs its own call here; a type left out would leak
    // entries into later tests.
    static void clearAll()
    {
        kj::clearResources<kj::FrameBuffer>();
        kj::clearResources<kj::ColorBuffer>();
        kj::clearResources<kj::DepthStencilBuffer>();
        kj::clearResources<kj::RenderEffect>();
        kj::clearResources<kj::SubTexture2D>();
    }
};

TEST_F(RenderRegistries, AMissingNameThrowsWithTheRegisteredTypeNameAndTheQuietFormIsEmpty)
{
    // Each row wraps calls for a different template type in std::function, so one loop can run the
    // same checks over all of them.
    struct Case {
        const char* type;
        std::function<void()> get;
        std::function<bool()> quietIsEmpty;
        std::function<void()> fillAndClear;
    };
    int released = 0;
    const Case cases[] = {
        {"FrameBuffer", [] { kj::getResource<kj::FrameBuffer>("Shadow"); },
         [] { auto h = kj::getOrNullResource<kj::FrameBuffer>("Shadow"); return !h.hasValue() && h.getName().isEmpty(); },
         [&] {
             // The registry is chosen by the pointer's type, so the same name in another row goes
             // to a different table.
             kj::registerResource("Shadow", trackedBuffer<kj::FrameBuffer>(released));
             kj::clearResources<kj::FrameBuffer>();
         }},
        {"ColorBuffer", [] { kj::getResource<kj::ColorBuffer>("Shadow"); },
         [] { auto h = kj::getOrNullResource<kj::ColorBuffer>("Shadow"); return !h.hasValue() && h.getName().isEmpty(); },
         [&] {
             kj::registerResource("Shadow", trackedBuffer<kj::ColorBuffer>(released));
             kj::clearResources<kj::ColorBuffer>();
         }},
        {"DepthStencilBuffer", [] { kj::getResource<kj::DepthStencilBuffer>("Shadow"); },
         [] {
             auto h = kj::getOrNullResource<kj::DepthStencilBuffer>("Shadow");
             return !h.hasValue() && h.getName().isEmpty();
         },
         [&] {
             kj::registerResource("Shadow", trackedBuffer<kj::DepthStencilBuffer>(released));
             kj::clearResources<kj::DepthStencilBuffer>();
         }},
        {"RenderEffect", [] { kj::getResource<kj::RenderEffect>("Shadow"); },
         [] { auto h = kj::getOrNullResource<kj::RenderEffect>("Shadow"); return !h.hasValue() && h.getName().isEmpty(); },
         [&] {
             kj::registerResource("Shadow", trackedBuffer<kj::RenderEffect>(released));
             kj::clearResources<kj::RenderEffect>();
         }},
        {"SubTexture2D", [] { kj::getResource<kj::SubTexture2D>("Shadow"); },
         [] { auto h = kj::getOrNullResource<kj::SubTexture2D>("Shadow"); return !h.hasValue() && h.getName().isEmpty(); },
         [] {
             // A real sub-texture is used here in place of a tracked buffer, so this row adds
             // nothing to the release count and the total is four for five rows.
             kj::registerResource("Shadow", kj::makeShared<kj::SubTexture2D>());
             kj::clearResources<kj::SubTexture2D>();
         }},
    };
    for (const Case& c : cases) {
        // For the first row this gives: Resource "Shadow" (of type FrameBuffer) not found.
        const std::string message = "Resource \"Shadow\" (of type " + std::string(c.type) + ") not found";
        EXPECT_EQ(kjtest::messageOf(c.get), message) << "never filled";
        EXPECT_TRUE(c.quietIsEmpty()) << c.type;
        // Filling and clearing before the second round shows that an emptied registry answers just
        // like one that was never used.
        c.fillAndClear();
        EXPECT_EQ(kjtest::messageOf(c.get), message) << "cleared";
        EXPECT_TRUE(c.quietIsEmpty()) << c.type << " cleared";
    }
    EXPECT_EQ(released, 4) << "each cleared buffer went through its deleter";
}

// A second registration of a name replaces the first for every holder, and lookups keep finding
// it after the table has grown past both (a rehash never brings an older value back).
TEST_F(RenderRegistries, TheNewestRegistrationOfANameIsFoundThroughGrowthAndClearingReleasesBoth)
{
    // Separate counters tell apart the replaced buffer, its replacement and the entries that only
    // make the table grow.
    int firstReleased = 0;
    int secondReleased = 0;
    int othersReleased = 0;
    kj::SharedPtr<kj::ColorBuffer> first = trackedBuffer<kj::ColorBuffer>(firstReleased);
    kj::SharedPtr<kj::ColorBuffer> second = trackedBuffer<kj::ColorBuffer>(secondReleased);

    kj::SharedPtr<kj::ColorBuffer>* slot = kj::registerResource("Shadow", first);
    EXPECT_EQ(kj::resourceCapacity<kj::ColorBuffer>(), 4) << "the first registration makes room for four";
    EXPECT_EQ(*slot, first);
    // Resolved before the replacement on purpose of the later check: the handle has to follow the
    // entry, not the buffer it held at this moment.
    kj::Handle<kj::ColorBuffer> early = kj::getResource<kj::ColorBuffer>("Shadow");

    EXPECT_EQ(kj::registerResource("Shadow", second), slot) << "the name keeps its one entry";
    // The entry already holds the second buffer, so the test's own reference is the last one to
    // the first. Had the registry or the early handle kept a copy, the count would still be 0
    // here.
    first = {};
    EXPECT_EQ(firstReleased, 1) << "the replaced buffer is released at once";
    // Twenty new names join "Shadow" to make 21 entries, too many for 16 places, so the table has
    // to grow three times from its first 4 to reach 32.
    for (int i = 0; i < 20; ++i)
        kj::registerResource(("Bloom" + std::to_string(i)).c_str(), trackedBuffer<kj::ColorBuffer>(othersReleased));
    EXPECT_EQ(kj::resourceCapacity<kj::ColorBuffer>(), 32) << "grown 4, 8, 16, 32";
    EXPECT_EQ(kj::resourceCount<kj::ColorBuffer>(), 21);

    EXPECT_EQ(kj::findResource<kj::ColorBuffer>("Shadow")->resource, second);
    EXPECT_EQ(kj::getResource<kj::ColorBuffer>("Shadow").get(), second.get());
    EXPECT_EQ(early.get(), second.get()) << "a handle resolved before sees the new buffer";
    // Growth may move the table's entries but must not move the shared pointer that callers were
    // given the address of.
    EXPECT_EQ(*slot, second) << "the returned pointer outlives the growth";

    // The local pointer and the handle must go first, because either would keep the second buffer
    // alive past the clearing and leave its count at 0.
    second = {};
    early = {};
    kj::clearResources<kj::ColorBuffer>();
    EXPECT_EQ(kj::findResource<kj::ColorBuffer>("Shadow"), nullptr);
    EXPECT_EQ(kj::getOrNullResource<kj::ColorBuffer>("Bloom3").get(), nullptr);
    // Still 1, so clearing does not release the replaced buffer a second time.
    EXPECT_EQ(firstReleased, 1);
    EXPECT_EQ(secondReleased, 1);
    EXPECT_EQ(othersReleased, 20);
}

TEST_F(RenderRegistries, AHandleCarriesTheNameAndSharesTheRegisteredObject)
{
    // A new sub-texture has no container or name, -1 for both sizes, and a scale of one with an
    // offset of zero.
    kj::SharedPtr<kj::SubTexture2D> made = kj::Handle<kj::SubTexture2D>::createNew();
    EXPECT_EQ(made->container, nullptr);
    EXPECT_TRUE(made->name.isEmpty());
    EXPECT_EQ(made->width, -1);
    EXPECT_EQ(made->height, -1);
    EXPECT_EQ(made->scaleOffset, (kj::Vector4<float>{1.0f, 1.0f, 0.0f, 0.0f}));

    kj::Texture2D atlas;
    // The atlas is a local object passed by address, so the sub-texture refers to its container
    // without owning it.
    kj::SharedPtr<kj::SubTexture2D> icon =
        kj::makeShared<kj::SubTexture2D>(&atlas, kj::String("Icons/Key"), 32, 16, kj::Vector4<float>{0.25f, 0.125f, 0.5f, 0.75f});
    EXPECT_EQ(icon->container, &atlas);
    EXPECT_EQ(icon->name, "Icons/Key");
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 16);
    EXPECT_EQ(icon->scaleOffset, (kj::Vector4<float>{0.25f, 0.125f, 0.5f, 0.75f}));

    kj::registerResource("Icons/Key", icon);
    kj::Handle<kj::SubTexture2D> a = kj::getResource<kj::SubTexture2D>("Icons/Key");
    // For a name that is registered, the quiet lookup gives a handle equal to the one from the
    // throwing lookup.
    kj::Handle<kj::SubTexture2D> b = kj::getOrNullResource<kj::SubTexture2D>("Icons/Key");
    EXPECT_EQ(a.getName(), "Icons/Key");
    EXPECT_EQ(a, b);
    // An atlas reload changes the registered object in place; every handle sees it.
    icon->scaleOffset = kj::Vector4<float>{0.5f, 0.5f, 0.0f, 0.0f};
    // Both handles were resolved before the change, so reading the new scale through them shows
    // that they share the object and hold no copy of it.
    EXPECT_EQ(a->scaleOffset.x, 0.5f);
    EXPECT_EQ(b->scaleOffset.x, 0.5f);
}

// Two counts are at work: one for the holders of the cell, and one for the owners of the object
// its inner pointer leads to.
TEST(SharedCell, EveryHolderSeesTheOneInnerPointerUntilTheLastReleasesIt)
{
    int oldReleased = 0;
    int newReleased = 0;
    kj::SharedPtr<kj::ColorBuffer> buffer = trackedBuffer<kj::ColorBuffer>(oldReleased);
    kj::SharedCell<kj::ColorBuffer> cell = kj::makeSharedCell(buffer);
    EXPECT_EQ(buffer.useCount(), 2) << "the cell holds a copy";
    EXPECT_EQ(cell.useCount(), 1);
    // Copying the cell adds a holder of the same inner pointer; it does not copy that pointer,
    // which is why the assignment through one cell shows in the other.
    kj::SharedCell<kj::ColorBuffer> holder = cell;
    // Drops the test's own reference so the cell is the sole owner; otherwise replacing the inner
    // pointer would not release the old object.
    buffer = {};

    *cell = trackedBuffer<kj::ColorBuffer>(newReleased);
    EXPECT_EQ(oldReleased, 1) << "replacing the inner pointer releases the old object";
    EXPECT_EQ(holder->get(), cell->get()) << "and every holder sees the new one";

    // Assigning to the cell itself only lets go of this holder, unlike the assignment through
    // *cell above, so the new object lives on until the other holder is emptied.
    cell = {};
    EXPECT_EQ(newReleased, 0);
    holder = {};
    EXPECT_EQ(newReleased, 1) << "the last holder releases the inner pointer";
}

} // namespace
