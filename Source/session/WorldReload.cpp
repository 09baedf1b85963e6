// Hot reload of the data files changed on disk while the game runs.
#include "data/components/AttachmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "engine/assets/ResourceManager.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/Log.h"
#include "engine/io/WinFileSystem.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "graphics/GameGraphics.h"
#include "session/GameContext.h"
#include "session/WorldReload.h"
#include "session/World.h"
#include "session/WorldImpl.h"
#include "simulation/TickViews.h"

#include <cstring>

namespace {

struct HeadTrackingViewCursor {
    HeadTrackingComponent* headTracking;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { headTracking = kj::requiredComponent<HeadTrackingComponent>(e); }
    using Fields = kj::CursorFields<HeadTrackingComponent>;
};
using HeadTrackingViewType = tick::RequiringView<HeadTrackingViewCursor, HeadTrackingComponent>;

// Compares up to the terminating null, so the tail must match exactly, case included. For
// "Mods/x/Weather.txt" (18 characters) and "Weather.txt" (11) the comparison starts at offset 7.
bool endsWith(const kj::String& text, const char* tail)
{
    const int32_t n = int32_t(std::strlen(tail));
    // The length test comes first, since a shorter text would put the start before its first
    // character.
    return text.length() >= n && std::strcmp(text.cStr() + text.length() - n, tail) == 0;
}

} // namespace

bool isGameRestartingChange(const kj::String& path)
{
    if (path.length() < 4 || !endsWith(path, ".txt") || !path.contains("Mods/"))
        return false;
    // The words match anywhere in the path, folders included: "Mods/Map/Items.txt" does not
    // restart the game, and neither does "Mods/Maple.txt".
    for (const char* kept : {"Decorations", "Cameras", "Map", "Weather", "Inventory"})
        if (path.contains(kept))
            return false;
    return true;
}

void deleteSaveFiles(const kj::String& savePath)
{
    const char* text = savePath.cStr();
    const char* slash = std::strrchr(text, '/');
    const char* backslash = std::strrchr(text, '\\');
    // The later of the two separators ends the folder, so paths that mix both kinds work. For
    // "saves/slot1" the folder is "saves" and n is 11.
    const char* cut = slash > backslash ? slash : backslash;
    const kj::String directory = cut ? kj::String(text, int32_t(cut - text)) : kj::String();
    const int32_t n = savePath.length();
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    // A missing folder lists nothing.
    const DirectoryFileList files(directory.isEmpty() ? "." : directory.cStr(), false);
    for (const kj::String& listed : files) {
        // The listing names the folder in front of each file; "./" of the current folder goes.
        const kj::String path = directory.isEmpty() && std::strncmp(listed.cStr(), "./", 2) == 0
                                    ? kj::String(listed.cStr() + 2)
                                    : listed;
        // A path must be longer than the prefix, which also makes sure that there is a character
        // at index n to look at below.
        if (path.length() <= n || std::strncmp(path.cStr(), text, size_t(n)) != 0)
            continue;
        // The character after the prefix tells this save from others whose names begin alike. With
        // "saves/slot1", "saves/slot1.sav" goes on with '.' and is deleted, while
        // "saves/slot10.sav" goes on with '0' and stays.
        const char next = path.cStr()[n];
        if ((next == '.' || next == '-') && (path.contains(".sav") || path.contains(".cache")))
            disk.deleteFile(path.cStr());
    }
}

// Applies the changes from the mildest to the strongest: resources, the asset callback, weather,
// then a new game if a file calls for one. Without a new game, the bone indices are reset at the
// end.
void World::reloadDirtyFiles(const kj::Array<kj::String>& changed)
{
    Impl& w = *m_impl;
    GameContext& context = *w.context;
    // A screen that halts the world stops the whole reload, resources included. With no state
    // manager or no current state the reload goes ahead.
    if (const kj::SharedPtr<State> screen = context.stateManager ? context.getCurrentState() : kj::SharedPtr<State>())
        if (!screen->keepsWorldRunning())
            return;
    if (context.graphics && context.graphics->resourceManager())
        context.graphics->resourceManager()->reloadChangedFiles(changed);
    if (w.reloadChangedAssets)
        w.reloadChangedAssets(changed);
    // Left out while a job is running. One matching file is enough, so the weather is set up once
    // however many such files changed.
    if (w.terrain && w.bubble && w.jobState.load() != JobState::Running)
        for (const kj::String& path : changed)
            if (endsWith(path, "Weather.txt")) {
                print_message("World: reloading the weather from \"%s\".\n", path.cStr());
                w.initWeather();
                break;
            }

    // The first file that calls for a new game settles it, and the rest of the list is not looked
    // at. "Weather.txt" never does, as isGameRestartingChange leaves it out.
    for (const kj::String& path : changed) {
        if (!isGameRestartingChange(path))
            continue;
        print_message("World: \"%s\" changed; a new game starts.\n", path.cStr());
        // A running save could put files back, or be cut short by the teardown.
        waitForSave();
        if (w.isSaveDeletedOnDataReload && context.config)
            deleteSaveFiles(context.config->savePath);
        // Comes before startNewGame, so the templates are loaded again by the time the new game
        // begins.
        w.loadEntityTemplates();
        startNewGame();
        return;
    }

    // A job building a world fills the entity database: its entities get their bones found
    // then.
    if (w.jobState.load() == JobState::Running)
        return;
    // Reached whichever files changed, as long as none restarted the game. The old indices may not
    // fit a reloaded model, so -1 makes each bone be looked up again.
    for (const shared::AttachmentViewCursor& row : registeredView(shared::attachmentView))
        row.attachment->boneIndex = -1;
    // Each entry of trackers holds a list of its own, hence the inner loop.
    for (const HeadTrackingViewCursor& row : localView<HeadTrackingViewType>())
        for (auto it = row.headTracking->trackers.begin(); it != row.headTracking->trackers.end(); ++it)
            for (TargetTracker& tracker : it->value)
                tracker.boneIndex = -1;
}
