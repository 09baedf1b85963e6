/*
 * Registers the map records for reflection, then relies on that to parse the map config and to
 * build the two vertex layouts. The layouts come from the registered types, not from the structs
 * themselves, so a new vertex field needs an entry here too.
 */
#include "ui/MapConfig.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/render/VertexLayout.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"

#include <cstddef>

MapConfig::~MapConfig() = default;

KJ_REGISTER_CLASS(MapLandmarkDesc, kj::RTTINoParent, KJ_FIELD(mapMarkerName), KJ_FIELD(fontName), KJ_FIELD(fontColor),
                  KJ_FIELD(fontSize), KJ_FIELD(appearsAtZoomLevel), KJ_FIELD(positionOffset));
KJ_REGISTER_CLASS(MapConfig, kj::RTTINoParent, KJ_FIELD(landmarks));
// The instance record passes true for its attributes, the quad corner below passes false.
KJ_REGISTER_CLASS(MapMarkerVertex, kj::RTTINoParent,
                  KJ_FIELD(positionAndSize, new kj::ReflectVertexAttribute("a_positionAndSize", true)),
                  KJ_FIELD(texCoord0, new kj::ReflectVertexAttribute("a_texCoord0", true)),
                  KJ_FIELD(color, new kj::ReflectVertexAttribute("a_color", true)));
KJ_REGISTER_CLASS(BillboardVertex, kj::RTTINoParent,
                  KJ_FIELD(corner, new kj::ReflectVertexAttribute("a_corner", false)));

// Four floats take 16 bytes and four 16-bit values 8 more, so color starts at 24; a reordered
// field stops the build.
static_assert(offsetof(MapMarkerVertex, texCoord0) == 16 && offsetof(MapMarkerVertex, color) == 24);

void readMapConfig(MapConfig& config, const char* path)
{
    ConfigParser parser(path, mountDataArchive());
    parser.parse(&config);
}

kj::SharedPtr<kj::VertexLayout> mapMarkerVertexLayout()
{
    // Built on the first call; later calls return the same layout.
    static const kj::SharedPtr<kj::VertexLayout> layout =
        kj::createGeometryFromVertexType(*kj::typeOf<MapMarkerVertex>());
    return layout;
}

kj::SharedPtr<kj::VertexLayout> billboardVertexLayout()
{
    static const kj::SharedPtr<kj::VertexLayout> layout =
        kj::createGeometryFromVertexType(*kj::typeOf<BillboardVertex>());
    return layout;
}
