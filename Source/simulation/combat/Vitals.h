#pragma once
// The vitals between the events that change them: spent stamina comes back after its delay, the
// health display catches up with the damage, the player's armour mends, and
// entities with an expiration count down, fade out (lights, one-shot sounds, particles, also of
// their attachments) and then go: removed, or killed when they have health, so that their death
// runs through the life rule.
//
//   GameSystems::updateStamina(dt);
//   GameSystems::updateHealth(dt);
//   GameSystems::updateExpiration(transaction, dt, factory, quests);
class EntityFactory;
class QuestStorage;
class TickRules;
namespace kj {
class EntityTransaction;
}

namespace GameSystems {

void updateStamina(float dt);

// The health display follows the damage at one full bar a second, recent health changes and hit
// counters age and go, and the player's armour mends itself.
void updateHealth(float dt);

// Component and entity removals go through the transaction.
void updateExpiration(kj::EntityTransaction& transaction, float dt, EntityFactory& factory, QuestStorage& quests);

} // namespace GameSystems

// Adds the stamina to the ground-and-water slot (step 21, after what it holds) and fills the
// expiration slot (step 29).
void installVitalsRules(TickRules& rules);
