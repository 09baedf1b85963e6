// Draw submission: buffers bound under reflected types and what a draw takes from them, the calls
// a draw skips because their state is in place, index and instance counts; on the null device
// (which counts the context's calls) and, for pixels, on the OpenGL device.
#include "QuadDrawFixture.h"

#include "engine/gpu/null/NullDevice.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/TextureD3D11.h"

#include <stdexcept>

namespace kjtest {

// A pixel stage's two resource records of two textures each.
struct TexturePairA {
    // The record is nothing but texture pointers, so it takes 16 bytes with 8-byte pointers, the
    // size mapped when it is filled. The order of the fields is the order in which their views
    // land in the pixel stage's slots.
    kj::Texture2D* first = nullptr;
    kj::Texture2D* second = nullptr;
};
struct TexturePairB {
    kj::Texture2D* first = nullptr;
    kj::Texture2D* second = nullptr;
};
// A pixel stage's five textures.
struct FiveTextures {
    // Five pointers of 8 bytes make the 40 bytes mapped later. Five differ from the slot counts of
    // the other programs, so a count left over from another draw would be noticed.
    kj::Texture2D* t0 = nullptr;
    kj::Texture2D* t1 = nullptr;
    kj::Texture2D* t2 = nullptr;
    kj::Texture2D* t3 = nullptr;
    kj::Texture2D* t4 = nullptr;
};
// A pixel stage's cube texture.
struct QuadCube {
    kj::TextureCube* cube = nullptr;
};
// One per-instance stream element.
struct InstanceOffset {
    // One element is 16 bytes. The instance count of a stream follows from its buffer size divided
    // by this.
    kj::Vector4<float> offset{0, 0, 0, 0};
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::TexturePairA);
KJ_DECLARE_CLASS(kjtest::TexturePairB);
KJ_DECLARE_CLASS(kjtest::InstanceOffset);
KJ_DECLARE_CLASS(kjtest::FiveTextures);
KJ_DECLARE_CLASS(kjtest::QuadCube);
// The attribute's string is the name under which the shader reads the texture, while the shader's
// resourcebuffer line names the record type. Renaming either here means changing the shader text
// too.
KJ_REGISTER_CLASS(kjtest::QuadCube, kj::RTTINoParent, KJ_FIELD(cube, new kj::ReflectResource("u_cube", 2)));
KJ_REGISTER_CLASS(kjtest::FiveTextures, kj::RTTINoParent, KJ_FIELD(t0, new kj::ReflectResource("u_t0", 0)),
                  KJ_FIELD(t1, new kj::ReflectResource("u_t1", 0)), KJ_FIELD(t2, new kj::ReflectResource("u_t2", 0)),
                  KJ_FIELD(t3, new kj::ReflectResource("u_t3", 0)), KJ_FIELD(t4, new kj::ReflectResource("u_t4", 0)));
KJ_REGISTER_CLASS(kjtest::TexturePairA, kj::RTTINoParent, KJ_FIELD(first, new kj::ReflectResource("u_a0", 0)),
                  KJ_FIELD(second, new kj::ReflectResource("u_a1", 0)));
KJ_REGISTER_CLASS(kjtest::TexturePairB, kj::RTTINoParent, KJ_FIELD(first, new kj::ReflectResource("u_b0", 0)),
                  KJ_FIELD(second, new kj::ReflectResource("u_b1", 0)));
KJ_REGISTER_CLASS(kjtest::InstanceOffset, kj::RTTINoParent,
                  KJ_FIELD(offset, new kj::ReflectVertexAttribute("a_offset", false)));

namespace {

using kj::ShaderProgramD3D11;
using kjtest::QuadTextures;
using kjtest::QuadUniforms;
using kjtest::Rgba;

// Adds the instance's offset to the vertex position, so each instance is the same quad moved in
// clip space. The offset is the one input that does not come from the geometry's own vertices.
const char* const kInstancedVertex = R"(uniformbuffer QuadUniforms;
struct VsIn { float3 position : SV_Position; float2 uv : TEXCOORD0; float4 offset : INSTANCE_A; };
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VsOut main(VsIn input)
{
    VsOut output;
    output.position = float4(input.position.xy + input.offset.xy, u_placement.x, 1);
    output.uv = input.uv;
    return output;
}
)";

// Reads two records of two textures, so a draw has to gather views from two separately bound
// buffers. Summing the samples keeps the four textures in use in the compiled shader.
const char* const kFourTexturePixel = R"(resourcebuffer TexturePairA;
resourcebuffer TexturePairB;
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_a0.Sample(nearest, uv) + u_a1.Sample(nearest, uv) + u_b0.Sample(nearest, uv) + u_b1.Sample(nearest, uv);
}
)";

// One record fills five neighbouring pixel-stage slots, used to see that exactly as many slots are
// emptied as a draw has filled.
const char* const kFiveTexturePixel = R"(resourcebuffer FiveTextures;
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_t0.Sample(nearest, uv) + u_t1.Sample(nearest, uv) + u_t2.Sample(nearest, uv) +
           u_t3.Sample(nearest, uv) + u_t4.Sample(nearest, uv);
}
)";

// Column i of six across the quad looks along +X, -X, +Y, -Y, +Z, -Z.
const char* const kCubePixel = R"(resourcebuffer QuadCube;
SamplerState nearest
{
    Filter = MIN_MAG_MIP_POINT;
};
static const float3 kDirections[6] = {float3(1, 0, 0), float3(-1, 0, 0), float3(0, 1, 0), float3(0, -1, 0),
                                      float3(0, 0, 1), float3(0, 0, -1)};
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_cube.Sample(nearest, kDirections[min(int(uv.x * 6.0), 5)]);
}
)";

// The downcast is unchecked. It holds because the geometries passed in come from the D3D11
// renderer's factories. The reference owns nothing, so the shared pointer has to outlive its use.
kj::GeometryD3D11& geometryOf(const kj::SharedPtr<kj::GeometryBase>& geometry)
{
    return static_cast<kj::GeometryD3D11&>(*geometry);
}

// The renderer on the null device with the quad's program, buffers and geometry.
class NullDrawSubmission : public testing::Test {
protected:
    // The factory has to be installed before initialize, which is where the device is made, and
    // the buffers can be created only after that. A failed initialize ends the setup before
    // anything touches the device.
    void SetUp() override
    {
        RendererD3D11::setDeviceFactory([](int32_t width, int32_t height, const char**) -> kj::gpu::Device* {
            return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
        });
        ASSERT_EQ(RendererD3D11::initialize({64, 32}, 0, 1), nullptr);
        quad = kjtest::makeQuad(false);
        uniforms = RendererD3D11::createUniformBuffer(int32_t(sizeof(QuadUniforms)));
        textures = RendererD3D11::createResourceBuffer(*kj::typeOf<QuadTextures>());
        // Buffers are bound under their reflected type and not under a slot number; a draw looks
        // them up by the record names its shaders declare.
        RendererD3D11::bindUniformBuffer(*kj::typeOf<QuadUniforms>(), uniforms);
        RendererD3D11::bindResourceBuffer(*kj::typeOf<QuadTextures>(), textures.get());
    }
    // The handles and programs are dropped while the renderer still exists, and release comes
    // last. The tests also rely on the destruction of programs and geometry to update the
    // renderer's state.
    void TearDown() override
    {
        quad = nullptr;
        uniforms = nullptr;
        textures = nullptr;
        m_programs.clear();
        RendererD3D11::release();
    }

    // Builds a program through the factory and keeps it; program() is the last one built. Each
    // has a cache directory of its own, as in the pixel fixture.
    void build(const char* vertex, const char* pixel)
    {
        // The directory is named after the number of programs kept so far: the first build uses
        // "0", the second "1". Two programs with equal sources are thus still built apart and do
        // not meet in one cache.
        const std::string root = m_dir.file(std::to_string(m_programs.size()));
        std::filesystem::create_directories(root + "/Effects");
        kjtest::writeFile(root + "/Effects/Quad.kjfx", "effect");
        auto cache = kj::makeShared<kj::ShaderCacheD3D11>(kj::String(root.c_str()));
        // Whatever the build prints is held back and shown only if it fails, so a good build
        // leaves the test output quiet.
        kjtest::StderrCapture capture;
        try {
            kj::SharedPtr<kj::ShaderProgram> made = RendererD3D11::createShaderProgram(
                kjtest::quadEntry("main_vs", kj::ShaderType::Vertex, vertex),
                kjtest::quadEntry("main_ps", kj::ShaderType::Pixel, pixel), kj::Array<kj::String>(), *cache);
            capture.take();
            m_programs.push_back(made);
        } catch (const kj::Exception& error) {
            // FAIL returns from the function, which is possible only where the return type is
            // void. That is why build hands back nothing and makeProgram fetches the result.
            FAIL() << error.what() << "\n" << capture.take();
        }
    }
    // The reference points at the program and not into the vector, so it stays valid when further
    // programs are added, until m_programs is cleared. The vector must not be empty.
    ShaderProgramD3D11& program() { return static_cast<ShaderProgramD3D11&>(*m_programs.back()); }
    ShaderProgramD3D11& makeProgram(const char* vertex = kjtest::kQuadVertex, const char* pixel = kjtest::kQuadPixel)
    {
        build(vertex, pixel);
        // A failed first build has recorded its failure but cannot stop the caller, and program()
        // would read the back of an empty vector. The exception ends the test instead.
        if (m_programs.empty())
            throw std::runtime_error("no program");
        return program();
    }

    // This is a reference to the live counters. Tests copy it by value to keep a snapshot from
    // before a draw and bind it by reference to see the numbers afterwards.
    const kj::gpu::NullDrawStats& stats() { return kj::gpu::nullDrawStats(*RendererD3D11::device()); }

    kj::SharedPtr<kj::GeometryBase> quad;
    kj::SharedPtr<kj::UniformBufferBase> uniforms;
    kj::SharedPtr<kj::ResourceBufferBase> textures;
    kjtest::TempDir m_dir;
    std::vector<kj::SharedPtr<kj::ShaderProgram>> m_programs;
};

TEST_F(NullDrawSubmission, DrawingTheSameGeometryTwiceSetsTopologyBuffersAndLayoutOnce)
{
    ShaderProgramD3D11& p = makeProgram();
    // The snapshot is taken after the program is built, so the differences count the draws alone
    // and nothing from the setup.
    const kj::gpu::NullDrawStats before = stats();
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    // An identical second draw adds to the draw count and to nothing else: the state set by the
    // first one is still in place. The count of -1 resolves to the quad's 6 indices.
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    const kj::gpu::NullDrawStats& after = stats();
    EXPECT_EQ(after.draws - before.draws, 2);
    EXPECT_EQ(after.lastCount, 6u);
    EXPECT_EQ(after.topologyCalls - before.topologyCalls, 1);
    EXPECT_EQ(after.vertexBufferCalls - before.vertexBufferCalls, 1);
    EXPECT_EQ(after.inputLayoutCalls - before.inputLayoutCalls, 1);
    EXPECT_EQ(after.shaderCalls - before.shaderCalls, 2); // both stages, once
    EXPECT_NE(after.lastLayout, nullptr);
}

TEST_F(NullDrawSubmission, SwitchingProgramsSetsTheLayoutAgainButNotTheBuffers)
{
    ShaderProgramD3D11& first = makeProgram();
    // Built from the same sources, yet a separate object with shaders and input layout of its own,
    // so the switch is visible in the pointers.
    ShaderProgramD3D11& second = makeProgram();
    ShaderProgramD3D11::draw(first, geometryOf(quad), 0, -1);
    // The pointer has to be copied now, because stats() is live and the next draw overwrites
    // lastLayout.
    const kj::gpu::InputLayout* firstLayout = stats().lastLayout;
    const kj::gpu::NullDrawStats before = stats();
    ShaderProgramD3D11::draw(second, geometryOf(quad), 0, -1);
    const kj::gpu::NullDrawStats& after = stats();
    // Vertex buffers belong to the geometry, which has not changed; the input layout depends on
    // the program too and is set again.
    EXPECT_EQ(after.vertexBufferCalls, before.vertexBufferCalls);
    EXPECT_EQ(after.inputLayoutCalls - before.inputLayoutCalls, 1);
    EXPECT_NE(after.lastLayout, firstLayout);
    EXPECT_EQ(after.lastShaders[0], second.vertexShader);
}

TEST_F(NullDrawSubmission, NegativeCountsDrawEveryIndexAndTheShortestStreamsInstances)
{
    ShaderProgramD3D11& p = makeProgram(kInstancedVertex);
    auto indexLayout = kj::makeShared<kj::IndexLayout>();
    indexLayout->primitiveType = PrimitiveType::Triangle;
    indexLayout->indexType = IndexDataType::UnsignedShort;
    // 36 indices of two bytes are the 72 bytes given to the index buffer, and the count for a
    // negative argument is derived back from that. Their values do not matter, as the null device
    // draws nothing.
    const uint16_t indices[36] = {};
    auto vertices = RendererD3D11::createVertexBuffer(4 * int32_t(sizeof(DefaultVertex)), 0, nullptr);
    auto cube = RendererD3D11::createGeometry(indexLayout, RendererD3D11::createIndexBuffer(72, 0, indices),
                                              kj::createGeometryFromVertexType(*kj::typeOf<DefaultVertex>()), vertices);
    ShaderProgramD3D11::draw(p, geometryOf(cube), -1, -1);
    EXPECT_EQ(stats().lastCount, 36u);

    auto streamLayout = kj::createGeometryFromVertexType(*kj::typeOf<kjtest::InstanceOffset>());
    kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
    kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    kj::Array<int32_t> stepRates;
    // The two streams hold 1600 and 1280 bytes, or 100 and 80 elements of 16 bytes. With a step
    // rate of 1 a draw can run only as many instances as the shorter stream feeds, so -1 must give
    // 80.
    for (int32_t instances : {100, 80}) {
        layouts.append(streamLayout);
        buffers.append(RendererD3D11::createVertexBuffer(instances * 16, 0, nullptr));
        stepRates.append(1);
    }
    kj::BatchD3D11 batch(layouts, buffers, stepRates, 2);
    kjtest::StderrCapture capture; // the second stream's elements have no shader input
    ShaderProgramD3D11::drawInstanced(p, geometryOf(cube), 0, -1, &batch, -1);
    capture.take();
    EXPECT_EQ(stats().lastCount, 36u);
    EXPECT_EQ(stats().lastInstanceCount, 80u);
    // Counts that are not negative are used as they are: 12 indices from index 6, and 3 instances
    // although the streams hold more.
    ShaderProgramD3D11::drawInstanced(p, geometryOf(cube), 6, 12, &batch, 3);
    EXPECT_EQ(stats().lastCount, 12u);
    EXPECT_EQ(stats().lastInstanceCount, 3u);
}

TEST_F(NullDrawSubmission, PlainAndInstancedDrawsOfOneGeometryEachSetTheirLayout)
{
    ShaderProgramD3D11& p = makeProgram(kInstancedVertex);
    kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
    kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    kj::Array<int32_t> stepRates;
    layouts.append(kj::createGeometryFromVertexType(*kj::typeOf<kjtest::InstanceOffset>()));
    buffers.append(RendererD3D11::createVertexBuffer(4 * 16, 0, nullptr));
    stepRates.append(1);
    auto batch = RendererD3D11::createBatch(layouts, buffers, stepRates);
    // The reference is valid as long as the shared pointer above is held, which is to the end of
    // the test.
    auto& b = static_cast<kj::BatchD3D11&>(*batch);

    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    const kj::gpu::InputLayout* plain = stats().lastLayout;
    ShaderProgramD3D11::drawInstanced(p, geometryOf(quad), 0, -1, &b, -1);
    const kj::gpu::InputLayout* instanced = stats().lastLayout;
    EXPECT_NE(instanced, plain);
    // The stream buffer has 64 bytes, so it feeds 4 instances of 16 bytes.
    EXPECT_EQ(stats().lastInstanceCount, 4u);
    // The geometry's own vertices keep slot 0 and the instance stream follows in slot 1.
    EXPECT_EQ(stats().vertexBuffers[1], static_cast<kj::VertexBufferD3D11&>(*buffers[0]).storage.buffer);

    // Going back and forth between the two kinds of draw must bring back the same two layouts,
    // although program and geometry stay the same. A check on these two alone would leave the
    // wrong layout set.
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    EXPECT_EQ(stats().lastLayout, plain);
    ShaderProgramD3D11::drawInstanced(p, geometryOf(quad), 0, -1, &b, -1);
    EXPECT_EQ(stats().lastLayout, instanced);

    // The same batch with another geometry, then a plain draw of this one: the batch is no
    // longer bound with it.
    auto other = kjtest::makeQuad(true);
    // The batch now sits with the other geometry. If the first one still took it for bound, the
    // instanced draw at the end would go without its stream or with a stale layout.
    ShaderProgramD3D11::drawInstanced(p, geometryOf(other), 0, -1, &b, -1);
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    ShaderProgramD3D11::drawInstanced(p, geometryOf(quad), 0, -1, &b, -1);
    EXPECT_EQ(stats().lastLayout, instanced);
}

TEST_F(NullDrawSubmission, ADestroyedProgramOrGeometryIsNoLongerTheCurrentOne)
{
    ShaderProgramD3D11::draw(makeProgram(), geometryOf(quad), 0, -1);
    RendererD3D11::State& state = *RendererD3D11::state();
    EXPECT_EQ(state.currentProgram, &program());
    EXPECT_EQ(state.currentGeometry, &geometryOf(quad));
    // The fixture holds the last owners, so clearing them destroys both objects. The state keeps
    // plain pointers, and these must be reset by the destructors.
    m_programs.clear();
    quad = nullptr;
    EXPECT_EQ(state.currentProgram, nullptr);
    EXPECT_EQ(state.currentInputLayout, nullptr);
    EXPECT_EQ(state.currentGeometry, nullptr);

    // The next program and geometry bind in full, wherever they were made.
    quad = kjtest::makeQuad(false);
    // A new object may get the address of a freed one. With a stale pointer left in the state, the
    // comparison would find it current already and skip its binding; the full counts of 2, 1 and 1
    // show that this does not happen.
    const kj::gpu::NullDrawStats before = stats();
    ShaderProgramD3D11::draw(makeProgram(), geometryOf(quad), 0, -1);
    EXPECT_EQ(stats().shaderCalls - before.shaderCalls, 2);
    EXPECT_EQ(stats().vertexBufferCalls - before.vertexBufferCalls, 1);
    EXPECT_EQ(stats().inputLayoutCalls - before.inputLayoutCalls, 1);
}

// Four 1 x 1 textures bound as the two pairs the four-texture program reads, unbound at the end.
struct FourTexturesInTwoPairs {
    // The buffers a and b are initialised with the members, before this body runs, so they can be
    // mapped here.
    FourTexturesInTwoPairs()
    {
        kj::gpu::Device& device = *RendererD3D11::device();
        kj::gpu::Texture2DDesc desc;
        desc.width = desc.height = 1;
        desc.format = kj::gpu::Format::R8G8B8A8Unorm;
        desc.bindFlags = kj::gpu::BindShaderResource;
        for (int i = 0; i < 4; ++i) {
            kj::gpu::Texture2D* texture = device.createTexture2D(desc);
            made.push_back(std::make_unique<kjtest::QuadTexture>(device.createTextureView(*texture)));
            // The view keeps its texture alive, so the reference from the creation is given up as
            // soon as the view exists.
            texture->release();
        }
        *static_cast<kjtest::TexturePairA*>(a->map(0, 16)) = {made[0].get(), made[1].get()};
        // The pointers are written through the mapping, and the write ends with unmap. The range
        // is the one given to map, 16 bytes for two pointers.
        a->unmap(0, 16);
        *static_cast<kjtest::TexturePairB*>(b->map(0, 16)) = {made[2].get(), made[3].get()};
        b->unmap(0, 16);
        RendererD3D11::bindResourceBuffer(*kj::typeOf<kjtest::TexturePairA>(), a.get());
        RendererD3D11::bindResourceBuffer(*kj::typeOf<kjtest::TexturePairB>(), b.get());
    }
    // Unbinding happens in the destructor body, while a and b still exist. The members go
    // afterwards in reverse order, so the records are freed before the textures they point at.
    ~FourTexturesInTwoPairs()
    {
        RendererD3D11::unbindResourceBuffer(*kj::typeOf<kjtest::TexturePairA>(), a.get());
        RendererD3D11::unbindResourceBuffer(*kj::typeOf<kjtest::TexturePairB>(), b.get());
    }

    std::vector<std::unique_ptr<kjtest::QuadTexture>> made;
    // A member cannot be declared auto, so the type is taken from the factory call itself.
    decltype(RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::TexturePairA>())) a =
        RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::TexturePairA>());
    decltype(a) b = RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::TexturePairB>());
};

TEST_F(NullDrawSubmission, TwoBindingSetsOfTwoTexturesBindFourViewsInOneCall)
{
    ShaderProgramD3D11& p = makeProgram(kjtest::kQuadVertex, kFourTexturePixel);
    // Hides the fixture's member of the same name for the rest of this test.
    const FourTexturesInTwoPairs textures;
    const auto& made = textures.made;
    // A number other than the initial one, so that a texture's stamp can only come from the draw
    // below.
    RendererD3D11::state()->frameNumber = 42;

    const kj::gpu::NullDrawStats before = stats();
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    const kj::gpu::NullDrawStats& after = stats();
    // The views of both records are collected first and set together from slot 0. Index 1 of the
    // per-stage arrays is the pixel stage, index 0 the vertex stage.
    EXPECT_EQ(after.shaderResourceCalls - before.shaderResourceCalls, 1);
    EXPECT_EQ(after.lastResourceStart[1], 0u);
    EXPECT_EQ(after.lastResourceCount[1], 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after.resources[1][i], made[size_t(i)]->view) << i;
        EXPECT_EQ(made[size_t(i)]->lastUsedFrame, 42u) << i;
    }
    // The number of filled slots is remembered, because binding a frame buffer later empties that
    // many.
    EXPECT_EQ(RendererD3D11::state()->pixelResourceSlots, 4u);
}

// What a draw would bind is marked used with the frame number, with nothing bound or drawn.
TEST_F(NullDrawSubmission, MarkingTexturesUsedStampsWhatADrawWouldBindAndBindsNothing)
{
    ShaderProgramD3D11& p = makeProgram(kjtest::kQuadVertex, kFourTexturePixel);
    const FourTexturesInTwoPairs textures;
    const auto& made = textures.made;
    RendererD3D11::state()->frameNumber = 77;
    // Building the program has not made it current. The pointer is kept to show that marking does
    // not do so either, since a following draw would then skip setting the shaders.
    const kj::ShaderProgramD3D11* current = RendererD3D11::state()->currentProgram;

    const kj::gpu::NullDrawStats before = stats();
    ShaderProgramD3D11::markTexturesUsed(p);
    const kj::gpu::NullDrawStats& after = stats();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(made[size_t(i)]->lastUsedFrame, 77u) << i;
    EXPECT_EQ(after.draws, before.draws);
    EXPECT_EQ(after.shaderResourceCalls, before.shaderResourceCalls);
    EXPECT_EQ(after.shaderCalls, before.shaderCalls);
    EXPECT_EQ(RendererD3D11::state()->currentProgram, current);
}

TEST_F(NullDrawSubmission, MissingAndUnmatchedBindingsAreLogged)
{
    ShaderProgramD3D11& p = makeProgram();
    // The program still asks for this record, so the draw finds no buffer under the type. It
    // reports that and leaves the slot empty instead of failing.
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<QuadTextures>(), textures.get());
    kjtest::StderrCapture capture;
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    // No buffer was bound under this type in this test, for resources or for uniforms, and that is
    // what sets off the two messages.
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<kjtest::TexturePairA>(), textures.get());
    RendererD3D11::unbindUniformBuffer(*kj::typeOf<kjtest::TexturePairA>(),
                                       RendererD3D11::createTextureBuffer(16));
    // Unbinding a buffer that is not in the type's list says nothing.
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<QuadTextures>(), textures.get());
    RendererD3D11::unbindUniformBuffer(*kj::typeOf<QuadUniforms>(), RendererD3D11::createUniformBuffer(16));
    const std::string log = capture.take();
    EXPECT_NE(log.find("D3D11: no matching resource buffer bound for QuadTextures"), std::string::npos) << log;
    EXPECT_NE(log.find("Matching resource buffer not bound!"), std::string::npos) << log;
    EXPECT_NE(log.find("Matching uniform buffer not bound!"), std::string::npos) << log;
    // Two messages must not run together on one line; something has to separate them.
    EXPECT_EQ(log.find("not bound!Matching resource"), std::string::npos) << log;
    // The missing record results in a null view in the pixel stage's first slot, not in whatever
    // was there earlier.
    EXPECT_EQ(stats().resources[1][0], nullptr);
}

TEST_F(NullDrawSubmission, ATextureBufferBoundAsAUniformBufferFeedsTheTextureBufferReference)
{
    // The vertex stage declares the same record as a uniform buffer and this pixel stage as a
    // texture buffer. One type therefore has to serve both, with the kind of the buffer deciding
    // which reference it feeds.
    const char* const pixel = R"(texturebuffer QuadUniforms;
float4 main(float4 position : SV_Position) : SV_Target0
{
    return u_tint;
}
)";
    ShaderProgramD3D11& p = makeProgram(kjtest::kQuadVertex, pixel);
    auto tbuffer = RendererD3D11::createTextureBuffer(int32_t(sizeof(QuadUniforms)));
    ASSERT_EQ(tbuffer->kind, kj::UniformBufferBase::kTextureBuffer);
    RendererD3D11::bindUniformBuffer(*kj::typeOf<QuadUniforms>(), tbuffer);
    // The constant buffer bound first stays the vertex stage's.
    EXPECT_EQ(RendererD3D11::state()->boundUniformBuffers.size(), 1);

    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    EXPECT_EQ(stats().resources[1][0], static_cast<kj::TextureBufferD3D11&>(*tbuffer).view);
    // Without this line two null pointers would pass the comparison above.
    EXPECT_NE(stats().resources[1][0], nullptr);

    RendererD3D11::unbindUniformBuffer(*kj::typeOf<QuadUniforms>(), tbuffer);
    kjtest::StderrCapture capture;
    // The constant buffer is still bound under the type, but it cannot stand in for a texture
    // buffer, so the draw reports the reference as unbound.
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    EXPECT_NE(capture.take().find("D3D11: no matching resource buffer bound for QuadUniforms"), std::string::npos);
    EXPECT_EQ(stats().resources[1][0], nullptr);
}

TEST_F(NullDrawSubmission, AnEmptyDrawUnbindsTheVertexInputAndForgetsTheGeometry)
{
    ShaderProgramD3D11& p = makeProgram();
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    const int32_t draws = stats().draws;
    // Draws without vertex input, so buffers of an earlier draw must not stay attached. The
    // remembered geometry and layout have to go with them, or the next ordinary draw would take
    // them for bound and skip them.
    ShaderProgramD3D11::drawEmpty(p);
    EXPECT_EQ(stats().vertexBuffers[0], nullptr);
    EXPECT_EQ(stats().indexBuffer, nullptr);
    EXPECT_EQ(RendererD3D11::state()->currentGeometry, nullptr);
    EXPECT_EQ(RendererD3D11::state()->currentInputLayout, nullptr);
    // Leaves open whether the empty draw is counted by the device, but it may add one draw at
    // most.
    EXPECT_LE(stats().draws, draws + 1);
    // The next draw binds the geometry again.
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    EXPECT_NE(stats().vertexBuffers[0], nullptr);
    EXPECT_NE(stats().lastLayout, nullptr);
}

// An 8 by 8 RGBA8 colour buffer and its frame buffer, made through the factories.
struct FactoryTarget {
    FactoryTarget()
        : buffer(RendererD3D11::createColorBuffer(8, 8, 1, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM),
                                                  int32_t(kj::ColorBufferFormat::Same),
                                                  int32_t(kj::ColorBufferFormat::Same)))
    {
        // The frame buffer is given raw pointers and does not own the colour buffer. It is
        // declared after the buffer, so it is destroyed first.
        kj::ColorBuffer* buffers[] = {buffer.get()};
        frame.reset(RendererD3D11::createFrameBuffer(1, buffers, nullptr, 0));
    }
    std::unique_ptr<kj::ColorBufferD3D11> buffer;
    std::unique_ptr<kj::FrameBufferD3D11> frame;
};

TEST_F(NullDrawSubmission, BindingAFrameBufferEmptiesTheTextureSlotsDrawnWithAndTheNextDrawFillsThemAgain)
{
    ShaderProgramD3D11& p = makeProgram(kjtest::kQuadVertex, kFiveTexturePixel);
    std::vector<std::unique_ptr<kj::Texture2D_D3D11>> made;
    for (int i = 0; i < 5; ++i) {
        kj::TextureData pixel(1, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
        made.emplace_back(RendererD3D11::createTexture2D(kj::String("t"), 0, pixel, false));
        // A null view would look the same as an emptied slot, and the checks below would then
        // prove nothing.
        ASSERT_NE(made.back()->view(), nullptr);
    }
    auto five = RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::FiveTextures>());
    *static_cast<kjtest::FiveTextures*>(five->map(0, 40)) = {made[0].get(), made[1].get(), made[2].get(),
                                                            made[3].get(), made[4].get()};
    five->unmap(0, 40);
    RendererD3D11::bindResourceBuffer(*kj::typeOf<kjtest::FiveTextures>(), five.get());
    RendererD3D11::State& s = *RendererD3D11::state();
    // Compares the five pixel slots with the views of the textures or with null, so the same check
    // serves before and after the slots are emptied.
    const auto pixelViewsAre = [&](bool bound) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(stats().resources[1][i], bound ? made[size_t(i)]->view() : nullptr) << "slot " << i;
    };
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    pixelViewsAre(true);
    EXPECT_EQ(s.pixelResourceSlots, 5u);

    // The vertex stage was drawn with no views: it is left alone.
    FactoryTarget target;
    // D3D11 does not allow a resource to be a shader input and a render target at once, which is
    // why binding a target first empties the input slots. The vertex stage has no slots to empty,
    // so one call is expected: slot 0, count 5.
    const kj::gpu::NullDrawStats before = stats();
    RendererD3D11::setFrameBuffer(target.frame.get());
    EXPECT_EQ(stats().shaderResourceCalls - before.shaderResourceCalls, 1);
    EXPECT_EQ(stats().lastResourceStart[1], 0u);
    EXPECT_EQ(stats().lastResourceCount[1], 5u);
    pixelViewsAre(false);
    EXPECT_EQ(s.pixelResourceSlots, 0u);
    EXPECT_EQ(s.currentFrameBuffer, target.frame.get());
    EXPECT_EQ(stats().renderTarget, target.buffer->targetView(0));

    // Nothing changed in the bindings, yet the next draw binds the views again.
    ShaderProgramD3D11::draw(p, geometryOf(quad), 0, -1);
    pixelViewsAre(true);

    // Vertex-stage slots are emptied the same way, as many as were drawn with.
    s.vertexResourceSlots = 3;
    const kj::gpu::NullDrawStats beforeBack = stats();
    RendererD3D11::setFrameBuffer(nullptr);
    EXPECT_EQ(stats().shaderResourceCalls - beforeBack.shaderResourceCalls, 2);
    EXPECT_EQ(stats().lastResourceCount[0], 3u);
    EXPECT_EQ(s.vertexResourceSlots, 0u);
    pixelViewsAre(false);
    // The renderer holds a plain pointer to the record, which goes out of scope here.
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<kjtest::FiveTextures>(), five.get());
}

TEST_F(NullDrawSubmission, AFrameBufferIsBoundOnceUntilAPresentMarksTheBindingDirty)
{
    RendererD3D11::State& s = *RendererD3D11::state();
    // initialize bound the back buffer.
    ASSERT_EQ(s.currentFrameBuffer, s.backBufferFrameBuffer);
    EXPECT_FALSE(s.frameBufferDirty);
    const int32_t calls = stats().renderTargetCalls;
    // Null stands for the back buffer, so this call and the next one name the target that is bound
    // already, and neither may reach the device.
    RendererD3D11::setFrameBuffer(nullptr);
    RendererD3D11::setFrameBuffer(s.backBufferFrameBuffer);
    EXPECT_EQ(stats().renderTargetCalls, calls);

    // The current frame buffer is the same as before, so comparing pointers alone would skip the
    // call. The flag forces the binding and is cleared by it.
    s.frameBufferDirty = true; // as after a present
    RendererD3D11::setFrameBuffer(nullptr);
    EXPECT_EQ(stats().renderTargetCalls, calls + 1);
    EXPECT_EQ(stats().renderTarget, s.backBufferView);
    EXPECT_FALSE(s.frameBufferDirty);

    auto target = std::make_unique<FactoryTarget>();
    RendererD3D11::setFrameBuffer(target->frame.get());
    RendererD3D11::setFrameBuffer(target->frame.get());
    // Two calls for the new target, but only the first one binds: the count goes from calls + 1 to
    // calls + 2.
    EXPECT_EQ(stats().renderTargetCalls, calls + 2);

    // A freed frame buffer is no longer the bound one; whatever comes next is bound.
    target.reset();
    EXPECT_EQ(s.currentFrameBuffer, nullptr);
    // It may be placed at the address of the one just freed, which is why the current pointer had
    // to be reset: a stale one could match it and suppress the binding.
    FactoryTarget next;
    RendererD3D11::setFrameBuffer(next.frame.get());
    EXPECT_EQ(stats().renderTargetCalls, calls + 3);
    EXPECT_EQ(stats().renderTarget, next.buffer->targetView(0));

    // A resize rebinds the new back buffer, whatever was bound before.
    ASSERT_EQ(RendererD3D11::resize({32, 16}), nullptr);
    EXPECT_EQ(s.currentFrameBuffer, s.backBufferFrameBuffer);
    EXPECT_EQ(stats().renderTarget, s.backBufferView);
}

TEST_F(NullDrawSubmission, TextureFactoriesTakeTheDataOrTheArraysFixedFilterAndNoGeneratedLevels)
{
    // The three levels are 8 by 4, 4 by 2 and 2 by 1.
    kj::TextureData stone(8, 4, 3, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    kj::TextureData moss(8, 4, 3, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    std::unique_ptr<kj::Texture2D_D3D11> single(
        RendererD3D11::createTexture2D(kj::String("Textures/Stone"), 2, stone, true));
    kj::Array<kj::TextureData*> slices;
    slices.append(&stone);
    slices.append(&moss);
    std::unique_ptr<kj::Texture2D_D3D11> array(
        RendererD3D11::createTexture2DArray(kj::String("Textures/Ground"), slices));
    EXPECT_EQ(slices.size(), 2); // the caller's list stays
    // An array of one slice has to keep the array dimension in its view, because a shader that
    // declares a texture array needs such a view even then.
    kj::Array<kj::TextureData*> oneSlice;
    oneSlice.append(&moss);
    std::unique_ptr<kj::Texture2D_D3D11> shortArray(
        RendererD3D11::createTexture2DArray(kj::String("Textures/Road"), oneSlice));

    struct Case {
        const kj::Texture2D_D3D11* texture;
        const char* name;
        int32_t filter;
        uint32_t slices;
        kj::gpu::TextureViewDimension dimension;
        bool generatedLevels;
    };
    const Case cases[] = {
        {single.get(), "Textures/Stone", 2, 1, kj::gpu::TextureViewDimension::Texture2D, true},
        {array.get(), "Textures/Ground", 4, 2, kj::gpu::TextureViewDimension::Texture2DArray, false},
        {shortArray.get(), "Textures/Road", 4, 1, kj::gpu::TextureViewDimension::Texture2DArray, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.texture->m_name.cStr(), c.name);
        EXPECT_EQ(c.texture->m_filterMode, kj::FilterMode(c.filter));
        EXPECT_EQ(c.texture->m_baseWidth, 8);
        EXPECT_EQ(c.texture->m_baseHeight, 4);
        EXPECT_EQ(c.texture->m_numMipLevels, 3);
        EXPECT_EQ(c.texture->m_format, TexFormat::R8G8B8A8);
        ASSERT_NE(c.texture->deviceTexture(), nullptr);
        const kj::gpu::Texture2DDesc& desc = c.texture->deviceTexture()->desc();
        EXPECT_EQ(desc.arraySize, c.slices);
        EXPECT_EQ((desc.miscFlags & kj::gpu::ResourceMiscGenerateMips) != 0, c.generatedLevels);
        // Generating levels writes to the texture on the GPU, so it needs default usage. A texture
        // that arrives with its data complete can be immutable.
        EXPECT_EQ(desc.usage, c.generatedLevels ? kj::gpu::Usage::Default : kj::gpu::Usage::Immutable);
        ASSERT_NE(c.texture->view(), nullptr);
        EXPECT_EQ(c.texture->view()->desc().dimension, c.dimension);
    }
}

// Binding by type, with pixels: the oldest buffer of a type is the one drawn with.
class DrawSubmission : public kjtest::QuadDrawTest {};

TEST_F(DrawSubmission, TheFirstBufferBoundUnderATypeIsUsedUntilItIsUnbound)
{
    ASSERT_TRUE(program);
    const kj::RenderEffect opaque("Opaque", nullptr, nullptr, nullptr, nullptr);
    RendererD3D11::resetPipelineState();
    kj::RasterizerStateDesc noCull;
    noCull.cullMode = kj::CullMode::NONE;
    kj::BlendStateDesc noBlend;
    noBlend.blendEnable[0] = false;
    const kj::RenderEffect states("States", nullptr, RendererD3D11::createRasterizerState(noCull), nullptr,
                                  RendererD3D11::createBlendState(noBlend));
    auto green = RendererD3D11::createUniformBuffer(int32_t(sizeof(QuadUniforms)));
    QuadUniforms tint;
    // The tint multiplies the texel: red times green leaves black, white times green leaves green.
    // The alpha factor of 2 is cut off at the top, so 255 is expected in both.
    tint.tint = {0, 1, 0, 2};
    std::memcpy(green->map(0, int32_t(sizeof(tint))), &tint, sizeof(tint));
    green->unmap(0, int32_t(sizeof(tint)));
    // Bound second under the type, after the fixture's own buffer, so the first draw must still
    // show the untinted colours.
    RendererD3D11::bindUniformBuffer(*kj::typeOf<QuadUniforms>(), green);

    drawQuad(states, frontQuad);
    expectQuad(kRed, kWhite);

    RendererD3D11::unbindUniformBuffer(*kj::typeOf<QuadUniforms>(), uniforms);
    clear();
    drawQuad(opaque, frontQuad);
    expectQuad({0, 0, 0, 255}, {0, 255, 0, 255});

    // Bound again it is the newest: the green tint stays.
    RendererD3D11::bindUniformBuffer(*kj::typeOf<QuadUniforms>(), uniforms);
    clear();
    drawQuad(opaque, frontQuad);
    expectQuad({0, 0, 0, 255}, {0, 255, 0, 255});
    // Takes the local buffer out of the list and leaves the fixture's own one bound, as it was
    // before the test.
    RendererD3D11::unbindUniformBuffer(*kj::typeOf<QuadUniforms>(), green);
}

TEST_F(DrawSubmission, AnInstancedDrawDrawsOneQuadPerInstanceOfTheStream)
{
    ASSERT_TRUE(program);
    std::unique_ptr<ShaderProgramD3D11> instancedProgram = buildProgram(kInstancedVertex, kjtest::kQuadPixel);
    ASSERT_TRUE(instancedProgram);
    // One quad moved to the left edge, one to the right edge.
    const kjtest::InstanceOffset offsets[2] = {{{-1.2f, 0, 0, 0}}, {{1.2f, 0, 0, 0}}};
    kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
    kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    kj::Array<int32_t> stepRates;
    layouts.append(kj::createGeometryFromVertexType(*kj::typeOf<kjtest::InstanceOffset>()));
    buffers.append(RendererD3D11::createVertexBuffer(int32_t(sizeof(offsets)), 0, offsets));
    stepRates.append(1);
    auto batch = RendererD3D11::createBatch(layouts, buffers, stepRates);
    kj::BlendStateDesc noBlend;
    noBlend.blendEnable[0] = false;
    const kj::RenderEffect states("States", nullptr, RendererD3D11::createRasterizerState(kj::RasterizerStateDesc()),
                                  nullptr, RendererD3D11::createBlendState(noBlend));
    RendererD3D11::device()->realizePending();
    // The draw calls below take no effect, unlike drawQuad, so the states have to be applied here
    // beforehand.
    RendererD3D11::applyRenderStates(states);

    struct Case {
        const char* what;
        int32_t instances;
        Rgba left, right;
    } cases[] = {{"every instance of the stream", -1, kWhite, kBlue}, {"the first instance", 1, kWhite, kBackground}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        ShaderProgramD3D11::drawInstanced(*instancedProgram, geometryOf(frontQuad), 0, -1,
                                          &static_cast<kj::BatchD3D11&>(*batch), c.instances);
        expectPixels({{8, 20, c.left}, {56, 20, c.right}, {32, 20, kBackground}});
    }

    // A plain draw of the same geometry with the quad's own program afterwards: in the middle.
    clear();
    // After the instanced draws the stream must have no influence on a plain draw of the same
    // geometry.
    ShaderProgramD3D11::draw(*program, geometryOf(frontQuad), 0, -1);
    expectQuad(kRed, kWhite);
    instancedProgram.reset();
}

// Two samplers declared on one line, the second read: its point, clamped states reach the draw,
// not the first one's nor the texture's own filtering.
TEST_F(DrawSubmission, ASamplerBlockOnOneLineSamplesWithItsOwnStates)
{
    ASSERT_TRUE(program);
    const char* const pixel = R"(uniformbuffer QuadUniforms;
resourcebuffer QuadTextures;
SamplerState blurry { Filter = MIN_MAG_MIP_LINEAR; AddressU = WRAP; AddressV = WRAP; }; SamplerState nearest { Filter = MIN_MAG_MIP_POINT; AddressU = CLAMP; AddressV = CLAMP; };
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0
{
    return u_colors.Sample(nearest, uv) * u_tint;
}
)";
    std::unique_ptr<ShaderProgramD3D11> oneLine = buildProgram(kjtest::kQuadVertex, pixel);
    ASSERT_TRUE(oneLine);
    kj::BlendStateDesc noBlend;
    // Blending is on by default for the first target; switched off, a pixel read back is the
    // sampled colour and not a mix with the background.
    noBlend.blendEnable[0] = false;
    const kj::RenderEffect states("States", nullptr, RendererD3D11::createRasterizerState(kj::RasterizerStateDesc()),
                                  nullptr, RendererD3D11::createBlendState(noBlend));
    RendererD3D11::device()->realizePending();
    RendererD3D11::applyRenderStates(states);
    ShaderProgramD3D11::draw(*oneLine, geometryOf(frontQuad), 0, -1);
    // Beside the quad's middle a filtered read would blend the four texels; at its corners a
    // wrapping one would blend in the opposite edge.
    expectPixels({{31, 15, kRed}, {32, 15, kGreen}, {31, 16, kBlue}, {32, 16, kWhite},
                  {8, 4, kRed}, {55, 4, kGreen}, {8, 27, kBlue}, {55, 27, kWhite}});
    oneLine.reset();
}

// Into a colour buffer through the factories and setFrameBuffer, read back with readBack.
class FrameBufferDraw : public kjtest::QuadDrawTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the factories below need its renderer. If it made no
        // program, the members stay null, and each test stops at its own check of the program.
        QuadDrawTest::SetUp();
        if (!program)
            return;
        colour.reset(RendererD3D11::createColorBuffer(
            kWidth, kHeight, 1, int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM), int32_t(kj::ColorBufferFormat::Same),
            int32_t(kj::ColorBufferFormat::Same)));
        kj::ColorBuffer* buffers[] = {colour.get()};
        frame.reset(RendererD3D11::createFrameBuffer(1, buffers, nullptr, 0));
        kj::RasterizerStateDesc noCull;
        noCull.cullMode = kj::CullMode::NONE;
        kj::BlendStateDesc noBlend;
        noBlend.blendEnable[0] = false;
        opaque = std::make_unique<kj::RenderEffect>("Opaque", nullptr, RendererD3D11::createRasterizerState(noCull),
                                                    nullptr, RendererD3D11::createBlendState(noBlend));
    }
    void TearDown() override
    {
        // TearDown also runs after an incomplete setup, so the renderer may not be there. The back
        // buffer is bound before the frame buffer is freed, the frame buffer goes before the
        // colour buffer it refers to, and the base class comes last.
        if (RendererD3D11::state())
            RendererD3D11::setFrameBuffer(nullptr);
        frame.reset();
        colour.reset();
        opaque.reset();
        QuadDrawTest::TearDown();
    }

    void bindColourBuffer()
    {
        RendererD3D11::setFrameBuffer(frame.get());
        RendererD3D11::setViewport(0, 0, kWidth, kHeight);
        // Transparent black matches none of the texels drawn, whose alpha is at least 32, so a
        // pixel the draw missed cannot pass for a drawn one.
        const float transparent[1][4] = {{0, 0, 0, 0}};
        RendererD3D11::clearColorBuffers(*frame, 1, transparent);
    }
    // The rows are packed, four bytes a texel. A failed read is recorded with EXPECT, since ASSERT
    // cannot return from a function with a result, and the pixels then stay zero.
    std::vector<uint8_t> readColourBuffer()
    {
        std::vector<uint8_t> pixels(size_t(kWidth * kHeight * 4));
        EXPECT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*colour->getTexture()),
                                                  pixels.data()));
        return pixels;
    }
    // Allows a difference of 1 in a channel for rounding. The subtraction is done in int, so a
    // value below the expected one does not wrap.
    static ::testing::AssertionResult near(const uint8_t* got, const Rgba& want)
    {
        const int expected[4] = {want.r, want.g, want.b, want.a};
        for (int i = 0; i < 4; ++i)
            if (std::abs(got[i] - expected[i]) > 1)
                return ::testing::AssertionFailure() << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                                                     << " " << int(got[3]) << ", expected " << want.r << " "
                                                     << want.g << " " << want.b << " " << want.a;
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<kj::ColorBufferD3D11> colour;
    std::unique_ptr<kj::FrameBufferD3D11> frame;
    std::unique_ptr<kj::RenderEffect> opaque;
};

TEST_F(FrameBufferDraw, ATexturedQuadLandsInTheColourBufferAsTheTextureHoldsIt)
{
    ASSERT_TRUE(program);
    // The alpha values differ as well, so a draw that blended, or a buffer that lost alpha, would
    // not reproduce them.
    const Rgba texels[4] = {{200, 10, 10, 255}, {10, 200, 10, 160}, {10, 10, 200, 96}, {200, 200, 10, 32}};
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i) {
        const int c[4] = {texels[i].r, texels[i].g, texels[i].b, texels[i].a};
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = uint8_t(c[k]);
    }
    kj::TextureData data(2, 2, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CopyFromPtr, bytes, false);
    std::unique_ptr<kj::Texture2D_D3D11> made(
        RendererD3D11::createTexture2D(kj::String("Textures/Quad"), 0, data, false));
    // The record is bound already; only the pointer inside it changes. The fixture's own texture
    // is put back at the end, before the local one is destroyed.
    static_cast<QuadTextures*>(textures->map(0, 8))->colors = made.get();
    textures->unmap(0, 8);

    // Drawn into the back buffer first, the texture is a pixel-stage input when the colour buffer
    // is bound; the draw into the colour buffer must bind it again.
    drawQuad(*opaque, frontQuad);
    bindColourBuffer();
    drawQuad(*opaque, frontQuad);
    RendererD3D11::setFrameBuffer(nullptr);

    // Every pixel: the texel of its quarter inside the quad, the clear colour outside.
    const std::vector<uint8_t> pixels = readColourBuffer();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The quad covers 48 by 24 pixels and is split at x 32 and y 16. Pixel (40, 20), for
            // example, takes index 2 + 1 = 3, the last texel.
            const bool inside = x >= 8 && x < 56 && y >= 4 && y < 28;
            const Rgba want = inside ? texels[(y < 16 ? 0 : 2) + (x < 32 ? 0 : 1)] : Rgba{0, 0, 0, 0};
            ASSERT_TRUE(near(&pixels[size_t(y * kWidth + x) * 4], want)) << "at " << x << "," << y;
        }
    // The back buffer, bound again, still holds the first draw.
    expectQuad({200, 10, 10, 255}, {200, 200, 10, 32});

    static_cast<QuadTextures*>(textures->map(0, 8))->colors = texture.get();
    textures->unmap(0, 8);
    // The context may still hold the view of the local texture, and clearing its state lets go of
    // it before the texture is freed.
    RendererD3D11::device()->immediateContext().clearState();
}

TEST_F(FrameBufferDraw, ACubeTextureIsSampledFaceByFaceInTheDeviceOrder)
{
    ASSERT_TRUE(program);
    std::unique_ptr<kj::ShaderProgramD3D11> cubeProgram = buildProgram(kjtest::kQuadVertex, kCubePixel);
    ASSERT_TRUE(cubeProgram);
    // One colour for each face, in the order +X, -X, +Y, -Y, +Z, -Z. A swapped pair of faces shows
    // up as two wrong columns.
    const Rgba faces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    uint8_t bytes[24];
    for (int i = 0; i < 6; ++i) {
        const int c[4] = {faces[i].r, faces[i].g, faces[i].b, faces[i].a};
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = uint8_t(c[k]);
    }
    // The last argument marks the data as a cube; the 24 bytes are six faces of one RGBA texel,
    // one after the other.
    kj::TextureData data(1, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CopyFromPtr, bytes, true);
    kj::TextureCube_D3D11 cube(kj::String("Textures/Sky"), 1, 1, TexFormat::R8G8B8A8, 0, data);
    ASSERT_NE(cube.view(), nullptr);
    auto record = RendererD3D11::createResourceBuffer(*kj::typeOf<kjtest::QuadCube>());
    static_cast<kjtest::QuadCube*>(record->map(0, 8))->cube = &cube;
    record->unmap(0, 8);
    RendererD3D11::bindResourceBuffer(*kj::typeOf<kjtest::QuadCube>(), record.get());

    bindColourBuffer();
    RendererD3D11::applyRenderStates(*opaque);
    ShaderProgramD3D11::draw(*cubeProgram, geometryOf(frontQuad), 0, -1);
    const std::vector<uint8_t> pixels = readColourBuffer();
    for (int i = 0; i < 6; ++i) {
        // The quad is 48 pixels wide, so each direction gets a column of 8. The probe sits in the
        // middle of its column, at x 12 for face 0 and x 52 for face 5, away from the edges.
        const int x = 8 + 8 * i + 4;
        EXPECT_TRUE(near(&pixels[size_t(16 * kWidth + x) * 4], faces[i])) << "face " << i;
    }
    // Record and cube are local, so the binding is removed and the context cleared before they go
    // out of scope.
    RendererD3D11::unbindResourceBuffer(*kj::typeOf<kjtest::QuadCube>(), record.get());
    RendererD3D11::device()->immediateContext().clearState();
    cubeProgram.reset();
}

TEST_F(FrameBufferDraw, ReadBackCopiesFourByteTexelsAndRefusesAnyOtherTexture)
{
    ASSERT_TRUE(program);
    // A 32-bit depth buffer reads back as its depth.
    std::unique_ptr<kj::DepthStencilBufferD3D11> depth(
        RendererD3D11::createDepthStencilBuffer(8, 4, kj::DepthFormat::D32));
    RendererD3D11::device()->immediateContext().clearDepthStencilView(*depth->depthView(), 0.25f, 0);
    // Filled with a value no depth can have, so a read that reported success without writing would
    // be noticed.
    std::vector<float> depths(8 * 4, -1.0f);
    ASSERT_TRUE(kj::Texture2D_D3D11::readBack(static_cast<kj::Texture2D_D3D11&>(*depth->getTexture()), depths.data()));
    EXPECT_FLOAT_EQ(depths.front(), 0.25f);
    EXPECT_FLOAT_EQ(depths.back(), 0.25f);

    // One byte a texel: rows of width x 4 bytes are not there to read. No device texture: nothing
    // to read.
    kj::TextureData grey(4, 4, 1, TexFormat::L8, TextureDataPolicy::CreateMemory, nullptr, false);
    std::unique_ptr<kj::Texture2D_D3D11> narrow(RendererD3D11::createTexture2D(kj::String("grey"), 0, grey, false));
    const kj::Texture2D_D3D11 empty(nullptr, nullptr, 4, 4, 1);
    capture.take(); // one capture at a time
    for (const kj::Texture2D_D3D11* refused : {static_cast<const kj::Texture2D_D3D11*>(narrow.get()), &empty}) {
        // The fill pattern shows that a refused read leaves the caller's memory untouched, and
        // comparing the whole log shows that it prints this one line and no more.
        std::vector<uint8_t> bytes(4 * 4 * 4, 0xab);
        kjtest::StderrCapture log;
        EXPECT_FALSE(kj::Texture2D_D3D11::readBack(*refused, bytes.data()));
        EXPECT_EQ(log.take(), "Failed to read texture from GPU: E_INVALIDARG\n");
        EXPECT_EQ(bytes, std::vector<uint8_t>(4 * 4 * 4, 0xab));
    }
}

TEST_F(DrawSubmission, RewritingTheResourceRecordBindsTheNewTexture)
{
    ASSERT_TRUE(program);
    kj::RasterizerStateDesc noCull;
    noCull.cullMode = kj::CullMode::NONE;
    kj::BlendStateDesc noBlend;
    noBlend.blendEnable[0] = false;
    const kj::RenderEffect states("States", nullptr, RendererD3D11::createRasterizerState(noCull), nullptr,
                                  RendererD3D11::createBlendState(noBlend));
    drawQuad(states, frontQuad);
    expectQuad(kRed, kWhite);

    // A 1 by 1 yellow texture in the record's place.
    const uint8_t yellow[4] = {255, 255, 0, 255};
    kj::gpu::Texture2DDesc desc;
    desc.width = desc.height = 1;
    desc.format = kj::gpu::Format::R8G8B8A8Unorm;
    desc.usage = kj::gpu::Usage::Immutable;
    desc.bindFlags = kj::gpu::BindShaderResource;
    // The second value is the row pitch: one texel of four bytes.
    const kj::gpu::SubresourceData data{yellow, 4};
    kj::gpu::Texture2D* made = RendererD3D11::device()->createTexture2D(desc, &data);
    kjtest::QuadTexture replacement(RendererD3D11::device()->createTextureView(*made));
    made->release();
    // The same buffer stays bound under the same type, and only its content changes. The draw
    // therefore has to look at the record again and may not rely on an unchanged binding.
    static_cast<QuadTextures*>(textures->map(0, 8))->colors = &replacement;
    textures->unmap(0, 8);
    clear();
    drawQuad(states, frontQuad);
    expectQuad({255, 255, 0, 255}, {255, 255, 0, 255});

    // The record must not point at the replacement once it is gone.
    static_cast<QuadTextures*>(textures->map(0, 8))->colors = texture.get();
    textures->unmap(0, 8);
    RendererD3D11::device()->immediateContext().clearState();
}

} // namespace
