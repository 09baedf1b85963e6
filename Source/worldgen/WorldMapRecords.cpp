/*
 * Lists which members of the road, area and landmark records go through reflection. A member left
 * out is not archived, so it must be set again after a load.
 */
#include "worldgen/WorldMapRecords.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenLandmarkParams.h"

WorldMapRoadConnection::~WorldMapRoadConnection() = default;

// A link is a pair of indices, so removing or reordering roads or points means renumbering the
// connections that refer to them.
KJ_REGISTER_CLASS(WorldMapRoadConnection, kj::RTTINoParent,
                  KJ_FIELD(roadIndex),
                  KJ_FIELD(pointIndex));

KJ_REGISTER_CLASS(WorldMapRoadPoint, kj::RTTINoParent,
                  KJ_FIELD(position),
                  KJ_FIELD(connections));

KJ_REGISTER_CLASS(WorldMapRoad, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(biome),
                  KJ_FIELD(startLandmark),
                  KJ_FIELD(endLandmark),
                  KJ_FIELD(startPortal),
                  KJ_FIELD(endPortal),
                  KJ_FIELD(isGenerated),
                  KJ_FIELD(hasLandmarkAtBothEnds),
                  KJ_FIELD(width),
                  KJ_FIELD(depth),
                  KJ_FIELD(points));

KJ_REGISTER_CLASS(WorldMapArea, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(displayName),
                  KJ_FIELD(points),
                  KJ_FIELD(minZ),
                  KJ_FIELD(maxZ));

// The parameter pointers are left out; WorldMap::linkLandmarkParams finds them again from
// landmarkId, so that id must keep its file name part.
KJ_REGISTER_CLASS(WorldMapLandmark, kj::RTTINoParent,
                  KJ_FIELD(landmarkId),
                  KJ_FIELD(areaWU),
                  KJ_FIELD(baseObjectZ),
                  KJ_FIELD(heightMapOpacitySizeMultiplier),
                  KJ_FIELD(rotation),
                  KJ_FIELD(spawnedEntities));
