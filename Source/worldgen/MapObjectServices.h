#pragma once
// What map objects and spawners use of the layers above the generator: the entity factory's
// templates and spawn registration, the story generator's names and entity data, and the
// targets of exit portals. The game installs them before the entry point runs (its map object
// services file); a program without the game layer has none, and spawning then throws.
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/EntityProxy.h"
#include "engine/math/Geometry.h"
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

namespace kj {
class EntityTemplate;
class EntityTransaction;
class Random;
} // namespace kj
class EntityFactory;
class PersistentEntityData;
class LandmarkModifier;
class RoadModifier;
struct GenLandmarkParams;
class SpawnEntityInfo;
class StoryGenerator;
struct MapObjectBase;
struct WorldGenContext;

// Called with a freshly built entity; false removes it again.
using SpawnFilter = std::function<bool(kj::EntityProxy)>;

// Where an exit portal leads, as its entity data keeps it (the exitPortal fields).
struct ExitPortalTarget {
    WorldId worldId;
    kj::String entranceName;
    kj::Maybe<kj::Vector3<float>> entrancePosition;
    kj::String nameMappingType;
    kj::Array<CompoundWorldDesc> compoundWorldDescs;
};

struct MapObjectServices {
    // The factory's template of that name, or null.
    kj::EntityTemplate* (*findTemplate)(const EntityFactory& factory, const kj::String& name) = nullptr;
    // Registers the description and builds its entity now; the filter (may be empty) may refuse
    // it. The entity's id, or -1 when none was made.
    int32_t (*spawnNow)(kj::EntityTransaction& transaction, EntityFactory& factory, const SpawnEntityInfo& info,
                        const SpawnFilter& filter) = nullptr;
    // Registers the description (its chance may decline it) and files it into the spawn grid:
    // the spawn id, or -1 when declined.
    int32_t (*enqueue)(EntityFactory& factory, const SpawnEntityInfo& info) = nullptr;
    // The entity data a fresh entity of the template has.
    kj::SharedPtr<PersistentEntityData> (*createTemplateData)(EntityFactory& factory,
                                                              const kj::String& templateName) = nullptr;
    // The name followed through the story generator's mappings.
    kj::String (*resolveMappedName)(StoryGenerator& story, const kj::String& name) = nullptr;
    // The entity data of a name at a position: by the name alone when formName is empty, else as
    // the template and form named; null for none.
    kj::SharedPtr<PersistentEntityData> (*createEntityData)(StoryGenerator& story, const kj::String& name,
                                                            const kj::String& formName,
                                                            const kj::Vector3<float>& position,
                                                            EntityFactory& factory) = nullptr;
    // Decides where an exit portal leads and fills target; false leaves it unchanged.
    bool (*createExitPortals)(const kj::String& worldFilename, const kj::String& entranceName,
                              const kj::String& objectNameMappingType, WorldGenContext& context, kj::Random& random,
                              ExitPortalTarget& target) = nullptr;
    // Withdraws the grave permission of graves standing too close to an earlier one.
    void (*removeCrowdedGraves)(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const EntityFactory& factory) = nullptr;
    // Copies what the landmark modifier of that file name (when there is one) sets into params.
    void (*applyLandmarkModifier)(const kj::Hash<kj::String, LandmarkModifier>& modifiers, const kj::String& filename,
                                  GenLandmarkParams& params) = nullptr;
    // The box the object takes up: its own template's (by the object's name) at the object's
    // position, orientation and scale, as the factory computes it for a placed map object.
    kj::OrientedBox (*spawnBoundsOf)(const MapObjectBase& object, const EntityFactory& factory) = nullptr;
    // The box an entity of the template takes up at the origin, unturned, at the scale.
    kj::OrientedBox (*spawnBoundsOfTemplate)(const kj::String& templateName, float scale,
                                             const EntityFactory& factory) = nullptr;
    // The width the road modifier of that road name gives, 0 when there is none.
    float (*roadModifierWidth)(const kj::Hash<kj::String, RoadModifier>& modifiers, const kj::String& roadName) = nullptr;
};

void installMapObjectServices(const MapObjectServices& services) noexcept;
// The installed services; throws kj::Exception when there are none.
const MapObjectServices& mapObjectServices();
