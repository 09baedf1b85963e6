// The mesh pass on the null device: the shadow-caster volume, caster culling by sphere or box,
// hiding, levels of detail, the static-instance slots, the pass culling into the draw lists, the
// previous poses and the capacity edges.
#include "MeshRendererFixture.h"

#include "data/components/CharacterComponents.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/render/Camera.h"
#include "support/EntitySupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace renderertest;

// One model: a root asset and the parts the instance draws, registered under unique names.
class MeshPassTest : public MeshRendererTest {
protected:
    // The camera stands at (0, 0, 10) and looks along +x with a vertical angle of 60 degrees, so a
    // point's x is its depth and the view reaches z = 10 ± 0.577 x. At x = 50 that is from about
    // -18.9 to 38.9, which is what the positions in the case tables are chosen against.
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        m_camera.setPerspective(0, 0, 960, 640, 1.0f, 300.0f, 60.0f);
        m_camera.position = {0.0f, 0.0f, 10.0f};
        m_camera.target = {100.0f, 0.0f, 10.0f};
        m_camera.updateView();
        m_renderer->init(&m_config, kj::String("Test"), 1024.0f, 1024.0f, 100.0f);
    }
    // The instances go first because they point at assets the registry holds; the registry is
    // emptied next, and the base fixture, which SetUp started first, is taken down last.
    void TearDown() override
    {
        m_instances.clear();
        kj::clearResources<AssetData>();
        MeshRendererTest::TearDown();
    }

    // The registry keeps the shared pointer, so the raw pointer returned here stays valid until
    // TearDown clears the resources. The counter makes each name new within a test, and the name
    // just pushed is the last of m_assets, which rigid() relies on to look its root asset up.
    AssetData* newAsset(float half = 0.5f)
    {
        auto asset = kj::makeShared<AssetData>();
        asset->aabb.halfExtents = {half, half, half};
        asset->skinningInfo.boneIds.append(0);
        const std::string name = "Asset" + std::to_string(m_assetCount++);
        kj::registerResource<AssetData>(name.c_str(), asset);
        m_assets.push_back(name);
        return asset.get();
    }

    // A rigid instance at position with a box of half extent half and one part per level.
    InstanceComponent& rigid(const kj::Vector3<float>& position, float half = 0.5f, int32_t extraLevels = 0)
    {
        // Each instance sits behind its own unique_ptr, so the reference returned stays valid when
        // later calls make the vector grow. Tests hold several of these references at once.
        m_instances.push_back(std::make_unique<InstanceComponent>());
        InstanceComponent& instance = *m_instances.back();
        // The root asset is registered before the parts, and has to be fetched before the loop
        // below: once newAsset() runs again, m_assets.back() names a part instead of the root.
        newAsset(half);
        instance.asset = kj::getResource<AssetData>(m_assets.back().c_str());
        instance.aabb.halfExtents = {half, half, half};
        for (int32_t level = 0; level <= extraLevels; ++level)
            instance.resolvedAssets.append(newAsset(half));
        // The size of lodAssets tells the renderer whether resolvedAssets are alternatives. With 3
        // extra levels there are 4 resolved assets and one of them is drawn; with none, anything
        // appended to resolvedAssets later is one more part drawn beside the first.
        instance.lodAssets.resize(extraLevels);
        BonePose pose;
        pose.translation = position;
        instance.dynamicSkeleton.modelPoses.append(pose);
        return instance;
    }

    // A skinned instance whose root carries a sphere of radius around position.
    InstanceComponent& skinned(const kj::Vector3<float>& position, float radius, float half = 0.5f)
    {
        // Only the root asset is marked as skinned, which is what makes the caster test use the
        // sphere. The drawn part made by rigid() keeps its default skinning values; a test that
        // needs a skinned part takes one from skinnedPart().
        InstanceComponent& instance = rigid(position, half);
        instance.asset->skinningInfo.bonePerVertex = 2;
        instance.asset->skinningInfo.invBindPoses.append(kj::Matrix44{});
        instance.boundingRadius = radius;
        return instance;
    }

    // An instance drawing part at position, with poseCount bone poses (bone b raised by b / 100).
    InstanceComponent& drawing(AssetData* part, const kj::Vector3<float>& position, int32_t poseCount = 1)
    {
        InstanceComponent& instance = rigid(position);
        // Switched off so that an instance is not dropped for its size on screen, whatever box its
        // part has.
        instance.isScreenAreaBasedCullingEnabled = false;
        // Replaces the part rigid() made with the caller's, so that several instances can share
        // one part and be drawn as one run.
        instance.resolvedAssets[0] = part;
        // Starts at 1 because rigid() has already added pose 0. Three poses at z = 10 lie at 10,
        // 10.01 and 10.02, close enough to leave culling alone and far enough apart to tell the
        // bones from one another.
        for (int32_t b = 1; b < poseCount; ++b) {
            BonePose pose;
            pose.translation = position;
            pose.translation.z += float(b) / 100.0f;
            instance.dynamicSkeleton.modelPoses.append(pose);
        }
        return instance;
    }

    // A skinned part of boneCount bones, each with its own inverse bind pose.
    AssetData* skinnedPart(int32_t boneCount)
    {
        AssetData* part = newAsset();
        part->skinningInfo.bonePerVertex = 2;
        // newAsset() has already put in one bone id, which would otherwise shift the ids against
        // the inverse bind poses by one.
        part->skinningInfo.boneIds.removeAll();
        for (int32_t b = 0; b < boneCount; ++b) {
            // Ids wrap at 200, so a part of 240 bones refers to poses 0 to 199 and then 0 to 39
            // again. An instance with 200 poses is therefore enough for it, and the id stays
            // within a byte.
            part->skinningInfo.boneIds.append(uint8_t(b % 200));
            kj::Matrix44 bind;
            // Moving each bind pose by its own bone number makes a record written with the wrong
            // bone's bind pose differ by at least 1 in x.
            bind.translation({float(b), 0.0f, 0.0f});
            part->skinningInfo.invBindPoses.append(bind);
        }
        return part;
    }

    // Collects the geometry-buffer lists for the camera and writes the batches.
    int32_t writeBatches(const WaterTerrainRenderData& water = {})
    {
        kj::Matrix44 viewProjection;
        m_camera.getBiasedViewProjection(viewProjection);
        // The lists are emptied first, since collecting adds to what is there. The draw items
        // themselves are left alone, so frame() and the addInstance() calls must come before this,
        // and the batches may be written again from the same items.
        m_renderer->clearDrawEntries();
        m_renderer->collectDrawEntries(MeshRenderer::Pass::GBuffer, viewProjection);
        m_renderer->sortDrawEntries();
        // Both buffers are filled with -7, a value none of the tests expects, so a slot the
        // renderer did not write cannot pass for a written zero.
        m_transforms.assign(size_t(MeshRenderer::kTransformSlots) * MeshRenderer::kTransformSlotFloats, -7.0f);
        m_opacities.assign(MeshRenderer::kOpacitySlots, -7.0f);
        // The result is the slot after the last one the instances use, which is also where the
        // water record goes. The number of opacities written comes back through m_opacityCount.
        return m_renderer->writeInstanceBatches(m_transforms.data(), m_opacities.data(), m_camera.view, water,
                                                m_opacityCount);
    }

    const float* slot(int32_t index) const { return &m_transforms[size_t(index) * MeshRenderer::kTransformSlotFloats]; }

    // Starts a new frame: the draw items of the last one are dropped, while the static slots and
    // their matrices stay. A null light leaves the caster volume equal to the view.
    void frame(const kj::Vector3<float>* light)
    {
        m_renderer->beginMeshes(m_camera, light);
    }

    PerspectiveCamera m_camera;
    std::vector<float> m_transforms;
    std::vector<float> m_opacities;
    int32_t m_opacityCount = 0;
    // Owns the instances for the whole test. The draw items keep pointers to them, so they must
    // outlive any pass over those items.
    std::vector<std::unique_ptr<InstanceComponent>> m_instances;
    std::vector<std::string> m_assets;
    int32_t m_assetCount = 0;
    const kj::Vector3<float> m_overhead{0.0f, 0.0f, 1.0f};
};

// The plane is wanted only where one of the two planes faces the light and the other faces away
// from it, because only there does their shared edge lie on the outline the light sees.
TEST(SilhouettePlane, IsBuiltOnlyWhereTheLightSeparatesTheTwoPlanes)
{
    const kj::Plane up{0.0f, 0.0f, 1.0f, 0.0f}, down{0.0f, 0.0f, -1.0f, 0.0f}, side{1.0f, 0.0f, 0.0f, 0.0f};
    const kj::Vector3<float> c{0.0f, 0.0f, 0.0f}, d{0.0f, 2.0f, 0.0f};
    const kj::Vector3<float> light = kj::Vector3<float>{1.0f, 0.0f, 1.0f} * (1.0f / std::sqrt(2.0f));
    kj::Plane out;
    // The light's dot product with each of these normals is 0.707, so there is no change of sign
    // across the edge and no plane is made.
    EXPECT_FALSE(buildSilhouettePlane(up, side, c, d, light, out)); // both face the light
    EXPECT_FALSE(buildSilhouettePlane(up, kj::Plane{0.0f, 1.0f, 0.0f, 0.0f}, c, d, light, out)); // one edge-on
    // Here the dot products are 0.707 and -0.707. The edge runs along y and the light along (1, 0,
    // 1), so the normal must be (1, 0, -1) / √2 or its opposite, and with c at the origin the
    // distance term is 0.
    ASSERT_TRUE(buildSilhouettePlane(up, down, c, d, light, out));
    // Through C, containing the edge and the light, its normal flipped when A faces away.
    EXPECT_NEAR(out.a * light.x + out.b * light.y + out.c * light.z, 0.0f, 1e-6f);
    EXPECT_NEAR(out.b, 0.0f, 1e-6f);
    EXPECT_NEAR(out.d, 0.0f, 1e-6f);
    kj::Plane flipped;
    // With the two planes swapped the same plane comes out with its normal turned round, so the
    // order of the arguments decides which side counts as inside.
    ASSERT_TRUE(buildSilhouettePlane(down, up, c, d, light, flipped));
    EXPECT_NEAR(flipped.a, -out.a, 1e-6f);
    EXPECT_NEAR(flipped.c, -out.c, 1e-6f);
}

// The bottom plane decides the cases near its edge. Its inward normal is (0.5, 0, 0.866) through
// the camera, so a centre at (50, 0, -30) lies at 25 - 34.6 = -9.6: a sphere of 12 reaches in and
// one of 5 does not. The last case has a box whose top at -10 would reach into view, which shows
// that the box is not consulted for a skinned model. The instance behind the camera is also below
// this plane, by 25.
TEST_F(MeshPassTest, CastersAreCulledByTheLightExtendedVolumeSkinnedBySphereRigidByCorners)
{
    struct Case {
        const char* what;
        kj::Vector3<float> position;
        bool skinnedModel;
        float radius;
        float half;
        bool culled;
    };
    // The light straight overhead keeps the bottom plane: things above the view still cast into it.
    const Case cases[] = {
        {"in view", {50, 0, 10}, false, 0, 0.5f, false},
        {"high above the view", {50, 0, 200}, false, 0, 0.5f, false},
        {"deep below the ground", {50, 0, -100}, false, 0, 0.5f, true},
        {"behind the camera", {-50, 0, 10}, false, 0, 0.5f, true},
        {"rigid, small box below", {50, 0, -30}, false, 0, 1.0f, true},
        {"rigid, box reaching into view", {50, 0, -30}, false, 0, 12.0f, false},
        {"skinned, sphere reaching into view", {50, 0, -30}, true, 12.0f, 0.5f, false},
        {"skinned, small sphere, large box", {50, 0, -30}, true, 5.0f, 20.0f, true},
    };
    frame(&m_overhead);
    for (const Case& c : cases) {
        InstanceComponent& instance = c.skinnedModel ? skinned(c.position, c.radius, c.half) : rigid(c.position, c.half);
        // Set to the opposite of the wanted result, so the check fails if addInstance() leaves the
        // flag as it was.
        instance.isCulled = !c.culled;
        instance.isScreenAreaBasedCullingEnabled = false;
        // All cases share one frame and the items pile up, so each is judged by how many items it
        // adds.
        const int32_t before = m_renderer->drawItems().count();
        m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
        EXPECT_EQ(instance.isCulled, c.culled) << c.what;
        EXPECT_EQ(m_renderer->drawItems().count() - before, c.culled ? 0 : 1) << c.what;
    }
}

// The instance at z = 200 is the one kept under the overhead light in the test before; without a
// light nothing above the view can cast into it, so the six planes of the view reject it.
TEST_F(MeshPassTest, WithoutALightTheCastersAreCulledByTheViewAlone)
{
    frame(nullptr);
    EXPECT_EQ(m_renderer->casterPlaneCount(), 6);
    InstanceComponent& above = rigid({50, 0, 200});
    m_renderer->addInstance(above, nullptr, nullptr, nullptr);
    EXPECT_TRUE(above.isCulled);
    InstanceComponent& inView = rigid({50, 0, 10});
    m_renderer->addInstance(inView, nullptr, nullptr, nullptr);
    EXPECT_FALSE(inView.isCulled);
}

TEST_F(MeshPassTest, RenderMeshesWithNoWeatherEntityStillDrawsAndLeavesTheTerrainOut)
{
    // The view is shared by all tests in the program. An entity left in it by another test would
    // supply a light and make the plane count below meaningless.
    ASSERT_TRUE(shared::weatherView.isEmpty());
    m_renderer->renderMeshes(m_camera, nullptr, 0.0f);
    EXPECT_EQ(m_renderer->casterPlaneCount(), 6);
    EXPECT_TRUE(m_renderer->drawItems().isEmpty());
}

// Follows one static instance through the real entity path: the views find it, renderMeshes()
// gives it a slot, and releaseInstance() takes the slot back by entity id. The other tests hand
// their components straight to addInstance().
TEST_F(MeshPassTest, RenderMeshesReadsTheWorldsInstancesAndLightAndReleasesSlotsByEntity)
{
    // The views are global and may have been registered by an earlier test, so only those without
    // an index yet are registered.
    for (kj::EntityView* view : {static_cast<kj::EntityView*>(&shared::weatherView),
                                 static_cast<kj::EntityView*>(&shared::instanceView)})
        if (view->registrationIndex() < 0)
            kj::EntityDatabase::registerView(view);
    // The instance's load hook looks the null texture up.
    auto white = kj::makeShared<kj::Texture2D>();
    kj::registerResource<kj::Texture2D>("null texture", white);
    kj::registerResource<kj::SubTexture2D>(
        "null texture", kj::makeShared<kj::SubTexture2D>(white.get(), kj::String("null texture"), 1, 1,
                                                         kj::Vector4<float>{1, 1, 0, 0}));
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* weather = transaction.createEntity(1, nullptr);
    for (uint32_t t : {WeatherComponent::s_typeId, PostProcessConfigComponent::s_typeId, FogComponent::s_typeId,
                       DirectionalLightComponent::s_typeId, CascadeShadowComponent::s_typeId,
                       ParticleGlobalForceComponent::s_typeId, ScreenTransitionComponent::s_typeId})
        weather->addComponent(kjtest::makeComponent(t));
    kj::Entity* box = transaction.createEntity(5, nullptr);
    box->addComponent(kjtest::makeComponent(InstanceComponent::s_typeId));
    box->addComponent(kjtest::makeComponent(StaticInstanceComponent::s_typeId));
    // The entities are looked for in the views only after the commit; the two asserts below make
    // sure that each view found exactly one before its first element is used.
    transaction.commit();
    ASSERT_EQ(shared::weatherView.count(), 1);
    ASSERT_EQ(shared::instanceView.count(), 1);
    // The direction has a length of 3 on purpose, so the checks below also cover a light that is
    // not given as a unit vector.
    shared::weatherView[0].directionalLight->direction = {0.0f, 0.0f, 3.0f};

    InstanceComponent& instance = *shared::instanceView[0].instance;
    // The component made by the entity system starts without assets or poses. A loose instance
    // from rigid() supplies them; only the entity's own component is in the view and gets drawn.
    const InstanceComponent& model = rigid({50, 0, 200});
    instance.asset = model.asset;
    instance.aabb = model.aabb;
    instance.resolvedAssets = model.resolvedAssets;
    instance.dynamicSkeleton.modelPoses = model.dynamicSkeleton.modelPoses;
    instance.isScreenAreaBasedCullingEnabled = false;
    StaticInstanceComponent& cache = *shared::instanceView[0].staticInstance;
    cache.isDynamic = false;

    // Above the view, kept because the light overhead casts its shadow into it.
    m_renderer->renderMeshes(m_camera, nullptr, 0.0f);
    // Fewer than the six planes of the view shows that the light was read from the weather entity
    // and opened the volume; with a null light the count would be 6 and the instance at z = 200
    // would be culled.
    EXPECT_LT(m_renderer->casterPlaneCount(), 6);
    ASSERT_EQ(m_renderer->drawItems().count(), 1);
    EXPECT_EQ(m_renderer->drawItems()[0].instance, &instance);
    EXPECT_EQ(cache.cacheIndex, 0);

    // No entity has the id 99, so this must leave the slot of entity 5 alone.
    m_renderer->releaseInstance(99);
    EXPECT_EQ(cache.cacheIndex, 0);
    m_renderer->releaseInstance(5);
    EXPECT_EQ(cache.cacheIndex, -1);
    ASSERT_EQ(m_renderer->freeInstanceSlots().count(), 1);
    // Releasing again must not add the slot to the free list a second time. If it did, two
    // instances would later be given the same slot and overwrite each other's matrix.
    m_renderer->releaseInstance(5);
    EXPECT_EQ(m_renderer->freeInstanceSlots().count(), 1) << "a slot is given back once";
    // Empties the shared views again, which the test that needs weatherView empty depends on.
    kj::EntityDatabase::clear();
}

// A hidden dynamic instance is left before the culling test, so its flag keeps the value it had. A
// hidden static one goes through the test and has its flag updated, but still adds no item.
TEST_F(MeshPassTest, HiddenInstancesDrawNothingStaticOnesAreStillTested)
{
    frame(&m_overhead);
    InstanceComponent& dynamicHidden = rigid({50, 0, 10});
    dynamicHidden.isHidden = true;
    dynamicHidden.isCulled = true;
    m_renderer->addInstance(dynamicHidden, nullptr, nullptr, nullptr);
    EXPECT_TRUE(dynamicHidden.isCulled);

    InstanceComponent& staticHidden = rigid({50, 0, 10});
    staticHidden.isHidden = true;
    staticHidden.isCulled = true;
    StaticInstanceComponent cache;
    cache.isDynamic = false;
    m_renderer->addInstance(staticHidden, &cache, nullptr, nullptr);
    EXPECT_FALSE(staticHidden.isCulled);
    EXPECT_TRUE(m_renderer->drawItems().isEmpty());
}

// Opacity and scale are 1 minus the hide value, and the sink is the hide value times the height of
// the box, so 0.5 of a box 1 high gives -0.5. Near hiding runs from the invisible to the visible
// distance: at 50 units with bounds 40 and 60 it is (50 - 40) / (60 - 40) = 0.5. It is held at 1
// beyond the visible bound, and it is off when either bound is -1.
TEST_F(MeshPassTest, HidingSinksShrinksAndFadesTheItem)
{
    struct Case {
        const char* what;
        float hideValue;
        bool opacity, scale, vertical;
        float nearInvisible, nearVisible;
        float wantOpacity, wantScale, wantOffset;
    };
    // Instance 50 units ahead; its box is 1 high (half extent 0.5).
    const Case cases[] = {
        {"opacity fully hidden", 1.0f, true, false, false, -1, -1, 0.0f, 1.0f, 0.0f},
        {"opacity half", 0.5f, true, false, false, -1, -1, 0.5f, 1.0f, 0.0f},
        {"scale", 0.25f, false, true, false, -1, -1, 1.0f, 0.75f, 0.0f},
        {"vertical", 0.5f, false, false, true, -1, -1, 1.0f, 1.0f, -0.5f},
        {"near hiding halfway", 0.0f, false, false, false, 40, 60, 0.5f, 1.0f, 0.0f},
        {"near hiding one bound off", 0.0f, false, false, false, -1, 60, 1.0f, 1.0f, 0.0f},
        {"near hiding beyond", 0.0f, false, false, false, 10, 20, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // A new frame for each case, so that the item looked at below is always number 0.
        frame(&m_overhead);
        InstanceComponent& instance = rigid({50, 0, 10});
        HideComponent hide;
        hide.hideValue = c.hideValue;
        hide.isOpacityHidingEnabled = c.opacity;
        hide.isScaleHidingEnabled = c.scale;
        hide.isVerticalHidingEnabled = c.vertical;
        hide.nearHideInvisibleDistance = c.nearInvisible;
        hide.nearHideVisibleDistance = c.nearVisible;
        m_renderer->addInstance(instance, nullptr, nullptr, &hide);
        ASSERT_EQ(m_renderer->drawItems().count(), 1) << c.what;
        const MeshDrawItem& item = m_renderer->drawItems()[0];
        EXPECT_FLOAT_EQ(item.opacity, c.wantOpacity) << c.what;
        EXPECT_FLOAT_EQ(item.world(0, 0), c.wantScale) << c.what;
        EXPECT_FLOAT_EQ(item.world(2, 2), c.wantScale) << c.what;
        // Row 3 of the matrix holds the translation, so this is the instance's height of 10 with
        // the sink already in it.
        EXPECT_FLOAT_EQ(item.world(3, 2), 10.0f + c.wantOffset) << c.what;
        // The offset is kept apart from the matrix as well, because a skinned part is placed by
        // its bone poses and needs the same sink added to each of them.
        EXPECT_FLOAT_EQ(item.verticalOffset, c.wantOffset) << c.what;
    }
}

// An item at opacity 0 is neither dropped nor moved to the alpha-tested list; fading shows only in
// the effect chosen for it.
TEST_F(MeshPassTest, AFullyFadedItemIsDrawnWithTheLodFadeEffect)
{
    frame(&m_overhead);
    InstanceComponent& instance = rigid({50, 0, 10});
    HideComponent hide;
    // Opacity hiding is on by default in a HideComponent, so setting the hide value is enough to
    // fade the instance to 0.
    hide.hideValue = 1.0f;
    m_renderer->addInstance(instance, nullptr, nullptr, &hide);
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    m_renderer->collectDrawEntries(MeshRenderer::Pass::GBuffer, viewProjection);
    ASSERT_EQ(m_renderer->opaqueEntries().count(), 1);
    EXPECT_STREQ(m_renderer->opaqueEntries()[0].effect->name.cStr(), "Render_GBufferPassAlphaTestLodFade");
}

// Inside the view the finest level is kept at 119 units, and at 121 the coarsest is used. Outside
// it, where only the shadow is seen, the level rises with distance: 40 units give 0, 85 give 1,
// 113 give 4, capped by the levels there are (2 of 2). Up to 119 units it stays at 4 at most, and
// at 122 it is the last one, 6. The distance of (80, 0, 90) is √(80² + 80²) = 113.
TEST_F(MeshPassTest, LevelOfDetailByDistanceAndTheFrustum)
{
    struct Case {
        const char* what;
        kj::Vector3<float> position;
        int32_t extraLevels;
        bool enableLod;
        int32_t level;
    };
    // The camera at (0, 0, 10) looks along +x; points over the top plane are outside the view.
    const Case cases[] = {
        {"no extra levels", {130, 0, 10}, 0, true, 0},
        {"40 units, outside", {28, 0, 38}, 3, true, 0},
        {"85 units, outside", {60, 0, 70}, 3, true, 1},
        {"113 units, outside", {80, 0, 90}, 6, true, 4},
        {"113 units, outside, two levels", {80, 0, 90}, 2, true, 2},
        {"119 units, in view", {119, 0, 10}, 3, true, 0},
        {"119 units, outside, never beyond 4", {84, 0, 94}, 6, true, 4},
        {"121 units, in view", {121, 0, 10}, 3, true, 3},
        {"122 units, outside", {86, 0, 96}, 6, true, 6},
        {"levels switched off", {121, 0, 10}, 3, false, 0},
    };
    for (const Case& c : cases) {
        // The renderer was given a pointer to m_config at init, so a change made here reaches it
        // without a new init.
        m_config.graphicsConfig.enableLOD = c.enableLod;
        // The overhead light is needed here: without it the instances above the top plane would be
        // culled and there would be no item to read a level from.
        frame(&m_overhead);
        InstanceComponent& instance = rigid(c.position, 0.5f, c.extraLevels);
        instance.isScreenAreaBasedCullingEnabled = false;
        m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
        ASSERT_EQ(m_renderer->drawItems().count(), 1) << c.what;
        EXPECT_EQ(m_renderer->drawItems()[0].part, instance.resolvedAssets[c.level]) << c.what;
    }
}

// The size test is made for each part by the part's own box, so one instance can lose a small part
// and keep a large one.
TEST_F(MeshPassTest, PartsTooSmallOnScreenAreSkipped)
{
    frame(&m_overhead);
    // A 2 cm part 100 units away covers less than the threshold; a 1 m part does not.
    InstanceComponent& instance = rigid({100, 0, 10});
    // Only the part's box is shrunk. The instance's own box still has a half extent of 0.5, so the
    // caster test is not affected.
    instance.resolvedAssets[0]->aabb.halfExtents = {0.01f, 0.01f, 0.01f};
    AssetData* big = newAsset(0.5f);
    instance.resolvedAssets.append(big);
    m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    ASSERT_EQ(m_renderer->drawItems().count(), 1);
    EXPECT_EQ(m_renderer->drawItems()[0].part, big);
    instance.isScreenAreaBasedCullingEnabled = false;
    // The items of the first try are cleared, so the count of 2 is made up of this call's items
    // alone.
    frame(&m_overhead);
    m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_renderer->drawItems().count(), 2);
}

// A static instance keeps its world matrix in a slot across frames and recomputes it only when
// marked dirty or when it has no slot. Released slots form a stack, and a new slot is taken only
// when that stack is empty.
TEST_F(MeshPassTest, StaticSlotsAreCachedAndReusedNewestReleasedFirst)
{
    frame(&m_overhead);
    StaticInstanceComponent caches[3];
    for (StaticInstanceComponent& cache : caches) {
        cache.isDynamic = false;
        m_renderer->addInstance(rigid({50, 0, 10}), &cache, nullptr, nullptr);
        EXPECT_FALSE(cache.cachedIsDirty);
    }
    EXPECT_EQ(caches[0].cacheIndex, 0);
    EXPECT_EQ(caches[2].cacheIndex, 2);
    EXPECT_EQ(m_renderer->instanceSlotCount(), 3);
    EXPECT_FLOAT_EQ(m_renderer->slotMatrices()[1](3, 0), 50.0f);

    // A clean slot is not recomputed: moving the bone moves nothing.
    InstanceComponent& moved = *m_instances[1];
    moved.dynamicSkeleton.modelPoses[0].translation.x = 60.0f;
    frame(&m_overhead);
    m_renderer->addInstance(moved, &caches[1], nullptr, nullptr);
    EXPECT_FLOAT_EQ(m_renderer->drawItems()[0].world(3, 0), 50.0f);

    // Released in the order 0, 2, so slot 2 is on top of the free list and is the next one given
    // out.
    m_renderer->releaseSlot(caches[0]);
    m_renderer->releaseSlot(caches[2]);
    EXPECT_EQ(caches[0].cacheIndex, -1);
    ASSERT_EQ(m_renderer->freeInstanceSlots().count(), 2);
    // Back without being marked dirty: it gets the slot released last, and its bounds afresh.
    frame(&m_overhead);
    m_renderer->addInstance(moved, &caches[0], nullptr, nullptr);
    EXPECT_EQ(caches[0].cacheIndex, 2);
    // The cache was clean when its slot was released, yet the matrix shows the bone's new place,
    // 60. A slot taken over may hold another instance's matrix, so getting one has to force the
    // computation.
    EXPECT_FLOAT_EQ(m_renderer->slotMatrices()[2](3, 0), 60.0f);
    EXPECT_EQ(m_renderer->instanceSlotCount(), 3);
}

// An instance that was culled last frame has previous poses from some older frame, and using them
// would give a false jump in the motion. They are therefore overwritten with the current ones on
// its return.
TEST_F(MeshPassTest, TheFirstFrameAfterCullingHasNoSkeletalMotion)
{
    InstanceComponent& instance = skinned({50, 0, 10}, 2.0f);
    HideComponent hide;
    hide.isOpacityHidingEnabled = false;
    hide.isVerticalHidingEnabled = true;
    hide.hideValue = 0.5f;
    // Stands for having been culled last frame; addInstance() reads the flag before it writes the
    // new result.
    instance.isCulled = true;
    frame(&m_overhead);
    m_renderer->addInstance(instance, nullptr, nullptr, &hide);
    ASSERT_EQ(instance.dynamicSkeleton.previousPoses.count(), 1);
    // Copied with the sink offset (-0.5) added.
    EXPECT_FLOAT_EQ(instance.dynamicSkeleton.previousPoses[0].translation.z, 9.5f);

    // Visible last frame: the previous poses stay for motion, until the pass refreshes them.
    instance.dynamicSkeleton.modelPoses[0].translation.z = 12.0f;
    frame(&m_overhead);
    m_renderer->addInstance(instance, nullptr, nullptr, &hide);
    EXPECT_FLOAT_EQ(instance.dynamicSkeleton.previousPoses[0].translation.z, 9.5f);
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    // The refresh after the pass works through the entries of the lists, so the instance has to be
    // collected before refreshPreviousPoses() can reach it. The refreshed height is 12 - 0.5 =
    // 11.5, with the sink included as it was in the first copy.
    m_renderer->collectDrawEntries(MeshRenderer::Pass::GBuffer, viewProjection);
    ASSERT_EQ(m_renderer->opaqueEntries().count(), 1);
    m_renderer->refreshPreviousPoses();
    EXPECT_FLOAT_EQ(instance.dynamicSkeleton.previousPoses[0].translation.z, 11.5f);

    // Without history every frame copies.
    m_renderer->keepPoseHistory = false;
    instance.dynamicSkeleton.modelPoses[0].translation.z = 20.0f;
    frame(&m_overhead);
    // No HideComponent is passed this time, so there is no sink in the copied pose and it is
    // exactly 20.
    m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(instance.dynamicSkeleton.previousPoses[0].translation.z, 20.0f);
}

// Items are culled twice: once against the caster volume when they are added, and again against
// the matrix of each pass. All five get past the first test, then the one at z = 200 and the
// sphere 80 to the side fall out of the second, leaving two opaque entries and one alpha-tested.
TEST_F(MeshPassTest, EachPassCullsItemsIntoTheOpaqueAndAlphaTestedLists)
{
    frame(&m_overhead);
    InstanceComponent& opaque = rigid({50, 0, 10});
    InstanceComponent& alpha = rigid({60, 0, 10});
    alpha.resolvedAssets[0]->alphaTexture = kj::makeShared<kj::Texture2D>();
    InstanceComponent& above = rigid({50, 0, 200});
    InstanceComponent& sphereBeside = skinned({50, 80, 10}, 5.0f);
    InstanceComponent& sphereTouching = skinned({50, 30, 10}, 5.0f);
    for (InstanceComponent* instance : {&opaque, &alpha, &above, &sphereBeside, &sphereTouching}) {
        instance->isScreenAreaBasedCullingEnabled = false;
        m_renderer->addInstance(*instance, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(m_renderer->drawItems().count(), 5);
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    m_renderer->collectDrawEntries(MeshRenderer::Pass::ShadowMap, viewProjection);
    ASSERT_EQ(m_renderer->opaqueEntries().count(), 2);
    // The entries are in the order the instances were added because sortDrawEntries() was not
    // called; after a sort their places would depend on addresses.
    EXPECT_EQ(m_renderer->opaqueEntries()[0].part, opaque.resolvedAssets[0]);
    EXPECT_EQ(m_renderer->opaqueEntries()[1].part, sphereTouching.resolvedAssets[0]);
    EXPECT_STREQ(m_renderer->opaqueEntries()[0].effect->name.cStr(), "Render_ShadowMap");
    ASSERT_EQ(m_renderer->alphaTestedEntries().count(), 1);
    EXPECT_STREQ(m_renderer->alphaTestedEntries()[0].effect->name.cStr(), "Render_ShadowMapAlphaTest");
    m_renderer->clearDrawEntries();
    EXPECT_TRUE(m_renderer->opaqueEntries().isEmpty() && m_renderer->alphaTestedEntries().isEmpty());
}

// With an occlusion (here: boxes wholly past x = 50 are hidden) the items it hides are kept
// apart, undrawn, and still have their previous poses refreshed. Leaves are tested widened by
// their sway (none without the wind), skinned parts not at all; without an occlusion all draw.
TEST_F(MeshPassTest, ItemsTheOcclusionHidesAreKeptApartTheirPosesStillRefreshed)
{
    frame(&m_overhead);
    AssetData* leaves = newAsset();
    leaves->specialShader = SpecialShader::Leaves;
    InstanceComponent& near = drawing(newAsset(), {40, 0, 10});
    InstanceComponent& far = drawing(newAsset(), {60, 0, 10});
    // The box of the tree starts at x = 50.5, just past the limit. With a greatest height of 0.5,
    // a wind of 100 moves it by 100 × 0.5 / 50 = 1, so the widened box starts below 50 and the
    // tree is drawn.
    InstanceComponent& tree = drawing(leaves, {51, 0, 10}); // sways up to 1 at a wind of 100
    InstanceComponent& walker = drawing(skinnedPart(2), {70, 0, 10});
    for (InstanceComponent* instance : {&near, &far, &tree, &walker})
        m_renderer->addInstance(*instance, nullptr, nullptr, nullptr);
    far.dynamicSkeleton.modelPoses[0].translation.z = 11.0f; // moved since its item was made

    std::vector<float> asked;
    MeshOcclusion occlusion;
    // Records each question as well as answering it, so the test can also tell which parts were
    // not asked about. The near box starts at 39.5 and the far one at 59.5.
    occlusion.isBoxHidden = [&](const kj::Vector3<float>& lo, const kj::Vector3<float>&) {
        asked.push_back(lo.x);
        return lo.x > 50.0f;
    };
    const kj::Vector3<float> calm{0.0f, 0.0f, 0.0f}, windy{100.0f, 0.0f, 0.0f};
    struct Case {
        const char* what;
        const MeshOcclusion* occlusion;
        const kj::Vector3<float>* wind;
        std::vector<const InstanceComponent*> hidden;
        size_t asked;
    };
    // A null wind and a wind of zero differ. Without a wind the box of the leaves is unknown, so
    // the tree is drawn unasked and 2 boxes are tested; in a calm its box is known and starts past
    // 50, so 3 are tested and the tree is hidden too. The skinned walker is not asked about in any
    // case.
    const Case cases[] = {
        {"no occlusion", nullptr, nullptr, {}, 0},
        {"no wind", &occlusion, nullptr, {&far}, 2},
        {"calm", &occlusion, &calm, {&far, &tree}, 3},
        {"windy", &occlusion, &windy, {&far}, 3},
    };
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        occlusion.wind = c.wind;
        m_renderer->clearDrawEntries();
        // Put back to the old height before each case, so that finding 11 afterwards proves that
        // this case's refresh wrote it, even where the far instance was hidden.
        far.dynamicSkeleton.previousPoses[0].translation.z = 10.0f;
        m_renderer->collectDrawEntries(MeshRenderer::Pass::GBuffer, viewProjection, c.occlusion);
        m_renderer->sortDrawEntries();
        EXPECT_EQ(asked.size(), c.asked);
        std::vector<const InstanceComponent*> hidden;
        for (const MeshDrawEntry& entry : m_renderer->hiddenEntries())
            hidden.push_back(entry.item->instance);
        std::vector<const InstanceComponent*> expected = c.hidden;
        // Neither list promises an order, so both are sorted by address and compared as sets.
        std::sort(hidden.begin(), hidden.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hidden, expected);
        // Hidden and drawn entries together must make up all four instances, so none is lost or
        // listed twice.
        EXPECT_EQ(m_renderer->opaqueEntries().count() + hidden.size(), 4u);
        for (const MeshDrawEntry& entry : m_renderer->opaqueEntries())
            EXPECT_EQ(std::count(hidden.begin(), hidden.end(), entry.item->instance), 0);
        m_renderer->refreshPreviousPoses();
        EXPECT_EQ(far.dynamicSkeleton.previousPoses[0].translation.z, 11.0f);
    }
    m_renderer->clearDrawEntries();
    EXPECT_TRUE(m_renderer->hiddenEntries().isEmpty());
}

// The hidden entries leave the lists after the sort, which is not stable: the others keep the
// order they have when the hidden ones are sorted with them.
TEST_F(MeshPassTest, HiddenEntriesLeaveTheListsAfterTheSortTheOthersKeepItsOrder)
{
    frame(&m_overhead);
    AssetData* parts[3] = {newAsset(), newAsset(), newAsset()};
    for (int32_t i = 0; i < 90; ++i)
        m_renderer->addInstance(
            drawing(parts[(i * 7) % 3], {40.0f + float(i % 23), float(i % 5), 10}), nullptr,
            nullptr, nullptr);
    MeshOcclusion occlusion;
    occlusion.isBoxHidden = [](const kj::Vector3<float>& lo, const kj::Vector3<float>&) {
        return int32_t(lo.x) % 3 == 0;
    };
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    // Both runs use the same draw items, since no new frame is started between them, so the item
    // pointers in the two results can be compared directly.
    auto sorted = [&](const MeshOcclusion* with) {
        m_renderer->clearDrawEntries();
        m_renderer->collectDrawEntries(MeshRenderer::Pass::GBuffer, viewProjection, with);
        m_renderer->sortDrawEntries();
        std::vector<const MeshDrawItem*> items;
        for (const MeshDrawEntry& entry : m_renderer->opaqueEntries())
            items.push_back(entry.item);
        return items;
    };
    std::vector<const MeshDrawItem*> expected;
    // Applies the occlusion's rule to the item itself: the box starts 0.5 before the item's x, so
    // an item at 40 gives 39.5, cut to 39, which divides by 3 and is hidden.
    for (const MeshDrawItem* item : sorted(nullptr))
        if (int32_t(item->world(3, 0) - 0.5f) % 3 != 0)
            expected.push_back(item);
    const std::vector<const MeshDrawItem*> kept = sorted(&occlusion);
    EXPECT_EQ(m_renderer->hiddenEntries().count(), 90 - int32_t(expected.size()));
    EXPECT_EQ(kept, expected);
}

// The box every vertex of a part lies in: its own box through the item's matrix (turned, scaled,
// moved), for leaves widened in x and y by the wind times a fiftieth of the part's greatest
// model height (with a little room); unknown for skinned parts, eyes and leaves without wind.
TEST(DrawnBox, PlacedPartBoxesLeavesWidenedBySwayOthersUnknown)
{
    AssetData part;
    part.aabb.center = {1.0f, 0.0f, 2.0f};
    part.aabb.halfExtents = {1.0f, 2.0f, 3.0f};
    MeshDrawItem item;
    item.part = &part;
    // A quarter turn about z (x to y), scaled by 2, moved to (10, 20, 30).
    item.world = kj::Matrix44{};
    item.world(0, 0) = 0.0f;
    item.world(0, 1) = 2.0f;
    item.world(1, 0) = -2.0f;
    item.world(1, 1) = 0.0f;
    item.world(2, 2) = 2.0f;
    item.world(3, 0) = 10.0f;
    item.world(3, 1) = 20.0f;
    item.world(3, 2) = 30.0f;
    // The z part of the wind must have no effect, and the negative y part must widen the box on
    // both sides just as a positive one would.
    const kj::Vector3<float> wind{3.0f, -4.0f, 9.0f};
    struct Case {
        const char* what;
        SpecialShader shader;
        int32_t bonesPerVertex;
        const kj::Vector3<float>* wind;
        bool known;
        kj::Vector3<float> lo, hi;
    };
    // Placed: x from 10 - 4 = 6 to 14, y from 22 - 2 to 24, z from 34 - 6 to 40; the sway at a
    // model height of 5 is 0.3 (x) and 0.4 (y), with 1 % and 0.01 more.
    const Case cases[] = {
        {"rigid", SpecialShader::Last, 0, nullptr, true, {6.0f, 20.0f, 28.0f},
         {14.0f, 24.0f, 40.0f}},
        {"rigid in wind", SpecialShader::Rim, 0, &wind, true, {6.0f, 20.0f, 28.0f},
         {14.0f, 24.0f, 40.0f}},
        {"leaves", SpecialShader::Leaves, 0, &wind, true, {5.687f, 19.586f, 28.0f},
         {14.313f, 24.414f, 40.0f}},
        {"leaves without wind", SpecialShader::Leaves, 0, nullptr, false, {}, {}},
        {"skinned", SpecialShader::Last, 2, &wind, false, {}, {}},
        {"eyes", SpecialShader::Eyes, 0, &wind, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part.specialShader = c.shader;
        part.skinningInfo.bonePerVertex = c.bonesPerVertex;
        kj::Vector3<float> lo, hi;
        ASSERT_EQ(findDrawnBox(item, c.wind, lo, hi), c.known);
        // Where the box is unknown, lo and hi carry no result and are not compared.
        if (!c.known)
            continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&lo.x)[k], (&c.lo.x)[k], 1e-4f) << k;
            EXPECT_NEAR((&hi.x)[k], (&c.hi.x)[k], 1e-4f) << k;
        }
    }
}

TEST_F(MeshPassTest, DrawItemsPastTheirReserveAreDroppedAndLoggedOnce)
{
    frame(&m_overhead);
    InstanceComponent& instance = rigid({50, 0, 10});
    // One instance now draws the same part 100 times, so few calls are needed to fill the reserve.
    for (int32_t i = 0; i < 99; ++i)
        instance.resolvedAssets.append(instance.resolvedAssets[0]);
    testing::internal::CaptureStderr();
    // The integer division can cut off up to 99 items; two extra rounds make sure the reserve is
    // passed by more than one whole instance.
    for (int32_t i = 0; i < MeshRenderer::kMaxDrawItems / 100 + 2; ++i)
        m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_renderer->drawItems().count(), MeshRenderer::kMaxDrawItems);
    // The unchanged capacity shows that the array was not grown. Draw entries point at the items,
    // and a reallocation would leave those pointers dangling.
    EXPECT_EQ(m_renderer->drawItems().capacity(), MeshRenderer::kMaxDrawItems);
    EXPECT_NE(log.find("mesh draw items"), std::string::npos);
    // The first and the last match are the same, so the message occurs once. The check above is
    // needed with it, because both searches would also agree if the message were absent.
    EXPECT_EQ(log.find("mesh draw items"), log.rfind("mesh draw items"));
}

TEST_F(MeshPassTest, StaticInstancesPastTheSlotReserveGetNoSlotAndNoItems)
{
    frame(&m_overhead);
    InstanceComponent& instance = rigid({50, 0, 10});
    instance.isScreenAreaBasedCullingEnabled = false;
    // Two more than there are slots, so the failure happens twice and the log check can tell one
    // message from one per failure.
    std::vector<StaticInstanceComponent> caches(MeshRenderer::kMaxInstanceSlots + 2);
    testing::internal::CaptureStderr();
    for (StaticInstanceComponent& cache : caches) {
        cache.isDynamic = false;
        m_renderer->addInstance(instance, &cache, nullptr, nullptr);
        // Starts a new frame whenever the item list is full, so the item reserve does not
        // interfere. The slots survive this, which lets their number build up over several frames.
        if (m_renderer->drawItems().count() >= MeshRenderer::kMaxDrawItems)
            frame(&m_overhead);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_renderer->instanceSlotCount(), MeshRenderer::kMaxInstanceSlots);
    EXPECT_EQ(m_renderer->slotMatrices().count(), MeshRenderer::kMaxInstanceSlots);
    EXPECT_EQ(caches.back().cacheIndex, -1);
    // Still dirty, so the instance will ask again the next time it is added, as the last step of
    // this test does.
    EXPECT_TRUE(caches.back().cachedIsDirty);
    EXPECT_EQ(log.find("static instance slots"), log.rfind("static instance slots"));
    EXPECT_NE(log.find("static instance slots"), std::string::npos);
    // A released slot goes to the next one waiting.
    m_renderer->releaseSlot(caches[5]);
    m_renderer->addInstance(instance, &caches.back(), nullptr, nullptr);
    EXPECT_EQ(caches.back().cacheIndex, 5);
}

// Column c of m as stored in a record: (m0c, m1c, m2c, m3c).
void expectColumns(const float* stored, const kj::Matrix44& m, int columns, const char* what)
{
    // A record stores 4 floats per column. Three columns are enough for a matrix without a
    // projection, whose last column is always (0, 0, 0, 1); a projected one needs all four.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(stored[4 * c + r], m(r, c), 1e-3f) << what << " column " << c << " row " << r;
}

TEST_F(MeshPassTest, WithNothingToDrawTheWaterRecordTakesSlotZero)
{
    frame(&m_overhead);
    WaterTerrainRenderData water;
    water.centreX = 12.0f;
    water.centreY = -3.0f;
    water.waterHeight = 4.5f;
    // No instance takes a slot, so the index returned is 0 and the water record goes there; the
    // buffer held -7 before, so the three values were written by this call.
    EXPECT_EQ(writeBatches(water), 0);
    EXPECT_TRUE(m_renderer->instancedDrawRecords().isEmpty());
    EXPECT_EQ(slot(0)[0], 12.0f);
    EXPECT_EQ(slot(0)[1], -3.0f);
    EXPECT_EQ(slot(0)[2], 4.5f);
    EXPECT_EQ(m_opacityCount, 0);
}

// A record holds 12 floats of the current object-to-view matrix, followed by 16 of the previous
// one. The static part pairs its one world matrix with the previous view, while a bone goes
// through its previous pose and the previous view-projection.
TEST_F(MeshPassTest, TransformRecordsHoldTheObjectToViewAndPreviousMatrices)
{
    // Two clearly different matrices, so that using one in place of the other, or the current view
    // in place of either, is caught.
    m_renderer->previousView.translation({1.0f, 2.0f, 3.0f});
    m_renderer->previousViewProjection.scale({2.0f, 2.0f, 2.0f});
    frame(&m_overhead);
    StaticInstanceComponent cache;
    cache.isDynamic = false;
    AssetData* rigidPart = newAsset();
    InstanceComponent& still = drawing(rigidPart, {50, 0, 10});
    m_renderer->addInstance(still, &cache, nullptr, nullptr);
    AssetData* skin = skinnedPart(3);
    HideComponent sink;
    sink.isOpacityHidingEnabled = false;
    sink.isVerticalHidingEnabled = true;
    sink.hideValue = 0.5f;
    InstanceComponent& moving = drawing(skin, {40, 0, 10}, 3);
    m_renderer->addInstance(moving, nullptr, nullptr, &sink);
    // One slot for the rigid part and one for each of the 3 bones of the skinned part.
    EXPECT_EQ(writeBatches(), 4);
    ASSERT_EQ(m_renderer->instancedDrawRecords().count(), 2);

    // Find which record holds which part; the order follows the sort by addresses.
    for (const InstancedDrawRecord& record : m_renderer->instancedDrawRecords()) {
        if (record.part == rigidPart) {
            EXPECT_EQ(record.boneCount, 1);
            const kj::Matrix44& world = m_renderer->slotMatrices()[cache.cacheIndex];
            expectColumns(slot(record.startIndex), kj::multiply(world, m_camera.view), 3, "static current");
            expectColumns(slot(record.startIndex) + 12, kj::multiply(world, m_renderer->previousView), 4,
                          "static previous");
        } else {
            ASSERT_EQ(record.part, skin);
            EXPECT_EQ(record.boneCount, 3);
            const float offset = -0.5f;
            for (int32_t b = 0; b < 3; ++b) {
                BonePose pose = moving.dynamicSkeleton.modelPoses[b];
                const BonePose previousPose = moving.dynamicSkeleton.previousPoses[b];
                EXPECT_FLOAT_EQ(previousPose.translation.z, pose.translation.z + offset);
                // The sink is added to the current pose only. The previous poses already had it
                // added when they were copied, so adding it again would count it twice.
                pose.translation.z += offset;
                const kj::Matrix44& bind = skin->skinningInfo.invBindPoses[b];
                expectColumns(slot(record.startIndex + b),
                              kj::multiply(kj::multiply(bind, poseMatrix(pose)), m_camera.view), 3, "bone current");
                expectColumns(slot(record.startIndex + b) + 12,
                              kj::multiply(kj::multiply(bind, poseMatrix(previousPose)),
                                           m_renderer->previousViewProjection),
                              4, "bone previous");
            }
        }
    }
}

// The ten transforms take slots 0 to 9 and the ten eye records slots 10 to 19, so a run of eyes
// uses two slots for each instance and anything after it must start past both blocks.
TEST_F(MeshPassTest, ARunOfEyesKeepsItsEyeRecordsAfterItsTransforms)
{
    frame(&m_overhead);
    AssetData* eyes = newAsset();
    eyes->specialShader = SpecialShader::Eyes;
    for (int32_t i = 0; i < 10; ++i)
        m_renderer->addInstance(drawing(eyes, {50, float(i), 10}), nullptr, nullptr, nullptr);
    EXPECT_EQ(writeBatches(), 20);
    ASSERT_EQ(m_renderer->instancedDrawRecords().count(), 1);
    const InstancedDrawRecord& record = m_renderer->instancedDrawRecords()[0];
    EXPECT_EQ(record.startIndex, 0);
    EXPECT_EQ(record.instanceCount, 10);
    EXPECT_STREQ(record.effect->name.cStr(), "Render_GBufferEyes");
    for (int32_t j = 10; j < 20; ++j) {
        const float expected[8] = {0, 0, 1, 1, 0, 0, 0, 0};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(slot(j)[k], expected[k]) << "slot " << j;
    }
}

// Opacities are written for a run as a whole. Three opaque instances need none; as soon as the run
// is faded it writes one for each instance. With 8000 places already used, a run of 300 does not
// fit and writes nothing at all, so the count stays at 8000.
TEST_F(MeshPassTest, OpacitiesAreWrittenForFadedRunsThatFit)
{
    struct Case {
        const char* what;
        int32_t before; // faded instances of an earlier run
        int32_t count;
        float smallest;
        int32_t written;
    };
    const Case cases[] = {
        {"all opaque", 0, 3, 1.0f, 0},
        {"one at half", 0, 3, 0.5f, 3},
        {"past the opacity room", 8000, 300, 0.5f, 8000},
    };
    for (const Case& c : cases) {
        frame(&m_overhead);
        HideComponent half;
        // Opacity is 1 minus the hide value, so the one called quarter gives the 0.75 expected
        // below, and half gives 0.5.
        half.hideValue = 0.5f;
        AssetData* early = newAsset();
        for (int32_t i = 0; i < c.before; ++i)
            m_renderer->addInstance(drawing(early, {50, 0, 10}), nullptr, nullptr, &half);
        // A run shares its effect, so its instances are all faded or all opaque; this one goes in
        // the alpha-tested list, written after the opaque one.
        AssetData* part = newAsset();
        part->alphaTexture = kj::makeShared<kj::Texture2D>();
        HideComponent quarter, none;
        quarter.hideValue = 0.25f;
        none.isOpacityHidingEnabled = false;
        const bool faded = c.smallest < 1.0f;
        for (int32_t i = 0; i < c.count; ++i)
            m_renderer->addInstance(drawing(part, {50, 0, 10}), nullptr, nullptr, !faded ? &none : i == 1 ? &half : &quarter);
        writeBatches();
        EXPECT_EQ(m_opacityCount, c.written) << c.what;
        // Only a run whose opacities were all written has a usable index, so the case that runs
        // out of room is left out of this check.
        for (const InstancedDrawRecord& record : m_renderer->instancedDrawRecords())
            if (record.part == part && c.written == c.count) {
                EXPECT_EQ(m_opacities[size_t(record.opacityIndex)], 0.75f) << c.what;
                EXPECT_EQ(m_opacities[size_t(record.opacityIndex) + 1], 0.5f) << c.what;
            }
    }
}

// With 37,448 slots, the two possible orders end differently: 156 × 240 = 37,440 leaves 8, too few
// for 16 bones, while 16 + 155 × 240 = 37,216 leaves 232, too few for another 240. Either way 156
// opaque instances are written and at least one slot is left for the leaf.
TEST_F(MeshPassTest, AListThatRunsOutOfSlotsStopsAndTheNextListIsStillWritten)
{
    frame(&m_overhead);
    // 156 instances of 240 bones fill 37,440 slots: 16 more bones do not fit in the 8 left, and
    // with the 16 first, the last of the 240 does not.
    AssetData* big = skinnedPart(240);
    // Each instance has 200 poses for 240 bones, which is enough because the bone ids of
    // skinnedPart() wrap at 200.
    for (int32_t i = 0; i < 156; ++i)
        m_renderer->addInstance(drawing(big, {50, 0, 10}, 200), nullptr, nullptr, nullptr);
    AssetData* sixteen = skinnedPart(16);
    m_renderer->addInstance(drawing(sixteen, {50, 0, 10}, 16), nullptr, nullptr, nullptr);
    AssetData* leaf = newAsset();
    leaf->alphaTexture = kj::makeShared<kj::Texture2D>();
    m_renderer->addInstance(drawing(leaf, {50, 0, 10}), nullptr, nullptr, nullptr);
    WaterTerrainRenderData water;
    water.waterHeight = 2.0f;
    testing::internal::CaptureStderr();
    const int32_t next = writeBatches(water);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("transforms are full"), std::string::npos);
    // Whichever part the sort puts first, the opaque list stops at the first run that does not
    // fit, and the leaf of the second list follows it.
    const auto& records = m_renderer->instancedDrawRecords();
    ASSERT_GE(records.count(), 2);
    int32_t opaqueSlots = 0, opaqueInstances = 0;
    // The last record belongs to the leaf, so the loop stops before it. Each start index must
    // equal the slots used so far, which shows that there are no gaps or overlaps.
    for (int32_t r = 0; r + 1 < records.count(); ++r) {
        EXPECT_EQ(records[r].startIndex, opaqueSlots);
        opaqueSlots += records[r].instanceCount * records[r].boneCount;
        opaqueInstances += records[r].instanceCount;
    }
    EXPECT_EQ(opaqueInstances, 156) << "one instance of the 157 does not fit";
    EXPECT_GT(opaqueSlots + 240, MeshRenderer::kInstanceTransformSlots);
    EXPECT_EQ(records.last().part, leaf);
    EXPECT_EQ(records.last().startIndex, opaqueSlots);
    // The leaf takes a single slot, and the water record follows directly after it even though the
    // opaque list was cut short.
    EXPECT_EQ(next, opaqueSlots + 1);
    EXPECT_EQ(slot(next)[2], 2.0f);
}

// A shadow record is 12 floats, the first three columns of world times light matrix, with no
// previous matrix. The camera's view-projection serves as the light's here, as any matrix will do
// for the comparison.
TEST_F(MeshPassTest, ShadowRecordsHoldTheObjectToLightMatrixOnly)
{
    frame(&m_overhead);
    AssetData* part = newAsset();
    InstanceComponent& instance = drawing(part, {50, 0, 10});
    m_renderer->addInstance(instance, nullptr, nullptr, nullptr);
    kj::Matrix44 viewProjection;
    m_camera.getBiasedViewProjection(viewProjection);
    m_renderer->collectDrawEntries(MeshRenderer::Pass::ShadowMap, viewProjection);
    std::vector<float> records(size_t(MeshRenderer::kShadowRecords) * MeshRenderer::kShadowRecordFloats);
    EXPECT_EQ(m_renderer->writeShadowInstanceBatches(records.data(), viewProjection), 1);
    expectColumns(records.data(), kj::multiply(m_renderer->drawItems()[0].world, viewProjection), 3, "shadow");
}

TEST(DrawEntryOrder, EffectAscendingThenPartDescending)
{
    // These are made-up addresses used only for their order; the comparison looks at the pointers
    // and must not follow them.
    auto* e = reinterpret_cast<kj::RenderEffect*>(uintptr_t(0x1000));
    auto* f = reinterpret_cast<kj::RenderEffect*>(uintptr_t(0x2000));
    auto* p = reinterpret_cast<const AssetData*>(uintptr_t(0x100));
    auto* q = reinterpret_cast<const AssetData*>(uintptr_t(0x200));
    // The effect decides first: e comes before f although its part q has the higher address, which
    // among equal effects would also put it first. The checks below hold the effect equal to see
    // the part's order alone.
    EXPECT_LT(compareDrawEntries({e, q, nullptr}, {f, p, nullptr}), 0);
    EXPECT_LT(compareDrawEntries({e, q, nullptr}, {e, p, nullptr}), 0);
    EXPECT_GT(compareDrawEntries({e, p, nullptr}, {e, q, nullptr}), 0);
    EXPECT_EQ(compareDrawEntries({e, p, nullptr}, {e, p, nullptr}), 0);
}

// The bone names come from the skeleton of the root asset, and the index of the name found picks
// the pose. "Foot_L" lies inside the name at index 1, whose pose is at 3 + 0.01.
TEST_F(MeshPassTest, BonePositionsAreFoundByPartOfTheirName)
{
    InstanceComponent& instance = drawing(newAsset(), {1, 2, 3}, 3);
    auto skeleton = kj::makeShared<StaticSkeleton>();
    skeleton->boneNames = {kj::String("Root"), kj::String("Bip_Foot_L_End"), kj::String("Hand_R")};
    instance.asset->staticSkeleton = skeleton;
    const kj::Vector3<float> foot = findBonePosition(&instance, "Foot_L");
    EXPECT_FLOAT_EQ(foot.z, 3.01f);
    // No name contains this text, so the result is the zero vector. A caller cannot tell that from
    // a bone that really is at the origin.
    const kj::Vector3<float> none = findBonePosition(&instance, "Master");
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    // "Hand_R" is still found at index 2, but only poses 0 and 1 are left, so the index is checked
    // against the poses and zero is returned, as it is for a null instance.
    instance.dynamicSkeleton.modelPoses.resize(2);
    EXPECT_EQ(findBonePosition(&instance, "Hand_R").z, 0.0f);
    EXPECT_EQ(findBonePosition(nullptr, "Root").z, 0.0f);
}

} // namespace
