#pragma once
// The generator node classes and their parameter records as reflected types: a terrain node list
// names them by class name in the reflected text format, and generic code creates, copies,
// archives and deletes them through their type objects. Each node class has GenNode as its
// parent; the records are pooled (kj::ObjectPoolAllocated) and have no parent.
//
// So far these classes carry their fields only: what each node does is added with its kind
// (sources and outputs, shapes, edge masks, filters, mixes, biomes). Until then a node runs as
// the base does (nothing).
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "worldgen/GenNode.h"

#include <cstdint>

// The name and type of a node class.
#define KJ_GEN_NODE(Class)                                                                                             \
public:                                                                                                                \
    const char* name() const override { return #Class; }                                                               \
    const kj::RTTITypeClass* getType() const override;

// ---- Records -------------------------------------------------------------------------------

class GenRadialGradientParams : public kj::ObjectPoolAllocated<GenRadialGradientParams, 256> {
public:
    virtual ~GenRadialGradientParams();
    int32_t iterations = 1;
    kj::Vector2<float> centerRange{0.5f, 0.5f};
    kj::Vector2<float> radiusRange{1.0f, 1.0f};
    float valueFar = 0.0f;
    float valueNear = 1.0f;
    float pow = 1.0f;
};

class GenNoiseParams : public kj::ObjectPoolAllocated<GenNoiseParams, 256> {
public:
    virtual ~GenNoiseParams();
    kj::Vector2<float> patternScale{1.0f, 1.0f};
    kj::Vector2<float> patternOffset{0.0f, 0.0f};
    float valueScale = 1.0f;
    float valueOffset = 0.0f;
    int32_t iterations = 1;
    float patternAdjust = 0.5f;
    float valueAdjust = 0.5f;
};

class GenEdgeMaskBrush : public kj::ObjectPoolAllocated<GenEdgeMaskBrush, 256> {
public:
    virtual ~GenEdgeMaskBrush();
    kj::String filename;
    kj::Vector2<float> sizeMetersRange{1.0f, 1.0f};
};

class GenEdgeMaskParams : public kj::ObjectPoolAllocated<GenEdgeMaskParams, 256> {
public:
    virtual ~GenEdgeMaskParams();
    kj::Vector2<int32_t> pointsPerEdge{2, 2};
    bool stampCorners = true;
    kj::Array<GenEdgeMaskBrush> brushes;
};

class GenEdgeMaskFixedStepBrush : public kj::ObjectPoolAllocated<GenEdgeMaskFixedStepBrush, 256> {
public:
    virtual ~GenEdgeMaskFixedStepBrush();
    kj::String filename;
    kj::Vector2<float> sizeMetersRange{1.0f, 1.0f};
};

class GenEdgeMaskFixedStepParams : public kj::ObjectPoolAllocated<GenEdgeMaskFixedStepParams, 256> {
public:
    virtual ~GenEdgeMaskFixedStepParams();
    kj::Vector2<int32_t> pointsPerEdge{5, 5};
    kj::Array<GenEdgeMaskFixedStepBrush> brushes;
};

class GenBiomeSelectRange : public kj::ObjectPoolAllocated<GenBiomeSelectRange, 256> {
public:
    virtual ~GenBiomeSelectRange();
    kj::String biome;
    kj::Vector2<float> range{0.0f, 1.0f};
};

class GenBiomeSelectParams : public kj::ObjectPoolAllocated<GenBiomeSelectParams, 256> {
public:
    virtual ~GenBiomeSelectParams();
    kj::Array<GenBiomeSelectRange> rules;
    bool debugDumpOutput = false;
};

// The biome of each heat class (cold, cool, warm, hot) and moisture class (arid, dry, moist, wet).
class GenBiomePassParams : public kj::ObjectPoolAllocated<GenBiomePassParams, 256> {
public:
    virtual ~GenBiomePassParams();
    kj::String coldArid, coldDry, coldMoist, coldWet;
    kj::String coolArid, coolDry, coolMoist, coolWet;
    kj::String warmArid, warmDry, warmMoist, warmWet;
    kj::String hotArid, hotDry, hotMoist, hotWet;
};

enum class GenMixSelectCompareOp : int32_t { Less, LessEqual, Equal, GreaterEqual, Greater, Last };

// ---- Source and output nodes ---------------------------------------------------------------

class OutputHeight : public GenNode { KJ_GEN_NODE(OutputHeight) };
class OutputBiome : public GenNode { KJ_GEN_NODE(OutputBiome) };
class LoadImage : public GenNode {
    KJ_GEN_NODE(LoadImage)
    kj::String filename;
};
class LoadBiomeImage : public GenNode {
    KJ_GEN_NODE(LoadBiomeImage)
    kj::String filename;
};
class LoadHeightMap : public GenNode {
    KJ_GEN_NODE(LoadHeightMap)
    kj::String filename;
};
class Output : public GenNode {
    KJ_GEN_NODE(Output)
    kj::String outputVariable;
};

// ---- Shapes and edge masks -----------------------------------------------------------------

class GenerateFlat : public GenNode {
    KJ_GEN_NODE(GenerateFlat)
    float value = 0.0f;
    bool useBeachHeightAsValue = false;
    bool useWaterHeightAsValue = false;
};
class GenerateRadialGradient : public GenNode {
    KJ_GEN_NODE(GenerateRadialGradient)
    GenRadialGradientParams params;
};
class GenerateNoise : public GenNode {
    KJ_GEN_NODE(GenerateNoise)
    GenNoiseParams params;
};
class GenerateEdgeMask : public GenNode {
    KJ_GEN_NODE(GenerateEdgeMask)
    GenEdgeMaskParams params;
};
class GenerateEdgeMaskFixedStep : public GenNode {
    KJ_GEN_NODE(GenerateEdgeMaskFixedStep)
    GenEdgeMaskParams params;
};

// ---- Filters -------------------------------------------------------------------------------

class FilterNormalize : public GenNode { KJ_GEN_NODE(FilterNormalize) };
class FilterRefit : public GenNode { KJ_GEN_NODE(FilterRefit) };
class FilterInvert : public GenNode { KJ_GEN_NODE(FilterInvert) };
class FilterClip : public GenNode {
    KJ_GEN_NODE(FilterClip)
    float clipRangeMin = 0.0f;
    float clipRangeMax = 1.0f;
};
class FilterCurves : public GenNode {
    KJ_GEN_NODE(FilterCurves)
    float aSourceMin = 0.0f, aSourceMax = 0.4f, aTargetMin = 0.0f, aTargetMax = 0.25f;
    float bSourceMin = 0.4f, bSourceMax = 0.6f, bTargetMin = 0.45f, bTargetMax = 0.55f;
    float cSourceMin = 0.6f, cSourceMax = 1.0f, cTargetMin = 0.75f, cTargetMax = 1.0f;
};
class FilterBoxBlur : public GenNode {
    KJ_GEN_NODE(FilterBoxBlur)
    int32_t iterations = 1;
    float radius = 1.0f;
};
class FilterDistort : public GenNode {
    KJ_GEN_NODE(FilterDistort)
    float strength = 10.0f;
};
class FilterWaterLayer : public GenNode {
    KJ_GEN_NODE(FilterWaterLayer)
    kj::Maybe<float> waterLevel;
};
class FilterTerrainLayer : public GenNode {
    KJ_GEN_NODE(FilterTerrainLayer)
    float softness = 0.0f;
    float height = 1.0f;
};
class FilterShoreOffset : public GenNode {
    KJ_GEN_NODE(FilterShoreOffset)
    float distanceAbove = 0.0f;
    float distanceBelow = 0.0f;
};

// ---- Biomes --------------------------------------------------------------------------------

class FilterBiome : public GenNode {
    KJ_GEN_NODE(FilterBiome)
    GenBiomePassParams params;
};
class FilterBiomeSelect : public GenNode {
    KJ_GEN_NODE(FilterBiomeSelect)
    GenBiomeSelectParams params;
};
class FilterBiomeWater : public GenNode {
    KJ_GEN_NODE(FilterBiomeWater)
    kj::Maybe<float> waterLevel;
    kj::String beachBiome{"Beach"};
    float beachThreshold = 0.05f;
};

// ---- Mixes and morphology ------------------------------------------------------------------

class MixSelectCompare : public GenNode {
    KJ_GEN_NODE(MixSelectCompare)
    GenMixSelectCompareOp operation = GenMixSelectCompareOp::Less;
};
class DilateImage : public GenNode {
    KJ_GEN_NODE(DilateImage)
    int32_t iterations = 1;
};
class ShrinkImage : public GenNode {
    KJ_GEN_NODE(ShrinkImage)
    int32_t iterations = 1;
};
class MixHills : public GenNode {
    KJ_GEN_NODE(MixHills)
    kj::Vector2<float> hillTransitionRange{0.0f, 0.0f};
    float hillHeight = 1.0f;
};
class MixAdditive : public GenNode {
    KJ_GEN_NODE(MixAdditive)
    float additiveStrength = 1.0f;
};
class MixMultiply : public GenNode {
    KJ_GEN_NODE(MixMultiply)
    float multiplyStrength = 1.0f;
};
class MixAlphaBlend : public GenNode { KJ_GEN_NODE(MixAlphaBlend) };

// ---- The terrain configuration -------------------------------------------------------------

// A continent's terrain: the node list in run order.
class GenTerrainParams : public kj::ObjectPoolAllocated<GenTerrainParams, 256> {
public:
    GenTerrainParams() = default;
    // Copies hold copies of the nodes, each of its own class.
    GenTerrainParams(const GenTerrainParams& other);
    GenTerrainParams& operator=(const GenTerrainParams& other);
    virtual ~GenTerrainParams();
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    float biomeNoiseScale = 0.0f;
};

KJ_DECLARE_CLASS(GenRadialGradientParams);
KJ_DECLARE_CLASS(GenNoiseParams);
KJ_DECLARE_CLASS(GenEdgeMaskBrush);
KJ_DECLARE_CLASS(GenEdgeMaskParams);
KJ_DECLARE_CLASS(GenEdgeMaskFixedStepBrush);
KJ_DECLARE_CLASS(GenEdgeMaskFixedStepParams);
KJ_DECLARE_CLASS(GenBiomeSelectRange);
KJ_DECLARE_CLASS(GenBiomeSelectParams);
KJ_DECLARE_CLASS(GenBiomePassParams);
KJ_DECLARE_ENUM(GenMixSelectCompareOp);
KJ_DECLARE_CLASS(OutputHeight);
KJ_DECLARE_CLASS(OutputBiome);
KJ_DECLARE_CLASS(LoadImage);
KJ_DECLARE_CLASS(LoadBiomeImage);
KJ_DECLARE_CLASS(LoadHeightMap);
KJ_DECLARE_CLASS(Output);
KJ_DECLARE_CLASS(GenerateFlat);
KJ_DECLARE_CLASS(GenerateRadialGradient);
KJ_DECLARE_CLASS(GenerateNoise);
KJ_DECLARE_CLASS(GenerateEdgeMask);
KJ_DECLARE_CLASS(GenerateEdgeMaskFixedStep);
KJ_DECLARE_CLASS(FilterNormalize);
KJ_DECLARE_CLASS(FilterRefit);
KJ_DECLARE_CLASS(FilterInvert);
KJ_DECLARE_CLASS(FilterClip);
KJ_DECLARE_CLASS(FilterCurves);
KJ_DECLARE_CLASS(FilterBoxBlur);
KJ_DECLARE_CLASS(FilterDistort);
KJ_DECLARE_CLASS(FilterWaterLayer);
KJ_DECLARE_CLASS(FilterTerrainLayer);
KJ_DECLARE_CLASS(FilterShoreOffset);
KJ_DECLARE_CLASS(FilterBiome);
KJ_DECLARE_CLASS(FilterBiomeSelect);
KJ_DECLARE_CLASS(FilterBiomeWater);
KJ_DECLARE_CLASS(MixSelectCompare);
KJ_DECLARE_CLASS(DilateImage);
KJ_DECLARE_CLASS(ShrinkImage);
KJ_DECLARE_CLASS(MixHills);
KJ_DECLARE_CLASS(MixAdditive);
KJ_DECLARE_CLASS(MixMultiply);
KJ_DECLARE_CLASS(MixAlphaBlend);
KJ_DECLARE_CLASS(GenTerrainParams);
