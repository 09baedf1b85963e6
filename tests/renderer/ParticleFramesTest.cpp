// The game's particle effects as they are drawn: effects made from the game's own templates and
// Config/Particles.txt, run by the particle system for seconds of fixed frames from a fixed seed,
// prepared for the camera and drawn by the volumetric pass on OpenGL (llvmpipe) with the game's
// particle atlas over a small scene (a floor under a sky, a dark chimney stack); "HDR2" is
// compared with the kept reference pictures: Oakford's chimney smoke rising from the stack, the
// rain falling about the camera, and the motes of the ash spear's swing.
#include "ReferenceImage.h"
#include "RendererImageFixture.h"
#include "ShippedParticleTemplates.h"

#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "effects/ParticleSystem.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/FileStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/math/Random.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/render/Camera.h"
#include "engine/sound/Sound.h"
#include "engine/text/ReflectParser.h"
#include "game/SharedViews.h"
#include "renderer/LightingBlocks.h"
#include "renderer/LightingPass.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "renderer/ParticleRenderer.h"
#include "renderer/VolumetricPass.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 192;
constexpr float kStep = 1.0f / 30.0f;
constexpr const char* kAtlas =
    "Mods/Trevinor/Textures/CompressedAtlases/Particle-DoubleChannel-Atlas";

// The pixel's ray and where it enters and leaves the stack (it meets it while enter < leave), in
// lengths of the unnormalised ray, whose view depth is |ray.z|.
const char* const kStackRay = R"(
uniformbuffer CameraUniforms;
struct StackRay { float4 ray; float3 d; float3 tn; float enter; float leave; };
StackRay stackRay(float2 uv)
{
    StackRay r;
    r.ray = mul(u_invProj, float4(uv.x * 2 - 1, 1 - uv.y * 2, 1, 1));
    r.ray.xyz /= r.ray.w;
    r.d = mul(u_viewToWorld, float4(r.ray.xyz, 0)).xyz;
    const float3 lo = float3(-0.5, 5.5, 0), hi = float3(0.5, 6.5, 3);
    const float3 t0 = (lo - u_cameraPosition) / r.d, t1 = (hi - u_cameraPosition) / r.d;
    r.tn = min(t0, t1);
    const float3 tf = max(t0, t1);
    r.enter = max(max(r.tn.x, r.tn.y), r.tn.z);
    r.leave = min(min(tf.x, tf.y), tf.z);
    return r;
}
)";

// The floor z = 0 in checks under a sky, and the stack |x| <= 0.5, |y - 6| <= 0.5, z <= 3; the
// colour into "HDR1", the linear depth into the depth targets.
const std::string kSceneEffects = std::string(renderertest::kScreenPassEffects) + R"(
PixelShader scene_ps { Source = """)" + kStackRay + R"(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    const StackRay r = stackRay(uv);
    const float3 d = r.d, tn = r.tn;
    const float enter = r.enter, leave = r.leave;
    float t = 1000;
    float3 colour = float3(0.45, 0.6, 0.85);
    if (d.z < -1e-4) {
        t = -u_cameraPosition.z / d.z;
        const float3 p = u_cameraPosition + d * t;
        const float check = fmod(floor(p.x) + floor(p.y) + 1000, 2);
        colour = check < 1 ? float3(0.5, 0.55, 0.35) : float3(0.35, 0.42, 0.25);
    }
    if (enter > 0 && enter < leave && enter < t) {
        t = enter;
        colour = tn.z >= max(tn.x, tn.y) ? float3(0.08, 0.07, 0.07) : float3(0.32, 0.22, 0.18);
    }
    return float4(colour, 1);
}
""" }
PixelShader depth_ps { Source = """)" + kStackRay + R"(
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    const StackRay r = stackRay(uv);
    const float3 d = r.d;
    const float enter = r.enter, leave = r.leave;
    float t = d.z < -1e-4 ? -u_cameraPosition.z / d.z : 1e6;
    if (enter > 0 && enter < leave && enter < t)
        t = enter;
    return float4(t < 1e6 ? t * abs(r.ray.z) : 1000, 0, 0, 1);
}
""" }
RenderEffect Test_ChimneyScene { rasterizerState = noCull  depthStencilState = depthless
    blendState = opaque  vertexShader = screen_vs  pixelShader = scene_ps }
RenderEffect Test_ChimneySceneDepth { rasterizerState = noCull  depthStencilState = depthless
    blendState = opaque  vertexShader = screen_vs  pixelShader = depth_ps }
)";

class ParticleFramesTest : public renderertest::RendererImageTest {
protected:
    void SetUp() override
    {
        renderertest::RendererImageTest::SetUp();
        if (IsSkipped())
            return;
        kj::EntityDatabase::clear();
        if (shared::particleView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::particleView);
        kj::Random::setDefaultSeed(161);
    }
    void TearDown() override
    {
        kj::Random::clearDefaultSeed();
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        m_system.reset();
        m_particles.reset();
        m_sphere = kj::SharedPtr<kj::GeometryBase>();
        m_renderer.reset();
        kj::EntityDatabase::clear();
        shutdownHub();
    }

    // The hub at the high preset (particles straight into "HDR2"), the game's particle atlas and
    // effects, and the game's templates of the effects.
    void start()
    {
        startHub("High", kWidth, kHeight, "Effects/ChimneyScene.kjfx", kSceneEffects.c_str(),
                 "Test_ChimneyScene");
        const kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> blank =
            kj::findResource<kj::Texture2D>(kj::kNullTextureName);
        kj::registerResource<kj::Texture2D>("WorldHeight", blank->resource);
        kj::registerResource<kj::Texture2D>("SimplexNoiseTexture", blank->resource);
        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Marsh"), 64.0f, 64.0f, 100.0f);
        m_particles = std::make_unique<ParticleRenderer>();
        m_sphere = makeLightSphereGeometry(8, 12);

        namespace fs = std::filesystem;
        fs::create_directories(fs::path(m_dir.file(kAtlas)).parent_path());
        for (const char* extension : {".png", ".atlas"})
            fs::copy_file(std::string(KJ_DATA_SOURCE_DIR "/") + kAtlas + extension,
                                       m_dir.file(std::string(kAtlas) + extension));
        kj::TextureLoadParams options;
        options.format = TexFormat(31);
        options.filterMode = 2;
        options.srgb = false;
        options.generateMips = false;
        m_system = std::make_unique<ParticleSystem>(m_graphics->loadTexture(kAtlas, options));
        m_system->loadEffects(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Particles.txt",
                              &kj::WinFileSystem::instance());

        m_templates = renderertest::loadShippedParticleTemplates();
        ASSERT_TRUE(m_templates);
    }

    // The template's entity under id at `at`, committed.
    ParticleComponent& spawn(const char* name, int32_t id, const kj::Vector3<float>& at)
    {
        kj::EntityTemplate* found = m_templates->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        kj::Entity* entity = found->instantiate(kj::EntityDatabase::getTransaction(), id);
        kj::EntityDatabase::getTransaction().commit();
        entity->getComponent<TransformComponent>()->position = at;
        return *entity->getComponent<ParticleComponent>();
    }

    // The position the template gives its entity.
    kj::Vector3<float> offsetOf(const char* name) const
    {
        const kj::EntityTemplate* found = m_templates->getTemplate(name);
        const kj::EntityTemplate::ComponentEntry* entry =
            found ? found->findComponent(TransformComponent::s_typeId) : nullptr;
        return entry ? static_cast<const TransformComponent*>(entry->prototype.get())->position
                     : kj::Vector3<float>();
    }

    // Seconds of fixed frames of the particle system, the last one prepared and drawn over the
    // scene; "HDR2" read back.
    // beforeFrame, when given, sees each frame's index first.
    std::vector<uint8_t> runAndDraw(PerspectiveCamera& camera, float seconds,
                                    const ParticleUpdateInputs& inputs,
                                    const std::function<void(int32_t frame)>& beforeFrame = {})
    {
        camera.setPerspective(0, 0, kWidth, kHeight, 0.5f, 200.0f, 60.0f);
        camera.updateView();
        kj::Array<uint32_t> scratch;
        const int32_t frames = int32_t(seconds / kStep + 0.5f);
        for (int32_t frame = 0; frame < frames; ++frame) {
            if (beforeFrame)
                beforeFrame(frame);
            m_system->update(scratch, kStep, double(frame) * kStep, camera, inputs);
        }

        renderertest::drawSceneAndDepth(*m_renderer, camera, "Test_ChimneyScene", "Test_ChimneySceneDepth");

        m_system->prepareAsync(m_particles->preparation(), camera, 1.0f);
        kj::Array<LightRecord> lights;
        VolumetricSetup setup;
        setup.lightSphere = m_sphere.get();
        renderVolumetric(*m_renderer, *m_particles, camera, lights, setup, nullptr, 0);
        RendererD3D11::setFrameBuffer(nullptr);
        return renderertest::readBackSubTexture(*m_renderer, "HDR2", kWidth, kHeight);
    }

    // Pixels of the picture that differ from the bare scene's ("HDR1") by more than 8 in a channel,
    // within the rows [top, bottom).
    int32_t changedPixels(const std::vector<uint8_t>& pixels, int32_t top, int32_t bottom)
    {
        const std::vector<uint8_t> scene =
            renderertest::readBackSubTexture(*m_renderer, "HDR1", kWidth, kHeight);
        int32_t changed = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y * kWidth + x) * 4;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(pixels[i + c]) - int(scene[i + c])) > 8) {
                        ++changed;
                        break;
                    }
            }
        return changed;
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::unique_ptr<ParticleRenderer> m_particles;
    std::unique_ptr<ParticleSystem> m_system;
    kj::SharedPtr<kj::GeometryBase> m_sphere;
    kj::AutoPtr<kj::EntityTemplateLibrary> m_templates;
};

// The forge's smoke, from the top of the stack, after six seconds: grey puffs growing as they rise
// well above it, none below its top.
TEST_F(ParticleFramesTest, OakfordsChimneySmokeRisesAboveTheStack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ParticleComponent& smoke = spawn("Forge", 10, {0.0f, 6.0f, 3.0f});
    PerspectiveCamera camera;
    camera.position = {0.0f, -6.0f, 2.5f};
    camera.target = {0.0f, 6.0f, 5.0f};
    const std::vector<uint8_t> pixels = runAndDraw(camera, 6.0f, {});

    ASSERT_GT(smoke.store.count, 20);
    float highest = 0.0f;
    for (int32_t i = 0; i < smoke.store.count; ++i) {
        const float z = smoke.store.floats(ParticleStore::kPositionZ)[i];
        EXPECT_GE(z, 2.9f) << i;
        highest = std::max(highest, z);
    }
    EXPECT_GT(highest, 6.0f) << "the smoke rises metres above the stack";
    EXPECT_EQ(m_particles->lastDrawnCount(), smoke.store.count);
    // The sky above the stack is greyed by the smoke.
    EXPECT_GT(changedPixels(pixels, 0, kHeight / 2), 1000);
    EXPECT_TRUE(matchesReference("ChimneySmoke", kWidth, kHeight, pixels, {3, 0.01}));
}

// The weather's rain: the drops above the camera and the mist about it, where the weather keeps
// them, after three seconds: streaks falling to the ground, where they die.
TEST_F(ParticleFramesTest, RainFallsAsStreaksAboutTheCamera)
{
    ASSERT_NO_FATAL_FAILURE(start());
    PerspectiveCamera camera;
    camera.position = {0.0f, -6.0f, 2.0f};
    camera.target = {0.0f, 6.0f, 2.5f};
    // Where the weather keeps them: at the camera plus their template's position.
    ParticleComponent& drops = spawn("RainDrops", 20, camera.position + offsetOf("RainDrops"));
    ParticleComponent& mist = spawn("RainMist", 21, camera.position + offsetOf("RainMist"));
    EXPECT_GT(offsetOf("RainDrops").z, 4.0f) << "the drops fall from above the camera";
    ParticleUpdateInputs inputs;
    inputs.groundHeight = [](float, float) { return 0.0f; };
    const std::vector<uint8_t> pixels = runAndDraw(camera, 3.0f, inputs);

    ASSERT_GT(drops.store.count, 200);
    EXPECT_GT(mist.store.count, 5);
    for (int32_t i = 0; i < drops.store.count; ++i) {
        EXPECT_GE(drops.store.floats(ParticleStore::kPositionZ)[i], 0.0f) << i;
        EXPECT_LE(drops.store.floats(ParticleStore::kVelocityZ)[i], 0.0f) << i;
    }
    // Streaks over the sky and over the floor in front (the horizon is near the middle).
    EXPECT_GT(changedPixels(pixels, 0, kHeight / 2), 300);
    EXPECT_GT(changedPixels(pixels, kHeight * 5 / 8, kHeight), 100);
    EXPECT_TRUE(matchesReference("Rain", kWidth, kHeight, pixels, {3, 0.01}));
}

// The ash spear's swing: its trail's motes, spawned at the blade and carried by it, along a third
// of a second of the blade's arc in front of the stack, drawn as the swing ends: a pale arc of
// motes, the newest at the blade, the oldest already gone at its start.
TEST_F(ParticleFramesTest, TheSpearsSwingLeavesAnArcOfMotesBehindTheBlade)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ParticleComponent& motes = spawn("SpearTrail", 30, {0.0f, 0.0f, 0.0f});
    TransformComponent& blade = *kj::EntityDatabase::findEntity(30)->getComponent<TransformComponent>();
    PerspectiveCamera camera;
    camera.position = {0.0f, -2.0f, 1.2f};
    camera.target = {0.0f, 3.0f, 1.5f};
    // The blade sweeps over from the right to the left about the shoulder, 1.2 m out.
    const kj::Vector3<float> shoulder{0.0f, 0.5f, 1.0f};
    const auto bladeAt = [&](float t) {
        const float angle = -1.4f + 2.8f * std::min(t / 0.33f, 1.0f);
        return shoulder + kj::Vector3<float>(-1.2f * std::sin(angle), 0.0f, 1.2f * std::cos(angle));
    };
    const std::vector<uint8_t> pixels = runAndDraw(camera, 0.33f, {}, [&](int32_t frame) {
        blade.position = bladeAt(float(frame) * kStep);
    });

    ASSERT_GT(motes.store.count, 10);
    float left = 1e9f;
    float right = -1e9f;
    for (int32_t i = 0; i < motes.store.count; ++i) {
        left = std::min(left, motes.store.floats(ParticleStore::kPositionX)[i]);
        right = std::max(right, motes.store.floats(ParticleStore::kPositionX)[i]);
    }
    EXPECT_GT(right - left, 1.0f) << "strung out along the arc";
    EXPECT_EQ(m_particles->lastDrawnCount(), motes.store.count);
    EXPECT_GT(changedPixels(pixels, 0, kHeight), 100);
    EXPECT_TRUE(matchesReference("SpearSwing", kWidth, kHeight, pixels, {3, 0.01}));
}

} // namespace
