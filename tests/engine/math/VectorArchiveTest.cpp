// Vectors and quaternions in the binary archive: read as one block, with the errors a field by
// field read gives.
#include "engine/math/Quaternion.h"
#include "engine/math/VectorReflection.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

namespace {

using kjtest::Builder;

TEST(VectorArchive, ValuesRoundTrip)
{
    // These values are exact in binary, so they can be compared with plain equality.
    kj::Vector3<float> v{1.5f, -2.0f, 8.25f};
    kj::Vector3<float> backV;
    kjtest::readValue(kjtest::writeValue(v), backV);
    EXPECT_EQ(backV.x, 1.5f);
    EXPECT_EQ(backV.y, -2.0f);
    EXPECT_EQ(backV.z, 8.25f);
    kj::Quaternion q{0.0f, 0.5f, 0.25f, 0.75f};
    kj::Quaternion backQ;
    kjtest::readValue(kjtest::writeValue(q), backQ);
    EXPECT_EQ(backQ.y, 0.5f);
    EXPECT_EQ(backQ.w, 0.75f);
}

TEST(VectorArchive, CorruptValuesGiveTheFieldByFieldErrors)
{
    const uint32_t vector3 = kj::typeOf<kj::Vector3<float>>()->id;
    // A whole Vector3 takes 28 bytes: a 4-byte type id and three floats of 8 bytes each, tag
    // included. Cut after y it is 4 + 8 + 8 = 20 bytes, the size in the message. The last case is
    // also too short, at 16 bytes, but its wrong tag comes before the missing data, so the tag
    // error has to win.
    struct Case {
        const char* what;
        kjtest::Bytes bytes;
        const char* message;
    } cases[] = {
        {"another object's tag", Builder().u32(kj::crc32("Vector2")).taggedFloat(1).taggedFloat(2).taggedFloat(3).bytes,
         "unmatched array type: expecting Vector3, got <invalid>"},
        {"an i32 for y", Builder().u32(vector3).taggedFloat(1).tagged("i32", 2).taggedFloat(3).bytes,
         "unmatched basic type: expecting float, got i32"},
        {"cut after y", Builder().u32(vector3).taggedFloat(1).taggedFloat(2).bytes,
         "<memory>: reading past end-of-file (size = 20 bytes)"},
        {"a wrong tag before the cut", Builder().u32(vector3).tagged("i32", 1).u32(0).bytes,
         "unmatched basic type: expecting float, got i32"},
    };
    for (const Case& c : cases) {
        kj::MemoryInStream in(c.bytes.data(), int32_t(c.bytes.size()));
        kj::BinaryInArchiver reader(in);
        // Made afresh for each case. Two of the inputs carry a valid x of 1 before the damage, so
        // x staying 7 shows that the fields are stored only after the whole value has been
        // checked.
        kj::Vector3<float> v{7.0f, 7.0f, 7.0f};
        EXPECT_EQ(kjtest::messageOf([&] { reader.readValue(v); }), c.message) << c.what;
        EXPECT_EQ(v.x, 7.0f) << c.what << ": nothing is stored from a corrupt value";
    }
}

} // namespace
