#pragma once
// Small rules of the world tick that keep player and character state consistent from one tick
// to the next: inventory slots whose item entity is gone are dropped; the inventory focus timer
// opens the inventory when it runs out (and is cancelled when the inventory closed first); the
// flute's intensity follows its target, which must be raised again every tick; drunkenness eases
// towards its target; and every living physical entity's shapes get a new collision filter when
// what decides it changed. None of them creates or removes entities.
//
//   installPlayerUpkeepRules(world.tickRules);   // steps 7, 11, 44 and 49
class TickRules;
namespace kj {
class PhysicsContext;
}

// value moved towards target by at most step, landing on it when closer.
float movedTowards(float value, float target, float step) noexcept;

void removeDanglingItemSlots();
void updateInventoryFocusAndFlute(float dt);
void updateDrunkenness(float frameDt);
// Without a physics context the new words are only recorded.
void updateCollisionFilters(kj::PhysicsContext* physics);

void installPlayerUpkeepRules(TickRules& rules);
