/*
 * Registers the attachment spawn lists and the attachment itself with reflection, and defines the
 * constructor that ties an entity to a parent.
 */
#include "data/components/AttachmentComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_COMPONENT(AttachmentSpawnerComponent,
    KJ_FIELD(spawns),
    KJ_FIELD(secondarySpawns),
    KJ_FIELD(collisionShapeSpawns),
    KJ_FIELD(groundParticleSpawns),
    KJ_FIELD(soundSpawns));

AttachmentComponent::AttachmentComponent(int32_t parent, const kj::String& bone, const kj::Vector3<float>& position,
                                         const kj::Quaternion& orientation)
    : parentEntityId(parent), boneIndex(-1), boneName(bone), positionOffset(position), orientationOffset(orientation)
{
}

// Run-time members such as isFollowingParent, and those set from the spawn description such as
// worldUpWeight, are not listed, so a read leaves them as they were.
KJ_REGISTER_COMPONENT(AttachmentComponent,
    KJ_FIELD(parentEntityId),
    KJ_FIELD(boneIndex),
    KJ_FIELD(boneName),
    KJ_FIELD(removeIfNoParent),
    KJ_FIELD(isTransferAllowed),
    KJ_FIELD(positionOffset),
    KJ_FIELD(orientationOffset));
