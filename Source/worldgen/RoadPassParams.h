#pragma once
// The settings of the road pass, read from the world generator's configuration, and the vertex of
// a road's ribbon:
//
//   roadPass = { waterOffset = 0.1 brushPasses = [ { brushes = ['Bank'] brushStep = 4 } ] }
//
// The two parameter records are pooled when made on their own; RoadVertex is a plain record.
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// Brushes stamped along a main road into the mask of its raised banks.
class GenRoadPassBrushPass : public kj::ObjectPoolAllocated<GenRoadPassBrushPass, 256> {
public:
    GenRoadPassBrushPass() = default;
    GenRoadPassBrushPass(const GenRoadPassBrushPass&) = default;
    GenRoadPassBrushPass& operator=(const GenRoadPassBrushPass&) = default;
    virtual ~GenRoadPassBrushPass();

    kj::Array<kj::String> brushes;             // names in the world's brush library
    float brushStep = 1.0f;                    // cells between stamps; must be above 0
    kj::Vector2<float> opacityRange{1.0f, 1.0f}; // value scale, drawn per stamp
    kj::Vector2<float> sizeMetersRange{1.0f, 1.0f}; // stamp width in cells, drawn per stamp
};
KJ_DECLARE_CLASS(GenRoadPassBrushPass);

class GenRoadPassParams : public kj::ObjectPoolAllocated<GenRoadPassParams, 256> {
public:
    GenRoadPassParams() = default;
    GenRoadPassParams(const GenRoadPassParams&) = default;
    GenRoadPassParams& operator=(const GenRoadPassParams&) = default;
    virtual ~GenRoadPassParams();

    float waterOffset = 0.05f;         // world units above the water level a road keeps
    int32_t roadMaskBlurRadius = 128;  // cells; 0 or less: the banks follow the terrain unblurred
    kj::Array<GenRoadPassBrushPass> brushPasses;
    bool debugDumpOutput = false;      // main-road masks as "Debug/RoadGenerator-*.tga"
    bool isEnabled = true;
};
KJ_DECLARE_CLASS(GenRoadPassParams);

// A vertex of a road's ribbon: x and y in clip space, z the height.
struct RoadVertex {
    kj::Vector3<float> position{0.0f, 0.0f, 0.0f};
};
KJ_DECLARE_CLASS(RoadVertex);
