// Portal transitions: the world left stays in the table of generated worlds, and a job brings the
// target in (taken back from the table, rebuilt from the save's caches, or generated), puts the
// player at the entrance with the running game's character and sets the arrival clock.
#include "data/WorldChangeRequest.h"
#include "data/components/HudComponents.h"
#include "engine/io/Log.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "session/GameContext.h"
#include "session/PlayerPlacement.h"
#include "session/World.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "session/WorldLoad.h"
#include "world/SaveData.h"
#include "worldgen/WorldMap.h"

#include <memory>

namespace {

// What a portal job carries: copies made on the main thread.
struct PortalJob {
    SaveHeaderAndData snapshot;
    WorldChangeRequest request;
    World* world = nullptr;
};

// The arrival clock: the world's own start time unless that is for the first visit only, else
// the clock of the world left; the day goes on from the world left.
void setArrivalClock(WorldMap& map, const TimeParams& time, const WorldOriginatorParams& originator)
{
    map.timeOfDay = time.startTimeOfDay.hasValue() && !time.isStartTimeOfDayOnlyFirstTime
                        ? time.startTimeOfDay.value()
                        : originator.timeOfDay;
    map.timeOfDayStepMultiplier = time.timeOfDayStepMultiplier;
    map.dayIndex = originator.dayIndex;
}

void portalJob(const PortalJob& job)
{
    World::Impl& w = job.world->impl();
    const WorldChangeRequest& request = job.request;
    try {
        SaveHeaderAndData copy;
        copy.header = job.snapshot.header;
        copy.data = job.snapshot.data;
        copy.header.worldSeed = w.worldSeed;
        copy.data.worldId = request.world;
        copy.data.objectNameMappingType = request.objectNameMappingType;
        copy.data.worldOriginatorParams = w.worldOriginatorParams;

        NewWorld* record = w.loadWorld(copy);
        if (!record) {
            w.worldId = request.world;
            w.objectNameMappingType = request.objectNameMappingType;
            record = w.generateWorld();
            if (!record) {
                w.failJob("Error creating a new world", false);
                return;
            }
        }
        const WorldDescription& description = *record->description;
        const kj::String worldName = w.worldId.filename;
        const WorldModifier* modifier = description.worldModifiers.find(worldName);
        const bool sleepsAfter = modifier && modifier->isSleepingAfterThisWorld;
        if (!placePlayerAtEntrance(description.generatorParams, *record->entityFactory, w.questStorage,
                                   request.position, request.orientation, request.entrance, request.entrancePosition,
                                   &copy, sleepsAfter, worldName)) {
            const kj::String message = kj::String::format("Entrance \"%s\" not found", request.entrance.cStr());
            w.failJob(message.cStr(), true);
            return;
        }
        if (!shared::hudView.isEmpty())
            shared::hudView[0].hud->isUsingGamePad = copy.data.isUsingGamePad;
        w.pointAtRecord(*record);
        setArrivalClock(*record->worldMap, description.timeParams, w.worldOriginatorParams);
        w.publishWorld(record, JobState::PortalReady);
    } catch (const std::exception& error) {
        w.failJob(error.what(), true);
    }
}

} // namespace

void setPortalArrivalClock(WorldMap& map, const TimeParams& time, const WorldOriginatorParams& originator)
{
    setArrivalClock(map, time, originator);
}

bool World::startPortalTransition(WorldChangeRequest request, const SaveHeaderAndData& snapshot)
{
    Impl& w = *m_impl;
    w.joinJobThread();
    if (request.world.filename == "<ORIGINATOR>") {
        const WorldOriginatorParams& from = w.worldOriginatorParams;
        if (from.worldId.identifier.isEmpty()) {
            // Nowhere to go back to: the request is dropped and the game goes on in this world.
            const kj::String failure = w.formatFailure(
                "Unable to create an exit portal to \"<ORIGINATOR>\", because there is no originating world.");
            print_message("%s\n", failure.cStr());
            return false;
        }
        request.world = from.worldId;
        request.position = from.playerPosition;
        request.orientation = from.playerOrientation;
        request.entrancePosition = from.entrancePosition;
    }

    WorldOriginatorParams& left = w.worldOriginatorParams;
    left = WorldOriginatorParams();
    left.worldId = w.worldId;
    left.playerPosition = request.originatorPlayerPosition;
    left.playerOrientation = request.originatorPlayerOrientation;
    left.entrancePosition = request.originatorEntrancePosition;
    left.objectNameMappingType = w.objectNameMappingType;
    left.landmarkId = request.originatorLandmarkId;
    left.compoundWorldDescs = request.compoundWorldDescs;
    if (w.worldMap) {
        left.dayIndex = w.worldMap->dayIndex;
        left.timeOfDay = w.worldMap->timeOfDay;
    }

    // The world left stays in generatedWorlds; its sounds fade with the next world's.
    w.destroyCurrentWorld();
    if (left.worldId.filename == "World-Intro-Bonfire-001") {
        w.introWaitPeriods = 0;
        w.introStage = 0;
        w.introWaitTimer = 0.0f;
    }
    auto job = std::make_shared<PortalJob>();
    job->snapshot.header = snapshot.header;
    job->snapshot.data = snapshot.data;
    job->request = std::move(request);
    job->world = this;
    return w.startJobThread([job] { portalJob(*job); });
}
