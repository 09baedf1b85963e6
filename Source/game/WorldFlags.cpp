/*
 * Changes sets of world flags and answers yes-or-no questions about flags, items and riding. Flag
 * and item conditions share one template that walks the four lists and asks a passed-in test about
 * each entry. For flags the test is membership in the set; for items it is a pattern match over
 * the inventory's slots. The last function takes no arguments and reads the shared view of players
 * instead.
 */
#include "game/WorldFlags.h"

#include "data/PersistentEntityData.h"
#include "data/components/AttachmentComponents.h"
#include "data/components/InventoryComponent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/io/Log.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"

void setFlag(kj::Set<kj::String>& flags, const kj::String& flag)
{
    if (flags.contains(flag))
        return;
    flags.insert(kj::String(flag));
    print_message("Set flag \"%s\".\n", flag.cStr());
}

void removeFlag(kj::Set<kj::String>& flags, const kj::String& flag)
{
    // The result of remove tells whether the flag was there, so removing an absent flag stays
    // silent.
    if (flags.remove(flag))
        print_message("Remove flag \"%s\".\n", flag.cStr());
}

void setFlags(kj::Set<kj::String>& flags, const kj::Array<kj::String>& list)
{
    for (const kj::String& flag : list)
        setFlag(flags, flag);
}

void removeFlags(kj::Set<kj::String>& flags, const kj::Array<kj::String>& list)
{
    for (const kj::String& flag : list)
        removeFlag(flags, flag);
}

namespace {

// The condition over four lists, with isSet telling whether an entry holds.
template <class IsSet>
bool areConditionsMet(const kj::Array<kj::String>& requiredAll, const kj::Array<kj::String>& requiredAny,
                      const kj::Array<kj::String>& forbiddenAny, const kj::Array<kj::String>& forbiddenAll,
                      const IsSet& isSet)
{
    // Forbidden entries win: one listed as both required and forbidden fails here.
    for (const kj::String& entry : forbiddenAny)
        if (isSet(entry))
            return false;
    // Without this check an empty list would leave all true and reject every condition.
    if (!forbiddenAll.isEmpty()) {
        bool all = true;
        // With A and B listed and only A set, all ends false and the condition may still pass; it
        // fails only when both are set.
        for (const kj::String& entry : forbiddenAll)
            all = all && isSet(entry);
        if (all)
            return false;
    }
    for (const kj::String& entry : requiredAll)
        if (!isSet(entry))
            return false;
    // An empty list asks for nothing; falling through to the loop would end in false.
    if (requiredAny.isEmpty())
        return true;
    for (const kj::String& entry : requiredAny)
        if (isSet(entry))
            return true;
    return false;
}

} // namespace

bool areFlagConditionsMet(const kj::Array<kj::String>& requiredAll, const kj::Array<kj::String>& requiredAny,
                          const kj::Array<kj::String>& forbiddenAny, const kj::Array<kj::String>& forbiddenAll,
                          const kj::Set<kj::String>& flags)
{
    return areConditionsMet(requiredAll, requiredAny, forbiddenAny, forbiddenAll,
                            [&flags](const kj::String& flag) { return flags.contains(flag); });
}

bool areEquippedItemConditionsMet(const kj::Array<kj::String>& requiredAll, const kj::Array<kj::String>& requiredAny,
                                  const kj::Array<kj::String>& forbiddenAny, const kj::Array<kj::String>& forbiddenAll,
                                  const InventoryComponent* inventory)
{
    // With a null inventory no entry holds, so forbidden lists pass and a filled required list
    // fails.
    return areConditionsMet(requiredAll, requiredAny, forbiddenAny, forbiddenAll,
                            [inventory](const kj::String& item) { return isItemEquipped(item, inventory); });
}

bool isItemEquipped(const kj::String& pattern, const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    // A slot can be empty, so its item is tested before the template name is read.
    for (const ItemSlot& slot : inventory->itemSlots)
        if (slot.item && matchesNamePattern(pattern, slot.item->templateName))
            return true;
    return false;
}

bool hasItem(const kj::String& pattern, const InventoryComponent* inventory)
{
    if (!inventory)
        return false;
    // Carried items are searched first; the slots are searched only when none of them matches.
    for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items)
        if (item && matchesNamePattern(pattern, item->templateName))
            return true;
    return isItemEquipped(pattern, inventory);
}

// One riding player is enough, whichever player it is.
bool isPlayerRidingWolf()
{
    for (const shared::PlayerViewType::Cursor& player : shared::playerView) {
        if (!player.attachment)
            continue;
        const kj::Entity* parent = kj::EntityDatabase::findEntity(player.attachment->parentEntityId);
        // The attachment stores an id, not a pointer, so the parent may be gone and the lookup
        // null; that player then counts as not riding.
        if (parent && parent->m_name == "PlayerWolfRider")
            return true;
    }
    return false;
}
