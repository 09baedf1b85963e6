// The null device's textures: initial data is read by the format's own row size.
#include "engine/gpu/Device.h"
#include "engine/gpu/null/NullDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

using namespace kj::gpu;

// Each texture's data is exactly its rows, on the heap: a copy that reads past them is caught by
// the address sanitizer.
TEST(NullDevice, TextureInitialDataIsReadByTheFormatsRowSize)
{
    // A row is the width times the texel size, so 6 texels of 12 bytes make 72. Block formats
    // count blocks instead: 6 by 5 texels round up to 2 by 2 blocks, which gives 2 * 8 = 16 bytes
    // a row and 2 rows for BC1.
    struct Case {
        Format format;
        uint32_t rowBytes, rows; // of a 6 by 5 texture
    } cases[] = {{Format::R8Unorm, 6, 5},
                 {Format::R16Unorm, 12, 5},
                 {Format::R8G8Unorm, 12, 5},
                 {Format::R8G8B8A8Unorm, 24, 5},
                 {Format::R16G16B16A16Unorm, 48, 5},
                 {Format::R32G32B32Float, 72, 5},
                 {Format::R32G32B32A32Float, 96, 5},
                 {Format(71), 16, 2},  // BC1: 8 bytes a 4 by 4 block
                 {Format(77), 32, 2}}; // BC3: 16 bytes a block
    std::unique_ptr<Device> device(createNullDevice(4, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // Exactly rowBytes * rows bytes with no slack, which is what makes an overrun visible. The
        // trailing () zero-fills them, so the copy reads initialised memory.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.rowBytes * c.rows]());
        Texture2DDesc desc;
        desc.width = 6;
        desc.height = 5;
        desc.format = c.format;
        // An immutable texture gets its contents at creation and at no later time, so the data has
        // to go in with this call.
        desc.usage = Usage::Immutable;
        desc.bindFlags = BindShaderResource;
        // The pitch is just the distance between rows; how much is read from each row must follow
        // from the format. Taking 4 bytes a texel for R8Unorm would read 24 bytes from the last
        // row, which starts at byte 24 of 30.
        const SubresourceData data{bytes.get(), c.rowBytes};
        Texture2D* texture = device->createTexture2D(desc, &data);
        // An assert, because the release below needs a texture.
        ASSERT_NE(texture, nullptr);
        texture->release();
    }
}

// Descriptions are refused as Direct3D 11 refuses them; both devices share the check.
TEST(NullDevice, StateDescriptionsAreCheckedAsOnDirect3D)
{
    std::unique_ptr<Device> device(createNullDevice(4, 4));
    // Tells whether the device made a state, and releases it at once. Fields other than these two
    // keep their defaults, so a refusal can come only from the values passed in.
    auto rasterizer = [&](FillMode fill, CullMode cull) {
        RasterizerDesc desc;
        desc.fillMode = fill;
        desc.cullMode = cull;
        RasterizerState* state = device->createRasterizerState(desc);
        if (state)
            state->release();
        return state != nullptr;
    };
    EXPECT_TRUE(rasterizer(FillMode::Wireframe, CullMode::None));
    // Direct3D 11 numbers its fill modes 2 and 3 and its cull modes 1 to 3, so 0 is invalid for
    // both and 4 is the first cull mode past the end.
    EXPECT_FALSE(rasterizer(FillMode(0), CullMode::Back));
    EXPECT_FALSE(rasterizer(FillMode::Solid, CullMode(0)));
    EXPECT_FALSE(rasterizer(FillMode::Solid, CullMode(4)));

    auto depth = [&](DepthWriteMask write, ComparisonFunc func) {
        DepthStencilDesc desc;
        desc.depthWriteMask = write;
        desc.depthFunc = func;
        DepthStencilState* state = device->createDepthStencilState(desc);
        if (state)
            state->release();
        return state != nullptr;
    };
    EXPECT_TRUE(depth(DepthWriteMask::Zero, ComparisonFunc::Always));
    // The write mask is 0 or 1 and the comparisons run from 1 to 8; 2, 0 and 9 are the nearest
    // values outside.
    EXPECT_FALSE(depth(DepthWriteMask(2), ComparisonFunc::Less));
    EXPECT_FALSE(depth(DepthWriteMask::All, ComparisonFunc(0)));
    EXPECT_FALSE(depth(DepthWriteMask::All, ComparisonFunc(9)));

    // Each row puts its values into one render target and says whether a state results. Factors
    // are checked only while blending is on, but the write mask is checked even when it is off.
    // Factor 12 lies in a gap of Direct3D's numbering, and 20 is one past its last factor.
    struct Case {
        const char* what;
        bool independent;
        uint32_t target;
        bool enable;
        Blend src, srcAlpha;
        BlendOp op;
        uint8_t writeMask;
        bool made;
    } cases[] = {
        {"defaults", false, 0, false, Blend::One, Blend::One, BlendOp::Add, ColorWriteAll, true},
        {"blend factor in both", false, 0, true, Blend::BlendFactor, Blend::InvBlendFactor, BlendOp::Max, 0, true},
        {"a colour factor for alpha", false, 0, true, Blend::One, Blend::DestColor, BlendOp::Add, 0xf, false},
        {"a colour factor for alpha, not blending", false, 0, false, Blend::One, Blend::SrcColor, BlendOp::Add, 0xf,
         true},
        {"factor 12", false, 0, true, Blend(12), Blend::One, BlendOp::Add, 0xf, false},
        {"factor 20", false, 0, true, Blend(20), Blend::One, BlendOp::Add, 0xf, false},
        {"operation 6", false, 0, true, Blend::One, Blend::One, BlendOp(6), 0xf, false},
        {"write mask of five bits", false, 0, false, Blend::One, Blend::One, BlendOp::Add, 0x1f, false},
        {"a bad target 3, not independent", false, 3, true, Blend(0), Blend::One, BlendOp::Add, 0xff, true},
        {"a bad target 3, independent", true, 3, true, Blend(0), Blend::One, BlendOp::Add, 0xf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlendDesc desc;
        desc.independentBlendEnable = c.independent;
        // The other targets keep their defaults. Without independent blending target 0 speaks for
        // all of them, so bad values in target 3 go unread and the state is made; with it, the
        // same source factor is refused.
        RenderTargetBlendDesc& t = desc.renderTarget[c.target];
        t.blendEnable = c.enable;
        t.srcBlend = c.src;
        t.srcBlendAlpha = c.srcAlpha;
        t.blendOp = c.op;
        t.renderTargetWriteMask = c.writeMask;
        BlendState* state = device->createBlendState(desc);
        // An expectation rather than an assert, so one wrong row does not hide the rows after it.
        EXPECT_EQ(state != nullptr, c.made);
        if (state)
            state->release();
    }
}

} // namespace
