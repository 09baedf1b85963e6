// The particle system's preparation of a frame: the particle entities that may be seen become
// particles, farthest from the camera first, on a task the renderer waits for.
#include "effects/ParticleSystem.h"

#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "world/render/ParticleResources.h"

#include <gtest/gtest.h>

namespace {

class ParticleSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        if (shared::particleView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::particleView);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    static void add(int32_t id, const kj::Vector3<float>& at, bool enabled, bool visible, bool outOfRange,
                    bool transform = true)
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(id, nullptr);
        auto* particle = new ParticleComponent();
        particle->isEnabled = enabled;
        particle->isVisible = visible;
        particle->isOutOfRange = outOfRange;
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(particle));
        if (transform) {
            auto* place = new TransformComponent();
            place->position = at;
            entity->addComponent(kj::AutoPtr<kj::ComponentBase>(place));
        }
    }
};

TEST_F(ParticleSystemTest, PreparesTheSeenParticlesFarthestFirst)
{
    add(1, {0.0f, 5.0f, 0.0f}, true, true, false);
    add(2, {0.0f, 20.0f, 0.0f}, true, true, false);
    add(3, {0.0f, 1.0f, 0.0f}, true, true, false);
    add(4, {0.0f, 2.0f, 0.0f}, false, true, false); // switched off
    add(5, {0.0f, 3.0f, 0.0f}, true, false, false); // hidden
    add(6, {0.0f, 4.0f, 0.0f}, true, true, true);   // out of range
    add(7, {0.0f, 6.0f, 0.0f}, true, true, false, false);
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::particleView.count(), 7);

    ParticleSystem system{kj::Handle<kj::Texture2D>()};
    PerspectiveCamera camera;
    camera.position = {0.0f, 0.0f, 0.0f};
    ParticlePreparation prepared;
    system.prepareAsync(prepared, camera, 0.5f);
    EXPECT_EQ(system.visibleParticleCount(), 3);
    ASSERT_TRUE(prepared.task.valid());
    prepared.task.get();
    ASSERT_EQ(prepared.particles.count(), 3);
    EXPECT_FLOAT_EQ(prepared.particles[0].position.y, 20.0f);
    EXPECT_FLOAT_EQ(prepared.particles[1].position.y, 5.0f);
    EXPECT_FLOAT_EQ(prepared.particles[2].position.y, 1.0f);
    EXPECT_EQ(prepared.particles[0].color.a, 127) << "the transition's particle intensity";
    EXPECT_FLOAT_EQ(prepared.particles[0].size, ParticleSystem::kParticleSize);

    // A second preparation replaces the first, finished or not.
    system.prepareAsync(prepared, camera, 1.0f);
    system.prepareAsync(prepared, camera, 1.0f);
    prepared.task.get();
    EXPECT_EQ(prepared.particles.count(), 3);
    EXPECT_EQ(prepared.particles[2].color.a, 255);
}

} // namespace
