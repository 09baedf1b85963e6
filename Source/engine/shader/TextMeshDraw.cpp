// TextMesh::draw, with the programs it draws through.
#include "engine/render/GeometryD3D11.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextMesh.h"
#include "engine/render/TextMeshBuffers.h"
#include "engine/shader/ShaderProgram.h"

#include <cstring>

// Uploads the gathered indices and vertices, then draws them as one range of indexCount indices
// starting at 0.
void TextMesh::draw(kj::RenderEffect& effect)
{
    if (indexCount > 0 && geometry) {
        kj::MappedRange<uint16_t> mappedIndices = kj::mapRange<uint16_t>(indexBuffer.get(), indexCount);
        kj::MappedRange<DefaultVertex> mappedVertices = kj::mapRange<DefaultVertex>(vertexBuffer.get(), vertexCount);
        if (mappedIndices.data && mappedVertices.data) {
            std::memcpy(mappedIndices.data, indices.data(), size_t(indexCount) * sizeof(uint16_t));
            std::memcpy(mappedVertices.data, vertices.data(), size_t(vertexCount) * sizeof(DefaultVertex));
        }
        // Both ranges are finished before the draw, because Direct3D 11 does not let the GPU read
        // a buffer that is still mapped.
        kj::finishRange(mappedVertices);
        kj::finishRange(mappedIndices);
        if (mappedIndices.data && mappedVertices.data) {
            RendererD3D11::applyRenderStates(effect);
            if (effect.program)
                kj::ShaderProgramD3D11::draw(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                             static_cast<kj::GeometryD3D11&>(*geometry), 0, indexCount);
        }
    }
    // Reached on every path, so a batch that was empty or could not be mapped is dropped rather
    // than kept for the next call.
    indexCount = 0;
    vertexCount = 0;
}
