/*
 * Checks how vertex layouts become input elements, layout keys and cached input layouts, and what
 * binding a geometry or batch leaves in the input assembler. The free helpers describe layouts,
 * the fixture wraps them with buffers into geometries and batches, and the tests read the results
 * from the objects, the cache or the null device's record. The fixture starts the renderer before
 * a test and releases it after, so buffers and shaders have to be made inside the test body. Where
 * a call is expected to log or to stay silent, stderr is captured around it.
 */
#include "RendererSupport.h"

#include "engine/render/GeometryD3D11.h"
#include "engine/render/InputLayoutCache.h"
#include "support/CaptureSupport.h"

#include <string>
#include <vector>

namespace {

using kj::gpu::Format;
using VDT = VertexDataType;

// One attribute in a form that can be written as a braced row; the field order is the order of
// values in the tables below.
struct Attr {
    const char* name;
    int32_t numComponents;
    VDT dataType;
    bool isNormalized;
    int32_t byteOffset;
};

// The stride is taken as given and not worked out from the attributes, so a layout may have gaps.
// An empty list is allowed and gives a stream without elements.
kj::SharedPtr<kj::VertexLayout> makeLayout(int32_t stride, std::initializer_list<Attr> attributes)
{
    auto layout = kj::makeShared<kj::VertexLayout>();
    layout->stride = stride;
    for (const Attr& a : attributes) {
        VertexAttribute attribute;
        attribute.name = kj::String(a.name);
        attribute.numComponents = a.numComponents;
        attribute.dataType = a.dataType;
        attribute.isNormalized = a.isNormalized;
        attribute.byteOffset = a.byteOffset;
        layout->attributes.append(attribute);
    }
    return layout;
}

// A layout of count generic float attributes (a_w0, a_w1 ...).
kj::SharedPtr<kj::VertexLayout> genericLayout(int32_t count)
{
    auto layout = kj::makeShared<kj::VertexLayout>();
    // The floats are packed without gaps: a count of 17 gives a stride of 68, with the last
    // attribute at byte 64.
    layout->stride = 4 * count;
    for (int32_t i = 0; i < count; ++i) {
        VertexAttribute attribute;
        attribute.name = kj::String::format("a_w%d", i);
        attribute.numComponents = 1;
        attribute.dataType = VDT::Float;
        attribute.byteOffset = 4 * i;
        layout->attributes.append(attribute);
    }
    return layout;
}

// The index type is the one thing the tests vary; the primitive is a triangle throughout.
kj::SharedPtr<kj::IndexLayout> indexLayout(IndexDataType type)
{
    auto layout = kj::makeShared<kj::IndexLayout>();
    layout->primitiveType = PrimitiveType::Triangle;
    layout->indexType = type;
    return layout;
}

// DefaultVertex: position, texture coordinate, colour.
kj::SharedPtr<kj::VertexLayout> defaultLayout()
{
    // Three floats fill bytes 0 to 11, two floats 12 to 19 and four colour bytes 20 to 23, which
    // makes the stride 24.
    return makeLayout(24, {{"a_position", 3, VDT::Float, true, 0},
                           {"a_texCoord0", 2, VDT::Float, true, 12},
                           {"a_color", 4, VDT::UnsignedByte, true, 20}});
}

// Joins name and index, as in "COLOR 1". An element past the available names has a null semantic
// name, from which a std::string must not be built, so it is spelled "(none)".
std::string semantic(const kj::gpu::InputElementDesc& e)
{
    return e.semanticName ? std::string(e.semanticName) + " " + std::to_string(e.semanticIndex) : "(none)";
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int32_t occurrences(const std::string& text, const std::string& what)
{
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The renderer on the null device, which makes input layouts and records the input assembler.
class GeometryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be set before initialize, which otherwise would not use the null
        // device.
        RendererD3D11::setDeviceFactory(&kjtest::makeNullDevice);
        // A null result means success here. When this fatal check fails, GoogleTest skips the test
        // body but still runs TearDown.
        ASSERT_EQ(RendererD3D11::initialize({16, 16}, 0, 1), nullptr);
    }
    void TearDown() override
    {
        // Shaders are released while the device that made them still exists; the renderer goes
        // last.
        for (kj::gpu::Shader* shader : m_shaders)
            shader->release();
        RendererD3D11::release();
    }

    kj::gpu::Device& device() { return *RendererD3D11::device(); }
    const kj::gpu::NullDrawStats& stats() { return kj::gpu::nullDrawStats(device()); }

    // A vertex shader reading the given semantics, at locations 0, 1, 2 ...
    kj::gpu::Shader* vertexShader(std::initializer_list<kj::gpu::ShaderInput> inputs)
    {
        // Elements of an initializer list are const, so the inputs are copied to have their
        // locations written. The copy must also live until createShader returns, because
        // code.inputs points into it.
        std::vector<kj::gpu::ShaderInput> list(inputs);
        // The location is the position in the list, whatever the caller put there; tests compare
        // it with the location of the matched element.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].location = uint32_t(i);
        kj::gpu::ShaderCode code;
        code.glsl = "void main() {}";
        // The length of the text above without its terminating null.
        code.glslLength = 14;
        code.inputs = list.data();
        code.inputCount = uint32_t(list.size());
        kj::gpu::Shader* shader = device().createShader(code);
        // The fixture keeps the shader and releases it in TearDown, so a test must not release it
        // itself.
        m_shaders.push_back(shader);
        return shader;
    }

    // Buffers are new at each call, even for a shared layout, so two geometries from one layout
    // differ in their buffers but not in their elements. The vertex buffer holds three strides, 72
    // bytes for the default layout, and its size is 0 when the layout is null.
    kj::GeometryD3D11 geometry(const kj::SharedPtr<kj::VertexLayout>& layout,
                               IndexDataType indexType = IndexDataType::UnsignedShort)
    {
        return kj::GeometryD3D11(indexLayout(indexType), RendererD3D11::createIndexBuffer(12, 1, nullptr), layout,
                                 RendererD3D11::createVertexBuffer(layout ? 3 * layout->stride : 0, 1, nullptr));
    }

    // Makes one stream per layout, each with a buffer of four strides. Give one step rate per
    // layout: the batch cuts its streams to the shortest list, so a missing rate would drop a
    // stream. The layouts must not be null, as their strides are read here.
    kj::BatchD3D11 batch(std::initializer_list<kj::SharedPtr<kj::VertexLayout>> layouts, kj::Array<int32_t> stepRates)
    {
        kj::Array<kj::SharedPtr<kj::VertexLayout>> streams;
        kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
        for (const auto& layout : layouts) {
            streams.append(layout);
            buffers.append(RendererD3D11::createVertexBuffer(4 * layout->stride, 1, nullptr));
        }
        return kj::BatchD3D11(streams, buffers, stepRates, streams.size());
    }

    std::vector<kj::gpu::Shader*> m_shaders;
};

// Mixes exact names, numbered names and longer names with the same beginning, because these are
// told apart differently.
TEST_F(GeometryTest, SemanticsFollowTheAttributeNames)
{
    const kj::GeometryD3D11 g = geometry(makeLayout(64, {
                                                            {"a_color", 4, VDT::UnsignedByte, true, 0},
                                                            {"a_texCoord1", 2, VDT::Float, false, 4},
                                                            {"a_texCoord0", 2, VDT::Float, false, 12},
                                                            {"a_positionOffset", 3, VDT::Float, false, 20},
                                                            {"a_position", 3, VDT::Float, false, 32},
                                                            {"a_normal", 3, VDT::Float, false, 44},
                                                            {"a_normalMap", 1, VDT::Float, false, 56},
                                                            {"a_colorSecond", 4, VDT::UnsignedByte, true, 60},
                                                        }));
    // Colours and texture coordinates are numbered by appearance, not by the digit in the name:
    // a_texCoord1 comes first and gets TEXCOORD 0. A longer name such as a_colorSecond still
    // counts as a colour, but a_positionOffset and a_normalMap are not taken for position and
    // normal and get the next attribute letters.
    const char* want[] = {"COLOR 0",     "TEXCOORD 0", "TEXCOORD 1",    "ATTRIBUTE_A 0",
                          "SV_Position 0", "NORMAL 0", "ATTRIBUTE_B 0", "COLOR 1"};
    ASSERT_EQ(g.inputElements.size(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        const kj::gpu::InputElementDesc& e = g.inputElements[i];
        EXPECT_EQ(semantic(e), want[i]) << i;
        EXPECT_EQ(e.inputSlot, 0u);
        // Offsets are carried over from the layout, not recomputed from the formats.
        EXPECT_EQ(e.alignedByteOffset, uint32_t(g.vertexLayout->attributes[i].byteOffset));
        EXPECT_EQ(e.inputSlotClass, kj::gpu::InputClassification::PerVertex);
        // Direct3D 11 requires a step rate of 0 for per-vertex data.
        EXPECT_EQ(e.instanceDataStepRate, 0u);
    }
    EXPECT_EQ(g.inputElements[0].format, Format::R8G8B8A8Unorm);
    EXPECT_EQ(g.inputElements[1].format, Format::R32G32Float);
}

// The mesh shaders read skinning as B and C, after the tangent: with or without a tangent, a
// skinned mesh's indices and weights land there.
TEST_F(GeometryTest, SkinningIsAttributesBAndCWithOrWithoutATangent)
{
    // Here the letters simply run on: a_tanget takes A, the bone indices B and the weights C.
    const kj::GeometryD3D11 withTangent = geometry(makeLayout(32, {
                                                                      {"a_position", 3, VDT::Float, true, 0},
                                                                      {"a_normal", 4, VDT::Byte, true, 12},
                                                                      {"a_tanget", 4, VDT::Byte, true, 16},
                                                                      {"a_boneIndice", 4, VDT::UnsignedByte, false, 20},
                                                                      {"a_boneWeight", 4, VDT::UnsignedByte, true, 24},
                                                                  }));
    // Plain counting would give the bone indices A and the weights B in this layout. Letter A has
    // to stay unused, or a shader reading B and C would get the wrong data.
    const kj::GeometryD3D11 without = geometry(makeLayout(28, {
                                                                  {"a_position", 3, VDT::Float, true, 0},
                                                                  {"a_normal", 4, VDT::Byte, true, 12},
                                                                  {"a_boneIndice", 4, VDT::UnsignedByte, false, 16},
                                                                  {"a_boneWeight", 4, VDT::UnsignedByte, true, 20},
                                                              }));
    ASSERT_EQ(withTangent.inputElements.size(), 5);
    ASSERT_EQ(without.inputElements.size(), 4);
    EXPECT_EQ(semantic(withTangent.inputElements[2]), "ATTRIBUTE_A 0");
    for (const kj::GeometryD3D11* g : {&withTangent, &without}) {
        // Skinning comes last in both layouts, so it is found from the end: elements 3 and 4 of
        // five, 2 and 3 of four.
        const int32_t n = g->inputElements.size();
        EXPECT_EQ(semantic(g->inputElements[n - 2]), "ATTRIBUTE_B 0") << n;
        EXPECT_EQ(semantic(g->inputElements[n - 1]), "ATTRIBUTE_C 0") << n;
    }
}

TEST_F(GeometryTest, FormatTable)
{
    using F = Format;
    // The expected formats for one data type; the array index is the component count less one.
    struct Row {
        VDT type;
        F normalized[4];
        F plain[4];
    };
    // Float ignores the normalized flag. The 8 and 16 bit types have no three-component format,
    // and 32 bit integers have none at all when normalized.
    const Row rows[] = {
        {VDT::Float,
         {F::R32Float, F::R32G32Float, F::R32G32B32Float, F::R32G32B32A32Float},
         {F::R32Float, F::R32G32Float, F::R32G32B32Float, F::R32G32B32A32Float}},
        {VDT::Byte,
         {F::R8Snorm, F::R8G8Snorm, F::Unknown, F::R8G8B8A8Snorm},
         {F::R8Sint, F::R8G8Sint, F::Unknown, F::R8G8B8A8Sint}},
        {VDT::Short,
         {F::R16Snorm, F::R16G16Snorm, F::Unknown, F::R16G16B16A16Snorm},
         {F::R16Sint, F::R16G16Sint, F::Unknown, F::R16G16B16A16Sint}},
        {VDT::UnsignedByte,
         {F::R8Unorm, F::R8G8Unorm, F::Unknown, F::R8G8B8A8Unorm},
         {F::R8Uint, F::R8G8Uint, F::Unknown, F::R8G8B8A8Uint}},
        {VDT::UnsignedShort,
         {F::R16Unorm, F::R16G16Unorm, F::Unknown, F::R16G16B16A16Unorm},
         {F::R16Uint, F::R16G16Uint, F::Unknown, F::R16G16B16A16Uint}},
        {VDT::UnsignedInt,
         {F::Unknown, F::Unknown, F::Unknown, F::Unknown},
         {F::R32Uint, F::R32G32Uint, F::R32G32B32Uint, F::R32G32B32A32Uint}},
    };
    {
        // Every entry of the table, the empty ones included, is silent.
        kjtest::StderrCapture capture;
        // Covers 6 types by 4 counts by 2 flags, 48 lookups in all, under one capture.
        for (const Row& row : rows)
            for (int32_t k = 1; k <= 4; ++k) {
                SCOPED_TRACE(testing::Message() << int(row.type) << " " << k);
                EXPECT_EQ(kj::vertexElementFormat(row.type, true, k), row.normalized[k - 1]);
                EXPECT_EQ(kj::vertexElementFormat(row.type, false, k), row.plain[k - 1]);
            }
        EXPECT_EQ(capture.take(), "");
    }
    // Data types outside the table, and component counts outside 1 to 4, log and give no format.
    kjtest::StderrCapture capture;
    EXPECT_EQ(kj::vertexElementFormat(VDT::None, false, 1), F::Unknown);
    EXPECT_EQ(kj::vertexElementFormat(VDT::Last, true, 4), F::Unknown);
    EXPECT_EQ(kj::vertexElementFormat(VertexDataType(99), false, 2), F::Unknown);
    EXPECT_EQ(kj::vertexElementFormat(VDT::Float, false, 0), F::Unknown);
    EXPECT_EQ(kj::vertexElementFormat(VDT::UnsignedInt, false, 5), F::Unknown);
    // One message for each of the five calls. The log thus separates a bad argument from a valid
    // combination that merely has no format, which stays silent above.
    EXPECT_EQ(occurrences(capture.take(), "D3D11: Unknown format!"), 5);

    // Direct3D 11 index buffers take 16 or 32 bit indices, so byte indices map to no format.
    EXPECT_EQ(kj::indexBufferFormat(IndexDataType::UnsignedByte), F::Unknown);
    EXPECT_EQ(kj::indexBufferFormat(IndexDataType::UnsignedShort), F::R16Uint);
    EXPECT_EQ(kj::indexBufferFormat(IndexDataType::UnsignedInt), F::R32Uint);
    EXPECT_EQ(kj::indexBufferFormat(IndexDataType::Last), F::Unknown);
}

TEST_F(GeometryTest, KeysAreEqualForEqualElementsAndDifferOtherwise)
{
    // The base key stands for the unchanged default layout; each variant below departs from it in
    // one respect.
    const kj::GeometryD3D11 base = geometry(defaultLayout());
    // Built apart, with other buffers and another index type: the same elements, the same key.
    EXPECT_EQ(geometry(defaultLayout(), IndexDataType::UnsignedInt).layoutKey, base.layoutKey);

    const kj::SharedPtr<kj::VertexLayout> variants[] = {
        // Another offset, another format, another semantic, another order, one attribute fewer.
        makeLayout(24, {{"a_position", 3, VDT::Float, true, 0}, {"a_texCoord0", 2, VDT::Float, true, 16},
                        {"a_color", 4, VDT::UnsignedByte, true, 20}}),
        makeLayout(24, {{"a_position", 3, VDT::Float, true, 0}, {"a_texCoord0", 2, VDT::Float, true, 12},
                        {"a_color", 4, VDT::UnsignedByte, false, 20}}),
        makeLayout(24, {{"a_position", 3, VDT::Float, true, 0}, {"a_normal", 2, VDT::Float, true, 12},
                        {"a_color", 4, VDT::UnsignedByte, true, 20}}),
        makeLayout(24, {{"a_texCoord0", 2, VDT::Float, true, 12}, {"a_position", 3, VDT::Float, true, 0},
                        {"a_color", 4, VDT::UnsignedByte, true, 20}}),
        makeLayout(24, {{"a_position", 3, VDT::Float, true, 0}, {"a_texCoord0", 2, VDT::Float, true, 12}}),
    };
    // The base key goes in with the five variants, so the loops compare all 15 pairs and also
    // catch two variants that share a key.
    std::vector<uint32_t> keys{base.layoutKey};
    for (const auto& layout : variants)
        keys.push_back(geometry(layout).layoutKey);
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;

    // Batches: equal streams and step rates give equal keys; a step rate or a slot changes it.
    const auto offsets = makeLayout(16, {{"a_offset", 4, VDT::Float, false, 0}});
    const uint32_t one = batch({offsets}, {1}).layoutKey;
    // The layout is a new object with the same content, which shows that the key comes from the
    // values and not from the pointer.
    EXPECT_EQ(batch({makeLayout(16, {{"a_offset", 4, VDT::Float, false, 0}})}, {1}).layoutKey, one);
    EXPECT_NE(batch({offsets}, {2}).layoutKey, one);
    // The empty stream adds no element but takes slot 1 and pushes the offsets to slot 2. The slot
    // is the single difference from the first batch.
    EXPECT_NE(batch({makeLayout(0, {}), offsets}, {1, 1}).layoutKey, one);
}

TEST_F(GeometryTest, BatchStreamsRunTheInstanceLettersOnAcrossSlots)
{
    // Instance attributes take the instance names whatever they are called.
    const kj::BatchD3D11 b =
        batch({makeLayout(32, {{"a_mA", 4, VDT::Float, false, 0}, {"a_mB", 4, VDT::Float, false, 16}}),
               makeLayout(8, {{"a_colorX", 4, VDT::UnsignedByte, true, 0}, {"a_position", 1, VDT::Float, false, 4}})},
              {1, 3});
    // The parts of an instance element that depend on its stream: slot and step rate come from the
    // stream, the letter from a count over the whole batch.
    struct Want {
        const char* semantic;
        uint32_t slot;
        uint32_t offset;
        uint32_t stepRate;
    };
    // Slot 0 belongs to the geometry, so the batch starts at slot 1. The letters do not restart
    // with the second stream, which begins at C, while its byte offsets begin at 0 again.
    const Want want[] = {{"INSTANCE_A 0", 1, 0, 1}, {"INSTANCE_B 0", 1, 16, 1}, {"INSTANCE_C 0", 2, 0, 3},
                         {"INSTANCE_D 0", 2, 4, 3}};
    ASSERT_EQ(b.inputElements.size(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const kj::gpu::InputElementDesc& e = b.inputElements[i];
        EXPECT_EQ(semantic(e), want[i].semantic) << i;
        EXPECT_EQ(e.inputSlot, want[i].slot) << i;
        EXPECT_EQ(e.alignedByteOffset, want[i].offset) << i;
        EXPECT_EQ(e.inputSlotClass, kj::gpu::InputClassification::PerInstance) << i;
        EXPECT_EQ(e.instanceDataStepRate, want[i].stepRate) << i;
    }
    // Instance naming leaves the format alone: a_colorX is INSTANCE_C but keeps its four
    // normalized bytes.
    EXPECT_EQ(b.inputElements[2].format, Format::R8G8B8A8Unorm);
}

TEST_F(GeometryTest, PastSixteenNamesAnElementHasNoSemanticAndItsLayoutIsRefused)
{
    kj::InputLayoutCache cache;
    // This shader reads just the first attribute, which the layouts below provide. A refusal
    // therefore comes from the element without a name and not from an unmet input.
    kj::gpu::Shader* shader = vertexShader({{"ATTRIBUTE_A", 0}});
    {
        kjtest::StderrCapture capture;
        const kj::GeometryD3D11 g = geometry(genericLayout(17));
        EXPECT_EQ(occurrences(capture.take(), "D3D11: Too many vertex attributes!"), 1);
        // Sixteen names run from A at index 0 to P at index 15; index 16 is the first without one.
        EXPECT_EQ(semantic(g.inputElements[15]), "ATTRIBUTE_P 0");
        EXPECT_EQ(semantic(g.inputElements[16]), "(none)");
        EXPECT_EQ(cache.find(device(), shader, g), nullptr);
    }
    // Sixteen instance attributes over two streams fit; the seventeenth does not.
    const kj::GeometryD3D11 g = geometry(genericLayout(1));
    // The capture spans both batches: 10 + 6 fills the sixteen names silently, 10 + 7 is one too
    // many, so a single message is expected.
    kjtest::StderrCapture capture;
    const kj::BatchD3D11 fits = batch({genericLayout(10), genericLayout(6)}, {1, 1});
    const kj::BatchD3D11 over = batch({genericLayout(10), genericLayout(7)}, {1, 1});
    EXPECT_EQ(occurrences(capture.take(), "D3D11: Too many instance attributes!"), 1);
    EXPECT_EQ(semantic(fits.inputElements[15]), "INSTANCE_P 0");
    EXPECT_EQ(semantic(over.inputElements[16]), "(none)");
    // The geometry supplies ATTRIBUTE_A, so the full batch is accepted, and the same lookup with
    // one more instance element is refused.
    EXPECT_NE(cache.find(device(), shader, g, &fits), nullptr);
    EXPECT_EQ(cache.find(device(), shader, g, &over), nullptr);
}

TEST_F(GeometryTest, TwoGeometriesFromOneVertexLayoutShareOneInputLayout)
{
    kj::gpu::Shader* shader = vertexShader({{"SV_POSITION", 0}, {"TEXCOORD", 0}, {"COLOR", 0}});
    const kj::SharedPtr<kj::VertexLayout> layout = defaultLayout();
    const kj::GeometryD3D11 first = geometry(layout);
    // Shares the layout object but has its own buffers, which must not affect the lookup.
    const kj::GeometryD3D11 second = geometry(layout);
    kj::InputLayoutCache cache;
    kj::gpu::InputLayout* made = cache.find(device(), shader, first);
    ASSERT_NE(made, nullptr);
    // The same pointer comes back because equal elements give equal keys; the entry count below
    // confirms that nothing was added.
    EXPECT_EQ(cache.find(device(), shader, second), made);
    EXPECT_EQ(cache.find(device(), shader, first), made);
    EXPECT_EQ(cache.geometryEntries(), 1);
    // Lookups with and without a batch are counted apart.
    EXPECT_EQ(cache.batchEntries(), 0);

    // Matched by semantic to the shader's inputs.
    const kj::Array<kj::gpu::NullInputElement>& elements = kj::gpu::nullInputLayoutElements(*made);
    ASSERT_EQ(elements.size(), 3);
    // The shader asks for SV_POSITION and the element is named SV_Position, so semantics match
    // without regard to case.
    EXPECT_EQ(elements[0].semanticName, "SV_Position");
    EXPECT_EQ(elements[0].location, 0u);
    EXPECT_EQ(elements[1].location, 1u);
    EXPECT_EQ(elements[2].location, 2u);
    EXPECT_EQ(elements[2].format, Format::R8G8B8A8Unorm);

    // Another program has a cache of its own, with its own layout.
    kj::InputLayoutCache other;
    // A shader may read fewer inputs than the geometry has: the colour and texture coordinate go
    // unused here and the layout is still made.
    kj::gpu::InputLayout* its = other.find(device(), vertexShader({{"SV_POSITION", 0}}), second);
    EXPECT_NE(its, nullptr);
    // The first cache is still alive and holds its layout, so a different address proves a second
    // layout.
    EXPECT_NE(its, made);
}

TEST_F(GeometryTest, InstancedLayoutsTakeTheGeometryElementsThenTheBatchElements)
{
    kj::gpu::Shader* shader =
        vertexShader({{"SV_POSITION", 0}, {"TEXCOORD", 0}, {"COLOR", 0}, {"INSTANCE_A", 0}, {"INSTANCE_B", 0}});
    // The geometry supplies the first three shader inputs and the batch the last two; neither is
    // enough alone.
    const kj::GeometryD3D11 g = geometry(defaultLayout());
    const kj::BatchD3D11 b = batch({makeLayout(20, {{"a_offset", 4, VDT::Float, false, 0},
                                                    {"a_scale", 1, VDT::Float, false, 16}})},
                                   {1});
    kj::InputLayoutCache cache;
    kj::gpu::InputLayout* made = cache.find(device(), shader, g, &b);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(cache.find(device(), shader, g, &b), made);
    EXPECT_EQ(cache.batchEntries(), 1);
    // The plain list is apart: the plain layout lacks the instance inputs, so the device refuses it.
    EXPECT_EQ(cache.find(device(), shader, g), nullptr);
    // The refused lookup still leaves an entry in the plain list.
    EXPECT_EQ(cache.geometryEntries(), 1);

    const kj::Array<kj::gpu::NullInputElement>& elements = kj::gpu::nullInputLayoutElements(*made);
    // Three geometry elements come first, then the two of the batch: index 3 is INSTANCE_A and
    // index 4 is INSTANCE_B.
    ASSERT_EQ(elements.size(), 5);
    EXPECT_EQ(elements[2].semanticName, "COLOR");
    EXPECT_EQ(elements[3].semanticName, "INSTANCE_A");
    EXPECT_EQ(elements[3].inputSlot, 1u);
    EXPECT_EQ(elements[4].location, 4u);
    EXPECT_EQ(elements[4].inputSlotClass, kj::gpu::InputClassification::PerInstance);
}

TEST_F(GeometryTest, ARefusedLayoutIsCachedAsNullAndRetriedInPlace)
{
    kj::InputLayoutCache cache;
    // Three unsigned bytes have no format: refused at every lookup, under one entry.
    kj::gpu::Shader* positions = vertexShader({{"SV_POSITION", 0}, {"COLOR", 0}});
    // Both flags give an unknown format for three bytes, so the two rounds produce identical
    // elements.
    for (bool normalized : {true, false}) {
        kjtest::StderrCapture capture;
        const kj::GeometryD3D11 g = geometry(makeLayout(
            16, {{"a_position", 3, VDT::Float, false, 0}, {"a_color", 3, VDT::UnsignedByte, normalized, 12}}));
        // Building the geometry logs nothing, since three bytes are a valid request with an empty
        // place in the format table.
        EXPECT_EQ(capture.take(), "");
        EXPECT_EQ(g.inputElements[1].format, Format::Unknown);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cache.find(device(), positions, g), nullptr);
        // The flag is not part of an element: both geometries have the one key.
        EXPECT_EQ(cache.geometryEntries(), 1);
    }

    // A null entry is tried again: here the shader given changes what the device accepts.
    const kj::GeometryD3D11 g = geometry(makeLayout(12, {{"a_position", 3, VDT::Float, false, 0}}));
    // Refused because the geometry has no normal, which this shader reads.
    EXPECT_EQ(cache.find(device(), vertexShader({{"SV_POSITION", 0}, {"NORMAL", 0}}), g), nullptr);
    // Taken after the refusal, so it already includes the null entry of this geometry.
    const int32_t entries = cache.geometryEntries();
    kj::gpu::InputLayout* made = cache.find(device(), vertexShader({{"SV_POSITION", 0}}), g);
    ASSERT_NE(made, nullptr);
    // The successful layout replaced the null in place instead of being added beside it.
    EXPECT_EQ(cache.geometryEntries(), entries);
    // Once an entry holds a layout, the key alone decides. This shader also reads a colour that
    // the geometry lacks, yet the stored layout comes back. One cache must therefore serve one
    // program.
    EXPECT_EQ(cache.find(device(), positions, g), made);

    // Without a vertex shader there is nothing to make and nothing is kept.
    const kj::GeometryD3D11 other = geometry(makeLayout(8, {{"a_texCoord0", 2, VDT::Float, false, 0}}));
    // The key of this geometry is new to the cache, so an unchanged count shows that no null entry
    // was stored for it.
    EXPECT_EQ(cache.find(device(), nullptr, other), nullptr);
    EXPECT_EQ(cache.geometryEntries(), entries);
}

TEST_F(GeometryTest, BindingSetsSlotsStridesAndTheIndexFormat)
{
    struct Case {
        IndexDataType type;
        Format format;
    };
    for (const Case& c : {Case{IndexDataType::UnsignedShort, Format::R16Uint},
                          Case{IndexDataType::UnsignedInt, Format::R32Uint},
                          Case{IndexDataType::UnsignedByte, Format::Unknown}}) {
        SCOPED_TRACE(int(c.type));
        // Clears what the previous round bound, so that a binding left over from it cannot satisfy
        // the checks.
        device().immediateContext().clearState();
        const kj::GeometryD3D11 g = geometry(defaultLayout(), c.type);
        kj::bindGeometry(device().immediateContext(), g);
        EXPECT_EQ(stats().vertexBuffers[0], static_cast<kj::VertexBufferD3D11&>(*g.vertexBuffer).storage.buffer);
        // Without this, two null pointers would pass the comparison above.
        EXPECT_NE(stats().vertexBuffers[0], nullptr);
        EXPECT_EQ(stats().vertexStrides[0], 24u);
        EXPECT_EQ(stats().vertexOffsets[0], 0u);
        EXPECT_EQ(stats().vertexBuffers[1], nullptr);
        EXPECT_EQ(stats().indexBuffer, static_cast<kj::IndexBufferD3D11&>(*g.indexBuffer).storage.buffer);
        EXPECT_NE(stats().indexBuffer, nullptr);
        // Byte indices still bind their buffer, but with an unknown format.
        EXPECT_EQ(stats().indexFormat, c.format);
        EXPECT_EQ(stats().indexOffset, 0u);
    }

    // With instance streams: slots 0 to 2 in one call, each with its layout's stride; the index
    // buffer is the caller's.
    device().immediateContext().clearState();
    const kj::GeometryD3D11 g = geometry(defaultLayout());
    const kj::BatchD3D11 b = batch({genericLayout(4), genericLayout(2)}, {1, 1});
    // The counter is not compared with a fixed number, because the rounds above have already made
    // calls; one more than this value is expected.
    const int32_t calls = stats().vertexBufferCalls;
    kj::bindGeometryInstanced(device().immediateContext(), g, b);
    EXPECT_EQ(stats().vertexBufferCalls, calls + 1);
    // The default layout has 24 bytes, four floats make 16 and two floats make 8.
    const uint32_t strides[] = {24, 16, 8};
    kj::gpu::Buffer* const buffers[] = {static_cast<kj::VertexBufferD3D11&>(*g.vertexBuffer).storage.buffer,
                                        static_cast<kj::VertexBufferD3D11&>(*b.streamBuffers[0]).storage.buffer,
                                        static_cast<kj::VertexBufferD3D11&>(*b.streamBuffers[1]).storage.buffer};
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(stats().vertexBuffers[slot], buffers[slot]) << slot;
        EXPECT_NE(stats().vertexBuffers[slot], nullptr) << slot;
        EXPECT_EQ(stats().vertexStrides[slot], strides[slot]) << slot;
        EXPECT_EQ(stats().vertexOffsets[slot], 0u) << slot;
    }
    // Nothing is bound past the last stream.
    EXPECT_EQ(stats().vertexBuffers[3], nullptr);
    // Still null from the clearState above: binding with instances does not set the index buffer,
    // so a caller has to bind it.
    EXPECT_EQ(stats().indexBuffer, nullptr);

    // A geometry without a vertex buffer binds none.
    const kj::GeometryD3D11 empty(indexLayout(IndexDataType::UnsignedShort),
                                  RendererD3D11::createIndexBuffer(6, 1, nullptr), defaultLayout(), nullptr);
    kj::bindGeometry(device().immediateContext(), empty);
    // The state was not cleared before this call and slot 0 still held the previous geometry's
    // buffer. Null here means the slot was overwritten and not skipped.
    EXPECT_EQ(stats().vertexBuffers[0], nullptr);
    // The stride comes from the layout, so it is set even without a buffer.
    EXPECT_EQ(stats().vertexStrides[0], 24u);
}

TEST_F(GeometryTest, FactoriesMakeTheD3D11ClassesAndTheBatchHasOneStream)
{
    const auto layout = defaultLayout();
    // The temporary vector lives until the end of this statement, so its data is valid for the
    // call but not afterwards.
    const auto vertices = RendererD3D11::createVertexBuffer(72, 0, std::vector<uint8_t>(72).data());
    const auto indices = indexLayout(IndexDataType::UnsignedShort);
    const auto indexBuffer = RendererD3D11::createIndexBuffer(6, 1, nullptr);
    kj::SharedPtr<kj::GeometryBase> g = RendererD3D11::createGeometry(indices, indexBuffer, layout, vertices);
    ASSERT_NE(g.get(), nullptr);
    EXPECT_EQ(g->getType(), kj::typeOf<kj::GeometryBase>());
    // The reported type is the base class, which does not identify the D3D11 class. The cast is
    // unchecked and relies on which factory made the object.
    const auto& d3d = static_cast<const kj::GeometryD3D11&>(*g);
    EXPECT_EQ(d3d.vertexLayout.get(), layout.get());
    EXPECT_EQ(d3d.vertexBuffer.get(), vertices.get());
    EXPECT_EQ(d3d.indexLayout.get(), indices.get());
    EXPECT_EQ(d3d.indexBuffer.get(), indexBuffer.get());
    // One reference is the local variable and one is the geometry's. The count is read before the
    // next line, which builds another geometry from the same layout.
    EXPECT_EQ(layout.useCount(), 2);
    EXPECT_EQ(d3d.layoutKey, geometry(layout).layoutKey);

    const kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts{genericLayout(1), genericLayout(2)};
    const kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers{RendererD3D11::createVertexBuffer(8, 1, nullptr),
                                                                 RendererD3D11::createVertexBuffer(8, 1, nullptr)};
    // Two streams go in, but this factory keeps the first alone; constructing BatchD3D11 directly,
    // as the fixture does, lets the caller choose the count.
    kj::SharedPtr<kj::BatchBase> b = RendererD3D11::createBatch(layouts, buffers, {4, 5});
    EXPECT_EQ(b->getType(), kj::typeOf<kj::BatchBase>());
    const auto& batch = static_cast<const kj::BatchD3D11&>(*b);
    ASSERT_EQ(batch.streamLayouts.size(), 1);
    EXPECT_EQ(batch.streamLayouts[0].get(), layouts[0].get());
    EXPECT_EQ(batch.streamBuffers[0].get(), buffers[0].get());
    EXPECT_EQ(batch.stepRates.size(), 1);
    // The first stream has one attribute. Had the second been kept, its two would make this 3.
    EXPECT_EQ(batch.inputElements.size(), 1);
    EXPECT_EQ(batch.inputElements[0].instanceDataStepRate, 4u);

    // A stream count past the shortest list is cut to it; empty lists give an empty batch.
    const kj::BatchD3D11 cut(layouts, buffers, {7}, 2);
    // Two layouts, two buffers and a count of 2 meet a single step rate, so one stream is left.
    EXPECT_EQ(cut.streamLayouts.size(), 1);
    EXPECT_EQ(cut.streamBuffers.size(), 1);
    EXPECT_EQ(cut.inputElements.size(), 1);
    kj::SharedPtr<kj::BatchBase> none = RendererD3D11::createBatch({}, {}, {});
    // With nothing to take a first stream from, the factory still returns a batch, and its lists
    // are empty.
    EXPECT_TRUE(static_cast<const kj::BatchD3D11&>(*none).streamLayouts.isEmpty());
}

} // namespace
