#pragma once
// The clue configuration of a game: which characters give which clue lines about the relics,
// read from the clue file when a new game starts and kept, with what has been handed out, in the
// save data. All three are pooled records (256 objects per chunk).
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// The clue lines about one relic.
class ClueSetByRelic : public kj::ObjectPoolAllocated<ClueSetByRelic, 256> {
public:
    ClueSetByRelic() = default;
    ClueSetByRelic(const ClueSetByRelic&) = default;
    ClueSetByRelic& operator=(const ClueSetByRelic&) = default;
    virtual ~ClueSetByRelic();

    kj::Array<kj::String> insidePublic; // said at the relic's own landmark
    kj::Array<kj::String> insidePrivate; // the same, preferred in interiors
    kj::Array<kj::String> outsidePublic; // said elsewhere
    kj::Array<kj::String> outsidePrivate;
};
KJ_DECLARE_CLASS(ClueSetByRelic);

// The clues that characters of one category give.
class ClueSetByNpcCategory : public kj::ObjectPoolAllocated<ClueSetByNpcCategory, 256> {
public:
    ClueSetByNpcCategory() = default;
    ClueSetByNpcCategory(const ClueSetByNpcCategory&) = default;
    ClueSetByNpcCategory& operator=(const ClueSetByNpcCategory&) = default;
    virtual ~ClueSetByNpcCategory();

    kj::Array<kj::String> generalPublic; // lead to no particular relic; outside interiors
    kj::Array<kj::String> generalPrivate; // the same, in interiors
    kj::Hash<kj::String, ClueSetByRelic> leadingToRelicAt; // by relic landmark identifier
    kj::Hash<kj::String, int32_t> requestedClueCountByRelic; // lines handed out per relic
    int32_t generalClueCount = 0; // general lines handed out
};
KJ_DECLARE_CLASS(ClueSetByNpcCategory);

class ClueSet : public kj::ObjectPoolAllocated<ClueSet, 256> {
public:
    ClueSet() = default;
    ClueSet(const ClueSet&) = default;
    ClueSet& operator=(const ClueSet&) = default;
    virtual ~ClueSet();

    kj::Hash<kj::String, ClueSetByNpcCategory> npcCategories; // by character category
    kj::Array<kj::String> relicLandmarkIds; // the relics clues point to
    // Landmarks whose characters give the inside clues of their own relic first, while they last.
    kj::Array<kj::String> exhaustInsideCluesFirstForLandmarkIds;
    float ratioOfCluesLeadingToThisRelic = 0.33f; // of characters, first to their landmark's relic
    float ratioOfCluesLeadingToOtherRelics = 0.33f; // first to another relic
};
KJ_DECLARE_CLASS(ClueSet);
