// WorldBubble::Impl::updateHide: distance hiding, physics sleep and streaming out.
#include "simulation/population/Hiding.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/population/DisposableSpawns.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

// Beyond the far distance plus this the entity is hidden.
constexpr float kHideMargin = 10.0f;

kj::Array<int>& farList()
{
    thread_local kj::Array<int> ids;
    return ids;
}

// Whether a formation leader still has a live member after its first slot.
bool hasLiveFollower(const FormationComponent& formation)
{
    for (int32_t i = 1; i < formation.slots.count(); ++i) {
        const int32_t id = formation.slots[i].assignedEntity;
        if (id >= 0 && shared::dummyView.find(id))
            return true;
    }
    return false;
}

// Tries every disposable spawner of the world, the roads' too, to remove a far member for good.
bool removeFromAnySpawn(WorldBubble::Impl& world, kj::EntityTransaction& transaction, int32_t id)
{
    for (auto& entry : world.landmarkEntitySpawners)
        if (removeFromDisposableSpawn(world, transaction, entry.value, id))
            return true;
    for (auto& entry : world.biomeEntitySpawners)
        if (removeFromDisposableSpawn(world, transaction, entry.value, id))
            return true;
    // A road group's far member streamed out would come back as a lasting entity while its
    // spawner makes new ones.
    if (world.worldMap)
        for (DisposableEntitySpawner& spawner : world.worldMap->roadSegmentSpawners)
            if (removeFromDisposableSpawn(world, transaction, spawner, id))
                return true;
    return false;
}

// The body's simulation on within physicsOn, off from physicsOff on. Only simulated bodies of
// some mass that the player's touch or carry does not make dynamic.
void switchPhysics(kj::PhysicsContext* context, const HideViewCursor& row, float d2)
{
    PhysicsComponent* physics = row.physics;
    if (!physics)
        return;
    kj::PhysicsBody* body = physics->body.get();
    if (!body || !(physics->mass > 0.0f) || physics->isDynamicOnTouch || physics->isDynamicOnPickUpCarry)
        return;
    const HideComponent& hide = *row.hide;
    if (!physics->isSimulationOn && d2 <= hide.physicsOn * hide.physicsOn) {
        physics->isSimulationOn = true;
        kj::setSimulationDisabled(*body, false);
        if (context) {
            const int32_t index = context->disabledActors.indexOf(body);
            if (index >= 0)
                context->disabledActors.removeAt(index);
        }
        if (!kj::isKinematic(*body))
            kj::wakeUp(*body);
        // Waking makes no sound.
        if (row.sensorSound) {
            row.sensorSound->silenceTimer = 1.0f;
            row.sensorSound->isPlaybackPermitted = false;
        }
    } else if (physics->isSimulationOn && d2 >= hide.physicsOff * hide.physicsOff) {
        physics->isSimulationOn = false;
        kj::setSimulationDisabled(*body, true);
        if (context && !context->disabledActors.contains(body))
            context->disabledActors.append(body);
    }
}

void hideByDistance(WorldBubble::Impl& world, kj::EntityTransaction& transaction, const kj::Vector3<float>& camera)
{
    kj::Array<int>& far = farList();
    const float k = g_objectRenderDistanceMultiplier;
    for (const HideViewCursor& row : hideView()) {
        const kj::Vector3<float> offset = row.transform->position - camera;
        const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        // Hidden and still far: nothing at all changes.
        if (row.farMultiplier == k && d2 >= row.farCutoff)
            continue;
        row.farMultiplier = -1.0f;
        HideComponent& hide = *row.hide;
        InstanceComponent* instance = row.instance;
        const float nearDistance = k * hide.hideMin;
        const float farDistance = k * hide.hideMax;
        const float cutoff = (farDistance + kHideMargin) * (farDistance + kHideMargin);
        if (instance && instance->isHidden && d2 >= cutoff) {
            row.farCutoff = cutoff;
            row.farMultiplier = k;
            continue;
        }

        bool isHidden = false;
        if (d2 <= nearDistance * nearDistance) {
            if (instance && (hide.hideValue != 0.0f || instance->isHidden))
                instance->isPoseUpdateRequested = true;
            hide.hideValue = 0.0f;
        } else if (d2 < cutoff) {
            if (instance && (hide.hideValue == 0.0f || instance->isHidden))
                instance->isPoseUpdateRequested = true;
            hide.hideValue =
                farDistance > nearDistance ? (std::sqrt(d2) - nearDistance) / (farDistance - nearDistance) : 1.0f;
        } else {
            // Entering the far zone changes the state, as entering the others does.
            if (instance)
                instance->isPoseUpdateRequested = true;
            hide.hideValue = 1.0f;
            isHidden = true;
            const int32_t id = row.entity->m_id;
            const bool isKept = (row.formation && hasLiveFollower(*row.formation)) || (row.item && row.item->parentId != -1);
            if (!isKept && !removeFromAnySpawn(world, transaction, id))
                far.append(id);
        }
        if (instance)
            instance->isHidden = isHidden;
        switchPhysics(world.physics, row, d2);
        if (instance && isHidden) {
            row.farCutoff = cutoff;
            row.farMultiplier = k;
        }
    }
}

// A far entity that transforms (a transformation that needs it hidden may run now) stays.
void transformFar(WorldBubble::Impl& world, kj::EntityTransaction& transaction, double worldTime)
{
    if (!world.hooks.updateCharacterTransformation)
        return;
    kj::Array<int>& far = farList();
    for (int32_t i = 0; i < far.count();) {
        const shared::TransformationViewType::Cursor* row = shared::transformationView.find(far[i]);
        bool isLeaving = false;
        if (row)
            for (CharacterTransformation& transformation : row->characterTransformation->transformations)
                if (world.hooks.updateCharacterTransformation(transaction, transformation, *row, worldTime, false,
                                                              false, true)) {
                    isLeaving = transformation.isTransformationEnabled;
                    break;
                }
        if (isLeaving) {
            far[i] = far[far.count() - 1];
            far.removeAt(far.count() - 1);
        } else {
            ++i;
        }
    }
}

} // namespace

HideViewType& hideView()
{
    static HideViewType view;
    return view;
}

void WorldBubble::Impl::updateHide()
{
    if (shared::cameraView.isEmpty())
        return;
    const kj::Vector3<float> camera = shared::cameraView[0].camera->camera.position;
    farList().removeAll();
    hideView();
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) { hideByDistance(*this, transaction, camera); });
    const double worldTime = worldMap ? (double(worldMap->dayIndex) * 24.0 + double(worldMap->timeOfDay)) * 3600.0 : 0.0;
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { transformFar(*this, transaction, worldTime); });
    if (entityFactory)
        for (int id : farList())
            entityFactory->despawnQueue.append(id);
}
