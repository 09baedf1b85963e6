// The world's jobs: the one job thread, its start, the publication of its result and its
// failure, and the collection of a result on the main thread.
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "game/ModConfig.h"
#include "platform/Thread.h"
#include "session/GameContext.h"
#include "session/World.h"
#include "session/WorldFailure.h"
#include "session/WorldImpl.h"

#include <utility>

bool World::startNewGame(bool behindMainMenu)
{
    Impl& w = *m_impl;
    if (!w.entityTemplates)
        return false;
    w.isNewGameBehindMainMenu = behindMainMenu;
    w.joinJobThread();
    w.silenceWorld();
    w.destroyCurrentWorld();
    // A waiting result belongs to a record of the table: it goes with it.
    w.publishedWorld.exchange(nullptr);
    w.generatedWorlds.clear();
    try {
        GameConfig& config = *w.context->config;
        kj::String modFile = config.contentDirectory;
        modFile.appendPath("Mod.txt");
        config.modConfig = ModConfig::loadText(modFile.cStr());
        buildDataPathTable(&config);
    } catch (const kj::Exception& error) {
        w.errorMessage = w.formatFailure(error.what());
        print_message("%s\n", w.errorMessage.cStr());
        w.jobState.exchange(JobState::Idle);
        return false;
    }
    World* self = this;
    return w.startJobThread([self] { self->m_impl->newGameJob(self); });
}

JobState World::jobState() const noexcept
{
    return m_impl->jobState.load();
}

bool World::isJobCollectedByWorld() const noexcept
{
    return m_impl->isJobCollectedByWorld;
}

void World::setJobCollectedByWorld() noexcept
{
    m_impl->isJobCollectedByWorld = true;
}

const kj::String& World::errorMessage() const noexcept
{
    return m_impl->errorMessage;
}

void World::waitForJob()
{
    if (m_impl->jobState.load() == JobState::Running)
        m_impl->joinJobThread();
}

void World::Impl::joinJobThread()
{
    if (!jobThread)
        return;
    if (jobThread->joinable())
        jobThread->join();
    jobThread = nullptr;
    if (isFailedWorldPending) {
        isFailedWorldPending = false;
        kj::String failure = std::move(errorMessage);
        destroyCurrentWorld();
        errorMessage = std::move(failure);
    }
}

bool World::Impl::startJobThread(std::function<void()> body)
{
    // A result still waiting is dropped.
    publishedWorld.exchange(nullptr);
    // The quest flags are the job's until it has finished: the audio sets none meanwhile (the
    // installation hands them back).
    if (context->audio)
        context->audio->setWorldFlags(nullptr);
    isFailedWorldPending = false;
    jobState.exchange(JobState::Running);
    Impl* self = this;
    try {
        jobThread = threadStart([self, body = std::move(body)] {
            try {
                body();
            } catch (const std::exception& error) {
                self->failJob(error.what(), false);
            }
        });
    } catch (const std::exception& error) {
        // No job runs: the failure is reported and the world is not left Running.
        errorMessage = formatFailure(error.what());
        print_message("%s\n", errorMessage.cStr());
        jobState.exchange(JobState::Idle);
        return false;
    }
    return true;
}

void World::Impl::publishWorld(NewWorld* record, JobState kind)
{
    // The record first: a reader that sees a ready state finds it. Both exchanges order the
    // job's writes before the main thread's reads (which load jobState first).
    publishedWorld.exchange(record);
    jobState.exchange(kind);
}

void World::Impl::failJob(const char* message, bool destroyWorld)
{
    if (destroyWorld)
        isFailedWorldPending = true;
    errorMessage = formatFailure(message);
    print_message("%s\n", errorMessage.cStr());
    jobState.exchange(JobState::Idle);
}

kj::String World::Impl::formatFailure(const char* message) const
{
    const kj::String savePath = context->config ? context->config->savePath : kj::String();
    return formatWorldFailure(savePath, worldId.filename, message);
}

std::thread* World::Impl::startThread(std::function<void()> body)
{
    return new std::thread(platform::startThread(std::move(body)));
}
