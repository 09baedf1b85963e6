// The lighting pass on OpenGL (llvmpipe) with the game's effects: a small scene (a checked floor,
// a ball and a wall) is ray-cast straight into the geometry buffer and the two-cascade shadow map
// by fixture effects, then lit by the sun, four point lights (one behind the camera) and the
// ambient light with ambient occlusion under the sky, and compared with the kept reference picture;
// and the same scene at night, lit by the flames of the game's campfire through the lighting
// pass's particle lights.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"
#include "RendererImageFixture.h"
#include "ShippedParticleTemplates.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "effects/ParticleSystem.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureData.h"
#include "engine/math/Random.h"
#include "engine/render/RendererD3D11.h"
#include "game/SharedViews.h"
#include "renderer/LightingBlocks.h"
#include "renderer/LightingPass.h"
#include "renderer/LightingSources.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// The render target, the cameras, the read-back buffers, the reference pictures and the pixel
// counts in the tests all use this size. Changing it means making new reference pictures.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

// The scene, shared by both fixture effects: the nearest hit along a unit ray, or -1.
const char* const kSceneSource = R"(
float hitBox(float3 o, float3 d, float3 lo, float3 hi, out float3 n)
{
    const float3 inv = 1.0 / d;
    const float3 a = (lo - o) * inv, b = (hi - o) * inv;
    const float3 near3 = min(a, b), far3 = max(a, b);
    const float tn = max(max(near3.x, near3.y), near3.z), tf = min(min(far3.x, far3.y), far3.z);
    n = near3.x == tn ? float3(-sign(d.x), 0, 0) : near3.y == tn ? float3(0, -sign(d.y), 0) : float3(0, 0, -sign(d.z));
    return tn <= tf && tn > 0 ? tn : -1;
}
float hitScene(float3 o, float3 d, out float3 normal, out float3 albedo)
{
    float best = 1e9;
    normal = float3(0, 0, 0);
    albedo = float3(0, 0, 0);
    if (d.z < -1e-5) {
        const float t = -o.z / d.z;
        const float3 p = o + d * t;
        if (abs(p.x) < 14 && abs(p.y) < 14) {
            best = t;
            normal = float3(0, 0, 1);
            albedo = fmod(floor(p.x * 0.5) + floor(p.y * 0.5) + 100, 2) < 1 ? float3(0.6, 0.6, 0.55) : float3(0.35, 0.45, 0.3);
        }
    }
    const float3 oc = o - float3(0, 0, 1);
    const float b = dot(oc, d), h = b * b - dot(oc, oc) + 1;
    if (h > 0 && -b - sqrt(h) > 0 && -b - sqrt(h) < best) {
        best = -b - sqrt(h);
        normal = normalize(o + d * best - float3(0, 0, 1));
        albedo = float3(0.8, 0.3, 0.2);
    }
    float3 wallNormal;
    const float w = hitBox(o, d, float3(3, -4, 0), float3(3.6, 4, 3), wallNormal);
    if (w > 0 && w < best) {
        best = w;
        normal = wallNormal;
        albedo = float3(0.5, 0.5, 0.7);
    }
    return best < 1e8 ? best : -1;
}
)";

// Builds the effects file. The same scene source goes into both ray-casting pixel shaders, so the
// picture and its shadows cannot show different scenes. scene_ps turns each pixel into a world ray
// through the inverse camera matrix and projects the hit back to get the depth the rasterizer
// would have written; a miss keeps depth 1. occluder_ps writes how far along the ray, from the
// map's near plane to its far plane, the first hit lies, as a share from 0 to 1.
std::string fixtureEffects()
{
    return std::string(R"(
RasterizerState noCull { CullMode = NONE }
DepthStencilState depthAlways { DepthEnable = TRUE  DepthWriteMask = TRUE  DepthFunc = ALWAYS }
BlendState opaque { BlendEnable[0] = FALSE  BlendEnable[1] = FALSE  BlendEnable[2] = FALSE  BlendEnable[3] = FALSE }
VertexShader screen_vs { Source = """
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = float4(input.position.xy, 0, 1);
    output.uv = input.uv;
    return output;
}
""" }
PixelShader scene_ps { Source = """
uniformbuffer CameraUniforms;
)") + kSceneSource + R"(
struct PsOut { float4 albedo : SV_Target0; float4 normal : SV_Target1; float id : SV_Target2; float2 motion : SV_Target3; float depth : SV_Depth; };
PsOut main(float4 position : SV_Position, float2 uv : TEXCOORD0)
{
    const float2 ndc = float2(uv.x * 2 - 1, 1 - uv.y * 2);
    float4 nearPoint = mul(u_invViewProj, float4(ndc, 0, 1));
    float4 farPoint = mul(u_invViewProj, float4(ndc, 1, 1));
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    float3 normal, albedo;
    const float3 d = normalize(farPoint.xyz - nearPoint.xyz);
    const float t = hitScene(nearPoint.xyz, d, normal, albedo);
    PsOut output;
    output.albedo = float4(albedo, 1);
    output.normal = float4(normal, 0.5);
    output.id = 0;
    output.motion = float2(0, 0);
    output.depth = 1;
    if (t > 0) {
        const float4 clip = mul(u_viewProj, float4(nearPoint.xyz + d * t, 1));
        output.depth = clip.z / clip.w;
    }
    return output;
}
""" }
// The shadow atlas: cascade i in the i-th part along u; u_viewToCookie and u_viewToCookieBlend
// carry the map-to-world matrices of cascades 0 and 1.
PixelShader occluder_ps { Source = """
uniformbuffer CascadeShadowUniforms;
)" + kSceneSource + R"(
float main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Depth
{
    const float4x4 toWorld = uv.x < 0.5 ? u_viewToCookie : u_viewToCookieBlend;
    float4 a = mul(toWorld, float4(uv, 0, 1));
    float4 b = mul(toWorld, float4(uv, 1, 1));
    a /= a.w;
    b /= b.w;
    float3 normal, albedo;
    const float span = length(b.xyz - a.xyz);
    const float t = hitScene(a.xyz, (b.xyz - a.xyz) / span, normal, albedo);
    return t > 0 ? saturate(t / span) : 1;
}
""" }
RenderEffect Test_SceneIntoGBuffer { rasterizerState = noCull  depthStencilState = depthAlways  blendState = opaque  vertexShader = screen_vs  pixelShader = scene_ps }
RenderEffect Test_SceneIntoShadowMap { rasterizerState = noCull  depthStencilState = depthAlways  blendState = opaque  vertexShader = screen_vs  pixelShader = occluder_ps }
// Stands in for the ambient occlusion: writes the colour the geometry-buffer record gives it.
PixelShader colour_probe_ps { Source = """
resourcebuffer GBufferResource;
SamplerState pointClamp { Filter = MIN_MAG_MIP_POINT; AddressU = CLAMP; AddressV = CLAMP; };
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return float4(u_color.SampleLevel(pointClamp, uv, 0).rgb, 1);
}
""" }
PixelShader white_ps { Source = """
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 { return float4(1, 1, 1, 1); }
""" }
PixelShader grey_ps { Source = """
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 { return float4(0.5, 0.5, 0.5, 1); }
""" }
RenderEffect Test_White { rasterizerState = noCull  depthStencilState = depthAlways  blendState = opaque  vertexShader = screen_vs  pixelShader = white_ps }
RenderEffect Test_Grey { rasterizerState = noCull  depthStencilState = depthAlways  blendState = opaque  vertexShader = screen_vs  pixelShader = grey_ps }
RenderEffect Test_ColourProbe { rasterizerState = noCull  depthStencilState = depthAlways  blendState = opaque  vertexShader = screen_vs  pixelShader = colour_probe_ps }
)";
}

// World to shadow atlas (u, v, depth) of cascade index of count, an orthographic view along the
// sun over a square of half size around centre.
kj::Matrix44 worldToAtlas(const kj::Vector3<float>& sun, const kj::Vector3<float>& centre, float half, int index,
                          int count)
{
    // The sun vector is the direction the light travels, so the eye stands 40 units back against
    // it. With the depth range of 1 to 80, the centre falls about halfway and the scene fits on
    // both sides of it.
    kj::Matrix44 view, ortho, atlas;
    view.lookAt(centre - sun * 40.0f, centre, {0.0f, 1.0f, 0.0f});
    ortho.orthographic(-half, half, -half, half, 1.0f, 80.0f);
    // Squeezes the cascade into its strip of the atlas. For index 0 of 2, u = 0.25 + 0.25 * x, so
    // x from -1 to 1 covers 0 to 0.5; for index 1 it covers 0.5 to 1. The negative y scale turns
    // the picture over, because v runs downwards.
    atlas.scaleTranslation({(float(index) + 0.5f) / float(count), 0.5f, 0.0f}, {0.5f / float(count), -0.5f, 1.0f});
    // Applied from left to right: world to view, to clip, to the depth range of the map, to the
    // atlas. The atlas step leaves depth alone, so the range has to be right before it.
    return kj::multiply(kj::multiply(kj::multiply(view, ortho), depthRangeMatrix()), atlas);
}

// Runs the lighting pass on a real device over a scene that needs no meshes. A test sets up the
// sun, calls fillScene to write the geometry buffer, the shadow map and the cascade matrices, runs
// renderLighting and then reads the named targets back as bytes. The picture size and the fixture
// scene are shared by all the tests here.
class LightingPassTest : public GameGraphicsGlTest {
protected:
    void SetUp() override
    {
        GameGraphicsGlTest::SetUp();
        // A skip in the base class returns from the base's SetUp alone, so it has to be checked
        // for here before the device is used.
        if (IsSkipped())
            return;
        loadPreset("Medium");
        // The file has to be in place before it is registered, and registering it needs the
        // resource manager, which is used here once init has succeeded.
        put("Effects/LightingFixture.kjfx", fixtureEffects());
        // Catches what the effect compiler prints, so that a failed assertion shows it in its
        // message.
        StderrCapture capture;
        ASSERT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
        m_graphics->resourceManager()->registerEffectFile("Effects/LightingFixture.kjfx");
        // Finding one of the fixture's effects shows that the file was read and registered.
        // Without this check a mistake in it would surface later as a failed lookup.
        ASSERT_TRUE(kj::getOrNullResource<kj::RenderEffect>("Test_SceneIntoShadowMap").hasValue()) << capture.take();
        // Registers the null texture under a second name, sharing the one resource, so that a
        // lookup of WorldHeight succeeds without any terrain.
        kj::registerResource<kj::Texture2D>(
            "WorldHeight", kj::getResource<kj::Texture2D>(kj::kNullTextureName).getCell()->resource);
        m_renderer = std::make_unique<MeshRenderer>();
        // The world is 64 by 64 units and 100 high. The terrain radiance test places its camera to
        // suit this map.
        m_renderer->init(&m_config, kj::String("Marsh"), 64.0f, 64.0f, 100.0f);
        m_target.reset(RendererD3D11::createColorBuffer(kWidth, kHeight, 1,
                                                        int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM),
                                                        int32_t(kj::ColorBufferFormat::Same),
                                                        int32_t(kj::ColorBufferFormat::Same)));
        kj::ColorBuffer* buffers[] = {m_target.get()};
        // The frame buffer is built on m_target's colour buffer and has no depth buffer. readBack
        // copies into it by this name.
        kj::registerResource<kj::FrameBuffer>("CopyTarget", kj::SharedPtr<kj::FrameBuffer>(
                                                                RendererD3D11::createFrameBuffer(1, buffers, nullptr, 0)));
        m_sphere = makeLightSphereGeometry(8, 12);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed assertion in SetUp, so the device, the
        // graphics object and the resource manager may not exist and are checked before use.
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        // The CopyTarget frame buffer refers to m_target, so it is dropped before m_target is. The
        // sphere and the renderer likewise go before the graphics object shuts down.
        kj::clearResources<kj::FrameBuffer>();
        m_sphere = kj::SharedPtr<kj::GeometryBase>();
        m_renderer.reset();
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        kj::clearResources<kj::Texture2D>();
        m_target.reset();
        GameGraphicsGlTest::TearDown();
    }

    // Ray-casts the scene into the geometry buffer and the shadow map for camera and setup.
    void fillScene(const PerspectiveCamera& camera, LightingSetup& setup)
    {
        // The first cascade is a square of 18 units around the near part of the scene. The second
        // is 36 units wide around the origin and takes in the whole floor, which ends at 14 units
        // on each side.
        const kj::Vector3<float> centres[2] = {{-3.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        const float halves[2] = {9.0f, 18.0f};
        kj::Matrix44 mapToWorld[2];
        const kj::Matrix44 viewToWorld = camera.view.inverse();
        setup.cascadeCount = 2;
        setup.shadowSplits[1] = 11.0f;
        for (int i = 0; i < 2; ++i) {
            // Uses setup.sunDirection, so the caller must set the sun before calling fillScene. If
            // it changes afterwards, the shadow map no longer fits the light.
            const kj::Matrix44 toAtlas = worldToAtlas(setup.sunDirection, centres[i], halves[i], i, 2);
            // The lighting pass starts from view-space positions, so the camera's inverse view is
            // put in front of the world-to-atlas matrix.
            setup.viewToShadowMap[i] = kj::multiply(viewToWorld, toAtlas);
            setup.shadowCameraSizes[i] = {2.0f * halves[i], 2.0f * halves[i], 0.0f, 0.0f};
            // The inverse lets the shadow shader go from an atlas pixel back to a ray in the
            // world.
            mapToWorld[i] = toAtlas.inverse();
        }
        kj::Matrix44 viewProj;
        // Fills the camera block that the scene shader reads for its rays. The matrix it hands
        // back is not needed here.
        m_renderer->setupCameraUniforms(viewProj, camera, MeshRenderer::kGBufferPass);
        const kj::RTTIType& cameraType = *kj::typeOf<CameraUniforms>();
        const kj::RTTIType& cascadeType = *kj::typeOf<CascadeShadowUniforms>();
        kj::UniformBufferBase& cascades = **m_renderer->uniformBuffer(cascadeType);
        if (auto* block = static_cast<CascadeShadowUniforms*>(cascades.map(0, int32_t(sizeof(CascadeShadowUniforms))))) {
            // The cookie slots are borrowed for this one draw. fillCascadeShadowUniforms writes
            // the setup's own cookie matrices to the same fields.
            block->viewToCookie = mapToWorld[0];
            block->viewToCookieBlend = mapToWorld[1];
        }
        cascades.unmap(0, int32_t(sizeof(CascadeShadowUniforms)));
        // Both blocks have to be bound before the two draws: the geometry buffer draw reads the
        // camera and the shadow map draw reads the cascade matrices.
        RendererD3D11::bindUniformBuffer(cameraType, *m_renderer->uniformBuffer(cameraType));
        RendererD3D11::bindUniformBuffer(cascadeType, *m_renderer->uniformBuffer(cascadeType));
        m_renderer->setRenderTarget("GBuffer");
        m_renderer->drawFullScreenTriangle("Test_SceneIntoGBuffer");
        m_renderer->setRenderTarget("ShadowMap");
        m_renderer->drawFullScreenTriangle("Test_SceneIntoShadowMap");
        RendererD3D11::unbindUniformBuffer(cascadeType, *m_renderer->uniformBuffer(cascadeType));
        RendererD3D11::unbindUniformBuffer(cameraType, *m_renderer->uniformBuffer(cameraType));
        // Releases the shadow map as a render target, so that the lighting pass can read it as a
        // texture.
        RendererD3D11::setFrameBuffer(nullptr);
    }

    // The sub-texture name drawn into the RGBA copy target and read back.
    std::vector<uint8_t> readBack(const char* name)
    {
        // The source may have another format, so it is first drawn into the RGBA8 target, whose
        // bytes are then read. Values outside 0 to 1 are cut off on the way.
        renderertest::duplicateImage(*m_renderer, name, "CopyTarget");
        // Four bytes per pixel, 64 * 32 * 4 = 8192, in the order red, green, blue, alpha. The
        // tests step through the result by 4.
        std::vector<uint8_t> pixels(size_t(kWidth * kHeight * 4));
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        // If the read fails, the test goes on with zeros and is still marked as failed.
        EXPECT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*m_target->getTexture()),
                                                  pixels.data()));
        return pixels;
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::unique_ptr<kj::ColorBufferD3D11> m_target;
    kj::SharedPtr<kj::GeometryBase> m_sphere;
};

// Looks down from one corner of the floor across the ball to the wall. The reference pictures
// depend on every number here.
PerspectiveCamera sceneCamera()
{
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, kWidth, kHeight, 0.5f, 60.0f, 60.0f);
    camera.position = {-7.0f, -5.5f, 4.0f};
    camera.target = {1.0f, 0.5f, 0.5f};
    camera.updateView();
    return camera;
}

// Sets just these three values. The distance and the view position are still to be filled, by
// finishLightList or by the pass itself.
LightRecord pointLight(const kj::Vector3<float>& at, const kj::Color& colour, float intensity)
{
    LightRecord light;
    light.worldPosition = at;
    light.color = colour;
    light.intensity = intensity;
    return light;
}

TEST_F(LightingPassTest, LightsTheSceneWithCascadesPointLightsAndOcclusion)
{
    const PerspectiveCamera camera = sceneCamera();
    LightingSetup setup;
    setup.sunDirection = {-0.8f, 0.3f, -0.9f};
    setup.sunDirection.normalize();
    setup.sunColor = {1.0f, 0.95f, 0.85f};
    setup.sunIntensity = 1.1f;
    setup.ambientColor = {0.35f, 0.4f, 0.5f};
    setup.ambientLightIntensity = 0.5f;
    setup.shadowRange = 50.0f;
    setup.lightSphere = m_sphere.get();
    setup.lightSphereFit = {1.0f, 1.0f, 1.0f};
    FogComponent fog;
    fog.fogColorDay = {0.78f, 0.84f, 0.93f};
    setup.fog = &fog;
    // Comes after the sun is set and before the lighting, because it reads the sun's direction and
    // writes the cascade matrices, splits and sizes into the setup.
    fillScene(camera, setup);

    kj::Array<LightRecord> lights;
    // First in the list but the farthest away, so the order check below shows that the pass has
    // sorted the list.
    lights.append(pointLight({-20.0f, -16.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, 3.0f)); // behind the camera
    lights.append(pointLight({2.4f, -2.6f, 0.5f}, {1.0f, 0.2f, 0.1f}, 2.0f));
    lights.append(pointLight({-2.0f, 2.5f, 0.7f}, {0.2f, 0.4f, 1.0f}, 2.0f));
    lights.append(pointLight({2.6f, 1.5f, 1.2f}, {0.2f, 1.0f, 0.3f}, 1.5f));
    renderLighting(*m_renderer, camera, setup, lights);
    EXPECT_EQ(lastDrawnLightVolumes(), 3) << "the light behind the camera is culled";
    ASSERT_EQ(lights.count(), 4) << "culled lights stay in the list";
    for (int32_t i = 1; i < lights.count(); ++i)
        EXPECT_LE(lights[i - 1].distance, lights[i].distance) << "the list is kept nearest first";
    // The offset from the camera is (-13, -10.5, -2), a length of about 16.8. The light that was
    // added first has moved to the last place.
    EXPECT_NEAR(lights[3].distance, (kj::Vector3<float>(-20.0f, -16.0f, 2.0f) - camera.position).length(), 1e-3f);

    const std::vector<uint8_t> lit = readBack("HDR1");
    EXPECT_TRUE(matchesReference("LightingPass", kWidth, kHeight, lit, {3, 0.01}));
    const std::vector<uint8_t> occlusion = readBack("SSAO2");
    EXPECT_TRUE(matchesReference("LightingPassOcclusion", kWidth, kHeight, occlusion, {3, 0.01}));
    const std::vector<uint8_t> shadow = readBack("ShadowHires");
    // The shadow mask is compared with both limits at zero, unlike the two pictures above.
    EXPECT_TRUE(matchesReference("LightingPassShadow", kWidth, kHeight, shadow, {0, 0.0}));
}

// The game's campfire at night, before the ball: a second of its flames run by the particle
// system from the game's effects file, each live flame a light of the lighting pass (as the
// light rule leaves them at full night without flicker). They light the floor about the fire and
// the ball's near side, warm, where the night alone leaves it dark.
TEST_F(LightingPassTest, ACampfireAtNightLightsTheGroundAboutIt)
{
    kj::EntityDatabase::clear();
    // The view is a shared object that outlives one test, and a negative index means it has not
    // been registered yet. The check keeps a second test in the same process from registering it
    // again.
    if (shared::particleView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::particleView);
    kj::AutoPtr<kj::EntityTemplateLibrary> templates = renderertest::loadShippedParticleTemplates();
    ASSERT_TRUE(templates);
    kj::EntityTemplate* campfire = templates->getTemplate("Campfire");
    ASSERT_NE(campfire, nullptr);
    kj::Entity* fire = campfire->instantiate(kj::EntityDatabase::getTransaction(), 40);
    // The entity is created through a transaction, and its components are used once the commit has
    // gone through.
    kj::EntityDatabase::getTransaction().commit();
    const kj::Vector3<float> at{-2.2f, -1.6f, 0.0f};
    fire->getComponent<TransformComponent>()->position = at;
    // With a fixed seed the flames are the same on every run, which the comparison with a
    // reference picture needs. The seed is cleared after the loop so that it does not carry over
    // into other tests.
    kj::Random::setDefaultSeed(172);
    ParticleSystem particles{kj::Handle<kj::Texture2D>()};
    particles.loadEffects(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Particles.txt", &kj::WinFileSystem::instance());
    PerspectiveCamera camera = sceneCamera();
    kj::Array<uint32_t> scratch;
    // Thirty steps of 1/30 second make up the one second of burning. The time passed in is that at
    // the start of the step, 0 to 29/30.
    for (int32_t frame = 0; frame < 30; ++frame)
        particles.update(scratch, 1.0f / 30.0f, double(frame) / 30.0, camera, {});
    kj::Random::clearDefaultSeed();
    ParticleComponent& flames = *fire->getComponent<ParticleComponent>();
    ASSERT_TRUE(flames.particleLight);
    flames.particleLight->animatedIntensity = flames.particleLight->intensity;

    LightingSetup setup;
    setup.sunDirection = {-0.8f, 0.3f, -0.9f};
    setup.sunDirection.normalize();
    setup.sunIntensity = 0.0f;
    setup.ambientColor = {0.08f, 0.1f, 0.18f};
    setup.ambientLightIntensity = 0.3f;
    setup.shadowRange = 50.0f;
    setup.lightSphere = m_sphere.get();
    setup.lightSphereFit = {1.0f, 1.0f, 1.0f};
    FogComponent fog;
    fog.fogColorDay = {0.08f, 0.1f, 0.16f};
    setup.fog = &fog;
    // Draws the scene and lights it from the start, so the two pictures below differ in the lights
    // they are given and in their place in the sequence of frames.
    const auto lit = [&](kj::Array<LightRecord>& lights) {
        fillScene(camera, setup);
        renderLighting(*m_renderer, camera, setup, lights);
        return readBack("HDR1");
    };
    kj::Array<LightRecord> none;
    // The night picture is the first frame and the firelit one the second. The occlusion reads the
    // last frame's colour, so adding or removing a render before the reference picture can change
    // it.
    const std::vector<uint8_t> night = lit(none);
    kj::Array<LightRecord> lights;
    collectParticleLights(lights);
    ASSERT_GE(lights.count(), 5) << "a light for each live flame";
    const std::vector<uint8_t> fireLit = lit(lights);
    // Ends the life of the campfire entity, so fire and flames must not be used from here on. The
    // pictures have already been read back.
    kj::EntityDatabase::clear();

    // The floor about the fire: the pixels where it lies, brighter and warmer with the flames.
    int32_t brighter = 0;
    for (size_t i = 0; i < night.size(); i += 4) {
        // The bytes are subtracted as int, so a pixel that got darker gives a negative number
        // instead of wrapping round.
        const int red = fireLit[i] - night[i];
        const int blue = fireLit[i + 2] - night[i + 2];
        // A pixel counts when red has risen by more than 8 steps of 255 and by more than blue,
        // which is what warm light does. A rise by a few steps, or an even one, does not count.
        if (red > 8 && red > blue)
            ++brighter;
    }
    // 2048 / 20 is 102 in integers, so at least 103 pixels have to count.
    EXPECT_GT(brighter, kWidth * kHeight / 20) << "the fire lights a patch of the scene";
    EXPECT_TRUE(matchesReference("CampfireAtNight", kWidth, kHeight, fireLit, {3, 0.01}));
}

// The point-light step draws its lights in runs of one effect, several hundred at most per draw:
// more lights than one draw holds, with shadowed and plain ones interleaved, must add up to the
// same picture as the same lights drawn one at a time in the same order.
TEST_F(LightingPassTest, LightVolumesDrawnInRunsAddUpAsTheLightsDrawnOneByOne)
{
    const PerspectiveCamera camera = sceneCamera();
    LightingSetup setup;
    setup.lightSphere = m_sphere.get();
    fillScene(camera, setup);
    kj::Array<LightRecord> none;
    // Runs the whole pass once without lights, so that the targets it prepares hold this scene
    // before the light volumes are drawn by themselves below.
    renderLighting(*m_renderer, camera, setup, none);

    // Sixty more than one draw holds, which makes at least two draws necessary even if a few
    // lights are culled.
    const int32_t count = kLightVolumesPerDraw + 60;
    kj::Array<LightRecord> lights;
    for (int32_t i = 0; i < count; ++i) {
        // Lays the lights out in rows of 20 over the floor. Light 25 is number 5 in row 1: x = -4
        // + 40 / 19, about -1.9, y = -3 + 6 / 15 = -2.6 and z = 0.3 + 0.4 = 0.7.
        LightRecord light = pointLight({-4.0f + 8.0f * float(i % 20) / 19.0f, -3.0f + 6.0f * float(i / 20) / 15.0f,
                                        0.3f + 0.1f * float(i % 7)},
                                       {0.2f + 0.05f * float(i % 16), 0.3f, 1.0f - 0.05f * float(i % 16)}, 0.2f);
        // Of every seven lights, three are shadowed and four are plain, so the list changes effect
        // many times and the runs have to be split.
        light.isShadowEnabled = i % 7 < 3 ? 1 : 0;
        lights.append(light);
    }
    // drawPointLightVolumes is called directly here, so the view positions and distances have to
    // be filled first. Sorting now also gives both ways of drawing the same order.
    finishLightList(lights.data(), lights.count(), camera.view);

    kj::Matrix44 viewProj;
    // Sets up by hand what the light volumes need from the pass, runs the given draw and takes the
    // bindings off again in reverse order. It returns the number of lights drawn.
    const auto drawInto = [&](const auto& draw) {
        m_renderer->setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);
        writeUniforms<LightUniforms>(*m_renderer, [](LightUniforms& block) { block.masterPointLightIntensity = 1.0f; });
        bindUniforms<CameraUniforms>(*m_renderer);
        bindUniforms<LightUniforms>(*m_renderer);
        bindResources<GBufferResource>(*m_renderer);
        bindResources<Texture2Resource>(*m_renderer);
        m_renderer->bindSubTextureByName(2, "null texture");
        const float black[1][4] = {{0.0f, 0.0f, 0.0f, 0.0f}};
        // The lights add to what is in the target, so each way of drawing has to start from black.
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("HDR1"), 1, black);
        // The callback has to run after setupCameraUniforms, because it reads the viewProj that
        // call fills through the shared reference.
        const int32_t drawn = draw();
        unbindResources<Texture2Resource>(*m_renderer);
        unbindResources<GBufferResource>(*m_renderer);
        unbindUniforms<LightUniforms>(*m_renderer);
        unbindUniforms<CameraUniforms>(*m_renderer);
        RendererD3D11::setFrameBuffer(nullptr);
        return drawn;
    };
    const int32_t together = drawInto([&] { return drawPointLightVolumes(*m_renderer, camera, viewProj, setup, lights); });
    // Read back before the second drawing, which clears and reuses the same target.
    const std::vector<uint8_t> inRuns = readBack("HDR1");
    const int32_t apart = drawInto([&] {
        int32_t drawn = 0;
        for (const LightRecord& light : lights) {
            kj::Array<LightRecord> one;
            one.append(light);
            drawn += drawPointLightVolumes(*m_renderer, camera, viewProj, setup, one);
        }
        return drawn;
    });
    const std::vector<uint8_t> oneByOne = readBack("HDR1");

    // Compared after culling: this many visible lights cannot fit in one draw, so the picture
    // really comes from several.
    EXPECT_GT(together, kLightVolumesPerDraw) << "more lights are seen than one draw holds";
    EXPECT_EQ(together, apart);
    // The count belongs to the latest call, which held one light. It does not add up over calls.
    EXPECT_EQ(lastDrawnLightVolumes(), 1);
    int32_t lit = 0;
    for (size_t i = 0; i < inRuns.size(); i += 4)
        lit += inRuns[i] + inRuns[i + 1] + inRuns[i + 2] > 0 ? 1 : 0;
    // Without this, two black pictures would pass the comparison below.
    EXPECT_GT(lit, kWidth * kHeight / 8) << "the lights reach a good part of the scene";
    // Byte for byte, without a tolerance. Sums of limited precision can depend on the order in
    // which they are added, so this also needs the lights drawn in list order.
    EXPECT_EQ(inRuns, oneByOne);
}

TEST_F(LightingPassTest, TheAmbientOcclusionReadsTheReprojectedColourThenTheAlbedoComesBack)
{
    const PerspectiveCamera camera = sceneCamera();
    LightingSetup setup;
    setup.lightSphere = m_sphere.get();
    fillScene(camera, setup);
    // Puts the probe in place of the occlusion effect. SSAO2 then shows the very colour texture
    // that was bound for that step, not an occlusion value.
    kj::registerResource<kj::RenderEffect>(
        "Render_SSAO", kj::getResource<kj::RenderEffect>("Test_ColourProbe").getCell()->resource);
    kj::Array<LightRecord> lights;
    renderLighting(*m_renderer, camera, setup, lights);

    const std::vector<uint8_t> probed = readBack("SSAO2");
    const std::vector<uint8_t> reprojected = readBack("Reprojection");
    const std::vector<uint8_t> albedo = readBack("AlbedoBuffer");
    EXPECT_EQ(probed, reprojected) << "the occlusion's colour is last frame's, reprojected";
    // The albedo must differ, or the comparison above could not tell which of the two textures was
    // bound.
    EXPECT_NE(probed, albedo);
    // After the pass the same record is read back from the buffer: its colour must again be the
    // albedo, for whatever reads the geometry buffer next.
    kj::ResourceBufferBase& record = **m_renderer->resourceBuffer(*kj::typeOf<GBufferResource>());
    const auto* bound = static_cast<const GBufferResource*>(record.map(0, int32_t(sizeof(GBufferResource))));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->color, kj::getResource<kj::SubTexture2D>("AlbedoBuffer")->container);
    record.unmap(0, int32_t(sizeof(GBufferResource)));
}

// The terrain radiance: the high-quality triangle reaches as far as the camera sees on the first
// frame and on one frame in ten, and only the shadow range on the nine between; an exact
// "LOW_QUALITY" fills the whole map instead.
TEST_F(LightingPassTest, TerrainRadianceTakesTheTriangleUnlessLowQualityAndItsFullReachOneFrameInTen)
{
    // Inside the 64 by 64 map, looking across it.
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, kWidth, kHeight, 0.5f, 60.0f, 60.0f);
    camera.position = {12.0f, 10.0f, 4.0f};
    camera.target = {40.0f, 30.0f, 0.0f};
    camera.updateView();
    LightingSetup setup;
    setup.lightSphere = m_sphere.get();
    // Far shorter than the camera's far distance of 60, so that a frame limited to the shadow
    // range covers clearly fewer pixels.
    setup.shadowRange = 6.0f;
    // Starts each frame from a cleared map. Otherwise the white of the first frame would still be
    // there and the later counts could not drop.
    setup.clearRadiance = true;
    fillScene(camera, setup);
    // The two qualities are replaced by plain white and plain grey, so a pixel's value tells which
    // one drew it: white reads 255, and 0.5 reads 128. What neither has drawn is counted as
    // neither.
    kj::registerResource<kj::RenderEffect>("Render_TerrainRadiance_HighQuality",
                                           kj::getResource<kj::RenderEffect>("Test_White").getCell()->resource);
    kj::registerResource<kj::RenderEffect>("Render_TerrainRadiance_LowQuality",
                                           kj::getResource<kj::RenderEffect>("Test_Grey").getCell()->resource);
    const auto count = [&](uint8_t value) {
        const std::vector<uint8_t> pixels = readBack("TerrainRadiance");
        int32_t n = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            n += pixels[i] == value ? 1 : 0;
        return n;
    };
    kj::Array<LightRecord> lights;
    std::vector<int32_t> lit;
    for (int32_t frame = 1; frame <= 11; ++frame) {
        renderLighting(*m_renderer, camera, setup, lights);
        // Entry frame - 1 belongs to the frame numbered from 1, so lit[0] and lit[10] are the two
        // frames with full reach.
        lit.push_back(count(255));
    }
    EXPECT_GT(lit[0], 0);
    EXPECT_LT(lit[0], kWidth * kHeight) << "the triangle leaves the map the camera cannot see";
    for (int32_t frame = 2; frame <= 10; ++frame) {
        EXPECT_GT(lit[size_t(frame - 1)], 0) << "frame " << frame;
        EXPECT_LT(lit[size_t(frame - 1)], lit[0]) << "frame " << frame << " reaches only the shadow range";
    }
    EXPECT_EQ(lit[10], lit[0]) << "the eleventh frame reaches as far again";

    for (const char* define : {"HIGH_QUALITY", "LOW_QUALITY"}) {
        SCOPED_TRACE(define);
        // Changed after init: the renderer was given a pointer to this configuration, and the pass
        // follows the new value on its next frame.
        m_config.graphicsConfig.shaderDefine = define;
        renderLighting(*m_renderer, camera, setup, lights);
        const bool low = std::string(define) == "LOW_QUALITY";
        // Grey must fill all 2048 pixels for the low quality and must not do so for the other. The
        // check on white below is its counterpart.
        EXPECT_EQ(count(128) == kWidth * kHeight, low);
        EXPECT_EQ(count(255) > 0, !low);
    }
}

// The cloud shadow darkens the shadow mask by its two textures (slots 1 and 2), mixed by the
// blend and weighed by the intensity; at intensity 0 the mask is the cascades' alone.
TEST_F(LightingPassTest, TheCloudShadowDarkensTheShadowMaskByItsBlendedTexturesAndIntensity)
{
    const PerspectiveCamera camera = sceneCamera();
    LightingSetup setup;
    setup.sunDirection = {-0.8f, 0.3f, -0.9f};
    setup.sunDirection.normalize();
    setup.shadowRange = 50.0f;
    setup.lightSphere = m_sphere.get();
    fillScene(camera, setup);
    kj::Array<LightRecord> lights;
    renderLighting(*m_renderer, camera, setup, lights);
    // The mask without cloud textures is the base that every case is scaled from.
    const std::vector<uint8_t> plain = readBack("ShadowHires");

    // Makes a texture of a single texel. Sampling gives the same value at any position, so the
    // cookie matrices do not affect the result and can keep their defaults.
    const auto solid = [](const char* name, uint8_t red) {
        kj::TextureData data(1, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
        const uint8_t texel[4] = {red, red, red, 255};
        std::memcpy(data.data, texel, 4);
        return kj::SharedPtr<kj::Texture2D>(
            RendererD3D11::createTexture2D(kj::String(name), int32_t(kj::FilterMode::Nearest), data, false));
    };
    const kj::SharedPtr<kj::Texture2D> dark = solid("CookieDark", 64), light = solid("CookieLight", 192);
    // The sub-textures are built on raw pointers, and the setup in turn points to them, so all
    // four objects have to live until the last render of this test.
    const kj::SubTexture2D cookie(dark.get(), kj::String("CookieDark"), 1, 1, {1, 1, 0, 0});
    const kj::SubTexture2D cookieBlend(light.get(), kj::String("CookieLight"), 1, 1, {1, 1, 0, 0});
    setup.cookieTexture = &cookie;
    setup.cookieTextureBlend = &cookieBlend;

    struct Case {
        float intensity, blend, factor;
    };
    // The factor is 1 - intensity * (1 - mix / 255). In the third row the mix is (64 + 192) / 2 =
    // 128, which gives 1 - 0.5 * 0.498, about 0.75: a mask value of 255 becomes about 191. At
    // intensity 0 the factor is 1 whatever the textures hold.
    const Case cases[] = {{1.0f, 0.0f, 64.0f / 255.0f},
                          {1.0f, 1.0f, 192.0f / 255.0f},
                          {0.5f, 0.5f, 1.0f - 0.5f * (1.0f - 128.0f / 255.0f)},
                          {0.0f, 0.0f, 1.0f}};
    int32_t lit = 0;
    for (size_t i = 0; i < plain.size(); i += 4)
        lit += plain[i] == 255 ? 1 : 0;
    // Pixels in full shadow are 0 with or without clouds and prove nothing, so more than 512 of
    // the 2048 pixels have to be fully lit.
    ASSERT_GT(lit, kWidth * kHeight / 4) << "the sun reaches a good part of the scene";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "intensity " << c.intensity << ", blend " << c.blend);
        setup.cookieIntensity = c.intensity;
        setup.cookieBlend = c.blend;
        renderLighting(*m_renderer, camera, setup, lights);
        const std::vector<uint8_t> clouded = readBack("ShadowHires");
        ASSERT_EQ(clouded.size(), plain.size());
        int32_t off = 0;
        // Allows 2 steps of 255, as both the plain and the clouded mask have been rounded to
        // bytes. Each pixel beyond that counts as off, and none may be.
        for (size_t i = 0; i < plain.size(); i += 4)
            off += std::abs(float(clouded[i]) - float(plain[i]) * c.factor) > 2.0f ? 1 : 0;
        EXPECT_EQ(off, 0);
    }
}

// The cascade block carries the cloud shadow's strength, blend and matrices from the setup.
TEST(CascadeShadowBlock, CarriesTheCloudShadowOfTheSetup)
{
    LightingSetup setup;
    setup.cookieIntensity = 0.4f;
    setup.cookieBlend = 0.25f;
    // Each of the three matrices gets its own numbers, so a fill that swapped two of them would
    // show.
    setup.viewToCookie.scaleTranslation({1.0f, 2.0f, 0.0f}, {0.05f, 0.05f, 1.0f});
    setup.viewToCookieBlend.scaleTranslation({3.0f, 4.0f, 0.0f}, {0.1f, 0.2f, 1.0f});
    setup.viewToCookieAmbient.scaleTranslation({5.0f, 6.0f, 0.0f}, {0.3f, 0.4f, 1.0f});
    CascadeShadowUniforms block;
    // Works on a block in memory and needs no device, which is why this test does without the
    // fixture.
    fillCascadeShadowUniforms(block, setup, kj::Matrix44());
    EXPECT_FLOAT_EQ(block.cookieIntensity, 0.4f);
    EXPECT_FLOAT_EQ(block.cookieBlend, 0.25f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(block.viewToCookie(r, c), setup.viewToCookie(r, c));
            EXPECT_FLOAT_EQ(block.viewToCookieBlend(r, c), setup.viewToCookieBlend(r, c));
            EXPECT_FLOAT_EQ(block.viewToCookieAmbient(r, c), setup.viewToCookieAmbient(r, c));
        }
}

} // namespace
