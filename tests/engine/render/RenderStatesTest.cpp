// The state records' device descriptions, state objects on the devices, and the render effect
// record with its reflected type.
#include "RendererSupport.h"

#include "engine/render/RenderEffect.h"
#include "engine/render/RenderStates.h"
#include "support/CaptureSupport.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

using kjtest::RendererTest;

// A bias converts to a whole number by dropping its fraction, so 2.9 gives 2 and -2.9 gives -2,
// where rounding down would give -3. Values beyond the range of int32_t stop at its ends: 1e20
// becomes INT_MAX. NaN gives 0. A plain cast from float to int is undefined for NaN and for such
// large values, so these cases need handling before the conversion.
TEST(RenderStateDescs, RasterizerDepthBiasIsTruncatedTowardZeroAndClamped)
{
    struct Case {
        float bias;
        int32_t expected;
    } cases[] = {{2.9f, 2}, {-2.9f, -2}, {0.5f, 0}, {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        kj::RasterizerStateDesc desc;
        desc.depthBias = c.bias;
        EXPECT_EQ(kj::deviceDesc(desc).depthBias, c.expected);
    }
}

TEST(RenderStateDescs, RecordsReachTheDeviceAsDirect3DDescriptions)
{
    // No field is set here, so the checks below pin what a default record means to the device:
    // solid fill, back faces culled, counter-clockwise fronts.
    const kj::RasterizerStateDesc defaults;
    const kj::gpu::RasterizerDesc r = kj::deviceDesc(defaults);
    EXPECT_EQ(r.cullMode, kj::gpu::CullMode::Back);
    EXPECT_EQ(r.fillMode, kj::gpu::FillMode::Solid);
    EXPECT_TRUE(r.frontCounterClockwise);
    EXPECT_TRUE(r.depthClipEnable);
    EXPECT_TRUE(r.multisampleEnable);
    kj::RasterizerStateDesc zeroFill;
    // Zero stands for a record whose fill mode was left zeroed; it has to arrive as Solid instead
    // of being passed on as it is.
    zeroFill.fillMode = kj::FillMode(0);
    EXPECT_EQ(kj::deviceDesc(zeroFill).fillMode, kj::gpu::FillMode::Solid);

    kj::DepthStencilStateDesc depth;
    depth.depthWriteMask = false;
    depth.depthFunc = kj::ComparisonFunc::ALWAYS;
    EXPECT_EQ(kj::deviceDesc(depth).depthWriteMask, kj::gpu::DepthWriteMask::Zero);
    EXPECT_EQ(kj::deviceDesc(depth).depthFunc, kj::gpu::ComparisonFunc::Always);

    // Target 0's flag and mask stand for all eight targets.
    kj::BlendStateDesc blend;
    // Targets 0 and 1 disagree on purpose. If each target took its own flag, the loop below would
    // find blending enabled at index 1.
    blend.blendEnable[0] = false;
    blend.blendEnable[1] = true;
    blend.writeMask[0] = 3;
    blend.dstBlend = kj::BlendFactor::INV_DST_ALPHA;
    // A colour factor in an alpha slot is turned into its alpha counterpart, INV_SRC_COLOR into
    // InvSrcAlpha, because Direct3D 11 refuses colour factors for alpha blending.
    blend.srcBlendAlpha = kj::BlendFactor::INV_SRC_COLOR;
    const kj::gpu::BlendDesc b = kj::deviceDesc(blend);
    EXPECT_FALSE(b.independentBlendEnable);
    for (const kj::gpu::RenderTargetBlendDesc& t : b.renderTarget) {
        EXPECT_FALSE(t.blendEnable);
        EXPECT_EQ(t.renderTargetWriteMask, 3);
        EXPECT_EQ(t.destBlend, kj::gpu::Blend::InvDestAlpha);
        EXPECT_EQ(t.srcBlendAlpha, kj::gpu::Blend::InvSrcAlpha);
    }
    EXPECT_TRUE(kj::gpu::isValidDesc(b));
}

TEST_P(RendererTest, StatesHoldTheirRecordAndTheDeviceObject)
{
    kj::BlendStateDesc blend;
    blend.srcBlend = kj::BlendFactor::SRC_ALPHA;
    // The factory returns the base type; the cast to the D3D11 class reaches both the kept record
    // and the device object made from it.
    auto state = RendererD3D11::createBlendState(blend);
    const auto& made = static_cast<const kj::BlendStateD3D11&>(*state);
    EXPECT_EQ(made.desc.srcBlend, kj::BlendFactor::SRC_ALPHA);
    ASSERT_NE(made.state, nullptr);
    EXPECT_EQ(made.state->desc().renderTarget[0].srcBlend, kj::gpu::Blend::SrcAlpha);
}

TEST_P(RendererTest, ARecordTheDeviceRefusesIsLoggedAndHoldsNoDeviceObject)
{
    // The capture has to start before the three creations, since each refusal is logged while its
    // state is being created.
    kjtest::StderrCapture capture;
    kj::RasterizerStateDesc rasterizer;
    // Each record has one value that the device does not accept, with the other fields left at
    // their defaults, so the refusal can come from that field alone.
    rasterizer.cullMode = kj::CullMode(7);
    kj::DepthStencilStateDesc depth;
    depth.depthFunc = kj::ComparisonFunc(12);
    kj::BlendStateDesc blend;
    blend.blendOp = kj::BlendOp(5);
    auto r = RendererD3D11::createRasterizerState(rasterizer);
    auto d = RendererD3D11::createDepthStencilState(depth);
    auto b = RendererD3D11::createBlendState(blend);
    // A refused record still yields a state object that can be dereferenced; its device pointer
    // alone is null.
    EXPECT_EQ(static_cast<const kj::RasterizerStateD3D11&>(*r).state, nullptr);
    EXPECT_EQ(static_cast<const kj::DepthStencilStateD3D11&>(*d).state, nullptr);
    EXPECT_EQ(static_cast<const kj::BlendStateD3D11&>(*b).state, nullptr);
    const std::string log = capture.take();
    for (const char* line : {"D3D11: Failed to create rasterizer state.\n", "D3D11: Failed to create depth/stencil state.\n",
                             "D3D11: Failed to create blend state.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << log;

    // Applying them sets the device's defaults and does not crash.
    RendererD3D11::applyRenderStates(kj::RenderEffect("Refused", nullptr, r, d, b));
}

TEST(RenderEffectType, CopyingThroughTheReflectedTypeSharesProgramAndStates)
{
    const kj::RTTITypeClass* type = kj::typeOf<kj::RenderEffect>();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "RenderEffect");
    // The type has a name and operations but lists no fields, so a copy cannot be done field by
    // field and must go through ops.copy.
    EXPECT_EQ(type->fields().count(), 0);

    // States need no device to be shared; a state made without one holds no device object.
    kjtest::StderrCapture noDevice;
    auto rasterizer = RendererD3D11::createRasterizerState(kj::RasterizerStateDesc());
    auto blend = RendererD3D11::createBlendState(kj::BlendStateDesc());
    // This empties the capture of what the two creations logged without a device; those lines are
    // not under test.
    noDevice.take();
    kj::RenderEffect source("Effects/Sprite", nullptr, rasterizer, nullptr, blend);
    kj::RenderEffect target("Old", nullptr, nullptr, nullptr, nullptr);
    // The destination comes first. Comparing raw pointers afterwards shows that the states are
    // shared, not duplicated, and that a null depth state is copied as null.
    type->ops.copy(&target, &source);
    EXPECT_STREQ(target.name.cStr(), "Effects/Sprite");
    EXPECT_EQ(target.rasterizerState.get(), rasterizer.get());
    EXPECT_EQ(target.blendState.get(), blend.get());
    EXPECT_EQ(target.depthStencilState.get(), nullptr);

    kjtest::StderrCapture refusals;
    EXPECT_EQ(type->ops.instantiate(), nullptr);
    // The target is a live object here. Construct must log and leave its memory alone, which the
    // last check proves by finding the copied name still in place.
    type->ops.construct(&target);
    const std::string log = refusals.take();
    EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::RenderEffect'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to construct non-constructible type 'kj::RenderEffect'!"), std::string::npos) << log;
    EXPECT_STREQ(target.name.cStr(), "Effects/Sprite");
}

} // namespace
