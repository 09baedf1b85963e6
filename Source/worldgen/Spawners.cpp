#include "worldgen/Spawners.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenRandom.h"
#include "worldgen/OwnedListType.h"

SpawnerGroup::SpawnerGroup(const kj::Vector3<float>& position_, const kj::Quaternion& rotation_,
                           const kj::Array<kj::SharedPtr<GenSpawner>>& spawners_)
    : position(position_), rotation(rotation_), spawners(spawners_)
{
}

const kj::RTTITypeClass* SpawnerObject::getType() const
{
    return kj::typeOf<SpawnerObject>();
}

kj::String SpawnerObject::checkParsed() const
{
    return checkIntRange("objectCountRange", objectCountRange);
}

const kj::RTTITypeClass* SpawnerEntrancePortal::getType() const
{
    return kj::typeOf<SpawnerEntrancePortal>();
}

const kj::RTTITypeClass* SpawnerFormation::getType() const
{
    return kj::typeOf<SpawnerFormation>();
}

const kj::RTTITypeClass* SpawnerGroup::getType() const
{
    return kj::typeOf<SpawnerGroup>();
}

using SpawnerList = kj::Array<kj::AutoPtr<SpawnerObject>>;

const kj::RTTITypeClass* kj::TypeGetter<SpawnerList>::get()
{
    static const kj::RTTITypeClass type = makeOwnedListType<SpawnerObject>();
    return &type;
}

KJ_REGISTER_CLASS(SpawnerObject, GenSpawner,
                  KJ_FIELD(spawnChance),
                  KJ_FIELD(spawnSpread),
                  KJ_FIELD(position),
                  KJ_FIELD(positionJitterMin),
                  KJ_FIELD(positionJitterMax),
                  KJ_FIELD(orientation),
                  KJ_FIELD(orientationFix),
                  KJ_FIELD(angleJitterMin),
                  KJ_FIELD(angleJitterMax),
                  KJ_FIELD(scaleRange),
                  KJ_FIELD(objectCountRange),
                  KJ_FIELD(terrainHeightDiffRange),
                  KJ_FIELD(terrainAngleWeight),
                  KJ_FIELD(objects),
                  KJ_FIELD(name),
                  KJ_FIELD(formName),
                  KJ_FIELD(snapMode),
                  KJ_FIELD(children),
                  KJ_FIELD(decorationType),
                  KJ_FIELD(isScaleBaked));

KJ_REGISTER_CLASS(SpawnerEntrancePortal, GenSpawner,
                  KJ_FIELD(name),
                  KJ_FIELD(position),
                  KJ_FIELD(rotation),
                  KJ_FIELD(snapMode),
                  KJ_FIELD(decorationType));

KJ_REGISTER_CLASS(SpawnerFormation, GenSpawner,
                  KJ_FIELD(spawnChance),
                  KJ_FIELD(position),
                  KJ_FIELD(orientation),
                  KJ_FIELD(name),
                  KJ_FIELD(mapping),
                  KJ_FIELD(snapMode));

KJ_REGISTER_CLASS(SpawnerGroup, GenSpawner);
