/*
 * Copies the weather's shader strengths and global wind force into the mapped uniform block.
 */
#include "game/WeatherUniformsUpload.h"

#include "engine/render/GpuBuffer.h"
#include "game/SharedViews.h"
#include "world/render/WorldUniforms.h"

void uploadWeatherUniforms(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const shared::WeatherViewCursor& cursor)
{
    constexpr int32_t size = int32_t(sizeof(WeatherUniforms));
    static_assert(size == 48);
    auto* block = static_cast<WeatherUniforms*>(buffer->map(0, size));
    block->desertValue = cursor.weather->desertShaderStrength;
    block->snowValue = cursor.weather->snowShaderStrength;
    block->wetValue = cursor.weather->wetShaderStrength;
    block->rainValue = cursor.weather->rainShaderStrength;
    // Must come before the next line: going from force A to B, the block ends with prevWind A and
    // wind B; swapped, both would be B.
    block->prevWind = block->wind;
    block->wind = cursor.particleGlobalForce->globalForce;
    buffer->unmap(0, size);
}
