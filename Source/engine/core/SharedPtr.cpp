#include "engine/core/SharedPtr.h"

#include "engine/core/Memory.h"

#include <new>

namespace kj {

// Control blocks are blocks of the engine's pools, outside the allocation count (under the
// sanitizers, allocations of their own).
SharedControlBlock* newControlBlock(void (*deleter)(void*), void* object)
{
    return new (takePooledBlock(sizeof(SharedControlBlock))) SharedControlBlock{{1}, deleter, object};
}

void deleteControlBlock(SharedControlBlock* block) noexcept
{
    block->~SharedControlBlock();
    givePooledBlock(block, sizeof(SharedControlBlock));
}

} // namespace kj
