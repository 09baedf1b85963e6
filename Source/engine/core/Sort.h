#pragma once
// kj::sort: the engine's unstable in-place sort of count elements by a strict ordering test
// precedes(a, b) ("a goes before b").
//
//   kj::sort(boxes.data(), boxes.count(), [&](const Box& a, const Box& b) { return a.d < b.d; });
//
// Up to 8 elements are sorted by insertion, which moves an element in front of its predecessors
// only while it strictly precedes them (equal keys keep their order in such a range). Larger
// ranges are partitioned three ways (before, equal, after) around a pivot, the median of the
// elements at 1/4, 1/2 and 3/4 of the range, or of the five at 1/8, 3/8, 1/2, 5/8 and 7/8 above
// 512 elements; the equal part is final and the two others are sorted the same way. The order of
// equal keys is not defined. Elements are exchanged through a temporary.
#include <cstdint>
#include <utility>

namespace kj {

namespace detail {

template <class T, class Precedes>
void insertionSort(T* items, int32_t count, Precedes& precedes)
{
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && precedes(items[j], items[j - 1]); --j)
            std::swap(items[j], items[j - 1]);
}

// The index of the median of the elements at the given indices (three or five).
template <class T, class Precedes, int N>
int32_t medianIndex(const T* items, int32_t (&at)[N], Precedes& precedes)
{
    auto byItem = [&](int32_t a, int32_t b) { return precedes(items[a], items[b]); };
    insertionSort(at, N, byItem);
    return at[N / 2];
}

} // namespace detail

template <class T, class Precedes>
void sort(T* items, int32_t count, Precedes precedes)
{
    while (count > 8) {
        int32_t pivot;
        if (count > 512) {
            int32_t at[5] = {count >> 3, (count * 3) >> 3, (count * 4) >> 3, (count * 5) >> 3, (count * 7) >> 3};
            pivot = detail::medianIndex(items, at, precedes);
        } else {
            int32_t at[3] = {count >> 2, count >> 1, (count * 3) >> 2};
            pivot = detail::medianIndex(items, at, precedes);
        }
        const int32_t last = count - 1;
        std::swap(items[pivot], items[last]);

        // [0, before) precede the pivot, [before, i) equal it, [after, last) follow it.
        const T& value = items[last];
        int32_t before = 0;
        int32_t i = 0;
        int32_t after = last;
        while (i < after) {
            if (precedes(items[i], value))
                std::swap(items[before++], items[i++]);
            else if (precedes(value, items[i]))
                std::swap(items[i], items[--after]);
            else
                ++i;
        }
        std::swap(items[after], items[last]);

        // The smaller side recursively, the larger one by the loop.
        T* rest = items + after + 1;
        const int32_t restCount = last - after;
        if (before < restCount) {
            kj::sort(items, before, precedes);
            items = rest;
            count = restCount;
        } else {
            kj::sort(rest, restCount, precedes);
            count = before;
        }
    }
    detail::insertionSort(items, count, precedes);
}

} // namespace kj
