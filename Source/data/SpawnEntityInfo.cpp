// Registration of the spawn descriptions: SpawnEntityInfo before SpawnMultiEntityInfo, so that
// the duplicate-id check of the subclass sees its parent's fields.
#include "data/SpawnEntityInfo.h"

#include "data/PersistentEntityData.h"
#include "data/components/CharacterComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

SpawnEntityInfoFormationSlot::~SpawnEntityInfoFormationSlot() = default;
// A leader's formationSlots holds these records by value, so the three fields travel inside the
// leader's own SpawnEntityInfo.
KJ_REGISTER_CLASS(SpawnEntityInfoFormationSlot, kj::RTTINoParent, KJ_FIELD(type), KJ_FIELD(positionOffset),
                  KJ_FIELD(orientationOffset));

const kj::RTTITypeClass* SpawnEntityInfo::getType() const
{
    return kj::typeOf<SpawnEntityInfo>();
}
SpawnEntityInfo::~SpawnEntityInfo() = default;

void SpawnEntityInfo::placeRelativeTo(const kj::Vector3<float>& parentPosition, const kj::Quaternion& parentOrientation,
                                      float scale)
{
    // A parent at (10, 0, 0) without rotation, an offset of (1, 2, 0) and a scale of 2 give (12,
    // 4, 0). The offsets themselves stay unchanged, so a repeated call with a new parent transform
    // starts afresh and does not accumulate. scaleFactor is not touched.
    position = parentPosition + kj::rotate(parentOrientation, positionOffset * scale);
    // The offset stands on the left and the parent on the right, the same order computeModelPoses
    // uses for a bone and its parent. Normalising removes the length error that rounding adds to a
    // product.
    orientation = (orientationOffset * parentOrientation).normalized();
}

void SpawnEntityInfo::setOriginators(const int32_t& entityId, const TransformComponent& transform,
                                     const FactionComponent* faction)
{
    // entityId here is the parameter, the originator's id. It hides the field of the same name,
    // which keeps its value.
    physicalOriginatorId = entityId;
    logicalOriginatorId = entityId;
    // Both positions are copies taken now; they do not follow the originator when it moves later.
    physicalOriginatorPosition = transform.position;
    logicalOriginatorPosition = transform.position;
    // Assigned in both cases, so that factions from an earlier originator do not remain when the
    // new one has no faction component.
    logicalOriginatorFactions = faction ? faction->factionBits : FactionBits();
}

void SpawnEntityInfo::recordOriginalState()
{
    // The flag is a registered field, so a description restored with it set keeps its stored
    // originals instead of taking the current placement as the original one.
    if (isOriginalStateReady)
        return;
    positionOriginal = position;
    scaleFactorOriginal = scaleFactor;
    isOriginalStateReady = true;
    // When this is false, orientationOriginal keeps the value it already had, while the position
    // is still recorded.
    if (isOrientationOriginalModifiable)
        orientationOriginal = orientation;
    // Without saved state the two fields keep their earlier values, by default a scale of 1 and
    // false. As the ready flag is already set, persistentData attached after the first call is not
    // picked up by a later one.
    if (persistentData) {
        scaleOriginal = persistentData->scale;
        isDynamicOnTouchOriginal = persistentData->physicsIsDynamicOnTouch;
    }
}
// The member names are the storage format: renaming one changes its text key and its binary tag,
// and data written under the old name no longer reaches it. A new member is stored only once it is
// listed here. The original-state fields and isOriginalStateReady belong together; dropping the
// flag would make a reloaded description record its originals again.
KJ_REGISTER_CLASS(SpawnEntityInfo, kj::RTTINoParent,
                  KJ_FIELD(entityId),
                  KJ_FIELD(uniqueIdentifier),
                  KJ_FIELD(templateName),
                  KJ_FIELD(formName),
                  KJ_FIELD(riderTag),
                  KJ_FIELD(entranceName),
                  KJ_FIELD(position),
                  KJ_FIELD(orientation),
                  KJ_FIELD(scaleFactor),
                  KJ_FIELD(attachBoneName),
                  KJ_FIELD(positionOffset),
                  KJ_FIELD(startImpulseTorqueCoordinateSpace),
                  KJ_FIELD(startImpulseDir),
                  KJ_FIELD(startLinearVelocity),
                  KJ_FIELD(startAngularVelocity),
                  KJ_FIELD(orientationOffset),
                  KJ_FIELD(startImpulseMagnitude),
                  KJ_FIELD(particleCountMultiplier),
                  KJ_FIELD(attachmentWorldUpWeight),
                  KJ_FIELD(terrainAngleWeight),
                  KJ_FIELD(chance),
                  KJ_FIELD(randomSpawnMaxDistance),
                  KJ_FIELD(attachToOriginator),
                  KJ_FIELD(makeDynamic),
                  KJ_FIELD(useRandomSpawnPositions),
                  KJ_FIELD(collideWithFamily),
                  KJ_FIELD(useParentIdForPhysics),
                  KJ_FIELD(performReviveAction),
                  KJ_FIELD(putToSleepOnInit),
                  KJ_FIELD(isPersistentDataRequested),
                  KJ_FIELD(isSpawnedImmediately),
                  KJ_FIELD(isLoadingAllowed),
                  KJ_FIELD(useOriginatorScale),
                  KJ_FIELD(useOriginatorLinearAngularVelocity),
                  KJ_FIELD(transferAttachments),
                  KJ_FIELD(removeIfNoParent),
                  KJ_FIELD(removeIfParentDead),
                  KJ_FIELD(isSavedAsDynamic),
                  KJ_FIELD(isSavedAsDynamicForced),
                  KJ_FIELD(isGraveAllowed),
                  KJ_FIELD(isRider),
                  KJ_FIELD(isStaticInstanceDisabled),
                  KJ_FIELD(isEntityRemovedButRetained),
                  KJ_FIELD(isEntityRemovedButInSpawnQueue),
                  KJ_FIELD(isEntityInSpawnQueue),
                  KJ_FIELD(isCharacterTransformationChainFullyExhaustible),
                  KJ_FIELD(isOrientationOriginalModifiable),
                  KJ_FIELD(decorationType),
                  KJ_FIELD(snapMode),
                  KJ_FIELD(physicalOriginatorId),
                  KJ_FIELD(physicalOriginatorPosition),
                  KJ_FIELD(logicalOriginatorId),
                  KJ_FIELD(logicalOriginatorPosition),
                  KJ_FIELD(logicalOriginatorFactions),
                  KJ_FIELD(formationSlots),
                  KJ_FIELD(formationLeaderId),
                  KJ_FIELD(formationPositionOffset),
                  KJ_FIELD(formationPositionOffsetOutsideLeader),
                  KJ_FIELD(formationOrientationOffset),
                  KJ_FIELD(formationType),
                  KJ_FIELD(formationId),
                  KJ_FIELD(positionOriginal),
                  KJ_FIELD(orientationOriginal),
                  KJ_FIELD(scaleOriginal),
                  KJ_FIELD(scaleFactorOriginal),
                  KJ_FIELD(isDynamicOnTouchOriginal),
                  KJ_FIELD(isResetToOriginalStateAllowed),
                  KJ_FIELD(isOriginalStateReady),
                  KJ_FIELD(persistentData));

// Without this override, an object held through a SpawnEntityInfo pointer would report the base
// type, and spawnCount would be lost when it is written.
const kj::RTTITypeClass* SpawnMultiEntityInfo::getType() const
{
    return kj::typeOf<SpawnMultiEntityInfo>();
}
SpawnMultiEntityInfo::~SpawnMultiEntityInfo() = default;
// Naming SpawnEntityInfo as parent brings in its fields, so just the added one is listed.
KJ_REGISTER_CLASS(SpawnMultiEntityInfo, SpawnEntityInfo, KJ_FIELD(spawnCount));
