#pragma once
// Using an item inside the use window of the action that holds it: a swing, a shot, a bite, a dig
// or a tune. Once per use window the item spends its holder's stamina and one bullet, spawns its
// use effects and use spawns, becomes a damage dealer (a HealthChangeComponent that spares its
// holder), and digs, is eaten or drunk, or transforms its holder; the first tick after the window
// ends its effects and its damage dealer. The flute plays on every tick of its window.
//
//   clearItemTickFlags();                         // early in the tick: no item is in use
//   ... the actions mark what their use windows hold ...
//   GameSystems::updateItemUse(transaction, factory, physics, &audio, quests, dissolved);
//
// Eaten and drunk items leave the world and the eater's inventory, and the quick slot that held
// one takes a like item. Main thread, on the world's transaction (committed after the rule).
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <cstdint>

class EntityFactory;
class GameAudio;
class InventoryComponent;
class PersistentEntityData;
class QuestStorage;
namespace kj {
class EntityTransaction;
class PhysicsContext;
} // namespace kj

// Where eating sounds are, and the quest flag the flute sets.
inline constexpr const char* kItemSoundFolder = "Mods/Trevinor/Sounds/%s";
inline constexpr const char* kFluteItemName = "Flute_Yours";
inline constexpr const char* kFluteFlag = "PlayerIsEnlightened";

// Clears the flag of every item that marks it as held by a use window this tick.
void clearItemTickFlags();

namespace GameSystems {
void updateItemUse(kj::EntityTransaction& transaction, EntityFactory& factory, kj::PhysicsContext& physics,
                   GameAudio* audio, QuestStorage& quests,
                   const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
} // namespace GameSystems

// Gives every quick-equip slot that held used another item of the inventory: first one of the
// same template, else one with the same healing factor, else one that also heals (or also hurts);
// never an item in a slot or in another quick slot. Slots with no such item are emptied.
void refillQuickEquipSlot(InventoryComponent& inventory, const kj::SharedPtr<PersistentEntityData>& used,
                          const EntityFactory& factory);
bool haveSameTemplateName(const PersistentEntityData& a, const PersistentEntityData& b, const EntityFactory& factory);
bool haveSameHealingFactor(const PersistentEntityData& a, const PersistentEntityData& b,
                           const EntityFactory& factory);
bool haveSameHealingSign(const PersistentEntityData& a, const PersistentEntityData& b, const EntityFactory& factory);

// Whether a sound name from template data stays inside the sound folder: not empty, no "..", no
// leading '/' or '\'.
bool isSoundNameInsideFolder(const kj::String& name);
