/*
 * Turns configured string lists into weighted buckets and draws entries from them. Filling
 * separates entries from weights and then derives the bucket's totals from its elements. A draw
 * trusts those totals and lowers the element's weight and the bucket's together, so the two must
 * stay in step for the next draw to work.
 */
#include "world/BucketRandom.h"

#include "engine/io/Log.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <cstdlib>

namespace BucketRandom {

namespace {

// Digits only: "-3" and "1.5" count as entries. The empty string needs its own test, since the
// loop would let it pass as a weight.
bool isWeight(const kj::String& text)
{
    if (text.length() == 0)
        return false;
    for (const char* c = text.cStr(); *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

} // namespace

// Adds up the remaining tokens in list order until the sum reaches a random r. With Bob 3 and Ann
// 1, r of 1 to 3 gives Bob and 4 gives Ann. The result points into array, so it must not be kept
// across changes to the array.
template <>
const kj::String* WeightedBucketArray<kj::String>::pick(kj::Random& random)
{
    if (array.count() == 0)
        return nullptr;
    if (currentWeight == 0) {
        currentWeight = startWeight;
        for (WeightedBucketElement<kj::String>& element : array)
            element.currentWeight = element.startWeight;
    }
    // Only entries of weight 0: no token to draw, as from an empty list.
    if (currentWeight == 0)
        return nullptr;
    // A total of a power of two takes the low bits, as the remainder would.
    const uint32_t u = random.nextU32();
    // The + 1 makes r a token number from 1 to currentWeight. With 4 tokens, u = 6 gives 6 & 3 =
    // 2, so r = 3.
    const uint32_t r = ((currentWeight & (currentWeight - 1)) == 0 ? u & (currentWeight - 1) : u % currentWeight) + 1;
    uint32_t sum = 0;
    for (WeightedBucketElement<kj::String>& element : array) {
        sum += element.currentWeight;
        if (element.currentWeight > 0 && sum >= r) {
            --element.currentWeight;
            --currentWeight;
            return &element.value;
        }
    }
    // Reached only when the bucket's total and its elements' weights no longer agree.
    print_message("Algorithm failed.\n");
    return nullptr;
}

void fillWeightedBucketArray(const kj::Array<kj::String>& entries, WeightedBucketArray<kj::String>& bucket)
{
    if (entries.count() == 0)
        return;
    for (int32_t i = 0; i < entries.count(); ++i) {
        const kj::String& entry = entries[i];
        // Of several weights in a row the last one counts: "Bob", "3", "5" gives Bob 5.
        if (i > 0 && isWeight(entry) && bucket.array.count() > 0) {
            bucket.array[bucket.array.count() - 1].startWeight = uint32_t(std::atoi(entry.cStr()));
            continue;
        }
        WeightedBucketElement<kj::String>& element = bucket.array.emplace();
        element.value = entry;
        element.currentWeight = 0;
        element.startWeight = 1;
    }
    // Runs over the whole array, so entries the bucket already held are refilled as well.
    uint32_t total = 0;
    for (WeightedBucketElement<kj::String>& element : bucket.array) {
        element.currentWeight = element.startWeight;
        total += element.startWeight;
    }
    bucket.startWeight = total;
    bucket.currentWeight = total;
}

kj::Hash<kj::String, WeightedBucketArray<kj::String>> buildBucketTable(const kj::Hash<kj::String, kj::Array<kj::String>>& lists)
{
    kj::Hash<kj::String, WeightedBucketArray<kj::String>> table;
    for (const auto& entry : lists) {
        WeightedBucketArray<kj::String>* bucket = table.find(entry.key);
        if (!bucket)
            bucket = table.insert(entry.key, WeightedBucketArray<kj::String>());
        // An empty list still gets its bucket, from which pick gives null.
        fillWeightedBucketArray(entry.value, *bucket);
    }
    return table;
}

} // namespace BucketRandom

KJ_REGISTER_CLASS_NAMED(WeightedString, "WeightedString", kj::RTTINoParent,
                        KJ_FIELD(value),
                        KJ_FIELD(currentWeight),
                        KJ_FIELD(startWeight));

KJ_REGISTER_CLASS_NAMED(WeightedStringArray, "WeightedStringArray", kj::RTTINoParent,
                        KJ_FIELD(array),
                        KJ_FIELD(currentWeight),
                        KJ_FIELD(startWeight));
