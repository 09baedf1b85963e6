// The post-processing chain on the OpenGL device (llvmpipe headless) at the ultra preset's
// settings (temporal anti-aliasing, bloom, depth of field, motion blur, chromatic aberration)
// with FXAA as the final filter: the whole chain and each stage alone at 1280 x 720, and the
// whole chain at 640 x 360 against its yardstick, the frame's screen passes at 640 x 360 in the
// same run (the lighting pass with 16 point lights, the volumetric pass and the chain: the chain
// should take under a third of it). Each iteration ends with glFinish, so the driver's work is
// included. Skips without a context.
#include "data/components/EnvironmentComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RenderResources.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "graphics/GameGraphics.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "renderer/LightingPass.h"
#include "renderer/ParticleRenderer.h"
#include "renderer/PostProcess.h"
#include "renderer/VolumetricPass.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "QuietStderr.h"
#include "RendererBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// The hub at width x height with the ultra settings and FXAA, over a data folder of its own.
class PostHub {
public:
    // The data folder must be complete before start(), which initialises the graphics from the
    // configuration that points to it.
    PostHub()
    {
        m_folder = makeDataFolder();
        std::filesystem::copy(KJ_DATA_SOURCE_DIR "/Effects", m_folder + "/Effects",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // The font directory in the configuration is taken relative to the data folder, so the
        // fonts are copied to that place under it.
        const std::string fonts = m_folder + "/" + m_config.fontDirectory.cStr();
        std::filesystem::create_directories(fonts);
        std::filesystem::copy(KJ_FONT_DATA_DIR, fonts, std::filesystem::copy_options::recursive);
        m_config.dataDirectory = m_folder.c_str();
        m_quiet.emplace();
    }
    // Takes things down in the reverse of their dependence: the weather's components and the
    // renderer, then the hub, then the device, and the folder once nothing above it is left
    // running. It also has to work after a start() that stopped half way.
    ~PostHub()
    {
        m_post.reset();
        m_fog.reset();
        m_transition.reset();
        m_light.reset();
        m_shadow.reset();
        m_renderer.reset();
        // The hub is null if the device failed to start, and it may have no resource manager if
        // its own init failed. In both cases there is no shutdown to run.
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        m_graphics.reset();
        RendererD3D11::release();
        m_quiet.reset();
        std::filesystem::remove_all(m_folder);
    }

    // Returns an empty string on success and the reason otherwise, which the benchmarks pass on to
    // SkipWithError. After a failure the hub may only be destroyed, since the renderer may not
    // exist.
    std::string start(int32_t width, int32_t height)
    {
        m_config.windowSize = {width, height};
        GraphicsConfig& g = m_config.graphicsConfig;
        g.shaderDefine = "ULTRA_QUALITY";
        g.enableScreenSpaceEffects = g.enableTemporalAA = g.enableBloom = g.enableDof = true;
        g.enableMotionBlur = g.enableChromaticAberration = g.enableFXAA = g.enableFilmGrain = true;
        g.dofScale = {0.5f, 0.5f};
        g.backbufferScale = 1.0f;
        // The factory is set before initialize, so that the device created there is the OpenGL
        // one.
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        // A null result means success here; any other is the error text.
        if (const char* error = RendererD3D11::initialize({width, height}, 24, 1))
            return error;
        m_graphics = std::make_unique<GameGraphics>();
        // Init can fail by a non-zero result or by an exception. Both become a text, so that the
        // benchmark is skipped and the program goes on.
        try {
            if (m_graphics->init(&m_config, &m_queue) != 0)
                return "the hub did not start";
        } catch (const std::exception& error) {
            return error.what();
        }
        // The null texture can be looked up once init has succeeded. It is registered again under
        // the two names, so the depth of field and film grain textures share one blank resource
        // and need no image files.
        const kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> blank = kj::findResource<kj::SubTexture2D>(kj::kNullTextureName);
        kj::registerResource<kj::SubTexture2D>("Textures/DepthOfField-Octagon-01-Albedo", blank->resource);
        kj::registerResource<kj::SubTexture2D>("Textures/FilmGrain-DoubleChannel", blank->resource);
        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Bench"), 256.0f, 256.0f, 100.0f);
        m_camera.setPerspective(0, 0, width, height, 0.5f, 200.0f, 60.0f);
        m_camera.position = {0.0f, -10.0f, 3.0f};
        m_camera.target = {0.0f, 0.0f, 1.0f};
        m_camera.updateView();
        // The matrix is an output that is not used further; the call is made for the camera
        // uniforms it sets.
        kj::Matrix44 viewProj;
        m_renderer->setupCameraUniforms(viewProj, m_camera, MeshRenderer::kLightingPass);
        // A scene of constant colour and depth, some of it in the depth of field's blur.
        const float hdr[1][4] = {{0.8f, 0.6f, 0.4f, 1.0f}};
        // The current and the previous colour get the same value, as do the two depth targets
        // below, so the history agrees with the current frame.
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("HDR2"), 1, hdr);
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("PreviousColor"), 1, hdr);
        // A constant depth of 12 lies beyond the focal plane of 8 set further down.
        const float depth[1][4] = {{12.0f, 0.0f, 0.0f, 1.0f}};
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("LinearDepthBuffer"), 1, depth);
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("PreviousDepth"), 1, depth);
        // Colour, normal and id all point to the blank texture, while depth and motion vectors
        // point to real targets. The depth is PreviousDepth, which the clear above has just
        // filled.
        GBufferResource record;
        for (kj::Texture2D** slot : {&record.color, &record.normal, &record.id})
            *slot = blank->resource->container;
        record.depth = kj::getResource<kj::SubTexture2D>("PreviousDepth")->container;
        record.motionVectors = kj::getResource<kj::SubTexture2D>("MotionVectors")->container;
        // The resource buffer is found by the record's reflected type, and the record is then
        // copied into it byte for byte.
        kj::ResourceBufferBase& buffer = **m_renderer->resourceBuffer(*kj::typeOf<GBufferResource>());
        if (void* bytes = buffer.map(0, int32_t(sizeof(record))))
            std::memcpy(bytes, &record, sizeof(record));
        buffer.unmap(0, int32_t(sizeof(record)));
        // The weather's components take the null texture, which the hub registers.
        PostProcessConfigComponent& post = m_post.emplace();
        post.dofFocalPlane = 8.0f;
        post.dofFocalLength = 1.0f;
        post.dofAperture = 1.0f;
        post.dofNearMaxCoc = 6.0f;
        post.dofFarMaxCoc = 4.0f;
        m_transition.emplace().masterIntensity = 1.0f;
        // The view keeps plain pointers into the optionals of this object. They hold until an
        // optional is reset or filled again, so the hub has to stay in place while weather() is in
        // use.
        m_weather.postProcessConfig = &post;
        m_weather.fog = &m_fog.emplace();
        m_weather.directionalLight = &m_light.emplace();
        m_weather.cascadeShadow = &m_shadow.emplace();
        m_weather.screenTransition = &*m_transition;
        return std::string();
    }

    // Valid after start() has returned an empty string; before that the pointer is null.
    MeshRenderer& renderer() { return *m_renderer; }
    const Camera& camera() const { return m_camera; }
    const shared::WeatherViewCursor& weather() const { return m_weather; }
    const GraphicsConfig& settings() const { return m_config.graphicsConfig; }

private:
    std::string m_folder;
    // The hub and the renderer are given the address of this configuration, so it is declared
    // ahead of them and outlives them.
    GameConfig m_config;
    BackgroundJobQueue m_queue;
    std::unique_ptr<GameGraphics> m_graphics;
    std::unique_ptr<MeshRenderer> m_renderer;
    // An optional, so that it can begin at the end of the constructor and end after the device's
    // release, not with the object's own lifetime.
    std::optional<QuietStderr> m_quiet;
    PerspectiveCamera m_camera;
    std::optional<PostProcessConfigComponent> m_post;
    std::optional<FogComponent> m_fog;
    std::optional<ScreenTransitionComponent> m_transition;
    std::optional<DirectionalLightComponent> m_light;
    std::optional<CascadeShadowComponent> m_shadow;
    shared::WeatherViewCursor m_weather{};
};

// Each call builds a hub of its own. The library may call this several times while it looks for an
// iteration count, but the set-up stays outside the timed loop.
void WholeChain(benchmark::State& state)
{
    PostHub hub;
    if (const std::string error = hub.start(int32_t(state.range(0)), int32_t(state.range(1))); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The first frame builds the depth of field's quad list.
    renderPostProcessing(hub.renderer(), hub.camera(), "Textures", nullptr, &hub.weather());
    // Waits for the first frame's work, which would otherwise run on into the first timed
    // iteration.
    glFinish();
    for (auto _ : state) {
        renderPostProcessing(hub.renderer(), hub.camera(), "Textures", nullptr, &hub.weather());
        glFinish();
    }
}
// Wall time is used because llvmpipe rasterises on worker threads, whose work the calling thread's
// CPU time would leave out.
BENCHMARK(WholeChain)->Args({1280, 720})->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: lighting, volumetric pass and post-processing of one frame at 640 x 360.
void FrameScreenPasses(benchmark::State& state)
{
    PostHub hub;
    if (const std::string error = hub.start(640, 360); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> blank = kj::findResource<kj::Texture2D>(kj::kNullTextureName);
    // These two names are registered as whole textures, not as sub-textures like those in start(),
    // and before the first frame is drawn.
    kj::registerResource<kj::Texture2D>("WorldHeight", blank->resource);
    kj::registerResource<kj::Texture2D>("SimplexNoiseTexture", blank->resource);
    // Both setups keep a bare pointer to this geometry, so the shared pointer must live until the
    // last frame.
    const kj::SharedPtr<kj::GeometryBase> sphere = makeLightSphereGeometry(8, 12);
    LightingSetup setup;
    setup.lightSphere = sphere.get();
    VolumetricSetup volumetric;
    volumetric.lightSphere = sphere.get();
    kj::Array<LightRecord> lights;
    // The lights stand in a row from x = -6 to x = 6 (-6 + 0.8 * 15), across the view of the
    // camera, which looks along y from -10.
    for (int32_t i = 0; i < 16; ++i) {
        LightRecord& light = lights.emplace();
        light.worldPosition = {-6.0f + 0.8f * float(i), 4.0f, 1.0f};
        light.color = {1.0f, 0.7f, 0.4f, 1.0f};
        light.intensity = 1.0f;
        light.isFogGlowEnabled = 1;
    }
    ParticleRenderer particles;
    MeshRenderer& renderer = hub.renderer();
    // The passes run in frame order, with the post-processing last. The wait is part of the
    // function, so the untimed frame below also leaves no work behind.
    const auto frame = [&] {
        renderLighting(renderer, hub.camera(), setup, lights);
        renderVolumetric(renderer, particles, hub.camera(), lights, volumetric, &hub.weather(), 1);
        renderPostProcessing(renderer, hub.camera(), "Textures", nullptr, &hub.weather());
        glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
}
BENCHMARK(FrameScreenPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// The values serve as benchmark arguments and as indices into kNames, so the two orders must
// match. A stage added after OutputFilter also needs the range in the registration extended.
enum Stage : int64_t { AntiAliasing, Bloom, DepthOfField, MotionBlur, Tonemap, OutputFilter };

// One stage alone at 1280 x 720, its blocks bound as the chain binds them.
void OneStage(benchmark::State& state)
{
    PostHub hub;
    if (const std::string error = hub.start(1280, 720); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    MeshRenderer& renderer = hub.renderer();
    const PostProcessStages stages = choosePostProcessStages(hub.settings(), true, false, hasDofTarget());
    // One whole frame first, so that every block holds the chain's values.
    renderPostProcessing(renderer, hub.camera(), "Textures", nullptr, &hub.weather());
    // The stages are called directly below, without the chain around them, so the blocks are bound
    // here once for all iterations.
    bindUniforms<CameraUniforms>(renderer);
    bindUniforms<FogUniforms>(renderer);
    bindUniforms<LightUniforms>(renderer);
    bindUniforms<PostProcessUniforms>(renderer);
    bindUniforms<TextureUniforms>(renderer);
    bindResources<GBufferResource>(renderer);
    bindResources<Texture0Resource>(renderer);
    bindResources<Texture1Resource>(renderer);
    bindResources<Texture2Resource>(renderer);
    bindResources<Texture3Resource>(renderer);
    bindResources<Texture4Resource>(renderer);
    const auto stage = Stage(state.range(0));
    for (auto _ : state) {
        switch (stage) {
        case AntiAliasing: runAntiAliasing(renderer, hub.camera(), stages); break;
        case Bloom: runBloom(renderer, hub.camera(), stages, false); break;
        case DepthOfField: runDepthOfField(renderer, "Textures"); break;
        case MotionBlur: runMotionBlur(renderer, stages); break;
        case Tonemap:
            runTonemap(renderer, stages, "Textures", nullptr);
            // These four blocks are bound again after each tone mapping, so that the next
            // iteration starts from the bindings made ahead of the loop. The cost counts towards
            // this stage's time.
            bindResources<Texture1Resource>(renderer);
            bindResources<Texture2Resource>(renderer);
            bindResources<Texture3Resource>(renderer);
            bindResources<Texture4Resource>(renderer);
            break;
        case OutputFilter: runOutputFilter(renderer, stages, nullptr); break;
        }
        // The wait is inside the loop, so a stage's time includes the drawing and not just the
        // issuing of commands.
        glFinish();
    }
    static const char* const kNames[] = {"temporal anti-aliasing", "bloom", "depth of field", "motion blur",
                                         "tone mapping", "FXAA"};
    state.SetLabel(kNames[stage]);
}
// DenseRange includes both ends, which gives one run for each of the six stages.
BENCHMARK(OneStage)->DenseRange(AntiAliasing, OutputFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
