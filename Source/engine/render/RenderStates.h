#pragma once
// The fixed-function states effect files describe: rasterizer, depth/stencil and blend records
// with the values an effect-file block starts from, and their device objects. A record becomes a
// device state once, in the constructor, and is shared by every effect that names it; the state
// objects are immutable.
//
//   kj::BlendStateDesc additive;                     // blending on, ONE + ONE
//   auto state = RendererD3D11::createBlendState(additive);
//
// How a record reaches the device (the Direct3D 11 description):
//   rasterizer     front faces counter-clockwise; depth clip on; depthBias truncated toward zero
//                  (clamped to the i32 range); no line anti-aliasing; fill mode 0 is SOLID
//   depth/stencil  depthWriteMask true writes all, false none; the stencil test is off
//   blend          one entry for every target, from target 0's flag and mask; the alpha factors
//                  SRC_COLOR, DST_COLOR and their inverses become the matching alpha factors
//                  (the same numbers for the alpha channel, and what Direct3D accepts there)
// A record the device refuses (a value outside its enum) logs "D3D11: Failed to create %s state."
// and leaves the state without a device object; applying it then sets the device's default.
#include "engine/gpu/Device.h"

#include <cstdint>

namespace kj {

enum class CullMode : int32_t { NONE = 0, FRONT = 1, BACK = 2 };
enum class FillMode : int32_t { WIREFRAME = 1, SOLID = 2 };
enum class ComparisonFunc : int32_t {
    ALWAYS = 0,
    NEVER = 1,
    EQUAL = 2,
    NOT_EQUAL = 3,
    LESS = 4,
    LESS_EQUAL = 5,
    GREATER = 6,
    GREATER_EQUAL = 7,
};
enum class BlendFactor : int32_t {
    ZERO = 0,
    ONE = 1,
    SRC_ALPHA = 2,
    INV_SRC_ALPHA = 3,
    DST_ALPHA = 4,
    INV_DST_ALPHA = 5,
    SRC_COLOR = 6,
    DST_COLOR = 7,
    INV_SRC_COLOR = 8,
    INV_DST_COLOR = 9,
};
enum class BlendOp : int32_t { ADD = 0, SUBTRACT = 1 };

struct RasterizerStateDesc {
    bool scissorEnable = false;
    CullMode cullMode = CullMode::BACK;
    FillMode fillMode = FillMode::SOLID;
    bool multisampleEnable = true;
    float depthBias = 0.0f;
    float slopeScaledDepthBias = 0.0f;
};

struct DepthStencilStateDesc {
    bool depthEnable = true;
    bool depthWriteMask = true;
    ComparisonFunc depthFunc = ComparisonFunc::LESS_EQUAL;
};

struct BlendStateDesc {
    static constexpr int32_t kTargets = 8;
    // Only target 0's entries reach the device.
    bool blendEnable[kTargets] = {true, false, false, false, false, false, false, false};
    uint8_t writeMask[kTargets] = {15, 0, 0, 0, 0, 0, 0, 0}; // bits 1 red, 2 green, 4 blue, 8 alpha
    BlendFactor srcBlend = BlendFactor::ONE;
    BlendFactor dstBlend = BlendFactor::ONE;
    BlendFactor srcBlendAlpha = BlendFactor::ONE;
    BlendFactor dstBlendAlpha = BlendFactor::ONE;
    BlendOp blendOp = BlendOp::ADD;
    BlendOp blendOpAlpha = BlendOp::ADD;
};

// The device descriptions of the records.
gpu::RasterizerDesc deviceDesc(const RasterizerStateDesc& desc) noexcept;
gpu::DepthStencilDesc deviceDesc(const DepthStencilStateDesc& desc) noexcept;
gpu::BlendDesc deviceDesc(const BlendStateDesc& desc) noexcept;

class RasterizerState {
public:
    virtual ~RasterizerState();
};
class DepthStencilState {
public:
    virtual ~DepthStencilState();
};
class BlendState {
public:
    virtual ~BlendState();
};

class RasterizerStateD3D11 final : public RasterizerState {
public:
    explicit RasterizerStateD3D11(const RasterizerStateDesc& desc_);
    RasterizerStateD3D11(const RasterizerStateD3D11&) = delete;
    RasterizerStateD3D11& operator=(const RasterizerStateD3D11&) = delete;
    ~RasterizerStateD3D11() override;

    RasterizerStateDesc desc;
    gpu::RasterizerState* state = nullptr; // null when the device refused it
};

class DepthStencilStateD3D11 final : public DepthStencilState {
public:
    explicit DepthStencilStateD3D11(const DepthStencilStateDesc& desc_);
    DepthStencilStateD3D11(const DepthStencilStateD3D11&) = delete;
    DepthStencilStateD3D11& operator=(const DepthStencilStateD3D11&) = delete;
    ~DepthStencilStateD3D11() override;

    DepthStencilStateDesc desc;
    gpu::DepthStencilState* state = nullptr;
};

class BlendStateD3D11 final : public BlendState {
public:
    explicit BlendStateD3D11(const BlendStateDesc& desc_);
    BlendStateD3D11(const BlendStateD3D11&) = delete;
    BlendStateD3D11& operator=(const BlendStateD3D11&) = delete;
    ~BlendStateD3D11() override;

    BlendStateDesc desc;
    gpu::BlendState* state = nullptr;
};

} // namespace kj
