/*
 * Checks how an entity stores its components: as pointers packed from slot 0 in ascending type id
 * order, with a 128-bit mask whose set bits below an id give that id's slot. Several tests keep a
 * std::map from type id to raw pointer beside the entity, make each change to both and let
 * expectHolds compare them. Others look at memory: entities and components go back to free lists
 * kept per class. Those lists are static, so what a pool holds when a test starts depends on what
 * ran before it.
 */
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using kjtest::kComponentClasses;
using kjtest::makeComponent;
using Mask = kj::Entity::ComponentMask;

// An empty list gives a default-constructed mask, which the slot table below uses as its mask with
// no bits.
Mask maskOf(std::initializer_list<int> bits)
{
    Mask mask;
    for (int bit : bits)
        mask.set(bit);
    return mask;
}

// The entity holds exactly the components of the model, in ascending id order, under the mask.
void expectHolds(const kj::Entity& entity, const std::map<uint32_t, kj::ComponentBase*>& model, const std::string& step)
{
    // This helper runs after many different steps, so each failure carries the name of its step;
    // the line number alone would not tell them apart.
    SCOPED_TRACE(step);
    ASSERT_EQ(entity.componentCount(), int(model.size()));
    int slot = 0;
    // std::map iterates in ascending key order, so its nth entry must sit in slot n whatever the
    // order of insertion. With ids 0, 5 and 37 held, slot 2 must hold type 37.
    for (const auto& [typeId, component] : model) {
        EXPECT_EQ(entity.componentAt(slot), component) << "slot " << slot;
        EXPECT_EQ(entity.getComponent(typeId), component) << "type id " << typeId;
        EXPECT_TRUE(entity.hasComponent(typeId));
        ++slot;
    }
    // A removal that shifts pointers down must also null the slot it vacates, or a stale pointer
    // would show up here.
    for (; slot < kj::Entity::kMaxComponents; ++slot)
        EXPECT_EQ(entity.componentAt(slot), nullptr) << "slot " << slot << " is empty";
    for (uint32_t t = 0; t < 128; ++t)
        EXPECT_EQ(entity.componentMask().test(int(t)), model.count(t) == 1) << "bit " << t;
    // An absent type must give null, not whatever occupies the slot its id maps to. With types 4
    // and 9 held, id 6 maps to slot 1, where type 9 sits.
    for (uint32_t t = 0; t < kj::kComponentTypeCount; ++t) {
        if (!model.count(t)) {
            EXPECT_EQ(entity.getComponent(t), nullptr) << "type id " << t;
        }
    }
}

TEST(Entity, Construction)
{
    kj::Entity plain;
    EXPECT_EQ(plain.m_id, -1);
    EXPECT_TRUE(plain.m_name.isEmpty());
    EXPECT_EQ(plain.componentCount(), 0);
    EXPECT_TRUE(plain.componentMask().none());
    EXPECT_TRUE(plain.m_views.isEmpty());
    expectHolds(plain, {}, "default");

    // A null name counts as an empty one. This constructor also reserves 128 view entries up
    // front, the room that the last test in this file outgrows.
    kj::Entity unnamed(7, nullptr);
    EXPECT_EQ(unnamed.m_id, 7);
    EXPECT_TRUE(unnamed.m_name.isEmpty());
    EXPECT_EQ(unnamed.m_views.capacity(), 128);

    kj::Entity named(8, "Wolf");
    EXPECT_STREQ(named.m_name.cStr(), "Wolf");
}

// One entity goes through a fixed series of adds and removes and is compared with the model after
// each, so a wrong shift shows at the step that caused it.
TEST(Entity, SlotsFollowTypeIdsWhileComponentsComeAndGo)
{
    struct Step {
        bool add;
        uint32_t typeId;
    };
    const Step steps[] = {
        {true, 5},   {true, 0},   {true, 37},   // slots 0, 5, 37; bit 37 is bit 5 of word 1
        {true, 98},  {true, 32},  {true, 31},  {true, 64}, {true, 1},
        {false, 98},                            // the highest: only the last slot goes
        {false, 0},                             // the lowest: every other one moves down
        {false, 31}, {true, 0},   {true, 97},  {false, 5}, {false, 64},
        {false, 1},  {false, 37}, {false, 97}, {false, 32}, {false, 0},
    };
    kj::Entity entity(1, "mixed");
    std::map<uint32_t, kj::ComponentBase*> model;
    for (const Step& step : steps) {
        std::string what = std::string(step.add ? "add " : "remove ") + std::to_string(step.typeId);
        if (step.add) {
            kj::AutoPtr<kj::ComponentBase> component = makeComponent(step.typeId);
            // Taken before the move, because addComponent empties the AutoPtr and the model still
            // needs the address.
            kj::ComponentBase* raw = component.get();
            entity.addComponent(std::move(component));
            EXPECT_EQ(component.get(), nullptr) << what << ": the entity takes the component";
            model[step.typeId] = raw;
        } else {
            // Saved before the removal deletes the component. From then on the pointer is only
            // compared as an address, not followed.
            kj::ComponentBase* removed = model[step.typeId];
            entity.removeComponent(step.typeId);
            model.erase(step.typeId);
            EXPECT_EQ(kComponentClasses[step.typeId].freeListHead(), removed) << what << ": deleted into its pool";
        }
        expectHolds(entity, model, what);
        // Only the first three steps have run here, so both words are known exactly: ids 0 and 5
        // make word 0 equal 0x21, and id 37, which is 32 + 5, makes word 1 equal 0x20.
        if (step.add && step.typeId == 37) {
            EXPECT_EQ(entity.componentMask().word(0), (1u << 0) | (1u << 5));
            EXPECT_EQ(entity.componentMask().word(1), 1u << 5);
        }
    }
    // Each add in the table has a matching remove, so the entity ends empty.
    EXPECT_TRUE(entity.componentMask().none());
}

TEST(Entity, RemovingAnAbsentTypeChangesNothing)
{
    kj::Entity entity;
    entity.addComponent(makeComponent(4));
    entity.addComponent(makeComponent(9));
    kj::ComponentBase* four = entity.getComponent(4);
    kj::ComponentBase* nine = entity.getComponent(9);
    // Id 6 lies between the two held ids, 0 below both and 90 above both, which maps them to slots
    // 1, 0 and 2. A removal that went by the slot without looking at the mask bit would take out
    // nine or four.
    entity.removeComponent(6);
    entity.removeComponent(0);
    entity.removeComponent(90);
    expectHolds(entity, {{4, four}, {9, nine}}, "after removing absent types");
}

// The slot is the number of set bits below the id, whether or not the id's own bit is set. For
// bits 0, 5, 31, 32 and 40, id 33 has four bits below it and maps to slot 4, though bit 33 is
// clear.
TEST(Entity, SlotOfCountsTheBitsBelow)
{
    struct Case {
        Mask mask;
        uint32_t typeId;
        int slot;
    };
    const Case cases[] = {
        {maskOf({}), 0, 0},
        {maskOf({0, 1, 2}), 0, 0},
        {maskOf({0, 1, 2}), 2, 2},
        {maskOf({0, 5, 31, 32, 40}), 32, 3},             // all of word 0, nothing of word 1
        {maskOf({0, 5, 31, 32, 40}), 33, 4},
        {maskOf({3, 40, 70, 100, 126, 127}), 127, 5},    // every set bit but bit 127
        {maskOf({3, 40, 70, 100, 126, 127}), 96, 3},
        {maskOf({31, 63, 95, 127}), 64, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kj::Entity::slotOf(c.mask, c.typeId), c.slot) << "type id " << c.typeId;

    // Against a plain count over random masks.
    std::mt19937 random(7);
    // The seed is constant and the standard fixes the engine's sequence, so a failing trial comes
    // back on the next run.
    for (int trial = 0; trial < 200; ++trial) {
        Mask mask;
        for (int bit = 0; bit < 128; ++bit)
            if (random() % 3 == 0)
                mask.set(bit);
        // Running count of the bits already passed. It is compared before bit t is added, since
        // slotOf leaves out the id's own bit, and after the loop it is the total that countBits
        // must give.
        int below = 0;
        for (uint32_t t = 0; t < 128; ++t) {
            ASSERT_EQ(kj::Entity::slotOf(mask, t), below) << "trial " << trial << ", type id " << t;
            below += mask.test(int(t));
        }
        EXPECT_EQ(kj::Entity::countBits(mask), below);
    }
}

TEST(Entity, AFullEntityRefusesAnotherComponent)
{
    kj::Entity entity(3, "full");
    std::map<uint32_t, kj::ComponentBase*> model;
    for (uint32_t t = 0; t < 96; t += 2) { // 48 components, every other id
        kj::AutoPtr<kj::ComponentBase> component = makeComponent(t);
        model[t] = component.get();
        entity.addComponent(std::move(component));
    }
    ASSERT_EQ(entity.componentCount(), kj::Entity::kMaxComponents);

    // An insert this near the front would shift 47 of the 48 pointers, so any move made before the
    // capacity check shows up in expectHolds.
    kj::AutoPtr<kj::ComponentBase> extra = makeComponent(1); // would go to slot 1
    kj::ComponentBase* raw = extra.get();
    try {
        entity.addComponent(std::move(extra));
        ADD_FAILURE() << "a 49th component was added";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "entity 3 'full': cannot add CameraComponent, it already holds 48 components");
    }
    // std::move transfers nothing by itself; the pointer is still here only if addComponent throws
    // before it takes the component over.
    EXPECT_EQ(extra.get(), raw) << "the caller still owns the refused component";
    expectHolds(entity, model, "after the refusal");
}

// A duplicate is refused rather than replacing the first: a type has one mask bit and one slot,
// and the refused component stays with the caller.
TEST(Entity, ASecondComponentOfOneTypeIsRefused)
{
    kj::Entity entity(4, "twice");
    entity.addComponent(makeComponent(10));
    kj::ComponentBase* first = entity.getComponent(10);
    kj::AutoPtr<kj::ComponentBase> again = makeComponent(10);
    try {
        entity.addComponent(std::move(again));
        ADD_FAILURE() << "a second SpawnerComponent was added";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "entity 4 'twice': cannot add SpawnerComponent, it already holds one");
    }
    EXPECT_NE(again.get(), nullptr);
    expectHolds(entity, {{10, first}}, "after the refusal");
}

TEST(Entity, DeletingAnEntityReturnsEverythingToThePools)
{
    kj::Entity* entity = new kj::Entity(5, "gone");
    std::map<uint32_t, kj::ComponentBase*> model;
    for (uint32_t t : {44u, 2u, 71u}) {
        kj::AutoPtr<kj::ComponentBase> component = makeComponent(t);
        model[t] = component.get();
        entity->addComponent(std::move(component));
    }
    // The entity still owns three components, and its destructor must delete them. Their types
    // differ, so each one ends up at the head of its own class's free list.
    delete entity;
    EXPECT_EQ(kj::Entity::freeListHead(), entity);
    for (const auto& [typeId, component] : model)
        EXPECT_EQ(kComponentClasses[typeId].freeListHead(), component) << "type id " << typeId;
}

TEST(Entity, EntitiesComeFromChunksOf4096)
{
    std::vector<kj::Entity*> drained;
    // Uses up the free entities that earlier tests left, so that the next one has to open a new
    // chunk. They are held until the end, since deleting them now would refill the list.
    while (kj::Entity::freeListHead())
        drained.push_back(new kj::Entity);
    std::vector<kj::Entity*> fresh;
    fresh.push_back(new kj::Entity(0, "first"));
    void* chunk = kj::Entity::chunkListHead();
    EXPECT_EQ(static_cast<void*>(fresh[0]), chunk) << "a fresh chunk hands out its first object first";
    for (int i = 1; i < 4096; ++i)
        fresh.push_back(new kj::Entity);
    // The chunk holds exactly 4096 objects: the same chunk is still at the head, the last object
    // lies 4095 sizes past the first, and the free list is empty.
    EXPECT_EQ(kj::Entity::chunkListHead(), chunk);
    EXPECT_EQ(reinterpret_cast<char*>(fresh[4095]) - reinterpret_cast<char*>(fresh[0]), 4095 * std::ptrdiff_t(sizeof(kj::Entity)));
    EXPECT_EQ(kj::Entity::freeListHead(), nullptr);
    for (kj::Entity* e : fresh)
        delete e;
    for (kj::Entity* e : drained)
        delete e;
}

// Once the entity pool and the view-list blocks have chunks, a world's worth of entities comes and
// goes without the general allocator.
TEST(Entity, CreatingAndDeletingEntitiesNeedsNoAllocationOnceThePoolsHaveChunks)
{
    std::vector<kj::Entity*> entities(5000);
    auto createAndDelete = [&] {
        for (int i = 0; i < int(entities.size()); ++i)
            entities[size_t(i)] = new kj::Entity(i, nullptr);
        for (kj::Entity* e : entities)
            EXPECT_EQ(e->m_views.capacity(), 128);
        for (kj::Entity* e : entities)
            delete e;
    };
    // The first round is a warm-up. 5000 live entities need more than one chunk of 4096, so the
    // pools allocate here; counting starts afterwards, when the free lists can supply the whole
    // second round.
    createAndDelete();
    kj::AllocationCounter counter;
    createAndDelete();
    EXPECT_EQ(counter.count(), 0u);
}

// A view list that outgrows its 128 entries moves to the general allocator and back again
// through copies; the sanitizer build checks that every block goes back where it came from.
TEST(Entity, AViewListKeepsItsEntriesWhenItOutgrowsItsReservedRoom)
{
    // Distinct made-up addresses, 8 bytes apart, which the test stores and compares but does not
    // follow.
    auto fakeView = [](int i) { return reinterpret_cast<kj::EntityView*>(uintptr_t(0x1000 + 8 * i)); };
    kj::Entity* entity = new kj::Entity(1, nullptr);
    // 128 entries fill the reserved room, and the 129th makes the list grow to 256.
    for (int i = 0; i < 129; ++i)
        entity->m_views.append(fakeView(i));
    EXPECT_EQ(entity->m_views.capacity(), 256);
    for (int i = 0; i < 129; ++i)
        ASSERT_EQ(entity->m_views[i], fakeView(i));
    // Back to 128 entries, so the copy below is sized by the count and gets a capacity of 128, not
    // the 256 its source grew to.
    entity->m_views.removeLast();
    kj::Array<kj::EntityView*> copy(entity->m_views);
    EXPECT_EQ(copy.capacity(), 128);
    kj::Array<kj::EntityView*> assigned;
    assigned = copy;
    EXPECT_EQ(assigned[127], fakeView(127));
    delete entity;
}

} // namespace
