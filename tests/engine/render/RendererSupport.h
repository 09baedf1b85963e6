#pragma once
// The renderer started on each device backend the test binary has: the null device always, the
// OpenGL device when a headless context can be made (otherwise its tests skip, saying why).
#include "engine/gpu/Device.h"
#include "engine/gpu/null/NullDevice.h"
#include "engine/render/RendererD3D11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kjtest {

struct Backend {
    const char* name;
    RendererD3D11::DeviceFactory factory;
};

inline kj::gpu::Device* makeNullDevice(int32_t width, int32_t height, const char**)
{
    return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
}

std::vector<Backend> deviceBackends();

// Initialises the renderer at 64 by 32 with a depth buffer; releases it after the test.
class RendererTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        RendererD3D11::setDeviceFactory(GetParam().factory);
        m_error = RendererD3D11::initialize({64, 32}, 32, 1);
        if (m_error && std::strcmp(GetParam().name, "null") != 0)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << m_error;
        ASSERT_EQ(m_error, nullptr);
    }
    void TearDown() override { RendererD3D11::release(); }

    kj::gpu::Device& device() { return *RendererD3D11::device(); }
    kj::gpu::DeviceContext& context() { return device().immediateContext(); }

    // The device's bytes of a buffer.
    std::vector<uint8_t> deviceBytes(kj::gpu::Buffer& buffer, uint32_t count)
    {
        std::vector<uint8_t> bytes(count);
        EXPECT_TRUE(context().readBuffer(buffer, bytes.data(), 0, count));
        return bytes;
    }

    const char* m_error = nullptr;
};

inline std::string backendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param.name;
}

} // namespace kjtest
