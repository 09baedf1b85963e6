#pragma once
// Entity views: objects that keep, for every committed entity passing their filter, what a game
// rule needs of it. The entity database tells each registered view, while it commits, registers
// a view, clears or shuts down, which entities join it (onEntityAdded), which of its entities
// changed their component set and still pass (onEntityChanged) and which leave it
// (onEntityRemoved). Between those moments a view is read-only.
//
// kj::EntityCursorView<Cursor> holds the common mechanics: a dense array of cursors, one per
// entity, and a map from entity id to row. A view over health and transform reads:
//
//   struct HealthViewCursor {
//       HealthComponent* health;
//       TransformComponent* transform;
//       kj::Entity* entity;   // written by the view
//       void fetch(const kj::Entity& e)
//       {
//           health = kj::requiredComponent<HealthComponent>(e);
//           transform = kj::requiredComponent<TransformComponent>(e);
//       }
//   };
//   class HealthViewType : public kj::EntityCursorView<HealthViewCursor> {
//   public:
//       using Cursor = HealthViewCursor;
//       static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<HealthComponent, TransformComponent>(); }
//       HealthViewType() : EntityCursorView(makeFilter()) {}
//   };
//
// Readers walk rows 0 to count() - 1 or find one entity's cursor by id. Cursor pointers and row
// numbers are good only until the next commit; component pointers until their component goes.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Prefetch.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityFilter.h"

#include <array>
#include <cassert>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kj {

class EntityView : NoCopy {
public:
    explicit EntityView(const EntityFilter& filter) noexcept : m_filter(filter) {}
    // Does not unregister the view: views stay registered until the database shuts down.
    virtual ~EntityView();

    // Forgets every row and mapped id, keeping the storage (the database is cleared).
    virtual void clear() = 0;
    // Forgets every row and frees all storage (the database shuts down).
    virtual void release() = 0;
    // The entity now passes the filter: add its row.
    virtual void onEntityAdded(Entity* entity) = 0;
    // A member's component set changed and it still passes: fetch its pointers again (during a
    // commit, a view may fetch only those of Entity::noticeTypes()). An entity the view does not
    // hold is logged ("Entity not found") and ignored.
    virtual void onEntityChanged(Entity* entity) = 0;
    // The entity leaves the view (removed, or no longer passing): drop its row. An entity the
    // view does not hold is logged and ignored.
    virtual void onEntityRemoved(Entity* entity) = 0;

    // Starts loading what a notice about the entity id will touch in the id-to-row map.
    [[gnu::always_inline]] void prefetchRow(int32_t entityId) const noexcept
    {
        if (m_rowMap && !m_rowMap->isEmpty())
            m_rowMap->prefetch(entityId);
    }

    // Position in the database's registered views; -1 while not registered. Kept by the
    // database (registerView, shutdown).
    int32_t registrationIndex() const noexcept { return m_registrationIndex; }
    void setRegistrationIndex(int32_t index) noexcept { m_registrationIndex = index; }

    // The component types whose addition or removal can change the view's rows: a member entity
    // whose change touches none of them gets no onEntityChanged. All types (and every change
    // told) unless the view says.
    const EntityFilter::ComponentMask& fetchedTypes() const noexcept { return m_fetched; }

    // Set at construction, never changed.
    EntityFilter m_filter;

protected:
    // Before registration only.
    void setFetchedTypes(const EntityFilter::ComponentMask& types) noexcept { m_fetched = types; }

    // The view's id-to-row map, when it keeps one: the database warms its buckets ahead of a
    // notice.
    const Hash<int32_t, int32_t, int32_t>* m_rowMap = nullptr;

private:
    EntityFilter::ComponentMask m_fetched = ~EntityFilter::ComponentMask();
    int32_t m_registrationIndex = -1;
};

// The mask of the listed component classes.
template <class... T>
constexpr EntityFilter::ComponentMask componentMask() noexcept
{
    EntityFilter::ComponentMask mask;
    (mask.set(int(T::s_typeId)), ...);
    return mask;
}

// Component pointers for a cursor's fetch. A required component is guaranteed by the filter, so
// its bit is not tested; an optional one is null while the entity lacks it.
template <class T>
T* requiredComponent(const Entity& entity) noexcept
{
    return static_cast<T*>(entity.componentAt(Entity::slotOf(entity.componentMask(), T::s_typeId)));
}

template <class T>
T* optionalComponent(const Entity& entity) noexcept
{
    return entity.getComponent<T>();
}

namespace detail {

// Logs "Entity not found".
void logEntityNotFound();

} // namespace detail

// The component classes of a cursor's pointers, in field order. A cursor that names them
// (`using Fields = kj::CursorFields<A, B>;` for the fields `A* a; B* b; kj::Entity* entity;`)
// has, when a commit tells it of a component change, only the pointers of the classes that came
// or went fetched again: the others still point at the same components. Every component class
// derives from kj::Component<T> alone, so its ComponentBase sits at offset 0 and a slot's
// pointer is the class's pointer.
template <class... T>
struct CursorFields {
    static constexpr int32_t kCount = int32_t(sizeof...(T));

    static constexpr EntityFilter::ComponentMask mask() noexcept { return componentMask<T...>(); }

    // Fetches again the pointers of the classes in types (others are skipped).
    template <class Cursor>
    static void refetch(Cursor& cursor, const Entity& entity, const EntityFilter::ComponentMask& types) noexcept
    {
        checkLayout<Cursor>();
        for (int half = 0; half < 2; ++half) {
            for (uint64_t bits = types.word64(half) & mask().word64(half); bits; bits &= bits - 1)
                refetchOne(cursor, entity, half * 64 + std::countr_zero(bits));
        }
    }

    // Fetches again the pointer of one type id (0 to 127), when the cursor holds one.
    template <class Cursor>
    [[gnu::always_inline]] static void refetchOne(Cursor& cursor, const Entity& entity, int32_t typeId) noexcept
    {
        const int32_t field = kFieldOf[typeId];
        if (field >= 0)
            store(reinterpret_cast<char*>(&cursor), field, entity.getComponent(uint32_t(typeId)));
    }

private:
    // Field index of each type id; -1 for a class not listed.
    static constexpr auto kFieldOf = [] {
        std::array<int8_t, 128> fields{};
        fields.fill(-1);
        int8_t index = 0;
        ((fields[T::s_typeId] = index++), ...);
        return fields;
    }();

    template <class Cursor>
    static constexpr void checkLayout() noexcept
    {
        static_assert(sizeof(Cursor) == (sizeof...(T) + 1) * sizeof(void*), "a cursor holds one pointer per class");
        static_assert(offsetof(Cursor, entity) == sizeof...(T) * sizeof(void*), "a cursor ends with its entity");
        static_assert(std::popcount(mask().word(0)) + std::popcount(mask().word(1)) + std::popcount(mask().word(2)) +
                              std::popcount(mask().word(3)) ==
                          kCount,
                      "each class once");
        static_assert((std::is_base_of_v<ComponentBase, T> && ...), "fields point at components");
    }

    [[gnu::always_inline]] static void store(char* pointers, int32_t field, ComponentBase* component) noexcept
    {
        assert(!component || dynamic_cast<void*>(component) == static_cast<void*>(component));
        std::memcpy(pointers + std::size_t(field) * sizeof(void*), &component, sizeof(component));
    }
};

// A view of cursors. Cursor is a plain record with a member `kj::Entity* entity` and a member
// function `void fetch(const kj::Entity&)` that fills its component pointers; a cursor that
// names the types fetch reads (`static constexpr EntityFilter::ComponentMask kFetched`) is
// fetched again only when one of them comes or goes, and one that names its fields' classes
// instead (`using Fields = kj::CursorFields<...>`, whose classes are then the types read) only in
// the fields of those types. The constructor registers the view with the database, which hands
// it the matching entities already committed. Each entity keeps a row hint per view
// (Entity::rowHint), exact for a committed entity listed in the view: a notice about a member
// finds its row there, and a lookup by id goes through the database's id table to the entity's
// hint. The id-to-row map holds only the rows no hint keeps (an entity told by hand, outside the
// database; a view past Entity::kRowHints; a row from Entity::kNoHint on).
template <class Cursor>
class EntityCursorView : public EntityView {
    static_assert(std::is_trivially_copyable_v<Cursor>, "a cursor is a plain record");
    static_assert(std::is_same_v<decltype(Cursor::entity), Entity*>, "a cursor ends with its entity");

public:
    // Rows and map buckets reserved at construction, so play does not allocate.
    static constexpr int32_t kReservedRows = 1024;

    explicit EntityCursorView(const EntityFilter& filter) : EntityView(filter)
    {
        m_cursors.reserve(kReservedRows);
        m_rowSlots.reserve(kReservedRows);
        if (m_rows.capacity() < kReservedRows)
            m_rows.rehash(kReservedRows);
        m_rowMap = &m_rows;
        if constexpr (requires { Cursor::kFetched; })
            setFetchedTypes(Cursor::kFetched);
        else if constexpr (requires { typename Cursor::Fields; })
            setFetchedTypes(Cursor::Fields::mask());
        EntityDatabase::registerView(this);
    }

    int32_t count() const noexcept { return m_cursors.count(); }
    bool isEmpty() const noexcept { return m_cursors.isEmpty(); }
    const Cursor& operator[](int32_t row) const noexcept { return m_cursors[row]; }
    const Cursor* begin() const noexcept { return m_cursors.begin(); }
    const Cursor* end() const noexcept { return m_cursors.end(); }

    // The row of an entity id, or -1 when the view does not hold it.
    int32_t findRow(int32_t entityId) const noexcept
    {
        if (const Entity* entity = EntityDatabase::findEntity(entityId)) {
            const int32_t hint = entity->rowHint(registrationIndex());
            if (uint32_t(hint) < uint32_t(m_cursors.count()) && m_cursors[hint].entity == entity)
                return hint;
        }
        if (m_rows.isEmpty())
            return -1;
        const int32_t* row = m_rows.find(entityId);
        return row ? *row : -1;
    }
    // The cursor of an entity id, or null.
    const Cursor* find(int32_t entityId) const noexcept
    {
        const int32_t row = findRow(entityId);
        return row >= 0 ? &m_cursors[row] : nullptr;
    }

    const Array<Cursor>& cursors() const noexcept { return m_cursors; }
    // What findRow answers: an id for each row, with room for the rows reserved; it grows with
    // them.
    struct IdIndex {
        int32_t ids;
        int32_t room;
        int32_t count() const noexcept { return ids; }
        int32_t capacity() const noexcept { return room; }
    };
    IdIndex rows() const noexcept { return IdIndex{m_cursors.count(), m_cursors.capacity()}; }

    void clear() override
    {
        if (m_cursors.count() > 0) {
            m_cursors.resize(0);
            m_rowSlots.resize(0);
        }
        m_rows.clear();
    }

    void release() override
    {
        m_cursors.clear();
        m_rowSlots.clear();
        m_rows = Hash<int32_t, int32_t, int32_t>();
    }

    // The cursor is appended before anything that can fail, so a failed growth leaves the view as
    // it was. The row is filled in place (a cursor built aside and copied in would be read back
    // before its stores have settled).
    void onEntityAdded(Entity* entity) override
    {
        int32_t row = m_cursors.count();
        Cursor& cursor = m_cursors.appendUninitialized();
        try {
            cursor.fetch(*entity);
            cursor.entity = entity;
            warmAhead();
            if (m_rowSlots.capacity() <= row)
                m_rowSlots.reserve(m_cursors.capacity());
            int32_t slot = -1;
            if (!entity->isInDatabase() || !entity->holdsRowHint(registrationIndex(), row)) {
                const int32_t capacity = m_rows.capacity();
                slot = m_rows.insertSlot(entity->m_id, row);
                if (m_rows.capacity() != capacity)
                    findRowSlots(row);
            }
            m_rowSlots.appendUninitialized() = slot;
        } catch (...) {
            m_cursors.removeLast();
            throw;
        }
        entity->setRowHint(registrationIndex(), row);
    }

    // A change of one type to a listed entity, whose row hint is exact, is the common case.
    void onEntityChanged(Entity* entity) override
    {
        if constexpr (requires { typename Cursor::Fields; }) {
            const int32_t type = entity->noticeType();
            const int32_t hint = entity->rowHint(registrationIndex());
            if (type >= 0 && uint32_t(hint) < uint32_t(m_cursors.count()) && isListed(entity)) {
                assert(m_cursors[hint].entity == entity);
                Cursor::Fields::refetchOne(m_cursors[hint], *entity, type);
                return;
            }
        }
        changeRow(entity);
    }

    // The last cursor moves into the freed row.
    void onEntityRemoved(Entity* entity) override
    {
        const int32_t row = rowOf(entity);
        if (row < 0) {
            detail::logEntityNotFound();
            return;
        }
        int32_t last = m_cursors.count() - 1;
        const int32_t slot = m_rowSlots[row];
        if (row != last) {
            m_cursors[row] = m_cursors[last];
            const int32_t moved = m_rowSlots[last];
            m_rowSlots[row] = moved;
            if (moved >= 0)
                m_rows.valueAt(moved) = row;
            m_cursors[row].entity->setRowHint(registrationIndex(), row);
        }
        m_cursors.removeLast();
        m_rowSlots.removeLast();
        if (slot >= 0)
            m_rows.removeSlot(entity->m_id, slot);
        warmBehind();
    }

protected:
    // The entity's row: its hint while the entity is listed in the view (the database keeps the
    // hint of a listed entity exact, or none past the hints' range) or when the cursor there is
    // the entity's, else the id-to-row map of the rows no hint keeps; -1 when the view does not
    // hold it.
    [[gnu::always_inline]] int32_t rowOf(const Entity* entity) const noexcept
    {
        const int32_t hint = entity->rowHint(registrationIndex());
        if (uint32_t(hint) < uint32_t(m_cursors.count())) {
            if (isListed(entity)) {
                assert(m_cursors[hint].entity == entity);
                return hint;
            }
            if (m_cursors[hint].entity == entity)
                return hint;
        }
        if (m_rows.isEmpty())
            return -1;
        const int32_t* row = m_rows.find(entity->m_id);
        return row ? *row : -1;
    }

    // Whether the entity lists the view among the first Entity::kListedViews.
    [[gnu::always_inline]] bool isListed(const Entity* entity) const noexcept
    {
        return entity->isListedIn(registrationIndex());
    }

    // Rows are filled one after another: start loading those that an addition a few entities
    // ahead will write (past the end: addresses only, never read).
    void warmAhead() const noexcept
    {
        const uintptr_t row = reinterpret_cast<uintptr_t>(m_cursors.end()) + 4 * sizeof(Cursor);
        for (std::size_t offset = 0; offset < sizeof(Cursor); offset += 64)
            kj::prefetchForWrite(reinterpret_cast<const void*>(row + offset));
    }

    // Removals take the last rows one after another: start loading the row four from the end
    // and, for the row two from the end, its entity's row hint and any map entry, which the
    // removal that moves it rewrites.
    void warmBehind() const noexcept
    {
        const int32_t count = m_cursors.count();
        if (count >= 4) {
            const char* row = reinterpret_cast<const char*>(&m_cursors[count - 4]);
            for (std::size_t offset = 0; offset < sizeof(Cursor); offset += 64)
                kj::prefetch(row + offset);
        }
        if (count >= 2) {
            Entity::prefetchRowHint(m_cursors[count - 2].entity, registrationIndex());
            if (m_rowSlots[count - 2] >= 0)
                m_rows.prefetchSlot(m_rowSlots[count - 2]);
        }
    }

    Array<Cursor> m_cursors;
    Hash<int32_t, int32_t, int32_t> m_rows;

private:
    // Any other change: the row found by rowOf, and the pointers of the changed types fetched
    // again (all of them outside a commit).
    [[gnu::noinline]] void changeRow(Entity* entity)
    {
        const int32_t row = rowOf(entity);
        if (row < 0) {
            detail::logEntityNotFound();
            return;
        }
        // The row of a listed entity already names it; one found by id takes this entity.
        Cursor& cursor = m_cursors[row];
        if (!isListed(entity))
            cursor.entity = entity;
        if constexpr (requires { typename Cursor::Fields; }) {
            if (const int32_t type = entity->noticeType(); type >= 0) {
                Cursor::Fields::refetchOne(cursor, *entity, type);
                return;
            }
        }
        refetchRow(cursor, *entity);
    }

    static void refetchRow(Cursor& cursor, const Entity& entity)
    {
        if constexpr (requires { typename Cursor::Fields; }) {
            if (entity.noticeTypes().any()) {
                Cursor::Fields::refetch(cursor, entity, entity.noticeTypes());
                return;
            }
        }
        cursor.fetch(entity);
    }

    // After the map rehashed: the map slot of every mapped row below count looked up again.
    void findRowSlots(int32_t count) noexcept
    {
        for (int32_t row = 0; row < count; ++row)
            if (m_rowSlots[row] >= 0)
                m_rowSlots[row] = m_rows.findSlot(m_cursors[row].entity->m_id);
    }

    // Per row, the slot of m_rows that maps the row's entity id, or -1 when the row is not mapped:
    // a moved cursor's map entry is rewritten without a lookup.
    Array<int32_t> m_rowSlots;
};

} // namespace kj
