#pragma once
// Where objects of a class come from: the class's own pool, in chunks handed out in address
// order, or the general allocator.
#include "engine/core/Memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace kjtest {

// new T comes from T's pool of chunk objects: once the free list is drained, a fresh chunk hands
// out its objects in address order, object chunk + 1 opens another chunk, and the object deleted
// last is the next one handed out.
template <class T>
void expectPoolOf(int chunk)
{
    std::vector<T*> live;
    while (T::freeListHead()) // the free list left by earlier tests
        live.push_back(new T);
    T* first = new T;
    live.push_back(first);
    char* start = static_cast<char*>(T::chunkListHead());
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(start)) << "a fresh chunk hands out its first object";
    for (int i = 1; i < chunk; ++i) {
        T* object = new T;
        live.push_back(object);
        if (static_cast<void*>(object) != static_cast<void*>(start + std::size_t(i) * sizeof(T))) {
            ADD_FAILURE() << "object " << i << " is not the next one of the chunk";
            break;
        }
    }
    EXPECT_EQ(T::chunkListHead(), static_cast<void*>(start)) << chunk << " objects share one chunk";
    T* next = new T;
    live.push_back(next);
    EXPECT_NE(T::chunkListHead(), static_cast<void*>(start)) << "object " << chunk + 1 << " opens another chunk";
    EXPECT_EQ(static_cast<void*>(next), T::chunkListHead());

    T*& middle = live[live.size() / 2];
    T* released = middle;
    delete released;
    EXPECT_EQ(T::freeListHead(), static_cast<void*>(released));
    middle = new T;
    EXPECT_EQ(middle, released);
    for (T* object : live)
        delete object;
}

// new T takes its storage from the general allocator, at least sizeof(T) bytes of it. Checked
// where the build counts allocations.
template <class T>
void expectGeneralHeap()
{
    if (!kj::allocationCountingAvailable())
        return;
    kj::AllocationCounter counter;
    T* object = new T;
    EXPECT_GE(counter.count(), 1u);
    EXPECT_GE(counter.bytes(), sizeof(T));
    delete object;
}

} // namespace kjtest
