// The post-processing chain on OpenGL (llvmpipe) with the game's effects at two presets: a small
// HDR scene (sky, a sun far above white, stripes and a near bar in front of the focal plane) is
// drawn straight into "HDR2" with its depth, run through the whole chain into an RGBA output and
// compared with the kept reference picture of each preset.
#include "GameGraphicsFixture.h"
#include "ReferenceImage.h"
#include "RendererImageFixture.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/PortalComponents.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/Texture.h"
#include "game/SharedViews.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "renderer/PostProcess.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace graphicstest;

// Draws a synthetic HDR frame and its depth with two small pixel shaders, sends them through
// renderPostProcessing and checks the pixels read back from an RGBA target, against a reference
// picture or by their size. runChain does the whole setup in a fixed order: hub, textures,
// renderer, camera, input buffers, weather, chain. After it returns, the tests ask
// lastPostProcessStages which stages were chosen. The renderer and the output stay in the fixture,
// so a test can still query them and TearDown can release them before the hub goes.
constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;

const std::string kFixtureEffects = std::string(renderertest::kScreenPassEffects) + R"(
PixelShader scene_ps { Source = """
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float3 c = lerp(float3(0.2, 0.35, 0.8), float3(0.9, 0.8, 0.6), uv.y);
    if (uv.y > 0.55)
        c = fmod(floor(uv.x * 16), 2) < 1 ? float3(0.05, 0.05, 0.05) : float3(1.2, 1.1, 0.9);
    if (length((uv - float2(0.7, 0.25)) * float2(2, 1)) < 0.06)
        c = float3(40, 36, 30);
    if (abs(uv.x - 0.2) < 0.04)
        c = float3(0.9, 0.1, 0.1);
    return float4(c, 1);
}
""" }
PixelShader depth_ps { Source = """
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    float depth = uv.y > 0.55 ? 6 + (1 - uv.y) * 20 : 80;
    if (abs(uv.x - 0.2) < 0.04)
        depth = 1.5;
    return float4(depth, 0, 0, 1);
}
""" }
RenderEffect Test_HdrScene { rasterizerState = noCull  depthStencilState = depthless  blendState = opaque  vertexShader = screen_vs  pixelShader = scene_ps }
RenderEffect Test_SceneDepth { rasterizerState = noCull  depthStencilState = depthless  blendState = opaque  vertexShader = screen_vs  pixelShader = depth_ps }
)";

class PostProcessImageTest : public renderertest::RendererImageTest {
protected:
    // Unbinds the frame buffer before the output that may be bound is released, then drops the
    // renderer, and shuts the hub down last because the other two were made on top of it. The
    // unbinding is skipped when there is no renderer state.
    void TearDown() override
    {
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        m_output.reset();
        m_renderer.reset();
        shutdownHub();
    }

    // Starts the hub at quality, draws the scene and runs the chain; the output's pixels.
    std::vector<uint8_t> runChain(const std::string& quality, bool withWeather = true)
    {
        startHub(quality, kWidth, kHeight, "Effects/PostProcessFixture.kjfx", kFixtureEffects.c_str(), "Test_HdrScene");
        // The bokeh shape and the grain: the null texture under the pass's directory.
        const kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> blank = kj::findResource<kj::SubTexture2D>(kj::kNullTextureName);
        kj::registerResource<kj::SubTexture2D>("Textures/DepthOfField-Octagon-01-Albedo", blank->resource);
        kj::registerResource<kj::SubTexture2D>("Textures/FilmGrain-DoubleChannel", blank->resource);

        m_renderer = std::make_unique<MeshRenderer>();
        m_renderer->init(&m_config, kj::String("Marsh"), 64.0f, 64.0f, 100.0f);
        m_output = std::make_unique<kjtest::FrameTarget>(kWidth, kHeight);

        // The projection takes its aspect from the size HDR2 really has, not from the output's
        // constants.
        const kj::FrameBuffer& hdr = **findFrameBuffer("HDR2");
        PerspectiveCamera camera;
        camera.setPerspective(0, 0, hdr.width, hdr.height, 0.5f, 100.0f, 60.0f);
        camera.position = {0.0f, -8.0f, 3.0f};
        camera.target = {0.0f, 0.0f, 1.0f};
        camera.updateView();
        // Last frame's matrices are made from this frame's camera, so a reprojection through them
        // finds no camera movement. The product comes last, as it reads the two matrices set just
        // before it.
        m_renderer->previousView = camera.view;
        m_renderer->previousProjection = kj::multiply(camera.projection, depthRangeMatrix());
        m_renderer->previousViewProjection = kj::multiply(m_renderer->previousView, m_renderer->previousProjection);
        kj::Matrix44 viewProj;
        m_renderer->setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);

        // The scene, its depth, a still history and no motion.
        const float black[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}};
        RendererD3D11::clearColorBuffers(m_renderer->setRenderTarget("HdrAndMotion"), 3, black);
        m_renderer->setRenderTarget("HDR2");
        m_renderer->drawFullScreenTriangle("Test_HdrScene");
        m_renderer->setRenderTarget("LinearDepthBuffer");
        m_renderer->drawFullScreenTriangle("Test_SceneDepth");
        // The same depth goes into both buffers, so comparing this frame's depth with the previous
        // one finds no difference.
        m_renderer->setRenderTarget("PreviousDepth");
        m_renderer->drawFullScreenTriangle("Test_SceneDepth");
        if (findFrameBuffer("PreviousColor"))
            renderertest::duplicateImage(*m_renderer, "HDR2", "PreviousColor");
        writeGBufferRecord();

        PostProcessConfigComponent post;
        post.exposure = 1.5f;
        post.bloomIntensity = 0.08f;
        // The grain's offset comes from a random generator. With both intensities at zero the
        // picture does not depend on it and can be compared with a reference.
        post.filmGrainMultiplierIntensity = 0.0f;
        post.filmGrainAdditiveIntensity = 0.0f;
        post.vignetteColorScale = {0.8f, 0.8f, 0.8f};
        // With the focal plane at 8, the bar at 1.5 lies in front of it, the ground from 6 to 15
        // crosses it and the sky at 80 lies far behind, so near and far blur both have something
        // to work on.
        post.dofFocalPlane = 8.0f;
        post.dofFocalLength = 1.0f;
        post.dofAperture = 1.5f;
        post.dofNearMaxCoc = 6.0f;
        post.dofFarMaxCoc = 3.0f;
        FogComponent fog;
        ScreenTransitionComponent transition;
        transition.masterIntensity = 1.0f;
        // The cursor only points at the locals above, so they have to stay alive until the chain
        // has run.
        shared::WeatherViewCursor weather{};
        weather.postProcessConfig = &post;
        weather.fog = &fog;
        weather.screenTransition = &transition;
        // The directory must match the prefix under which the bokeh and grain textures were
        // registered above. A null weather pointer is the case without a weather entity.
        renderPostProcessing(*m_renderer, camera, "Textures", m_output->shared().get(), withWeather ? &weather : nullptr);
        // The output must no longer be bound as the render target when its pixels are read.
        RendererD3D11::setFrameBuffer(nullptr);
        return m_output->readBack();
    }

    // Fills the one GBufferResource record through which the G-buffer's textures are found.
    // runChain draws no geometry pass, so a texture the preset does not have is replaced by the
    // null texture's container instead of being left empty.
    void writeGBufferRecord()
    {
        const auto texture = [](const char* name) {
            // A registered SubTexture2D can still have a null container, so both the handle and
            // the container are tested.
            const kj::Handle<kj::SubTexture2D> sub = kj::getOrNullResource<kj::SubTexture2D>(name);
            return sub.hasValue() && sub->container ? sub->container
                                                    : kj::getResource<kj::SubTexture2D>(kj::kNullTextureName)->container;
        };
        GBufferResource record;
        record.color = texture("AlbedoBuffer");
        record.normal = texture("NormalBuffer");
        record.depth = texture("PreviousDepth");
        record.id = texture("IdBuffer");
        record.motionVectors = texture("MotionVectors");
        kj::ResourceBufferBase& buffer = **m_renderer->resourceBuffer(*kj::typeOf<GBufferResource>());
        if (void* bytes = buffer.map(0, int32_t(sizeof(record))))
            std::memcpy(bytes, &record, sizeof(record));
        buffer.unmap(0, int32_t(sizeof(record)));
    }

    std::unique_ptr<MeshRenderer> m_renderer;
    std::unique_ptr<kjtest::FrameTarget> m_output;
};

TEST_F(PostProcessImageTest, LowPresetCopiesExposesAndSmoothes)
{
    const std::vector<uint8_t> pixels = runChain("Low");
    // The stages describe the latest run of the chain, so they are read after runChain.
    const PostProcessStages& stages = lastPostProcessStages();
    // Depth of field stays off here although the weather sets a focal plane: the weather's wish
    // alone does not switch it on.
    EXPECT_FALSE(stages.temporalAA || stages.bloom || stages.depthOfField || stages.motionBlur);
    EXPECT_STREQ(stages.output, "Render_FXAA");
    EXPECT_TRUE(matchesReference("PostProcessLow", kWidth, kHeight, pixels, {3, 0.01}));
}

TEST_F(PostProcessImageTest, UltraPresetRunsEveryStage)
{
    const std::vector<uint8_t> pixels = runChain("Ultra");
    const PostProcessStages& stages = lastPostProcessStages();
    EXPECT_TRUE(stages.temporalAA && stages.bloom && stages.depthOfField && stages.motionBlur);
    EXPECT_STREQ(stages.tonemap, "Render_TonemapChromatic");
    EXPECT_STREQ(stages.output, "Render_PassThrough");
    // The capacity follows the downsampled buffer, not the output: a buffer of 128 x 64, for
    // example, needs 8192 quads.
    const kj::FrameBuffer& downsample = **findFrameBuffer("DofDownsample");
    EXPECT_EQ(m_renderer->quadCapacity(), downsample.width * downsample.height) << "one bokeh quad per pixel";
    EXPECT_TRUE(matchesReference("PostProcessUltra", kWidth, kHeight, pixels, {3, 0.01}));
}

// Without a weather entity the chain still draws the frame, its blocks keeping their values.
TEST_F(PostProcessImageTest, WithoutWeatherTheChainStillDrawsTheFrame)
{
    std::vector<uint8_t> pixels;
    ASSERT_NO_THROW(pixels = runChain("Low", false));
    EXPECT_FALSE(lastPostProcessStages().depthOfField);
    // 256 * 128 pixels of 4 bytes give 131072. The content is not compared with a reference
    // picture here.
    EXPECT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
}

} // namespace
