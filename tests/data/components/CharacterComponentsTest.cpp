// The transform, physics, sensor, hiding, faction, AI, health and stamina components and the
// records they hold: every field through the binary archive, template blocks made into committed
// entities, the shapes' enum, the health change's set, and what copies take of a bound body.
#include "data/components/ComponentTypes.h"

#include "support/ArchiveSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/SchemaSupport.h"
#include "support/NameListSupport.h"
#include "support/RoundTripSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kjtest::expectEveryFieldRoundTrips;
using kjtest::names;

// Builds character components with telling values and follows them through the archive, template
// text, cloning and assignment. Small builders supply spawn lists and capsules, a new object on
// each call, so equal pointers after a copy can only mean sharing. The first test covers the
// fields broadly; later ones look inside containers, cut records out of written bytes, and count
// releases through static state that is reset at the start of the test. The physics test also
// swaps a static hook of PhysicsComponent and puts it back on leaving. The last test goes the
// whole way from template text to an entity found in the database.
template <class T>
kj::SharedPtr<kj::Array<T>> spawnsOf(std::initializer_list<const char*> templates)
{
    auto result = kj::makeShared<kj::Array<T>>();
    // Only the template name is set; the other fields of each entry keep their defaults. An empty
    // list gives an empty array, not a null pointer.
    for (const char* name : templates)
        result->emplace().templateName = name;
    return result;
}

CollisionShapeInfo capsule(float radius, float height)
{
    CollisionShapeInfo shape;
    shape.type = CollisionShapeType::Capsule;
    shape.offset = {0.0f, 0.0f, 0.9f};
    shape.relative = true;
    // 0.7071068 is the sine and cosine of 45 degrees, so the quaternion has length 1: 0.5 + 0.5.
    shape.orientation = {0.0f, 0.0f, 0.7071068f, 0.7071068f};
    // A capsule is described by radius and height; the box extents are filled as well so that the
    // round trip has a value to carry in that field too.
    shape.boxExtents = {0.5f, 0.25f, 2.0f};
    shape.radius = radius;
    shape.height = height;
    return shape;
}

kj::SharedPtr<CollisionShapeInfo> sharedCapsule(float radius, float height)
{
    // Each call allocates its own shape, so two sensors built with the same numbers are still
    // different objects.
    return kj::makeShared<CollisionShapeInfo>(capsule(radius, height));
}

// A field left at its default would come back right even if the archive skipped it, so the values
// lean away from the defaults: isOriginFinalDestination starts true and is set false, masterEntity
// starts at -1 and becomes 30. A new field needs such a value here to be tested in earnest.
TEST(CharacterBinary, EveryFieldOfEveryTypeRoundTrips)
{
    CollisionShapeInfo shape = capsule(0.4f, 1.6f);
    expectEveryFieldRoundTrips(shape);

    TransformComponent transform;
    transform.position = {1.0f, 2.0f, 3.0f};
    transform.orientation = {0.0f, 0.0f, 1.0f, 0.0f};
    transform.scale = 2.5f;
    transform.previousPosition = {1.0f, 2.0f, 2.5f};
    transform.previousOrientation = {0.0f, 1.0f, 0.0f, 0.0f};
    transform.localPointOffset = {9.0f, 9.0f, 9.0f};
    expectEveryFieldRoundTrips(transform);

    FactionComponent faction;
    faction.ownFactions = names({"RoundTripOwn"});
    // Two names, one of them also in the own list: the lists differ in length and may share a name
    // without being merged.
    faction.hostileFactions = names({"RoundTripHostile", "RoundTripOwn"});
    faction.fleeFromFactions = names({"RoundTripFlee"});
    faction.masterFactions = names({"RoundTripMaster"});
    faction.friendFactions = names({"RoundTripFriend"});
    expectEveryFieldRoundTrips(faction);

    FollowComponent follow;
    follow.maxFollowers = 4;
    follow.factions = names({"RoundTripFollowers"});
    follow.spawns = spawnsOf<SpawnEntityInfo>({"Sparkles"});
    // Sensors of this kind sit behind a shared pointer, hence the shared builder; the health
    // change further down holds its sensor inline and takes a plain capsule.
    follow.sensor = sharedCapsule(3.0f, 1.0f);
    expectEveryFieldRoundTrips(follow);

    StompComponent stomp;
    stomp.sensor = sharedCapsule(2.0f, 0.5f);
    expectEveryFieldRoundTrips(stomp);

    SightComponent sight;
    sight.sensor = sharedCapsule(12.0f, 1.0f);
    sight.interactionSensor = sharedCapsule(2.0f, 1.0f);
    sight.fieldOfVision = 120.0f;
    expectEveryFieldRoundTrips(sight);

    HideComponent hide;
    hide.hideMin = 30.0f;
    hide.hideMax = 35.0f;
    hide.hideShadow = 25.0f;
    hide.hideValue = 0.5f;
    hide.nearHideInvisibleDistance = 1.0f;
    hide.nearHideVisibleDistance = 2.0f;
    hide.physicsOn = 20.0f;
    hide.physicsOff = 22.0f;
    hide.isOpacityHidingEnabled = false;
    hide.isScaleHidingEnabled = true;
    hide.isVerticalHidingEnabled = true;
    expectEveryFieldRoundTrips(hide);

    HealthChangeComponent change;
    change.physicalOriginatorId = 4;
    change.physicalOriginatorPosition = {1.0f, 1.0f, 1.0f};
    change.logicalOriginatorId = 5;
    change.logicalOriginatorPosition = {2.0f, 2.0f, 2.0f};
    change.logicalOriginatorFactions.set(3);
    // One low and one high bit. Counted in 32-bit words, 319 is the last bit of word 9 (9 * 32 +
    // 31), so a set cut short would lose it while still keeping bit 3.
    change.logicalOriginatorFactions.set(319);
    change.targetId = 6;
    change.knockback = 0.0f;
    change.amount = -10.0f;
    change.blastWaveSpeed = 7.0f;
    change.blastWaveCurrentDistance = 1.5f;
    change.expirationTime = 2.0f;
    change.secondsToRefresh = 0.25f;
    change.persistentRefreshDelay = 0.5f;
    change.dieOnImpact = true;
    change.disableOnImpact = true;
    change.isFriendlyFireForced = true;
    change.isImpactImpulseFromPhysicalOriginator = true;
    change.isCritical = true;
    change.isDamagingOwner = true;
    change.isDamagingCharacters = false;
    change.hitSoundAffectorName = "axe";
    change.affectedEntities.insert(3);
    change.affectedEntities.insert(7);
    change.impactSpawns = spawnsOf<SpawnEntityInfo>({"Splinters"});
    change.sensor = capsule(0.3f, 0.8f);
    expectEveryFieldRoundTrips(change);

    // Built before the status because it becomes an entry of the status's aggro list, and the
    // status in turn goes into the AI component. Each level is checked alone first, so a failure
    // shows up at the innermost type that causes it.
    AggroListItem aggro;
    aggro.entityId = 12;
    aggro.factions.set(2);
    aggro.threateningTimer = 6.0f;
    aggro.removalTimer = 2.0f;
    aggro.hitCount = 2;
    aggro.retaliationCountdown = 3;
    aggro.isAggroedAt = true;
    aggro.isPlayer = true;
    expectEveryFieldRoundTrips(aggro);

    AIControlStatus status;
    status.isInited = true;
    status.origin = {10.0f, 20.0f};
    status.originOrientation = {0.0f, 0.0f, 1.0f, 0.0f};
    status.currentAngle = {0.5f, 0.1f};
    status.targetAngle = {1.0f, -0.1f};
    status.savedEnemyPosition = {3.0f, 4.0f, 5.0f};
    // The position is optional, so the vector type is spelled out; assigning it also makes the
    // field hold a value.
    status.originalPosition = kj::Vector2<float>{7.0f, 8.0f};
    status.wasAttacked = true;
    status.preventWander = true;
    status.isOriginFinalDestination = false;
    status.isOriginDynamic = true;
    status.isThreatenTurnedTowardsEnemy = true;
    status.hasLeftDefensePoint = true;
    status.secondsToNewDirection = 1.0f;
    status.secondsToWalk = 2.0f;
    status.secondsToReaction = 0.4f;
    status.moveSpeedMultiplier = 0.6f;
    status.secondsStuck = 3.0f;
    status.secondsStuckJumping = 4.0f;
    status.secondsTryingToAttack = 5.0f;
    status.secondsInactive = 6.0f;
    status.prevDistance = 12.5f;
    status.totalRadiusEnemyAndAI = 1.25f;
    status.currentRoadTravelingOffset = -0.5f;
    status.roadWalkingDirection = 1;
    status.aggroList.append(aggro);
    // A second entry with only its id set, so the list holds one full and one nearly default
    // element.
    status.aggroList.emplace().entityId = 13;
    status.masterEntity = 30;
    status.masterEntityStored = 31;
    status.formationSlotType = "Flank";
    expectEveryFieldRoundTrips(status);

    AIControlComponent ai;
    ai.wanderDistance = 10.0f;
    ai.waitTimeRange = {0.5f, 1.0f};
    ai.walkTimeRange = {1.0f, 5.0f};
    ai.turnSpeed = 3.0f;
    ai.wander = false;
    ai.aggressive = true;
    ai.isLeavingDefensePointAllowed = true;
    ai.isRespawnableByMage = true;
    ai.isReturningToOriginalPositionAllowed = true;
    ai.aggroDistance = 25.0f;
    ai.defenseDistance = 3.0f;
    ai.attackAccuracy = 0.5f;
    ai.attackPrimaryRange = {2.0f, 4.0f};
    ai.verticalAimAngleMultiplier = 0.5f;
    ai.weaponPosition = {0.5f, 0.0f, 1.5f};
    ai.sightBone = "Head";
    ai.sightFOV = 90.0f;
    ai.alwaysInSightDistance = 2.0f;
    ai.permittedRoads.append("Old Road");
    // The status is stored inline, so the component's archive has to carry the whole nested
    // record, aggro list included.
    ai.s = status;
    expectEveryFieldRoundTrips(ai);

    PhysicsComponent physics;
    physics.ragDollDuration = 2.0f;
    physics.ragDollOutBlendDuration = 0.5f;
    physics.isDynamic = true;
    physics.isOrientationSimulated = false;
    physics.isAttachedOnImpact = true;
    physics.isDynamicOnTouch = true;
    physics.isDynamicOnPickUpCarry = true;
    physics.isWater = true;
    physics.isPushingOtherObjectsUp = true;
    physics.isGhostCollisionEnabled = true;
    physics.isKinematicDisabledRequested = true;
    physics.solid = false;
    // The table is reached through a shared pointer, so it has to exist before the first insert.
    // Two shapes under different names go in, enough to show a table that keeps just one entry.
    physics.shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
    physics.shapes->insert("Body", capsule(0.5f, 1.0f));
    physics.shapes->insert("Damageable", capsule(0.6f, 1.2f));
    physics.mass = 70.0f;
    physics.bounciness = 0.1f;
    physics.dynamicFriction = 0.5f;
    physics.staticFriction = 0.6f;
    physics.linearDamping = 0.2f;
    physics.angularDamping = 0.3f;
    physics.maxDepenetrationVelocity = 4.0f;
    physics.sleepThreshold = 0.05f;
    physics.impactImpulseTimer = 0.75f;
    physics.propagateDynamicStateOnTouchTimer = 0.25f;
    physics.materialName = "Wood";
    expectEveryFieldRoundTrips(physics);

    // Made ahead of the health component, which takes it as an element of its action list; the
    // display record that follows goes into the list of last health changes in the same way.
    TakeDamageAction takeDamage;
    takeDamage.action = "Flinch";
    takeDamage.damageThreshold = 5.0f;
    expectEveryFieldRoundTrips(takeDamage);

    HealthChangeDisplayInfo display;
    display.hitPosition = {1.0f, 2.0f, 3.0f};
    display.dealerId = 8;
    display.timer = 0.25f;
    display.amount = -15.0f;
    display.at = 85.0f;
    display.frameCount = 3;
    display.isAccumulating = false;
    display.isHitPositionForced = true;
    display.isCriticalHit = true;
    expectEveryFieldRoundTrips(display);

    HealthComponent health;
    health.health = 80.0f;
    health.healthDamageTaken = 10.0f;
    health.healthDamageTakenVisualization = 5.0f;
    health.deathTimer = 3.0f;
    health.healthDrain = 0.5f;
    health.healthDrainRange = {1.0f, 3.0f};
    health.waterBreathingDamagePerSecond = 2.0f;
    health.armor = 20.0f;
    health.armorDamageTaken = 4.0f;
    health.invulnerable = true;
    health.unhealable = true;
    // Starts true, so false is the value that proves the field is stored.
    health.removeEntityAfterDeath = false;
    health.isHealthDrainRangeEnabled = true;
    health.isLootDropEnabled = true;
    health.isNowDead = true;
    health.isDeathSpawnOrientationZero = true;
    health.isDeathSpawnImpulseRandomized = false;
    health.isDeathSpawnPositionOrientationRandomized = false;
    health.isDeathSpawnUsingOriginatorLinearAngularVelocity = true;
    health.lastHealthChanges.append(display);
    // The element type differs between the lists: the take-damage and death lists hold
    // SpawnMultiEntityInfo, the armour and heal lists SpawnEntityInfo. The builder's template
    // argument has to match the member.
    health.primaryTakeDamageSpawns = spawnsOf<SpawnMultiEntityInfo>({"Blood"});
    health.secondaryTakeDamageSpawns = spawnsOf<SpawnMultiEntityInfo>({"Fur"});
    health.tertiaryTakeDamageSpawns = spawnsOf<SpawnMultiEntityInfo>({"Dust"});
    health.takeArmorDamageSpawns = spawnsOf<SpawnEntityInfo>({"Sparks"});
    health.healSpawns = spawnsOf<SpawnEntityInfo>({"Glow"});
    health.primaryDeathSpawns = spawnsOf<SpawnMultiEntityInfo>({"Bones"});
    health.secondaryDeathSpawns = spawnsOf<SpawnMultiEntityInfo>({"Pelt"});
    health.tertiaryDeathSpawns = spawnsOf<SpawnMultiEntityInfo>({"Smoke"});
    health.delayedDeathSpawns = spawnsOf<SpawnMultiEntityInfo>({"Crows"});
    health.takeDamageActions = kj::makeShared<kj::Array<TakeDamageAction>>();
    health.takeDamageActions->append(takeDamage);
    health.takeDamageSetFlags = names({"WolfHurt"});
    health.deathSetFlags = names({"WolfDead"});
    health.delayedDeathSetFlags = names({"WolfGone"});
    expectEveryFieldRoundTrips(health);

    StaminaComponent stamina;
    stamina.staminaSpent = 10.0f;
    stamina.regenerationPerSecond = 5.0f;
    stamina.exhaustionDuration = 2.0f;
    stamina.maxStaminaSpent = 1.0f;
    stamina.stamina = 120.0f;
    stamina.maxStaminaRegenerationPerSecond = 0.5f;
    expectEveryFieldRoundTrips(stamina);

    EatComponent eat;
    eat.sensor = sharedCapsule(1.0f, 0.5f);
    eat.duration = 4.0f;
    eat.timer = 1.5f;
    expectEveryFieldRoundTrips(eat);

    CollisionDamageComponent collision;
    collision.affectedEntityIds.append(9);
    collision.logicalOriginatorId = 2;
    collision.internalDamage = 5.0f;
    collision.dealDamage = 12.0f;
    collision.isActive = true;
    collision.hitCount = 1;
    expectEveryFieldRoundTrips(collision);

    SpawnBoundingBoxComponent box;
    box.type = CollisionShapeType::Box;
    box.offset = {0.0f, 0.0f, 1.0f};
    box.relative = true;
    box.orientation = {0.0f, 0.0f, 1.0f, 0.0f};
    box.halfExtents = {2.0f, 1.0f, 1.0f};
    box.radius = 3.0f;
    box.height = 2.0f;
    expectEveryFieldRoundTrips(box);
}

// The contents behind the counts and pointers that the field check sees only in outline.
TEST(CharacterBinary, NestedContainersComeBackWithTheirContents)
{
    AIControlComponent ai;
    ai.s.aggroList.emplace().entityId = 21;
    // This entry gets a faction bit but no id, so after reading it must show bit 300 together with
    // the default id of -1. That also proves the two entries are not mixed up.
    ai.s.aggroList.emplace().factions.set(300);
    ai.s.originalPosition = kj::Vector2<float>{3.0f, 4.0f};
    HealthChangeComponent change;
    change.affectedEntities.insert(3);
    change.affectedEntities.insert(7);
    PhysicsComponent physics;
    physics.shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();
    physics.shapes->insert("Body", capsule(0.5f, 1.8f));

    // Read into a fresh object, so whatever it holds beyond the defaults came out of the bytes.
    AIControlComponent aiBack;
    kjtest::readValue(kjtest::writeValue(ai), aiBack);
    ASSERT_EQ(aiBack.s.aggroList.count(), 2);
    EXPECT_EQ(aiBack.s.aggroList[0].entityId, 21);
    EXPECT_TRUE(aiBack.s.aggroList[1].factions.test(300));
    EXPECT_EQ(aiBack.s.aggroList[1].entityId, -1);
    ASSERT_TRUE(aiBack.s.originalPosition.hasValue());
    EXPECT_EQ(aiBack.s.originalPosition.value().y, 4.0f);

    HealthChangeComponent changeBack;
    // Put in before reading: if the reader merely added to the set, 99 would survive and the count
    // would be 3 instead of 2.
    changeBack.affectedEntities.insert(99);
    kjtest::readValue(kjtest::writeValue(change), changeBack);
    EXPECT_EQ(changeBack.affectedEntities.count(), 2);
    EXPECT_TRUE(changeBack.affectedEntities.contains(3));
    EXPECT_TRUE(changeBack.affectedEntities.contains(7));
    EXPECT_FALSE(changeBack.affectedEntities.contains(99)) << "the set is replaced";

    PhysicsComponent physicsBack;
    kjtest::readValue(kjtest::writeValue(physics), physicsBack);
    ASSERT_TRUE(physicsBack.shapes);
    const CollisionShapeInfo* body = physicsBack.shapes->find("Body");
    // Stops the test here when the name is not found, since the next lines go through the pointer.
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, CollisionShapeType::Capsule);
    EXPECT_EQ(body->height, 1.8f);
}

// The object bytes of a written value with only the field records whose names are kept.
kjtest::Bytes keepOnly(const kjtest::Bytes& object, std::initializer_list<const char*> kept)
{
    kjtest::Bytes records;
    uint32_t count = 0;
    // The first 8 bytes are a 4-byte head and the record count. Each record after them is a 4-byte
    // id, a 4-byte size and then that many bytes. With a 4-byte value the first record fills bytes
    // 8 to 19 and the next begins at 20. The bytes must be a well-formed object, as the sizes
    // found in them steer the walk.
    for (std::size_t at = 8; at < object.size();) {
        uint32_t id, size;
        // Copied out byte by byte because a record may start at an offset that is not aligned for
        // a 32-bit read.
        std::memcpy(&id, &object[at], 4);
        std::memcpy(&size, &object[at + 4], 4);
        bool keep = false;
        // Records carry no names, only the CRC-32 of the field's name, so the kept names are
        // hashed for the comparison. A name that matches no record is passed over silently.
        for (const char* name : kept)
            keep = keep || id == kj::crc32(name);
        if (keep) {
            auto first = object.begin() + std::ptrdiff_t(at);
            // The record is taken whole, its 8 bytes of id and size included, so it stays readable
            // on its own.
            records.insert(records.end(), first, first + std::ptrdiff_t(8 + size));
            ++count;
        }
        // The step is the same for kept and dropped records; the size does not count the 8 bytes
        // in front of the value.
        at += 8 + size;
    }
    // The head is passed on unchanged, but the count is written anew: it has to agree with the
    // records that really follow.
    return kjtest::Builder().raw(kjtest::Bytes(object.begin(), object.begin() + 4)).u32(count).raw(records).bytes;
}

// Fields a stored object lacks keep the defaults of a fresh one; the others read as written.
TEST(CharacterBinary, FieldsAStoredObjectLacksKeepTheirDefaults)
{
    AIControlStatus status;
    status.masterEntity = 44;
    status.isOriginFinalDestination = false;
    status.aggroList.emplace().hitCount = 2;
    // Set and written, then cut out by the filter below. Reading an empty string back shows that
    // the field was missing, not that it had been empty at the source.
    status.formationSlotType = "Flank";
    kjtest::Bytes all = kjtest::writeValue(status);
    AIControlStatus read;
    // prevDistance is kept although it was not set, so its infinite default makes the trip through
    // the bytes as well.
    kjtest::readValue(keepOnly(all, {"masterEntity", "isOriginFinalDestination", "aggroList", "prevDistance"}), read);
    EXPECT_EQ(read.masterEntity, 44);
    EXPECT_FALSE(read.isOriginFinalDestination);
    ASSERT_EQ(read.aggroList.count(), 1);
    EXPECT_EQ(read.aggroList[0].hitCount, 2);
    EXPECT_EQ(read.formationSlotType, "") << "missing, so fresh";
    EXPECT_EQ(read.masterEntityStored, -1);
    EXPECT_TRUE(std::isinf(read.prevDistance));

    TransformComponent moved;
    moved.position = {1.0f, 2.0f, 3.0f};
    moved.orientation = {0.0f, 0.0f, 1.0f, 0.0f};
    moved.scale = 4.0f;
    TransformComponent pose;
    // Only the position survives the cut. The source was turned and scaled to 4, so the identity
    // orientation (w = 1) and the scale of 1 found below can only be the defaults of the object
    // read into.
    kjtest::readValue(keepOnly(kjtest::writeValue(moved), {"position"}), pose);
    EXPECT_EQ(pose.position.z, 3.0f);
    EXPECT_EQ(pose.orientation.w, 1.0f);
    EXPECT_EQ(pose.scale, 1.0f);
    EXPECT_EQ(pose.previousOrientation.w, 1.0f);
}

TEST(CollisionShapeType, LastIsTheShapeOfNoneAndTravelsByName)
{
    // Pins the numbering: the shapes run from 0 to 3 and Last follows as 4. Inserting a shape in
    // between moves these numbers and fails here.
    EXPECT_EQ(int(CollisionShapeType::Sphere), 0);
    EXPECT_EQ(int(CollisionShapeType::Plane), 3);
    EXPECT_EQ(int(CollisionShapeType::Last), 4);
    EXPECT_EQ(CollisionShapeInfo().type, CollisionShapeType::Last);
    EXPECT_EQ(SpawnBoundingBoxComponent().type, CollisionShapeType::Last);
    EXPECT_EQ(HealthChangeComponent().sensor.type, CollisionShapeType::Last) << "no hit test until a shape is set";

    // In an archive a value is the CRC-32 of its name: Last reads back as Last, over a set type.
    for (CollisionShapeType value : {CollisionShapeType::Last, CollisionShapeType::Plane, CollisionShapeType::Box}) {
        CollisionShapeInfo shape;
        shape.type = value;
        kjtest::Bytes bytes = kjtest::writeValue(shape);
        // The bytes to look for, hashed from the name spelled out here, so renaming an enumerator
        // in the archive is noticed even if writing and reading still agree with each other.
        const uint32_t nameId = kj::crc32(value == CollisionShapeType::Last    ? "Last"
                                          : value == CollisionShapeType::Plane ? "Plane"
                                                                               : "Box");
        bool found = false;
        // Tries every byte offset, since the test does not assume where in the record the value
        // lies. The bound keeps the 4-byte comparison inside the buffer.
        for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
            found = found || std::memcmp(&bytes[at], &nameId, 4) == 0;
        EXPECT_TRUE(found) << int(value);
        CollisionShapeInfo back;
        // A fresh shape already has the type Last. Starting from Sphere, the case of Last passes
        // only if the reader really writes the field.
        back.type = CollisionShapeType::Sphere;
        kjtest::readValue(bytes, back);
        EXPECT_EQ(back.type, value);
    }

    // Template text names the enumerator too. Crate asks for Last outright, although it is the
    // default, so the parser must accept the word as a value.
    auto library = kjtest::loadText("Crate { SpawnBoundingBoxComponent { type = Last radius = 2 } }\n"
                                    "Floor { SpawnBoundingBoxComponent { type = Plane } }\n");
    EXPECT_EQ(kjtest::prototypeOf<SpawnBoundingBoxComponent>(library->getTemplate("Crate"))->type,
              CollisionShapeType::Last);
    EXPECT_EQ(kjtest::prototypeOf<SpawnBoundingBoxComponent>(library->getTemplate("Floor"))->type,
              CollisionShapeType::Plane);
}

TEST(HealthChange, TheAffectedSetStartsEmptyWithRoomForFour)
{
    // Two ways to make the component, by constructor and by the type's instantiate; the room for
    // four must be there in both.
    HealthChangeComponent made;
    auto* instantiated =
        static_cast<HealthChangeComponent*>(kj::typeOf<HealthChangeComponent>()->ops.instantiate());
    for (const HealthChangeComponent* change : {&made, instantiated}) {
        EXPECT_EQ(change->affectedEntities.count(), 0);
        EXPECT_EQ(change->affectedEntities.capacity(), 4);
    }
    for (int id = 1; id <= 4; ++id)
        made.affectedEntities.insert(id);
    EXPECT_EQ(made.affectedEntities.capacity(), 4) << "four ids fit without growing";
    // The fifth id is one more than fits, and the capacity doubles from 4 to 8.
    made.affectedEntities.insert(5);
    EXPECT_EQ(made.affectedEntities.capacity(), 8);
    // Made by the type's instantiate, so it is given back to the type's destroy.
    kj::typeOf<HealthChangeComponent>()->ops.destroy(instantiated);

    // The run-time members the rules start from.
    HealthChangeComponent fresh;
    EXPECT_TRUE(fresh.isActive);
    EXPECT_FALSE(fresh.hasSweepPose);
    EXPECT_FALSE(fresh.isWeaponSwing);
    // No geometry yet: the query shape begins without one, in line with a sensor whose type is
    // still Last.
    EXPECT_FALSE(fresh.sensorQueryShape.geometry);
    EXPECT_EQ(fresh.sensorQueryShape.queryMask, 0xFFF7FFFFu);
    EXPECT_EQ(fresh.sensorQueryShape.physicsId, -1);
    EXPECT_EQ(fresh.sensorQueryShape.familyId, -1);
    EXPECT_TRUE(fresh.sensorQueryShape.includeStatic && fresh.sensorQueryShape.includeDynamic);
    // Orientations begin as the identity, w = 1, not as all zeros, which would be no rotation at
    // all.
    EXPECT_EQ(fresh.sensorQueryShape.orientation.w, 1.0f);
    EXPECT_EQ(fresh.lastSweepOrientation.w, 1.0f);
}

// Copies of the components: lists, sensors and their shapes shared; sets, arrays and inline
// records copied; run-time members carried along.
TEST(CharacterCopy, SharedMembersAreSharedAndTheRestCopied)
{
    // Stands in for an engine shape. Just its address matters: the test compares the pointer and
    // the deleter below does not touch what it points to.
    alignas(8) static char shapeStorage[8];
    auto* engineShape = reinterpret_cast<kj::PhysicsShape*>(shapeStorage);
    // Static so that the deleter, a lambda without captures, can reach it.
    static int shapeReleases;
    shapeReleases = 0; // counted afresh when the test runs again
    // On the heap because the test has to end the source's life before the clone's.
    FollowComponent* source = new FollowComponent;
    source->factions = names({"CopyFollowers"});
    source->spawns = spawnsOf<SpawnEntityInfo>({"Hearts"});
    source->sensor = sharedCapsule(4.0f, 1.0f);
    // The deleter counts instead of freeing, which makes the moment the last owner lets go
    // visible.
    source->sensorShape.attachControlBlock(engineShape, [](void*) { ++shapeReleases; });
    source->factionBits.set(17);

    kj::AutoPtr<kj::ComponentBase> clone = source->clone();
    auto& follow = static_cast<FollowComponent&>(*clone);
    EXPECT_EQ(follow.factions.get(), source->factions.get());
    EXPECT_EQ(follow.spawns.get(), source->spawns.get());
    EXPECT_EQ(follow.sensor.get(), source->sensor.get());
    EXPECT_EQ(follow.sensorShape.get(), engineShape);
    EXPECT_TRUE(follow.factionBits.test(17));
    // From here the clone is the only owner: the use count falls to 1, the shape is not yet
    // released and the list is still readable.
    delete source;
    EXPECT_EQ(shapeReleases, 0) << "the clone still holds the shape";
    EXPECT_EQ(follow.factions.useCount(), 1);
    EXPECT_EQ((*follow.factions)[0], "CopyFollowers");
    // Ends the last owner, so the count goes from 0 to 1. The reference follow points into the
    // clone and must not be used after this line.
    clone.reset();
    EXPECT_EQ(shapeReleases, 1);

    HealthChangeComponent change;
    change.affectedEntities.insert(8);
    change.soundedMaterials.append("metal");
    change.sensor = capsule(0.2f, 0.4f);
    change.sensorQueryShape.geometry = kj::makeShared<kj::SphereGeometry>(0.2f);
    change.isActive = false;
    HealthChangeComponent copy;
    copy = change;
    // The source is changed after the assignment: it now holds 8 and 9 and a radius of 5, while
    // the copy must stay at the single id 8 and 0.2. A shared set or sensor would show the later
    // values.
    change.affectedEntities.insert(9);
    change.sensor.radius = 5.0f;
    EXPECT_EQ(copy.affectedEntities.count(), 1);
    EXPECT_TRUE(copy.affectedEntities.contains(8));
    EXPECT_EQ(copy.soundedMaterials.count(), 1);
    EXPECT_EQ(copy.sensor.radius, 0.2f);
    // The geometry is the exception among these members: the pointer is equal, so both components
    // refer to one object.
    EXPECT_EQ(copy.sensorQueryShape.geometry.get(), change.sensorQueryShape.geometry.get());
    EXPECT_FALSE(copy.isActive);

    AIControlComponent ai;
    ai.s.aggroList.emplace().entityId = 3;
    ai.s.secondsStuck = 2.0f;
    kj::AutoPtr<kj::ComponentBase> aiClone = ai.clone();
    // Changed after cloning; the clone must still say 3.
    ai.s.aggroList[0].entityId = 4;
    const auto& cloned = static_cast<const AIControlComponent&>(*aiClone);
    ASSERT_EQ(cloned.s.aggroList.count(), 1);
    EXPECT_EQ(cloned.s.aggroList[0].entityId, 3) << "the status is the clone's own";
    EXPECT_EQ(cloned.s.secondsStuck, 2.0f);
}

// The engine objects a physics component held when it was released.
struct PhysicsRelease {
    // Plain pointers, used as identities to compare and print; the record owns nothing and keeps
    // nothing alive.
    const kj::PhysicsContext* context;
    const kj::PhysicsMaterial* material;
    const kj::PhysicsBody* staticBody;
    const kj::PhysicsBody* dynamicBody;
    const kj::PhysicsBody* body;
    // Compares all five pointers, so a release counts as expected only if each object belongs to
    // the right component.
    bool operator==(const PhysicsRelease&) const = default;
    // GoogleTest finds this by its name and argument type, and a failed comparison of the lists
    // then prints the named pointers instead of raw bytes.
    friend void PrintTo(const PhysicsRelease& release, std::ostream* out)
    {
        *out << "{context " << release.context << ", material " << release.material << ", static "
             << release.staticBody << ", dynamic " << release.dynamicBody << ", body " << release.body << "}";
    }
};

// A physics component bound to a body: a clone starts unbound, an assignment keeps the
// destination's own engine objects, and only a bound component has them released, once each.
TEST(PhysicsBinding, ABodyNeverHasTwoOwners)
{
    // Five distinct addresses that pose as engine objects. Nothing in the test looks behind them,
    // and the hook below takes the place of a release that might.
    alignas(8) static char objects[5][8];
    auto* context = reinterpret_cast<kj::PhysicsContext*>(objects[0]);
    auto* material = reinterpret_cast<kj::PhysicsMaterial*>(objects[1]);
    auto* dynamicBody = reinterpret_cast<kj::PhysicsBody*>(objects[2]);
    auto* otherMaterial = reinterpret_cast<kj::PhysicsMaterial*>(objects[3]);
    auto* otherBody = reinterpret_cast<kj::PhysicsBody*>(objects[4]);
    static std::vector<PhysicsRelease> released;
    released.clear();
    struct RestoreBinding {
        // Saves the hook when restore is declared, which must come before the next statement
        // replaces it. The destructor puts it back on every way out of the test, and after the
        // components of the inner blocks are gone, so those still meet the recording hook.
        PhysicsComponent::ReleaseBinding previous = PhysicsComponent::s_releaseBinding;
        ~RestoreBinding() { PhysicsComponent::s_releaseBinding = previous; }
    } restore;
    PhysicsComponent::s_releaseBinding = [](PhysicsComponent& component) noexcept {
        // The pointers are recorded first, since the lines after this clear them.
        released.push_back({component.physicsContext.get(), component.material.get(), component.staticBody.get(),
                            component.dynamicBody.get(), component.body.get()});
        component.material = nullptr;
        component.staticBody = nullptr;
        component.dynamicBody = nullptr;
        component.body = nullptr;
        // Cleared along with the rest, so the component counts as unbound once released; a missing
        // context means no release, as the end of the test shows.
        component.physicsContext = nullptr;
    };

    {
        PhysicsComponent bound;
        bound.physicsContext = context;
        bound.material = material;
        bound.dynamicBody = dynamicBody;
        // The general pointer repeats the specific one: here the dynamic body, in the other
        // component the static body.
        bound.body = dynamicBody;
        bound.mass = 5.0f;
        bound.shapes = kj::makeShared<kj::Hash<kj::String, CollisionShapeInfo, uint16_t>>();

        // Mass and the shape table come over, the engine pointers do not. Had the clone taken
        // them, its end would release a body that the source still uses.
        kj::AutoPtr<kj::ComponentBase> clone = bound.clone();
        auto& copy = static_cast<PhysicsComponent&>(*clone);
        EXPECT_EQ(copy.physicsContext, nullptr);
        EXPECT_EQ(copy.material, nullptr);
        EXPECT_EQ(copy.staticBody, nullptr);
        EXPECT_EQ(copy.dynamicBody, nullptr);
        EXPECT_EQ(copy.body, nullptr);
        EXPECT_EQ(copy.mass, 5.0f);
        EXPECT_EQ(copy.shapes.get(), bound.shapes.get()) << "the shape table is shared";

        // Bound in its own right, with a different material and a static body in place of a
        // dynamic one, so each pointer shows whose it is after the copy.
        PhysicsComponent other;
        other.physicsContext = context;
        other.material = otherMaterial;
        other.staticBody = otherBody;
        other.body = otherBody;
        kj::typeOf<PhysicsComponent>()->ops.copy(&other, &bound);
        EXPECT_EQ(other.mass, 5.0f);
        EXPECT_EQ(other.material, otherMaterial);
        EXPECT_EQ(other.staticBody, otherBody);
        // Stays null although the source has a dynamic body. Taking it would leave one body with
        // two components that each release it.
        EXPECT_EQ(other.dynamicBody, nullptr);
        EXPECT_EQ(other.body, otherBody);
        EXPECT_EQ(other.physicsContext, context);

        // Ended while the recording hook is in place, so a release would leave an entry in the
        // list.
        clone.reset();
        EXPECT_TRUE(released.empty()) << "an unbound clone has nothing to release";
    }
    // Destroyed in reverse order, each with its own objects.
    EXPECT_EQ(released, (std::vector<PhysicsRelease>{{context, otherMaterial, otherBody, nullptr, otherBody},
                                                     {context, material, nullptr, dynamicBody, dynamicBody}}));

    // Without a context there is nothing to release, whatever else is set.
    released.clear();
    {
        // Everything but the context is set. The list must stay empty when this component goes,
        // which shows that the context alone decides.
        PhysicsComponent loose;
        loose.material = otherMaterial;
        loose.staticBody = otherBody;
        loose.body = otherBody;
    }
    EXPECT_TRUE(released.empty());
}

using CharacterTemplates = kjtest::DatabaseTest;

// A block of each component, parsed, instantiated into an entity and committed.
TEST_F(CharacterTemplates, EachComponentFromItsBlockToACommittedEntity)
{
    // One block for each of the 14 components, with just a few fields set in each. What is left
    // out is checked further down against the defaults, so a new default has to be changed there
    // too.
    auto library = kjtest::loadText(
        "Wolf {\n"
        "  TransformComponent { position = (1, 2, 3) scale = 1.5 orientation = (0, 0, 90) }\n"
        "  FactionComponent { ownFactions = ['TemplateWolves'] hostileFactions = ['TemplateSheep'] }\n"
        "  FollowComponent { maxFollowers = 2 factions = ['TemplateWolves'] sensor = { type = Sphere radius = 6 } }\n"
        "  StompComponent { sensor = { type = Sphere radius = 1.5 } }\n"
        "  SightComponent { sensor = { type = Capsule radius = 20 height = 4 } fieldOfVision = 200 }\n"
        "  HideComponent { hideMin = 60 hideMax = 70 isScaleHidingEnabled = true }\n"
        "  HealthChangeComponent { amount = -10 sensor = { type = Box boxExtents = (0.5, 0.5, 1) } }\n"
        "  AIControlComponent { aggressive = true permittedRoads = ['North Road'] }\n"
        "  PhysicsComponent { isDynamic = true mass = 40 materialName = 'Fur'\n"
        "                     shapes = { 'Body' : { type = Capsule radius = 0.4 height = 1.2 } } }\n"
        "  HealthComponent { health = 60 takeDamageActions = [ { action = 'Yelp' damageThreshold = 5 } ]\n"
        "                    deathSetFlags = ['WolfSlain'] }\n"
        "  StaminaComponent { stamina = 80 regenerationPerSecond = 10 }\n"
        "  EatComponent { sensor = { type = Sphere radius = 0.8 } duration = 3 }\n"
        "  CollisionDamageComponent { dealDamage = 7 }\n"
        "  SpawnBoundingBoxComponent { type = Box halfExtents = (1, 0.5, 0.5) }\n"
        "}\n");
    // The entity is built within the fixture's transaction under id 40, and the lookup by that id
    // comes after the commit.
    library->getTemplate("Wolf")->instantiate(transaction(), 40);
    transaction().commit();
    kj::Entity* wolf = kj::EntityDatabase::findEntity(40);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->componentCount(), 14);

    const auto* transform = wolf->getComponent<TransformComponent>();
    EXPECT_EQ(transform->position.y, 2.0f);
    EXPECT_EQ(transform->scale, 1.5f);
    // The text gives angles in degrees, the component holds a quaternion: 90 degrees about z makes
    // w = cos(45°) = 0.7071. The conversion goes through rounding, hence the tolerance.
    EXPECT_NEAR(transform->orientation.w, 0.7071068f, 1e-5f);
    const auto* faction = wolf->getComponent<FactionComponent>();
    // The text has faction names; the committed component also has them as bits, numbered by
    // faction. The test asks for the number by name instead of relying on a fixed one.
    EXPECT_TRUE(faction->ownFactionBits.test(factionNumber("TemplateWolves")));
    EXPECT_TRUE(faction->hostileFactionBits.test(factionNumber("TemplateSheep")));
    const auto* follow = wolf->getComponent<FollowComponent>();
    EXPECT_EQ(follow->maxFollowers, 2);
    EXPECT_TRUE(follow->factionBits.test(factionNumber("TemplateWolves")));
    ASSERT_TRUE(follow->sensor);
    EXPECT_EQ(follow->sensor->radius, 6.0f);
    EXPECT_EQ(wolf->getComponent<StompComponent>()->sensor->type, CollisionShapeType::Sphere);
    const auto* sight = wolf->getComponent<SightComponent>();
    EXPECT_EQ(sight->sensor->height, 4.0f);
    // The block names no interaction sensor, so the pointer stays null; code that uses it has to
    // allow for that.
    EXPECT_FALSE(sight->interactionSensor);
    EXPECT_EQ(sight->fieldOfVision, 200.0f);
    const auto* hide = wolf->getComponent<HideComponent>();
    EXPECT_EQ(hide->hideMax, 70.0f);
    EXPECT_TRUE(hide->isScaleHidingEnabled);
    // Not in the block: 40 is the default, which stands although hideMin and hideMax were set to
    // 60 and 70.
    EXPECT_EQ(hide->physicsOn, 40.0f);
    const auto* change = wolf->getComponent<HealthChangeComponent>();
    EXPECT_EQ(change->amount, -10.0f);
    EXPECT_EQ(change->sensor.boxExtents.z, 1.0f);
    EXPECT_EQ(change->expirationTime, 9999999.0f);
    EXPECT_EQ(change->affectedEntities.count(), 0);
    const auto* ai = wolf->getComponent<AIControlComponent>();
    EXPECT_TRUE(ai->aggressive);
    ASSERT_EQ(ai->permittedRoads.count(), 1);
    EXPECT_EQ(ai->wanderDistance, 30.0f);
    // The block does not mention the status at all, so the nested record arrives with its own
    // defaults, true here and -1 for the master.
    EXPECT_TRUE(ai->s.isOriginFinalDestination);
    EXPECT_EQ(ai->s.masterEntity, -1);
    const auto* physics = wolf->getComponent<PhysicsComponent>();
    EXPECT_TRUE(physics->isDynamic);
    EXPECT_EQ(physics->mass, 40.0f);
    EXPECT_EQ(physics->materialName, "Fur");
    ASSERT_TRUE(physics->shapes);
    ASSERT_NE(physics->shapes->find("Body"), nullptr);
    EXPECT_EQ(physics->shapes->find("Body")->height, 1.2f);
    // Being dynamic in the template is only a setting; the committed component has no body yet.
    EXPECT_EQ(physics->body, nullptr);
    const auto* health = wolf->getComponent<HealthComponent>();
    EXPECT_EQ(health->health, 60.0f);
    // The list must exist before its first element is read on the next line.
    ASSERT_TRUE(health->takeDamageActions);
    EXPECT_EQ((*health->takeDamageActions)[0].action, "Yelp");
    EXPECT_EQ((*health->deathSetFlags)[0], "WolfSlain");
    EXPECT_TRUE(health->removeEntityAfterDeath);
    const auto* stamina = wolf->getComponent<StaminaComponent>();
    EXPECT_EQ(stamina->stamina, 80.0f);
    EXPECT_EQ(stamina->regenerationPerSecond, 10.0f);
    const auto* eat = wolf->getComponent<EatComponent>();
    EXPECT_EQ(eat->duration, 3.0f);
    EXPECT_EQ(eat->sensor->radius, 0.8f);
    EXPECT_EQ(wolf->getComponent<CollisionDamageComponent>()->dealDamage, 7.0f);
    // No originator was named, and the default for that is -1, not 0.
    EXPECT_EQ(wolf->getComponent<CollisionDamageComponent>()->logicalOriginatorId, -1);
    EXPECT_EQ(wolf->getComponent<SpawnBoundingBoxComponent>()->halfExtents.x, 1.0f);
}

} // namespace
