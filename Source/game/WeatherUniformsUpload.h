#pragma once
// The weather block's upload from the world's weather entity.
#include "engine/core/SharedPtr.h"

namespace kj {
class UniformBufferBase;
}
namespace shared {
struct WeatherViewCursor;
}

// Maps bytes 0 to 48 of a WeatherUniforms buffer: the four shader strengths of the weather, the
// wind the block held as prevWind, and the global force as the new wind.
void uploadWeatherUniforms(const kj::SharedPtr<kj::UniformBufferBase>& buffer, const shared::WeatherViewCursor& cursor);
