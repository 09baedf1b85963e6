#pragma once
// Key hashes of kj::Hash and kj::Set. The bucket of a key is its hash AND (capacity - 1).
#include "engine/core/String.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kj {

// Thomas Wang's 32-bit integer mix (entity ids, type ids).
constexpr uint32_t hashInt32(uint32_t k) noexcept
{
    k = (k ^ 61u ^ (k >> 16)) * 9u;
    k ^= k >> 4;
    k *= 0x27d4eb2du;
    k ^= k >> 15;
    return k;
}

// Thomas Wang's 64-to-32-bit mix (pointers, pairs of integers).
constexpr uint32_t hashInt64(uint64_t k) noexcept
{
    k = ~k + (k << 18);
    k ^= k >> 31;
    k *= 21u;
    k ^= k >> 11;
    k *= 65u;
    k ^= k >> 22;
    return uint32_t(k);
}

inline uint32_t hashKey(const String& key) noexcept { return uint32_t(hashString(key)); }
inline uint32_t hashKey(const char* key) noexcept { return uint32_t(hashString(key, int32_t(std::strlen(key)))); }

// A text looked up in a table: its length is taken once.
struct TextKey {
    const char* text;
    int32_t length;
};

inline uint32_t hashKey(const TextKey& key) noexcept { return uint32_t(hashString(key.text, key.length)); }

template <class T>
    requires(std::is_integral_v<T> && sizeof(T) <= 4) || std::is_enum_v<T>
constexpr uint32_t hashKey(T key) noexcept
{
    return hashInt32(uint32_t(key));
}

template <class T>
    requires std::is_integral_v<T> && (sizeof(T) == 8)
constexpr uint32_t hashKey(T key) noexcept
{
    return hashInt64(uint64_t(key));
}

template <class T>
uint32_t hashKey(T* key) noexcept
{
    return hashInt64(uint64_t(reinterpret_cast<uintptr_t>(key)));
}

// A pair of 32-bit integers hashes as (first << 32) + second, second sign-extended.
inline uint32_t hashKey(const std::pair<int32_t, int32_t>& key) noexcept
{
    return hashInt64((uint64_t(uint32_t(key.first)) << 32) + uint64_t(int64_t(key.second)));
}

// Key equality; string keys compare their characters.
template <class A, class B>
bool keysEqual(const A& a, const B& b) noexcept
{
    return a == b;
}

inline bool keysEqual(const String& a, const char* b) noexcept
{
    return std::strcmp(a.cStr(), b) == 0;
}

inline bool keysEqual(const String& a, const TextKey& b) noexcept
{
    return a.length() == b.length && std::memcmp(a.cStr(), b.text, std::size_t(b.length)) == 0;
}

// The form a key takes for hashing and comparing: texts become a TextKey.
template <class L>
const L& lookupKey(const L& key) noexcept
{
    return key;
}

inline TextKey lookupKey(const char* key) noexcept { return TextKey{key, int32_t(std::strlen(key))}; }
inline TextKey lookupKey(const String& key) noexcept { return TextKey{key.cStr(), key.length()}; }

} // namespace kj
