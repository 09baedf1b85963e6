#pragma once
// Character, AI and combat components, and the records they hold.
//
// Sensor descriptions (CollisionShapeInfo) are shared by every copy of a component, and so are
// the trigger shapes the physics binding makes from them (sensorShape). Faction bit sets are
// rebuilt from their name lists by the load hooks, after every archive read and template block.
#include "data/AggroListItem.h"
#include "data/CollisionShapeInfo.h"
#include "data/Factions.h"
#include "data/Skeleton.h"
#include "data/SpawnEntityInfo.h"
#include "data/SpawnerInfo.h"
#include "engine/core/Array.h"
#include "engine/core/CopyPolicy.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

#include <cstdint>
#include <limits>

// The factions an entity belongs to and how it treats others, as name lists shared by every copy
// (null for none) and as bit sets of the names' numbers for the AI and combat rules.
class FactionComponent : public kj::Component<FactionComponent> {
    KJ_COMPONENT(FactionComponent)

    // The load hook.
    void onLoaded() { buildFactionBitSets(); }
    // For each list that is set, in field order, rebuilds its bit set from the names; a null
    // list leaves its bit set alone, and factionBits is never touched.
    void buildFactionBitSets();

    kj::SharedPtr<kj::Array<kj::String>> ownFactions;
    kj::SharedPtr<kj::Array<kj::String>> hostileFactions;
    kj::SharedPtr<kj::Array<kj::String>> fleeFromFactions;
    kj::SharedPtr<kj::Array<kj::String>> masterFactions;
    kj::SharedPtr<kj::Array<kj::String>> friendFactions;

    // Not reflected. The factions the entity stands for now, handed to what it spawns as their
    // originator's factions; filled by the rules, not by loading.
    FactionBits factionBits;
    // The bits of the five lists; the rules may add bits at run time.
    FactionBits ownFactionBits;
    FactionBits hostileFactionBits;
    FactionBits fleeFromFactionBits;
    FactionBits masterFactionBits;
    FactionBits friendFactionBits;
};

// The spawners an entity runs, in order, and the flags it keeps set while it exists.
class SpawnerComponent : public kj::Component<SpawnerComponent> {
    KJ_COMPONENT(SpawnerComponent)

    kj::Array<SpawnerInfo> spawners;
    kj::Array<kj::String> setFlags;
};

// Makes entities of the given factions that touch its sensor follow the holder of the item it
// sits on, up to maxFollowers of them, spawning spawns each time one starts to follow.
class FollowComponent : public kj::Component<FollowComponent> {
    KJ_COMPONENT(FollowComponent)

    // The load hook: rebuilds factionBits when factions is set.
    void onLoaded();

    int32_t maxFollowers = 1;
    kj::SharedPtr<kj::Array<kj::String>> factions;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> spawns;
    // Not reflected: the bits of factions.
    FactionBits factionBits;
    kj::SharedPtr<CollisionShapeInfo> sensor;
    // Not reflected: the trigger shape made from sensor ("Follow sensor").
    kj::SharedPtr<kj::PhysicsShape> sensorShape;
};

// The sensor of a stomp: wave-animated entities that touch it bend away.
class StompComponent : public kj::Component<StompComponent> {
    KJ_COMPONENT(StompComponent)

    kj::SharedPtr<CollisionShapeInfo> sensor;
    // Not reflected: the trigger shape made from sensor ("Stomp sensor").
    kj::SharedPtr<kj::PhysicsShape> sensorShape;
};

// What a creature can see and reach: its sight and interaction sensors and its field of vision
// in degrees. Cleared to zero before it is constructed.
class SightComponent : public kj::Component<SightComponent> {
    KJ_COMPONENT(SightComponent)
    KJ_ZERO_FILLED

    kj::SharedPtr<CollisionShapeInfo> sensor;
    // Not reflected: the trigger shapes made from the two sensors ("Sight sensor",
    // "Interaction sensor").
    kj::SharedPtr<kj::PhysicsShape> sensorShape;
    kj::SharedPtr<CollisionShapeInfo> interactionSensor;
    kj::SharedPtr<kj::PhysicsShape> interactionSensorShape;
    float fieldOfVision = 180.0f;
};

// Fading an entity out with its distance from the camera, and switching its physics off and on.
// hideMin and hideMax bound the fade, hideValue is its run-time amount (0 shown, 1 or more
// faded); the near distances are off at -1.
class HideComponent : public kj::Component<HideComponent> {
    KJ_COMPONENT(HideComponent)

    float hideValue = 0.0f;
    float hideMin = 45.0f;
    float hideMax = 55.0f;
    float hideShadow = 45.0f;
    float nearHideInvisibleDistance = -1.0f;
    float nearHideVisibleDistance = -1.0f;
    float physicsOn = 40.0f;
    float physicsOff = 45.0f;
    bool isOpacityHidingEnabled = true;
    bool isScaleHidingEnabled = false;
    bool isVerticalHidingEnabled = false;
};

// A change of health on its way to what it hits: a blow, a projectile, a blast or a healing area,
// carried by an entity of its own. amount above 0 heals, else it damages.
class HealthChangeComponent : public kj::Component<HealthChangeComponent> {
    KJ_COMPONENT(HealthChangeComponent)

    HealthChangeComponent() { affectedEntities.rehash(4); }

    // Who caused it physically (the thrower) and who is credited with it.
    int32_t physicalOriginatorId = -1;
    kj::Vector3<float> physicalOriginatorPosition;
    int32_t logicalOriginatorId = -1;
    kj::Vector3<float> logicalOriginatorPosition;
    FactionBits logicalOriginatorFactions;
    // -1: whatever the carrier touches.
    int32_t targetId = -1;
    // Not reflected: the factions it may hurt (a swing takes its wielder's hostile factions).
    FactionBits targetFactionBits;
    float knockback = 4.0f;
    float amount = 0.0f;
    // -1: no blast wave.
    float blastWaveSpeed = -1.0f;
    float blastWaveCurrentDistance = 0.0f;
    float expirationTime = 9999999.0f;
    float secondsToRefresh = 0.0f;
    float persistentRefreshDelay = 0.0f;
    bool dieOnImpact = false;
    bool disableOnImpact = false;
    // Not reflected: lastSweepPosition and lastSweepOrientation hold the pose the sensor is swept
    // from.
    bool hasSweepPose = false;
    bool isFriendlyFireForced = false;
    bool isImpactImpulseFromPhysicalOriginator = false;
    bool isCritical = false;
    // Not reflected: the change comes from a weapon swing, tested with the item's damage area.
    bool isWeaponSwing = false;
    // Not reflected: the change was made by using an item (set by the item-use rule).
    bool isFromItemUse = false;
    bool isDamagingOwner = false;
    bool isDamagingCharacters = true;
    // Not reflected: cleared when the change expires or is disabled by its impact.
    bool isActive = true;
    kj::String hitSoundAffectorName;
    // Ids of the entities already hit; room for four from the start.
    kj::Set<int32_t> affectedEntities;
    // Not reflected: the materials (and "Character") whose hit sound has played.
    kj::Array<kj::String> soundedMaterials;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> impactSpawns;
    // The hit test; a type of Last makes no query shape.
    CollisionShapeInfo sensor;
    // Not reflected: the query shape made from sensor, and the pose it is swept from.
    kj::SensorQueryShape sensorQueryShape;
    kj::Vector3<float> lastSweepPosition;
    kj::Quaternion lastSweepOrientation;
};

// The run-time state of an AI: a record from the general heap, held inline by its component.
// Angles are in radians; positions in the ground plane are (x, y).
class AIControlStatus {
public:
    virtual ~AIControlStatus();

    bool isInited = false;
    // The point the AI wanders around and walks to, and how it stands there.
    kj::Vector2<float> origin;
    kj::Quaternion originOrientation;
    // Facing now and to turn to: (horizontal, vertical).
    kj::Vector2<float> currentAngle;
    kj::Vector2<float> targetAngle;
    kj::Vector3<float> savedEnemyPosition;
    kj::Maybe<kj::Vector2<float>> originalPosition;
    bool wasAttacked = false;
    bool preventWander = false;
    bool isOriginFinalDestination = true;
    bool isOriginDynamic = false;
    bool isThreatenTurnedTowardsEnemy = false;
    bool hasLeftDefensePoint = false;
    float secondsToNewDirection = 0.0f;
    float secondsToWalk = 0.0f;
    float secondsToReaction = 0.0f;
    float moveSpeedMultiplier = 0.0f;
    float secondsStuck = 0.0f;
    float secondsStuckJumping = 0.0f;
    float secondsTryingToAttack = 0.0f;
    float secondsInactive = 0.0f;
    // The distance to the goal at the last update; +infinity before the first.
    float prevDistance = std::numeric_limits<float>::infinity();
    float totalRadiusEnemyAndAI = 0.0f;
    float currentRoadTravelingOffset = 0.0f;
    int32_t roadWalkingDirection = 0;
    // Most recent first.
    kj::Array<AggroListItem> aggroList;
    // The master or formation leader followed now, and the leader the AI belongs to (-1: none).
    int32_t masterEntity = -1;
    int32_t masterEntityStored = -1;
    kj::String formationSlotType;
    // Not reflected: the road and its point walked towards (-1: none).
    int32_t currentRoadIndex = -1;
    int32_t currentRoadPointIndex = -1;
    // Not reflected: the skeleton the sight bone was last looked up in and its index there.
    const StaticSkeleton* sightBoneSkeleton = nullptr;
    int32_t sightBoneIndex = -1;
};
KJ_DECLARE_CLASS(AIControlStatus);

// How an AI wanders, notices, fights and follows: settings that templates give, and its
// run-time state s.
class AIControlComponent : public kj::Component<AIControlComponent> {
    KJ_COMPONENT(AIControlComponent)

    float wanderDistance = 30.0f;
    // Seconds, drawn from (low, high).
    kj::Vector2<float> waitTimeRange{1.0f, 4.0f};
    kj::Vector2<float> walkTimeRange{2.0f, 3.0f};
    // Radians per second.
    float turnSpeed = 6.0f;
    bool wander = true;
    bool aggressive = false;
    bool isLeavingDefensePointAllowed = false;
    bool isRespawnableByMage = false;
    bool isReturningToOriginalPositionAllowed = false;
    float aggroDistance = 20.0f;
    float defenseDistance = 1.0f;
    float attackAccuracy = 1.0f;
    kj::Vector2<float> attackPrimaryRange{1.0f, 2.0f};
    float verticalAimAngleMultiplier = 1.0f;
    // In the AI's own frame.
    kj::Vector3<float> weaponPosition{0.0f, 0.0f, 1.0f};
    kj::String sightBone;
    // Degrees.
    float sightFOV = 180.0f;
    float alwaysInSightDistance = 0.0f;
    kj::Array<kj::String> permittedRoads;
    AIControlStatus s;
};

namespace kj {
class Entity;
}
class AttachmentComponent;
class CollisionDamageComponent;
class InstanceComponent;
class InteractionComponent;
class ItemComponent;
class LootDropComponent;
class MoneyComponent;
class PlayerControlComponent;
class ProjectileComponent;
class TransformComponent;
class WaveAnimationComponent;
class CharacterMotionComponent;
class HealthComponent;
struct ShapeGeometry;

// The physics body of an entity: its kind, roles and material, its collision shapes by name
// (shared by every copy), and the timers and requests of the physics code. A shape named
// "Damageable" takes part in the body's collision filter.
//
// The engine objects of the body are bindings: null in a clone and the destination's own after
// an assignment, so that a body never has two owners. The destructor has the physics binding
// release them while physicsContext is set.
class PhysicsComponent : public kj::Component<PhysicsComponent> {
    KJ_COMPONENT(PhysicsComponent)

    PhysicsComponent() = default;
    PhysicsComponent(const PhysicsComponent&) = default;
    PhysicsComponent& operator=(const PhysicsComponent&) = default;
    ~PhysicsComponent() override;

    // The physics binding's release: takes the body out of physicsContext, hands its engine
    // objects to the context to release and clears every binding. Installed by the physics
    // layer that builds bodies.
    using ReleaseBinding = void (*)(PhysicsComponent& component) noexcept;
    static inline ReleaseBinding s_releaseBinding = nullptr;

    // Not reflected: the engine objects of the body (its material; the body as static, as
    // dynamic, and whichever of the two exists).
    kj::Binding<kj::PhysicsMaterial> material;
    kj::Binding<kj::PhysicsBody> staticBody;
    kj::Binding<kj::PhysicsBody> dynamicBody;
    kj::Binding<kj::PhysicsBody> body;

    float ragDollDuration = 1.0f;
    float ragDollOutBlendDuration = 0.0f;
    // Not reflected: the body has been settled by the physics pre-simulation (saved with the
    // entity's persistent data).
    bool physicsHasBeenPreSimulated = false;
    bool isDynamic = false;
    bool isOrientationSimulated = true;
    bool solid = true;
    bool isAttachedOnImpact = false;
    bool isDynamicOnTouch = false;
    bool isDynamicOnPickUpCarry = false;
    bool isWater = false;
    bool isPushingOtherObjectsUp = false;
    bool isGhostCollisionEnabled = false;
    // Not reflected: ghost collision has just been switched on; the physics side refilters the
    // body.
    bool isGhostCollisionChanged = false;
    bool isKinematicDisabledRequested = false;
    kj::SharedPtr<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>> shapes;
    float mass = 0.0f;
    float bounciness = 0.4f;
    float dynamicFriction = 1.0f;
    float staticFriction = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 1.0f;
    float maxDepenetrationVelocity = 1.0f;
    float sleepThreshold = 0.02f;
    float impactImpulseTimer = 0.0f;
    float propagateDynamicStateOnTouchTimer = 0.0f;
    kj::String materialName;

    // Not reflected: the context the body is registered with, null while it is in none.
    kj::Binding<kj::PhysicsContext> physicsContext;

    // Not reflected: the state of the built body (PhysicsActor.h builds it). A copy starts with
    // none of it: the shapes are the body's.
    struct NamedShapes : kj::Hash<kj::String, kj::SharedPtr<kj::PhysicsShape>> {
        NamedShapes() = default;
        NamedShapes(const NamedShapes&) {}
        NamedShapes(NamedShapes&&) = default;
        NamedShapes& operator=(const NamedShapes&) { return *this; }
        NamedShapes& operator=(NamedShapes&&) = default;
    };
    // Builds the body of the entity (defined in PhysicsActor.cpp, which tells the rules): its
    // kind, collision shapes with their filter words, the trigger shapes of the entity's sensors,
    // the health change's query shape, mass and damping. The old body is released first. Returns
    // the centre of mass in the entity's frame (engine space), or zero.
    kj::Vector3<float> createActor(kj::PhysicsContext& context, kj::Maybe<float> extraScale, TransformComponent& transform,
                                   kj::Entity& entity, int32_t physicsId, int32_t familyId);
    // Queues the body for removal (when in the scene) and release, and gives the material back.
    void releaseActor() noexcept;
    static ShapeGeometry makeShapeGeometry(const CollisionShapeInfo& info, float scale, kj::Maybe<float> extraScale);
    uint32_t computeFilterGroup(const HealthComponent* health, const HealthChangeComponent* healthChange,
                                const ItemComponent* item, const WaveAnimationComponent* wave,
                                const InteractionComponent* interaction, const AttachmentComponent* attachment,
                                const LootDropComponent* lootDrop, const ProjectileComponent* projectile,
                                const CollisionDamageComponent* collisionDamage, const CharacterMotionComponent* motion,
                                const MoneyComponent* money, const PlayerControlComponent* playerControl) const;
    uint32_t computeFilterMask(const HealthComponent* health, const ItemComponent* item, const WaveAnimationComponent* wave,
                               const InteractionComponent* interaction, const AttachmentComponent* attachment,
                               const LootDropComponent* lootDrop, const ProjectileComponent* projectile,
                               const InstanceComponent* instance) const;
    uint32_t computeCollisionMask(const HealthComponent* health, const ItemComponent* item,
                                  const WaveAnimationComponent* wave, const InteractionComponent* interaction,
                                  const AttachmentComponent* attachment, const LootDropComponent* lootDrop,
                                  const ProjectileComponent* projectile, const InstanceComponent* instance,
                                  const PlayerControlComponent* playerControl) const;
    // A trigger shape of a sensor description, attached to the body; null when none is made.
    kj::SharedPtr<kj::PhysicsShape> createSensorShape(const CollisionShapeInfo& info, uint32_t group, uint32_t mask,
                                                      const TransformComponent& transform, int32_t physicsId,
                                                      int32_t familyId, kj::Maybe<float> extraScale);
    // A dynamic body touched this kinematic one during the last step: unless touch or carrying
    // makes it dynamic anyway, or it has no mass, it asks to stay dynamic when rebuilt.
    void onTouchedWhileKinematic() noexcept;

    bool isInScene = false;
    bool hasShapes = false;
    // Not reflected: the body takes part in the physics step; the hiding rule switches it off
    // while the entity is far from the camera.
    bool isSimulationOn = true;
    NamedShapes namedShapes;
    float shapeScale = -1.0f;
    uint32_t filterGroup = 0;
    uint32_t filterMask = 0;
    int32_t familyId = -1;

    // Not reflected: the material under the entity's feet; seconds since the ragdoll started,
    // the model pose of each ragdoll body and its bone (255 for a body without one).
    kj::String groundMaterialName;
    float ragDollTimer = 0.0f;
    kj::Array<BonePose> ragDollPoses;
    kj::Array<uint8_t> ragDollBoneIndices;

    // Not reflected: what the ground and water probe found under the body this tick (cleared at
    // the end of every tick): the body hit (null for the sea surface), its shape, the hit
    // material's name (null for none), the point and normal.
    struct GroundHit {
        kj::PhysicsBody* actor = nullptr;
        kj::PhysicsShape* shape = nullptr;
        const kj::String* materialName = nullptr;
        kj::Vector3<float> position;
        kj::Vector3<float> normal;
    };
    GroundHit groundHit;
    // Not reflected: the ground under a character when it came to rest, the sea level when the
    // body lies in the sea surface (this tick only), the probe's ray cache slot (-1: none),
    // whether the ground is a body; seconds spent partly and mostly under water.
    kj::Vector3<float> restingGroundPosition;
    kj::Vector3<float> restingGroundNormal;
    kj::Maybe<float> waterSurfaceLevel;
    int32_t groundRaycastCacheIndex = -1;
    bool hasGroundActor = false;
    float waterTime = 0.0f;
    float swimTime = 0.0f;
};

// How a character moves: tuning values that templates set, the requests of whatever controls
// it (the player's or the AI's rule), the motion state of the current frame written by the motion
// rule, and run-time values of other rules. Speeds are distances per second, times seconds.
class CharacterMotionComponent : public kj::Component<CharacterMotionComponent> {
    KJ_COMPONENT(CharacterMotionComponent)

    // The load hook: the sound channels and the ray-test cache index start as none.
    void onLoaded();

    // Speed limits by gait and state, turning in degrees per second (tuning, 0 unless a template
    // sets them).
    float walkSpeed = 0.0f;
    float sneakSpeed = 0.0f;
    float aggroSpeed = 0.0f;
    float turnSpeed = 0.0f;
    float noStaminaSpeed = 0.0f;
    float sprintSpeed = 0.0f;
    float waterMoveSpeedFactor = 1.0f;
    float terminalVelocity = 50.0f;
    // Dodging and jumping and what they cost in stamina; jumpTimer counts a pending jump request
    // (-1: none), kept for jumpLeeway seconds. maxJumps below 0: no limit but jumpInterval.
    float dodgeStaminaCost = 0.0f;
    float jumpSpeed = 32.0f;
    float jumpSpeedLateralMultiplier = 1.0f;
    float jumpSpeedNoStamina = 0.0f;
    float jumpInterval = 0.2f;
    float jumpStaminaCost = 0.0f;
    float jumpTimer = -1.0f;
    float jumpLeeway = 0.0f;
    float sprintStaminaCostPerSecond = 0.0f;
    float swimStaminaCostPerSecond = 0.0f;
    float swimExhaustPlayerStaminaInSeconds = 20.0f;
    int32_t maxJumps = 1;
    // The controller's requests of this frame and the motion state the motion rule writes.
    bool controlInAir = true;
    bool isSpeedChangeInstantaneous = false;
    bool aggroed = false;
    bool isThreatening = false;
    bool floatingRequested = false;
    bool isFloating = false;
    bool jumpRequested = false;
    bool isJumpInitiated = false;
    bool feetContact = false;
    bool feetContactPrev = false;
    bool isSprintRequested = false;
    bool isSprinting = false;
    bool isSneakingRequested = false;
    bool isSneaking = false;
    bool isSwimming = false;
    // Directions: the first two components span the ground plane.
    kj::Vector3<float> moveDirection{1.0f, 0.0f, 0.0f};
    kj::Vector3<float> lookDirection{1.0f, 0.0f, 0.0f};
    kj::Vector3<float> faceDirection{1.0f, 0.0f, 0.0f};
    kj::Vector3<float> faceDirectionPrev{1.0f, 0.0f, 0.0f};
    // controlSpeed: 0 to 1 of the speed limit. forcedSpeed (when not 0) and forcedMaxSpeed (when
    // 0 or more) set the limit of the next frame only.
    float controlSpeed = 0.0f;
    float currentMaxSpeed = 0.0f;
    float forcedSpeed = 0.0f;
    float forcedMaxSpeed = 0.0f;
    // Counters and timers since events, in seconds.
    int32_t jumpsSinceLastGroundHit = 0;
    float sinceLastMove = 0.0f;
    float sinceLastGroundHit = 0.0f;
    float sinceLastGroundHitKnockback = 0.0f;
    float sinceLastJump = 0.0f;
    float momentaryTractionScale = 1.0f;
    kj::Vector3<float> previousVelocity;
    // Which way the body turns, and backward movement (a sector behind the character, degrees).
    OrientationType orientation = OrientationType::MoveDirection;
    float maxBackwardMovementDuration = 0.0f;
    float backwardMovementTimer = 0.0f;
    bool isMoveDirectionBackwards = false;
    float backwardMovementSector = 0.0f;
    // Size classes, critical hits and knockback, sliding and fall damage (negative speeds: off).
    bool isFodderCharacter = false;
    bool isGiantCharacter = false;
    bool isFullyMovableByCriticalHit = true;
    bool isImmuneToImpulses = false;
    float knockbackEffectMultiplier = 1.0f;
    float criticallyHitTimer = 0.0f;
    float slidingTimer = 0.0f;
    float stuckSlidingTimer = 0.0f;
    float fallSpeedDamage = -1.0f;
    float fallSpeedDeath = -1.0f;
    float fallDamage = 0.0f;
    bool isKnockbackActive = false;
    // The item entity that bears the character up while it floats (-1: none); leaning towards the
    // ground's normal.
    int32_t floatingItemId = -1;
    float groundNormalAngleWeight = 0.0f;
    float groundMaxNormalAngle = 0.0f;
    // Run time: the physics query cache of this character's ray tests (-1: none). Meaningless in
    // another run, so loading clears it.
    int32_t rayTestCacheIndex = -1;
    // Drunkenness moves towards its target; the sway it causes (angles in degrees).
    float drunkenness = 0.0f;
    float drunkennessTarget = 0.0f;
    float drunkennessTimer = 0.0f;
    kj::Vector2<float> drunkennessNodAngleRange;
    kj::Vector2<float> drunkennessSideToSideAngleRange;
    kj::Vector2<float> drunkennessTwistAngleRange;
    float drunkennessBobbingSpeed = 1.0f;
    float drunkennessNeckNodAngleOffset = 0.0f;
    float drunkennessSpineSideToSideAndTwistAngleMultiplier = 1.0f;
    // How deep the character is in water (0 dry, 1 and more submerged), noise and drowning sound
    // pacing.
    float submergedAmount = 0.0f;
    float noiseTimer = 0.0f;
    float drownSoundTimer = 0.0f;
    float drownHeavySoundTimer = 0.0f;
    float drownDeathSoundTimer = 0.0f;
    // Run time: the channels of the swimming and sneaking-in-water loops (0: none). Meaningless in
    // another run, so loading clears them.
    uint64_t swimmingSoundChannel = 0;
    uint64_t sneakingWaterSoundChannel = 0;
    // Not reflected: the motion rule has given the character its directions.
    bool isInitialized = false;
    // Not reflected: the character it is up on and still (-1: none), and for how many seconds
    // it has been; for the log.
    int32_t standsOnEntityId = -1;
    float standingTime = 0.0f;
    // The AI's flee jumps.
    float fleeingTimer = 4.0f;
    bool isFleeJumpFinished = false;
};

// The hits one dealer has landed lately, kept by the damage rules.
struct HitCounter {
    int32_t dealerId = -1;
    float timer = 0.0f;
    int32_t count = 0;
};

// One recent change of health, shown as a floating number: a pooled record (256 objects per
// chunk). Changes from one dealer with the same sign add up while isAccumulating holds.
class HealthChangeDisplayInfo : public kj::ObjectPoolAllocated<HealthChangeDisplayInfo, 256> {
public:
    virtual ~HealthChangeDisplayInfo();

    kj::Vector3<float> hitPosition;
    int32_t dealerId = -1;
    float timer = 0.0f;
    float amount = 0.0f;
    // The health left when the latest change was recorded.
    float at = 0.0f;
    int32_t frameCount = 0;
    bool isAccumulating = true;
    bool isHitPositionForced = false;
    bool isCriticalHit = false;
};
KJ_DECLARE_CLASS(HealthChangeDisplayInfo);

// An action of the entity's ActionComponent played when a hit does at least damageThreshold: a
// pooled record (256 objects per chunk).
class TakeDamageAction : public kj::ObjectPoolAllocated<TakeDamageAction, 256> {
public:
    virtual ~TakeDamageAction();

    kj::String action;
    float damageThreshold = 0.0f;
};
KJ_DECLARE_CLASS(TakeDamageAction);

// Health and armour count the damage taken against their maximum: the entity is dead when health
// minus healthDamageTaken is 0 or less. What is spawned, played and set when it is hurt, healed
// or killed is shared by every copy.
class HealthComponent : public kj::Component<HealthComponent> {
    KJ_COMPONENT(HealthComponent)

    // Records a change of health for display: merged into the first open entry of the same dealer
    // and sign (the position, timer and frame count stay; the critical and forced-position marks
    // are only ever set), else appended as a new entry.
    void recordHealthChange(float amount, const kj::Vector3<float>& hitPosition, bool isHitPositionForced,
                            int32_t dealerId, bool isCriticalHit);

    float health = 100.0f;
    float healthDamageTaken = 0.0f;
    float healthDamageTakenVisualization = 0.0f;
    float deathTimer = 0.0f;
    float healthDrain = 0.0f;
    float waterBreathingDamagePerSecond = 0.0f;
    // Not reflected: seconds since the armour was last hit, and seconds spent drowning.
    float armorHitTimer = 1.0f;
    float drowningTime = 0.0f;
    // Not reflected: seconds left of the armour bar's flash, run down by the health rules.
    float armorFlashTime = 0.0f;
    float armor = 0.0f;
    float armorDamageTaken = 0.0f;
    bool invulnerable = false;
    bool unhealable = false;
    bool removeEntityAfterDeath = true;
    bool isLootDropEnabled = false;
    bool isNowDead = false;
    // Not reflected: this frame's marks of damage, armour damage and healing, which the life rule
    // turns into spawns and flags.
    bool isDamaged = false;
    bool isArmorDamaged = false;
    bool isHealed = false;
    bool isHealthDrainRangeEnabled = false;
    // Not reflected: drowning now; restored dead from a save, and then without the death effects.
    bool isDrowning = false;
    bool isLoadedDead = false;
    bool isDeathSilent = false;
    bool isDeathSpawnOrientationZero = false;
    bool isDeathSpawnImpulseRandomized = true;
    bool isDeathSpawnPositionOrientationRandomized = true;
    bool isDeathSpawnUsingOriginatorLinearAngularVelocity = false;
    // Not reflected: the death clip starts at its end (it shows its last pose).
    bool isDeathAnimationSkipped = false;
    // Not reflected: the death timer started at zero or above and has run out (a timer below zero
    // never does).
    bool hasDeathTimerRunOut = false;
    kj::Vector2<float> healthDrainRange;
    // Not reflected: where this frame's damage and healing happened, and the recent hits by
    // dealer.
    kj::Vector3<float> lastDamagePosition;
    kj::Vector3<float> lastHealPosition;
    kj::Array<HitCounter> hitCounters;
    kj::Array<HealthChangeDisplayInfo> lastHealthChanges;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> primaryTakeDamageSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> secondaryTakeDamageSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> tertiaryTakeDamageSpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> takeArmorDamageSpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> healSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> primaryDeathSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> secondaryDeathSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> tertiaryDeathSpawns;
    kj::SharedPtr<kj::Array<SpawnMultiEntityInfo>> delayedDeathSpawns;
    kj::SharedPtr<kj::Array<TakeDamageAction>> takeDamageActions;
    kj::SharedPtr<kj::Array<kj::String>> takeDamageSetFlags;
    kj::SharedPtr<kj::Array<kj::String>> deathSetFlags;
    kj::SharedPtr<kj::Array<kj::String>> delayedDeathSetFlags;
};

// Stamina counts what has been spent: what is left is stamina minus maxStaminaSpent minus
// staminaSpent.
class StaminaComponent : public kj::Component<StaminaComponent> {
    KJ_COMPONENT(StaminaComponent)

    // Spends a positive amount and holds regeneration off for at least pause seconds; nothing for
    // an amount of 0 or less.
    void spendStamina(float amount, float pause);

    float staminaSpent = 0.0f;
    float regenerationPerSecond = 0.0f;
    // Not reflected: seconds during which spent stamina does not regenerate.
    float regenerationDelay = 0.0f;
    float exhaustionDuration = 0.0f;
    float maxStaminaSpent = 0.0f;
    float stamina = 100.0f;
    float maxStaminaRegenerationPerSecond = 0.0f;
};
