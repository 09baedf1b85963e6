// A container fed with items: a cauldron that boils them by its recipes, a creature that eats.
#include "simulation/items/InventoryContents.h"

#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "worldgen/WorldMap.h"

namespace {

// The recipe's required patterns each take a fed name of their own; then the conditional patterns
// are counted among the names left and compared.
bool matchesRecipe(const CraftingRecipe& recipe, kj::Array<kj::String>& names)
{
    // Checked before anything is taken, so a recipe that lacks a required item fails with names
    // still complete.
    if (!containsAllPatterns(recipe.requiredItems, names))
        return false;
    for (const kj::String& pattern : recipe.requiredItems)
        for (int32_t i = 0; i < names.count(); ++i)
            if (matchesNamePattern(pattern, names[i])) {
                // The name leaves the list so that one fed item cannot serve two patterns. The
                // break must follow, because the list has changed under the index.
                names.takeAt(i);
                break;
            }
    // Last stands for no condition: the conditional patterns are not looked at, and names left
    // over do not prevent the match.
    if (recipe.requiredItemsConditionComparison == RequiredItemComparisonMode::Last)
        return true;
    // Counts patterns that found a name, not fed items. With the patterns A, B and C and the
    // number 2, feeding A and B gives 2 and passes AtLeast; feeding three times A gives 1 and
    // fails it.
    int32_t count = 0;
    for (const kj::String& pattern : recipe.requiredItemsConditional)
        for (int32_t i = 0; i < names.count(); ++i)
            if (matchesNamePattern(pattern, names[i])) {
                names.takeAt(i);
                ++count;
                break;
            }
    switch (recipe.requiredItemsConditionComparison) {
    case RequiredItemComparisonMode::AtLeast:
        return count >= recipe.requiredItemsConditionNumber;
    case RequiredItemComparisonMode::AtMost:
        return count <= recipe.requiredItemsConditionNumber;
    default:
        return true;
    }
}

// A copy of the description from the origin, placed in its frame, spawned; the new entity or null.
kj::Entity* spawnFrom(kj::EntityTransaction& transaction, EntityFactory& factory, SpawnEntityInfo info,
                      int32_t originId, const TransformComponent& origin, const FactionComponent* faction)
{
    // info came by value, so the placement changes only this copy and the shared effect lists keep
    // their offsets.
    info.setOriginators(originId, origin, faction);
    info.placeRelativeTo(origin.position, origin.orientation, origin.scale);
    return factory.spawn(transaction, info);
}

} // namespace

// Tries the recipes first: a match starts the crafting and takes over the fed items. Without one,
// the items either stay with the caller (the "Nothing seems to happen." case) or are thrown out at
// the player. fedItems is therefore empty on return except in that one case.
void feedContainer(int32_t containerId, const TransformComponent& containerTransform, InventoryComponent& master,
                   const FactionComponent* containerFaction, const NameComponent* containerName,
                   kj::Array<kj::SharedPtr<PersistentEntityData>>& fedItems, const WorldMap& worldMap,
                   EntityFactory& factory, kj::Random& random, int32_t playerId,
                   const TransformComponent& playerTransform, const FactionComponent* playerFaction, bool forced)
{
    thread_local kj::Array<kj::String> names;
    // An index still at -1 after the loop is what marks the feeding as unmatched.
    master.craftingCurrentRecipeIndex = -1;
    for (int32_t i = 0; i < master.craftingRecipes.count(); ++i) {
        // matchesRecipe removes names as it goes, so each recipe needs a fresh list.
        names.removeAll();
        for (const kj::SharedPtr<PersistentEntityData>& item : fedItems)
            names.append(item->templateName);
        if (matchesRecipe(master.craftingRecipes[i], names)) {
            // The first match wins: the order of craftingRecipes decides between recipes that fit
            // the same items.
            master.craftingCurrentRecipeIndex = i;
            break;
        }
    }

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    if (master.craftingCurrentRecipeIndex >= 0) {
        // World time in seconds, summed in hours first: day 2 at 6.5 gives (48 + 6.5) * 3600 =
        // 196200.
        master.craftingStartWorldTime = (double(worldMap.dayIndex) * 24.0 + double(worldMap.timeOfDay)) * 3600.0;
        if (master.craftingUseEffects)
            for (const SpawnEntityInfo& effect : *master.craftingUseEffects)
                if (kj::Entity* spawned =
                        spawnFrom(transaction, factory, effect, containerId, containerTransform, containerFaction))
                    master.craftingUseEffectIds.append(spawned->m_id);
        transaction.commit();
        // Copied before the clear, so craftingItems keeps the records alive once the caller's list
        // is empty.
        master.craftingItems = fedItems;
        fedItems.clear();
        return;
    }

    shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
    DisplayMessageComponent* target = messages.isEmpty() ? nullptr : messages[0].displayMessage;
    int32_t pumpkins = 0;
    for (const kj::SharedPtr<PersistentEntityData>& item : fedItems)
        if (item->templateName.contains("Pumpkin"))
            ++pumpkins;
    // An unforced feeding is rejected only with two or more "Pumpkin" items; with none or one,
    // nothing is spawned and the items stay in fedItems.
    if (!forced && pumpkins <= 1) {
        if (target)
            target->showMessage(kj::String("Nothing seems to happen."), 5, 1.0f);
        return;
    }

    // The items pop out in front of the player, and the container shows its rejection.
    bool wasGuildmasterFed = false;
    for (const kj::SharedPtr<PersistentEntityData>& item : fedItems) {
        if (item->templateName.contains("GuildMaster"))
            wasGuildmasterFed = true;
        SpawnEntityInfo info;
        info.templateName = item->templateName;
        info.persistentData = item;
        // Drawn in two statements because C++ does not fix the order in which arguments are
        // evaluated, and the sequence must not depend on it. u1 = 0.25 and u2 = 0.5 give the
        // offset (1.25, -0.25, 1).
        const float u1 = random.nextUnit();
        const float u2 = random.nextUnit();
        info.positionOffset = kj::Vector3<float>(1.0f + 0.5f * u2, u1 - 0.5f, 1.0f);
        info.startImpulseMagnitude = 3.0f;
        info.makeDynamic = true;
        spawnFrom(transaction, factory, info, playerId, playerTransform, playerFaction);
    }
    if (master.craftingRejectionSpawns)
        for (const SpawnEntityInfo& spawn : *master.craftingRejectionSpawns)
            spawnFrom(transaction, factory, spawn, containerId, containerTransform, containerFaction);
    transaction.commit();
    fedItems.clear();

    // Only the text depends on a display: the items have already been thrown out.
    if (!target)
        return;
    const kj::String name = containerName ? kj::toLower(containerName->name.cStr()) : kj::String();
    kj::String text;
    if (forced && wasGuildmasterFed)
        text = "The Guildmaster is wiggling too much.";
    else if (forced)
        text = containerName ? kj::String::format("The %s didn't like what you fed into it.", name.cStr())
                             : kj::String("It didn't like what you fed into it.");
    else
        text = containerName ? kj::String::format("The %s couldn't contain its contents!", name.cStr())
                             : kj::String("It couldn't contain its contents!");
    target->showMessage(text, 5, 1.0f);
}
