// The fixed-size array fields of the render data blocks in the binary archive: short arrays fill
// the first places, longer ones and arrays of another type are refused; texture references
// written as null read back as null.
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include "engine/core/Crc32.h"
#include "engine/reflection/BinaryArchive.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// A stored block of type T with one field holding an array: its type id, a count and the
// elements' bytes.
template <class T>
Bytes blockWithArray(const char* field, uint32_t arrayTypeId, uint32_t count, const Bytes& elements)
{
    const Bytes array = Builder().u32(arrayTypeId).u32(count).raw(elements).bytes;
    return Builder().u32(kj::typeOf<T>()->id).u32(1).field(field, array).bytes;
}

// Reads a block with two stored elements into one whose elements are all `fill`, then the
// refusals: one element more than the array holds, and the id of another array type.
template <class T, class E, std::size_t N>
void expectArrayField(E (T::*member)[N], const char* field, const E& fill, const E& first, const E& second,
                      uint32_t otherArrayTypeId, const char* otherName)
{
    SCOPED_TRACE(field);
    const kj::RTTITypeArray* arrayType = kj::typeOf<E[N]>();
    EXPECT_EQ(arrayType->id, kj::typeOf<E>()->id - 1);
    EXPECT_EQ(arrayType->size, uint32_t(N * sizeof(E)));

    auto block = std::make_unique<T>();
    for (E& element : (*block).*member)
        element = fill;
    Bytes two = kjtest::writeValue(first);
    const Bytes secondBytes = kjtest::writeValue(second);
    two.insert(two.end(), secondBytes.begin(), secondBytes.end());
    kjtest::readValue(blockWithArray<T>(field, arrayType->id, 2, two), *block);
    const E* elements = (*block).*member;
    EXPECT_EQ(std::memcmp(&elements[0], &first, sizeof(E)), 0);
    EXPECT_EQ(std::memcmp(&elements[1], &second, sizeof(E)), 0);
    EXPECT_EQ(std::memcmp(&elements[2], &fill, sizeof(E)), 0);
    EXPECT_EQ(std::memcmp(&elements[N - 1], &fill, sizeof(E)), 0);

    auto target = std::make_unique<T>();
    const Bytes tooMany = blockWithArray<T>(field, arrayType->id, uint32_t(N + 1), {});
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(tooMany, *target); }),
              "too many array elements found: got " + std::to_string(N + 1) + ", array size " + std::to_string(N));
    const Bytes otherType = blockWithArray<T>(field, otherArrayTypeId, 1, kjtest::writeValue(first));
    EXPECT_EQ(kjtest::messageOf([&] { kjtest::readValue(otherType, *target); }),
              std::string("unmatched array type: expecting ") + arrayType->name + ", got " + otherName);
}

TEST(RenderDataArrays, ShortArraysFillTheFirstPlacesLongerOnesAndOtherTypesAreRefused)
{
    using Vec4 = kj::Vector4<float>;
    const Vec4 fill{-1.0f, -1.0f, -1.0f, -1.0f};
    const Vec4 a{1.0f, 2.0f, 3.0f, 4.0f};
    const Vec4 b{5.0f, 6.0f, 7.0f, 8.0f};
    const uint32_t matrixArrayId = kj::typeOf<kj::Matrix44[4]>()->id;
    // A registered type's id names it in the message.
    const uint32_t registeredId = kj::typeOf<LightUniforms>()->id;
    const char* registeredName = "LightUniforms";

    expectArrayField(&ForwardRendererUniforms::pointLightPositions, "pointLightPositions", fill, a, b, matrixArrayId,
                     "<invalid>");
    expectArrayField(&ForwardRendererUniforms::pointLightColors, "pointLightColors", fill, b, a, registeredId, registeredName);
    expectArrayField(&ForwardRendererUniforms::isPointLightParticleLightingEnabled,
                     "isPointLightParticleLightingEnabled", fill, a, a, matrixArrayId, "<invalid>");
    expectArrayField(&MeshOpacitiesTextureBuffer::meshOpacities, "meshOpacities", fill, a, b, matrixArrayId,
                     "<invalid>");
    expectArrayField(&TransformsTextureBuffer::transforms, "transforms", fill, b, a, registeredId, registeredName);
    expectArrayField(&CascadeShadowUniforms::shadowCameraSize, "shadowCameraSize", fill, a, b, matrixArrayId,
                     "<invalid>");

    kj::Matrix44 scaled;
    scaled(0, 0) = 2.0f;
    kj::Matrix44 moved;
    moved(3, 1) = 5.0f;
    kj::Matrix44 zero;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            zero(r, c) = 0.0f;
    expectArrayField(&CascadeShadowUniforms::viewToShadowMap, "viewToShadowMap", zero, scaled, moved,
                     kj::typeOf<Vec4[4]>()->id, "<invalid>");
}

TEST(RenderDataArrays, NullTextureReferencesAreWrittenAsZeroAndReadBackAsNull)
{
    const GBufferResource empty;
    const Bytes bytes = kjtest::writeValue(empty);
    // Type id, five fields of (id, size 4, type id 0).
    ASSERT_EQ(bytes.size(), std::size_t(8 + 5 * 12));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kjtest::u32At(bytes, std::size_t(8 + i * 12 + 4)), 4u);
        EXPECT_EQ(kjtest::u32At(bytes, std::size_t(8 + i * 12 + 8)), 0u);
    }

    // A block that held references reads them back as null (the textures are never touched).
    alignas(16) unsigned char somewhere[64] = {};
    kj::Texture2D* held = reinterpret_cast<kj::Texture2D*>(somewhere);
    GBufferResource back;
    back.color = back.normal = back.depth = back.id = back.motionVectors = held;
    kjtest::readValue(bytes, back);
    EXPECT_EQ(back.color, nullptr);
    EXPECT_EQ(back.normal, nullptr);
    EXPECT_EQ(back.depth, nullptr);
    EXPECT_EQ(back.id, nullptr);
    EXPECT_EQ(back.motionVectors, nullptr);
}

} // namespace
