// 10,000 draws of one small indexed quad with a change of effect states every 10 draws, through
// RendererD3D11::applyRenderStates and ShaderProgramD3D11::draw on the OpenGL device (llvmpipe
// headless); against a hand-written OpenGL loop on the same context issuing the same draws, with
// the same uniform block and the same state changes (blending and the depth test on and off).
// Each iteration ends with glFinish, so both include the driver's work. Each repetition starts a
// new context: one untimed pass first leaves the driver's first-draw work (its shader variants)
// out of both. Skips without a context.
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"

#include "QuadDrawBenchSupport.h"
#include "RendererBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct BenchPlacement {
    kj::Vector4<float> scaleOffset{0.05f, 0.05f, 0.0f, 0.0f};
    kj::Vector4<float> colour{1.0f, 0.5f, 0.25f, 0.5f};
};
KJ_DECLARE_CLASS(BenchPlacement);
KJ_REGISTER_CLASS(BenchPlacement, kj::RTTINoParent, KJ_FIELD(scaleOffset, new kj::ReflectUniform("u_scaleOffset")),
                  KJ_FIELD(colour, new kj::ReflectUniform("u_colour")));

namespace {

constexpr int kDraws = 10000;
constexpr int kDrawsPerState = 10;

const char* const kVertex = R"(uniformbuffer BenchPlacement;
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; };
float4 main(VsIn input) : SV_Position
{
    return float4(input.position.xy * u_scaleOffset.xy + u_scaleOffset.zw, 0.5, 1);
}
)";
const char* const kPixel = R"(uniformbuffer BenchPlacement;
float4 main(float4 position : SV_Position) : SV_Target0
{
    return u_colour;
}
)";

// The same stages in GLSL for the hand-written loop.
const char* const kGlVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(std140, binding = 0) uniform Placement { vec4 u_scaleOffset; vec4 u_colour; };
void main() { gl_Position = vec4(a_position.xy * u_scaleOffset.xy + u_scaleOffset.zw, 0.5, 1.0); }
)";
const char* const kGlPixel = R"(#version 450
layout(std140, binding = 0) uniform Placement { vec4 u_scaleOffset; vec4 u_colour; };
layout(location = 0) out vec4 o_colour;
void main() { o_colour = u_colour; }
)";

// The quad lands on the middle of the 64 by 64 back buffer in the shaders' colour; checked once
// after the timed loops, so that a path drawing nothing does not pass for a fast one.
bool drewTheQuad()
{
    uint8_t middle[4];
    if (!readMiddlePixel(middle))
        return false;
    return middle[0] == 255 && middle[1] >= 126 && middle[1] <= 129;
}

void DrawsThroughTheRenderer(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    const std::string folder = makeDataFolder();
    {
        kj::ShaderCacheD3D11 cache{kj::String(folder.c_str())};
        kj::SharedPtr<kj::ShaderProgram> program;
        try {
            program = RendererD3D11::createShaderProgram(entry("main_vs", kj::ShaderType::Vertex, kVertex),
                                                         entry("main_ps", kj::ShaderType::Pixel, kPixel),
                                                         kj::Array<kj::String>(), cache);
        } catch (const kj::Exception& error) {
            state.SkipWithError(error.what());
        }
        if (program) {
            auto geometry = makeQuadGeometry();
            auto uniforms = RendererD3D11::createUniformBuffer(int32_t(sizeof(BenchPlacement)));
            const BenchPlacement placement;
            std::memcpy(uniforms->map(0, int32_t(sizeof(placement))), &placement, sizeof(placement));
            uniforms->unmap(0, int32_t(sizeof(placement)));
            RendererD3D11::bindUniformBuffer(*kj::typeOf<BenchPlacement>(), uniforms);

            const auto effects = makeOpaqueAndBlendedEffects(program);
            RendererD3D11::device()->realizePending();
            auto& p = static_cast<kj::ShaderProgramD3D11&>(*program);
            auto& g = static_cast<kj::GeometryD3D11&>(*geometry);
            auto drawAll = [&] {
                for (int i = 0; i < kDraws; ++i) {
                    if (i % kDrawsPerState == 0)
                        RendererD3D11::applyRenderStates(effects[(i / kDrawsPerState) & 1]);
                    kj::ShaderProgramD3D11::draw(p, g, 0, -1);
                }
                glFinish();
            };
            drawAll();
            for (auto _ : state)
                drawAll();
            if (!drewTheQuad())
                state.SkipWithError("the renderer drew no quad");
            RendererD3D11::unbindUniformBuffer(*kj::typeOf<BenchPlacement>(), uniforms);
            RendererD3D11::device()->immediateContext().clearState();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    std::filesystem::remove_all(folder);
    RendererD3D11::release();
}
BENCHMARK(DrawsThroughTheRenderer)->Unit(benchmark::kMillisecond);

void DrawsThroughHandWrittenOpenGL(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    GlProgram program(kGlVertex, kGlPixel);
    GLuint buffers[3] = {};
    glCreateBuffers(3, buffers);
    glNamedBufferStorage(buffers[0], sizeof(kQuadVertices), kQuadVertices, 0);
    glNamedBufferStorage(buffers[1], sizeof(kQuadIndices), kQuadIndices, 0);
    const BenchPlacement placement;
    glNamedBufferStorage(buffers[2], sizeof(placement), &placement, 0);
    GLuint vao = makeQuadVertexArray(buffers[0], buffers[1]);
    if (!program.linked) {
        state.SkipWithError("the hand-written program did not link");
    } else {
        glBindProgramPipeline(0);
        glUseProgram(program.program);
        glBindVertexArray(vao);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[2]);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        auto drawAll = [] {
            for (int i = 0; i < kDraws; ++i) {
                if (i % kDrawsPerState == 0)
                    applyGlEffectStates((i / kDrawsPerState) & 1);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            glFinish();
        };
        drawAll();
        for (auto _ : state)
            drawAll();
        if (!drewTheQuad())
            state.SkipWithError("the hand-written loop drew no quad");
        glUseProgram(0);
        glBindVertexArray(0);
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
    program.destroy();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // The device's context state no longer matches what it remembers; it is not drawn with again.
    RendererD3D11::release();
}
BENCHMARK(DrawsThroughHandWrittenOpenGL)->Unit(benchmark::kMillisecond);

} // namespace
