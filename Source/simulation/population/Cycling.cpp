/*
 * Swaps entities between an active and an inactive form and keeps the "Phase_" quest flags in step
 * with the clock. A pass of updateCycling rebuilds the phase flags first, because the due test of
 * the cycles reads the same flag set. It then walks the cycles: the timer of a due one is zeroed,
 * counted down or rearmed by what the camera sees, and the swap comes when it is 0. deactivate()
 * leaves the old entity's saved state in the new one's CycleComponent, and that pointer sends the
 * later swap to restore(). The last two functions connect these rules to the tick and the world's
 * hooks.
 */
#include "simulation/population/Cycling.h"

#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Geometry.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/render/Camera.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LiveWorldHooks.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/population/CharacterTransformations.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Farther than this from the camera, a masked swap goes ahead even if the point is on screen. The
// test compares squares, so the limit is 2500 and no root is taken.
constexpr float kUnmaskedDistance = 50.0f;

struct PhaseViewCursor {
    PhaseComponent* phase;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { phase = kj::requiredComponent<PhaseComponent>(e); }
    using Fields = kj::CursorFields<PhaseComponent>;
};
using PhaseViewType = tick::RequiringView<PhaseViewCursor, PhaseComponent>;

struct CycleViewCursor {
    CycleComponent* cycle;
    TransformComponent* transform;
    CharacterMotionComponent* characterMotion;
    NameComponent* name;
    kj::Entity* entity;
    // The filter guarantees the cycle and the transform, so they are used unchecked. The name may
    // be null, and deactivate() tests it before reading.
    void fetch(const kj::Entity& e)
    {
        cycle = kj::requiredComponent<CycleComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        characterMotion = kj::optionalComponent<CharacterMotionComponent>(e);
        name = kj::optionalComponent<NameComponent>(e);
    }
    using Fields = kj::CursorFields<CycleComponent, TransformComponent, CharacterMotionComponent, NameComponent>;
};

class CycleViewType : public kj::EntityCursorView<CycleViewCursor> {
public:
    using Cursor = CycleViewCursor;
    static kj::EntityFilter makeFilter()
    {
        // Attached entities are left out, so an entity does not swap while it has an
        // AttachmentComponent.
        return kj::EntityFilter().require<CycleComponent, TransformComponent>().exclude<AttachmentComponent>();
    }
    CycleViewType() : EntityCursorView(makeFilter()) {}
};

// One generator is shared by every caller and lives as long as the program, so the draws of one
// cycle shift those of the next.
kj::Random& cycleRandom()
{
    static kj::Random random;
    return random;
}

// The pointer leads into the camera's own component and is null when no camera exists; the callers
// here have to allow for that.
const Camera* firstCamera()
{
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    return cameras.isEmpty() ? nullptr : &cameras[0].camera->camera;
}

void updatePhaseFlags(kj::Set<kj::String>& flags, int32_t day, float hour)
{
    // The flags to drop are gathered first, because removing from the set while walking it would
    // disturb the loop. The array is static to reuse its storage, so it must be emptied at the
    // start.
    static kj::Array<kj::String> stale;
    stale.removeAll();
    // Only the first six characters count, and case matters: "Phase_Night" is dropped,
    // "phase_Night" stays. A phase's flag needs this prefix to be cleared again when the phase
    // ends.
    for (const kj::String& flag : flags)
        if (std::strncmp(flag.cStr(), "Phase_", 6) == 0)
            stale.append(flag);
    for (const kj::String& flag : stale)
        flags.remove(flag);
    for (const PhaseViewCursor& row : localView<PhaseViewType>()) {
        const int32_t running = row.phase->runningPhase(day, hour);
        // A negative index means that no phase of this entity runs now. Two entities may name the
        // same flag, hence the test before the insert.
        if (running >= 0 && !flags.contains(row.phase->phases[running].flag))
            flags.insert(row.phase->phases[running].flag);
    }
}

// Gives a wait from 5 up to 10 in the units of dt: a draw of 0 gives 5, a draw of 0.5 gives 7.5.
void rearm(CycleComponent& cycle) { cycle.timer = (1.0f + cycleRandom().nextUnit()) * 5.0f; }

// A count below 1 would divide by zero; it is taken as 1, once per entity.
void mendDayCount(CycleComponent& cycle, const kj::Entity& entity)
{
    if (cycle.cycleDayCount >= 1)
        return;
    print_message("WARNING: %s: CycleComponent cycleDayCount %d is below 1, 1 is used\n", entity.m_name.cStr(),
                  int(cycle.cycleDayCount));
    cycle.cycleDayCount = 1;
}

void restore(kj::EntityTransaction& transaction, const CycleViewCursor& row, EntityFactory& factory,
             QuestStorage& quests, const Camera* camera)
{
    CycleComponent& cycle = *row.cycle;
    SpawnEntityInfo info;
    info.templateName = cycle.cycledEntity->templateName;
    info.position = row.transform->position;
    info.orientation = row.transform->orientation;
    info.persistentData = cycle.cycledEntity;
    const int32_t id = row.entity->m_id;
    // The old entity is removed only when its replacement exists, so a failed spawn leaves no gap
    // in the world.
    if (kj::Entity* spawned = factory.spawn(transaction, info)) {
        factory.removeEntity(transaction, id);
        despawnIfBeyondHideDistance(spawned, camera, factory);
    }
    if (!cycle.flagOnlyWhenInactive.isEmpty() && quests.questFlags.contains(cycle.flagOnlyWhenInactive))
        removeFlag(quests.questFlags, cycle.flagOnlyWhenInactive);
    cycle.cycledEntity = kj::SharedPtr<PersistentEntityData>();
}

void deactivate(kj::EntityTransaction& transaction, const CycleViewCursor& row, EntityFactory& factory,
                QuestStorage& quests, const Camera* camera)
{
    const CycleComponent& cycle = *row.cycle;
    SpawnEntityInfo info;
    info.templateName = cycle.inactiveTemplate;
    if (row.name)
        info.uniqueIdentifier = row.name->uniqueIdentifier;
    info.position = row.transform->position;
    info.orientation = row.transform->orientation;
    const int32_t id = row.entity->m_id;
    // The callback runs as part of the spawn, while the old entity is still there to be saved;
    // removal must stay after it.
    kj::Entity* spawned = factory.spawn(transaction, info, [&](kj::EntityProxy entity) {
        if (CycleComponent* inactive = entity->getComponent<CycleComponent>()) {
            *inactive = cycle;
            // The copy keeps the conditions of the original but tests them inverted, so the
            // inactive form is due when the active one would not be. Its cycledEntity is set,
            // which makes updateCycling choose restore() for the next swap.
            inactive->isTestInverted = true;
            inactive->cycledEntity = factory.createPersistentEntityData(id, true);
        }
        return true;
    });
    // Nothing has changed yet at this point. The old entity stays with its timer at 0, and the
    // swap is tried again on a later pass if it is still due.
    if (!spawned)
        return;
    // Copied before the removal, since cycle refers to a component of the entity that is about to
    // go.
    const kj::String flag = cycle.flagOnlyWhenInactive;
    factory.removeEntity(transaction, id);
    if (!flag.isEmpty() && !quests.questFlags.contains(flag))
        setFlag(quests.questFlags, flag);
    despawnIfBeyondHideDistance(spawned, camera, factory);
}

} // namespace

bool isScreenBlackedOut(const HudFadeState& screen) noexcept
{
    // Both values must have run down to 0: with 0.3 of fadeOut left the screen still counts as
    // visible, and masked swaps keep to their timers.
    return screen.hasActiveCaption && screen.waitBeforeFadeOut <= 0.0f && screen.fadeOut <= 0.0f;
}

bool isPointOnScreen(const kj::Vector3<float>& point, const Camera& camera) noexcept
{
    const CameraClientSize& size = cameraClientSize();
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    if (!kj::projectToScreen(point.x, point.y, point.z, camera.view, camera.projection,
                             kj::Rect2i(0, 0, size.width, size.height), x, y, depth))
        return false;
    // The right and bottom edges are outside: in a window 1920 wide, x = 1919.5 is on screen and x
    // = 1920 is not.
    return x >= 0.0f && x < float(size.width) && y >= 0.0f && y < float(size.height) && depth >= 0.0f &&
           depth <= 1.0f;
}

void despawnIfBeyondHideDistance(const kj::Entity* entity, const Camera* camera, EntityFactory& factory)
{
    if (!entity || !camera)
        return;
    const HideComponent* hide = entity->getComponent<HideComponent>();
    const TransformComponent* transform = entity->getComponent<TransformComponent>();
    if (!hide || !transform)
        return;
    const kj::Vector3<float> d = transform->position - camera->position;
    // The hide distance scales with the render distance setting: a hideMax of 100 with a
    // multiplier of 1.5 reaches 150, and an entity at exactly 150 is queued as well.
    const float reach = g_objectRenderDistanceMultiplier * hide->hideMax;
    if (d.x * d.x + d.y * d.y + d.z * d.z >= reach * reach)
        factory.despawnQueue.append(entity->m_id);
}

namespace GameSystems {

bool updateCycling(kj::EntityTransaction& transaction, float dt, int32_t day, float hour, bool hold, bool forced,
                   EntityFactory& factory, QuestStorage& quests, const HudFadeState& screen)
{
    const bool isBlackedOut = isScreenBlackedOut(screen);
    // This has to come before the loop, so that a cycle depending on a phase flag sees the phase
    // of this moment and not that of the last pass.
    updatePhaseFlags(quests.questFlags, day, hour);

    const Camera* camera = firstCamera();
    shared::PlayerViewType& players = registeredView(shared::playerView);
    const QuestComponent* playerQuest = players.isEmpty() ? nullptr : players[0].quest;
    bool changed = false;
    for (const CycleViewCursor& row : localView<CycleViewType>()) {
        CycleComponent& cycle = *row.cycle;
        if (!cycle.isEnabled)
            continue;
        mendDayCount(cycle, *row.entity);
        if (!cycle.isSwapDue(quests.questFlags, day, hour))
            continue;
        // These cases need no hiding, so the wait is dropped. They are tested before hold, which
        // therefore delays neither forced swaps, nor unmasked ones, nor those behind a black
        // screen.
        if (isBlackedOut || !cycle.isMaskingEnabled || forced) {
            cycle.timer = 0.0f;
        } else if (hold) {
            continue;
        } else if (!camera) {
            // Without a camera nothing can be judged as unseen, so a masked swap keeps waiting
            // with a fresh timer.
            rearm(cycle);
        } else {
            const kj::Vector3<float> d = row.transform->position - camera->position;
            if (d.x * d.x + d.y * d.y + d.z * d.z > kUnmaskedDistance * kUnmaskedDistance)
                cycle.timer = 0.0f;
            else if (isPointOnScreen(row.transform->position, *camera))
                rearm(cycle);
            else
                cycle.timer = std::max(cycle.timer - dt, 0.0f);
        }
        if (cycle.timer > 0.0f)
            continue;
        // The timer stays as it is here, so a swap held back by the player's area can follow soon
        // after the player leaves it. Forced swaps and a black screen pass over this test.
        if (!forced && !isBlackedOut && playerQuest && !cycle.disableWhenPlayerOnArea.isEmpty() &&
            playerQuest->currentAreas.contains(cycle.disableWhenPlayerOnArea))
            continue;
        changed = true;
        if (cycle.cycledEntity)
            restore(transaction, row, factory, quests, camera);
        else
            deactivate(transaction, row, factory, quests, camera);
    }
    return changed;
}

} // namespace GameSystems

void installCyclingRules(TickRules& rules)
{
    // The tick passes false for both the world transition and sleep; callers that need those cases
    // go through the hooks bound below.
    rules[TickRule::CharacterTransformations] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        if (!tick.transaction || !world.entityFactory || !world.questStorage || !world.worldMap)
            return;
        GameSystems::updateCharacterTransformations(
            *tick.transaction, *world.entityFactory, *world.questStorage, world.hooks.fade(), false, false,
            transformationWorldTime(world.worldMap->dayIndex, world.worldMap->timeOfDay));
    };
    rules[TickRule::Cycling] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        if (!tick.transaction || !world.entityFactory || !world.questStorage || !world.worldMap)
            return;
        // An empty landmark list serves as hold, so masked swaps near the camera wait until the
        // world map has landmarks.
        GameSystems::updateCycling(*tick.transaction, tick.dt, world.worldMap->dayIndex, world.worldMap->timeOfDay,
                                   world.worldMap->landmarks.isEmpty(), false, *world.entityFactory,
                                   *world.questStorage, world.hooks.fade());
    };
}

void bindCyclingAndTransformationHooks(WorldBubble::Impl& world)
{
    // The hooks keep this pointer, not a copy, so the bubble must stay at its address for as long
    // as they can be called. Fade state, and in the last hook the factory and quests, are read
    // from it at call time.
    WorldBubble::Impl* bubble = &world;
    world.gameRules.updateCycling = [bubble](kj::EntityTransaction& transaction, float dt, int dayIndex,
                                             float timeOfDay, bool hold, bool forced, EntityFactory* factory,
                                             QuestStorage& quests) {
        return factory && GameSystems::updateCycling(transaction, dt, dayIndex, timeOfDay, hold, forced, *factory,
                                                     quests, bubble->hooks.fade());
    };
    world.gameRules.updateCharacterTransformations = [bubble](kj::EntityTransaction& transaction,
                                                              EntityFactory* factory, QuestStorage& quests,
                                                              bool isWorldTransition, bool isSleeping,
                                                              double worldTime) {
        return factory && GameSystems::updateCharacterTransformations(transaction, *factory, quests,
                                                                      bubble->hooks.fade(), isWorldTransition,
                                                                      isSleeping, worldTime);
    };
    world.hooks.updateCharacterTransformation = [bubble](kj::EntityTransaction& transaction,
                                                         CharacterTransformation& transformation,
                                                         const shared::TransformationViewCursor& row,
                                                         double worldTime, bool isWorldTransition, bool isSleeping,
                                                         bool isHidden) {
        if (!bubble->entityFactory || !bubble->questStorage)
            return false;
        return updateCharacterTransformation(transaction, transformation, row, firstCamera(), *bubble->entityFactory,
                                             *bubble->questStorage, bubble->hooks.fade(), isWorldTransition,
                                             isSleeping, worldTime, isHidden);
    };
}
