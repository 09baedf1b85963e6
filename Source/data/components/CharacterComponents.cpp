/*
 * Out-of-line behaviour of the character, AI and combat components, followed by the registrations
 * that tell reflection which of their fields it handles. The load hooks run after reflected fields
 * have been filled: they turn faction name lists into bit sets and reset handles that hold only
 * within one run. During play, health and stamina changes are noted as running totals of damage
 * and spending instead of as remaining amounts. The physics destructor works through a function
 * pointer that the physics layer installs, so this code needs no knowledge of engine objects. A
 * field missing from a registration keeps its constructed value or has to be rebuilt by other
 * code.
 */
#include "data/components/CharacterComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Each list is handled on its own, so an entity may have hostile factions and no friends, for
// instance. The null tests come first because the lists are dereferenced. Call this again after
// replacing a list at run time, since the bit sets do not follow the names by themselves.
void FactionComponent::buildFactionBitSets()
{
    if (ownFactions)
        makeFactionBitSet(ownFactionBits, *ownFactions);
    if (hostileFactions)
        makeFactionBitSet(hostileFactionBits, *hostileFactions);
    if (fleeFromFactions)
        makeFactionBitSet(fleeFromFactionBits, *fleeFromFactions);
    if (masterFactions)
        makeFactionBitSet(masterFactionBits, *masterFactions);
    if (friendFactions)
        makeFactionBitSet(friendFactionBits, *friendFactions);
}

// With no list set, factionBits stays as it was, which is empty of names from this component on a
// newly constructed one.
void FollowComponent::onLoaded()
{
    if (factions)
        makeFactionBitSet(factionBits, *factions);
}

// The release runs in the destructor's body, while all members are still alive, so the hook can
// read the bindings and the named shapes. The members themselves are destroyed only afterwards.
PhysicsComponent::~PhysicsComponent()
{
    // Both tests are needed. A clone has a null physicsContext and owns no engine objects, so it
    // must not release any; s_releaseBinding is null until the physics layer installs it, and
    // calling a null function pointer is undefined.
    if (physicsContext && s_releaseBinding)
        s_releaseBinding(*this);
}

// These three fields are registered for reflection below, so loading can fill them with values
// from an earlier run; the hook has to overwrite them afterwards.
void CharacterMotionComponent::onLoaded()
{
    // Channel ids and cache indices of another run would name another sound or no cache at all.
    swimmingSoundChannel = 0;
    sneakingWaterSoundChannel = 0;
    // The mark for none differs from the channels': the index is signed and uses -1, so 0 must not
    // be used to clear it.
    rayTestCacheIndex = -1;
}

// The members clean up after themselves. sightBoneSkeleton is a plain pointer that the status does
// not own, so the skeleton outlives it.
AIControlStatus::~AIControlStatus() = default;
HealthChangeDisplayInfo::~HealthChangeDisplayInfo() = default;

namespace {

// Zero is a sign of its own, and NaN gives 0 too because both comparisons fail. A change of 0
// therefore never merges with damage or healing.
int32_t signOf(float value) { return value > 0.0f ? 1 : value < 0.0f ? -1 : 0; }

} // namespace

// Only the display list changes here; healthDamageTaken is read, not updated, so the caller
// decides whether the health noted already includes this change. Example: with health 100 and
// damage taken at 30, -10 from dealer 7 opens an entry with amount -10 at 70. If damage taken is
// 35 when -5 follows from the same dealer, that entry becomes -15 at 65.
void HealthComponent::recordHealthChange(float amount, const kj::Vector3<float>& hitPosition, bool isHitPositionForced,
                                         int32_t dealerId, bool isCriticalHit)
{
    // The entries are taken by reference, so that a merge changes the stored record and not a
    // copy.
    for (HealthChangeDisplayInfo& entry : lastHealthChanges) {
        // Because only equal signs are added, an entry's total cannot turn from damage into
        // healing: +4 from a dealer whose open entry stands at -10 starts a second entry instead
        // of making it -6. Dealer ids are compared as plain numbers, so changes that share the id
        // -1 merge as well.
        if (!entry.isAccumulating || entry.dealerId != dealerId || signOf(entry.amount) != signOf(amount))
            continue;
        entry.amount += amount;
        // Replaced, not summed: amount is a total, while this is the level after the latest
        // change.
        entry.at = health - healthDamageTaken;
        entry.isHitPositionForced = entry.isHitPositionForced || isHitPositionForced;
        entry.isCriticalHit = entry.isCriticalHit || isCriticalHit;
        // Leaving here keeps the change from being counted again in a second matching entry or in
        // a new one.
        return;
    }
    // The new record starts with isAccumulating true and its timer and frame count at 0, so the
    // next change from this dealer with the same sign can join it. This method never closes or
    // removes an entry; that is left to its users.
    HealthChangeDisplayInfo& entry = lastHealthChanges.emplace();
    entry.amount = amount;
    entry.at = health - healthDamageTaken;
    entry.dealerId = dealerId;
    entry.hitPosition = hitPosition;
    entry.isHitPositionForced = isHitPositionForced;
    entry.isCriticalHit = isCriticalHit;
}

// The total is not limited here: with stamina 100, maxStaminaSpent 20 and staminaSpent 70,
// spending 15 gives 85 and leaves -5. Callers that need enough stamina have to check before
// spending.
void StaminaComponent::spendStamina(float amount, float pause)
{
    // Written as a negated comparison so that NaN is turned away too; amount <= 0 would let it
    // through, and staminaSpent would stay NaN from then on. A rejected amount leaves the
    // regeneration delay untouched as well.
    if (!(amount > 0.0f))
        return;
    staminaSpent += amount;
    // The longer wait wins and waits do not add up: a delay of 2 seconds stays 2 after a pause of
    // 0.5, while a delay of 0.5 becomes 1.5 after a pause of 1.5.
    if (regenerationDelay < pause)
        regenerationDelay = pause;
}
TakeDamageAction::~TakeDamageAction() = default;

// The name lists are registered and their bit sets are not, since the numbers can be worked out
// again from the names. A new list needs its field here and a step in buildFactionBitSets.
KJ_REGISTER_COMPONENT(FactionComponent, KJ_FIELD(ownFactions), KJ_FIELD(hostileFactions), KJ_FIELD(fleeFromFactions),
                      KJ_FIELD(masterFactions), KJ_FIELD(friendFactions));
KJ_REGISTER_COMPONENT(SpawnerComponent, KJ_FIELD(spawners), KJ_FIELD(setFlags));
// factionBits comes back through onLoaded, and sensorShape has to be made again from sensor.
KJ_REGISTER_COMPONENT(FollowComponent, KJ_FIELD(maxFollowers), KJ_FIELD(factions), KJ_FIELD(spawns), KJ_FIELD(sensor));
KJ_REGISTER_COMPONENT(StompComponent, KJ_FIELD(sensor));
// Both sensor descriptions are registered, but neither trigger shape made from them is.
KJ_REGISTER_COMPONENT(SightComponent, KJ_FIELD(sensor), KJ_FIELD(interactionSensor), KJ_FIELD(fieldOfVision));
// Every field is registered, including hideValue, which is run-time state and not a setting.
KJ_REGISTER_COMPONENT(HideComponent,
                      KJ_FIELD(hideMin),
                      KJ_FIELD(hideMax),
                      KJ_FIELD(hideShadow),
                      KJ_FIELD(hideValue),
                      KJ_FIELD(nearHideInvisibleDistance),
                      KJ_FIELD(nearHideVisibleDistance),
                      KJ_FIELD(physicsOn),
                      KJ_FIELD(physicsOff),
                      KJ_FIELD(isOpacityHidingEnabled),
                      KJ_FIELD(isScaleHidingEnabled),
                      KJ_FIELD(isVerticalHidingEnabled));
// Progress is registered along with the settings: the distance of the blast wave and the ids
// already hit, without which a restored change could hit the same entities twice.
// logicalOriginatorFactions is registered as bits, unlike the sets in FactionComponent, because
// this component holds no name list to rebuild it from. The sweep pose and its hasSweepPose flag
// are both left out, so they stay consistent.
KJ_REGISTER_COMPONENT(HealthChangeComponent,
                      KJ_FIELD(physicalOriginatorId),
                      KJ_FIELD(physicalOriginatorPosition),
                      KJ_FIELD(logicalOriginatorId),
                      KJ_FIELD(logicalOriginatorPosition),
                      KJ_FIELD(logicalOriginatorFactions),
                      KJ_FIELD(targetId),
                      KJ_FIELD(knockback),
                      KJ_FIELD(amount),
                      KJ_FIELD(blastWaveSpeed),
                      KJ_FIELD(blastWaveCurrentDistance),
                      KJ_FIELD(expirationTime),
                      KJ_FIELD(secondsToRefresh),
                      KJ_FIELD(persistentRefreshDelay),
                      KJ_FIELD(dieOnImpact),
                      KJ_FIELD(disableOnImpact),
                      KJ_FIELD(isFriendlyFireForced),
                      KJ_FIELD(isImpactImpulseFromPhysicalOriginator),
                      KJ_FIELD(isCritical),
                      KJ_FIELD(isDamagingOwner),
                      KJ_FIELD(isDamagingCharacters),
                      KJ_FIELD(hitSoundAffectorName),
                      KJ_FIELD(affectedEntities),
                      KJ_FIELD(impactSpawns),
                      KJ_FIELD(sensor));
// The road indices and the sight bone lookup are left out. A skeleton pointer means nothing in
// another run, and sightBoneIndex is valid only together with that skeleton. prevDistance may
// still be +infinity when it is read through reflection.
KJ_REGISTER_CLASS(AIControlStatus, kj::RTTINoParent,
                  KJ_FIELD(isInited),
                  KJ_FIELD(origin),
                  KJ_FIELD(originOrientation),
                  KJ_FIELD(currentAngle),
                  KJ_FIELD(targetAngle),
                  KJ_FIELD(savedEnemyPosition),
                  KJ_FIELD(originalPosition),
                  KJ_FIELD(wasAttacked),
                  KJ_FIELD(preventWander),
                  KJ_FIELD(isOriginFinalDestination),
                  KJ_FIELD(isOriginDynamic),
                  KJ_FIELD(isThreatenTurnedTowardsEnemy),
                  KJ_FIELD(hasLeftDefensePoint),
                  KJ_FIELD(secondsToNewDirection),
                  KJ_FIELD(secondsToWalk),
                  KJ_FIELD(secondsToReaction),
                  KJ_FIELD(moveSpeedMultiplier),
                  KJ_FIELD(secondsStuck),
                  KJ_FIELD(secondsStuckJumping),
                  KJ_FIELD(secondsTryingToAttack),
                  KJ_FIELD(secondsInactive),
                  KJ_FIELD(prevDistance),
                  KJ_FIELD(totalRadiusEnemyAndAI),
                  KJ_FIELD(currentRoadTravelingOffset),
                  KJ_FIELD(roadWalkingDirection),
                  KJ_FIELD(aggroList),
                  KJ_FIELD(masterEntity),
                  KJ_FIELD(masterEntityStored),
                  KJ_FIELD(formationSlotType));
// Through s, the AI's run-time state travels with its settings, using the fields registered for
// AIControlStatus above. turnSpeed is in radians per second here, but CharacterMotionComponent has
// a field of the same name in degrees: the default of 6 is about 344 degrees per second.
KJ_REGISTER_COMPONENT(AIControlComponent,
                      KJ_FIELD(wanderDistance),
                      KJ_FIELD(waitTimeRange),
                      KJ_FIELD(walkTimeRange),
                      KJ_FIELD(turnSpeed),
                      KJ_FIELD(wander),
                      KJ_FIELD(aggressive),
                      KJ_FIELD(isLeavingDefensePointAllowed),
                      KJ_FIELD(isRespawnableByMage),
                      KJ_FIELD(isReturningToOriginalPositionAllowed),
                      KJ_FIELD(aggroDistance),
                      KJ_FIELD(defenseDistance),
                      KJ_FIELD(attackAccuracy),
                      KJ_FIELD(attackPrimaryRange),
                      KJ_FIELD(verticalAimAngleMultiplier),
                      KJ_FIELD(weaponPosition),
                      KJ_FIELD(sightBone),
                      KJ_FIELD(sightFOV),
                      KJ_FIELD(alwaysInSightDistance),
                      KJ_FIELD(permittedRoads),
                      KJ_FIELD(s));
// The engine objects, physicsContext and everything derived when the body is built stay out,
// because they belong to one live body. What is registered is the description to build from, above
// all shapes, plus some timers and requests.
KJ_REGISTER_COMPONENT(PhysicsComponent,
                      KJ_FIELD(ragDollDuration),
                      KJ_FIELD(ragDollOutBlendDuration),
                      KJ_FIELD(isDynamic),
                      KJ_FIELD(isOrientationSimulated),
                      KJ_FIELD(isAttachedOnImpact),
                      KJ_FIELD(isDynamicOnTouch),
                      KJ_FIELD(isDynamicOnPickUpCarry),
                      KJ_FIELD(isWater),
                      KJ_FIELD(isPushingOtherObjectsUp),
                      KJ_FIELD(isGhostCollisionEnabled),
                      KJ_FIELD(isKinematicDisabledRequested),
                      KJ_FIELD(solid),
                      KJ_FIELD(shapes),
                      KJ_FIELD(mass),
                      KJ_FIELD(bounciness),
                      KJ_FIELD(dynamicFriction),
                      KJ_FIELD(staticFriction),
                      KJ_FIELD(linearDamping),
                      KJ_FIELD(angularDamping),
                      KJ_FIELD(maxDepenetrationVelocity),
                      KJ_FIELD(sleepThreshold),
                      KJ_FIELD(impactImpulseTimer),
                      KJ_FIELD(propagateDynamicStateOnTouchTimer),
                      KJ_FIELD(materialName));
// Requests, timers and motion state are registered as well as tuning values. Only isInitialized,
// standsOnEntityId and standingTime are left out. Any further handle that is valid for one run
// only and gets registered here also needs a reset in onLoaded.
KJ_REGISTER_COMPONENT(CharacterMotionComponent,
                      KJ_FIELD(walkSpeed),
                      KJ_FIELD(sneakSpeed),
                      KJ_FIELD(aggroSpeed),
                      KJ_FIELD(turnSpeed),
                      KJ_FIELD(noStaminaSpeed),
                      KJ_FIELD(sprintSpeed),
                      KJ_FIELD(waterMoveSpeedFactor),
                      KJ_FIELD(terminalVelocity),
                      KJ_FIELD(dodgeStaminaCost),
                      KJ_FIELD(jumpSpeed),
                      KJ_FIELD(jumpSpeedLateralMultiplier),
                      KJ_FIELD(jumpSpeedNoStamina),
                      KJ_FIELD(jumpInterval),
                      KJ_FIELD(jumpStaminaCost),
                      KJ_FIELD(jumpTimer),
                      KJ_FIELD(jumpLeeway),
                      KJ_FIELD(sprintStaminaCostPerSecond),
                      KJ_FIELD(swimStaminaCostPerSecond),
                      KJ_FIELD(swimExhaustPlayerStaminaInSeconds),
                      KJ_FIELD(maxJumps),
                      KJ_FIELD(controlInAir),
                      KJ_FIELD(isSpeedChangeInstantaneous),
                      KJ_FIELD(aggroed),
                      KJ_FIELD(isThreatening),
                      KJ_FIELD(floatingRequested),
                      KJ_FIELD(isFloating),
                      KJ_FIELD(jumpRequested),
                      KJ_FIELD(isJumpInitiated),
                      KJ_FIELD(feetContact),
                      KJ_FIELD(feetContactPrev),
                      KJ_FIELD(isSprintRequested),
                      KJ_FIELD(isSprinting),
                      KJ_FIELD(isSneakingRequested),
                      KJ_FIELD(isSneaking),
                      KJ_FIELD(isSwimming),
                      KJ_FIELD(moveDirection),
                      KJ_FIELD(lookDirection),
                      KJ_FIELD(faceDirection),
                      KJ_FIELD(faceDirectionPrev),
                      KJ_FIELD(controlSpeed),
                      KJ_FIELD(currentMaxSpeed),
                      KJ_FIELD(forcedSpeed),
                      KJ_FIELD(forcedMaxSpeed),
                      KJ_FIELD(jumpsSinceLastGroundHit),
                      KJ_FIELD(sinceLastMove),
                      KJ_FIELD(sinceLastGroundHit),
                      KJ_FIELD(sinceLastGroundHitKnockback),
                      KJ_FIELD(sinceLastJump),
                      KJ_FIELD(momentaryTractionScale),
                      KJ_FIELD(previousVelocity),
                      KJ_FIELD(orientation),
                      KJ_FIELD(maxBackwardMovementDuration),
                      KJ_FIELD(backwardMovementTimer),
                      KJ_FIELD(isMoveDirectionBackwards),
                      KJ_FIELD(backwardMovementSector),
                      KJ_FIELD(isFodderCharacter),
                      KJ_FIELD(isGiantCharacter),
                      KJ_FIELD(isFullyMovableByCriticalHit),
                      KJ_FIELD(isImmuneToImpulses),
                      KJ_FIELD(knockbackEffectMultiplier),
                      KJ_FIELD(criticallyHitTimer),
                      KJ_FIELD(slidingTimer),
                      KJ_FIELD(stuckSlidingTimer),
                      KJ_FIELD(fallSpeedDamage),
                      KJ_FIELD(fallSpeedDeath),
                      KJ_FIELD(fallDamage),
                      KJ_FIELD(isKnockbackActive),
                      KJ_FIELD(floatingItemId),
                      KJ_FIELD(groundNormalAngleWeight),
                      KJ_FIELD(groundMaxNormalAngle),
                      KJ_FIELD(rayTestCacheIndex),
                      KJ_FIELD(drunkenness),
                      KJ_FIELD(drunkennessTarget),
                      KJ_FIELD(drunkennessTimer),
                      KJ_FIELD(drunkennessNodAngleRange),
                      KJ_FIELD(drunkennessSideToSideAngleRange),
                      KJ_FIELD(drunkennessTwistAngleRange),
                      KJ_FIELD(drunkennessBobbingSpeed),
                      KJ_FIELD(drunkennessNeckNodAngleOffset),
                      KJ_FIELD(drunkennessSpineSideToSideAndTwistAngleMultiplier),
                      KJ_FIELD(submergedAmount),
                      KJ_FIELD(noiseTimer),
                      KJ_FIELD(drownSoundTimer),
                      KJ_FIELD(drownHeavySoundTimer),
                      KJ_FIELD(drownDeathSoundTimer),
                      KJ_FIELD(swimmingSoundChannel),
                      KJ_FIELD(sneakingWaterSoundChannel),
                      KJ_FIELD(fleeingTimer),
                      KJ_FIELD(isFleeJumpFinished));
KJ_REGISTER_CLASS(TakeDamageAction, kj::RTTINoParent, KJ_FIELD(action), KJ_FIELD(damageThreshold));
// isAccumulating is registered too, so an entry restored while open can still take in further
// changes.
KJ_REGISTER_CLASS(HealthChangeDisplayInfo, kj::RTTINoParent,
                  KJ_FIELD(hitPosition),
                  KJ_FIELD(dealerId),
                  KJ_FIELD(timer),
                  KJ_FIELD(amount),
                  KJ_FIELD(at),
                  KJ_FIELD(frameCount),
                  KJ_FIELD(isAccumulating),
                  KJ_FIELD(isHitPositionForced),
                  KJ_FIELD(isCriticalHit));
// Damage is stored instead of the health left, so a changed maximum keeps the wounds: 30 taken
// leaves 70 of 100, or 120 of 150. The marks of the current frame, the drowning state and the hit
// counters are not registered, whereas isNowDead and the displayed changes are.
KJ_REGISTER_COMPONENT(HealthComponent,
                      KJ_FIELD(health),
                      KJ_FIELD(healthDamageTaken),
                      KJ_FIELD(healthDamageTakenVisualization),
                      KJ_FIELD(deathTimer),
                      KJ_FIELD(healthDrain),
                      KJ_FIELD(healthDrainRange),
                      KJ_FIELD(waterBreathingDamagePerSecond),
                      KJ_FIELD(armor),
                      KJ_FIELD(armorDamageTaken),
                      KJ_FIELD(invulnerable),
                      KJ_FIELD(unhealable),
                      KJ_FIELD(removeEntityAfterDeath),
                      KJ_FIELD(isHealthDrainRangeEnabled),
                      KJ_FIELD(isLootDropEnabled),
                      KJ_FIELD(isNowDead),
                      KJ_FIELD(isDeathSpawnOrientationZero),
                      KJ_FIELD(isDeathSpawnImpulseRandomized),
                      KJ_FIELD(isDeathSpawnPositionOrientationRandomized),
                      KJ_FIELD(isDeathSpawnUsingOriginatorLinearAngularVelocity),
                      KJ_FIELD(lastHealthChanges),
                      KJ_FIELD(primaryTakeDamageSpawns),
                      KJ_FIELD(secondaryTakeDamageSpawns),
                      KJ_FIELD(tertiaryTakeDamageSpawns),
                      KJ_FIELD(takeArmorDamageSpawns),
                      KJ_FIELD(healSpawns),
                      KJ_FIELD(primaryDeathSpawns),
                      KJ_FIELD(secondaryDeathSpawns),
                      KJ_FIELD(tertiaryDeathSpawns),
                      KJ_FIELD(delayedDeathSpawns),
                      KJ_FIELD(takeDamageActions),
                      KJ_FIELD(takeDamageSetFlags),
                      KJ_FIELD(deathSetFlags),
                      KJ_FIELD(delayedDeathSetFlags));
// regenerationDelay is not registered: a new component filled through reflection gets its
// staminaSpent back but starts with a delay of 0, so regeneration is not held off.
KJ_REGISTER_COMPONENT(StaminaComponent,
                      KJ_FIELD(staminaSpent),
                      KJ_FIELD(regenerationPerSecond),
                      KJ_FIELD(exhaustionDuration),
                      KJ_FIELD(maxStaminaSpent),
                      KJ_FIELD(stamina),
                      KJ_FIELD(maxStaminaRegenerationPerSecond));
