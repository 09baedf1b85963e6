#pragma once
// Weighted lists drawn without replacement: a bucket holds each entry as many times as its
// weight, a draw takes one token at random, and an empty bucket refills with every entry's full
// weight, so over one cycle each entry comes out exactly as often as its weight says.
//
// Configured lists are plain string lists: a later string made only of digits weights the entry
// before it ("Bob", "3", "Ann": Bob 3, Ann 1); the first string is always an entry.
//
//   WeightedStringArray names;
//   BucketRandom::fillWeightedBucketArray(form.names, names);
//   const kj::String* name = names.pick(random); // null when nothing can be drawn
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace BucketRandom {

template <class T>
class WeightedBucketElement : public kj::ObjectPoolAllocated<WeightedBucketElement<T>, 256> {
public:
    WeightedBucketElement() = default;
    WeightedBucketElement(const WeightedBucketElement&) = default;
    WeightedBucketElement& operator=(const WeightedBucketElement&) = default;
    virtual ~WeightedBucketElement() = default;

    T value{};
    uint32_t currentWeight = 0; // tokens still in the bucket
    uint32_t startWeight = 1;   // tokens put back at each refill
};

template <class T>
class WeightedBucketArray : public kj::ObjectPoolAllocated<WeightedBucketArray<T>, 256> {
public:
    WeightedBucketArray() = default;
    WeightedBucketArray(const WeightedBucketArray&) = default;
    WeightedBucketArray& operator=(const WeightedBucketArray&) = default;
    virtual ~WeightedBucketArray() = default;

    // One entry, or null when there is none to draw: no entries, or only entries of weight 0.
    const T* pick(kj::Random& random);

    kj::Array<WeightedBucketElement<T>> array; // in list order
    uint32_t currentWeight = 0; // the elements' currentWeight summed
    uint32_t startWeight = 0;   // the elements' startWeight summed
};

// Appends the entries of a configured list to bucket and fills it.
void fillWeightedBucketArray(const kj::Array<kj::String>& entries, WeightedBucketArray<kj::String>& bucket);
// One filled bucket per named list.
kj::Hash<kj::String, WeightedBucketArray<kj::String>> buildBucketTable(const kj::Hash<kj::String, kj::Array<kj::String>>& lists);

} // namespace BucketRandom

using WeightedString = BucketRandom::WeightedBucketElement<kj::String>;
using WeightedStringArray = BucketRandom::WeightedBucketArray<kj::String>;
KJ_DECLARE_CLASS(WeightedString);
KJ_DECLARE_CLASS(WeightedStringArray);
