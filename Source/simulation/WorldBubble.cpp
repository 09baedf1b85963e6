/*
 * Builds the live side of a generated world and takes it down again. The constructor copies the
 * world's settings, loads the camera slots, creates the water and terrain physics, installs the
 * tick rules and collects the money templates. The destructor works in a fixed order: a running
 * physics step is finished, entities are unloaded, physics objects are given up and the entity
 * database is cleared last. Both ends share releasePhysics, which also cleans up when construction
 * fails half way.
 */
#include "simulation/WorldBubble.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "game/ConfigText.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LiveWorldRules.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/WorldModifiers.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>

namespace {

// Used as both static and dynamic friction, for the water and for the unnamed default material.
constexpr float kWaterFriction = 3.0f;
constexpr float kWaterRestitution = 0.4f;
// Room the broad phase leaves around the world on every side, and below its floor.
constexpr float kWaterMargin = 10.0f;

// Reads the slot array of a camera file (a binary archive, whatever its extension says) when
// content has it; false when it does not.
bool readCameraFile(kj::FileSystem& content, const kj::String& path, kj::Array<CameraSlot>& slots)
{
    // A missing file is an ordinary case, since not every world or landmark has cameras; slots is
    // then left as it was.
    if (!content.exists(path.cStr()))
        return false;
    kj::AutoPtr<kj::InStream> stream = content.openRead(path.cStr());
    kj::BinaryInArchiver reader(*stream);
    reader.readObject(kj::typeOf<kj::Array<CameraSlot>>(), &slots);
    return true;
}

// The path of a camera file below the content directory; refused (kj::IOException) when the
// name would lead out of it.
kj::String cameraFilePath(const kj::String& contentDirectory, const kj::String& relative)
{
    return kj::normalizePath(kj::resolveDataPath(contentDirectory.cStr(), relative.cStr()).cStr());
}

// Moves a slot from the landmark's frame into the world: turned by its quarter turns about the
// footprint's centre, then placed at the footprint's corner and base height.
void placeLandmarkSlot(CameraSlot& slot, const WorldMapLandmark& landmark)
{
    // For a 20 by 10 footprint at (100, 200) with base height 5 and one quarter turn, a slot at
    // (15, 5, 3) is (5, 0, 3) from the centre. It turns to (0, -5, 3), and adding the centre and
    // the corner gives (110, 200, 8).
    const float w = landmark.areaWU.width;
    const float h = landmark.areaWU.height;
    // A landmark without a base height is placed at height 0.
    const float z0 = landmark.baseObjectZ.hasValue() ? landmark.baseObjectZ.value() : 0.0f;
    const int32_t turns = int32_t(landmark.rotation);
    kj::Quaternion q;
    kj::Quaternion::fromAxisAngle(q, kj::Vector3<float>(0.0f, 0.0f, -1.0f), float(turns) * float(std::numbers::pi) / 2.0f);
    const kj::Vector3<float> centre(w / 2.0f, h / 2.0f, 0.0f);
    const kj::Vector3<float> v = slot.cameraPosition - centre;
    const kj::Vector3<float> axis(q.x, q.y, q.z);
    // Turns the vector by the quaternion through two cross products, without building a matrix.
    // The axis is vertical, so the slot's height is not changed by the turn.
    const kj::Vector3<float> t = cross(axis, v) * 2.0f;
    const kj::Vector3<float> turned = v + t * q.w + cross(axis, t);
    slot.cameraPosition = turned + centre + kj::Vector3<float>(landmark.areaWU.x, landmark.areaWU.y, z0);
    // Yaw is in degrees and is not wrapped: 200 with three turns becomes 470.
    slot.camera.yaw += float(turns) * 90.0f;
}

// Takes over the name and surface values, the form in which findPhysicsMaterialIndex compares a
// biome with the materials acquired so far.
kj::TerrainBiome materialOf(const GenBiome& biome)
{
    kj::TerrainBiome b;
    b.name = biome.name;
    b.materialName = biome.materialName;
    b.staticFriction = biome.staticFriction;
    b.dynamicFriction = biome.dynamicFriction;
    b.restitution = biome.restitution;
    return b;
}

// The water trigger, the default and biome materials and the terrain's height field.
void buildPhysics(WorldBubble::Impl& d, const kj::TerrainSource& terrain)
{
    // The water trigger at the game height waterLevel, in every world. The backend has no
    // unbounded plane: a box whose top is the water surface stands for the half-space below it,
    // over the world and the broad phase's margin around it, down to the margin's floor.
    d.physicsMaterials.emplace(d.physics->acquireMaterial("Water", kWaterFriction, kWaterFriction, kWaterRestitution, false));
    // With a water level of 2 the half depth is 6, so the box reaches from 2 down to -10, the
    // margin's floor. A level below -10 gives a depth of 0 instead of a negative extent.
    const float halfDepth = std::max(d.waterLevel + kWaterMargin, 0.0f) / 2.0f;
    const kj::Vector3<float> halfExtents(d.worldSize.x / 2.0f + kWaterMargin, d.worldSize.y / 2.0f + kWaterMargin, halfDepth);
    // Relative to the body, which stands at the world's corner at water height. Moving the box
    // down by half its depth puts its top on the surface, and half the world size centres it over
    // the map.
    const kj::Vector3<float> centre(d.worldSize.x / 2.0f, d.worldSize.y / 2.0f, -halfDepth);
    // The shape gets its extents and centre with the axes exchanged, while createBody below is
    // given its position in game axes. Index 0 is the water material, so that one has to be
    // acquired first.
    kj::SharedPtr<kj::PhysicsShape> surface =
        kj::createShape(*d.physics, kj::BoxGeometry(kj::exchangeAxes(halfExtents)), kj::exchangeAxes(centre),
                        kj::Quaternion(), d.physicsMaterials[0], true);
    d.waterActor = kj::createBody(*d.physics, false, kj::Vector3<float>(0.0f, 0.0f, d.waterLevel), kj::Quaternion(), -1);
    d.physics->queues.actorsToAdd.emplace(d.waterActor);
    d.physics->setShapeFilterData(surface.get(), 0x4800u, 0xFFF7FFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    kj::attachShape(*d.waterActor, surface);

    // The default material takes index 1; biome materials follow from index 2.
    d.physicsMaterials.emplace(d.physics->acquireMaterial("", kWaterFriction, kWaterFriction, kWaterRestitution, false));

    // One material per distinct biome material of the cells, in grid order.
    if (d.biomeTable) {
        // A world without a biome table keeps just the water and default materials.
        const Grid16& biomes = d.worldMap->biomes;
        for (int32_t y = 0; y < biomes.height(); ++y)
            for (int32_t x = 0; x < biomes.width(); ++x) {
                const uint16_t id = biomes.at(x, y);
                for (int32_t i = 0; i < d.biomeTable->ids.count(); ++i) {
                    // Cells store a biome id, not an index, so the table is searched for it. An id
                    // the table lacks adds no material.
                    if (d.biomeTable->ids[i] != id)
                        continue;
                    const kj::TerrainBiome biome = materialOf(d.biomeTable->biomes[i]);
                    // Looks for an equal material first, so a biome that covers thousands of cells
                    // is acquired once, and releasePhysics later gives it back once.
                    if (kj::findPhysicsMaterialIndex(d.physicsMaterials, biome) < 0)
                        d.physicsMaterials.emplace(d.physics->acquireMaterial(
                            biome.materialName, biome.staticFriction, biome.dynamicFriction, biome.restitution, false));
                    break;
                }
            }
    }

    // Comes last because it is handed the complete material list.
    kj::createTerrainHeightField(&d.terrainHeightField, terrain, *d.physics, d.physicsMaterials);
}

// Gives back the materials and queues the water and the height field for removal.
void releasePhysics(WorldBubble::Impl& d)
{
    // May run after buildPhysics threw part way, so the list can hold any number of materials,
    // including none.
    for (kj::PhysicsMaterial* material : d.physicsMaterials)
        d.physics->releaseMaterial(material);
    d.physicsMaterials.clear();
    kj::destroyTerrainHeightField(&d.terrainHeightField);
    // The actor is null if building failed before it was created. It is only queued here, for
    // removal from the scene and for release, and clearing the pointer keeps a second call from
    // queuing it again.
    if (d.waterActor) {
        d.physics->queues.actorsToRemove.emplace(d.waterActor);
        d.physics->queues.actorsToRelease.emplace(d.waterActor);
        d.waterActor = nullptr;
    }
}

} // namespace

// Brings an hour into the range 0 to 24, both ends included: -1 becomes 23, 25 becomes 1, and
// exactly 24 stays 24. fmod keeps the sign of its argument, which is why the negative case adds 24
// afterwards.
float wrapHourOfDay(float hour)
{
    if (hour < 0.0f)
        return std::fmod(hour, 24.0f) + 24.0f;
    if (hour > 24.0f)
        return std::fmod(hour, 24.0f);
    return hour;
}

// The physics context, the factory and the terrain are kept as plain pointers and not owned. The
// destructor still uses the first two, so they have to outlive the bubble.
WorldBubble::WorldBubble(const WorldGenContext& context, const kj::TerrainSource& terrain, EntityFactory& factory,
                         kj::PhysicsContext& physics, kj::FileSystem& content)
{
    isFocalPlaneFixed = false;
    m_impl = kj::AutoPtr<Impl>(new Impl());
    Impl& d = *m_impl;
    d.owner = this;
    d.physics = &physics;
    d.entityFactory = &factory;
    d.terrain = &terrain;
    d.worldMap = context.worldMap;
    d.biomeTable = context.biomeTable.get();
    d.worldParams = context.worldParams;
    d.generatorParams = context.generatorParams;
    d.worldId = context.worldId;
    // Tested before the first use of these pointers and before any physics exists, so there is
    // nothing to clean up when it throws.
    if (!d.worldMap || !d.worldParams || !d.generatorParams)
        throw kj::Exception("WorldBubble: the world has no map, world parameters or generator parameters");

    d.tileScale = d.worldParams->tileScale;
    d.regionSize = d.worldParams->regionSize;
    d.worldSize = d.generatorParams->worldSize;
    d.defaultGravity = d.worldParams->gravity;
    d.gravity = d.worldParams->gravity;
    // A modifier found under the world's filename may replace the gravity. defaultGravity keeps
    // the value from the world parameters either way.
    if (context.worldModifiers)
        if (const WorldModifier* modifier = context.worldModifiers->find(context.worldId.filename))
            if (modifier->gravity.hasValue())
                d.gravity = modifier->gravity.value();
    d.waterLevel = d.generatorParams->waterLevel;
    d.landmarkEntitySpawners = d.worldParams->landmarkEntitySpawners;
    d.biomeEntitySpawners = d.worldParams->biomeEntitySpawners;

    // The inventory layout; without one the screen shows no grid.
    try {
        ConfigParser parser(kInventoryConfigPath, &content);
        // Parsed into a local object first, so a file that fails half way leaves no partial layout
        // behind.
        InventoryConfig read;
        parseConfigText(parser, &read);
        d.inventoryConfig.entries = read.entries;
    } catch (const kj::Exception&) {
    }

    const kj::String& worldName = d.worldMap->worldId.identifier;
    // The world's name decides where cameras come from: an interior has one file for the whole
    // world, already in world coordinates, while other worlds have one file per landmark, whose
    // slots must be placed.
    if (worldName.contains("Interior-")) {
        try {
            const kj::String path = cameraFilePath(
                context.contentDirectory, kj::String::format("Worlds/Interiors/%s-Cameras.txt", worldName.cStr()));
            readCameraFile(content, path, d.cameraSlots);
        } catch (const kj::IOException& error) {
            // A refused path costs the world its cameras but does not stop it from loading.
            print_message("WARNING: %s\n", error.what());
        }
    } else {
        for (const WorldMapLandmark& landmark : d.worldMap->landmarks) {
            const GenLandmarkParams* params = landmark.params;
            // Without a filename there is nothing to derive the camera file's name from.
            if (!params || params->filename.isEmpty())
                continue;
            kj::String relative = kj::String::format("Worlds/Landmarks/%s", params->filename.cStr());
            // A landmark file Mill.txt leads to Mill-Cameras.txt in the same directory.
            relative.replaceFirst(".txt", "-Cameras.txt");
            kj::String path;
            try {
                path = cameraFilePath(context.contentDirectory, relative);
            } catch (const kj::IOException& error) {
                print_message("WARNING: %s\n", error.what());
                continue;
            }
            kj::Array<CameraSlot> slots;
            if (!readCameraFile(content, path, slots))
                continue;
            // Short lists are filled up, so a stored list has at least kCameraSlotCount slots;
            // longer ones are kept whole. The added slots are moved into the world like the rest.
            while (slots.count() < kCameraSlotCount)
                slots.emplace();
            for (CameraSlot& slot : slots)
                placeLandmarkSlot(slot, landmark);
            d.landmarkCameraSlots.insert(params->name, std::move(slots));
        }
    }

    print_message("Initializing physics.\n");
    const double physicsStart = kj::getTimeSeconds();

    // The destructor does not run for an object whose constructor throws, so the cleanup has to
    // happen here before the exception is passed on.
    try {
        buildPhysics(d, terrain);
    } catch (...) {
        // Nothing of a bubble that was not made stays in the scene.
        releasePhysics(d);
        throw;
    }
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - physicsStart);

    installLiveWorldRules(d.tickRules);
    // The scratch buffer gets its full size at once, while the sample arrays below only get room
    // and stay empty.
    d.particleScratch.resize(kParticleScratchValues);
    for (kj::Array<kj::Vector4<float>>& samples : d.particleForceSamples)
        samples.reserve(kParticleForceSamples);

    // Without a template library both money lists stay empty.
    if (const kj::EntityTemplateLibrary* library = factory.templateLibrary) {
        const uint32_t moneyId = MoneyComponent::s_typeId;
        for (const auto& entry : library->templates()) {
            const kj::EntityTemplate::ComponentEntry* money = entry.value->findComponent(moneyId);
            if (money && static_cast<const MoneyComponent*>(money->prototype.get())->isAutoCollectable)
                d.autoCollectedMoneyTemplates.emplace(entry.key);
            // Every template with money goes in here, so the auto-collected ones are in both
            // lists.
            if (money)
                d.coinTemplates.emplace(entry.key);
        }
        // Sorted by bytes, so the order does not depend on how the library walks its templates;
        // capitals come before small letters.
        std::sort(d.coinTemplates.begin(), d.coinTemplates.end(),
                  [](const kj::String& a, const kj::String& b) { return std::strcmp(a.cStr(), b.cStr()) < 0; });
    }
}

// Reports each finished step to teardownHook, if one is set. The steps depend on each other, so
// keep their order.
WorldBubble::~WorldBubble()
{
    Impl& d = *m_impl;
    auto tell = [&](const char* step) {
        if (d.teardownHook)
            d.teardownHook(step);
    };
    // The step reads the bodies that unloading releases: it is collected before anything goes.
    if (d.isStepRunning) {
        d.isStepRunning = false;
        // An exception must not leave a destructor, as that would end the program; a failed step
        // is logged and the teardown goes on.
        try {
            d.physics->finishSimulation();
        } catch (const kj::Exception& error) {
            print_message("WARNING: %s\n", error.what());
        }
        tell("step collected");
    }

    // Blocks the calling thread, trying again every 100 milliseconds with no upper limit, until
    // the factory agrees to unload. All attempts share this one transaction.
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        // The factory refuses while a save of its entities is still being written.
        while (!d.entityFactory->unload(transaction))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    tell("entities unloaded");

    print_message("Destroying physics.\n");
    double start = kj::getTimeSeconds();
    // Follows the unloading of the entities, whose bodies are released there, so the materials are
    // given back after them.
    releasePhysics(d);
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - start);
    tell("materials released");

    print_message("Destroying entity database.\n");
    start = kj::getTimeSeconds();
    // Clears the database as a whole through a static call, so it has to wait until the unloading
    // transaction above has ended.
    kj::EntityDatabase::clear();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - start);
    tell("database cleared");
}
