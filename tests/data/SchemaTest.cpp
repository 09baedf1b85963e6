// The schema of the game types, as the data model spells it: for each type its name, id, kind and
// parent, and its fields in order with their names, ids, types and the values of a fresh object.
// Transcribed by hand; types join as they are built.
#include "data/components/ComponentTypes.h"
#include "engine/reflection/Reflection.h"

#include "support/SchemaSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compares the live reflection registry with a hand-written table of expected types. The test
// takes each row, finds the type by name, checks its id and parents, then makes a fresh object and
// compares each reflected field, in order, with the row's field list. The check runs from table to
// registry, so a registered type without a row is not reported. Any change to a listed type's
// name, id, base, field order or default has to be made in its row too. Kind decides how far up
// the parent chain the test looks.
enum class Kind { Component, Record };

// One expected field. It is matched by position, not looked up by name, so its place in the list
// is part of what is checked: swapping two rows fails even when both fields exist.
struct FieldRow {
    // Compared by text, not by pointer. It also labels any failure reported for this field.
    const char* name;
    // Compared with the field's nameCrc. In this table a name keeps its id whatever type owns it
    // and whatever the field holds: "sensor" is 0xbc8617b0 both as a SharedPtr in StompComponent
    // and as a CollisionShapeInfo in HealthChangeComponent. When adding a field whose name already
    // appears, its id should agree with the existing rows.
    uint32_t id;
    // Containers and wrappers appear under their bare name, such as "Array", "Set", "Maybe" or
    // "SharedPtr", with no element type. The same field name can have different types in different
    // owners: physicalOriginatorPosition is a "Maybe" in SpawnEntityInfo and a "Vector3" in
    // HealthChangeComponent.
    const char* type; // the field type's type-object name
    // The exact text that describeValue gives for this field in a newly made object, so spacing
    // and number format count. A string keeps its quotes, which makes an empty one the two
    // characters "" rather than no text. Enums print the enumerator name, as in "Local", an empty
    // Maybe prints "none", a null pointer prints "null", and floats take short forms such as
    // "1e+07" and "inf".
    const char* fresh;
};

// The expected shape of one type. It lists just the fields the type declares itself, not inherited
// ones: SpawnMultiEntityInfo has SpawnEntityInfo as its parent, yet its row holds the single field
// spawnCount.
struct TypeRow {
    // The key for the registry lookup, so it must be the exact registered name. A misspelt name
    // ends the test at this row.
    const char* name;
    // Checked in both directions: the type found by name must carry this id, and a lookup by this
    // id must lead back to the same type object.
    uint32_t id;
    // Component asks for the rest of the parent chain to be checked as well. Record adds no check
    // of its own, and a Record may still have a parent, as SpawnMultiEntityInfo does.
    Kind kind;
    // Null is a claim that the type has no reflected parent, not a request to skip the check. A
    // type that gains a reflected base therefore fails until its row names that base.
    const char* parent; // the reflected parent's name, or null
    // An empty list is also a claim: the type must reflect exactly zero fields. Giving
    // FogComponent its first reflected field, for example, fails the count check until the field
    // is added to its row.
    std::vector<FieldRow> fields;
};

// Rows are looked up independently, so their order does not matter; CollisionShapeInfo comes well
// after HealthChangeComponent, which holds one. A nested record is printed in full inside its
// owner's row, so its defaults stand in two places. Changing the default radius of
// CollisionShapeInfo from 1 means editing its own row and the sensor text of
// HealthChangeComponent, and a new field in AIControlStatus must also be added to the text of "s"
// in AIControlComponent.
const TypeRow kSchema[] = {
    {"WeaponTrail", 0x100fbdb8, Kind::Record, nullptr, {}},
    {"MapMarkerComponent", 0x5f6e61f0, Kind::Component, "Component",
     {
         {"textureName", 0x07ee0451, "String", "\"\""},
         {"useScaleRange", 0x713ffa4c, "bool", "false"},
         {"scaleRange", 0x07107181, "Vector2", "(1, 1)"},
         {"scale", 0xec462584, "float", "1"},
         {"layer", 0xe4db211a, "i32", "0"},
         {"skip", 0xf876557d, "i32", "0"},
     }},
    {"InventoryIconComponent", 0x92cfdf29, Kind::Component, "Component", {}},
    {"MapSplatComponent", 0x985a19ea, Kind::Component, "Component", {}},
    {"FogComponent", 0x799a9ed2, Kind::Component, "Component", {}},
    {"PointLightComponent", 0x9415336d, Kind::Component, "Component", {}},
    {"DirectionalLightComponent", 0xd9fdbcc1, Kind::Component, "Component", {}},
    {"CascadeShadowComponent", 0x66df00eb, Kind::Component, "Component", {}},
    {"HideComponent", 0xa7c44f09, Kind::Component, "Component",
     {
         {"hideMin", 0x0cf3d7f0, "float", "45"},
         {"hideMax", 0x30fee8a9, "float", "55"},
         {"hideShadow", 0x9f4df0b6, "float", "45"},
         {"hideValue", 0xf342fab0, "float", "0"},
         {"nearHideInvisibleDistance", 0x8febfb01, "float", "-1"},
         {"nearHideVisibleDistance", 0x19b3af1f, "float", "-1"},
         {"physicsOn", 0xd70f02af, "float", "40"},
         {"physicsOff", 0xf8b41093, "float", "45"},
         {"isOpacityHidingEnabled", 0xf101b906, "bool", "true"},
         {"isScaleHidingEnabled", 0x16933d93, "bool", "false"},
         {"isVerticalHidingEnabled", 0x330d4a4f, "bool", "false"},
     }},
    {"StompComponent", 0xea551b17, Kind::Component, "Component",
     {
         {"sensor", 0xbc8617b0, "SharedPtr", "null"},
     }},
    {"SightComponent", 0x67cea775, Kind::Component, "Component",
     {
         {"sensor", 0xbc8617b0, "SharedPtr", "null"},
         {"interactionSensor", 0x31803acf, "SharedPtr", "null"},
         {"fieldOfVision", 0xdf838816, "float", "180"},
     }},
    {"WaveAnimationComponent", 0x8e294ee6, Kind::Component, "Component", {}},
    {"TargetTracker", 0x209958f5, Kind::Record, nullptr, {}},
    {"HeadTrackingComponent", 0xee6a7bf0, Kind::Component, "Component", {}},
    {"InstanceComponent", 0xc9c653a9, Kind::Component, "Component", {}},
    {"StaticInstanceComponent", 0x720d0151, Kind::Component, "Component", {}},
    {"PostProcessConfigComponent", 0x2013d8f1, Kind::Component, "Component", {}},
    {"WeatherComponent", 0x135aba12, Kind::Component, "Component", {}},
    {"CameraComponent", 0x51c46ea2, Kind::Component, "Component", {}},
    {"FirstPersonCameraComponent", 0xd1a2441d, Kind::Component, "Component", {}},
    {"ThirdPersonCameraComponent", 0x0ccd8e3a, Kind::Component, "Component", {}},
    {"CameraParams", 0x658bda66, Kind::Record, nullptr, {}},
    {"InteractionCameraComponent", 0xda43a932, Kind::Component, "Component", {}},
    {"PlayerControlComponent", 0x016e1bcd, Kind::Component, "Component", {}},
    {"PickUpThrowComponent", 0x48c3973c, Kind::Component, "Component", {}},
    {"SpawnEntityInfoFormationSlot", 0xb0a8b70d, Kind::Record, nullptr,
     {
         {"type", 0x8cde5729, "String", "\"\""},
         {"positionOffset", 0x585ec7a7, "Vector2", "(0, 0)"},
         {"orientationOffset", 0x683b6cbe, "Quaternion", "(0, 0, 0, 1)"},
     }},
    {"SpawnEntityInfo", 0xd7c564e5, Kind::Record, nullptr,
     {
         {"entityId", 0xf62829fc, "i32", "-1"},
         {"uniqueIdentifier", 0xe5b389f6, "String", "\"\""},
         {"templateName", 0x1d1141e0, "String", "\"\""},
         {"formName", 0xf6455b4b, "String", "\"\""},
         {"riderTag", 0x527db5a5, "String", "\"\""},
         {"entranceName", 0x2f5eb288, "String", "\"\""},
         {"position", 0x462ce4f5, "Vector3", "(0, 0, 0)"},
         {"orientation", 0x3680c556, "Quaternion", "(0, 0, 0, 1)"},
         {"scaleFactor", 0x781331a9, "float", "1"},
         {"attachBoneName", 0x7b660f99, "String", "\"\""},
         {"positionOffset", 0x585ec7a7, "Vector3", "(0, 0, 0)"},
         {"startImpulseTorqueCoordinateSpace", 0x6c4b5ed6, "CoordinateSpace", "Local"},
         {"startImpulseDir", 0x0b4621c5, "Vector3", "(1, 0, 0)"},
         {"startLinearVelocity", 0x23c3c4cb, "Vector3", "(0, 0, 0)"},
         {"startAngularVelocity", 0x2e43459a, "Vector3", "(0, 0, 0)"},
         {"orientationOffset", 0x683b6cbe, "Quaternion", "(0, 0, 0, 1)"},
         {"startImpulseMagnitude", 0xd83e0385, "float", "0"},
         {"particleCountMultiplier", 0x50846d76, "float", "1"},
         {"attachmentWorldUpWeight", 0x6d8978bd, "float", "0"},
         {"terrainAngleWeight", 0x82d8f2da, "float", "0"},
         {"chance", 0x243b3b24, "i32", "100"},
         {"randomSpawnMaxDistance", 0x4de4ac68, "float", "8"},
         {"attachToOriginator", 0x65154730, "bool", "false"},
         {"makeDynamic", 0x91a5586d, "bool", "false"},
         {"useRandomSpawnPositions", 0x7fb1e718, "bool", "false"},
         {"collideWithFamily", 0x54aaeada, "bool", "true"},
         {"useParentIdForPhysics", 0x9cb2ee26, "bool", "false"},
         {"performReviveAction", 0x9780df14, "bool", "false"},
         {"putToSleepOnInit", 0xb12e0eac, "bool", "false"},
         {"isPersistentDataRequested", 0xe90d30d2, "bool", "false"},
         {"isSpawnedImmediately", 0x6ee8688d, "bool", "false"},
         {"isLoadingAllowed", 0xccce801e, "bool", "true"},
         {"useOriginatorScale", 0x29659e15, "bool", "false"},
         {"useOriginatorLinearAngularVelocity", 0x086dc6c5, "bool", "false"},
         {"transferAttachments", 0x78debb90, "bool", "false"},
         {"removeIfNoParent", 0xba4b347d, "bool", "true"},
         {"removeIfParentDead", 0x89837523, "bool", "false"},
         {"isSavedAsDynamic", 0x571b4241, "bool", "true"},
         {"isSavedAsDynamicForced", 0xa28fb5c8, "bool", "false"},
         {"isGraveAllowed", 0x920a5fe4, "bool", "true"},
         {"isRider", 0xe356610b, "bool", "false"},
         {"isStaticInstanceDisabled", 0xe90c2c8c, "bool", "false"},
         {"isEntityRemovedButRetained", 0xd8d5684c, "bool", "false"},
         {"isEntityRemovedButInSpawnQueue", 0xd55c0d0c, "bool", "false"},
         {"isEntityInSpawnQueue", 0xec7cb1d5, "bool", "false"},
         {"isCharacterTransformationChainFullyExhaustible", 0x51db6bf8, "bool", "false"},
         {"isOrientationOriginalModifiable", 0x7e378eb9, "bool", "true"},
         {"decorationType", 0x966ec908, "DecorationType", "None"},
         {"snapMode", 0xb0b2751b, "SpawnerSnapMode", "None"},
         {"physicalOriginatorId", 0xe357e3bd, "i32", "-1"},
         {"physicalOriginatorPosition", 0x16cfad1f, "Maybe", "none"},
         {"logicalOriginatorId", 0x54a6b9aa, "i32", "-1"},
         {"logicalOriginatorPosition", 0x8474d101, "Maybe", "none"},
         {"logicalOriginatorFactions", 0x29da6d30, "BitSet", "{}"},
         {"formationSlots", 0x034f8f8f, "Array", "[]"},
         {"formationLeaderId", 0x6cda28ff, "i32", "-1"},
         {"formationPositionOffset", 0x63c89cb0, "Vector2", "(0, 0)"},
         {"formationPositionOffsetOutsideLeader", 0xabfb2a4f, "Vector2", "(0, 0)"},
         {"formationOrientationOffset", 0x31716b9e, "Quaternion", "(0, 0, 0, 1)"},
         {"formationType", 0xd6d78499, "String", "\"\""},
         {"formationId", 0x0589a19b, "i32", "0"},
         {"positionOriginal", 0x31bde25d, "Vector3", "(0, 0, 0)"},
         {"orientationOriginal", 0xebb90140, "Quaternion", "(0, 0, 0, 1)"},
         {"scaleOriginal", 0xa8d54c67, "float", "1"},
         {"scaleFactorOriginal", 0x21f29ba9, "float", "1"},
         {"isDynamicOnTouchOriginal", 0x6b815255, "bool", "false"},
         {"isResetToOriginalStateAllowed", 0xab34a110, "bool", "true"},
         {"isOriginalStateReady", 0x71685828, "bool", "false"},
         {"persistentData", 0x80d80fb0, "SharedPtr", "null"},
     }},
    {"SpawnMultiEntityInfo", 0x6cdde2bf, Kind::Record, "SpawnEntityInfo",
     {
         {"spawnCount", 0x8b1d29e9, "i32", "1"},
     }},
    {"PersistentEntityData", 0x7a115b5a, Kind::Record, nullptr, {}},
    {"HealthChangeComponent", 0x9b08b647, Kind::Component, "Component",
     {
         {"physicalOriginatorId", 0xe357e3bd, "i32", "-1"},
         {"physicalOriginatorPosition", 0x16cfad1f, "Vector3", "(0, 0, 0)"},
         {"logicalOriginatorId", 0x54a6b9aa, "i32", "-1"},
         {"logicalOriginatorPosition", 0x8474d101, "Vector3", "(0, 0, 0)"},
         {"logicalOriginatorFactions", 0x29da6d30, "BitSet", "{}"},
         {"targetId", 0x39659675, "i32", "-1"},
         {"knockback", 0xaca8a0d1, "float", "4"},
         {"amount", 0x8ea17042, "float", "0"},
         {"blastWaveSpeed", 0xd6e2b11c, "float", "-1"},
         {"blastWaveCurrentDistance", 0xdafdc21a, "float", "0"},
         {"expirationTime", 0x8833d4f9, "float", "1e+07"},
         {"secondsToRefresh", 0x9aa6920c, "float", "0"},
         {"persistentRefreshDelay", 0xfba8f2d4, "float", "0"},
         {"dieOnImpact", 0xe9df3c6c, "bool", "false"},
         {"disableOnImpact", 0x0517efa4, "bool", "false"},
         {"isFriendlyFireForced", 0xfc3af792, "bool", "false"},
         {"isImpactImpulseFromPhysicalOriginator", 0x13f5b87f, "bool", "false"},
         {"isCritical", 0xcc471e28, "bool", "false"},
         {"isDamagingOwner", 0xef6ac91c, "bool", "false"},
         {"isDamagingCharacters", 0xc359285f, "bool", "true"},
         {"hitSoundAffectorName", 0xe2f8fe27, "String", "\"\""},
         {"affectedEntities", 0x975b324f, "Set", "[]"},
         {"impactSpawns", 0x3de21a5c, "SharedPtr", "null"},
         {"sensor", 0xbc8617b0, "CollisionShapeInfo", "{type: Last, offset: (0, 0, 0), relative: false, orientation: (0, 0, 0, 1), boxExtents: (0, 0, 0), radius: 1, height: 1}"},
     }},
    {"AggroListItem", 0x44b9a188, Kind::Record, nullptr,
     {
         {"entityId", 0xf62829fc, "i32", "-1"},
         {"factions", 0xeb8258c4, "BitSet", "{}"},
         {"threateningTimer", 0x400a02d7, "float", "0"},
         {"removalTimer", 0x601f34af, "float", "0"},
         {"hitCount", 0x6a8bbefd, "i32", "0"},
         {"retaliationCountdown", 0x42861fcd, "i32", "0"},
         {"isAggroedAt", 0xa01208bd, "bool", "false"},
         {"isPlayer", 0x597170bf, "bool", "false"},
     }},
    {"AIControlStatus", 0xba5b835f, Kind::Record, nullptr,
     {
         {"isInited", 0x3ed07e61, "bool", "false"},
         {"origin", 0xdef1561e, "Vector2", "(0, 0)"},
         {"originOrientation", 0x6a8ce0b4, "Quaternion", "(0, 0, 0, 1)"},
         {"currentAngle", 0x53d67370, "Vector2", "(0, 0)"},
         {"targetAngle", 0x517d0ca7, "Vector2", "(0, 0)"},
         {"savedEnemyPosition", 0x3aaa3fdd, "Vector3", "(0, 0, 0)"},
         {"originalPosition", 0x4d92c929, "Maybe", "none"},
         {"wasAttacked", 0xbd20072c, "bool", "false"},
         {"preventWander", 0xebe8621e, "bool", "false"},
         {"isOriginFinalDestination", 0x7a803bd3, "bool", "true"},
         {"isOriginDynamic", 0x13644294, "bool", "false"},
         {"isThreatenTurnedTowardsEnemy", 0x4c45b76c, "bool", "false"},
         {"hasLeftDefensePoint", 0x59506285, "bool", "false"},
         {"secondsToNewDirection", 0xa6757f69, "float", "0"},
         {"secondsToWalk", 0xcc7b7cdf, "float", "0"},
         {"secondsToReaction", 0x87f4477a, "float", "0"},
         {"moveSpeedMultiplier", 0x2965eea2, "float", "0"},
         {"secondsStuck", 0xdac253d8, "float", "0"},
         {"secondsStuckJumping", 0x8bc1ed1b, "float", "0"},
         {"secondsTryingToAttack", 0xdbc2bdee, "float", "0"},
         {"secondsInactive", 0x25744264, "float", "0"},
         {"prevDistance", 0xcd60fe7c, "float", "inf"},
         {"totalRadiusEnemyAndAI", 0x81c8eb09, "float", "0"},
         {"currentRoadTravelingOffset", 0xfd95bf26, "float", "0"},
         {"roadWalkingDirection", 0x7519d248, "i32", "0"},
         {"aggroList", 0xa1189eec, "Array", "[]"},
         {"masterEntity", 0xb7f9c113, "i32", "-1"},
         {"masterEntityStored", 0x3ba7fcdb, "i32", "-1"},
         {"formationSlotType", 0x3b727550, "String", "\"\""},
     }},
    {"AIControlComponent", 0xcfbf4e19, Kind::Component, "Component",
     {
         {"wanderDistance", 0xc54f3aec, "float", "30"},
         {"waitTimeRange", 0x69190b10, "Vector2", "(1, 4)"},
         {"walkTimeRange", 0xceeb7d37, "Vector2", "(2, 3)"},
         {"turnSpeed", 0xee3a9044, "float", "6"},
         {"wander", 0x3111ae19, "bool", "true"},
         {"aggressive", 0xd80e3379, "bool", "false"},
         {"isLeavingDefensePointAllowed", 0x3fc96fd9, "bool", "false"},
         {"isRespawnableByMage", 0x7e661e36, "bool", "false"},
         {"isReturningToOriginalPositionAllowed", 0x4f68a10f, "bool", "false"},
         {"aggroDistance", 0x08947f0b, "float", "20"},
         {"defenseDistance", 0x80e6bc48, "float", "1"},
         {"attackAccuracy", 0xe7c5ec4f, "float", "1"},
         {"attackPrimaryRange", 0x543eb1d3, "Vector2", "(1, 2)"},
         {"verticalAimAngleMultiplier", 0x5d7d9885, "float", "1"},
         {"weaponPosition", 0x6e25279a, "Vector3", "(0, 0, 1)"},
         {"sightBone", 0xf2572628, "String", "\"\""},
         {"sightFOV", 0x80c322f0, "float", "180"},
         {"alwaysInSightDistance", 0xe4223386, "float", "0"},
         {"permittedRoads", 0x396b3f50, "Array", "[]"},
         {"s", 0x1b0ecf0b, "AIControlStatus", "{isInited: false, origin: (0, 0), originOrientation: (0, 0, 0, 1), currentAngle: (0, 0), targetAngle: (0, 0), savedEnemyPosition: (0, 0, 0), originalPosition: none, wasAttacked: false, preventWander: false, isOriginFinalDestination: true, isOriginDynamic: false, isThreatenTurnedTowardsEnemy: false, hasLeftDefensePoint: false, secondsToNewDirection: 0, secondsToWalk: 0, secondsToReaction: 0, moveSpeedMultiplier: 0, secondsStuck: 0, secondsStuckJumping: 0, secondsTryingToAttack: 0, secondsInactive: 0, prevDistance: inf, totalRadiusEnemyAndAI: 0, currentRoadTravelingOffset: 0, roadWalkingDirection: 0, aggroList: [], masterEntity: -1, masterEntityStored: -1, formationSlotType: \"\"}"},
     }},
    {"AnimationComponent", 0xa56f5d51, Kind::Component, "Component", {}},
    {"DebugMotionComponent", 0x957520d8, Kind::Component, "Component", {}},
    {"CharacterMotionComponent", 0xde9fcb75, Kind::Component, "Component", {}},
    {"CameraFollowComponent", 0x8d493ded, Kind::Component, "Component", {}},
    {"TakeDamageAction", 0xe413b183, Kind::Record, nullptr,
     {
         {"action", 0x47cc8c92, "String", "\"\""},
         {"damageThreshold", 0x35c8276b, "float", "0"},
     }},
    {"HealthChangeDisplayInfo", 0x3b9469a9, Kind::Record, nullptr,
     {
         {"hitPosition", 0xdb552238, "Vector3", "(0, 0, 0)"},
         {"dealerId", 0x478ebedb, "i32", "-1"},
         {"timer", 0x6ad0de1a, "float", "0"},
         {"amount", 0x8ea17042, "float", "0"},
         {"at", 0x6a57fd3c, "float", "0"},
         {"frameCount", 0xcd057880, "i32", "0"},
         {"isAccumulating", 0xb3338527, "bool", "true"},
         {"isHitPositionForced", 0x2f111785, "bool", "false"},
         {"isCriticalHit", 0x68389cd9, "bool", "false"},
     }},
    {"HealthComponent", 0x852f25a4, Kind::Component, "Component",
     {
         {"health", 0xceda2313, "float", "100"},
         {"healthDamageTaken", 0x51061431, "float", "0"},
         {"healthDamageTakenVisualization", 0x387fe2a9, "float", "0"},
         {"deathTimer", 0xa080d7be, "float", "0"},
         {"healthDrain", 0xbde7fb81, "float", "0"},
         {"healthDrainRange", 0x72616b19, "Vector2", "(0, 0)"},
         {"waterBreathingDamagePerSecond", 0x7ee2af88, "float", "0"},
         {"armor", 0xbf27fefc, "float", "0"},
         {"armorDamageTaken", 0x4867f26a, "float", "0"},
         {"invulnerable", 0x3650cfd3, "bool", "false"},
         {"unhealable", 0x1ef8dc37, "bool", "false"},
         {"removeEntityAfterDeath", 0x587b802e, "bool", "true"},
         {"isHealthDrainRangeEnabled", 0x8e23b063, "bool", "false"},
         {"isLootDropEnabled", 0xcf15c468, "bool", "false"},
         {"isNowDead", 0xfe210350, "bool", "false"},
         {"isDeathSpawnOrientationZero", 0x2869e1be, "bool", "false"},
         {"isDeathSpawnImpulseRandomized", 0xe9f2c6ce, "bool", "true"},
         {"isDeathSpawnPositionOrientationRandomized", 0x07265fcb, "bool", "true"},
         {"isDeathSpawnUsingOriginatorLinearAngularVelocity", 0xd010a6f3, "bool", "false"},
         {"lastHealthChanges", 0x8d97ddaf, "Array", "[]"},
         {"primaryTakeDamageSpawns", 0xee9bfe4e, "SharedPtr", "null"},
         {"secondaryTakeDamageSpawns", 0x9ed52076, "SharedPtr", "null"},
         {"tertiaryTakeDamageSpawns", 0xc6184f6a, "SharedPtr", "null"},
         {"takeArmorDamageSpawns", 0x92ee2201, "SharedPtr", "null"},
         {"healSpawns", 0xf4877c27, "SharedPtr", "null"},
         {"primaryDeathSpawns", 0x2ff2122e, "SharedPtr", "null"},
         {"secondaryDeathSpawns", 0x38101395, "SharedPtr", "null"},
         {"tertiaryDeathSpawns", 0xac0f9c83, "SharedPtr", "null"},
         {"delayedDeathSpawns", 0x0cbe663e, "SharedPtr", "null"},
         {"takeDamageActions", 0x41f83cda, "SharedPtr", "null"},
         {"takeDamageSetFlags", 0x54d188c2, "SharedPtr", "null"},
         {"deathSetFlags", 0x66fee3e7, "SharedPtr", "null"},
         {"delayedDeathSetFlags", 0x086a1255, "SharedPtr", "null"},
     }},
    {"StaminaComponent", 0x7d7defc0, Kind::Component, "Component",
     {
         {"staminaSpent", 0xd4f00230, "float", "0"},
         {"regenerationPerSecond", 0x37ba517b, "float", "0"},
         {"exhaustionDuration", 0x9c788cb4, "float", "0"},
         {"maxStaminaSpent", 0x2fd2ea19, "float", "0"},
         {"stamina", 0x3b8ccc74, "float", "100"},
         {"maxStaminaRegenerationPerSecond", 0x3bbade44, "float", "0"},
     }},
    {"PlayerComponent", 0x6bdd19ea, Kind::Component, "Component", {}},
    {"PlayerConfigComponent", 0x57aa596a, Kind::Component, "Component", {}},
    {"LabelComponent", 0x6aa50789, Kind::Component, "Component", {}},
    {"QuestComponent", 0xc9f1a1e9, Kind::Component, "Component", {}},
    {"HUDComponent", 0xfe04e687, Kind::Component, "Component", {}},
    {"FactionComponent", 0x749fc15e, Kind::Component, "Component",
     {
         {"ownFactions", 0x5f49f23e, "SharedPtr", "null"},
         {"hostileFactions", 0x213f76ce, "SharedPtr", "null"},
         {"fleeFromFactions", 0x1904eeef, "SharedPtr", "null"},
         {"masterFactions", 0xba9b3687, "SharedPtr", "null"},
         {"friendFactions", 0x520319e4, "SharedPtr", "null"},
     }},
    {"ExpirationComponent", 0xa687fb1d, Kind::Component, "Component", {}},
    {"NameComponent", 0x7a60d8af, Kind::Component, "Component", {}},
    {"WeaponTrailComponent", 0x80def075, Kind::Component, "Component", {}},
    {"InventoryComponent", 0x0cc36435, Kind::Component, "Component", {}},
    {"AttachmentSpawnerComponent", 0x60002785, Kind::Component, "Component", {}},
    {"AttachmentComponent", 0xc758a3c0, Kind::Component, "Component", {}},
    {"CrosshairComponent", 0xa238131b, Kind::Component, "Component", {}},
    {"FollowComponent", 0xa6351ede, Kind::Component, "Component",
     {
         {"maxFollowers", 0x591c4cb7, "i32", "1"},
         {"factions", 0xeb8258c4, "SharedPtr", "null"},
         {"spawns", 0x25f0b61f, "SharedPtr", "null"},
         {"sensor", 0xbc8617b0, "SharedPtr", "null"},
     }},
    {"EatComponent", 0x90eb5dcf, Kind::Component, "Component",
     {
         {"sensor", 0xbc8617b0, "SharedPtr", "null"},
         {"duration", 0x865f80c0, "float", "1"},
         {"timer", 0x6ad0de1a, "float", "0"},
     }},
    {"ItemComponent", 0x3abce5aa, Kind::Component, "Component",
     {
         {"addFactions", 0x5488694d, "SharedPtr", "null"},
         {"bulletCount", 0x854ba763, "i32", "0"},
         {"maxBulletCount", 0x73efeb3c, "i32", "0"},
     }},
    {"StatComponent", 0xdf86fcf6, Kind::Component, "Component", {}},
    {"ActionComponent", 0xbadd286c, Kind::Component, "Component", {}},
    {"SoundComponent", 0xe8134060, Kind::Component, "Component", {}},
    {"SensorSoundComponent", 0xc9553dfb, Kind::Component, "Component", {}},
    {"SensorParticleComponent", 0x2b0c60b0, Kind::Component, "Component", {}},
    {"CollisionDamageComponent", 0x282b5292, Kind::Component, "Component",
     {
         {"affectedEntityIds", 0x9937a4b5, "Array", "[]"},
         {"logicalOriginatorId", 0x54a6b9aa, "i32", "-1"},
         {"internalDamage", 0x9006266f, "float", "0"},
         {"dealDamage", 0xda837eda, "float", "0"},
         {"isActive", 0x8a76f6d8, "bool", "false"},
         {"hitCount", 0x6a8bbefd, "i32", "0"},
     }},
    {"MoneyComponent", 0xc9c1ed62, Kind::Component, "Component",
     {
         {"value", 0x1d775834, "i32", "1"},
         {"isAutoCollectable", 0x25e53ce9, "bool", "false"},
     }},
    {"LootDropComponent", 0xfe4998ef, Kind::Component, "Component", {}},
    {"DisplayMessageComponent", 0x962ee0d4, Kind::Component, "Component", {}},
    {"LevelUpComponent", 0xead1e69c, Kind::Component, "Component",
     {
         {"levelUpSpawns", 0xd2f22408, "SharedPtr", "null"},
         {"levelUpAction", 0xb0ce1e85, "String", "\"\""},
         {"level", 0x9aeacc13, "i32", "1"},
         {"experience", 0x0590c103, "i32", "0"},
         {"experienceRequiredToLevelUp", 0x2d914b9f, "i32", "1"},
         {"experienceRequiredMultiplierOnLevelUp", 0x281527b8, "float", "1"},
         {"levelUpMaxHealthIncrease", 0x63912878, "float", "0"},
         {"maxHealthIncreaseMultiplierOnLevelUp", 0x995c5b78, "float", "1"},
         {"levelUpMaxStaminaIncrease", 0x1ecaa635, "float", "0"},
         {"maxStaminaIncreaseMultiplierOnLevelUp", 0xbd555c5c, "float", "1"},
     }},
    {"ExperienceComponent", 0xdd0fc903, Kind::Component, "Component", {}},
    {"TalkWithActionDesc", 0x7f4d8647, Kind::Record, nullptr,
     {
         {"action", 0x47cc8c92, "String", "\"\""},
         {"dialogueChoiceId", 0xeb8140c2, "String", "\"\""},
     }},
    {"InteractionComponent", 0xc5e62166, Kind::Component, "Component", {}},
    {"ExitPortalComponent", 0xb0048801, Kind::Component, "Component", {}},
    {"EntrancePortalComponent", 0xa542422e, Kind::Component, "Component", {}},
    {"WaterComponent", 0x996df94f, Kind::Component, "Component", {}},
    {"ScreenTransitionComponent", 0xc86fd829, Kind::Component, "Component", {}},
    {"FocusBoneComponent", 0x4aac3e76, Kind::Component, "Component", {}},
    {"FormationComponent", 0x7f1b8955, Kind::Component, "Component", {}},
    {"MageComponent", 0x2505ece5, Kind::Component, "Component", {}},
    {"HealerComponent", 0xdadb2f8e, Kind::Component, "Component", {}},
    {"CharacterTransformationComponent", 0x7d7a1ac1, Kind::Component, "Component", {}},
    {"CharacterUndoTransformationComponent", 0xfea203b3, Kind::Component, "Component", {}},
    {"SpawnerComponent", 0xe2791e7f, Kind::Component, "Component", {}},
    {"CategoryComponent", 0x7c16d015, Kind::Component, "Component", {}},
    {"LureComponent", 0x282c8b6a, Kind::Component, "Component", {}},
    {"CollisionShapeInfo", 0xf28ce13e, Kind::Record, nullptr,
     {
         {"type", 0x8cde5729, "CollisionShapeType", "Last"},
         {"offset", 0x590acad0, "Vector3", "(0, 0, 0)"},
         {"relative", 0x6e5b37d9, "bool", "false"},
         {"orientation", 0x3680c556, "Quaternion", "(0, 0, 0, 1)"},
         {"boxExtents", 0xfb099679, "Vector3", "(0, 0, 0)"},
         {"radius", 0x3b7c6e5a, "float", "1"},
         {"height", 0xf54de50f, "float", "1"},
     }},
    {"DialogueComponent", 0xbe823ce3, Kind::Component, "Component", {}},
    {"BossComponent", 0xdfdbac28, Kind::Component, "Component", {}},
    {"PhaseComponent", 0x6cbf5792, Kind::Component, "Component", {}},
    {"CycleComponent", 0xcec89fe8, Kind::Component, "Component", {}},
    {"SpawnBoundingBoxComponent", 0xc85c8d82, Kind::Component, "Component",
     {
         {"type", 0x8cde5729, "CollisionShapeType", "Last"},
         {"offset", 0x590acad0, "Vector3", "(0, 0, 0)"},
         {"relative", 0x6e5b37d9, "bool", "false"},
         {"orientation", 0x3680c556, "Quaternion", "(0, 0, 0, 1)"},
         {"halfExtents", 0x22989c41, "Vector3", "(0, 0, 0)"},
         {"radius", 0x3b7c6e5a, "float", "1"},
         {"height", 0xf54de50f, "float", "1"},
     }},
    {"SleepComponent", 0x54a56784, Kind::Component, "Component", {}},
    {"ProjectileComponent", 0x3ede5f76, Kind::Component, "Component", {}},
    {"MineComponent", 0x5844a49e, Kind::Component, "Component", {}},
    {"MineSeekerComponent", 0xed850c0d, Kind::Component, "Component", {}},
    {"GrowthComponent", 0x55b435d7, Kind::Component, "Component", {}},
    {"DigSpotComponent", 0x4a2a2c40, Kind::Component, "Component", {}},
    {"CinematicCameraComponent", 0x45b92f16, Kind::Component, "Component", {}},
    {"DartingComponent", 0x3519cd2d, Kind::Component, "Component", {}},
    {"DefensePointComponent", 0x8850faa9, Kind::Component, "Component", {}},
    {"TreasureLocatorComponent", 0x6721f251, Kind::Component, "Component", {}},
    {"SwarmTargetComponent", 0xafda9356, Kind::Component, "Component", {}},
    {"SwarmComponent", 0x51f09e92, Kind::Component, "Component", {}},
    {"TimeAndWeatherChangerComponent", 0x70967bab, Kind::Component, "Component", {}},
    {"EventSoundComponent", 0x459ec6f6, Kind::Component, "Component", {}},
    {"EldestKingComponent", 0x068f5880, Kind::Component, "Component", {}},
    {"TeleportComponent", 0x2885015e, Kind::Component, "Component", {}},
    {"TransformComponent", 0xbdfe18cb, Kind::Component, "Component",
     {
         {"position", 0x462ce4f5, "Vector3", "(0, 0, 0)"},
         {"orientation", 0x3680c556, "Quaternion", "(0, 0, 0, 1)"},
         {"scale", 0xec462584, "float", "1"},
         {"previousPosition", 0xfa890d0d, "Vector3", "(0, 0, 0)"},
         {"previousOrientation", 0xa457f840, "Quaternion", "(0, 0, 0, 1)"},
     }},
    {"PhysicsComponent", 0xa6e7f97b, Kind::Component, "Component",
     {
         {"ragDollDuration", 0x80959f43, "float", "1"},
         {"ragDollOutBlendDuration", 0xebb9b97a, "float", "0"},
         {"isDynamic", 0x2d6c5974, "bool", "false"},
         {"isOrientationSimulated", 0x665b9db6, "bool", "true"},
         {"isAttachedOnImpact", 0xb9a43854, "bool", "false"},
         {"isDynamicOnTouch", 0xd1b80187, "bool", "false"},
         {"isDynamicOnPickUpCarry", 0x5798a3f4, "bool", "false"},
         {"isWater", 0xf22465e4, "bool", "false"},
         {"isPushingOtherObjectsUp", 0x11514bf8, "bool", "false"},
         {"isGhostCollisionEnabled", 0x97b8dae5, "bool", "false"},
         {"isKinematicDisabledRequested", 0x1c0dd387, "bool", "false"},
         {"solid", 0xa438cdbc, "bool", "true"},
         {"shapes", 0x93dba512, "SharedPtr", "null"},
         {"mass", 0x6c035b66, "float", "0"},
         {"bounciness", 0xc8c2b182, "float", "0.4"},
         {"dynamicFriction", 0x414e753b, "float", "1"},
         {"staticFriction", 0x06b0cfb2, "float", "1"},
         {"linearDamping", 0xa818de36, "float", "0"},
         {"angularDamping", 0x9faa813c, "float", "1"},
         {"maxDepenetrationVelocity", 0xa93c0247, "float", "1"},
         {"sleepThreshold", 0x3b45949d, "float", "0.02"},
         {"impactImpulseTimer", 0xa2e3c8ea, "float", "0"},
         {"propagateDynamicStateOnTouchTimer", 0xf799daff, "float", "0"},
         {"materialName", 0x0540d434, "String", "\"\""},
     }},
    {"HoppingAnimationComponent", 0xa4b6bbb6, Kind::Component, "Component", {}},
    // World records that game types hold.
    {"WorldId", 0x54e47c2d, Kind::Record, nullptr,
     {
         {"identifier", 0x772e836a, "String", "\"\""},
         {"filename", 0x3c0be965, "String", "\"\""},
     }},
    {"CompoundWorldDesc", 0x964bdc11, Kind::Record, nullptr,
     {
         {"worldName", 0xcc26d92f, "String", "\"\""},
         {"index", 0x80736701, "i32", "0"},
         {"count", 0x85d94462, "i32", "0"},
     }},
};

// Two kinds of check are mixed on purpose of control flow: EXPECT records a mismatch and goes on,
// so one run can report many differing fields, while ASSERT guards what the following statements
// dereference or index. A failed ASSERT leaves the whole test, so the rows after that one are not
// examined in that run.
TEST(Schema, EveryGameTypeMatchesItsRow)
{
    // Taken by reference, since copying a row would copy its vector of fields.
    for (const TypeRow& row : kSchema) {
        // Adds the type's name to each failure reported until this iteration ends. Without it, a
        // mismatch inside the loop would not say which row it came from.
        SCOPED_TRACE(row.name);
        const kj::RTTIType* found = kj::findTypeByName(row.name);
        // Must stop here when the name is unknown, because the next statements read through the
        // pointer.
        ASSERT_NE(found, nullptr);
        // Protects the static_cast below, which does no check at run time. Casting a type object
        // that is not a class type would make the later reads of parent and fields undefined.
        ASSERT_TRUE(found->isClass());
        EXPECT_EQ(found->id, row.id);
        // Compares addresses, so the lookup by id has to return the very same type object. If
        // another type were returned for this id, the check would fail even though the id itself
        // matched the row.
        EXPECT_EQ(kj::findTypeByCrc(row.id), found);
        // Expected of each row alike, Records and Components, including those with no fields such
        // as WeaponTrail. That is why it is written here and is not a column of the table.
        EXPECT_FALSE(found->ops.isPlain);
        // The general type object has the name, id and operations; the class view is needed to
        // reach the parent and the field list.
        const auto* type = static_cast<const kj::RTTITypeClass*>(found);

        // Splits on whether the row names a parent, not on its kind, so a Record with a base goes
        // through the first branch too.
        if (row.parent) {
            // The parent's name is read next, so a missing parent has to end the test instead of
            // being dereferenced.
            ASSERT_NE(type->parent, nullptr);
            // Matches the direct parent by text. The parent needs no row of its own: "Component"
            // has none, while "SpawnEntityInfo" does.
            EXPECT_STREQ(type->parent->name, row.parent);
            // For HideComponent the expected chain is HideComponent, Component, ComponentBase,
            // then null. SpawnMultiEntityInfo is a Record, so the test stops after its direct
            // parent; the parent of SpawnEntityInfo is checked by that type's own row.
            if (row.kind == Kind::Component) {
                // Guards the two reads through the grandparent that follow.
                ASSERT_NE(type->parent->parent, nullptr);
                EXPECT_STREQ(type->parent->parent->name, "ComponentBase");
                // ComponentBase must be the root. Putting another reflected base above it would
                // fail here for each Component row.
                EXPECT_EQ(type->parent->parent->parent, nullptr);
            }
        } else {
            // Covers rows such as WorldId, whose parent column is null.
            EXPECT_EQ(type->parent, nullptr);
        }

        // Kept as a reference to the type's own list, because the entry just past the counted ones
        // is read from it after the loop.
        const kj::RTTIFieldList& fields = type->fields();
        // Must be an ASSERT, because the loop runs to the reflected count but also indexes the
        // row. MapMarkerComponent has six rows, indices 0 to 5; a seventh reflected field would
        // make the loop read past the end of the vector. The cast gives both sides the same signed
        // type.
        ASSERT_EQ(fields.count(), int32_t(row.fields.size()));
        // The concrete type is known only through its type object, so the object is made through
        // the type's operations and comes back as an untyped pointer. The test then owns it and
        // must hand it to destroy. Creating it after the count check means that an early exit
        // there leaves no object behind.
        void* fresh = type->ops.instantiate();
        // The last ASSERT in the iteration. From here to destroy the checks are all EXPECT, so a
        // mismatch does not skip the clean-up. A new ASSERT placed between the two would leak the
        // object when it failed.
        ASSERT_NE(fresh, nullptr);
        // One index drives both lists, which is what makes field order part of the check.
        for (int32_t i = 0; i < fields.count(); ++i) {
            // The index starts at 0 and only grows, so converting it to the vector's unsigned
            // index type cannot change its value.
            const FieldRow& expected = row.fields[std::size_t(i)];
            const kj::RTTIField& field = fields[i];
            // Stacks on top of the type's trace, so a failure shows both names, such as
            // HideComponent and hideMax. It is dropped at the end of each pass, and the checks
            // after the loop carry the type's name alone.
            SCOPED_TRACE(expected.name);
            // When a field is inserted in the middle of a type but not in its row, the count check
            // fails first. When two fields merely trade places, the count still agrees and this
            // comparison catches it at both positions.
            EXPECT_STREQ(field.name, expected.name);
            EXPECT_EQ(field.nameCrc, expected.id);
            // Reads through the field's type pointer, which counted entries must have. The closing
            // entry has a null one, so the loop must not run as far as count().
            EXPECT_STREQ(field.type->name, expected.type);
            // True for counted fields even though their attribute lists are empty, so the flag
            // does not tell whether a field has attributes. The closing entry is expected to have
            // it false.
            EXPECT_TRUE(field.ownsAttributes);
            // The table has no column for attributes: each listed field is expected to have none.
            // A field that is given one needs this check changed, not just its row.
            EXPECT_EQ(field.attributes.count(), 0);
            // The offset is in bytes, and arithmetic on a void pointer is not allowed in C++,
            // hence the cast to const char*. The address and the field's type are enough to print
            // the value. For HideComponent, the float at the offset of hideMin must print as "45"
            // and the one at hideMax as "55", so the comparison covers the default and also that
            // the offset leads to a member with that value.
            EXPECT_EQ(kjtest::describeValue(field.type, static_cast<const char*>(fresh) + field.offset), expected.fresh);
        }
        // Indexing at count() is deliberate: the list keeps one more entry than it counts. For
        // MapMarkerComponent that is entry 6, after fields 0 to 5, and for a type without fields
        // it is entry 0, so the closing entry must exist there too.
        const kj::RTTIField& end = fields[fields.count()];
        EXPECT_EQ(end.name, nullptr) << "the table ends with its terminator";
        // Name and type are both null in the closing entry, which sets it apart from the counted
        // fields, whose name and type were both compared with real text above.
        EXPECT_EQ(end.type, nullptr);
        EXPECT_FALSE(end.ownsAttributes);
        // Ends the ownership taken at instantiate, using the same type's operations because
        // deleting through a void pointer would not run the right destructor. It has to come after
        // the loop, whose value checks read from this object.
        type->ops.destroy(fresh);
    }
}

} // namespace
