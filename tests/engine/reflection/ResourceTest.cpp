// The registries of named resources: emptying one forgets its names but not the handles made.
#include "engine/reflection/Resource.h"

#include "support/ReflectionSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kjtest::Texture;

TEST(Resources, EmptyingARegistryForgetsItsNamesAndLeavesHandlesTheirResources)
{
    kj::SharedPtr<Texture> slate(new Texture);
    slate->width = 32;
    kj::registerResource("slate", slate);
    kj::Handle<Texture> held;
    kj::getResource(held, "slate");

    kj::emptyResources<Texture>();
    EXPECT_FALSE(kj::findResource<Texture>("slate"));
    kj::Handle<Texture> late;
    try {
        kj::getResource(late, "slate");
        ADD_FAILURE() << "the name is forgotten";
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.what(), "Resource \"slate\" (of type Texture) not found");
    }
    ASSERT_TRUE(held.hasValue());
    EXPECT_EQ(held->width, 32);

    // A name registered again gets a cell of its own: the old handle keeps the old resource.
    kj::SharedPtr<Texture> renewed(new Texture);
    renewed->width = 64;
    kj::registerResource("slate", renewed);
    kj::getResource(late, "slate");
    EXPECT_EQ(late->width, 64);
    EXPECT_EQ(held->width, 32);
}

} // namespace
