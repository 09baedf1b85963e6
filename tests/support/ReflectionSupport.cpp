/*
 * Registers the fixtures of the reflection and archive tests, some of which the parser fixtures
 * reuse. A member takes part in reading, writing and describing through its entry here, so a new
 * member of a fixture needs a KJ_FIELD as well.
 */
#include "support/ReflectionSupport.h"

using namespace kjtest;

KJ_REGISTER_ENUM(kjtest::Tone, KJ_ENUM_VALUE(Low), KJ_ENUM_VALUE(Mid), KJ_ENUM_VALUE(High));
KJ_REGISTER_ENUM(kjtest::SmallEnum, KJ_ENUM_VALUE(A), KJ_ENUM_VALUE(B), KJ_ENUM_VALUE(Big));

// The plain form marks a class whose values stand without field names or ids; describeValue shows
// a default Quad as (1, 1, 1, 1).
KJ_REGISTER_PLAIN_CLASS(kjtest::Quad, kj::RTTINoParent, KJ_FIELD(r), KJ_FIELD(g), KJ_FIELD(b), KJ_FIELD(a));

KJ_REGISTER_CLASS(kjtest::Base, kj::RTTINoParent,
    KJ_FIELD(m_state),
    KJ_FIELD(speed));

// The member loads is left out on purpose: it counts onLoaded calls and is not data to be stored.
KJ_REGISTER_CLASS(kjtest::Record, kjtest::Base,
    KJ_FIELD(flag),
    KJ_FIELD(i8),
    KJ_FIELD(u8),
    KJ_FIELD(i16),
    KJ_FIELD(u16),
    KJ_FIELD(i32),
    KJ_FIELD(u32),
    KJ_FIELD(i64),
    KJ_FIELD(u64),
    KJ_FIELD(real),
    KJ_FIELD(name),
    KJ_FIELD(tone),
    KJ_FIELD(matrix),
    KJ_FIELD(quad));

KJ_REGISTER_CLASS(kjtest::Shape, kj::RTTINoParent, KJ_FIELD(id));
KJ_REGISTER_CLASS(kjtest::Circle, kjtest::Shape, KJ_FIELD(radius));

KJ_REGISTER_CLASS(kjtest::Holder, kj::RTTINoParent,
    KJ_FIELD(shared),
    KJ_FIELD(owned),
    KJ_FIELD(raw),
    KJ_FIELD(many));

// Here wide carries the transient attribute. Everything has a wide-keyed hash without it, which
// covers the case where such a hash is written.
KJ_REGISTER_CLASS(kjtest::Containers, kj::RTTINoParent,
    KJ_FIELD(ints),
    KJ_FIELD(strings),
    KJ_FIELD(bases),
    KJ_FIELD(table),
    KJ_FIELD(wide, new kj::RTTIAttribTransient()),
    KJ_FIELD(flags),
    KJ_FIELD(ids),
    KJ_FIELD(maybeFloat),
    KJ_FIELD(maybeText),
    KJ_FIELD(bits));

KJ_REGISTER_CLASS(kjtest::Node, kj::RTTINoParent, KJ_FIELD(next));
KJ_REGISTER_CLASS(kjtest::Texture, kj::RTTINoParent, KJ_FIELD(width));
KJ_REGISTER_CLASS(kjtest::Textured, kj::RTTINoParent, KJ_FIELD(texture));
// Naming the private m_hidden here relies on the KJ_REFLECT_FRIEND line inside Secret.
KJ_REGISTER_CLASS(kjtest::Secret, kj::RTTINoParent, KJ_FIELD(m_hidden));

KJ_REGISTER_CLASS(kjtest::Everything, kj::RTTINoParent,
    KJ_FIELD(record),
    KJ_FIELD(containers),
    KJ_FIELD(secret),
    KJ_FIELD(small),
    KJ_FIELD(circles),
    KJ_FIELD(lists),
    KJ_FIELD(wide),
    KJ_FIELD(shared),
    KJ_FIELD(owned),
    KJ_FIELD(many),
    KJ_FIELD(next));
