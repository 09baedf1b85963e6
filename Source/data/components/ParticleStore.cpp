/*
 * Manages the single block behind all the particle arrays: allocating, copying, growing and
 * freeing it. Each array's place depends on the capacity, so every path that replaces the block
 * sets capacity first and then calls bindArrays, and pointers taken from floats or bytes earlier
 * no longer hold.
 */
#include "data/components/ParticleStore.h"

#include "engine/core/Memory.h"

#include <cstring>

// The member initialisers leave a null block, so the assignment has nothing of its own to lose.
ParticleStore::ParticleStore(const ParticleStore& other) { *this = other; }

ParticleStore::~ParticleStore() { releaseBlock(); }

void ParticleStore::releaseBlock() noexcept
{
    kj::deallocate(m_block);
    m_block = nullptr;
}

ParticleStore& ParticleStore::operator=(const ParticleStore& other)
{
    if (this == &other)
        return *this;
    uint8_t* block = nullptr;
    if (other.capacity > 0) {
        const std::size_t size = std::size_t(kBytesPerParticle) * std::size_t(other.capacity);
        block = static_cast<uint8_t*>(kj::alignedAlloc64(size));
        if (other.m_block)
            std::memcpy(block, other.m_block, size);
        else
            std::memset(block, 0, size);
    }
    // The old block goes only after the new one is filled, so a throw from the allocation would
    // leave this store's block and counts as they were.
    releaseBlock();
    m_block = block;
    count = other.count;
    capacity = other.capacity;
    emitters = other.emitters;
    emitterBytes = other.emitterBytes;
    bindArrays();
    return *this;
}

void ParticleStore::reserve(int32_t newCapacity)
{
    releaseBlock();
    count = 0;
    capacity = newCapacity > 0 ? newCapacity : 0;
    if (capacity > 0) {
        const std::size_t size = std::size_t(kBytesPerParticle) * std::size_t(capacity);
        m_block = static_cast<uint8_t*>(kj::alignedAlloc64(size));
        std::memset(m_block, 0, size);
    }
    bindArrays();
}

void ParticleStore::grow(int32_t wanted)
{
    if (wanted <= capacity)
        return;
    const std::size_t size = std::size_t(kBytesPerParticle) * std::size_t(wanted);
    auto* block = static_cast<uint8_t*>(kj::alignedAlloc64(size));
    std::memset(block, 0, size);
    // The arrays are copied one by one because their starts move with the capacity: growing from
    // 256 to 512 shifts array 1 from byte 1024 to byte 2048. Only the first count slots are
    // copied; the rest stay zero.
    for (int32_t i = 0; i < kFloatArrays && m_block; ++i)
        std::memcpy(block + std::size_t(i) * std::size_t(wanted) * 4, m_floats[i], std::size_t(count) * 4);
    if (m_block)
        std::memcpy(block + std::size_t(kFloatArrays) * 4 * std::size_t(wanted), m_bytes, std::size_t(count));
    releaseBlock();
    m_block = block;
    capacity = wanted;
    bindArrays();
}

void ParticleStore::bindArrays() noexcept
{
    for (int32_t i = 0; i < kFloatArrays; ++i)
        m_floats[i] = m_block ? reinterpret_cast<float*>(m_block + std::size_t(i) * std::size_t(capacity) * 4) : nullptr;
    m_bytes = m_block ? m_block + std::size_t(kFloatArrays) * 4 * std::size_t(capacity) : nullptr;
}
