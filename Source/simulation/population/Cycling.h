#pragma once
// Phases and cycles. Phase entities keep one "Phase_" flag per part of the day set; cycling
// entities swap between an active and an inactive form by the hour, the day or flags, out of
// the player's sight.
//
//   GameSystems::updateCycling(transaction, dt, day, hour, hold, false, factory, quests, fade);  // the tick
//   GameSystems::updateCycling(transaction, 0, day, hour, hold, true, factory, quests, fade);    // settling
#include "engine/core/Array.h"
#include "engine/math/Vector.h"
#include "simulation/WorldBubble.h"
// isTimeOfDayInRange, which the cycles and the dialogue test hours with.
#include "world/SoundAmbience.h"

#include <cstdint>

class Camera;
class EntityFactory;
class QuestStorage;
class TickRules;
struct HudFadeState;
namespace kj {
class Entity;
class EntityTransaction;
}

namespace GameSystems {

// Sets the phase flags of the moment (clearing every other "Phase_" flag), then swaps the
// cycles that are due. hold keeps masked swaps waiting; forced swaps every due cycle at once,
// whatever is seen. True when a cycle swapped.
bool updateCycling(kj::EntityTransaction& transaction, float dt, int32_t day, float hour, bool hold, bool forced,
                   EntityFactory& factory, QuestStorage& quests, const HudFadeState& screen);

} // namespace GameSystems

// Whether the point projects into the window with a depth in [0, 1].
bool isPointOnScreen(const kj::Vector3<float>& point, const Camera& camera) noexcept;

// Queues the entity for the factory's next despawn when it is at least its hide distance from
// the camera; nothing without a camera, a HideComponent or a TransformComponent.
void despawnIfBeyondHideDistance(const kj::Entity* entity, const Camera* camera, EntityFactory& factory);

// Whether the screen is blacked out: a caption shows and the fade-out has completed.
bool isScreenBlackedOut(const HudFadeState& screen) noexcept;

// Binds the world's game-rule hooks of the cycling and the transformations (the wake-up's
// settling, the wake-up after sleep, the hiding step) to these rules.
void bindCyclingAndTransformationHooks(WorldBubble::Impl& world);

// Fills the tick's slots of the character transformations (step 3) and the cycling (step 4).
void installCyclingRules(TickRules& rules);
