/*
 * Registers the road pass's settings and the ribbon vertex with the reflection system, and defines
 * the virtual destructors of the two settings records. A field has to be listed here to be part of
 * its class's registration.
 */
#include "worldgen/RoadPassParams.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/render/VertexLayout.h"

GenRoadPassBrushPass::~GenRoadPassBrushPass() = default;
GenRoadPassParams::~GenRoadPassParams() = default;

KJ_REGISTER_CLASS(GenRoadPassBrushPass, kj::RTTINoParent,
                  KJ_FIELD(brushes),
                  KJ_FIELD(brushStep),
                  KJ_FIELD(opacityRange),
                  KJ_FIELD(sizeMetersRange));

KJ_REGISTER_CLASS(GenRoadPassParams, kj::RTTINoParent,
                  KJ_FIELD(waterOffset),
                  KJ_FIELD(roadMaskBlurRadius),
                  KJ_FIELD(brushPasses),
                  KJ_FIELD(debugDumpOutput),
                  KJ_FIELD(isEnabled));

// The attached attribute gives position the vertex attribute name a_position.
KJ_REGISTER_CLASS(RoadVertex, kj::RTTINoParent, KJ_FIELD(position, new kj::ReflectVertexAttribute("a_position", false)));
