#pragma once
// A textured quad drawn through the renderer's own calls on the OpenGL device (llvmpipe,
// headless): a program whose stages reference a uniform record and a resource record by type, a
// 2 by 2 texture bound through the resource record, the quad as a kj::GeometryD3D11, the effect's
// states applied with RendererD3D11::applyRenderStates and ShaderProgramD3D11::draw. The 64 by 32
// back buffer (with a D24S8 depth buffer) is read back.
//
// The quad covers x 8..55 and y 4..27; its texels: red top left, green top right, blue bottom
// left, white bottom right, each with alpha 128. The background is (64, 128, 192, 255).
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/BoundTexture.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kjtest {

// The shaders' uniform record: a tint and the quad's placement (x: depth, y: x offset in clip
// space).
struct QuadUniforms {
    kj::Vector4<float> tint{1, 1, 1, 1};
    kj::Vector4<float> placement{0.5f, 0, 0, 0};
};

// The pixel shader's resource record: one texture.
struct QuadTextures {
    kj::Texture2D* colors = nullptr;
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::QuadUniforms);
KJ_DECLARE_CLASS(kjtest::QuadTextures);

namespace kjtest {

// A device texture as the draw code reads it.
class QuadTexture final : public kj::Texture2D, public kj::BoundTexture {
public:
    explicit QuadTexture(kj::gpu::TextureView* view_) : view(view_) {}
    ~QuadTexture() override
    {
        if (view)
            view->release();
    }
    kj::gpu::View* shaderView() const noexcept override { return view; }

    kj::gpu::TextureView* view;
};

struct Rgba {
    int r, g, b, a;
};

inline const char* const kQuadVertex = R"(uniformbuffer QuadUniforms;
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = float4(input.position.x + u_placement.y, input.position.y, u_placement.x, 1);
    output.uv = input.uv;
    return output;
}
)";

inline const char* const kQuadPixel = R"(uniformbuffer QuadUniforms;
resourcebuffer QuadTextures;
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
    AddressU = CLAMP;
    AddressV = CLAMP;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_colors.Sample(nearest, uv) * u_tint;
}
)";

inline kj::SharedPtr<kj::ShaderSourceEntry> quadEntry(const char* name, kj::ShaderType type, const char* source)
{
    auto made = kj::makeShared<kj::ShaderSourceEntry>();
    made->name = name;
    made->type = type;
    made->path = "Effects/Quad.kjfx";
    made->source = source;
    return made;
}

// The quad from clip x -0.75..0.75, y -0.75..0.75; counter-clockwise on screen (front facing
// with the engine's rasterizer states) or clockwise.
inline kj::SharedPtr<kj::GeometryBase> makeQuad(bool clockwise)
{
    DefaultVertex vertices[4];
    const float xy[4][2] = {{-0.75f, 0.75f}, {0.75f, 0.75f}, {0.75f, -0.75f}, {-0.75f, -0.75f}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        vertices[i].position = {xy[i][0], xy[i][1], 0};
        vertices[i].texCoord0 = {uv[i][0], uv[i][1]};
    }
    // Top left, top right, bottom right runs clockwise on screen.
    const uint16_t cw[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t ccw[6] = {0, 2, 1, 0, 3, 2};
    auto indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = PrimitiveType::Triangle;
    indexLayout->indexType = IndexDataType::UnsignedShort;
    return RendererD3D11::createGeometry(
        indexLayout, RendererD3D11::createIndexBuffer(12, 0, clockwise ? cw : ccw),
        kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>()),
        RendererD3D11::createVertexBuffer(int32_t(sizeof(vertices)), 0, vertices));
}

class QuadDrawTest : public testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 32;
    static constexpr Rgba kBackground = {64, 128, 192, 255};
    static constexpr Rgba kRed = {255, 0, 0, 128}, kGreen = {0, 255, 0, 128}, kBlue = {0, 0, 255, 128},
                          kWhite = {255, 255, 255, 128};

    void SetUp() override
    {
        RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
        if (const char* error = RendererD3D11::initialize({kWidth, kHeight}, 24, 1)) {
            RendererD3D11::release();
            capture.take();
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
        }
        program = buildProgram(kQuadVertex, kQuadPixel);
        if (!program)
            return;
        frontQuad = makeQuad(false);
        backQuad = makeQuad(true);
        texture = makeTexture();
        uniforms = RendererD3D11::createUniformBuffer(int32_t(sizeof(QuadUniforms)));
        textures = RendererD3D11::createResourceBuffer(*kj::typeOf<QuadTextures>());
        setUniforms(QuadUniforms());
        auto* record = static_cast<QuadTextures*>(textures->map(0, int32_t(sizeof(QuadTextures))));
        record->colors = texture.get();
        textures->unmap(0, int32_t(sizeof(QuadTextures)));
        RendererD3D11::bindUniformBuffer(*kj::typeOf<QuadUniforms>(), uniforms);
        RendererD3D11::bindResourceBuffer(*kj::typeOf<QuadTextures>(), textures.get());
        RendererD3D11::device()->realizePending();
        clear();
    }
    void TearDown() override
    {
        if (RendererD3D11::state()) {
            RendererD3D11::unbindUniformBuffer(*kj::typeOf<QuadUniforms>(), uniforms);
            RendererD3D11::unbindResourceBuffer(*kj::typeOf<QuadTextures>(), textures.get());
            RendererD3D11::device()->immediateContext().clearState();
        }
        uniforms = nullptr;
        textures = nullptr;
        texture.reset();
        frontQuad = nullptr;
        backQuad = nullptr;
        program.reset();
        RendererD3D11::release();
    }

    // Each program has a cache directory of its own: programs of one test share the entry names,
    // and a cached shader of the same second would pass for a new one.
    std::unique_ptr<kj::ShaderProgramD3D11> buildProgram(const char* vertex, const char* pixel)
    {
        const std::string root = m_dir.file(std::to_string(m_programsBuilt++));
        std::filesystem::create_directories(root + "/Effects");
        kjtest::writeFile(root + "/Effects/Quad.kjfx", "effect");
        kj::ShaderCacheD3D11 cache(kj::String(root.c_str()));
        try {
            auto made = std::make_unique<kj::ShaderProgramD3D11>(quadEntry("main_vs", kj::ShaderType::Vertex, vertex),
                                                                 quadEntry("main_ps", kj::ShaderType::Pixel, pixel),
                                                                 kj::Array<kj::String>(), cache);
            RendererD3D11::device()->realizePending();
            return made;
        } catch (const kj::Exception& error) {
            ADD_FAILURE() << error.what() << "\n" << capture.take();
            return nullptr;
        }
    }
    std::unique_ptr<QuadTexture> makeTexture()
    {
        const uint8_t texels[16] = {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128};
        kj::gpu::Texture2DDesc desc;
        desc.width = desc.height = 2;
        desc.format = kj::gpu::Format::R8G8B8A8Unorm;
        desc.usage = kj::gpu::Usage::Immutable;
        desc.bindFlags = kj::gpu::BindShaderResource;
        const kj::gpu::SubresourceData data{texels, 8};
        kj::gpu::Device& device = *RendererD3D11::device();
        kj::gpu::Texture2D* made = device.createTexture2D(desc, &data);
        kj::gpu::TextureView* view = made ? device.createTextureView(*made) : nullptr;
        if (made)
            made->release();
        return std::make_unique<QuadTexture>(view);
    }

    void setUniforms(const QuadUniforms& values)
    {
        void* bytes = uniforms->map(0, int32_t(sizeof(values)));
        std::memcpy(bytes, &values, sizeof(values));
        uniforms->unmap(0, int32_t(sizeof(values)));
    }

    // Background colour, depth 1 (or the given depth), stencil 0.
    void clear(float depth = 1.0f, uint8_t stencil = 0)
    {
        RendererD3D11::State& s = *RendererD3D11::state();
        kj::gpu::DeviceContext& context = RendererD3D11::device()->immediateContext();
        const float colour[4] = {kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1.0f};
        context.clearRenderTargetView(*s.backBufferView, colour);
        context.clearDepthStencilView(*s.depthView, depth, stencil);
    }

    // Applies the effect's states and draws the quad with the program.
    void drawQuad(const kj::RenderEffect& effect, const kj::SharedPtr<kj::GeometryBase>& quad)
    {
        RendererD3D11::applyRenderStates(effect);
        kj::ShaderProgramD3D11::draw(*program, static_cast<kj::GeometryD3D11&>(*quad), 0, -1);
    }

    std::vector<uint8_t> readBack()
    {
        std::vector<uint8_t> pixels(size_t(kWidth * kHeight * 4));
        kj::gpu::Texture2D& target = RendererD3D11::state()->backBufferView->texture();
        EXPECT_TRUE(RendererD3D11::device()->immediateContext().readTexture(target, pixels.data()));
        return pixels;
    }
    struct Probe {
        int x, y;
        Rgba expected;
    };
    // Each probe within 2 of its expected colour.
    void expectPixels(const std::vector<Probe>& probes)
    {
        const std::vector<uint8_t> pixels = readBack();
        for (const Probe& p : probes) {
            const uint8_t* got = &pixels[size_t(p.y * kWidth + p.x) * 4];
            const Rgba& e = p.expected;
            EXPECT_TRUE(std::abs(got[0] - e.r) <= 2 && std::abs(got[1] - e.g) <= 2 && std::abs(got[2] - e.b) <= 2 &&
                        std::abs(got[3] - e.a) <= 2)
                << "at " << p.x << "," << p.y << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                << " " << int(got[3]) << ", expected " << e.r << " " << e.g << " " << e.b << " " << e.a;
        }
    }
    // A pixel of the quad's top left and bottom right quarters (off its diagonal), and one outside.
    void expectQuad(const Rgba& topLeft, const Rgba& bottomRight)
    {
        expectPixels({{24, 6, topLeft}, {40, 24, bottomRight}, {2, 2, kBackground}});
    }

    kjtest::StderrCapture capture;
    kjtest::TempDir m_dir;
    int m_programsBuilt = 0;
    std::unique_ptr<kj::ShaderProgramD3D11> program;
    kj::SharedPtr<kj::GeometryBase> frontQuad, backQuad;
    std::unique_ptr<QuadTexture> texture;
    kj::SharedPtr<kj::UniformBufferBase> uniforms;
    kj::SharedPtr<kj::ResourceBufferBase> textures;
};

} // namespace kjtest
