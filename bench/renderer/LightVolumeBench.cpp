// 100 and 500 point lights drawn as light volumes by the lighting pass's point-light step (one
// sphere per light from its instance record, the game's "Render_PointLight" effect reading the
// geometry buffer) on the OpenGL device (llvmpipe headless), against a hand-written OpenGL
// loop drawing the same count of the same sphere as one instanced draw with a minimal light
// shader, into a target of the same size and format. Each iteration ends with glFinish, so both
// include the driver's work. Skips without a context.
#include "engine/core/Array.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Texture.h"
#include "renderer/LightingPass.h"
#include "renderer/MeshRenderer.h"
#include "renderer/MeshRendererBlocks.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "HubBenchSupport.h"
#include "QuadDrawBenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kScreen = 256;
// With 8 rings and 12 segments the hand-made sphere has 96 quads, which is 192 triangles or 576
// indices.
constexpr int32_t kRings = 8;
constexpr int32_t kSegments = 12;

PerspectiveCamera benchCamera()
{
    PerspectiveCamera camera;
    camera.setPerspective(0, 0, kScreen, kScreen, 0.5f, 100.0f, 60.0f);
    camera.position = {0.0f, -20.0f, 0.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.updateView();
    return camera;
}

// count lights on a grid across the view at y = 0, each of radius about 2.
kj::Array<LightRecord> benchLights(int32_t count)
{
    kj::Array<LightRecord> lights;
    // The smallest square grid that holds them all: 100 lights give a side of 10, 500 give 23 with
    // the last row partly filled. With side 10, light 23 falls in column 3, row 2, at x = -3.6 and
    // z = -5.4.
    const int32_t side = int32_t(std::ceil(std::sqrt(float(count))));
    for (int32_t i = 0; i < count; ++i) {
        LightRecord light;
        light.worldPosition = {-9.0f + 18.0f * float(i % side) / float(side), 0.0f,
                               -9.0f + 18.0f * float(i / side) / float(side)};
        // The hand-written side repeats this colour as plain numbers, in its pixel shader and in
        // its radius formula, so a change here has to be made there too.
        light.color = {1.0f, 0.6f, 0.3f};
        light.intensity = 0.4f;
        lights.append(light);
    }
    return lights;
}

void DrawsLightVolumesThroughTheLightingPass(benchmark::State& state)
{
    Hub hub;
    if (const std::string error = hub.start(kScreen); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        // The inner block destroys the renderer, the sphere and the other locals before the hub
        // goes away.
        MeshRenderer renderer;
        renderer.init(nullptr, kj::String("Bench"), 256.0f, 256.0f, 100.0f);
        const PerspectiveCamera camera = benchCamera();
        kj::Matrix44 viewProj;
        // Fills viewProj as well as the camera uniforms; the draw call in the loop needs the same
        // matrix.
        renderer.setupCameraUniforms(viewProj, camera, MeshRenderer::kLightingPass);
        writeUniforms<LightUniforms>(renderer, [](LightUniforms& block) { block.masterPointLightIntensity = 1.0f; });

        // A flat wall of geometry buffer 20 units away, facing the camera.
        const float depth[1][4] = {{20.0f, 0.0f, 0.0f, 1.0f}};
        // The depth of 20 is the distance from the camera to the plane y = 0, so the wall runs
        // through the centres of the lights.
        RendererD3D11::clearColorBuffers(renderer.setRenderTarget("LinearDepthBuffer"), 1, depth);
        // Grey albedo, then a normal along -y, which points back at the camera.
        const float gbuffer[2][4] = {{0.7f, 0.7f, 0.7f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.5f}};
        RendererD3D11::clearColorBuffers(renderer.setRenderTarget("GBuffer"), 3, gbuffer);
        kj::ResourceBufferBase& record = **renderer.resourceBuffer(*kj::typeOf<GBufferResource>());
        GBufferResource textures;
        textures.color = kj::getResource<kj::SubTexture2D>("AlbedoBuffer")->container;
        textures.normal = kj::getResource<kj::SubTexture2D>("NormalBuffer")->container;
        textures.depth = kj::getResource<kj::SubTexture2D>("LinearDepthBuffer")->container;
        // The record is filled in a local first and copied whole; map and unmap name the same byte
        // range.
        std::memcpy(record.map(0, int32_t(sizeof(textures))), &textures, sizeof(textures));
        record.unmap(0, int32_t(sizeof(textures)));
        renderer.bindSubTextureByName(2, "null texture");

        // These two lists drive both the binding here and the unbinding after the loop, so a type
        // added to one of them is handled at both ends.
        const kj::RTTIType* const uniforms[] = {kj::typeOf<CameraUniforms>(), kj::typeOf<LightUniforms>()};
        const kj::RTTIType* const slots[] = {kj::typeOf<GBufferResource>(), kj::typeOf<Texture2Resource>()};
        for (const kj::RTTIType* type : uniforms)
            RendererD3D11::bindUniformBuffer(*type, *renderer.uniformBuffer(*type));
        for (const kj::RTTIType* type : slots)
            RendererD3D11::bindResourceBuffer(*type, renderer.resourceBuffer(*type)->get());

        // The setup holds a bare pointer to the sphere, so this shared pointer has to outlive the
        // loop.
        const kj::SharedPtr<kj::GeometryBase> sphere = makeLightSphereGeometry(kRings, kSegments);
        LightingSetup setup;
        setup.lightSphere = sphere.get();
        // The same 1.13 stands in the hand-written vertex shader; keep them equal, or the two
        // sides cover different numbers of pixels.
        setup.lightSphereFit = {1.13f, 1.13f, 1.13f};
        const kj::Array<LightRecord> lights = benchLights(int32_t(state.range(0)));
        // The clears above selected other targets, so the lighting target is set last, just before
        // the draws.
        renderer.setRenderTarget("HDR1");
        int32_t drawn = 0;
        for (auto _ : state) {
            drawn = drawPointLightVolumes(renderer, camera, viewProj, setup, lights);
            glFinish();
        }
        // Checks the count from the last iteration. A light left out would make the time look
        // better than the work it stands for.
        if (drawn != lights.count())
            state.SkipWithError("not every light volume was drawn");
        for (const kj::RTTIType* type : uniforms)
            RendererD3D11::unbindUniformBuffer(*type, *renderer.uniformBuffer(*type));
        for (const kj::RTTIType* type : slots)
            RendererD3D11::unbindResourceBuffer(*type, renderer.resourceBuffer(*type)->get());
        RendererD3D11::setFrameBuffer(nullptr);
    }
    // One item is one light, which makes the 100 and 500 runs comparable per light.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(DrawsLightVolumesThroughTheLightingPass)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// The array length of 500 has to match the Block struct below and cover the largest benchmark
// argument. In u_lights, xyz is the centre and w the radius, picked by instance number.
const char* const kGlVertex = R"(#version 450
layout(location = 0) in vec3 a_position;
layout(std140, binding = 0) uniform Lights { mat4 u_viewProj; vec4 u_lights[500]; };
out vec4 v_clip;
flat out vec4 v_light;
void main()
{
    v_light = u_lights[gl_InstanceID];
    gl_Position = u_viewProj * vec4(a_position * v_light.w * 1.13 + v_light.xyz, 1.0);
    v_clip = gl_Position;
}
)";
// The game light's work per pixel: depth, normal, albedo and occlusion reads, the view position
// from the depth, the facing and the fall-off; the light's place and brightness per instance.
const char* const kGlPixel = R"(#version 450
layout(binding = 0) uniform sampler2D u_depth;
layout(binding = 1) uniform sampler2D u_normal;
layout(binding = 2) uniform sampler2D u_albedo;
layout(binding = 3) uniform sampler2D u_occlusion;
layout(std140, binding = 0) uniform Lights { mat4 u_viewProj; vec4 u_lights[500]; };
in vec4 v_clip;
flat in vec4 v_light;
layout(location = 0) out vec4 o_colour;
void main()
{
    vec2 uv = vec2(v_clip.x / v_clip.w * 0.5 + 0.5, 0.5 - v_clip.y / v_clip.w * 0.5);
    float depth = textureLod(u_depth, uv, 0.0).r;
    if (depth >= 99.9) { o_colour = vec4(0.0); return; }
    vec3 p = vec3((uv * 2.0 - 1.0) * 0.577 * depth, depth);
    vec3 toLight = vec3(v_light.x, v_light.z, 20.0 + v_light.y) - p;
    float distanceSquared = dot(toLight, toLight);
    vec3 n = normalize((u_viewProj * vec4(textureLod(u_normal, uv, 0.0).xyz, 0.0)).xyz);
    float facing = clamp(dot(n, toLight * inversesqrt(max(distanceSquared, 1e-6))), 0.0, 1.0);
    float falloff = max(v_light.w * v_light.w * 0.12 / max(distanceSquared, 1.0) - 0.12, 0.0);
    float ao = mix(1.0, textureLod(u_occlusion, uv, 0.0).r, 0.5);
    vec3 albedo = textureLod(u_albedo, uv, 0.0).rgb;
    o_colour = vec4(albedo * vec3(1.0, 0.6, 0.3) * falloff * facing * ao, 0.0);
}
)";

struct SphereMesh {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
};

// Builds a unit sphere with its poles on the z axis; the vertex shader scales and moves it for
// each light.
SphereMesh sphereMesh()
{
    SphereMesh mesh;
    // Both loops run to the end value inclusive, so the last column repeats the first one's
    // positions and closes the seam. That makes 9 rows of 13, or 117 vertices, well within 16-bit
    // indices.
    for (int32_t r = 0; r <= kRings; ++r)
        for (int32_t s = 0; s <= kSegments; ++s) {
            const float theta = 3.14159265f * float(r) / float(kRings), phi = 6.2831853f * float(s) / float(kSegments);
            mesh.positions.insert(mesh.positions.end(),
                                  {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    const int32_t row = kSegments + 1;
    for (int32_t r = 0; r < kRings; ++r)
        for (int32_t s = 0; s < kSegments; ++s) {
            // Corners of one quad: a and b on this ring, c and d below them on the next. For r =
            // 1, s = 2 they are 15, 16, 28 and 29, giving triangles 15, 28, 16 and 16, 28, 29. At
            // the poles one triangle of the pair shrinks to practically nothing.
            const uint16_t a = uint16_t(r * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    return mesh;
}

void DrawsInstancedSpheresThroughHandWrittenOpenGL(benchmark::State& state)
{
    Hub hub;
    if (const std::string error = hub.start(kScreen); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    RendererD3D11::device()->realizePending();
    GlProgram program(kGlVertex, kGlPixel);
    const SphereMesh mesh = sphereMesh();
    const int32_t count = int32_t(state.range(0));
    const PerspectiveCamera camera = benchCamera();
    kj::Matrix44 viewProj;
    camera.getBiasedViewProjection(viewProj);
    // Byte for byte the shader's std140 block: a 64-byte matrix, then 500 vectors 16 bytes apart,
    // 8,064 bytes in all. The braces zero the entries a smaller count leaves unused.
    struct Block {
        float viewProj[16];
        float lights[500][4];
    } block{};
    std::memcpy(block.viewProj, &viewProj, sizeof(block.viewProj));
    const kj::Array<LightRecord> lights = benchLights(count);
    for (int32_t i = 0; i < count; ++i) {
        const LightRecord& l = lights[i];
        // The sum under the inner root is the squared length of the light colour (1, 0.6, 0.3).
        // With intensity 0.4 this is the root of 3.333 times 1.204, a radius of about 2.0.
        const float radius = std::sqrt(8.333334f * l.intensity * std::sqrt(1.0f + 0.36f + 0.09f));  // as the pass's
        const float light[4] = {l.worldPosition.x, l.worldPosition.y, l.worldPosition.z, radius};
        std::memcpy(block.lights[i], light, sizeof(light));
    }
    GLuint buffers[3] = {};
    glCreateBuffers(3, buffers);
    // With flags of 0 the storage is immutable and the data cannot be updated from the program's
    // side, so the contents must be complete at this point.
    glNamedBufferStorage(buffers[0], GLsizeiptr(mesh.positions.size() * sizeof(float)), mesh.positions.data(), 0);
    glNamedBufferStorage(buffers[1], GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)), mesh.indices.data(), 0);
    glNamedBufferStorage(buffers[2], sizeof(block), &block, 0);
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    // Tightly packed positions, 12 bytes apart, feed attribute 0, the a_position of the vertex
    // shader.
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 3 * sizeof(float));
    glVertexArrayElementBuffer(vao, buffers[1]);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    // A target and a depth texture like the pass's.
    // A target and geometry-buffer textures like the pass's: depth, normal, albedo, occlusion.
    GLuint textures[5] = {};
    // Texture 0 is the target; 1 to 4 are the shader's inputs in the order of its bindings 0 to 3,
    // which is why the binding loop below adds one to the unit.
    glCreateTextures(GL_TEXTURE_2D, 5, textures);
    glTextureStorage2D(textures[0], 1, GL_R11F_G11F_B10F, kScreen, kScreen);
    glTextureStorage2D(textures[1], 1, GL_R32F, kScreen, kScreen);
    glTextureStorage2D(textures[2], 1, GL_RGBA16F, kScreen, kScreen);
    glTextureStorage2D(textures[3], 1, GL_RGBA8, kScreen, kScreen);
    // A single white texel serves all coordinates, so the occlusion term comes out as 1 while the
    // read is still paid for.
    glTextureStorage2D(textures[4], 1, GL_RGBA8, 1, 1);
    // Below the shader's cut-off of 99.9, so no pixel leaves early and the full lighting work is
    // done.
    const float twenty = 20.0f;
    const float normal[4] = {0.0f, -1.0f, 0.0f, 0.5f};
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glClearTexImage(textures[1], 0, GL_RED, GL_FLOAT, &twenty);
    glClearTexImage(textures[2], 0, GL_RGBA, GL_FLOAT, normal);
    glClearTexImage(textures[3], 0, GL_RGBA, GL_FLOAT, grey);
    glClearTexImage(textures[4], 0, GL_RGBA, GL_FLOAT, white);
    GLuint sampler = 0;
    // A bound sampler object overrides the filter settings of the textures themselves; nearest
    // filtering reads one texel per lookup.
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLuint frame = 0;
    glCreateFramebuffers(1, &frame);
    glNamedFramebufferTexture(frame, GL_COLOR_ATTACHMENT0, textures[0], 0);
    // A failed link skips the drawing but not the clean-up below, so the GL objects are deleted on
    // both paths.
    if (!program.linked) {
        state.SkipWithError("the hand-written program did not link");
    } else {
        glBindProgramPipeline(0);
        glUseProgram(program.program);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glViewport(0, 0, kScreen, kScreen);
        glBindVertexArray(vao);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[2]);
        for (GLuint unit = 0; unit < 4; ++unit) {
            glBindTextureUnit(unit, textures[unit + 1]);
            glBindSampler(unit, sampler);
        }
        // A closed sphere covers a pixel with a front and a back face. Culling one of them shades
        // each light once per pixel; without it the additive blending would count the light twice.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        // The framebuffer has no depth attachment; the distance to the wall is handled in the
        // pixel shader.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Plain addition, so overlapping lights sum up whatever order they are drawn in.
        glBlendFunc(GL_ONE, GL_ONE);
        for (auto _ : state) {
            // The null pointer means offset 0 in the vertex array's element buffer. At 576 indices
            // per sphere, 100 lights make 57,600 indices in one call.
            glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_SHORT, nullptr, count);
            glFinish();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
    }
    glDeleteFramebuffers(1, &frame);
    // A sampler left on a unit would go on overriding the filters of the next texture bound there.
    for (GLuint unit = 0; unit < 4; ++unit)
        glBindSampler(unit, 0);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(5, textures);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
    program.destroy();
    // The GL calls above changed bindings without going through the engine's context, so its state
    // is cleared before the hub shuts down.
    RendererD3D11::device()->immediateContext().clearState();
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
// 500 is the most the uniform block can hold; a larger argument would write past the end of
// block.lights.
BENCHMARK(DrawsInstancedSpheresThroughHandWrittenOpenGL)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
