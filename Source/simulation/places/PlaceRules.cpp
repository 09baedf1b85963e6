/*
 * Applies the rules that depend on where the player is and which flags are set, and registers them
 * as tick rules. The flags in the quest storage are the shared state: changers test and edit them,
 * quest areas add to them, and the spawners are handed them. updateQuestAreas refills a quest
 * component's current areas, which doesChangerApply and the hand-over at the gate then read, so
 * results depend on the order of the rules within a tick. The lambdas in installPlaceRules test
 * the pointers that the called functions need as references.
 */
#include "simulation/places/PlaceRules.h"

#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Geometry.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/interaction/FarTexts.h"
#include "simulation/player/PlayerUpkeep.h"
#include "worldgen/WorldMap.h"

namespace tick {

TeleportViewType& teleportView()
{
    static TeleportViewType view;
    return registeredView(view);
}

TimeAndWeatherViewType& timeAndWeatherView()
{
    static TimeAndWeatherViewType view;
    return registeredView(view);
}

} // namespace tick

namespace {

constexpr const char kCurrentWeather[] = "<CURRENT_WEATHER>";
constexpr float kHandOverDistance = 0.5f;

// An empty list gives false, so doesChangerApply tests for emptiness first: there, no world names
// means that any world will do.
bool containsName(const kj::Array<kj::String>& names, const kj::String& name)
{
    for (const kj::String& candidate : names)
        if (candidate == name)
            return true;
    return false;
}

bool doesChangerApply(const TimeAndWeatherChanger& changer, const WorldMap& map, const kj::Set<kj::String>& flags,
                      const QuestComponent* playerQuest)
{
    // Changers without an id would all share one applied flag, so they never fire. For the others
    // this flag is what keeps them from firing again on the next call.
    if (changer.uniqueId.isEmpty() || flags.contains(changerAppliedFlag(changer.uniqueId)))
        return false;
    if (!changer.worldNames.isEmpty() && !containsName(changer.worldNames, map.worldId.filename))
        return false;
    // Without a player quest component a required area cannot be met, while a forbidden area (the
    // next test) counts as avoided.
    if (!changer.areaName.isEmpty() && (!playerQuest || !playerQuest->currentAreas.contains(changer.areaName)))
        return false;
    if (!changer.notInAreaName.isEmpty() && playerQuest && playerQuest->currentAreas.contains(changer.notInAreaName))
        return false;
    return areFlagConditionsMet(changer.requiredAllFlags, changer.requiredAnyFlag, changer.forbiddenAnyFlag,
                                changer.forbiddenAllFlags, flags);
}

// Negative numbers in a changer mean "leave this alone", while 0 is a real value: timeOfDay 0
// jumps to hour 0 and a step multiplier of 0 is stored as it is. The day goes up with every jump,
// even to a later hour: from day 3, hour 8, a changer to hour 20 gives day 4, hour 20.
void fireChanger(const TimeAndWeatherChanger& changer, WorldMap& map, kj::Set<kj::String>& flags,
                 kj::Maybe<kj::Color>* tintColor, bool resetWeatherEntities)
{
    if (changer.timeOfDay >= 0.0f) {
        map.timeOfDay = changer.timeOfDay;
        map.dayIndex += 1;
        // The default colour, as the heads-up display's own jumps of the hour set it.
        if (tintColor)
            tintColor->set(kj::Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
    if (changer.timeOfDayStepMultiplier >= 0.0f)
        map.timeOfDayStepMultiplier = changer.timeOfDayStepMultiplier;
    // The placeholder keeps the weather as it is. An override that is already in force is skipped
    // too, so the weather entities are not emptied for a change that changes nothing.
    if (changer.weather != kCurrentWeather && changer.weather != map.weatherNameOverride) {
        map.weatherNameOverride = changer.weather;
        if (resetWeatherEntities)
            for (const shared::WeatherViewType::Cursor& row : registeredView(shared::weatherView)) {
                row.weather->prevWeather = kj::String();
                row.weather->currentWeather = kj::String();
            }
    }
    // The order decides which edit wins. A flag in both setFlags and removeFlags ends up removed,
    // and a changer that lists its own id in resetWeatherChangerIds is armed again at once,
    // because its applied flag is set before the resets run.
    setFlags(flags, changer.setFlags);
    setFlag(flags, changerAppliedFlag(changer.uniqueId));
    removeFlags(flags, changer.removeFlags);
    for (const kj::String& id : changer.resetWeatherChangerIds)
        removeFlag(flags, changerAppliedFlag(id));
}

// What the player stands on: its mount's transform while it rides.
const TransformComponent* areaTransform(const shared::QuestViewType::Cursor& row)
{
    // A parent id of -1 means not attached. If the mount has no row in the transform view, the
    // player's own transform is used instead.
    if (row.player && row.attachment && row.attachment->parentEntityId != -1)
        if (const shared::TransformViewType::Cursor* parent =
                registeredView(shared::transformView).find(row.attachment->parentEntityId))
            return parent->transform;
    return row.transform;
}

float distanceBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept
{
    const kj::Vector3<float> d = a - b;
    return std::sqrt(dot(d, d));
}

// Spawns every entry of that template next to the player and takes it from the inventory; an
// entry that could not be spawned stays.
void handOver(WorldBubble::Impl& world, InventoryComponent& inventory, const TransformComponent& owner,
              const char* templateName, kj::Random& random)
{
    const auto& spawn = world.gameRules.spawnItemFromInventory;
    if (!spawn)
        return;
    // The index moves on only when the entry stays, since removeAt puts the next entry at i. With
    // chicken, bread, chicken: the first is removed at 0, bread is passed at 0, and the second
    // chicken is removed at 1.
    for (int32_t i = 0; i < inventory.items.count();) {
        // A copy of the shared pointer, so the data outlives its removal from the array.
        const kj::SharedPtr<PersistentEntityData> item = inventory.items[i];
        if (!item || item->templateName != templateName) {
            ++i;
            continue;
        }
        // Each entry gets its own transaction, and the result is carried out of the lambda so that
        // the inventory changes only after the spawn is known to have worked.
        bool spawned = false;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            spawned = spawn(transaction, world.entityFactory, world.physics, item, owner, kHandOverDistance, random);
        });
        if (spawned)
            inventory.items.removeAt(i);
        else
            ++i;
    }
}

} // namespace

kj::String changerAppliedFlag(const kj::String& uniqueId)
{
    return kj::String::format("Changer_%s_Applied", uniqueId.cStr());
}

// Only the first player row counts for the area conditions. The flags are edited while the loop
// runs, so a changer can enable or block a later one in the same call: if the first sets "Dusk"
// and the second requires it, both fire now; in the opposite order the second waits for the next
// call.
void updateTimeAndWeatherChanger(WorldMap& worldMap, QuestStorage& questStorage, kj::Maybe<kj::Color>* tintColor,
                                 bool resetWeatherEntities)
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    const QuestComponent* playerQuest = players.isEmpty() ? nullptr : players[0].quest;
    kj::Set<kj::String>& flags = questStorage.questFlags;
    for (const tick::TimeAndWeatherViewType::Cursor& row : tick::timeAndWeatherView())
        for (const TimeAndWeatherChanger& changer : row.changer->changers)
            if (doesChangerApply(changer, worldMap, flags, playerQuest))
                fireChanger(changer, worldMap, flags, tintColor, resetWeatherEntities);
}

void updateQuestAreas(QuestComponent& quest, const TransformComponent& transform, const WorldMap& worldMap,
                      QuestStorage& questStorage)
{
    // Current areas are rebuilt from nothing on each call, while visitedAreas only grows. Areas
    // may overlap, so the entity can be in several at once.
    quest.currentAreas.clear();
    const kj::Vector3<float>& p = transform.position;
    for (const WorldMapArea& area : worldMap.areas) {
        if (!(area.minZ <= p.z && p.z <= area.maxZ) ||
            !kj::pointInPolygon(kj::Vector2<float>(p.x, p.y), area.points.begin(), uint32_t(area.points.count())))
            continue;
        quest.currentAreas.insert(area.name);
        // The visit rules run once per quest component and area name. If one of their flags is
        // removed later, entering the area again does not bring it back.
        if (quest.visitedAreas.contains(area.name))
            continue;
        quest.visitedAreas.insert(area.name);
        for (const QuestAddFlagsOnVisitAreas& rule : quest.addFlagsOnVisitAreas)
            if (rule.requiredVisitArea == area.name)
                setFlags(questStorage.questFlags, rule.addFlags);
    }
}

void updateAreasAndHandovers(WorldBubble::Impl& world)
{
    static kj::Random random;
    if (!world.worldMap || !world.questStorage)
        return;
    // The areas have to be computed before the player loop below, which turns them into flags and
    // uses them for the gate.
    for (const shared::QuestViewType::Cursor& row : registeredView(shared::questView))
        updateQuestAreas(*row.quest, *areaTransform(row), *world.worldMap, *world.questStorage);

    for (const shared::PlayerViewType::Cursor& player : registeredView(shared::playerView)) {
        if (!player.quest)
            continue;
        // Flags are only added here: leaving an area empties it from currentAreas but does not
        // clear its flag.
        for (const kj::String& area : player.quest->currentAreas)
            setFlag(world.questStorage->questFlags, area);
        if (!player.inventory)
            continue;
        if (player.quest->currentAreas.contains(kj::String("Area_ElvenCitadel_Gate")))
            handOver(world, *player.inventory, *player.transform, "Chicken_Eaglen_Tamed", random);
        for (const tick::TeleportViewType::Cursor& teleporter : tick::teleportView()) {
            // A negative distance switches the hand-over off for this teleporter. The distance is
            // measured in three dimensions, so height counts as well.
            const float reach = teleporter.teleport->eldestKingActivationDistance;
            if (reach >= 0.0f && distanceBetween(teleporter.transform->position, player.transform->position) <= reach)
                handOver(world, *player.inventory, *player.transform, "EldestKing_Puppet_Inventory", random);
        }
    }
}

void installPlaceRules(TickRules& rules)
{
    rules[TickRule::TimeAndWeatherChanger] = [](TickContext& tick) {
        if (tick.world.worldMap && tick.world.questStorage)
            updateTimeAndWeatherChanger(*tick.world.worldMap, *tick.world.questStorage, &tick.world.tintColor, false);
    };
    rules[TickRule::FarTexts] = [](TickContext& tick) { updateFarTexts(tick.world, tick.dt); };
    rules[TickRule::SpawnersAndAreas] = [](TickContext& tick) {
        WorldBubble::Impl& world = tick.world;
        // The spawners run before the areas are updated, so a flag for an area entered in this
        // tick reaches them one tick later.
        if (world.gameRules.updateSpawners && world.questStorage)
            world.gameRules.updateSpawners(tick.dt, nullptr, world.entityFactory, world.questStorage->questFlags);
        updateAreasAndHandovers(world);
    };
    // The hook replaces the wake-up placement rather than adding to it; only one of the two runs.
    rules[TickRule::EnvironmentAfterMove] = [](TickContext& tick) {
        if (tick.world.hooks.updateEnvironment)
            tick.world.hooks.updateEnvironment();
        else
            tick.world.placePlayerAfterWakeUp(true);
    };
    installPlayerUpkeepRules(rules);
}
