// WorldBubble::Impl::updateSpawning: keeps the world populated around the camera.
#include "data/components/CameraComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"

void WorldBubble::Impl::updateSpawning(float dt)
{
    (void)dt;
    // Streaming follows the first camera entity; a world without one streams nothing.
    if (entityFactory && !shared::cameraView.isEmpty()) {
        const kj::Vector3<float> position = shared::cameraView[0].camera->camera.position;
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { entityFactory->update(transaction, &position, false); });
    }
    syncEntityState();
}

void WorldBubble::updateSpawning(float dt) { m_impl->updateSpawning(dt); }
