#pragma once
// World::Impl: the record every operation of the world object works on. Non-owning pointers
// refer into the installed NewWorld (owned by generatedWorlds) or to the game context.
//
// Threads: everything belongs to the main thread, except while jobState is Running: then the
// job thread owns the current-world pointers, worldSeed, worldId, the index maps,
// objectNameMappingType, clueSet, questStorage, isEntityTemplateNameDissolvedMap,
// worldOriginatorParams, the main-world fields, generatedWorlds, random and errorMessage. The job
// publishes through publishedWorld and then jobState; the main thread reads those fields only
// after it has seen jobState leave Running.
#include "data/Mesh.h"
#include "data/QuestStorage.h"
#include "data/TextSequence.h"
#include "data/WorldId.h"
#include "effects/ParticleSystem.h"
#include "effects/WeatherSystem.h"
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/TerrainHeightField.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Geometry.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "session/MapContents.h"
#include "session/NewWorld.h"
#include "session/SaveCaption.h"
#include "session/ScenePasses.h"
#include "session/World.h"
#include "simulation/LiveWorldHooks.h"
#include "world/ClueSet.h"
#include "world/WorldOriginatorParams.h"
#include "world/WorldParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadDrawing.h"
#include "worldgen/WorldMapRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class BiomeTable;
class EntityFactory;
class GameConfig;
class GameContext;
class Terrain;
class WorldBubble;
class WorldDescription;
struct WorldMap;

struct SaveHeaderAndData;

// The snapshot of the running game that a save writes and a portal job carries; false when the
// game cannot be saved now (session/WorldSave.cpp).
bool collectSaveData(World::Impl& w, SaveHeaderAndData& save);

// The first texture directory of the data path table; empty when there is none.
kj::String firstTextureDirectory();

struct World::Impl {
    // What is left of the world's area lookups between installations; emptied at every one.
    struct WorldScratch {
        const WorldMapLandmark* currentLandmark = nullptr; // under the player
        kj::Array<WorldMapArea*> areasAtPlayer;
        WorldMapArea* currentArea = nullptr;
        kj::String currentAreaName;
        kj::Hash<kj::String, float> areaMessageTimers;
        bool isDeathMessageShown = false;
        int32_t mapViewRect[4] = {0, 0, 0, 0};
    };
    // The water plane: its textures, its render mesh, its centre (x, y) and its height.
    struct WaterPlane {
        kj::Handle<kj::SubTexture2D> albedo;
        kj::Handle<kj::SubTexture2D> normal;
        kj::Handle<kj::SubTexture2D> roughness;
        kj::SharedPtr<kj::GeometryBase> mesh;
        kj::Vector2<float> centre;
        float height = 0.0f;
    };
    // A new-game job body: runs on the job thread with the world as its one argument; it
    // publishes a world or reports a failure (Impl::publishWorld, Impl::failJob).
    using NewGameJob = void (*)(World* world);
    // Makes the job thread that runs body; throws std::system_error when no thread can be made.
    using ThreadStart = std::thread* (*)(std::function<void()> body);
    // Told of each step of the teardown, in order (a test's recorder).
    using TeardownHook = std::function<void(const char* step)>;
    // What the HUD above the world does at an installation; an empty slot is skipped. (The main
    // menu over the intro's world comes through the game context's mainMenuOpener.)
    struct InstallHooks {
        // The HUD's screen fade: cleared at every installation, a fade-in of seconds after a new
        // game.
        std::function<void()> clearScreenFade;
        std::function<void(float seconds)> fadeIn;
        // The HUD's captions: both slots and the queue emptied; a caption shown.
        std::function<void()> clearCaptions;
        std::function<void(const char* text)> showCaption;
    };
    // What the frame asks of the HUD, which sits above the world; an empty slot is skipped (no
    // caption is then active).
    struct FrameHooks {
        // Whether a caption is shown.
        std::function<bool()> hasActiveCaption;
        // The HUD's screen-fade timers and captions, as the live world reads them.
        std::function<HudFadeState()> screenFade;
        // Counts the display messages' fade-in, hold and fade-out down by the world time of the frame.
        std::function<void(float worldDt)> updateDisplayMessages;
        // HUD::update with the unscaled world time of the frame.
        std::function<void(float scaledDt)> updateHud;
        // HUD::draw after the scene: the world time since the last draw, the fade (0 to 1), the
        // labels and whether the death text is up.
        std::function<void(float gameTime, float fade, const kj::Array<kj::String>& labels, bool isDeathMessageShown)>
            drawHud;
        // Shows a place name on the HUD, with the time of day of map under it
        // (showLocationMessage).
        std::function<void(const kj::String& place, const WorldMap& map)> showLocationMessage;
        // The hour after a jump of the time of day: an empty title over the time of map (as
        // showLocationMessage), the time held as long as the title.
        std::function<void(const WorldMap& map)> showTimeOfDayMessage;
        // Shows a text in the HUD's title caption.
        std::function<void(const kj::String& text)> showTitleCaption;
        // A press skips the HUD's captions: the next waiting one starts now, else the running ones
        // fade away within a quarter second.
        std::function<void()> skipCaptions;
        // The HUD's texts the frame sets: the death text and the saving indicator.
        std::function<void(const char* text)> setDeathText;
        std::function<void(float value)> setSavingIndicator;
    };

    Impl(World& owner, GameContext& gameContext);
    // Deletes the owned pointers one by one (threads, templates, weather, particles, generated
    // worlds, physics); the other members go in reverse declared order.
    ~Impl();

    // (Re)loads the mod's entity templates; a failure leaves entityTemplates null and the text
    // in errorMessage and the log.
    void loadEntityTemplates();
    // The load alone: the mod's entity files, read from the data archive, replace the library.
    void readEntityTemplates();
    // Registers the world's seven texture arrays (blue noise and the six ground arrays of the
    // biome table) with the resource manager.
    void registerWorldTextureArrays(const BiomeTable* biomes);
    // Drops the installed world (its live world, weather, current-world pointers and map images),
    // clears the entity database with the sound hook put back, releases the physics scene and
    // forgets the map marker. Main thread, or the job thread on its failure paths.
    void destroyCurrentWorld();
    // Points the current-world pointers (biomes, map, terrain, factory, description) at record.
    void pointAtRecord(NewWorld& record) noexcept;
    // Fades every channel out and forgets the one-shot and loop lists.
    void silenceWorld();

    // Joins and deletes the job thread, if any; then destroys the world a failed job left behind
    // (isFailedWorldPending), keeping the failure text.
    void joinJobThread();
    // The start every job shares, after the kind's own preparation: drops a waiting result,
    // enters Running and makes the job thread that runs body (a failure of the body becomes
    // failJob). False, back in Idle with the failure in errorMessage, when the thread cannot
    // be made.
    bool startJobThread(std::function<void()> body);
    // Job thread: publishes record as the result of kind (NewGameReady, LoadReady, PortalReady).
    void publishWorld(NewWorld* record, JobState kind);
    // Job thread: the job failed. errorMessage gets the framed message, the log shows it and
    // the state returns to Idle; destroyWorld leaves the world the job built to be destroyed by
    // the main thread when it joins the job thread (the entity database is the main thread's
    // again once the state has left Running).
    void failJob(const char* message, bool destroyWorld);
    // The text of a failure of the current world.
    kj::String formatFailure(const char* message) const;
    // Job thread: the record of the world worldName (the file name of worldId), described by
    // worldId, worldSeed, objectNameMappingType, worldOriginatorParams, clueSet and
    // textSequences; re-seeds random. Null on failure, with the "CREATING" text in errorMessage
    // (none when no description was read); nothing is thrown.
    NewWorld* createWorldRecord(GameConfig& config, const kj::String& worldName);
    // Main thread: writes the seed of the last created world into the user configuration, once.
    void saveConfigSeed();

    // The new game's job body (session/NewGame.cpp): publishes the first world of a fresh game
    // or reports the failure.
    static void runNewGame(World* world);
    // Job thread: creates, generates and populates the record of the current worldId and files
    // it in generatedWorlds; null on failure (the text is in the log).
    NewWorld* generateWorld();
    // Job thread: restores the world object from save and gives the record of its world: the
    // one in generatedWorlds when the world was entered before in this game (isSavingNeeded set
    // again), else one rebuilt from the save's caches; null when neither can be had.
    NewWorld* loadWorld(const SaveHeaderAndData& save);
    // Main thread (session/WorldInstall.cpp): wires the published record into the world. Throws
    // kj::Exception for a missing water texture.
    void initLoadedWorld(NewWorld* record);
    // The water plane's mesh, centre, height and textures; throws for a missing texture.
    void initWater();
    // The weather templates of the weather file and the weather system of the installed world.
    void initWeather();
    // The terrain bakes of the installed world (World::bakeTerrainTextures).
    void bakeTerrainTextures();
    static std::thread* startThread(std::function<void()> body);

    // The generated world of the continent (its key names "World-Trevinor" or "World-Landmark"),
    // the first in the table's order; null when none (session/Location.cpp).
    NewWorld* findMainWorldRecord() const;
    // Follows the player's areas and landmark, announces a new place (at most once in 30 s; a
    // world without landmarks its own name once), gives the first hints, writes the player's
    // combat stance and hands a changed landmark to the live world's camera slots.
    void updateAreaTracking(float dt);

    // The map (session/MapImages.cpp): the continent's biome picture and its fog image, built
    // once when missing, the fog re-applied from the main world's fog bit grid; walking uncovers
    // the cell under the player (one a frame) and uploads the fog image only then; the map-view
    // mesh follows the player in steps of areaWidth / resolution tiles. Each does nothing without
    // a main world record.
    // The map texture for the current map's fog grid; the previous world's is released first.
    void createMapTexture();
    void createMapImage();
    void createFogImage();
    // Lowers the fog image's alpha in a disc about the fog cell.
    void revealFogDisc(int32_t cellX, int32_t cellY, const NewWorld& mainWorld);
    void revealFogAtPlayer();
    void updateFogTexture();
    void updateMapViewMesh();
    // The map screen's two operations (session/MapData.cpp): the snapshot of the map, and a
    // click that sets the map marker and may use a teleport point.
    void getMapData(MapContents& out);
    void onMapClicked(const kj::Vector2<float>& position, bool hasMarker, const MapTeleport* teleport);

    // The story's steps of the frame (session/WorldStory.cpp). The butterfly dream slows the
    // player's gaits and the camera's rig by dt.
    void slowButterflyDream(float dt);
    // The achievements, then the end of the song ending (true: the endings seen are recorded, a
    // new game starts and the main menu opens; nothing more runs this frame) or, 13 s into the
    // final ending of the cobolds, the configuration written and the close requested, once.
    bool updateEndings(float dt);
    // The intro's grey, the butterfly dream's picture and the song ending's timeline.
    void updateStoryEffects(float dt);
    // The town fences of the butterfly dream turn about the world's centre and drift away.
    void driftTownFences(float worldDt, float scaledDt);

    // The frame (session/WorldUpdate.cpp, WorldDraw.cpp). The frame camera: the free camera while
    // it is active, else the game camera (null before the first running frame).
    PerspectiveCamera* frameCamera() noexcept { return isFreeCameraActive ? &freeCamera.camera : activeCamera; }
    // The live world, the renderer clock, the terrain and the drawn-frame update of a running
    // frame.
    void runWorld(float dt, float worldDt, float scaledDt, float multiplier);
    // The ambience of a running frame (session/WorldAmbience.cpp).
    void updateAmbience(float worldDt);
    // Draws the scene seen by camera, post-processed into target (null: the back buffer);
    // isPortrait applies the portrait depth of field. Throws kj::Exception for a missing frame
    // buffer.
    void drawScene(const PerspectiveCamera* camera, kj::FrameBuffer* target, bool isPortrait);
    void drawCameraPass(const Camera& camera, int32_t kind);
    void drawCredits();
    void drawWaitingScreen();
    void drawClosingTexts();

    void notifyTeardown(const char* step) const
    {
        if (teardownHook)
            teardownHook(step);
    }

    World* world;
    GameContext* context;
    PerspectiveCamera* activeCamera = nullptr;
    bool isFreeCameraActive = false;
    float gameTime = 0.0f;
    float timeScale = 1.0f;
    float scaledTime = 0.0f;
    kj::Random random;
    WorldScratch worldScratch;
    kj::AutoPtr<kj::PhysicsContext> physics;
    kj::Hash<kj::String, kj::SharedPtr<NewWorld>> generatedWorlds;
    std::atomic<NewWorld*> publishedWorld{nullptr};
    std::atomic<JobState> jobState{JobState::Idle};
    BiomeTable* biomeTable = nullptr;
    WorldMap* worldMap = nullptr;
    Terrain* terrain = nullptr;
    EntityFactory* entityFactory = nullptr;
    WorldDescription* worldDescription = nullptr;
    FlyCamera freeCamera;
    kj::AutoPtr<ParticleSystem> particles;
    kj::AutoPtr<WeatherSystem> weather;
    kj::AutoPtr<kj::EntityTemplateLibrary> entityTemplates;
    MeshArrays waterPlaneMesh;
    WaterPlane waterPlane;
    WorldId worldId{"World"};
    uint32_t worldSeed = 0;
    kj::Hash<kj::String, int32_t> worldNameIndexMap;
    kj::Hash<kj::String, int32_t> entrancePortalNameIndexMap;
    kj::String objectNameMappingType;
    ClueSet clueSet;
    TextSequenceSet textSequences;
    WorldOriginatorParams worldOriginatorParams;
    bool isRenderHistoryReset = false;
    float renderHistoryValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    kj::Array<WorldMapLandmark> mainWorldLandmarks;
    kj::Array<GenLandmarkParams> mainWorldLandmarkParamsArray;
    kj::Array<kj::String> mainWorldAudibleAmbiences;
    WorldParams mainWorldParams;
    kj::Handle<kj::SubTexture2D> mapTexture;
    kj::SharedPtr<kj::GeometryBase> mapMesh;
    kj::AutoPtr<kj::Image> mapImage;
    kj::AutoPtr<kj::Image> fogImage;
    kj::Vector2<float> mapMarkerPosition;
    bool hasMapMarker = false;
    Mesh mapViewMeshData; // the map-view mesh's record, kept for the whole run
    ScreenWorldCallbacks screenCallbacks;
    // The map screen's teleport type the live world asked for, until the game takes it.
    kj::String teleportMapRequest;
    bool isDreamAmbiencePending = false;
    bool isPlayerButterflyDream = false;
    kj::Array<uint8_t> grassBlockerMask;
    kj::Array<int32_t> snowPeakHostiles;
    QuestStorage questStorage;
    kj::Hash<kj::String, bool> isEntityTemplateNameDissolvedMap;
    kj::AutoPtr<std::thread> saveThread;
    std::atomic<bool> isSaving{false};
    SaveCaptionMailbox saveCaptions; // the save's captions, shown by the main thread
    // A save into a newly prepared slot: the slot in use before, taken back by the main thread
    // when the save thread reports (isSlotChangeUndone) that the save did not end whole.
    kj::String slotFallbackPath;
    bool isSlotChangeUndone = false;
    kj::String errorMessage;
    // Why the last World::startLoadGame refused a save that is there; empty when it started a
    // load or found no save. Main thread.
    kj::String loadRefusal;
    // The game's seed, left by world record creation for the main thread to save.
    bool isConfigSeedPending = false;
    int32_t pendingConfigSeed = 0;
    float bubbleTimeValue = 0.0f;
    float installTimer = 0.0f;
    float endingTimer = 0.0f;
    // The final ending has written the configuration and asked the window to close.
    bool isFinalEndingClosing = false;
    kj::AutoPtr<std::thread> jobThread;
    // Set by a failed job (before it leaves Running) whose world is still to be destroyed.
    bool isFailedWorldPending = false;
    // The live world of the installed world and the terrain its collision is built from.
    kj::AutoPtr<WorldBubble> bubble;
    kj::TerrainSource terrainSource;
    // The weathers of the weather file, one template each.
    kj::AutoPtr<kj::EntityTemplateLibrary> weatherTemplates;
    InstallHooks installHooks;
    FrameHooks frameHooks;
    // The scene's passes: made on the first scene draw over the context's mesh renderer (tests put
    // their own first).
    kj::AutoPtr<ScenePasses> scenePasses;
    ParticleSystem* particleSystem = nullptr; // the passes' view of particles
    int32_t introWaitPeriods = -1;
    int32_t introStage = -1; // -1 none, 0 waiting for the job, 1 waiting for captions
    float introWaitTimer = 0.0f;
    bool isJobCollectedByWorld = false;
    bool isNewGameBehindMainMenu = false; // the next installed world opens the main menu over it

    // The models and sounds that changed on disk, reloaded in place (bound by the in-game state,
    // which owns them); empty: none.
    std::function<void(const kj::Array<kj::String>& changed)> reloadChangedAssets;
    // A data reload that restarts the game also deletes the running save's main and cache files.
    // Off, and kept out of the configuration files: the player's save is never lost to an edit
    // of the mod's data.
    bool isSaveDeletedOnDataReload = false;

    // The new game's job body and the thread maker (tests put their own).
    NewGameJob newGameJob = &Impl::runNewGame;
    ThreadStart threadStart = &Impl::startThread;
    TeardownHook teardownHook;
};
