#pragma once
// The filter decisions of the physics scene, as pure functions over the four filter words that
// every shape and every query carries:
//
//   word0  group bits: the groups the shape belongs to (kj::CollisionFilter and the bits beside it)
//   word1  mask bits: the groups it collides with (of a query: the groups it hits)
//   word2  physics id: the entity's id or its physical originator's (of a query: an id to skip)
//   word3  family id: the originator's id, or -1 when the entity may collide with its family
//
// A new pair of shapes is decided once, when the scene finds it (decidePair): pairs of static
// and kinematic bodies never meet, then the filter shader decides from the words, then, for
// the pairs the shader passes on, the ignored-pair table. The pair keeps that decision while it
// overlaps, but for one the table suppressed: the scene decides that again once the table no
// longer keeps the two apart. The flag values are the ones the game's data and reports are
// written with.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"

#include <cstdint>

namespace kj {

struct FilterWords {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// What a pair of shapes does, as bits.
namespace PairFlag {
inline constexpr uint32_t SolveContact = 0x1;
inline constexpr uint32_t ModifyContacts = 0x2;
inline constexpr uint32_t NotifyTouchFound = 0x4;
inline constexpr uint32_t NotifyTouchPersists = 0x8;
inline constexpr uint32_t NotifyTouchLost = 0x10;
inline constexpr uint32_t NotifyContactPoints = 0x200;
inline constexpr uint32_t DetectDiscreteContact = 0x400;
// A trigger pair: touch found and lost are reported (0x414).
inline constexpr uint32_t TriggerDefault = NotifyTouchFound | NotifyTouchLost | DetectDiscreteContact;
// A contact pair: solved, touches and contact points reported (0x60D).
inline constexpr uint32_t ContactDefault =
    SolveContact | NotifyTouchFound | NotifyTouchPersists | NotifyContactPoints | DetectDiscreteContact;
} // namespace PairFlag

// Whether a pair goes on: Default keeps it with its pair flags, Suppress drops it while it
// overlaps, Callback asks the ignored-pair table first.
enum class FilterResult : int32_t { Default, Suppress, Callback };

struct PairFilter {
    FilterResult result = FilterResult::Suppress;
    uint32_t pairFlags = 0;
};

enum class FilterBodyKind : int32_t { Static, Kinematic, Dynamic };

// One side of a pair: its shape's words, whether the shape is a trigger, its body's kind.
struct FilterObject {
    FilterWords words;
    bool isTrigger = false;
    FilterBodyKind kind = FilterBodyKind::Dynamic;
};

// Static and kinematic bodies do not meet each other (a pair of them is suppressed before the
// shader is asked).
bool isSuppressedByKind(FilterBodyKind a, FilterBodyKind b) noexcept;

// The scene's filter shader: same entity or family, then groups both ways, then triggers (kept
// only with kCollisionReportsTriggers on either side), then contacts, modified when one side
// pushes up and the other is not the player. Never kills a pair.
PairFilter physicsFilterShader(bool aIsTrigger, const FilterWords& a, bool bIsTrigger, const FilterWords& b) noexcept;

// A partner an entity must not collide with, for stepsLeft more steps.
struct IgnoredPair {
    int32_t otherEntityId = 0;
    int32_t stepsLeft = 0;
};

// Entity id -> the partners it must not collide with.
using IgnoredPairs = Hash<int32_t, Array<IgnoredPair>>;

// Keeps a and b apart for the next `steps` steps (at least the next one): the entry of a pair
// already listed (under either id) gets the new count, replacing the old one.
void ignoreCollisionsBetween(IgnoredPairs& pairs, int32_t a, int32_t b, int32_t steps);

// Whether a and b are listed against each other (under either id).
bool areKeptApart(const IgnoredPairs& pairs, int32_t a, int32_t b) noexcept;

// Two entity ids that were kept apart.
struct IgnoredEntityPair {
    int32_t entityId = 0;
    int32_t otherEntityId = 0;
};

// One step has passed: every entry loses a step; entries at 0 or below go (the last entry of the
// list takes the place), and so do lists left empty. The pairs whose entries went are appended
// to lapsed when it is given.
void ageIgnoredPairs(IgnoredPairs& pairs, Array<IgnoredEntityPair>* lapsed = nullptr);

// The scene's filter callback for the pairs the shader passes on: suppresses a pair whose ids
// (physics or family, either side) are listed against each other.
class CustomSimulationFilterCallback {
public:
    explicit CustomSimulationFilterCallback(const IgnoredPairs* ignoredPairs) noexcept : m_ignoredPairs(ignoredPairs) {}

    FilterResult pairFound(const FilterWords& a, const FilterWords& b) const noexcept;

private:
    const IgnoredPairs* m_ignoredPairs;
};

// The whole decision for a new pair: kinds, shader, callback. The result is Default (with the
// shader's pair flags) or Suppress.
PairFilter decidePair(const FilterObject& a, const FilterObject& b, const CustomSimulationFilterCallback& callback) noexcept;

enum class QueryHitType : int32_t { None, Touch, Block };

// The filter of one ray: skips the bodies of the listed entity ids, the shapes of the query's own
// entity and family (words 2 and 3 unless -1), and the shapes outside the query's mask; what is
// left blocks the ray.
class CustomQueryFilterCallback {
public:
    CustomQueryFilterCallback(const int32_t* ignoreIds, int32_t ignoreCount) noexcept
        : m_ignoreIds(ignoreIds), m_ignoreCount(ignoreCount)
    {
    }

    // actorPhysicsId is the physics id of the shape's body (-1 for none).
    QueryHitType preFilter(const FilterWords& query, int32_t actorPhysicsId, const FilterWords& shape) const noexcept;
    QueryHitType postFilter() const noexcept { return QueryHitType::None; }

private:
    const int32_t* m_ignoreIds;
    int32_t m_ignoreCount;
};

// The filter of batched overlaps and sweeps: the ray filter without an ignore list, collecting
// touches.
QueryHitType batchQueryPreFilterShader(const FilterWords& query, const FilterWords& object) noexcept;

} // namespace kj
