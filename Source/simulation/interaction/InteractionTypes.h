#pragma once
// Which interaction a target offers a seeker (the player, or a character with a sight sensor),
// decided afresh for every candidate in every tick from the target's components, the seeker's
// belongings and the world's state, by one fixed order of tests:
//
//   bool enabled = true;
//   InteractionType type = getInteractionTypeOfCursor(row, isFar, seeker, context, enabled);
//
// Last means no interaction; FocusOnly that the seeker may look at the target but do nothing
// with it; enabled false that the interaction is shown greyed out. Main thread.
#include "data/GameEnums.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

class QuestStorage;
class WorldMap;
class WorldParams;
struct GameSystemContext;
namespace shared {
struct InteractionViewCursor;
}

// The target's components that decide its interaction; any but interaction may be null.
struct InteractionTarget {
    const InteractionComponent* interaction = nullptr;
    const TransformComponent* transform = nullptr;
    const DialogueComponent* dialogue = nullptr;
    const InventoryComponent* inventory = nullptr;
    const QuestComponent* quest = nullptr;
    const LabelComponent* label = nullptr;
    const SleepComponent* sleep = nullptr;
    const ExitPortalComponent* exitPortal = nullptr;
    const CharacterMotionComponent* characterMotion = nullptr;
    const CinematicCameraComponent* cinematicCamera = nullptr;
    const ItemComponent* item = nullptr;
    const CharacterTransformationComponent* characterTransformation = nullptr;
};

// The seeker's belongings; each may be null. An attachment means it rides or is carried.
struct InteractionSeeker {
    const InventoryComponent* inventory = nullptr;
    const StaminaComponent* stamina = nullptr;
    const AttachmentComponent* attachment = nullptr;
    const PlayerComponent* player = nullptr;
};

// The target's container interaction, if its inventory offers one.
kj::Maybe<InteractionType> getContainerInteraction(const InventoryComponent* inventory,
                                                   const InteractionComponent& interaction);

// Whether the seeker can arrest the target now: an arrestable target that has not noticed the
// player, standing on snow, before "Mask and Mirror Completed", by a seeker on foot holding a
// "FryingPan". Without world parameters or a map the landscape is unknown: no arrest.
bool isArrestPossible(const InteractionComponent& target, const InventoryComponent* seekerInventory, bool isAttached,
                      const kj::Set<kj::String>& flags, const kj::Vector3<float>& position, const WorldParams* params,
                      const WorldMap* map);

// The decision; isFar: the target was found by the far (sight) sensor. enabled is set on every
// path but that of an aggroed target, which is FocusOnly and leaves it as it was.
InteractionType getInteractionType(bool isFar, const InteractionTarget& target, const InteractionSeeker& seeker,
                                   const QuestStorage& quests, float timeOfDay, const WorldParams* params,
                                   const WorldMap* map, bool& enabled);

// The same for a row of the interaction view, with the world state of the tick's context (a
// context without quest storage decides on an empty flag set).
InteractionType getInteractionTypeOfCursor(const shared::InteractionViewCursor& target, bool isFar,
                                           const InteractionSeeker& seeker, const GameSystemContext& context,
                                           bool& enabled);
