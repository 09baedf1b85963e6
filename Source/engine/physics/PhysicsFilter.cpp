/*
 * Decides whether two shapes meet, or whether a query hits a shape, by comparing filter words. For
 * a new pair, decidePair rejects on body kind, then on family, masks and triggers, and asks the
 * callback's ignored-pair table only about contact pairs. The callback reads that table through a
 * pointer, while ignoreCollisionsBetween fills it and ageIgnoredPairs counts it down. Queries take
 * a separate path that does not consult the table.
 */
#include "engine/physics/PhysicsFilter.h"

#include "engine/physics/CollisionFilter.h"

#include <utility>

namespace kj {

namespace {

constexpr int32_t kNoId = -1;

// Whether id (unless -1) is one of the other side's two ids.
bool namesEither(uint32_t id, const FilterWords& other) noexcept
{
    // Testing id alone is enough: an id that is not -1 cannot equal a word that is. Without the
    // test, two shapes that both lack a family id would count as family.
    return int32_t(id) != kNoId && (id == other.word2 || id == other.word3);
}

// Same entity or family: either id of a names either id of b.
bool isSameFamily(const FilterWords& a, const FilterWords& b) noexcept
{
    return namesEither(a.word2, b) || namesEither(a.word3, b);
}

// Whether the list under key names id1 or id2.
bool listsEither(const IgnoredPairs& pairs, uint32_t key, uint32_t id1, uint32_t id2) noexcept
{
    const Array<IgnoredPair>* list = pairs.find(int32_t(key));
    if (!list)
        return false;
    for (const IgnoredPair& pair : *list) {
        if (pair.otherEntityId == int32_t(id1) || pair.otherEntityId == int32_t(id2))
            return true;
    }
    return false;
}

// The entry for partner in list, or null.
IgnoredPair* findPartner(Array<IgnoredPair>& list, int32_t partner) noexcept
{
    for (IgnoredPair& pair : list) {
        if (pair.otherEntityId == partner)
            return &pair;
    }
    return nullptr;
}

void setPartner(Array<IgnoredPair>& list, int32_t partner, int32_t steps)
{
    if (IgnoredPair* pair = findPartner(list, partner))
        pair->stepsLeft = steps;
    else
        list.append(IgnoredPair{partner, steps});
}

} // namespace

bool isSuppressedByKind(FilterBodyKind a, FilterBodyKind b) noexcept
{
    return a != FilterBodyKind::Dynamic && b != FilterBodyKind::Dynamic;
}

PairFilter physicsFilterShader(bool aIsTrigger, const FilterWords& a, bool bIsTrigger, const FilterWords& b) noexcept
{
    if (isSameFamily(a, b))
        return {FilterResult::Suppress, 0};
    // Both directions must agree. With a in group 1 and mask 2, b in group 2 and mask 4, a accepts
    // b (2 & 2) but b refuses a (1 & 4 is 0), so the pair is dropped.
    if ((a.word0 & b.word1) == 0 || (a.word1 & b.word0) == 0)
        return {FilterResult::Suppress, 0};
    // Trigger pairs return Default, not Callback, so the ignored-pair table never holds them back.
    if (aIsTrigger || bIsTrigger) {
        if (((a.word0 | b.word0) & kCollisionReportsTriggers) != 0)
            return {FilterResult::Default, PairFlag::TriggerDefault};
        return {FilterResult::Suppress, 0};
    }
    uint32_t flags = PairFlag::ContactDefault;
    bool aPushes = (a.word0 & kCollisionPushesUp) != 0 && (b.word0 & kCollisionPlayer) == 0;
    bool bPushes = (b.word0 & kCollisionPushesUp) != 0 && (a.word0 & kCollisionPlayer) == 0;
    if (aPushes || bPushes)
        flags |= PairFlag::ModifyContacts;
    return {FilterResult::Callback, flags};
}

FilterResult CustomSimulationFilterCallback::pairFound(const FilterWords& a, const FilterWords& b) const noexcept
{
    if (m_ignoredPairs->isEmpty())
        return FilterResult::Default;
    // An entry is stored under just one of its two ids, so the ids of both sides are tried as
    // keys.
    if (listsEither(*m_ignoredPairs, a.word2, b.word2, b.word3) || listsEither(*m_ignoredPairs, a.word3, b.word2, b.word3) ||
        listsEither(*m_ignoredPairs, b.word2, a.word2, a.word3) || listsEither(*m_ignoredPairs, b.word3, a.word2, a.word3))
        return FilterResult::Suppress;
    return FilterResult::Default;
}

PairFilter decidePair(const FilterObject& a, const FilterObject& b, const CustomSimulationFilterCallback& callback) noexcept
{
    if (isSuppressedByKind(a.kind, b.kind))
        return {FilterResult::Suppress, 0};
    PairFilter filter = physicsFilterShader(a.isTrigger, a.words, b.isTrigger, b.words);
    if (filter.result == FilterResult::Callback) {
        if (callback.pairFound(a.words, b.words) == FilterResult::Suppress)
            return {FilterResult::Suppress, 0};
        // Callback only means that the table must be asked; callers get Default or Suppress.
        filter.result = FilterResult::Default;
    }
    return filter;
}

bool areKeptApart(const IgnoredPairs& pairs, int32_t a, int32_t b) noexcept
{
    return listsEither(pairs, uint32_t(a), uint32_t(b), uint32_t(b)) || listsEither(pairs, uint32_t(b), uint32_t(a), uint32_t(a));
}

void ignoreCollisionsBetween(IgnoredPairs& pairs, int32_t a, int32_t b, int32_t steps)
{
    // An existing list is reused before a new one is made: when only 7 has a list, a call for 3
    // and 7 stores 3 under 7.
    if (Array<IgnoredPair>* list = pairs.find(a)) {
        setPartner(*list, b, steps);
    } else if (Array<IgnoredPair>* other = pairs.find(b)) {
        setPartner(*other, a, steps);
    } else {
        Array<IgnoredPair> fresh;
        fresh.reserve(4);
        fresh.append(IgnoredPair{b, steps});
        pairs.insert(a, std::move(fresh));
    }
}

void ageIgnoredPairs(IgnoredPairs& pairs, Array<IgnoredEntityPair>* lapsed)
{
    // The keys first: emptied lists leave the table while it is walked.
    Array<int32_t> keys;
    keys.reserve(pairs.count());
    for (const IgnoredPairs::Entry& entry : pairs)
        keys.append(entry.key);
    for (int32_t key : keys) {
        Array<IgnoredPair>* list = pairs.find(key);
        if (!list)
            continue;
        for (int32_t i = 0; i < list->count();) {
            IgnoredPair& pair = (*list)[i];
            // A count of 2 survives this pass and goes in the next; a count of 1 or less goes now.
            if (--pair.stepsLeft > 0) {
                ++i;
                continue;
            }
            // Recorded before the slot is overwritten, because pair refers to the slot itself.
            if (lapsed)
                lapsed->append(IgnoredEntityPair{key, pair.otherEntityId});
            // i stays put, so the entry moved here loses its step in this pass too.
            pair = list->last();
            list->removeLast();
        }
        if (list->isEmpty())
            pairs.remove(key);
    }
}

QueryHitType CustomQueryFilterCallback::preFilter(const FilterWords& query, int32_t actorPhysicsId,
                                                  const FilterWords& shape) const noexcept
{
    if (actorPhysicsId != kNoId) {
        for (int32_t i = 0; i < m_ignoreCount; ++i) {
            if (m_ignoreIds[i] == actorPhysicsId)
                return QueryHitType::None;
        }
    }
    // Any hit that passes the shared test becomes Block, so a ray never gets Touch.
    if (batchQueryPreFilterShader(query, shape) == QueryHitType::None)
        return QueryHitType::None;
    return QueryHitType::Block;
}

QueryHitType batchQueryPreFilterShader(const FilterWords& query, const FilterWords& object) noexcept
{
    if (namesEither(query.word2, object) || namesEither(query.word3, object))
        return QueryHitType::None;
    // Unlike a pair, this is one-way: the object's own mask is not looked at.
    return (query.word1 & object.word0) != 0 ? QueryHitType::Touch : QueryHitType::None;
}

} // namespace kj
