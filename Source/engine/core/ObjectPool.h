#pragma once
// kj::ObjectPoolAllocated<T, N>: gives class T its own operator new and delete over a per-class
// pool. Memory comes from the general allocator in chunks of N objects followed by a link word to
// the previous chunk; released objects form a singly linked list threaded through their first 8
// bytes. Allocation pops the list, release pushes it (last in, first out); when the list is
// empty the newest chunk hands out its next unused object, in ascending address order, so a
// chunk's pages are touched only as its objects are first used. Chunks stay until process exit,
// when they are freed together; objects still alive then are not destroyed.
//
// No locks: one pool is used by one thread at a time.
#include "engine/core/Prefetch.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kj {

template <class T, int N>
class ObjectPoolAllocated {
public:
    static_assert(N > 0, "a chunk holds at least one object");

    // The size argument is ignored: the pool hands out objects of T.
    static void* operator new(std::size_t size)
    {
        (void)size;
        assert(size <= sizeof(T));
        void* object = s_freeList;
        if (object) {
            s_freeList = loadLink(object);
        } else {
            if (s_unused == s_unusedEnd)
                allocateChunk();
            object = s_unused;
            s_unused += sizeof(T);
        }
        warmNext();
        return object;
    }

    // Null is ignored. The destructor of T has already run.
    static void operator delete(void* object) noexcept
    {
        if (!object)
            return;
        storeLink(object, s_freeList);
        s_freeList = object;
    }

    // Placement forms, which the class-specific operator new would otherwise hide.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Adds one chunk, whose objects are handed out in ascending address order once the free list
    // is empty; the unused objects of the chunk before go to the free list first. A failed
    // allocation throws and leaves the pool unchanged.
    static void allocateChunk()
    {
        static_assert(sizeof(T) >= sizeof(void*), "a pooled object holds the free-list link");
        char* chunk = static_cast<char*>(allocateBlock(kChunkBytes));
        static const bool releaseRegistered = (std::atexit(&releaseChunks), true);
        (void)releaseRegistered;
        storeLink(chunk + kLinkOffset, s_chunks);
        s_chunks = chunk;
        while (s_unusedEnd != s_unused) {
            s_unusedEnd -= sizeof(T);
            storeLink(s_unusedEnd, s_freeList);
            s_freeList = s_unusedEnd;
        }
        s_unused = chunk;
        s_unusedEnd = chunk + kLinkOffset;
    }

    // The next object to be handed out (null when a chunk must be added first).
    static void* freeListHead() noexcept
    {
        if (s_freeList)
            return s_freeList;
        return s_unused != s_unusedEnd ? s_unused : nullptr;
    }
    // The most recently added chunk (its first object), or null.
    static void* chunkListHead() noexcept { return s_chunks; }

private:
    // Objects are often made in runs (a world streaming in, a component given to many
    // entities), and a freed object may have long left the cache: the next one to be handed out
    // starts loading, for writing, while this one is constructed (its first 16 lines).
    [[gnu::always_inline]] static void warmNext() noexcept
    {
        const char* next = static_cast<const char*>(freeListHead());
        if (!next)
            return;
        for (std::size_t offset = 0; offset < sizeof(T) && offset < 1024; offset += 64)
            kj::prefetchForWrite(next + offset);
    }

    static constexpr std::size_t kLinkOffset = std::size_t(N) * sizeof(T);
    static constexpr std::size_t kChunkBytes = kLinkOffset + 8;
    static constexpr bool kOverAligned = alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    static void* loadLink(const void* at) noexcept
    {
        void* link;
        std::memcpy(&link, at, sizeof(link));
        return link;
    }
    static void storeLink(void* at, void* link) noexcept { std::memcpy(at, &link, sizeof(link)); }

    static void* allocateBlock(std::size_t bytes)
    {
        if constexpr (kOverAligned)
            return ::operator new(bytes, std::align_val_t(alignof(T)));
        else
            return ::operator new(bytes);
    }

    static void freeBlock(void* block) noexcept
    {
        if constexpr (kOverAligned)
            ::operator delete(block, std::align_val_t(alignof(T)));
        else
            ::operator delete(block);
    }

    // Runs at process exit: frees every chunk, newest first. The free list is left as it is:
    // nothing touches a pooled object after this.
    static void releaseChunks()
    {
        char* chunk = static_cast<char*>(s_chunks);
        while (chunk) {
            char* previous = static_cast<char*>(loadLink(chunk + kLinkOffset));
            freeBlock(chunk);
            chunk = previous;
        }
    }

    static inline void* s_chunks = nullptr;
    static inline void* s_freeList = nullptr;
    // The newest chunk's objects not yet handed out.
    static inline char* s_unused = nullptr;
    static inline char* s_unusedEnd = nullptr;
};

} // namespace kj
