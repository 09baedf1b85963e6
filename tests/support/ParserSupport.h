#pragma once
// Reflected types used by the text parser and configuration tests and the text fuzz target.
#include "engine/math/Color.h"
#include "engine/math/Line.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include "support/ReflectionSupport.h"

namespace kjtest {

enum class TestMode : int32_t { Off = 0, On = 1, Auto = 7 };

// Read by a custom parser from one string literal.
struct TestTag {
    kj::String value;
};

// One field of every kind the parser reads.
struct AllKinds {
    int32_t i32 = 0;
    uint8_t u8 = 0;
    bool flag = false;
    float f = 0;
    double d = 0;
    kj::String text;
    TestMode mode = TestMode::Off;
    SmallEnum small = SmallEnum::A;
    uint8_t afterSmall = 0x5A; // must survive a store into small
    float triple[3] = {7, 8, 9};
    kj::String words[2];
    kj::Array<int32_t> ints;
    kj::Array<kj::String> strings;
    kj::Array<kj::Array<int32_t>> nested;
    kj::Array<kjtest::Base> bases;
    kj::Hash<kj::String, int32_t> table;
    kj::Hash<int32_t, kj::Array<kj::String>> lists;
    kj::Maybe<int32_t> maybe;
    kj::Maybe<kj::String> maybeText;
    kj::AutoPtr<kjtest::Shape> shape;
    kj::SharedPtr<kjtest::Shape> shared;
    kjtest::Base base;
    TestTag tag;
    int64_t wide = 0;               // no text form
    kjtest::Shape* raw = nullptr; // no text form

    ~AllKinds() { delete raw; }
};

// The engine value types: tuples and class bodies.
struct MathKinds {
    kj::Vector2<float> v2f;
    kj::Vector3<float> v3f;
    kj::Vector4<float> v4f;
    kj::Vector2<int> v2i;
    kj::Vector3<int> v3i;
    kj::Vector3<double> v3d;
    kj::Vector4<bool> v4b;
    kj::Color color;
    kj::RGBA rgba;
    kj::Quaternion rotation;
    kj::Matrix44 matrix;
    kj::Rect2i rect;
    kj::Line2f line;
    kj::Thickness margin;
    kj::Array<kj::Vector3<float>> path;
    kj::Vector2<int16_t> small; // no tuple: a class body of fields without a text form
};

// A class whose reflected parent does not start the object.
struct Padding {
    virtual ~Padding() = default;
    int64_t pad = 0;
};
struct OffsetRecord : Padding, kjtest::Base {
    int32_t own = 0;
};

// A pointee that cannot be made.
struct AbstractThing {
    virtual ~AbstractThing() = default;
    virtual int32_t kind() const = 0;
    int32_t x = 0;
};
struct AbstractHolder {
    kj::AutoPtr<AbstractThing> item;
};

// Configuration blocks.
struct TestSettings {
    int32_t volume = 5;
    float gamma = 2.2f;
    kj::String title = "none";
    bool fullscreen = false;
    TestMode mode = TestMode::Off;
};
struct TestKeys {
    kj::Array<kj::String> names;
    kj::Hash<kj::String, int32_t> codes;
};
struct TestCredits {
    kj::Array<kj::String> people;
};

// The parser's fixtures in one value, with the kinds they leave out: class values in a hash and
// nesting without a bound in the type.
struct TextEverything {
    AllKinds all;
    MathKinds math;
    AbstractHolder abstract;
    kj::Hash<kj::String, Circle> named;
    kj::SharedPtr<TextEverything> next;
};

} // namespace kjtest

KJ_DECLARE_ENUM(kjtest::TestMode);
KJ_DECLARE_CLASS(kjtest::TestTag);
KJ_DECLARE_CLASS(kjtest::AllKinds);
KJ_DECLARE_CLASS(kjtest::MathKinds);
KJ_DECLARE_CLASS(kjtest::OffsetRecord);
KJ_DECLARE_CLASS(kjtest::AbstractThing);
KJ_DECLARE_CLASS(kjtest::AbstractHolder);
KJ_DECLARE_CLASS(kjtest::TestSettings);
KJ_DECLARE_CLASS(kjtest::TestKeys);
KJ_DECLARE_CLASS(kjtest::TestCredits);
KJ_DECLARE_CLASS(kjtest::TextEverything);
