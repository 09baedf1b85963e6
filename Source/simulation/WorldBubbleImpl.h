#pragma once
// The state of the live world behind WorldBubble: what the bubble refers to, the values it copies
// from the world's parameters, and what it owns. Only the live world's own files include this.
#include "data/InventoryConfig.h"
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/TerrainHeightField.h"
#include "simulation/GameRuleHooks.h"
#include "simulation/LiveWorldHooks.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldTick.h"
#include "simulation/camera/CameraSlot.h"
#include "worldgen/DisposableEntitySpawner.h"

#include <cstdint>
#include <functional>

class BiomeTable;
class GameAudio;
class GameConfig;
class GeneratorParams;
class PersistentEntityData;
class QuestStorage;
class TextSequenceSet;
class TimeParams;
class WorldOriginatorParams;
class WorldMap;
class WorldParams;
class PerspectiveCamera;
namespace kj {
class EntityTransaction;
class PhysicsBody;
class PhysicsMaterial;
class InputEvent;
}

struct WorldBubble::Impl {
    // What the steps of the teardown tell, in order (for those who watch it): "step collected"
    // (only with a step running), "entities unloaded", "materials released", "database cleared".
    using TeardownHook = std::function<void(const char* step)>;

    // Not owned; all outlive the bubble.
    WorldBubble* owner = nullptr;
    kj::PhysicsContext* physics = nullptr;
    EntityFactory* entityFactory = nullptr;
    const kj::TerrainSource* terrain = nullptr;
    WorldMap* worldMap = nullptr;
    const BiomeTable* biomeTable = nullptr;
    const WorldParams* worldParams = nullptr;
    const GeneratorParams* generatorParams = nullptr;

    // Copied from the world's parameters.
    float tileScale = 1.0f;
    kj::Vector2<int32_t> regionSize{0, 0};
    kj::Vector3<float> worldSize{0.0f, 0.0f, 0.0f};
    kj::Vector3<float> defaultGravity{0.0f, 0.0f, 0.0f};
    // This world's modifier's gravity when it sets one, else the parameters'.
    kj::Vector3<float> gravity{0.0f, 0.0f, 0.0f};
    float waterLevel = 0.0f;
    WorldId worldId;

    // Camera slots per landmark name, in world coordinates, and those of this interior.
    kj::Hash<kj::String, kj::Array<CameraSlot>> landmarkCameraSlots;
    kj::Array<CameraSlot> cameraSlots;
    double elapsedTime = 0.0;
    // A physics step has been started and not yet collected.
    bool isStepRunning = false;
    // Particle simulation buffers handed to the particle system's update.
    kj::Array<uint32_t> particleScratch;
    kj::Array<kj::Vector4<float>> particleForceSamples[2];
    // 0 water, 1 the default, then one per distinct biome material.
    kj::Array<kj::PhysicsMaterial*> physicsMaterials;
    kj::TerrainHeightField terrainHeightField;
    kj::PhysicsBody* waterActor = nullptr;
    kj::Vector3<float> playerPosition{0.0f, 0.0f, 0.0f};
    float playerRotation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool isPlayerCameraPlaced = false;
    // Templates whose money is collected by walking near it.
    kj::Array<kj::String> autoCollectedMoneyTemplates;
    // Every coin template (with money), by name: what a dead inventory's money comes out as.
    kj::Array<kj::String> coinTemplates;
    InventoryConfig inventoryConfig;
    float introWakeUpTimer = 0.0f;
    kj::String playerGroundName;

    TeardownHook teardownHook;

    // The world tick's rules (see simulation/WorldTick.h).
    TickRules tickRules;
    // Where the player goes next, once the frame driver takes it.
    kj::Maybe<WorldChangeRequest> pendingWorldChange;

    // One step of the live world: collects the physics step started last frame, then runs every
    // rule of tickRules in their fixed order, committing the entity transaction after each rule
    // that runs on it. dt is the game time step (0 while the world is held still), frameDt the
    // real frame time; with lockControl the player gets no in-game control. The rules'
    // exceptions pass through.
    void updateTick(float dt, float frameDt, bool lockControl, float soundLevel, const PerspectiveCamera& camera);

    // The live world's frame (see simulation/FrameDriver.h, PhysicsResults.h, EntityStateSync.h,
    // PlayerCamera.h).
    float update(float dt, float fullDt, const PerspectiveCamera& camera, bool isButterflyDream, float soundLevel);
    void updatePhysicsAfterSimulationResults(float dt, bool isRunning);
    void settlePhysics();
    void syncEntityState();
    // Streams the entity factory's entities in and out around the first camera entity, then
    // syncs the new entities' state; once per tick and twice, with a zero step, at installation.
    void updateSpawning(float dt);
    // The disposable spawners that apply at the player's position (x, y), each with a spawn point
    // (simulation/population/DisposableSpawns.h): those of the landmarks the player is on, of
    // the biome under the player and of the roads, in that order.
    void updateDisposableSpawns(kj::EntityTransaction& transaction, const kj::Vector2<float>& player, float dt);
    // Fades entities out with distance from the camera, hides them far away, switches their
    // bodies' simulation off and streams the far ones out (simulation/population/Hiding.h).
    void updateHide();
    void updatePlayerCamera(float dt, bool snap, float blend);
    void updateDrawnFrame(float dt, float frameValue);
    bool handlePointerEvent(const kj::InputEvent& event, const kj::InputEvent* companion);
    kj::Maybe<WorldChangeRequest> takeWorldChangeRequest();
    // cameraSlots become a copy of the slots of the landmark's name (none for null or a name
    // without a camera file; the next tick fills 21 empty ones). While the player's cinematic
    // camera shows a slot, the gameplay camera kept in slot 0 stays: it is what the fixed camera
    // returns to.
    void setLandmarkCameraSlots(const WorldMapLandmark* landmark);
    // In the intro's world ("World-Intro-Bonfire" in the map's file name), the first call with a
    // player and without the flag "IntroStarted": a cinematic camera the player still shows
    // hands back to the gameplay camera, and the flag is set (unlogged). Nothing else.
    void updateIntroStart();

    // Set by the world; null while it has none (the rules that need them then do nothing).
    QuestStorage* questStorage = nullptr;
    GameAudio* audio = nullptr;
    // The game's text sequences: their triggers choose a night's dream.
    TextSequenceSet* textSequences = nullptr;
    const TimeParams* timeParams = nullptr;
    const WorldOriginatorParams* originatorParams = nullptr;
    // The game configuration; null takes the process-wide one.
    const GameConfig* gameConfig = nullptr;
    // The drawn screen's size in pixels, before the back-buffer scale; (0, 0) takes the window's
    // client size.
    kj::Vector2<int32_t> screenSize{0, 0};
    float backbufferScale = 1.0f;
    // Templates whose items have dissolved in the cobold cave dream.
    kj::Hash<kj::String, bool> dissolvedTemplateNames;
    // The butterfly dream's pit: time spent below its rim, and whether its text has started.
    float desertPitTimer = 0.0f;
    bool isDesertPitTextShown = false;
    // What the world binds from its heads-up display and game rules; an empty one is passed over.
    LiveWorldHooks hooks;
    // The game rules of characters and the world that the bubble's rules call.
    GameRuleHooks gameRules;
    // Set to the default colour when a rule jumps the hour; whoever draws the jump takes it.
    kj::Maybe<kj::Color> tintColor;
    // The channel of the looping start-of-game music at the intro bonfire, 0 for none; stopped
    // when the intro starts.
    uint64_t startNewGameSound = 0;

    // Brings the rules up to date after the player was placed (see simulation/places/WakeUp.h).
    void placePlayerAfterWakeUp(bool isRunning);
    // This world's disposable spawners of landmarks (by placed-landmark id) and of biomes (by
    // biome name): copies of the world parameters' tables, whose run-time fields the spawning
    // update keeps. The road spawners are the world map's own.
    kj::Hash<kj::String, DisposableEntitySpawner> landmarkEntitySpawners;
    kj::Hash<kj::String, DisposableEntitySpawner> biomeEntitySpawners;

    // The item taken off the ground while the inventory screen is open, and its pose, so that
    // closing the screen can put it back (simulation/items/InventoryAccess.cpp).
    struct TakenItem {
        bool isDynamic = false;
        kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
        kj::Quaternion orientation;
        kj::SharedPtr<PersistentEntityData> item;
    };
    TakenItem takenItem;
    void getInventoryContainers(InventoryContents& contents);
    void setInventoryContainers(InventoryContents& contents);
};

inline constexpr int32_t kParticleScratchValues = 0x20000;
inline constexpr int32_t kParticleForceSamples = 16;
