#pragma once
// A named region of a texture (an image of an atlas, or a whole texture): what icons, splats and
// trail ribbons are drawn with. Components hold one through kj::Handle<kj::SubTexture2D>, found by
// name in the resource registry (engine/reflection/Resource.h); a missing name fails there.
//
//   kj::registerResource("WeaponTrail-01", kj::SharedPtr<kj::SubTexture2D>(new kj::SubTexture2D()));
//   kj::Handle<kj::SubTexture2D> texture;
//   kj::getResource(texture, "WeaponTrail-01");
//
// So far only what the data model needs of it: the type, reflected as "SubTexture2D", that
// handles name and the registry keeps. The texture and the region come with the render assets.
#include "engine/reflection/Reflection.h"

namespace kj {

class SubTexture2D {
public:
    SubTexture2D() noexcept = default;
    virtual ~SubTexture2D();
};

} // namespace kj

KJ_DECLARE_CLASS(kj::SubTexture2D);
