#pragma once
// The item and inventory rules that saving, restoring, quests and dialogue call: name patterns
// and the checks and removals of the items they select, quest completion and the texts of
// requirements and rewards, the inventory configuration's item statistics, which equipped items
// need a carried operation, the first filling of an inventory and its initialisation.
//
//   inventoryHasAllPatterns(quest.requiredTakeItems, inventory);      // "Apple*" twice: two apples
//   formatRewardText(25, 10, {"Apple", "Apple"}, factory, dissolved); // "25 XP, 10 gold and 2x Apple"
//
// The pattern checks keep their scratch lists per thread and do not allocate once these have
// grown. Main thread (or any one thread per call), no state of their own.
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
class QuestComponent;
class QuestDesc;
namespace kj {
class EntityTransaction;
}

// Without '*', pattern and name are equal; otherwise the text before the first '*' begins name.
bool matchesNamePattern(const kj::String& pattern, const kj::String& name);

// Whether every pattern can be given a name of its own (the same pattern twice needs two names);
// leftOver, when given, gets the number of names no pattern took. An empty list is always met.
bool containsAllPatterns(const kj::Array<kj::String>& patterns, const kj::Array<kj::String>& names,
                         int32_t* leftOver = nullptr);
// containsAllPatterns over the template names of the slot items (slot order), then of items; a
// null inventory has no names.
bool inventoryHasAllPatterns(const kj::Array<kj::String>& patterns, const InventoryComponent* inventory);
// Takes one item per pattern out of the inventory, loose items first, then equipped ones (whose
// operations, quick slots, live entity and slot go with them); patterns matching nothing are
// passed over. Returns the items taken.
kj::Array<kj::SharedPtr<PersistentEntityData>> takeItemsByPatterns(kj::EntityTransaction& transaction,
                                                                   kj::Array<kj::String> patterns,
                                                                   InventoryComponent* inventory,
                                                                   EntityFactory& factory);

// The index in activeQuests of the first quest of that name, -1 for none.
int32_t findActiveQuestIndex(const kj::String& name, const QuestStorage& quests);

// One part of a reward or requirement list and how often it came.
struct CountedText {
    kj::String text;
    int32_t count = 1;
};
// Counts text again when it is in the list, else appends it.
void addCountedText(kj::Array<CountedText>& list, const kj::String& text);
// "a", "a and b", "a, b and c"; a part counted twice or more reads "2x a".
kj::String joinItemList(const kj::Array<CountedText>& list);
// "25 gold".
kj::String formatGoldText(int32_t money);
// The display names of the templates that have a NameComponent, counted, after the parts already
// in list; missing and nameless templates add nothing.
void addItemNames(kj::Array<CountedText>& list, const kj::Array<kj::String>& templateNames,
                  const EntityFactory& factory, const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// "25 XP, 10 gold and 2x Apple": experience from 1, money above 0, then the items' names; empty
// for nothing.
kj::String formatRewardText(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                            const EntityFactory& factory,
                            const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// The templates' display names (the template name where a template or its NameComponent is
// missing), counted ("2x Arrow") and joined with ", " and " and ". Each name taken out leaves its
// place to the last one, so three names A, B, C read "A, C and B". With isFirstInText cleared the
// list goes on after a text already there, so its first entry gets a separator too.
kj::String joinRewardList(const kj::Array<kj::String>& itemTemplates, bool isFirstInText, const EntityFactory& factory,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// The same where a null factory names every item by its template name.
kj::String joinRewardList(const kj::Array<kj::String>& itemTemplates, bool isFirstInText, const EntityFactory* factory,
                          const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// The display name of one template.
kj::String formatSingleItemName(const kj::String& templateName, const EntityFactory& factory,
                                const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// What the quest asks for: its money, then the items to consume and to hand over, joined onto it
// by joinRewardList.
kj::String formatQuestRequirementText(const QuestDesc& quest, const EntityFactory& factory,
                                      const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);

// The name an item or entity shows: "Dissolved <name>" while its template is marked dissolved in
// the table, else the name itself.
kj::String getItemDisplayName(const kj::String& name, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);
// The display name as a message writes it: lower case unless the name is a proper noun.
kj::String getItemMessageName(const kj::String& name, bool isProperNoun, const kj::String& templateName,
                              const kj::Hash<kj::String, bool, unsigned short>& dissolvedTemplates);

// The display name in lower case (byte by byte) unless keepCase.
kj::String formatItemName(const kj::String& name, bool keepCase, const kj::String& templateName,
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
