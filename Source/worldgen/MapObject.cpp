/*
 * Turns placed objects into SpawnEntityInfo descriptions and passes them to the installed
 * services. Each spawn method fills its description from the object's fields and ends in
 * spawnOrEnqueue, which builds the entity in a transaction or, without one, queues the
 * description. A formation sends one description per member, tied together by formationCounter and
 * the first id obtained, while a portal is built at once in either case. The services have to be
 * installed before the first spawn, and before a MapObject is made from a factory, because both
 * fetch them through mapObjectServices().
 */
#include "worldgen/MapObject.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/HudComponents.h"
#include "data/components/InstanceComponents.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"

#include <algorithm>
#include <utility>

int32_t formationCounter = 1;

MapObjectBase::~MapObjectBase() = default;

int32_t spawnOrEnqueue(kj::EntityTransaction* transaction, EntityFactory& factory, const SpawnEntityInfo& info,
                       const SpawnFilter& filter)
{
    const MapObjectServices& services = mapObjectServices();
    if (transaction)
        return services.spawnNow(*transaction, factory, info, filter);
    return services.enqueue(factory, info);
}

// ---- MapObject

MapObject::MapObject(EntityFactory& factory, const kj::SharedPtr<PersistentEntityData>& data,
                     const kj::String& formName_, const kj::Vector3<float>& position_,
                     const kj::Quaternion& orientation_, const kj::Quaternion& orientationOriginal_, float scale_,
                     DecorationType decorationType_, SpawnerSnapMode snapMode_, float terrainAngleWeight_,
                     bool isScaleBaked_)
    : MapObject(mapObjectServices().findTemplate(factory, data->templateName), data, formName_, position_,
                orientation_, orientationOriginal_, scale_, decorationType_, snapMode_, terrainAngleWeight_,
                isScaleBaked_)
{
}

// The factory constructor delegates here after reading data->templateName, so data must not be
// null; getName and spawn also dereference it unchecked. A null template is allowed and leaves
// localBounds at zero.
MapObject::MapObject(const kj::EntityTemplate* entityTemplate, const kj::SharedPtr<PersistentEntityData>& data,
                     const kj::String& formName_, const kj::Vector3<float>& position_,
                     const kj::Quaternion& orientation_, const kj::Quaternion& orientationOriginal_, float scale_,
                     DecorationType decorationType_, SpawnerSnapMode snapMode_, float terrainAngleWeight_,
                     bool isScaleBaked_)
    : MapObjectBase(position_, orientation_), formName(formName_), persistentData(data),
      orientationOriginal(orientationOriginal_), decorationType(decorationType_), snapMode(snapMode_),
      isScaleBaked(isScaleBaked_), terrainAngleWeight(terrainAngleWeight_)
{
    // scale is a base member that the base constructor does not take, so it is assigned here and
    // not in the initialiser list.
    scale = scale_;
    if (!entityTemplate)
        return;
    // The entry was looked up by InstanceComponent's own type id, which is what makes the
    // static_cast below valid.
    const kj::EntityTemplate::ComponentEntry* entry = entityTemplate->findComponent(InstanceComponent::s_typeId);
    if (entry && entry->prototype)
        localBounds = static_cast<const InstanceComponent*>(entry->prototype.get())->aabb;
}

MapObject::~MapObject() = default;

// The clone shares persistentData with its source, so a scale baked in by spawning one of them is
// seen by the other.
kj::AutoPtr<MapObjectBase> MapObject::clone()
{
    return kj::AutoPtr<MapObjectBase>(new MapObject(*this));
}

kj::String MapObject::getName() const
{
    return persistentData->templateName;
}

AABB MapObject::getBounds() const
{
    return AABB{position + localBounds.center, localBounds.halfExtents * scale};
}

int32_t MapObject::spawn(kj::EntityTransaction* transaction, EntityFactory& factory, bool isStaticInstanceDisabled,
                         bool isCharacterTransformationChainFullyExhaustible, SpawnFilter filter)
{
    SpawnEntityInfo info;
    info.position = position;
    info.orientation = orientation;
    info.templateName = persistentData->templateName;
    info.formName = formName;
    info.putToSleepOnInit = true;
    info.persistentData = persistentData;
    info.isGraveAllowed = isGraveAllowed;
    info.decorationType = decorationType;
    info.snapMode = snapMode;
    info.terrainAngleWeight = terrainAngleWeight;
    info.isStaticInstanceDisabled = isStaticInstanceDisabled;
    info.isCharacterTransformationChainFullyExhaustible = isCharacterTransformationChainFullyExhaustible;
    // Only decorations send the orientation from before the terrain alignment; for other objects
    // these three fields keep the description's defaults.
    if (decorationType != DecorationType::None) {
        info.orientationOriginal = orientationOriginal;
        info.isOrientationOriginalModifiable = false;
        info.isPersistentDataRequested = true;
    }
    // The scale travels by one route only. With a scale of 2, a baked object writes 2 into the
    // entity data and spawns with factor 1, while an unbaked one spawns with factor 2 and leaves
    // the data as it was. The baked write goes into shared data, so other holders of that data see
    // it too.
    if (isScaleBaked) {
        persistentData->scale = scale;
        info.scaleFactor = 1.0f;
        info.useOriginatorScale = false;
    } else {
        info.scaleFactor = scale;
    }
    return spawnOrEnqueue(transaction, factory, info, filter);
}

// ---- MapObjectFormation

MapObjectFormationSlot::MapObjectFormationSlot(const MapObjectFormationSlot& other)
    : object(std::move(other.object)), positionOffset(other.positionOffset),
      orientationOffset(other.orientationOffset), type(other.type)
{
}

// The object can be moved out of a const source because the member is mutable. The source keeps
// its offsets and type but gives up its object, so a slot that has been copied from should not be
// spawned.
MapObjectFormationSlot& MapObjectFormationSlot::operator=(const MapObjectFormationSlot& other)
{
    if (this != &other) {
        object = std::move(other.object);
        positionOffset = other.positionOffset;
        orientationOffset = other.orientationOffset;
        type = other.type;
    }
    return *this;
}

MapObjectFormation::MapObjectFormation(kj::Array<MapObjectFormationSlot>& slots_,
                                       const kj::Vector2<float>& positionOffsetOutsideLeader_)
    : slots(slots_), positionOffsetOutsideLeader(positionOffsetOutsideLeader_)
{
    // Without a first object there is nothing to derive the base from, so position and orientation
    // keep their defaults.
    if (slots.isEmpty() || !slots[0].object)
        return;
    const MapObjectBase& first = *slots[0].object;
    // A first member at (10, 5, 2) with offset (3, 1) puts the base at (7, 4, 2).
    position = kj::Vector3<float>(first.position.x - slots[0].positionOffset.x,
                                  first.position.y - slots[0].positionOffset.y, first.position.z);
    orientation = first.orientation;
}

// The parameter is not const because copying the slots strips the source of its members; the base
// fields are merely duplicated.
MapObjectFormation::MapObjectFormation(MapObjectFormation& other)
    : MapObjectBase(other), slots(other.slots), positionOffsetOutsideLeader(other.positionOffsetOutsideLeader)
{
}

MapObjectFormation::~MapObjectFormation() = default;

// Afterwards this formation's slots hold no objects: its getBounds gives zeros and its spawn
// returns -1, so carry on with the clone.
kj::AutoPtr<MapObjectBase> MapObjectFormation::clone()
{
    return kj::AutoPtr<MapObjectBase>(new MapObjectFormation(*this));
}

AABB MapObjectFormation::getBounds() const
{
    // The first box found seeds low and high. Starting the union from the zero vectors would
    // always pull the world origin into the result.
    bool isFirst = true;
    kj::Vector3<float> low{0.0f, 0.0f, 0.0f};
    kj::Vector3<float> high{0.0f, 0.0f, 0.0f};
    for (const MapObjectFormationSlot& slot : slots) {
        if (!slot.object)
            continue;
        const AABB box = slot.object->getBounds();
        const kj::Vector3<float> boxLow = box.center - box.halfExtents;
        const kj::Vector3<float> boxHigh = box.center + box.halfExtents;
        if (isFirst) {
            low = boxLow;
            high = boxHigh;
            isFirst = false;
            continue;
        }
        low = kj::Vector3<float>(std::min(low.x, boxLow.x), std::min(low.y, boxLow.y), std::min(low.z, boxLow.z));
        high = kj::Vector3<float>(std::max(high.x, boxHigh.x), std::max(high.y, boxHigh.y),
                                  std::max(high.z, boxHigh.z));
    }
    if (isFirst)
        return AABB{};
    // Back from corners to centre and half extents: x ranges of -1 to 1 and 3 to 7 merge into -1
    // to 7, giving centre 3 and half extent 4.
    return AABB{(low + high) * 0.5f, (high - low) * 0.5f};
}

int32_t MapObjectFormation::spawn(kj::EntityTransaction* transaction, EntityFactory& factory,
                                  bool isStaticInstanceDisabled, bool isCharacterTransformationChainFullyExhaustible,
                                  SpawnFilter filter)
{
    // An empty formation returns before formationCounter moves, so it uses up no serial number.
    if (slots.isEmpty())
        return -1;
    int32_t result = -1;
    for (const MapObjectFormationSlot& slot : slots) {
        if (!slot.object)
            continue;
        const MapObjectBase& member = *slot.object;
        // A fresh description for each member keeps the slot list and leader id of one from
        // leaking into the next.
        SpawnEntityInfo info;
        // Members spawn at their own world positions; the formation's base position is not read
        // here, so changing it does not move them.
        info.position = member.position;
        info.orientation = member.orientation;
        info.scaleFactor = member.scale;
        info.templateName = member.getName();
        // getSource would give only a bare pointer, while the description takes the shared one,
        // hence the cast. Members of other kinds spawn without entity data.
        if (const MapObject* object = dynamic_cast<const MapObject*>(&member))
            info.persistentData = object->persistentData;
        info.putToSleepOnInit = true;
        info.formationPositionOffset = slot.positionOffset;
        info.formationOrientationOffset = slot.orientationOffset;
        info.formationType = slot.type;
        info.formationId = formationCounter;
        // result is still -1 until a member yields an id. If three members yield 40, 41 and 42,
        // their leader ids are -1, 40 and 40; if the first is declined and the second yields 41,
        // they are -1, -1 and 41.
        info.formationLeaderId = result;
        info.isStaticInstanceDisabled = isStaticInstanceDisabled;
        info.isCharacterTransformationChainFullyExhaustible = isCharacterTransformationChainFullyExhaustible;
        // The list goes to each member tried before an id exists, since any of them may turn out
        // to be the leader. It includes slots without an object, so its entries line up with
        // slots.
        if (result == -1) {
            for (const MapObjectFormationSlot& each : slots) {
                SpawnEntityInfoFormationSlot& entry = info.formationSlots.emplace();
                entry.type = each.type;
                entry.positionOffset = each.positionOffset;
                entry.orientationOffset = each.orientationOffset;
            }
        }
        const int32_t id = spawnOrEnqueue(transaction, factory, info, filter);
        if (result == -1)
            result = id;
    }
    // Raised only after the loop, so that all members share one number; it moves on even if none
    // of them produced an id.
    ++formationCounter;
    return result;
}

// ---- MapObjectEntrancePortal

namespace {

// A turn of pi radians about z, built on first use. The lambda returns by value, so the result
// does not refer to its local q.
const kj::Quaternion& halfTurn()
{
    static const kj::Quaternion turn = [] {
        kj::Quaternion q;
        return kj::Quaternion::fromAxisAngle(q, kj::Vector3<float>(0.0f, 0.0f, 1.0f), 3.1415927f);
    }();
    return turn;
}

} // namespace

// The half turn is the left factor; quaternion products do not commute in general, so keep this
// order.
MapObjectEntrancePortal::MapObjectEntrancePortal(const kj::String& name_, const kj::Vector3<float>& position_,
                                                 const kj::Quaternion& rotation, DecorationType decorationType_)
    : MapObjectBase(position_, halfTurn() * rotation), name(name_), decorationType(decorationType_)
{
}

MapObjectEntrancePortal::~MapObjectEntrancePortal() = default;

kj::AutoPtr<MapObjectBase> MapObjectEntrancePortal::clone()
{
    return kj::AutoPtr<MapObjectBase>(new MapObjectEntrancePortal(*this));
}

AABB MapObjectEntrancePortal::getBounds() const
{
    return AABB{position, kj::Vector3<float>(0.0f, 0.0f, 0.0f)};
}

// The caller's filter is left unnamed and ignored; hasName below takes its place.
int32_t MapObjectEntrancePortal::spawn(kj::EntityTransaction* transaction, EntityFactory& factory,
                                       bool isStaticInstanceDisabled,
                                       bool isCharacterTransformationChainFullyExhaustible, SpawnFilter)
{
    SpawnEntityInfo info;
    info.templateName = getName();
    info.position = position;
    info.orientation = orientation;
    info.persistentData = mapObjectServices().createTemplateData(factory, info.templateName);
    // The entrance name reaches the entity through its data, so without data the portal is spawned
    // without this name.
    if (info.persistentData)
        info.persistentData->name = name;
    info.decorationType = decorationType;
    info.isStaticInstanceDisabled = isStaticInstanceDisabled;
    info.isCharacterTransformationChainFullyExhaustible = isCharacterTransformationChainFullyExhaustible;
    // getEntity() is tested first so that the component lookup is not made through a proxy without
    // an entity.
    const SpawnFilter hasName = [](kj::EntityProxy entity) {
        return entity.getEntity() && entity->getComponent(NameComponent::s_typeId) != nullptr;
    };
    if (transaction)
        return spawnOrEnqueue(transaction, factory, info, hasName);
    // Queueing would drop the hasName filter, so a transaction is always supplied. The one fetched
    // here is committed even when the result is -1; a caller's own transaction is left for the
    // caller to commit.
    kj::EntityTransaction& current = kj::EntityDatabase::getTransaction();
    const int32_t result = spawnOrEnqueue(&current, factory, info, hasName);
    current.commit();
    return result;
}

// ---- makers

kj::AutoPtr<MapObjectBase> makeMapObject(EntityFactory& factory, const kj::SharedPtr<PersistentEntityData>& data,
                                         const kj::String& formName, const kj::Vector3<float>& position,
                                         const kj::Quaternion& orientation, const kj::Quaternion& unalignedOrientation,
                                         float scale, DecorationType decorationType, SpawnerSnapMode snapMode,
                                         float terrainAngleWeight, bool isScaleBaked)
{
    return kj::AutoPtr<MapObjectBase>(new MapObject(factory, data, formName, position, orientation,
                                                    unalignedOrientation, scale, decorationType, snapMode,
                                                    terrainAngleWeight, isScaleBaked));
}

// Pass the rotation without the half turn, as the constructor adds it.
kj::AutoPtr<MapObjectBase> makeMapObjectEntrancePortal(const kj::String& name, const kj::Vector3<float>& position,
                                                       const kj::Quaternion& rotation, DecorationType decorationType)
{
    return kj::AutoPtr<MapObjectBase>(new MapObjectEntrancePortal(name, position, rotation, decorationType));
}

// On return the slots in members no longer hold their objects, which now belong to the formation.
kj::AutoPtr<MapObjectBase> makeMapObjectFormation(kj::Array<MapObjectFormationSlot>& members,
                                                  const kj::Vector2<float>& positionOffsetOutsideLeader)
{
    return kj::AutoPtr<MapObjectBase>(new MapObjectFormation(members, positionOffsetOutsideLeader));
}
