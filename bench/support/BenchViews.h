#pragma once
// Stand-in views for the entity benchmarks: a filter over component type ids and a cursor of
// component pointers, required ones first, then optional ones. The cursor names its fields'
// types (Fields), as the game's views do, so a change fetches again only the pointers of the
// types that came or went.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityView.h"

#include <array>
#include <cstdint>
#include <utility>

namespace bench {

struct ViewSpec {
    uint32_t required[8] = {};
    int requiredCount = 0;
    uint32_t excluded[2] = {};
    int excludedCount = 0;
    uint32_t optional[40] = {};
    int optionalCount = 0;
};

constexpr uint32_t nextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A rule's own view, shaped as the game's rules write them: four in five filter on the
// transform (a quarter of them on one more type) and read 5 to 8 pointers, as a formation (8)
// and a collectable (5) do; the others filter on 1 or 2 other types and read up to two more.
// One in six excludes a type. Returns the cursor's pointer count.
constexpr int makeRuleFilter(ViewSpec& spec, uint32_t& state)
{
    const bool onTransform = nextRandom(state) % 5 != 0;
    spec.requiredCount = onTransform ? 1 + int(nextRandom(state) % 4 == 0) : 1 + int(nextRandom(state) % 2);
    for (int i = 0; i < spec.requiredCount; ++i)
        spec.required[i] = 1 + nextRandom(state) % (kj::kComponentTypeCount - 1);
    if (onTransform)
        spec.required[0] = TransformComponent::s_typeId;
    if (nextRandom(state) % 6 == 0) {
        spec.excluded[0] = 1 + nextRandom(state) % (kj::kComponentTypeCount - 1);
        spec.excludedCount = 1;
    }
    if (onTransform)
        return 5 + int(nextRandom(state) % 4);
    return spec.requiredCount + int(nextRandom(state) % 3);
}

// The optional pointers of a cursor: other component types, some of them common.
constexpr void makeOptional(ViewSpec& spec, int pointers, uint32_t& state)
{
    spec.optionalCount = pointers - spec.requiredCount;
    for (int i = 0; i < spec.optionalCount; ++i)
        spec.optional[i] = nextRandom(state) % kj::kComponentTypeCount;
}

template <std::size_t N>
constexpr std::array<ViewSpec, N> makeRuleSpecs(uint32_t seed)
{
    std::array<ViewSpec, N> specs{};
    uint32_t state = seed;
    for (ViewSpec& spec : specs)
        makeOptional(spec, makeRuleFilter(spec, state), state);
    return specs;
}

inline kj::EntityFilter filterOf(const ViewSpec& spec)
{
    kj::EntityFilter filter;
    for (int i = 0; i < spec.requiredCount; ++i)
        filter.require(spec.required[i]);
    for (int i = 0; i < spec.excludedCount; ++i)
        filter.exclude(spec.excluded[i]);
    return filter;
}

// The cursor of view V of Specs.
template <const auto& Specs, int V>
struct BenchCursor {
    static constexpr const ViewSpec& kSpec = Specs[std::size_t(V)];
    static constexpr int kPointers = kSpec.requiredCount + kSpec.optionalCount;
    static constexpr int kFields = kPointers > 0 ? kPointers : 1;

    // The type id of each field; a type may fill more than one.
    static constexpr uint32_t typeOfField(int field)
    {
        return field < kSpec.requiredCount ? kSpec.required[field] : kSpec.optional[field - kSpec.requiredCount];
    }

    kj::ComponentBase* components[kFields];
    kj::Entity* entity;

    // Unrolled with the type ids as constants, as a view's hand-written fetch is.
    void fetch(const kj::Entity& e) { fetchAll(e, std::make_integer_sequence<int, kPointers>()); }

    struct Fields {
        static constexpr kj::EntityFilter::ComponentMask mask() noexcept
        {
            kj::EntityFilter::ComponentMask types;
            for (int i = 0; i < kPointers; ++i)
                types.set(int(typeOfField(i)));
            return types;
        }
        [[gnu::always_inline]] static void refetchOne(BenchCursor& cursor, const kj::Entity& e, int32_t typeId) noexcept
        {
            refetchOneAll(cursor, e, typeId, std::make_integer_sequence<int, kPointers>());
        }
        static void refetch(BenchCursor& cursor, const kj::Entity& e, const kj::EntityFilter::ComponentMask& types) noexcept
        {
            for (int i = 0; i < kPointers; ++i)
                if (types.test(int(typeOfField(i))))
                    cursor.components[i] = e.getComponent(typeOfField(i));
        }

    private:
        template <int... I>
        [[gnu::always_inline]] static void refetchOneAll(BenchCursor& cursor, const kj::Entity& e, int32_t typeId,
                                                         std::integer_sequence<int, I...>) noexcept
        {
            ((typeOfField(I) == uint32_t(typeId) ? void(cursor.components[I] = e.getComponent(uint32_t(typeId)))
                                                 : void()),
             ...);
        }
    };

private:
    template <int I>
    static kj::ComponentBase* fetchOne(const kj::Entity& e)
    {
        constexpr uint32_t typeId = typeOfField(I);
        if constexpr (I < kSpec.requiredCount)
            return e.componentAt(kj::Entity::slotOf(e.componentMask(), typeId));
        else
            return e.getComponent(typeId);
    }
    template <int... I>
    void fetchAll(const kj::Entity& e, std::integer_sequence<int, I...>)
    {
        ((components[I] = fetchOne<I>(e)), ...);
    }
};

} // namespace bench
