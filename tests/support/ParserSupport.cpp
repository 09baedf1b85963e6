/*
 * Registers the parser fixtures with the reflection system, giving each class its field list and
 * parent and TestMode its named values. AllKinds and TextEverything also hold Base, Shape,
 * SmallEnum and Circle, which ReflectionSupport.cpp registers, so a target that uses these types
 * needs both sources.
 */
#include "support/ParserSupport.h"

#include "engine/math/VectorReflection.h"

using namespace kjtest;

KJ_REGISTER_ENUM(kjtest::TestMode, KJ_ENUM_VALUE(Off), KJ_ENUM_VALUE(On), KJ_ENUM_VALUE(Auto));

KJ_REGISTER_CLASS(kjtest::TestTag, kj::RTTINoParent, KJ_FIELD(value));

// The list includes wide and raw although they have no text form, so a text that names them
// reaches a registered field of an unreadable kind, not an unknown name.
KJ_REGISTER_CLASS(kjtest::AllKinds, kj::RTTINoParent,
    KJ_FIELD(i32),
    KJ_FIELD(u8),
    KJ_FIELD(flag),
    KJ_FIELD(f),
    KJ_FIELD(d),
    KJ_FIELD(text),
    KJ_FIELD(mode),
    KJ_FIELD(small),
    KJ_FIELD(afterSmall),
    KJ_FIELD(triple),
    KJ_FIELD(words),
    KJ_FIELD(ints),
    KJ_FIELD(strings),
    KJ_FIELD(nested),
    KJ_FIELD(bases),
    KJ_FIELD(table),
    KJ_FIELD(lists),
    KJ_FIELD(maybe),
    KJ_FIELD(maybeText),
    KJ_FIELD(shape),
    KJ_FIELD(shared),
    KJ_FIELD(base),
    KJ_FIELD(tag),
    KJ_FIELD(wide),
    KJ_FIELD(raw));

KJ_REGISTER_CLASS(kjtest::MathKinds, kj::RTTINoParent,
    KJ_FIELD(v2f),
    KJ_FIELD(v3f),
    KJ_FIELD(v4f),
    KJ_FIELD(v2i),
    KJ_FIELD(v3i),
    KJ_FIELD(v3d),
    KJ_FIELD(v4b),
    KJ_FIELD(color),
    KJ_FIELD(rgba),
    KJ_FIELD(rotation),
    KJ_FIELD(matrix),
    KJ_FIELD(rect),
    KJ_FIELD(line),
    KJ_FIELD(margin),
    KJ_FIELD(path),
    KJ_FIELD(small));

// Base is the reflected parent but only the second C++ base. Padding comes first and is not
// registered, so Base's fields do not begin at the object's own address.
KJ_REGISTER_CLASS(kjtest::OffsetRecord, kjtest::Base, KJ_FIELD(own));
KJ_REGISTER_CLASS(kjtest::AbstractThing, kj::RTTINoParent, KJ_FIELD(x));
KJ_REGISTER_CLASS(kjtest::AbstractHolder, kj::RTTINoParent, KJ_FIELD(item));

KJ_REGISTER_CLASS(kjtest::TestSettings, kj::RTTINoParent,
    KJ_FIELD(volume),
    KJ_FIELD(gamma),
    KJ_FIELD(title),
    KJ_FIELD(fullscreen),
    KJ_FIELD(mode));
KJ_REGISTER_CLASS(kjtest::TestKeys, kj::RTTINoParent, KJ_FIELD(names), KJ_FIELD(codes));
KJ_REGISTER_CLASS(kjtest::TestCredits, kj::RTTINoParent, KJ_FIELD(people));
KJ_REGISTER_CLASS(kjtest::TextEverything, kj::RTTINoParent,
    KJ_FIELD(all),
    KJ_FIELD(math),
    KJ_FIELD(abstract),
    KJ_FIELD(named),
    KJ_FIELD(next));
