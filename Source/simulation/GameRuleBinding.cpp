/*
 * Connects a world's rule slots to the item, AI and particle code through small adapters that
 * reorder, drop or convert arguments to fit each function. Nothing runs here; the rules call the
 * adapters later. No lambda captures anything, so none depends on the lifetime of the world passed
 * in.
 */
#include "simulation/GameRuleBinding.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "simulation/ParticleEffects.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/combat/LootDrops.h"
#include "simulation/items/InventoryCollection.h"
#include "simulation/items/ItemHooks.h"
#include "simulation/player/PlayerInteractions.h"

// Each assignment replaces what its slot held, and binding again stores the same functions. Slots
// not named here, such as updateCycling, keep their contents.
void bindGameRules(WorldBubble::Impl& world)
{
    world.gameRules.spawnItemFromInventory = [](kj::EntityTransaction& transaction, EntityFactory* factory,
                                                kj::PhysicsContext*, const kj::SharedPtr<PersistentEntityData>& item,
                                                const TransformComponent& owner, float distance, kj::Random& random) {
        // This calls the free function, not the hook, so it does not recurse. It takes no physics
        // context, hence the unnamed parameter.
        return spawnItemFromInventory(transaction, factory, item, owner, distance, random);
    };
    // A talk puts the weapons away (mode 0); any other mode draws them.
    world.gameRules.updateWeaponSlotAttachment = [](int32_t mode) { updateWeaponSlotAttachment(mode != 0); };
    // The row must have aiControl and characterMotion, as both are dereferenced unchecked.
    world.gameRules.shouldAIFlee = [](const shared::AIViewCursor& ai) {
        return evaluateFleeing(*ai.aiControl, *ai.characterMotion, ai.faction, ai.action, ai.inventory, ai.mage);
    };
    // Finished once the particle system has built the effect, its emitters have all finished and
    // its last particle has died: one just spawned, or still before its first particle, stays.
    world.tickRules.isParticleEffectFinished = &isParticleEffectFinished;
    ItemRuleHooks::ejectDeathItem = [](const ItemEjection& ejection, const SpawnEntityInfo& item, kj::Random& random,
                                       EntityFactory& factory, kj::PhysicsContext& physics) {
        // An ejection without an origin spawns nothing, since the position is dereferenced below.
        if (ejection.origin)
            ejectSpawn(ejection.horizontalImpulse, ejection.verticalImpulse, ejection.impulseFactor,
                       ejection.originId, item, *ejection.origin, ejection.faction, item.persistentData, factory,
                       random, ejection.box, physics);
    };
    ItemRuleHooks::completeCraftingRecipe = [](const CraftingRecipe& recipe,
                                               kj::Array<kj::SharedPtr<PersistentEntityData>>& craftingItems,
                                               QuestStorage& quests, EntityFactory& factory) {
        // Both addresses come from references, so neither pointer is null.
        finishCraftingRecipe(recipe, craftingItems, &quests, &factory);
    };
}
