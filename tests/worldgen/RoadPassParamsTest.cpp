// The road pass's records: read from text with their defaults, through the binary archive, and
// the ribbon vertex's layout.
#include "worldgen/RoadPassParams.h"

#include "engine/reflection/Reflect.h"
#include "engine/render/VertexLayout.h"
#include "engine/text/ReflectParser.h"
#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

namespace {

// Fields that the text leaves out keep what the constructor gave them, so parsing "{}" yields the
// defaults.
GenRoadPassParams parse(const char* text)
{
    GenRoadPassParams value;
    kj::ReflectParser parser;
    parser.setSource("Test.txt", text);
    parser.parseValue(&value, kj::typeOf<GenRoadPassParams>());
    return value;
}

TEST(GenRoadPassParams, ReadFromTextOverTheDefaults)
{
    const GenRoadPassParams defaults = parse("{}");
    EXPECT_EQ(defaults.waterOffset, 0.05f);
    EXPECT_EQ(defaults.roadMaskBlurRadius, 128);
    EXPECT_TRUE(defaults.brushPasses.isEmpty());
    EXPECT_FALSE(defaults.debugDumpOutput);
    EXPECT_TRUE(defaults.isEnabled);

    // The empty second entry shows that a list element starts from its own defaults and not from
    // the element before it: brushStep is 4 in the first and 1 in the second.
    const GenRoadPassParams read = parse(
        "{ waterOffset = 0.5 isEnabled = false brushPasses = [ { brushes = ['Bank' 'Rock'] brushStep = 4 } { } ] }");
    EXPECT_EQ(read.waterOffset, 0.5f);
    EXPECT_FALSE(read.isEnabled);
    ASSERT_EQ(read.brushPasses.count(), 2);
    ASSERT_EQ(read.brushPasses[0].brushes.count(), 2);
    EXPECT_EQ(read.brushPasses[0].brushes[1], "Rock");
    EXPECT_EQ(read.brushPasses[0].brushStep, 4.0f);
    EXPECT_EQ(read.brushPasses[1].brushStep, 1.0f);
    EXPECT_EQ(read.brushPasses[1].opacityRange, (kj::Vector2<float>(1.0f, 1.0f)));
    EXPECT_EQ(read.brushPasses[1].sizeMetersRange, (kj::Vector2<float>(1.0f, 1.0f)));
}

TEST(GenRoadPassParams, RoundTripsThroughTheArchiveAndAShorterListShrinks)
{
    GenRoadPassParams params;
    // The values written differ from the defaults (9 against 128, true against false), so a field
    // lost on the way through the archive would show up as its default.
    params.roadMaskBlurRadius = 9;
    params.debugDumpOutput = true;
    GenRoadPassBrushPass& pass = params.brushPasses.emplace();
    pass.brushes.append(kj::String("Bank"));
    pass.opacityRange = kj::Vector2<float>(0.25f, 0.5f);
    pass.sizeMetersRange = kj::Vector2<float>(20.0f, 40.0f);
    GenRoadPassParams back;
    // The target starts with three passes, so the read has to shrink the list to the one that was
    // written. Starting from an empty list would not tell replacing from appending.
    back.brushPasses.resize(3);
    kjtest::readValue(kjtest::writeValue(params), back);
    EXPECT_EQ(back.roadMaskBlurRadius, 9);
    EXPECT_TRUE(back.debugDumpOutput);
    ASSERT_EQ(back.brushPasses.count(), 1);
    EXPECT_EQ(back.brushPasses[0].brushes[0], "Bank");
    EXPECT_EQ(back.brushPasses[0].opacityRange, (kj::Vector2<float>(0.25f, 0.5f)));
    EXPECT_EQ(back.brushPasses[0].sizeMetersRange, (kj::Vector2<float>(20.0f, 40.0f)));
}

TEST(RoadVertex, ItsLayoutIsOnePositionOfThreeFloats)
{
    ASSERT_NE(kj::findTypeByName("RoadVertex"), nullptr);
    // The layout is built from the reflected description of the type, so adding a field to
    // RoadVertex or retyping one can change the numbers below.
    const kj::SharedPtr<kj::VertexLayout> layout = kj::createGeometryFromVertexType(*kj::typeOf<RoadVertex>());
    ASSERT_TRUE(layout);
    // Three floats of 4 bytes each make 12, which leaves no room for padding or another attribute.
    EXPECT_EQ(layout->stride, 12);
    ASSERT_EQ(layout->attributes.count(), 1);
    EXPECT_EQ(layout->attributes[0].name, "a_position");
    EXPECT_EQ(layout->attributes[0].numComponents, 3);
    EXPECT_EQ(layout->attributes[0].dataType, VertexDataType::Float);
}

} // namespace
