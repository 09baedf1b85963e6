#pragma once
// Heat from latitude bands and height, and moisture from the nearness of water carried by wind
// and lowered by height; both in [0, 1]. Row 0 is the south edge.
#include <cstdint>

class FloatGrid;
class GenHeatPassParams;
class GenMoisturePassParams;

// base is scratch of the height grid's size; the output has that size too. Returns 0.
int32_t runHeatPass(const GenHeatPassParams& params, const FloatGrid& height, FloatGrid& base, FloatGrid& heat);
// The params' waterLevel, when set, is a fraction of the vertical extent above 0; windSamples is
// 0 or more. scratch and the output have the height grid's size. Returns 0.
int32_t runMoisturePass(const GenMoisturePassParams& params, const FloatGrid& height, FloatGrid& scratch,
                        FloatGrid& moisture);
