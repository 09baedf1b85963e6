// The map screen's snapshot of the continent (World::Impl::getMapData) and its click
// (World::Impl::onMapClicked), the teleport points on offer and the two orders of the icons.
#include "session/MapContents.h"

#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Sort.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityView.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "session/Location.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/places/TextSequences.h"
#include "worldgen/WorldMap.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Gathers the main world's record, the current world and the live bubble into one MapContents, and
// turns a click on the map into a marker, a payment and a journey. The snapshot's positions are
// fractions made by mapPositionOf; onMapClicked scales them back to world units. On the continent
// getMapData first refreshes the spawn descriptions, because teleports, icons and the way into the
// current world are all read from them. Icons then go through a fixed chain: grouped by texture,
// thinned, tested against the fog, ordered by layer, with the player appended last. Taking a
// snapshot also changes the world, as it may clear a hint and draws from its random numbers.
constexpr const char kPlayerMarker[] = "Map-Marker-Player-NoCompression-NoMipMaps";
// In world units, against the flat distance to the harbour. A "Port" click nearer than this still
// sets the marker, but takes no money and starts no journey.
constexpr float kHarbourReach = 50.0f;

// Everything that moves: a transform and no static instance.
struct MovingEntityViewCursor {
    TransformComponent* transform;
    kj::Entity* entity;
    // The view's filter requires a TransformComponent, which is why the lookup here may demand one
    // instead of testing for null.
    void fetch(const kj::Entity& e) { transform = kj::requiredComponent<TransformComponent>(e); }
    using Fields = kj::CursorFields<TransformComponent>;
};

class MovingEntityViewType : public kj::EntityCursorView<MovingEntityViewCursor> {
public:
    using Cursor = MovingEntityViewCursor;
    static kj::EntityFilter makeFilter()
    {
        // Entities with a static instance stay where their description put them, so refreshing
        // them would only cost time.
        return kj::EntityFilter().require<TransformComponent>().exclude<StaticInstanceComponent>();
    }
    MovingEntityViewType() : EntityCursorView(makeFilter()) {}
};

// Gives null for a missing template as well as for a missing component, so callers can pass on
// templateOf's result unchecked. The cast holds because the entry was found by C's own type id.
template <class C>
const C* templateComponent(const kj::EntityTemplate* entityTemplate)
{
    if (!entityTemplate)
        return nullptr;
    const kj::EntityTemplate::ComponentEntry* entry = entityTemplate->findComponent(C::s_typeId);
    return entry ? reinterpret_cast<const C*>(kj::EntityTemplate::objectOf(*entry)) : nullptr;
}

const kj::EntityTemplate* templateOf(const EntityFactory& factory, const SpawnEntityInfo& info)
{
    return factory.templateLibrary ? factory.templateLibrary->getTemplate(info.templateName.cStr()) : nullptr;
}

// The map size in tiles of a world description.
kj::Vector2<int32_t> mapSizeOf(const WorldDescription& description)
{
    const kj::Vector3<float>& size = description.generatorParams.worldSize;
    const float tileScale = description.worldParams.tileScale;
    auto along = [&](float extent) {
        const float tiles = std::ceil(extent / tileScale);
        // A zero tile scale makes the division infinite or NaN; both fail this test and give 0, as
        // does a negative count. The test has to come before the cast, which is undefined for such
        // values. An extent of 1000 at scale 3 gives 333.3, hence 334 tiles.
        return tiles >= 0.0f && tiles < 1048576.0f ? int32_t(tiles) : 0;
    };
    return {along(size.x), along(size.y)};
}

// The map position of a world position; 0 along an axis the map does not span.
kj::Vector2<float> mapPositionOf(float x, float y, float tileScale, const kj::Vector2<int32_t>& size)
{
    // World x 100 at tile scale 2 on a map 200 tiles wide gives 100 / 2 / 200 = 0.25. Nothing is
    // clamped, so a place outside the map comes out below 0 or above 1, and users of the result
    // must allow for that.
    return {size.x > 0 ? x / tileScale / float(size.x) : 0.0f, size.y > 0 ? y / tileScale / float(size.y) : 0.0f};
}

} // namespace

bool isTeleportShownOnMap(const TeleportComponent* teleport, const NameComponent* name, bool isUnhealedWoundVisible,
                          const QuestStorage& questStorage)
{
    if (!teleport || !name || !teleport->isTeleportationEnabled)
        return false;
    // A teleport within the world has an empty teleportToWorld and passes at the first test.
    return !teleport->teleportToWorld.startsWith("Interior-LimboGuild") || isUnhealedWoundVisible ||
           questStorage.questFlags.contains(kj::String("LimboGuildDoorRevelead"));
}

void sortMapIcons(MapIcon* icons, int32_t count)
{
    // getMapData finds runs by comparing neighbouring names, so its thinning depends on this
    // grouping.
    kj::sort(icons, count, [](const MapIcon& a, const MapIcon& b) {
        return std::strcmp(a.textureName.cStr(), b.textureName.cStr()) < 0;
    });
}

void sortMapIconsByLayer(MapIcon* icons, int32_t count)
{
    kj::sort(icons, count, [](const MapIcon& a, const MapIcon& b) {
        // Within a layer the icon with the smaller y is drawn later, over the others. Icons of
        // (layer, y) (0, 0.2), (1, 0.9) and (0, 0.7) end up as 0.7, 0.2, 0.9.
        return a.layer < b.layer || (a.layer == b.layer && a.position.y > b.position.y);
    });
}

void World::Impl::getMapData(MapContents& out)
{
    // Both images are dereferenced further down. Until createMapImage and createFogImage have made
    // them, the caller's record stays untouched.
    if (!mapImage || !fogImage)
        return;
    NewWorld* main = findMainWorldRecord();
    if (!main || !main->description || !main->worldMap || !main->entityFactory) {
        if (worldDescription)
            out.size = mapSizeOf(*worldDescription);
        return;
    }
    const WorldDescription& mainDescription = *main->description;
    const WorldMap& mainMap = *main->worldMap;
    EntityFactory& factory = *main->entityFactory;
    // Spawn descriptions belong to the continent, so their positions are divided by its tile
    // scale, even while the player is in another world.
    const float mainTileScale = mainDescription.worldParams.tileScale;
    const float fogCellSize = mainDescription.minimapParams.fogCellSize;
    const kj::Vector3<float>& mainWorldSize = mainDescription.generatorParams.worldSize;
    out.size = mapSizeOf(mainDescription);
    const kj::Vector2<int32_t> size = out.size;
    auto mapPosition = [&](const kj::Vector3<float>& p) { return mapPositionOf(p.x, p.y, mainTileScale, size); };

    // The flips work on copies. The stored images stay top row first, which the fog test on the
    // icons below relies on when it reads fogImage directly.
    out.mapImage = *mapImage;
    out.mapImage.flipVertically();
    out.fogImage = *fogImage;
    out.fogImage.flipVertically();

    if (const WorldMapLandmark* landmark = worldScratch.currentLandmark; landmark && landmark->params) {
        out.locationName = landmark->params->name;
        out.locationDescription = landmark->params->descriptionShort;
    } else if (worldMap) {
        out.locationName = worldMap->displayName;
    }

    if (activeCamera) {
        const float dx = activeCamera->target.x - activeCamera->position.x;
        const float dy = activeCamera->target.y - activeCamera->position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // A camera looking straight down has no flat direction; the test avoids dividing by zero
        // and leaves the record's direction as it was.
        if (length > 0.0f)
            out.cameraDirection = {dx / length, dy / length};
    }

    // Undoes the scaling of onMapClicked, which stored the marker in the current world's units,
    // hence that world's tile scale here.
    if (worldDescription)
        out.markerPosition = mapPositionOf(mapMarkerPosition.x, mapMarkerPosition.y,
                                           worldDescription->worldParams.tileScale, size);
    out.hasMarker = hasMapMarker;

    // Opening the map dismisses the map hint.
    bool isUnhealedWoundVisible = false;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (!players.isEmpty() && players[0].playerControl) {
        PlayerControlComponent& control = *players[0].playerControl;
        // Only a hint that mentions the map icon is cleared; other hints stay on screen.
        if (control.hintText.contains("[MAP_ICON]"))
            control.hintText = kj::String();
        isUnhealedWoundVisible = control.isUnhealedWoundVisible;
    }

    // On the continent the descriptions take the current places of everything that moves.
    const bool isOnContinent = classifyWorldName(worldId.identifier);
    if (isOnContinent) {
        static MovingEntityViewType movingView;
        for (const MovingEntityViewCursor& row : registeredView(movingView)) {
            const int32_t id = row.entity->m_id;
            // Moving entities without a spawn description are passed over. This loop must run
            // before the ones below, which read slot->position.
            if (SpawnEntityInfo* info = factory.spawnInfoAt(id))
                factory.storeEntityState(id, *info, row.transform);
        }
    }

    for (const kj::SharedPtr<SpawnEntityInfo>& slot : factory.spawnInfos) {
        if (!slot)
            continue;
        const kj::EntityTemplate* found = templateOf(factory, *slot);
        const TeleportComponent* teleport = templateComponent<TeleportComponent>(found);
        const NameComponent* name = templateComponent<NameComponent>(found);
        if (!isTeleportShownOnMap(teleport, name, isUnhealedWoundVisible, questStorage))
            continue;
        MapTeleport& entry = out.teleports.emplace();
        entry.name = name->name;
        entry.name.replaceFirst("Altar ", "");
        entry.teleportType = teleport->teleportType;
        entry.cost = teleport->cost;
        entry.worldPosition = slot->position;
        entry.mapPosition = mapPosition(slot->position);
        // Only a teleport to another world keeps its strings, and its entityId stays -1. For a
        // move within the world the template's entrance is left out on purpose of the test in
        // onMapClicked, which takes the local path only when both strings are empty.
        if (!teleport->teleportToWorld.isEmpty()) {
            entry.teleportToWorld = teleport->teleportToWorld;
            entry.teleportToEntrance = teleport->teleportToEntrance;
            entry.textSequence = teleport->textSequence;
        } else {
            entry.entityId = slot->entityId;
        }
    }

    // The landmarks with a cell under uncovered fog (or off the fog grid), first seen first.
    const Grid16& occupation = mainMap.occupation;
    const int32_t landmarkCount = mainMap.landmarks.count();
    std::vector<bool> seen(size_t(landmarkCount), false);
    kj::Array<int32_t> uncovered;
    for (int32_t row = 0; row < occupation.height(); ++row)
        for (int32_t column = 0; column < occupation.width(); ++column) {
            const int32_t value = occupation.at(column, row);
            // Occupation values are landmark indices plus one: 3 stands for landmarks[2], and 0
            // for no landmark. Values beyond the count are skipped, which keeps both seen and
            // landmarks within bounds.
            if (value <= 0 || value > landmarkCount || seen[size_t(value - 1)])
                continue;
            const float fx = std::floor(float(column) / fogCellSize), fy = std::floor(float(row) / fogCellSize);
            const BitGrid& fog = mainMap.fogOfWar;
            const bool onGrid = fx >= 0.0f && fx < float(fog.width()) && fy >= 0.0f && fy < float(fog.height());
            // A set bit means covered. Skipping the cell does not rule the landmark out, since a
            // later cell of it may still be uncovered. With a fog cell size of 8, column 20 falls
            // in fog column 2.
            if (onGrid && fog.get(int32_t(fx), int32_t(fy)))
                continue;
            seen[size_t(value - 1)] = true;
            uncovered.append(value - 1);
        }
    for (int32_t index : uncovered) {
        const WorldMapLandmark& landmark = mainMap.landmarks[index];
        if (!landmark.params || landmark.params->name.isEmpty())
            continue;
        // A landmark with parameters of its own measures its area by its own tile scale. An area
        // starting at 100 and 40 wide has its centre at 120; at scale 2 on a map of 600 tiles that
        // is 0.1.
        const float tileScale = landmark.worldParams ? landmark.worldParams->tileScale : mainTileScale;
        const kj::Rect2f& area = landmark.areaWU;
        MapLandmarkLabel& label = out.landmarkLabels.emplace();
        label.name = landmark.params->name;
        label.filename = landmark.params->filename;
        label.position = mapPositionOf(area.x + area.width / 2.0f, area.y + area.height / 2.0f, tileScale, size);
    }

    // The markers, thinned per texture, hidden under the fog, by layer.
    kj::Array<MapIcon> markers;
    markers.reserveExactly(factory.spawnInfos.count());
    for (const kj::SharedPtr<SpawnEntityInfo>& slot : factory.spawnInfos) {
        if (!slot)
            continue;
        const kj::EntityTemplate* found = templateOf(factory, *slot);
        // The player's icon is appended separately at the end, so a marker from the player's
        // template would show it twice.
        if (templateComponent<PlayerComponent>(found))
            continue;
        const MapMarkerComponent* marker = templateComponent<MapMarkerComponent>(found);
        if (!marker)
            continue;
        MapIcon& icon = markers.emplace();
        icon.textureName = marker->textureName;
        icon.position = mapPosition(slot->position);
        float scale = marker->scale;
        // The scale is drawn afresh for each snapshot, so such icons can change size between
        // openings of the map. A range of 0.8 to 1.2 and a draw of 0.5 give 1.0, and an icon scale
        // of 0.3.
        if (marker->useScaleRange)
            scale = marker->scaleRange.x + random.nextUnit() * (marker->scaleRange.y - marker->scaleRange.x);
        icon.scale = 0.3f * scale;
        icon.layer = marker->layer;
        icon.skip = marker->skip;
    }
    sortMapIcons(markers.data(), markers.count());
    // One place more than the markers, for the player's icon.
    out.icons.reserveExactly(markers.count() + 1);
    int32_t counter = 0;
    int32_t skip = 0;
    kj::String runName; // the kept icons are moved out, so the run's name is kept aside
    // Keeps the first icon of each run and then one in every skip + 1. With skip 2 the counter
    // goes 0, 1, 2 and back to 0, so icons 0, 3 and 6 of the run survive. The skip of the run's
    // first icon holds for the whole run.
    for (int32_t i = 0; i < markers.count(); ++i) {
        MapIcon& icon = markers[i];
        // The test for i == 0 is needed because runName starts empty: a first icon with an empty
        // texture name would otherwise not open a run, and its skip would go unread.
        if (i == 0 || icon.textureName != runName) {
            runName = icon.textureName;
            counter = 0;
            skip = icon.skip;
        }
        if (skip < 1) {
            out.icons.append(std::move(icon));
            continue;
        }
        if (counter == 0)
            out.icons.append(std::move(icon));
        if (++counter > skip)
            counter = 0;
    }
    // An icon off the fog image (at 1.0 or beyond, or below 0) has no fog over it and stays.
    for (int32_t i = 0; i < out.icons.count();) {
        const kj::Vector2<float>& p = out.icons[i].position;
        // Turns the fraction back into world units and then into a fog cell, which is one pixel of
        // the fog image. With a world size of 1000 and cells of 50, 0.25 becomes 250 and then
        // pixel 5.
        const float fx = std::floor(mainWorldSize.x * p.x / fogCellSize);
        const float fy = std::floor(mainWorldSize.y * p.y / fogCellSize);
        const bool onImage =
            fx >= 0.0f && fx < float(fogImage->width()) && fy >= 0.0f && fy < float(fogImage->height());
        // Alpha runs smoothly along the rim of an uncovered disc, so an icon shows once the cloud
        // over it is at most about half opaque. After a removal i stays put, because another icon
        // now has that index.
        if (onImage && fogImage->pixel(int32_t(fx), int32_t(fy)).a > 128)
            out.icons.takeAt(i);
        else
            ++i;
    }
    // Sorting comes before the player's icon is added; sorted along with the rest, its layer of 0
    // could put it beneath other markers.
    sortMapIconsByLayer(out.icons.data(), out.icons.count());

    // The player: where the live world keeps it on the continent, else at the continent's way
    // into the current world.
    kj::Vector3<float> playerAt{0.0f, 0.0f, 0.0f};
    bool hasPlayerAt = false;
    if (isOnContinent) {
        if (bubble) {
            playerAt = bubble->impl().playerPosition;
            hasPlayerAt = true;
        }
    } else {
        const kj::String& current = worldId.identifier;
        // Two full passes, so that a teleport leading here wins over an exit portal even when the
        // portal comes earlier in the list.
        for (int32_t pass = 0; pass < 2 && !hasPlayerAt; ++pass)
            for (const kj::SharedPtr<SpawnEntityInfo>& slot : factory.spawnInfos) {
                if (!slot)
                    continue;
                const kj::EntityTemplate* found = templateOf(factory, *slot);
                bool leadsHere = false;
                if (pass == 0) {
                    const TeleportComponent* teleport = templateComponent<TeleportComponent>(found);
                    // The current world's name only has to contain the destination, while a portal
                    // must match it exactly. The test for an empty destination matters because
                    // every string contains the empty one.
                    leadsHere = teleport && !teleport->teleportToWorld.isEmpty() &&
                                current.contains(teleport->teleportToWorld.cStr());
                } else {
                    const ExitPortalComponent* portal = templateComponent<ExitPortalComponent>(found);
                    leadsHere = portal && portal->world.identifier == current;
                }
                if (leadsHere) {
                    playerAt = slot->position;
                    hasPlayerAt = true;
                    break;
                }
            }
    }
    // With no live bubble on the continent, or no way found into the current world, the map shows
    // no player icon.
    if (hasPlayerAt) {
        MapIcon& icon = out.icons.emplace();
        icon.textureName = kPlayerMarker;
        icon.position = mapPosition(playerAt);
        icon.scale = 0.6f;
    }
}

// Sets the marker for every click, then returns unless a teleport was hit. For a teleport the
// order is harbour check, payment, journey, so a click on the harbour at hand returns before
// anything is paid.
void World::Impl::onMapClicked(const kj::Vector2<float>& position, bool hasMarker, const MapTeleport* teleport)
{
    if (!worldDescription)
        return;
    const kj::Vector3<float>& worldSize = worldDescription->generatorParams.worldSize;
    const float tileScale = worldDescription->worldParams.tileScale;
    // Uses the rounded-up tile count, as mapSizeOf does, so that on the continent getMapData
    // returns the same fraction. A world size of 1001 at scale 2 has 501 tiles: a click at 0.5 is
    // stored as 501, and 501 / 2 / 501 is 0.5 again.
    mapMarkerPosition = {std::ceil(worldSize.x / tileScale) * position.x * tileScale,
                         std::ceil(worldSize.y / tileScale) * position.y * tileScale};
    hasMapMarker = hasMarker;
    if (!teleport)
        return;

    shared::HUDViewType& huds = registeredView(shared::hudView);
    HUDComponent* hud = huds.isEmpty() ? nullptr : huds[0].hud;
    if (teleport->teleportType == kj::String("Port")) {
        const kj::Vector3<float> at = bubble ? bubble->impl().playerPosition : kj::Vector3<float>{0.0f, 0.0f, 0.0f};
        const float dx = teleport->worldPosition.x - at.x, dy = teleport->worldPosition.y - at.y;
        if (std::sqrt(dx * dx + dy * dy) < kHarbourReach)
            return;
        removeFlag(questStorage.questFlags, kj::String("BookedPassageWithRodriguez"));
        // Only harbour journeys ask for the fade; without a HUD the journey goes on without it.
        if (hud) {
            hud->fadeOutRequestDuration = 0.5f;
            hud->fadeKeepRequestDuration = 1.0f;
            hud->fadeInRequestDuration = 1.5f;
        }
    }

    shared::PlayerViewType& players = registeredView(shared::playerView);
    const shared::PlayerViewCursor* player = players.isEmpty() ? nullptr : &players[0];
    if (player && player->inventory) {
        // Subtracting in 64 bits cannot overflow, and the result is held between 0 and INT32_MAX.
        // Money 30 and cost 50 leave 0.
        const int64_t left = int64_t(player->inventory->money) - int64_t(teleport->cost);
        player->inventory->money = int32_t(std::min<int64_t>(std::max<int64_t>(left, 0), INT32_MAX));
    }

    if (teleport->teleportToWorld.isEmpty() && teleport->teleportToEntrance.isEmpty()) {
        // A move within the world, carried out by the player's action rules.
        if (!player || !player->playerControl)
            return;
        // An entityId of -1 means no target entity, so the place on the map is used instead: 0.25
        // of a world size of 1000 is x 250.
        if (teleport->entityId == -1)
            player->playerControl->teleportToPosition =
                kj::Vector2<float>{worldSize.x * teleport->mapPosition.x, worldSize.y * teleport->mapPosition.y};
        else
            player->playerControl->teleportToEntityId = teleport->entityId;
        return;
    }
    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    if (transitions.isEmpty())
        return;
    // Started before the world change is requested; the sequence needs a HUD to run on and is left
    // out without one.
    if (!teleport->textSequence.isEmpty() && hud)
        startTextSequence(teleport->textSequence, textSequences, *hud);
    WorldChangeRequest request;
    request.world = WorldId(teleport->teleportToWorld);
    request.entrance = teleport->teleportToEntrance;
    // This only leaves the request with the screen transition; the current world is still in place
    // when the call returns.
    transitions[0].screenTransition->worldChangeRequest = request;
}
