// The rasterizer, depth/stencil and blend state tables on the OpenGL device: a textured quad
// drawn through each row that changes pixels, read back; and how effects leave states in place.
#include "QuadDrawFixture.h"

// Ties the fields of the quad's uniform record to the variable names its shaders use. The
// registration stands outside the unnamed namespace, and the record's fields are matched by these
// strings, so they have to be spelled as in the shader text.
KJ_REGISTER_CLASS(kjtest::QuadUniforms, kj::RTTINoParent, KJ_FIELD(tint, new kj::ReflectUniform("u_tint")),
                  KJ_FIELD(placement, new kj::ReflectUniform("u_placement")));
KJ_REGISTER_CLASS(kjtest::QuadTextures, kj::RTTINoParent, KJ_FIELD(colors, new kj::ReflectResource("u_colors", 0)));

namespace {

using kj::BlendFactor;
using kj::BlendOp;
using kj::ComparisonFunc;
using kj::CullMode;
using kjtest::Rgba;

// A default description has blending switched on for target 0, so replacing the target's colour
// has to be asked for explicitly.
kj::BlendStateDesc noBlending()
{
    kj::BlendStateDesc desc;
    desc.blendEnable[0] = false;
    return desc;
}

// Leaves the enable flags at their defaults, which means on for target 0. One operation serves
// both colour and alpha; only the factors can differ between the two.
kj::BlendStateDesc blending(BlendFactor src, BlendFactor dst, BlendFactor srcAlpha, BlendFactor dstAlpha,
                            BlendOp op = BlendOp::ADD)
{
    kj::BlendStateDesc desc;
    desc.srcBlend = src;
    desc.dstBlend = dst;
    desc.srcBlendAlpha = srcAlpha;
    desc.dstBlendAlpha = dstAlpha;
    desc.blendOp = op;
    desc.blendOpAlpha = op;
    return desc;
}

class RenderStatesDraw : public kjtest::QuadDrawTest {
protected:
    kj::RenderEffect effect(const kj::RasterizerStateDesc& r, const kj::DepthStencilStateDesc& d,
                            const kj::BlendStateDesc& b)
    {
        // The program is null because the effects here only carry states; the quad is drawn with
        // the fixture's own program.
        return kj::RenderEffect("Quad", nullptr, RendererD3D11::createRasterizerState(r),
                                RendererD3D11::createDepthStencilState(d), RendererD3D11::createBlendState(b));
    }
};

TEST_F(RenderStatesDraw, EveryTableRowThatChangesPixels)
{
    ASSERT_TRUE(program);
    // The covering quad's tint is zero in all four channels, so where it wins, alpha reads 0 as
    // well.
    const Rgba B = kBackground, black = {0, 0, 0, 0};
    auto cull = [](CullMode mode) {
        kj::RasterizerStateDesc desc;
        desc.cullMode = mode;
        return desc;
    };
    kj::RasterizerStateDesc wireframe;
    wireframe.fillMode = kj::FillMode::WIREFRAME;
    auto depth = [](ComparisonFunc func, bool enable = true, bool write = true) {
        kj::DepthStencilStateDesc desc;
        desc.depthFunc = func;
        desc.depthEnable = enable;
        desc.depthWriteMask = write;
        return desc;
    };
    kj::BlendStateDesc redOnly = noBlending();
    // Bit 0 of the write mask is red. Green, blue and alpha must keep the background's values.
    redOnly.writeMask[0] = 1;
    // Additive factors are set but enabled for target 1 only. If the flag of the wrong target were
    // used, the red corner would come out as {255, 128, 192, 255} and not as plain kRed.
    kj::BlendStateDesc targetOneOnly = blending(BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE);
    targetOneOnly.blendEnable[0] = false;
    targetOneOnly.blendEnable[1] = true;

    // A row holds the three states, the buffers' starting contents and the colours expected in the
    // quad's top left and bottom right parts. Two corners with different texels show that the quad
    // was really textured and not just filled.
    struct Row {
        const char* what;
        kj::RasterizerStateDesc rasterizer;
        kj::DepthStencilStateDesc depthStencil;
        kj::BlendStateDesc blend;
        bool clockwise = false;   // the back-facing quad
        float clearDepth = 1.0f;  // the quad is at 0.5
        // A non-zero value matters only to the row that shows the default state ignoring the
        // stencil buffer.
        uint8_t clearStencil = 0;
        bool coverWithBlack = false; // then a black quad at 0.75 behind it, depth tested LESS_EQUAL
        Rgba topLeft, bottomRight;
    };
    // The defaults are solid filling with back faces culled, and a LESS_EQUAL depth test that
    // writes depth. Rows vary one state from this base.
    const kj::RasterizerStateDesc solid;
    const kj::DepthStencilStateDesc lessEqual;
    // The blend rows follow from the background {64, 128, 192, 255}, the red source {255, 0, 0,
    // 128} and the white one {255, 255, 255, 128}. Alpha blending of red gives 255 * 128/255 + 64
    // * 127/255 = 160 in the red channel. SUBTRACT takes the target from the source, 255 - 64 =
    // 191, and clamps at 0, as in alpha with 128 - 255. DST_COLOR gives 255 * 64/255 = 64.
    const Row rows[] = {
        {"cull BACK draws the front face", solid, lessEqual, noBlending(), false, 1, 0, false, kRed, kWhite},
        {"cull BACK drops the back face", solid, lessEqual, noBlending(), true, 1, 0, false, B, B},
        {"cull FRONT drops the front face", cull(CullMode::FRONT), lessEqual, noBlending(), false, 1, 0, false, B, B},
        {"cull FRONT draws the back face", cull(CullMode::FRONT), lessEqual, noBlending(), true, 1, 0, false, kRed,
         kWhite},
        {"cull NONE draws the back face", cull(CullMode::NONE), lessEqual, noBlending(), true, 1, 0, false, kRed,
         kWhite},
        {"wireframe leaves the inside", wireframe, lessEqual, noBlending(), false, 1, 0, false, B, B},
        {"LESS_EQUAL behind the buffer's depth", solid, lessEqual, noBlending(), false, 0.25f, 0, false, B, B},
        {"depth test off", solid, depth(ComparisonFunc::LESS_EQUAL, false), noBlending(), false, 0.25f, 0, false, kRed,
         kWhite},
        {"GREATER", solid, depth(ComparisonFunc::GREATER), noBlending(), false, 0.25f, 0, false, kRed, kWhite},
        {"ALWAYS", solid, depth(ComparisonFunc::ALWAYS), noBlending(), false, 0.25f, 0, false, kRed, kWhite},
        {"NEVER", solid, depth(ComparisonFunc::NEVER), noBlending(), false, 1, 0, false, B, B},
        {"LESS in front", solid, depth(ComparisonFunc::LESS), noBlending(), false, 0.75f, 0, false, kRed, kWhite},
        {"depth written hides what is behind", solid, lessEqual, noBlending(), false, 1, 0, true, kRed, kWhite},
        {"depth not written", solid, depth(ComparisonFunc::LESS_EQUAL, true, false), noBlending(), false, 1, 0, true,
         black, black},
        {"the stencil test stays off", solid, lessEqual, noBlending(), false, 1, 255, false, kRed, kWhite},
        {"the default blend adds", solid, lessEqual, kj::BlendStateDesc(), false, 1, 0, false, {255, 128, 192, 255},
         {255, 255, 255, 255}},
        {"alpha blending",
         solid,
         lessEqual,
         blending(BlendFactor::SRC_ALPHA, BlendFactor::INV_SRC_ALPHA, BlendFactor::ONE, BlendFactor::ZERO),
         false,
         1,
         0,
         false,
         {160, 64, 96, 128},
         {160, 192, 224, 128}},
        {"SUBTRACT",
         solid,
         lessEqual,
         blending(BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE, BlendOp::SUBTRACT),
         false,
         1,
         0,
         false,
         {191, 0, 0, 0},
         {191, 127, 63, 0}},
        {"multiply by DST_COLOR",
         solid,
         lessEqual,
         blending(BlendFactor::DST_COLOR, BlendFactor::ZERO, BlendFactor::ONE, BlendFactor::ZERO),
         false,
         1,
         0,
         false,
         {64, 0, 0, 128},
         {64, 128, 192, 128}},
        {"INV_DST_COLOR and INV_DST_ALPHA",
         solid,
         lessEqual,
         blending(BlendFactor::INV_DST_COLOR, BlendFactor::ZERO, BlendFactor::INV_DST_ALPHA, BlendFactor::ONE),
         false,
         1,
         0,
         false,
         {191, 0, 0, 255},
         {191, 127, 63, 255}},
        {"write mask red only", solid, lessEqual, redOnly, false, 1, 0, false, {255, 128, 192, 255},
         {255, 128, 192, 255}},
        {"blending asked for target 1 only is off", solid, lessEqual, targetOneOnly, false, 1, 0, false, kRed, kWhite},
        {"a colour factor among the alpha factors still blends",
         solid,
         lessEqual,
         blending(BlendFactor::ONE, BlendFactor::ONE, BlendFactor::SRC_COLOR, BlendFactor::ZERO),
         false,
         1,
         0,
         false,
         {255, 128, 192, 64},
         {255, 255, 255, 64}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows leave write masks, depth settings and blending behind. The reset comes before the
        // clear and the draw, so a row cannot pass or fail on what the one before it set.
        RendererD3D11::resetPipelineState();
        clear(row.clearDepth, row.clearStencil);
        setUniforms(kjtest::QuadUniforms());
        drawQuad(effect(row.rasterizer, row.depthStencil, row.blend), row.clockwise ? backQuad : frontQuad);
        // The second quad turns the depth write into something visible. If 0.5 was written, 0.75
        // fails LESS_EQUAL and the first quad stays. If not, the buffer still holds 1, the black
        // quad passes and covers it.
        if (row.coverWithBlack) {
            kjtest::QuadUniforms cover;
            cover.tint = {0, 0, 0, 0};
            // The first component of placement is the quad's depth.
            cover.placement = {0.75f, 0, 0, 0};
            setUniforms(cover);
            drawQuad(effect(solid, lessEqual, noBlending()), frontQuad);
        }
        expectQuad(row.topLeft, row.bottomRight);
    }
    // Also checks that no description in the table was refused when its state was created. The
    // last row is the one to watch, as Direct3D 11 does not accept colour factors among the alpha
    // factors.
    EXPECT_EQ(capture.take().find("Failed to create"), std::string::npos);
}

TEST_F(RenderStatesDraw, AnEffectWithoutAStateKeepsTheOneSetBefore)
{
    ASSERT_TRUE(program);
    const kj::RenderEffect additive =
        effect(kj::RasterizerStateDesc(), kj::DepthStencilStateDesc(),
               blending(BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE, BlendFactor::ONE));
    // All three states are null, so drawing with this effect sets none of them.
    const kj::RenderEffect noStates("Bare", nullptr, nullptr, nullptr, nullptr);
    // This draw is only there to set the additive state. The clear after it wipes its pixels but
    // must leave the blend state in place for the bare effect.
    drawQuad(additive, frontQuad);
    clear();
    drawQuad(noStates, frontQuad);
    // Red plus background gives {255, 128, 192, 255}. Had the bare effect switched blending off,
    // this would be kRed.
    expectQuad({255, 128, 192, 255}, {255, 255, 255, 255});

    // Back to a state without blending, then the bare effect again: not blended.
    drawQuad(effect(kj::RasterizerStateDesc(), kj::DepthStencilStateDesc(), noBlending()), frontQuad);
    // Without this clear the picture would already show the expected colours from the draw before,
    // and the check would prove nothing.
    clear();
    drawQuad(noStates, frontQuad);
    expectQuad(kRed, kWhite);
}

} // namespace
