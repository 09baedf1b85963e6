/*
 * Turns spawner records into map objects. Each spawnNested takes its place from the caller's
 * origin and orientation, builds its objects and hands them over in its result; object spawners
 * recurse through object groups and children. An unset result means the placement was rejected,
 * while an empty array means that nothing was placed, which callers accept. Draws come from one
 * shared random stream, so changing their number or order changes whatever is drawn later. Entity
 * data comes from the context's story generator or, without one, from the template.
 */
#include "worldgen/Spawners.h"

#include "data/components/PortalComponents.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/Erosion.h"
#include "worldgen/Formations.h"
#include "worldgen/GenRandom.h"
#include "worldgen/MapObject.h"
#include "worldgen/OwnedListType.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/WorldGenContext.h"

#include <utility>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The height rule of every spawner: extra is added to the ground or water height.
void applyHeightRule(kj::Vector3<float>& p, SpawnerSnapMode mode, float extra, const WorldGenContext& context,
                     const SpawnGround& ground)
{
    // Other modes keep the z the caller worked out. Off the grid groundHeight returns -1, so a
    // Ground object there ends up at -1 plus extra.
    if (mode == SpawnerSnapMode::Ground)
        p.z = ground.groundHeight(p.x, p.y) + extra;
    else if (mode == SpawnerSnapMode::Water)
        p.z = context.waterLevel + extra;
}

// The name through the story generator's mappings; unchanged without a story generator.
kj::String resolveName(const WorldGenContext& context, const kj::String& name)
{
    if (!context.storyGenerator)
        return name;
    return mapObjectServices().resolveMappedName(*context.storyGenerator, name);
}

// The entity data of a name at a position: the story generator's; without one, the template's.
kj::SharedPtr<PersistentEntityData> entityDataOf(const WorldGenContext& context, EntityFactory& factory,
                                                 const kj::String& name, const kj::String& formName,
                                                 const kj::Vector3<float>& position)
{
    const MapObjectServices& services = mapObjectServices();
    // Both callers test for null and then place no entity for that name.
    if (!context.storyGenerator)
        return services.createTemplateData(factory, name);
    return services.createEntityData(*context.storyGenerator, name, formName, position, factory);
}

// The template's exit portal, or null.
const ExitPortalComponent* exitPortalOf(const kj::EntityTemplate* entityTemplate)
{
    if (!entityTemplate)
        return nullptr;
    const kj::EntityTemplate::ComponentEntry* entry = entityTemplate->findComponent(ExitPortalComponent::s_typeId);
    // The entry was found by ExitPortalComponent's own type id, which the static cast relies on.
    // The pointer is borrowed from the template and must not outlive it.
    return entry ? static_cast<const ExitPortalComponent*>(entry->prototype.get()) : nullptr;
}

// Moves the objects over in order. The source keeps its entries, but their objects are gone, so it
// is only fit to be discarded.
void appendAll(kj::Array<kj::AutoPtr<MapObjectBase>>& to, kj::Array<kj::AutoPtr<MapObjectBase>>& from)
{
    for (kj::AutoPtr<MapObjectBase>& object : from)
        to.append(std::move(object));
}

// Runs every spawner of the list at the position into placed; false when one was rejected.
bool spawnAll(const kj::Array<kj::SharedPtr<GenSpawner>>& spawners, kj::Array<kj::AutoPtr<MapObjectBase>>& placed,
              EntityFactory& factory, WorldGenContext& context, const kj::Vector3<float>& position,
              const kj::Quaternion& orientation, const SpawnGround& ground, const SpawnAccept& accept,
              kj::Random& random, int32_t groupDepth)
{
    for (const kj::SharedPtr<GenSpawner>& spawner : spawners) {
        if (!spawner)
            continue;
        SpawnResult part;
        spawner->spawnNested(part, factory, context, position, orientation, ground, accept, random, groupDepth);
        // Objects of earlier spawners stay in placed. The callers drop them by returning without
        // setting their own result.
        if (!part)
            return false;
        appendAll(placed, *part);
    }
    return true;
}

} // namespace

// Objects gather in a local list that is handed over only at the end, so a refusal that reaches
// this level drops everything the call has made, including objects from groups and children.
// Random draws and portal numbers used up by then are not given back.
void SpawnerObject::spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                                const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                                const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                                int32_t groupDepth) const
{
    // Cleared first so that an early return below reads as rejected; the paths that simply place
    // nothing set an empty array instead.
    result.reset();
    // With spawnChance 30 a draw of 0.25 goes on and one of 0.4 stops. The draw is made even at
    // 100 percent, so the setting does not change how many draws this step takes.
    if (drawFloat(random, 0.0f, 1.0f) * 100.0f >= spawnChance) {
        result.set();
        return;
    }
    const int32_t count = drawInt(random, objectCountRange.x, objectCountRange.y);
    // A range such as (0, 2) can draw 0. That skips the children too, but it does not count as a
    // rejection.
    if (count <= 0) {
        result.set();
        return;
    }
    kj::Array<kj::AutoPtr<MapObjectBase>> placed;
    for (int32_t i = 0; i < count; ++i) {
        const kj::String& drawnName =
            objects.isEmpty() ? name : objects[int32_t(drawIndex(random, uint32_t(objects.count())))];
        kj::Vector3<float> jitter;
        // Each draw has its own statement because C++ leaves the evaluation order of function
        // arguments open, and a different order would give different worlds from the same stream.
        // The angles below follow the same rule.
        jitter.x = drawFloat(random, positionJitterMin.x, positionJitterMax.x);
        jitter.y = drawFloat(random, positionJitterMin.y, positionJitterMax.y);
        jitter.z = drawFloat(random, positionJitterMin.z, positionJitterMax.z);
        kj::Vector3<float> p = origin + kj::rotate(originOrientation, position + jitter);
        // For Ground and Water the z of the turned position is replaced, so a height given in
        // position has no effect; only the turned jitter's z is added. With ground at 12,
        // position.z 3 and an unturned jitter of 0.5, the object stands at 12.5.
        applyHeightRule(p, snapMode, kj::rotate(originOrientation, jitter).z, context, ground);
        kj::Vector3<float> angles;
        angles.x = drawFloat(random, angleJitterMin.x, angleJitterMax.x) * kDegreesToRadians;
        angles.y = drawFloat(random, angleJitterMin.y, angleJitterMax.y) * kDegreesToRadians;
        angles.z = drawFloat(random, angleJitterMin.z, angleJitterMax.z) * kDegreesToRadians;
        // This is the frame that group members and children receive. It leaves out orientationFix
        // and the terrain tilt, which affect the entity object alone.
        const kj::Quaternion v =
            orientation * kj::Quaternion::fromEulerAngles(angles.x, angles.y, angles.z) * originOrientation;
        const kj::String objectName = resolveName(context, drawnName);

        // The resolved name is looked up as a group first, so a group hides an entity of the same
        // name.
        const kj::Array<kj::SharedPtr<GenSpawner>>* group =
            context.objectGroupParams ? context.objectGroupParams->groups.find(objectName) : nullptr;
        if (group) {
            // A group that leads back to itself would otherwise recurse until the stack runs out.
            // The depth grows by one per group and children pass it on unchanged, so a loop that
            // runs through children is caught as well.
            if (groupDepth >= kMaxGroupDepth)
                throw kj::Exception(kj::String::format(
                    "object group \"%s\" nests more than %d groups deep: it names itself, directly or through others",
                    objectName.cStr(), kMaxGroupDepth));
            // Members take this object's place as their origin, and a rejected member rejects the
            // whole call.
            if (!spawnAll(*group, placed, factory, context, p, v, ground, accept, random, groupDepth + 1))
                return;
        } else if (kj::SharedPtr<PersistentEntityData> data = entityDataOf(context, factory, objectName, formName, p)) {
            const kj::Quaternion fixed = orientationFix * v;
            // The object stores both orientations: fixed from before the terrain tilt and aligned
            // from after it.
            const kj::Quaternion aligned =
                alignToTerrain(kj::Vector2<float>(p.x, p.y), fixed, ground, terrainAngleWeight);
            // Drawn only once there is entity data, so a name without data uses up no scale draw.
            const float scale = drawFloat(random, scaleRange.x, scaleRange.y);
            const kj::EntityTemplate* entityTemplate = mapObjectServices().findTemplate(factory, data->templateName);
            if (const ExitPortalComponent* exitPortal = exitPortalOf(entityTemplate)) {
                ExitPortalTarget target;
                // This call also receives the random stream, so it has to stay between the scale
                // draw and the children's draws. When it returns false, the data keeps the exit
                // portal values it already had.
                if (mapObjectServices().createExitPortals(exitPortal->world.filename, exitPortal->entrance,
                                                          exitPortal->objectNameMappingType, context, random,
                                                          target)) {
                    data->exitPortalWorldId = target.worldId;
                    data->exitPortalEntranceName = target.entranceName;
                    data->exitPortalEntrancePosition = target.entrancePosition;
                    data->exitPortalNameMappingType = target.nameMappingType;
                    data->exitPortalCompoundWorldDescs = target.compoundWorldDescs;
                }
            }
            kj::AutoPtr<MapObjectBase> object(new MapObject(entityTemplate, data, formName, p, aligned, fixed, scale,
                                                            decorationType, snapMode, terrainAngleWeight,
                                                            isScaleBaked));
            // The test sees the finished object, and an unset test accepts everything. On refusal
            // the result is still unset, and this object and all those in placed are destroyed.
            if (accept && !accept(*object))
                return;
            placed.append(std::move(object));
        }
        // Also reached after a group and after a name without entity data, so the children run
        // once per counted step even when no object was made for it.
        if (!spawnAll(children, placed, factory, context, p, v, ground, accept, random, groupDepth))
            return;
    }
    result.set(std::move(placed));
}

void SpawnerEntrancePortal::spawnNested(SpawnResult& result, EntityFactory&, WorldGenContext& context,
                                        const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                                        const SpawnGround& ground, const SpawnAccept& accept, kj::Random&,
                                        int32_t) const
{
    result.reset();
    kj::Vector3<float> p = origin + kj::rotate(originOrientation, position);
    applyHeightRule(p, snapMode, 0.0f, context, ground);
    const kj::Quaternion r = rotation * originOrientation;
    // Works on a copy because the record must keep "<UNIQUE>" to get a fresh name on its next run.
    kj::String portalName = name;
    if (portalName == "<UNIQUE>") {
        // Without the table there is nowhere to keep the number between portals, so this throws
        // instead of risking a repeated name.
        if (!context.portalCounts)
            throw kj::Exception("entrance portal \"<UNIQUE>\": the world has no portal counter table");
        const kj::String& identifier = context.worldId.identifier;
        int32_t* counter = context.portalCounts->find(identifier);
        if (!counter)
            counter = context.portalCounts->insert(identifier, 0);
        // For the identifier Cave and a stored count of 1, the name becomes Cave-Portal-02 and 2
        // is stored.
        const int32_t n = *counter;
        portalName = kj::String::format("%s-Portal-%s", identifier.cStr(), formatTwoDigits(n + 1).cStr());
        *counter = n + 1;
    }
    kj::AutoPtr<MapObjectBase> portal = makeMapObjectEntrancePortal(portalName, p, r, decorationType);
    // The counter has already moved on, so a refused portal leaves its number unused.
    if (accept && !accept(*portal))
        return;
    kj::Array<kj::AutoPtr<MapObjectBase>> placed;
    placed.append(std::move(portal));
    result.set(std::move(placed));
}

void SpawnerFormation::spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                                   const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                                   const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                                   int32_t) const
{
    result.reset();
    if (drawFloat(random, 0.0f, 1.0f) * 100.0f >= spawnChance) {
        result.set();
        return;
    }
    kj::Vector3<float> p = origin + kj::rotate(originOrientation, position);
    applyHeightRule(p, snapMode, 0.0f, context, ground);
    const kj::Quaternion f = orientation * originOrientation;
    // Either lookup may give null; the members are then skipped, but the formation object is still
    // made.
    const Formation* formation = context.formationParams ? context.formationParams->formations.find(name) : nullptr;
    const FormationMapping* roles =
        context.formationMappingParams ? context.formationMappingParams->mapping.find(mapping) : nullptr;
    kj::Array<MapObjectFormationSlot> members;
    kj::Vector2<float> offsetOutside{0.0f, 0.0f};
    if (formation && roles) {
        offsetOutside = formation->positionOffsetOutsideLeader;
        // One member: false when the acceptance test refused it.
        const auto place = [&](const kj::String& role, const kj::Vector3<float>& at, const kj::Quaternion& facing,
                               const kj::Vector2<float>& offset, const kj::Quaternion& orientationOffset) {
            // A role without a mapped entity, or an entity without data, counts as success: that
            // member is left out and the rest carry on.
            const kj::String* entityName = roles->types.find(role);
            if (!entityName)
                return true;
            kj::SharedPtr<PersistentEntityData> data = entityDataOf(context, factory, *entityName, kj::String(), at);
            if (!data)
                return true;
            // Members are not tilted to the ground, so the same facing is passed twice.
            kj::AutoPtr<MapObjectBase> object = makeMapObject(factory, data, kj::String(), at, facing, facing, 1.0f,
                                                              DecorationType::None, snapMode, 0.0f, false);
            if (accept && !accept(*object))
                return false;
            // The slot keeps the offsets within the formation beside the object, which already has
            // its place in the world.
            members.emplace(std::move(object), offset, orientationOffset, role);
            return true;
        };
        // The leader comes first, at the formation's own point and with no offset. A refused
        // leader rejects the formation, whereas one without an entity does not stop the slots.
        if (!place(formation->leaderType, p, f, kj::Vector2<float>(0.0f, 0.0f), kj::Quaternion()))
            return;
        for (const FormationParamsSlot& slot : formation->slots) {
            // Skips the ground lookup for a role that place would leave out anyway.
            if (!roles->types.find(slot.type))
                continue;
            // The offset is flat and turned with the formation. The height rule then runs for each
            // member, so on a slope with Ground snapping they stand at different heights.
            kj::Vector3<float> s =
                p + kj::rotate(f, kj::Vector3<float>(slot.positionOffset.x, slot.positionOffset.y, 0.0f));
            applyHeightRule(s, snapMode, 0.0f, context, ground);
            if (!place(slot.type, s, slot.orientationOffset * f, slot.positionOffset, slot.orientationOffset))
                return;
        }
    }
    kj::AutoPtr<MapObjectBase> placedFormation = makeMapObjectFormation(members, offsetOutside);
    // The test has already passed each member; here it judges the formation as a whole, and a
    // refusal drops them all.
    if (accept && !accept(*placedFormation))
        return;
    kj::Array<kj::AutoPtr<MapObjectBase>> placed;
    placed.append(std::move(placedFormation));
    result.set(std::move(placed));
}

// Copies the list of shared pointers, so the group and the caller's list refer to the same
// spawners.
SpawnerGroup::SpawnerGroup(const kj::Vector3<float>& position_, const kj::Quaternion& rotation_,
                           const kj::Array<kj::SharedPtr<GenSpawner>>& spawners_)
    : position(position_), rotation(rotation_), spawners(spawners_)
{
}

void SpawnerGroup::spawnNested(SpawnResult& result, EntityFactory& factory, WorldGenContext& context,
                               const kj::Vector3<float>& origin, const kj::Quaternion& originOrientation,
                               const SpawnGround& ground, const SpawnAccept& accept, kj::Random& random,
                               int32_t groupDepth) const
{
    result.reset();
    const kj::Vector3<float> at = origin + kj::rotate(originOrientation, position);
    const kj::Quaternion turned = rotation * originOrientation;
    kj::Array<kj::AutoPtr<MapObjectBase>> placed;
    for (const kj::SharedPtr<GenSpawner>& spawner : spawners) {
        if (!spawner)
            continue;
        SpawnResult part;
        // The depth is passed on as it is, since only object groups found by name count toward the
        // limit.
        spawner->spawnNested(part, factory, context, at, turned, ground, accept, random, groupDepth);
        // Unlike spawnAll, this skips a rejected member and goes on. The result is set in the end,
        // so a group among an object's children does not reject that object.
        if (part)
            appendAll(placed, *part);
    }
    result.set(std::move(placed));
}

const kj::RTTITypeClass* SpawnerObject::getType() const
{
    return kj::typeOf<SpawnerObject>();
}

// Only the count range is checked here; the jitter, angle and scale ranges go to their draws as
// written.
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
    // Built on the first call and kept for the rest of the run, so the returned pointer stays
    // valid and is the same each time.
    static const kj::RTTITypeClass type = makeOwnedListType<SpawnerObject>();
    return &type;
}

// Text blocks name these fields, so renaming a member here also changes what configuration files
// must say.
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

// There is no chance or count among the fields, in keeping with a spawnNested that draws nothing.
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

// Registered for its type alone: no fields are listed, and the constructor supplies the place and
// the members.
KJ_REGISTER_CLASS(SpawnerGroup, GenSpawner);
