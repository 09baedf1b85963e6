// What the lighting pass reads of the world: the weather row's sun, sky, fog, master intensities
// and cascades; the point lights of the world, placed by their transforms and hidden with their
// instances; the fog block.
#include "data/PersistentEntityData.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/EnvironmentComponents.h"
#include "data/components/InstanceComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ParticleComponents.h"
#include "data/components/PlayerComponents.h"
#include "data/components/PortalComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "game/SharedViews.h"
#include "renderer/LightingSources.h"
#include "support/EntitySupport.h"
#include "world/render/WorldUniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Sky layers and cookies default to the null texture.
void registerNullTexture()
{
    // The texture goes into the registry before the sub-texture is built from it. The sub-texture
    // is handed only the raw pointer from get(), so it does not share ownership through that
    // argument. Both entries use the same name and differ in the resource type they are registered
    // under.
    auto white = kj::makeShared<kj::Texture2D>();
    kj::registerResource<kj::Texture2D>("null texture", white);
    kj::registerResource<kj::SubTexture2D>(
        "null texture", kj::makeShared<kj::SubTexture2D>(white.get(), kj::String("null texture"), 1, 1,
                                                         kj::Vector4<float>{1, 1, 0, 0}));
}

// The entity database and the shared views are process-wide, so tests in this class share them.
// Each test starts and ends with a cleared database, which lets several of them reuse entity id 1
// and assert exact row counts.
class LightingSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kj::EntityDatabase::clear();
        // This has to come before any component is made, because component defaults look the null
        // texture up by name.
        registerNullTexture();
        // The views outlive a single test, so one that an earlier test registered already has an
        // index of 0 or more and is skipped. The casts give the four different view types one
        // common element type, which the braced list needs.
        for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::weatherView),
                                     static_cast<kj::EntityView*>(&shared::pointLightView),
                                     static_cast<kj::EntityView*>(&shared::particleView),
                                     static_cast<kj::EntityView*>(&shared::playerView)})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Builds an entity in the open transaction and returns it so that a test can add more
    // components. The views are read only after the caller commits, so build every entity first,
    // then commit, then fill in values through the view rows.
    kj::Entity* entity(int32_t id, std::initializer_list<uint32_t> types)
    {
        kj::Entity* e = kj::EntityDatabase::getTransaction().createEntity(id, nullptr);
        for (uint32_t t : types)
            e->addComponent(kjtest::makeComponent(t));
        return e;
    }
};

TEST_F(LightingSourcesTest, TheWeatherRowGivesTheSunTheSkyTheFogAndTheCascades)
{
    entity(1, {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
               DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
               ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId});
    kj::EntityDatabase::getTransaction().commit();
    // An assertion that stops the test, because the next line indexes row 0 and needs it to exist.
    ASSERT_EQ(shared::weatherView.count(), 1);
    // The cursor is const but holds pointers to the components, so the writes below change the
    // stored components that fillLightingSetup reads.
    const shared::WeatherViewCursor& row = shared::weatherView[0];
    row.directionalLight->direction = {0.0f, 0.6f, -0.8f};
    // Channels come out divided by 255: 255 gives 1.0 and 51 gives 0.2, the values expected of
    // sunColor below.
    row.directionalLight->color = kj::RGBA(255, 51, 0);
    row.directionalLight->intensity = 4.0f;
    row.directionalLight->ambientColor = kj::RGBA(0, 0, 255);
    row.directionalLight->atmosphereLight = {0.5f, 0.6f, 0.7f};
    row.directionalLight->cloudColor = {0.9f, 0.9f, 1.0f};
    row.directionalLight->invSunVertical = 2.0f;
    // The three intensities are all different, so a mix-up between direct, ambient and fog would
    // fail a check.
    row.screenTransition->directLightIntensity = 0.25f;
    row.screenTransition->ambientLightIntensity = 0.5f;
    row.screenTransition->fogIntensity = 0.75f;
    row.fog->pointLightMultiplier = 3.0f;
    // Two cascades with matrices and sizes; three splits.
    row.cascadeShadow->shadowCameras.resize(2);
    // The per-cascade arrays are resized to the same length. Only index 1 is given marked values,
    // so copying just the first cascade would be noticed.
    row.cascadeShadow->viewToShadowMap.resize(2);
    row.cascadeShadow->shadowCameraSizes.resize(2);
    row.cascadeShadow->viewToShadowMap[1](3, 0) = 7.0f;
    row.cascadeShadow->shadowCameraSizes[1] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (float split : {0.0f, 10.0f, 30.0f})
        row.cascadeShadow->shadowSplits.append(split);

    LightingSetup setup;
    fillLightingSetup(setup, row, 80.0f);
    // Values copied straight through are compared exactly; those converted from 8-bit colours get
    // the tolerance of EXPECT_FLOAT_EQ.
    EXPECT_EQ(setup.sunDirection.y, 0.6f);
    EXPECT_FLOAT_EQ(setup.sunColor.x, 1.0f);
    EXPECT_FLOAT_EQ(setup.sunColor.y, 0.2f);
    EXPECT_EQ(setup.sunIntensity, 4.0f);
    EXPECT_FLOAT_EQ(setup.ambientColor.z, 1.0f);
    EXPECT_EQ(setup.atmosphereLight.y, 0.6f);
    EXPECT_EQ(setup.cloudColor.z, 1.0f);
    EXPECT_EQ(setup.invSunVertical, 2.0f);
    EXPECT_EQ(setup.directLightIntensity, 0.25f);
    EXPECT_EQ(setup.ambientLightIntensity, 0.5f);
    EXPECT_EQ(setup.fogIntensity, 0.75f);
    // Pointer identity: the setup refers to the row's own fog component and not to a copy, so it
    // must not be used after that component is gone.
    EXPECT_EQ(setup.fog, row.fog);
    EXPECT_EQ(setup.blueNoise, row.postProcessConfig->blueNoiseTexture.get());
    EXPECT_EQ(setup.pointLightMultiplier, 3.0f);
    EXPECT_EQ(setup.shadowRange, 80.0f);
    // Stops here on a wrong count, so that the reads of cascade 1 below are not made on cascades
    // that were not filled in.
    ASSERT_EQ(setup.cascadeCount, 2);
    EXPECT_EQ(setup.viewToShadowMap[1](3, 0), 7.0f);
    EXPECT_EQ(setup.shadowCameraSizes[1].w, 4.0f);
    EXPECT_EQ(setup.shadowSplits[1], 10.0f);
    EXPECT_EQ(setup.shadowSplits[2], 30.0f);
    EXPECT_EQ(setup.shadowSplits[3], 0.0f) << "splits the cascades do not have are 0";
}

TEST_F(LightingSourcesTest, TheWeatherRowGivesTheCloudShadow)
{
    entity(1, {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
               DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
               ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId});
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::weatherView.count(), 1);
    // A reference into the committed component, so the edits below are seen when the same row is
    // passed to fillLightingSetup.
    CascadeShadowComponent& cascades = *shared::weatherView[0].cascadeShadow;
    // One texture backs both sub-textures. They receive its raw pointer, and this local keeps it
    // alive for the length of the test.
    auto texture = kj::makeShared<kj::Texture2D>();
    for (const char* name : {"Clouds-A", "Clouds-B"})
        kj::registerResource<kj::SubTexture2D>(
            name, kj::makeShared<kj::SubTexture2D>(texture.get(), kj::String(name), 1, 1, kj::Vector4<float>{1, 1, 0, 0}));
    cascades.cookieTexture = kj::getResource<kj::SubTexture2D>("Clouds-A");
    cascades.cookieTextureBlend = kj::getResource<kj::SubTexture2D>("Clouds-B");
    cascades.cookieIntensity = 0.4f;
    cascades.cookieBlend = 0.3f;
    // Each matrix is marked in a different element with a different value, so swapping any two of
    // the three would fail the checks.
    cascades.viewToCookie(3, 0) = 1.0f;
    cascades.viewToCookieBlend(3, 1) = 2.0f;
    cascades.viewToCookieAmbient(3, 2) = 3.0f;

    LightingSetup setup;
    fillLightingSetup(setup, shared::weatherView[0], 80.0f);
    EXPECT_EQ(setup.cookieIntensity, 0.4f);
    EXPECT_EQ(setup.cookieBlend, 0.3f);
    EXPECT_EQ(setup.viewToCookie(3, 0), 1.0f);
    EXPECT_EQ(setup.viewToCookieBlend(3, 1), 2.0f);
    EXPECT_EQ(setup.viewToCookieAmbient(3, 2), 3.0f);
    EXPECT_EQ(setup.cookieTexture, kj::getResource<kj::SubTexture2D>("Clouds-A").get());
    EXPECT_EQ(setup.cookieTextureBlend, kj::getResource<kj::SubTexture2D>("Clouds-B").get());
    EXPECT_EQ(LightingSetup().cookieIntensity, 0.0f) << "no weather, no cloud shadow";
}

TEST_F(LightingSourcesTest, PointLightsArePlacedByTheirTransformAndHiddenWithTheirInstance)
{
    // One light and what should become of it. The fields visible and instanceHidden are values to
    // set, hide and instance say whether the component is attached at all, and instanceHidden has
    // no effect when instance is false. When lit is false no record is expected and z is unused.
    struct Case {
        const char* what;
        bool visible, hide, instance, instanceHidden;
        bool lit;
        float z; // of the light's world position
    };
    // The table pins the hiding rule: a light is dropped when it is switched off, or when it has a
    // hide component and its instance is hidden. A hidden instance alone does not drop it. With a
    // hide component and a showing instance, the light is lowered by the hide value: 3.0 - 0.5 =
    // 2.5.
    const Case cases[] = {
        {"a plain light", true, false, false, false, true, 3.0f},
        {"switched off", false, false, false, false, false, 0.0f},
        {"a hidden instance without a hide component", true, false, true, true, true, 3.0f},
        {"a hide component whose instance is hidden", true, true, true, true, false, 0.0f},
        {"a hide component whose instance shows: lowered", true, true, true, false, true, 2.5f},
        {"a hide component without an instance", true, true, false, false, true, 3.0f},
    };
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        const Case& c = cases[i];
        // The id encodes the case index: case 4 becomes entity 14, and subtracting 10 from a row's
        // id finds the case again whatever order the view lists its rows in.
        kj::Entity* e = entity(10 + i, {TransformComponent::s_typeId, PointLightComponent::s_typeId});
        if (c.hide)
            e->addComponent(kjtest::makeComponent(HideComponent::s_typeId));
        if (c.instance)
            e->addComponent(kjtest::makeComponent(InstanceComponent::s_typeId));
    }
    kj::EntityDatabase::getTransaction().commit();
    // All six entities have a row, including those that should give no light and those lacking the
    // hide or instance component. Leaving lights out is therefore the work of collectPointLights,
    // not of the view.
    ASSERT_EQ(shared::pointLightView.count(), int32_t(std::size(cases)));
    for (const shared::PointLightViewCursor& row : shared::pointLightView) {
        const Case& c = cases[row.entity->m_id - 10];
        row.pointLight->isVisible = c.visible;
        row.pointLight->color = kj::RGBA(255, 0, 0);
        // The intensity doubles as a tag that survives into the record. Small whole numbers are
        // exact in a float, so the search below can compare with ==.
        row.pointLight->animatedIntensity = float(row.entity->m_id);
        // Only the shadow flag is changed. Fog glow and particle lighting stay at their defaults,
        // which the checks below expect to arrive as 1.
        row.pointLight->isShadowEnabled = false;
        // Half a metre along the entity's x axis, which the transform turns onto -y, doubles and
        // moves to (1, 2, 3).
        row.pointLight->offset = {0.5f, 0.0f, 0.0f};
        row.transform->position = {1.0f, 2.0f, 3.0f};
        row.transform->scale = 2.0f;
        // The sine and cosine take half the angle, and 0.7853982 is a quarter of pi, so this is a
        // 90 degree turn about z. The offset of 0.5 doubles to 1 and lands on -y, giving (1, 2 -
        // 1, 3) = (1, 1, 3) before any lowering.
        row.transform->orientation = kj::Quaternion(0.0f, 0.0f, std::sin(0.7853982f), std::cos(0.7853982f));
        // The hide component is optional, so its pointer is null on rows without one. The value is
        // set even for the case with no instance, where z must still be 3.0. The scale of 2 does
        // not apply to it: the drop is 0.5, not 1.
        if (row.hide)
            row.hide->hideValue = 0.5f;
        if (row.instance)
            row.instance->isHidden = c.instanceHidden;
    }

    kj::Array<LightRecord> lights;
    collectPointLights(lights);
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const LightRecord* found = nullptr;
        for (const LightRecord& light : lights)
            if (light.intensity == float(10 + i))
                found = &light;
        // Checks both directions: a lit case must have a record and an unlit one must not. Unlit
        // cases then have nothing more to compare and are skipped.
        ASSERT_EQ(found != nullptr, c.lit);
        if (!found)
            continue;
        EXPECT_NEAR(found->worldPosition.x, 1.0f, 1e-5f);
        EXPECT_NEAR(found->worldPosition.y, 1.0f, 1e-5f);
        EXPECT_NEAR(found->worldPosition.z, c.z, 1e-5f);
        EXPECT_EQ(found->color.r, 1.0f);
        EXPECT_EQ(found->color.g, 0.0f);
        EXPECT_EQ(found->isShadowEnabled, 0);
        EXPECT_EQ(found->isFogGlowEnabled, 1);
        EXPECT_EQ(found->isParticleLightingEnabled, 1);
    }
}

// Particle effects whose parameters give a point light light the scene from each live particle,
// weighted by how far it has scaled in and out and by its own light factor.
TEST_F(LightingSourcesTest, ParticleLightsComeFromTheLiveParticlesOfLitEffectsInRange)
{
    // One particle slot and the intensity its light should have. An intensity of 0 means no record
    // at all, not a record with zero intensity.
    struct Particle {
        bool alive;
        float age, lifetime, lightFactor;
        float intensity; // of its record; 0: none
    };
    // The settings shared by an effect's particles. The field light says whether the parameters
    // get a point light at all, while visible is that light's own switch.
    struct Effect {
        const char* what;
        bool light, visible, outOfRange;
        float scaleIn, scaleOut, animatedIntensity;
        std::vector<Particle> particles;
    };
    // Expected intensity is the animated intensity times the scaling times the light factor. Fully
    // in: 4 * 1 * 0.5 = 2. At age 0.25 with a scale-in time of 1: 4 * 0.25 * 1 = 1. At age 9.5 of
    // 10 with a scale-out time of 1: 4 * 0.5 * 0.8 = 1.6. With scaling times of 0 a particle is at
    // full strength once its age is above 0, but at age 0 it still gives no light.
    const Effect effects[] = {
        {"a lit effect", true, true, false, 1.0f, 1.0f, 4.0f,
         {{true, 0.0f, 10.0f, 1.0f, 0.0f},    // just emitted
          {true, 5.0f, 10.0f, 0.5f, 2.0f},    // fully in: its light factor
          {true, 0.25f, 10.0f, 1.0f, 1.0f},   // a quarter scaled in
          {true, 9.5f, 10.0f, 0.8f, 1.6f},    // half scaled out
          {false, 5.0f, 10.0f, 1.0f, 0.0f},   // dead
          {true, 11.0f, 10.0f, 1.0f, 0.0f},   // past its lifetime
          {true, 5.0f, 10.0f, 0.0f, 0.0f}}},  // gives no light
        {"no scaling in or out", true, true, false, 0.0f, 0.0f, 7.0f,
         {{true, 2.0f, 4.0f, 1.0f, 7.0f}, {true, 0.0f, 4.0f, 1.0f, 0.0f}}},
        {"no light in the parameters", false, true, false, 1.0f, 1.0f, 3.0f, {{true, 5.0f, 10.0f, 1.0f, 0.0f}}},
        {"a switched-off light", true, false, false, 1.0f, 1.0f, 3.0f, {{true, 5.0f, 10.0f, 1.0f, 0.0f}}},
        {"out of range", true, true, true, 1.0f, 1.0f, 3.0f, {{true, 5.0f, 10.0f, 1.0f, 0.0f}}},
    };
    for (int32_t i = 0; i < int32_t(std::size(effects)); ++i)
        entity(30 + i, {ParticleComponent::s_typeId, TransformComponent::s_typeId});
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::particleView.count(), int32_t(std::size(effects)));
    for (const shared::ParticleViewCursor& row : shared::particleView) {
        const int32_t e = row.entity->m_id - 30;
        const Effect& effect = effects[e];
        ParticleComponent& particles = *row.particle;
        // Effects without a light keep the particleLight their component was made with, which must
        // yield no records.
        if (effect.light) {
            auto light = kj::makeShared<PointLightComponent>();
            light->isVisible = effect.visible;
            light->color = kj::RGBA(0, 255, 0);
            light->animatedIntensity = effect.animatedIntensity;
            // The shadow and fog glow flags are the reverse of those in the point light test,
            // which shows that they are carried over. Particle lighting is left at its default,
            // yet the records must have it as 0.
            light->isShadowEnabled = true;
            light->isFogGlowEnabled = false;
            particles.particleLight = light;
        }
        particles.isOutOfRange = effect.outOfRange;
        particles.scaleInTime = effect.scaleIn;
        particles.scaleOutTime = effect.scaleOut;
        ParticleStore& store = particles.store;
        // Room must be reserved before the arrays are written. The store keeps one array per
        // property, so a particle is the same index p in the live flags and in every float
        // channel.
        store.reserve(int32_t(effect.particles.size()));
        for (int32_t p = 0; p < int32_t(effect.particles.size()); ++p) {
            const Particle& from = effect.particles[size_t(p)];
            store.bytes()[p] = from.alive ? 1 : 0;
            store.floats(ParticleStore::kAge)[p] = from.age;
            store.floats(ParticleStore::kLifetime)[p] = from.lifetime;
            store.floats(ParticleStore::kLightFactor)[p] = from.lightFactor;
            // The position identifies the particle: x is the effect's index and y the particle's
            // index within it. The search below matches on these exactly, which small whole
            // numbers allow.
            store.floats(ParticleStore::kPositionX)[p] = float(e);
            store.floats(ParticleStore::kPositionY)[p] = float(p);
            store.floats(ParticleStore::kPositionZ)[p] = 1.0f;
        }
        // The count covers every slot, dead ones included, so the collector has to look at the
        // live flag of each.
        store.count = int32_t(effect.particles.size());
    }

    kj::Array<LightRecord> lights;
    collectParticleLights(lights);
    // Counts the records that were matched, for comparison with the total after the loops.
    int32_t expected = 0;
    for (int32_t e = 0; e < int32_t(std::size(effects)); ++e)
        for (int32_t p = 0; p < int32_t(effects[e].particles.size()); ++p) {
            const Particle& particle = effects[e].particles[size_t(p)];
            SCOPED_TRACE(::testing::Message() << effects[e].what << ", particle " << p);
            const LightRecord* found = nullptr;
            for (const LightRecord& light : lights)
                if (light.worldPosition.x == float(e) && light.worldPosition.y == float(p))
                    found = &light;
            ASSERT_EQ(found != nullptr, particle.intensity > 0.0f);
            if (!found)
                continue;
            ++expected;
            EXPECT_NEAR(found->intensity, particle.intensity, 1e-5f);
            EXPECT_EQ(found->worldPosition.z, 1.0f);
            EXPECT_EQ(found->color.r, 0.0f);
            EXPECT_EQ(found->color.g, 1.0f);
            EXPECT_EQ(found->isShadowEnabled, 1);
            EXPECT_EQ(found->isFogGlowEnabled, 0);
            EXPECT_EQ(found->isParticleLightingEnabled, 0) << "particle lights never light particles";
        }
    // Three records from the first effect and one from the second make 4. The per-particle search
    // would miss a duplicate, or a record at an unexpected position; this total catches both.
    EXPECT_EQ(lights.count(), expected);
}

// The player's soft shadow follows a held torch's light: the last light attached to the first slot
// holding an item named "Torch".
TEST_F(LightingSourcesTest, AHeldTorchsLightTurnsThePlayersSoftShadow)
{
    // The player needs this set of components to appear in playerView; the count asserted below
    // confirms that it does.
    kj::Entity* player = entity(1, {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                    TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                    InventoryComponent::s_typeId});
    // Two lights that can be attached. Their parent ids are left at the default for now, so
    // neither is on a torch yet.
    for (int32_t id : {20, 21})
        entity(id, {TransformComponent::s_typeId, PointLightComponent::s_typeId, AttachmentComponent::s_typeId});
    kj::EntityDatabase::getTransaction().commit();
    ASSERT_EQ(shared::playerView.count(), 1);
    ASSERT_EQ(shared::pointLightView.count(), 2);
    const kj::Vector3<float> origin{1.0f, 1.0f, 0.0f};
    // With an empty inventory the result is an empty Maybe, not a zero direction.
    EXPECT_FALSE(torchShadowDirection(origin).hasValue()) << "no torch";

    InventoryComponent& inventory = *player->getComponent<InventoryComponent>();
    // A stick comes first so that the torch has to be found by name and not by being in the first
    // slot. Two torches follow to show that only the first of them counts.
    for (const char* name : {"Stick", "Torch", "Torch"}) {
        ItemSlot& slot = inventory.itemSlots.emplace();
        slot.item = kj::makeShared<PersistentEntityData>();
        slot.item->name = name;
        // The count already includes the slot just added, so the ids are 101 for the stick, 102
        // for the first torch and 103 for the second.
        slot.entityId = 100 + inventory.itemSlots.count();
    }
    EXPECT_FALSE(torchShadowDirection(origin).hasValue()) << "a torch without a light on it";
    // Both lights on the first torch: the later row wins; one moved to the second torch no longer
    // counts.
    const auto directionOf = [&](int32_t row) {
        // The winner is given as a row, but the directions belong to entities. Going through the
        // id avoids assuming that rows follow the order in which the lights were created.
        return shared::pointLightView[row].entity->m_id == 20 ? kj::Vector3<float>{0, 1, 0}
                                                              : kj::Vector3<float>{0, 0, 1};
    };
    // Relative to the origin (1, 1, 0), light 20 lies at (0, 3, 0) and light 21 at (0, 0, 2).
    // Their different lengths normalise to (0, 1, 0) and (0, 0, 1), so the checks cover the
    // normalising as well as the choice of light.
    for (const shared::PointLightViewCursor& row : shared::pointLightView) {
        row.attachment->parentEntityId = 102;
        row.transform->position = row.entity->m_id == 20 ? kj::Vector3<float>{1.0f, 4.0f, 0.0f}
                                                         : kj::Vector3<float>{1.0f, 1.0f, 2.0f};
    }
    struct Case {
        const char* what;
        int32_t movedRow; // to the second torch, -1 none
        int32_t winner;
    };
    // The cases run in order on the same rows and nothing is put back between them. The second
    // relies on row 0 still being attached to the first torch when row 1 moves to the second.
    for (const Case& c : {Case{"both on the first torch", -1, 1}, Case{"the later on the second", 1, 0}}) {
        SCOPED_TRACE(c.what);
        if (c.movedRow >= 0)
            shared::pointLightView[c.movedRow].attachment->parentEntityId = 103;
        const kj::Maybe<kj::Vector3<float>> direction = torchShadowDirection(origin);
        ASSERT_TRUE(direction.hasValue());
        const kj::Vector3<float> expected = directionOf(c.winner);
        EXPECT_NEAR(direction.value().x, expected.x, 1e-6f);
        EXPECT_NEAR(direction.value().y, expected.y, 1e-6f);
        EXPECT_NEAR(direction.value().z, expected.z, 1e-6f);
    }
    // Row 0 is the only light left on the first torch after the loop. Placed exactly at the origin
    // it has no direction, and the result must be a zero vector held in the Maybe: neither empty
    // nor the product of a division by zero.
    shared::pointLightView[0].transform->position = origin;
    EXPECT_EQ(torchShadowDirection(origin).value(), kj::Vector3<float>()) << "a light at the origin";
}

TEST(LightingFog, TheFogBlockThinsWithTheCameraHeightAndScalesTheNoiseToTheWorld)
{
    // A plain TEST does not run the fixture's SetUp, so the null texture is registered here,
    // before the fog component is made.
    registerNullTexture();
    FogComponent fog;
    fog.density = 0.2f;
    fog.heightDensity = 0.5f;
    fog.playerAltitude = 10.0f;
    fog.aerosolWeight = 0.25f;
    fog.densityNoiseScale = {0.01f, 0.02f, 0.5f};
    PerspectiveCamera camera;
    camera.position = {100.0f, 50.0f, 14.0f};
    FogUniforms block;
    // The last three arguments are the atmosphere light, the god ray range and the world size. The
    // world is given different x and y sizes so that using one for the other would show.
    fillFogUniforms(block, fog, camera, {0.1f, 0.2f, 0.3f}, 120.0f, {1000.0f, 500.0f, 1.0f});
    // The camera is 14 - 10 = 4 above the player's altitude, so the density is 0.2 * 2^(-4 * 0.5)
    // = 0.2 * 0.25 = 0.05. Density halves for every 2 units of height at this setting.
    EXPECT_FLOAT_EQ(block.densityAtCameraHeight, 0.2f * std::exp2(-4.0f * 0.5f));
    // The two weights add up to 1: the aerosol weight of 0.25 goes into y and the remaining 0.75
    // into x.
    EXPECT_FLOAT_EQ(block.aerosolWeights.x, 0.75f);
    EXPECT_FLOAT_EQ(block.aerosolWeights.y, 0.25f);
    EXPECT_EQ(block.atmosphereLight.z, 0.3f);
    EXPECT_EQ(block.godrayMaxRange, 120.0f);
    // Noise scale is multiplied by the world size per axis: 0.01 * 1000 = 10, 0.02 * 500 = 10 and
    // 0.5 * 1 = 0.5.
    EXPECT_FLOAT_EQ(block.noiseScale.x, 10.0f);
    EXPECT_FLOAT_EQ(block.noiseScale.y, 10.0f);
    EXPECT_FLOAT_EQ(block.noiseScale.z, 0.5f);
    // The camera position is divided by the world size: 100 / 1000 and 50 / 500 both give 0.1. The
    // height keeps its value of 14, as the world size is 1 along z.
    EXPECT_FLOAT_EQ(block.mapCameraPosition.x, 0.1f);
    EXPECT_FLOAT_EQ(block.mapCameraPosition.y, 0.1f);
    EXPECT_EQ(block.mapCameraPosition.z, 14.0f);
}

} // namespace
