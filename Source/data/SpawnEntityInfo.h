#pragma once
// Spawn descriptions: which entity template to instantiate, where, and with which starting state.
// The entity factory's table, the entity files of a save, the world's spawners and the spawn
// lists of components all hold them. Text names the fields as declared; binary archives tag them
// with the CRC-32 of the name. A field missing from either keeps its default.
//
//   SpawnEntityInfo info;                       // entityId -1, chance 100, identity orientation
//   info.templateName = "Wolf";
//   kj::SharedPtr<SpawnEntityInfo> many(new SpawnMultiEntityInfo());
//
// A kj::SharedPtr<SpawnEntityInfo> may hold a SpawnMultiEntityInfo: getType gives the object's
// own type, so an archive records which of the two it is. Copies share persistentData.
#include "data/GameEnums.h"
#include "data/WorldEnums.h"
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// Saved state (data/PersistentEntityData.h), held through a shared pointer.
class PersistentEntityData;
class TransformComponent;
class FactionComponent;

// One slot of the formation a leader sets up: a pooled record (256 objects per chunk).
class SpawnEntityInfoFormationSlot : public kj::ObjectPoolAllocated<SpawnEntityInfoFormationSlot, 256> {
public:
    virtual ~SpawnEntityInfoFormationSlot();

    // Empty takes a member of any slot type.
    kj::String type;
    kj::Vector2<float> positionOffset;
    kj::Quaternion orientationOffset;
};
KJ_DECLARE_CLASS(SpawnEntityInfoFormationSlot);

// The description of one entity to spawn, from the general heap.
class SpawnEntityInfo {
public:
    virtual const kj::RTTITypeClass* getType() const;
    virtual ~SpawnEntityInfo();

    // Places the description at positionOffset (scaled by scale) in the parent's frame and turns
    // it by orientationOffset after the parent's orientation, normalised.
    void placeRelativeTo(const kj::Vector3<float>& parentPosition, const kj::Quaternion& parentOrientation,
                         float scale);
    // Makes the entity both originators, at its transform's position, with the faction
    // component's current factions (none without a component).
    void setOriginators(const int32_t& entityId, const TransformComponent& transform, const FactionComponent* faction);
    // Records the original state on the first call only; later calls change nothing.
    void recordOriginalState();

    // Not reflected: the equip rules clear it so that an item spawns without ground particles.
    bool isGroundParticleSpawnAllowed = true;

    // -1 until the entity factory registers the description.
    int32_t entityId = -1;
    kj::String uniqueIdentifier;
    kj::String templateName;
    kj::String formName;
    kj::String riderTag;
    kj::String entranceName;

    // Placement, and placement relative to the parent or originator.
    kj::Vector3<float> position;
    kj::Quaternion orientation;
    float scaleFactor = 1.0f;
    kj::String attachBoneName;
    kj::Vector3<float> positionOffset;
    CoordinateSpace startImpulseTorqueCoordinateSpace = CoordinateSpace::Local;
    kj::Vector3<float> startImpulseDir{1.0f, 0.0f, 0.0f};
    kj::Vector3<float> startLinearVelocity;
    kj::Vector3<float> startAngularVelocity;
    kj::Quaternion orientationOffset;
    float startImpulseMagnitude = 0.0f;
    float particleCountMultiplier = 1.0f;
    float attachmentWorldUpWeight = 0.0f;
    float terrainAngleWeight = 0.0f;
    // In percent.
    int32_t chance = 100;
    float randomSpawnMaxDistance = 8.0f;

    // How the entity is made.
    bool attachToOriginator = false;
    bool makeDynamic = false;
    bool useRandomSpawnPositions = false;
    bool collideWithFamily = true;
    bool useParentIdForPhysics = false;
    bool performReviveAction = false;
    bool putToSleepOnInit = false;
    bool isPersistentDataRequested = false;
    bool isSpawnedImmediately = false;
    bool isLoadingAllowed = true;
    bool useOriginatorScale = false;
    bool useOriginatorLinearAngularVelocity = false;
    bool transferAttachments = false;
    bool removeIfNoParent = true;
    bool removeIfParentDead = false;
    bool isSavedAsDynamic = true;
    bool isSavedAsDynamicForced = false;
    bool isGraveAllowed = true;
    bool isRider = false;
    bool isStaticInstanceDisabled = false;
    // The entity factory's bookkeeping.
    bool isEntityRemovedButRetained = false;
    bool isEntityRemovedButInSpawnQueue = false;
    bool isEntityInSpawnQueue = false;
    bool isCharacterTransformationChainFullyExhaustible = false;
    bool isOrientationOriginalModifiable = true;
    DecorationType decorationType = DecorationType::None;
    SpawnerSnapMode snapMode = SpawnerSnapMode::None;

    // What caused the spawn, physically and logically; -1 and empty for nothing.
    int32_t physicalOriginatorId = -1;
    kj::Maybe<kj::Vector3<float>> physicalOriginatorPosition;
    int32_t logicalOriginatorId = -1;
    kj::Maybe<kj::Vector3<float>> logicalOriginatorPosition;
    kj::BitSet<320> logicalOriginatorFactions;

    // The formation; a formationLeaderId of -1 makes this entity the leader.
    kj::Array<SpawnEntityInfoFormationSlot> formationSlots;
    int32_t formationLeaderId = -1;
    kj::Vector2<float> formationPositionOffset;
    kj::Vector2<float> formationPositionOffsetOutsideLeader;
    kj::Quaternion formationOrientationOffset;
    kj::String formationType;
    int32_t formationId = 0;

    // The original state, recorded once, that a load may reset a moved entity to.
    kj::Vector3<float> positionOriginal;
    kj::Quaternion orientationOriginal;
    float scaleOriginal = 1.0f;
    float scaleFactorOriginal = 1.0f;
    bool isDynamicOnTouchOriginal = false;
    bool isResetToOriginalStateAllowed = true;
    bool isOriginalStateReady = false;

    // Null for an entity without saved state.
    kj::SharedPtr<PersistentEntityData> persistentData;
};
KJ_DECLARE_CLASS(SpawnEntityInfo);

// A description of which several entities are spawned at once.
class SpawnMultiEntityInfo : public SpawnEntityInfo {
public:
    const kj::RTTITypeClass* getType() const override;
    ~SpawnMultiEntityInfo() override;

    int32_t spawnCount = 1;
};
KJ_DECLARE_CLASS(SpawnMultiEntityInfo);
