/*
 * Models each step of terrain generation as a small class with an overridden run and public
 * settings, held directly or in a nested parameter record. GenTerrainParams owns the steps as a
 * list of GenNode pointers, and each step's run receives a context, a seed and the WorldMap. The
 * in-class initialisers matter as much as the types, because a newly created object holds them
 * until something sets the field. KJ_GEN_NODE ties a class to its name and type object, and the
 * declarations at the end match the registrations in GenNodeTypes.cpp.
 */
#pragma once
// The generator node classes and their parameter records as reflected types: a terrain node list
// names them by class name in the reflected text format, and generic code creates, copies,
// archives and deletes them through their type objects. Each node class has GenNode as its
// parent; the records are pooled (kj::ObjectPoolAllocated) and have no parent.
//
// Every node class here runs. The dungeon and landmark nodes, GenerateBspDungeon and
// PhaseLandmark, are in headers of their own.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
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
    // The virtual destructor gives the record a vtable pointer, so it must not be cleared with
    // memset or copied with memcpy. The pool base takes the record's own class as its first
    // argument; a record made by copying another has to change the name there too.
    virtual ~GenRadialGradientParams();
    int32_t iterations = 1;
    // This range and the next start with equal ends, 0.5 to 0.5 and 1.0 to 1.0, so they have no
    // width and leave nothing to vary until they are widened.
    kj::Vector2<float> centerRange{0.5f, 0.5f};
    kj::Vector2<float> radiusRange{1.0f, 1.0f};
    // The defaults rise from 0 at the far end to 1 at the near one; exchanging the two values
    // turns the gradient around. An exponent of 1 leaves a value unchanged.
    float valueFar = 0.0f;
    float valueNear = 1.0f;
    float pow = 1.0f;
};

class GenNoiseParams : public kj::ObjectPoolAllocated<GenNoiseParams, 256> {
public:
    virtual ~GenNoiseParams();
    // Scales of 1 and offsets of 0, for the pattern here and the value below, are neutral: a new
    // record neither stretches nor shifts the noise.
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
    // Equal ends again, so brushes have one size, 1.0, unless the range is widened.
    kj::Vector2<float> sizeMetersRange{1.0f, 1.0f};
};

class GenEdgeMaskParams : public kj::ObjectPoolAllocated<GenEdgeMaskParams, 256> {
public:
    virtual ~GenEdgeMaskParams();
    kj::Vector2<int32_t> pointsPerEdge{2, 2};
    bool stampCorners = true;
    // The brushes are stored by value, so they live exactly as long as the array that holds them
    // and need no separate deletion.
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
    // A rule that sets only its biome covers the interval from 0 to 1.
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
    // The member name is the sole link between a string and its pair of classes: coldWet is the
    // biome for the cold heat class and the wet moisture class. Nothing requires the names to
    // differ, so several pairs may share a biome.
    kj::String coldArid, coldDry, coldMoist, coldWet;
    kj::String coolArid, coolDry, coolMoist, coolWet;
    kj::String warmArid, warmDry, warmMoist, warmWet;
    kj::String hotArid, hotDry, hotMoist, hotWet;
};

// The values run from 0 for Less to 4 for Greater, and Last, at 5, equals the number of real
// operators as long as it stays at the end. Inserting an operator in the middle renumbers those
// after it, which matters to anything that keeps the number instead of the name.
enum class GenMixSelectCompareOp : int32_t { Less, LessEqual, Equal, GreaterEqual, Greater, Last };

// The profile across a fault line.
enum class FaultFunc : int32_t { Step, Linear, SmoothSin, Last };
// Thermal erosion moves material where the drop exceeds the threshold (LandSlippage, and every
// value but PreserveRidges) or where it is below it (PreserveRidges).
enum class ThermoErosionMode : int32_t { LandSlippage, PreserveRidges, Last };

class GenDiamondSquareParams : public kj::ObjectPoolAllocated<GenDiamondSquareParams, 256> {
public:
    virtual ~GenDiamondSquareParams();
    // A fixed 0, so records left at their defaults all carry the same seed.
    int32_t seed = 0;
    float roughness = 0.5f;
    float scale = 2.0f;
};

class GenFaultGenerationParams : public kj::ObjectPoolAllocated<GenFaultGenerationParams, 256> {
public:
    virtual ~GenFaultGenerationParams();
    float scale = 0.15f;
    int32_t iterations = 50;
    float transScale = 14.0f;
    // Linear has the value 1 and is not the enum's first entry, so dropping this initialiser would
    // not be harmless: a zeroed field would mean Step.
    FaultFunc transFunc = FaultFunc::Linear;
    float fillValue = 0.25f;
    bool fill = true;
    bool normalize = true;
};

class GenParticleDepositParams : public kj::ObjectPoolAllocated<GenParticleDepositParams, 256> {
public:
    virtual ~GenParticleDepositParams();
    int32_t islands = 5;
    float particleScale = 0.1f;
    int32_t particles = 1000;
    // Whether to fill is a flag of its own, so 0.0 is an ordinary fill value and does not mean "no
    // fill". GenFaultGenerationParams has the same pair but starts at 0.25.
    float fillValue = 0.0f;
    bool fill = true;
    bool sticky = true;
    bool normalize = true;
};

// Settings for FilterHeat. Its wind fields repeat those of GenMoisturePassParams, but the records
// are independent: turning the wind in one leaves the other as it was.
class GenHeatPassParams : public kj::ObjectPoolAllocated<GenHeatPassParams, 256> {
public:
    virtual ~GenHeatPassParams();
    float baseHeat = 0.5f;
    float heightHeatRatio = 0.25f;
    float windHeatRatio = 0.5f;
    float windAngle = 115.0f;
    float windStrength = 8.0f;
    int32_t windSamples = 4;
    // An int32_t that starts at 1, unlike the bool switches in the other records. Changing its
    // type would also change the type of the registered field.
    int32_t useGradient = 1;
    // From cap to cap the defaults read 0, 0.6, 1, 0.6, 0, the same on both sides of the equator.
    // Changing only one side makes the two halves differ.
    float heatNorthCap = 0.0f;
    float heatNorth = 0.6f;
    float heatEquator = 1.0f;
    float heatSouth = 0.6f;
    float heatSouthCap = 0.0f;
    // Positions grow towards the north. The defaults lie 0.375 either side of the equator: 0.5 +
    // 0.375 = 0.875 and 0.5 - 0.375 = 0.125. Moving one of them past another would reverse that
    // order.
    float posNorth = 0.875f;
    float posEquator = 0.5f;
    float posSouth = 0.125f;
};

class GenMoisturePassParams : public kj::ObjectPoolAllocated<GenMoisturePassParams, 256> {
public:
    virtual ~GenMoisturePassParams();
    // With no value the level is unspecified, which is not the same as a level of 0.0; code
    // reading it has to test for a value first.
    kj::Maybe<float> waterLevel;
    float baseMoisture = 0.7f;
    float heightMoistureRatio = 0.3f;
    int32_t smoothRadius = 32;
    int32_t smoothIterations = 1;
    float windAngle = 115.0f;
    // Differs from the 8.0 of GenHeatPassParams, although the default angle and sample count are
    // equal in both.
    float windStrength = 10.0f;
    int32_t windSamples = 4;
};

class GenWaterErosionParams : public kj::ObjectPoolAllocated<GenWaterErosionParams, 256> {
public:
    virtual ~GenWaterErosionParams();
    float maxErosionDepth = 1.0f;
    float minCollisionErosion = 0.0f;
    float waterFlowRate = 1.0f;
    float waterFlowDampening = 1.0f;
    float maxWaterOutflux = 1.0f;
    float sedimentCapacityConstant = 1.0f;
    float sedimentDissolvingConstant = 0.01f;
    float sedimentDepositionConstant = 0.01f;
    // Evaporation starts at zero, and so does the threshold that goes with it, so both have to be
    // chosen when water is meant to dry up.
    float waterEvaporationConstant = 0.0f;
    float waterEvaporatedThreshold = 0.0f;
    float timeStep = 0.01f;
    // Rain is off by default three times over: the amount runs from 0 to 0, the duration is 0
    // iterations, and no altitude limit is given. Setting only the amount still leaves a duration
    // of zero.
    kj::Vector2<float> rainAmountRange{0.0f, 0.0f};
    kj::Maybe<float> maxRainAltitude;
    int32_t rainDurationInIterations = 0;
    // Rivers follow the same pattern. Both the count and the water amount start at 0, so raising
    // riverCount alone gives rivers with a water amount of 0.
    int32_t riverCount = 0;
    float riverStartHeightThreshold = 0.0f;
    int32_t riverStartRadius = 1;
    int32_t riverStartPositionJitter = 0;
    float riverWaterAmount = 0.0f;
    float maxSoilSoftness = 1.0f;
    float soilSoftening = 0.0f;
    int32_t iterations = 1;
    kj::Color debugWaterColor{0.0f, 0.0f, 1.0f, 1.0f};
    kj::Color debugSedimentColor{1.0f, 0.0f, 0.0f, 1.0f};
    // Terrain, water and sediment each have a scale and an offset for the debug images, and 1 with
    // 0 is neutral for all three.
    float debugTerrainScale = 1.0f;
    float debugTerrainOffset = 0.0f;
    float debugWaterScale = 1.0f;
    float debugWaterOffset = 0.0f;
    float debugSedimentScale = 1.0f;
    float debugSedimentOffset = 0.0f;
    // Three independent flags, all off, so a default record requests no debug images.
    bool debugDumpImages = false;
    bool debugDumpLastImage = false;
    bool debugRemoveDumpedImages = false;
    // A Maybe, so leaving out the digit count stays distinct from asking for 0 digits.
    kj::Maybe<int32_t> debugDumpedImageMaxDigitCount;
};

class GenThermoErosionParams : public kj::ObjectPoolAllocated<GenThermoErosionParams, 256> {
public:
    virtual ~GenThermoErosionParams();
    ThermoErosionMode mode = ThermoErosionMode::LandSlippage;
    // This is the drop that mode compares against: LandSlippage moves material where the drop is
    // above it, PreserveRidges where it is below. Raising it therefore means fewer moves in the
    // first mode and more in the second.
    float heightThreshold = 0.5f;
    float heightThresholdScalePerIteration = 0.5f;
    float heightTransferScale = 0.5f;
    int32_t iterations = 1;
};

// ---- Source and output nodes ---------------------------------------------------------------

class OutputHeight : public GenNode {
    // The macro begins with public:, so run and any fields after it are public even though a class
    // starts out private. Its argument is turned into the text returned by name(). A class copied
    // from another that keeps the old argument still compiles but reports the other class's name,
    // and renaming a class changes the name its nodes go by.
    KJ_GEN_NODE(OutputHeight)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};
class OutputBiome : public GenNode {
    KJ_GEN_NODE(OutputBiome)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};
class LoadImage : public GenNode {
    KJ_GEN_NODE(LoadImage)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    kj::String filename;
};
class LoadBiomeImage : public GenNode {
    KJ_GEN_NODE(LoadBiomeImage)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    kj::String filename;
};
class LoadHeightMap : public GenNode {
    KJ_GEN_NODE(LoadHeightMap)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    kj::String filename;
};
class Output : public GenNode {
    KJ_GEN_NODE(Output)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // An additional name beside the output member of GenNode; setting one does not set the other.
    kj::String outputVariable;
};

// ---- Shapes and edge masks -----------------------------------------------------------------

class GenerateFlat : public GenNode {
    KJ_GEN_NODE(GenerateFlat)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // The plain value applies by default, with both flags false. The flags are separate bools, so
    // the type does not prevent both from being true at once.
    float value = 0.0f;
    bool useBeachHeightAsValue = false;
    bool useWaterHeightAsValue = false;
};
class GenerateRadialGradient : public GenNode {
    KJ_GEN_NODE(GenerateRadialGradient)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // Held by value, so the node owns its settings and no other node sees changes made to them.
    GenRadialGradientParams params;
};
class GenerateDiamondSquare : public GenNode {
    KJ_GEN_NODE(GenerateDiamondSquare)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenDiamondSquareParams paramsDiamond;
};
class GenerateFaultGeneration : public GenNode {
    KJ_GEN_NODE(GenerateFaultGeneration)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenFaultGenerationParams params;
};
class GenerateParticleDeposit : public GenNode {
    KJ_GEN_NODE(GenerateParticleDeposit)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenParticleDepositParams params;
};
class GenerateNoise : public GenNode {
    KJ_GEN_NODE(GenerateNoise)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenNoiseParams params;
};
class GenerateEdgeMask : public GenNode {
    KJ_GEN_NODE(GenerateEdgeMask)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenEdgeMaskParams params;
};
class GenerateEdgeMaskFixedStep : public GenNode {
    KJ_GEN_NODE(GenerateEdgeMaskFixedStep)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenEdgeMaskParams params;
};

// ---- Filters -------------------------------------------------------------------------------

class FilterNormalize : public GenNode {
    // No settings of its own: two nodes of this class differ only in what GenNode holds, such as
    // input, output and resolution.
    KJ_GEN_NODE(FilterNormalize)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};
class FilterRefit : public GenNode {
    KJ_GEN_NODE(FilterRefit)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};
class FilterInvert : public GenNode {
    KJ_GEN_NODE(FilterInvert)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};
class FilterClip : public GenNode {
    KJ_GEN_NODE(FilterClip)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    float clipRangeMin = 0.0f;
    float clipRangeMax = 1.0f;
};
class FilterCurves : public GenNode {
    KJ_GEN_NODE(FilterCurves)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // The source segments adjoin, 0 to 0.4, 0.4 to 0.6 and 0.6 to 1, so together they cover 0 to
    // 1. The target segments do not: 0 to 0.25, 0.45 to 0.55 and 0.75 to 1 leave gaps from 0.25 to
    // 0.45 and from 0.55 to 0.75. The boundaries are separate fields, so moving one between a and
    // b means changing both aSourceMax and bSourceMin.
    float aSourceMin = 0.0f, aSourceMax = 0.4f, aTargetMin = 0.0f, aTargetMax = 0.25f;
    float bSourceMin = 0.4f, bSourceMax = 0.6f, bTargetMin = 0.45f, bTargetMax = 0.55f;
    float cSourceMin = 0.6f, cSourceMax = 1.0f, cTargetMin = 0.75f, cTargetMax = 1.0f;
};
class FilterBoxBlur : public GenNode {
    KJ_GEN_NODE(FilterBoxBlur)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    int32_t iterations = 1;
    // Fractional radii can be given here, whereas smoothRadius in GenMoisturePassParams is a whole
    // number.
    float radius = 1.0f;
};
class FilterDistort : public GenNode {
    KJ_GEN_NODE(FilterDistort)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    float strength = 10.0f;
};
class FilterWaterLayer : public GenNode {
    KJ_GEN_NODE(FilterWaterLayer)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    kj::Maybe<float> waterLevel;
};
class FilterTerrainLayer : public GenNode {
    KJ_GEN_NODE(FilterTerrainLayer)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    float softness = 0.0f;
    float height = 1.0f;
};
class FilterShoreOffset : public GenNode {
    KJ_GEN_NODE(FilterShoreOffset)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // The two distances are set independently and both start at 0, so the offset can reach further
    // on one side of the shore than on the other.
    float distanceAbove = 0.0f;
    float distanceBelow = 0.0f;
};

class FilterErosion : public GenNode {
    KJ_GEN_NODE(FilterErosion)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // Both records are always present, and each starts with 1 iteration; there is no separate flag
    // here to switch one kind of erosion off.
    GenWaterErosionParams waterErosionParams;
    GenThermoErosionParams thermoErosionParams;
};
class FilterHeat : public GenNode {
    KJ_GEN_NODE(FilterHeat)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenHeatPassParams params;
};
class FilterMoisture : public GenNode {
    KJ_GEN_NODE(FilterMoisture)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenMoisturePassParams params;
};

// ---- Biomes --------------------------------------------------------------------------------

class FilterBiome : public GenNode {
    KJ_GEN_NODE(FilterBiome)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenBiomePassParams params;
};
class FilterBiomeSelect : public GenNode {
    KJ_GEN_NODE(FilterBiomeSelect)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    GenBiomeSelectParams params;
};
class FilterBiomeWater : public GenNode {
    KJ_GEN_NODE(FilterBiomeWater)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    kj::Maybe<float> waterLevel;
    // The one string in this header with an initialiser. A node that does not set it refers to a
    // biome called Beach, so the name has to be changed where the biomes are called something
    // else.
    kj::String beachBiome{"Beach"};
    float beachThreshold = 0.05f;
};

// ---- Mixes and morphology ------------------------------------------------------------------

class MixSelectCompare : public GenNode {
    KJ_GEN_NODE(MixSelectCompare)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // Less is also the enum's zero value, so a zeroed field and a default one mean the same
    // operator.
    GenMixSelectCompareOp operation = GenMixSelectCompareOp::Less;
};
class DilateImage : public GenNode {
    KJ_GEN_NODE(DilateImage)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    int32_t iterations = 1;
};
class ShrinkImage : public GenNode {
    KJ_GEN_NODE(ShrinkImage)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    int32_t iterations = 1;
};
class MixHills : public GenNode {
    KJ_GEN_NODE(MixHills)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // Both ends are 0, a transition without width. Code that divides by the width of this range
    // has to allow for zero.
    kj::Vector2<float> hillTransitionRange{0.0f, 0.0f};
    float hillHeight = 1.0f;
};
class MixAdditive : public GenNode {
    KJ_GEN_NODE(MixAdditive)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    // A strength of 1 is the neutral factor, and multiplyStrength below starts the same way.
    float additiveStrength = 1.0f;
};
class MixMultiply : public GenNode {
    KJ_GEN_NODE(MixMultiply)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
    float multiplyStrength = 1.0f;
};
class MixAlphaBlend : public GenNode {
    KJ_GEN_NODE(MixAlphaBlend)
    void run(GenNodeContext& context, uint32_t seed, WorldMap& map) override;
};

// ---- The terrain configuration -------------------------------------------------------------

// A continent's terrain: the node list in run order.
class GenTerrainParams : public kj::ObjectPoolAllocated<GenTerrainParams, 256> {
public:
    // Has to be written out, because declaring the copy constructor stops C++ from supplying a
    // default one.
    GenTerrainParams() = default;
    // A copy takes the nodes: the source keeps as many empty entries.
    GenTerrainParams(const GenTerrainParams& other);
    // Assignment empties the source's entries just as copying does, so passing or returning this
    // record by value can move the nodes along; use a reference where the owner should keep them.
    GenTerrainParams& operator=(const GenTerrainParams& other);
    virtual ~GenTerrainParams();
    // Entries are pointers because nodes are of many derived classes; storing GenNode by value
    // would slice off their settings and their run. After the list has been copied elsewhere the
    // entries remain but are empty, so a loop over it has to check each one before use.
    kj::Array<kj::AutoPtr<GenNode>> nodes;
    float biomeNoiseScale = 0.0f;
};

// Every record, enum and node class in this header has one declaration in this block, paired with
// a registration in GenNodeTypes.cpp. A type added to only one of the two places leaves the pair
// incomplete.
KJ_DECLARE_CLASS(GenRadialGradientParams);
KJ_DECLARE_CLASS(GenNoiseParams);
KJ_DECLARE_CLASS(GenEdgeMaskBrush);
KJ_DECLARE_CLASS(GenEdgeMaskParams);
KJ_DECLARE_CLASS(GenEdgeMaskFixedStepBrush);
KJ_DECLARE_CLASS(GenEdgeMaskFixedStepParams);
KJ_DECLARE_CLASS(GenBiomeSelectRange);
KJ_DECLARE_CLASS(GenBiomeSelectParams);
KJ_DECLARE_CLASS(GenBiomePassParams);
// Enums use their own macro here, matching KJ_REGISTER_ENUM on the other side.
KJ_DECLARE_ENUM(GenMixSelectCompareOp);
KJ_DECLARE_ENUM(FaultFunc);
KJ_DECLARE_ENUM(ThermoErosionMode);
KJ_DECLARE_CLASS(GenDiamondSquareParams);
KJ_DECLARE_CLASS(GenFaultGenerationParams);
KJ_DECLARE_CLASS(GenParticleDepositParams);
KJ_DECLARE_CLASS(GenHeatPassParams);
KJ_DECLARE_CLASS(GenMoisturePassParams);
KJ_DECLARE_CLASS(GenWaterErosionParams);
KJ_DECLARE_CLASS(GenThermoErosionParams);
// From here on come the node classes. Their order differs from that of the registrations, so
// compare the two lists by name and not by position.
KJ_DECLARE_CLASS(GenerateDiamondSquare);
KJ_DECLARE_CLASS(GenerateFaultGeneration);
KJ_DECLARE_CLASS(GenerateParticleDeposit);
KJ_DECLARE_CLASS(FilterErosion);
KJ_DECLARE_CLASS(FilterHeat);
KJ_DECLARE_CLASS(FilterMoisture);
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
// The terrain record closes the list. Through its nodes field, one reflected object reaches every
// node of a terrain and their nested records.
KJ_DECLARE_CLASS(GenTerrainParams);
