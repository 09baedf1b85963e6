#pragma once
// The world rules that follow where the player is: the time and weather changers, which set the
// hour, the speed of time, the weather and flags once when their conditions first hold; the
// quest areas every quest entity is in and has visited; and the two story items that leave the
// player's inventory by themselves (the tamed chicken at the elven citadel gate, the eldest
// king's puppet near an awake teleporter).
//
//   updateTimeAndWeatherChanger(map, quests, &world.tintColor, false);   // tick step 12
//   updateAreasAndHandovers(world);                                      // tick step 33
//
// A changer marks itself applied with the flag "Changer_<uniqueId>_Applied"; removing the flag
// (another changer's resetWeatherChangerIds does) arms it again. Main thread only.
#include "data/components/ComponentTypes.h"
#include "engine/core/Maybe.h"
#include "engine/math/Color.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubble.h"

class QuestStorage;
class TickRules;
struct WorldMap;

// The applied marker of a changer id.
kj::String changerAppliedFlag(const kj::String& uniqueId);

// Fires every changer whose conditions hold, in view and array order. A jump of the hour adds a
// day and sets *tintColor (when given) to the default colour; with resetWeatherEntities a
// change of weather empties the weather entities' names, so the weather system takes the new
// one at its next update.
void updateTimeAndWeatherChanger(WorldMap& worldMap, QuestStorage& questStorage, kj::Maybe<kj::Color>* tintColor,
                                 bool resetWeatherEntities);

// Recomputes the areas the entity is in (its position inside an area's outline, minZ <= z <=
// maxZ); a first visit records the area and sets its addFlagsOnVisitAreas flags.
void updateQuestAreas(QuestComponent& quest, const TransformComponent& transform, const WorldMap& worldMap,
                      QuestStorage& questStorage);

// The quest areas of every quest entity (a riding player's from its mount), the player's areas
// set as world flags, and the two hand-overs, each entry spawned 0.5 units from the player
// through the bubble's game rules and then taken from the inventory.
void updateAreasAndHandovers(WorldBubble::Impl& world);

// Fills the slots of the time and weather changers (step 12), the far texts (15), the
// environment update after the player was moved (19: the world's, else the wake-up placement
// alone), the spawners with the areas and hand-overs (33) and the player upkeep rules (7, 11, 44,
// 49).
void installPlaceRules(TickRules& rules);

namespace tick {

// Teleporters with a place in the world.
struct TeleportViewCursor {
    TeleportComponent* teleport;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        teleport = kj::requiredComponent<TeleportComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<TeleportComponent, TransformComponent>;
};
using TeleportViewType = RequiringView<TeleportViewCursor, TeleportComponent, TransformComponent>;
TeleportViewType& teleportView();

struct TimeAndWeatherViewCursor {
    TimeAndWeatherChangerComponent* changer;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { changer = kj::requiredComponent<TimeAndWeatherChangerComponent>(e); }
    using Fields = kj::CursorFields<TimeAndWeatherChangerComponent>;
};
using TimeAndWeatherViewType = RequiringView<TimeAndWeatherViewCursor, TimeAndWeatherChangerComponent>;
TimeAndWeatherViewType& timeAndWeatherView();

} // namespace tick
