#pragma once
// kj::RenderMaterial: the reflected abstract base of render materials. Its type object refuses to
// copy, construct or instantiate one (and logs why); an object answers for its dynamic type.
#include "engine/reflection/Reflection.h"

namespace kj {

class RenderMaterial {
public:
    RenderMaterial() noexcept = default;
    RenderMaterial(const RenderMaterial&) = delete;
    RenderMaterial& operator=(const RenderMaterial&) = delete;
    virtual ~RenderMaterial();

    virtual const RTTITypeClass* getType() const = 0;
};

} // namespace kj

KJ_DECLARE_CLASS(kj::RenderMaterial);
