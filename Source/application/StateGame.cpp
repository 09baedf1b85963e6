#include "application/StateGame.h"

#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/FileWatcher.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/RendererD3D11.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "engine/core/Path.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/InputState.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/ModConfig.h"
#include "graphics/EntityAssetLibrary.h"
#include "graphics/GameGraphics.h"
#include "hud/WorldHud.h"
#include "platform/Thread.h"
#include "session/GameContext.h"
#include "session/WorldImpl.h"
#include "ui/StateScreen.h"
#include "ui/StateScreenInventory.h"
#include "ui/StateScreenMap.h"
#include "ui/StateScreenPause.h"
#include "worldgen/LoadingProgress.h"

#include <cstring>

void runTimedInitStep(const char* stepName, const char* detailText, const float* detailFraction)
{
    LoadingProgress& progress = LoadingProgress::instance();
    const LoadingProgressState state = progress.read();
    const bool newStep = stepName && (!state.stepName || std::strcmp(stepName, state.stepName) != 0);
    if (stepName)
        progress.setStep(stepName, state.stepFraction);
    const float fraction = detailFraction ? *detailFraction : newStep ? 0.0f : state.detailFraction;
    progress.setDetail(kj::getTimeSeconds(), detailText ? detailText : newStep ? "" : nullptr, fraction);
}

StateGame::StateGame(GameContext& context) : m_context(context)
{
    runTimedInitStep("Constructing...");
    print_message("Constructing game state.\n");
    buildDataPathTable(context.config);
    m_worldThread = platform::startThread([this] {
        print_message("Initializing entity database.\n");
        try {
            kj::EntityDatabase::clear();
            loadAssets();
            m_ownedWorld = nullptr;
            m_ownedWorld = new World(m_context);
            m_hud = std::make_unique<WorldHud>();
            m_hud->bind(*m_ownedWorld, m_context);
            if (m_assets && m_context.audio)
                m_ownedWorld->impl().reloadChangedAssets = [this](const kj::Array<kj::String>& changed) {
                    m_assets->reloadChanged(changed, m_textureDirs, *m_context.audio);
                };
            m_world.store(m_ownedWorld.get(), std::memory_order_release);
        } catch (const std::exception& error) {
            print_message("Error: the world could not be made: %s\n", error.what());
        }
        m_initDone.store(true, std::memory_order_release);
    });
}

void StateGame::loadAssets()
{
    GameConfig* config = m_context.config;
    // A hub without resources (no graphics device) has nothing to load them into.
    if (!config || !m_context.graphics || !m_context.graphics->resourceManager() || !m_context.audio)
        return;
    const ModConfig& mod = config->modConfig;
    const auto underContent = [&](const kj::String& path) {
        return kj::normalizePath(kj::joinPath(config->contentDirectory.cStr(), path.cStr()).cStr());
    };
    const kj::String modelRoot = underContent(mod.modelDirs.isEmpty() ? kj::String("Models") : mod.modelDirs[0]);
    kj::Array<kj::String> textureDirs;
    for (const kj::String& directory : mod.textureDirs)
        textureDirs.append(underContent(directory));
    if (textureDirs.isEmpty())
        textureDirs.append(underContent(kj::String("Textures")));
    m_assets = new EntityAssetLibrary(*config, *m_context.graphics, *m_context.audio);
    m_assets->load(modelRoot.cStr(), textureDirs);
    m_textureDirs = textureDirs;
    installTemplateHandleParsers();
}

StateGame::~StateGame()
{
    if (m_worldThread.joinable())
        m_worldThread.join();
    m_world.store(nullptr, std::memory_order_release);
    m_ownedWorld = nullptr;
    buildDataPathTable(nullptr);
}

kj::SharedPtr<State> StateGame::screen() const
{
    return m_context.stateManager ? m_context.getCurrentState() : kj::SharedPtr<State>();
}

void StateGame::update(float step)
{
    if (!isWorldReady())
        return;
    ++updates;
    if (World* w = world())
        w->updateScreens(step, kj::getTimeSeconds());
    else if (kj::SharedPtr<State> open = screen())
        open->update(step);
}

void StateGame::tick(float step)
{
    const kj::Array<kj::String> changed = takeChangedDataFiles();
    if (!isWorldReady())
        return;
    ++ticks;
    if (World* w = world())
        w->update(step);
    else if (kj::SharedPtr<State> open = screen())
        open->tick(step);
    reloadGraphicsWhenAsked();
    World* w = world();
    if (w && !changed.isEmpty())
        w->reloadDirtyFiles(changed);
    // The player's own request (the game rules ask for the inventory).
    if (w && !screen() && canOpenInventory(*w)) {
        shared::PlayerViewType& players = registeredView(shared::playerView);
        if (!players.isEmpty() && players[0].player->isInventoryOpenRequested) {
            players[0].player->isInventoryOpenRequested = false;
            m_context.setNextState(StateScreenInventory::create(m_context, w->screenCallbacks()));
        }
    }
    // An altar's or a dialogue's teleport: the map in its teleport mode, unless a screen is open
    // or about to open (then the request is dropped).
    if (w) {
        const kj::String teleportType = w->takeTeleportMapRequest();
        if (!teleportType.isEmpty() && m_context.stateManager && !screen() && !m_context.stateManager->pendingState)
            m_context.setNextState(new StateScreenMap(m_context, w->screenCallbacks(), teleportType));
    }
}

kj::Array<kj::String> StateGame::takeChangedDataFiles()
{
    kj::Array<kj::String> changed;
    if (!m_context.fileWatcher)
        return changed;
    // The game's own writes are no data changes.
    const kj::String logName = kj::getLogFileName("Trevinor");
    for (const kj::String& path : m_context.fileWatcher->takeChangedFiles())
        if (!path.contains("Saves/") && !path.contains(logName.cStr()))
            changed.append(path);
    return changed;
}

// The inventory may open over a usable world whose gates allow the menu screens.
bool StateGame::canOpenInventory(const World& w) const
{
    return w.canOpenMenuScreens();
}

// The options screen asks for these; a missing settings file makes the request a no-op.
void StateGame::reloadGraphicsWhenAsked()
{
    GameConfig* config = m_context.config;
    if (!config)
        return;
    // One request a tick, the settings first; a settings reload also reloads the render effects.
    const bool isSettings = config->isGraphicsSettingsReloadRequested;
    if (!isSettings && !config->isGraphicsTexturesReloadRequested)
        return;
    GameGraphics* graphics = m_context.graphics;
    // The presets ship in the data archive; a file of the same name on disk counts too.
    const char* preset = config->graphicsConfigFile.cStr();
    const auto presetExists = [preset] {
        if (kj::WinFileSystem::instance().exists(preset))
            return true;
        try {
            kj::ZipFileSystem* archive = mountDataArchive();
            return archive && archive->exists(preset);
        } catch (const kj::Exception&) {
            return false;
        }
    };
    if (graphics && graphics->resourceManager() && (!isSettings || presetExists())) {
        graphics->flush();
        if (isSettings)
            graphics->loadRenderEffects();
        refreshDisplay();
    }
    if (isSettings)
        config->isGraphicsSettingsReloadRequested = false;
    else
        config->isGraphicsTexturesReloadRequested = false;
}

void StateGame::draw(float interpolation)
{
    if (m_context.graphics && m_context.graphics->resourceManager())
        m_context.graphics->clearColorTargets();
    // Once ready, the world draws itself and the open screen.
    World* w = world();
    if (w && isWorldReady() && m_context.graphics && m_context.graphics->resourceManager() && !m_worldDrawFailed) {
        try {
            w->draw();
            return;
        } catch (const kj::Exception& error) {
            // The world is not drawn again; the open screen still is.
            print_message("World: the scene is not drawn: %s\n", error.what());
            m_worldDrawFailed = true;
            RendererD3D11::setFrameBuffer(nullptr);
        }
    }
    if (kj::SharedPtr<State> open = screen())
        open->draw(interpolation);
}

bool StateGame::handleInput(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    World* w = isWorldReady() ? world() : nullptr;
    const kj::SharedPtr<State> open = screen();
    // The pause screen opens over a failed world too, so the game can be left.
    if (!open && w && w->isPlayerControlAllowed() &&
        (isFirstEscapePress(event, previous) || isFirstGamepadPress(event, previous, kj::GamePadButton::Start))) {
        m_context.setNextState(StateScreenPause::create(m_context));
        return true;
    }
    if (!open && w && m_context.config && canOpenInventory(*w) &&
        isInputEventBoundToAction(InputConfigAction::Inventory, event, previous, m_context.config->inputConfig)) {
        m_context.setNextState(StateScreenInventory::create(m_context, w->screenCallbacks()));
        return true;
    }
    // The map key opens the map under the same gates, over a world that runs no job.
    if (!open && w && m_context.config && canOpenInventory(*w) && w->jobState() == JobState::Idle &&
        isInputEventBoundToAction(InputConfigAction::Map, event, previous, m_context.config->inputConfig)) {
        m_context.setNextState(StateScreenMap::create(m_context, w->screenCallbacks()));
        return true;
    }
    if (w && w->isUsable())
        return w->handleInput(event, previous);
    // Without a usable world the open screen alone hears the window.
    return open && open->handleInput(event, previous);
}

void StateGame::onFocusChanged(bool focused)
{
    if (kj::SharedPtr<State> open = screen())
        open->onFocusChanged(focused);
    else
        mouseCaptureRequested = focused;
}

void StateGame::resize(int32_t width, int32_t height)
{
    // Every render target at the new size (and the current settings) before anything draws.
    if (GameGraphics* graphics = m_context.graphics; graphics && graphics->resourceManager() && width > 0 && height > 0) {
        graphics->flush();
        RendererD3D11::setFrameBuffer(nullptr);
        graphics->createSurfaces(width, height);
    }
    if (World* w = world())
        w->onResize(width, height);
    else if (kj::SharedPtr<State> open = screen())
        open->resize(width, height);
}

void StateGame::refreshDisplay()
{
    if (m_context.config)
        resize(m_context.config->windowSize.x, m_context.config->windowSize.y);
}

bool StateGame::isInIntro()
{
    World* w = world();
    return w && w->isPlayerAlive();
}

bool StateGame::loadGame()
{
    World* w = world();
    return w && w->startLoadGame();
}

void StateGame::saveGame()
{
    if (World* w = world())
        w->saveGame(true);
}
