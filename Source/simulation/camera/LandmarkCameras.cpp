// The live world's calls from the world outside the tick: the landmark's camera slots, the
// start of the intro and the ground's name.
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/camera/CinematicCameras.h"
#include "worldgen/WorldMap.h"

namespace {

// Whether the first player's cinematic camera shows one of its slots.
bool isPlayerCinematicSlotShown()
{
    shared::PlayerViewType& view = registeredView(shared::playerView);
    return !view.isEmpty() && view[0].cinematicCamera && view[0].cinematicCamera->activeCameraIndex >= 0;
}

} // namespace

// The list is rebuilt from scratch on each call: a null landmark, one without params, or a name
// that landmarkCameraSlots lacks leaves it empty, apart from a slot 0 carried over from before.
void WorldBubble::Impl::setLandmarkCameraSlots(const WorldMapLandmark* landmark)
{
    // Slot 0 is copied out before the clear, so a shot the player's cinematic camera has open
    // survives the change of landmark.
    kj::Maybe<CameraSlot> kept;
    if (!cameraSlots.isEmpty() && isPlayerCinematicSlotShown())
        kept = cameraSlots[0];
    cameraSlots.clear();
    if (landmark && landmark->params)
        if (const kj::Array<CameraSlot>* slots = landmarkCameraSlots.find(landmark->params->name)) {
            kj::Array<CameraSlot> copy;
            copy.reserveExactly(slots->count());
            for (const CameraSlot& slot : *slots)
                copy.append(slot);
            cameraSlots = static_cast<kj::Array<CameraSlot>&&>(copy);
        }
    // The carried slot wins over the new landmark's own slot 0. Padding with default slots first
    // makes index 0 exist even when the landmark brought none.
    if (kept) {
        while (cameraSlots.count() < kCameraSlotCount)
            cameraSlots.emplace();
        cameraSlots[0] = kept.value();
    }
}

void WorldBubble::Impl::updateIntroStart()
{
    shared::PlayerViewType& view = registeredView(shared::playerView);
    if (view.isEmpty())
        return;
    // The loaded map's name comes first; the world's own id serves while there is no map.
    const kj::String& file = worldMap ? worldMap->worldId.filename : worldId.filename;
    if (!file.contains("World-Intro-Bonfire") || !questStorage)
        return;
    const kj::String started("IntroStarted");
    if (questStorage->questFlags.contains(started))
        return;
    // Setting the flag after the slot is applied makes later calls return at the check above, so
    // the intro starts once per quest storage.
    applyPendingCameraSlot(view[0].cinematicCamera, cameraSlots, false);
    setFlag(questStorage->questFlags, started);
}

void WorldBubble::setLandmarkCameraSlots(const WorldMapLandmark* landmark)
{
    m_impl->setLandmarkCameraSlots(landmark);
}

void WorldBubble::updateIntroStart()
{
    m_impl->updateIntroStart();
}

kj::String WorldBubble::getAreaName() const
{
    return m_impl->playerGroundName;
}
