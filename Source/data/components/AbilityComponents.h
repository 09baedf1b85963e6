#pragma once
// NPC ability and encounter components, and the records they hold. Data holders: the rules of
// the game read and write them; the few calculations the data itself defines are here.
//
//   Formations        FormationSlot, FormationComponent
//   Abilities         MageComponent, HealerComponent, LureComponent
//   Transformations   RequiredTemplateInArea, CharacterTransformation,
//                     CharacterTransformationComponent, CharacterUndoTransformationComponent
//   Encounters        BossComponent, Phase, PhaseComponent, CycleComponent
//   World objects     ProjectileComponent, SpawnBoundingBoxComponent, MineComponent,
//                     MineSeekerComponent, DartingComponent, DefensePointComponent
//   Swarms            SwarmTargetComponent, SwarmComponent
//   One character     EldestKingComponent
//
// Copies are member-wise: strings and arrays deep, shared pointers shared, run-time members
// copied like the fields. Entity ids are -1 for none.
#include "data/Factions.h"
#include "data/GameEnums.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>
#include <limits>

// Saved state (data/PersistentEntityData.h), held through shared pointers.
class PersistentEntityData;

// ---- Formations

// One place in a leader's formation: the kind of follower it takes (empty: any), where it lies
// and how it is turned relative to the formation, and who holds it. A pooled record (256 objects
// per chunk).
class FormationSlot : public kj::ObjectPoolAllocated<FormationSlot, 256> {
public:
    virtual ~FormationSlot();

    kj::String type;
    kj::Vector2<float> positionOffset;
    kj::Quaternion orientationOffset;
    // -1: free.
    int32_t assignedEntity = -1;
    float assignedEntityDistance = 0.0f;
};
KJ_DECLARE_CLASS(FormationSlot);

// A leader's formation, which its followers fill slot by slot; turns at angularSpeed.
class FormationComponent : public kj::Component<FormationComponent> {
    KJ_COMPONENT(FormationComponent)

    uint32_t formationId = 0;
    kj::Array<FormationSlot> slots;
    kj::Vector2<float> positionOffsetOutsideLeader;
    kj::Quaternion orientation;
    float angularSpeed = 50.0f;
    bool isTurning = false;
};

// ---- Abilities

// A caster: spawnInterval seconds after a cast it picks a destination within castingDistance,
// spawns castingSpawnsAtDestination there and casts for castingDuration seconds; at the end those
// spawns go and spawn (when it names a template) appears at the destination.
class MageComponent : public kj::Component<MageComponent> {
    KJ_COMPONENT(MageComponent)

    float spawnInterval = 1.0f;
    float castingDuration = 5.0f;
    float castingDistance = 10.0f;
    // Stored and read like every field; the mage rule does not use it.
    int32_t spawnMaxCount = 1;
    kj::Array<SpawnEntityInfo> castingSpawnsAtDestination;
    SpawnEntityInfo spawn;

    // Not reflected: the state of the current cast. Seconds towards spawnInterval, the ids of
    // the entities spawned at the destination, the destination, seconds since the cast began.
    float spawnTimer = 0.0f;
    kj::Array<int32_t> castingSpawnIds;
    kj::Vector3<float> castingDestination;
    float castingTimer = 0.0f;
    bool isCasting = false;
};

// Heals damaged, living allies of its factions closer than healingDistance, taking back up to
// healingAmount of their damage for healingStaminaCost stamina.
class HealerComponent : public kj::Component<HealerComponent> {
    KJ_COMPONENT(HealerComponent)

    int32_t healingTargetId = -1;
    // Set when the heal lands on healingTargetId; the healer rule then resets both.
    bool isUseRequested = false;
    float healingStaminaCost = 0.0f;
    // Seconds the healer's stamina does not regenerate after a heal starts.
    float healingStaminaHoldRegenerationDuration = 0.0f;
    float healingAmount = 1.0f;
    float healingDistance = 1.0f;
};

// A lure's particle effect and the particle force acting on it, spawned within particleDistance.
class LureComponent : public kj::Component<LureComponent> {
    KJ_COMPONENT(LureComponent)

    SpawnEntityInfo particleSpawn;
    SpawnEntityInfo particleForceSpawn;
    float particleDistance = 10.0f;

    // Not reflected: the lure rule's points and the entity it spawned (-1: none).
    kj::Array<kj::Vector3<float>> lurePoints;
    int32_t particleEntityId = -1;
};

// ---- Transformations

// A condition: at least templateCount entities of templateName are in areaName now (0 always
// holds). A pooled record (256 objects per chunk).
class RequiredTemplateInArea : public kj::ObjectPoolAllocated<RequiredTemplateInArea, 256> {
public:
    virtual ~RequiredTemplateInArea();

    kj::String templateName;
    kj::String areaName;
    int32_t templateCount = 1;
};
KJ_DECLARE_CLASS(RequiredTemplateInArea);

// One way an entity can turn into an entity of templateName (or, with isTransformationEnabled
// false, only set and remove flags): its flags, its interaction, its conditions and how the new
// entity is made. A pooled record (256 objects per chunk).
class CharacterTransformation : public kj::ObjectPoolAllocated<CharacterTransformation, 256> {
public:
    virtual ~CharacterTransformation();

    kj::String templateName;
    kj::Array<kj::String> setFlags;
    kj::Array<kj::String> removeFlags;
    kj::String interactionText;
    kj::String interactionSound;
    kj::Vector2<float> interactionSoundVolumeRange{1.0f, 1.0f};
    kj::Array<kj::String> requiredFlags;
    kj::Array<kj::String> forbiddenFlags;
    kj::Array<kj::String> requiredVisitAreas;
    kj::Array<RequiredTemplateInArea> requiredTemplateInAreas;
    // Game hours to wait from startWaitTime (game seconds); below 0: no wait, not begun.
    double requiredWaitTimeInHours = -1.0;
    double startWaitTime = -1.0;
    bool useOriginatorScale = false;
    bool isActivatedByInteraction = false;
    bool isRidingActivatedByInteraction = false;
    bool isLoadingAllowed = true;
    bool isOutOfViewRequired = false;
    bool isHidingRequired = false;
    bool isNameTransferred = false;
    bool isAttachmentTransferred = false;
    bool isWorldTransitionRequired = false;
    bool isWorldTransitionForbidden = false;
    bool isSleepingRequired = false;
    bool isTransformationEnabled = true;
    bool isPostponable = false;
    bool performReviveAction = false;
    // A pending request: none until one is made; a transformation that uses it leaves false.
    kj::Maybe<bool> isRequested;
};
KJ_DECLARE_CLASS(CharacterTransformation);

// The transformations an entity may go through, tried in order every frame.
class CharacterTransformationComponent : public kj::Component<CharacterTransformationComponent> {
    KJ_COMPONENT(CharacterTransformationComponent)

    kj::Array<CharacterTransformation> transformations;
    // Stored and read like every field; the transformation rule does not use it.
    float timer = 0.0f;
    bool isTransformationChainFullyExhaustible = false;
    // One more entity removed when this one transforms.
    int32_t additionalEntityRemovalId = -1;
};

// Carried by an entity a transformation made: the saved state and id of the entity it replaced,
// restored when isRestoreRequested is set.
class CharacterUndoTransformationComponent : public kj::Component<CharacterUndoTransformationComponent> {
    KJ_COMPONENT(CharacterUndoTransformationComponent)

    kj::SharedPtr<PersistentEntityData> entity;
    int32_t entityId = -1;
    bool isRestoreRequested = false;
    // Stored and read like every field; the transformation rule does not use it.
    float timer = 0.0f;
};

// ---- Encounters

// How a boss shows: its HUD and name while the player is within maxDistanceToShowHUD of it on
// the ground plane (isVisible, kept by the HUD), and the depth of field while the camera frames
// it.
class BossComponent : public kj::Component<BossComponent> {
    KJ_COMPONENT(BossComponent)

    float maxDistanceToShowHUD = 0.0f;
    bool isNameDisplayed = true;
    float dofCocAtTarget = 8.0f;
    float dofFocalLength = 1.0f;
    float dofNearMaxCoc = 0.0f;
    float dofFarMaxCoc = 32.0f;
    bool isVisible = false;
};

// A part of the day, set as a flag while it runs, from startTime (an hour, 0 to 24) until the
// next phase begins. A pooled record (256 objects per chunk).
class Phase : public kj::ObjectPoolAllocated<Phase, 256> {
public:
    virtual ~Phase();

    // Named "Phase_..." so that the flag is removed again when the phase ends.
    kj::String flag;
    float startTime = 0.0f;
};
KJ_DECLARE_CLASS(Phase);

// The phases of one day, in the order they follow each other.
//
//   phases 6 and 18:   day 0, 10:00 -> none   day 1, 5:00 -> 1   day 1, 6:00 -> 0
//
// A phase whose start is not later than the one before it begins on the following day; the count
// begins with the last phase at its start on day 0.
class PhaseComponent : public kj::Component<PhaseComponent> {
    KJ_COMPONENT(PhaseComponent)

    // The index of the phase running at hour of worldDay, or -1 when none does: an empty list,
    // a time before the count begins, or start times that make no day (not numbers). A single
    // phase always runs.
    int32_t runningPhase(int32_t worldDay, float hour) const;

    kj::Array<Phase> phases;
};

// Swaps an entity for an inactive form (inactiveTemplate) while it is not active, and back. The
// active form has isTestInverted false and no cycledEntity; the inactive form has isTestInverted
// true and holds the active form's saved state in cycledEntity.
//
// Active: while one of activeOnFlags is set; without such flags, on the cycle day activeOnDay
// ((world day + 1) mod cycleDayCount) in the hours of activeTimeRange (from <= hour < to, past
// midnight when from > to; (0, 0) admits no hour).
class CycleComponent : public kj::Component<CycleComponent> {
    KJ_COMPONENT(CycleComponent)

    // The load hook: a cycleDayCount below 1 makes no cycle; it is taken as 1, with a warning.
    void onLoaded();

    // The day of the cycle on worldDay, 0 to cycleDayCount - 1 (a count below 1 counts as 1).
    int32_t cycleDay(int32_t worldDay) const;
    // Whether the entity counts as active under the flags at hour of worldDay.
    bool isActive(const kj::Set<kj::String>& flags, int32_t worldDay, float hour) const;
    // Whether this form is due to be swapped: the active form when the entity is not active, the
    // inactive form when it is.
    bool isSwapDue(const kj::Set<kj::String>& flags, int32_t worldDay, float hour) const
    {
        return isActive(flags, worldDay, hour) == isTestInverted;
    }

    kj::SharedPtr<PersistentEntityData> cycledEntity;
    int32_t activeOnDay = 0;
    int32_t cycleDayCount = 1;
    kj::Vector2<float> activeTimeRange;
    kj::String inactiveTemplate;
    kj::Array<kj::String> activeOnFlags;
    // Set while the inactive form is in place; empty: none.
    kj::String flagOnlyWhenInactive;
    // No swap while the player is in this area; empty: no test.
    kj::String disableWhenPlayerOnArea;
    // Seconds before a due swap is made.
    float timer = 0.0f;
    bool isTestInverted = false;
    bool isEnabled = true;
    // Swaps near the camera wait until the entity has been off screen a while.
    bool isMaskingEnabled = true;
};

// ---- World objects

// Marks a projectile; nothing of its own.
class ProjectileComponent : public kj::Component<ProjectileComponent> {
    KJ_COMPONENT(ProjectileComponent)
};

// The volume an entity takes up where it is placed, described as a collision shape is (see
// CollisionShapeInfo), with halfExtents as the half sizes of a box. Plane and Last describe no
// volume; an entity without this component is placed by its instance's bounding box.
class SpawnBoundingBoxComponent : public kj::Component<SpawnBoundingBoxComponent> {
    KJ_COMPONENT(SpawnBoundingBoxComponent)

    CollisionShapeType type = CollisionShapeType::Last;
    kj::Vector3<float> offset;
    bool relative = false;
    kj::Quaternion orientation;
    kj::Vector3<float> halfExtents;
    float radius = 1.0f;
    float height = 1.0f;
};

// A mine, set off by the first body with foot contact within radius and of at least massLimit:
// the player loses playerDamagePercentage of its maximum health, anything else npcDamage.
class MineComponent : public kj::Component<MineComponent> {
    KJ_COMPONENT(MineComponent)

    float radius = 1.0f;
    float massLimit = 0.0f;
    float playerDamagePercentage = 0.35f;
    float npcDamage = 100.0f;
    int32_t mineSeekerId = -1;
};

// A creature that goes after the mine mineId.
class MineSeekerComponent : public kj::Component<MineSeekerComponent> {
    KJ_COMPONENT(MineSeekerComponent)

    int32_t mineId = -1;
};

// Darts at hostile entities that touch its sensor: a push of impulseMagnitudeBase +
// impulseMagnitudeRange * u and a spin bounded by angularVelocityBase + angularVelocityRange * u
// (u in [-1, 1)), then waits intervalBase + intervalRange * u seconds (timer).
class DartingComponent : public kj::Component<DartingComponent> {
    KJ_COMPONENT(DartingComponent)

    float angularVelocityBase = 0.0f;
    float angularVelocityRange = 0.0f;
    float impulseMagnitudeBase = 0.0f;
    float impulseMagnitudeRange = 0.0f;
    // The vertical part of the push, as a factor of its strength.
    float impulseMultiplierZ = 1.0f;
    float intervalBase = 1.0f;
    float intervalRange = 0.0f;
    float timer = 0.0f;
};

// A defended place: the points it hands out to mages, and the last attacker of one of its
// defenders with the retaliators that attack brought on.
class DefensePointComponent : public kj::Component<DefensePointComponent> {
    KJ_COMPONENT(DefensePointComponent)

    kj::Array<kj::Vector3<float>> respawnPoints;
    FactionBits retaliationTargetFactions;
    int32_t retaliationTargetId = -1;
    float retaliationStartTimer = 0.0f;
    int32_t retaliatorCountIncrease = 5;
    int32_t retaliatorCount = 0;
};

// ---- Swarms

// A point that wanders around positionBase (set at its first move), distRange away on the ground
// plane, every positionUpdateIntervalRange seconds; farther points rise or sink up to maxOffsetZ.
// A distRange whose y is 0 or below stops it.
class SwarmTargetComponent : public kj::Component<SwarmTargetComponent> {
    KJ_COMPONENT(SwarmTargetComponent)

    // The share of maxOffsetZ a point at distance from the centre may take: 0 at distRange.x or
    // nearer, 1 at distRange.y or farther, linear between; 0 when the two bounds are equal.
    float offsetFraction(float distance) const;

    kj::Maybe<kj::Vector3<float>> positionBase;
    kj::Vector2<float> distRange{1.0f, 2.0f};
    kj::Vector2<float> positionUpdateIntervalRange{1.0f, 2.0f};
    // Of a home: how long its members stay before switching between home and another target.
    kj::Vector2<float> swarmTargetChangeIntervalRange;
    float timer = 0.0f;
    float maxOffsetZ = 1.0f;
    bool isHome = false;
};

// A swarm member flying to its target: its acceleration and speed cap go from their values at
// minDistance to those at maxDistance with the distance to the target.
class SwarmComponent : public kj::Component<SwarmComponent> {
    KJ_COMPONENT(SwarmComponent)

    // Where distance lies in the band: 0 at minDistance or nearer, 1 at maxDistance or farther,
    // linear between. A band without width has nothing between: 1 beyond minDistance.
    float distanceFraction(float distance) const;
    // The near value at minDistance or nearer, the far one at maxDistance or farther, along the
    // band between.
    float alongBand(float distance, float nearValue, float farValue) const;
    float accelerationAt(float distance) const;
    float maxSpeedAt(float distance) const;

    // The home target and the target flown to.
    int32_t parentId = -1;
    int32_t targetId = -1;
    kj::Vector3<float> target;
    kj::Vector3<float> velocity;
    kj::Vector2<float> minAccelerationRange{0.0f, 1.0f};
    kj::Vector2<float> maxAccelerationRange{1.0f, 2.0f};
    // Seconds between re-targetings; the default never runs out.
    kj::Vector2<float> updateTargetIntervalRange{std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::infinity()};
    float updateTargetTimer = 0.0f;
    float overallTargetChangeTimer = 0.0f;
    // The point light's intensity moves towards the target by at most speed per second.
    float pointLightIntensityTarget = 0.0f;
    float pointLightIntensitySpeed = 1.0f;
    float maxSpeedAtMinDistance = 1.0f;
    float maxSpeedAtMaxDistance = 2.0f;
    // Drawn from their ranges at each re-targeting.
    float minAcceleration = 0.0f;
    float maxAcceleration = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 2.0f;
};

// ---- One character

// A creature that waits near a teleport for the player (isAbleToWakeUp) or goes for the player,
// moving at speed; isActive is set while it moves.
class EldestKingComponent : public kj::Component<EldestKingComponent> {
    KJ_COMPONENT(EldestKingComponent)

    float speed = 1.0f;
    bool isAbleToWakeUp = true;
    bool isActive = true;
};
