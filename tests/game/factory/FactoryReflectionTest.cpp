// The reflection of the factory's own instances: the description slot type, whose archive form
// every entity file record holds, and the component bases of the components the factory adds.
#include "data/AnimationInfo.h"
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

TEST(DescriptionSlotType, IsThePlainUnregisteredSharedPointerOfDescriptions)
{
    const kj::RTTITypeClass* type = kj::typeOf<kj::SharedPtr<SpawnEntityInfo>>();
    EXPECT_STREQ(type->name, "SharedPtr");
    EXPECT_EQ(type->id, 0xB98123B3u);
    EXPECT_EQ(type->size, 16u);
    EXPECT_TRUE(type->ops.isPlain);
    EXPECT_EQ(type->parent, nullptr);
    EXPECT_EQ(type->fields().count(), 0);
    // The pointer holds a derived description, yet the hook answers with the slot type itself: it
    // describes the pointer and not the object behind it.
    const kj::SharedPtr<SpawnEntityInfo> multi(new SpawnMultiEntityInfo());
    EXPECT_EQ(type->hooks.getDynamicType(&multi), type) << "whatever it holds";
    // Stops the test before attributes[0] is read from an empty list; the null check after the
    // cast protects the use of smart in the same way.
    ASSERT_EQ(type->attributes.count(), 1);
    const auto* smart = dynamic_cast<const kj::RTTIAttribSmartPtr*>(type->attributes[0]);
    ASSERT_NE(smart, nullptr);
    EXPECT_EQ(smart->getValueType(), kj::typeOf<SpawnEntityInfo>());
    EXPECT_EQ(type->findAttrib<kj::RTTIAttribSmartPtr>(), smart);
    // An id alone does not lead back to this type through the registry, so code that needs it has
    // to obtain it with typeOf.
    EXPECT_NE(kj::findTypeByCrc(type->id), type) << "container types are not registered";
}

TEST(DescriptionSlotType, AnEmptySlotIsTheTagAndFourZeroBytesAndReadsBackEmpty)
{
    // The first word is the slot type's own id. The second stands where a filled slot names the
    // type of its object, and zero there means no object, so nothing follows.
    const Bytes empty = Builder().u32(0xB98123B3).u32(0).bytes;
    EXPECT_EQ(kjtest::writeValue(kj::SharedPtr<SpawnEntityInfo>()), empty);

    // The slot starts filled, so finding it empty afterwards shows that reading drops the
    // description already held.
    kj::SharedPtr<SpawnEntityInfo> slot(new SpawnEntityInfo());
    kjtest::readValue(empty, slot);
    EXPECT_FALSE(slot);
}

TEST(DescriptionSlotType, AnUnknownDynamicTypeIsRefusedAndTheSlotKeepsItsDescription)
{
    kj::SharedPtr<SpawnEntityInfo> slot(new SpawnEntityInfo());
    slot->templateName = "Wolf";
    // The tag is the right one, so the read gets past it and fails on the second word, the id of
    // the object's type.
    const Bytes unknown = Builder().u32(0xB98123B3).u32(0x0badf00d).bytes;
    kj::MemoryInStream in(unknown.data(), int32_t(unknown.size()));
    kj::BinaryInArchiver reader(in);
    try {
        reader.readValue(slot);
        FAIL() << "an unknown type was read";
    } catch (const kj::SerializationError& error) {
        EXPECT_STREQ(error.what(), "got invalid type id 0x0badf00d when deserializing pointer type");
    }
    // The description outlives the exception, so a caller that catches the error still has the
    // earlier value. The pointer is checked before it is dereferenced.
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->templateName, "Wolf");
}

// Checks the base level between ComponentBase and X. The reflected name and id are the same for
// each X passed in, so they cannot tell two levels apart; runtimeName is the full name that the
// error messages use.
template <class X>
void expectComponentBase(const char* runtimeName)
{
    SCOPED_TRACE(runtimeName);
    const kj::RTTITypeClass* level = kj::typeOf<kj::Component<X>>();
    EXPECT_EQ(level, kj::typeOf<kj::Component<X>>()) << "built once";
    EXPECT_STREQ(level->name, "Component");
    EXPECT_EQ(level->id, 0xCB0F23F4u);
    EXPECT_EQ(level->size, 16u);
    EXPECT_FALSE(level->ops.isPlain);
    EXPECT_EQ(level->parent, kj::typeOf<kj::ComponentBase>());
    EXPECT_EQ(level->fields().count(), 0);
    EXPECT_EQ(kj::typeOf<X>()->parent, level);
    X component;
    // Given the address of the base part, the hook finds the complete object's type, unlike the
    // slot type's hook, which answers with itself.
    EXPECT_EQ(level->hooks.getDynamicType(static_cast<kj::Component<X>*>(&component)), kj::typeOf<X>());

    // Capturing has to start before both calls, as they report on the error stream. instantiate
    // returns null, and construct gets a null address that it must not write to. The two messages
    // follow each other without a line break, so they are compared as one string.
    kjtest::StderrCapture capture;
    EXPECT_EQ(level->ops.instantiate(), nullptr);
    level->ops.construct(nullptr);
    EXPECT_EQ(capture.take(), std::string("trying to instantiate non-constructible type '") + runtimeName +
                                  "'!trying to construct non-constructible type '" + runtimeName + "'!");
}

TEST(FactoryComponentBases, AreTheUnregisteredComponentLevelOfTheirComponents)
{
    expectComponentBase<FormationComponent>("kj::Component<FormationComponent>");
    expectComponentBase<AttachmentComponent>("kj::Component<AttachmentComponent>");
    expectComponentBase<StaticInstanceComponent>("kj::Component<StaticInstanceComponent>");
    // Neither the shared name nor the shared id finds a level, which leaves typeOf and a component
    // type's parent as the ways to reach one here.
    EXPECT_EQ(kj::findTypeByName("Component"), nullptr);
    EXPECT_EQ(kj::findTypeByCrc(0xCB0F23F4u), nullptr);
}

TEST(FactoryRecordCopies, AnAnimationCopyTakesTheOptionalCountsOnlyWhenSet)
{
    AnimationInfo unset;
    unset.fps = 24;
    AnimationInfo set;
    set.blendOutFrameCount.set(6);
    // Both sources go through the copy constructor: element 0 has no optional count set, element 1
    // has one. The plain fps is copied regardless, and setting blendOutFrameCount to 6 must not
    // make additiveReferenceFrame appear set.
    const AnimationInfo copies[] = {AnimationInfo(unset), AnimationInfo(set)};
    EXPECT_FALSE(copies[0].blendOutFrameCount.hasValue());
    EXPECT_EQ(copies[0].fps, 24);
    ASSERT_TRUE(copies[1].blendOutFrameCount.hasValue());
    EXPECT_EQ(copies[1].blendOutFrameCount.value(), 6);
    EXPECT_FALSE(copies[1].additiveReferenceFrame.hasValue());
}

} // namespace
