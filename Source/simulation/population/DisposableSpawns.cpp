/*
 * Runs groups of temporary entities around a point: draws a group that suits the hour, spawns its
 * members one at a time near the player, and takes them away off screen once the group's hours
 * end. updateDisposableSpawner drives this from the spawner's own state. activeSpawns lists the
 * members wanted and spawnedEntities the ids already filed, so the count of the second is the
 * index of the next member to spawn. Once activeSpawns is empty the replenish timer runs out,
 * spawnIndex goes back to -1, and a later call draws a new group.
 */
#include "simulation/population/DisposableSpawns.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Set.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/SpawnBounds.h"
#include "simulation/WorldBubbleImpl.h"
#include "world/StoryGenerator.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/FootprintTests.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// How near the player must be for a boss, and for the spawner to do anything at all.
constexpr float kBossDistance = 125.0f;
// The largest height difference under a member's footprint.
constexpr float kMaxFootprintSlope = 0.2f;

// fmod keeps the sign of its input, so negative hours need the extra day: 25.5 becomes 1.5 and -1
// becomes 23.
float positiveHour(float hour) noexcept
{
    float t = std::fmod(hour, 24.0f);
    return t < 0.0f ? t + 24.0f : t;
}

// A window whose end lies before its start wraps past midnight: from 22 to 4, the hours 23 and 3
// are inside and 12 is not. The end itself is outside, and equal ends give an empty window.
bool isInWindow(float start, float end, float t) noexcept
{
    if (end < start)
        return t >= start || t < end;
    return t >= start && t < end;
}

// The member is gone: its id is -1 or leaving, its description is gone or removed, or its health
// is used up (its own, else its saved one's). One with neither health nor saved health stays.
bool isMemberGone(const EntityFactory& factory, int32_t id)
{
    if (id < 0 || factory.pendingRemovals.contains(id))
        return true;
    const SpawnEntityInfo* info = factory.getSpawnEntityInfo(id);
    if (!info)
        return true;
    // Live health is preferred to the saved one: 100 health with 100 damage taken leaves 0, which
    // counts as gone.
    if (const shared::HealthViewType::Cursor* row = shared::healthView.find(id))
        return row->health->health - row->health->healthDamageTaken <= 0.0f;
    if (info->persistentData)
        return info->persistentData->health - info->persistentData->healthDamageTaken <= 0.0f;
    return false;
}

void dropGoneMembers(const EntityFactory& factory, DisposableEntitySpawner& spawner)
{
    for (int32_t i = 0; i < spawner.spawnedEntities.count();) {
        if (isMemberGone(factory, spawner.spawnedEntities[i])) {
            spawner.spawnedEntities.removeAt(i);
            // The wanted entry goes together with the id, so a dead member is not spawned again
            // and the group shrinks until it is empty. The index stays put after a removal,
            // because the next member has moved into its place.
            if (i < spawner.activeSpawns.count())
                spawner.activeSpawns.removeAt(i);
        } else {
            ++i;
        }
    }
}

// The group's size. A range whose maximum is below its minimum gives the minimum, reported once
// per spawner.
int32_t drawCount(const DisposableEntitySpawner& spawner, const DisposableEntitySpawnDesc& spawn, kj::Random& random)
{
    const int64_t low = spawn.countRange.x;
    const int64_t high = spawn.countRange.y;
    if (high < low) {
        static kj::Set<const void*> reported;
        if (!reported.contains(&spawner)) {
            reported.insert(&spawner);
            print_message("WARNING: disposable spawner of \"%s\": count range (%d, %d) has its maximum below its "
                          "minimum; %d are spawned.\n",
                          spawn.templateName.cStr(), spawn.countRange.x, spawn.countRange.y, spawn.countRange.x);
        }
        return std::max(spawn.countRange.x, 0);
    }
    // Both ends of the range can be drawn: for (2, 5) there are 4 values, and a draw of 7 gives 2
    // + 7 % 4 = 5. The 64-bit arithmetic keeps the width of an extreme range from overflowing, and
    // a negative result becomes 0.
    return int32_t(std::max<int64_t>(low + int64_t(random.nextU32() % uint64_t(high - low + 1)), 0));
}

void chooseGroup(const WorldBubble::Impl& world, DisposableEntitySpawner& spawner, kj::Random& random)
{
    const float hour = world.worldMap ? world.worldMap->timeOfDay : 0.0f;
    kj::Array<int32_t> candidates;
    for (int32_t i = 0; i < spawner.spawns.count(); ++i)
        if (isInStartWindow(spawner.spawns[i], hour))
            candidates.append(i);
    // With no group in its start window spawnIndex stays negative, so the choice is tried again on
    // a later call.
    if (candidates.isEmpty())
        return;
    spawner.spawnIndex = candidates[int32_t(random.nextU32() % uint32_t(candidates.count()))];
    const DisposableEntitySpawnDesc& spawn = spawner.spawns[spawner.spawnIndex];
    const int32_t count = drawCount(spawner, spawn, random);
    if (!spawn.bossTemplateName.isEmpty()) {
        // Bosses come on top of the drawn count. They are added first, and as members spawn in
        // list order, they also appear first.
        const int32_t bosses = bossCountOf(count, randomFraction(random));
        for (int32_t i = 0; i < bosses; ++i) {
            DisposableEntityActiveSpawn& boss = spawner.activeSpawns.emplace();
            boss.templateName = spawn.bossTemplateName;
            boss.distance = kBossDistance;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        spawner.activeSpawns.emplace().templateName = spawn.templateName;
    // Spreads the group over spawnDuration: a duration of 60 with 10 members and 2 bosses gives
    // one spawn every 5. An empty group would divide by zero, so it gets 0.
    spawner.spawnInterval =
        spawner.activeSpawns.isEmpty() ? 0.0f : spawner.spawnDuration / float(spawner.activeSpawns.count());
    // The timer is only loaded here; it starts to run when activeSpawns is empty.
    spawner.replenishTimer = spawner.replenishInterval;
}

// The rectangle in x and y that the box covers.
void boxExtent(const kj::OrientedBox& box, kj::Vector2<float>& low, kj::Vector2<float>& high) noexcept
{
    const kj::Vector3<float>& h = box.halfExtents;
    // Adding the absolute share of each box axis gives the reach along x for any rotation: half
    // extents of 2 and 1 turned by 90 degrees about z reach 1 in x and 2 in y.
    const float ex = std::fabs(box.axisX.x) * h.x + std::fabs(box.axisY.x) * h.y + std::fabs(box.axisZ.x) * h.z;
    const float ey = std::fabs(box.axisX.y) * h.x + std::fabs(box.axisY.y) * h.y + std::fabs(box.axisZ.y) * h.z;
    low = kj::Vector2<float>(box.center.x - ex, box.center.y - ey);
    high = kj::Vector2<float>(box.center.x + ex, box.center.y + ey);
}

// A template without a category counts as an obstacle, the same as a live entity without one in
// isFootprintTaken.
bool blocksSpawning(const EntityFactory& factory, const kj::String& templateName)
{
    const CategoryComponent* category = factory.getTemplateComponent<CategoryComponent>(templateName.cStr());
    return !category || category->blockSpawning;
}

// Whether the footprint overlaps a waiting description in the grid cells under it, or a live
// entity's bounds; what does not block spawning is no obstacle.
bool isFootprintTaken(const EntityFactory& factory, const kj::OrientedBox& footprint)
{
    kj::Vector2<float> low, high;
    boxExtent(footprint, low, high);
    // A footprint that is no place at all is taken.
    if (!(std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(high.x) && std::isfinite(high.y)))
        return true;
    const float cellWidth = float(factory.regionSizeX) * factory.tileScale;
    const float cellDepth = float(factory.regionSizeY) * factory.tileScale;
    // Sizes above 0 keep the divisions in cellRange valid; without a usable grid only the live
    // entities are tested.
    if (cellWidth > 0.0f && cellDepth > 0.0f && factory.cellCount() > 0) {
        const auto cellRange = [](float from, float to, float size, int32_t cells, int32_t& first, int32_t& last) {
            // Clamping comes before the conversion, since a float outside the range of int32_t has
            // no defined result. With cells 32 wide, an extent from 30 to 70 covers cells 0 to 2,
            // and one that lies off the map falls to the edge cells.
            first = int32_t(std::clamp(std::floor(from / size), 0.0f, float(cells - 1)));
            last = int32_t(std::clamp(std::floor(to / size), 0.0f, float(cells - 1)));
        };
        int32_t x0, x1, y0, y1;
        cellRange(low.x, high.x, cellWidth, factory.cellsX(), x0, x1);
        cellRange(low.y, high.y, cellDepth, factory.cellsY(), y0, y1);
        for (const kj::Array<EntityFactory::Cell>* grid : {&factory.spawnGrid, &factory.characterSpawnGrid})
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    const int32_t index = y * factory.cellsX() + x;
                    if (index >= grid->count())
                        continue;
                    for (const SpawnQueueEntry& entry : (*grid)[index]) {
                        // Entries marked as removed can still sit in the queue, and they must not
                        // hold the place.
                        if (!entry.info || entry.info->isEntityRemovedButInSpawnQueue ||
                            !blocksSpawning(factory, entry.info->templateName))
                            continue;
                        if (kj::obbOverlap(footprint, computeSpawnBoundsOfSpawnInfo(*entry.info, factory)))
                            return true;
                    }
                }
    }
    for (const shared::ObjectBoundsViewType::Cursor& row : shared::objectBoundsView) {
        if (row.category && !row.category->blockSpawning)
            continue;
        if (kj::obbOverlap(footprint, computeSpawnBounds(*row.transform, row.instance, row.spawnBoundingBox)))
            return true;
    }
    return false;
}

// Tries to spawn active spawn n at the point; true when it was registered and filed.
bool spawnMember(WorldBubble::Impl& world, DisposableEntitySpawner& spawner, int32_t n,
                 const kj::Vector2<float>& point, kj::Random& random)
{
    EntityFactory& factory = *world.entityFactory;
    SpawnEntityInfo info;
    info.putToSleepOnInit = true;
    info.isPersistentDataRequested = true;
    info.performReviveAction = true;
    ResolvedTemplateAndForm resolved = factory.resolveTemplateName(spawner.activeSpawns[n].templateName);
    // An empty name means that nothing could be resolved; the attempt ends before anything is
    // registered.
    if (resolved.templateName.isEmpty())
        return false;
    info.templateName = resolved.templateName;
    info.formName = resolved.formName;

    const SpawnGround ground = world.worldMap && world.tileScale > 0.0f
                                   ? SpawnGround(&world.worldMap->heights, 1.0f / world.tileScale, world.worldSize.z)
                                   : SpawnGround();
    const float height = ground.groundHeight(point.x, point.y);
    // Written as a negated comparison so that a height that is not a number is refused too, along
    // with ground at or below the water.
    if (!(height > world.waterLevel))
        return false;
    info.position = kj::Vector3<float>(point.x, point.y, height);
    info.orientation = kj::Quaternion::fromEulerAngles(0.0f, 0.0f, randomFraction(random) * 2.0f * std::numbers::pi_v<float>);

    // The bounds depend on the template, the position and the turn about z, so all three must be
    // set before this. The slope test comes before the search for obstacles, which is the longer
    // one.
    const kj::OrientedBox footprint = computeSpawnBoundsOfSpawnInfo(info, factory);
    if (!footprintHeightDiffInRange(kj::Vector2<float>(0.0f, kMaxFootprintSlope), ground, footprint))
        return false;
    if (isFootprintTaken(factory, footprint))
        return false;

    const SpawnRegistration registration = factory.addSpawnInfo(info);
    if (registration.entityId < 0)
        return false;
    // The registration supplies the id under which the description is filed, so it must come
    // first. The entity itself is not created here, only queued.
    factory.enqueueSpawn(info, registration);
    spawner.spawnedEntities.append(registration.entityId);
    // Only a success restarts the interval. After a failed attempt the timer is still 0, and the
    // next call may try again at the point it is given.
    spawner.spawnTimer = spawner.spawnInterval;
    return true;
}

} // namespace

kj::Random& spawningRandom()
{
    static kj::Random random;
    return random;
}

// The remainders 0 to 49 give 1 and 50 to 99 give -1.
float randomSign(kj::Random& random) noexcept { return random.nextU32() % 100u < 50u ? 1.0f : -1.0f; }

float randomFraction(kj::Random& random) noexcept { return random.nextUnit(); }

bool isInKeepWindow(const DisposableEntitySpawnDesc& spawn, float hour) noexcept
{
    return isInWindow(spawn.activeTimeRange.x, spawn.activeTimeRange.y, positiveHour(hour));
}

bool isInStartWindow(const DisposableEntitySpawnDesc& spawn, float hour) noexcept
{
    const float start = spawn.activeTimeRange.x;
    const float end = spawn.activeTimeRange.y;
    // A window of half an hour or less never starts, also one that wraps past midnight or ends
    // in the first half hour, where the earlier end would wrap round to nearly the whole day.
    const float length = end >= start ? end - start : end + 24.0f - start;
    if (length <= 0.5f)
        return false;
    // A group may start only until half an hour before its end, so that it is not drawn just to be
    // taken away: a window from 22 to 4 starts groups before 3.5 and keeps them until 4.
    const float earlyEnd = positiveHour(end - 0.5f);
    return isInWindow(start, earlyEnd, positiveHour(hour));
}

int32_t bossCountOf(int32_t count, float u) noexcept
{
    // 0.2 as the float just above it (0x3E4CCCCE), so that rounding lands as it always has.
    const float factor = 0.1f + 0.20000002f * u;
    // Adding 0.5 before the floor rounds to the nearest whole: 10 members with u = 0.5 give a
    // factor of about 0.2 and 2 bosses. The clamp gives at least one boss, even for a count of 0,
    // and at most 4.
    const float bosses = std::floor(factor * float(count) + 0.5f);
    return int32_t(std::clamp(bosses, 1.0f, 4.0f));
}

bool isOnScreen(const kj::Vector3<float>& position, const CameraComponent* camera) noexcept
{
    // Without a camera everything counts as unseen, so a group whose hours are over is removed in
    // full.
    if (!camera)
        return false;
    const Camera& lens = camera->camera;
    const kj::Rect2i viewport(lens.viewport.x, lens.viewport.y, lens.viewport.width, lens.viewport.height);
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    if (!kj::projectToScreen(position.x, position.y, position.z, lens.view, lens.projection, viewport, x, y, depth))
        return false;
    // The viewport may start away from 0, so its origin is part of the test; unlike in
    // isPointOnScreen, points on the right and bottom edges count as visible.
    return x >= float(viewport.x) && x <= float(viewport.x + viewport.width) && y >= float(viewport.y) &&
           y <= float(viewport.y + viewport.height) && depth >= 0.0f && depth <= 1.0f;
}

bool updateDisposableSpawner(WorldBubble::Impl& world, kj::EntityTransaction& transaction, float dt,
                             DisposableEntitySpawner& spawner, const kj::Vector2<float>& point)
{
    if (!world.entityFactory)
        return false;
    kj::Random& random = spawningRandom();
    // This comes first so that the tests below work on living members only, and a group that has
    // just died out starts its replenish wait in the same call.
    dropGoneMembers(*world.entityFactory, spawner);

    if (spawner.activeSpawns.isEmpty() && spawner.replenishTimer >= 0.0f) {
        spawner.replenishTimer -= dt;
        // Resetting the index allows a new choice on a later call. This is the only path that
        // returns true; spawning a member does not.
        if (!(spawner.replenishTimer > 0.0f)) {
            spawner.spawnIndex = -1;
            return true;
        }
    }

    spawner.spawnTimer = std::max(spawner.spawnTimer - dt, 0.0f);
    if (spawner.spawnTimer > 0.0f)
        return false;

    if (spawner.spawnIndex < 0 && !spawner.spawns.isEmpty())
        chooseGroup(world, spawner, random);

    // A used-up group keeps its index while the replenish timer runs, and this is where such calls
    // end.
    if (spawner.spawnIndex < 0 || spawner.spawnIndex >= spawner.spawns.count() || spawner.activeSpawns.isEmpty())
        return false;

    const kj::Vector2<float> player(world.playerPosition.x, world.playerPosition.y);
    // Height is ignored: only the distance on the ground between the point and the player counts.
    // Beyond the limit the group neither grows nor is cleared for the hour, though the timers
    // above have run.
    const float distance = std::hypot(point.x - player.x, point.y - player.y);
    if (distance > kBossDistance)
        return false;

    const float hour = world.worldMap ? world.worldMap->timeOfDay : 0.0f;
    if (!isInKeepWindow(spawner.spawns[spawner.spawnIndex], hour)) {
        const CameraComponent* camera = shared::cameraView.isEmpty() ? nullptr : shared::cameraView[0].camera;
        // Goes from the back, because removeFromDisposableSpawn takes the id out of this same
        // list. A member without a transform row has no position to be seen at and is removed as
        // well.
        for (int32_t i = spawner.spawnedEntities.count() - 1; i >= 0; --i) {
            const int32_t id = spawner.spawnedEntities[i];
            const shared::TransformViewType::Cursor* row = shared::transformView.find(id);
            if (!row || !isOnScreen(row->transform->position, camera))
                removeFromDisposableSpawn(world, transaction, spawner, id);
        }
        if (spawner.spawnedEntities.isEmpty())
            spawner.activeSpawns.clear();
        // The group's hours are over: those in view stay, none is added.
        return false;
    }

    const int32_t n = spawner.spawnedEntities.count();
    if (n < spawner.activeSpawns.count()) {
        // Members are taken strictly in order, at most one per call. If the next one needs the
        // player nearer, those after it wait too.
        if (distance > spawner.activeSpawns[n].distance)
            return false;
        spawnMember(world, spawner, n, point, random);
    }
    return false;
}

bool removeFromDisposableSpawn(WorldBubble::Impl& world, kj::EntityTransaction& transaction,
                               DisposableEntitySpawner& spawner, int32_t entityId)
{
    const int32_t index = spawner.spawnedEntities.indexOf(entityId);
    if (index < 0)
        return false;
    // The id leaves the list even when there is no factory to remove the entity. activeSpawns is
    // left alone, unlike in dropGoneMembers, so the group counts as one short and may be filled up
    // again.
    if (world.entityFactory)
        world.entityFactory->removeEntity(transaction, entityId);
    spawner.spawnedEntities.removeAt(index);
    return true;
}
