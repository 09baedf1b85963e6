#pragma once
// The map screen's records: "Config/Map.txt" (MapConfig: per landmark kind, the labels drawn at
// every landmark of that kind), the per-icon instance vertex of the map's one instanced icon draw
// (MapMarkerVertex, 40 bytes) and the corner vertex of the icon quad (BillboardVertex).
//
//   MapConfig config;
//   readMapConfig(config, "Mods/Trevinor/Config/Map.txt");  // kj::Exception on a bad file
//   for (const MapLandmarkDesc& label : *config.landmarks.find(kind)) ...
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {
struct VertexLayout;
}

// One label drawn at every landmark of a kind.
struct MapLandmarkDesc {
    kj::String mapMarkerName;                       // empty: the landmark's own name
    kj::String fontName;                            // no loaded font: the current one stays
    kj::RGBA fontColor{255, 255, 255, 255};         // its alpha is not used
    float fontSize = 10.0f;                         // for a window 720 pixels high
    float appearsAtZoomLevel = 1.0f;                // fully shown up to this view size, gone 0.1 later
    kj::Vector2<float> positionOffset{0.0f, 0.0f};  // map cells, y up
};

struct MapConfig : public kj::ObjectPoolAllocated<MapConfig, 256> {
    MapConfig() = default;
    MapConfig(const MapConfig&) = default;
    MapConfig& operator=(const MapConfig&) = default;
    virtual ~MapConfig();

    // Keyed by landmark kind, compared exactly.
    kj::Hash<kj::String, kj::Array<MapLandmarkDesc>> landmarks;
};

// One map icon of the instanced draw.
struct MapMarkerVertex {
    kj::Vector4<float> positionAndSize{0.0f, 0.0f, 0.0f, 0.0f}; // centre x, y in window pixels, 0, size
    kj::Vector4<uint16_t> texCoord0{0, 0, 0, 0};                // atlas scale x, y, offset x, y (x 65536)
    kj::Vector4<float> color{0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MapMarkerVertex) == 40);

// A corner of a camera-facing quad about its centre.
struct BillboardVertex {
    kj::Vector2<float> corner{0.0f, 0.0f};
};

// Parses "MapConfig" of the file over the data archive into config.
void readMapConfig(MapConfig& config, const char* path);
// The shared layouts of the two vertex records.
kj::SharedPtr<kj::VertexLayout> mapMarkerVertexLayout();
kj::SharedPtr<kj::VertexLayout> billboardVertexLayout();

KJ_DECLARE_CLASS(MapLandmarkDesc);
KJ_DECLARE_CLASS(MapConfig);
KJ_DECLARE_CLASS(MapMarkerVertex);
KJ_DECLARE_CLASS(BillboardVertex);
