#pragma once
// The renderer's picture tests on the game's graphics hub: the hub started at a preset over a
// file of fixture effects and shut down again, and copies of its frame buffers (a named
// sub-texture drawn through "Render_DuplicateImage" into a frame buffer, or into a fresh RGBA
// target and read back).
#include "GameGraphicsFixture.h"

#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "support/FrameTargetSupport.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace renderertest {

// The fixture effects' common start: a full-screen pass's states and its vertex shader, to be
// followed by the fixture's own effect text.
inline constexpr const char kScreenPassEffects[] = R"(
RasterizerState noCull { CullMode = NONE }
DepthStencilState depthless { DepthEnable = FALSE  DepthWriteMask = FALSE  DepthFunc = ALWAYS }
BlendState opaque { BlendEnable[0] = FALSE }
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
""" })";


// The camera's scene drawn by two full-screen fixture effects: its colour into "HDR1" and its
// linear depth into the depth targets the lit passes read.
inline void drawSceneAndDepth(MeshRenderer& renderer, const PerspectiveCamera& camera, const char* colourEffect,
                              const char* depthEffect)
{
    kj::Matrix44 viewProj;
    renderer.setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);
    bindUniforms<CameraUniforms>(renderer);
    renderer.setRenderTarget("HDR1");
    renderer.drawFullScreenTriangle(colourEffect);
    for (const char* depth : {"LinearDepthBuffer", "PreviousDepth"}) {
        renderer.setRenderTarget(depth);
        renderer.drawFullScreenTriangle(depthEffect);
    }
    unbindUniforms<CameraUniforms>(renderer);
}

// Draws the sub-texture source into the registered frame buffer target.
inline void duplicateImage(MeshRenderer& renderer, const char* source, const char* target)
{
    bindResources<Texture0Resource>(renderer);
    renderer.drawFullScreen("Render_DuplicateImage", source, target);
    unbindResources<Texture0Resource>(renderer);
}

// The sub-texture name copied into a width x height RGBA "CopyTarget" and read back.
inline std::vector<uint8_t> readBackSubTexture(MeshRenderer& renderer, const char* name, int32_t width, int32_t height)
{
    kjtest::FrameTarget target(width, height);
    kj::registerResource<kj::FrameBuffer>("CopyTarget", target.shared());
    duplicateImage(renderer, name, "CopyTarget");
    RendererD3D11::setFrameBuffer(nullptr);
    return target.readBack();
}

class RendererImageTest : public graphicstest::GameGraphicsGlTest {
protected:
    // Starts the hub at quality in a width x height window with the effects put in file; probe
    // names one of them.
    void startHub(const std::string& quality, int32_t width, int32_t height, const char* file, const char* effects,
                  const char* probe)
    {
        loadPreset(quality);
        m_config.windowSize = {width, height};
        put(file, effects);
        graphicstest::StderrCapture capture;
        EXPECT_EQ(m_graphics->init(&m_config, &m_queue), 0) << capture.take();
        m_graphics->resourceManager()->registerEffectFile(file);
        EXPECT_TRUE(kj::getOrNullResource<kj::RenderEffect>(probe).hasValue()) << capture.take();
    }

    // Once the test's renderer is gone: the hub shut down, its frame buffers and textures dropped.
    void shutdownHub()
    {
        if (m_graphics && m_graphics->resourceManager())
            m_graphics->shutdown();
        kj::clearResources<kj::FrameBuffer>();
        kj::clearResources<kj::Texture2D>();
        GameGraphicsGlTest::TearDown();
    }
};

} // namespace renderertest
