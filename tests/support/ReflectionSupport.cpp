#include "support/ReflectionSupport.h"

using namespace fixtures;

KJ_REGISTER_ENUM(fixtures::Tone, KJ_ENUM_VALUE(Low), KJ_ENUM_VALUE(Mid), KJ_ENUM_VALUE(High));

KJ_REGISTER_PLAIN_CLASS(fixtures::Quad, kj::RTTINoParent, KJ_FIELD(r), KJ_FIELD(g), KJ_FIELD(b), KJ_FIELD(a));

KJ_REGISTER_CLASS(fixtures::Base, kj::RTTINoParent,
    KJ_FIELD(m_state),
    KJ_FIELD(speed));

KJ_REGISTER_CLASS(fixtures::Record, fixtures::Base,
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

KJ_REGISTER_CLASS(fixtures::Shape, kj::RTTINoParent, KJ_FIELD(id));
KJ_REGISTER_CLASS(fixtures::Circle, fixtures::Shape, KJ_FIELD(radius));

KJ_REGISTER_CLASS(fixtures::Holder, kj::RTTINoParent,
    KJ_FIELD(shared),
    KJ_FIELD(owned),
    KJ_FIELD(raw),
    KJ_FIELD(many));

KJ_REGISTER_CLASS(fixtures::Containers, kj::RTTINoParent,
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

KJ_REGISTER_CLASS(fixtures::Node, kj::RTTINoParent, KJ_FIELD(next));
KJ_REGISTER_CLASS(fixtures::Texture, kj::RTTINoParent, KJ_FIELD(width));
KJ_REGISTER_CLASS(fixtures::Textured, kj::RTTINoParent, KJ_FIELD(texture));
KJ_REGISTER_CLASS(fixtures::Secret, kj::RTTINoParent, KJ_FIELD(m_hidden));
