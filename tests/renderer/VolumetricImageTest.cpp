// The volumetric pass on OpenGL (llvmpipe) with the game's effects at the medium preset: a lit
// scene in "HDR1" with its linear depth (a floor running away from the camera under a sky) gets
// god rays, height fog, the glow of two night lights and three particles through "ParticleBuffer";
// "HDR2" is compared with the kept reference picture. The high preset draws the particles
// straight into "HDR2", where no "ParticleBuffer" exists.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"
#include "RendererImageFixture.h"

#include "data/components/EnvironmentComponents.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "game/SharedViews.h"
#include "renderer/LightingBlocks.h"
#include "renderer/LightingPass.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "renderer/ParticleRenderer.h"
#include "renderer/VolumetricPass.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// Every test goes through runPass, which starts the hub, creates the renderer, particles and light
// sphere, draws the scene and its depth, sets the fog and light uniforms, arms the particle task,
// and only then runs the volumetric pass and returns the bytes of "HDR2". The tests judge that
// picture together with what the pass leaves behind: its counts, the particle renderer's state and
// the frame buffers. Those checks must follow runPass and come before TearDown, which releases
// everything and shuts the hub down.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

// Both pixel shaders rebuild the view ray from uv and share the -1e-4 limit, so the same pixels
// count as sky in colour and in depth. The limit also keeps t from dividing by a zero d.z. Adding
// 1000 keeps the sum positive near the origin, since fmod takes the sign of its dividend: a sum of
// -3 becomes 997 and gives 1, a dark check, where fmod(-3, 2) would give -1 and pass as a light
// one.
const std::string kFixtureEffects = std::string(renderertest::kScreenPassEffects) + R"(
// The floor z = 0 under a camera looking along +y: lit checks, and the sky beyond.
PixelShader scene_ps { Source = """
uniformbuffer CameraUniforms;
struct PsOut { float4 colour : SV_Target0; };
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float4 ray = mul(u_invProj, float4(uv.x * 2 - 1, 1 - uv.y * 2, 1, 1));
    ray.xyz /= ray.w;
    const float3 d = mul(u_viewToWorld, float4(ray.xyz, 0)).xyz;
    if (d.z >= -1e-4)
        return float4(0.3, 0.45, 0.9, 1);
    const float t = -u_cameraPosition.z / d.z;
    const float3 p = u_cameraPosition + d * t;
    const float check = fmod(floor(p.x) + floor(p.y) + 1000, 2);
    return float4(check < 1 ? float3(0.8, 0.75, 0.6) : float3(0.3, 0.35, 0.25), 1);
}
""" }
PixelShader depth_ps { Source = """
uniformbuffer CameraUniforms;
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float4 ray = mul(u_invProj, float4(uv.x * 2 - 1, 1 - uv.y * 2, 1, 1));
    ray.xyz /= ray.w;
    const float3 d = mul(u_viewToWorld, float4(ray.xyz, 0)).xyz;
    if (d.z >= -1e-4)
        return float4(1000, 0, 0, 1);
    const float t = -u_cameraPosition.z / d.z;
    return float4(t * abs(ray.z) / length(ray.xyz), 0, 0, 1);
}
""" }
RenderEffect Test_LitScene { rasterizerState = noCull  depthStencilState = depthless  blendState = opaque  vertexShader = screen_vs  pixelShader = scene_ps }
RenderEffect Test_SceneLinearDepth { rasterizerState = noCull  depthStencilState = depthless  blendState = opaque  vertexShader = screen_vs  pixelShader = depth_ps }
)";

class VolumetricImageTest : public renderertest::RendererImageTest {
protected:
    // GoogleTest calls this before it destroys the fixture, so the members are released by hand
    // here; left to their destructors, they would outlive shutdownHub(). The state() test covers a
    // run that ended before the device existed.
    void TearDown() override
    {
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        m_particles.reset();
        m_sphere = kj::SharedPtr<kj::GeometryBase>();
        m_renderer.reset();
        shutdownHub();
    }

    // Starts the hub at quality and runs the pass over the scene; "HDR2" read back.
    std::vector<uint8_t> runPass(const std::string& quality, bool withWeather = true)
    {
        startHub(quality, kWidth, kHeight, "Effects/VolumetricFixture.kjfx", kFixtureEffects.c_str(), "Test_LitScene");
        // The lookup needs the hub running, because the result is dereferenced unchecked. The same
        // blank texture then serves both names below and the particle atlas.
        const kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> blank = kj::findResource<kj::Texture2D>(kj::kNullTextureName);
        kj::registerResource<kj::Texture2D>("WorldHeight", blank->resource);
        kj::registerResource<kj::Texture2D>("SimplexNoiseTexture", blank->resource);
        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Marsh"), 64.0f, 64.0f, 100.0f);
        m_particles = std::make_unique<ParticleRenderer>();
        m_sphere = makeLightSphereGeometry(8, 12);

        PerspectiveCamera camera;
        camera.setPerspective(0, 0, kWidth, kHeight, 0.5f, 200.0f, 60.0f);
        camera.position = {0.0f, -10.0f, 2.0f};
        camera.target = {0.0f, 10.0f, 1.0f};
        // Must follow the changes to position and target: camera.view is also handed to
        // finishLightList further down. The gaze drops 1 unit over 20, so the picture holds both
        // floor and sky.
        camera.updateView();
        renderertest::drawSceneAndDepth(*m_renderer, camera, "Test_LitScene", "Test_SceneLinearDepth");
        // A fully lit shadow map (depth 1 everywhere).
        const float white[1][4] = {{1, 1, 1, 1}};
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("ShadowMapLowRes"), 1, white);
        writeUniforms<FogUniforms>(*m_renderer, [&](FogUniforms& fog) {
            fog.densityAtCameraHeight = 0.04f;
            fog.heightDensity = 0.3f;
            fog.fogColorDay = {0.8f, 0.85f, 0.9f};
        });
        writeUniforms<LightUniforms>(*m_renderer, [&](LightUniforms& light) { light.masterFogIntensity = 1.0f; });

        // Three particles between the camera and the floor, farthest first.
        ParticlePreparation& prepared = m_particles->preparation();
        // A raw pointer: the local blank keeps the texture referenced until the pass has returned.
        prepared.atlas = blank->resource.get();
        // The lambda captures nothing and reaches its target through the context pointer, so the
        // particles are appended when the task runs, not here. The context lives in m_particles
        // and outlasts this function's locals.
        prepared.task.arm(
            [](void* context) {
                // Seen from the camera at y = -10, these lie 18, 13 and 10 units away along y.
                const kj::Vector3<float> at[3] = {{2.0f, 8.0f, 1.5f}, {-1.5f, 3.0f, 1.0f}, {0.5f, 0.0f, 0.8f}};
                for (const kj::Vector3<float>& p : at) {
                    ParticleInstance particle;
                    particle.position = p;
                    particle.size = 0.6f;
                    particle.color = {255, 160, 60, 200};
                    particle.lightFactor = 0.0f;
                    static_cast<ParticlePreparation*>(context)->particles.append(particle);
                }
            },
            &prepared);

        DirectionalLightComponent sun;
        sun.direction = {0.3f, 0.8f, -0.5f};
        sun.color = {255, 230, 200, 255};
        sun.intensity = 1.5f;
        sun.ambientColor = {120, 140, 180, 255};
        sun.ambientIntensity = 0.5f;
        FogComponent fog;
        // computeFogGlow yields no glow at a night amount of 0, so the two glows the medium test
        // counts depend on this.
        fog.nightAmount = 1.0f;
        fog.density = 0.05f;
        fog.scatteringCoef = 0.5f;
        CascadeShadowComponent shadow;
        // The cursor holds plain pointers to the locals above, which therefore have to stay in
        // scope until renderVolumetric returns.
        shared::WeatherViewCursor weather{};
        weather.directionalLight = &sun;
        weather.fog = &fog;
        weather.cascadeShadow = &shadow;

        kj::Array<LightRecord> lights;
        for (const kj::Vector3<float>& at : {kj::Vector3<float>(-3.0f, 6.0f, 1.0f), kj::Vector3<float>(3.0f, 12.0f, 2.0f)}) {
            LightRecord& light = lights.emplace();
            light.worldPosition = at;
            light.color = {1.0f, 0.6f, 0.3f, 1.0f};
            light.intensity = 4.0f;
            light.isFogGlowEnabled = 1;
        }
        // Runs once the list is complete, since it takes the array and its count as they stand.
        finishLightList(lights.data(), lights.count(), camera.view);
        VolumetricSetup setup;
        setup.lightSphere = m_sphere.get();
        // Without weather the cursor is still passed, but with a count of 0; the lights stay in
        // the list and still give no glow.
        renderVolumetric(*m_renderer, *m_particles, camera, lights, setup, &weather, withWeather ? 1 : 0);
        RendererD3D11::setFrameBuffer(nullptr);
        return readBack("HDR2");
    }

    std::vector<uint8_t> readBack(const char* name)
    {
        return renderertest::readBackSubTexture(*m_renderer, name, kWidth, kHeight);
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::unique_ptr<ParticleRenderer> m_particles;
    kj::SharedPtr<kj::GeometryBase> m_sphere;
};

TEST_F(VolumetricImageTest, MediumPresetAddsFogGlowsAndParticlesThroughTheParticleBuffer)
{
    const std::vector<uint8_t> pixels = runPass("Medium");
    const VolumetricCounts& counts = lastVolumetricCounts();
    EXPECT_TRUE(counts.godrays);
    EXPECT_TRUE(counts.fog);
    EXPECT_EQ(counts.glows, 2);
    EXPECT_EQ(m_particles->lastDrawnCount(), 3);
    EXPECT_FALSE(m_particles->hasPreparation()) << "the preparation is used up";
    EXPECT_TRUE(matchesReference("VolumetricMedium", kWidth, kHeight, pixels, {3, 0.01}));
}

TEST_F(VolumetricImageTest, HighPresetDrawsParticlesStraightIntoTheScene)
{
    // The picture is not compared here; the run matters for the buffers and the drawn count it
    // leaves.
    runPass("High");
    ASSERT_EQ(findFrameBuffer("ParticleBuffer"), nullptr);
    EXPECT_EQ(m_particles->lastDrawnCount(), 3);
}

// Without a weather entity the lit scene reaches "HDR2" unfogged, without glows.
TEST_F(VolumetricImageTest, WithoutWeatherTheSceneIsCopiedAndTheParticlesDrawn)
{
    const std::vector<uint8_t> pixels = runPass("High", false);
    EXPECT_FALSE(lastVolumetricCounts().fog);
    EXPECT_EQ(lastVolumetricCounts().glows, 0);
    EXPECT_EQ(m_particles->lastDrawnCount(), 3);
    // The index x * 4 + c has no row term, so it stays in the first row. Columns 0, 7, up to 91
    // are compared in three channels, leaving out the fourth byte of each pixel.
    const std::vector<uint8_t> lit = readBack("HDR1");
    // The sky at the top row is untouched.
    for (int x = 0; x < kWidth; x += 7)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(pixels[size_t(x * 4 + c)], lit[size_t(x * 4 + c)]) << x;
}

} // namespace
