#pragma once
// World: the object that owns the game world in play and what outlives a single world (the
// physics context, the particle system, the entity templates of the mod, the quest state, the
// worlds generated so far in this game) and the world's job and save threads. The in-game state
// makes it on its initialisation thread and drops it when it goes.
//
//   World world(context);
//   world.startNewGame();                  // a job thread builds the world
//   if (world.hasFinishedJob())            // main thread, each frame
//       world.collectFinishedJob();        // installs the published world; back to Idle
//
// Every operation works on World::Impl (session/WorldImpl.h).
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "session/NewWorld.h"

class GameContext;
struct LocationInfo;
struct SaveHeaderAndData;
struct WorldChangeRequest;
struct ScreenWorldCallbacks;
namespace kj {
class InputEvent;
}

class World {
public:
    struct Impl;

    // Makes the particle system and the physics context and loads the entity templates of the
    // mod; a failed template load leaves the world without templates and the failure in
    // errorMessage. Throws what allocation throws.
    explicit World(GameContext& context);
    // Joins the save and job threads first, then tears everything down. Never throws.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Starts a new-game job: joins the previous job thread, silences the world's audio, destroys
    // the current world, forgets the generated worlds, reads "Mod.txt" again and starts the job
    // thread. False, with nothing done, without entity templates; false as well when the mod
    // description cannot be read or the thread cannot be made (the failure is in errorMessage
    // and the state is Idle). Behind the main menu, the installed world keeps the main menu open
    // over it (the pause screen's way back to the menu) instead of closing the screens.
    bool startNewGame(bool behindMainMenu = false);
    // Main thread: installs the published world and returns the state to Idle. Does nothing
    // unless a result is ready.
    void collectFinishedJob();
    // Saves the game into the slot named by GameConfig::savePath: the main thread serialises
    // it into memory, a save thread writes the files and puts them in place, then posts
    // "Saving completed." or "Saving FAILED!" (and logs "Saving completed!" or "Saving
    // failed!"). False, with nothing written or moved, when no world is installed with its live
    // world, a world job runs, the player is dead outside the intro, or the game cannot be
    // serialised (then logged and "Saving FAILED!" posted). Waits for a previous save first.
    // Items left lying in the game's worlds go to the master inventory; with gatherLostItems
    // (what the screens pass) also those that other inventories and the loaded world hold.
    bool saveGame(bool gatherLostItems);
    // Main thread, each frame: joins the save thread once it has finished; true while a save
    // runs.
    bool updateSave();
    // Main thread: waits until a running save has ended. A save into a newly prepared slot
    // (session/SaveSlot.h) then writes the configuration with the new slot, or, when it did not
    // end whole, puts GameConfig::savePath back to the slot the game came from.
    void waitForSave();
    // Main thread: waits until a running world job has ended; its result is collected as usual.
    void waitForJob();
    // The oldest of the save's captions waiting to be shown ("Saving 3.sav...", "Saving
    // completed.", "Saving FAILED!"), now taken; empty when none. Any thread may post them.
    kj::String takeSaveCaption();
    // Starts loading the save named by GameConfig::savePath on the job thread, once a running
    // save has ended; whether it started. A save that is there but cannot be loaded (left by a
    // stopped save, unreadable, its caches damaged, its world or its player's template unknown) is
    // refused before the world in play goes, logged with "Rejecting", and its reason kept for
    // loadRefusal; no save at all is false with an empty reason.
    bool startLoadGame();
    // Why the last startLoadGame refused the save; empty when it started a load or found no save.
    const kj::String& loadRefusal() const noexcept;
    // Starts a portal job to the request's world with the snapshot of the running game (taken
    // by the caller just before): the world left stays in the generated worlds and is remembered
    // as the way back; "<ORIGINATOR>" names that way back. A request for "<ORIGINATOR>" with no
    // world to go back to is refused (false, logged) and the current world stays; false as well
    // when the thread cannot be made. Main thread.
    bool startPortalTransition(WorldChangeRequest request, const SaveHeaderAndData& snapshot);
    // Main thread, with the changed data files the directory watcher reported: graphics
    // resources, models and sounds reload in place, a weather file reloads the weather, and a
    // changed text file of the mod's data restarts into a new game once a running save has
    // ended. The save's files stay unless Impl::isSaveDeletedOnDataReload is set. Otherwise the
    // cached bone indices of attachments and head trackers are reset, unless a job is building a
    // world. Nothing while a screen that stops the world is open.
    void reloadDirtyFiles(const kj::Array<kj::String>& changed);

    // The frame, on the main thread. updateScreens passes the frame to the open screen; update
    // runs the intro's waiting, collects finished jobs, picks the frame's multiplier and runs the
    // live world with its renderer clock, terrain, weather and drawn-frame update, then releases a
    // finished save thread, updates the HUD and decides whether the mouse is captured. draw shows
    // the credits roll, the waiting screen (the failure text) or the world, the HUD's place, the
    // closing texts and the open screen. Exceptions of the services pass through.
    void updateScreens(float dt, double time);
    void update(float dt);
    void draw();
    // Refreshes the player's surroundings after an installation (false: the grass-blocker mask is
    // rebuilt from the spawn table) or a wake-up in the same world (true).
    void updateEnvironment(bool isWakeUp);
    // Bakes the installed world's terrain textures: the biome masks, "WorldHeight",
    // "SimplexNoiseTexture", and "TerrainAO", "TerrainCover" and "TerrainColor" with the placed
    // objects' splats. Main thread. Throws kj::Exception for a missing render target, effect or
    // splat texture; what was baked before stays.
    void bakeTerrainTextures();
    // The window's new size: the open screen is told, the game camera's viewport follows it
    // (times the back-buffer scale), the free camera's too, and a usable world bakes its terrain
    // textures again (the window's surfaces were made again).
    void onResize(int32_t width, int32_t height);

    JobState jobState() const noexcept;
    // A world is installed (terrain and live world) and no job builds or replaces it.
    bool isUsable() const noexcept;
    bool hasFinishedJob() const noexcept { return isJobResultReady(jobState()); }
    // Set by the application when it collects the first result; from then on the world's update
    // collects results itself.
    bool isJobCollectedByWorld() const noexcept;
    void setJobCollectedByWorld() noexcept;
    // The world failure text (empty when none). Main thread, while no job runs.
    const kj::String& errorMessage() const noexcept;
    // Whether the game may be saved now: in the opening scene ("World-Intro-Bonfire-001")
    // always, elsewhere while the player lives (no health record counts as alive). False while
    // no world is installed or a job builds one. Main thread.
    bool isPlayerAlive() const noexcept;
    // An input event for the world: the open screen first (true when it took it); then, with the
    // death text up, the action key loads the last save (a new game when there is none; a save
    // refused goes to the context's loadFailureOpener with its reason, no new game) and is
    // consumed; another press skips the running captions (a mouse press only while the screen is
    // not fading out); with no screen open the player's pointer gets it. False, with nothing
    // done, while no world is usable; true when it was consumed. Main thread.
    bool handleInput(const kj::InputEvent& event, const kj::InputEvent* previous);
    // Whether the inventory or map screen may open now: a usable world with the player alive, the
    // HUD's and the player's area's permission, no inventory focus, no caption, no screen fade in
    // or out and no quest dialogue. Main thread.
    bool canOpenMenuScreens() const;
    // Whether the player's controls (and the pause screen) are free now: not in a dream that holds
    // them, no caption, no fade-out and at most 1.5 s of fade-in left. Main thread.
    bool isPlayerControlAllowed() const;

    // Fills info with the player's place for the statistics overlay (session/Location.h): all
    // cleared while no world is installed or a job runs. Main thread.
    LocationInfo& getLocationInfo(LocationInfo& info) const;
    // Where the program tests' input script aims from (session/Location.cpp): the player's feet,
    // the game camera's eye, its view direction and that direction flattened onto the ground
    // (both unit length). False while no world is usable or the camera looks straight down.
    bool getPlayerAim(kj::Vector3<float>& feet, kj::Vector3<float>& eye, kj::Vector3<float>& direction,
                      kj::Vector3<float>& forward) const;
    // The middle of the drawn model (else the place) of the entity nearest the player whose
    // name, label text or template is name; false when none is in the world.
    bool findNamedEntity(const kj::String& name, kj::Vector3<float>& at) const;

    // The operations the inventory and map screens reach the installed world through.
    const ScreenWorldCallbacks& screenCallbacks() const noexcept;
    // The teleport type (such as "Altar") the game rules asked the map screen for since the last
    // call, then forgotten; empty: none. The game opens the map for it after the world's update.
    kj::String takeTeleportMapRequest();

    Impl& impl() noexcept { return *m_impl; }
    const Impl& impl() const noexcept { return *m_impl; }

private:
    Impl* m_impl;
};
