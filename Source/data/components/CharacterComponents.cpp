#include "data/components/CharacterComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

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

void FollowComponent::onLoaded()
{
    if (factions)
        makeFactionBitSet(factionBits, *factions);
}

PhysicsComponent::~PhysicsComponent()
{
    if (physicsContext && s_releaseBinding)
        s_releaseBinding(*this);
}

AIControlStatus::~AIControlStatus() = default;
HealthChangeDisplayInfo::~HealthChangeDisplayInfo() = default;
TakeDamageAction::~TakeDamageAction() = default;

KJ_REGISTER_COMPONENT(FactionComponent, KJ_FIELD(ownFactions), KJ_FIELD(hostileFactions), KJ_FIELD(fleeFromFactions),
                      KJ_FIELD(masterFactions), KJ_FIELD(friendFactions));
KJ_REGISTER_COMPONENT(SpawnerComponent);
KJ_REGISTER_COMPONENT(ActionComponent);
KJ_REGISTER_COMPONENT(FollowComponent, KJ_FIELD(maxFollowers), KJ_FIELD(factions), KJ_FIELD(spawns), KJ_FIELD(sensor));
KJ_REGISTER_COMPONENT(StompComponent, KJ_FIELD(sensor));
KJ_REGISTER_COMPONENT(SightComponent, KJ_FIELD(sensor), KJ_FIELD(interactionSensor), KJ_FIELD(fieldOfVision));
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
KJ_REGISTER_COMPONENT(CharacterMotionComponent);
KJ_REGISTER_CLASS(TakeDamageAction, kj::RTTINoParent, KJ_FIELD(action), KJ_FIELD(damageThreshold));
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
KJ_REGISTER_COMPONENT(StaminaComponent,
                      KJ_FIELD(staminaSpent),
                      KJ_FIELD(regenerationPerSecond),
                      KJ_FIELD(exhaustionDuration),
                      KJ_FIELD(maxStaminaSpent),
                      KJ_FIELD(stamina),
                      KJ_FIELD(maxStaminaRegenerationPerSecond));
