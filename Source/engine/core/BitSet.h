#pragma once
// kj::BitSet<N>: a fixed set of N bits in 32-bit words; bit n lives in word n / 32.
// The 128-bit component mask of entities and filters is a kj::BitSet<128>.
#include <cstdint>

namespace kj {

template <int N>
class BitSet {
public:
    static constexpr int kWords = (N + 31) / 32;

    constexpr BitSet() noexcept = default;

    constexpr bool test(int bit) const noexcept { return (m_words[bit >> 5] >> (bit & 31)) & 1u; }
    constexpr void set(int bit) noexcept { m_words[bit >> 5] |= 1u << (bit & 31); }
    constexpr void reset(int bit) noexcept { m_words[bit >> 5] &= ~(1u << (bit & 31)); }
    constexpr bool none() const noexcept
    {
        for (uint32_t w : m_words)
            if (w)
                return false;
        return true;
    }
    constexpr bool any() const noexcept { return !none(); }
    constexpr uint32_t word(int index) const noexcept { return m_words[index]; }
    // Bits 64 * index to 64 * index + 63 (words 2 * index and 2 * index + 1).
    constexpr uint64_t word64(int index) const noexcept
        requires(kWords % 2 == 0)
    {
        return m_words[2 * index] | uint64_t(m_words[2 * index + 1]) << 32;
    }
    uint32_t (&words() noexcept)[kWords] { return m_words; }
    const uint32_t (&words() const noexcept)[kWords] { return m_words; }

    // Word-wise union.
    constexpr BitSet operator|(const BitSet& other) const noexcept
    {
        BitSet result;
        for (int i = 0; i < kWords; ++i)
            result.m_words[i] = m_words[i] | other.m_words[i];
        return result;
    }
    constexpr BitSet operator&(const BitSet& other) const noexcept
    {
        BitSet result;
        for (int i = 0; i < kWords; ++i)
            result.m_words[i] = m_words[i] & other.m_words[i];
        return result;
    }
    // Word-wise complement.
    constexpr BitSet operator~() const noexcept
    {
        BitSet result;
        for (int i = 0; i < kWords; ++i)
            result.m_words[i] = ~m_words[i];
        return result;
    }
    constexpr bool operator==(const BitSet& other) const noexcept
    {
        for (int i = 0; i < kWords; ++i)
            if (m_words[i] != other.m_words[i])
                return false;
        return true;
    }

private:
    uint32_t m_words[kWords] = {};
};

} // namespace kj
