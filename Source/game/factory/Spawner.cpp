// Spawners: an entity's record that spawns a copy of its description at the entity's place.
#include "game/factory/EntityFactory.h"

#include "data/SpawnerInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Random.h"

#include <chrono>

namespace {

// The generator of every spawner's random placement, seeded from the clock on first use.
kj::Random& spawnerRandom()
{
    // Separate from the factory's own generator, so random placement does not shift the rolls made
    // there.
    static kj::Random random = [] {
        kj::Random made;
        made.seed(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        return made;
    }();
    return random;
}

} // namespace

// Decides by time first, then by quest flags: every required flag must be set and no forbidden
// one.
bool EntityFactory::isSpawnerReady(const SpawnerInfo& spawner, const kj::Set<kj::String>& questFlags)
{
    // A negative interval means that the spawner works once, until isSpawned is set. With interval
    // 5 it is ready from timer 5 on, again and again; with 0 it does not have to wait.
    if (!(spawner.interval >= 0.0f)) {
        if (spawner.isSpawned)
            return false;
    } else if (!(spawner.timer >= spawner.interval)) {
        return false;
    }
    for (const kj::String& flag : spawner.requireFlags)
        if (!questFlags.contains(flag))
            return false;
    for (const kj::String& flag : spawner.forbiddenFlags)
        if (questFlags.contains(flag))
            return false;
    // For a template named Axe, the flag Axe_PickedUp stops the spawner for good as long as it is
    // set.
    return !questFlags.contains(kj::String::format("%s_PickedUp", spawner.spawn.templateName.cStr()));
}

void EntityFactory::runSpawner(SpawnerInfo& spawner, kj::EntityTransaction* transaction,
                               const TransformComponent* transform)
{
    runSpawner(spawner, transaction, transform, quests().questFlags);
}

void EntityFactory::runSpawner(SpawnerInfo& spawner, kj::EntityTransaction* transaction,
                               const TransformComponent* transform, const kj::Set<kj::String>& questFlags)
{
    if (!isSpawnerReady(spawner, questFlags))
        return;
    // Works on a copy, so offsets and random shifts do not add up in the spawner's description
    // from one spawn to the next.
    SpawnEntityInfo copy(spawner.spawn);
    // Without a transform the description's own position and orientation are used as they stand.
    if (transform) {
        copy.position = transform->position;
        copy.orientation = transform->orientation;
        if (copy.useRandomSpawnPositions) {
            const float d = copy.randomSpawnMaxDistance;
            kj::Random& random = spawnerRandom();
            // With distance 4 and fractions from 0 to 1, the height shift is 1 to 2 and x and y
            // each lie between -4 and 4, so the area is a square and not a circle.
            const float up = randomFraction(random) * d * 0.25f + 1.0f;
            const float y = (2.0f * randomFraction(random) - 1.0f) * d;
            const float x = (2.0f * randomFraction(random) - 1.0f) * d;
            copy.position = copy.position + kj::Vector3<float>{x, y, up};
        }
        // An attached spawn keeps its offsets for the attachment.
        if (!isAttachedSpawn(copy)) {
            copy.position = copy.position + copy.positionOffset;
            copy.orientation = copy.orientation * copy.orientationOffset;
        }
    }
    // Both flags must be set before registration: addSpawnInfo creates the record on request, and
    // the forced flag makes the spawn count as dynamic whatever its components are.
    copy.isPersistentDataRequested = true;
    copy.isSavedAsDynamicForced = true;
    // With a transaction the copy is spawned now; without one it is registered and filed in the
    // spawn grid with its children.
    if (transaction) {
        spawn(*transaction, copy);
    } else {
        const SpawnRegistration registration = addSpawnInfo(copy);
        if (registration.entityId != -1)
            enqueueSpawn(copy, registration);
    }
    // Set after every attempt, even when the chance roll refused the spawn. A spawner that works
    // once has then used up its turn.
    spawner.timer = 0.0f;
    spawner.isSpawned = true;
}
