// A render queue of 10,000 quad items on the OpenGL device (llvmpipe headless): each item has its
// own model matrix and colour, so each draw uploads one 288-byte uniform block; the effect (and
// with it blending and the depth test) changes every 10 items, and the states are applied only
// then. Against a hand-written loop on the same context that computes the same block per item,
// writes it into a persistent, coherently mapped ring buffer and binds its range for the draw,
// with the same state changes. Both submit the items and draw them each iteration and end with
// glFinish. Skips without a context.
#include "engine/gpu/Device.h"
#include "engine/gpu/gl/GlDevice.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Camera.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"

#include "QuadDrawBenchSupport.h"
#include "RendererBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 10000;
constexpr int kItemsPerEffect = 10;

const char* const kVertex = R"(uniformbuffer RenderQueueUniforms;
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; };
float4 main(VsIn input) : SV_Position
{
    return mul(u_mvpMatrix, float4(input.position, 1));
}
)";
const char* const kPixel = R"(uniformbuffer RenderQueueUniforms;
float4 main(float4 position : SV_Position) : SV_Target0
{
    return u_colorMod;
}
)";

// The same stages in GLSL for the hand-written loop; the matrices are stored row by row.
const char* const kGlVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(std140, row_major, binding = 0) uniform Item { mat4 u_m; mat4 u_mv; mat4 u_mvp; mat4 u_vp; vec4 u_so; vec4 u_colorMod; };
void main() { gl_Position = vec4(a_position, 1.0) * u_mvp; }
)";
const char* const kGlPixel = R"(#version 450
layout(std140, row_major, binding = 0) uniform Item { mat4 u_m; mat4 u_mv; mat4 u_mvp; mat4 u_vp; vec4 u_so; vec4 u_colorMod; };
layout(location = 0) out vec4 o_colour;
void main() { o_colour = u_colorMod; }
)";

const uint8_t kColour[4] = {255, 128, 0, 255};

kj::Matrix44 product(const kj::Matrix44& a, const kj::Matrix44& b)
{
    kj::Matrix44 out;
    b.premultiply(out, a);
    return out;
}

// Item i's model matrix: a small quad on a 100 by 100 grid over the view, the middle one large.
std::vector<kj::Matrix44> itemMatrices()
{
    std::vector<kj::Matrix44> matrices(kItems);
    for (int i = 0; i < kItems; ++i) {
        kj::Matrix44 scale, move;
        const float s = i == kItems / 2 ? 0.3f : 0.01f;
        scale.scale({s, s, 1});
        move.translation({-0.99f + 0.02f * float(i % 100), -0.99f + 0.02f * float(i / 100), -0.5f});
        matrices[size_t(i)] = product(scale, move);
    }
    matrices[kItems / 2](3, 0) = 0.0f;
    matrices[kItems / 2](3, 1) = 0.0f;
    return matrices;
}

// The middle of the 64 by 64 back buffer took the items' colour.
bool drewTheItems()
{
    uint8_t middle[4];
    if (!readMiddlePixel(middle))
        return false;
    return middle[0] == 255 && middle[1] >= 126 && middle[1] <= 129 && middle[2] == 0;
}

// A camera two units back from the grid, looking at it.
void viewAndProjection(kj::Matrix44& view, kj::Matrix44& projection)
{
    view.translation({0, 0, -2});
    projection.orthographic(-1, 1, -1, 1, 0.1f, 10.0f);
}

void QueueDrawsThroughTheRenderer(benchmark::State& state)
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
            auto effects = makeOpaqueAndBlendedEffects(program);
            const kj::SubTexture2D none;
            const std::vector<kj::Matrix44> models = itemMatrices();
            RenderQueue queue;
            uint32_t tint;
            std::memcpy(&tint, kColour, 4);
            const RenderQueueTarget target(&queue, &tint);
            kj::Matrix44 view, projection;
            viewAndProjection(view, projection);
            RendererD3D11::device()->realizePending();
            for (auto _ : state) {
                RenderQueueDrawState drawState;
                drawState.subTexture = &none;
                for (int i = 0; i < kItems; ++i) {
                    drawState.effect = &effects[(i / kItemsPerEffect) & 1];
                    drawState.modelMatrix = &models[size_t(i)];
                    target.submit(geometry.get(), 0, 6, drawState);
                }
                queue.draw(&view, &projection);
                glFinish();
            }
            if (!drewTheItems())
                state.SkipWithError("the queue drew no items");
            RendererD3D11::device()->immediateContext().clearState();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    std::filesystem::remove_all(folder);
    RendererD3D11::release();
}
BENCHMARK(QueueDrawsThroughTheRenderer)->Unit(benchmark::kMillisecond);

void QueueDrawsThroughAHandWrittenRing(benchmark::State& state)
{
    if (!startRenderer(state))
        return;
    GlProgram program(kGlVertex, kGlPixel);

    // One frame of blocks, each on its own aligned offset; a frame ends with glFinish, so the
    // ring's next lap never overtakes the draws that read it.
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    const GLsizeiptr stride = (GLsizeiptr(sizeof(RenderQueueUniforms)) + alignment - 1) / alignment * alignment;
    const GLsizeiptr ringSize = stride * kItems;
    GLuint buffers[3] = {};
    glCreateBuffers(3, buffers);
    glNamedBufferStorage(buffers[0], sizeof(kQuadVertices), kQuadVertices, 0);
    glNamedBufferStorage(buffers[1], sizeof(kQuadIndices), kQuadIndices, 0);
    const GLbitfield mapFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffers[2], ringSize, nullptr, mapFlags);
    auto* ring = static_cast<uint8_t*>(glMapNamedBufferRange(buffers[2], 0, ringSize, mapFlags));
    GLuint vao = makeQuadVertexArray(buffers[0], buffers[1]);
    if (!program.linked || !ring) {
        state.SkipWithError("the hand-written program or ring could not be made");
    } else {
        const std::vector<kj::Matrix44> models = itemMatrices();
        kj::Matrix44 view, projection;
        viewAndProjection(view, projection);
        glBindProgramPipeline(0);
        glUseProgram(program.program);
        glBindVertexArray(vao);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LEQUAL);
        GLsizeiptr head = 0;
        for (auto _ : state) {
            const kj::Matrix44 viewProjection = product(product(view, projection), depthRangeMatrix());
            int lastEffect = -1;
            for (int i = 0; i < kItems; ++i) {
                const int effect = (i / kItemsPerEffect) & 1;
                if (effect != lastEffect) {
                    applyGlEffectStates(effect);
                    lastEffect = effect;
                }
                const kj::Matrix44& model = models[size_t(i)];
                RenderQueueUniforms block;
                block.modelMatrix = model;
                block.modelViewMatrix = product(model, view);
                block.modelViewProjectionMatrix = product(model, viewProjection);
                block.viewProjectionMatrix = viewProjection;
                block.textureMainScaleOffset = {1, 1, 0, 0};
                block.colorModulation = {kColour[0] / 255.0f, kColour[1] / 255.0f, kColour[2] / 255.0f,
                                         kColour[3] / 255.0f};
                if (head + stride > ringSize)
                    head = 0;
                std::memcpy(ring + head, &block, sizeof(block));
                glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffers[2], head, GLsizeiptr(sizeof(block)));
                head += stride;
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            glFinish();
        }
        if (!drewTheItems())
            state.SkipWithError("the hand-written loop drew no items");
        glUseProgram(0);
        glBindVertexArray(0);
        glUnmapNamedBuffer(buffers[2]);
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
    program.destroy();
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
    // The device's context state no longer matches what it remembers; it is not drawn with again.
    RendererD3D11::release();
}
BENCHMARK(QueueDrawsThroughAHandWrittenRing)->Unit(benchmark::kMillisecond);

} // namespace
