// Reflection of the generator node classes and their records, in registration order.
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/OwnedListType.h"

// Supplies what the generator classes need outside the header and describes them to reflection.
// The terrain record's copies hand over its nodes instead of duplicating them. A GenNode pointer
// leads through virtual getType to its class's type object, whose registered fields are what
// generic code can reach. Records register without a parent; nodes register under GenNode, where
// input, output and resolution are registered once for them all. The lists run parallel to the
// header, so a new node class needs its class and KJ_DECLARE_CLASS there, and its getType and
// KJ_REGISTER_CLASS here.
GenDiamondSquareParams::~GenDiamondSquareParams() = default;
// Since these destructors are declared in their classes, C++ adds no implicit move operations to
// the records, and even a temporary record is passed on through the copy constructor. Defaulting
// them here keeps the teardown of strings and arrays compiled in one place.
GenFaultGenerationParams::~GenFaultGenerationParams() = default;
GenParticleDepositParams::~GenParticleDepositParams() = default;
GenHeatPassParams::~GenHeatPassParams() = default;
GenMoisturePassParams::~GenMoisturePassParams() = default;
GenWaterErosionParams::~GenWaterErosionParams() = default;
GenThermoErosionParams::~GenThermoErosionParams() = default;
GenRadialGradientParams::~GenRadialGradientParams() = default;
GenNoiseParams::~GenNoiseParams() = default;
GenEdgeMaskBrush::~GenEdgeMaskBrush() = default;
GenEdgeMaskParams::~GenEdgeMaskParams() = default;
GenEdgeMaskFixedStepBrush::~GenEdgeMaskFixedStepBrush() = default;
GenEdgeMaskFixedStepParams::~GenEdgeMaskFixedStepParams() = default;
GenBiomeSelectRange::~GenBiomeSelectRange() = default;
GenBiomeSelectParams::~GenBiomeSelectParams() = default;
GenBiomePassParams::~GenBiomePassParams() = default;
// Destroying the record destroys its list and the nodes the list still owns. After a copy has
// taken the nodes, the source's entries are empty and own nothing.
GenTerrainParams::~GenTerrainParams() = default;

// The scale is copied as a plain value, while nodes starts empty and is filled in the body. If
// other holds three nodes, the new record ends with those three, and other keeps three empty
// entries and its scale. A second copy from the same source therefore receives no nodes, so only
// the latest holder in a chain of copies can run the terrain.
GenTerrainParams::GenTerrainParams(const GenTerrainParams& other) : biomeNoiseScale(other.biomeNoiseScale)
{
    // The source arrives as const but has to be changed, hence the cast. The object behind other
    // must not itself be defined const, because modifying such an object is undefined behaviour,
    // and no other thread may be reading its list meanwhile.
    moveOwnedList(nodes, const_cast<GenTerrainParams&>(other).nodes);
}

// Does for an existing record what the copy constructor does for a new one. It also serves
// assignment from temporaries, because the declared copy operations keep C++ from adding move
// versions.
GenTerrainParams& GenTerrainParams::operator=(const GenTerrainParams& other)
{
    // Code that still needs other's nodes has to use them before this point; afterwards other only
    // tells how many there were.
    moveOwnedList(nodes, const_cast<GenTerrainParams&>(other).nodes);
    biomeNoiseScale = other.biomeNoiseScale;
    return *this;
}

// The type object of a node class, for GenNode::getType.
#define KJ_GEN_NODE_TYPE(Class)                                                                                        \
    const kj::RTTITypeClass* Class::getType() const { return kj::typeOf<Class>(); }

// Each line defines the getType that KJ_GEN_NODE declared in the class, and takes no semicolon
// because the macro expands to a whole function. A class left out of this list compiles but fails
// to link. Under the Itanium C++ ABI getType is also the first non-inline virtual of a node class,
// so the linker may report a missing vtable instead of a missing getType.
KJ_GEN_NODE_TYPE(OutputHeight)
KJ_GEN_NODE_TYPE(OutputBiome)
KJ_GEN_NODE_TYPE(LoadImage)
KJ_GEN_NODE_TYPE(LoadBiomeImage)
KJ_GEN_NODE_TYPE(LoadHeightMap)
KJ_GEN_NODE_TYPE(GenerateFlat)
KJ_GEN_NODE_TYPE(GenerateRadialGradient)
KJ_GEN_NODE_TYPE(GenerateNoise)
KJ_GEN_NODE_TYPE(GenerateEdgeMask)
KJ_GEN_NODE_TYPE(GenerateEdgeMaskFixedStep)
KJ_GEN_NODE_TYPE(FilterNormalize)
KJ_GEN_NODE_TYPE(FilterRefit)
KJ_GEN_NODE_TYPE(FilterInvert)
KJ_GEN_NODE_TYPE(FilterClip)
KJ_GEN_NODE_TYPE(FilterCurves)
KJ_GEN_NODE_TYPE(FilterBoxBlur)
KJ_GEN_NODE_TYPE(FilterDistort)
KJ_GEN_NODE_TYPE(FilterBiome)
KJ_GEN_NODE_TYPE(FilterBiomeSelect)
KJ_GEN_NODE_TYPE(FilterBiomeWater)
KJ_GEN_NODE_TYPE(FilterWaterLayer)
KJ_GEN_NODE_TYPE(FilterTerrainLayer)
KJ_GEN_NODE_TYPE(FilterShoreOffset)
KJ_GEN_NODE_TYPE(MixSelectCompare)
KJ_GEN_NODE_TYPE(DilateImage)
KJ_GEN_NODE_TYPE(ShrinkImage)
KJ_GEN_NODE_TYPE(MixHills)
KJ_GEN_NODE_TYPE(MixAdditive)
KJ_GEN_NODE_TYPE(MixMultiply)
KJ_GEN_NODE_TYPE(MixAlphaBlend)
KJ_GEN_NODE_TYPE(Output)
KJ_GEN_NODE_TYPE(GenerateDiamondSquare)
KJ_GEN_NODE_TYPE(GenerateFaultGeneration)
KJ_GEN_NODE_TYPE(GenerateParticleDeposit)
KJ_GEN_NODE_TYPE(FilterErosion)
KJ_GEN_NODE_TYPE(FilterHeat)
KJ_GEN_NODE_TYPE(FilterMoisture)
KJ_REGISTER_ENUM(FaultFunc, KJ_ENUM_VALUE(Step), KJ_ENUM_VALUE(Linear), KJ_ENUM_VALUE(SmoothSin), KJ_ENUM_VALUE(Last));
// Last is registered beside the real modes, so reflected data can name it too; in that case it
// behaves like LandSlippage, as every value but PreserveRidges does. A new mode needs an
// enumerator before Last and its own KJ_ENUM_VALUE here, or it has a number but no registered
// name.
KJ_REGISTER_ENUM(ThermoErosionMode, KJ_ENUM_VALUE(LandSlippage), KJ_ENUM_VALUE(PreserveRidges), KJ_ENUM_VALUE(Last));

// The names follow the enum's numeric order, from 0 for Less to 4 for Greater, with Last at 5.
KJ_REGISTER_ENUM(GenMixSelectCompareOp, KJ_ENUM_VALUE(Less), KJ_ENUM_VALUE(LessEqual), KJ_ENUM_VALUE(Equal),
                 KJ_ENUM_VALUE(GreaterEqual), KJ_ENUM_VALUE(Greater), KJ_ENUM_VALUE(Last));

// Generic code knows a record only through such a list. A member added to the class without a
// KJ_FIELD line still works in C++, but text cannot set it and it stays at its in-class default.
// The pool base class is not reflected, which is why the parent is RTTINoParent.
KJ_REGISTER_CLASS(GenRadialGradientParams, kj::RTTINoParent,
                  KJ_FIELD(iterations),
                  KJ_FIELD(centerRange),
                  KJ_FIELD(radiusRange),
                  KJ_FIELD(valueFar),
                  KJ_FIELD(valueNear),
                  KJ_FIELD(pow));

// Pattern and value each have a scale, an offset and an adjust. The pattern's scale and offset are
// two-component vectors and can differ per axis, while the value's are single floats.
KJ_REGISTER_CLASS(GenNoiseParams, kj::RTTINoParent,
                  KJ_FIELD(patternScale),
                  KJ_FIELD(patternOffset),
                  KJ_FIELD(valueScale),
                  KJ_FIELD(valueOffset),
                  KJ_FIELD(iterations),
                  KJ_FIELD(patternAdjust),
                  KJ_FIELD(valueAdjust));

// Has the same two fields as GenEdgeMaskFixedStepBrush, yet the two are unrelated types: a field
// wanted in both has to be added and registered twice.
KJ_REGISTER_CLASS(GenEdgeMaskBrush, kj::RTTINoParent,
                  KJ_FIELD(filename),
                  KJ_FIELD(sizeMetersRange));

// The brushes array needs a type object for its element class as well, which the registration just
// above provides.
KJ_REGISTER_CLASS(GenEdgeMaskParams, kj::RTTINoParent,
                  KJ_FIELD(pointsPerEdge),
                  KJ_FIELD(stampCorners),
                  KJ_FIELD(brushes));

KJ_REGISTER_CLASS(GenEdgeMaskFixedStepBrush, kj::RTTINoParent,
                  KJ_FIELD(filename),
                  KJ_FIELD(sizeMetersRange));

// There is no stampCorners here, so settings written for GenEdgeMaskParams do not all carry over
// to this record.
KJ_REGISTER_CLASS(GenEdgeMaskFixedStepParams, kj::RTTINoParent,
                  KJ_FIELD(pointsPerEdge),
                  KJ_FIELD(brushes));

// Reflection sees biome as plain text, so a misspelt biome name still makes a well-formed rule.
KJ_REGISTER_CLASS(GenBiomeSelectRange, kj::RTTINoParent,
                  KJ_FIELD(biome),
                  KJ_FIELD(range));

KJ_REGISTER_CLASS(GenBiomeSelectParams, kj::RTTINoParent,
                  KJ_FIELD(rules),
                  KJ_FIELD(debugDumpOutput));

// Sixteen separate fields, grouped by heat with moisture running from arid to wet inside each
// group: warmMoist is the third of the third group, so the eleventh. One more class on either axis
// means four more members in the header and four more lines here.
KJ_REGISTER_CLASS(GenBiomePassParams, kj::RTTINoParent,
                  KJ_FIELD(coldArid),
                  KJ_FIELD(coldDry),
                  KJ_FIELD(coldMoist),
                  KJ_FIELD(coldWet),
                  KJ_FIELD(coolArid),
                  KJ_FIELD(coolDry),
                  KJ_FIELD(coolMoist),
                  KJ_FIELD(coolWet),
                  KJ_FIELD(warmArid),
                  KJ_FIELD(warmDry),
                  KJ_FIELD(warmMoist),
                  KJ_FIELD(warmWet),
                  KJ_FIELD(hotArid),
                  KJ_FIELD(hotDry),
                  KJ_FIELD(hotMoist),
                  KJ_FIELD(hotWet));

// This seed is a setting of the record, separate from the seed argument that a node's run
// receives.
KJ_REGISTER_CLASS(GenDiamondSquareParams, kj::RTTINoParent,
                  KJ_FIELD(seed),
                  KJ_FIELD(roughness),
                  KJ_FIELD(scale));

// transFunc has an enum type, so FaultFunc is registered as well, which gives its values names
// besides their numbers.
KJ_REGISTER_CLASS(GenFaultGenerationParams, kj::RTTINoParent,
                  KJ_FIELD(scale),
                  KJ_FIELD(iterations),
                  KJ_FIELD(transScale),
                  KJ_FIELD(transFunc),
                  KJ_FIELD(fillValue),
                  KJ_FIELD(fill),
                  KJ_FIELD(normalize));

KJ_REGISTER_CLASS(GenParticleDepositParams, kj::RTTINoParent,
                  KJ_FIELD(islands),
                  KJ_FIELD(particleScale),
                  KJ_FIELD(particles),
                  KJ_FIELD(fillValue),
                  KJ_FIELD(fill),
                  KJ_FIELD(sticky),
                  KJ_FIELD(normalize));

// The heat values run from the north cap to the south cap, five in all, but only three positions
// exist: the caps have a heat and no position of their own.
KJ_REGISTER_CLASS(GenHeatPassParams, kj::RTTINoParent,
                  KJ_FIELD(baseHeat),
                  KJ_FIELD(heightHeatRatio),
                  KJ_FIELD(windHeatRatio),
                  KJ_FIELD(windAngle),
                  KJ_FIELD(windStrength),
                  KJ_FIELD(windSamples),
                  KJ_FIELD(useGradient),
                  KJ_FIELD(heatNorthCap),
                  KJ_FIELD(heatNorth),
                  KJ_FIELD(heatEquator),
                  KJ_FIELD(heatSouth),
                  KJ_FIELD(heatSouthCap),
                  KJ_FIELD(posNorth),
                  KJ_FIELD(posEquator),
                  KJ_FIELD(posSouth));

// waterLevel is a Maybe, so its reflected type has to carry "no value" as a state distinct from
// 0.0.
KJ_REGISTER_CLASS(GenMoisturePassParams, kj::RTTINoParent,
                  KJ_FIELD(waterLevel),
                  KJ_FIELD(baseMoisture),
                  KJ_FIELD(heightMoistureRatio),
                  KJ_FIELD(smoothRadius),
                  KJ_FIELD(smoothIterations),
                  KJ_FIELD(windAngle),
                  KJ_FIELD(windStrength),
                  KJ_FIELD(windSamples));

// The order is that of the header: erosion and flow, sediment, evaporation, rain, rivers, soil,
// then debug output. The debug settings are registered like the others, so they are copied and
// archived with the record.
KJ_REGISTER_CLASS(GenWaterErosionParams, kj::RTTINoParent,
                  KJ_FIELD(maxErosionDepth),
                  KJ_FIELD(minCollisionErosion),
                  KJ_FIELD(waterFlowRate),
                  KJ_FIELD(waterFlowDampening),
                  KJ_FIELD(maxWaterOutflux),
                  KJ_FIELD(sedimentCapacityConstant),
                  KJ_FIELD(sedimentDissolvingConstant),
                  KJ_FIELD(sedimentDepositionConstant),
                  KJ_FIELD(waterEvaporationConstant),
                  KJ_FIELD(waterEvaporatedThreshold),
                  KJ_FIELD(timeStep),
                  KJ_FIELD(rainAmountRange),
                  KJ_FIELD(maxRainAltitude),
                  KJ_FIELD(rainDurationInIterations),
                  KJ_FIELD(riverCount),
                  KJ_FIELD(riverStartHeightThreshold),
                  KJ_FIELD(riverStartRadius),
                  KJ_FIELD(riverStartPositionJitter),
                  KJ_FIELD(riverWaterAmount),
                  KJ_FIELD(maxSoilSoftness),
                  KJ_FIELD(soilSoftening),
                  KJ_FIELD(iterations),
                  KJ_FIELD(debugWaterColor),
                  KJ_FIELD(debugSedimentColor),
                  KJ_FIELD(debugTerrainScale),
                  KJ_FIELD(debugTerrainOffset),
                  KJ_FIELD(debugWaterScale),
                  KJ_FIELD(debugWaterOffset),
                  KJ_FIELD(debugSedimentScale),
                  KJ_FIELD(debugSedimentOffset),
                  KJ_FIELD(debugDumpImages),
                  KJ_FIELD(debugDumpLastImage),
                  KJ_FIELD(debugRemoveDumpedImages),
                  KJ_FIELD(debugDumpedImageMaxDigitCount));

KJ_REGISTER_CLASS(GenThermoErosionParams, kj::RTTINoParent,
                  KJ_FIELD(mode),
                  KJ_FIELD(heightThreshold),
                  KJ_FIELD(heightThresholdScalePerIteration),
                  KJ_FIELD(heightTransferScale),
                  KJ_FIELD(iterations));

// The type object for nodes comes from the TypeGetter specialisation for an array of AutoPtr to
// GenNode, built by makeOwnedListType. A reflected copy of the list thus takes the nodes, in line
// with this record's own copy operations.
KJ_REGISTER_CLASS(GenTerrainParams, kj::RTTINoParent,
                  KJ_FIELD(nodes),
                  KJ_FIELD(biomeNoiseScale));

// A node without fields of its own still has to be registered, because the type object is what
// lets a node list name the class and generic code create it.
KJ_REGISTER_CLASS(OutputHeight, GenNode);

KJ_REGISTER_CLASS(OutputBiome, GenNode);

// The load nodes share no base below GenNode, so a setting meant for all of them has to be added
// to each class and each registration.
KJ_REGISTER_CLASS(LoadImage, GenNode,
                  KJ_FIELD(filename));

KJ_REGISTER_CLASS(LoadBiomeImage, GenNode,
                  KJ_FIELD(filename));

KJ_REGISTER_CLASS(LoadHeightMap, GenNode,
                  KJ_FIELD(filename));

KJ_REGISTER_CLASS(GenerateFlat, GenNode,
                  KJ_FIELD(value),
                  KJ_FIELD(useBeachHeightAsValue),
                  KJ_FIELD(useWaterHeightAsValue));

// The settings sit one level down: pow belongs to the params record, not to the node itself.
KJ_REGISTER_CLASS(GenerateRadialGradient, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(GenerateNoise, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(GenerateEdgeMask, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(GenerateEdgeMaskFixedStep, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(FilterNormalize, GenNode);

KJ_REGISTER_CLASS(FilterRefit, GenNode);

KJ_REGISTER_CLASS(FilterInvert, GenNode);

KJ_REGISTER_CLASS(FilterClip, GenNode,
                  KJ_FIELD(clipRangeMin),
                  KJ_FIELD(clipRangeMax));

// Three segments, a, b and c, each given as source minimum and maximum, then target minimum and
// maximum.
KJ_REGISTER_CLASS(FilterCurves, GenNode,
                  KJ_FIELD(aSourceMin),
                  KJ_FIELD(aSourceMax),
                  KJ_FIELD(aTargetMin),
                  KJ_FIELD(aTargetMax),
                  KJ_FIELD(bSourceMin),
                  KJ_FIELD(bSourceMax),
                  KJ_FIELD(bTargetMin),
                  KJ_FIELD(bTargetMax),
                  KJ_FIELD(cSourceMin),
                  KJ_FIELD(cSourceMax),
                  KJ_FIELD(cTargetMin),
                  KJ_FIELD(cTargetMax));

KJ_REGISTER_CLASS(FilterBoxBlur, GenNode,
                  KJ_FIELD(iterations),
                  KJ_FIELD(radius));

KJ_REGISTER_CLASS(FilterDistort, GenNode,
                  KJ_FIELD(strength));

// FilterBiomeSelect also calls its field params but holds a different record, so the node's class
// decides which keys are valid inside it.
KJ_REGISTER_CLASS(FilterBiome, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(FilterBiomeSelect, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(FilterBiomeWater, GenNode,
                  KJ_FIELD(waterLevel),
                  KJ_FIELD(beachBiome),
                  KJ_FIELD(beachThreshold));

KJ_REGISTER_CLASS(FilterWaterLayer, GenNode,
                  KJ_FIELD(waterLevel));

KJ_REGISTER_CLASS(FilterTerrainLayer, GenNode,
                  KJ_FIELD(softness),
                  KJ_FIELD(height));

KJ_REGISTER_CLASS(FilterShoreOffset, GenNode,
                  KJ_FIELD(distanceAbove),
                  KJ_FIELD(distanceBelow));

KJ_REGISTER_CLASS(MixSelectCompare, GenNode,
                  KJ_FIELD(operation));

KJ_REGISTER_CLASS(DilateImage, GenNode,
                  KJ_FIELD(iterations));

KJ_REGISTER_CLASS(ShrinkImage, GenNode,
                  KJ_FIELD(iterations));

KJ_REGISTER_CLASS(MixHills, GenNode,
                  KJ_FIELD(hillTransitionRange),
                  KJ_FIELD(hillHeight));

KJ_REGISTER_CLASS(MixAdditive, GenNode,
                  KJ_FIELD(additiveStrength));

KJ_REGISTER_CLASS(MixMultiply, GenNode,
                  KJ_FIELD(multiplyStrength));

KJ_REGISTER_CLASS(MixAlphaBlend, GenNode);

// outputVariable is a separate member from the output field inherited from GenNode, and both can
// be set on this node.
KJ_REGISTER_CLASS(Output, GenNode,
                  KJ_FIELD(outputVariable));

// The record is registered as paramsDiamond, not params as on the other nodes with a single
// record, so settings under the usual key do not match this field.
KJ_REGISTER_CLASS(GenerateDiamondSquare, GenNode,
                  KJ_FIELD(paramsDiamond));

KJ_REGISTER_CLASS(GenerateFaultGeneration, GenNode,
                  KJ_FIELD(params));

KJ_REGISTER_CLASS(GenerateParticleDeposit, GenNode,
                  KJ_FIELD(params));

// The water and thermal settings are two records side by side, each with its own iterations, so
// the two counts are set separately.
KJ_REGISTER_CLASS(FilterErosion, GenNode,
                  KJ_FIELD(waterErosionParams),
                  KJ_FIELD(thermoErosionParams));

KJ_REGISTER_CLASS(FilterHeat, GenNode,
                  KJ_FIELD(params));

// The water level is reached through params here, whereas FilterWaterLayer and FilterBiomeWater
// hold waterLevel directly on the node.
KJ_REGISTER_CLASS(FilterMoisture, GenNode,
                  KJ_FIELD(params));

