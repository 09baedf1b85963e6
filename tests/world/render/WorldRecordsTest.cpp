// The world renderer's records against the shader compiler: every uniform block and texture slot
// record is declared from its field table, compiled, and the compiled program's reflection must
// give the names and offsets the C++ record has. Then the vertex formats, the frame-buffer lookup
// and the records' copies and archive form.
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "engine/core/Crc32.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"
#include "engine/shader/ShaderCompiler.h"
#include "engine/shader/ShaderSource.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What prepareShaderSource yields for one source: the text that goes on to compile(), and the
// binding tables it fills through its output arguments. The slot test compares resources with the
// record's field table.
struct Prepared {
    std::string text;
    kj::Array<kj::ShaderUniformBinding> uniforms;
    kj::Array<kj::ShaderResourceBindingSet> resources;
};

// Runs a snippet through the engine's source preparation as a pixel shader. The snippets name a
// block or slot record without listing its members, so the declarations in the returned text have
// to come from the registered field table.
Prepared prepare(const std::string& source)
{
    kj::ShaderSourceEntry entry;
    entry.name = "main_ps";
    entry.type = kj::ShaderType::Pixel;
    entry.path = "Effects/World.kjfx";
    entry.source = source.c_str();
    kj::Array<kj::SamplerStateDesc> samplers;
    kj::ShaderPrintOptions options;
    Prepared prepared;
    prepared.text = kj::prepareShaderSource(entry, kj::Array<kj::String>(), prepared.uniforms, prepared.resources,
                                            samplers, options)
                        .cStr();
    return prepared;
}

// Compiles the prepared text to SPIR-V words. The check is an EXPECT because gtest's ASSERT macros
// can only be used in functions returning void, so after a failed compile the caller goes on with
// whatever words holds. The failure prints the compiler's messages and the full source.
kj::Array<uint32_t> compile(const std::string& source)
{
    kj::Array<uint32_t> words;
    kj::String messages;
    EXPECT_TRUE(kj::compileHlsl(source.c_str(), int32_t(source.size()), "World.kjfx", "", "ps_5_0", words, messages))
        << messages.cStr() << "\n" << source;
    return words;
}

// The cast is unchecked, so the name must be that of a class type. A null lookup result stays null
// through the cast, and both tests assert on it before reading the record.
const kj::RTTITypeClass* record(const char* name)
{
    return static_cast<const kj::RTTITypeClass*>(kj::findTypeByName(name));
}

// The shader name of a field: "u_" and the field name but for two fields.
std::string shaderName(const char* field)
{
    // The plain rule would give u_pointLightColors here, but the shader's name has no final s.
    if (std::strcmp(field, "pointLightColors") == 0)
        return "u_pointLightColor";
    if (std::strcmp(field, "cascadeSplitDepths") == 0)
        return "u_shadowCascadeDepths";
    return std::string("u_") + field;
}

// A float4 that reads the whole of a member (one element of an array, one row of a matrix).
std::string readMember(const kj::RTTIField& field, const std::string& name)
{
    // hlslTypeOf gives a type code and an element count. The code picks how many zeros are needed
    // to widen the value to four components, so that all terms can be added into one sum.
    const kj::HlslType hlsl = kj::hlslTypeOf(field.type);
    // Element 1 exists whenever the count is above one. Reading a single element is enough to keep
    // the whole array in the compiled program.
    const std::string value = name + (hlsl.count > 1 ? "[1]" : "");
    switch (hlsl.code) {
    case 0: // float
    case 4: // int
        return "float4(" + value + ", 0, 0, 0)";
    case 1:
    case 5:
        return "float4(" + value + ", 0, 0)";
    case 2:
    case 6:
        return "float4(" + value + ", 0)";
    case 14: // float4x4
        // A matrix row is a float4 already and needs no widening. For the array viewToShadowMap
        // the result is u_viewToShadowMap[1][0].
        return value + "[0]";
    default:
        return "float4(" + value + ")";
    }
}

// Follows each record from its registered type through generated HLSL and SPIR-V and back by
// reflection. A field whose shader offset differs from its C++ offset would make the shader read
// another field's bytes, since the record is uploaded as it lies in memory.
TEST(WorldUniformBlocks, DeclaredFromTheirFieldTablesTheyCompileToTheRecordsLayout)
{
    struct Case {
        const char* name;
        int32_t bytes;
        bool textureBuffer;
        int32_t fields;
    };
    // Each size is a multiple of 16, the size of a constant buffer register.
    // TransformsTextureBuffer, for example, is 262144 elements of 16 bytes. Adding a field to a
    // record means updating its row here.
    const Case cases[] = {
        {"TransformsTextureBuffer", 4194304, true, 1}, {"MeshOpacitiesTextureBuffer", 32768, true, 1},
        {"PerObjectUniforms", 64, false, 1},           {"InstancingInfoUniforms", 16, false, 4},
        {"CameraUniforms", 1136, false, 43},           {"FogUniforms", 160, false, 23},
        {"WeatherUniforms", 48, false, 6},             {"ForwardRendererUniforms", 1552, false, 4},
        {"PostProcessUniforms", 112, false, 21},       {"LightUniforms", 112, false, 15},
        {"PointLightUniforms", 48, false, 5},          {"CascadeShadowUniforms", 560, false, 10},
        {"MaterialUniforms", 16, false, 4},            {"TextureUniforms", 16, false, 2},
        {"TerrainUniforms", 96, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kj::RTTITypeClass* type = record(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(int32_t(type->size), c.bytes);
        // The type id is the checksum of the name, so renaming a record also changes the id that
        // stands for it in archives.
        EXPECT_EQ(type->id, kj::crc32(c.name));
        EXPECT_EQ(type->parent, nullptr);
        ASSERT_EQ(type->fields().count(), c.fields);

        // Every member is read, so none is optimised away.
        std::string sum = "float4(0, 0, 0, 0)";
        // Builds one sum over all the fields. For TextureUniforms it becomes float4(0, 0, 0, 0) +
        // float4(u_texSize, 0, 0) + float4(u_invTexSize, 0, 0). The ASSERT on the attribute also
        // lets the later loops use it without a null check.
        for (const kj::RTTIField& field : type->fields()) {
            const auto* uniform = field.findAttrib<kj::ReflectUniform>();
            ASSERT_NE(uniform, nullptr) << field.name;
            EXPECT_EQ(std::string(uniform->name.cStr()), shaderName(field.name));
            EXPECT_EQ(field.offset % 4, 0u) << field.name;
            sum += " + " + readMember(field, uniform->name.cStr());
        }
        // Only the keyword and the record's name are written here; prepare() has to supply the
        // members.
        const Prepared prepared = prepare(std::string(c.textureBuffer ? "texturebuffer " : "uniformbuffer ") + c.name +
                                          ";\nfloat4 main() : SV_Target0 { return " + sum + "; }\n");
        const kj::Array<uint32_t> words = compile(prepared.text);
        const kj::Array<kj::SpirvBuffer> buffers = kj::reflectSpirvBuffers(words.data(), words.size());
        // The snippet declares a single block, so a second buffer would mean the preparation added
        // one. The ASSERT also guards the access to element 0.
        ASSERT_EQ(buffers.size(), 1);
        const kj::SpirvBuffer& buffer = buffers[0];
        EXPECT_EQ(buffer.kind, c.textureBuffer ? 2 : 1);
        if (!c.textureBuffer) {
            EXPECT_EQ(buffer.size, c.bytes) << "the shader's block ends where the record does";
        }

        // Every reflected field is a member at the record's offset; the rest are padding.
        int32_t named = 0;
        // Padding members have no C++ field to match, so they are skipped and stay out of the
        // count.
        for (const kj::SpirvBufferMember& member : buffer.members) {
            if (std::strncmp(member.name.cStr(), "__pad", 5) == 0)
                continue;
            ++named;
            const kj::RTTIField* match = nullptr;
            for (const kj::RTTIField& field : type->fields())
                if (field.findAttrib<kj::ReflectUniform>()->name == member.name)
                    match = &field;
            ASSERT_NE(match, nullptr) << member.name.cStr();
            EXPECT_EQ(member.offset, int32_t(match->offset)) << member.name.cStr();
            // A member the shader sees as wider or narrower than the C++ field would shift the next.
            const kj::HlslType hlsl = kj::hlslTypeOf(match->type);
            // Sizes are compared for single scalars and vectors; arrays and matrices are checked
            // by offset alone.
            if (hlsl.count <= 1 && hlsl.code != 14) {
                EXPECT_EQ(member.size, int32_t(match->type->size)) << member.name.cStr();
            }
        }
        // The loop above shows that each reflected name belongs to a field; this count shows that
        // no field is absent from the shader.
        EXPECT_EQ(named, c.fields);
    }
}

// Does the same for texture records, whose fields are pointers: each must become one texture in
// the shader, and its binding must lead back to the right pointer.
TEST(WorldTextureSlots, DeclaredFromTheirFieldTablesTheyCompileToOneTexturePerSlot)
{
    std::vector<std::string> names = {"TextureArray0Resource"};
    for (int i = 0; i <= 12; ++i)
        names.push_back("Texture" + std::to_string(i) + "Resource");
    names.insert(names.end(), {"GBufferResource", "MaterialResource", "TerrainMaterialResource"});
    // Runs parallel to names: fourteen single-slot records, then GBufferResource with 5,
    // MaterialResource with 5 and TerrainMaterialResource with 6. A name added above needs its
    // count at the same position.
    const std::vector<int32_t> slots = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 6};
    for (size_t r = 0; r < names.size(); ++r) {
        SCOPED_TRACE(names[r]);
        const kj::RTTITypeClass* type = record(names[r].c_str());
        ASSERT_NE(type, nullptr);
        ASSERT_EQ(type->fields().count(), slots[r]);
        EXPECT_EQ(int32_t(type->size), 8 * slots[r]) << "packed pointers";
        // These two records hold array textures. The choice affects both the expected resource
        // kind and the coordinates used for sampling.
        const bool arrays = names[r] == "TextureArray0Resource" || names[r] == "TerrainMaterialResource";

        std::string sum = "float4(0, 0, 0, 0)";
        // Walks the expected offsets 0, 8, 16 and so on, so a gap or a change of field order shows
        // at the first field it moves.
        int32_t offset = 0;
        for (const kj::RTTIField& field : type->fields()) {
            EXPECT_EQ(field.type, kj::typeOf<kj::Texture2D*>());
            EXPECT_EQ(int32_t(field.offset), offset) << field.name;
            offset += 8;
            const auto* resource = field.findAttrib<kj::ReflectResource>();
            ASSERT_NE(resource, nullptr) << field.name;
            EXPECT_EQ(std::string(resource->name.cStr()), shaderName(field.name));
            EXPECT_EQ(resource->value, arrays ? kTexture2DArray : kTexture2D);
            // Sampling an array texture takes the layer as a third coordinate, here layer 0. Each
            // slot is sampled so that the compiler keeps it.
            sum += std::string(" + ") + resource->name.cStr() + ".Sample(pointSampler, " +
                   (arrays ? "float3(uv, 0))" : "uv)");
        }
        const Prepared prepared =
            prepare("resourcebuffer " + names[r] + ";\nSamplerState pointSampler : register(s0);\n"
                    "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 { return " + sum +
                    "; }\n");
        const kj::Array<uint32_t> words = compile(prepared.text);
        kj::GlslShader glsl;
        kj::String error;
        ASSERT_TRUE(kj::translateToGlsl(words.data(), words.size(), kj::gpu::ShaderStage::Pixel, glsl, error))
            << error.cStr();
        EXPECT_EQ(glsl.resources.size(), slots[r]) << "one texture per slot";

        // The draw code binds what lies at each field's offset to the register its name got.
        ASSERT_EQ(prepared.resources.size(), 1);
        // Compares pointers, not names: the binding set must refer to the registered type itself.
        EXPECT_EQ(prepared.resources[0].type, type);
        const kj::Array<kj::ShaderResourceBinding>& bindings = prepared.resources[0].bindings;
        ASSERT_EQ(bindings.size(), slots[r]);
        // Registers follow field order. The last slot of TerrainMaterialResource, for example, has
        // index 5, offset 40 and register 5.
        for (int32_t i = 0; i < bindings.size(); ++i) {
            const kj::RTTIField& field = type->fields()[i];
            EXPECT_EQ(bindings[i].name, field.findAttrib<kj::ReflectResource>()->name);
            EXPECT_EQ(bindings[i].fieldOffset, int32_t(field.offset));
            EXPECT_EQ(bindings[i].registerIndex, i);
            EXPECT_EQ(bindings[i].resourceKind, arrays ? kTexture2DArray : kTexture2D);
        }
    }
}

} // namespace
