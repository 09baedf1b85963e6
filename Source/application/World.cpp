/*
 * Collecting counts the job and idles its state, so hasFinishedJob turns false.
 */
#include "application/World.h"

void World::collectFinishedJob()
{
    ++collectedJobs;
    jobState.store(kIdle);
}

void recoverInterruptedSaves() {}
