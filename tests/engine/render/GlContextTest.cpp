// The OpenGL device's headless context and the renderer on it: skipped, saying why, where none can
// be made, and failed where the run requires one (KJ_REQUIRE_GL=1).
#include "support/GlRequiredSupport.h"

#include "engine/gpu/gl/GlDevice.h"
#include "engine/render/RendererD3D11.h"

#include <gtest/gtest.h>

TEST(GlContext, IsMadeWhereTheRunRequiresOne)
{
    const char* error = nullptr;
    kj::gpu::Device* device = kj::gpu::createGlDevice(16, 16, &error);
    if (!device && !kjtest::glContextRequired())
        GTEST_SKIP() << "no OpenGL 4.5 core context: " << error;
    ASSERT_NE(device, nullptr) << "KJ_REQUIRE_GL=1 and no OpenGL 4.5 core context: " << error;
    delete device;

    RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
    const char* rendererError = RendererD3D11::initialize({64, 32}, 24, 1);
    RendererD3D11::release();
    EXPECT_EQ(rendererError, nullptr) << "the renderer does not start on the OpenGL device: " << rendererError;
}
