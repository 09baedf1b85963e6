#pragma once
// The rules of other kinds that the item rules call but do not hold: throwing an item out of a
// box like a dead character's belongings, and finishing a crafting recipe that produces nothing
// to take. Their owners fill these; while a hook is empty the item rules use what stands here:
// a plain ejection (ejectItem), and a crafting that waits (nothing is consumed).
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

class CraftingRecipe;
class EntityFactory;
class FactionComponent;
class PersistentEntityData;
class QuestStorage;
class TransformComponent;
namespace kj {
class PhysicsContext;
class Random;
} // namespace kj

// How one item leaves its origin: the entity it comes from, the impulse ranges (min, max), the
// impulse factor and the box in the origin's frame it starts in.
struct ItemEjection {
    int32_t originId = -1;
    const TransformComponent* origin = nullptr;
    const FactionComponent* faction = nullptr;
    kj::Vector2<float> horizontalImpulse;
    kj::Vector2<float> verticalImpulse;
    float impulseFactor = 0.5f;
    AABB box;
};

struct ItemRuleHooks {
    // Spawns item (a description with its template or saved state) flying out of the box.
    static inline std::function<void(const ItemEjection& ejection, const SpawnEntityInfo& item, kj::Random& random,
                                     EntityFactory& factory, kj::PhysicsContext& physics)>
        ejectDeathItem;
    // Produces what a finished recipe gives from the items fed to it.
    static inline std::function<void(const CraftingRecipe& recipe,
                                     kj::Array<kj::SharedPtr<PersistentEntityData>>& craftingItems,
                                     QuestStorage& quests, EntityFactory& factory)>
        completeCraftingRecipe;
};

// The ejection through the hook, or without one: item spawns at a random point of the box (turned
// with the origin), dynamic, with a start velocity drawn from the ranges times the factor.
void ejectItem(const ItemEjection& ejection, const SpawnEntityInfo& item, kj::Random& random, EntityFactory& factory,
               kj::PhysicsContext& physics);
