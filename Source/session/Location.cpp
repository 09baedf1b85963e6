// Where the player is: the area and landmark tracking of every frame with its announcements,
// hints and combat stance, the main world's record and the statistics overlay's location record.
#include "session/Location.h"

#include "data/Factions.h"
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "effects/ParticleSystem.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/math/Geometry.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/SpawnBounds.h"
#include "game/WorldFlags.h"
#include "renderer/Terrain.h"
#include "session/PlayerPlacement.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/LandscapeLookup.h"
#include "simulation/WorldBubble.h"
#include "simulation/WorldBubbleImpl.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

constexpr float kAnnouncementInterval = 30.0f;
// Squared, so the distance test needs no square root.
constexpr float kNearCreatureDistanceSquared = 11.0f * 11.0f;
constexpr const char kMapHint[] = "Press [MAP_ICON] for the map.";

// The first row of the player view, or null when the view is empty; callers test for null before
// use.
const shared::PlayerViewCursor* firstPlayer()
{
    shared::PlayerViewType& view = registeredView(shared::playerView);
    return view.isEmpty() ? nullptr : &view[0];
}

// The farm animals whose hostility never calls for the combat stance.
const FactionBits& farmAnimalFactions()
{
    // Built on the first call and kept, so the names are turned into bits only once.
    static const FactionBits bits = [] {
        kj::Array<kj::String> names;
        names.append(kj::String("Chicken"));
        names.append(kj::String("Sheep"));
        names.append(kj::String("Pig"));
        return makeFactionBitSet(names);
    }();
    return bits;
}

// Whether an item slot holds an item that may not be carried in the inventory.
bool holdsSlotItemNotForTheInventory(const InventoryComponent* inventory)
{
    // A missing inventory counts as holding no such item, so it does not block the stance.
    if (!inventory)
        return false;
    for (const ItemSlot& slot : inventory->itemSlots)
        if (slot.item && !slot.item->itemIsAllowedInInventory)
            return true;
    return false;
}

const char* landscapeName(LandscapeId id)
{
    switch (id) {
    case LandscapeId::Grass: return "Grass";
    case LandscapeId::Desert: return "Desert";
    case LandscapeId::Snow: return "Snow";
    case LandscapeId::Last: return "Last";
    case LandscapeId::Unset: break;
    }
    // Reached by Unset and by a value outside the enumeration.
    return "Unset";
}

} // namespace

bool areMenuScreensAllowedIn(const kj::Array<WorldMapArea*>& areas)
{
    // An area without the setting abstains, and the first one that has it ends the search. With
    // unset, false, true in that order the answer is false. The order is that of the caller's
    // list.
    for (const WorldMapArea* area : areas)
        if (area->isInventoryMapQuestsAllowed.hasValue())
            return area->isInventoryMapQuestsAllowed.value();
    const shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() || huds[0].hud->isInventoryMapQuestsAllowed;
}

bool classifyWorldName(const kj::String& worldName)
{
    return worldName.contains("World-Trevinor") || worldName.contains("World-Landmark");
}

bool isInArea(const WorldMapArea& area, const kj::Vector3<float>& point)
{
    // The height test is written as a negated range so that a NaN height is rejected too.
    if (!(point.z >= area.minZ && point.z <= area.maxZ) || area.points.count() < 3)
        return false;
    return kj::pointInPolygon({point.x, point.y}, area.points.data(), uint32_t(area.points.count()));
}

void updateCombatStance(const kj::Array<WorldMapArea*>& areasAtPlayer, bool mapHasLandmarks)
{
    const shared::PlayerViewCursor* player = firstPlayer();
    if (!player || !player->playerControl)
        return;
    // The creatures near the player decide first.
    if (player->faction && player->transform) {
        const kj::Vector3<float>& at = player->transform->position;
        bool hostileCreature = false;
        bool friendlyCreature = false;
        for (const shared::AIViewCursor& row : registeredView(shared::aiView)) {
            // The player's own entity is skipped, or it could count as a friendly creature at
            // distance zero and forbid the stance. A row without a transform has no place to
            // measure.
            if (!row.transform || row.entity == player->entity)
                continue;
            const kj::Vector3<float>& p = row.transform->position;
            const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
            // A creature exactly 11 units away still counts as near: an offset of (6, 6, 7) gives
            // 36 + 36 + 49 = 121, which is not greater than the limit.
            if (dx * dx + dy * dy + dz * dz > kNearCreatureDistanceSquared)
                continue;
            // Hostility is read from the creature's side: its hostile bits against the player's
            // own bits. A creature without a faction is therefore not hostile and counts as
            // friendly.
            const bool hostile =
                row.faction && (row.faction->hostileFactionBits & player->faction->ownFactionBits).any();
            // A hostile farm animal sets neither flag, so alone it leaves the decision to the
            // ground.
            if (!hostile)
                friendlyCreature = true;
            else if ((row.faction->ownFactionBits & farmAnimalFactions()).none())
                hostileCreature = true;
        }
        // One hostile creature outweighs any number of friendly ones. The return means that the
        // tests of motion, floating item and slots further down apply only when the ground
        // decides.
        if (hostileCreature || friendlyCreature) {
            player->playerControl->isAggroAllowed = hostileCreature;
            return;
        }
    }
    // Then the ground.
    if (!player->characterMotion) {
        player->playerControl->isAggroAllowed = false;
        return;
    }
    // The landmark rule is only the default; an area with its own setting overrides it below.
    bool hostileGround = mapHasLandmarks;
    bool anyTrue = false, anyFalse = false;
    for (const WorldMapArea* area : areasAtPlayer) {
        if (!area->isHostile)
            continue;
        (area->isHostile.value() ? anyTrue : anyFalse) = true;
    }
    // With one area saying true and another false at the same spot, the ground is hostile.
    if (anyTrue)
        hostileGround = true;
    else if (anyFalse)
        hostileGround = false;
    // An id of -1 stands for no floating item.
    player->playerControl->isAggroAllowed = hostileGround && player->characterMotion->floatingItemId == -1 &&
                                            !holdsSlotItemNotForTheInventory(player->inventory);
}

// The first match in the table's iteration order, or null. The caller borrows the pointer, as the
// record stays in generatedWorlds. The two names are the ones classifyWorldName tests, so both
// places must change together.
NewWorld* World::Impl::findMainWorldRecord() const
{
    for (auto it = generatedWorlds.begin(); it != generatedWorlds.end(); ++it)
        if (it->key.contains("World-Trevinor") || it->key.contains("World-Landmark"))
            return it->value.get();
    return nullptr;
}

void World::Impl::updateAreaTracking(float dt)
{
    // The timers run down even without a world map. They stop at zero and their entries stay,
    // which step 9 relies on when it asks whether the table is empty.
    WorldScratch& s = worldScratch;
    // 1. The announcement timers.
    for (auto it = s.areaMessageTimers.begin(); it != s.areaMessageTimers.end(); ++it)
        it->value = std::fmax(it->value - dt, 0.0f);
    if (!worldMap)
        return;

    // 2. The areas at the player, where the live world keeps it (the player's own place when
    // there is no live world).
    const shared::PlayerViewCursor* player = firstPlayer();
    // Stays at the origin when there is neither a live world nor a player with a transform.
    kj::Vector3<float> at{0.0f, 0.0f, 0.0f};
    if (bubble)
        at = bubble->impl().playerPosition;
    else if (player && player->transform)
        at = player->transform->position;
    // Rebuilt on each call that has a map, with pointers into worldMap->areas. The list keeps the
    // map's order, which decides both currentArea and the first setting found by
    // areMenuScreensAllowedIn.
    s.areasAtPlayer.clear();
    s.currentArea = nullptr;
    for (WorldMapArea& area : worldMap->areas) {
        if (!isInArea(area, at))
            continue;
        s.areasAtPlayer.append(&area);
        // Only the first area with a display name becomes current. Nameless areas stay in the
        // list, where they still affect the menus and the combat stance.
        if (!s.currentArea && !area.displayName.isEmpty())
            s.currentArea = &area;
    }

    // 3 to 5. The landmark and the place name.
    const WorldMapLandmark* landmark = worldMap->findLandmarkAt({at.x, at.y});
    // An area's name goes before the landmark's; with neither, the place is empty.
    kj::String place;
    if (s.currentArea)
        place = s.currentArea->displayName;
    else if (landmark && landmark->params)
        place = landmark->params->name;
    bool announce = false;
    // Leaving for a nameless spot stores the empty name without an announcement, so coming back
    // counts as a change again. Back after 10 s, the timer still has 20 s left and nothing is
    // shown; back after 35 s, the place is announced.
    if (place != s.currentAreaName) {
        s.currentAreaName = place;
        announce = !place.isEmpty();
    }
    // Compared before the new landmark is stored, since step 8 sets the camera slots only on a
    // change.
    const bool landmarkChanged = landmark != s.currentLandmark;
    s.currentLandmark = landmark;
    const bool hasLandmarks = !worldMap->landmarks.isEmpty();

    // 6. The first hints, out in the open. The map's waits for a place where the map opens: in
    // a room that keeps it shut (the mill) it stood unanswerable until the player left.
    if (!landmark) {
        if (questStorage.questFlags.contains(kj::String("Area_BarrysField_Shipwreck")))
            setQuestFlag(questStorage, "PlayerOutOfBarrysField");
        // A hint already on display is not overwritten. The flag is set only together with the
        // text, so while the hint is held back it stays due for a later frame.
        if (player && player->playerControl && player->playerControl->hintText.isEmpty() &&
            !questStorage.questFlags.contains(kj::String("AskToOpenMap")) &&
            areMenuScreensAllowedIn(s.areasAtPlayer)) {
            player->playerControl->hintText = kMapHint;
            setQuestFlag(questStorage, "AskToOpenMap");
        }
    }

    // 7. The combat stance.
    updateCombatStance(s.areasAtPlayer, hasLandmarks);

    // 8. The landmark's camera slots.
    if (hasLandmarks && landmarkChanged && bubble)
        bubble->setLandmarkCameraSlots(landmark);

    // 9. The announcement: a place at most once in 30 s; a world without landmarks its own name
    // once.
    if (announce) {
        // The name was already stored above, so a place held back by its timer is not tried again
        // while the player stays there.
        float* timer = s.areaMessageTimers.find(place);
        if (timer && *timer > 0.0f)
            return;
        if (frameHooks.showLocationMessage)
            frameHooks.showLocationMessage(place, *worldMap);
        // The timer starts whether or not a message hook is set.
        if (timer)
            *timer = kAnnouncementInterval;
        else
            s.areaMessageTimers.insert(place, kAnnouncementInterval);
    } else if (!hasLandmarks && s.areaMessageTimers.isEmpty()) {
        if (frameHooks.showLocationMessage)
            frameHooks.showLocationMessage(worldMap->displayName, *worldMap);
        // This entry only makes the table non-empty, which keeps the world's name from being shown
        // every frame. An earlier place announcement has the same effect. Empty places are not
        // announced, so the key cannot clash with one.
        s.areaMessageTimers.insert(kj::String(), 0.0f);
    }
}

LocationInfo& World::getLocationInfo(LocationInfo& info) const
{
    // Cleared first, so the early return below hands back an empty record and not the values of
    // the last call.
    info = LocationInfo();
    const Impl& w = *m_impl;
    if (!w.terrain || !w.bubble || w.jobState.load() == JobState::Running)
        return info;
    const WorldBubble::Impl& live = w.bubble->impl();
    if (w.physics) {
        info.physicsObjectCount = int32_t(w.physics->actorCount);
        info.physicsOverlapCount = int32_t(w.physics->triggerOverlaps.size());
    }
    info.entityCount = kj::EntityDatabase::entities().count();
    info.playerPosition = live.playerPosition;
    if (w.worldDescription) {
        const WorldParams& params = w.worldDescription->worldParams;
        const float rx = float(params.regionSize.x) * params.tileScale;
        const float ry = float(params.regionSize.y) * params.tileScale;
        // Guards the division. With a region of 64 tiles and a tile scale of 2, a region is 128
        // units wide, and x = 300 lies in region 2 because the cast drops the fraction.
        if (rx > 0.0f && ry > 0.0f)
            info.playerRegion = {int32_t(info.playerPosition.x / rx), int32_t(info.playerPosition.y / ry)};
        info.landscapeName = kj::String(
            landscapeName(w.worldMap ? getLandscapeIdAt(info.playerPosition, params, *w.worldMap) : LandscapeId::Unset));
    }
    const kj::String ground = w.bubble->getAreaName();
    info.materialName = ground.isEmpty() ? kj::String("None") : ground;
    info.biomeName = kj::String("None");
    const int32_t biome = w.terrain->getBiomeId(info.playerPosition.x, info.playerPosition.y);
    // A negative id means no biome here; that and an id the terrain does not find both leave the
    // name at "None".
    if (biome >= 0)
        if (const GenBiome* found = w.terrain->findBiome(int16_t(biome)))
            info.biomeName = found->name;
    if (w.particles) {
        info.visibleParticleCount = w.particles->visibleParticleCount();
        info.visibleMeshParticleCount = w.particles->visibleMeshParticleCount();
    }
    return info;
}

// The outputs are to be used only after true: forward is written before the first test that can
// reject it, and the others before the direction is normalised.
bool World::getPlayerAim(kj::Vector3<float>& feet, kj::Vector3<float>& eye, kj::Vector3<float>& direction,
                         kj::Vector3<float>& forward) const
{
    const Impl& w = *m_impl;
    // Has to come first, as the bubble is used below without a test of its own.
    if (!isUsable() || !w.activeCamera)
        return false;
    forward = w.activeCamera->getPlanarForward();
    // Without a horizontal part there is no heading to give.
    if (forward.x == 0.0f && forward.y == 0.0f)
        return false;
    feet = w.bubble->impl().playerPosition;
    eye = w.activeCamera->getPosition();
    // From the camera's position to its target, so the aim starts at the eye and not at the
    // player's feet.
    direction = w.activeCamera->target - eye;
    return direction.normalize();
}

// Finds the entity nearest to the player whose own name, name component or label text equals the
// name. When none matches, at is left untouched. It goes through all entities, so the cost grows
// with their number.
bool World::findNamedEntity(const kj::String& name, kj::Vector3<float>& at) const
{
    if (!isUsable() || name.isEmpty())
        return false;
    const kj::Vector3<float> from = m_impl->bubble->impl().playerPosition;
    // Negative means nothing found yet, which no squared distance can be.
    float nearest = -1.0f;
    for (const auto& entry : kj::EntityDatabase::entities()) {
        const kj::Entity& entity = *entry.value;
        const auto* transform = entity.getComponent<TransformComponent>();
        if (!transform)
            continue;
        const auto* named = entity.getComponent<NameComponent>();
        const auto* label = entity.getComponent<LabelComponent>();
        if (entity.m_name != name && !(named && named->name == name) && !(label && label->text.text == name))
            continue;
        const kj::Vector3<float> d = transform->position - from;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        // Strictly less, so of two matches at the same distance the first one visited is kept.
        if (nearest < 0.0f || distance < nearest) {
            nearest = distance;
            const auto* instance = entity.getComponent<InstanceComponent>();
            // The distance is measured to the transform's position, but the point returned for an
            // entity with an instance is the centre of its model's bounds, which can lie away from
            // that position.
            at = instance ? computeModelBounds(*transform, *instance).center : transform->position;
        }
    }
    return nearest >= 0.0f;
}
