#pragma once
// What the map screen shows of the world, filled in one go by World::Impl::getMapData: the
// continent's picture and fog, the icons of marked objects with the player's last, the teleport
// points on offer, the names of uncovered landmarks, the place, the camera heading and the
// player's own map marker. Map positions are fractions (0 to 1) of the map size in tiles, from
// the left and from the top of the stored images; the images here are flipped, bottom row first.
//
//   MapContents contents;
//   callbacks.getMapData(contents);
//   callbacks.onMapClicked(position, true, &contents.teleports[0]);
//
// The screen never touches the world itself: it reaches it through ScreenWorldCallbacks, bound
// to the installed world at every installation.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/render/Image.h"

#include <cstdint>
#include <functional>

namespace kj {
class FrameBuffer;
}
class NameComponent;
class TeleportComponent;
class QuestStorage;
class EntityFactory;
struct InventoryContents;
namespace kj {
class FrameBuffer;
}

// One icon: a sub-texture of the map marker atlas at a map position.
struct MapIcon {
    kj::String textureName;
    kj::Vector2<float> position{0.0f, 0.0f};
    float scale = 1.0f;
    int32_t layer = 0; // lower layers are drawn first
    int32_t skip = 0;  // of each run of one texture, keep one and drop the next skip
    // The sub-texture's texture-coordinate bounds times 65536; written by the map screen.
    uint16_t atlasRegion[4] = {0, 0, 0, 0};
};

// A teleport point the player may travel to.
struct MapTeleport {
    kj::String name;         // without its "Altar " prefix
    kj::String teleportType; // "Port" marks a harbour
    kj::Vector2<float> mapPosition{0.0f, 0.0f};
    kj::Vector3<float> worldPosition{0.0f, 0.0f, 0.0f};
    kj::String teleportToWorld; // empty within the world
    kj::String teleportToEntrance;
    kj::String textSequence; // started on arrival
    int32_t entityId = -1;   // the target within the world; -1 for another world
    int32_t cost = 0;
    bool isHighlighted = false; // the map screen's hover
};

// The name of an uncovered landmark at the centre of its area.
struct MapLandmarkLabel {
    kj::String name;
    kj::String filename;
    kj::Vector2<float> position{0.0f, 0.0f};
};

struct MapContents {
    kj::Vector2<int32_t> size{0, 0}; // map width and height in tiles
    kj::Image mapImage;              // biome colours, flipped
    kj::Image fogImage;              // cloud grey, alpha cut where uncovered, flipped
    kj::Array<MapIcon> icons;        // the player marker last
    kj::Array<MapTeleport> teleports;
    kj::Array<MapLandmarkLabel> landmarkLabels;
    kj::String locationName;
    kj::String locationDescription;
    kj::Array<kj::Vector2<float>> trail; // left empty: the screen keeps its own
    kj::Vector2<float> cameraDirection{0.0f, 0.0f};
    kj::Vector2<float> markerPosition{0.0f, 0.0f};
    bool hasMarker = false;
};

// The world's operations the map and inventory screens call; empty until a world is installed.
struct ScreenWorldCallbacks {
    std::function<void(MapContents&)> getMapData;
    std::function<void(const kj::Vector2<float>&, bool, const MapTeleport*)> onMapClicked;
    // The inventory screen's: fill the record when it opens, write it back when it closes.
    std::function<void(InventoryContents&)> getInventoryContainers;
    std::function<void(InventoryContents&)> setInventoryContainers;
    // The scene through the frame camera into a frame buffer (true: with the screen background's
    // post-processing), and the world's entity factory, quest storage and dissolved templates.
    std::function<void(kj::FrameBuffer*, bool)> drawScene;
    std::function<void(EntityFactory**)> getEntityFactory;
    std::function<void(QuestStorage**)> getQuestStorage;
    std::function<void(kj::Hash<kj::String, bool>**)> getDissolvedTemplateNameMap;
};

// Whether a teleport point is offered: both components exist, teleportation is enabled, and the
// target is not the Limbo guild ("Interior-LimboGuild...") unless the player shows the unhealed
// wound or the flag "LimboGuildDoorRevelead" is set.
bool isTeleportShownOnMap(const TeleportComponent* teleport, const NameComponent* name,
                          bool isUnhealedWoundVisible, const QuestStorage& questStorage);

// By texture name, byte-wise with unsigned bytes; equal names end up side by side.
void sortMapIcons(MapIcon* icons, int32_t count);
// By layer ascending, then by the y of the position descending.
void sortMapIconsByLayer(MapIcon* icons, int32_t count);
