// Type objects of the engine's math value types and of the random generator.
#include "engine/math/AABB.h"
#include "engine/math/Color.h"
#include "engine/math/Line.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"

namespace kj {

// Explicit instantiation definitions, which emit the members of TypeGetter for these vectors in
// this file. Such a definition may appear only once in a program, so do not repeat one elsewhere.
template struct TypeGetter<Vector2<float>>;
template struct TypeGetter<Vector2<int>>;
template struct TypeGetter<Vector2<double>>;
template struct TypeGetter<Vector2<bool>>;
template struct TypeGetter<Vector3<float>>;
template struct TypeGetter<Vector3<int>>;
template struct TypeGetter<Vector3<double>>;
template struct TypeGetter<Vector3<bool>>;
template struct TypeGetter<Vector4<float>>;
template struct TypeGetter<Vector4<int>>;
template struct TypeGetter<Vector4<double>>;
template struct TypeGetter<Vector4<bool>>;

} // namespace kj

// The fields are listed by hand, so a member added to the struct is not picked up until it is
// named here.
KJ_REGISTER_PLAIN_CLASS(kj::Color, kj::RTTINoParent, KJ_FIELD(r), KJ_FIELD(g), KJ_FIELD(b), KJ_FIELD(a));
KJ_REGISTER_PLAIN_CLASS(kj::RGBA, kj::RTTINoParent, KJ_FIELD(r), KJ_FIELD(g), KJ_FIELD(b), KJ_FIELD(a));
KJ_REGISTER_PLAIN_CLASS(kj::Line2f, kj::RTTINoParent, KJ_FIELD(start), KJ_FIELD(end));
// The elements are one array field, in the row-by-row order of the matrix.
KJ_REGISTER_PLAIN_CLASS(kj::Matrix33, kj::RTTINoParent, KJ_FIELD(a));
KJ_REGISTER_PLAIN_CLASS(kj::Matrix44, kj::RTTINoParent, KJ_FIELD(a));
KJ_REGISTER_PLAIN_CLASS(kj::Quaternion, kj::RTTINoParent, KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(z), KJ_FIELD(w));
// Registered with KJ_REGISTER_CLASS, like AABB below, and not with the plain variant used for the
// other types.
KJ_REGISTER_CLASS(kj::Random, kj::RTTINoParent, KJ_FIELD(m_state));
KJ_REGISTER_PLAIN_CLASS(kj::Rect2i, kj::RTTINoParent, KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(width), KJ_FIELD(height));
KJ_REGISTER_PLAIN_CLASS(kj::Rect2f, kj::RTTINoParent, KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(width), KJ_FIELD(height));
KJ_REGISTER_PLAIN_CLASS(kj::Rect2d, kj::RTTINoParent, KJ_FIELD(x), KJ_FIELD(y), KJ_FIELD(width), KJ_FIELD(height));
KJ_REGISTER_PLAIN_CLASS(kj::Thickness, kj::RTTINoParent, KJ_FIELD(left), KJ_FIELD(top), KJ_FIELD(right), KJ_FIELD(bottom));

// Named without kj::, so it is looked up at global scope, unlike the types above.
KJ_REGISTER_CLASS(AABB, kj::RTTINoParent, KJ_FIELD(center), KJ_FIELD(halfExtents));
