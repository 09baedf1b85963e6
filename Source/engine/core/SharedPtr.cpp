#include "engine/core/SharedPtr.h"

#include "engine/core/Memory.h"

#include <cstring>
#include <mutex>
#include <new>

namespace kj {

#if defined(__SANITIZE_ADDRESS__)

// Under the address sanitizer every block is an allocation of its own, so that a block used
// after its release is caught.
SharedControlBlock* newControlBlock(void (*deleter)(void*), void* object)
{
    return new SharedControlBlock{{1}, deleter, object};
}

void deleteControlBlock(SharedControlBlock* block) noexcept
{
    delete block;
}

#else

namespace {

// Blocks a chunk holds; a thread keeps at most kKeptBlocks spare ones and hands kTradedBlocks
// at a time to the shared list, from which it also takes that many before adding a chunk.
constexpr int32_t kChunkBlocks = 128;
constexpr int32_t kKeptBlocks = 256;
constexpr int32_t kTradedBlocks = 64;

// A spare block holds the link to the next one in its first bytes.
SharedControlBlock* linkOf(SharedControlBlock* block) noexcept
{
    SharedControlBlock* next;
    std::memcpy(&next, static_cast<void*>(block), sizeof(next));
    return next;
}

void setLink(SharedControlBlock* block, SharedControlBlock* next) noexcept
{
    std::memcpy(static_cast<void*>(block), &next, sizeof(next));
}

struct SpareBlocks {
    SharedControlBlock* head = nullptr;
    int32_t count = 0;

    void push(SharedControlBlock* block) noexcept
    {
        setLink(block, head);
        head = block;
        ++count;
    }
    SharedControlBlock* pop() noexcept
    {
        SharedControlBlock* block = head;
        head = linkOf(block);
        --count;
        return block;
    }
    // Moves up to n blocks from the front of this list to the front of to.
    void moveTo(SpareBlocks& to, int32_t n) noexcept
    {
        for (; n > 0 && head; --n)
            to.push(pop());
    }
};

// The blocks every thread can take from, and the chunks, which live until the process ends (a
// static shared pointer may be released after any exit handler).
struct SharedBlocks {
    std::mutex mutex;
    SpareBlocks spare;
    void* chunks = nullptr; // each chunk's first word links to the previous one
};

SharedBlocks& sharedBlocks()
{
    // Made in place, never destroyed: no allocation of its own, and alive past every exit handler.
    alignas(SharedBlocks) static unsigned char storage[sizeof(SharedBlocks)];
    static SharedBlocks* blocks = new (storage) SharedBlocks;
    return *blocks;
}

thread_local SpareBlocks t_spare;

// Where the thread stands: its end not yet registered, registered, or passed.
enum class ThreadState : int8_t { Fresh, Registered, Ended };
thread_local ThreadState t_state = ThreadState::Fresh;

// Hands the thread's spare blocks to the shared list when the thread ends; later releases on
// the thread (by its remaining thread-local objects) go to the shared list directly.
struct ThreadEnd {
    ThreadEnd() noexcept { t_state = ThreadState::Registered; }
    ~ThreadEnd()
    {
        SharedBlocks& blocks = sharedBlocks();
        const std::lock_guard<std::mutex> lock(blocks.mutex);
        t_spare.moveTo(blocks.spare, t_spare.count);
        t_state = ThreadState::Ended;
    }
};

void registerThreadEnd() noexcept
{
    static thread_local ThreadEnd end;
    (void)end;
}

// Fills the thread's spare list from the shared one, which gets a new chunk when it is empty.
// A thread that has ended takes one block at a time: its spare list is no longer handed on.
[[gnu::noinline]] void refill()
{
    if (t_state == ThreadState::Fresh)
        registerThreadEnd();
    SharedBlocks& blocks = sharedBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    if (!blocks.spare.head) {
        constexpr std::size_t kStride = sizeof(SharedControlBlock);
        char* chunk = static_cast<char*>(allocate(kStride * (kChunkBlocks + 1)));
        std::memcpy(chunk, &blocks.chunks, sizeof(void*));
        blocks.chunks = chunk;
        for (int32_t i = kChunkBlocks; i >= 1; --i)
            blocks.spare.push(reinterpret_cast<SharedControlBlock*>(chunk + std::size_t(i) * kStride));
    }
    blocks.spare.moveTo(t_spare, t_state == ThreadState::Ended ? 1 : kTradedBlocks);
}

// A release on a thread that has not made a block yet, or has ended, or keeps too many.
[[gnu::noinline]] void releaseSlowly(SharedControlBlock* block) noexcept
{
    if (t_state == ThreadState::Fresh)
        registerThreadEnd();
    SharedBlocks& blocks = sharedBlocks();
    const std::lock_guard<std::mutex> lock(blocks.mutex);
    if (t_state == ThreadState::Ended) {
        blocks.spare.push(block);
        return;
    }
    t_spare.push(block);
    if (t_spare.count > kKeptBlocks)
        t_spare.moveTo(blocks.spare, kTradedBlocks);
}

} // namespace

SharedControlBlock* newControlBlock(void (*deleter)(void*), void* object)
{
    if (!t_spare.head) [[unlikely]]
        refill();
    SharedControlBlock* block = t_spare.pop();
    return new (block) SharedControlBlock{{1}, deleter, object};
}

void deleteControlBlock(SharedControlBlock* block) noexcept
{
    if (t_state != ThreadState::Registered || t_spare.count >= kKeptBlocks) [[unlikely]] {
        releaseSlowly(block);
        return;
    }
    t_spare.push(block);
}

#endif

} // namespace kj
