#pragma once
// kj::EntityFilter: which component types an entity must all have (m_required) and which it
// must have none of (m_excluded), as 128-bit masks over the component type ids. A view builds
// its filter once, when it is constructed:
//
//   kj::EntityFilter filter;
//   filter.require<TransformComponent, PhysicsComponent>().exclude<StaticInstanceComponent>();
#include "engine/core/BitSet.h"

#include <cstdint>

namespace kj {

class EntityFilter {
public:
    using ComponentMask = BitSet<128>;

    // Both masks clear: every entity passes.
    EntityFilter() noexcept = default;
    EntityFilter(const EntityFilter&) noexcept = default;
    EntityFilter& operator=(const EntityFilter&) noexcept = default;
    virtual ~EntityFilter() = default;

    EntityFilter& require(uint32_t typeId) noexcept
    {
        m_required.set(int(typeId));
        return *this;
    }
    EntityFilter& exclude(uint32_t typeId) noexcept
    {
        m_excluded.set(int(typeId));
        return *this;
    }
    template <class... T>
    EntityFilter& require() noexcept
    {
        (require(T::s_typeId), ...);
        return *this;
    }
    template <class... T>
    EntityFilter& exclude() noexcept
    {
        (exclude(T::s_typeId), ...);
        return *this;
    }

    // True when the mask holds every required bit and no excluded one. A filter whose masks
    // share a bit passes nothing.
    bool matches(const ComponentMask& mask) const noexcept { return passes(m_required, m_excluded, mask); }

    // The rule of matches, for masks kept apart from a filter.
    [[gnu::always_inline]] static bool passes(const ComponentMask& required, const ComponentMask& excluded,
                                              const ComponentMask& mask) noexcept
    {
        const uint64_t low = mask.word64(0);
        const uint64_t high = mask.word64(1);
        return ((required.word64(0) & ~low) | (excluded.word64(0) & low) | (required.word64(1) & ~high) |
                (excluded.word64(1) & high)) == 0;
    }

    ComponentMask m_required;
    ComponentMask m_excluded;
};

} // namespace kj
