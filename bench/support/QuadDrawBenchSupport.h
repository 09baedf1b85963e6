#pragma once
// The pieces the quad-drawing benchmarks share: one small indexed quad, as renderer geometry and
// as hand-written OpenGL buffers, the opaque and blended effect pair they alternate and its
// hand-written OpenGL states, a GLSL program, and the back buffer's middle pixel.
#include "engine/gpu/Device.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

inline const DefaultVertex kQuadVertices[4] = {
    {{-1, 1, 0}, {0, 0}, {}}, {{1, 1, 0}, {1, 0}, {}}, {{1, -1, 0}, {1, 1}, {}}, {{-1, -1, 0}, {0, 1}, {}}};
inline const uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2};

// The quad as renderer geometry.
inline kj::SharedPtr<kj::GeometryBase> makeQuadGeometry()
{
    auto indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = PrimitiveType::Triangle;
    indexLayout->indexType = IndexDataType::UnsignedShort;
    return RendererD3D11::createGeometry(
        indexLayout, RendererD3D11::createIndexBuffer(int32_t(sizeof(kQuadIndices)), 0, kQuadIndices),
        kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>()),
        RendererD3D11::createVertexBuffer(int32_t(sizeof(kQuadVertices)), 0, kQuadVertices));
}

// "Opaque" (depth test on, no blending) and "Blended" (depth test off, alpha blending) on
// program, both without culling.
inline std::array<kj::RenderEffect, 2> makeOpaqueAndBlendedEffects(const kj::SharedPtr<kj::ShaderProgram>& program)
{
    kj::RasterizerStateDesc noCull;
    noCull.cullMode = kj::CullMode::NONE;
    auto rasterizer = RendererD3D11::createRasterizerState(noCull);
    kj::BlendStateDesc opaqueBlend;
    opaqueBlend.blendEnable[0] = false;
    kj::BlendStateDesc alphaBlend;
    alphaBlend.srcBlend = kj::BlendFactor::SRC_ALPHA;
    alphaBlend.dstBlend = kj::BlendFactor::INV_SRC_ALPHA;
    kj::DepthStencilStateDesc depthOff;
    depthOff.depthEnable = false;
    return {kj::RenderEffect{"Opaque", program, rasterizer,
                             RendererD3D11::createDepthStencilState(kj::DepthStencilStateDesc()),
                             RendererD3D11::createBlendState(opaqueBlend)},
            kj::RenderEffect{"Blended", program, rasterizer, RendererD3D11::createDepthStencilState(depthOff),
                             RendererD3D11::createBlendState(alphaBlend)}};
}

// The hand-written OpenGL states of the blended (true) or opaque (false) effect.
inline void applyGlEffectStates(bool blended)
{
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        glEnable(GL_DEPTH_TEST);
    }
}

// A GLSL program of two stages; linked tells whether it linked. Deleted by destroy(), while the
// context is still there.
struct GlProgram {
    GLuint program = 0;
    GLuint vertex = 0;
    GLuint pixel = 0;
    bool linked = false;

    GlProgram(const char* vertexSource, const char* pixelSource)
        : program(glCreateProgram()),
          vertex(compile(GL_VERTEX_SHADER, vertexSource)),
          pixel(compile(GL_FRAGMENT_SHADER, pixelSource))
    {
        glAttachShader(program, vertex);
        glAttachShader(program, pixel);
        glLinkProgram(program);
        GLint status = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        linked = status != 0;
    }
    void destroy()
    {
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        glDeleteProgram(program);
    }
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

private:
    static GLuint compile(GLenum stage, const char* source)
    {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }
};

// A vertex array drawing the quad's positions from vertices and its indices from indices.
inline GLuint makeQuadVertexArray(GLuint vertices, GLuint indices)
{
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vertices, 0, sizeof(DefaultVertex));
    glVertexArrayElementBuffer(vao, indices);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    return vao;
}

// The middle pixel (RGBA) of the 64 by 64 back buffer; false when it could not be read.
inline bool readMiddlePixel(uint8_t (&pixel)[4])
{
    std::vector<uint8_t> pixels(64 * 64 * 4);
    kj::gpu::Texture2D& target = RendererD3D11::state()->backBufferView->texture();
    if (!RendererD3D11::device()->immediateContext().readTexture(target, pixels.data()))
        return false;
    const uint8_t* middle = &pixels[(32 * 64 + 32) * 4];
    for (int i = 0; i < 4; ++i)
        pixel[i] = middle[i];
    return true;
}
