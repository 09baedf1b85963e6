#pragma once
// A device that draws nothing, for tests that need no pixels: buffers and textures are bytes in
// memory, maps hand out those bytes, clears fill R8G8B8A8 textures, and read-backs copy them. A
// discarding map fills the buffer with 0xcd first, so code that relies on contents a discard
// drops reads garbage here as it would on a device. Everything is made at once on any thread.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gpu/Device.h"

namespace kj::gpu {

// What a null shader was made from, copied, for tests of the code that makes shaders.
struct NullShaderRecord {
    struct Input {
        String semanticName;
        uint32_t semanticIndex = 0;
        uint32_t location = 0;
    };
    ShaderStage stage = ShaderStage::Vertex;
    String glsl;
    Array<ShaderConstantBufferUse> constantBuffers;
    Array<ShaderResourceUse> resources;
    Array<Input> inputs;
};
// The record of a shader made by a null device.
const NullShaderRecord& nullShaderRecord(const Shader& shader);

// The elements of an input layout made by a null device, each with the location of the shader
// input it was matched to.
struct NullInputElement {
    String semanticName;
    uint32_t semanticIndex = 0;
    Format format = Format::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    InputClassification inputSlotClass = InputClassification::PerVertex;
    uint32_t instanceDataStepRate = 0;
    uint32_t location = 0;
};
const Array<NullInputElement>& nullInputLayoutElements(const InputLayout& layout);

// Counts of the draw calls a null device's context was given, and what the last one had bound.
struct NullDrawStats {
    int32_t draws = 0;
    uint32_t lastCount = 0;          // vertices or indices a draw
    uint32_t lastInstanceCount = 0;  // 1 for the plain draws
    InputLayout* lastLayout = nullptr;
    Shader* lastShaders[kShaderStageCount] = {};
    // The input assembler's buffers as last set, and how many setVertexBuffers calls set them.
    int32_t vertexBufferCalls = 0;
    Buffer* vertexBuffers[kVertexBufferSlots] = {};
    uint32_t vertexStrides[kVertexBufferSlots] = {};
    uint32_t vertexOffsets[kVertexBufferSlots] = {};
    Buffer* indexBuffer = nullptr;
    Format indexFormat = Format::Unknown;
    uint32_t indexOffset = 0;
    // How many calls set the topology, the input layout, shaders, constant buffers and
    // shader-resource views; the start slot and count of the last views call, per stage.
    int32_t topologyCalls = 0;
    int32_t inputLayoutCalls = 0;
    int32_t shaderCalls = 0;
    int32_t constantBufferCalls = 0;
    int32_t shaderResourceCalls = 0;
    uint32_t lastResourceStart[kShaderStageCount] = {};
    uint32_t lastResourceCount[kShaderStageCount] = {};
    View* resources[kShaderStageCount][kShaderResourceSlots] = {};
    // How many calls set the output-merger targets, and the first target and the depth target
    // they last set.
    int32_t renderTargetCalls = 0;
    RenderTargetView* renderTarget = nullptr;
    DepthStencilView* depthTarget = nullptr;
    // How many calls set the fixed-function states, and the states as last set (null: the defaults).
    int32_t rasterizerStateCalls = 0;
    int32_t depthStencilStateCalls = 0;
    int32_t blendStateCalls = 0;
    RasterizerState* rasterizerState = nullptr;
    DepthStencilState* depthStencilState = nullptr;
    uint32_t stencilRef = 0;
    BlendState* blendState = nullptr;
    float blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t sampleMask = ~0u;
    uint32_t scissorRectCount = 0;
    Rect scissorRect;
};
const NullDrawStats& nullDrawStats(Device& device);

// A null device whose swap chain has buffers of the given size; the caller deletes it.
Device* createNullDevice(uint32_t width, uint32_t height);

} // namespace kj::gpu
