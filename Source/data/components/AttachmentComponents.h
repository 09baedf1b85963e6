#pragma once
// Attachments: the lists of entities spawned together with an entity and attached to it, and the
// tie of an attached entity to its parent (optionally at a bone) with an offset.
//
//   AttachmentComponent loose;                                   // no parent, identity offset
//   AttachmentComponent held(parentId, "Weapon_R", offset, turn); // as the entity factory attaches
//
// A copy shares the spawn lists and copies everything else.
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

// The entity factory spawns the entries of the five lists, in field order, each attached to the
// new entity; null lists spawn nothing.
class AttachmentSpawnerComponent : public kj::Component<AttachmentSpawnerComponent> {
    KJ_COMPONENT(AttachmentSpawnerComponent)

    kj::SharedPtr<kj::Array<SpawnEntityInfo>> spawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> secondarySpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> collisionShapeSpawns;
    // Spawned only when the entity factory's own condition holds.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> groundParticleSpawns;
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> soundSpawns;
};

class AttachmentComponent : public kj::Component<AttachmentComponent> {
    KJ_COMPONENT(AttachmentComponent)

    AttachmentComponent() = default;
    // The attachment the entity factory gives a spawned entity: boneIndex -1 (looked up again),
    // every other member at its default.
    AttachmentComponent(int32_t parent, const kj::String& bone, const kj::Vector3<float>& position,
                        const kj::Quaternion& orientation);

    int32_t parentEntityId = -1;
    // boneName's index in the parent's skeleton, -1 until it is looked up; set back to -1
    // whenever boneName changes.
    int32_t boneIndex = -1;
    kj::String boneName;
    // The entity goes when its parent has no spawn description left.
    bool removeIfNoParent = true;
    // Run time, for the attachment rules: a hand-over to another parent has been asked for.
    bool isTransferRequested = false;
    // The attachment may be handed over to another parent.
    bool isTransferAllowed = false;
    // Run time, for the attachment rules: the entity follows its parent's pose.
    bool isFollowingParent = true;
    // Run time, for the attachment rules: the world time in seconds of the last attaching.
    double attachedAtWorldTime = 0.0;
    kj::Vector3<float> positionOffset;
    kj::Quaternion orientationOffset;
    // Not reflected: set from the spawn description, for the rules that move and remove
    // attached entities: the entity goes when its parent dies, and how far its up axis follows
    // the world's rather than the parent's.
    bool removeIfParentDead = false;
    float worldUpWeight = 0.0f;
    // Not reflected, for the attachment rules: the next placement writes the position (a rule
    // that places the entity itself clears it; every placement sets it again), and whether the
    // attachment is undecided (0), static with its parent (1, no longer placed) or moving (2).
    bool isPositionAttached = true;
    int32_t staticInstanceState = 0;
};
