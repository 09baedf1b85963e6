// The reflection of the texture classes and of the texture, sampler and shader enums.
#include "engine/render/Texture.h"
#include "engine/render/TextureEnums.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Gathers the reflected field names in the order the type holds them, so one comparison with an
// expected list checks names, count and order together. A type without fields gives an empty list.
std::vector<std::string> fieldNames(const kj::RTTITypeClass& type)
{
    std::vector<std::string> names;
    for (const kj::RTTIField& field : type.fields())
        names.push_back(field.name);
    return names;
}

// Copying is ruled out at compile time here; the copy operation reached through the reflection has
// no such check and is tested at run time further down.
static_assert(!std::is_copy_constructible_v<kj::Texture2D> && !std::is_copy_assignable_v<kj::Texture2D>);
static_assert(!std::is_copy_constructible_v<kj::TextureCube> && !std::is_copy_assignable_v<kj::TextureCube>);

TEST(TextureReflection, TheClassesUnderTheirBaseWithTheirFieldsInOrder)
{
    struct Case {
        const char* name;
        const kj::RTTITypeClass* type;
        const kj::RTTITypeClass* parent;
        std::vector<std::string> fields;
    } cases[] = {
        {"Texture", kj::typeOf<kj::Texture>(), nullptr, {}},
        {"Texture2D", kj::typeOf<kj::Texture2D>(), kj::typeOf<kj::Texture>(),
         {"m_name", "m_baseWidth", "m_baseHeight", "m_numMipLevels", "m_format", "m_filterMode"}},
        {"TextureCube", kj::typeOf<kj::TextureCube>(), kj::typeOf<kj::Texture>(),
         {"m_name", "m_baseEdgeLength", "m_numMipLevels", "m_format", "m_filterMode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lookup goes by the bare class name, although the messages logged for these types print
        // it with the namespace, as in 'kj::Texture2D'.
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        EXPECT_EQ(c.type->parent, c.parent);
        EXPECT_EQ(fieldNames(*c.type), c.fields);
    }
    // The field list holds "m_format", but findField is given "format": the lookup works without
    // the m_ prefix. The result is dereferenced at once, so a field that is not found would crash
    // the test instead of failing it.
    EXPECT_EQ(kj::typeOf<kj::Texture2D>()->findField("format")->type, kj::typeOf<TexFormat>());
    EXPECT_EQ(kj::typeOf<kj::TextureCube>()->findField("filterMode")->type, kj::typeOf<kj::FilterMode>());

    // The dynamic type is the most-derived reflected class, through the base.
    kj::Texture2D flat;
    kj::TextureCube cube;
    // Both objects are seen through a base pointer, so getType has to answer from the object
    // itself and not from the static type of the pointer.
    const kj::Texture* textures[] = {&flat, &cube};
    EXPECT_EQ(textures[0]->getType(), kj::typeOf<kj::Texture2D>());
    EXPECT_EQ(textures[1]->getType(), kj::typeOf<kj::TextureCube>());
}

TEST(TextureReflection, DefaultsCopiesRefusedAndTheArchivedFields)
{
    const kj::RTTITypeClass* type = kj::typeOf<kj::Texture2D>();
    // The object comes from the reflection's own factory, so it has to go back through ops.destroy
    // below. Nothing else owns it in between.
    auto* made = static_cast<kj::Texture2D*>(type->ops.instantiate());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_format, TexFormat::Invalid);
    // The default lies one past the named filter modes, which run from Nearest at 0 to Anisotropic
    // at 3.
    EXPECT_EQ(made->m_filterMode, kj::FilterMode(4));
    EXPECT_EQ(made->m_baseWidth, 0);
    EXPECT_TRUE(made->m_name.isEmpty());
    EXPECT_EQ(kj::TextureCube().m_format, TexFormat::Invalid);

    // 64 by 32 has a full chain of 7 levels: the longer side goes 64, 32, 16, 8, 4, 2, 1. The
    // filter is passed as the number 2 and is read back below as Trilinear.
    kj::Texture2D source("Rock", 64, 32, 7, TexFormat::BC3, 2);
    {
        // Both refused operations report through stderr and go on, so the test reads the log to
        // see them. The capture is taken before the checks, and the text is appended to a failure.
        kjtest::StderrCapture capture;
        type->ops.copy(made, &source);
        kj::typeOf<kj::Texture>()->ops.instantiate();
        const std::string log = capture.take();
        EXPECT_NE(log.find("trying to copy non-copyable type 'kj::Texture2D'!"), std::string::npos) << log;
        EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::Texture'!"), std::string::npos) << log;
    }
    EXPECT_TRUE(made->m_name.isEmpty()) << "nothing was copied";
    type->ops.destroy(made);

    // The target starts from the defaults checked above, so the values compared below can only
    // have come out of the archive.
    kj::Texture2D back;
    kjtest::readValue(kjtest::writeValue(source), back);
    EXPECT_EQ(back.m_name, "Rock");
    EXPECT_EQ(back.m_baseWidth, 64);
    EXPECT_EQ(back.m_baseHeight, 32);
    EXPECT_EQ(back.m_numMipLevels, 7);
    EXPECT_EQ(back.m_format, TexFormat::BC3);
    EXPECT_EQ(back.m_filterMode, kj::FilterMode::Trilinear);
}

TEST(TextureReflection, TheSixEnumsWithTheirValuesInOrder)
{
    struct Case {
        const kj::RTTITypeEnum* type;
        const char* name;
        std::vector<std::string> values;
    } cases[] = {
        {kj::typeOf<kj::FilterMode>(), "FilterMode", {"Nearest", "Bilinear", "Trilinear", "Anisotropic"}},
        {kj::typeOf<kj::TextureAddressMode>(), "TextureAddressMode", {"Wrap", "Mirror", "Clamp", "Border", "MirrorOnce"}},
        {kj::typeOf<kj::CubeFace>(), "CubeFace", {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ", "Last"}},
        {kj::typeOf<kj::TexUnitType>(), "TexUnitType", {"TexUnit2D", "TexUnit2DArray", "TexUnitCube", "Last"}},
        {kj::typeOf<kj::SamplerType>(), "SamplerType",
         {"Sampler2D", "Sampler2DArray", "SamplerCube", "Sampler2DShadow", "Tbuffer", "Last"}},
        {kj::typeOf<kj::ShaderType>(), "ShaderType", {"Vertex", "Hull", "Domain", "Geometry", "Pixel", "Compute", "Last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        EXPECT_EQ(c.type->size, 4u);
        // A wrong count has to end the test here, because the loop below indexes the expected
        // names by the reflected count.
        ASSERT_EQ(c.type->values.count(), int32_t(c.values.size()));
        for (int32_t i = 0; i < c.type->values.count(); ++i) {
            EXPECT_EQ(c.type->values[i].name, c.values[size_t(i)]);
            // The numeric value equals the position, so these enums run from 0 without gaps. Last
            // therefore equals the number of real entries: 6 for CubeFace, 3 for TexUnitType.
            EXPECT_EQ(c.type->values[i].value, i);
        }
    }
}

} // namespace
