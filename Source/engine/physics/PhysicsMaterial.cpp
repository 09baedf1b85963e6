/*
 * Counts references to materials and deletes those whose count runs out, directly or through the
 * queue pass.
 */
#include "engine/physics/PhysicsMaterial.h"

namespace kj {

void PhysicsMaterial::release() noexcept
{
    if (--m_referenceCount <= 0)
        delete this;
}

void releaseUnusedMaterials(Array<PhysicsMaterial*>& queue)
{
    for (int32_t i = 0; i < queue.count();) {
        PhysicsMaterial* material = queue[i];
        if (material->getReferenceCount() > 1) {
            ++i;
            continue;
        }
        // The name goes first because release() may delete the material.
        delete material->userData;
        material->userData = nullptr;
        material->release();
        queue[i] = queue.last();
        queue.removeLast();
    }
}

} // namespace kj
