// Must not compile: the child repeats a field name of its parent, so both fields share an id.
#include "engine/reflection/Reflect.h"

struct Parent {
    virtual ~Parent() = default;
    int hp = 0;
    int level = 0;
};
struct Child : Parent {
    int level = 0;
};
KJ_DECLARE_CLASS(Parent);
KJ_DECLARE_CLASS(Child);

KJ_REGISTER_CLASS(Parent, kj::RTTINoParent, KJ_FIELD(hp), KJ_FIELD(level));
KJ_REGISTER_CLASS(Child, Parent, KJ_FIELD(level));
