// Installing a finished world on the main thread (the HUD and modifier flags, the water entity
// and plane, the renderer, the audio presets, the weather, the live world, the screen state) and
// the destruction of the current world before the next job starts.
#include "data/components/HudComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/SoundComponents.h"
#include "data/AssetData.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureFile.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundMixer.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "graphics/GameGraphics.h"
#include "renderer/MeshRenderer.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "platform/Memory.h"
#include "simulation/ai/AIControl.h"
#include "simulation/animation/ActionRules.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/camera/CameraSlot.h"
#include "simulation/EntitySounds.h"
#include "simulation/combat/Experience.h"
#include "simulation/population/Cycling.h"
#include "simulation/GameRuleBinding.h"
#include "simulation/interaction/Interactions.h"
#include "simulation/places/TextSequences.h"
#include "simulation/dialogue/DialogueRules.h"
#include "simulation/WorldBubble.h"
#include "simulation/items/InventoryContents.h"
#include "simulation/player/PlayerTeleports.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/creatures/Abilities.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/WorldMap.h"

#include <limits>

namespace {

// The largest int32_t, 2147483647. The weather ids are counted down from it, so changing it moves
// them too.
constexpr int32_t kWaterEntityId = std::numeric_limits<int32_t>::max();
// The weather entity's id, beside the water's, and below it those of the weather's particles.
constexpr int32_t kWeatherEntityId = kWaterEntityId - 1;
// With the weather entity at 2147483646, the eight particle ids run from 2147483645 down to
// 2147483638. Another fixed id must stay out of that range.
constexpr int32_t kWeatherParticleIds = 8;
// The order must match the slot array in initWater, which pairs suffix i with slot i: albedo,
// normal, roughness.
constexpr const char* kWaterSuffixes[] = {"-Albedo", "-Normal", "-Roughness"};

// The collision terrain of a world map: its heights, biome ids and the biomes' materials.
void fillTerrainSource(kj::TerrainSource& out, const WorldMap& map, const BiomeTable& biomes,
                       const kj::Vector3<float>& worldSize)
{
    // The arrays below are filled by appending, so a source left from an earlier world has to be
    // emptied first or its cells would stay in front of the new ones.
    out = kj::TerrainSource();
    out.columns = map.heights.width();
    out.rows = map.heights.height();
    out.extentX = worldSize.x;
    out.extentY = worldSize.y;
    out.maxHeight = worldSize.z;
    // Heights are stored row by row, so cell (x, y) sits at y * columns + x: with 4 columns, cell
    // (1, 2) is element 9. Whoever reads the array has to use the same order.
    out.heights.reserve(out.columns * out.rows);
    for (int32_t y = 0; y < out.rows; ++y)
        for (int32_t x = 0; x < out.columns; ++x)
            out.heights.append(map.heights.at(x, y));
    // The biome map brings its own dimensions, which need not equal those of the height map, so an
    // index into one array must not be used for the other.
    out.biomeColumns = map.biomes.width();
    out.biomeRows = map.biomes.height();
    out.biomeIds.reserve(out.biomeColumns * out.biomeRows);
    for (int32_t y = 0; y < out.biomeRows; ++y)
        for (int32_t x = 0; x < out.biomeColumns; ++x)
            out.biomeIds.append(map.biomes.at(x, y));
    // The table keeps ids and biomes in two arrays joined by index. Each entry carries its id
    // along, so a biome's id need not equal its place in this list.
    for (int32_t i = 0; i < biomes.count(); ++i) {
        const GenBiome& biome = biomes.biomes[i];
        kj::TerrainBiome entry;
        entry.id = biomes.ids[i];
        entry.name = biome.name;
        entry.materialName = biome.materialName;
        entry.staticFriction = biome.staticFriction;
        entry.dynamicFriction = biome.dynamicFriction;
        entry.restitution = biome.restitution;
        out.biomes.append(entry);
    }
}

} // namespace

// Does nothing until the job has published a ready state, so it can be called repeatedly while the
// job runs. A ready result is installed through initLoadedWorld, the extras of its kind follow,
// and the state returns to Idle. If the installation throws, the half-installed world is torn down
// and the failure text is kept for errorMessage().
void World::collectFinishedJob()
{
    Impl& w = *m_impl;
    // The state is read before the record because publishWorld writes them in the opposite order:
    // once a ready state is seen, the record that belongs to it is already in place.
    const JobState kind = w.jobState.load();
    if (!isJobResultReady(kind))
        return;
    // May be null even with a ready state. Then nothing is installed, but the steps for the job's
    // kind still run. The record itself is owned by generatedWorlds; this is a plain pointer to
    // it.
    NewWorld* record = w.publishedWorld.load();
    try {
        if (record)
            w.initLoadedWorld(record);
    } catch (const kj::Exception& error) {
        // Dropped whole, so that the next frame does not install it again.
        const kj::String message = w.formatFailure(error.what());
        w.publishedWorld.exchange(nullptr);
        w.destroyCurrentWorld();
        // destroyCurrentWorld leaves these two pointers alone. They lead into the record that the
        // loop below removes, so they are cleared before it goes.
        w.entityFactory = nullptr;
        w.worldDescription = nullptr;
        for (auto it = w.generatedWorlds.begin(); it != w.generatedWorlds.end(); ++it)
            if (it->value.get() == record) {
                // The key is copied because the original lives in the entry being removed. The
                // loop ends right after, as the iterator may not be used once its entry is gone.
                w.generatedWorlds.remove(kj::String(it->key));
                break;
            }
        // Set after destroyCurrentWorld, which empties errorMessage; assigned any earlier, the
        // text would be lost.
        w.errorMessage = message;
        print_message("%s\n", w.errorMessage.cStr());
        w.jobState.exchange(JobState::Idle);
        return;
    }
    w.publishedWorld.exchange(nullptr);
    if (record)
        updateEnvironment(false);
    if (kind == JobState::NewGameReady) {
        if (w.installHooks.fadeIn)
            w.installHooks.fadeIn(4.0f);
    } else if (kind == JobState::LoadReady) {
        // Set once the installation is over, and for a loaded game alone: a new game or a portal
        // does not pass here.
        setQuestFlag(w.questStorage, "CanWakeUpAtShipwreck");
        setQuestFlag(w.questStorage, "StartIntroCinematicCamera");
        if (w.installHooks.showCaption && w.context->config) {
            const kj::String save = kj::String::format("%s.sav", w.context->config->savePath.cStr());
            const kj::String file = kj::getFileName(save.cStr());
            w.installHooks.showCaption(kj::String::format("%s loaded!", file.cStr()).cStr());
        }
    } else if (kind == JobState::PortalReady) {
        // The world entered through a portal comes in covered, as the transition left the last
        // one; the transition fades it in once it has been drawn.
        shared::TransitionViewType& transitions = registeredView(shared::transitionView);
        if (!transitions.isEmpty()) {
            ScreenTransitionComponent& transition = *transitions[0].screenTransition;
            transition.enter = 1.0f;
            transition.directLightIntensity = 0.0f;
            transition.ambientLightIntensity = 0.0f;
            transition.pointLightIntensity = 0.0f;
            transition.particleIntensity = 0.0f;
            transition.fogIntensity = 0.0f;
            transition.masterIntensity = 0.0f;
            transition.fullyTransitionedFrameCount = 0;
        }
    }
    w.saveConfigSeed();
    // The generation's and the installation's scratch is freed by now; its pages go back.
    if (record)
        platform::releaseFreePages();
    // Idle comes last, so whoever polls jobState() sees the job as finished once the world is
    // fully installed. It also makes the next call return at once.
    w.jobState.exchange(JobState::Idle);
}

// Stops the work that may still use the world, drops the world's parts, then empties the entity
// database and the physics scene. The generated records are not removed here; callers that want
// them gone do that afterwards. It also runs when no world is installed, since each part is tested
// or simply reset.
void World::Impl::destroyCurrentWorld()
{
    // Queued jobs may still read the map and terrain, so they are discarded, and the running ones
    // waited for, before anything below is released.
    if (worldMap && context->jobQueue)
        context->jobQueue->discardAndWait();
    if (saveThread) {
        // A std::thread destroyed while still joinable ends the program, so the thread is joined
        // before it is dropped. This also lets a save in progress finish with the world it is
        // writing.
        if (saveThread->joinable())
            saveThread->join();
        saveThread = nullptr;
    }
    print_message("Destroying the previous world.\n");
    double started = kj::getTimeSeconds();
    biomeTable = nullptr;
    terrain = nullptr;
    // The bubble collects a pending physics step and unloads the factory.
    bubble = nullptr;
    teleportMapRequest = kj::String();
    // Reset after the bubble, which was built from this terrain source.
    terrainSource = kj::TerrainSource();
    worldMap = nullptr;
    weather = nullptr;
    mapImage = nullptr;
    fogImage = nullptr;
    // Any earlier failure text is lost here. Callers that have one to report save it first and put
    // it back, as joinJobThread and collectFinishedJob do.
    errorMessage = kj::String();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);

    print_message("Initializing entity database.\n");
    started = kj::getTimeSeconds();
    kj::EntityDatabase::clear();
    GameContext* owner = context;
    // The hook captures the context and not the audio pointer, so a sound component gets whatever
    // audio the context holds when the hook runs.
    kj::EntityDatabase::installComponentHook(SoundComponent::s_typeId,
                                             kj::ComponentHook([owner](kj::ComponentBase* component) {
                                                 if (auto* sound = dynamic_cast<SoundComponent*>(component))
                                                     sound->gameAudio = owner->audio;
                                             }));
    soundIndexByEntityName.clear();
    print_message("  took %.2f seconds!\n", kj::getTimeSeconds() - started);
    // The physics object itself is kept, since the next bubble is built on it; just its scene is
    // released.
    if (physics)
        physics->releaseScene();
    hasMapMarker = false;
    mapMarkerPosition = kj::Vector2<float>();
}

// Makes the record's own objects the current world. A part the record lacks becomes a null
// pointer, which initLoadedWorld tests before using any of them. The record has to stay in
// generatedWorlds for as long as these pointers are in use.
void World::Impl::pointAtRecord(NewWorld& record) noexcept
{
    biomeTable = record.genContext.biomeTable.get();
    worldMap = record.worldMap.get();
    terrain = record.terrain.get();
    entityFactory = record.entityFactory.get();
    worldDescription = record.description.get();
}

// Wires a finished record into the game, on the main thread. The order matters: modifiers are
// applied before the camera and weather read the map, and the factory is complete before the
// bubble is built on it. Exceptions are left to collectFinishedJob, which destroys whatever was
// set up so far, so no step here undoes its own work.
void World::Impl::initLoadedWorld(NewWorld* record)
{
    pointAtRecord(*record);
    // The scratch and the timers are reset ahead of the early return below, so a record without a
    // world does not inherit them from the previous one.
    worldScratch = WorldScratch();
    installTimer = 0.0f;
    endingTimer = 0.0f;
    // A record without a generated world (no description, factory or terrain) has nothing more
    // to wire.
    if (!worldDescription || !entityFactory || !worldMap || !terrain)
        return;
    // A freshly generated map's landmarks know their parameters but not yet the world's, without
    // which no landmark is ever found under a position; a loaded map's are linked already.
    for (WorldMapLandmark& landmark : worldMap->landmarks)
        if (!landmark.worldParams)
            landmark.worldParams = &worldDescription->worldParams;
    GameConfig& config = *context->config;
    const GeneratorParams& generator = worldDescription->generatorParams;
    // Looked up by the world's file name. Null means this world has no modifier, and the values of
    // the generator or the map stay as they are.
    const WorldModifier* modifier = worldDescription->worldModifiers.find(worldId.filename);

    registeredView(shared::hudView);
    if (!shared::hudView.isEmpty()) {
        HUDComponent& hud = *shared::hudView[0].hud;
        // The generator's settings come first and a modifier then replaces all four flags: a
        // generator that shows the HUD with a modifier that hides it gives a hidden HUD. The dream
        // and carry flags are given defaults because the HUD may still hold those of the previous
        // world.
        hud.isPlayerHudDisplayed = generator.isPlayerHudDisplayed;
        hud.isInventoryMapQuestsAllowed = generator.isInventoryMapQuestsAllowed;
        hud.isDreamWorld = false;
        hud.isPickUpCarryEnabled = true;
        if (modifier) {
            hud.isPlayerHudDisplayed = modifier->isPlayerHudDisplayed;
            hud.isInventoryMapQuestsAllowed = modifier->isInventoryMapQuestsAllowed;
            hud.isDreamWorld = modifier->isDreamWorld;
            hud.isPickUpCarryEnabled = modifier->isPickUpCarryEnabled;
        }
    }

    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        kj::Entity* water = transaction.createEntity(kWaterEntityId, "Water");
        kj::AutoPtr<WaterComponent> level(new WaterComponent());
        level->waterLevel = generator.waterLevel;
        // The move hands the component to the entity, so level is empty afterwards and must not be
        // used.
        water->addComponent(std::move(level));
    });

    registerWorldTextureArrays(record->genContext.biomeTable.get());
    renderHistoryValue[0] = renderHistoryValue[1] = renderHistoryValue[2] = 0.0f;
    renderHistoryValue[3] = 1.0f;
    isRenderHistoryReset = true;

    if (entityTemplates) {
        if (kj::EntityTemplate* found = entityTemplates->getTemplate(config.modConfig.configTemplate.cStr()))
            if (const kj::EntityTemplate::ComponentEntry* entry = found->findComponent(SpawnerComponent::s_typeId)) {
                // The cast is valid because the entry was found by SpawnerComponent's own type id.
                // Here the template serves as a list of flags to set; no spawner is created from
                // it.
                const auto& spawner = *reinterpret_cast<const SpawnerComponent*>(kj::EntityTemplate::objectOf(*entry));
                for (const kj::String& flag : spawner.setFlags)
                    setQuestFlag(questStorage, flag.cStr());
            }
    }

    if (modifier) {
        worldMap->displayName = modifier->name;
        // Has to be set before the bubble's camera slots are handled further down, where the slot
        // is read back from the map.
        worldMap->fixedCameraSlot = modifier->fixedCameraSlot;
        worldMap->isTimeDisplayAllowed = modifier->isTimeDisplayAllowed;
        registeredView(shared::playerView);
        for (const shared::PlayerViewCursor& row : shared::playerView)
            if (row.playerControl)
                row.playerControl->isWeaponEquippingAllowed = modifier->isWeaponAllowed;
        // The component's isEnabled is the flag that lets display messages show.
        registeredView(shared::displayMessageView);
        if (!shared::displayMessageView.isEmpty())
            shared::displayMessageView[0].displayMessage->isEnabled = modifier->isDisplayMessageDisplayed;
    }
    for (WorldMapArea& area : worldMap->areas) {
        // Areas are matched by their internal name, not by the display name that is replaced here.
        // An area without an entry keeps its own values.
        const AreaModifier* change = worldDescription->areaModifiers.find(area.name);
        if (!change)
            continue;
        area.displayName = change->displayName;
        area.isInventoryMapQuestsAllowed = change->isInventoryMapQuestsAllowed;
        area.isPlayerHudDisplayed = change->isPlayerHudDisplayed;
        area.isHostile = change->isHostile;
    }

    if (context->meshRenderer) {
        print_message("Initializing mesh renderer.\n");
        context->meshRenderer->init(&config, worldId.filename, generator.worldSize.x, generator.worldSize.y,
                                    generator.worldSize.z);
    }
    print_message("Initializing water.\n");
    initWater();
    print_message("Initializing world textures.\n");
    bakeTerrainTextures();

    if (GameAudio* audio = context->audio) {
        // Without a modifier both names are empty rather than left over, so the previous world's
        // presets do not carry on into this one.
        const kj::String echo = modifier ? modifier->echoPreset : kj::String();
        const kj::String reverb = modifier ? modifier->reverbPreset : kj::String();
        audio->setGlobalEchoPreset(echo.cStr());
        if (kj::SoundMixer* sounds = audio->soundSystem()) {
            // A name that is not among the presets gives null and falls through to the default
            // properties, the same result as a decayTime of 0.
            const kj::ReverbProperties* preset = audio->reverbPresets().find(reverb);
            // decayTime 0 switches the world's reverb off.
            sounds->setGlobalReverb(preset && preset->decayTime > 0.0f ? *preset : kj::ReverbProperties());
        }
        // Ends the span that startJobThread opened by passing null. The job has finished with the
        // flags by now, so the audio may set them again.
        audio->setWorldFlags(&questStorage.questFlags);
    }

    initWeather();

    print_message("Initializing world bubble.\n");
    // The old bubble goes before fillTerrainSource rewrites the terrain source it was built from.
    bubble = nullptr;
    fillTerrainSource(terrainSource, *worldMap, *record->genContext.biomeTable, generator.worldSize);
    // The rules reach the world's flags, bodies and sounds through the factory too.
    entityFactory->questStorage = &questStorage;
    // The factory gets its flags, physics and audio before the bubble receives it, so that they
    // are there for any entity it creates from then on.
    entityFactory->physics = physics.get();
    entityFactory->audio = context->audio;
    bubble = new WorldBubble(record->genContext, terrainSource, *entityFactory, *physics, *mountDataArchive());
    // The bubble's links and hooks are filled in after its construction but before the settling
    // steps below, which are the first to run it.
    bubble->impl().questStorage = &questStorage;
    bubble->impl().audio = context->audio;
    bubble->impl().gameConfig = context->config;
    installActionRules(bubble->impl().tickRules, questStorage);
    // The story's sounds; its screen fades and captions come from the heads-up display in the
    // world, its texts and moves from the player's rules.
    bubble->impl().hooks.screenFade = [this] {
        // frameHooks is consulted at each call, so a hook set or replaced later takes effect
        // without a new installation. With none set, a default fade state is returned.
        return frameHooks.screenFade ? frameHooks.screenFade() : HudFadeState();
    };
    if (GameAudio* audio = context->audio)
        bubble->impl().hooks.playSound = [audio](const kj::String& name, float volume) {
            audio->playSoundByName(name.cStr(), volume, false, nullptr, false, false, false);
        };
    if (GameAudio* audio = context->audio) {
        // Differs from playSound in the looping argument and in returning the channel as a number.
        // The caller has to keep that number, since stopSound turns it back into the channel to
        // stop.
        bubble->impl().hooks.playLoopingSound = [audio](const kj::String& name, float volume) {
            return channelId(audio->playSoundByName(name.cStr(), volume, true, nullptr, false, false, false));
        };
        bubble->impl().hooks.stopSound = [audio](uint64_t channel) { audio->stopSound(channelFromId(channel)); };
    }
    bubble->impl().hooks.saveGame = [owner = world] { owner->saveGame(true); };
    bubble->impl().hooks.saveGameGathering = [owner = world](bool gather) { owner->saveGame(gather); };
    bubble->impl().textSequences = &textSequences;
    // The day's length and the way back out of a dream come from this world's description.
    bubble->impl().timeParams = &worldDescription->timeParams;
    bubble->impl().originatorParams = &worldOriginatorParams;
    bubble->impl().gameRules.updateExperience = [](kj::EntityTransaction& transaction, EntityFactory* factory,
                                                   bool quiet) {
        if (factory)
            GameSystems::updateExperience(transaction, *factory, quiet);
    };
    // Rules assigned after these two binders replace whatever they put in the same slot, so moving
    // the binders further down could undo the assignments.
    bindCyclingAndTransformationHooks(bubble->impl());
    bindGameRules(bubble->impl());
    // The captured pointer leads to the object that stores this rule, so it stays valid as long as
    // the rule does. The interaction context is made anew for each call and thus reflects the
    // bubble's state at that moment.
    bubble->impl().gameRules.refreshInteraction = [impl = &bubble->impl()](const shared::InteractionViewCursor& focused,
                                                                           InventoryComponent& inventory) {
        refreshInteraction(focused, inventory, makeInteractionContext(*impl));
    };
    bubble->impl().gameRules.updateSpawners = [](float dt, kj::EntityTransaction* transaction, EntityFactory* factory,
                                                 kj::Set<kj::String>& flags) {
        if (factory)
            GameSystems::updateSpawners(dt, transaction, *factory, flags);
    };
    // Theft aggroes the owner with the owner's whole alert.
    bubble->impl().gameRules.addToAggroList = [](const shared::TransformViewCursor& ai, int32_t entityId,
                                                  const FactionBits& factions) {
        // Entities without AI control stop at the first test and report false. The final true asks
        // for the whole alert.
        return ai.aiControl && addToAggroList(*ai.aiControl, ai.label, ai.action, ai.interaction, ai.inventory,
                                              ai.dialogue, entityId, factions, true);
    };
    logUnwalkableRoads(worldMap->roads);
    bubble->impl().hooks.startText = [this](const kj::String& name) {
        shared::HUDViewType& huds = registeredView(shared::hudView);
        // Reports false when there is no HUD to show the text on, as well as when the sequence
        // does not start.
        return !huds.isEmpty() && startTextSequence(name, textSequences, *huds[0].hud);
    };
    bubble->impl().hooks.continueDreamText = [this] {
        shared::HUDViewType& huds = registeredView(shared::hudView);
        if (!huds.isEmpty())
            startDream(textSequences, *huds[0].hud);
    };
    bubble->impl().hooks.updateEnvironment = [owner = world] { owner->updateEnvironment(true); };
    // A new morning or a wake-up: the tint of a time jump and the hour on the HUD.
    bubble->impl().hooks.newMorning = [this, live = &bubble->impl()] {
        live->tintColor.set(kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
        if (frameHooks.showTimeOfDayMessage && worldMap)
            frameHooks.showTimeOfDayMessage(*worldMap);
    };
    bubble->impl().hooks.showCaption = [this](const kj::String& text) {
        if (frameHooks.showTitleCaption)
            frameHooks.showTitleCaption(text);
    };
    // Reads the counter through the context at each call; capturing the number itself would freeze
    // it at the frame of the installation.
    bubble->impl().hooks.frameNumber = [owner = context] { return owner->frameNumber; };
    bubble->impl().hooks.moveToEntrance = [live = &bubble->impl()](const kj::String& entrance) {
        teleportToNamedEntrance(*live, entrance, true);
    };
    // Kept for the game, which opens the map screen outside the world's tick.
    bubble->impl().hooks.openTeleportMap = [this](const kj::String& type) { teleportMapRequest = type; };
    bubble->impl().gameRules.startTalkWithEntity = [this](int32_t playerId, int32_t targetId, const kj::String& choiceId) {
        // The bubble is looked up through the world at the time of the call, and the result is
        // false when there is none.
        return bubble && startConversation(playerId, targetId, choiceId, dialogueServices(bubble->impl()));
    };
    bubble->impl().gameRules.updateDialogueScreen = [this](kj::EntityTransaction& transaction, int32_t playerId,
                                                           int32_t focusedId) {
        if (bubble)
            updateDialogueScreen(transaction, playerId, focusedId, dialogueServices(bubble->impl()));
    };
    // Through this world's current bubble: a screen that outlives it reaches nothing.
    screenCallbacks.getInventoryContainers = [this](InventoryContents& contents) {
        if (bubble)
            bubble->getInventoryContainers(contents);
    };
    screenCallbacks.setInventoryContainers = [this](InventoryContents& contents) {
        if (bubble)
            bubble->setInventoryContainers(contents);
    };

    worldScratch = WorldScratch();
    const int32_t slot = worldMap->fixedCameraSlot;
    kj::Array<CameraSlot>& slots = bubble->impl().cameraSlots;
    // Slot 0 means no fixed camera, and a number beyond the array is ignored: with 4 slots, 1 to 3
    // take effect. This comes before the first camera update so that it already sees the chosen
    // slot.
    if (slot > 0 && slot < slots.count())
        slots[slot].switchTo(nullptr, true);

    // Settled before the first frame: the camera placed, the entities about it streamed in, the
    // bodies at rest and the camera placed again.
    bubble->updatePlayerCamera(0.0f, true, 0.0f);
    bubble->updateSpawning(0.0f);
    bubble->updateSpawning(0.0f);
    bubble->settlePhysics();
    bubble->updatePlayerCamera(0.0f, true, 0.0f);

    screenCallbacks.getMapData = [this](MapContents& contents) { getMapData(contents); };
    screenCallbacks.onMapClicked = [this](const kj::Vector2<float>& position, bool hasMarker,
                                          const MapTeleport* teleport) { onMapClicked(position, hasMarker, teleport); };
    screenCallbacks.drawScene = [this](kj::FrameBuffer* target, bool isBackground) {
        drawScene(frameCamera(), target, isBackground);
    };
    // Hands out the pointer as it is at the time of the call, so a screen that asks again after a
    // change of world gets the new world's factory.
    screenCallbacks.getEntityFactory = [this](EntityFactory** out) { *out = entityFactory; };
    screenCallbacks.getQuestStorage = [this](QuestStorage** out) { *out = &questStorage; };
    screenCallbacks.getDissolvedTemplateNameMap = [this](kj::Hash<kj::String, bool>** out) {
        *out = &isEntityTemplateNameDissolvedMap;
    };
    print_message("Initializing map.\n");
    mapMesh = nullptr;
    // The texture and both images are created before the two updates below, which bring the map
    // mesh and the fog up to date for this world.
    createMapTexture();
    createMapImage();
    createFogImage();
    updateMapViewMesh();
    updateFogTexture();

    installTimer = 0.0f;
    endingTimer = 0.0f;
    if (installHooks.clearScreenFade)
        installHooks.clearScreenFade();

    // The main menu over the intro's world (a world whose file name contains
    // "World-Intro-Bonfire", installed before the quest flag "IntroStarted") belongs to the
    // screens: it becomes the next state at once and the mouse stays free. Without an opener, and
    // for any other world, the state shown over the game is released.
    const bool isIntroMenu = (worldId.filename.contains("World-Intro-Bonfire") &&
                              !questStorage.questFlags.contains(kj::String("IntroStarted"))) ||
                             isNewGameBehindMainMenu;
    // The request holds for one installation. Left set, it would open the main menu over the next
    // loaded world as well. It works for any world name, while the bonfire world needs
    // IntroStarted to be absent.
    isNewGameBehindMainMenu = false;
    if (isIntroMenu && context->mainMenuOpener) {
        context->mainMenuOpener(*context);
    } else if (context->stateManager) {
        // Setting a null next state and applying it right away releases the current state during
        // the installation instead of leaving the change pending.
        context->setNextState(nullptr);
        context->applyPendingState();
    }
    if (installHooks.clearCaptions)
        installHooks.clearCaptions();
    updateAreaTracking(0.0f);

    print_message("CLUES\n");
    // Log output only. The general clues count towards each relic of their category: 2 general
    // clues and 3 for one relic are printed as 5.
    for (const auto& category : clueSet.npcCategories)
        for (const auto& relic : category.value.requestedClueCountByRelic)
            print_message("  \"%s\": %d clues pointing to relic at \"%s\"\n", category.key.cStr(),
                          relic.value + category.value.generalClueCount, relic.key.cStr());
    print_message("\n");
}

// Needs worldDescription, so it is called after initLoadedWorld has checked it. A texture that
// cannot be found ends the whole installation, as the final lookup sits outside the try block.
void World::Impl::initWater()
{
    if (kj::SharedPtr<kj::ResourceCell<AssetData>> cell = kj::findResource<AssetData>("WorldWaterPlane"))
        if (AssetData* asset = cell->resource.get()) {
            waterPlane.mesh = asset->geom;
            // Half the world's size on each axis: a world of 1000 by 600 puts the centre at (500,
            // 300).
            waterPlane.centre = {worldDescription->generatorParams.worldSize.x * 0.5f,
                                 worldDescription->generatorParams.worldSize.y * 0.5f};
            waterPlane.height = worldDescription->generatorParams.waterLevel;
        }
    const kj::String base =
        kj::joinPath(firstTextureDirectory().cStr(), worldDescription->generatorParams.background.waterTextureName.cStr());
    kj::Handle<kj::SubTexture2D>* slots[] = {&waterPlane.albedo, &waterPlane.normal, &waterPlane.roughness};
    for (int32_t i = 0; i < 3; ++i) {
        // Joins the base path and the suffix, so a texture named Lake gives Lake-Albedo,
        // Lake-Normal and Lake-Roughness in the first texture directory.
        const kj::String name = kj::String::format("%s%s", base.cStr(), kWaterSuffixes[i]);
        if (GameGraphics* graphics = context->graphics) {
            // Loaded on first use; a missing file is the lookup's failure below.
            try {
                kj::TextureLoadParams options;
                // Called for its effect of loading the texture; the result is dropped, and the
                // handle comes from the lookup by the same name below.
                graphics->getSubTexture(name.cStr(), options, 0);
            } catch (const kj::Exception&) {
            }
        }
        *slots[i] = kj::getResource<kj::SubTexture2D>(name.cStr());
    }
}

// Can return with weather still null: without data paths or entity templates, when the file cannot
// be read, or when it holds no templates. The world is then installed without weather, so users of
// the pointer must test it.
void World::Impl::initWeather()
{
    print_message("Initializing weather system.\n");
    // Dropped before weatherTemplates is replaced, because the old system was built on those
    // templates.
    weather = nullptr;
    const DataPaths* paths = getDataPaths();
    if (!paths || !entityTemplates)
        return;
    // A read failure is caught here because further up it would make collectFinishedJob discard
    // the entire world.
    try {
        kj::Array<kj::AutoPtr<kj::InStream>> streams;
        streams.append(mountDataArchive()->openRead(paths->weatherFile.cStr()));
        weatherTemplates = ::loadEntityTemplates(streams);
    } catch (const kj::Exception& error) {
        print_message("World: the weather file could not be read: %s\n", error.what());
        weatherTemplates = nullptr;
        return;
    }
    // The world map's weather, else the file's first.
    kj::String name = worldMap->weatherNameOverride.isEmpty() ? worldMap->weatherName : worldMap->weatherNameOverride;
    if (!weatherTemplates->getTemplate(name.cStr())) {
        if (weatherTemplates->count() == 0) {
            print_message("World: the weather file has no weather.\n");
            return;
        }
        print_message("World: no weather \"%s\"; the weather file's first is used.\n", name.cStr());
        name = kj::String();
        // Picks the smallest name, so the choice does not depend on the order in which the
        // container is walked: of Rain and Clear, Clear is taken.
        for (const auto& entry : weatherTemplates->templates()) {
            if (name.isEmpty() || entry.key < name)
                name = entry.key;
        }
    }
    weather = new WeatherSystem(*weatherTemplates, name.cStr(), kWeatherEntityId, worldDescription->timeParams);
    weather->setParticleIds(kWeatherEntityId - 1, kWeatherParticleIds);
    weather->setTimeOfDay(worldMap->timeOfDay);
}

// The reference is to a member that each installation fills again, so it remains valid as long as
// the World does while the callbacks behind it may change.
const ScreenWorldCallbacks& World::screenCallbacks() const noexcept
{
    return m_impl->screenCallbacks;
}

// Reading also clears the request, so one request opens the map once: a second call returns an
// empty string until the openTeleportMap hook stores a new type. destroyCurrentWorld clears it
// too, so a request does not pass into the next world.
kj::String World::takeTeleportMapRequest()
{
    kj::String type = m_impl->teleportMapRequest;
    m_impl->teleportMapRequest = kj::String();
    return type;
}
