#include "data/Mesh.h"

#include "engine/reflection/Reflect.h"

// The members go in reverse order, as for any class.
Mesh::~Mesh() = default;

void Mesh::reset() noexcept
{
    positions.removeAll();
    normals.removeAll();
    tangents.removeAll();
    texCoords.removeAll();
    boneIndices.removeAll();
    boneWeights.removeAll();
    colors.removeAll();
    normalW.removeAll();
    tangentW.removeAll();
    indices.removeAll();
}

KJ_REGISTER_CLASS(Mesh, kj::RTTINoParent);
