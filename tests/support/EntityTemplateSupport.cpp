/*
 * Registers the template tests' structs with the reflection system, each under a name and without
 * a parent type, listing the fields that reflection sees. The types are declared to it at the end
 * of the header, so a struct added there needs its entry here too.
 */
#include "support/EntityTemplateSupport.h"

KJ_REGISTER_CLASS_NAMED(kjtest::SpawnParams, "TemplateSpawnParams", kj::RTTINoParent,
    KJ_FIELD(force),
    KJ_FIELD(count),
    KJ_FIELD(enabled),
    KJ_FIELD(precise));

KJ_REGISTER_CLASS_NAMED(kjtest::Holders, "TemplateHolders", kj::RTTINoParent,
    KJ_FIELD(text),
    KJ_FIELD(list),
    KJ_FIELD(shape),
    KJ_FIELD(raw),
    KJ_FIELD(named),
    KJ_FIELD(maybeBase));

KJ_REGISTER_CLASS(kjtest::TemplateEverything, kj::RTTINoParent,
    KJ_FIELD(all),
    KJ_FIELD(holders),
    KJ_FIELD(bases),
    KJ_FIELD(nested),
    KJ_FIELD(next));

// Innermost type first: each later one holds a hash whose values are the type registered just
// before it.
KJ_REGISTER_CLASS_NAMED(kjtest::NestF, "TemplateNestF", kj::RTTINoParent, KJ_FIELD(value));
KJ_REGISTER_CLASS_NAMED(kjtest::NestE, "TemplateNestE", kj::RTTINoParent, KJ_FIELD(pad), KJ_FIELD(f));
KJ_REGISTER_CLASS_NAMED(kjtest::NestD, "TemplateNestD", kj::RTTINoParent, KJ_FIELD(pad), KJ_FIELD(e));
KJ_REGISTER_CLASS_NAMED(kjtest::NestC, "TemplateNestC", kj::RTTINoParent, KJ_FIELD(pad), KJ_FIELD(d));
KJ_REGISTER_CLASS_NAMED(kjtest::NestB, "TemplateNestB", kj::RTTINoParent, KJ_FIELD(pad), KJ_FIELD(c));
KJ_REGISTER_CLASS_NAMED(kjtest::NestA, "TemplateNestA", kj::RTTINoParent, KJ_FIELD(b));
KJ_REGISTER_CLASS_NAMED(kjtest::NestTop, "TemplateNestTop", kj::RTTINoParent, KJ_FIELD(a), KJ_FIELD(names));
