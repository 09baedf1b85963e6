#pragma once
// Character transformations: an entity turns into another (or only sets and removes flags) when
// its conditions hold: flags, areas, entities in areas, a request, a world change, sleep, being
// hidden or out of view, hours waited. The new entity takes the old one's place and, as asked,
// its name, attachment, sleep and portal settings, live particles and light; an undoable
// transformation leaves the old entity's saved state with the new one, which can turn back.
//
//   GameSystems::updateCharacterTransformations(transaction, factory, quests, fade, false, false, time);
#include <cstdint>

class Camera;
class CharacterTransformation;
class EntityFactory;
class QuestStorage;
struct HudFadeState;
namespace kj {
class EntityTransaction;
}
namespace shared {
struct TransformationViewCursor;
}

namespace GameSystems {

// The restores that were asked for, then the transformations that are due: at a world
// transition one pass over every entity, else the exhaustible chains, the others, and the
// postponable ones while the factory's spawn budget lasts. worldTime in seconds. True when
// anything was restored or transformed.
bool updateCharacterTransformations(kj::EntityTransaction& transaction, EntityFactory& factory, QuestStorage& quests,
                                    const HudFadeState& screen, bool isWorldTransition, bool isSleeping,
                                    double worldTime);

} // namespace GameSystems

// One transformation of the row's entity: true when it happened (flags changed, or the entity
// was replaced or removed). camera may be null.
bool updateCharacterTransformation(kj::EntityTransaction& transaction, CharacterTransformation& transformation,
                                   const shared::TransformationViewCursor& row, const Camera* camera,
                                   EntityFactory& factory, QuestStorage& quests, const HudFadeState& screen,
                                   bool isWorldTransition, bool isSleeping, double worldTime, bool isHiding);
