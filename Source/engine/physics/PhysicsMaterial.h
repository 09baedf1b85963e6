#pragma once
// The friction and restitution of a body's shapes. A material is made with one reference, its
// maker's; every shape that uses it holds one more, and the last release deletes it:
//
//   kj::PhysicsMaterial* material = new kj::PhysicsMaterial(0.5f, 0.4f, 0.1f);
//   material->addReference();    // a shape takes it
//   material->release();         // the shape lets go
//   material->release();         // the maker lets go: deleted
//
// Materials come from the physics context's cache (PhysicsContext::acquireMaterial), which keeps
// the name in userData and releases them through the step (releaseUnusedMaterials).
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

namespace kj {

// How the coefficients of two touching shapes combine.
enum class PhysicsCombineMode : int32_t { Average, Min, Multiply, Max };

class PhysicsMaterial {
public:
    PhysicsMaterial(float staticFriction_, float dynamicFriction_, float restitution_) noexcept
        : staticFriction(staticFriction_), dynamicFriction(dynamicFriction_), restitution(restitution_)
    {
    }
    PhysicsMaterial(const PhysicsMaterial&) = delete;
    PhysicsMaterial& operator=(const PhysicsMaterial&) = delete;

    int32_t getReferenceCount() const noexcept { return m_referenceCount; }
    void addReference() noexcept { ++m_referenceCount; }
    // Gives one reference back; the last one deletes the material (not its userData).
    void release() noexcept;

    float staticFriction;
    float dynamicFriction;
    float restitution;
    PhysicsCombineMode frictionCombineMode = PhysicsCombineMode::Average;
    PhysicsCombineMode restitutionCombineMode = PhysicsCombineMode::Average;
    // The cache's heap copy of the material's name; null for a material made elsewhere.
    String* userData = nullptr;

private:
    ~PhysicsMaterial() = default;

    int32_t m_referenceCount = 1;
};

// The step's pass over the materials queued for release: each one no shape uses any more (one
// reference or none left) has its name freed and is released, the last entry taking its place;
// the others stay queued for a later step.
void releaseUnusedMaterials(Array<PhysicsMaterial*>& queue);

} // namespace kj
