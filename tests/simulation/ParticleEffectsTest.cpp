// Finished particle effects: once the emitters have all finished and the last particle has died
// the effect goes, a lit one only after its light is out; running effects and effects the
// particle system has not set up stay.
#include "simulation/ParticleEffects.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include "LiveWorldSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Puts together particle effects in chosen states and runs the despawn rule over them. The effects
// are assembled from components instead of spawned, so the template library needs no more than one
// trivial entry; the factory is there because the rule takes one.
class FinishedParticleEffects : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        registeredView(shared::particleView);
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText("Nothing { TransformComponent {} }\n");
        nextId = 1000;
        factory.reset(new EntityFactory(library.get(), &config, &params, {400.0f, 400.0f}));
    }
    void TearDown() override
    {
        // Entities are cleared before the factory handed to their despawn rule is destroyed.
        kj::EntityDatabase::clear();
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    // An effect the particle system has set up: count live particles, emitters as given.
    kj::Entity* effect(bool lit, int32_t count, bool hasEmitter)
    {
        kj::Entity* e = lit ? commitEntity({ParticleComponent::s_typeId, PointLightComponent::s_typeId})
                            : commitEntity({ParticleComponent::s_typeId});
        ParticleComponent& particle = component<ParticleComponent>(e);
        // This flag separates an effect that has run out from one that has not begun: both have no
        // particles and no emitters.
        particle.areEmittersBuilt = true;
        particle.effect = kj::SharedPtr<ParticleEffectParams>(new ParticleEffectParams());
        particle.store.reserve(4);
        // Only the count is raised, the particles' own data is not filled in. The largest count
        // used is 2, within the 4 reserved above.
        particle.store.count = count;
        if (hasEmitter)
            particle.emitters.append(makeParticleEmitter(*particle.effect));
        return e;
    }

    // Runs the rule once in a transaction of its own; the removals can be checked as soon as this
    // returns.
    void despawn()
    {
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { despawnFinishedParticleEffects(transaction, *factory); });
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// Five effects share one database, so a single pass has to tell them apart. Each of the first four
// differs in one respect: finished, still emitting, still holding particles, or not set up.
TEST_F(FinishedParticleEffects, GoOnlyWithoutParticlesAndEmittersAndOnceTheirLightIsOut)
{
    // Ids are kept instead of pointers, because the entity may be gone when it is looked up again.
    const int32_t finished = effect(false, 0, false)->m_id;
    const int32_t emitting = effect(false, 0, true)->m_id;
    const int32_t living = effect(false, 2, false)->m_id;
    kj::Entity* notSetUp = commitEntity({ParticleComponent::s_typeId});
    const int32_t waiting = notSetUp->m_id;
    kj::Entity* lit = effect(true, 0, false);
    const int32_t litId = lit->m_id;
    // The two intensities differ on purpose: the rule sets intensity to 0 and then waits for
    // currentIntensity to get there.
    component<PointLightComponent>(lit).intensity = 5.0f;
    component<PointLightComponent>(lit).currentIntensity = 2.0f;

    despawn();
    EXPECT_EQ(kj::EntityDatabase::findEntity(finished), nullptr);
    EXPECT_NE(kj::EntityDatabase::findEntity(emitting), nullptr);
    EXPECT_NE(kj::EntityDatabase::findEntity(living), nullptr);
    EXPECT_NE(kj::EntityDatabase::findEntity(waiting), nullptr) << "no emitters yet is not finished";
    // Fatal, since the lines below go on to read and write the component of this entity.
    ASSERT_NE(kj::EntityDatabase::findEntity(litId), nullptr) << "its light still fades";
    EXPECT_EQ(component<PointLightComponent>(lit).intensity, 0.0f);

    // Nothing in this test fades the light over time, so it is put out by hand before the second
    // pass.
    component<PointLightComponent>(lit).currentIntensity = 0.0f;
    despawn();
    EXPECT_EQ(kj::EntityDatabase::findEntity(litId), nullptr);
}

} // namespace
