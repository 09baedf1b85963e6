/*
 * Turns fixed-function state records into Direct3D 11 descriptions and keeps the device object
 * made from each. A constructor copies the record, gets the device from stateDevice, runs the
 * matching deviceDesc overload and stores the pointer that created hands through; the destructor
 * releases it. Numbers outside an enum are passed on as 0, which leaves the refusal to the device.
 * A failure, a missing device included, ends in one log line and a null state pointer.
 */
#include "engine/render/RenderStates.h"

#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"

#include <cmath>

namespace kj {

namespace {

// Maps name by name because the two numberings differ: ALWAYS is 0 in the record, while Direct3D
// 11 has no comparison numbered 0.
gpu::ComparisonFunc deviceFunc(ComparisonFunc func) noexcept
{
    using G = gpu::ComparisonFunc;
    switch (func) {
    case ComparisonFunc::ALWAYS:
        return G::Always;
    case ComparisonFunc::NEVER:
        return G::Never;
    case ComparisonFunc::EQUAL:
        return G::Equal;
    case ComparisonFunc::NOT_EQUAL:
        return G::NotEqual;
    case ComparisonFunc::LESS:
        return G::Less;
    case ComparisonFunc::LESS_EQUAL:
        return G::LessEqual;
    case ComparisonFunc::GREATER:
        return G::Greater;
    case ComparisonFunc::GREATER_EQUAL:
        return G::GreaterEqual;
    }
    return G(0); // refused by the device
}

gpu::Blend deviceBlend(BlendFactor factor) noexcept
{
    using G = gpu::Blend;
    switch (factor) {
    case BlendFactor::ZERO:
        return G::Zero;
    case BlendFactor::ONE:
        return G::One;
    case BlendFactor::SRC_ALPHA:
        return G::SrcAlpha;
    case BlendFactor::INV_SRC_ALPHA:
        return G::InvSrcAlpha;
    case BlendFactor::DST_ALPHA:
        return G::DestAlpha;
    case BlendFactor::INV_DST_ALPHA:
        return G::InvDestAlpha;
    case BlendFactor::SRC_COLOR:
        return G::SrcColor;
    case BlendFactor::DST_COLOR:
        return G::DestColor;
    case BlendFactor::INV_SRC_COLOR:
        return G::InvSrcColor;
    case BlendFactor::INV_DST_COLOR:
        return G::InvDestColor;
    }
    // Reached only by a number that is no enumerator, such as 10. Direct3D 11 numbers its blend
    // factors from 1, so 0 cannot pass for one of them.
    return G(0);
}

// For the alpha channel a colour factor is its alpha factor; Direct3D refuses colour factors there.
gpu::Blend deviceAlphaBlend(BlendFactor factor) noexcept
{
    switch (factor) {
    case BlendFactor::SRC_COLOR:
        return gpu::Blend::SrcAlpha;
    case BlendFactor::DST_COLOR:
        return gpu::Blend::DestAlpha;
    case BlendFactor::INV_SRC_COLOR:
        return gpu::Blend::InvSrcAlpha;
    case BlendFactor::INV_DST_COLOR:
        return gpu::Blend::InvDestAlpha;
    // ZERO, ONE and the alpha factors mean the same in both channels. A number outside the enum
    // also takes this path and comes out of deviceBlend as 0.
    default:
        return deviceBlend(factor);
    }
}

gpu::BlendOp deviceOp(BlendOp op) noexcept
{
    switch (op) {
    case BlendOp::ADD:
        return gpu::BlendOp::Add;
    case BlendOp::SUBTRACT:
        return gpu::BlendOp::Subtract;
    }
    return gpu::BlendOp(0);
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The tests before the cast
// matter because converting NaN or an out-of-range float to an integer is undefined.
int32_t truncatedBias(float bias) noexcept
{
    // Only NaN compares unequal to itself; it becomes no bias at all.
    if (!(bias == bias))
        return 0;
    const float t = std::trunc(bias);
    // 2147483520 is the largest float below 2^31, the next one being 2^31 itself, so whatever
    // passes this test fits the cast.
    if (t >= 2147483520.0f)
        return INT32_MAX;
    if (t <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(t);
}

// Passes the device's answer through unchanged and logs a null one, which lets each constructor
// assign and report in one expression.
template <class State>
State* created(State* state, const char* what)
{
    if (!state)
        print_message("D3D11: Failed to create %s state.\n", what);
    return state;
}

// With no device the constructor skips creation, so the message logged here is not repeated by
// created.
gpu::Device* stateDevice(const char* what)
{
    gpu::Device* device = RendererD3D11::device();
    if (!device)
        print_message("D3D11: Failed to create %s state.\n", what);
    return device;
}

} // namespace

gpu::RasterizerDesc deviceDesc(const RasterizerStateDesc& desc) noexcept
{
    gpu::RasterizerDesc d;
    // 0 is no enumerator of FillMode but counts as SOLID; any other unknown number becomes 0 for
    // the device to refuse.
    d.fillMode = desc.fillMode == FillMode::WIREFRAME ? gpu::FillMode::Wireframe
                 : desc.fillMode == FillMode::SOLID || int32_t(desc.fillMode) == 0 ? gpu::FillMode::Solid
                                                                                   : gpu::FillMode(0);
    switch (desc.cullMode) {
    case CullMode::NONE:
        d.cullMode = gpu::CullMode::None;
        break;
    case CullMode::FRONT:
        d.cullMode = gpu::CullMode::Front;
        break;
    case CullMode::BACK:
        d.cullMode = gpu::CullMode::Back;
        break;
    // 0 means NONE in the record but is no cull mode in Direct3D 11, where None is 1, so an
    // unknown number is not taken for "no culling".
    default:
        d.cullMode = gpu::CullMode(0);
        break;
    }
    d.frontCounterClockwise = true;
    d.depthBias = truncatedBias(desc.depthBias);
    d.slopeScaledDepthBias = desc.slopeScaledDepthBias;
    d.depthClipEnable = true;
    d.scissorEnable = desc.scissorEnable;
    d.multisampleEnable = desc.multisampleEnable;
    return d;
}

gpu::DepthStencilDesc deviceDesc(const DepthStencilStateDesc& desc) noexcept
{
    gpu::DepthStencilDesc d;
    d.depthEnable = desc.depthEnable;
    d.depthWriteMask = desc.depthWriteMask ? gpu::DepthWriteMask::All : gpu::DepthWriteMask::Zero;
    d.depthFunc = deviceFunc(desc.depthFunc);
    return d;
}

gpu::BlendDesc deviceDesc(const BlendStateDesc& desc) noexcept
{
    gpu::BlendDesc d;
    // With independent blending off, Direct3D 11 applies entry 0 to every target; the loop still
    // gives all entries the same values.
    d.independentBlendEnable = false;
    for (gpu::RenderTargetBlendDesc& t : d.renderTarget) {
        t.blendEnable = desc.blendEnable[0];
        t.srcBlend = deviceBlend(desc.srcBlend);
        t.destBlend = deviceBlend(desc.dstBlend);
        t.srcBlendAlpha = deviceAlphaBlend(desc.srcBlendAlpha);
        t.destBlendAlpha = deviceAlphaBlend(desc.dstBlendAlpha);
        t.blendOp = deviceOp(desc.blendOp);
        t.blendOpAlpha = deviceOp(desc.blendOpAlpha);
        t.renderTargetWriteMask = desc.writeMask[0];
    }
    return d;
}

RasterizerState::~RasterizerState() = default;
DepthStencilState::~DepthStencilState() = default;
BlendState::~BlendState() = default;

// The description is built from the member copy, which is initialized before this body runs. The
// pointer keeps its null default when there is no device.
RasterizerStateD3D11::RasterizerStateD3D11(const RasterizerStateDesc& desc_) : desc(desc_)
{
    if (gpu::Device* device = stateDevice("rasterizer"))
        state = created(device->createRasterizerState(deviceDesc(desc)), "rasterizer");
}

RasterizerStateD3D11::~RasterizerStateD3D11()
{
    if (state)
        state->release();
}

DepthStencilStateD3D11::DepthStencilStateD3D11(const DepthStencilStateDesc& desc_) : desc(desc_)
{
    if (gpu::Device* device = stateDevice("depth/stencil"))
        state = created(device->createDepthStencilState(deviceDesc(desc)), "depth/stencil");
}

DepthStencilStateD3D11::~DepthStencilStateD3D11()
{
    if (state)
        state->release();
}

BlendStateD3D11::BlendStateD3D11(const BlendStateDesc& desc_) : desc(desc_)
{
    if (gpu::Device* device = stateDevice("blend"))
        state = created(device->createBlendState(deviceDesc(desc)), "blend");
}

BlendStateD3D11::~BlendStateD3D11()
{
    if (state)
        state->release();
}

} // namespace kj
