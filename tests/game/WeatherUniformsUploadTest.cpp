// The weather block takes the weather's four shader strengths and the global force as its wind,
// and keeps the wind of the upload before as prevWind.
#include "game/WeatherUniformsUpload.h"

#include "engine/gpu/null/NullDevice.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RendererD3D11.h"
#include "game/SharedViews.h"
#include "world/render/BufferCells.h"
#include "world/render/WorldUniforms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

kj::gpu::Device* makeNullDevice(int32_t width, int32_t height, const char**)
{
    return kj::gpu::createNullDevice(uint32_t(width), uint32_t(height));
}

WeatherUniforms weatherUniforms(const kj::SharedPtr<kj::UniformBufferBase>& buffer)
{
    WeatherUniforms values;
    std::memcpy(&values, static_cast<kj::UniformBufferD3D11&>(*buffer).cpuCopy.data(), sizeof(values));
    return values;
}

TEST(WeatherUniformsUpload, StrengthsAndWindWithTheWindBeforeAsPrevWind)
{
    RendererD3D11::setDeviceFactory(&makeNullDevice);
    ASSERT_EQ(RendererD3D11::initialize({64, 32}, 32, 1), nullptr);
    {
        const kj::SharedCell<kj::UniformBufferBase> cell = makeUniformBufferCell<sizeof(WeatherUniforms)>();
        const kj::SharedPtr<kj::UniformBufferBase>& buffer = *cell;

        WeatherComponent weather;
        weather.desertShaderStrength = 0.25f;
        weather.snowShaderStrength = 0.5f;
        weather.wetShaderStrength = 0.75f;
        weather.rainShaderStrength = 1.0f;
        ParticleGlobalForceComponent force;
        force.globalForce = {1, 2, 3};
        shared::WeatherViewCursor cursor{};
        cursor.weather = &weather;
        cursor.particleGlobalForce = &force;

        uploadWeatherUniforms(buffer, cursor);
        WeatherUniforms got = weatherUniforms(buffer);
        EXPECT_EQ(got.desertValue, 0.25f);
        EXPECT_EQ(got.snowValue, 0.5f);
        EXPECT_EQ(got.wetValue, 0.75f);
        EXPECT_EQ(got.rainValue, 1.0f);
        EXPECT_EQ(got.wind, kj::Vector3<float>(1, 2, 3));
        EXPECT_EQ(got.prevWind, kj::Vector3<float>(0, 0, 0)) << "a new buffer starts zeroed";

        force.globalForce = {-4, 0, 0.5f};
        weather.rainShaderStrength = 0.0f;
        uploadWeatherUniforms(buffer, cursor);
        got = weatherUniforms(buffer);
        EXPECT_EQ(got.wind, kj::Vector3<float>(-4, 0, 0.5f));
        EXPECT_EQ(got.prevWind, kj::Vector3<float>(1, 2, 3));
        EXPECT_EQ(got.rainValue, 0.0f);
    }
    RendererD3D11::release();
}

} // namespace
