#pragma once
// What the dead lose. A dead body stays in the world as an inert object: its living components
// are taken away at its first death (kStripLiving) and its label and body once its death timer
// has run out (kStripDeathTimer). A dead character's inventory is then thrown out piece by piece,
// money first (largest coins first, each worth at most half of what is left, rounded up), then
// its items, one per interval, before the body may go.
//
//   TransientEntityState state{row.physics != nullptr, row.inventory != nullptr};
//   removeActiveComponentsFromEntity(transaction, id, kStripLiving, physics, &state);
//   updateDeathEjection(ejection, transaction, dt, factory, physics, coinTemplates, flags, random);
//
// Component removals are queued in the transaction. Main thread, inside the world tick.
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"

#include <cstdint>

class EntityFactory;
class FactionComponent;
class InventoryComponent;
class TransformComponent;
namespace kj {
class EntityTransaction;
class PhysicsContext;
class Random;
}

// What one tick of a death knows of the entity: whether it still has its body and whether it has
// an inventory. The death-timer stage clears hasPhysics when it removes the body.
struct TransientEntityState {
    bool hasPhysics = false;
    bool hasInventory = false;
};

// The stages of the stripping, as bits.
inline constexpr int32_t kStripDeathTimer = 2;
inline constexpr int32_t kStripLiving = 4;

// Strips the entity by the stages: kStripDeathTimer takes its body (unless extra actors hang on
// it) and its label, kStripLiving its control, motion, sensors, actions and faction. A null state
// is made from the entity's components. Nothing for an id that is not live.
void removeActiveComponentsFromEntity(kj::EntityTransaction& transaction, int32_t entityId, int32_t stages,
                                      kj::PhysicsContext& physics, TransientEntityState* state);

// The dead entity whose inventory is thrown out.
struct DeathEjection {
    int32_t entityId = -1;
    const TransformComponent* transform = nullptr;
    const FactionComponent* faction = nullptr;
    InventoryComponent* inventory = nullptr;
    bool isPlayer = false;
};

// The player keeps what is left after this many items.
inline constexpr int32_t kMostPlayerDeathItems = 20;

// The coin of coinTemplates (in order; the first on a tie) of the largest value v with 2 v at
// most money + 1; null when none qualifies. value gets its worth.
const char* pickDeathCoin(const kj::Array<kj::String>& coinTemplates, int32_t money, EntityFactory& factory,
                          int32_t& value);

// Throws out one coin and takes its worth from the money. When no coin qualifies the money is
// given up (logged), so that the items follow. Always uses the step.
bool ejectDeathMoney(const DeathEjection& dead, EntityFactory& factory, kj::PhysicsContext& physics,
                     const kj::Array<kj::String>& coinTemplates, kj::Random& random);
// Throws out the next item (a hidden item or one worn for good is passed over, a unique item
// already picked up elsewhere vanishes); false when no item is left.
bool ejectNextDeathItem(const DeathEjection& dead, EntityFactory& factory, kj::PhysicsContext& physics,
                        const kj::Set<kj::String>& flags, kj::Random& random);
// One tick of the ejection: the first delay, then money or an item per interval; once all is
// out the inventory is removed (without item slots) or marked done.
void updateDeathEjection(const DeathEjection& dead, kj::EntityTransaction& transaction, float dt,
                         EntityFactory& factory, kj::PhysicsContext& physics,
                         const kj::Array<kj::String>& coinTemplates, const kj::Set<kj::String>& flags,
                         kj::Random& random);
