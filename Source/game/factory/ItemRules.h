#pragma once
// The item and inventory rules that saving and restoring entities call: name patterns, the
// inventory configuration's item statistics, which equipped items need a carried operation, the
// first filling of an inventory and its initialisation.
#include "data/InventoryConfig.h"
#include "data/PersistentEntityData.h"
#include "data/QuestStorage.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

class ActionComponent;
class ActionDesc;
class EntityFactory;
class InventoryComponent;

// Without '*', pattern and name are equal; otherwise the text before the first '*' begins name.
bool matchesNamePattern(const kj::String& pattern, const kj::String& name);

// The name an item or entity shows: "Dissolved <name>" while its template is marked dissolved in
// the table, else the name itself.
kj::String getItemDisplayName(const kj::String& name, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// The display name as a message writes it: lower case unless the name is a proper noun.
kj::String getItemMessageName(const kj::String& name, bool isProperNoun, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);

// The entries of the inventory configuration (kInventoryConfigPath) in the data archive. Throws
// kj::Exception when it cannot be read or parsed.
kj::Array<GuiIconGridEntry> readInventoryConfigEntries();

// Applies the first entry with a pattern matching the record's template: the required level and
// the master-inventory permission always, the other statistics only without keepStats.
void applyInventoryConfigEntries(PersistentEntityData& data, const kj::Array<GuiIconGridEntry>& entries,
                                 bool keepStats);

// An equipped item needs a carried operation unless it may live in the inventory, is the item
// of a baseline operation or sits in a quick slot (by pointer).
bool isCarriedItemOpNeeded(const kj::SharedPtr<PersistentEntityData>& item, const InventoryComponent& inventory);

// The first filling of an inventory from its template's default and quick-equip item lists,
// then its initialisation; the inventory is inited afterwards.
void fillDefaultInventory(PersistentEntityData& data, InventoryComponent& inventory, EntityFactory& factory,
                          const QuestStorage& questStorage, bool isPlayer);

// Unless the owner is the player, drops every item whose "<template>_PickedUp" flag is set (the
// last item taking its place) and empties the quick slots that held it. itemIndices, when given,
// are positions in the items that follow them: a dropped item's become -1, a moved item's its
// new position.
void initInventory(InventoryComponent& inventory, const QuestStorage& questStorage, bool isPlayer,
                   kj::Array<int32_t>* itemIndices = nullptr);

// The last step of an inventory's set-up: draws its three random fractions (one uniform in each
// third of [0, 1), from a process-wide generator seeded from the clock), then initInventory.
void finishInventoryInit(InventoryComponent& inventory, const QuestStorage& questStorage, bool isPlayer,
                         kj::Array<int32_t>* itemIndices = nullptr);

// Whether the action's animation resolves for the entity: its sequence (or the default one) is
// one of the component's sequences.
bool isActionAnimationResolvable(const ActionComponent& actions, const ActionDesc& action,
                                 const InventoryComponent* inventory);
