#pragma once
// WorldBubble: the live simulation of the one loaded world. The world makes it once its entities,
// terrain and physics scene exist, and destroys it before the next world replaces it. The bubble
// owns no entities (the entity database and the world's factory hold them); it owns the physics
// materials, the water trigger plane and the terrain's height field, the camera slots of the
// interior or of each landmark, the inventory layout and the auto-collected money templates.
//
//   WorldBubble bubble(context, terrain, factory, physics, *mountDataArchive());
//   ...
//   // destroying it collects a running step, unloads the factory, releases the materials and
//   // clears the entity database, in that order
//
// Every part of the live world reaches its state through WorldBubble::Impl
// (simulation/WorldBubbleImpl.h).
#include "data/WorldChangeRequest.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Maybe.h"

class EntityFactory;
class PerspectiveCamera;
struct InventoryContents;
struct WorldGenContext;
struct WorldMapLandmark;
namespace kj {
class FileSystem;
class InputEvent;
class PhysicsContext;
struct TerrainSource;
}

class WorldBubble {
public:
    struct Impl;

    // Builds the bubble of the world that context describes (its world map, parameters, biome
    // table, modifiers and content directory) over its terrain, factory and physics scene; the
    // inventory layout and camera files are read from content. None of them is owned; all
    // outlive the bubble. A camera file of the wrong type throws kj::SerializationError, and the
    // physics context's and height field's exceptions pass through.
    WorldBubble(const WorldGenContext& context, const kj::TerrainSource& terrain, EntityFactory& factory,
                kj::PhysicsContext& physics, kj::FileSystem& content);
    ~WorldBubble();
    WorldBubble(const WorldBubble&) = delete;
    WorldBubble& operator=(const WorldBubble&) = delete;

    // The live world's frame and its entry points (see WorldBubbleImpl.h).
    float update(float dt, float fullDt, const PerspectiveCamera& camera, bool isButterflyDream, float soundLevel);
    void syncEntityState();
    void updateSpawning(float dt);
    void settlePhysics();
    void updatePlayerCamera(float dt, bool snap, float blend);
    void placePlayerAfterWakeUp(bool isRunning);
    void updateDrawnFrame(float dt, float frameValue);
    bool handlePointerEvent(const kj::InputEvent& event, const kj::InputEvent* companion);
    kj::Maybe<WorldChangeRequest> takeWorldChangeRequest();
    // The world's calls outside the tick (simulation/camera/LandmarkCameras.cpp): the camera
    // slots of the landmark the player has entered, the start of the intro and the ground's name.
    void setLandmarkCameraSlots(const WorldMapLandmark* landmark);
    void updateIntroStart();
    kj::String getAreaName() const;
    // The inventory screen's two calls (simulation/items/InventoryAccess.cpp): fill contents when
    // it opens, write them back into the world when it closes.
    void getInventoryContainers(InventoryContents& contents);
    void setInventoryContainers(InventoryContents& contents);

    Impl& impl() noexcept { return *m_impl; }
    const Impl& impl() const noexcept { return *m_impl; }

private:
    kj::AutoPtr<Impl> m_impl;
};

// An hour wrapped into [0, 24]: a negative one becomes fmod(hour, 24) + 24, one above 24
// fmod(hour, 24); 0 to 24 stay as they are (24 stays 24).
float wrapHourOfDay(float hour);
