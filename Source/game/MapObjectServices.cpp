// The map objects' and spawners' services over the entity factory, the story generator and the
// exit portals, installed before the entry point runs.
#include "worldgen/MapObjectServices.h"

#include "data/SpawnEntityInfo.h"
#include "engine/entity/Entity.h"
#include "game/factory/CrowdedGraves.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"
#include "world/ExitPortals.h"
#include "world/StoryGenerator.h"
#include "world/WorldModifiers.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/MapObject.h"

namespace {

// Like the other wrappers here it keeps no state: the object it works on arrives as a parameter,
// so one table of functions serves whichever factory or story generator the caller passes.
kj::EntityTemplate* findTemplate(const EntityFactory& factory, const kj::String& name)
{
    return factory.findTemplate(name);
}

// Spawns at once inside the caller's transaction and reduces the result to an id. A null entity
// from the factory becomes -1, so callers test the id and never handle a pointer.
int32_t spawnNow(kj::EntityTransaction& transaction, EntityFactory& factory, const SpawnEntityInfo& info,
                 const SpawnFilter& filter)
{
    const kj::Entity* entity = factory.spawn(transaction, info, filter);
    return entity ? entity->m_id : -1;
}

// Works in two steps: addSpawnInfo registers the spawn and yields its entity id, then enqueueSpawn
// queues it under that registration. The caller gets the id while the spawn is only queued. If
// registration gives -1, nothing is queued and -1 is passed on.
int32_t enqueue(EntityFactory& factory, const SpawnEntityInfo& info)
{
    const SpawnRegistration registration = factory.addSpawnInfo(info);
    if (registration.entityId == -1)
        return -1;
    factory.enqueueSpawn(info, registration);
    return registration.entityId;
}

kj::SharedPtr<PersistentEntityData> createTemplateData(EntityFactory& factory, const kj::String& templateName)
{
    return factory.createPersistentEntityDataFromTemplate(templateName);
}

kj::String resolveMappedName(StoryGenerator& story, const kj::String& name)
{
    return story.resolveMappedName(name);
}

// An empty formName selects the lookup by name alone; otherwise name and form are both handed to
// the story generator. Either way the position and the factory go along unchanged.
kj::SharedPtr<PersistentEntityData> createEntityData(StoryGenerator& story, const kj::String& name,
                                                     const kj::String& formName, const kj::Vector3<float>& position,
                                                     EntityFactory& factory)
{
    if (formName.isEmpty())
        return story.createEntityDataByName(name, position, factory);
    return story.createEntityData(name, formName, position, factory);
}

// Named apart from the createExitPortals it forwards to, because under the same name the
// unqualified call below could not pick the global function.
bool exitPortals(const kj::String& worldFilename, const kj::String& entranceName,
                 const kj::String& objectNameMappingType, WorldGenContext& context, kj::Random& random,
                 ExitPortalTarget& target)
{
    return createExitPortals(worldFilename, entranceName, objectNameMappingType, context, random, target);
}

// A road without a modifier gives 0, so the caller can't tell it from a road whose modifier has
// width 0.
float roadModifierWidth(const kj::Hash<kj::String, RoadModifier>& modifiers, const kj::String& roadName)
{
    const RoadModifier* modifier = modifiers.find(roadName);
    return modifier ? modifier->width : 0.0f;
}

// Without a modifier for this file name, params stays exactly as the caller filled it. With one,
// the fields below are overwritten even by false or empty values, so an empty modifier name clears
// params.name.
void applyLandmarkModifier(const kj::Hash<kj::String, LandmarkModifier>& modifiers, const kj::String& filename,
                           GenLandmarkParams& params)
{
    const LandmarkModifier* modifier = modifiers.find(filename);
    if (!modifier)
        return;
    params.insideClueRadius = modifier->insideClueRadius;
    params.isNameDisplayedInWorld = modifier->isNameDisplayedInWorld;
    params.isNameDisplayedInSigns = modifier->isNameDisplayedInSigns;
    params.isNameAllowedInLocationTag = modifier->isNameAllowedInLocationTag;
    params.isNamePrefixedWithThe = modifier->isNamePrefixedWithThe;
    params.name = modifier->name;
    params.descriptionShort = modifier->description;
    // The one field with a "not given" value: Unset keeps the landscape that params already had.
    if (modifier->landscapeId != LandscapeId::Unset)
        params.landscapeId = modifier->landscapeId;
}

kj::OrientedBox spawnBoundsOf(const MapObjectBase& object, const EntityFactory& factory)
{
    return computeSpawnBoundsOfEntrancePortal(object.getName().cStr(), object.position, object.orientation,
                                              object.scale, factory);
}

// Only the template and the scale are filled in; whatever else the bounds computation reads from
// info has its default value.
kj::OrientedBox spawnBoundsOfTemplate(const kj::String& templateName, float scale, const EntityFactory& factory)
{
    SpawnEntityInfo info;
    info.templateName = templateName;
    info.scaleFactor = scale;
    return computeSpawnBoundsOfSpawnInfo(info, factory);
}

// The constant exists only so that its initializer runs the installation. Initializers of other
// source files run in no fixed order relative to this one, so they must not count on the table
// being installed. A new service needs its assignment in this block.
const bool g_installed = [] {
    MapObjectServices services;
    services.findTemplate = &findTemplate;
    services.spawnNow = &spawnNow;
    services.enqueue = &enqueue;
    services.createTemplateData = &createTemplateData;
    services.resolveMappedName = &resolveMappedName;
    services.createEntityData = &createEntityData;
    services.createExitPortals = &exitPortals;
    // Installed directly from CrowdedGraves.h, with no wrapper above.
    services.removeCrowdedGraves = &removeCrowdedGraves;
    services.roadModifierWidth = &roadModifierWidth;
    services.applyLandmarkModifier = &applyLandmarkModifier;
    services.spawnBoundsOf = &spawnBoundsOf;
    services.spawnBoundsOfTemplate = &spawnBoundsOfTemplate;
    installMapObjectServices(services);
    return true;
}();

} // namespace
