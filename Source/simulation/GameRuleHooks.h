#pragma once
// The game rules of characters and the world that the live world's own rules call but do not
// hold: phase cycling, character transformations, spawners, experience, the spawning of an
// inventory entry into the world, conversations and the AI's flight. The world binds them
// (WorldBubble::Impl::gameRules); an empty one is passed over and reports no change (no talk
// opens, no AI flees), and an entry that cannot be spawned stays in its inventory.
#include "data/Factions.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <cstdint>
#include <functional>

class EntityFactory;
class InventoryComponent;
class InventoryComponent;
class PersistentEntityData;
class QuestStorage;
class TransformComponent;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}
namespace shared {
struct AIViewCursor;
struct InteractionViewCursor;
struct TransformViewCursor;
struct InteractionViewCursor;
struct TransformViewCursor;
}

struct GameRuleHooks {
    // Advances the entities' phase cycles; true when a cycle advanced.
    std::function<bool(kj::EntityTransaction& transaction, float dt, int dayIndex, float timeOfDay,
                       bool hasNoLandmarks, bool flag, EntityFactory* factory, QuestStorage& quests)>
        updateCycling;
    // Runs the due character transformations at the world time in seconds; true when one ran.
    std::function<bool(kj::EntityTransaction& transaction, EntityFactory* factory, QuestStorage& quests, bool flag,
                       bool secondFlag, double worldTime)>
        updateCharacterTransformations;
    // The spawners; transaction is null when the rule gets none.
    std::function<void(float dt, kj::EntityTransaction* transaction, EntityFactory* factory,
                       kj::Set<kj::String>& flags)>
        updateSpawners;
    std::function<void(kj::EntityTransaction& transaction, EntityFactory* factory, bool flag)> updateExperience;
    // Spawns the entry as a world entity distance units from the owner; false when none was made.
    std::function<bool(kj::EntityTransaction& transaction, EntityFactory* factory, kj::PhysicsContext* physics,
                       const kj::SharedPtr<PersistentEntityData>& item, const TransformComponent& owner,
                       float distance, kj::Random& random)>
        spawnItemFromInventory;
    // Opens the conversation of the player with the target at the dialogue choice (empty: the
    // target's own start); true when it opened.
    std::function<bool(int32_t playerId, int32_t targetId, const kj::String& dialogueChoiceId)> startTalkWithEntity;
    // The dialogue screen's step for the option the player confirmed, talking with focusedId.
    std::function<void(kj::EntityTransaction& transaction, int32_t playerId, int32_t focusedId)> updateDialogueScreen;
    // Re-attaches the player's weapon and shield for a conversation.
    std::function<void(int32_t mode)> updateWeaponSlotAttachment;
    // Whether the AI flees now (a fleeing AI does not keep the player awake).
    std::function<bool(const shared::AIViewCursor& row)> shouldAIFlee;
    // Puts the entity at the front of the AI's aggro list (aggroed, with the AI's alert); true
    // when this made it aggroed. Empty: the inventory write-back changes only the list.
    std::function<bool(const shared::TransformViewCursor& ai, int32_t entityId, const FactionBits& factions)>
        addToAggroList;
    // Re-evaluates which interaction options of the focused entity the player has now.
    std::function<void(const shared::InteractionViewCursor& focused, InventoryComponent& inventory)>
        refreshInteraction;
};
