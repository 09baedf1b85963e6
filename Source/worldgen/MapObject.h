#pragma once
// What world generation has placed and world creation turns into entities: a single object
// (MapObject), a formation of characters (MapObjectFormation) or an entrance portal
// (MapObjectEntrancePortal), always held through an owning pointer. World creation spawns them
// in order without a transaction: objects and formations are registered with the entity factory,
// which builds them when the player comes near; a portal is built at once.
//
//   for (kj::AutoPtr<MapObjectBase>& object : objects)
//       object->spawn(nullptr, factory, false, isChainExhaustible, SpawnFilter());
#include "data/PersistentEntityData.h"
#include "data/WorldEnums.h"
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/AABB.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "worldgen/MapObjectServices.h"

#include <cstdint>

class SpawnEntityInfo;

struct MapObjectBase {
    MapObjectBase() = default;
    MapObjectBase(const kj::Vector3<float>& position_, const kj::Quaternion& orientation_)
        : position(position_), orientation(orientation_)
    {
    }
    MapObjectBase(const MapObjectBase&) = default;
    MapObjectBase& operator=(const MapObjectBase&) = default;
    virtual ~MapObjectBase();

    virtual kj::AutoPtr<MapObjectBase> clone() = 0;
    // With a transaction the entity is built in it and the result is its id; without one the
    // object is registered and the result is its spawn id; -1 when nothing was built or
    // registered. The filter (may be empty) sees a freshly built entity.
    virtual int32_t spawn(kj::EntityTransaction* transaction, EntityFactory& factory, bool isStaticInstanceDisabled,
                          bool isCharacterTransformationChainFullyExhaustible, SpawnFilter filter) = 0;
    // The entity template the object becomes (empty for a formation).
    virtual kj::String getName() const = 0;
    virtual AABB getBounds() const = 0;
    virtual bool hasBounds() const = 0;
    // The entity data the object came from (not owned), or null.
    virtual PersistentEntityData* getSource() const = 0;

    kj::Vector3<float> position{0.0f, 0.0f, 0.0f}; // world units, z up
    kj::Quaternion orientation;
    float scale = 1.0f;
    // Handed on to the spawn; thinning crowded graves clears it.
    bool isGraveAllowed = true;
};

// The step every spawn ends in: built now with a transaction, else registered and filed into
// the factory's spawn grid (the filter is not used then).
int32_t spawnOrEnqueue(kj::EntityTransaction* transaction, EntityFactory& factory, const SpawnEntityInfo& info,
                       const SpawnFilter& filter);

struct MapObject : MapObjectBase, kj::ObjectPoolAllocated<MapObject, 1024> {
    // Looks the data's template up in the factory: its InstanceComponent's box becomes
    // localBounds (zero without one).
    MapObject(EntityFactory& factory, const kj::SharedPtr<PersistentEntityData>& data, const kj::String& formName,
              const kj::Vector3<float>& position, const kj::Quaternion& orientation,
              const kj::Quaternion& orientationOriginal, float scale, DecorationType decorationType,
              SpawnerSnapMode snapMode, float terrainAngleWeight, bool isScaleBaked);
    // The same with the data's template already looked up (may be null).
    MapObject(const kj::EntityTemplate* entityTemplate, const kj::SharedPtr<PersistentEntityData>& data,
              const kj::String& formName, const kj::Vector3<float>& position, const kj::Quaternion& orientation,
              const kj::Quaternion& orientationOriginal, float scale, DecorationType decorationType,
              SpawnerSnapMode snapMode, float terrainAngleWeight, bool isScaleBaked);
    MapObject(const MapObject&) = default;
    ~MapObject() override;

    kj::AutoPtr<MapObjectBase> clone() override;
    int32_t spawn(kj::EntityTransaction* transaction, EntityFactory& factory, bool isStaticInstanceDisabled,
                  bool isCharacterTransformationChainFullyExhaustible, SpawnFilter filter) override;
    kj::String getName() const override;
    // localBounds' centre offset (unscaled) at the position, its half extents times the scale.
    AABB getBounds() const override;
    bool hasBounds() const override { return true; }
    PersistentEntityData* getSource() const override { return persistentData.get(); }

    kj::String formName;
    kj::SharedPtr<PersistentEntityData> persistentData; // never empty
    kj::Quaternion orientationOriginal; // before the alignment to the terrain
    AABB localBounds{};
    DecorationType decorationType = DecorationType::None;
    SpawnerSnapMode snapMode = SpawnerSnapMode::None;
    bool isScaleBaked = false; // the scale goes into the entity data rather than the spawn
    float terrainAngleWeight = 0.0f;
};

// One member of a formation; a copy moves the object.
struct MapObjectFormationSlot {
    MapObjectFormationSlot() = default;
    MapObjectFormationSlot(kj::AutoPtr<MapObjectBase> object_, const kj::Vector2<float>& positionOffset_,
                           const kj::Quaternion& orientationOffset_, const kj::String& type_)
        : object(std::move(object_)), positionOffset(positionOffset_), orientationOffset(orientationOffset_),
          type(type_)
    {
    }
    MapObjectFormationSlot(const MapObjectFormationSlot& other);
    MapObjectFormationSlot(MapObjectFormationSlot&& other) noexcept = default;
    MapObjectFormationSlot& operator=(const MapObjectFormationSlot& other);
    MapObjectFormationSlot& operator=(MapObjectFormationSlot&& other) noexcept = default;

    mutable kj::AutoPtr<MapObjectBase> object;
    kj::Vector2<float> positionOffset{0.0f, 0.0f};
    kj::Quaternion orientationOffset;
    kj::String type; // the role; the first slot is the leader
};

// The serial number the next formation's members carry; 1 at start, up by one per formation
// spawned with members.
extern int32_t formationCounter;

struct MapObjectFormation : MapObjectBase {
    // Takes the slots' objects over. With a slot, the base stands at the first member's position
    // less its offset (unrotated), with its z and orientation.
    MapObjectFormation(kj::Array<MapObjectFormationSlot>& slots, const kj::Vector2<float>& positionOffsetOutsideLeader);
    // The copy takes the source's member objects.
    MapObjectFormation(MapObjectFormation& other);
    ~MapObjectFormation() override;

    kj::AutoPtr<MapObjectBase> clone() override;
    // Spawns the members in order: each carries the formation's serial number and the id of the
    // first member that produced one as its leader; those up to and including that one carry the
    // whole slot list. The first id produced, or -1.
    int32_t spawn(kj::EntityTransaction* transaction, EntityFactory& factory, bool isStaticInstanceDisabled,
                  bool isCharacterTransformationChainFullyExhaustible, SpawnFilter filter) override;
    kj::String getName() const override { return kj::String(); }
    // The union of the members' boxes; all zero without members.
    AABB getBounds() const override;
    bool hasBounds() const override { return true; }
    PersistentEntityData* getSource() const override { return nullptr; }

    kj::Array<MapObjectFormationSlot> slots;
    kj::Vector2<float> positionOffsetOutsideLeader{0.0f, 0.0f};
};

struct MapObjectEntrancePortal : MapObjectBase {
    // The orientation is a half turn about z times the rotation.
    MapObjectEntrancePortal(const kj::String& name, const kj::Vector3<float>& position, const kj::Quaternion& rotation,
                            DecorationType decorationType);
    MapObjectEntrancePortal(const MapObjectEntrancePortal&) = default;
    ~MapObjectEntrancePortal() override;

    kj::AutoPtr<MapObjectBase> clone() override;
    // Built at once from the "EntrancePortal" template, named, and kept only when it has a name
    // component; without a transaction on the entity database's current one, committed.
    int32_t spawn(kj::EntityTransaction* transaction, EntityFactory& factory, bool isStaticInstanceDisabled,
                  bool isCharacterTransformationChainFullyExhaustible, SpawnFilter filter) override;
    kj::String getName() const override { return kj::String("EntrancePortal"); }
    AABB getBounds() const override;
    bool hasBounds() const override { return false; }
    PersistentEntityData* getSource() const override { return nullptr; }

    kj::String name; // the entrance name the portal entity bears
    DecorationType decorationType = DecorationType::None;
};

// The spawners' makers.
kj::AutoPtr<MapObjectBase> makeMapObject(EntityFactory& factory, const kj::SharedPtr<PersistentEntityData>& data,
                                         const kj::String& formName, const kj::Vector3<float>& position,
                                         const kj::Quaternion& orientation, const kj::Quaternion& unalignedOrientation,
                                         float scale, DecorationType decorationType, SpawnerSnapMode snapMode,
                                         float terrainAngleWeight, bool isScaleBaked);
kj::AutoPtr<MapObjectBase> makeMapObjectEntrancePortal(const kj::String& name, const kj::Vector3<float>& position,
                                                       const kj::Quaternion& rotation, DecorationType decorationType);
kj::AutoPtr<MapObjectBase> makeMapObjectFormation(kj::Array<MapObjectFormationSlot>& members,
                                                  const kj::Vector2<float>& positionOffsetOutsideLeader);
