// The camera uniforms: the temporal jitter and when it applies, the easing of the dialogue weight,
// the reconstruction constants (projInfo, uvProjInfo), the history reset of a camera cut and the
// values the block takes from the renderer.
#include "MeshRendererFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/GpuBuffer.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstring>

namespace {

using namespace renderertest;

// The tests divide the jitter by these numbers and compare block values with them. The sub-view
// case halves the width, so a viewport narrower than the client size set from them counts as a
// sub-view.
constexpr int32_t kScreenWidth = 1280;
constexpr int32_t kScreenHeight = 720;

// Each test changes the config, the camera or an entity, calls the helper setUp, and checks the
// copy of the uniform block that comes back. The lower-case setUp is that helper and may run many
// times in a test; the capitalised SetUp is the hook gtest runs once before it.
class CameraUniformsTest : public MeshRendererTest {
protected:
    void SetUp() override
    {
        // The base goes first: it starts the null renderer and creates m_renderer, which init
        // below needs.
        MeshRendererTest::SetUp();
        // cameraClientSize() hands out a reference to state that outlives the test, so the old
        // value is kept here and put back in TearDown.
        m_savedScreen = cameraClientSize();
        cameraClientSize() = {kScreenWidth, kScreenHeight};
        // Jitter needs both switches on. The tests flip them in m_config after init, which was
        // given its address, and expect the next setUp to follow.
        m_config.graphicsConfig.enableTemporalAA = true;
        m_config.graphicsConfig.enableScreenSpaceEffects = true;
        // Three different world sizes, so that a mixed-up axis shows in worldToMap and
        // worldmapToView.
        m_renderer->init(&m_config, kj::String("Marsh"), 2048.0f, 1024.0f, 400.0f);
        m_camera.setPerspective(0, 0, kScreenWidth, kScreenHeight, 0.5f, 800.0f, 60.0f);
        m_camera.position = {10.0f, 20.0f, 5.0f};
        m_camera.target = {40.0f, 60.0f, 2.0f};
        // Must follow the writes to position and target, since the expected values are worked out
        // from m_camera.view.
        m_camera.updateView();
    }
    void TearDown() override
    {
        cameraClientSize() = m_savedScreen;
        MeshRendererTest::TearDown();
    }

    // The block as the last call left it in the buffer's copy.
    CameraUniforms block()
    {
        // The contents are copied out while the buffer is mapped, so the result stays valid after
        // unmap and a test can compare it with a later block.
        kj::UniformBufferBase& buffer = **m_renderer->uniformBuffer(*kj::typeOf<CameraUniforms>());
        CameraUniforms out;
        std::memcpy(static_cast<void*>(&out), buffer.map(0, int32_t(sizeof(out))), sizeof(out));
        buffer.unmap(0, int32_t(sizeof(out)));
        return out;
    }
    // The weight lives in the light block, not in the camera block that setUp returns, so it has
    // its own reader. The value is taken before unmap, as the pointer belongs to the mapping.
    float dialogueWeight()
    {
        kj::UniformBufferBase& buffer = **m_renderer->uniformBuffer(*kj::typeOf<LightUniforms>());
        const float weight = static_cast<LightUniforms*>(buffer.map(0, int32_t(sizeof(LightUniforms))))->dialogueScreenWeight;
        buffer.unmap(0, int32_t(sizeof(LightUniforms)));
        return weight;
    }
    // Not a plain read: a call with the default pass also moves the dialogue weight one step and
    // uses up a pending camera cut. The number of calls in a test therefore matters.
    CameraUniforms setUp(int32_t mode = MeshRenderer::kLightingPass)
    {
        kj::Matrix44 viewProj;
        m_renderer->setupCameraUniforms(viewProj, m_camera, mode);
        return block();
    }
    // The frame number picks the jitter offset by its remainder modulo 4.
    static void setFrame(uint64_t frame) { RendererD3D11::state()->frameNumber = frame; }

    // The entity is looked up again after the commit, and the component returned belongs to it.
    // Tests write the fields through the raw pointer, which must not be used once TearDown has
    // shut the database down. The camera uses another id, so that one test can have both.
    static HUDComponent* makeHud()
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(1, "Hud");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new HUDComponent()));
        kj::EntityDatabase::getTransaction().commit();
        return kj::EntityDatabase::findEntity(1)->getComponent<HUDComponent>();
    }
    static CameraComponent* makeCamera()
    {
        kj::Entity* entity = kj::EntityDatabase::getTransaction().createEntity(2, "Camera");
        entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new CameraComponent()));
        kj::EntityDatabase::getTransaction().commit();
        return kj::EntityDatabase::findEntity(2)->getComponent<CameraComponent>();
    }

    CameraClientSize m_savedScreen;
    PerspectiveCamera m_camera;
};

// Compares bytes, with no tolerance: 0.0 and -0.0 count as different. That suits the checks here,
// which ask whether a matrix was carried over as it is, not whether two calculations agree.
bool sameMatrix(const kj::Matrix44& a, const kj::Matrix44& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(TemporalJitter, CyclesThroughFourSubPixelOffsetsInNormalisedUnits)
{
    // The four offsets add up to zero on both axes, so over a full cycle the picture is not
    // shifted. Each stays within half a pixel.
    const float offsets[4][2] = {{-0.125f, -0.375f}, {0.375f, -0.125f}, {0.125f, 0.375f}, {-0.375f, 0.125f}};
    // Nine frames cover two cycles and the start of a third: frame 5 takes offset 1, whose x is
    // 0.375 / 640, and frame 8 is back at offset 0.
    for (uint64_t frame = 0; frame < 9; ++frame) {
        const kj::Matrix44 jitter = computeTemporalJitter(640, 360, frame);
        // The offset sits in row 3, the translation row for row vectors, and each axis is divided
        // by its own size.
        EXPECT_FLOAT_EQ(jitter(3, 0), offsets[frame % 4][0] / 640.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(jitter(3, 1), offsets[frame % 4][1] / 360.0f) << "frame " << frame;
        EXPECT_EQ(jitter(3, 2), 0.0f);
        EXPECT_EQ(jitter(0, 0), 1.0f);
    }
}

TEST_F(CameraUniformsTest, AFullScreenCameraIsJitteredByAThirdOfThisFramesOffset)
{
    // 6 % 4 = 2 picks the offset (0.125, 0.375). A third of it gives x = 0.04125 / 1280 and y =
    // 0.12375 / 720.
    setFrame(6);
    const CameraUniforms u = setUp();
    const kj::Vector2<float> expected(0.33f * 0.125f / kScreenWidth, 0.33f * 0.375f / kScreenHeight);
    EXPECT_FLOAT_EQ(u.jitterTexelOffsetXY.x, expected.x);
    EXPECT_FLOAT_EQ(u.jitterTexelOffsetXY.y, expected.y);
    EXPECT_EQ(m_renderer->jitter, u.jitterTexelOffsetXY);
    EXPECT_EQ(u.frameNum, 1);
    // The jitter is published, not folded into the matrices.
    kj::Matrix44 biased;
    m_camera.getBiasedViewProjection(biased);
    // The tolerance grows with the entry: 1e-5 for a zero, 1e-3 for an entry of 99.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(u.viewProj.a[i], biased.a[i], 1e-5f * (1.0f + std::abs(biased.a[i]))) << i;
}

TEST_F(CameraUniformsTest, NoJitterWithoutTemporalAntiAliasingForSubViewsOrInADialogue)
{
    // Frame 1 has an offset that is not zero on either axis, so a zero below comes from the case
    // and not from the frame.
    setFrame(1);
    // The expected frameNum tells two groups apart: with either effect switch off it is 0, while a
    // sub-view or a dialogue loses the jitter but still has frameNum 1.
    struct Case {
        const char* what;
        bool temporal;
        bool screenSpace;
        int32_t width;
        bool dialogue;
        int32_t frameNum;
    };
    const Case cases[] = {
        {"temporal anti-aliasing off", false, true, kScreenWidth, false, 0},
        {"screen-space effects off", true, false, kScreenWidth, false, 0},
        {"a sub-view", true, true, kScreenWidth / 2, false, 1},
        {"a quest dialogue", true, true, kScreenWidth, true, 1},
    };
    HUDComponent* hud = makeHud();
    for (const Case& c : cases) {
        m_config.graphicsConfig.enableTemporalAA = c.temporal;
        m_config.graphicsConfig.enableScreenSpaceEffects = c.screenSpace;
        m_camera.viewport.width = c.width;
        // -1 means that no dialogue is focused; 7 is just an id that is not -1.
        hud->questDialogFocusedEntity = c.dialogue ? 7 : -1;
        // Filled with ones first, so the check passes only if the call really writes the zeros.
        m_renderer->jitter = {1.0f, 1.0f};
        const CameraUniforms u = setUp();
        EXPECT_EQ(u.jitterTexelOffsetXY, kj::Vector2<float>(0.0f, 0.0f)) << c.what;
        EXPECT_EQ(m_renderer->jitter, kj::Vector2<float>(0.0f, 0.0f)) << c.what;
        EXPECT_EQ(u.frameNum, c.frameNum) << c.what;
    }
    // On a frame whose parity flag is set there is no new history frame.
    m_renderer->frameParity = true;
    // The settings of the last case still hold and gave 1 there, so the 0 comes from the parity
    // flag alone.
    EXPECT_EQ(setUp().frameNum, 0);
}

TEST_F(CameraUniformsTest, TheDialogueWeightEasesUpQuicklyAndDownSlowlyOnlyWithTemporalAntiAliasing)
{
    HUDComponent* hud = makeHud();
    hud->questDialogFocusedEntity = 3;
    for (int i = 0; i < 10; ++i)
        setUp();
    // Ten calls from 0 at 0.016 each.
    EXPECT_NEAR(dialogueWeight(), 0.16f, 1e-5f);
    for (int i = 0; i < 100; ++i)
        setUp();
    // 0.16 + 100 * 0.016 would be 1.76, so the weight is held at exactly 1.
    EXPECT_EQ(dialogueWeight(), 1.0f);
    hud->questDialogFocusedEntity = -1;
    for (int i = 0; i < 10; ++i)
        setUp();
    // Ten calls take off 0.016 in all, or 0.0016 each: a tenth of the speed upwards.
    EXPECT_NEAR(dialogueWeight(), 0.984f, 1e-5f);
    m_config.graphicsConfig.enableTemporalAA = false;
    setUp();
    EXPECT_NEAR(dialogueWeight(), 0.984f, 1e-5f) << "stays put";
}

TEST_F(CameraUniformsTest, ProjInfoAndUvProjInfoRebuildViewPositionsFromPixelsAndDepth)
{
    // The edges of the frustum on the near plane. With a centred lens the offset terms of the
    // projection are zero; the second lens makes them 0.5 in x and -1/3 in y, so constants that
    // ignore them fail.
    struct Lens {
        const char* what;
        float left, right, bottom, top;
    };
    const Lens lenses[] = {
        {"centred", -0.4f, 0.4f, -0.225f, 0.225f},
        {"off-centre", -0.2f, 0.6f, -0.3f, 0.15f},
    };
    // View-space points: z is negative in front of the camera, and all three lie between the near
    // and far planes.
    const kj::Vector3<float> points[] = {{3.0f, -2.0f, -20.0f}, {-40.0f, 15.0f, -300.0f}, {0.1f, 0.2f, -1.0f}};
    for (const Lens& lens : lenses) {
        m_camera.projection.frustum(lens.left, lens.right, lens.bottom, lens.top, 0.5f, 800.0f);
        const CameraUniforms u = setUp();
        for (const kj::Vector3<float>& p : points) {
            // Where the point lands: pixel coordinates (y down) and texture coordinates.
            const kj::Matrix44& proj = m_camera.projection;
            // Row vector times matrix, for clip x, y and w. Clip z is left out because the
            // reconstruction starts from the view-space depth itself.
            const float cx = p.x * proj(0, 0) + p.y * proj(1, 0) + p.z * proj(2, 0) + proj(3, 0);
            const float cy = p.x * proj(0, 1) + p.y * proj(1, 1) + p.z * proj(2, 1) + proj(3, 1);
            const float cw = p.x * proj(0, 3) + p.y * proj(1, 3) + p.z * proj(2, 3) + proj(3, 3);
            // The centre of clip space, (0, 0), gives (0.5, 0.5) here and pixel index (639.5,
            // 359.5) below.
            const float u01 = (cx / cw + 1.0f) * 0.5f, v01 = (1.0f - cy / cw) * 0.5f;
            // projInfo takes the pixel's index, whose centre is half a pixel further.
            const float px = u01 * kScreenWidth - 0.5f, py = v01 * kScreenHeight - 0.5f;
            // The error grows with distance: about 0.03 is allowed at z = -300 and 0.0002 at z =
            // -1.
            const float tolerance = 1e-4f * std::abs(p.z) + 1e-4f;
            // Both sets must return the same point as depth * (scale * coordinate + bias). They
            // differ in the coordinate, so the bias of projInfo also has to hold the half pixel.
            EXPECT_NEAR(p.z * (u.projInfo.x * px + u.projInfo.z), p.x, tolerance) << lens.what;
            EXPECT_NEAR(p.z * (u.projInfo.y * py + u.projInfo.w), p.y, tolerance) << lens.what;
            EXPECT_NEAR(p.z * (u.uvProjInfo.x * u01 + u.uvProjInfo.z), p.x, tolerance) << lens.what;
            EXPECT_NEAR(p.z * (u.uvProjInfo.y * v01 + u.uvProjInfo.w), p.y, tolerance) << lens.what;
        }
    }
}

TEST_F(CameraUniformsTest, ACameraCutMakesThisFrameThePreviousOneOnce)
{
    CameraComponent* camera = makeCamera();
    kj::Matrix44 stale;
    stale.translation({1.0f, 2.0f, 3.0f});
    // A matrix no camera here produces, so it can be recognised when it comes back as
    // prevViewProj.
    m_renderer->previousViewProjection = stale;

    CameraUniforms u = setUp();
    EXPECT_TRUE(sameMatrix(u.prevViewProj, stale)) << "no cut: the history stays";

    camera->isCameraCut = true;
    u = setUp();
    // The call itself clears the flag, which is why the reset happens once.
    EXPECT_FALSE(camera->isCameraCut);
    EXPECT_TRUE(sameMatrix(u.prevViewProj, u.viewProj)) << "no motion on the first frame after a cut";
    EXPECT_TRUE(sameMatrix(u.prevView, u.view));
    EXPECT_TRUE(sameMatrix(u.prevProj, u.proj));
    EXPECT_TRUE(sameMatrix(m_renderer->previousViewProjection, u.viewProj));

    // Only the camera moves; the cut flag stays cleared. The previous matrix must then be the one
    // kept from the call before.
    m_camera.position = {0.0f, 0.0f, 50.0f};
    m_camera.updateView();
    u = setUp();
    EXPECT_FALSE(sameMatrix(u.prevViewProj, u.viewProj)) << "the next frame moves against the kept one";
}

// The frames whose view does not follow from the last one: the anti-aliasing history is dropped
// for them, and only for them (the pass that ends the frame clears the mark).
TEST_F(CameraUniformsTest, ACutAndTheDialoguesCloseUpOpeningOrClosingDropTheHistory)
{
    CameraComponent* camera = makeCamera();
    HUDComponent* hud = makeHud();
    // The rows are consecutive frames of one run, so their order matters: the close-up opens or
    // closes where the dialogue id differs from the row before.
    struct Case {
        const char* what;
        bool cut;
        int32_t dialogue;
        bool dropped;
    };
    const Case cases[] = {
        {"an ordinary frame", false, -1, false}, {"a camera cut", true, -1, true},
        {"the frame after it", false, -1, false}, {"the close-up opens", false, 7, true},
        {"the talk goes on", false, 7, false},    {"the close-up closes", false, -1, true},
        {"back in the world", false, -1, false},
    };
    for (const Case& c : cases) {
        camera->isCameraCut = c.cut;
        hud->questDialogFocusedEntity = c.dialogue;
        // Two passes make up a frame. The mark must still stand after the second, although the
        // first may already have used up the cut flag or noticed the change.
        setUp(MeshRenderer::kGBufferPass);
        setUp(MeshRenderer::kLightingPass);
        EXPECT_EQ(m_renderer->isHistoryDropped, c.dropped) << c.what;
        // Stands in for the pass that ends the frame; otherwise a mark would carry over into the
        // next row.
        m_renderer->isHistoryDropped = false;
    }
}

TEST_F(CameraUniformsTest, TheBlockTakesTheCameraTheClockAndTheRenderersFrameValues)
{
    m_renderer->frameParity = true;
    // The first argument is a time step: 100000.25 wraps to 0.25, and the next step of 1 gives
    // 1.25 with 0.25 as the previous time. The second argument comes back as
    // foliageRenderDistance.
    m_renderer->updateClock(100000.25f, 75.0f);
    m_renderer->updateClock(1.0f, 75.0f);
    m_renderer->playerOrigin = {1.0f, 2.0f, 3.0f};
    m_renderer->playerFootLeft = {4.0f, 5.0f, 6.0f};
    m_renderer->blueNoiseIndex = 9;
    m_renderer->playerFluteIntensity = 0.5f;
    m_renderer->previousJitter = {0.001f, -0.002f};

    const CameraUniforms u = setUp(MeshRenderer::kGBufferPass);
    EXPECT_NEAR(u.gameTime, 1.25f, 0.02f) << "modulo 100,000";
    EXPECT_NEAR(u.prevGameTime, 0.25f, 0.02f);
    EXPECT_EQ(u.gameTime_0_to_1, m_renderer->wrap01());
    EXPECT_EQ(u.prevGameTime_0_to_1, m_renderer->previousWrap01());
    EXPECT_EQ(u.gameTime_tau, m_renderer->wrapTau());
    EXPECT_EQ(u.foliageRenderDistance, 75.0f);
    EXPECT_EQ(u.playerOrigin, kj::Vector3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(u.playerFeetPositionLeft, kj::Vector3<float>(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(u.blueNoiseIndex, 9);
    EXPECT_EQ(u.playerFluteIntensity, 0.5f);
    EXPECT_EQ(u.prevJitterTexelOffsetXY, kj::Vector2<float>(0.001f, -0.002f));
    EXPECT_EQ(u.worldToMap, kj::Vector3<float>(1.0f / 2048.0f, 1.0f / 1024.0f, 1.0f / 400.0f));
    EXPECT_EQ(u.screenSize, kj::Vector2<float>(float(kScreenWidth), float(kScreenHeight)));
    EXPECT_EQ(u.nearPlane, 0.5f);
    EXPECT_EQ(u.farPlane, 800.0f);
    // far / (far - near) and near * far / (far - near), with near 0.5 and far 800.
    EXPECT_FLOAT_EQ(u.clipInfo.x, 800.0f / 799.5f);
    EXPECT_FLOAT_EQ(u.clipInfo.y, 400.0f / 799.5f);
    EXPECT_EQ(u.cameraPosition, m_camera.position);
    EXPECT_EQ(u.gameCameraPosition, m_camera.position);
    // The seed has no fixed value to compare with, so only its range is checked: an angle from 0
    // up to a full turn.
    EXPECT_GE(u.angleSeed, 0.0f);
    EXPECT_LT(u.angleSeed, 6.2831855f);
    EXPECT_LT(u.time, 1000.0f);
    // The world's up axis in view space, and the world map's corner (0, 0) at height 0.2.
    const kj::Vector3<float> up(m_camera.view(2, 0), m_camera.view(2, 1), m_camera.view(2, 2));
    EXPECT_NEAR(u.viewUp.x, up.x, 1e-6f);
    EXPECT_NEAR(u.viewUp.z, up.z, 1e-6f);
    kj::Matrix44 corner;
    corner.translation({0.0f, 0.0f, 0.2f});
    const kj::Matrix44 expected = kj::multiply(corner, m_camera.view);
    EXPECT_NEAR(u.worldmapToView(3, 0), expected(3, 0), 1e-4f);
    EXPECT_NEAR(u.worldmapToView(3, 2), expected(3, 2), 1e-4f);
    // Row 0 carries the world's width, so that map coordinate 1 lands 2048 units along x. The
    // larger numbers need the wider tolerance.
    EXPECT_NEAR(u.worldmapToView(0, 0), 2048.0f * m_camera.view(0, 0), 1e-2f);

    // A shadow pass from another camera keeps the main camera's position for the shaders.
    PerspectiveCamera shadow;
    shadow.setPerspective(0, 0, 512, 512, 1.0f, 200.0f, 40.0f);
    shadow.position = {-5.0f, -5.0f, 90.0f};
    shadow.target = {0.0f, 1.0f, 0.0f};
    shadow.updateView();
    kj::Matrix44 viewProj;
    // Called directly because setUp takes m_camera. The main camera's position checked below comes
    // from the earlier setUp call, so the order of the two matters.
    m_renderer->setupCameraUniforms(viewProj, shadow, MeshRenderer::kShadowPass);
    const CameraUniforms s = block();
    EXPECT_EQ(s.cameraPosition, shadow.position);
    EXPECT_EQ(s.gameCameraPosition, m_camera.position);
    EXPECT_EQ(s.screenSize, kj::Vector2<float>(512.0f, 512.0f));
}

} // namespace
