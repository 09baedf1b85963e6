#pragma once
// kj::Entity: an id, a name and up to 48 owned components, packed in ascending type-id order in
// the slots, with a 128-bit mask of the type ids held. The component of type id t sits in slot
// slotOf(mask, t), the number of mask bits below t, so a lookup is a bit test and a population
// count.
//
// Entities come from their own pool (4096 per chunk) and are registered as "Entity" with the
// fields m_id, m_components and m_name; reading one rebuilds the mask from the slots.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/BitSet.h"
#include "engine/core/Exception.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Prefetch.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/reflection/Reflection.h"

#include <bit>
#include <cstdint>

namespace kj {

class EntityView;

// An entity's view list reserves room for 128 views at once. Blocks of exactly that capacity come
// from a free list of their own, in chunks of 1024, so creating and deleting entities takes
// nothing from the general allocator once the chunks exist; other capacities use the general
// allocator. The chunks stay until the process ends.
template <>
struct ArrayStorage<EntityView*> {
    static constexpr int32_t kPooledCapacity = 128;
    static EntityView** allocate(int32_t capacity);
    static void release(EntityView** data, int32_t capacity) noexcept;
};

// Cache-line aligned: what a commit reads of an entity (masks, listed views, view list, row hints,
// low slots) fills its first six cache lines.
class alignas(64) Entity : NoCopy, public ObjectPoolAllocated<Entity, 4096> {
    KJ_REFLECT_FRIEND(Entity);

public:
    static constexpr int kMaxComponents = 48;
    using ComponentMask = BitSet<128>;

    // Id -1, no components, empty name.
    Entity() noexcept { clearRowHints(); }
    // A null name gives the empty name; the view list reserves room for 128 views.
    Entity(int id, const char* name);
    // Deletes the components, highest slot first. Tells no view: the database does that first.
    virtual ~Entity();

    // Stores the component in its type's slot, moving the higher slots up, and sets its bit;
    // component is left empty. Throws kj::Exception when the entity already holds 48 components
    // or one of that type: the entity is unchanged and component still owns the object.
    void addComponent(AutoPtr<ComponentBase>&& component);
    // Deletes the component of type id t and moves the higher slots down; nothing when the
    // entity holds no such component.
    void removeComponent(uint32_t typeId);

    [[gnu::always_inline]] bool hasComponent(uint32_t typeId) const noexcept { return m_componentMask.test(int(typeId)); }
    [[gnu::always_inline]] ComponentBase* getComponent(uint32_t typeId) const noexcept
    {
        return hasComponent(typeId) ? m_components[slotOf(m_componentMask, typeId)].get() : nullptr;
    }

    template <class T>
    bool hasComponent() const noexcept
    {
        return hasComponent(T::s_typeId);
    }
    template <class T>
    T* getComponent() const noexcept
    {
        return static_cast<T*>(getComponent(T::s_typeId));
    }

    // Rebuilds the mask from the slots and sorts the slots by type id: the step after a read.
    // Throws kj::SerializationError, with the mask cleared, when the filled slots have a gap or
    // two components share a type id.
    void sortComponentsAndBuildMask();

    // For a newly committed entity: joins every registered view whose filter it passes, in
    // registration order (onEntityAdded, then the view is appended to m_views).
    void addToViews();
    // After a component change: each registered view, in registration order, is told
    // onEntityAdded, onEntityChanged or onEntityRemoved by its filter and by membership, and
    // m_views follows.
    void updateViews();
    // Runs every installed component hook whose type the entity holds on that component, unless
    // the component is initialised.
    void runComponentHooks();
    // Starts loading what the views read of an entity first (the masks, the listed views, the
    // view list, the row hints and the low slots, in its first six cache lines). Touches no
    // member, so the address may be that of an entity deleted meanwhile.
    [[gnu::always_inline]] static void prefetchForViews(const void* entity) noexcept
    {
        const char* bytes = static_cast<const char*>(entity);
#pragma GCC unroll 6
        for (int line = 0; line < 6; ++line)
            kj::prefetch(bytes + 64 * line);
    }

    const ComponentMask& componentMask() const noexcept { return m_componentMask; }
    // The type ids added or removed since the views last saw the entity (kept by addComponent,
    // removeComponent, addToViews and updateViews).
    const ComponentMask& changedTypes() const noexcept { return m_changedTypes; }
    // The type id when changedTypes() holds exactly one, else -1.
    [[gnu::always_inline]] int32_t changedType() const noexcept
    {
        const uint64_t low = m_changedTypes.word64(0);
        const uint64_t high = m_changedTypes.word64(1);
        if (std::popcount(low) + std::popcount(high) != 1)
            return -1;
        return low ? std::countr_zero(low) : 64 + std::countr_zero(high);
    }
    // While updateViews tells the views of a component change: the types added or removed since
    // the views last saw the entity, whose pointers are all a member view needs to fetch again.
    // Empty at every other time (a view then fetches the whole row).
    const ComponentMask& noticeTypes() const noexcept { return m_noticeTypes; }
    // While updateViews tells the views: the type id when noticeTypes() holds exactly one, else -1.
    [[gnu::always_inline]] int32_t noticeType() const noexcept { return m_noticeType; }
    int componentCount() const noexcept { return countBits(m_componentMask); }
    // The component in a slot (0 to 47), or null.
    [[gnu::always_inline]] ComponentBase* componentAt(int slot) const noexcept { return m_components[slot].get(); }

    // The slot of type id t: the number of bits of mask below bit t, over both halves.
    [[gnu::always_inline]] static int slotOf(const ComponentMask& mask, uint32_t typeId) noexcept
    {
        const uint64_t low = mask.word64(0);
        const uint64_t high = mask.word64(1);
        if (typeId < 64)
            return std::popcount(low & ((uint64_t(1) << typeId) - 1));
        return std::popcount(low) + std::popcount(high & ((uint64_t(1) << (typeId & 63)) - 1));
    }
    static int countBits(const ComponentMask& mask) noexcept
    {
        return std::popcount(mask.word64(0)) + std::popcount(mask.word64(1));
    }

    // Unique among the live entities of the database; -1 when not set.
    int32_t m_id = -1;

    // Set while the current transaction holds a ComponentsChanged edit for this entity; kept by
    // the transaction.
    bool isChangeQueued() const noexcept { return m_changeQueued; }
    void setChangeQueued(bool queued) noexcept { m_changeQueued = queued; }
    // Set while the entity is in the database's id table (kept by the database).
    bool isInDatabase() const noexcept { return m_inDatabase; }
    void setInDatabase(bool in) noexcept { m_inDatabase = in; }

    // Bit i is set while m_views lists the registered view of index i, for the first kListedViews
    // views (a word of 64 views each).
    static constexpr int32_t kListedViews = 256;
    static constexpr int32_t kListedWords = kListedViews / 64;
    uint64_t firstViews() const noexcept { return m_listedViews[0]; }
    [[gnu::always_inline]] uint64_t listedViews(int32_t word) const noexcept { return m_listedViews[word]; }
    // Whether m_views lists the view of an index below kListedViews; false for any other index.
    [[gnu::always_inline]] bool isListedIn(int32_t index) const noexcept
    {
        return uint32_t(index) < uint32_t(kListedViews) && ((m_listedViews[index >> 6] >> (index & 63)) & 1);
    }
    // Appends a view to m_views (room reserved by the caller), or takes one out.
    void listView(EntityView* view, int32_t index) noexcept
    {
        m_views.append(view);
        if (uint32_t(index) < uint32_t(kListedViews))
            m_listedViews[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void unlistView(EntityView* view, int32_t index) noexcept
    {
        // From the back: the view joined last is often the first to go.
        int32_t at = m_views.count() - 1;
        while (at >= 0 && m_views[at] != view)
            --at;
        if (at >= 0)
            m_views.removeAt(at);
        if (uint32_t(index) < uint32_t(kListedViews))
            m_listedViews[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }

    // The entity's row in the registered view of each index below kRowHints (every view the listed
    // bits cover), as the view last wrote it; -1 before any and for rows from kNoHint on. The hints
    // of the first kNearHints views sit in the entity; the others in a block of their own, taken
    // when the entity first joins such a view (reserveRowHint). While the entity is listed in a
    // view below kRowHints and its row there is below kNoHint, the hint is exact; otherwise a view
    // tests it against its cursor's entity before trusting it.
    static constexpr int32_t kRowHints = kListedViews;
    static constexpr int32_t kNearHints = 64;
    static constexpr int32_t kFarHints = kRowHints - kNearHints;
    static constexpr uint16_t kNoHint = 0xFFFF;
    [[gnu::always_inline]] int32_t rowHint(int32_t viewIndex) const noexcept
    {
        const uint16_t* hint = hintOf(viewIndex);
        return hint && *hint != kNoHint ? *hint : -1;
    }
    // Takes the block of far hints when a view of that index needs it (throws when that fails).
    [[gnu::always_inline]] void reserveRowHint(int32_t viewIndex)
    {
        if (viewIndex >= kNearHints && viewIndex < kRowHints && !m_farHints)
            takeFarHints();
    }
    // Whether setRowHint(viewIndex, row) would keep the row exactly.
    [[gnu::always_inline]] bool holdsRowHint(int32_t viewIndex, int32_t row) const noexcept
    {
        return uint32_t(row) < kNoHint && hintOf(viewIndex);
    }
    // Starts loading, for writing, the entity's row hint of a view. Reads the entity for a far one.
    [[gnu::always_inline]] static void prefetchRowHint(const Entity* entity, int32_t viewIndex) noexcept
    {
        if (uint32_t(viewIndex) < uint32_t(kNearHints))
            kj::prefetchForWrite(&entity->m_rowHints[viewIndex]);
        else if (uint32_t(viewIndex) < uint32_t(kRowHints) && entity->m_farHints)
            kj::prefetchForWrite(&entity->m_farHints[viewIndex - kNearHints]);
    }
    [[gnu::always_inline]] void setRowHint(int32_t viewIndex, int32_t row) noexcept
    {
        if (uint16_t* hint = hintOf(viewIndex))
            *hint = uint32_t(row) < kNoHint ? uint16_t(row) : kNoHint;
    }

private:
    ComponentMask m_componentMask;
    ComponentMask m_changedTypes;
    ComponentMask m_noticeTypes;
    bool m_changeQueued = false;
    bool m_inDatabase = false;
    int8_t m_noticeType = -1;
    uint64_t m_listedViews[kListedWords] = {};

public:
    // The views the entity belongs to, in the order it joined them (kept by the views).
    Array<EntityView*> m_views;

private:
    uint16_t m_rowHints[kNearHints];
    // kFarHints hints, or null.
    struct FarHints {
        uint16_t* hints = nullptr;
        FarHints() noexcept = default;
        ~FarHints();
        operator uint16_t*() const noexcept { return hints; }
    } m_farHints;
    AutoPtr<ComponentBase> m_components[kMaxComponents];

public:
    String m_name;

private:
    // updateViews for one view.
    void tellView(int32_t index, bool filters, bool member, bool reads);
    // updateViews past kListedViews registered views (words of 64 views each), out of the common path.
    [[gnu::noinline]] void tellViewWords(int32_t words);
    [[gnu::always_inline]] uint16_t* hintOf(int32_t viewIndex) const noexcept
    {
        if (uint32_t(viewIndex) < uint32_t(kNearHints))
            return const_cast<uint16_t*>(&m_rowHints[viewIndex]);
        if (uint32_t(viewIndex) < uint32_t(kRowHints) && m_farHints)
            return &m_farHints.hints[viewIndex - kNearHints];
        return nullptr;
    }
    [[gnu::noinline]] void takeFarHints();
    void clearRowHints() noexcept
    {
        for (uint16_t& hint : m_rowHints)
            hint = kNoHint;
    }
};

} // namespace kj

KJ_DECLARE_CLASS(kj::Entity);
