#pragma once
// Reflected types used by the reflection and archive tests and the archive fuzz target.
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

namespace kjtest {

enum class Tone : int32_t { Low = 0, Mid = 1, High = 5 };
// A one-byte enum: a value is stored in its own width.
enum class SmallEnum : uint8_t { A = 1, B = 2, Big = 200 };

// Written field by field without ids, like the engine's value types.
struct Quad {
    float r = 1, g = 1, b = 1, a = 1;
};

struct Base {
    int32_t m_state = 7;
    float speed = 1.5f;
};

struct Record : Base {
    bool flag = false;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double real = 0;
    kj::String name;
    Tone tone = Tone::Mid;
    float matrix[16] = {};
    Quad quad;
    int loads = 0; // run-time state: counts onLoaded calls

    void onLoaded() { ++loads; }
};

// Polymorphic classes read back through pointers by their dynamic type.
struct Shape {
    virtual ~Shape() = default;
    int32_t id = 0;
};

struct Circle : Shape {
    float radius = 0;
};

struct Holder {
    kj::SharedPtr<Shape> shared;
    kj::AutoPtr<Shape> owned;
    Shape* raw = nullptr;
    kj::Array<kj::SharedPtr<Shape>> many;

    ~Holder() { delete raw; }
};

struct Containers {
    kj::Array<int32_t> ints;
    kj::Array<kj::String> strings;
    kj::Array<Base> bases;
    kj::Hash<kj::String, kj::String> table;
    kj::Hash<int32_t, float, int32_t> wide;
    kj::Set<kj::String> flags;
    kj::Set<int32_t> ids;
    kj::Maybe<float> maybeFloat;
    kj::Maybe<kj::String> maybeText;
    kj::BitSet<320> bits;
};

// A linked chain.
struct Node {
    kj::SharedPtr<Node> next;
};

// A resource type for handles.
struct Texture {
    int32_t width = 0;
};

struct Textured {
    kj::Handle<Texture> texture;
};

// Has a private member read through its registration.
class Secret {
    KJ_REFLECT_FRIEND(Secret);

public:
    int32_t value() const { return m_hidden; }
    void setValue(int32_t v) { m_hidden = v; }

private:
    int32_t m_hidden = 0;
};

// The fixtures in one value, with the kinds they leave out: a one-byte enum, class values of a
// derived class, a hash of arrays, a wide-keyed hash that is written, and nesting without a bound
// in the type. No raw pointer: a reader that meets one twice drops the first object.
struct Everything {
    Record record;
    Containers containers;
    Secret secret;
    SmallEnum small = SmallEnum::A;
    kj::Array<Circle> circles;
    kj::Hash<kj::String, kj::Array<int32_t>> lists;
    kj::Hash<int32_t, kj::String, int32_t> wide;
    kj::SharedPtr<Shape> shared;
    kj::AutoPtr<Shape> owned;
    kj::Array<kj::SharedPtr<Shape>> many;
    kj::SharedPtr<Everything> next;
};

} // namespace kjtest

KJ_DECLARE_ENUM(kjtest::Tone);
KJ_DECLARE_ENUM(kjtest::SmallEnum);
KJ_DECLARE_CLASS(kjtest::Quad);
KJ_DECLARE_CLASS(kjtest::Base);
KJ_DECLARE_CLASS(kjtest::Record);
KJ_DECLARE_CLASS(kjtest::Shape);
KJ_DECLARE_CLASS(kjtest::Circle);
KJ_DECLARE_CLASS(kjtest::Holder);
KJ_DECLARE_CLASS(kjtest::Containers);
KJ_DECLARE_CLASS(kjtest::Node);
KJ_DECLARE_CLASS(kjtest::Texture);
KJ_DECLARE_CLASS(kjtest::Textured);
KJ_DECLARE_CLASS(kjtest::Secret);
KJ_DECLARE_CLASS(kjtest::Everything);
